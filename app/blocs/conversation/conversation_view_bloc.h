#pragma once
// The state of a conversation's details screen: the conversation and the chat
// object of the same id, kept fresh from the caches and the change bus, and
// the screen's member, role, name, leave, settings and avatar operations.
// What it holds is always the server's answer: a refused operation keeps the
// previous conversation and object and shows the server's error.
//
// Running operations share the holder's state, so they may outlive a
// disposed holder; they emit nothing once it is disposed.
#include "blocs/object/object_swipe_action_bloc.h"
#include "platform/behavior_subject.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace kx {

class ConversationModel;
class FilePickInfo;
using ConversationModelPtr = std::shared_ptr<ConversationModel>;

enum class ConversationViewEvent { Initial, Loading, Changed, Other };
// "ConversationViewEvent.<name>".
QString toString(ConversationViewEvent event);

class ConversationViewBloc : public ObjectSwipeActionBloc {
public:
    ConversationViewBloc();
    ~ConversationViewBloc() override;

    BehaviorSubject<ConversationViewEvent> &stream();
    ConversationModelPtr conversation() const;
    ObjectModelPtr object() const;
    std::optional<QString> conversationId() const;

    // Loads the object (cache first) and the conversation (from the server),
    // then follows the conversation's changes. Nothing for an empty id.
    QCoro::Task<> initState(QString id);
    QCoro::Task<> reload();

    // Removes members; removing myself goes to "/home" with nothing below it.
    QCoro::Task<> deleteMembers(QWidget *context, QList<ObjectModelPtr> members);
    // `role` is "Admin", "Editor" or "Viewer"; nothing is sent without one.
    QCoro::Task<> handleChangeJoinerRole(QString userId, std::optional<QString> role);
    QCoro::Task<> handleSaveGroupName(QString name);
    // Leaves the held conversation; true when the server let me leave.
    QCoro::Task<bool> handleLeaveGroup();
    QCoro::Task<> handleUpdateObjectSetting(ObjectModelPtr edited);
    // A picked picture (uploaded first) or an icon's JSON text.
    QCoro::Task<> handleAvatarChanged(std::optional<FilePickInfo> file, std::optional<QString> icon);

    void notifyChanged(ConversationViewEvent event);
    void showLoading() override;
    void stopLoading() override;
    void objectChanged(ActionType action, const QList<ObjectModelPtr> &objects) override;
    // A copy in the details fills the clipboards only.
    bool showCopyPasteDialog() const override { return false; }

    // Closes the stream and stops following changes.
    void dispose();
    void close() { dispose(); }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace kx
