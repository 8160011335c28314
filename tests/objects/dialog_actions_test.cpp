// Screen and dialog actions: the picker or read-only view by rights, the
// setters through the cache (rolled back on refusal), copy into both
// clipboards, the edit and feeds pages.
#include "object_action_fixture.h"

#include "blocs/conversation/conversation_view_bloc.h"
#include "models/category_search_hierarchy.h"
#include "models/conversation_model.h"
#include "models/qr_code_data.h"
#include "services/conversation_service.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace kxtest;
using kx::ActionType;
using kx::ObjectModelPtr;

namespace {

// These identifiers select an endpoint of the test server: the tests use them to count requests,
// to read the last request body and to make the server refuse a call.
const char *const kSetLocationGuid = "7E2CD7F0-450A-4466-9D56-75D88F919A5F";
const char *const kSetCategoryGuid = "C94440E4-6A1C-4AD5-BE64-775C93389A3A";
const char *const kSetTimeGuid = "E9F30FB1-6E14-479B-8796-712BC2046A83";

class DialogActionsTest : public ObjectActionFixture {
protected:
    void SetUp() override
    {
        ObjectActionFixture::SetUp();
        garden = cached(kGarden);
        bobShop = cached(kBobShop);
        // A fatal failure in SetUp() keeps the test body from running, so the tests may use both
        // pointers without a null check.
        ASSERT_TRUE(garden && bobShop);
        // Two levels are needed because the category picker answers with the leaf's ID alone,
        // while the request carries the titles of the whole path, here Plants/Roses.
        kx::CategorySearchHierarchyEntity leaf;
        leaf.categoryID = QStringLiteral("cat-roses");
        leaf.categoryTitle = QStringLiteral("Roses");
        kx::CategorySearchHierarchyEntity top;
        top.categoryID = QStringLiteral("cat-plants");
        top.categoryTitle = QStringLiteral("Plants");
        top.categories = std::vector<kx::CategorySearchHierarchyEntity>{leaf};
        kx::Data::searchCategories() = {top};
    }

    void TearDown() override
    {
        // The category tree and the paste panel are reached through static accessors, so they
        // would carry over into the next test. Both are put away before the base fixture takes
        // down its own parts.
        kx::Data::searchCategories().clear();
        if (kx::DialogCopyPaste *panel = kx::DialogCopyPaste::current()) panel->dismiss();
        ObjectActionFixture::TearDown();
    }

    kx::testserver::EndpointState &endpoints() { return kx::testserver::endpointState(*server); }

    ObjectModelPtr garden;
    ObjectModelPtr bobShop;
};

TEST_F(DialogActionsTest, LocationOpensThePickerForTheOwnerAndTheReadOnlyMapForAVisitor)
{
    // A visitor sees the place and nothing is asked of the server.
    act(ActionType::Location, {bobShop});
    EXPECT_EQ(sheets.asked, QStringList{QStringLiteral("location|1.5,2.5")});
    EXPECT_EQ(location->opened, 0);

    // An engaged picked value is an answer, even at 0,0 with no address, which is how switching
    // the place off arrives. An empty optional means the picker was closed without an answer, so
    // the expected coordinates of that case are not read.
    struct Case {
        const char *what;
        std::optional<kx::PickedLocation> picked;
        double latitude, longitude;
        QString address;
    };
    // The order matters: the garden first gets 10.25, 20.5, then loses it again, so the zeros
    // prove a change. It also leaves the garden without a place for the last case, whose picker
    // options are checked after the loop.
    const Case cases[] = {
        {"a new place", kx::PickedLocation{10.25, 20.5, QStringLiteral("Market square")}, 10.25, 20.5,
         QStringLiteral("Market square")},
        {"switched off", kx::PickedLocation{0, 0, QString()}, 0, 0, QString()},
        {"closed", std::nullopt, 0, 0, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host.hooks.clear();
        location->answer = c.picked;
        // Requests add up over the cases, so each case compares with the count taken just before
        // its action.
        const qsizetype before = requestCount(kSetLocationGuid);
        act(ActionType::Location, {garden});
        EXPECT_EQ(location->lastOptions.title, QStringLiteral("Location"));
        EXPECT_TRUE(location->lastOptions.showSwitch);
        // Closing the picker must leave no trace: no request and no refresh of the host.
        if (!c.picked) {
            EXPECT_EQ(requestCount(kSetLocationGuid), before);
            EXPECT_TRUE(host.hooks.isEmpty());
            continue;
        }
        EXPECT_EQ(requestCount(kSetLocationGuid), before + 1);
        EXPECT_EQ(objects().get(kGarden)->latitude, c.latitude);
        EXPECT_EQ(objects().get(kGarden)->longitude, c.longitude);
        EXPECT_EQ(host.hooks, QStringList{QStringLiteral("Refresh:") + kGarden});
    }
    // The object has no place now: the switch starts off.
    EXPECT_TRUE(location->lastOptions.switchedOff);

    // A refusal puts the place back and says why.
    endpoints().refuse[QString::fromLatin1(kSetLocationGuid)] = QStringLiteral("Read only");
    location->answer = kx::PickedLocation{5, 6, QStringLiteral("Elsewhere")};
    host.hooks.clear();
    act(ActionType::Location, {garden});
    // The refused place was 5, 6, so latitude 0 is the value from before the action. The host gets
    // no Refresh either, as the hooks were cleared just before.
    EXPECT_EQ(objects().get(kGarden)->latitude, 0);
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: Read only")});
    EXPECT_TRUE(host.hooks.isEmpty());
}

TEST_F(DialogActionsTest, CategoryAndAvailableTimeStoreThePickedValueAndClearWhenSwitchedOff)
{
    // The answer has three forms: an ID to store, an empty string to clear the category, and no
    // value when the picker is closed.
    categories.answer = QStringLiteral("cat-roses");
    act(ActionType::Category, {garden});
    // The picker is opened with the category the object has at that moment, so the first entry is
    // the old one.
    EXPECT_EQ(categories.asked, QStringList{QStringLiteral("cat-old")});
    EXPECT_EQ(objects().get(kGarden)->categoryID, QStringLiteral("cat-roses"));
    EXPECT_EQ(lastBody(kSetCategoryGuid)["Extension"]["CategoryTitle"], "Plants/Roses");

    categories.answer = QString(); // the switch turned off
    act(ActionType::Category, {garden});
    EXPECT_EQ(objects().get(kGarden)->categoryID, QString());
    categories.answer = std::nullopt; // closed
    act(ActionType::Category, {garden});
    // Three actions gave two requests, one for the pick and one for clearing. Closing sent
    // nothing.
    EXPECT_EQ(requestCount(kSetCategoryGuid), 2);

    // The span's two ends are optional on their own. Both set stores 1000 to 5000, and both empty,
    // further down, removes the span.
    sheets.timeSpan = std::make_pair(std::optional<qint64>(1000), std::optional<qint64>(5000));
    act(ActionType::AvailableTime, {garden});
    // The sheet gets the span the garden had before this action, 100 to 200, not the one just
    // picked.
    EXPECT_EQ(sheets.asked.last(), QStringLiteral("time|100-200"));
    EXPECT_EQ(objects().get(kGarden)->startTime, 1000);
    EXPECT_EQ(objects().get(kGarden)->endTime, 5000);
    sheets.timeSpan = std::make_pair(std::optional<qint64>(), std::optional<qint64>());
    act(ActionType::AvailableTime, {garden});
    // Switched off: no span, sent as null.
    EXPECT_EQ(objects().get(kGarden)->startTime, 0);
    // No time is 0 in the cached object but null in the request, so the two forms have to be
    // checked separately.
    EXPECT_TRUE(lastBody(kSetTimeGuid)["StartTime"].is_null());
    EXPECT_TRUE(lastBody(kSetTimeGuid)["EndTime"].is_null());
    // Two category changes and two time changes make four refreshes. The closed picker adds none.
    EXPECT_EQ(host.hooks.count(QStringLiteral("Refresh:") + kGarden), 4);

    // A visitor's pickers open read-only and store nothing.
    categories.answer = QStringLiteral("cat-roses");
    // The category picker still has an answer ready here, so the unchanged request count shows
    // that a visitor's pick is dropped and not just missing.
    act(ActionType::Category, {bobShop});
    act(ActionType::AvailableTime, {bobShop});
    EXPECT_EQ(categories.readOnly.last(), true);
    EXPECT_TRUE(sheets.asked.last().endsWith(QStringLiteral("|ro")));
    EXPECT_EQ(requestCount(kSetCategoryGuid), 2);
    EXPECT_EQ(requestCount(kSetTimeGuid), 2);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char(' ')).toStdString();
}

TEST_F(DialogActionsTest, TheServerLetsEditorsSetAndRefusesOtherVisitors)
{
    // The rights test only gates the screens: the server decides.
    const auto refused = await(objects().setLocation(bobShop, 3, 4, QString()));
    // The service is called directly, past the screen's rights check, so the refusal comes from
    // the server. The cached shop must then show its own latitude of 1.5 and not the 3 that was
    // asked for.
    EXPECT_TRUE(refused.failed());
    EXPECT_EQ(objects().get(kBobShop)->latitude, 1.5);

    // An accepted Editor entry for me on the shop is the one thing that changes between the two
    // calls, so the same request now goes through.
    endpoints().accessEntries.push_back(
        Json{{"ObjectID", kx::ss(kBobShop)}, {"AccessorID", kx::ss(kMe)}, {"Role", "Editor"}, {"Status", "Accepted"}});
    const auto set = await(objects().setLocation(bobShop, 3, 4, QString()));
    EXPECT_FALSE(set.failed());
    // This reads the server's own state, so the cached copy cannot satisfy it.
    EXPECT_EQ(kx::testserver::util::findObject(server->state(), kBobShop)->value("Latitude", 0.0), 3.0);
}

TEST_F(DialogActionsTest, CopyFillsBothClipboardsAndOpensThePastePanelWhereTheHostWantsIt)
{
    // Two objects are passed to the action, and the third argument picks the one that counts:
    // link, text and value must be the garden's although the shop comes first in the list.
    const QString link = kx::QrCodeData::getQrCodeShareLink(kGarden, garden->objectTypeID);
    // The case without a panel goes first, because a panel opened by the other case could still be
    // current and spoil the null check. The one left open at the end is dismissed in TearDown().
    for (bool panel : {false, true}) {
        SCOPED_TRACE(panel ? "an object list" : "a chat");
        kx::Data::clipboardData().clear();
        host.pastePanel = panel;
        act(ActionType::Copy, {bobShop, garden}, garden);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
        const kx::ClipboardDataInfo &clip = kx::Data::clipboardData();
        EXPECT_EQ(clip.type, QStringLiteral("Object"));
        EXPECT_EQ(clip.text, link);
        // std::get throws when the variant holds another type, so the type is asserted first.
        ASSERT_TRUE(std::holds_alternative<ObjectModelPtr>(clip.value));
        EXPECT_EQ(std::get<ObjectModelPtr>(clip.value)->objectID, kGarden);
        EXPECT_EQ(kx::DialogCopyPaste::current() != nullptr, panel);
    }
}

TEST_F(DialogActionsTest, TheHostsDecideWhetherACopyOffersThePastePanel)
{
    // The conversation details fill the clipboards only; a holder without
    // state of its own (a list's) offers the panel too.
    kx::ConversationViewBloc details;
    await(details.swipeAction(page, ActionType::Copy, {garden}, garden));
    // This has to be checked before the second bloc runs, since that one opens a panel.
    EXPECT_EQ(kx::DialogCopyPaste::current(), nullptr);
    EXPECT_EQ(kx::Data::clipboardData().type, QStringLiteral("Object"));
    kx::ObjectActionBloc list;
    await(list.swipeAction(page, ActionType::Copy, {garden}, garden));
    EXPECT_NE(kx::DialogCopyPaste::current(), nullptr);
}

TEST_F(DialogActionsTest, EditOpensTheChannelDetailsForItsManagersAndTheEditPageOtherwise)
{
    const ObjectModelPtr news = cached(kNews); // my channel
    act(ActionType::Edit, {news});
    ASSERT_TRUE(waitFor([&] { return !shownRoutes.isEmpty(); }));
    EXPECT_TRUE(shownRoutes[0].startsWith(QStringLiteral("group_view|ConversationID=") + kNews));
    // The edits below expect no route to be shown, so the one opened for my own channel has to be
    // left behind first.
    backToList();

    // Someone else's channel where I am a plain member; and a bucket.
    auto channel = std::make_shared<kx::ObjectModel>(QStringLiteral("b3000000-0000-4000-8000-0000000000c1"), kBob,
                                                     QString(kx::ObjectTypes::Channel), QString(), QString());
    act(ActionType::Edit, {channel});
    act(ActionType::Edit, {garden});
    // Pending events run first, so a page wrongly pushed by either edit would have a chance to
    // show up before the check for none.
    QCoreApplication::processEvents();
    // The list is compared whole: the two edits come in call order, and the edit of my own channel
    // left no entry.
    EXPECT_EQ(sheets.asked,
              (QStringList{QStringLiteral("edit|") + channel->objectID, QStringLiteral("edit|") + kGarden}));
    EXPECT_TRUE(shownRoutes.isEmpty());

    act(ActionType::UserMoments, {garden, bobShop}, bobShop);
    // The garden is in the list too, but the shop is the third argument, so the feeds opened are
    // those of Bob.
    EXPECT_EQ(sheets.asked.last(), QStringLiteral("moments|") + kBob);
    act(ActionType::Reactions, {garden});
    EXPECT_EQ(eventScreens.opened, QStringList{QStringLiteral("reaction|") + kGarden + QStringLiteral("|0")});
    // Each change the screen reports reaches the host's hook as Reactions.
    ASSERT_TRUE(eventScreens.reactionsChanged);
    // The hooks are cleared so that just the reports count. Two reports for the same object must
    // give two entries and not be merged into one.
    host.hooks.clear();
    eventScreens.reactionsChanged(garden);
    eventScreens.reactionsChanged(garden);
    EXPECT_EQ(host.hooks,
              (QStringList{QStringLiteral("Reactions:") + kGarden, QStringLiteral("Reactions:") + kGarden}));
}

} // namespace
