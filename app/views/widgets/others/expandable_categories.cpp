/*
 * Shows the category tree and turns ticks into a selection list. load() runs from a zero timer,
 * takes the tree from Data::searchCategories() or fetches it into there, and showTree() builds one
 * row for each node. A user's tick goes through onItemChanged() to CategoryTickRules::tick(),
 * which updates m_selection; refreshMarks() then sets boxes, colours and icons from that list, and
 * selectionChanged reports it. While m_filling is set, itemChanged signals come from the code
 * itself and are ignored.
 */
#include "views/widgets/others/expandable_categories.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "models/data.h"
#include "platform/icon_font.h"
#include "platform/kx_exception.h"
#include "providers/api/api_result.h"
#include "providers/api/general_api.h"
#include "spawn.h"
#include "views/widgets/others/category_tick_rules.h"
#include "views/widgets/others/loading_view.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr int kTitleColumn = 0;
constexpr int kCheckColumn = 1;
// Stored on the title column. The id is the link from a row back to its node, so itemOf(),
// refreshMarks() and onItemChanged() all read it.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kLoadingDiameter = 40;
constexpr int kLoadingInset = 10;

// The node of a row, found in the tree by its id.
template <typename List>
const CategorySearchHierarchyEntity *findNode(const List &nodes, const QString &id)
{
    // Depth first: a node is compared before its children, and the first match wins. The pointer
    // leads into the list passed in, so it holds only until that list changes.
    for (const CategorySearchHierarchyEntity &n : nodes) {
        if (n.categoryID == id) return &n;
        if (n.categories)
            if (const auto *found = findNode(*n.categories, id)) return found;
    }
    return nullptr;
}

QCoro::Task<APIResult> fetchTree() { co_return co_await GeneralAPI::instance().categorySearchHierarchy(); }

} // namespace

ExpandableCategories::ExpandableCategories(QWidget *parent)
    : QWidget(parent)
    , m_tree(new QTreeWidget(this))
    , m_loadingView(new LoadingView(kLoadingDiameter, kLoadingInset, 0, this))
{
    setObjectName(QStringLiteral("kxExpandableCategories"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree->setObjectName(QStringLiteral("kxCategoryTree"));
    m_tree->setColumnCount(2);
    m_tree->header()->hide();
    // Off, or the check column, being last, would stretch too and not keep to the width of its
    // contents.
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(kTitleColumn, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(kCheckColumn, QHeaderView::ResizeToContents);
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(true);
    // The itemClicked handler below does the expanding, so the view's own double-click toggle must
    // not act on top of it.
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setIndentation(SizeConfig::gapWide);
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setIconSize(QSize(SizeConfig::iconSmall, SizeConfig::iconSmall));
    layout->addWidget(m_tree);
    connect(m_tree, &QTreeWidget::itemChanged, this, &ExpandableCategories::onItemChanged);
    connect(m_tree, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem *item, int column) {
        if (column == kTitleColumn && item->childCount() > 0) item->setExpanded(!item->isExpanded());
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this] { refreshMarks(); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this] { refreshMarks(); });
    m_loadingView->hide();
    // After the first frame.
    QTimer::singleShot(0, this, &ExpandableCategories::load);
}

void ExpandableCategories::setLoading(bool loading)
{
    m_loading = loading;
    // Dimmed to half under the ring while loading.
    if (loading) {
        auto *dim = new QGraphicsOpacityEffect(m_tree);
        dim->setOpacity(0.5);
        m_tree->setGraphicsEffect(dim);
    } else {
        // Removing the effect also deletes it, since the widget owns the one it was given; each
        // load therefore makes a new one.
        m_tree->setGraphicsEffect(nullptr);
    }
    m_loadingView->setVisible(loading);
    // The ring is outside the layout, so it is centred by hand: a width of 300 and a ring 60 wide
    // give x = 120.
    m_loadingView->move((width() - m_loadingView->width()) / 2, (height() - m_loadingView->height()) / 2);
    m_loadingView->raise();
}

void ExpandableCategories::load()
{
    if (!Data::searchCategories().isEmpty()) {
        showTree();
        return;
    }
    setLoading(true);
    spawn(this, fetchTree(), [this](APIResult result) {
        setLoading(false);
        QString failure = result.success ? QString() : result.message;
        if (result.success) {
            try {
                // An answer without categories counts as an empty tree, not as a failure; an
                // exception while parsing does make it one.
                Data::searchCategories() = CategorySearchHierarchy::fromJson(result.data)
                                               .categories.value_or(QList<CategorySearchHierarchyEntity>());
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
        }
        if (!failure.isNull()) {
            Data::searchCategories().clear();
            showTree();
            Q_EMIT loadFailed(failure);
            return;
        }
        showTree();
    });
}

QTreeWidgetItem *ExpandableCategories::itemOf(const QString &categoryID) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(kTitleColumn, kIdRole).toString() == categoryID) return *it;
    return nullptr;
}

void ExpandableCategories::showTree()
{
    // Setting text, data and check states below fires itemChanged; with the flag up,
    // onItemChanged() does not take that for a tick by the user.
    m_filling = true;
    m_tree->clear();
    std::function<void(const CategorySearchHierarchyEntity &, QTreeWidgetItem *)> add =
        [&](const CategorySearchHierarchyEntity &node, QTreeWidgetItem *parent) {
            auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
            item->setText(kTitleColumn, node.categoryTitle);
            item->setData(kTitleColumn, kIdRole, node.categoryID);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            // A box is drawn only for a column that has a check state, so an unticked row needs
            // one too.
            item->setCheckState(kCheckColumn, Qt::Unchecked);
            if (node.categories)
                for (const CategorySearchHierarchyEntity &child : *node.categories) add(child, item);
        };
    for (const CategorySearchHierarchyEntity &node : Data::searchCategories()) add(node, nullptr);
    // Lowered first, since refreshMarks() returns at once while it is set.
    m_filling = false;
    refreshMarks();
}

void ExpandableCategories::refreshMarks()
{
    if (m_filling) return;
    m_filling = true;
    // A plus on a collapsed row with children, a minus on an expanded one;
    // the place stays free on rows without children.
    const QColor iconColor = m_tree->palette().color(QPalette::Text);
    QPixmap blank(SizeConfig::iconSmall, SizeConfig::iconSmall);
    blank.fill(Qt::transparent);
    // Walks collapsed rows too. All boxes are set from m_selection, so a tick that changes the
    // state of other rows shows there as well.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        const bool selected = CategoryTickRules::isSelected(m_selection, item->data(kTitleColumn, kIdRole).toString());
        item->setCheckState(kCheckColumn, selected ? Qt::Checked : Qt::Unchecked);
        // Unselected titles follow the palette, also after a theme change.
        item->setData(kTitleColumn, Qt::ForegroundRole, selected ? QVariant(QBrush(AppTheme::primary)) : QVariant());
        if (item->childCount() == 0)
            item->setIcon(kTitleColumn, QIcon(blank));
        else
            item->setIcon(kTitleColumn, IconFont::icon(item->isExpanded() ? Icons::remove : Icons::add, iconColor,
                                                       SizeConfig::iconSmall));
    }
    m_filling = false;
}

void ExpandableCategories::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) refreshMarks();
    QWidget::changeEvent(event);
}

void ExpandableCategories::onItemChanged(QTreeWidgetItem *item, int column)
{
    // Colour and icon changes arrive here as well, in the title column; only the check column
    // counts.
    if (m_filling || column != kCheckColumn) return;
    const CategorySearchHierarchyEntity *node =
        findNode(Data::searchCategories(), item->data(kTitleColumn, kIdRole).toString());
    if (!node) return;
    const CategorySearchHierarchyEntity copy = *node;
    CategoryTickRules::tick(m_selection, Data::searchCategories(), copy, item->checkState(kCheckColumn) == Qt::Checked);
    // Marks first, then the signal, so listeners see rows that match the selection they are given.
    refreshMarks();
    Q_EMIT selectionChanged(m_selection);
}

} // namespace kx
