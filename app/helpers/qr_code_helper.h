#pragma once
// Turns a scanned code, an app link or a shared text into an action:
// approving a sign-in on another device, the application-connect screen,
// redeeming an access or conversation share code, triggering a conversation
// template, or loading the object the payload names so the caller can offer
// it. Reports through a success and an error callback (one text each) and
// the object it returns; never throws.
#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace kx {

class ObjectModel;
class QrCodeData;

class QrCodeHelper {
public:
    using TextCallback = std::function<void(const QString &text)>;

    // The client message every scan is reported with.
    static constexpr const char *kTypeScannedCode = "F23C7F8C-DD7A-42DC-9EF8-D0F6C3230777";

    static QrCodeHelper &instance();

    // The scanner and the NFC reader. Invalid payloads: "Data is invalid".
    QCoro::Task<std::shared_ptr<ObjectModel>> processQrCode(QString text, QWidget *context, TextCallback onSuccess,
                                                            TextCallback onError);
    // App links and shared texts (no sign-in kinds). Invalid payloads: "Link is invalid".
    QCoro::Task<std::shared_ptr<ObjectModel>> processDynamicLink(QrCodeData payload, QWidget *context,
                                                                 TextCallback onError);

private:
    QrCodeHelper() = default;

    // The kinds both entry points share; `invalid` is their text for a
    // payload that names nothing.
    QCoro::Task<std::shared_ptr<ObjectModel>> dispatch(const QrCodeData &data, QWidget *context,
                                                       const TextCallback &onError, const QString &invalid);
    // Asks `question` showing `what` (a code, a name); true only on yes.
    static QCoro::Task<bool> askBeforeAction(QWidget *context, const QString &question, const QString &what);
    void sendReportScannedClientMessage(const QString &text);
    QCoro::Task<bool> scanToLoginWeb(const QrCodeData &data, QWidget *context);
    QCoro::Task<> scanToLoginWebExternal(const QrCodeData &data, QWidget *context);
    QCoro::Task<std::shared_ptr<ObjectModel>> scanToLoginTunnelWeb(const QrCodeData &data);
    void scanToCreateAppConnectRequest(const QrCodeData &data, QWidget *context);
    QCoro::Task<std::shared_ptr<ObjectModel>> scanToAccessRequest(const QrCodeData &data);
    QCoro::Task<std::shared_ptr<ObjectModel>> scanToJoinConversation(const QrCodeData &data);
    QCoro::Task<std::shared_ptr<ObjectModel>> scanToConversationTriggerTemplate(const QrCodeData &data);
    // The object cache first, else the server.
    static QCoro::Task<std::shared_ptr<ObjectModel>> loadObject(QString id);
};

} // namespace kx
