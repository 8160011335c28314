#include "helpers/data_helper.h"
#include "providers/ws/change_bus.h"
#include "registry.h"

#include "blocs/application/application_bloc.h"
#include "helpers/alert_helper.h"
#include "helpers/file_helper.h"
#include "helpers/file_transfer.h"
#include "helpers/navigator_history.h"
#include "helpers/routes.h"
#include "helpers/storage_helper.h"
#include "helpers/string_helper.h"
#include "helpers/utils.h"
#include "app_shell.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_access_entity.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/launcher.h"
#include "platform/navigator.h"
#include "platform/owner_files.h"
#include "platform/permissions.h"
#include "platform/uuid.h"
#include "providers/api/api_provider.h"
#include "providers/api/api_result.h"
#include "providers/api/file_api.h"
#include "providers/api/general_api.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/ws_channel.h"
#include "root_zone.h"
#include "spawn.h"
#include "services/application_service.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "views/paint/painters.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

// Root-list object ids that stand for a home page.
const std::vector<std::pair<QLatin1String, QLatin1String>> &namedRoutes()
{
    static const std::vector<std::pair<QLatin1String, QLatin1String>> t = {
        {QLatin1String("9b029bc5-df45-4a65-8ab6-05a1d150097d"), QLatin1String("/moments")},
        {QLatin1String("079c8f6f-d402-49f2-8113-f07dde9b8ca6"), QLatin1String("/links")},
        {QLatin1String("8921ebeb-f5e6-4f42-acee-197294ddccb9"), QLatin1String("/home")},
        {QLatin1String("f094b53f-a823-4734-9723-c643c718896b"), QLatin1String("/templates")},
        {QLatin1String("30f963dc-7c06-4e9c-a573-bb09ef617214"), QLatin1String("/bookmark")},
    };
    return t;
}

QString &fileCacheRoot()
{
    static QString root;
    return root;
}

// Ids become folder names: nothing but letters, digits and dashes.
QString folderSafe(const QString &id)
{
    QString out;
    for (const QChar c : id)
        if (c.isLetterOrNumber() || c == QLatin1Char('-')) out += c;
    return out;
}

QString globalText(const QString &key) { return KxLocalization::transGlobal(key); }

// Downloads a server file into the user's file cache with the signed-in
// request; opens the copy unless its name is suspicious. The address holds
// the token: it goes into the request only, never into a log, a toast or a
// path.
QCoro::Task<> downloadAndOpen(QString fileId, QString name)
{
    const QString folder = DataHelper::fileCacheFolder();
    if (!ownerfiles::makeFolder(folder)) {
        AlertHelper::showError(globalText(QStringLiteral("Cannot save the file")));
        co_return;
    }

    const QString path = FileHelper::uniqueFilePath(folder, name);
    QSaveFile out(path);
    // A download is data, never a program, and kept in the app's own folder: the owner's alone.
    if (path.isEmpty() || !out.open(QIODevice::WriteOnly) || !out.setPermissions(ownerfiles::kFileMode)) {
        AlertHelper::showError(globalText(QStringLiteral("Cannot save the file")));
        co_return;
    }
    // Named, not temporaries of the awaited call (g++ 12 destroys those twice).
    const QUrl address(FileAPI::instance().getFileUrl(fileId));
    const std::function<void(qint64, qint64)> noProgress;
    const FileTransferResult result = co_await transferToFile(APIProvider::network(), address, out, noProgress);
    if (!result.ok) {
        out.cancelWriting();
        Utils::logError(QStringLiteral("openFileObject: download failed, status %1").arg(result.status));
        AlertHelper::showError(globalText(QStringLiteral("Download failed")));
        co_return;
    }
    if (!out.commit()) {
        AlertHelper::showError(globalText(QStringLiteral("Cannot save the file")));
        co_return;
    }

    if (FileHelper::isHostileFileName(name) || !Launcher::isOpenableLocalFile(path)) {
        AlertHelper::showWarning(globalText(QStringLiteral("The file was saved but not opened")) + QStringLiteral(": ")
                                 + QFileInfo(path).fileName());
        co_return;
    }
    const PermissionStatus permission = co_await PermissionService::instance().request(DevicePermission::Storage);
    if (permission != PermissionStatus::Granted) co_return;
    if (!Launcher::instance().openLocalFile(path))
        AlertHelper::showError(globalText(QStringLiteral("Cannot open the file")));
}

// A thin ring while the avatar loads.
class LoadingRing : public QWidget {
public:
    explicit LoadingRing(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kxAvatarLoading"));
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paint::spinnerRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), Qt::white, 1.3, 90, -270);
    }
};

// The loaded avatar inside a circle with a thin white border, fitted whole.
class CircleImage : public QWidget {
public:
    CircleImage(QImage image, QWidget *parent)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        setObjectName(QStringLiteral("kxAvatarImage"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paint::AvatarLook look;
        look.image = m_image;
        look.border = Qt::white;
        // One point of air around the circle.
        paint::avatarCircle(p, QRectF(rect()).adjusted(1, 1, -1, -1), look);
    }

private:
    QImage m_image;
};

class FullAvatarSheet : public QWidget {
public:
    FullAvatarSheet(const ObjectModel &object, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kxFullAvatar"));
        setAttribute(Qt::WA_StyledBackground, true);
        m_stack = new QStackedLayout(this);
        m_stack->setStackingMode(QStackedLayout::StackAll);

        m_body = new QWidget(this);
        auto *layout = new QVBoxLayout(m_body);
        layout->addWidget(new LoadingRing(m_body), 0, Qt::AlignCenter);
        m_stack->addWidget(m_body);

        const QString name = DataHelper::getDisplayName(object.objectID, object.objectTypeID, object.name);
        m_errorText = name.size() <= 1 ? name : StringHelper::getInitialCharacter(name);

        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("kxAvatarClose"));
        close->setAutoRaise(true);
        close->setIcon(IconFont::icon(Icons::close, Qt::white));
        close->move(1, 30);
        close->raise();
        connect(close, &QToolButton::clicked, this, [this] { closeDialog(this); });
        m_close = close;

        spawn(this, load(QPointer<FullAvatarSheet>(this),
                         FileAPI::instance().getFileUrl(*object.avatarID, QStringLiteral("FullScreen"),
                                                        QString::number(object.updatedAt))));
    }

private:
    static QCoro::Task<> load(QPointer<FullAvatarSheet> self, QString url)
    {
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        const QUrl address(url);
        const std::function<void(qint64, qint64)> noProgress;
        const FileTransferResult result = co_await transferToFile(APIProvider::network(), address, bytes, noProgress);
        if (!self) co_return;
        QImage image;
        if (result.ok) image.loadFromData(bytes.data());
        self->display(image);
    }

    void display(const QImage &image)
    {
        QWidget *content;
        if (image.isNull()) {
            auto *label = new QLabel(this);
            label->setObjectName(QStringLiteral("kxAvatarError"));
            label->setTextFormat(Qt::PlainText);
            label->setText(m_errorText);
            label->setAlignment(Qt::AlignCenter);
            content = label;
        } else {
            content = new CircleImage(image, this);
        }
        m_stack->removeWidget(m_body);
        m_body->deleteLater();
        m_body = content;
        m_stack->addWidget(content);
        m_close->raise();
    }

    QStackedLayout *m_stack;
    QWidget *m_body;
    QWidget *m_close;
    QString m_errorText;
};

bool isChatKind(const QString &type)
{
    return type == ObjectTypes::ChatP2P || type == ObjectTypes::Group || type == ObjectTypes::Channel
           || type == ObjectTypes::ChatTemplate;
}

// Pushes or replaces. A plain function: inside a coroutine, a conditional
// expression over two pushes would start both.
QCoro::Task<QVariant> openPage(Navigator *navigator, bool replace, const RoutePage &page)
{
    if (replace) return navigator->pushReplacement(page.page, page.settings);
    return navigator->push(page.page, page.settings);
}

QCoro::Task<> notificationConversation()
{
    co_await ConversationService::instance().serverGetNotificationConversation();
}

// The own user object fresh from the server becomes Data's user; avatars
// and object views redraw.
QCoro::Task<> refreshUser(QString uid)
{
    auto user = co_await ObjectService::instance().getLazyObject(uid, true);
    if (!user) co_return;
    Data::setUser(user);
    Registry::instance().bus().notifyChanged(ObjectEventId::KeyObjectChanged, user);
    Registry::instance().bus().notifyAvatarChanged(user);
}

QCoro::Task<> refreshAccessEntities(QString userId)
{
    if (auto list = co_await ObjectService::instance().loadUserAccessEntityFormServer(userId))
        Data::objectAccessEntityList() = list;
}

} // namespace

// --- names and navigation ---

QString DataHelper::getDisplayName(const QString &id, const QString &typeId, const QString &fallback)
{
    QString text;
    if (typeId == ObjectTypes::ChatP2P || typeId == ObjectTypes::Group) {
        if (auto conversation = ConversationService::instance().getById(id)) text = conversation->getTitle();
    } else {
        text = ObjectService::instance().getObjectDisplayName(id);
    }
    return text.isEmpty() ? fallback : text;
}

QCoro::Task<> DataHelper::navigateToViewObjectModel(QWidget *context, std::shared_ptr<ObjectModel> object, bool replace)
{
    if (!object) co_return;
    Navigator *navigator = Registry::instance().navigatorOf(context);
    if (!navigator) co_return;
    const QString &type = object->objectTypeID;

    if (isChatKind(type)) {
        // A chat opened from within a chat takes its place.
        const RoutePtr current = Routes::routeOf(navigator, context);
        if ((current && current->name() == QLatin1String("/chat")) || NavigatorHistory::instance().anyRoute())
            replace = true;
        ChatScreenArgs args;
        args.conversationID = object->objectID;
        const RoutePage page = Routes::chatScreen(args, navigator);
        co_await openPage(navigator, replace, page);
        co_return;
    }
    QString named;
    for (const auto &[id, route] : namedRoutes())
        if (type == id) named = route;
    if (named.isEmpty() && type == ObjectTypes::File) {
        openFileObject(context, object);
        co_return;
    }
    if (named.isEmpty() && type == ObjectTypes::User && object->isMyProfile()) named = QStringLiteral("/profile");
    if (!named.isEmpty()) {
        if (replace)
            co_await navigator->pushReplacementNamed(named);
        else
            co_await navigator->pushNamed(named);
        co_return;
    }
    const std::optional<QString> viewType = type == ObjectTypes::User ? object->viewTypeID : std::nullopt;
    const RoutePage page = Routes::objectViewScreen(object, viewType);
    co_await openPage(navigator, replace, page);
}

void DataHelper::openFileObject(QWidget *context, std::shared_ptr<ObjectModel> object)
{
    if (!object) return;
    if (FileHelper::isVideo(object->name)) {
        if (Navigator *navigator = Registry::instance().navigatorOf(context)) {
            const RoutePage page = Routes::videoPlayer(object->name, object->objectID);
            spawn(navigator, navigator->push(page.page, page.settings));
        }
        return;
    }
    spawn(downloadAndOpen(object->objectID, object->name));
}

void DataHelper::navigateToViewFullObjectAvatar(QWidget *context, std::shared_ptr<ObjectModel> object)
{
    if (!object || !object->avatarID || object->avatarID->isEmpty()) return;
    // Icon avatars are drawn, not loaded.
    if (object->avatarIcon && !object->avatarIcon->isEmpty()) return;
    auto *sheet = new FullAvatarSheet(*object);
    DialogOptions options;
    options.routeName = QStringLiteral("full_avatar");
    options.fullWidth = true;
    options.horizontalInset = 0;
    options.verticalInset = 0;
    options.cornerRadius = 0;
    options.background = Qt::black;
    if (QWidget *window = context ? context->window() : Registry::instance().context())
        sheet->setMinimumHeight(window->window()->height());
    spawn(context, showDialog(context, sheet, options));
}

bool DataHelper::isContact(const ObjectModel &object)
{
    for (const auto &contact : Data::contactList())
        if (contact && contact->objectID == object.objectID) return true;
    return false;
}

bool DataHelper::isObjectList(const ObjectModel &object)
{
    static const QStringList types{QString(ObjectTypes::Profile),
                                   QStringLiteral("9b029bc5-df45-4a65-8ab6-05a1d150097d"),
                                   QStringLiteral("079c8f6f-d402-49f2-8113-f07dde9b8ca6"),
                                   QStringLiteral("8921ebeb-f5e6-4f42-acee-197294ddccb9"),
                                   QStringLiteral("30f963dc-7c06-4e9c-a573-bb09ef617214"),
                                   QStringLiteral("f094b53f-a823-4734-9723-c643c718896b")};
    return types.contains(object.objectTypeID);
}

// --- signing out ---

void DataHelper::exitApp(QWidget *context, bool isMainAccount)
{
    ApplicationBloc *bloc = Registry::instance().shell().applicationBloc();
    if (!bloc) return;
    ApplicationSignOutEvent event;
    event.isMainAccount = isMainAccount;
    event.context = context;
    bloc->add(event);
}

QCoro::Task<> DataHelper::showExitDialog(QWidget *context)
{
    QPointer<QWidget> guard(context);
    const auto answer =
        co_await AlertHelper::showDialogConfirm(context, KxLocalization::trans(context, QStringLiteral("exit")),
                                                KxLocalization::trans(context, QStringLiteral("confirm_exit_message")));
    if (answer.value_or(false) && guard) exitApp(guard, false);
}

// --- sign-in data ---

QCoro::Task<> DataHelper::loadDataAfterSignIn(std::optional<bool> isNewUser, std::optional<bool> isWitchAccount)
{
    if (!Data::authInfo()->isAuthToken() || !KxConnectivity::isOnline()) co_return;
    try {
        spawn(GeneralAPI::instance().updateNotificationToken());
        co_await ApplicationService::instance().loadUserSettingFromServer();
        // Looked up after the wait, not held across it.
        ApplicationService &application = ApplicationService::instance();
        if (isNewUser.value_or(false)) {
            spawn(notificationConversation());
            co_return;
        }
        if (!isWitchAccount) spawn(refreshUser(Data::authInfo()->uid));
        const auto user = Data::user();
        if (!user || user->objectID.isEmpty()) co_return;
        Data::syncedStatus().clear();
        Data::authInfo()->name = user->name;
        Data::authInfo()->headline = user->description;
        spawn(application.saveAuthInfo(*Data::authInfo()));
        spawn(refreshAccessEntities(user->objectID));
        spawn(application.checkNewMoment());
        spawn(ObjectService::instance().getLazyContactList(true, true));
        spawn(notificationConversation());
    } catch (const KxException &) {
        throw;
    } catch (const std::exception &e) {
        AlertHelper::showError(QStringLiteral("Load data error : ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> DataHelper::storageAuthenticate(APIResult result, QString countryCode, QString phone)
{
    auto text = [&](const char *key) -> QString {
        if (!result.data.is_object()) return {};
        const auto it = result.data.find(key);
        return it == result.data.end() ? QString() : json::asText(*it);
    };
    const QString userId = text("UserID");
    const QString token = text("AuthToken");

    auto info = std::make_shared<AuthInfo>();
    info->name = text("Name");
    info->phone = phone;
    info->countryCode = countryCode;
    info->uid = userId;
    info->kavendrixId = text("KavendrixId");
    info->tokenSignIn = token;
    info->token = token;
    Data::authInfo() = info;
    ApplicationService &application = ApplicationService::instance();
    spawn(application.saveAuthInfo(*info));

    auto user = std::make_shared<ObjectModel>(userId, QString(), QString(ObjectTypes::User), QString(), QString());
    user->name = info->name;
    user->kavendrixId = info->kavendrixId;
    Data::setUser(user);
    spawn(application.saveUserAuthenticate(*user));
    co_return;
}

// --- device id ---

QCoro::Task<QString> DataHelper::getRefererDeviceId()
{
    const QString stored = co_await StorageHelper::get(StorageHelper::kUniqueDeviceId);
    if (!stored.isEmpty()) co_return stored;
    const QString id = uuid::v4().toLower();
    spawn(StorageHelper::set(id));
    co_return id;
}

QCoro::Task<> DataHelper::resetRefererDeviceId() { co_await StorageHelper::remove(); }

// --- file cache ---

QString DataHelper::fileCacheFolder()
{
    QString user = Data::user() ? folderSafe(Data::user()->objectID) : QString();
    if (user.isEmpty()) user = folderSafe(Data::authInfo()->uid);
    if (user.isEmpty()) return {};
    QString root = fileCacheRoot();
    if (root.isEmpty()) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (cache.isEmpty()) return {};
        root = QDir(cache).filePath(QStringLiteral("files"));
    }
    return QDir(root).filePath(user);
}

void DataHelper::setFileCacheRoot(const QString &root) { fileCacheRoot() = root; }

} // namespace kx
