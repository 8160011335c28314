/*
 * Edits a contact group's name and avatar in one form and saves both together. A picked image is
 * only remembered by setPickedImage(); createGroup() uploads it first, then compares name and
 * avatar with the group and stores the group if something differs. The local save is awaited, the
 * server update runs on its own, and the contact list is read again before listeners are told.
 * savingChanged() goes out with every switch of the saving state, and saved() ends a successful
 * run even when nothing changed.
 */
#include "views/screens/objects/components/object_edit_user_group.h"

#include "config/app_theme.h"
#include "config/config.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "providers/api/file_api.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/screens/objects/components/object_edit_name.h"
#include "views/widgets/avatar/avatar_picker.h"
#include "views/widgets/others/refresh_loading.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace kx {

namespace {

// Started without waiting: the editor may be gone by the answer.
QCoro::Task<> userGroupServerUpdate(ObjectModelPtr group)
{
    // The group is taken by value, so the coroutine frame shares ownership and the model outlives
    // the editor if need be.
    const Outcome<ObjectModelPtr> outcome = co_await Registry::instance().objects().serverUpdateObject(group);
    if (outcome.failed()) AlertHelper::showError(*outcome.error);
}

} // namespace

// A null object is replaced by an empty model, which lets the rest of the class use m_object
// without a null check.
ObjectEditUserGroup::ObjectEditUserGroup(std::shared_ptr<ObjectModel> object, AvatarImageSource *images,
                                         QWidget *parent)
    : Screen(parent)
    , m_object(object ? std::move(object) : ObjectModel::empty())
{
    setObjectName(QStringLiteral("kxObjectEditUserGroup"));
    const QString name = DataHelper::getDisplayName(m_object->objectID, m_object->objectTypeID, m_object->name);
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("kxObjectEditGroupForm"));
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge);
    v->setSpacing(SizeConfig::gapSmall);
    m_avatar = new AvatarPicker(kAvatarRadius, name, m_object->avatarID.value_or(QString()), QString(), images, form);
    m_avatar->setObjectName(QStringLiteral("kxObjectEditGroupAvatar"));
    // On the desktop a click opens the file dialog at once.
    m_avatar->setDirectImagePick(Config::isDesktop());
    connect(m_avatar, &AvatarPicker::imagePicked, this, &ObjectEditUserGroup::setPickedImage);
    v->addWidget(m_avatar, 0, Qt::AlignHCenter);
    v->addWidget(new QLabel(KxLocalization::trans(this, QStringLiteral("Group name")), form));
    m_field = new QLineEdit(name, form);
    m_field->setObjectName(QStringLiteral("kxObjectEditGroupName"));
    m_field->setMaxLength(kMaxLength);
    v->addWidget(m_field);
    m_error = ObjectEditName::errorLine(m_field, QStringLiteral("kxObjectEditGroupError"),
                                        KxLocalization::trans(this, QStringLiteral("Please enter Group Name")), form);
    v->addWidget(m_error);
    v->addStretch(1);
    m_refresh = new RefreshLoading(form, false, Qt::AlignCenter, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_refresh);
}

void ObjectEditUserGroup::setPickedImage(const FilePickInfo &file)
{
    // Only the latest pick is kept; a second one before the save replaces the first.
    m_field->clearFocus();
    m_picked = file;
}

void ObjectEditUserGroup::setSaving(bool saving)
{
    m_saving = saving;
    m_refresh->setLoading(saving);
    m_field->setEnabled(!saving);
    m_avatar->setEnabled(!saving);
    Q_EMIT savingChanged(saving);
}

QCoro::Task<> ObjectEditUserGroup::createGroup()
{
    // Refuses a second run while an upload or save is under way, since the form is locked only
    // through widgets.
    if (m_saving) co_return;
    QPointer<ObjectEditUserGroup> self(this);
    const QString name = m_field->text().trimmed();
    if (name.isEmpty()) {
        m_error->show();
        co_return;
    }
    setSaving(true);
    // A local owner of the group, because the code after the upload goes on without the editor and
    // must not reach through this.
    const ObjectModelPtr group = m_object;
    // Stays without a value when no image was picked, which skips the avatar comparison further
    // down and leaves the avatar as it is.
    std::optional<QString> uploadedId;
    if (m_picked) {
        UploadOptions options;
        // The upload is filed under the current user's objectID, not the group's.
        options.objectID = Data::user() ? Data::user()->objectID : QString();
        const Json uploaded = co_await FileAPI::instance().uploadFile(*m_picked, options);
        // If the editor went away during the upload, the group has not been altered yet and
        // nothing is stored.
        if (!self) co_return;
        if (!uploaded.is_object()) {
            // Nothing is saved: the editor stays open with the pick, to try again.
            AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Upload failed")));
            setSaving(false);
            co_return;
        }
        uploadedId = uploaded.contains("FileID") && uploaded["FileID"].is_string()
                         ? QString::fromStdString(uploaded["FileID"].get<std::string>())
                         : QString();
    }
    bool changed = false;
    // The trimmed text is compared with the stored name: "Team " typed over "Team" counts as no
    // change.
    if (name != group->name) {
        group->name = name;
        changed = true;
    }
    if (uploadedId && *uploadedId != group->avatarID.value_or(QString())) {
        group->avatarID = *uploadedId;
        changed = true;
    }
    if (changed) {
        // From here to the check of self only locals and registry services are used, so closing
        // the editor midway does not cut the save short.
        ObjectService &objects = Registry::instance().objects();
        // The local store is written before the list is read again, and the notice comes last, so
        // that listeners who react to it find the new data.
        co_await objects.save(group, true);
        spawn(userGroupServerUpdate(group));
        co_await objects.getLazyContactList(false, true);
        Registry::instance().bus().notifyListChanged(QStringLiteral("CONTACT_LIST"));
    }
    if (!self) co_return;
    setSaving(false);
    Q_EMIT saved();
}

} // namespace kx
