// App links against the stand-in server: which object a link names, the
// dispatcher's error as a toast, the one subscription per run, the logged
// failures of the link service, shared texts that hold the server's
// address, and the question before a code acts on the account.
#include "share_intent_fixture.h"

#include "models/qr_code_data.h"

#include <QUrlQuery>

using namespace kx;
using namespace kxtest;

namespace {

// Feeds links to the app by three ways, direct calls to DynamicLinks, its link stream and texts
// shared from outside, and checks the page, toast, log line or server request that follows.
// Handling is asynchronous: expected results are waited for, while results that must not appear
// are checked after some rounds of the event loop. The navigator, the clock and the server's
// request list live on between the cases of a table, so loops go back to an earlier page, let
// toasts run out or compare with a count taken before.
const QString kDynamicJoin = QStringLiteral("5AB50437-19B3-4440-AF94-55F5A8499A85");
const QString kDynamicAccess = QStringLiteral("989ECC33-F92F-414B-8F5A-B24806854FA6");

class DynamicLinksTest : public ShareIntentFixture {
protected:
    // An empty query is left off, so the address then has no query part at all, which is the case
    // where payloadOf() gives nothing.
    static QUrl appLink(const QString &query)
    {
        QUrl url(QStringLiteral("https://links.kavendrix.test/open"));
        if (!query.isEmpty()) url.setQuery(query);
        return url;
    }
    // The object page on top shows `id`.
    bool objectShown(const QString &id)
    {
        return waitFor([&] {
            return top() && top()->name() == QLatin1String("/object_view")
                   && topArguments().value(QStringLiteral("ObjectID")).toString() == id;
        });
    }
    // Counts the object pages in the whole stack, not just the top one, so that a page opened
    // twice shows up as 2.
    int objectPages() const
    {
        int n = 0;
        for (const auto &r : navigator->routes()) n += r->name() == QLatin1String("/object_view") ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(DynamicLinksTest, QueryParametersNameTheObjectAndItsType)
{
    // Where two names compete, objectid wins over id and objecttypeid over type:
    // "objecttypeid=T&type=U&id=B" gives object B of type T. A query with no known name, such as
    // "other=1", still gives a payload, with its fields empty.
    struct Case {
        const char *query;
        const char *id;
        const char *type;
    } cases[] = {
        {"objectid=A&id=B", "A", ""}, {"id=B", "B", ""},   {"objecttypeid=T&type=U&id=B", "B", "T"},
        {"type=U", "", "U"},          {"other=1", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        const auto payload = DynamicLinks::payloadOf(appLink(QString::fromLatin1(c.query)));
        // The payload is dereferenced below, so a missing one ends the test here.
        ASSERT_TRUE(payload.has_value());
        EXPECT_EQ(payload->objectID, QString::fromLatin1(c.id));
        EXPECT_EQ(payload->type, QString::fromLatin1(c.type));
        EXPECT_EQ(payload->code, QString());
        EXPECT_FALSE(payload->codeType.has_value());
    }
    EXPECT_FALSE(DynamicLinks::payloadOf(appLink(QString())).has_value());
}

TEST_F(DynamicLinksTest, ALinkOpensItsObjectOrSaysItIsInvalid)
{
    // Well formed but unknown to the server, so it gets past a check of the format and fails at
    // the lookup, unlike "garden" below.
    const QString unknownUuid = QStringLiteral("b3000000-0000-4000-8000-0000000000ff");
    struct Case {
        const char *name;
        QString query;
        QString opens; // the object page shown, or none
        QString toast;
    } cases[] = {
        {"objectid before id", QStringLiteral("objectid=%1&id=%2").arg(kShareGarden, kShareChannel), kShareGarden, {}},
        {"id alone", QStringLiteral("id=%1").arg(kShareGarden), kShareGarden, {}},
        {"no query", QString(), {}, {}},
        {"an id that is no UUID", QStringLiteral("objectid=garden"), {}, QStringLiteral("Link is invalid")},
        {"a UUID nobody has", QStringLiteral("objectid=%1").arg(unknownUuid), {}, QStringLiteral("Link is invalid")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int pagesBefore = objectPages();
        // Not awaited: it ends when the opened page closes.
        kx::spawn(window.get(), DynamicLinks::instance().handleLinkData(appLink(c.query)));
        // Gives the handler time to act. Without these rounds the check that no page was opened
        // could pass before the link had been looked at.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        if (!c.opens.isEmpty()) {
            EXPECT_TRUE(objectShown(c.opens));
            // Closing the page lets the spawned handler end and brings the stack back to where the
            // case began.
            navigator->pop();
        } else {
            EXPECT_EQ(objectPages(), pagesBefore);
        }
        if (!c.toast.isEmpty()) {
            EXPECT_TRUE(waitFor([&] { return toastText() == c.toast; }));
        }
        // Checked for cases without a toast as well, where the text must be empty.
        EXPECT_EQ(lastToast(), c.toast);
        // Moves the clock well past the life of a toast. The last two cases expect the same text,
        // so one left over from the first would satisfy the second.
        advance(Overlay::kToastMs * 4);
    }
}

TEST_F(DynamicLinksTest, TheStreamIsSubscribedOnceAndFailuresAreLogged)
{
    links.initialLink = appLink(QStringLiteral("objectid=%1").arg(kShareGarden));
    // The await returns with the object page still open, so this call does not wait for the page
    // to close, as handleLinkData() does.
    await(DynamicLinks::instance().handleDynamicLinks());
    EXPECT_TRUE(objectShown(kShareGarden));
    await(DynamicLinks::instance().handleDynamicLinks());
    // The second call asks for the initial link again but adds no second listener.
    EXPECT_EQ(links.initialRequests, 2);
    EXPECT_EQ(links.listens, 1);

    // A further link opens once, though the service was asked twice.
    navigator->popUntil([](const Route &r) { return r.name() == QLatin1String("/home"); });
    links.deliver(appLink(QStringLiteral("id=%1").arg(kShareGarden)));
    EXPECT_TRUE(objectShown(kShareGarden));
    // A second subscription would open a second page a little later; these rounds give it the
    // chance to appear before the count.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(objectPages(), 1);

    links.fail(QStringLiteral("stream lost"));
    EXPECT_EQ(logLines(QStringLiteral(">>>>>>>>>>>>>>>DynamicLinks  : stream lost")).size(), 1);
}

TEST_F(DynamicLinksTest, AnUnavailableServiceIsLoggedAndAskedAgainNextTime)
{
    links.initialError = QStringLiteral("no link service");
    await(DynamicLinks::instance().handleDynamicLinks());
    EXPECT_EQ(logLines(QStringLiteral(">>>>>>>>>>>>>>>DynamicLinks exception: no link service")).size(), 1);
    // The initial link is asked for before the stream is subscribed, so a failure there leaves no
    // listener behind. It also must not be remembered as done, or the next call would skip the
    // subscription.
    EXPECT_FALSE(DynamicLinks::instance().isListening());
    EXPECT_EQ(links.listens, 0);
    // The user is told nothing; the failure goes to the log alone.
    EXPECT_EQ(toastText(), QString());

    links.initialError.reset();
    await(DynamicLinks::instance().handleDynamicLinks());
    EXPECT_TRUE(DynamicLinks::instance().isListening());
    EXPECT_EQ(links.listens, 1);
}

TEST_F(DynamicLinksTest, ASharedQrLinkIsDecodedLikeAScannedCode)
{
    // The link arrives as shared text, not through the link service, and must lead to the object's
    // page instead of the share screen.
    receiver.shareText(QrCodeData::getQrCodeShareLink(kShareGarden, QString(ObjectTypes::MomentBucket)));
    EXPECT_TRUE(objectShown(kShareGarden));
    EXPECT_EQ(top()->name(), QStringLiteral("/object_view"));
}

TEST_F(DynamicLinksTest, ACodeThatActsOnTheAccountAsksFirst)
{
    // The two codes differ in what the server answers: one names a conversation to join, the other
    // an object to gain access to.
    endpoints().shareCodes["JOIN-7"] = Json{{"ConversationID", ss(kShareChannel)}, {"Role", "Viewer"}};
    endpoints().shareCodes["ACCESS-7"] = Json{{"ObjectID", ss(kShareGarden)}, {"Role", "Viewer"}};
    struct Case {
        const char *name;
        QString code;
        QLatin1String kind;
        QString endpoint;
        // Three outcomes in one field: true accepts, false declines, and no value closes the
        // question with Escape, which must count as a refusal.
        std::optional<bool> answer; // none: the question is closed unanswered
        bool acted;
    } cases[] = {
        {"join declined", QStringLiteral("JOIN-7"), QrTypes::QrTypeConversationJoin, kDynamicJoin, false, false},
        {"join left unanswered", QStringLiteral("JOIN-7"), QrTypes::QrTypeConversationJoin, kDynamicJoin, std::nullopt,
         false},
        {"access declined", QStringLiteral("ACCESS-7"), QrTypes::QrTypeAccessCode, kDynamicAccess, false, false},
        {"join accepted", QStringLiteral("JOIN-7"), QrTypes::QrTypeConversationJoin, kDynamicJoin, true, true},
        {"access accepted", QStringLiteral("ACCESS-7"), QrTypes::QrTypeAccessCode, kDynamicAccess, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Requests add up over the whole test and cases share an endpoint, so each case compares
        // with the count at its own start.
        const qsizetype before = server->requestsTo(c.endpoint).size();
        receiver.shareText(QrCodeData::getQrCodeShareLink(c.code, QString(c.kind)));
        // The lines below dereference dialog(), so the test stops here if no question appears.
        ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
        // The question names the code it acts on.
        bool named = false;
        for (auto *label : dialog()->findChildren<QLabel *>()) named = named || label->text() == c.code;
        EXPECT_TRUE(named);
        if (c.answer) {
            ASSERT_TRUE(answerDialog(*c.answer));
        } else {
            QTest::keyClick(dialog(), Qt::Key_Escape);
        }
        EXPECT_TRUE(waitFor([&] { return dialog() == nullptr; }));
        // A request sent in spite of a refusal would go out after the dialog closes, so it is
        // given time to reach the server before the count is compared.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        if (c.acted) {
            EXPECT_TRUE(waitFor([&] { return server->requestsTo(c.endpoint).size() == before + 1; }));
        } else {
            EXPECT_EQ(server->requestsTo(c.endpoint).size(), before);
        }
        // An accepted code may have opened a page, and the next case has to start from home.
        navigator->popUntil([](const Route &r) { return r.name() == QLatin1String("/home"); });
    }
}
