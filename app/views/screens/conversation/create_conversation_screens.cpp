/*
 * Builds the screens that create a one-to-one chat, a group or a channel, and runs the request
 * behind each check mark. The shared base holds the app bar and the loading state, and a click on
 * the check mark spawns the subclass's create(). That coroutine checks its input, raises the
 * loading cover, uploads a picked picture for a group or channel, and sends
 * serverCreateConversation. After an await it tests a QPointer to itself before it touches the
 * screen again. On success it starts a reload of the chat list, then opens the chat or, for a
 * channel built that way, closes the route with the new id.
 */
#include "views/screens/conversation/create_conversation_screens.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/chat_helper.h"
#include "helpers/routes.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "providers/api/file_api.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/avatar/avatar_picker.h"
#include "views/widgets/others/contact_list_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

// Falls back to an empty string when there is no user, so callers need no null check of their own.
QString myId() { return Data::user() ? Data::user()->objectID : QString(); }

// The chat list is reloaded without waiting; other screens follow its key.
void refreshChatList(QObject *context)
{
    // The lambda must stay free of captures: the closure is a temporary that is gone after this
    // statement, while its coroutine may still be suspended and would read captures from the dead
    // closure.
    spawn(context, []() -> QCoro::Task<> {
        // The notification comes after this await, so listeners are told once the load has ended,
        // not when it starts.
        co_await Registry::instance().objects().getLazyChatList(true);
        Registry::instance().bus().notifyListChanged(ObjectService::kChatList);
    }());
}

// A row of the create-chat header that leads to another create screen.
QPushButton *linkRow(const char *name, const IconData &icon, const QString &text, QWidget *parent)
{
    auto *row = new QPushButton(IconFont::icon(icon, AppTheme::current().iconColor, SizeConfig::icon), text, parent);
    row->setObjectName(QString::fromLatin1(name));
    row->setFlat(true);
    row->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    return row;
}

const IconData kCheck = IconsOutlined::check;

} // namespace

// --- shared parts --------------------------------------------------------------

CreateConversationBase::CreateConversationBase(const char *title, bool checkDisabledWhileLoading, QWidget *parent)
    : Screen(parent)
    , m_checkDisabledWhileLoading(checkDisabledWhileLoading)
{
    // Created before applyTheme() runs below, which sets the icon on it.
    m_check = new QToolButton;
    m_check->setObjectName(QStringLiteral("kxCreateCheck"));
    m_check->setAutoRaise(true);
    m_check->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    m_check->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    // The title arrives as an untranslated key and is translated here, once, when the screen is
    // built.
    auto *bar = new KxAppBarSub(KxLocalization::trans(this, QString::fromLatin1(title)), nullptr, false, {m_check});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    // A virtual call inside a constructor reaches this class's own version, so a subclass override
    // would not run here.
    applyTheme();
    connect(m_check, &QToolButton::clicked, this, [this] {
        // Drops a click that arrives while a creation is running, on screens that asked for the
        // lock; it uses the same two flags as the disabling in setLoading().
        if (m_loading && m_checkDisabledWhileLoading) return;
        spawn(this, create());
    });
}

// The cast relies on the constructor having installed a QVBoxLayout. The stretch of 1 hands the
// body all the height the app bar leaves. Subclasses call this once from their constructor; a
// second call would stack another body under the first.
void CreateConversationBase::setBody(QWidget *body) { static_cast<QVBoxLayout *>(layout())->addWidget(body, 1); }

void CreateConversationBase::applyTheme()
{
    m_check->setIcon(IconFont::icon(kCheck, AppTheme::current().iconColor, SizeConfig::icon));
}

void CreateConversationBase::setLoading(bool loading)
{
    m_loading = loading;
    // Screens built without the lock keep their check mark enabled during a creation.
    if (m_checkDisabledWhileLoading) m_check->setEnabled(!loading);
    if (!loading) {
        // The cover is held only through this handle, so letting go of it is how this screen gives
        // the cover up.
        m_cover.reset();
    } else if (!m_cover) {
        // The test above keeps a repeated setLoading(true) from asking for a second cover. Without
        // an overlay there is no cover, but the flag and the button still change.
        if (Overlay *overlay = Overlay::of(this)) m_cover = std::shared_ptr<void>(overlay->showLoading());
    }
}

void CreateConversationBase::openChat(const QString &conversationID)
{
    spawn(this, ChatHelper::openChatScreenWithID(conversationID, this, true));
}

// --- CreateChat -----------------------------------------------------------------

CreateChat::CreateChat(QWidget *parent)
    : CreateConversationBase("Create chat", true, parent)
    , m_selected(new ContactListViewNotifier(this))
{
    // m_selected is made in the initializer list, because the contact list below is built on it
    // and create() later reads the chosen ids from the same object.
    setObjectName(QStringLiteral("kxCreateChat"));
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, SizeConfig::gapPage, 0, SizeConfig::gapPage);
    column->setSpacing(SizeConfig::gapPage);
    auto *group = linkRow("kxCreateGroupRow", IconsOutlined::group_add,
                          KxLocalization::trans(this, QStringLiteral("Create group")), header);
    column->addWidget(group, 0, Qt::AlignLeft);
    connect(group, &QPushButton::clicked, this, [this] {
        // The task is spawned on the navigator, not on this screen, because pushReplacement puts
        // the new screen in this one's place. Without a navigator the click does nothing.
        if (Navigator *navigator = Registry::instance().navigatorOf(this))
            spawn(navigator,
                  navigator->pushReplacement(new CreateGroup, RouteSettings{QStringLiteral("new_group"), {}}));
    });
    // Read once while the screen is built: the channel row is added only if the settings are
    // present and allow channels, and a later change of the settings does not add or remove it.
    const auto &settings = Data::userSettings();
    if (settings && settings->accountFunctions.channel) {
        auto *channel = linkRow("kxCreateChannelRow", IconsOutlined::campaign,
                                KxLocalization::trans(this, QStringLiteral("Create channel")), header);
        column->addWidget(channel, 0, Qt::AlignLeft);
        // Passing true makes the channel screen open the new chat when it is done, instead of
        // closing with the channel's id as a route result.
        connect(channel, &QPushButton::clicked, this, [this] {
            if (Navigator *navigator = Registry::instance().navigatorOf(this))
                spawn(navigator, navigator->pushReplacement(new CreateChannel(true),
                                                            RouteSettings{QStringLiteral("new_channel"), {}}));
        });
    }
    auto *body = new QWidget;
    auto *inset = new QVBoxLayout(body);
    inset->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
    m_contacts = new ContactListView(header, m_selected, false, body);
    inset->addWidget(m_contacts);
    setBody(body);
}

QCoro::Task<> CreateChat::create()
{
    // The user may leave while the request is running, so the screen can be gone when the
    // coroutine resumes. The pointer then reads null and no member may be touched.
    QPointer<CreateChat> self(this);
    const QStringList ids = m_selected->getListContactIDSelected();
    // Checked before setLoading(true), so this early return has no cover to take down.
    if (ids.isEmpty()) {
        AlertHelper::showWarning(KxLocalization::trans(this, QStringLiteral("Please select a contact first")));
        co_return;
    }
    setLoading(true);
    // Named arguments: temporaries handed to an awaited coroutine are not safe here.
    const QString type = ObjectTypes::ChatP2P;
    // A one-to-one chat is sent with an empty name and with neither a picture id nor an icon.
    const QString noName;
    const std::optional<QString> none;
    auto created = co_await Registry::instance().objects().serverCreateConversation(noName, ids, none, none, type);
    if (!self) co_return;
    setLoading(false);
    // Showing the error does not end the method; the null check on the chat below does.
    if (created.failed()) AlertHelper::showError(*created.error);
    const ObjectModelPtr chat = created.value;
    if (!chat) co_return;
    // Spawned on the navigator, since the next step has this screen replaced.
    refreshChatList(Registry::instance().navigatorOf(this));
    openChat(chat->objectID);
}

// --- the name and avatar form -------------------------------------------------------

CreateNamedConversation::CreateNamedConversation(const char *title, const char *label, const char *required,
                                                 QWidget *parent)
    : CreateConversationBase(title, QLatin1String(title) != QLatin1String("Create channel"), parent)
    , m_required(KxLocalization::trans(this, QString::fromLatin1(required)))
{
    // The form has no parent yet: the subclass places it through form() or setContactsBody(). The
    // base was told to lock the check mark for any title other than "Create channel", so "Create
    // group" gives true and the channel gives false. The comparison uses the untranslated key, so
    // the interface language does not affect it.
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("kxCreateForm"));
    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, SizeConfig::gapPage, 0, 0);
    column->setSpacing(SizeConfig::gapSmall);
    m_avatar = new AvatarPicker(kAvatarRadius, QString(), QString(), QString(), nullptr, m_form);
    m_avatar->setObjectName(QStringLiteral("kxCreateAvatar"));
    // The desktop picks a picture straight from a file dialog.
    m_avatar->setDirectImagePick(true);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    auto *caption = new QLabel(KxLocalization::trans(this, QString::fromLatin1(label)), m_form);
    caption->setObjectName(QStringLiteral("kxFieldLabel"));
    column->addWidget(caption);
    m_name = new QLineEdit(m_form);
    m_name->setObjectName(QStringLiteral("kxCreateName"));
    // QLineEdit cuts longer input, pasted text included, so create() never sends a name above this
    // length.
    m_name->setMaxLength(kNameMaxLength);
    column->addWidget(m_name);
    m_nameError = new QLabel(m_form);
    m_nameError->setObjectName(QStringLiteral("kxFieldError"));
    m_nameError->setTextFormat(Qt::PlainText);
    m_nameError->hide();
    column->addWidget(m_nameError);

    // Picture and icon exclude each other: picking one clears the other, so at most one is set
    // when create() reads them. The last pick wins.
    connect(m_avatar, &AvatarPicker::imagePicked, this, [this](const FilePickInfo &file) {
        m_file = file;
        m_icon.reset();
    });
    connect(m_avatar, &AvatarPicker::iconPicked, this, [this](const IconDataKavo &icon) {
        m_icon = icon;
        m_file.reset();
    });
    // Any edit takes the message away; it returns only when validate() next finds the field empty.
    connect(m_name, &QLineEdit::textChanged, m_nameError, [this] { m_nameError->hide(); });
}

bool CreateNamedConversation::validate()
{
    const bool ok = !m_name->text().isEmpty();
    // The text is set on both outcomes, so a message from an earlier attempt does not linger in
    // the label.
    m_nameError->setText(ok ? QString() : m_required);
    m_nameError->setVisible(!ok);
    return ok;
}

// Callers must tell three results apart: nullopt means no picture was picked, a filled text is the
// new file's id, and an empty text means the upload gave no id. The parameter is taken by value so
// that the coroutine keeps its own copy across the await.
QCoro::Task<std::optional<QString>> CreateNamedConversation::uploadAvatar(QString objectID)
{
    if (!m_file) co_return std::nullopt;
    UploadOptions options;
    options.objectID = objectID;
    // From here on only locals are used, so no check for a destroyed screen is needed; the callers
    // make it when they resume.
    const Json uploaded = co_await FileAPI::instance().uploadFile(*m_file, options);
    QString id;
    // Each test guards the next: a reply that is no object, lacks the key or holds another type
    // leaves the id empty instead of failing in the conversion.
    if (uploaded.is_object() && uploaded.contains("FileID") && uploaded["FileID"].is_string())
        id = QString::fromStdString(uploaded["FileID"].get<std::string>());
    co_return id;
}

ContactListView *CreateNamedConversation::setContactsBody(ContactListViewNotifier *selected)
{
    auto *body = new QWidget;
    auto *inset = new QVBoxLayout(body);
    inset->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
    // The form goes in as the list's header, so it must exist already; the constructor of this
    // class sees to that before a subclass can call here. The notifier stays with the caller,
    // which reads the selection from it.
    auto *contacts = new ContactListView(form(), selected, true, body);
    inset->addWidget(contacts);
    setBody(body);
    return contacts;
}

std::optional<QString> CreateNamedConversation::iconText() const
{
    // Without a picked icon this is nullopt, not an empty text.
    return m_icon ? std::optional<QString>(m_icon->toString()) : std::nullopt;
}

// --- CreateGroup ------------------------------------------------------------------

CreateGroup::CreateGroup(QWidget *parent)
    : CreateNamedConversation("Create group", "Group name", "Please enter Group Name", parent)
    , m_selected(new ContactListViewNotifier(this))
{
    setObjectName(QStringLiteral("kxCreateGroup"));
    m_contacts = setContactsBody(m_selected);
}

QCoro::Task<> CreateGroup::create()
{
    QPointer<CreateGroup> self(this);
    if (!validate()) co_return;
    // The selection is taken at the moment of the click, before the upload; the name and the icon
    // are read only after it.
    QStringList members = m_selected->getListContactIDSelected();
    setLoading(true);
    const QString me = myId();
    const std::optional<QString> fileId = co_await uploadAvatar(me);
    if (!self) co_return;
    // Only an empty id stops the creation. A nullopt, meaning no picture was picked, passes on and
    // the group is created without one.
    if (fileId && fileId->isEmpty()) {
        // The chosen picture is not dropped silently: nothing is created.
        setLoading(false);
        AlertHelper::showError(QStringLiteral("unknown error"));
        co_return;
    }
    // The creator is not among the picked contacts' ids and is appended last: a selection of a and
    // b is sent as a, b, me. An empty selection is allowed here, unlike in CreateChat, and sends
    // the creator alone.
    members << myId();
    const QString type = ObjectTypes::Group;
    const QString name = nameField()->text();
    const std::optional<QString> icon = iconText();
    auto created = co_await Registry::instance().objects().serverCreateConversation(name, members, fileId, icon, type);
    if (!self) co_return;
    setLoading(false);
    if (created.failed()) AlertHelper::showError(*created.error);
    const ObjectModelPtr group = created.value;
    // Comes in addition to a server error shown above, and also covers a reply that reports no
    // error but brings no group.
    if (!group) {
        AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Create Conversation fail")));
        co_return;
    }
    refreshChatList(Registry::instance().navigatorOf(this));
    openChat(group->objectID);
}

// --- CreateChannel ---------------------------------------------------------------

CreateChannel::CreateChannel(bool openChat, QWidget *parent)
    : CreateNamedConversation("Create channel", "Channel name", "Please enter Channel Name", parent)
    , m_openChat(openChat)
{
    setObjectName(QStringLiteral("kxCreateChannel"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
    // No contact list here: the form sits at the top and the stretch below it takes the remaining
    // height.
    column->addWidget(form());
    column->addStretch(1);
    setBody(body);
}

QCoro::Task<> CreateChannel::create()
{
    QPointer<CreateChannel> self(this);
    if (!validate()) co_return;
    setLoading(true);
    // The picture is uploaded without an object id, whereas CreateGroup passes the user's own.
    const QString noObject;
    const std::optional<QString> fileId = co_await uploadAvatar(noObject);
    if (!self) co_return;
    // As in CreateGroup, an empty id means the upload failed and ends the creation; nullopt goes
    // on without a picture.
    if (fileId && fileId->isEmpty()) {
        AlertHelper::showError(QStringLiteral("unknown error"));
        setLoading(false);
        co_return;
    }
    const QString type = ObjectTypes::Channel;
    const QString name = nameField()->text();
    const std::optional<QString> icon = iconText();
    QStringList members;
    members << myId();
    auto created = co_await Registry::instance().objects().serverCreateConversation(name, members, fileId, icon, type);
    if (!self) co_return;
    setLoading(false);
    if (created.failed()) AlertHelper::showError(*created.error);
    const ObjectModelPtr channel = created.value;
    if (!channel) co_return;
    refreshChatList(Registry::instance().navigatorOf(this));
    // Two ways to finish: replace this screen with the chat, or close its route and hand the new
    // id to whoever pushed it. In the second case, without a navigator, the screen simply stays.
    if (m_openChat) {
        openChat(channel->objectID);
    } else if (Navigator *navigator = Registry::instance().navigatorOf(this)) {
        Navigator::finishRoute(navigator, Routes::routeOf(navigator, this), channel->objectID);
    }
}

} // namespace kx
