/*
 * Chooses one of three editors for an object from the user's rights and the object's type, and
 * hosts it in a framed screen. The choice is made once, in the constructor, which also connects
 * the save button and starts the view controller where the editor needs one. The name and group
 * editors save by button and close the screen when they report success. The combined editor has no
 * button here; its delayed board change is flushed when the route closes.
 */
#include "views/screens/objects/object_edit.h"

#include "blocs/object/object_view_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/icon_font.h"
#include "spawn.h"
#include "views/screens/objects/components/object_combine_edit.h"
#include "views/screens/objects/components/object_edit_name.h"
#include "views/screens/objects/components/object_edit_user_group.h"
#include "views/widgets/avatar/object_avatar.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

QString objectEditMyId() { return Data::user() ? Data::user()->objectID : QString(); }

QToolButton *objectEditCheckButton()
{
    auto *b = new QToolButton;
    b->setObjectName(QStringLiteral("kxObjectEditSave"));
    b->setAutoRaise(true);
    b->setIcon(IconFont::icon(Icons::check, AppTheme::current().iconColor, SizeConfig::icon));
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    b->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    return b;
}

} // namespace

namespace ObjectEditPlan {

// Any one of three rights opens a full editor: the caller's flag, ownership or an editable access
// role. An unset flag counts as false. An owner of a user group thus gets UserGroup even with no
// flag, while someone with none of the rights gets Name for that same group.
Editor chooseEditor(const ObjectModel &object, std::optional<bool> isEditable, const QString &myId)
{
    if (!isEditable.value_or(false) && object.objectOwnerID != myId && !object.isAccessRoleEditable())
        return Editor::Name;
    if (object.objectTypeID == ObjectTypes::UserGroup) return Editor::UserGroup;
    return Editor::Combine;
}

// A user group keeps its own view type if it has one and falls back to the list type when that is
// unset or empty.
QString holderViewType(const ObjectModel &object)
{
    if (object.objectTypeID == ObjectTypes::UserGroup) {
        const QString own = object.viewTypeID.value_or(QString());
        return own.isEmpty() ? QString::fromLatin1(ObjectViewBloc::kListViewType) : own;
    }
    if (object.objectTypeID == ObjectTypes::User) return QString::fromLatin1(ObjectViewBloc::kProfileViewType);
    return QString::fromLatin1(ObjectViewBloc::kTileViewType);
}

// An object that is not a bucket gets the general and tile cards whatever the switches say. A
// bucket needs a switch for them: with just objectLocation on, general is true, tileView is false
// and accountSettings is therefore true.
Cards cards(const ObjectModel &object, const AccountFunctions &f)
{
    Cards c;
    const bool bucket = object.isBucket();
    c.general = !bucket || f.objectTileview || f.objectVisibility || f.objectTimespan || f.objectCategory
                || f.objectLocation || f.objectEnableFeedback || f.objectSecurity;
    c.tileView = !bucket || f.objectTileview;
    c.accountSettings = !c.tileView;
    return c;
}

// Returns nothing when there is nothing to send: the name is blank after trimming, or both texts
// equal the stored ones. Typing " Box " over "Box" with the same tag line sends nothing; clearing
// a filled tag line does send, with an empty text.
std::optional<NameTagLine> nameTagLineToSend(const ObjectModel &object, const QString &name, const QString &tagLine)
{
    NameTagLine out{name.trimmed(), tagLine.trimmed()};
    if (out.name.isEmpty()) return std::nullopt;
    if (out.name == object.name && out.tagLine == object.description) return std::nullopt;
    return out;
}

} // namespace ObjectEditPlan

// A null object is replaced by an empty one first, because choosing the editor dereferences it.
ObjectEditScreen::ObjectEditScreen(ObjectModelPtr object, std::optional<bool> isEditable, QWidget *parent)
    : FramedScreen(parent)
    , m_object(object ? std::move(object) : ObjectModel::empty())
    , m_editor(ObjectEditPlan::chooseEditor(*m_object, isEditable, objectEditMyId()))
{
    setObjectName(QStringLiteral("kxObjectEditScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FrameOptions options;
    options.margin = QMargins();
    QList<QWidget *> actions;
    switch (m_editor) {
    case ObjectEditPlan::Editor::Name: {
        m_name = new ObjectEditName(m_object, this);
        layout->addWidget(m_name);
        options.title = KxLocalization::trans(this, QStringLiteral("Edit"));
        // Draws the name editor's working object rather than m_object, so the editor has to be
        // created before the avatar.
        auto *avatar = new ObjectAvatar(m_name->editingObject(), SizeConfig::iconSmall / 2.0, false);
        avatar->setObjectName(QStringLiteral("kxObjectEditNameAvatar"));
        m_save = objectEditCheckButton();
        connect(m_save, &QToolButton::clicked, this, [this] { spawn(this, m_name->handleOnSave()); });
        connect(m_name, &ObjectEditName::saved, this, &ObjectEditScreen::leaveAfterSave);
        actions << avatar << m_save.data();
        break;
    }
    case ObjectEditPlan::Editor::UserGroup:
    case ObjectEditPlan::Editor::Combine: {
        m_bloc = std::make_unique<ObjectViewBloc>();
        if (m_editor == ObjectEditPlan::Editor::UserGroup) {
            m_group = new ObjectEditUserGroup(m_object, nullptr, this);
            layout->addWidget(m_group);
            options.title = KxLocalization::trans(this, QStringLiteral("Edit group"));
            m_save = objectEditCheckButton();
            connect(m_save, &QToolButton::clicked, this, [this] { spawn(this, m_group->createGroup()); });
            connect(m_group, &ObjectEditUserGroup::savingChanged, this, [this](bool saving) {
                // Blocks a second save while the group is still being written, and frees the
                // button again when saving ends.
                if (m_save) m_save->setEnabled(!saving);
            });
            connect(m_group, &ObjectEditUserGroup::saved, this, &ObjectEditScreen::leaveAfterSave);
            actions << m_save.data();
        } else {
            // The editor gets a plain pointer; the screen keeps ownership of the controller and
            // must outlive the editor's use of it.
            m_combine = new ObjectCombineEdit(m_object, m_bloc.get(), this);
            layout->addWidget(m_combine);
            options.title = DataHelper::getDisplayName(m_object->objectID, m_object->objectTypeID, m_object->name);
            connect(m_combine, &ObjectCombineEdit::titleChanged, this, [this](const QString &t) { setTitle(t); });
        }
        // Started after the editor is built and connected, so the editor exists before the
        // controller begins to load.
        spawn(m_bloc.get(), m_bloc->initState(m_object->objectID, ObjectEditPlan::holderViewType(*m_object), true));
        break;
    }
    }
    setFrameOptions(std::move(options));
    if (!actions.isEmpty()) setAppBarActions(actions);
}

// Left to Qt, the child editors would be deleted in the base class destructor, when the m_bloc
// member is already destroyed. Deleting them by hand reverses that order; the pointers of editors
// that were not built are null, which delete accepts.
ObjectEditScreen::~ObjectEditScreen()
{
    // The editors go before the holder they save through.
    delete m_combine;
    delete m_group;
    delete m_name;
    if (m_bloc) m_bloc->dispose();
}

void ObjectEditScreen::routeClosed(const RoutePtr &route, bool last)
{
    FramedScreen::routeClosed(route, last);
    // A board change waiting for its delay goes out now.
    if (m_combine) m_combine->boardSaveTimer()->flush();
}

void ObjectEditScreen::leaveAfterSave()
{
    // Pops only when the navigator has something to go back to, so a save on its first page leaves
    // the screen in place.
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->canPop()) navigator->pop();
}

} // namespace kx
