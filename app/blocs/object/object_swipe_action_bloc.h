#pragma once
// The one place where an object action picked anywhere in the app is carried
// out. A screen's state holder derives from ObjectSwipeActionBloc and hands
// every action of its rows, menus and bars to swipeAction; the holder takes
// part through three hooks (loading on / off, objects changed locally).
//
// The holder may go while an action waits for the server: what the action
// then still does to the cache and the toasts happens, the hooks and the
// screen are not touched any more.
#include "config/action_type.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

namespace kx {

class ConversationModel;
class ObjectModel;
class ShareDestinationData;
class Tile;
struct APIResult;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

// What the dispatcher runs for an action.
enum class ObjectActionHandler {
    Nothing,
    Call,
    Chat,
    Share,
    ManageAccess,
    RequestAccess,
    Download,
    Toggle, // Lock .. VisibleOff, Pin, UnPin
    Bookmark,
    TagLabel,
    Delete,
    Reactions,
    Subscribe,
    Link,
    Category,
    Location,
    Copy,
    Edit,
    AvailableTime,
    UserMoments,
};

// Whether the handler gets the whole selection or the object the action was picked on.
enum class ActionScope { None, Objects, Object };

struct ObjectActionRoute {
    ObjectActionHandler handler = ObjectActionHandler::Nothing;
    ActionScope scope = ActionScope::None;
    bool operator==(const ObjectActionRoute &) const = default;
};

// The dispatch table, by the action's declaration order.
ObjectActionRoute routeOf(ActionType action);

class ObjectSwipeActionBloc {
public:
    ObjectSwipeActionBloc();
    virtual ~ObjectSwipeActionBloc();
    ObjectSwipeActionBloc(const ObjectSwipeActionBloc &) = delete;
    ObjectSwipeActionBloc &operator=(const ObjectSwipeActionBloc &) = delete;

    // Runs `action` on `objects` (the selection) or on `object` (the row it
    // was picked on), as the table says. Nothing for an empty selection;
    // "Network broken" while offline; an error that escapes a handler is
    // shown once as "Error: <text>". True when the action went through;
    // false in those cases, when the tag chooser was closed without a choice
    // and when the user called a removal off or the server refused it, so a
    // caller tidies up after a removal only when it happened.
    QCoro::Task<bool> swipeAction(QWidget *context, ActionType action, QList<ObjectModelPtr> objects,
                                  ObjectModelPtr object);

    // Subscribes to (1) or unsubscribes from (0) the object on the server;
    // the cached object takes the value (a channel leaves the caches). The
    // server's refusal is shown. False at once for an empty id.
    QCoro::Task<bool> doSubscribe(QString objectID, qint64 value);
    // Invites users into a conversation; the server's conversation is
    // stored and "Add member success" shown. True on success.
    QCoro::Task<bool> addMemberToChat(QString conversationID, QStringList userIDs);
    // Leaves a conversation; the refusal is shown. True when left.
    QCoro::Task<bool> leaveChat(QString conversationID);
    // Makes the object a contact: the contact list holds it at once and
    // loses it again when the server refuses.
    QCoro::Task<> handleAddContact(ObjectModelPtr object);
    // A tile's response action; a chat it answers with opens over `context`.
    QCoro::Task<> triggerTileViewAction(QWidget *context, QString objectID, Tile tile);

    // Hooks; empty by default.
    virtual void showLoading() {}
    virtual void stopLoading() {}
    virtual void objectChanged(ActionType action, const QList<ObjectModelPtr> &objects);
    virtual bool showCopyPasteDialog() const { return true; }

    // The server's error text as an error toast.
    static void showError(APIResult result);

    // The screen of the latest action; null before the first and once it is gone.
    QWidget *context() const { return m_context; }
    // Pops the long-press action menu of the latest action's screen when it is on top.
    void closeLongPressedDialog();

protected:
    // Runs one routed action on its targets; a test host may watch it. False
    // when it was called off or refused (see swipeAction).
    virtual QCoro::Task<bool> handle(ObjectActionRoute route, ActionType action, QList<ObjectModelPtr> targets);

    // The tag the user picks: the tag id, "" for no tag, none when the
    // chooser was closed without a choice.
    virtual QCoro::Task<std::optional<QString>> chooseTag();
    // The removal reasons the report dialog hands back (with "Block" when
    // the user chose to block); none when it was closed without a choice.
    virtual QCoro::Task<std::optional<QStringList>> chooseRemoval(QString text);

    // The share chooser for the selection; nullptr when it was left.
    virtual QCoro::Task<std::shared_ptr<ShareDestinationData>> chooseShare(QList<ObjectModelPtr> objects);

private:
    bool contextShown() const { return !m_context.isNull(); }
    QCoro::Task<> handleRouted(ObjectActionHandler handler, ActionType action, QList<ObjectModelPtr> targets);
    QCoro::Task<> chat(bool call, QList<ObjectModelPtr> objects);
    QCoro::Task<std::shared_ptr<ConversationModel>> createGroupChat(QStringList memberIDs);
    void manageAccess(ObjectModelPtr object);
    QCoro::Task<> requestAccess(QList<ObjectModelPtr> objects);
    QCoro::Task<> subscribe(qint64 value, QList<ObjectModelPtr> objects);
    QCoro::Task<> download(QList<ObjectModelPtr> objects);
    QCoro::Task<> share(QList<ObjectModelPtr> objects);
    QCoro::Task<> sendShare(QWidget *context, QList<ObjectModelPtr> objects,
                            std::shared_ptr<ShareDestinationData> answer, bool replace);
    static QCoro::Task<> publishDone(std::weak_ptr<bool> alive, ObjectSwipeActionBloc *host, QWidget *page,
                                     QList<ObjectModelPtr> objects, std::shared_ptr<ShareDestinationData> answer,
                                     ObjectModelPtr bucket, ObjectModelPtr templateObject);
    void reactions(ObjectModelPtr object);
    QCoro::Task<> location(ObjectModelPtr object);
    QCoro::Task<> category(ObjectModelPtr object);
    QCoro::Task<> availableTime(ObjectModelPtr object);
    void copy(ObjectModelPtr object);
    QCoro::Task<> edit(ObjectModelPtr object);
    void userMoments(ObjectModelPtr object);
    QCoro::Task<> toggle(ActionType action, QList<ObjectModelPtr> objects, std::optional<QString> tag);
    QCoro::Task<> bookmark(bool on, QList<ObjectModelPtr> objects);
    QCoro::Task<bool> remove(QList<ObjectModelPtr> objects);
    QCoro::Task<bool> removeWithOptions(QList<ObjectModelPtr> objects);

    QPointer<QWidget> m_context;
    // Expires with the host: a handler checks it after each wait before a hook.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A host with no state of its own: the hooks do nothing.
class ObjectActionBloc : public ObjectSwipeActionBloc {};

// The events ObjectViewBloc broadcasts; text form "ObjectActionEvent.<name>".
enum class ObjectActionEvent { Initial, Loading, Changed, None, AvatarLoading, TileViewChanged };
QString toString(ObjectActionEvent event);

} // namespace kx
