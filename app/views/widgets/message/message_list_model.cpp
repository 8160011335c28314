/*
 * Keeps a window of one conversation's messages in memory, sorted by time with the oldest at row
 * 0, and tells the views of each change to it. Pages from the message service extend the window at
 * either end, and the opposite end is then trimmed; two flags remember whether more can be read
 * above or below. Single messages and cache snapshots are merged by identity and placed by time,
 * so the sort order must hold after every change, as the binary searches and early loop exits rely
 * on it. Reads that wait carry a counter value and drop their result if the conversation has
 * changed meanwhile. The multi-select state and the choice of its actions use the same identity
 * rule.
 */
#include "views/widgets/message/message_list_model.h"

#include "models/conversation_model.h"
#include "registry.h"
#include "services/message_service.h"
#include "spawn.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <algorithm>

namespace kx {

MessageListModel::MessageListModel(QString conversationId, QObject *parent)
    : QAbstractListModel(parent)
    , m_conversationId(std::move(conversationId))
{}

void MessageListModel::setConversation(const QString &conversationId)
{
    // Makes reads still waiting in open() or loadOlder() stale: they compare their saved value on
    // resuming and leave. They leave before clearing m_loading, so it has to be cleared here, or
    // hasOlder() would stay false.
    ++m_shown;
    beginResetModel();
    m_conversationId = conversationId;
    m_rows.clear();
    m_loading = false;
    m_exhausted = false;
    m_hasNewer = false;
    endResetModel();
}

QCoro::Task<> MessageListModel::open()
{
    // The model can be destroyed while the read waits. After the await, self must be tested before
    // m_shown or any other member is touched.
    QPointer<MessageListModel> self(this);
    const quint64 shown = m_shown;
    m_loading = true;
    const QString id = m_conversationId;
    MessageList page = co_await Registry::instance().messages().loadPage(id);
    if (!self || shown != m_shown) co_return;
    m_loading = false;
    beginResetModel();
    // The page comes newest first and the rows run oldest first, hence the reverse iterators. A
    // page shorter than kPageSize means that nothing older is left to ask for.
    m_rows.assign(page.rbegin(), page.rend());
    m_exhausted = int(page.size()) < MessageService::kPageSize;
    m_hasNewer = false;
    endResetModel();
    prefetchOlder();
    Q_EMIT pageLoaded(int(page.size()));
}

void MessageListModel::prefetchOlder()
{
    // Read while this page is laid out and painted: the reader going on up
    // then finds the next one ready.
    if (!m_exhausted && !m_rows.empty())
        Registry::instance().messages().prefetchPage(m_conversationId, m_rows.front()->unixTime);
}

QCoro::Task<> MessageListModel::loadOlder()
{
    QPointer<MessageListModel> self(this);
    const quint64 shown = m_shown;
    m_loading = true;
    const QString id = m_conversationId;
    const qint64 before = m_rows.empty() ? 0 : m_rows.front()->unixTime;
    MessageList page = co_await Registry::instance().messages().loadPage(id, before);
    if (!self || shown != m_shown) co_return;
    // A page that overlaps what is held (equal times) adds only the new
    // ones; only held rows of its times can be among them.
    QSet<QString> held;
    // Rows ascend by time, so the scan can stop at the first one later than `before`. With before
    // = 100 and rows at 100, 100, 105, two identities are collected; a page holding one of them
    // plus a new 100 and a 90 then adds only the 90 and the new 100.
    for (const auto &m : m_rows) {
        if (m->unixTime > before) break;
        held.insert(messageIdentity(*m));
    }
    std::vector<MessageModelPtr> older;
    for (auto it = page.rbegin(); it != page.rend(); ++it)
        if ((*it)->unixTime <= before && !held.contains(messageIdentity(**it))) older.push_back(*it);
    // Stable, so messages of the same time keep their order from the page.
    std::stable_sort(older.begin(), older.end(),
                     [](const MessageModelPtr &a, const MessageModelPtr &b) { return a->unixTime < b->unixTime; });
    // A full page with nothing new also ends the paging: the cursor would not move, and the same
    // page would be asked for again on each scroll.
    if (older.empty() || int(page.size()) < MessageService::kPageSize) m_exhausted = true;
    if (!older.empty()) {
        beginInsertRows({}, 0, int(older.size()) - 1);
        m_rows.insert(m_rows.begin(), older.begin(), older.end());
        prefetchOlder();
        endInsertRows();
        // Trimming announces a removal of its own, so it has to wait until endInsertRows() has
        // closed the insertion.
        trimNewest();
    }
    // Still loading while the rows go in: a view asking for more on the
    // insertion waits for the next scroll.
    m_loading = false;
    Q_EMIT pageLoaded(int(older.size()));
}

void MessageListModel::upsert(const MessageModelPtr &message)
{
    if (!message || message->conversationID != m_conversationId) return;
    // A message being sent is held under its UUID. When the copy with MessageID "m7" and UUID "u1"
    // arrives, the search for "m7" finds nothing, and the second search, for "u1", finds the
    // waiting row.
    int row = rowOf(messageIdentity(*message));
    // The server's copy of a message shown while it was being sent takes its row.
    if (row < 0 && !message->messageID.isEmpty() && !message->uuid.isEmpty()) row = rowOf(message->uuid);
    if (row >= 0) {
        // Replace first, then move: moveByTime() reads the new time from the row itself.
        m_rows[size_t(row)] = message;
        Q_EMIT dataChanged(index(row), index(row));
        moveByTime(row);
        return;
    }
    // Below rows that were let go: it comes with its page.
    if (beyondNewest(*message)) return;
    // Usually the newest; an echo of an older time still goes in by time.
    const auto at =
        std::upper_bound(m_rows.begin(), m_rows.end(), message,
                         [](const MessageModelPtr &a, const MessageModelPtr &b) { return a->unixTime < b->unixTime; });
    // upper_bound goes past equal times, so a later arrival of the same instant lands below the
    // earlier one. With times 10, 20, 20, 30, a new 20 gets position 3.
    const int pos = int(at - m_rows.begin());
    beginInsertRows({}, pos, pos);
    m_rows.insert(at, message);
    endInsertRows();
}

void MessageListModel::moveByTime(int row)
{
    const MessageModelPtr moved = m_rows[size_t(row)];
    const auto earlier = [](const MessageModelPtr &a, const MessageModelPtr &b) { return a->unixTime < b->unixTime; };
    const bool beforePrevious = row > 0 && earlier(moved, m_rows[size_t(row - 1)]);
    const bool afterNext = row + 1 < int(m_rows.size()) && earlier(m_rows[size_t(row + 1)], moved);
    // All other rows are in order, so comparing with the two neighbours is enough. Leaving here
    // also matters for Qt: beginMoveRows() refuses a move onto the row's own place, and
    // endMoveRows() must not follow a refused move.
    if (!beforePrevious && !afterNext) return;
    // The new order is built in a copy, because m_rows must still show the old order when
    // beginMoveRows() notifies the views.
    std::vector<MessageModelPtr> others = m_rows;
    others.erase(others.begin() + row);
    // Example moving down: times 10, 50, 30, 40 with row 1 moved give place 3 among the others and
    // destination 4, the end. Moving up: 10, 20, 30, 15 with row 3 moved give place 1 and
    // destination 1.
    const int place = int(std::upper_bound(others.begin(), others.end(), moved, earlier) - others.begin());
    // Counted with the row still in place, as the view's move takes it.
    const int destination = place < row ? place : place + 1;
    beginMoveRows({}, row, row, {}, destination);
    others.insert(others.begin() + place, moved);
    m_rows = std::move(others);
    endMoveRows();
}

void MessageListModel::sync(const std::vector<MessageModelPtr> &newestFirst)
{
    if (m_rows.empty()) {
        if (newestFirst.empty()) return;
        const size_t n = std::min(newestFirst.size(), size_t(MessageService::kPageSize));
        beginResetModel();
        // Takes the n newest, turned oldest first: from times 9, 8, 7, 6 with n = 2 the rows
        // become 8, 9.
        m_rows.assign(newestFirst.rend() - qsizetype(n), newestFirst.rend());
        endResetModel();
        prefetchOlder();
        return;
    }
    const qint64 oldest = m_rows.front()->unixTime;
    std::vector<MessageModelPtr> window; // oldest first
    QSet<QString> held;
    for (const auto &m : newestFirst) {
        if (!m || m->conversationID != m_conversationId) continue;
        if (beyondNewest(*m)) continue;
        // Stopping here relies on the newest-first order of the input; in an unsorted list, later
        // entries would be missed and their rows removed below.
        if (m->unixTime < oldest) break;
        window.push_back(m);
        held.insert(messageIdentity(*m));
    }
    std::reverse(window.begin(), window.end());
    // Gone from the cache (deleted, or sent and now known by its MessageID).
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (held.contains(messageIdentity(*m_rows[size_t(row)]))) continue;
        // Walking from the bottom up keeps the numbers of rows still to be checked valid after
        // each removal.
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    // Held rows by identity, once: a rebuild over many pages stays linear.
    QHash<QString, int> rowByIdentity;
    // Built only after the removals, which would have shifted the row numbers stored in it.
    rowByIdentity.reserve(qsizetype(m_rows.size()));
    for (int row = 0; row < int(m_rows.size()); ++row) rowByIdentity.insert(messageIdentity(*m_rows[size_t(row)]), row);
    std::vector<MessageModelPtr> added;
    for (const auto &m : window) {
        const auto found = rowByIdentity.constFind(messageIdentity(*m));
        if (found == rowByIdentity.cend()) {
            added.push_back(m);
            continue;
        }
        const int row = *found;
        const MessageModelPtr &old = m_rows[size_t(row)];
        // An unchanged message sends no dataChanged, so a refresh that finds nothing new causes no
        // repainting.
        if (old == m || (old->raw == m->raw && old->status == m->status)) continue;
        m_rows[size_t(row)] = m;
        Q_EMIT dataChanged(index(row), index(row));
    }
    // Left until the loop is over, since each insertion shifts rows and would make the numbers in
    // rowByIdentity wrong.
    for (const auto &m : added) upsert(m);
}

void MessageListModel::refresh()
{
    // sync() removes held rows that are missing from the list it gets, so whichever read is chosen
    // must cover the whole span from the oldest to the newest held row.
    MessageService &messages = Registry::instance().messages();
    if (m_rows.empty())
        sync(messages.getListMessage(m_conversationId, false, MessageService::kPageSize));
    else if (m_hasNewer)
        // Only the held span: the let-go rows below it stay in the cache.
        sync(messages.getListMessageBetween(m_conversationId, m_rows.front()->unixTime, m_rows.back()->unixTime + 1));
    else
        sync(messages.getListMessageSince(m_conversationId, m_rows.front()->unixTime));
}

bool MessageListModel::beyondNewest(const MessageModel &message) const
{
    // Strictly later only: a message with the same time as the newest held row is still accepted.
    return m_hasNewer && !m_rows.empty() && message.unixTime > m_rows.back()->unixTime;
}

void MessageListModel::trimNewest()
{
    const int extra = int(m_rows.size()) - kMaxRows;
    if (extra <= 0) return;
    beginRemoveRows({}, kMaxRows, int(m_rows.size()) - 1);
    m_rows.resize(size_t(kMaxRows));
    // Set before endRemoveRows(), so a view reacting to the removal already sees that newer rows
    // exist. With 200 rows and a limit of 150, rows 150 to 199 go.
    m_hasNewer = true;
    endRemoveRows();
}

void MessageListModel::trimOldest()
{
    const int extra = int(m_rows.size()) - kMaxRows;
    if (extra <= 0) return;
    beginRemoveRows({}, 0, extra - 1);
    m_rows.erase(m_rows.begin(), m_rows.begin() + extra);
    // The rows just dropped are older than the new first row, so there is something above to read
    // again. Without this, hasOlder() could stay false and they could not be scrolled back to.
    m_exhausted = false;
    endRemoveRows();
}

void MessageListModel::loadNewerPage()
{
    // The read below does not wait, so unlike loadOlder() it needs no check for a changed
    // conversation.
    if (!hasNewer()) return;
    // From the newest held row's time on (it comes again, with any of its
    // instant): one more than a page.
    const int count = MessageService::kPageSize + 1;
    const MessageList page =
        Registry::instance().messages().getPageFrom(m_conversationId, m_rows.back()->unixTime, count);
    std::vector<MessageModelPtr> newer;
    for (const auto &m : page)
        if (m->unixTime >= m_rows.back()->unixTime && rowOf(messageIdentity(*m)) < 0) newer.push_back(m);
    // The cache has no more than this: the newest message is held again.
    if (int(page.size()) < count) m_hasNewer = false;
    if (!newer.empty()) {
        const int first = int(m_rows.size());
        beginInsertRows({}, first, first + int(newer.size()) - 1);
        // Appended in the page's own order without sorting, so the page has to come oldest first.
        m_rows.insert(m_rows.end(), newer.begin(), newer.end());
        endInsertRows();
        trimOldest();
    } else if (m_hasNewer) {
        // A page of one instant already held: nothing to add, nothing left below.
        m_hasNewer = false;
    }
    Q_EMIT pageLoaded(int(newer.size()));
}

int MessageListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes, those of other models and rows out of range, which makes the
    // unchecked access below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const MessageModel &m = *m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return m.body;
    case IdentityRole: return messageIdentity(m);
    default: return {};
    }
}

bool MessageListModel::hasOlder() const { return !m_exhausted && !m_loading && !m_rows.empty(); }

void MessageListModel::loadOlderPage()
{
    if (!hasOlder()) return;
    // Set before the task is started, so a second scroll event finds hasOlder() false and starts
    // no parallel read.
    m_loading = true;
    spawn(this, loadOlder());
}

MessageModelPtr MessageListModel::message(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)] : nullptr;
}

int MessageListModel::rowOf(const QString &identity) const
{
    // From the newest end: lookups are mostly for recent messages.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        if (messageIdentity(*m_rows[size_t(i)]) == identity) return i;
    return -1;
}

QString messageIdentity(const MessageModel &message)
{
    // The identity changes once a MessageID is assigned, so one saved while the message was being
    // sent no longer finds it.
    return message.messageID.isEmpty() ? message.uuid : message.messageID;
}

MessageSelection::MessageSelection(MessageModelPtr initial, QObject *parent)
    : QObject(parent)
{
    // No changed() here: nothing can be connected to the object yet.
    if (initial) m_selected.push_back(std::move(initial));
}

void MessageSelection::add(const MessageModelPtr &message)
{
    // Null messages and ones already selected are ignored without a signal, so no identity is
    // added twice this way.
    if (!message || contains(*message)) return;
    m_selected.push_back(message);
    Q_EMIT changed();
}

void MessageSelection::remove(const QString &identity)
{
    const auto before = m_selected.size();
    std::erase_if(m_selected, [&](const MessageModelPtr &m) { return messageIdentity(*m) == identity; });
    if (m_selected.size() != before) Q_EMIT changed();
}

void MessageSelection::addAll(std::vector<MessageModelPtr> messages)
{
    // Replaces the selection and does not extend it. The list is taken unchecked, and contains()
    // and remove() dereference every entry, so it must hold no nulls.
    m_selected = std::move(messages);
    Q_EMIT changed();
}

void MessageSelection::clear()
{
    if (m_selected.empty()) return;
    m_selected.clear();
    Q_EMIT changed();
}

bool MessageSelection::contains(const MessageModel &message) const
{
    const QString id = messageIdentity(message);
    return std::any_of(m_selected.begin(), m_selected.end(),
                       [&](const MessageModelPtr &m) { return messageIdentity(*m) == id; });
}

std::vector<ActionType> messageBarActions(const std::vector<MessageModelPtr> &selected,
                                          const MessageBarContext &context)
{
    // Takes precedence over everything else, even an empty selection, which otherwise yields no
    // actions.
    if (context.deleteOnly) return {ActionType::Delete};
    std::vector<ActionType> out;
    if (selected.empty()) return out;
    const bool one = selected.size() == 1;
    const MessageModel &first = *selected.front();
    // The order of the push_backs is the order in the bar. One own editable message with objectPin
    // set gives Edit, Quote, Copy, Pin, Share, Delete; two messages, one of them own, give Share,
    // Delete.
    if (one && first.isOwner() && first.enableEdit()) out.push_back(ActionType::Edit);
    if (one) {
        out.push_back(ActionType::Quote);
        out.push_back(ActionType::Copy);
        if (context.objectPin) out.push_back(ActionType::Pin);
    }
    out.push_back(ActionType::Share);
    const bool anyOwn = std::any_of(selected.begin(), selected.end(), [](const auto &m) { return m->isOwner(); });
    const auto &c = context.conversation;
    // One own message among several is enough to offer Delete for the whole selection. Without
    // one, it takes a channel in which isOwnerAndAdmin() holds; a null conversation counts as no.
    if (anyOwn || (c && c->isChannel() && c->isOwnerAndAdmin())) out.push_back(ActionType::Delete);
    return out;
}

bool isSelectableRow(const MessageModel &message)
{
    // Event and type are separate fields, and either one alone rules the row out.
    return message.event != MessageEvent::System && message.type != MessageType::Server;
}

} // namespace kx
