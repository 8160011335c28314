// Shares from other applications against the stand-in server: the sign-in
// test, texts that are links, the share screen opened or replaced, the
// 10 MB limit per file, unreadable files, the initial share read once, and
// shared text kept out of the log.
#include "share_intent_fixture.h"

#include "helpers/navigator_history.h"
#include "models/qr_code_data.h"

using namespace kx;
using namespace kxtest;

namespace {

// Plays the part of another application through a fake receiver and checks what
// ListenSharingIntent makes of each share: a share screen, an object page, a toast, a log line or
// nothing. A share passes the sign-in test and then the checks for its kind before a route is put
// above home. Refused shares are checked after settle(), because an empty stack proves nothing
// until the queued work has run. Loops that open routes go back to home after each case, since the
// stack is compared as a whole.
class ListenSharingIntentTest : public ShareIntentFixture {
protected:
    // The routes above home, by name.
    QStringList aboveHome() const
    {
        // Home is removed only from the bottom of the stack, so an empty result means that the
        // share opened nothing.
        QStringList names = stack();
        if (!names.isEmpty() && names.first() == QLatin1String("/home")) names.removeFirst();
        return names;
    }
    // Lets queued handling run (nothing here waits on the clock).
    static void settle()
    {
        for (int i = 0; i < 30; ++i) QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(ListenSharingIntentTest, TextsOpenTheShareScreenUnlessTheyAreLinks)
{
    // A text that merely mentions an address on the server's host is ordinary text and is shared
    // whole, words and all.
    const QString hostOnly = QStringLiteral("see https://app.kavendrix.test/elsewhere");
    const QString qrLink = QrCodeData::getQrCodeShareLink(kShareGarden, QString(ObjectTypes::MomentBucket));
    struct Case {
        const char *name;
        QString text;
        QStringList routes;
    } cases[] = {
        {"plain text", QStringLiteral("Tomatoes are ripe"), {QStringLiteral("share_intent")}},
        {"only the server's host", hostOnly, {QStringLiteral("share_intent")}},
        {"the server's root address", qrLink, {QStringLiteral("/object_view")}},
        {"empty text", QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        receiver.shareText(c.text);
        if (!c.routes.isEmpty()) {
            EXPECT_TRUE(waitFor([&] { return top()->name() == c.routes.last(); }));
        }
        // The wait above stops at the first sight of the route. Settling before the comparison
        // lets a second, unwanted route show itself.
        settle();
        EXPECT_EQ(aboveHome(), c.routes);
        // Only the cases that end on the share screen have a text to compare; the link ends on an
        // object page and the empty text opens nothing.
        if (c.routes == QStringList{QStringLiteral("share_intent")}) {
            auto *screen = shareScreen();
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->sharedText(), c.text);
        }
        navigator->popUntil([](const Route &r) { return r.name() == QLatin1String("/home"); });
        settle();
    }
}

TEST_F(ListenSharingIntentTest, SharesWhileSignedOutOrAfterCancelAreDropped)
{
    // The file really exists, so its being dropped is due to the missing token and not to a failed
    // read.
    const QString file = sharedFile(QStringLiteral("a.pdf"));
    Data::authInfo()->token.clear();
    receiver.shareText(QStringLiteral("hello"));
    receiver.shareMedia({file});
    settle();
    EXPECT_TRUE(aboveHome().isEmpty());

    // The token comes back first, so that cancel() alone explains why the next text is dropped.
    // The stack staying empty also shows that the shares made while signed out were not kept for
    // later.
    Data::authInfo()->token = token;
    ListenSharingIntent::instance().cancel();
    receiver.shareText(QStringLiteral("hello"));
    settle();
    EXPECT_TRUE(aboveHome().isEmpty());
    // Cancelling is not final: after registering again the same text gets through.
    ListenSharingIntent::instance().registerReceiver();
    receiver.shareText(QStringLiteral("hello"));
    EXPECT_NE(shareScreen(), nullptr);
}

TEST_F(ListenSharingIntentTest, EachFileMayHoldTenMegabytes)
{
    // 10 * 1024 * 1024 is 10485760 bytes, and a file of exactly that size passes while 10485761 is
    // refused. The first case has two such files, 20 MB together, so the limit holds for each file
    // and not for the sum.
    constexpr qint64 limit = 10LL * 1024 * 1024;
    struct Case {
        const char *name;
        qint64 first;
        qint64 second;
        bool opens;
        QString toast;
    } cases[] = {
        {"both exactly at the limit", limit, limit, true, {}},
        {"one byte over in the second", 1000, limit + 1, false, QStringLiteral("Unable file with size more than 10MB")},
        {"one byte over in the first", limit + 1, 10, false, QStringLiteral("Unable file with size more than 10MB")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Elements in braces are evaluated from left to right, so the increment is done before the
        // second name is made: the first round writes f1.bin and g1.bin. New names in each round
        // keep the cases apart.
        const QStringList files{sharedFile(QStringLiteral("f%1.bin").arg(++n), c.first),
                                sharedFile(QStringLiteral("g%1.bin").arg(n), c.second)};
        // The check is called directly as well as through the receiver, so a failure tells whether
        // the size rule or the handling around it is at fault.
        EXPECT_EQ(ListenSharingIntent::checkAvailableFileSize(files) == ListenSharingIntent::SizeCheck::Passed,
                  c.opens);
        receiver.shareMedia(files);
        if (c.opens) {
            auto *screen = shareScreen();
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->sharedFiles(), files);
        } else {
            settle();
            EXPECT_TRUE(aboveHome().isEmpty());
        }
        EXPECT_EQ(lastToast(), c.toast);
        // The last two cases expect the same toast, so the first one must be gone before the
        // second is checked.
        advance(Overlay::kToastMs * 4);
        navigator->popUntil([](const Route &r) { return r.name() == QLatin1String("/home"); });
        settle();
    }
}

TEST_F(ListenSharingIntentTest, AFileThatCannotBeReadRejectsTheShareWithOneLogLine)
{
    const QString present = sharedFile(QStringLiteral("present.pdf"));
    const QString gone = dir.filePath(QStringLiteral("shared/gone.pdf"));
    // One list mixes a readable file with a missing one, the other names the folder instead of a
    // file. A single bad entry rejects the whole share; the readable file is not shared on its
    // own.
    for (const QStringList &files : {QStringList{present, gone}, QStringList{dir.filePath(QStringLiteral("shared"))}}) {
        SCOPED_TRACE(files.last().toStdString());
        // Each round must find exactly one line. Without clearing, the second round would count
        // the line of the first as well.
        Logger::clearRecords();
        receiver.shareMedia(files);
        settle();
        EXPECT_TRUE(aboveHome().isEmpty());
        EXPECT_EQ(logLines(QStringLiteral("cannot be read")).size(), 1);
        EXPECT_EQ(lastToast(), QString());
    }
    // Nor does an empty list open anything.
    receiver.shareMedia({});
    settle();
    EXPECT_TRUE(aboveHome().isEmpty());
}

TEST_F(ListenSharingIntentTest, ASecondShareReplacesTheShareScreen)
{
    receiver.shareText(QStringLiteral("first"));
    ASSERT_NE(shareScreen(), nullptr);
    receiver.shareMedia({sharedFile(QStringLiteral("photo.png"))});
    // The first share's screen is already there, so finding a screen is not enough. An empty text
    // marks the one made for the file, and the null test covers a moment with no screen during the
    // exchange.
    ASSERT_TRUE(waitFor([&] {
        auto *screen = shareScreen();
        return screen && screen->sharedText().isEmpty();
    }));
    receiver.shareText(QStringLiteral("third"));
    ASSERT_TRUE(waitFor([&] { return shareScreen() && shareScreen()->sharedText() == QLatin1String("third"); }));
    // After three shares a single route is above home, so each new screen took the place of the
    // last instead of being stacked on it.
    EXPECT_EQ(aboveHome(), QStringList{QStringLiteral("share_intent")});
}

TEST_F(ListenSharingIntentTest, TheInitialShareIsReadOncePerRun)
{
    receiver.initialText = QStringLiteral("from the start");
    ListenSharingIntent::instance().handleInitialSharing();
    auto *screen = shareScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->sharedText(), QStringLiteral("from the start"));
    ListenSharingIntent::instance().handleInitialSharing();
    settle();
    // Both sources are read once, the files too although a text was found, and the second call
    // reads neither.
    EXPECT_EQ(receiver.textReads, 1);
    EXPECT_EQ(receiver.mediaReads, 1);
    EXPECT_EQ(aboveHome(), QStringList{QStringLiteral("share_intent")});

    // Initial files over the limit go without a word.
    ListenSharingIntent::reset();
    navigator->popUntil([](const Route &r) { return r.name() == QLatin1String("/home"); });
    // The text has to go, or it would open the share screen again and hide what happens to the
    // file.
    receiver.initialText.reset();
    receiver.initialMedia = {sharedFile(QStringLiteral("huge.bin"), 10LL * 1024 * 1024 + 1)};
    ListenSharingIntent::instance().handleInitialSharing();
    settle();
    EXPECT_TRUE(aboveHome().isEmpty());
    // The same size shared while the app runs brings a toast; at the start it is dropped silently.
    EXPECT_EQ(lastToast(), QString());
}

TEST_F(ListenSharingIntentTest, SharedTextIsLoggedByItsLengthOnly)
{
    receiver.shareText(QStringLiteral("PIN 123456 for the gate"));
    // Once the screen is there the share has been handled, so the log can be searched for what it
    // left.
    ASSERT_NE(shareScreen(), nullptr);
    EXPECT_EQ(logLines(QStringLiteral("123456")), QStringList());
    // "PIN 123456 for the gate" has 23 characters with its spaces. The log line gives that number
    // in place of the text, so a private message does not end up in the log.
    EXPECT_EQ(logLines(QStringLiteral("._listenSharedText : 23 characters")).size(), 1);
}
