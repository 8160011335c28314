/*
 * Shows a dialog of saved searches and search suggestions, both kept as messages whose raw JSON
 * holds the search itself. SearchSavedSuggestion owns the two message lists, fills them from the
 * local service and the server, and has refresh() turn them into the model's rows. The view tracks
 * taps and the sliding of a saved row, the delegate paints from the model and the view's offset,
 * and the view's signals lead back to the dialog, which chooses, toggles or deletes. A choice
 * leaves through selected(), which open() connects to the caller's function.
 */
#include "views/screens/search/search_saved_suggestion.h"

#include "blocs/chat/chat_client_events.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/search_option.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/message_service.h"
#include "spawn.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/others/loading_view.h"
#include "views/widgets/slidable/slide_me.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace kx {
namespace {

// The two type ids are matched against a message's "TypeID" by savedIsKind(), without regard to
// case.
const QString kSavedSearchTypeId = QStringLiteral("949d62ed-e406-477f-ad26-9e5797cffcee");
const QString kSearchSuggestionTypeId = QStringLiteral("66e4bfd5-6057-4a5b-90ef-437da14089cc");
// Keys into Data::syncedStatus(): once one is true, reloadData() no longer fetches that list.
const QString kSavedSyncedFlag = QStringLiteral("SyncedSavedSearches");
const QString kSuggestionSyncedFlag = QStringLiteral("SyncedSuggestionSearches");
// fromRgba reads the number as alpha, red, green, blue; the leading FF makes the pane opaque.
const QColor kSavedPaneColor = QColor::fromRgba(0xFF009DDC);
constexpr IconData kSavedForwardIcon{0xe5e1, IconFamily::Material};      // arrow_forward_ios
constexpr IconData kSuggestionForwardIcon{0xe5c8, IconFamily::Material}; // arrow_forward

using SavedKind = SearchSavedListModel::Kind;

// A message is of a kind only if its raw JSON has a text "TypeID" equal to the id. Null, a missing
// entry or another JSON type gives false; is_string is asked before get, which would throw on a
// non-string.
bool savedIsKind(const MessageModelPtr &m, const QString &typeId)
{
    if (!m) return false;
    const Json *type = json::find(m->raw, "TypeID");
    return type && type->is_string()
           && QString::fromStdString(type->get<std::string>()).compare(typeId, Qt::CaseInsensitive) == 0;
}

// The one key by which rows and messages are matched: messageID, or uuid as long as messageID is
// empty. Painting, changing and deleting must all use it, or a message without a messageID would
// not be found again.
QString savedMessageId(const MessageModelPtr &m)
{
    return m ? (m->messageID.isEmpty() ? m->uuid : m->messageID) : QString();
}

// Reads the search out of a message. A null message, a missing or non-object entry and a parse
// that throws all end in a default SearchOption, so choose() has an option to send in each case.
SearchOption savedOptionOf(const MessageModelPtr &m)
{
    const Json *option = m ? json::find(m->raw, "SearchOption") : nullptr;
    if (!option || !option->is_object()) return SearchOption();
    try {
        return SearchOption::fromJson(*option);
    } catch (const std::exception &) {
        return SearchOption();
    }
}

int savedRowHeight(SavedKind kind, int viewportHeight)
{
    switch (kind) {
    // The notice is as tall as the visible list, so that its text stands in the middle; iconLarge
    // is the least height when the viewport is smaller.
    case SavedKind::NoData: return std::max(viewportHeight, SizeConfig::iconLarge);
    case SavedKind::Loading: return SizeConfig::iconTarget;
    default: return SizeConfig::iconLarge;
    }
}

// Paints each kind of row straight from the model's roles. The slide is no part of the model: the
// delegate asks the view for the row's offset at every paint, so the view only has to repaint a
// row to move it.
class SearchSavedDelegate : public QStyledItemDelegate {
public:
    explicit SearchSavedDelegate(SearchSavedListView *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto kind = SavedKind(index.data(SearchSavedListModel::KindRole).toInt());
        // The rows take the view's width; their own asks for none.
        Q_UNUSED(option);
        return {1, savedRowHeight(kind, m_view->viewport()->height())};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto kind = SavedKind(index.data(SearchSavedListModel::KindRole).toInt());
        const QColor text = option.palette.color(QPalette::Text);
        // Icons are requested at the device's pixel ratio, so they stay sharp on scaled screens.
        const qreal dpr = p->device()->devicePixelRatioF();
        const int icon = SizeConfig::icon;
        QRect r = option.rect.adjusted(SizeConfig::gapLarge, 0, -SizeConfig::gapLarge, 0);
        // Font, pen and clip are changed below; the matching restore() keeps them from leaking
        // into the next row.
        p->save();
        p->setFont(option.font);
        switch (kind) {
        case SavedKind::SavedHeader:
        case SavedKind::SuggestionHeader: {
            QFont bold = option.font;
            bold.setWeight(QFont::DemiBold);
            p->setFont(bold);
            p->setPen(text);
            p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
            break;
        }
        case SavedKind::NoData:
            p->setPen(text);
            // Centred in the whole row, not in the inset box the other rows use.
            p->drawText(option.rect, Qt::AlignCenter, index.data().toString());
            break;
        case SavedKind::Loading: break; // the spinner is the row's widget
        case SavedKind::Saved: {
            const qreal offset = m_view->offsetOf(index.row());
            // The pane goes first and the row's content over it. The offset is negative while
            // sliding: in a row 300 wide with offset -90, the content moves 90 to the left and is
            // cut off at 210, where a pane of 90 begins.
            if (offset < 0) paintPane(p, index.row(), option);
            r.translate(int(offset), 0);
            p->setClipRect(option.rect.adjusted(0, 0, int(offset), 0));
            QRect lead(r.left(), r.center().y() - icon / 2, icon, icon);
            p->drawPixmap(lead, IconFont::pixmap(Icons::saved_search, icon, text, dpr));
            QRect arrow(r.right() - icon, r.center().y() - icon / 2, icon, icon);
            p->drawPixmap(arrow, IconFont::pixmap(kSavedForwardIcon, icon, text, dpr));
            // The bell follows the title; both share the room left of the arrow.
            const int room = arrow.left() - lead.right() - 3 * SizeConfig::gapSmall - icon;
            // The room can turn negative in a narrow row, and max() then leaves none. With the
            // arrow at 260, the leading icon ending at 40, icons of 24 and a small gap of 8, the
            // title gets 260 - 40 - 24 - 24 = 172.
            const QString title =
                option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, std::max(0, room));
            // Measured after shortening, so the bell stands right behind the text that is really
            // drawn.
            const int titleWidth = option.fontMetrics.horizontalAdvance(title);
            QRect titleBox(lead.right() + SizeConfig::gapMedium, r.top(), titleWidth, r.height());
            p->setPen(text);
            p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
            QColor bellInk = text;
            bellInk.setAlphaF(0.38);
            const bool on = index.data(SearchSavedListModel::NotifyRole).toBool();
            QRect bell(titleBox.right() + SizeConfig::gapSmall, r.center().y() - icon / 2, icon, icon);
            p->drawPixmap(bell, IconFont::pixmap(on ? Icons::notifications_active : Icons::notifications_off, icon,
                                                 bellInk, dpr));
            // The clip is lifted before the divider is drawn, so the line runs the full width,
            // under the pane as well, and does not slide with the row.
            p->setClipping(false);
            p->setPen(QPen(AppTheme::current().dividerColor, 1));
            p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            break;
        }
        // Suggestions have no pane and no bell, so the title takes all the room up to the arrow.
        case SavedKind::Suggestion: {
            QRect arrow(r.right() - icon, r.center().y() - icon / 2, icon, icon);
            p->drawPixmap(arrow, IconFont::pixmap(kSuggestionForwardIcon, icon, AppTheme::primary, dpr));
            p->setPen(text);
            const QRect titleBox(r.left(), r.top(), arrow.left() - SizeConfig::gapSmall - r.left(), r.height());
            p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, titleBox.width()));
            break;
        }
        }
        p->restore();
    }

private:
    // Draws the two cells behind a saved row, 0 for the bell and 1 for delete. It takes their
    // boxes from cellRect(), which the release handler also uses to decide what was tapped;
    // drawing and tapping must keep sharing it.
    void paintPane(QPainter *p, int row, const QStyleOptionViewItem &option) const
    {
        const bool on = m_view->model()->index(row, 0).data(SearchSavedListModel::NotifyRole).toBool();
        for (int cell = 0; cell < 2; ++cell) {
            const QRect box = m_view->cellRect(row, cell);
            p->fillRect(box, kSavedPaneColor);
            SlideAction action;
            // The first cell shows what a tap will do, not how things are: a search that notifies
            // offers "Turn off" with the crossed bell.
            action.icon = cell == 1 ? Icons::delete_ : (on ? Icons::notifications_off : Icons::notifications_active);
            const int icon = SizeConfig::icon;
            const QFontMetrics fm(option.font);
            // Icon and label are centred together as one block. With an icon of 24 and a line of
            // 16 the block is 40 high, so the icon starts 20 above the middle and the label
            // follows at its lower edge.
            const int block = icon + fm.height();
            const QRectF iconRect(box.left(), box.center().y() - block / 2.0, box.width(), icon);
            SlideLayout::paintIcon(*p, iconRect, action, Qt::white);
            const QString label = KxLocalization::transGlobal(
                cell == 1 ? QStringLiteral("Delete") : (on ? QStringLiteral("Turn off") : QStringLiteral("Turn on")));
            p->setPen(Qt::white);
            p->drawText(QRect(box.left(), int(iconRect.bottom()), box.width(), fm.height()), Qt::AlignCenter,
                        fm.elidedText(label, Qt::ElideRight, box.width()));
        }
    }

    SearchSavedListView *m_view;
};

} // namespace

// --- model ---

int SearchSavedListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children, as Qt expects of list models.
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Headers and notices are translated when asked for, so nothing translated is stored. Rows without
// a message answer false for NotifyRole and an empty id.
QVariant SearchSavedListModel::data(const QModelIndex &index, int role) const
{
    const Row *row = rowAt(index.row());
    if (!row || index.column() != 0) return {};
    switch (role) {
    case KindRole: return int(row->kind);
    case NotifyRole: return row->message && row->message->isNotified();
    case MessageIdRole: return savedMessageId(row->message);
    case Qt::DisplayRole:
        switch (row->kind) {
        case Kind::SavedHeader: return KxLocalization::transGlobal(QStringLiteral("Saved searches"));
        case Kind::SuggestionHeader: return KxLocalization::transGlobal(QStringLiteral("Search Suggestions"));
        case Kind::NoData: return KxLocalization::transGlobal(QStringLiteral("No data"));
        case Kind::Saved:
        case Kind::Suggestion: return row->message ? row->message->body : QString();
        case Kind::Loading: return {};
        }
        return {};
    default: return {};
    }
}

// Gives null for a row out of range, -1 included, so callers can pass what indexAt() returned. The
// pointer leads into m_rows and holds only until show() or messageRemoved() changes them.
const SearchSavedListModel::Row *SearchSavedListModel::rowAt(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() ? &m_rows[size_t(row)] : nullptr;
}

// Builds the rows in order: saved, suggestions, then the loading row. An empty list gets no
// header. Messages of another type are skipped; if two saved messages are both of another type,
// the section is its header and a NoData row, while suggestions would show the header alone.
void SearchSavedListModel::show(const std::vector<MessageModelPtr> &saved,
                                const std::vector<MessageModelPtr> &suggestions, bool loading)
{
    std::vector<Row> rows;
    if (!saved.empty()) {
        rows.push_back({Kind::SavedHeader, nullptr});
        // Remembers the count after the header; if it is unchanged after the loop, no message
        // matched.
        const size_t first = rows.size();
        for (const auto &m : saved)
            if (savedIsKind(m, kSavedSearchTypeId)) rows.push_back({Kind::Saved, m});
        if (rows.size() == first) rows.push_back({Kind::NoData, nullptr});
    }
    if (!suggestions.empty()) {
        rows.push_back({Kind::SuggestionHeader, nullptr});
        for (const auto &m : suggestions)
            if (savedIsKind(m, kSearchSuggestionTypeId)) rows.push_back({Kind::Suggestion, m});
    }
    if (loading) rows.push_back({Kind::Loading, nullptr});
    // The rows are built aside and exchanged inside a reset, so views never see a half-built list.
    // A reset also drops the view's index widgets, which is why refresh() sets the spinner anew.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Works on the message already in the row, so nothing is replaced and only a repaint is asked for.
// Rows without a message are passed over.
void SearchSavedListModel::messageChanged(const QString &messageId)
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].message && savedMessageId(m_rows[i].message) == messageId) {
            const QModelIndex at = index(int(i));
            Q_EMIT dataChanged(at, at);
        }
}

void SearchSavedListModel::messageRemoved(const QString &messageId)
{
    // Runs from the end, so erasing a row does not shift those still to be looked at. Each removal
    // is announced by itself before the erase, as Qt requires; headers stay.
    for (size_t i = m_rows.size(); i-- > 0;) {
        if (!m_rows[i].message || savedMessageId(m_rows[i].message) != messageId) continue;
        beginRemoveRows({}, int(i), int(i));
        m_rows.erase(m_rows.begin() + qsizetype(i));
        endRemoveRows();
    }
}

// --- view ---

SearchSavedListView::SearchSavedListView(QWidget *parent)
    : RowListView(parent)
{
    setObjectName(QStringLiteral("kxSavedSearchList"));
    setItemDelegate(new SearchSavedDelegate(this));
    // The view answers taps through its own signals, so Qt's selection would only add highlights.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The NoData row fills the viewport; scrolling by whole items would jump over it in one step.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// The offset is kept in pixels and would be out of date at another width. A drag under way is left
// alone, since its next move clamps the offset to the new pane.
void SearchSavedListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // An open pane keeps its share of the new width.
    if (m_openRow >= 0 && !m_dragging) m_offset = -paneWidth();
}

qreal SearchSavedListView::paneWidth() const { return viewport()->width() * SlideLayout::kPaneExtent; }

// Only saved searches have a pane. Empty space, headers, suggestions and a foreign model all give
// false.
bool SearchSavedListView::slidable(int row) const
{
    const auto *m = qobject_cast<const SearchSavedListModel *>(model());
    const SearchSavedListModel::Row *r = m ? m->rowAt(row) : nullptr;
    return r && r->kind == SavedKind::Saved;
}

// At most one row is open, named by m_openRow. A row that cannot slide, -1 included, closes the
// open one instead. The state is changed first and then both the old and the new row are
// repainted, so each is drawn as it now stands.
void SearchSavedListView::openPane(int row)
{
    const int before = m_openRow;
    m_openRow = slidable(row) ? row : -1;
    m_offset = m_openRow >= 0 ? -paneWidth() : 0;
    if (before >= 0) update(model()->index(before, 0));
    if (m_openRow >= 0) update(model()->index(m_openRow, 0));
}

void SearchSavedListView::closePane() { openPane(-1); }

// The pane lies at the row's right end and is split in two, the second cell taking the odd pixel:
// a pane of 151 gives 75 and 76. QRect::right() is the last pixel inside, hence the + 1.
QRect SearchSavedListView::cellRect(int row, int cell) const
{
    const QRect r = visualRect(model()->index(row, 0));
    const int width = int(paneWidth());
    const int left = r.right() + 1 - width;
    const int half = width / 2;
    return cell == 0 ? QRect(left, r.top(), half, r.height()) : QRect(left + half, r.top(), width - half, r.height());
}

// A left press is kept from QListView, so its own press handling does not mix with the slide.
// Whether it becomes a tap or a drag is settled later; the offset is stored so that a drag on an
// open row starts from where it stands.
void SearchSavedListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return QListView::mousePressEvent(event);
    m_pressRow = indexAt(event->position().toPoint()).row();
    m_pressAt = event->position().toPoint();
    m_pressOffset = offsetOf(m_pressRow);
    m_dragging = false;
}

void SearchSavedListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !slidable(m_pressRow)) return;
    const int dx = event->position().toPoint().x() - m_pressAt.x();
    // Small movements below the platform's drag distance still count as a tap. Once the drag has
    // begun the limit no longer applies, so the row can be moved back to its start.
    if (!m_dragging && std::abs(dx) < QApplication::startDragDistance()) return;
    if (!m_dragging) {
        // Another row's pane is closed before this row takes over m_openRow; afterwards the old
        // row would no longer be known and would not be repainted.
        if (m_openRow != m_pressRow) closePane();
        m_dragging = true;
        m_openRow = m_pressRow;
    }
    // Only the end pane: the row slides towards the start.
    m_offset = std::clamp(m_pressOffset + dx, -paneWidth(), 0.0);
    update(model()->index(m_openRow, 0));
}

void SearchSavedListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return QListView::mouseReleaseEvent(event);
    // The pressed row is copied and cleared at once, so a later release cannot act on it again.
    const int row = m_pressRow;
    m_pressRow = -1;
    if (m_dragging) {
        m_dragging = false;
        // Past half the pane the row snaps open, otherwise shut: with a pane of 100, an offset of
        // -60 opens and -50 closes.
        if (m_offset < -paneWidth() / 2)
            openPane(row);
        else
            closePane();
        return;
    }
    const QPoint at = event->position().toPoint();
    // While a pane is open a tap serves only the pane: one of its cells, or else closing it. No
    // row is chosen by that tap. The toggle leaves the pane open, so its label is seen to change.
    if (m_openRow >= 0) {
        const int open = m_openRow;
        if (row == open && cellRect(open, 0).contains(at)) {
            Q_EMIT toggleTapped(open);
        } else if (row == open && cellRect(open, 1).contains(at)) {
            // Closed before the signal, because deleting shifts the rows below and m_openRow would
            // then name a different search.
            closePane();
            Q_EMIT deleteTapped(open);
        } else {
            closePane();
        }
        return;
    }
    // A tap counts only when press and release fall on the same row.
    if (row >= 0 && row == indexAt(at).row()) Q_EMIT rowTapped(row);
}

// Offers the pane's two actions as a menu, through the same signals, so the dialog need not know
// which way was used.
void SearchSavedListView::contextMenuEvent(QContextMenuEvent *event)
{
    const int row = indexAt(event->pos()).row();
    if (!slidable(row)) return;
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("kxSavedSearchMenu"));
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool on = model()->index(row, 0).data(SearchSavedListModel::NotifyRole).toBool();
    const QColor ink = palette().color(QPalette::WindowText);
    QAction *toggle =
        m_menu->addAction(IconFont::icon(on ? Icons::notifications_off : Icons::notifications_active, ink),
                          KxLocalization::trans(this, on ? QStringLiteral("Turn off") : QStringLiteral("Turn on")));
    toggle->setObjectName(QStringLiteral("kxSavedSearchToggle"));
    QAction *remove =
        m_menu->addAction(IconFont::icon(Icons::delete_, ink), KxLocalization::trans(this, QStringLiteral("Delete")));
    remove->setObjectName(QStringLiteral("kxSavedSearchDelete"));
    // popup() returns at once, and rows can be removed or reset before an entry is chosen. A
    // persistent index follows its row or becomes invalid, where a plain number could point to
    // another search.
    const QPersistentModelIndex at(model()->index(row, 0));
    connect(toggle, &QAction::triggered, this, [this, at] {
        if (at.isValid()) Q_EMIT toggleTapped(at.row());
    });
    connect(remove, &QAction::triggered, this, [this, at] {
        if (at.isValid()) Q_EMIT deleteTapped(at.row());
    });
    m_menu->popup(event->globalPos());
}

// Escape closes an open pane first and is used up by that; without one the key goes on to the base
// class.
void SearchSavedListView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_openRow >= 0) {
        closePane();
        return;
    }
    QListView::keyPressEvent(event);
}

// --- dialog ---

SearchSavedSuggestion::SearchSavedSuggestion(QWidget *parent)
    : Screen(parent)
{
    setObjectName(QStringLiteral("kxSearchSavedSuggestion"));
    setProperty("kxScreen", true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new KxAppBarSub(KxLocalization::trans(this, QStringLiteral("Searches")), nullptr, true);
    connect(bar, &KxAppBarSub::navigateBefore, this, &SearchSavedSuggestion::closeSearches);
    m_back = bar->leading();
    outer->addWidget(bar);
    m_model = new SearchSavedListModel(this);
    m_list = new SearchSavedListView(this);
    m_list->setModel(m_model);
    outer->addWidget(m_list, 1);
    connect(m_list, &SearchSavedListView::rowTapped, this, &SearchSavedSuggestion::choose);
    connect(m_list, &SearchSavedListView::toggleTapped, this, [this](int row) {
        // The signal carries only a number, so the row is looked up again and a missing one is
        // ignored.
        if (const auto *r = m_model->rowAt(row)) toggleNotify(r->message);
    });
    connect(m_list, &SearchSavedListView::deleteTapped, this, [this](int row) {
        if (const auto *r = m_model->rowAt(row)) deleteMessage(r->message);
    });

    // What this sign-in already loaded, newest first.
    MessageService &messages = Registry::instance().messages();
    // The conversation ids are those an earlier reloadData() remembered; without one the list
    // starts empty.
    if (const auto &id = Data::savedSearchConversationId(); id && !id->isEmpty())
        m_saved = messages.getListMessage(*id);
    if (const auto &id = Data::suggestionSearchConversationId(); id && !id->isEmpty())
        m_suggestions = messages.getListMessage(*id);
    // Shows what is held before the fetches begin, so known searches appear without waiting for
    // the server.
    refresh();
    spawn(this, reloadData());
}

SearchSavedSuggestion::~SearchSavedSuggestion() = default;

// Asks for as much height as the dialog will give; only the width comes from the content.
QSize SearchSavedSuggestion::sizeHint() const { return {Screen::sizeHint().width(), QWIDGETSIZE_MAX}; }

QCoro::Task<> SearchSavedSuggestion::open(QWidget *context, std::function<void(const SearchOption &)> onSelect)
{
    auto *dialog = new SearchSavedSuggestion;
    // The dialog is also the connection's context, so the caller's function is released with it.
    // An empty function is not connected, since calling it would throw.
    if (onSelect) QObject::connect(dialog, &SearchSavedSuggestion::selected, dialog, std::move(onSelect));
    DialogOptions options;
    options.barrierDismissible = false;
    options.routeName = QStringLiteral("search_saved_suggestion");
    options.fullWidth = true;
    co_await showDialog(context, dialog, options);
}

// Fetches the saved searches and then the suggestions, each only while its flag is unset. The
// dialog can be closed during either wait, so the guard is tested after each one before a member
// is touched.
QCoro::Task<> SearchSavedSuggestion::reloadData()
{
    QPointer<SearchSavedSuggestion> self(this);
    MessageService &messages = Registry::instance().messages();
    if (!Data::syncedStatus().value(kSavedSyncedFlag)) {
        m_loading = true;
        refresh();
        const auto fetched = co_await messages.serverGetMessagesWithReceiverID(Config::saveSearchMessageReceiverId);
        if (!self) co_return;
        // A failed fetch shows no section and is asked again next time.
        m_saved = fetched.value_or(std::vector<MessageModelPtr>{});
        // The id lets the next opening read the list from the local service. The flag is set only
        // with a first message at hand, so an empty answer leads to another fetch next time.
        if (!m_saved.empty() && m_saved.front()) {
            Data::savedSearchConversationId() = m_saved.front()->conversationID;
            Data::syncedStatus()[kSavedSyncedFlag] = true;
        }
    }
    if (!Data::syncedStatus().value(kSuggestionSyncedFlag)) {
        m_loading = true;
        // Besides the loading row, this brings the saved searches just fetched onto the screen
        // while the suggestions are still on their way.
        refresh();
        const auto fetched =
            co_await messages.serverGetMessagesWithReceiverID(Config::suggestionSearchMessageReceiverId);
        if (!self) co_return;
        m_suggestions = fetched.value_or(std::vector<MessageModelPtr>{});
        if (!m_suggestions.empty() && m_suggestions.front())
            Data::suggestionSearchConversationId() = m_suggestions.front()->conversationID;
        // Remembered only when the server answered: a failure is asked again.
        if (fetched) Data::syncedStatus()[kSuggestionSyncedFlag] = true;
    }
    // The loading row goes only after both parts are done; if neither had to fetch, nothing is
    // redrawn.
    if (m_loading) {
        m_loading = false;
        refresh();
    }
}

void SearchSavedSuggestion::refresh()
{
    // The pane is closed first, because its row number means nothing after the rows are rebuilt.
    m_list->closePane();
    m_model->show(m_saved, m_suggestions, m_loading);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const auto *r = m_model->rowAt(row);
        if (r->kind != SavedKind::Loading) continue;
        auto *spinner = new QWidget;
        auto *center = new QHBoxLayout(spinner);
        center->setContentsMargins(0, 0, 0, 0);
        center->addWidget(new LoadingView(SizeConfig::icon, 0, 0, spinner), 0, Qt::AlignCenter);
        spinner->setObjectName(QStringLiteral("kxSavedSearchLoading"));
        // The view takes ownership of the spinner. It must be set after show(), whose reset would
        // discard it.
        m_list->setIndexWidget(m_model->index(row), spinner);
    }
}

// A saved search closes the dialog and is then reported; a suggestion is reported with the dialog
// left open. Headers, the notice and the loading row have no message and do nothing. The option is
// read before closing, as a value of its own.
void SearchSavedSuggestion::choose(int row)
{
    const auto *r = m_model->rowAt(row);
    if (!r || !r->message) return;
    const SearchOption option = savedOptionOf(r->message);
    if (r->kind == SavedKind::Saved) {
        closeSearches();
        Q_EMIT selected(option);
    } else if (r->kind == SavedKind::Suggestion) {
        Q_EMIT selected(option);
    }
}

void SearchSavedSuggestion::toggleNotify(const MessageModelPtr &message)
{
    if (!message) return;
    // Changed first, so that the JSON sent over the channel, the stored copy and the repainted row
    // all carry the new value.
    message->setNotify(message->isNotified() ? 0 : 1);
    Json map = message->toJson();
    Registry::instance().channel().send(map);
    spawn(this, Registry::instance().messages().update(message));
    m_model->messageChanged(savedMessageId(message));
    m_list->viewport()->update();
}

// Sends the deletion over the channel, removes the message locally and then takes it out of both
// m_saved and the model. Without the former, the next refresh() would bring the row back.
void SearchSavedSuggestion::deleteMessage(const MessageModelPtr &message)
{
    if (!message) return;
    Registry::instance().channel().send(deleteMessageEvent(message->messageID, message->conversationID));
    spawn(this, Registry::instance().messages().remove(*message));
    // The id is copied because the message may be a reference into the model's own row, which
    // messageRemoved() erases.
    const QString id = savedMessageId(message);
    std::erase_if(m_saved, [&id](const MessageModelPtr &m) { return savedMessageId(m) == id; });
    m_model->messageRemoved(id);
    // The last saved search gone: the section says so.
    if (std::none_of(m_saved.begin(), m_saved.end(),
                     [](const MessageModelPtr &m) { return savedIsKind(m, kSavedSearchTypeId); }))
        refresh();
}

void SearchSavedSuggestion::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        closeSearches();
        return;
    }
    Screen::keyPressEvent(event);
}

void SearchSavedSuggestion::closeSearches()
{
    // The back button, Escape and a chosen search can all ask to close; the flag lets
    // closeDialog() run once.
    if (m_closed) return;
    m_closed = true;
    closeDialog(this);
}

} // namespace kx
