#pragma once
// Receives what other applications share with the app: a text that holds
// the server's root address is an app link; any other text, and any set of
// files, opens the share destination screen. Shares are taken only while
// somebody is signed in; the shares the app was started with are read once
// per run. Where the device receives no shares (the desktop) nothing arrives
// and the failed reads of the initial share are logged.
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kx {

class ListenSharingIntent : public QObject {
    Q_OBJECT
public:
    // Per shared file: 10 MB, counted in 1,048,576-byte megabytes.
    static constexpr qint64 kSizeLimit = 10LL * 1048576;
    static constexpr const char *kRouteName = "share_intent";
    // Arguments of the share screen's route.
    static constexpr const char *kSharedTextKey = "SharedText";
    static constexpr const char *kSharedFilesKey = "SharedFiles";

    enum class SizeCheck { Passed, TooLarge, Unreadable };

    static ListenSharingIntent &instance();
    // Tests: a fresh listener (the initial share is read again).
    static void reset();

    // Root start: follows the device's streams of shared texts and files.
    void registerReceiver();
    // Root end.
    void cancel();
    // At each start of the home screen; reads the initial share once per run.
    void handleInitialSharing();
    bool initialSharingHandled() const { return m_initialSharingHandled; }

    void listenSharedText(const QString &text);
    void listenSharedMediaFile(const QStringList &files);

    // Each file's size read from the disk: over the limit, or unreadable
    // (gone, not a file), fails the whole list. An empty list passes.
    static SizeCheck checkAvailableFileSize(const QStringList &files);

private:
    ListenSharingIntent() = default;
    // The share screen with `arguments`, in place of a share screen on top.
    void openShareScreen(const QVariantMap &arguments);

    QMetaObject::Connection m_fileSubscription;
    QMetaObject::Connection m_textSubscription;
    bool m_initialSharingHandled = false;
};

} // namespace kx
