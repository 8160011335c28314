/*
 * A row whose child slides sideways to uncover action buttons that the row itself paints beneath
 * it. Mouse input on the child arrives through eventFilter(), which drags with setOffset() and
 * settles with open(); clicks on the uncovered part reach mouseReleaseEvent(). The sign of
 * m_offset picks the pane that is painted and hit, positive for Start, while m_open holds the
 * settled state that is signalled. Cells, the actions sheet and the context menu all end in
 * handleTap(). Rows sharing a group tag close one another through a static table.
 */
#include "views/widgets/slidable/slide_me.h"

#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "spawn.h"
#include "views/paint/painters.h"
#include "views/widgets/others/category_item.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace kx {
namespace {

const QColor kPaneColor = QColor::fromRgba(0xFF009DDC);
constexpr IconData kLabelFilled{0xe892, IconFamily::Material};
constexpr int kActionIconSize = 24;
constexpr int kLabelFont = 12;
// Past this many pixels a press becomes a drag.
constexpr int kDragStart = 8;

const ActionTypeHelper &slideActionTable()
{
    static const ActionTypeHelper table;
    return table;
}

bool isTagIcon(const IconData &icon)
{
    return icon.codePoint == Icons::label_outline.codePoint || icon.codePoint == kLabelFilled.codePoint;
}

// Open rows by group tag: opening one closes the others.
QMultiHash<QString, QPointer<SlideMe>> &groups()
{
    // A row is listed from setGroupTag() until its destructor, whether it is open or not; open()
    // walks the list to close the others.
    static QMultiHash<QString, QPointer<SlideMe>> rows;
    return rows;
}

// fitLabel() measures with this font and paintEvent() draws with it. Both must use the same one,
// or the computed scale and the elided text no longer fit the cell.
QFont labelFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(kLabelFont);
    return f;
}

} // namespace

namespace SlideLayout {

std::vector<SlideCell> layoutActions(const std::vector<SlideAction> &actions, SlidePane pane, const QSizeF &size,
                                     const QFont &font, const std::function<QString(const QString &)> &translate)
{
    // Holds indices into the actions, with -1 for the "more" cell. Up to three actions are all
    // shown; from four on, two are, and "more" takes the outer edge of its pane. Five actions in
    // an End pane 240 wide give cells 80 wide at 0, 80 and 160 for 0, 1 and -1, and actions 2 to 4
    // are left to the sheet and the menu.
    std::vector<int> shown;
    if (actions.size() < 4) {
        for (int i = 0; i < int(actions.size()); ++i) shown.push_back(i);
    } else if (pane == SlidePane::Start) {
        shown = {-1, 0, 1};
    } else {
        shown = {0, 1, -1};
    }
    std::vector<SlideCell> cells;
    // Leaving here with no actions also keeps the division below away from zero.
    if (shown.empty() || size.width() <= 0) return cells;
    const qreal w = size.width() / qreal(shown.size());
    const SlideAction more = moreAction();
    for (size_t i = 0; i < shown.size(); ++i) {
        SlideCell cell;
        cell.action = shown[i];
        // Relative to the pane; visibleCells() moves the cells into the row's coordinates.
        cell.rect = QRectF(w * qreal(i), 0, w, size.height());
        const SlideAction &a = cell.action < 0 ? more : actions[size_t(cell.action)];
        const QString key = slideActionTable().getIconLabelExt(a.icon);
        if (!key.isEmpty()) fitLabel(cell, key, translate ? translate(key) : key, font);
        cells.push_back(cell);
    }
    return cells;
}

void fitLabel(SlideCell &cell, const QString &key, const QString &shown, const QFont &font)
{
    const QFontMetricsF fm(labelFont(font));
    // The label sits under the icon with 4 around the cell and 2 between.
    const qreal room = cell.rect.width() - 8;
    const qreal roomHeight = cell.rect.height() - 8 - kActionIconSize - 2;
    cell.label = shown;
    // The length of the untranslated key chooses between shrinking and eliding, so an action
    // behaves the same way in each language however long its translation is.
    if (key.size() <= kMaxLabelShrink) {
        cell.labelFit = SlideCell::Label::Shrink;
        const qreal textW = fm.horizontalAdvance(shown);
        const qreal textH = fm.height();
        qreal scale = 1.0;
        // A text 96 wide in a room of 72 gets 0.75; the height can only lower the scale further.
        if (textW > room && textW > 0) scale = std::min(scale, room / textW);
        if (textH > roomHeight && textH > 0) scale = std::min(scale, roomHeight / textH);
        // A cell no higher than 34 has no room under the icon, which makes the ratio zero or
        // negative. It ends as 0, and paintEvent() then leaves the label out.
        cell.labelScale = std::max<qreal>(scale, 0.0);
    } else {
        cell.labelFit = SlideCell::Label::Ellipsis;
        cell.labelScale = 1.0;
        cell.label = fm.elidedText(shown, Qt::ElideRight, std::max<qreal>(room, 0));
    }
}

SlideAction moreAction()
{
    SlideAction more;
    more.icon = Icons::more_horiz;
    more.color = Qt::white;
    return more;
}

QString sheetTitle(int selectedCount) { return QStringLiteral(" %1 selected").arg(selectedCount); }

void paintIcon(QPainter &p, const QRectF &rect, const SlideAction &action, const QColor &color)
{
    p.save();
    // The icon keeps its 24 by 24 box in the middle of the rectangle, so callers may pass the full
    // width of a cell.
    const QRectF box(rect.center() - QPointF(kActionIconSize / 2.0, kActionIconSize / 2.0),
                     QSizeF(kActionIconSize, kActionIconSize));
    // A count wins over a tag: the filled label with its category shape is drawn only when there
    // is no badge to show.
    if (action.count < 1 && isTagIcon(action.icon) && !action.tag.isEmpty()) {
        p.setFont(IconFont::font(kLabelFilled.family, kActionIconSize));
        p.setPen(color);
        p.drawText(box, Qt::AlignCenter, IconFont::text(kLabelFilled));
        const CategoryItem tag = CategoryItem::createFromID(action.tag);
        const QRectF shape(box.center() - QPointF(6, 6), QSizeF(12, 12));
        paint::categoryShape(p, tag.iconType, shape, tag.color);
    } else {
        p.setFont(IconFont::font(action.icon.family, kActionIconSize));
        p.setPen(color);
        p.drawText(box, Qt::AlignCenter, IconFont::text(action.icon));
        if (action.count >= 1) {
            QFont f = p.font();
            // The painter still holds the icon font here, so the badge starts from the default
            // font to get ordinary digits.
            f = QFont();
            f.setPixelSize(SizeConfig::badgeFont);
            const QString text = QString::number(action.count);
            const qreal h = SizeConfig::badgeHeight;
            // Never narrower than it is high: a short number sits in a circle, a longer one widens
            // it into a pill.
            const qreal w = std::max(h, QFontMetricsF(f).horizontalAdvance(text) + 6);
            // Centred on the top right corner of the icon box, so the badge reaches half its width
            // and height beyond it.
            const QRectF badge(box.right() - w / 2, box.top() - h / 2, w, h);
            p.setPen(Qt::NoPen);
            p.setBrush(kPaneColor);
            p.setRenderHint(QPainter::Antialiasing);
            p.drawRoundedRect(badge, h / 2, h / 2);
            p.setPen(Qt::white);
            p.setFont(f);
            p.drawText(badge, Qt::AlignCenter, text);
        }
    }
    p.restore();
}

} // namespace SlideLayout

namespace {

// One entry of the actions sheet: the icon in black over its label.
class ActionSheetEntry : public QWidget {
public:
    ActionSheetEntry(const SlideAction &action, QString label, QWidget *parent)
        : QWidget(parent)
        , m_action(action)
        , m_label(std::move(label))
    {
        setCursor(Qt::PointingHandCursor);
        // 16 above and 16 below the content: 24 + 32 = 56 without a label, 24 + 2 + 16 + 32 = 74
        // with one. paintEvent() starts the icon at the same 16.
        setFixedSize(88, m_label.isEmpty() ? kActionIconSize + 32 : kActionIconSize + 2 + 16 + 32);
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        SlideLayout::paintIcon(p, QRectF(0, 16, width(), kActionIconSize), m_action, ink);
        if (m_label.isEmpty()) return;
        QFont f = font();
        f.setPixelSize(kLabelFont);
        p.setFont(f);
        p.setPen(ink);
        const QRectF text(4, 16 + kActionIconSize + 2, width() - 8, 16);
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetricsF(f).elidedText(m_label, Qt::ElideRight, text.width()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the entry cancels the tap. onTap comes last because it closes the
        // dialog that holds this entry.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    }

private:
    SlideAction m_action;
    QString m_label;
};

QFrame *sheetDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(QStringLiteral("sheetDivider"));
    line->setFixedHeight(1);
    return line;
}

} // namespace

// Shows the actions as a grid in a dialog and gives back the index of the chosen one, or nullopt
// when it was dismissed. The title and the actions are taken by value, so they live in the
// coroutine frame while the dialog is up. The context is not used after the wait, as it may be
// gone by then.
QCoro::Task<std::optional<int>> showActionsSheet(QWidget *context, QString title, std::vector<SlideAction> actions)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("actionsSheet"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title, panel);
        heading->setObjectName(QStringLiteral("sheetTitle"));
        heading->setTextFormat(Qt::PlainText);
        heading->setAlignment(Qt::AlignCenter);
        heading->setContentsMargins(16, 16, 16, 16);
        column->addWidget(heading);
        column->addWidget(sheetDivider(panel));
    } else {
        column->addSpacing(16);
    }
    auto *scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *entries = new QWidget(scroll);
    auto *grid = new QGridLayout(entries);
    grid->setSpacing(4);
    constexpr int kPerRow = 4;
    for (int i = 0; i < int(actions.size()); ++i) {
        const QString key = ActionTypeHelper().getIconLabelExt(actions[size_t(i)].icon);
        auto *entry = new ActionSheetEntry(actions[size_t(i)],
                                           key.isEmpty() ? key : KxLocalization::trans(context, key), entries);
        entry->setObjectName(QStringLiteral("sheetEntry%1").arg(i));
        // The index travels as the dialog's result and comes out of showDialog() below; the Close
        // button sends no value.
        entry->onTap = [entry, i] { closeDialog(entry, QVariant(i)); };
        grid->addWidget(entry, i / kPerRow, i % kPerRow, Qt::AlignCenter);
    }
    scroll->setWidget(entries);
    // Rounds up: 6 actions give (6 + 3) / 4 = 2 rows.
    const int rows = (int(actions.size()) + kPerRow - 1) / kPerRow;
    // Each row takes 74 for a labelled entry and 4 for the spacing, so two rows ask for 156. The
    // minimum stops growing at three rows, 234, and the scroll area takes care of the rest.
    scroll->setMinimumHeight(std::min(rows, 3) * (kActionIconSize + 2 + 16 + 32 + 4));
    column->addWidget(scroll);
    column->addWidget(sheetDivider(panel));
    auto *close = new QPushButton(KxLocalization::trans(context, QStringLiteral("Close")), panel);
    close->setObjectName(QStringLiteral("sheetClose"));
    close->setFlat(true);
    close->setContentsMargins(12, 12, 12, 12);
    QObject::connect(close, &QPushButton::clicked, panel, [panel] { closeDialog(panel); });
    column->addWidget(close);
    column->addSpacing(12);

    DialogOptions options;
    options.routeName = QStringLiteral("actionsSheet");
    options.cornerRadius = 30;
    options.background = context ? context->palette().color(QPalette::Window) : QColor(Qt::white);
    const QVariant chosen = co_await showDialog(context, panel, options);
    bool ok = false;
    const int index = chosen.toInt(&ok);
    // A failed toInt() returns 0, which is a real index, so validity and ok have to be checked
    // along with the range.
    if (!chosen.isValid() || !ok || index < 0 || index >= int(actions.size())) co_return std::nullopt;
    co_return index;
}

SlideMe::SlideMe(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    // Escape reaches keyPressEvent() only while the row has the focus, which open() also takes.
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    if (m_child) {
        m_child->setParent(this);
        watch(m_child);
        setSizePolicy(m_child->sizePolicy());
    }
}

SlideMe::~SlideMe()
{
    // Has to happen in this destructor: the QPointer in the table is cleared once the base classes
    // are destroyed, and would then no longer match this row.
    if (!m_groupTag.isEmpty()) groups().remove(m_groupTag, this);
}

void SlideMe::watch(QObject *object)
{
    // Filters the whole widget tree below the child, because a press goes to the innermost widget
    // under the mouse, not to the child itself. Widgets added later come in through ChildAdded in
    // eventFilter(). Installing the same filter again does not make it run twice.
    object->installEventFilter(this);
    for (QObject *c : object->children())
        if (c->isWidgetType()) watch(c);
}

void SlideMe::setStartActions(std::vector<SlideAction> actions)
{
    m_start = std::move(actions);
    // An open pane that loses its last action closes, since nothing would be left in it to tap.
    if (m_start.empty() && m_open == SlidePane::Start) close();
    update();
}

void SlideMe::setEndActions(std::vector<SlideAction> actions)
{
    m_end = std::move(actions);
    if (m_end.empty() && m_open == SlidePane::End) close();
    update();
}

void SlideMe::setGroupTag(const QString &tag)
{
    // The old entry goes first, or rows of the former group would go on closing this one. It also
    // keeps a repeated call with the same tag from listing the row twice.
    if (!m_groupTag.isEmpty()) groups().remove(m_groupTag, this);
    m_groupTag = tag;
    if (!m_groupTag.isEmpty()) groups().insert(m_groupTag, this);
}

const std::vector<SlideAction> &SlideMe::actionsOf(SlidePane pane) const
{
    // Static, so that the reference returned for None stays valid after the call.
    static const std::vector<SlideAction> none;
    return pane == SlidePane::Start ? m_start : pane == SlidePane::End ? m_end : none;
}

void SlideMe::open(SlidePane pane)
{
    // Asking for a pane without actions closes the row instead.
    if (pane != SlidePane::None && actionsOf(pane).empty()) pane = SlidePane::None;
    // Done before the check for an unchanged pane: a drag that ends on the pane already open still
    // has to snap back to the full width.
    setOffset(pane == SlidePane::Start ? paneWidth() : pane == SlidePane::End ? -paneWidth() : 0);
    if (pane != SlidePane::None) {
        setFocus(Qt::OtherFocusReason);
        if (!m_groupTag.isEmpty()) {
            // values() returns a list of its own, so slots that add or remove rows while the
            // others close do not disturb this loop.
            for (const QPointer<SlideMe> &other : groups().values(m_groupTag))
                if (other && other != this) other->close();
        }
    }
    if (pane == m_open) return;
    // Stored before the signal, so a slot asking for the state sees the new one.
    m_open = pane;
    Q_EMIT actionPaneChanged(pane);
}

// The one place where the child is positioned. A side without actions has its limit at 0 and
// cannot be uncovered: with End actions only and a pane width of 200 the range is -200 to 0, and a
// drag of 30 to the right stays at 0.
void SlideMe::setOffset(qreal offset)
{
    const qreal lo = m_end.empty() ? 0 : -paneWidth();
    const qreal hi = m_start.empty() ? 0 : paneWidth();
    m_offset = std::clamp(offset, lo, hi);
    if (m_child) m_child->setGeometry(QRect(int(std::lround(m_offset)), 0, width(), height()));
    update();
}

// The full pane, however little of it is uncovered; the child lies on top and hides the rest. In a
// row 400 wide with a pane width of 160, Start covers 0 to 160 and End 240 to 400.
QRectF SlideMe::paneRect(SlidePane pane) const
{
    if (pane == SlidePane::Start) return {0, 0, paneWidth(), qreal(height())};
    if (pane == SlidePane::End) return {width() - paneWidth(), 0, paneWidth(), qreal(height())};
    return {};
}

std::vector<SlideCell> SlideMe::visibleCells() const
{
    // Goes by the offset and not by m_open, so that the cells already show during a drag, before
    // any pane counts as open.
    const SlidePane pane = m_offset > 0 ? SlidePane::Start : m_offset < 0 ? SlidePane::End : SlidePane::None;
    if (pane == SlidePane::None) return {};
    const QRectF r = paneRect(pane);
    std::vector<SlideCell> cells =
        SlideLayout::layoutActions(actionsOf(pane), pane, r.size(), font(),
                                   [this](const QString &key) { return KxLocalization::trans(this, key); });
    for (SlideCell &c : cells) c.rect.translate(r.topLeft());
    return cells;
}

std::vector<SlideAction> SlideMe::allActions() const
{
    // Start actions first, then End. The sheet and the menu return indices into this joined list,
    // so each keeps the copy it was built from.
    std::vector<SlideAction> all = m_start;
    all.insert(all.end(), m_end.begin(), m_end.end());
    return all;
}

void SlideMe::tapCell(SlidePane pane, int action)
{
    // A negative index is the "more" cell from layoutActions().
    if (action < 0) {
        spawn(this, openSheet());
        return;
    }
    const auto &actions = actionsOf(pane);
    if (action >= int(actions.size())) return;
    handleTap(actions[size_t(action)]);
}

void SlideMe::handleTap(const SlideAction &action)
{
    // A slot may delete the row, for example by removing its list entry, so the pointer is checked
    // before closing.
    const QPointer<SlideMe> self(this);
    Q_EMIT actionTriggered(action);
    if (self && action.closeOnTap) self->close();
}

QCoro::Task<> SlideMe::openSheet()
{
    const QPointer<SlideMe> self(this);
    // Copied before the wait: the row's actions may be replaced while the sheet is up, and the
    // index belongs to the list that was shown.
    const std::vector<SlideAction> all = allActions();
    const std::optional<int> chosen = co_await showActionsSheet(this, SlideLayout::sheetTitle(m_selectedCount), all);
    if (!self || !chosen) co_return;
    self->handleTap(all[size_t(*chosen)]);
}

void SlideMe::showMenu(const QPoint &globalPos)
{
    const std::vector<SlideAction> all = allActions();
    if (all.empty()) return;
    // On the heap: the row can go while the menu runs its loop (its page
    // closed, its list rebuilt), and the menu, its child, goes with it.
    QPointer<QMenu> menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("slideMenu"));
    const QColor ink = palette().color(QPalette::WindowText);
    // The lambdas can hold this local by reference because exec() blocks until the menu is
    // finished. It stays -1 when the menu is dismissed.
    int chosen = -1;
    for (size_t i = 0; i < all.size(); ++i) {
        const QString key = ActionTypeHelper().getIconLabelExt(all[i].icon);
        QAction *item =
            menu->addAction(IconFont::icon(all[i].icon, ink), key.isEmpty() ? key : KxLocalization::trans(this, key));
        connect(item, &QAction::triggered, menu, [&chosen, i] { chosen = int(i); });
    }
    const QPointer<SlideMe> self(this);
    menu->exec(globalPos);
    if (!self) return;
    delete menu;
    // Runs last, after the menu is deleted, because a slot may delete the row.
    if (chosen >= 0) handleTap(all[size_t(chosen)]);
}

// The row takes its size from the child, so a layout treats it like the bare child; without one
// the hint is invalid and the height 0.
bool SlideMe::hasHeightForWidth() const { return m_child && m_child->hasHeightForWidth(); }
int SlideMe::heightForWidth(int width) const { return m_child ? m_child->heightForWidth(width) : 0; }
QSize SlideMe::sizeHint() const { return m_child ? m_child->sizeHint() : QSize(); }

// Sees events of the child's tree before their receivers do; returning true keeps an event from
// them. A press is passed on, as it may still be a tap, but once it has become a drag the moves
// and the release stay here.
bool SlideMe::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (auto *added = static_cast<QChildEvent *>(event)->child(); added && added->isWidgetType()) watch(added);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton) break;
        m_pressed = true;
        m_dragging = false;
        // Global coordinates, because the child moves under the mouse during a drag and its local
        // positions would move along with it.
        m_pressAt = e->globalPosition();
        m_pressOffset = m_offset;
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!m_pressed || !(e->buttons() & Qt::LeftButton)) break;
        const QPointF d = e->globalPosition() - m_pressAt;
        // The movement must also be more sideways than vertical, which leaves scrolling to a
        // surrounding list: 10 across and 4 down starts a drag, 10 across and 12 down does not.
        if (!m_dragging && std::abs(d.x()) > kDragStart && std::abs(d.x()) > std::abs(d.y())) m_dragging = true;
        if (m_dragging) {
            setOffset(m_pressOffset + d.x());
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        // An ignored release is offered to the parent widget next and can pass here again; the
        // flag cleared below makes the first pass the only one that acts.
        if (!m_pressed) break;
        m_pressed = false;
        if (!m_dragging) {
            // A tap on the row while a pane is open only closes it.
            if (m_open != SlidePane::None) {
                close();
                return true;
            }
            break;
        }
        m_dragging = false;
        // More than half the pane must be uncovered for it to open. With a pane width of 200, an
        // offset of 101 opens Start, -120 opens End, and 100 falls back to closed.
        const qreal half = paneWidth() / 2;
        open(m_offset > half ? SlidePane::Start : m_offset < -half ? SlidePane::End : SlidePane::None);
        if (m_open == SlidePane::None) setOffset(0);
        return true;
    }
    case QEvent::ContextMenu: {
        auto *e = static_cast<QContextMenuEvent *>(event);
        // The row may have been deleted when this returns, so no member is used afterwards.
        showMenu(e->globalPos());
        return true;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void SlideMe::paintEvent(QPaintEvent *)
{
    const std::vector<SlideCell> cells = visibleCells();
    if (cells.empty()) return;
    // Cells exist only for a non-zero offset, so what is not positive here is the End pane.
    const SlidePane pane = m_offset > 0 ? SlidePane::Start : SlidePane::End;
    const auto &actions = actionsOf(pane);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(paneRect(pane), kPaneColor);
    const SlideAction more = SlideLayout::moreAction();
    const QFont label = labelFont(font());
    for (const SlideCell &cell : cells) {
        const SlideAction &a = cell.action < 0 ? more : actions[size_t(cell.action)];
        // Icon and scaled label are centred as one block: in a cell 60 high, with a label 15 high
        // at scale 1, it is 24 + 2 + 15 = 41 and starts at 30 - 20.5 = 9.5.
        const qreal block =
            kActionIconSize + (cell.label.isEmpty() ? 0 : 2 + QFontMetricsF(label).height() * cell.labelScale);
        const qreal top = cell.rect.center().y() - block / 2;
        SlideLayout::paintIcon(p, QRectF(cell.rect.left(), top, cell.rect.width(), kActionIconSize), a, a.color);
        if (cell.label.isEmpty() || cell.labelScale <= 0) continue;
        p.save();
        p.setPen(a.color);
        p.setFont(label);
        const QPointF anchor(cell.rect.center().x(), top + kActionIconSize + 2);
        // The origin moves to the top centre of the label before scaling, so a shrunk label stays
        // centred under its icon.
        p.translate(anchor);
        p.scale(cell.labelScale, cell.labelScale);
        const qreal w = QFontMetricsF(label).horizontalAdvance(cell.label) + 2;
        p.drawText(QRectF(-w / 2, 0, w, QFontMetricsF(label).height()), Qt::AlignCenter, cell.label);
        p.restore();
    }
}

void SlideMe::resizeEvent(QResizeEvent *)
{
    // Lays the child out again at the new size, as no layout does it, and puts an open pane back
    // at its full width.
    const qreal target = m_open == SlidePane::Start ? paneWidth() : m_open == SlidePane::End ? -paneWidth() : 0;
    setOffset(target);
}

void SlideMe::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    // Only the uncovered part of the row gets here, since the child receives its own clicks. The
    // return follows tapCell() directly because a slot may have deleted the row.
    for (const SlideCell &cell : visibleCells()) {
        if (!cell.rect.contains(at)) continue;
        tapCell(m_offset > 0 ? SlidePane::Start : SlidePane::End, cell.action);
        return;
    }
}

void SlideMe::keyPressEvent(QKeyEvent *event)
{
    // Taken only while a pane is open; otherwise Escape goes on to the parents, where a dialog may
    // want it.
    if (event->key() == Qt::Key_Escape && m_open != SlidePane::None) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// For right clicks on the row itself, such as on an open pane; those on the child are caught in
// eventFilter().
void SlideMe::contextMenuEvent(QContextMenuEvent *event) { showMenu(event->globalPos()); }

} // namespace kx
