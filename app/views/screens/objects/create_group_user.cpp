/*
 * Collects a group name, an optional picture and some contacts, then makes the group on the server
 * in two requests: one creates the object, the next adds the members. show() opens the dialog and
 * turns its result into a bool; create() checks the input, runs the requests in order and closes
 * the dialog. The group's id is held between the two requests, so a repeated create() can go
 * straight to the second.
 */
#include "views/screens/objects/create_group_user.h"

#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/object_service.h"
#include "views/widgets/others/contact_list_view.h"

#include <QLabel>

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kx {

CreateGroupUser::CreateGroupUser(QWidget *parent)
    : CreateNamedConversation("Create group", "Group name", "Please enter Group Name", parent)
    , m_selected(new ContactListViewNotifier(this))
{
    setObjectName(QStringLiteral("kxCreateGroupUser"));
    // The view and the dialog share this notifier: create() reads the chosen contacts from it and
    // not from the view.
    m_contacts = setContactsBody(m_selected);
    // A dialog as tall as the window lets it be: the contacts need the room.
    setMinimumSize(SizeConfig::formWidth, SizeConfig::errorMinHeight);
}

QCoro::Task<bool> CreateGroupUser::show(QWidget *context)
{
    DialogOptions options;
    options.barrierDismissible = false;
    options.routeName = QString::fromLatin1(kRouteName);
    options.verticalInset = SizeConfig::gapWide;
    const QVariant result = co_await showDialog(context, new CreateGroupUser, options);
    // A dialog closed without a result counts as false, the same as no group made.
    co_return optionalBool(result).value_or(false);
}

QCoro::Task<> CreateGroupUser::create()
{
    // The dialog may be destroyed during a wait, so self is tested after each co_await before any
    // member is used again.
    QPointer<CreateGroupUser> self(this);
    // Spaces alone are no name: the name sent is the trimmed one.
    const QString name = nameField()->text().trimmed();
    if (!validate()) co_return;
    // A name of three spaces trims to an empty string and stops here at the latest, before
    // anything is sent.
    if (name.isEmpty()) {
        nameError()->setText(KxLocalization::trans(this, QStringLiteral("Please enter Group Name")));
        nameError()->show();
        co_return;
    }
    // Read before the first wait, so a later change of the selection does not alter this request.
    const QStringList members = m_selected->getListContactIDSelected();
    if (members.isEmpty()) {
        AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Select at least")) + QStringLiteral(" 1 ")
                               + KxLocalization::trans(this, QStringLiteral("contact")));
        co_return;
    }
    // Set after the input checks, so their early returns have no loading state to undo; the
    // failure exits below clear it themselves.
    setLoading(true);
    auto &objects = Registry::instance().objects();
    const QString me = Data::user() ? Data::user()->objectID : QString();

    if (m_pendingGroupID.isEmpty()) {
        // A picture that cannot be uploaded leaves the group without one.
        const std::optional<QString> fileId = co_await uploadAvatar(me);
        if (!self) co_return;
        auto group = ObjectModel::empty();
        group->objectOwnerID = me;
        group->objectTypeID = ObjectTypes::UserGroup;
        group->name = name;
        group->visible = 0;
        group->security = QStringLiteral("private");
        group->enableFeedback = 1;
        group->viewTypeID = QStringLiteral("2b204380-27e7-46b6-8b02-5c330ef766e4");
        group->extension = Json::object();
        if (fileId && !fileId->isEmpty()) group->avatarID = *fileId;
        group->avatarIcon = iconText();
        auto created = co_await objects.serverCreateObject(group, QStringLiteral("UserGroup"));
        if (!self) co_return;
        if (created.failed()) AlertHelper::showError(*created.error);
        if (!created.value) {
            setLoading(false);
            AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Create Group fail.")));
            co_return;
        }
        // Stored before the members are sent: if that request fails, the next run finds the id and
        // skips both the upload and the creation.
        m_pendingGroupID = created.value->objectID;
    }

    const bool added = co_await objects.contactAddGroupMemberRequest(m_pendingGroupID, members);
    if (!self) co_return;
    if (!added) {
        setLoading(false);
        AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Create Group fail.")));
        co_return;
    }
    // Awaited before the bus notice, so listeners hear of the change after this reload has ended.
    co_await objects.getLazyContactList(false, true);
    if (!self) co_return;
    Registry::instance().bus().notifyListChanged(QStringLiteral("CONTACT_LIST"));
    setLoading(false);
    closeDialog(this, QVariant(true));
}

} // namespace kx
