#pragma once
// The "Create group" dialog of the links page: a private contact group of
// the signed-in user with a name, an optional avatar and at least one
// contact as member. Closes with true once the group and its members are on
// the server.
//
// A group whose members could not be added is kept: the next check mark
// adds the members to it rather than making a second group.
#include "views/screens/conversation/create_conversation_screens.h"

namespace kx {

class CreateGroupUser : public CreateNamedConversation {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "create_group_contact";

    explicit CreateGroupUser(QWidget *parent = nullptr);
    ContactListView *contacts() const { return m_contacts; }
    // The group made on the server whose members are still to be added.
    const QString &pendingGroupID() const { return m_pendingGroupID; }

    // Shows the dialog over `context`'s window; true when a group was made.
    static QCoro::Task<bool> show(QWidget *context);

protected:
    QCoro::Task<> create() override;

private:
    ContactListViewNotifier *m_selected;
    ContactListView *m_contacts;
    QString m_pendingGroupID;
};

} // namespace kx
