/*
 * Opens reaction screens on a test server and checks the comment thread inside them: its order,
 * its count, its scrolling and how it is watched. A message can enter the thread from another
 * account's socket or from the composer, and in both cases the test follows it to the row count.
 * Loading is asynchronous, so the helpers wait for the panel, the rows and the scroll position
 * before anything is compared. Watching is shared between screens on one thread, which makes the
 * order of opening and closing them important.
 */
#include "object_panels_fixture.h"

#include "blocs/chat/chat_bloc.h"
#include "views/screens/objects/object_comments.h"
#include "views/widgets/composer/message_composer.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/others/loading_view.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWebSocket>

namespace kxtest {
namespace {

class ObjectCommentsTest : public ObjectPanelsFixture {
protected:
    // Waits for the panel to exist and returns null on a timeout. The screen itself is
    // dereferenced at once and must not be null.
    static kx::ObjectComments *commentsOf(kx::ObjectReactions *screen)
    {
        return waitFor([&] { return screen->comments() != nullptr; }) ? screen->comments() : nullptr;
    }
    static bool showing(kx::ObjectComments *comments, int count)
    {
        // The model can still be null before the thread has started, so it is checked on each
        // poll. The count must match exactly, and a thread with too many rows fails as well.
        return waitFor([&] { return comments->messages() && comments->messages()->rowCount() == count; });
    }
    static bool atBottom(kx::ObjectComments *comments)
    {
        const QScrollBar *bar = comments->list()->verticalScrollBar();
        // Also true when all rows fit, because the bar's maximum then equals its only value.
        return bar->value() == bar->maximum();
    }
    // Converted to int so that comparisons with plain literals do not mix signed and unsigned
    // types.
    int requestsTo(const char *guid) const { return int(server->requestsTo(QString::fromLatin1(guid)).size()); }
};

TEST_F(ObjectCommentsTest, TheThreadCorrectsTheCountAndShowsTheNewestAtTheBottom)
{
    kx::ObjectReactions *screen = openReactions(kAllotment);
    ASSERT_NE(screen, nullptr);
    // Collects each count the screen reports, in order, so that the first correction can be
    // checked after the fact.
    QList<qint64> reported;
    QObject::connect(screen, &kx::ObjectReactions::changed, screen,
                     [&](const std::shared_ptr<kx::ObjectModel> &o) { reported << o->commentCount; });
    kx::ObjectComments *comments = commentsOf(screen);
    ASSERT_NE(comments, nullptr);
    ASSERT_TRUE(showing(comments, 12));
    // Stored 12 while the object said 10: the label and the host follow.
    ASSERT_TRUE(waitFor([&] { return screen->tabs()->tabText(0) == QLatin1String("Comments (12)"); }));
    // value(0) gives zero when nothing was reported, so a missing signal fails this check without
    // reading outside the list.
    EXPECT_EQ(reported.value(0), 12);
    EXPECT_EQ(screen->object()->commentCount, 12);
    // Oldest at the top, next to nothing; newest at the bottom, next to the composer.
    EXPECT_EQ(comments->messages()->message(0)->body, QStringLiteral("Lovely beds this year."));
    EXPECT_EQ(comments->messages()->message(11)->body, QStringLiteral("Done, thanks for the tip!"));
    EXPECT_FALSE(comments->list()->rowDelegate()->context().showDayDifference);
    ASSERT_TRUE(waitFor([&] { return atBottom(comments); }));
    // At the end the older page is asked for; the empty answer ends the indicator.
    ASSERT_TRUE(waitFor([&] {
        // The indicator has to exist and be explicitly hidden. Looking only for its absence would
        // also pass before the older page had been asked for.
        auto *spinner = comments->findChild<kx::LoadingView *>();
        return spinner && spinner->isHidden();
    }));
    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("object-reactions-comments")));

    // Teo comments from his phone: it arrives at the bottom and the count follows.
    QWebSocket teo;
    // The second account gets its own token, which travels inside the frame and identifies the
    // sender.
    const QString token = server->state().issueToken(kTeo);
    teo.open(QUrl(server->wsUrl()));
    ASSERT_TRUE(waitFor([&] { return teo.state() == QAbstractSocket::ConnectedState; }));
    const Json frame = {
        {"Type", "Chat"},     {"AuthToken", kx::ss(token)},    {"UUID", "7e000000-0000-4000-8000-0000000000c1"},
        {"BodyType", "Text"}, {"Body", "The frogs say hello"}, {"ConversationID", kx::ss(kAllotmentThread)}};
    teo.sendTextMessage(QString::fromStdString(frame.dump()));
    ASSERT_TRUE(showing(comments, 13));
    // Twelve stored comments occupy rows 0 to 11, so the new one must be at row 12. The view is
    // then expected to scroll down to it again.
    EXPECT_EQ(comments->messages()->message(12)->body, QStringLiteral("The frogs say hello"));
    ASSERT_TRUE(waitFor([&] { return screen->tabs()->tabText(0) == QLatin1String("Comments (13)"); }));
    ASSERT_TRUE(waitFor([&] { return atBottom(comments); }));

    // My own comment goes through the composer to the thread.
    QPlainTextEdit *field = comments->composer()->textField();
    QTest::keyClicks(field, QStringLiteral("Lovely"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        // Twelve stored, one from the socket and one typed here make 14. The body of the last one
        // is compared too, so the count alone cannot pass for the right message.
        const Json &stored = serverMessages(kAllotmentThread);
        return stored.size() == 14 && stored.back().value("Body", "") == "Lovely";
    }));
    ASSERT_TRUE(showing(comments, 14));
}

// Two screens share one watch on the server: the first hold sends the request and only the release
// of the last one sends the stop.
TEST_F(ObjectCommentsTest, TwoScreensOnOneThreadWatchItOnce)
{
    // The home page lies below both screens, so each of them can be popped.
    ASSERT_NE(openHome(), nullptr);
    kx::ObjectReactions *first = openReactions(kAllotment);
    ASSERT_NE(commentsOf(first), nullptr);
    ASSERT_TRUE(showing(first->comments(), 12));
    kx::ObjectReactions *second = openReactions(kAllotment);
    ASSERT_NE(second, first);
    ASSERT_NE(commentsOf(second), nullptr);
    ASSERT_TRUE(showing(second->comments(), 12));
    ASSERT_TRUE(waitFor([&] { return endpoints().watched[kMira].count(kAllotmentThread) == 1; }));
    // The second screen takes its hold once its thread has started.
    ASSERT_TRUE(waitFor([&] { return kx::ConversationWatch::instance().holders(kAllotmentThread) == 2; }));
    EXPECT_EQ(requestsTo(kx::EndpointGuid::General::objectWatchRequest), 1);

    navigator->pop();
    // Gives a stop request the chance to go out, so the zero below means that the remaining screen
    // still holds the watch.
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo(kx::EndpointGuid::General::objectStopWatchRequest), 0);
    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return requestsTo(kx::EndpointGuid::General::objectStopWatchRequest) == 1; }));
    ASSERT_TRUE(waitFor([&] { return endpoints().watched[kMira].count(kAllotmentThread) == 0; }));
    // The total is still one, so closing a screen did not make the other one ask for the watch
    // again.
    EXPECT_EQ(requestsTo(kx::EndpointGuid::General::objectWatchRequest), 1);
}

// Builds the panel directly, without a screen. An object with no thread must leave the list and
// the composer null, so code that uses them has to allow for that.
TEST_F(ObjectCommentsTest, AnObjectWithoutAThreadShowsAnEmptyPanel)
{
    auto object = kx::ObjectModel::empty(QStringLiteral("5e000000-0000-4000-8000-000000000009"));
    kx::ObjectComments comments(object);
    EXPECT_EQ(comments.list(), nullptr);
    EXPECT_EQ(comments.composer(), nullptr);
    // Lets any start that was put off to the event loop run before the requests are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo(kx::EndpointGuid::General::objectWatchRequest), 0);
}

} // namespace
} // namespace kxtest
