/*
 * Drives the small shared widgets and helpers one at a time, with simulated keys and mouse or
 * direct calls, and compares the signals, texts, pixels and geometry that come back. Plain TEST
 * cases build what they need on the spot, while the UiTest ones also use the fixture's window,
 * navigator and dialogs. Settings, log, registry, data path and loaded icon fonts are shared by
 * the whole process. A test that changes one of them puts it back as its last step, so that the
 * next test starts from the defaults.
 */
#include "config/size_config.h"
#include "helpers/contact_utils.h"
#include "registry.h"
#include "helpers/utils.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/asset_bundle.h"
#include "platform/icon_font.h"

#include <QTemporaryDir>
#include "ui_fixture.h"
#include "views/widgets/avatar/icon_data_kavo.h"
#include "views/widgets/others/error_view.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/icon_badge_news.h"
#include "views/widgets/others/loading_view.h"
#include "views/widgets/others/refresh_loading.h"

#include <QListWidget>
#include <QScrollBar>
#include "views/widgets/others/category_item.h"
#include "views/widgets/others/swipe_detector.h"

#include <QLineEdit>
#include <QToolButton>

using namespace kx;

TEST(IconDataKavo, TextFormKeepsTheKeyOrder)
{
    // Colours are stored as unsigned decimal ARGB text: opaque black is 0xFF000000, or 4278190080,
    // and white is 0xFFFFFFFF, or 4294967295. The code point 0xEA3D stays a number, 59965. The
    // whole string is compared, so key order, quoting and spacing all count.
    IconDataKavo icon{0xEA3D, IconDataKavo::argbText(Qt::black), IconDataKavo::argbText(Qt::white)};
    EXPECT_EQ(icon.toString(), R"({"CodePoint":59965,"Color":"4278190080","BackgroundColor":"4294967295"})");
    EXPECT_EQ(IconDataKavo::colorOf("4294967295"), QColor(Qt::white));
}

TEST(ErrorView, LogsAndShowsTheFailureAsPlainText)
{
    // Logging has to be on before the view is built, because the record is looked for right after
    // the constructor.
    Utils::enableLogging(true);
    ErrorView view("<b>boom</b>");
    const auto &records = Utils::records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().level.value, Utils::levelOf(3).value);
    EXPECT_TRUE(records.back().message.contains("Error: <b>boom</b>"));
    EXPECT_EQ(view.findChild<QLabel *>("kxErrorTitle")->text(), "Something is not right here...");
    auto *text = view.findChild<QLabel *>("kxErrorText");
    EXPECT_EQ(text->text(), "<b>boom</b>");
    // text() returns the same string whether or not markup is rendered, so only the format shows
    // that the tags appear as typed.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_GE(view.widget()->minimumHeight(), 500);
    Utils::reset();
}

TEST_F(UiTest, FilterFieldReportsTrimmedTextAndClears)
{
    QStringList seen;
    // The current page is the parent and owns the field. The first argument asks for a tag button,
    // which also needs the account's switch.
    auto *field = new FilterField(true, SizeConfig::gapSmall, navigator->currentPage());
    QObject::connect(field, &FilterField::filterChanged, [&](const QString &t) { seen << t; });
    field->show();
    EXPECT_EQ(field->edit()->placeholderText(), "Filter");
    EXPECT_EQ(field->tagButton(), nullptr); // the account's tag filter is off
    EXPECT_FALSE(field->clearButton()->isVisible());
    // The keys arrive one by one and may be reported one by one, so only the last report is
    // compared.
    QTest::keyClicks(field->edit(), " Ab ");
    EXPECT_EQ(seen.last(), "Ab"); // trimmed, case kept
    EXPECT_TRUE(field->clearButton()->isVisible());
    // Emptied so that the next comparison covers the click alone: exactly one report, with empty
    // text.
    seen.clear();
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_EQ(seen, QStringList{""});
    EXPECT_TRUE(field->edit()->text().isEmpty());
    EXPECT_FALSE(field->clearButton()->isVisible());

    // The tag switch is turned on before another field is built, since the first one was made
    // without the button.
    Data::setUserSettings(std::make_shared<UserSetting>());
    Data::userSettings()->accountFunctions.tagFilter = true;
    // The tag button opens the tag filter dialog.
    auto *withTags = new FilterField(true, SizeConfig::gapSmall, navigator->currentPage());
    ASSERT_NE(withTags->tagButton(), nullptr);
    QTest::mouseClick(withTags->tagButton(), Qt::LeftButton);
    QTRY_VERIFY(inDialog("kxDialogFilterTag") != nullptr);
    dialog()->close();
    // The switch is still on here, yet a field that did not ask for the button has none: both
    // conditions are needed.
    FilterField notAsked;
    EXPECT_EQ(notAsked.tagButton(), nullptr);
    Data::reset();
}

// Pixels with any ink, to tell a drawn glyph from a blank one.
int inkedPixels(const QImage &img)
{
    // Faint edge pixels count too, as any alpha above 0 will do. An image without transparency
    // counts in full, so the result means something only for a glyph on a clear background.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) > 0 ? 1 : 0;
    return n;
}

TEST(IconFont, ShippedFontsLoadWithTheirGlyphs)
{
    // The family is printed as a number because a scoped enum has no stream output of its own.
    for (IconFamily f : {IconFamily::Material, IconFamily::MaterialOutlined, IconFamily::Mdi})
        EXPECT_TRUE(IconFont::isAvailable(f)) << int(f);
    EXPECT_EQ(IconFont::familyName(IconFamily::Mdi), "Material Design Icons");
    EXPECT_TRUE(IconFont::hasGlyph(MdiIcons::check_decagram));
    // The drawn glyph is not blank.
    EXPECT_GT(inkedPixels(IconFont::pixmap(Icons::chat, 48, Qt::black).toImage()), 100);
}

// An icon's picture is drawn for the size and screen scale it is shown at.
TEST(IconFont, IconsAreDrawnAtTheScaleAskedFor)
{
    const QIcon icon = IconFont::icon(Icons::chat, Qt::black, 24);
    struct Case {
        QSize asked;
        qreal scale;
        QSize pixels; // of the picture made
    };
    // The picture's side is the asked size, capped at the 24 the icon was made for, times the
    // scale: 24 at 1.25 gives 30, and 48 at 1.0 gives 24.
    const Case cases[] = {
        {{24, 24}, 1.0, {24, 24}}, {{24, 24}, 1.25, {30, 30}}, {{24, 24}, 1.5, {36, 36}},
        {{24, 24}, 2.0, {48, 48}}, {{16, 16}, 1.0, {16, 16}},  {{48, 48}, 1.0, {24, 24}}, // never larger than made for
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(c.asked.width()).arg(c.scale).toStdString());
        const QPixmap pm = icon.pixmap(c.asked, c.scale);
        EXPECT_EQ(pm.size(), c.pixels);
        EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), c.scale);
        // A picture of the right size could still be blank, so over a tenth must be drawn: more
        // than 90 of the 900 pixels at 30 by 30.
        EXPECT_GT(inkedPixels(pm.toImage()), c.pixels.width() * c.pixels.height() / 10);
    }
    // A disabled control shows the glyph in another look.
    const QImage normal = icon.pixmap(QSize(24, 24), 1.0).toImage();
    const QImage disabled = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage();
    EXPECT_EQ(disabled.size(), normal.size());
    // Images of different formats compare as unequal, so both are brought to one format first.
    // Otherwise the check could pass without any visible difference.
    EXPECT_NE(disabled.convertToFormat(normal.format()), normal);
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.actualSize(QSize(64, 64)), QSize(24, 24));
}

TEST_F(UiTest, ContactMergeNeedsTheSettingAndContacts)
{
    // The device's contacts (the desktop's none at first) and a refusing upload.
    struct Device : PhoneContacts {
        // What the device holds, empty until the last step fills it. `saved` counts upload
        // attempts, and each of them is refused with a message.
        Json contacts = Json::array();
        int saved = 0;
        QCoro::Task<Json> readContacts() override { co_return contacts; }
        QCoro::Task<std::pair<bool, QString>> savePhoneContactsEncrypt(Json) override
        {
            ++saved;
            co_return std::pair{false, QStringLiteral("Server says no")};
        }
    } device;
    Registry::instance().setPhoneContacts(&device);
    const int &saved = device.saved;
    auto fake = std::make_shared<FakePermissionService>();
    // Granted from the start, so that only the setting and the contacts decide what happens in the
    // three steps.
    fake->statuses[DevicePermission::Contacts] = PermissionStatus::Granted;
    Registry::instance().setPermissions(fake.get());

    // Setting off: nothing asked, nothing sent.
    Data::setUserSettings(std::make_shared<UserSetting>());
    QCoro::waitFor(ContactUtils::serverRequestMergeContacts());
    EXPECT_TRUE(fake->requested.empty());

    // On, but the desktop has no contacts: nothing sent.
    Data::userSettings()->autoMergeContacts = true;
    QCoro::waitFor(ContactUtils::serverRequestMergeContacts());
    // The fake keeps its list across calls, so 1 means that the second call asked once and the
    // first not at all.
    EXPECT_EQ(fake->requested.size(), 1u);
    EXPECT_EQ(saved, 0);

    // With contacts, a failure shows the server's message.
    device.contacts = Json::array({Json{{"Name", "A"}}});
    // One contact is enough to reach the upload. Its refusal comes back as false with a text, and
    // that text has to end up in the toast.
    QCoro::waitFor(ContactUtils::serverRequestMergeContacts());
    EXPECT_EQ(saved, 1);
    auto *band = Overlay::of(window.get())->currentToast();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->text(), "Server says no");
    // The registry was given plain pointers to two locals, so it has to let go of them before they
    // are destroyed here.
    Registry::reset();
}

TEST(SwipeDetector, SwipeRules)
{
    // Every drag starts at (150, 150), goes through `via` first (its axis is
    // the one it first moves along) and ends at `end`.
    struct Case {
        QPoint via;
        QPoint end;
        int ms;
        bool moves;
        const char *heard; // the signal, or nothing
    };
    // Speed is distance over time: 40 points in 200 ms is 200 pt/s, in 500 ms only 80. The
    // sideways limit is pinned exactly, with 100 accepted and 101 refused. The least length and
    // speed are only bracketed, between 29 and 40 points and between 80 and 200 pt/s.
    const Case cases[] = {
        {{150, 190}, {150, 190}, 200, true, "down"},  // 40 down, 200 pt/s
        {{150, 179}, {150, 179}, 200, true, ""},      // 29 down: too short
        {{150, 200}, {251, 200}, 200, true, ""},      // down first, then 101 across: too wide
        {{150, 200}, {250, 200}, 200, true, "down"},  // 100 across is still fine
        {{150, 190}, {150, 190}, 500, true, ""},      // 80 pt/s: too slow
        {{150, 110}, {150, 110}, 200, true, "up"},    // 40 up
        {{110, 150}, {110, 150}, 200, true, "left"},  // 40 left
        {{190, 160}, {190, 160}, 200, true, "right"}, // 40 right, a little down
        {{251, 200}, {251, 200}, 200, true, "right"}, // across first: a swipe right
        {{150, 150}, {150, 150}, 200, false, "tap"},  // no update: a tap, never a swipe
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heard);
        // A new detector for each case, so no drag leaves state behind for the next.
        SwipeDetector detector(new QLabel("content"));
        detector.resize(300, 300);
        QStringList heard;
        QObject::connect(&detector, &SwipeDetector::swipedDown, [&] { heard << "down"; });
        QObject::connect(&detector, &SwipeDetector::swipedUp, [&] { heard << "up"; });
        QObject::connect(&detector, &SwipeDetector::swipedLeft, [&] { heard << "left"; });
        QObject::connect(&detector, &SwipeDetector::swipedRight, [&] { heard << "right"; });
        QObject::connect(&detector, &SwipeDetector::tapped, [&] { heard << "tap"; });
        QWidget *target = &detector;
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(150, 150));
        // The last argument is a wait before the move, so the two halves make the drag last about
        // c.ms in real time. The cases judged by speed depend on it.
        if (c.moves) QTest::mouseMove(target, c.via, c.ms / 2);
        if (c.moves) QTest::mouseMove(target, c.end, c.ms / 2);
        // Released 1 ms after the last move, so that the pause hardly lowers the measured speed.
        QTest::mouseRelease(target, Qt::LeftButton, {}, c.end, 1);
        // The full list is compared, so a second signal, such as a tap along with a swipe, fails
        // as well.
        const QStringList expected = *c.heard ? QStringList{QString::fromLatin1(c.heard)} : QStringList{};
        EXPECT_EQ(heard, expected) << c.end.x() << "," << c.end.y() << " in " << c.ms;
    }
}

TEST(CategoryItem, TableLookups)
{
    const CategoryItem star = CategoryItem::createFromID("4b70cb90-f727-11ea-bc7f-df94bc6a4321");
    EXPECT_EQ(star.iconType, CategoryIconType::Star);
    EXPECT_EQ(star.color, QColor("#F0343E"));
    // The first id is the star's own in capitals, so the lookup is case-sensitive. An id that is
    // not in the table gives the white Empty item and no error.
    for (const QString id : {"4B70CB90-F727-11EA-BC7F-DF94BC6A4321", "not-a-uuid", ""}) {
        const CategoryItem empty = CategoryItem::createFromID(id);
        EXPECT_EQ(empty.iconType, CategoryIconType::Empty);
        EXPECT_EQ(empty.categoryID, "");
        EXPECT_EQ(empty.color, QColor(Qt::white));
    }
    const auto map = CategoryItem::getMapCategoryItems();
    // Fatal, because the lines below index into the result. The order of the groups is part of the
    // contract: the shell test also picks one by position, with table[4].
    ASSERT_EQ(map.size(), 6u);
    EXPECT_EQ(map[0].first, CategoryIconType::Empty);
    EXPECT_EQ(map[0].second.size(), 1u);
    EXPECT_EQ(map[5].first, CategoryIconType::Heart);
    EXPECT_EQ(map[5].second[4].color, QColor("#009DDC"));

    int taps = 0;
    CategoryIcon icon(CategoryIconType::Heart, QColor("#963D97"), 24);
    QObject::connect(&icon, &CategoryIcon::tapped, [&] { ++taps; });
    QTest::mouseClick(&icon, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    const QImage img = icon.grab().toImage();
    // A point near the middle of the 24 by 24 icon, inside the heart, so it must have the exact
    // fill colour.
    EXPECT_EQ(img.pixelColor(11, 14), QColor("#963D97"));
    // The corner lies outside the heart. It may be transparent or show the widget's background,
    // just not the heart's colour.
    EXPECT_EQ(img.pixelColor(0, 0).alpha() == 0 || img.pixelColor(0, 0) != QColor("#963D97"), true);
}

TEST(RefreshLoading, PullAtTheTopRefreshesAndLoadingShows)
{
    auto *list = new QListWidget;
    // Enough rows to overflow the 400-point wrapper, since the scroll step below needs a list that
    // can leave its top.
    for (int i = 0; i < 100; ++i) list->addItem(QString::number(i));
    int refreshed = 0;
    RefreshLoading wrapper(list);
    wrapper.setRefreshable(true);
    QObject::connect(&wrapper, &RefreshLoading::refreshRequested, [&] { ++refreshed; });
    wrapper.resize(300, 400);
    wrapper.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wrapper));
    // The button covers no part of the list's first row.
    EXPECT_TRUE(wrapper.refreshButton()->isVisible());
    EXPECT_FALSE(wrapper.refreshButton()->geometry().intersects(list->geometry()));
    // An item view gets its mouse events on the viewport, so the pull is simulated there.
    QWidget *surface = list->viewport();
    // Press and release only, with no move between, so the distance has to come from those two
    // positions. 59 points do nothing and 60 refresh.
    auto pull = [&](int distance) {
        QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(100, 20));
        QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(100, 20 + distance));
    };
    pull(59);
    EXPECT_EQ(refreshed, 0);
    pull(60);
    EXPECT_EQ(refreshed, 1);
    // Ends the running refresh first, so that the next pull is ignored because of the scroll
    // position and not because a refresh is still going on.
    wrapper.finishRefresh();
    list->verticalScrollBar()->setValue(10); // not at the top: no refresh
    pull(80);
    EXPECT_EQ(refreshed, 1);

    EXPECT_FALSE(wrapper.loadingView()->isVisible());
    wrapper.setLoading(true);
    EXPECT_TRUE(wrapper.loadingView()->isVisible());
    EXPECT_EQ(wrapper.loadingView()->y(), 50);
    // QRect::center() rounds down: a view 40 wide centred in 300 spans 130 to 169, which gives
    // 149, one less than 150.
    EXPECT_EQ(wrapper.loadingView()->geometry().center().x(), wrapper.width() / 2 - 1);
}

TEST(IconFont, FallsBackToTheInstalledFont)
{
    QTemporaryDir empty; // a data folder without fonts
    AssetBundle::setDataPath(empty.path());
    // Comes after the path change, so that the fonts are looked up again in the empty folder and
    // those loaded earlier do not count.
    IconFont::reset();
    // The data folder has no font to offer, so this passes only where the Material font is
    // installed on the system.
    EXPECT_TRUE(IconFont::isAvailable(IconFamily::Material));
    EXPECT_TRUE(IconFont::hasGlyph(Icons::qr_code_scanner));
    // The outlined style draws with the filled font then.
    EXPECT_FALSE(IconFont::isAvailable(IconFamily::MaterialOutlined));
    EXPECT_EQ(IconFont::familyName(IconFamily::MaterialOutlined), IconFont::familyName(IconFamily::Material));
    // This family has no substitute, unlike the outlined one, which borrows the filled font's
    // name.
    EXPECT_FALSE(IconFont::isAvailable(IconFamily::Mdi));
    // Path first, then the fonts: the other way round, a lookup in between could still read the
    // empty folder. The last check shows that the shipped fonts are back for the tests that
    // follow.
    AssetBundle::reset();
    IconFont::reset();
    EXPECT_TRUE(IconFont::isAvailable(IconFamily::Mdi));
}
