#pragma once
// Objects messages: one bordered object row per object the message names.
// The message carries a copy of each object; objects the cache lacks are
// asked for in one batch when the renderer is made, and the rows then show
// the cached copies. The plans decide which objects, which rows and whether
// a row shows the object's content conversation.
#include "models/message_model.h"
#include "models/object_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kx {

class ObjectListTile;

namespace ObjectViewMessage {

inline constexpr int kAvatarSize = 20;
inline constexpr int kDividerHeight = 16;

enum class Tap { OpenObject };

using Lookup = std::function<ObjectModelPtr(const QString &id)>;

struct Payload {
    bool present = false; // "ObjectInfo", or a list under the keys below
    int entries = 0;      // what it held, objects or not
    QList<ObjectModelPtr> objects;
};

// "ObjectInfo" (one map) wins, else the list under "Objects", else under
// "FormValue". Entries that are not objects with an "ObjectID" are skipped.
Payload read(const MessageModel &message);

// The ids of listed objects the cache does not hold, in order, once each.
QStringList missingIds(const QList<ObjectModelPtr> &listed, const Lookup &cached);

// Whether a row shows the object's content conversation: the caller's flag
// when given; never for chats; else for every object but the pane's own.
bool showContentConversation(const ObjectModel &object, const ObjectModel *parentObject, std::optional<bool> flag);

struct Row {
    ObjectModelPtr object; // the cached copy when there is one
    bool contentConversation = false;
    Tap tap = Tap::OpenObject;
};

struct Plan {
    bool showBody = false; // no payload, or none of its entries is an object
    std::vector<Row> rows;
};

Plan plan(const Payload &payload, const ObjectModel *parentObject, std::optional<bool> flag, const Lookup &cached);
// Reads the message and plans against the object cache.
Plan plan(const MessageModel &message, const ObjectModel *parentObject, std::optional<bool> flag);

} // namespace ObjectViewMessage

class MessageObjectView : public QWidget {
    Q_OBJECT
public:
    MessageObjectView(MessageModelPtr message, ObjectModelPtr parentObject, std::optional<bool> contentConversation,
                      const QColor &textColor, QWidget *parent = nullptr);

    // A new copy of the message: read again when its text changed (no new load).
    void setMessage(MessageModelPtr message);

    const QList<ObjectModelPtr> &listed() const { return m_payload.objects; }
    const ObjectViewMessage::Plan &plan() const { return m_plan; }
    QList<ObjectListTile *> rows() const;
    // Server loads still pending (tests wait for 0).
    int pendingLoads() const { return m_pending; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void readPayload();
    void syncServer();
    QCoro::Task<> load(QStringList ids);
    void redraw();
    // Whether rows may show content conversations now.
    bool conversationsShown() const;
    void showConversations();

    MessageModelPtr m_message;
    QString m_messageText;
    ObjectModelPtr m_parentObject;
    std::optional<bool> m_flag;
    QColor m_textColor;
    ObjectViewMessage::Payload m_payload;
    ObjectViewMessage::Plan m_plan;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    int m_pending = 0;
};

} // namespace kx
