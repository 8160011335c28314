// Share, publish and save as template: the chooser's answer gives one share
// request (or one template per object), the toasts and the page that follows.
#include "object_action_fixture.h"

using namespace kxtest;
using kx::ActionType;
using kx::ObjectModelPtr;

namespace {

// Key under which the fixture and the server find share requests: the same value counts them,
// returns the last body and sets a refusal.
const char *const kShareGuid = "D987BC93-7671-4847-B178-BBD4FFB1B9EC";
const char *const kCreateGuid = "6DC171BB-0D56-4B83-837D-CE4612C9A094";

// Drives the Share action without a person at the chooser. A test sets the answer first, then
// calls act, and afterwards compares what the server received with the toasts, hooks and routes
// recorded on the client side.
class ShareActionsTest : public ObjectActionFixture {
protected:
    // Handed out by reference, so a test can both read the running server's state and change it,
    // for example to empty the shares or set a refusal.
    kx::testserver::EndpointState &endpoints() { return kx::testserver::endpointState(*server); }

    // The chooser's answer: these destinations and options.
    void answer(QList<ObjectModelPtr> destinations, bool templates = false, bool feed = false)
    {
        // Each call builds new data, so no destination or option is left over from the previous
        // case. The answer then stays in place until the next call replaces it.
        auto data = std::make_shared<kx::ShareDestinationData>();
        data->multiSelect = true;
        data->setSelectedObjects(std::move(destinations));
        data->saveAsTemplate = templates;
        data->publishToMoment = feed;
        sheets.destinations = data;
    }

    // Keeps the order of the array, so comparing the result with a list also checks the order in
    // which ids were sent. An element that is not a string makes get throw.
    static QStringList texts(const Json &list)
    {
        QStringList out;
        for (const Json &j : list) out << QString::fromStdString(j.get<std::string>());
        return out;
    }

    // Requests of the template kinds the server answered.
    qsizetype templateRequests() const
    {
        qsizetype n = 0;
        // Other objects may be created through the same request, so only bodies whose ObjectType
        // contains "TEMPLATE" count. A body without that key yields "" and is passed over.
        for (const auto &r : server->requestsTo(QString::fromLatin1(kCreateGuid)))
            if (r.body.value("ObjectType", "").find("TEMPLATE") != std::string::npos) ++n;
        return n;
    }
};

TEST_F(ShareActionsTest, TheChooserAnswerGivesOneShareTheToastAndThePageThatFollows)
{
    const ObjectModelPtr garden = cached(kGarden);
    const ObjectModelPtr kitchen = cached(kKitchen);
    const ObjectModelPtr team = cached(kTeam);
    const ObjectModelPtr news = cached(kNews);
    const ObjectModelPtr bob = cached(kBob);
    const ObjectModelPtr friends = cached(kFriends);
    // Stops here if an object is missing, since the loop below dereferences them to read their
    // ids.
    ASSERT_TRUE(garden && kitchen && team && news && bob && friends);
    struct Case {
        const char *what;
        QList<ObjectModelPtr> selection;
        QList<ObjectModelPtr> destinations;
        QString route; // the page shown afterwards, "" none
    };
    const Case cases[] = {
        {"one object to a contact opens it", {garden}, {bob}, QStringLiteral("/object_view|ObjectID=") + kGarden},
        {"two chats to a group go home", {team, news}, {friends}, QStringLiteral("/home")},
        {"two buckets stay", {garden, kitchen}, {bob, friends}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The recorders outlive a case, while the checks below compare whole lists, so each case
        // has to start with them empty.
        shown.clear();
        shownRoutes.clear();
        host.hooks.clear();
        // Emptied so that the size afterwards equals this case's destinations alone: 1, 1 and then
        // 2.
        endpoints().shares = Json::array();
        answer(c.destinations);
        act(ActionType::Share, c.selection);
        const Json body = lastBody(kShareGuid);
        QStringList ids, destinations;
        for (const auto &o : c.selection) ids << o->objectID;
        for (const auto &o : c.destinations) destinations << o->objectID;
        EXPECT_EQ(texts(body["ObjectIDs"]), ids);
        EXPECT_EQ(texts(body["DestinationIDs"]), destinations);
        EXPECT_EQ(body["PublishToMoment"], false);
        EXPECT_TRUE(body["PublishObjectInfo"].is_object());
        // The server keeps one share per destination and makes no bucket.
        EXPECT_EQ(endpoints().shares.size(), size_t(c.destinations.size()));
        EXPECT_EQ(shown, QStringList{QStringLiteral("success: Shared success")});
        EXPECT_EQ(host.hooks, (QStringList{QStringLiteral("loading"), QStringLiteral("stop")}));
        if (c.route.isEmpty()) {
            EXPECT_TRUE(shownRoutes.isEmpty());
        } else {
            // The page may open after act has returned. The assertion also guards the access to
            // the first route below.
            ASSERT_TRUE(waitFor([&] { return !shownRoutes.isEmpty(); }));
            // Only the beginning is compared, because a route can carry further arguments after
            // the object's id.
            EXPECT_TRUE(shownRoutes[0].startsWith(c.route)) << shownRoutes[0].toStdString();
        }
        backToList();
    }
    // The chooser was set up for sharing the selection.
    EXPECT_EQ(sheets.asked.first(), QStringLiteral("share|Share"));
    // Read after the loop, so these are the options of the last case. Its two selected objects,
    // garden and kitchen, give the 2 excluded ones; reordering the cases can change that number.
    EXPECT_TRUE(sheets.chooserOptions.multiSelect && sheets.chooserOptions.hideSelf);
    EXPECT_TRUE(sheets.chooserOptions.showSaveAsTemplate && sheets.chooserOptions.showPublishOptions);
    EXPECT_EQ(sheets.chooserOptions.excludedObjects.size(), 2);
}

TEST_F(ShareActionsTest, NothingChosenSendsNothingAndARefusalChangesNoPage)
{
    const ObjectModelPtr garden = cached(kGarden);
    // Two ways of choosing nothing: no answer at all, and an answer that is present but empty.
    // Both must end before the request and before the host's loading hook.
    sheets.destinations = nullptr; // closed
    act(ActionType::Share, {garden});
    answer({}); // no destination, no option
    act(ActionType::Share, {garden});
    EXPECT_EQ(requestCount(kShareGuid), 0);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(host.hooks.isEmpty());

    endpoints().refuse[QString::fromLatin1(kShareGuid)] = QStringLiteral("Sharing is off");
    answer({cached(kBob)});
    act(ActionType::Share, {garden});
    // The whole list can be compared without clearing it, because the two silent attempts above
    // left it empty.
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: Sharing is off")});
    EXPECT_TRUE(shownRoutes.isEmpty());
    EXPECT_TRUE(endpoints().shares.empty());
}

TEST_F(ShareActionsTest, TemplatesAloneOpenTheTemplatesPageAndWithDestinationsTheShareFollows)
{
    const ObjectModelPtr garden = cached(kGarden);
    const ObjectModelPtr team = cached(kTeam);
    const ObjectModelPtr bob = cached(kBob);
    struct Case {
        const char *what;
        ObjectModelPtr object;
        QList<ObjectModelPtr> destinations;
        QString route;
        QStringList toasts;
    };
    const Case cases[] = {
        {"a chat: the first tab",
         team,
         {},
         QStringLiteral("/templates|0"),
         {QStringLiteral("success: Save as Template success")}},
        {"a bucket: the Buckets tab",
         garden,
         {},
         QStringLiteral("/templates|2"),
         {QStringLiteral("success: Save as Template success")}},
        // Both chosen: the templates are made, then the share runs as without them.
        {"with a destination",
         garden,
         {bob},
         QStringLiteral("/object_view|ObjectID=") + kGarden,
         {QStringLiteral("success: Save as Template success"), QStringLiteral("success: Shared success")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        shownRoutes.clear();
        // Requests add up over the cases, so both counts are taken before the action and only the
        // difference is checked.
        const qsizetype templates = templateRequests();
        const qsizetype shares = requestCount(kShareGuid);
        answer(c.destinations, true);
        act(ActionType::Share, {c.object});
        EXPECT_EQ(templateRequests(), templates + 1);
        EXPECT_EQ(requestCount(kShareGuid), shares + (c.destinations.isEmpty() ? 0 : 1));
        // The order matters: with a destination, the template's toast has to come before the
        // share's.
        EXPECT_EQ(shown, c.toasts);
        ASSERT_TRUE(waitFor([&] { return !shownRoutes.isEmpty(); }));
        EXPECT_TRUE(shownRoutes[0].startsWith(c.route)) << shownRoutes[0].toStdString();
        backToList();
    }

    // The second template refused: the first stays, nothing is shared.
    endpoints().refuseTemplateAt = endpoints().templatesMade + 2;
    shown.clear();
    shownRoutes.clear();
    const qsizetype shares = requestCount(kShareGuid);
    answer({bob}, true);
    // The refusal is set relative to the templates already made, so the loop above does not
    // disturb it: garden is number +1 and passes, kitchen is number +2 and fails. Only the error
    // is shown, with no success toast for garden.
    act(ActionType::Share, {garden, cached(kKitchen)});
    EXPECT_EQ(shown, QStringList{QStringLiteral("error: Template limit reached")});
    EXPECT_EQ(requestCount(kShareGuid), shares);
    EXPECT_TRUE(shownRoutes.isEmpty());
}

TEST_F(ShareActionsTest, PublishingGoesThroughThePublishPageAndOpensTheNewBucketInItsPlace)
{
    const ObjectModelPtr garden = cached(kGarden);
    // No destination, but the feed option is on. That alone is enough to go on, unlike the
    // entirely empty answer, which sends nothing.
    answer({}, false, true);
    // Plays the person's edit on the publish page. The new name must turn up in the request's
    // PublishObjectInfo below.
    sheets.publishEdit = [](ObjectModelPtr &bucket, ObjectModelPtr &) { bucket->name = QStringLiteral("Trip"); };
    act(ActionType::Share, {garden});
    EXPECT_EQ(sheets.asked.last(), QStringLiteral("publish|New Bucket"));
    const Json body = lastBody(kShareGuid);
    EXPECT_EQ(body["PublishToMoment"], true);
    EXPECT_EQ(body["PublishObjectInfo"]["Name"], "Trip");
    // The host's loading state is not used: the page shows its own.
    EXPECT_TRUE(host.hooks.isEmpty());
    ASSERT_TRUE(waitFor([&] { return !shownRoutes.isEmpty(); }));
    EXPECT_TRUE(shownRoutes[0].startsWith(QStringLiteral("/object_view|ObjectID=")));
    // Cuts the id out of the route: "/object_view|ObjectID=abc,X=1" gives "abc,X=1" after the
    // first cut and "abc" after the second. The id must belong to an object the server really
    // holds.
    const QString made = shownRoutes[0].section(QStringLiteral("ObjectID="), 1).section(QLatin1Char(','), 0, 0);
    EXPECT_TRUE(kx::testserver::util::findObject(server->state(), made));
    EXPECT_TRUE(waitFor([&] { return !sheets.publishPage; }));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char(' ')).toStdString();
}

} // namespace
