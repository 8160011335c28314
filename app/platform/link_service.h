#pragma once
// The device's app-link service: the link the app was opened with and the
// links that arrive while it runs. Phones have one; this desktop has none,
// so every request fails at once. A scripted fake drives the link paths in
// tests.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace kx {

class LinkService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LinkService() override;

    // The link that opened the app, or none. Throws when the service is unavailable.
    virtual QCoro::Task<std::optional<QUrl>> getInitialLink() = 0;
    // Starts delivering further links through linkReceived and failures of
    // the stream through linkFailed. Throws when the service is unavailable.
    virtual void listen() = 0;

Q_SIGNALS:
    void linkReceived(const QUrl &link);
    void linkFailed(const QString &error);
};

// No app-link service on the desktop.
class DesktopLinkService final : public LinkService {
public:
    using LinkService::LinkService;
    QCoro::Task<std::optional<QUrl>> getInitialLink() override;
    void listen() override;
};

// Scripted answers; counts the requests. deliver() and fail() stand for the
// service's stream.
class FakeLinkService final : public LinkService {
public:
    using LinkService::LinkService;
    std::optional<QUrl> initialLink;
    std::optional<QString> initialError; // thrown by getInitialLink
    std::optional<QString> listenError;  // thrown by listen
    int initialRequests = 0;
    int listens = 0;

    QCoro::Task<std::optional<QUrl>> getInitialLink() override;
    void listen() override;
    void deliver(const QUrl &link) { Q_EMIT linkReceived(link); }
    void fail(const QString &error) { Q_EMIT linkFailed(error); }
};

} // namespace kx
