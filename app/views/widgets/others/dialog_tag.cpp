/*
 * Offers the tag table in two dialogs, one that reports a single tag and one that collects
 * several. Both walk the table group by group, turning the Empty group into a "No tag" button and
 * the others into rows of icons. The first dialog emits a signal for each tap and keeps no state.
 * The second changes its own TagSelection and rebuilds its rows after each tap, so the cells only
 * ever display that selection. The picks leave it through the confirm button, as the dialog's
 * result.
 */
#include "views/widgets/others/dialog_tag.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

bool TagSelection::isSelected(const QString &categoryID) const
{
    for (const CategoryItem &item : m_items)
        if (item.categoryID == categoryID) return true;
    return false;
}

// Identity is the categoryID alone. With a and b picked, toggling a leaves b, and toggling a again
// gives b, a, because a tag picked anew goes to the end.
void TagSelection::toggle(const CategoryItem &item)
{
    if (isSelected(item.categoryID))
        m_items.removeIf([&](const CategoryItem &i) { return i.categoryID == item.categoryID; });
    else
        m_items.append(item);
}

QStringList TagSelection::ids() const
{
    QStringList out;
    for (const CategoryItem &item : m_items) out << item.categoryID;
    return out;
}

namespace {

QToolButton *tagIconButton(const IconData &icon, const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIcon(IconFont::icon(icon, AppTheme::current().iconColor, SizeConfig::icon));
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    return b;
}

// The "No tag" button: outlined, as wide as the content.
QPushButton *noTagButton(QWidget *parent)
{
    auto *b = new QPushButton(KxLocalization::trans(parent, QStringLiteral("No tag")), parent);
    b->setObjectName(QStringLiteral("kxNoTag"));
    b->setProperty("kxStyle", QStringLiteral("outlined"));
    return b;
}

// The list part of both dialogs: vertically scrolling, never larger than the
// window it stands in.
QScrollArea *scrollingColumn(QWidget *body, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("kxTagList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the viewport's width, which is why the horizontal bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area takes ownership of the body, so callers create it without a parent.
    scroll->setWidget(body);
    return scroll;
}

// One tag of the filter dialog: the tag with air around it inside a thin
// border, blue while the tag is picked.
class TagCell : public QWidget {
public:
    // `selected` is fixed for the cell's life; a change of the selection shows only through new
    // cells.
    TagCell(const CategoryItem &item, bool selected, QWidget *parent)
        : QWidget(parent)
        , m_selected(selected)
    {
        setObjectName(QStringLiteral("kxTagCell"));
        setProperty("categoryID", item.categoryID);
        setProperty("selected", selected);
        auto *l = new QHBoxLayout(this);
        // 5 pixels of air plus 1 for the border line, so a 24 pixel wide icon makes a cell of 24 +
        // 2 * 6 = 36. Unpicked cells keep the same margins, so nothing shifts when the border
        // appears.
        const int pad = DialogFilterTag::kTagPadding + 1;
        l->setContentsMargins(pad, pad, pad, pad);
        icon = new CategoryIcon(item.iconType, item.color, DialogFilterTag::kTagSize, this);
        l->addWidget(icon);
    }
    CategoryIcon *icon;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_selected) return;
        QPainter p(this);
        p.setPen(QPen(AppTheme::primary, 1));
        // The half pixel inset centres the 1 pixel line on the outermost pixels. In a cell 36 wide
        // it runs from 0.5 to 35.5; without the inset the right and bottom edges would fall
        // outside the widget.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    bool m_selected;
};

} // namespace

// Builds its rows once, since no tap here alters what is shown.
DialogTag::DialogTag(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxDialogTag"));
    auto *column = new QVBoxLayout(this);
    auto *title = new QHBoxLayout;
    auto *close = tagIconButton(Icons::close, "kxDialogTagClose", this);
    connect(close, &QToolButton::clicked, this, [this] { closeDialog(this); });
    title->addWidget(close);
    auto *caption = new QLabel(KxLocalization::trans(this, QStringLiteral("Tag")), this);
    caption->setObjectName(QStringLiteral("kxDialogTitle"));
    title->addWidget(caption, 1);
    column->addLayout(title);

    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    for (const auto &[type, items] : CategoryItem::getMapCategoryItems()) {
        if (type == CategoryIconType::Empty) {
            auto *none = noTagButton(body);
            // Copied so that the slot has its own tag after the loop is over. The Empty group must
            // hold at least one item for front().
            const CategoryItem empty = items.front();
            connect(none, &QPushButton::clicked, this, [this, empty] { Q_EMIT tagSelected(empty); });
            rows->addWidget(none);
            continue;
        }
        auto *row = new QHBoxLayout;
        for (const CategoryItem &item : items) {
            auto *icon = new CategoryIcon(item.iconType, item.color, kTagSize, body);
            icon->setProperty("categoryID", item.categoryID);
            connect(icon, &CategoryIcon::tapped, this, [this, item] { Q_EMIT tagSelected(item); });
            // A stretch before each icon and one after the last share the spare width evenly:
            // three icons get four equal gaps.
            row->addStretch(1);
            row->addWidget(icon);
        }
        row->addStretch(1);
        rows->addLayout(row);
    }
    column->addWidget(scrollingColumn(body, this), 1);
}

// Works on its own copy of the selection, so the caller's tags stay as they were until a confirmed
// result comes back. Closing with the other button drops the changes.
DialogFilterTag::DialogFilterTag(QList<CategoryItem> selection, QWidget *parent)
    : QWidget(parent)
    , m_selection(std::move(selection))
{
    setObjectName(QStringLiteral("kxDialogFilterTag"));
    auto *column = new QVBoxLayout(this);
    auto *title = new QHBoxLayout;
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("kxFilterTagClose"));
    close->setAutoRaise(true);
    close->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    close->setIcon(IconFont::icon(Icons::close, AppTheme::current().iconColor, SizeConfig::icon));
    close->setText(KxLocalization::trans(this, QStringLiteral("Tag Filter")));
    connect(close, &QToolButton::clicked, this, [this] { closeDialog(this); });
    title->addWidget(close);
    title->addStretch(1);
    auto *confirm = tagIconButton(Icons::check, "kxFilterTagConfirm", this);
    // The list is read when the button is clicked, so it carries the picks of that moment.
    connect(confirm, &QToolButton::clicked, this,
            [this] { closeDialog(this, QVariant::fromValue(m_selection.items())); });
    title->addWidget(confirm);
    column->addLayout(title);

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scrollingColumn(body, this), 1);
    // An empty placeholder for rebuild to replace. It must already have its parent and its place
    // in the layout, because rebuild finds both through it.
    m_rows = new QWidget(body);
    bodyColumn->addWidget(m_rows);
    bodyColumn->addStretch(1);
    rebuild();
}

void DialogFilterTag::rebuild()
{
    // The table is read anew on every build; the old rows go after this turn
    // (a click on one of them may still be running).
    QWidget *old = m_rows;
    m_rows = new QWidget(old->parentWidget());
    // replaceWidget puts the new rows in the same place, above the stretch, and hands back the old
    // layout item, which the caller must delete. The old widget itself is not deleted by this.
    delete old->parentWidget()->layout()->replaceWidget(old, m_rows);
    // The old rows live on until the event loop deletes them, so they are hidden now to keep them
    // from showing along with the new ones.
    old->hide();
    old->deleteLater();
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    for (const auto &[type, items] : CategoryItem::getMapCategoryItems()) {
        if (type == CategoryIconType::Empty) {
            auto *none = noTagButton(m_rows);
            // Empties the selection instead of picking the Empty tag, so confirming afterwards
            // returns an empty list.
            connect(none, &QPushButton::clicked, this, [this] {
                m_selection.clear();
                rebuild();
            });
            rows->addWidget(none);
            continue;
        }
        auto *row = new QHBoxLayout;
        for (const CategoryItem &item : items) {
            auto *cell = new TagCell(item, m_selection.isSelected(item.categoryID), m_rows);
            // The item is captured by value because the loop's variable is gone by the time of a
            // tap. The toggle must come before rebuild, which reads the selection to mark the
            // cells.
            connect(cell->icon, &CategoryIcon::tapped, this, [this, item] {
                m_selection.toggle(item);
                rebuild();
            });
            row->addStretch(1);
            row->addWidget(cell);
        }
        row->addStretch(1);
        rows->addLayout(row);
    }
}

} // namespace kx
