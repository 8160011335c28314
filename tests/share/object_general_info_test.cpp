// The general settings of an object: which items show for which object,
// what each writes, the pickers behind the arrows, and "Chat Setting"
// reaching the server from the chat details.
#include "share_fixture.h"

#include "models/user_setting.h"
#include "platform/location_picker.h"
#include "platform/object_picker_seams.h"
#include "providers/location_provider.h"
#include "screenshots.h"
#include "blocs/conversation/conversation_view_bloc.h"
#include "helpers/routes.h"
#include "views/screens/conversation/chat_view_detail_screen.h"
#include "views/widgets/object/object_general_info.h"
#include "views/widgets/others/available_time_picker.h"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>

namespace kxtest {
namespace {

using Item = kx::GeneralInfoPlan::Item;

// Most checks work on an ObjectModel built in the test and a form placed over it, and compare the
// fields the form writes with the signals it sends. The last test goes the whole way from the chat
// details to the server.
class ObjectGeneralInfoTest : public ShareFixture {
protected:
    // The location picker, the geocoder and the user settings are shared by the whole process, so
    // what one test installs has to be undone before the next one starts.
    void TearDown() override
    {
        kx::LocationPicker::reset();
        kx::LocationProvider::reset();
        kx::Data::setUserSettings(nullptr);
        ShareFixture::TearDown();
    }
    // Reads the current page right after starting the route, so it relies on the push happening
    // before the route first waits. Returns null if another page is on top or the conversation
    // does not load in time.
    kx::ChatViewDetailScreen *openDetails()
    {
        kx::spawn(kx::Routes::open(navigator, kx::Routes::chatViewDetailRoute(kTeam)));
        auto *screen = qobject_cast<kx::ChatViewDetailScreen *>(navigator->currentPage());
        if (!screen || !waitFor([&] { return screen->bloc()->conversation() != nullptr; })) return nullptr;
        return screen;
    }
    // Joins the titles in order, so a single text comparison covers which items show, what they
    // are called and how they are sorted.
    static QString itemNames(const QList<Item> &items)
    {
        QStringList out;
        for (Item i : items) out << kx::GeneralInfoPlan::title(i);
        return out.join(',');
    }
};

// The plan is asked directly, without a form, so each case is only an object, the tile view flag
// and the expected titles.
TEST_F(ObjectGeneralInfoTest, ItemsFollowTheObjectItsOwnerAndTheAccountSwitches)
{
    // One switch off and one on: an object type that heeds the switches loses Category but keeps
    // Location.
    kx::AccountFunctions categoryOff;
    categoryOff.objectCategory = false;
    categoryOff.objectLocation = true;
    const QString other = QStringLiteral("a1000000-0000-4000-8000-0000000000bb");
    struct Case {
        const char *what;
        QLatin1String type;
        QString owner;
        QString parent;
        QString role;
        bool tileView;
        QString items;
    };
    const QString allSix = QStringLiteral("Visible,Lock,Enable feedback,Location,Category,Time span");
    // Category shows which types heed the switches: it is missing from the three bucket cases and
    // present for the channel, the group chat and the profile. The tile item needs more than its
    // flag, as the channel and the Viewer case set the flag and still do not get it. Visible and
    // Lock are missing for a profile and for a Viewer, while an Editor has them.
    const std::vector<Case> cases = {
        {"channel, whatever the switches", kx::ObjectTypes::Channel, other, kMe, "Viewer", true, allSix},
        {"bucket with Category off", kx::ObjectTypes::Bucket, other, QString(), "", true,
         "Display Tile view,Visible,Lock,Enable feedback,Location,Time span"},
        {"group chat ignores the switches", kx::ObjectTypes::Group, other, QString(), "", false,
         "Visible,Lock,Enable feedback,Location,Category,Time span"},
        {"someone's profile", kx::ObjectTypes::Profile, other, QString(), "", false,
         "Enable feedback,Location,Category,Time span"},
        {"a Viewer of my child object", kx::ObjectTypes::Bucket, other, kMe, "Viewer", true,
         "Enable feedback,Location,Time span"},
        {"an Editor of my child object", kx::ObjectTypes::Bucket, other, kMe, "Editor", false,
         "Visible,Lock,Enable feedback,Location,Time span"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto o = std::make_shared<kx::ObjectModel>(QStringLiteral("e6000000-0000-4000-8000-0000000000c1"), c.owner,
                                                   QString(c.type), c.parent, QString());
        // The constructor is not given a role, so it is set afterwards; without it the Viewer and
        // Editor cases would be the same but for the tile flag.
        o->accessRole = c.role;
        EXPECT_EQ(itemNames(kx::GeneralInfoPlan::visibleItems(*o, c.tileView, categoryOff, kMe, kMe)), c.items);
    }
}

TEST_F(ObjectGeneralInfoTest, SwitchesWriteTheObjectAndOnlyTheTileSwitchSkipsTheChangeReport)
{
    auto o = std::make_shared<kx::ObjectModel>(QStringLiteral("e6000000-0000-4000-8000-0000000000c2"), kBob,
                                               QString(kx::ObjectTypes::Bucket), QString(), QString());
    // Takes the map away on purpose, so that the form has to create it.
    o->extension.reset();
    kx::ObjectGeneralInfo form(o, true);
    // A missing Extension is an empty map before anything is drawn.
    ASSERT_TRUE(o->extension && o->extension->is_object());
    // The two signals are recorded apart, because the point is which of them each switch sends.
    int changes = 0;
    QStringList viewTypes;
    QObject::connect(&form, &kx::ObjectGeneralInfo::changed, [&] { ++changes; });
    QObject::connect(&form, &kx::ObjectGeneralInfo::viewTypeChanged, [&](const QString &id) { viewTypes << id; });
    // click() toggles the box and sends its signals even though the form is never shown.
    auto toggle = [&](Item item) {
        form.row(item)->findChild<QCheckBox *>(QStringLiteral("kxGeneralSwitch"))->click();
    };
    toggle(Item::TileView);
    // The tile switch reports the new view type through its own signal, and the general change
    // count stays at 0.
    EXPECT_EQ(viewTypes, QStringList{QString::fromLatin1(kx::GeneralInfoPlan::kTileViewType)});
    EXPECT_EQ(changes, 0);
    toggle(Item::Visible);
    toggle(Item::Lock);
    toggle(Item::EnableFeedback);
    // One report for each of the three switches. Visible and feedback are stored as 1, but Lock
    // writes a word into the security field.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(o->visible, 1);
    EXPECT_EQ(o->security, QStringLiteral("public"));
    EXPECT_EQ(o->enableFeedback, 1);
}

// The steps build on each other: the change count runs from 0 to 3 over the whole test, with one
// report for each answer accepted, so a step cannot be moved without adjusting the numbers.
TEST_F(ObjectGeneralInfoTest, PickersWriteTheirAnswersAndTheAddressIsFetchedOnOpenWithoutAReport)
{
    auto &places = endpoints().places;
    places = {{QStringLiteral("Allotment 14, Riverside"), 48.5, 11.5}};
    kx::LocationProvider::setGeocoder(
        std::make_shared<kx::WebGeocoder>(QUrl(QStringLiteral("https://%1/geo/").arg(server->hostAndPort()))));
    auto o = std::make_shared<kx::ObjectModel>(QStringLiteral("e6000000-0000-4000-8000-0000000000c3"), kBob,
                                               QString(kx::ObjectTypes::Group), QString(), QString());
    // Coordinates without an address are what make the form look the address up when it opens.
    o->latitude = 48.5;
    o->longitude = 11.5;
    o->categoryID = QStringLiteral("cat-1");
    (*(o->extension = kx::Json::object()))["CategoryTitle"] = "Plants/Trees";
    // Created with the page as its parent, which deletes it later; the test only keeps a
    // reference.
    auto &form = *new kx::ObjectGeneralInfo(o, false, here());
    form.show();
    int changes = 0;
    QObject::connect(&form, &kx::ObjectGeneralInfo::changed, [&] { ++changes; });
    ASSERT_TRUE(waitFor([&] {
        return kx::json::readString(*o->extension, "LocationAddress") == QLatin1String("Allotment 14, Riverside");
    }));
    EXPECT_EQ(changes, 0);

    // The category picker's "none" clears both fields; closing it changes nothing.
    kx::FakeCategoryPicker categories;
    kx::Registry::instance().setCategoryPicker(&categories);
    // No answer has been set on the picker, which stands for closing it. An answer that is set but
    // empty, as below, stands for "none".
    await(form.pickCategory());
    EXPECT_EQ(o->categoryID, QStringLiteral("cat-1"));
    EXPECT_EQ(changes, 0);
    categories.answer = QString();
    await(form.pickCategory());
    // The picker is handed the current category each time. It is "cat-1" twice, because closing
    // the picker the first time left it in place.
    EXPECT_EQ(categories.asked, (QStringList{QStringLiteral("cat-1"), QStringLiteral("cat-1")}));
    EXPECT_TRUE(o->categoryID.isEmpty());
    EXPECT_TRUE(kx::json::readString(*o->extension, "CategoryTitle").isEmpty());
    // Without a title the row has no subtitle label at all, rather than an empty one.
    EXPECT_EQ(form.row(Item::Category)->findChild<QLabel *>(QStringLiteral("kxGeneralSubtitle")), nullptr);
    EXPECT_EQ(changes, 1);

    // A point picked on the map.
    auto picker = std::make_shared<kx::FakeLocationPicker>();
    picker->answer = kx::PickedLocation{1.25, 2.5, QStringLiteral("Gate 2")};
    kx::LocationPicker::setInstance(picker);
    await(form.pickLocation());
    EXPECT_EQ(o->latitude, 1.25);
    EXPECT_EQ(kx::json::readString(*o->extension, "LocationAddress"), QStringLiteral("Gate 2"));
    EXPECT_EQ(changes, 2);

    // Time span switched off: both times 0 and no subtitle.
    o->startTime = kNow;
    o->endTime = kNow + 3600000;
    form.redraw();
    QCoreApplication::processEvents();
    ASSERT_NE(form.row(Item::TimeSpan)->findChild<QLabel *>(QStringLiteral("kxGeneralSubtitle")), nullptr);
    // Started and not awaited, since it finishes only when the dialog opened here has been
    // answered.
    kx::spawn(&form, form.pickTimeSpan());
    kx::AvailableTimePickerWidget *span = nullptr;
    ASSERT_TRUE(waitFor([&] { return dialog() && (span = dialog()->findChild<kx::AvailableTimePickerWidget *>()); }));
    // "Available" switched off answers no times.
    Q_EMIT span->submitRequested(std::nullopt, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return changes == 3; }));
    EXPECT_EQ(o->startTime, 0);
    EXPECT_EQ(o->endTime, 0);
    EXPECT_EQ(form.row(Item::TimeSpan)->findChild<QLabel *>(QStringLiteral("kxGeneralSubtitle")), nullptr);
    // The registry was given the address of a local variable, so it has to be taken out before
    // this function ends.
    kx::Registry::instance().setCategoryPicker(nullptr);
}

// Follows one switch from the form to the server: the click changes the object on the page, and
// the check button then sends it.
TEST_F(ObjectGeneralInfoTest, ChannelSettingFromTheDetailsReachesTheServer)
{
    // The details offer the settings on a channel I manage.
    server->state().objects[kTeam.toStdString()]["ObjectTypeID"] = std::string(kx::ObjectTypes::Channel.data());
    // Loads the object again after its type was changed on the server, so the details open on a
    // channel and not on the type known before.
    await(objects().serverGet(kTeam));
    auto *screen = openDetails();
    ASSERT_NE(screen, nullptr);
    auto *settings = screen->findChild<QToolButton *>(QStringLiteral("kxDetailSettings"));
    // The button exists before it is shown, so finding it is not enough; a click must wait until
    // it is visible.
    ASSERT_TRUE(waitFor([&] { return settings->isVisible(); }));
    QTest::mouseClick(settings, Qt::LeftButton);
    kx::ObjectSetting *page = nullptr;
    ASSERT_TRUE(waitFor([&] { return dialog() && (page = dialog()->findChild<kx::ObjectSetting *>()); }));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("kxSettingTitle"))->text(), QStringLiteral("Channel Setting"));
    screenshotSizesAndThemes(window.get(), QStringLiteral("general-settings"));
    page->form()->row(Item::EnableFeedback)->findChild<QCheckBox *>()->click();
    // Takes the value the click produced instead of assuming one, so the test holds whichever way
    // the switch stood at first.
    const qint64 feedback = page->form()->object()->enableFeedback;
    QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("kxSettingCheck")), Qt::LeftButton);
    ASSERT_TRUE(waitFor(
        [&] { return kx::json::readInt(server->state().objects[kTeam.toStdString()], "EnableFeedback") == feedback; }));
}

} // namespace
} // namespace kxtest
