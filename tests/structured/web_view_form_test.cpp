// The web-view payload and its editor: both key spellings, the address
// repair and syntax test, the tunnel test on the parsed host, the 300 ms
// apply on the fake clock, and the view-type chooser.
#include "structured_fixture.h"

#include "config/app_theme.h"
#include "config/config.h"
#include "models/form/web_view_data.h"
#include "platform/json.h"
#include "views/widgets/form/tunnel_dropdown.h"
#include "views/widgets/form/web_view_form.h"
#include "views/widgets/others/kx_switch.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace kxtest {
namespace {

using kx::WebViewData;
namespace VT = kx::WebViewTypes;

// Checks a web-view item from its JSON form to its editor. The first tests call WebViewData
// directly; the later ones show a WebViewForm over a shared record, act on its widgets, then read
// the record or formValue(). A typed address that passes the syntax test reaches the record after
// a delay that advance() runs down, while a chosen tunnel is written at once. The tunnel test
// compares against the global server root address, so the fixture sets a known one before each
// test and puts the old one back afterwards.
class WebViewFormTest : public StructuredFixture {
protected:
    // The base set-up runs first and the old address is saved before the assignment. Saving it
    // later would make TearDown restore the test's own value.
    void SetUp() override
    {
        StructuredFixture::SetUp();
        rootUrl = kx::Config::serverRootUrl;
        kx::Config::serverRootUrl = QStringLiteral("https://cloud.kavendrix.com");
    }
    // Undoes SetUp in reverse order. The address is a static member, so a value left behind would
    // reach later tests in the same process.
    void TearDown() override
    {
        kx::Config::serverRootUrl = rootUrl;
        StructuredFixture::TearDown();
    }
    // setText emits textChanged but not textEdited, so the tests rely on the form reacting to the
    // former.
    void type(kx::WebViewForm *form, const QString &text)
    {
        // One change, as a paste would make.
        form->addressInput()->setText(text);
    }
    // Clicks the view-type row and polls until the picker is the top dialog. Returns null if it
    // has not appeared when the wait ends, so callers assert the result before using it.
    kx::FormViewTypePicker *openPicker(kx::WebViewForm *form)
    {
        QTest::mouseClick(form->typeRow(), Qt::LeftButton);
        kx::FormViewTypePicker *picker = nullptr;
        // The predicate assigns to picker, so the pointer from the last poll is what the method
        // returns.
        waitFor([&] { return (picker = topDialogContent<kx::FormViewTypePicker>()) != nullptr; });
        return picker;
    }
    QString rootUrl;
};

// Reading takes the PascalCase key unless it is missing or null, then the camelCase one, then a
// default. Writing uses PascalCase keys alone.
TEST_F(WebViewFormTest, ReadsBothSpellingsAndWritesNineKeys)
{
    struct Case {
        const char *name;
        const char *json;
        QString url;
        bool fullScreen;
        QString tunnelID;
    };
    const Case cases[] = {
        {"PascalCase", R"({"Url": "https://a.org", "IsFullScreen": true, "TunnelID": "t1"})", "https://a.org", true,
         "t1"},
        {"camelCase", R"({"url": "https://b.org", "isFullScreen": true, "tunnelID": "t2"})", "https://b.org", true,
         "t2"},
        {"both: PascalCase wins", R"({"Url": "https://p.org", "url": "https://c.org"})", "https://p.org", false, ""},
        {"null PascalCase falls back", R"({"Url": null, "url": "https://c.org", "IsFullScreen": null,
                                          "isFullScreen": true})",
         "https://c.org", true, ""},
        {"nothing", "{}", "", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const WebViewData data = WebViewData::fromJson(Json::parse(c.json));
        EXPECT_EQ(data.url, c.url);
        EXPECT_EQ(data.isFullScreen, c.fullScreen);
        EXPECT_EQ(data.tunnelID, c.tunnelID);
    }
    // Null counts as absent, but a value of another wrong type throws: a number for the address, a
    // string for the flag, an array for the object, and an array in place of the whole payload.
    for (const char *bad : {R"({"Url": 3})", R"({"isFullScreen": "yes"})", R"({"ViewingObject": [1]})", "[]"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(WebViewData::fromJson(Json::parse(bad)), kx::JsonTypeError);
    }
    // A new item starts in full screen, unlike one read from "{}", where a missing flag gives
    // false. The two ways of making a record are not interchangeable.
    EXPECT_TRUE(WebViewData::empty().isFullScreen);
    const WebViewData withObject = WebViewData::fromJson(Json::parse(R"({"viewingObject": {"Name": "Shed"}})"));
    const Json written = withObject.toJson();
    std::vector<std::string> keys;
    // The expected list is not alphabetical, so this also requires Json to iterate in insertion
    // order and toJson to write the keys in this order.
    for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"Caption", "Url", "IsFullScreen", "ViewTypeID", "LiveWebOption",
                                              "TunnelOption", "TunnelTitle", "TunnelID", "ViewingObject"}));
    EXPECT_EQ(written["ViewingObject"]["Name"], "Shed");
}

// repairUrl works on any text without judging it; isValidUrl judges and changes nothing. An
// address may therefore be repaired and still fail the test.
TEST_F(WebViewFormTest, RepairsAndTestsAddresses)
{
    const std::pair<const char *, const char *> repairs[] = {
        {"", ""},
        {"example.org/", "https://example.org"},
        {"example.org///", "https://example.org"},
        {"http://example.org/a/", "http://example.org/a"},
        {"https://example.org", "https://example.org"},
        {"ftp://files.example.org/", "ftp://files.example.org"}, // a scheme of its own stays
        {"ftp://h", "ftp://h"},
        {"/", ""},
    };
    for (const auto &[in, out] : repairs) {
        SCOPED_TRACE(in);
        EXPECT_EQ(WebViewData::repairUrl(QString::fromLatin1(in)), QString::fromLatin1(out));
    }
    // The scheme may be left out, but if given it is http, https or ftp in the accepted cases. An
    // underscore fails the test in the path as well as in the host.
    const std::pair<const char *, bool> syntax[] = {
        {"example.org", true},
        {"https://example.org/path?q=1", true},
        {"http://sub.example.co.uk", true},
        {"ftp://files.example.org", true},
        {"example", false},     // no top-level domain
        {"my_site.org", false}, // underscores
        {"https://a.org/x_y", false},
        {"mailto:bob@example.org", false},
        {"gopher://example.org", false},
        {"", false},
    };
    for (const auto &[text, valid] : syntax) {
        SCOPED_TRACE(text);
        EXPECT_EQ(WebViewData::isValidUrl(QString::fromLatin1(text)), valid);
    }
    // The prefix has 20 characters, so 2064 more make 2084, the first length refused. With one
    // chopped off, 2083 is still accepted.
    const QString longAddress = QStringLiteral("https://example.org/") + QString(2064, QLatin1Char('a'));
    EXPECT_EQ(longAddress.size(), 2084);
    EXPECT_FALSE(WebViewData::isValidUrl(longAddress));
    EXPECT_TRUE(WebViewData::isValidUrl(longAddress.chopped(1)));
}

// With the root host cloud.kavendrix.com, a tunnel address needs the https scheme and a host that
// is kavendrix.com or ends in ".kavendrix.com".
TEST_F(WebViewFormTest, TunnelAddressesAreJudgedByTheParsedHost)
{
    const std::pair<const char *, bool> cases[] = {
        {"https://cloud.kavendrix.com/tunnel/abc", true},
        {"https://t1.kavendrix.com/x", true}, // under the root host's last two labels
        {"https://kavendrix.com", true},
        {"https://evil.example/?next=cloud.kavendrix.com", false},
        {"https://evil.example/cloud.kavendrix.com", false},
        {"https://cloud.kavendrix.com.evil.example", false},
        {"https://kavendrix.com@evil.example", false},
        {"https://evilkavendrix.com", false},
        {"http://cloud.kavendrix.com", false},
        {"cloud.kavendrix.com", false},
        {"", false},
    };
    for (const auto &[url, tunnel] : cases) {
        SCOPED_TRACE(url);
        WebViewData data;
        data.url = QString::fromLatin1(url);
        EXPECT_EQ(data.isTunnelUrl(), tunnel);
        // A tunnel id settles the matter by itself: each address above now counts as a tunnel,
        // even the empty one and the one with http.
        data.tunnelID = QStringLiteral("t-1");
        EXPECT_TRUE(data.isTunnelUrl());
    }
}

// Follows one record through a tunnel choice, a typed address, a failing text and an emptied
// field, checking which of these wait and which touch the tunnel keys.
TEST_F(WebViewFormTest, TypingAppliesAfter300MsAndClearsTheTunnel)
{
    auto record = std::make_shared<WebViewData>(WebViewData::empty());
    auto *form = show(new kx::WebViewForm(record));
    EXPECT_EQ(form->preview(), nullptr);
    // No advance() follows, so the keys must be written during the call. The input stays empty
    // because a tunnel address is kept in the record and not shown as typed text.
    form->chooseTunnel(QStringLiteral("https://cloud.kavendrix.com/t/shed"), QStringLiteral("Shed camera"),
                       QStringLiteral("obj-7"));
    EXPECT_EQ(record->tunnelOption, QStringLiteral("Tunnel"));
    EXPECT_EQ(record->url, QStringLiteral("https://cloud.kavendrix.com/t/shed"));
    EXPECT_TRUE(form->addressInput()->text().isEmpty());
    EXPECT_TRUE(form->validate()); // a tunnel needs no typed address
    EXPECT_NE(form->preview(), nullptr);

    type(form, QStringLiteral("example.org/"));
    EXPECT_EQ(record->tunnelID, QStringLiteral("obj-7")); // waiting
    // 299 ms leaves the old address in place and one more reaches 300, so the pair pins the delay
    // exactly.
    advance(299);
    EXPECT_EQ(record->url, QStringLiteral("https://cloud.kavendrix.com/t/shed"));
    advance(1);
    // The repaired address is stored, without its trailing slash, and the three tunnel keys are
    // emptied with it. Otherwise the record would name a tunnel that its address no longer leads
    // to.
    EXPECT_EQ(record->url, QStringLiteral("https://example.org"));
    EXPECT_EQ(record->tunnelOption, QString());
    EXPECT_EQ(record->tunnelID, QString());
    EXPECT_EQ(record->tunnelTitle, QString());

    // Text that fails the test is applied at once.
    type(form, QStringLiteral("not an address"));
    // The record takes the failing text too, with the scheme added by the repair, so a record's
    // address is not proof of validity; validate() has to be asked.
    EXPECT_EQ(record->url, QStringLiteral("https://not an address"));
    EXPECT_FALSE(form->validate());
    EXPECT_EQ(form->addressError()->text(), QStringLiteral("This is not the correct web format"));

    // Emptying the field leaves a tunnel's keys alone.
    form->chooseTunnel(QStringLiteral("https://cloud.kavendrix.com/t/pond"), QStringLiteral("Pond"), QString());
    form->addressInput()->setText(QStringLiteral("example.org")); // still waiting when emptied
    form->addressInput()->clear();
    advance(300);
    EXPECT_EQ(record->tunnelOption, QStringLiteral("Tunnel"));
    EXPECT_EQ(record->tunnelTitle, QStringLiteral("Pond"));
    EXPECT_EQ(record->url, QString());
    // The record still says "Tunnel" but its address is now empty, and the empty address decides
    // the result.
    EXPECT_FALSE(form->validate());
    EXPECT_EQ(form->addressError()->text(), QStringLiteral("Web address cannot be empty"));
}

// Takes the route through the dropdown instead of calling chooseTunnel: the server's list fills
// it, and activating an entry must write the same four keys.
TEST_F(WebViewFormTest, ATunnelPickedFromTheServersListBecomesTheAddress)
{
    // Set before the form is made so that the dropdown's load finds it. Title becomes the tunnel's
    // title and the nested ObjectID its id.
    endpoints().webResources = Json::parse(
        R"([{"Url": "https://cloud.kavendrix.com/t/shed", "Title": "Shed camera", "ResourceObject": {"ObjectID": "o-7"}}])");
    auto record = std::make_shared<WebViewData>(WebViewData::empty());
    auto *form = show(new kx::WebViewForm(record));
    kx::TunnelDropdown *tunnels = form->tunnelChooser();
    // The list arrives asynchronously. Waiting for both conditions keeps index 0 from being
    // activated before there is an entry behind it.
    ASSERT_TRUE(waitFor([&] { return !tunnels->isLoading() && tunnels->entries().size() == 1; }));
    // Emits the signal a user's pick would raise. Emitting it does not itself move the combo's
    // current index.
    tunnels->combo()->activated(0);
    EXPECT_EQ(record->tunnelOption, QStringLiteral("Tunnel"));
    EXPECT_EQ(record->url, QStringLiteral("https://cloud.kavendrix.com/t/shed"));
    EXPECT_EQ(record->tunnelTitle, QStringLiteral("Shed camera"));
    EXPECT_EQ(record->tunnelID, QStringLiteral("o-7"));
    EXPECT_TRUE(form->validate());
    EXPECT_EQ(tunnels->combo()->currentIndex(), 0);

    // An ordinary address typed afterwards leaves no tunnel chosen.
    type(form, QStringLiteral("example.org"));
    advance(kx::WebViewForm::kApplyDelayMs);
    EXPECT_EQ(record->url, QStringLiteral("https://example.org"));
    // Clearing the record is not enough: the combo must drop its selection too, or it would go on
    // showing the shed camera beside an ordinary address.
    EXPECT_EQ(tunnels->combo()->currentIndex(), -1);
    EXPECT_EQ(tunnels->selection().url, QString());
}

// The clock is never advanced here, so a pending address has to be taken by the save itself rather
// than by the timer.
TEST_F(WebViewFormTest, ASaveRightAfterTypingTakesTheTypedAddress)
{
    struct Case {
        const char *name;
        bool tunnelFirst;
    };
    for (const Case &c : {Case{"empty editor", false}, Case{"tunnel chosen before", true}}) {
        SCOPED_TRACE(c.name);
        auto record = std::make_shared<WebViewData>(WebViewData::empty());
        auto *form = show(new kx::WebViewForm(record));
        // With a tunnel already in the record validate() could pass on the old address, so this
        // case relies on the saved values below to show that the typed one replaced it.
        if (c.tunnelFirst)
            form->chooseTunnel(QStringLiteral("https://cloud.kavendrix.com/t/shed"), QStringLiteral("Shed camera"),
                               QStringLiteral("obj-7"));
        type(form, QStringLiteral("example.org/"));
        // Saved before the debounce has passed.
        EXPECT_TRUE(form->validate());
        const Json value = form->formValue()["WebView"];
        EXPECT_EQ(value["Url"], "https://example.org");
        EXPECT_EQ(value["TunnelID"], "");
        EXPECT_EQ(value["TunnelTitle"], "");
    }
}

// formValue() judges the address again and does not trust the stored TunnelOption: example.org is
// no tunnel and has no id, so its leftover option and title are written empty.
TEST_F(WebViewFormTest, FormValueEmptiesTunnelKeysOfAnOrdinaryAddress)
{
    auto record = std::make_shared<WebViewData>(WebViewData::fromJson(Json::parse(
        R"({"Url": "https://example.org", "TunnelOption": "Tunnel", "TunnelTitle": "Old", "IsFullScreen": true})")));
    auto *form = show(new kx::WebViewForm(record));
    EXPECT_EQ(form->addressInput()->text(), QStringLiteral("https://example.org"));
    const Json value = form->formValue();
    ASSERT_TRUE(value.contains("WebView"));
    EXPECT_EQ(value.size(), 1u);
    EXPECT_EQ(value["WebView"]["TunnelOption"], "");
    EXPECT_EQ(value["WebView"]["TunnelTitle"], "");

    // There is no TunnelID here, so the host alone makes this a tunnel and lets the title survive.
    auto tunnel = std::make_shared<WebViewData>(WebViewData::fromJson(
        Json::parse(R"({"Url": "https://cloud.kavendrix.com/t/1", "TunnelOption": "Tunnel", "TunnelTitle": "Shed"})")));
    auto *second = show(new kx::WebViewForm(tunnel));
    EXPECT_TRUE(second->addressInput()->text().isEmpty()); // a tunnel address is not typed text
    EXPECT_EQ(second->formValue()["WebView"]["TunnelTitle"], "Shed");
}

// Opens the picker three times on one record: for an ordinary address, for a tunnel with no type
// set, and to leave it without confirming.
TEST_F(WebViewFormTest, ViewTypeChooser)
{
    auto record = std::make_shared<WebViewData>(WebViewData::empty());
    auto *form = show(new kx::WebViewForm(record));
    // Without an address the row ignores clicks.
    QTest::mouseClick(form->typeRow(), Qt::LeftButton);
    // Gives a dialog opened by mistake the chance to appear before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(topDialogContent<kx::FormViewTypePicker>(), nullptr);
    EXPECT_EQ(form->typeRow()->currentLabel()->text(), QStringLiteral("Thumbnail"));

    type(form, QStringLiteral("example.org"));
    advance(300);
    auto *picker = openPicker(form);
    ASSERT_NE(picker, nullptr);
    EXPECT_NE(picker->card(VT::ViewTypeLink), nullptr);
    EXPECT_EQ(picker->selectedType(), QString(VT::ViewTypeThumbnail));
    EXPECT_EQ(picker->working().liveWebOption, QStringLiteral("1:2"));
    EXPECT_TRUE(picker->aspectOption(QStringLiteral("1:2"))->isChecked());
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("webview-type-picker")));
    {
        // The link card's address takes the text colour of a theme switched to
        // while it is shown; the page under the bar and the cards' edges take
        // that theme's page and divider colours.
        QWidget *linkCard = picker->card(VT::ViewTypeLink);
        QWidget *address = linkCard->findChild<QWidget *>(QStringLiteral("kxWebViewLinkText"));
        ASSERT_NE(address, nullptr);
        QWidget *bar = picker->findChild<QWidget *>(QStringLiteral("kxAppBarSub"));
        ASSERT_NE(bar, nullptr);
        const kx::ThemeData &before = kx::AppTheme::current();
        // Trying both themes makes at least one apply() a real change, whichever theme was active
        // before.
        for (const char *theme : {"Light", "Dark"}) {
            const kx::ThemeData &data = kx::AppTheme::getThemeData(QString::fromLatin1(theme));
            kx::AppTheme::apply(data);
            QCoreApplication::processEvents();
            const QImage shot = address->grab().toImage();
            const int text = data.palette.color(QPalette::WindowText).lightness();
            int ink = 0;
            // Counts pixels whose lightness is less than 40 from the text colour's, on a scale of
            // 0 to 255: for a text lightness of 30, values 0 to 69 count. One is enough, as
            // smoothing blends glyph edges into the background.
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) ink += std::abs(shot.pixelColor(x, y).lightness() - text) < 40;
            EXPECT_GT(ink, 0) << theme;
            const QImage page = window->grab().toImage();
            // Samples three pixels below the bar at mid-width. mapTo gives window coordinates,
            // which match image pixels only at a device pixel ratio of 1.
            const QColor underBar =
                page.pixelColor(bar->mapTo(window.get(), QPoint(bar->width() / 2, bar->height() + 3)));
            EXPECT_EQ(underBar.name(), data.scaffoldBackground.name()) << theme;
            const QColor edge = page.pixelColor(linkCard->mapTo(window.get(), QPoint(0, linkCard->height() / 2)));
            // The dark edge only has to lie in the darker half of the range, while the light one
            // must match exactly.
            if (data.dark)
                EXPECT_LT(edge.lightness(), 128) << edge.name().toStdString();
            else
                EXPECT_EQ(edge, QColor(0xE1, 0xE3, 0xE6)) << edge.name().toStdString();
        }
        kx::AppTheme::apply(before);
        QCoreApplication::processEvents();
    }
    // Choosing an aspect ratio also moves the selection from the thumbnail to the live web, so one
    // click changes two values.
    QTest::mouseClick(picker->aspectOption(QStringLiteral("3:2")), Qt::LeftButton);
    EXPECT_EQ(picker->selectedType(), QString(VT::ViewTypeLiveWeb));
    picker->fullScreenSwitch()->setChecked(false);
    picker->confirm();
    // The record is read once the dialog has gone, when the confirmed choice has been handed over.
    ASSERT_TRUE(waitFor([&] { return topDialogContent<kx::FormViewTypePicker>() == nullptr; }));
    EXPECT_EQ(record->viewTypeID, QString(VT::ViewTypeLiveWeb));
    EXPECT_EQ(record->liveWebOption, QStringLiteral("3:2"));
    EXPECT_FALSE(record->isFullScreen);
    EXPECT_EQ(form->typeRow()->currentLabel()->text(), QStringLiteral("Live web"));

    // A tunnel offers only the live web; with no type chosen none is marked,
    // and the tick sets the thumbnail.
    record->viewTypeID.clear();
    form->chooseTunnel(QStringLiteral("https://cloud.kavendrix.com/t/shed"), QStringLiteral("Shed"),
                       QStringLiteral("obj-7"));
    picker = openPicker(form);
    ASSERT_NE(picker, nullptr);
    // card() returns null for a type that is not offered.
    EXPECT_EQ(picker->card(VT::ViewTypeLink), nullptr);
    EXPECT_EQ(picker->card(VT::ViewTypeThumbnail), nullptr);
    EXPECT_FALSE(picker->card(VT::ViewTypeLiveWeb)->property("selected").toBool());
    picker->confirm();
    ASSERT_TRUE(waitFor([&] { return topDialogContent<kx::FormViewTypePicker>() == nullptr; }));
    EXPECT_EQ(record->viewTypeID, QString(VT::ViewTypeThumbnail));

    // The back arrow reports nothing.
    record->viewTypeID = VT::ViewTypeLiveWeb;
    picker = openPicker(form);
    ASSERT_NE(picker, nullptr);
    Q_EMIT picker->closeRequested();
    ASSERT_TRUE(waitFor([&] { return topDialogContent<kx::FormViewTypePicker>() == nullptr; }));
    EXPECT_EQ(record->viewTypeID, QString(VT::ViewTypeLiveWeb));
}

// A form made without a record supplies its own, reached through record(). The delay must pass
// before the pictures are taken, or they would show the editor without the applied address.
TEST_F(WebViewFormTest, Screenshot)
{
    auto *form = show(new kx::WebViewForm());
    type(form, QStringLiteral("allotments.example.org/plots/"));
    advance(300);
    EXPECT_EQ(form->record()->url, QStringLiteral("https://allotments.example.org/plots"));
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("webview-editor")));
}

} // namespace
} // namespace kxtest
