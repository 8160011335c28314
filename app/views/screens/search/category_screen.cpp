/*
 * Lets the user pick one category from a tree on a full-window page and hands the choice back to
 * the awaiting caller. Clicks and the switch send events to the bloc; the callback set up in the
 * constructor then redraws the page from the bloc's state and refills the tree when a load ends.
 * Tree items carry a number that leads to their entity in m_rows, so the model and m_rows have to
 * be emptied and filled together. The answer travels through a shared sink: finish() writes it
 * before closing the dialog, and open() reads it afterwards.
 */
#include "views/screens/search/category_screen.h"

#include "blocs/search/category_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/search_option.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "platform/object_picker_seams.h"
#include "platform/overlay.h"
#include "spawn.h"
#include "views/widgets/others/kx_switch.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr int kCategoryRowRole = Qt::UserRole + 1; // index into the screen's rows
// Lets indexOf() find a row by searching the model itself, without going through m_rows.
constexpr int kCategoryIdRole = Qt::UserRole + 2;
const QColor kCategorySelectedInk(0x00, 0x9D, 0xDC);

QToolButton *categoryBarButton(const IconData &icon, const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIcon(IconFont::icon(icon, AppTheme::current().iconColor, SizeConfig::icon));
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    return b;
}

// Paints a category row: the plus or minus mark (its room kept on leaves),
// the title in the accent colour on the selected path, the expand arrow on
// rows with children, and a thin divider below.
class CategoryRowDelegate : public QStyledItemDelegate {
public:
    // The view is the delegate's parent and so deletes it. Selection and expansion are asked for
    // at paint time and not stored here, which is why a viewport update is enough to show a new
    // selection.
    CategoryRowDelegate(const CategoryScreen *screen, QTreeView *view)
        : QStyledItemDelegate(view)
        , m_screen(screen)
        , m_view(view)
    {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The height is the same whatever the index, as setUniformRowHeights(true) on the tree
        // requires.
        return {option.rect.width(), SizeConfig::iconLarge};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ThemeData &theme = AppTheme::current();
        const QRect r = option.rect;
        const bool children = index.model()->hasChildren(index);
        const bool open = m_view->isExpanded(index);
        // The view paints its rows with one painter, so the font and pen set below must not leak
        // into the next row.
        p->save();
        const int mark = SizeConfig::iconSmall;
        QRect markBox(r.left() + SizeConfig::gapSmall, r.center().y() - mark / 2, mark, mark);
        if (children)
            p->drawPixmap(markBox, IconFont::pixmap(open ? Icons::remove : Icons::add, mark, theme.iconColor,
                                                    p->device()->devicePixelRatioF()));
        const int arrow = SizeConfig::icon;
        QRect arrowBox(r.right() - SizeConfig::gapSmall - arrow, r.center().y() - arrow / 2, arrow, arrow);
        if (children)
            p->drawPixmap(arrowBox, IconFont::pixmap(open ? Icons::expand_less : Icons::expand_more, arrow,
                                                     theme.iconColor, p->device()->devicePixelRatioF()));
        // The width leaves one gap on both sides of the title. With a gap of 8, markBox.right() at
        // 31 and arrowBox.left() at 300, the text starts at 39 and is 300 - 8 - 31 - 8 = 253 wide,
        // so it ends at 291, 8 pixels short of the arrow.
        const QRect text(markBox.right() + SizeConfig::gapSmall, r.top(),
                         arrowBox.left() - SizeConfig::gapSmall - markBox.right() - SizeConfig::gapSmall, r.height());
        p->setFont(option.font);
        // The accent marks the selected path; other titles take the theme's
        // text colour, which reads on either page.
        p->setPen(m_screen->rowSelected(index) ? kCategorySelectedInk : option.palette.color(QPalette::Text));
        p->drawText(
            text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        p->setPen(QPen(theme.dividerColor, 1));
        p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p->restore();
    }

private:
    const CategoryScreen *m_screen;
    QTreeView *m_view;
};

// The picker behind the registry's seam: the screen with the switch row,
// the id as its answer ("" for the false answer).
class CategoryScreenPicker : public CategoryPickerSeam {
public:
    // Keeps three outcomes apart: no value when the page was left without a choice, the category's
    // id when one was chosen, and an empty string when the choice was false.
    QCoro::Task<std::optional<QString>> pickCategory(QWidget *context, QString currentId, bool readOnly) override
    {
        CategoryScreen::Options options;
        options.showSwitch = true;
        options.selectedCategoryID = currentId;
        options.readOnly = readOnly;
        const CategoryScreen::Result result = co_await CategoryScreen::open(context, options);
        if (!result) co_return std::nullopt;
        if (const auto *entity = std::get_if<CategorySearchHierarchyEntity>(&*result)) co_return entity->categoryID;
        co_return QString();
    }
};

} // namespace

std::unique_ptr<CategoryPickerSeam> makeCategoryScreenPicker() { return std::make_unique<CategoryScreenPicker>(); }

QString CategoryScreen::rowTitle(const CategorySearchHierarchyEntity &entity)
{
    return entity.categoryTitle + QLatin1Char(' ')
           + (entity.matchedCount >= 1 ? QStringLiteral("(%1)").arg(entity.matchedCount) : QString());
}

// Builds the widgets first, because showState() writes to them, then starts watching the bloc, and
// sends the initial events last. Optional widgets stay null when they are left out, and the other
// methods test for that.
CategoryScreen::CategoryScreen(Options options, QWidget *parent)
    : Screen(parent)
    , m_bloc(own(std::make_unique<CategoryBloc>()))
    , m_readOnly(options.readOnly)
    , m_showSwitch(options.showSwitch)
{
    setObjectName(QStringLiteral("kxCategoryScreen"));
    setProperty("kxScreen", true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(SizeConfig::gapTiny, SizeConfig::gapTiny, SizeConfig::gapTiny, SizeConfig::gapTiny);
    m_back = categoryBarButton(Icons::arrow_back, "kxCategoryBack", this);
    connect(m_back, &QToolButton::clicked, this, [this] { finish(std::nullopt); });
    bar->addWidget(m_back);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("kxPageTitle"));
    bar->addWidget(m_title, 1);
    // A null m_check also marks the page as one that can't confirm: keyPressEvent() tests it
    // before it acts on Enter.
    if (!m_readOnly) {
        m_check = categoryBarButton(Icons::check, "kxCategoryCheck", this);
        connect(m_check, &QToolButton::clicked, this, &CategoryScreen::confirm);
        bar->addWidget(m_check);
    }
    outer->addLayout(bar);

    if (m_showSwitch && !m_readOnly) {
        m_switchRow = new QWidget(this);
        m_switchRow->setObjectName(QStringLiteral("kxCategorySwitchRow"));
        auto *row = new QHBoxLayout(m_switchRow);
        row->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
        row->setSpacing(SizeConfig::gapMedium);
        row->addWidget(new IconView(Icons::explore, SizeConfig::icon, AppTheme::current().iconColor, m_switchRow));
        m_switchLabel = new QLabel(m_switchRow);
        row->addWidget(m_switchLabel, 1);
        m_switch = new KxSwitch(m_switchRow);
        m_switch->setObjectName(QStringLiteral("kxCategorySwitch"));
        // The event's flag is the new on state, in spite of the event's name. The bloc holds the
        // value that counts, and showState() writes it back to the switch.
        connect(m_switch, &KxSwitch::toggled, this, [this](bool on) { m_bloc->add(CategorySwitchOffEvent{{}, on}); });
        row->addWidget(m_switch);
        outer->addWidget(m_switchRow);
    }

    m_path = new QLabel(this);
    m_path->setObjectName(QStringLiteral("kxCategoryPath"));
    m_path->setTextFormat(Qt::PlainText);
    m_path->setWordWrap(true);
    auto *pathRow = new QHBoxLayout;
    pathRow->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
    pathRow->addWidget(m_path);
    outer->addLayout(pathRow);

    if (!m_readOnly) {
        m_tree = new QTreeView(this);
        m_tree->setObjectName(QStringLiteral("kxCategoryPickerTree"));
        m_tree->setHeaderHidden(true);
        m_tree->setRootIsDecorated(false);
        m_tree->setItemsExpandable(true);
        // rowClicked() opens and closes rows on a click, so the view's own double-click expansion
        // is off to keep the two from undoing each other.
        m_tree->setExpandsOnDoubleClick(false);
        m_tree->setUniformRowHeights(true);
        m_tree->setIndentation(SizeConfig::gapLarge);
        // The accent comes from the bloc through rowSelected(), not from the view's selection
        // model, so the view keeps no selection of its own.
        m_tree->setSelectionMode(QAbstractItemView::NoSelection);
        m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_tree->setFrameShape(QFrame::NoFrame);
        m_model = new QStandardItemModel(this);
        m_tree->setModel(m_model);
        // setItemDelegate() doesn't take ownership; the delegate lives as long as the tree because
        // the tree is passed as its parent.
        m_tree->setItemDelegate(new CategoryRowDelegate(this, m_tree));
        connect(m_tree, &QTreeView::clicked, this, &CategoryScreen::rowClicked);
        outer->addWidget(m_tree, 1);
    } else {
        outer->addStretch(1);
    }

    retranslate();
    // The tree is rebuilt on the step from loading to not loading. With Changed(true) followed by
    // Changed(false), the second one rebuilds it; a later state that leaves m_loading false just
    // refreshes the page, so rows the user has opened stay open.
    watch(*m_bloc, [this](const CategoryState &s) {
        const bool wasLoading = m_loading;
        if (s.kind == CategoryState::Kind::Changed) m_loading = s.value;
        if (wasLoading && !m_loading) rebuildTree();
        showState();
    });
    // Just the id is known on entry, so an entity with nothing else filled in stands for the
    // selection. It is sent ahead of the hierarchy request, and showState() can work with it
    // because it looks the path up by id.
    if (!options.selectedCategoryID.isEmpty()) {
        CategorySearchHierarchyEntity placeholder;
        placeholder.categoryID = options.selectedCategoryID;
        m_bloc->add(CategorySelectedEvent{{}, placeholder});
    }
    // The wanted ids are the keys of the option's category object. The is_object() test comes
    // first because key() is meant for iterators over objects. With the option's category switch
    // off the list stays empty, and the request is still sent.
    QStringList wanted;
    if (options.searchOption && options.searchOption->switchOnCategory && options.searchOption->category.is_object())
        for (auto it = options.searchOption->category.begin(); it != options.searchOption->category.end(); ++it)
            wanted << QString::fromStdString(it.key());
    m_bloc->add(RequestCategoryHierarchyEvent{{}, wanted});
    showState();
}

CategoryScreen::~CategoryScreen() = default;

QSize CategoryScreen::sizeHint() const { return {Screen::sizeHint().width(), QWIDGETSIZE_MAX}; }

// The sink is shared so that the result can be read after the dialog has closed, without touching
// the screen. It starts without a value, so a dialog closed by some way other than finish() reads
// as going back.
QCoro::Task<CategoryScreen::Result> CategoryScreen::open(QWidget *context, Options options, ApplyHandler apply)
{
    auto *screen = new CategoryScreen(std::move(options));
    if (apply) screen->setApplyHandler(std::move(apply));
    auto sink = std::make_shared<Result>();
    screen->m_sink = sink;
    co_await showDialog(context, screen, DialogOptions::fullWindow(QStringLiteral("search_category")));
    co_return *sink;
}

void CategoryScreen::retranslate()
{
    m_title->setText(
        KxLocalization::trans(this, m_readOnly ? QStringLiteral("Category") : QStringLiteral("Search category")));
    if (m_switchLabel) m_switchLabel->setText(KxLocalization::trans(this, QStringLiteral("Category")));
}

// Button icons are rendered in a fixed colour and have to be made again. The tree needs no more
// than a repaint, since its delegate reads the theme while painting.
void CategoryScreen::applyTheme()
{
    const QColor ink = AppTheme::current().iconColor;
    m_back->setIcon(IconFont::icon(Icons::arrow_back, ink, SizeConfig::icon));
    if (m_check) m_check->setIcon(IconFont::icon(Icons::check, ink, SizeConfig::icon));
    for (IconView *icon : findChildren<IconView *>()) icon->setColor(ink);
    if (m_tree) m_tree->viewport()->update();
}

void CategoryScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_check) {
        confirm();
        return;
    }
    Screen::keyPressEvent(event);
}

QModelIndex CategoryScreen::indexOf(const QString &categoryID) const
{
    if (!m_model) return {};
    // Without the wrap flag the search runs downwards from its start, so it begins at the first
    // top-level row. It stops at the first hit, and value(0) turns an empty list into an invalid
    // index.
    const QModelIndexList found =
        m_model->match(m_model->index(0, 0), kCategoryIdRole, categoryID, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

bool CategoryScreen::rowSelected(const QModelIndex &index) const
{
    // A number outside m_rows counts as not selected. The bloc is asked on each call, so the
    // answer follows the selection without any change to the model.
    const int row = index.data(kCategoryRowRole).toInt();
    return row >= 0 && size_t(row) < m_rows.size() && m_bloc->isSelected(m_rows[size_t(row)]);
}

// Refills the model and m_rows depth first, parent before children. A top category A with children
// B and C, followed by a top category D, gets the numbers 0, 1, 2 and 3. Clearing the model also
// resets the view, so rows opened by hand are closed and just the selected path is opened again.
void CategoryScreen::rebuildTree()
{
    if (!m_model) return;
    m_model->clear();
    m_rows.clear();
    std::vector<QModelIndex> open;
    std::function<void(const CategorySearchHierarchyEntity &, QStandardItem *)> add =
        [&](const CategorySearchHierarchyEntity &entity, QStandardItem *parent) {
            auto *item = new QStandardItem(rowTitle(entity));
            // Taken before the push_back below, so the size is the index this entity is about to
            // get.
            item->setData(int(m_rows.size()), kCategoryRowRole);
            item->setData(entity.categoryID, kCategoryIdRole);
            item->setEditable(false);
            m_rows.push_back(entity);
            parent->appendRow(item);
            // The item has a valid index only once it is in the model, so this follows
            // appendRow(). Its children aren't there yet and hasChildren() would still be false,
            // which is why the expanding waits until the whole tree stands.
            if (m_bloc->isSelected(entity)) open.push_back(item->index());
            if (entity.categories)
                for (const CategorySearchHierarchyEntity &child : *entity.categories) add(child, item);
        };
    for (const CategorySearchHierarchyEntity &top : m_bloc->tree()) add(top, m_model->invisibleRootItem());
    // The selected category and its ancestors start open.
    for (const QModelIndex &index : open)
        if (m_model->hasChildren(index)) m_tree->setExpanded(index, true);
}

void CategoryScreen::showState()
{
    const auto &selected = m_bloc->selected();
    const QString path = selected ? getCategoryTreeText(selected->categoryID, Data::searchCategories()) : QString();
    m_path->setText(path);
    m_path->setVisible(selected.has_value());
    if (m_switch) {
        // Without the blocker, setChecked() would emit toggled and send the bloc's own value back
        // to it as a new event.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(m_bloc->switchOn());
    }
    setCover(m_loading || m_applying);
    if (m_tree) m_tree->viewport()->update();
}

// One click both toggles a row with children and selects it. It also turns the switch on, since
// confirm() would otherwise answer false despite the new selection.
void CategoryScreen::rowClicked(const QModelIndex &index)
{
    const int row = index.data(kCategoryRowRole).toInt();
    if (row < 0 || size_t(row) >= m_rows.size()) return;
    if (m_model->hasChildren(index)) m_tree->setExpanded(index, !m_tree->isExpanded(index));
    m_bloc->add(CategorySwitchOffEvent{{}, true});
    m_bloc->add(CategorySelectedEvent{{}, m_rows[size_t(row)]});
}

// Does nothing during a load, while a handler runs or after the screen has finished. A category
// that is selected while the switch is off still gives false. With no handler set the choice
// becomes the result; otherwise applyChoice() passes it on.
void CategoryScreen::confirm()
{
    if (m_loading || m_applying || m_finished) return;
    Choice choice = false;
    if (m_bloc->switchOn() && m_bloc->selected()) choice = *m_bloc->selected();
    if (!m_apply) {
        finish(choice);
        return;
    }
    spawn(this, applyChoice(std::move(choice)));
}

QCoro::Task<> CategoryScreen::applyChoice(Choice choice)
{
    // The screen may be destroyed while the handler runs, so members are touched again only after
    // this pointer has been checked. m_applying is set before the wait to keep a second confirm()
    // out.
    QPointer<CategoryScreen> self(this);
    m_applying = true;
    showState();
    // A local copy keeps the handler alive through the wait even if the screen, and m_apply with
    // it, goes away.
    ApplyHandler apply = m_apply;
    co_await apply(std::move(choice));
    if (!self) co_return;
    m_applying = false;
    showState();
    finish(std::nullopt);
}

// The back button, Escape and both confirm paths end here, and the first call wins. The sink must
// be written before closeDialog(), because open() reads it once the dialog has closed.
void CategoryScreen::finish(Result result)
{
    if (m_finished) return;
    m_finished = true;
    setCover(false);
    if (m_sink) *m_sink = result;
    closeDialog(this);
}

void CategoryScreen::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    // setCover() shows nothing while the screen is hidden, so a load begun in the constructor gets
    // its cover here.
    showState();
}

// The window's loading cover, once the screen is in its window.
void CategoryScreen::setCover(bool on)
{
    if (!on || !isVisible()) {
        m_cover.reset();
        return;
    }
    // showState() runs often; keeping the held cover avoids stacking a new one on each call.
    if (m_cover) return;
    // Creating the pointer with the handle's real type lets the right destructor run from a
    // shared_ptr<void>. With no overlay m_cover stays empty, and the next call tries again.
    if (Overlay *overlay = Overlay::of(this)) m_cover = std::shared_ptr<Overlay::LoadingHandle>(overlay->showLoading());
}

} // namespace kx
