/*
 * Explains a permission in a dialog before the system is asked for it, and answers whether it
 * ended up granted. requestPermission reads the current status, shows the dialog only if needed,
 * and then either opens the app settings or goes on to requestAskPermission. PermissionType is
 * mapped twice, to the platform's own enum and to the text fragments that form the translation
 * keys. The only shared state is the replaceable location check, which serves every
 * PermissionHelper instance.
 */
#include "helpers/permission_helper.h"

#include "config/app_theme.h"
#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "registry.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx {
namespace {

// The function is a local static, so it exists from the first call on, even if that call comes
// from another file's static initialiser. Empty means no replacement is installed.
PermissionHelper::LocationCheck &locationCheck()
{
    static PermissionHelper::LocationCheck check;
    return check;
}

// Both members point to string literals, so copies of Keys stay valid for the whole run.
struct Keys {
    const char *name;
    const char *key; // middle of the translation keys
};

// The key can't be derived from the name: SystemAlertWindow goes with "alert_system_window". A
// value outside the enum gets two empty strings.
Keys keysOf(PermissionType type)
{
    switch (type) {
    case PermissionType::Contact: return {"Contact", "contact"};
    case PermissionType::Location: return {"Location", "location"};
    case PermissionType::Photo: return {"Photo", "photo"};
    case PermissionType::Camera: return {"Camera", "camera"};
    case PermissionType::Microphone: return {"Microphone", "microphone"};
    case PermissionType::Notification: return {"Notification", "notification"};
    case PermissionType::SystemAlertWindow: return {"SystemAlertWindow", "alert_system_window"};
    case PermissionType::Storage: return {"Storage", "storage"};
    case PermissionType::ManageExternalStorage: return {"ManageExternalStorage", "manage_external_storage"};
    }
    return {"", ""};
}

QPushButton *textButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

QString toString(PermissionType type) { return QStringLiteral("PermissionType.") + QLatin1String(keysOf(type).name); }

// Mapped case by case, so the two enums need not keep the same order. A value outside the enum
// falls back to Storage.
DevicePermission devicePermissionOf(PermissionType type)
{
    switch (type) {
    case PermissionType::Contact: return DevicePermission::Contacts;
    case PermissionType::Location: return DevicePermission::Location;
    case PermissionType::Photo: return DevicePermission::Photos;
    case PermissionType::Camera: return DevicePermission::Camera;
    case PermissionType::Microphone: return DevicePermission::Microphone;
    case PermissionType::Notification: return DevicePermission::Notifications;
    case PermissionType::SystemAlertWindow: return DevicePermission::SystemAlertWindow;
    case PermissionType::Storage: return DevicePermission::Storage;
    case PermissionType::ManageExternalStorage: return DevicePermission::ManageExternalStorage;
    }
    return DevicePermission::Storage;
}

QString PermissionHelper::titleKey(PermissionType type)
{
    // Camera gives "permission_camera_title"; the translations must hold a title and a description
    // under this pattern for each type.
    return QStringLiteral("permission_%1_title").arg(QLatin1String(keysOf(type).key));
}

QString PermissionHelper::descriptionKey(PermissionType type)
{
    return QStringLiteral("permission_%1_desc").arg(QLatin1String(keysOf(type).key));
}

// Replaces the previous check for all later location requests. A check written as a capturing
// coroutine lambda keeps its captures in the stored function, so don't replace it while a call is
// pending.
void PermissionHelper::setLocationPermissionCheck(LocationCheck check) { locationCheck() = std::move(check); }
void PermissionHelper::reset() { locationCheck() = nullptr; }

QString PermissionHelper::translate(const QWidget *context, const QString &key)
{
    return KxLocalization::trans(context, key);
}

QCoro::Task<PermissionStatus> PermissionHelper::getPermissionStatus(PermissionType type) const
{
    co_return co_await Registry::instance().permissions().status(devicePermissionOf(type));
}

QCoro::Task<bool> PermissionHelper::requestPermission(QWidget *context, PermissionType type) const
{
    // Spans the status query, the dialog and the request, so a std::exception from any of them is
    // logged and becomes false.
    try {
        const PermissionStatus status = co_await getPermissionStatus(type);
        if (status == PermissionStatus::Granted) co_return true;

        // Created without a parent and handed to showDialog below. The labels and buttons are its
        // children, so Qt deletes them along with it.
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("kxPermissionDialog"));
        auto *v = new QVBoxLayout(content);
        v->setContentsMargins(24, 20, 24, 8);
        v->addWidget(AppTheme::widgetLogo(content), 0, Qt::AlignHCenter);
        auto *title = new QLabel(content);
        title->setObjectName(QStringLiteral("kxPermissionTitle"));
        // Keeps QLabel from guessing the format, so characters that look like markup in a
        // translation show as written.
        title->setTextFormat(Qt::PlainText);
        title->setText(translate(context, titleKey(type)));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        v->addWidget(title);
        v->addSpacing(8);
        auto *desc = new QLabel(content);
        desc->setObjectName(QStringLiteral("kxPermissionDescription"));
        desc->setTextFormat(Qt::PlainText);
        desc->setText(translate(context, descriptionKey(type)));
        desc->setAlignment(Qt::AlignCenter);
        desc->setWordWrap(true);
        v->addWidget(desc);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        // Upper case is applied after the lookup; the translation key stays "OK".
        auto *ok =
            textButton(translate(context, QStringLiteral("OK")).toUpper(), QStringLiteral("kxPermissionOk"), content);
        auto *close = textButton(translate(context, QStringLiteral("Close")).toUpper(),
                                 QStringLiteral("kxPermissionClose"), content);
        buttons->addWidget(ok);
        buttons->addWidget(close);
        v->addLayout(buttons);
        // Using content as the context object drops the connection when it is destroyed, so the
        // captured pointer is not used after that. The flag given to closeDialog is the answer
        // read below.
        QObject::connect(ok, &QPushButton::clicked, content, [content] { closeDialog(content, true); });
        QObject::connect(close, &QPushButton::clicked, content, [content] { closeDialog(content, false); });

        DialogOptions options;
        options.barrierDismissible = false;
        const QVariant answer = co_await showDialog(context, content, options);
        // An invalid QVariant converts to false, so a dialog that ends without an answer counts as
        // a refusal.
        if (!answer.toBool()) co_return false;
        // Uses the status read before the dialog. What the user changes in the settings is not
        // waited for, so the answer is false and the caller has to ask again later.
        if (status == PermissionStatus::PermanentlyDenied) {
            Registry::instance().permissions().openAppSettings();
            co_return false;
        }
        co_return co_await requestAskPermission(type);
    } catch (const std::exception &e) {
        qWarning().noquote() << "PermissionHelper.requestPermission error:" << e.what();
        co_return false;
    }
}

QCoro::Task<bool> PermissionHelper::requestAskPermission(PermissionType type) const
{
    // The first pair of parentheses fetches the stored function, the second runs it. Its answer is
    // returned as is and the platform is not asked.
    if (type == PermissionType::Location && locationCheck()) co_return co_await locationCheck()();
    const PermissionStatus status = co_await Registry::instance().permissions().request(devicePermissionOf(type));
    // Every status other than Granted counts as a refusal.
    co_return status == PermissionStatus::Granted;
}

} // namespace kx
