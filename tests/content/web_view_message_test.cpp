// Web-view messages: the live box's height, tunnel and title; what the box
// opens and copies after a real tunnel sign-in against the stand-in server
// (never the session's token); the access request; the link and preview
// forms opening their address as it is.
#include "config/app_theme.h"
#include "config/config.h"
#include "config/size_config.h"
#include "content_fixture.h"
#include "locale/kx_localization.h"
#include "models/form/web_view_data.h"
#include "platform/dialogs.h"
#include "providers/api/endpoint_guid.h"
#include "screenshots.h"
#include "views/widgets/message/message_web_view.h"
#include "views/widgets/others/special_link.h"
#include "views/widgets/url_preview/item_url_preview.h"
#include "views/widgets/web_view/live_web_plan.h"
#include "views/widgets/web_view/webview_widget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kxtest::content {
namespace {

namespace Plan = kx::LiveWebPlan;

const char *const kWebLiveType = "71de2cb1-d996-4497-807b-b389db5cf217";
const char *const kWebLinkType = "f04150c6-a33e-4256-a6ad-2d3757bbb61b";
const char *const kWebThumbType = "bf0d7208-a973-4ed4-a7f0-c8d09a86ed7e";
// The ids are compared in lower case further down, both in the tunnel's address and in the access
// request, so a change here has to keep that in mind.
const QString kWebTunnel = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d7f0");
const QString kWebTunnelOwner = QStringLiteral("ab12cd34-0000-4000-8000-0000000000b7");
const QString kWebBoxAddress = QStringLiteral("https://booking.example.com/fair");

kx::WebViewData webViewRecord(Json map) { return kx::WebViewData::fromJson(map); }

// Returns null when the box has no button of that name. The access request test relies on this to
// show that the open button is absent.
QPushButton *webBoxButton(QWidget *box, const char *name)
{
    return box->findChild<QPushButton *>(QString::fromLatin1(name));
}

class WebViewMessageTest : public ContentFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the lines below need its server: the port goes into
        // the root address, and the tunnel goes into the server's state.
        ContentFixture::SetUp();
        // Real renderers: the seam builds the web-view message itself.
        kx::MessageRenderers::setInstance(std::make_shared<kx::MessageRenderers>());
        // The app's root address is pointed at the test server. A tunnel address the server issues
        // for itself then counts as the service's own host, which is the condition for opening it
        // with a one-time token.
        kx::Config::serverRootUrl = QStringLiteral("https://127.0.0.1:%1/").arg(server->port());
        Json tunnel = {{"ObjectID", kx::ss(kWebTunnel)},
                       {"ObjectTypeID", "f8d5566e-ce54-4892-9722-e02914736666"},
                       {"ObjectOwnerID", kx::ss(kWebTunnelOwner)},
                       {"Name", "Fair booking"},
                       {"Security", "private"}};
        server->state().objects[kx::ss(kWebTunnel)] = tunnel;
        QGuiApplication::clipboard()->clear();
    }

    kx::testserver::EndpointState &es() { return kx::testserver::endpointState(*server); }

    // A box shown in its own window, its sign-in (if any) ended.
    std::unique_ptr<kx::WebViewKavo> shownBox(const QString &address, const QString &tunnelId, bool fullScreen)
    {
        // Showing a box that has a tunnel starts its sign-in at once, so isLoading() must already
        // be true before the event loop runs. A box without a tunnel has nothing to wait for. The
        // checks are EXPECT and not ASSERT because a function that returns a value can't use
        // ASSERT.
        kx::WebViewBoxOptions o;
        o.address = address;
        o.tunnelId = tunnelId;
        o.fullScreen = fullScreen;
        o.width = 360;
        o.height = 240;
        auto box = std::make_unique<kx::WebViewKavo>(o);
        box->show();
        if (!tunnelId.isEmpty()) {
            EXPECT_TRUE(box->isLoading());
            EXPECT_TRUE(waitFor([&] { return !box->isLoading(); }));
        }
        return box;
    }

    // Reads the server's request log, so the count covers every sign-in since the log was last
    // cleared, from whichever box it came.
    QList<kx::testserver::TestServer::Record> signIns() const
    {
        return server->requestsTo(QString::fromLatin1(kx::EndpointGuid::General::accountLoginTunnelWebRequest));
    }
};

TEST_F(WebViewMessageTest, BoxHeights)
{
    struct Case {
        const char *option;
        int width;
        std::optional<int> pane;
        int height;
    };
    // Without a pane the height is the width times the ratio: "3:2" at 300 gives 450. With a pane
    // the ratio is applied to the pane's height and capped there, and the width has no say: "1:2"
    // in a pane of 400 gives 200 even at 900 wide, while "3:2" would be 600 and is cut to 400. An
    // option such as "16:9" or an empty one falls back to a square, so 300 wide is 300 high.
    const Case cases[] = {
        {"1:2", 300, std::nullopt, 150}, {"2:1", 300, 400, 400},          {"1:1", 300, std::nullopt, 300},
        {"3:2", 300, std::nullopt, 450}, {"2:1", 300, std::nullopt, 600}, {"3:2", 900, 400, 400},
        {"1:2", 900, 400, 200},          {"1:1", 900, 400, 400},          {"16:9", 300, std::nullopt, 300},
        {"", 250, std::nullopt, 250},    {"1:2", 0, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.option) + " in " + std::to_string(c.width));
        EXPECT_EQ(Plan::boxHeight(QString::fromLatin1(c.option), c.width, c.pane), c.height);
    }
}

TEST_F(WebViewMessageTest, TunnelIdsOnlyForTheServiceHost)
{
    // Replaces the local address from SetUp with a host of several labels, so that sub-domains,
    // prefixes and shared endings can be told apart.
    kx::Config::serverRootUrl = QStringLiteral("https://api.kavendrix.co.uk/");
    struct Case {
        const char *name;
        const char *url;
        const char *tunnelId; // the record's
        const char *expected;
    };
    // A tunnel id in the record wins whatever the address is. Otherwise the id is the last path
    // segment, and just for an https address whose host is the service's own or ends in a dot
    // followed by it. A host that merely starts with the service's name, shares its last two
    // labels or carries it in the query gives an empty id, as does a path ending in a slash.
    const Case cases[] = {
        {"chosen tunnel wins", "https://elsewhere.example/x", "tun-9", "tun-9"},
        {"own host", "https://api.kavendrix.co.uk/tunnel/abc", "", "abc"},
        {"own sub-domain", "https://shop.api.kavendrix.co.uk/t/abc", "", "abc"},
        {"ends in a slash", "https://api.kavendrix.co.uk/tunnel/", "", ""},
        {"host only named in the query", "https://evil.example/?api.kavendrix.co.uk/abc", "", ""},
        {"host as a prefix", "https://api.kavendrix.co.uk.evil.example/abc", "", ""},
        {"last two labels only", "https://evil.co.uk/abc", "", ""},
        {"plain http", "http://api.kavendrix.co.uk/abc", "", ""},
        {"no scheme", "api.kavendrix.co.uk/abc", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Plan::tunnelId(webViewRecord({{"Url", c.url}, {"TunnelID", c.tunnelId}})),
                  QString::fromLatin1(c.expected));
    }
}

TEST_F(WebViewMessageTest, TitlePrefersTheViewingObjectsName)
{
    EXPECT_EQ(Plan::title(webViewRecord({{"TunnelTitle", "Shop"}, {"ViewingObject", {{"Name", "Stall 4"}}}})),
              "Stall 4");
    // The tunnel's title is the fallback both when the viewing object has no name and when its
    // name isn't text, as with the number 7 in the next case.
    EXPECT_EQ(Plan::title(webViewRecord({{"TunnelTitle", "Shop"}, {"ViewingObject", {{"Other", 1}}}})), "Shop");
    EXPECT_EQ(Plan::title(webViewRecord({{"TunnelTitle", "Shop"}, {"ViewingObject", {{"Name", 7}}}})), "Shop");
    EXPECT_EQ(Plan::title(webViewRecord({{"TunnelTitle", "Shop"}})), "Shop");
}

// Every way a box can end up: what it shows, what "Open in default browser"
// hands the launcher and what "Copy URL to clipboard" puts on the
// clipboard. The session's token is in none of them.
TEST_F(WebViewMessageTest, LaunchAndCopyAddresses)
{
    // What the launcher should receive: the plain address, the tunnel's address with a one-time
    // token, or no call at all. It is kept apart from the copied text because the two can differ:
    // after a failed sign-in nothing is opened, yet the plain address is still copied.
    enum class Expect { Bare, OneTimeTokenOnTunnel, Nothing };
    struct Case {
        const char *name;
        QString address;
        QString tunnelId;
        bool fullScreen;
        std::function<void()> setup;
        Plan::Shows shows;
        Expect opened;
        QString copied; // the bare address expected on the clipboard; empty: the tunnel with its token
    };
    const QString withQuery = QStringLiteral("https://example.org/page?lang=en");
    // An address without a scheme is given https before it is opened or copied. A tunnel address
    // on a foreign host is dropped in favour of the plain one, so no token goes there. Outside
    // full screen, or with a host that isn't valid such as one with an underscore, nothing is
    // launched but copying still works.
    const Case cases[] = {
        {"no tunnel", QStringLiteral("https://example.org/page"), QString(), true, [] {}, Plan::Shows::Buttons,
         Expect::Bare, QStringLiteral("https://example.org/page")},
        {"no tunnel, with a query", withQuery, QString(), true, [] {}, Plan::Shows::Buttons, Expect::Bare, withQuery},
        {"no tunnel, no scheme", QStringLiteral("example.org/page"), QString(), true, [] {}, Plan::Shows::Buttons,
         Expect::Bare, QStringLiteral("https://example.org/page")},
        {"own host", kWebBoxAddress, kWebTunnel, true, [] {}, Plan::Shows::Buttons, Expect::OneTimeTokenOnTunnel,
         QString()},
        {"foreign host", kWebBoxAddress, kWebTunnel, true,
         [this] { es().tunnelUrlHost = QStringLiteral("tunnels.elsewhere.example"); }, Plan::Shows::Buttons,
         Expect::Bare, kWebBoxAddress},
        {"failed sign-in", kWebBoxAddress, kWebTunnel, true,
         [this] {
             es().refuse[QString::fromLatin1(kx::EndpointGuid::General::accountLoginTunnelWebRequest)] =
                 QStringLiteral("No tunnel here");
         },
         Plan::Shows::Buttons, Expect::Nothing, kWebBoxAddress},
        {"not full screen", QStringLiteral("https://example.org/page"), QString(), false, [] {}, Plan::Shows::Buttons,
         Expect::Nothing, QStringLiteral("https://example.org/page")},
        {"not a web address", QStringLiteral("https://exa_mple.org/page"), QString(), true, [] {}, Plan::Shows::Buttons,
         Expect::Nothing, QStringLiteral("https://exa_mple.org/page")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server's settings, the launcher, the request log and the clipboard outlive a case,
        // so they are emptied before the case's own setup runs. Otherwise the refusal from the
        // failed sign-in would also hit the cases after it.
        es().refuse.clear();
        es().tunnelUrlHost.clear();
        launcher->launched.clear();
        server->clearRequests();
        QGuiApplication::clipboard()->clear();
        c.setup();

        auto box = shownBox(c.address, c.tunnelId, c.fullScreen);
        EXPECT_EQ(box->shows(), c.shows);
        EXPECT_EQ(signIns().size(), c.tunnelId.isEmpty() ? 0 : 1);
        for (const auto &r : signIns()) {
            // The sign-in has to ask for a one-time token explicitly. A missing key reads as false
            // here and so fails the check.
            EXPECT_EQ(r.body.value("CreateOneTimeUseToken", false), true);
            EXPECT_EQ(kx::qs(r.body.value("TunnelID", std::string())), c.tunnelId);
        }

        QTest::mouseClick(webBoxButton(box.get(), "kxLiveWebOpen"), Qt::LeftButton);
        QTest::mouseClick(webBoxButton(box.get(), "kxLiveWebCopy"), Qt::LeftButton);
        const QString copied = QGuiApplication::clipboard()->text();
        // Everything up to the token is known in advance: the test server's port and the tunnel id
        // in lower case. The token differs per sign-in, so the checks below compare this prefix
        // and then require at least one more character after it.
        const QString expectedTunnel =
            QStringLiteral("https://127.0.0.1:%1/tunnel/%2/?token=").arg(server->port()).arg(c.tunnelId.toLower());
        switch (c.opened) {
        case Expect::Nothing: EXPECT_TRUE(launcher->launched.isEmpty()); break;
        case Expect::Bare:
            ASSERT_EQ(launcher->launched.size(), 1);
            EXPECT_EQ(launcher->launched[0].toString(), c.copied);
            break;
        case Expect::OneTimeTokenOnTunnel:
            ASSERT_EQ(launcher->launched.size(), 1);
            EXPECT_TRUE(launcher->launched[0].toString().startsWith(expectedTunnel))
                << launcher->launched[0].toString().toStdString();
            EXPECT_GT(launcher->launched[0].toString().size(), expectedTunnel.size());
            break;
        }
        if (c.copied.isEmpty()) {
            EXPECT_TRUE(copied.startsWith(expectedTunnel)) << copied.toStdString();
            // Copying reuses the address the box would launch, so both carry the same token and a
            // copy does not need a second sign-in.
            EXPECT_EQ(copied, box->launchAddress());
        } else {
            EXPECT_EQ(copied, c.copied);
        }
        for (const QUrl &u : std::as_const(launcher->launched)) EXPECT_FALSE(u.toString().contains(token));
        EXPECT_FALSE(copied.contains(token));

        // The copy is confirmed by the "Alert" dialog; "OK" closes it.
        kx::DialogLayer *alert = kx::topDialog(box.get());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->findChild<QLabel *>(QStringLiteral("kxLiveWebAlertTitle"))->text(),
                  kx::KxLocalization::transGlobal(QStringLiteral("Alert")));
        EXPECT_EQ(alert->findChild<QLabel *>(QStringLiteral("kxLiveWebAlertText"))->text(),
                  kx::KxLocalization::transGlobal(QStringLiteral("Tunnel URL was copied to clipboard.")));
        QTest::mouseClick(alert->findChild<QPushButton *>(QStringLiteral("kxLiveWebAlertOk")), Qt::LeftButton);
        // The dialog may take some turns of the event loop to go away. Waiting for it makes sure
        // the box is destroyed at the end of the pass without an open dialog on it.
        ASSERT_TRUE(waitFor([&] { return kx::topDialog(box.get()) == nullptr; }));
    }
}

// Each box signs in once, however often it is shown.
TEST_F(WebViewMessageTest, OneSignInPerBox)
{
    auto box = shownBox(kWebBoxAddress, kWebTunnel, true);
    box->hide();
    box->show();
    // Gives a sign-in that was wrongly started by the second show a chance to appear before the
    // box is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(box->isLoading());
    EXPECT_EQ(signIns().size(), 1);
    const QString first = box->launchAddress();
    auto other = shownBox(kWebBoxAddress, kWebTunnel, true);
    EXPECT_EQ(signIns().size(), 2);
    // Each sign-in issues its own token.
    EXPECT_NE(other->launchAddress(), first);
}

// Placed as a tile places it, the box keeps both buttons inside itself: with
// their texts where they fit, as icons with the texts as tips where not (a
// small tile), and the texts again once it is large enough.
TEST_F(WebViewMessageTest, ButtonsFitTheBox)
{
    const QString open = kx::KxLocalization::transGlobal(QStringLiteral("Open in default browser"));
    const QString copy = kx::KxLocalization::transGlobal(QStringLiteral("Copy URL to clipboard"));
    struct Case {
        QSize size;
        bool compact;
    };
    // Width is what decides: a box of 60 by 344 is taller than the one of 360 by 240, yet it has
    // to use icons because the texts don't fit across it.
    const Case cases[] = {{{360, 240}, false}, {{80, 80}, true}, {{60, 344}, true}};
    // The theme in force is one of the two kept ones: a copy would leave it pointing at a dead one.
    struct Restore {
        // Puts the theme back when the test ends, also when an ASSERT leaves it early, so later
        // tests don't inherit the last theme of the loop.
        const kx::ThemeData &theme;
        ~Restore() { kx::AppTheme::apply(theme); }
    } restore{kx::AppTheme::current()};
    for (const char *theme : {"Light", "Dark"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2x%3").arg(theme).arg(c.size.width()).arg(c.size.height()).toStdString());
            kx::AppTheme::apply(kx::AppTheme::getThemeData(QString::fromLatin1(theme)));
            QWidget host;
            host.resize(400, 400);
            kx::WebViewBoxOptions o;
            o.address = QStringLiteral("https://example.org/page");
            o.border = true;
            o.fullScreen = true;
            auto *box = new kx::WebViewKavo(o, &host);
            // The box is a plain child without a layout, so it keeps exactly this size. It is set
            // before the host is shown, which means the first display already has to pick the
            // right form.
            box->setGeometry(QRect(QPoint(0, 0), c.size));
            host.show();
            QCoreApplication::processEvents();
            // Checks one form of the box. The text is on the button or in its tip, not in both,
            // and a compact button must have an icon. An ASSERT in here leaves just this lambda,
            // so the test carries on with the next step.
            const auto check = [&](bool compact) {
                EXPECT_EQ(box->isCompact(), compact);
                for (const auto &[name, text] : {std::pair{"kxLiveWebOpen", open}, std::pair{"kxLiveWebCopy", copy}}) {
                    QPushButton *button = webBoxButton(box, name);
                    ASSERT_NE(button, nullptr) << name;
                    // The button's corner is mapped into the box's coordinates first, because the
                    // button may sit inside another widget and its own position would then mean
                    // something else.
                    EXPECT_TRUE(box->rect().contains(QRect(button->mapTo(box, QPoint(0, 0)), button->size())))
                        << name << " at " << button->mapTo(box, QPoint(0, 0)).x() << " width " << button->width();
                    EXPECT_EQ(button->text(), compact ? QString() : text) << name;
                    EXPECT_EQ(button->toolTip(), compact ? text : QString()) << name;
                    EXPECT_FALSE(button->icon().isNull() && compact) << name;
                }
            };
            check(c.compact);
            // Still opens what it opened with its text.
            launcher->launched.clear();
            QTest::mouseClick(webBoxButton(box, "kxLiveWebOpen"), Qt::LeftButton);
            ASSERT_EQ(launcher->launched.size(), 1);
            EXPECT_EQ(launcher->launched[0].toString(), o.address);
            // Grows the box to a size where the texts fit, which shows that the compact form is
            // not a one-way change. For the first case this is the size it already had.
            box->setGeometry(0, 0, 360, 240);
            QCoreApplication::processEvents();
            check(false);
        }
    }
}

// Without an access role the box offers "Request to view"; the toast waits
// for the server's answer and says what it was.
TEST_F(WebViewMessageTest, RequestToViewAwaitsTheServer)
{
    // Set once for both cases, and in lower case like the id the request is compared with below.
    es().tunnelsWithoutRole.insert(kWebTunnel.toLower());
    const QString accessGuid = QString::fromLatin1(kx::EndpointGuid::Object::objectRequestAccess);
    struct Case {
        const char *name;
        bool refuse;
        const char *toast;
    };
    const Case cases[] = {{"accepted", false, "send_access_request_success"},
                          {"refused", true, "send_access_request_failed"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        es().refuse.clear();
        if (c.refuse) es().refuse[accessGuid] = QStringLiteral("Not now");
        toasts->shown.clear();
        // Entries stay on the server between the cases, so the count is compared with what was
        // there before. The accepted case adds one, and the refused case has to leave that new
        // number unchanged.
        const qsizetype entriesBefore = qsizetype(es().accessEntries.size());

        auto box = shownBox(kWebBoxAddress, kWebTunnel, true);
        ASSERT_EQ(box->shows(), Plan::Shows::RequestToView);
        EXPECT_EQ(webBoxButton(box.get(), "kxLiveWebOpen"), nullptr);
        auto *prompt = box->findChild<QLabel *>(QStringLiteral("kxLiveWebRequest"));
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->text(), kx::KxLocalization::transGlobal(QStringLiteral("Request to view")));

        // The spy is attached before the click so that the signal can't be missed, however soon
        // the answer comes.
        QSignalSpy answered(box.get(), &kx::WebViewKavo::accessRequested);
        QTest::mouseClick(prompt, Qt::LeftButton);
        // Nothing is told before the server has answered.
        EXPECT_TRUE(toastTexts().isEmpty());
        ASSERT_TRUE(waitFor([&] { return answered.size() == 1; }));
        EXPECT_EQ(answered[0][0].toBool(), !c.refuse);
        EXPECT_EQ(toastTexts(), QStringList{kx::KxLocalization::transGlobal(QString::fromLatin1(c.toast))});
        const auto requests = server->requestsTo(accessGuid);
        ASSERT_FALSE(requests.isEmpty());
        // The request log isn't cleared between the two cases, so the last entry is the one that
        // belongs to this click.
        EXPECT_EQ(kx::qs(requests.back().body.value("ObjectID", std::string())).toLower(), kWebTunnel.toLower());
        EXPECT_EQ(qsizetype(es().accessEntries.size()), entriesBefore + (c.refuse ? 0 : 1));
    }
}

// The seam: a live box sized by the row or the pane, the link and the card
// opening their address unchanged, anything unusable left to the Body.
TEST_F(WebViewMessageTest, MessagesByViewType)
{
    auto web = [](const char *type, const QString &url, Json more = Json::object()) {
        Json view = {{"Url", kx::ss(url)}, {"ViewTypeID", type}};
        // Extra keys are laid over the basic ones, so a case can add an option or replace the
        // address or the type.
        for (auto it = more.begin(); it != more.end(); ++it) view[it.key()] = it.value();
        return message({{"MessageID", "w1"},
                        {"TypeID", "d4fc2714-de91-4067-8a33-2ce1fd42a71f"},
                        {"Body", "the body"},
                        {"WebView", view}});
    };
    // Goes through buildRenderer with the route already chosen, so the test covers what that
    // renderer makes of the message and not how the route is picked. Without a parent the caller
    // owns the widget, which is why such results are put into a unique_ptr.
    auto build = [](const kx::MessageModelPtr &m, std::optional<int> pane, QWidget *parent) {
        kx::RendererRequest r;
        r.route.renderer = kx::MessageRenderer::WebView;
        r.drawn = m;
        r.webViewMaxHeight = pane;
        return kx::buildRenderer(r, parent);
    };

    // In a chat row 300 wide, "1:2" is 150 high; in a pane of 400, "2:1" is 400.
    QWidget row;
    auto *rowLayout = new QVBoxLayout(&row);
    // With no margins the box gets the row's full 300 pixels, which the expected height of 150
    // depends on.
    rowLayout->setContentsMargins(0, 0, 0, 0);
    QWidget *live = build(web(kWebLiveType, QStringLiteral("https://example.org/live"), {{"LiveWebOption", "1:2"}}),
                          std::nullopt, &row);
    ASSERT_NE(qobject_cast<kx::MessageWebView *>(live), nullptr);
    rowLayout->addWidget(live);
    rowLayout->addStretch(1);
    row.resize(300, 600);
    row.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(live->height(), 150);
    QWidget *paned =
        build(web(kWebLiveType, QStringLiteral("https://example.org/live"), {{"LiveWebOption", "2:1"}}), 400, nullptr);
    std::unique_ptr<QWidget> paneOwner(paned);
    // Widening the view must not change its height: in a pane of 400, "2:1" asks for 800 and is
    // cut to 400, whatever the width.
    paned->resize(900, paned->height());
    EXPECT_EQ(paned->height(), 400);

    // Link and card: a click opens the address exactly as the message has it.
    struct Case {
        const char *name;
        const char *type;
        QString url;
        QStringList launched;
    };
    const QString card = page(QStringLiteral("og.html"));
    // A plain link opens just what it was given. Without a scheme, or with a file address, a click
    // launches nothing, unlike the live box, which adds https to a bare host. A view type that
    // isn't known is drawn as a preview card.
    const Case cases[] = {
        {"link", kWebLinkType, QStringLiteral("https://example.org/a?x=1&y=2"), {"https://example.org/a?x=1&y=2"}},
        {"link without a scheme", kWebLinkType, QStringLiteral("example.org/page"), {}},
        {"link to a file", kWebLinkType, QStringLiteral("file:///etc/passwd"), {}},
        {"preview card", kWebThumbType, card, {card}},
        {"unknown type is a card", "x", card, {card}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        launcher->launched.clear();
        std::unique_ptr<QWidget> w(build(web(c.type, c.url), std::nullopt, nullptr));
        auto *view = qobject_cast<kx::MessageWebView *>(w.get());
        ASSERT_NE(view, nullptr);
        w->resize(400, 200);
        w->show();
        QWidget *target = view->kind() == kx::MessageWebView::Kind::Link
                              ? static_cast<QWidget *>(w->findChild<kx::SpecialLink *>())
                              : static_cast<QWidget *>(w->findChild<kx::ItemLinkPreview *>());
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 4));
        QStringList launched;
        // Fully encoded text is compared because the default form of a QUrl decodes some
        // characters for display and could hide a change to the address.
        for (const QUrl &u : std::as_const(launcher->launched)) launched << u.toString(QUrl::FullyEncoded);
        EXPECT_EQ(launched, c.launched);
    }

    // Without a usable payload the Body shows.
    const kx::MessageModelPtr bodies[] = {
        message({{"MessageID", "w2"}, {"Body", "the body"}}),
        web(kWebLiveType, QString()),
        message({{"MessageID", "w3"}, {"Body", "the body"}, {"WebView", "https://example.org"}}),
        message({{"MessageID", "w4"}, {"Body", "the body"}, {"WebView", {{"Url", 5}}}}),
    };
    for (const auto &m : bodies) {
        std::unique_ptr<QWidget> w(build(m, std::nullopt, nullptr));
        EXPECT_EQ(w->objectName(), QStringLiteral("kxMessagePlainBody"));
    }
}

TEST_F(WebViewMessageTest, Screenshot)
{
    // The second box below uses this tunnel id, so one picture shows both the buttons and the
    // request to view.
    es().tunnelsWithoutRole.insert(QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d7f1"));
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("kxChatScreen"));
    window->setProperty("kxScreen", true);
    window->setAttribute(Qt::WA_StyledBackground);
    auto *scroll = new QScrollArea(window.get());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *outer = new QVBoxLayout(window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // The column starts without a parent and is handed to the scroll area once it is filled; from
    // then on the scroll area owns it and the messages in it.
    auto *column = new QWidget;
    auto *v = new QVBoxLayout(column);
    const int gap = kx::SizeConfig::gapLarge;
    v->setContentsMargins(gap, gap, gap, gap);
    v->setSpacing(kx::SizeConfig::gapMedium);
    // Each message in a bubble as wide as a chat gives it.
    constexpr int kBubbleWidth = 420;
    auto add = [&](const char *type, const QString &url, Json more) {
        Json view = {{"Url", kx::ss(url)}, {"ViewTypeID", type}, {"IsFullScreen", true}};
        for (auto it = more.begin(); it != more.end(); ++it) view[it.key()] = it.value();
        kx::RendererRequest r;
        r.route.renderer = kx::MessageRenderer::WebView;
        r.drawn = message({{"MessageID", "s"}, {"Body", "b"}, {"WebView", view}});
        QWidget *drawn = kx::buildRenderer(r, column);
        drawn->setMaximumWidth(kBubbleWidth);
        v->addWidget(drawn);
    };
    add(kWebLiveType, kWebBoxAddress, {{"LiveWebOption", "1:2"}, {"TunnelID", kx::ss(kWebTunnel)}});
    add(kWebLiveType, kWebBoxAddress, {{"LiveWebOption", "1:2"}, {"TunnelID", "7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d7f1"}});
    add(kWebLinkType, QStringLiteral("https://example.org/garden-fair/programme"), Json::object());
    add(kWebThumbType, page(QStringLiteral("og.html")), Json::object());
    v->addStretch(1);
    scroll->setWidget(column);
    window->resize(800, 600);
    window->show();
    const auto boxes = window->findChildren<kx::WebViewKavo *>();
    ASSERT_EQ(boxes.size(), 2);
    // Nothing is captured until both sign-ins have ended and the card has its picture, because
    // each of them changes what is drawn. The card is looked up on every try and may be absent at
    // first.
    ASSERT_TRUE(waitFor([&] {
        for (auto *b : boxes)
            if (b->isLoading()) return false;
        auto *card = window->findChild<kx::ItemLinkPreview *>();
        return card && !card->isFetching() && card->hasPicture();
    }));
    // Relies on findChildren listing the boxes in the order they were added, so index 1 is the one
    // whose tunnel has no access role.
    EXPECT_EQ(boxes[1]->shows(), Plan::Shows::RequestToView);
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("msg-live-web")));
}

} // namespace
} // namespace kxtest::content
