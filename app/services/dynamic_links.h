#pragma once
// Opens the object an app link names. Links come from the device's app-link
// service (the link that opened the app and those that arrive while it
// runs) and from shared texts that hold the server's root address; each is
// turned into a code payload and handed to the one dispatcher of scanned
// codes and links. Where the device has no link service (the desktop) the
// start logs one failure and nothing else happens.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace kx {

class QrCodeData;

class DynamicLinks : public QObject {
    Q_OBJECT
public:
    static DynamicLinks &instance();
    // Tests: the stream is listened to again by the next start.
    static void reset();

    // At each start of the home screen: the initial link, then (once per run)
    // the stream of further links. Never fails; a failure is logged.
    QCoro::Task<> handleDynamicLinks();
    // Opens the object of one link: a link from the service, or a link text.
    QCoro::Task<> handleLinkData(std::optional<QUrl> dynamicLinkData, QString dynamicLink = {});

    bool isListening() const { return m_listening; }

    // The payload of a service link: "objectid" before "id", "objecttypeid"
    // before "type"; none when the address has no query.
    static std::optional<QrCodeData> payloadOf(const QUrl &link);

private:
    DynamicLinks() = default;
    bool m_listening = false;
};

} // namespace kx
