#pragma once
// The messages of one conversation as a list model, oldest at the top and the
// newest page read first; older pages come in at the top on loadOlderPage. It
// holds at most kMaxRows: a page coming in at one end lets the rows at the
// other end go (far out of view), and those come back from the cache through
// loadNewerPage / loadOlderPage when scrolled to. The multi-select screen's
// selection and its action bar live here too.
#include "config/action_type.h"
#include "models/message_model.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <vector>

namespace kx {

class ConversationModel;

class MessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdentityRole = Qt::UserRole + 1 };
    static constexpr int kMaxRows = 150; // three pages: several screens either side of the reader

    explicit MessageListModel(QString conversationId, QObject *parent = nullptr);

    const QString &conversationId() const { return m_conversationId; }
    // Another conversation: the rows go (a reset); the next open() or
    // refresh() reads its newest page. Pages still being read for the last
    // one are dropped.
    void setConversation(const QString &conversationId);

    // Reads the newest page; the rows are replaced.
    QCoro::Task<> open();
    // Appends a message that arrived or was sent, or updates its row (the
    // server's copy of a message being sent updates the row of its UUID); a
    // row whose UnixTime changed moves to its place by time.
    void upsert(const MessageModelPtr &message);
    // Follows the conversation's cached messages (newest first): rows as old
    // as the oldest held row or newer are updated, added or removed; an
    // empty model takes the newest page.
    void sync(const std::vector<MessageModelPtr> &newestFirst);
    // sync() with the cache's messages back to the oldest held row (the
    // newest page while empty): a change costs the rows held, not the
    // conversation's whole history.
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Older pages go on top when the reader reaches the top: the view asks
    // through loadOlderPage. The item views' own fetchMore, made for lists
    // that grow downwards, fires while the last row is in view, and here the
    // newest row always is: it would page through the whole history.
    bool hasOlder() const;
    void loadOlderPage();
    // Rows newer than the newest held were let go: the reader is away from
    // the newest message. Read back page by page at the bottom.
    bool hasNewer() const { return m_hasNewer && !m_loading && !m_rows.empty(); }
    // False while rows newer than the held ones were let go.
    bool holdsNewest() const { return !m_hasNewer; }
    void loadNewerPage();

    MessageModelPtr message(int row) const;
    int rowOf(const QString &identity) const;
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    void pageLoaded(int added);

private:
    QCoro::Task<> loadOlder();
    void moveByTime(int row);
    void prefetchOlder();
    // Lets rows go from the newest (or oldest) end down to kMaxRows.
    void trimNewest();
    void trimOldest();
    // Whether a message belongs after the newest held row while newer ones are let go.
    bool beyondNewest(const MessageModel &message) const;

    QString m_conversationId;
    std::vector<MessageModelPtr> m_rows; // oldest first
    bool m_loading = false;
    bool m_exhausted = false;
    bool m_hasNewer = false;
    quint64 m_shown = 0; // counts setConversation()
};

// Messages are told apart by MessageID once the server has one, else by
// UUID: messages still being sent share an empty MessageID.
QString messageIdentity(const MessageModel &message);

class MessageSelection : public QObject {
    Q_OBJECT
public:
    explicit MessageSelection(MessageModelPtr initial, QObject *parent = nullptr);

    void add(const MessageModelPtr &message);
    void remove(const QString &identity);
    void addAll(std::vector<MessageModelPtr> messages);
    void clear();
    bool contains(const MessageModel &message) const;
    int length() const { return int(m_selected.size()); }
    const std::vector<MessageModelPtr> &selected() const { return m_selected; }

Q_SIGNALS:
    void changed();

private:
    std::vector<MessageModelPtr> m_selected;
};

struct MessageBarContext {
    std::shared_ptr<ConversationModel> conversation;
    bool objectPin = false;
    bool deleteOnly = false;
};

// The bar's actions for the selection, in bar order.
std::vector<ActionType> messageBarActions(const std::vector<MessageModelPtr> &selected,
                                          const MessageBarContext &context);

// False for rows that carry no check box: system events and server messages.
bool isSelectableRow(const MessageModel &message);

} // namespace kx
