// The response action editor and the tunnel chooser against the stand-in
// server: templates and receivers chosen in the real share chooser, and the
// web resources list with its fallback to the last list of the run.
#include "form_fixture.h"

#include "models/data.h"
#include "views/widgets/form/response_action.h"
#include "views/widgets/form/tunnel_dropdown.h"

#include <QComboBox>
#include <QToolButton>

namespace {

using kx::Json;
using kx::ResponseActionTypeData;

// Each fixture puts a widget into the form window's host layout, drives it by clicks or signals,
// and compares what it shows with the data behind it. The editor tests read the caller's
// ResponseActionData together with the changed signal, so an edit that reaches just one of them is
// noticed. The dropdown tests set the server's answer or queue a fault before placing the widget,
// since placing it waits until loading has ended. The last test checks entry matching and parsing
// as plain functions, without a window.
const QString kWebResourcesGuid = QStringLiteral("9C791332-8A5E-4D9C-B7B0-6A677ED64639");

class ResponseActionTest : public kxtest::FormFixture {
public:
    // A second call points reports at the new editor, while the earlier one stays in the layout
    // and can still write lastReport and lastOpen.
    kx::ResponseAction *placeEditor(kx::ResponseActionData *data, bool open = false, bool showOpen = false)
    {
        auto *editor = new kx::ResponseAction(data, open, showOpen);
        host->layout()->addWidget(editor);
        reports = std::make_unique<QSignalSpy>(editor, &kx::ResponseAction::changed);
        // The list is turned into JSON while the signal is delivered, so later edits to the data
        // do not alter lastReport.
        QObject::connect(editor, &kx::ResponseAction::changed, editor, [this](const kx::ResponseActionData &d, bool o) {
            lastReport = d.toJson();
            lastOpen = o;
        });
        QCoreApplication::processEvents();
        return editor;
    }
    // Opens the chooser by `button`, ticks `names` and confirms.
    void choose(QToolButton *button, const QStringList &names)
    {
        // A failed ASSERT in this helper leaves choose() alone, not the calling test, which then
        // runs on to its own checks.
        QTest::mouseClick(button, Qt::LeftButton);
        kx::ObjectShareScreen *chooser = nullptr;
        ASSERT_TRUE(waitFor([&] { return (chooser = kxtest::openChooser(window.get())) != nullptr; }));
        for (const QString &name : names) ASSERT_TRUE(kxtest::tapChooserRow(chooser, name)) << name.toStdString();
        kxtest::confirmChooser(chooser);
        // Waiting for the chooser to go keeps a following choose() from finding the old one and
        // ticking rows in it.
        ASSERT_TRUE(waitFor([&] { return kxtest::openChooser(window.get()) == nullptr; }));
        QCoreApplication::processEvents();
    }
    static QToolButton *cardButton(kx::ResponseAction *editor, int card, const char *name)
    {
        return editor->card(card)->findChild<QToolButton *>(QLatin1String(name));
    }

    std::unique_ptr<QSignalSpy> reports;
    Json lastReport;
    bool lastOpen = false;
};

TEST_F(ResponseActionTest, TheSameTemplateTwiceLeavesOneActionAndTheGivenListIsChangedInPlace)
{
    kx::ResponseActionData given;
    auto *editor = placeEditor(&given);
    EXPECT_EQ(editor->cardCount(), 0);
    choose(editor->addButton(), {QStringLiteral("Weekly note")});
    choose(editor->addButton(), {QStringLiteral("Weekly note")});
    ASSERT_EQ(given.size(), 1);
    EXPECT_EQ(given.actions[0].actionTypeID, QString(ResponseActionTypeData::kPostToConversation));
    EXPECT_EQ(given.actions[0].conversationID, kxtest::kShareTemplate);
    EXPECT_EQ(editor->cardCount(), 1);
    // Both choices emit changed, even though the second one leaves the list at a single action.
    EXPECT_EQ(reports->size(), 2);
    EXPECT_EQ(lastReport, given.toJson());
}

TEST_F(ResponseActionTest, AReceiverAppliesToEveryActionOfThePairAndShowsUnderTheCard)
{
    kx::ResponseActionData given;
    given.add(QString(ResponseActionTypeData::kPostToConversation), kxtest::kShareTemplate);
    // A second copy of the pair, as an older client may have written it.
    given.actions.append(given.actions[0]);
    // Actions 0 and 1 now share type and conversation, while action 2 shares just the type.
    // Matching by type alone would therefore wrongly reach action 2 in the checks below.
    given.add(QString(ResponseActionTypeData::kPostToConversation), kxtest::kTeam);
    auto *editor = placeEditor(&given);
    ASSERT_EQ(editor->cardCount(), 3);
    choose(cardButton(editor, 0, "kxResponseReceiver"), {QStringLiteral("Bob")});
    EXPECT_EQ(given.actions[0].receiverID.value_or(QString()), kxtest::kBob);
    EXPECT_EQ(given.actions[1].receiverID.value_or(QString()), kxtest::kBob);
    EXPECT_FALSE(given.actions[2].receiverID.has_value());
    ASSERT_EQ(editor->cardCount(), 3);
    EXPECT_NE(editor->card(0)->findChild<kx::ObjectListTile *>(), nullptr);
    EXPECT_EQ(editor->card(2)->findChild<kx::ObjectListTile *>(), nullptr);

    // A receiver that is not cached shows nothing, and the bin removes the pair.
    given.actions[2].receiverID = QStringLiteral("f0000000-0000-4000-8000-00000000dead");
    // The receiver was written straight into the list, so the editor has to be given the data
    // again to rebuild its cards from it.
    editor->setData(&given);
    EXPECT_EQ(editor->card(2)->findChild<kx::ObjectListTile *>(), nullptr);
    QTest::mouseClick(cardButton(editor, 0, "kxResponseDelete"), Qt::LeftButton);
    // One click on card 0 takes the list from three actions to one, because the duplicate at index
    // 1 goes with it.
    ASSERT_EQ(given.size(), 1);
    EXPECT_EQ(given.actions[0].conversationID, kxtest::kTeam);
}

TEST_F(ResponseActionTest, AnEditorWithoutDataReportsItsOwnListAndTheOpenFlag)
{
    // With null data the editor works on a list of its own, which the test sees through the
    // signal.
    auto *editor = placeEditor(nullptr, false, true);
    ASSERT_NE(editor->openRow(), nullptr);
    QTest::mouseClick(editor->openRow(), Qt::LeftButton);
    ASSERT_EQ(reports->size(), 1);
    EXPECT_TRUE(lastOpen);
    // Toggling the option reports the untouched list too, and an empty list is written as an empty
    // array, not as null.
    EXPECT_EQ(lastReport, Json::array());
    choose(editor->addButton(), {QStringLiteral("Weekly note")});
    ASSERT_EQ(lastReport.size(), 1u);
    EXPECT_TRUE(lastOpen);
    // Closing the chooser without a choice changes nothing.
    QTest::mouseClick(editor->addButton(), Qt::LeftButton);
    kx::ObjectShareScreen *chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = kxtest::openChooser(window.get())) != nullptr; }));
    chooser->back();
    ASSERT_TRUE(waitFor([&] { return kxtest::openChooser(window.get()) == nullptr; }));
    // The two reports are the toggle and the template choice; going back adds none.
    EXPECT_EQ(reports->size(), 2);
    // The form editors hide the option.
    EXPECT_EQ(placeEditor(nullptr)->openRow(), nullptr);
}

class TunnelDropdownTest : public kxtest::FormFixture {
public:
    void SetUp() override
    {
        FormFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        // The last received list is static and outlives a test. Without this reset, the fallback
        // test could find a list left by an earlier one.
        kx::Data::resources() = Json::object();
    }
    kx::TunnelDropdown *placeDropdown(const QString &address)
    {
        auto *dropdown = new kx::TunnelDropdown(address, QStringLiteral("Tunnel"));
        host->layout()->addWidget(dropdown);
        // This runs before any events are processed, so it shows that the dropdown is loading from
        // construction on.
        EXPECT_TRUE(dropdown->isLoading());
        EXPECT_TRUE(waitFor([&] { return !dropdown->isLoading(); }));
        QCoreApplication::processEvents();
        return dropdown;
    }
    void serveResources(const Json &list) { endpoints().webResources = list; }
};

TEST_F(TunnelDropdownTest, EntriesFromTheServerWithNullForMissingKeysAndChoosingReportsTheEntry)
{
    serveResources(Json::parse(R"([
        {"Url": "https://a.example/", "Title": "Alpha", "ResourceObject": {"ObjectID": "o-1"}},
        "not a map",
        {"Title": "No address"},
        {"Url": "https://c.example/"}
    ])"));
    auto *dropdown = placeDropdown(QStringLiteral("https://c.example/"));
    // The bare string is skipped, so server items 0, 2 and 3 become entries 0, 1 and 2.
    ASSERT_EQ(dropdown->entries().size(), 3);
    EXPECT_EQ(dropdown->entries()[0], (kx::TunnelUrl{"https://a.example/", "Alpha", QStringLiteral("o-1")}));
    // A missing Url or Title becomes the text "null", while a missing object id stays empty.
    EXPECT_EQ(dropdown->entries()[1], (kx::TunnelUrl{"null", "No address", std::nullopt}));
    EXPECT_EQ(dropdown->entries()[2], (kx::TunnelUrl{"https://c.example/", "null", std::nullopt}));
    EXPECT_TRUE(dropdown->combo()->isVisible());
    EXPECT_EQ(dropdown->combo()->currentIndex(), 2);
    EXPECT_EQ(dropdown->combo()->placeholderText(), QStringLiteral("Tunnel"));

    QSignalSpy changed(dropdown, &kx::TunnelDropdown::changed);
    // Emitting activated does not move the combo box by itself, so index 0 below shows that the
    // dropdown handled the choice.
    dropdown->combo()->activated(0);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0], (QList<QVariant>{"https://a.example/", "Alpha", "o-1"}));
    EXPECT_EQ(dropdown->combo()->currentIndex(), 0);

    // A new address from the holder is not asked for again.
    const auto asked = server->requestsTo(kWebResourcesGuid).size();
    dropdown->setAddress(QStringLiteral("https://gone.example/"));
    QCoreApplication::processEvents();
    // No entry has this address, and the title Alpha from the earlier choice must not be used to
    // find one.
    EXPECT_EQ(dropdown->combo()->currentIndex(), -1);
    EXPECT_EQ(server->requestsTo(kWebResourcesGuid).size(), asked);
}

TEST_F(TunnelDropdownTest, AFailedRequestShowsTheRunsLastListOrNothingAtAll)
{
    // Nothing received before: the chooser hides itself.
    server->addFault(kx::testserver::TestServer::Fault::httpStatus(500));
    auto *first = placeDropdown(QString());
    EXPECT_TRUE(first->entries().isEmpty());
    EXPECT_FALSE(first->isVisible());

    serveResources(Json::parse(R"([{"Url": "https://a.example/", "Title": "Alpha"}])"));
    placeDropdown(QString());
    server->addFault(kx::testserver::TestServer::Fault::httpStatus(500));
    auto *third = placeDropdown(QStringLiteral("https://a.example/"));
    // This request failed, so the entry comes from the answer the second dropdown received.
    ASSERT_EQ(third->entries().size(), 1);
    EXPECT_TRUE(third->combo()->isVisible());
    EXPECT_EQ(third->combo()->currentIndex(), 0);
    // Three dropdowns make three requests: a failure is not retried, and a remembered list does
    // not replace asking.
    EXPECT_EQ(server->requestsTo(kWebResourcesGuid).size(), 3);
}

// The entry shown: by Url first, by Title only when the selection has one.
TEST(TunnelPlanTest, ShownEntry)
{
    const QList<kx::TunnelUrl> entries = {
        {"https://a/", "", std::nullopt},
        {"https://b/", "Bee", std::nullopt},
        {"https://c/", "", std::nullopt},
    };
    struct Case {
        kx::TunnelUrl selection;
        int shown;
    } cases[] = {
        {{"https://c/", "", std::nullopt}, 2},  // an empty Title does not pick the first untitled entry
        {{"https://x/", "", std::nullopt}, -1}, // nor any other
        {{"https://x/", "Bee", std::nullopt}, 1},
        {{"https://b/", "", std::nullopt}, 1},
        {{"https://a/", "Bee", std::nullopt}, 0}, // the Url wins over the Title
        {{"", "", std::nullopt}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kx::TunnelPlan::shownIndex(entries, c.selection), c.shown)
            << c.selection.url.toStdString() << " / " << c.selection.title.toStdString();
    // An ObjectID that is a number makes the whole list empty, rather than giving an entry without
    // an id.
    EXPECT_TRUE(
        kx::TunnelPlan::entriesFrom(Json::parse(R"([{"Url": "u", "ResourceObject": {"ObjectID": 5}}])")).isEmpty());
}

} // namespace
