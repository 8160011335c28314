/*
 * Takes shared texts and files from two sources, the receiver's signals and one-off reads of what
 * the app was started with, and leads both to the same two handlers. listenSharedText and
 * listenSharedMediaFile drop a share when nobody is signed in or there is no window context, and
 * otherwise end in openShareScreen or, for app links, in DynamicLinks. The two sources are
 * independent of each other: cancel() ends the signals but leaves an initial read that is already
 * running.
 */
#include "services/listen_sharing_intent.h"

#include "config/config.h"
#include "helpers/alert_helper.h"
#include "helpers/navigator_history.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/logger.h"
#include "platform/navigator.h"
#include "platform/share_receiver.h"
#include "registry.h"
#include "services/dynamic_links.h"
#include "spawn.h"

#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>

namespace kx {
namespace {

constexpr int kSharingFine = 2;

// Returned by reference so that instance() can fill the slot and reset() can empty it.
std::unique_ptr<ListenSharingIntent> &sharingSlot()
{
    static std::unique_ptr<ListenSharingIntent> slot;
    return slot;
}

bool sharingSignedIn()
{
    // A missing auth record, an empty token or an empty uid each count as signed out.
    const auto &auth = Data::authInfo();
    return auth && !auth->token.isEmpty() && !auth->uid.isEmpty();
}

void logSharingFailure(const char *read, const std::exception &e)
{
    Logger::log(QStringLiteral("[ListenSharingIntent] %1: %2").arg(QLatin1String(read), QString::fromUtf8(e.what())),
                kSharingFine);
}

} // namespace

ListenSharingIntent &ListenSharingIntent::instance()
{
    auto &slot = sharingSlot();
    // After reset() the next call builds a new listener, so a reference kept from before a reset
    // must not be used again.
    if (!slot) slot.reset(new ListenSharingIntent);
    return *slot;
}

void ListenSharingIntent::reset() { sharingSlot().reset(); }

void ListenSharingIntent::registerReceiver()
{
    ShareReceiver &receiver = Registry::instance().shareReceiver();
    // Dropping the old connections first keeps a second registration from delivering each share
    // twice.
    cancel();
    m_fileSubscription =
        connect(&receiver, &ShareReceiver::mediaShared, this, &ListenSharingIntent::listenSharedMediaFile);
    m_textSubscription = connect(&receiver, &ShareReceiver::textShared, this, &ListenSharingIntent::listenSharedText);
}

void ListenSharingIntent::cancel()
{
    if (m_fileSubscription) disconnect(m_fileSubscription);
    if (m_textSubscription) disconnect(m_textSubscription);
    // Emptied handles let cancel() be called again, or before any registration, without effect.
    m_fileSubscription = {};
    m_textSubscription = {};
}

void ListenSharingIntent::handleInitialSharing()
{
    if (m_initialSharingHandled) return;
    // Set before the reads start, so a second call while they are still waiting does not read
    // again. A failed read is not retried either.
    m_initialSharingHandled = true;
    ShareReceiver &receiver = Registry::instance().shareReceiver();
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while the closure itself is gone once this statement ends.
    spawn(this, [](QPointer<ListenSharingIntent> self, ShareReceiver *receiver) -> QCoro::Task<> {
        try {
            const QStringList files = co_await receiver->getInitialMedia();
            // The listener may have been destroyed by reset() during the wait, so self is tested
            // after it.
            if (!self || files.isEmpty()) co_return;
            // Checked here first because listenSharedMediaFile would show a warning for a large
            // file. A list that passes is checked there once more.
            switch (checkAvailableFileSize(files)) {
            case SizeCheck::Passed: self->listenSharedMediaFile(files); break;
            case SizeCheck::TooLarge: break; // an initial share over the limit goes silently
            case SizeCheck::Unreadable:
                Logger::log(QStringLiteral("[ListenSharingIntent] a shared file cannot be read; the share is dropped"),
                            kSharingFine);
                break;
            }
        } catch (const std::exception &e) {
            logSharingFailure("initial files", e);
        }
    }(this, &receiver));
    // A separate coroutine, so a failed read of the files does not keep the text from arriving.
    spawn(this, [](QPointer<ListenSharingIntent> self, ShareReceiver *receiver) -> QCoro::Task<> {
        try {
            const std::optional<QString> text = co_await receiver->getInitialText();
            if (self && text) self->listenSharedText(*text);
        } catch (const std::exception &e) {
            logSharingFailure("initial text", e);
        }
    }(this, &receiver));
}

void ListenSharingIntent::listenSharedText(const QString &text)
{
    // Shared text may hold anything (passwords, codes): only its length is logged.
    Logger::log(
        QStringLiteral(">>>>>>>>>>>>>>>[ListenSharingIntent]._listenSharedText : %1 characters").arg(text.size()),
        kSharingFine);
    if (!sharingSignedIn()) return;
    if (!Registry::instance().context()) return;
    if (text.isEmpty()) return;
    // Every string contains the empty string, so without the first test an unset root address
    // would turn each shared text into a link.
    if (!Config::serverRootUrl.isEmpty() && text.contains(Config::serverRootUrl)) {
        spawn(&DynamicLinks::instance(), DynamicLinks::instance().handleLinkData(std::nullopt, text));
        return;
    }
    openShareScreen({{QString::fromLatin1(kSharedTextKey), text}});
}

void ListenSharingIntent::listenSharedMediaFile(const QStringList &files)
{
    Logger::log(QStringLiteral(">>>>>>>>>>>>>>>[ListenSharingIntent]._listenSharedMediaFile : ")
                    + files.join(QStringLiteral(", ")),
                kSharingFine);
    if (!sharingSignedIn()) return;
    // An empty list passes this check and is dropped by the test below it.
    switch (checkAvailableFileSize(files)) {
    case SizeCheck::Passed: break;
    case SizeCheck::TooLarge:
        AlertHelper::showWarning(KxLocalization::trans(Registry::instance().context(),
                                                       QStringLiteral("Unable file with size more than 10MB")));
        return;
    case SizeCheck::Unreadable:
        Logger::log(QStringLiteral("[ListenSharingIntent] a shared file cannot be read; the share is dropped"),
                    kSharingFine);
        return;
    }
    if (!Registry::instance().context() || files.isEmpty()) return;
    openShareScreen({{QString::fromLatin1(kSharedFilesKey), files}});
}

ListenSharingIntent::SizeCheck ListenSharingIntent::checkAvailableFileSize(const QStringList &files)
{
    for (const QString &path : files) {
        const QFileInfo info(path);
        // Must come before the size test: QFileInfo reports size 0 for a missing file, which would
        // pass as small enough.
        if (!info.exists() || !info.isFile()) return SizeCheck::Unreadable;
        // The limit itself is allowed: 10,485,760 bytes pass, 10,485,761 do not. The first failing
        // file decides the result.
        if (info.size() > kSizeLimit) return SizeCheck::TooLarge;
    }
    return SizeCheck::Passed;
}

void ListenSharingIntent::openShareScreen(const QVariantMap &arguments)
{
    Navigator *navigator = Registry::instance().navigator();
    if (!navigator) return;
    const QString route = QString::fromLatin1(kRouteName);
    // Replacing a share screen already on top keeps a second share from stacking on the first, so
    // going back does not lead to the older share.
    if (NavigatorHistory::instance().currentRouteName() == route)
        spawn(navigator, navigator->pushReplacementNamed(route, arguments));
    else
        spawn(navigator, navigator->pushNamed(route, arguments));
}

} // namespace kx
