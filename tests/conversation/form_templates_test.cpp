// Form templates: which messages the list shows and what the create and
// edit screens send.
#include "conversation_fixture.h"

#include "models/form/form_data.h"
#include "views/screens/form/form_builder.h"
#include "models/message_model.h"
#include "views/screens/templates/form_template_screens.h"
#include "views/screens/templates/form_templates.h"

#include "blocs/chat/chat_bloc.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "platform/json_input.h"
#include "share_chooser.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/others/choice_check.h"
#include "views/widgets/others/refresh_loading.h"
#include "views/widgets/slidable/slide_me.h"

#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace kxtest;

namespace {

kx::MessageModelPtr formTemplateMessage(const char *id, const char *body, const char *name,
                                        const char *type = "457d1d4f-c982-4caf-bcc4-4b435860efa3")
{
    Json m = Json::object();
    m["MessageID"] = id;
    m["ConversationID"] = "c1";
    m["Body"] = body;
    m["TypeID"] = type;
    m["BodyType"] = type;
    if (name) m["FormName"] = name;
    m["FormItems"] = Json::array();
    m["Extra"] = "kept";
    return kx::MessageModel::fromJson(m);
}

class FormTemplateScreensTest : public ConversationFixture {};

TEST_F(FormTemplateScreensTest, EditResendsTheStoredMapWithTheContainerOverlaid)
{
    // The stored message has "Extra", which no form field covers, and lacks a submit label.
    // Together they show which parts of the result come from the stored map and which from the
    // form container laid over it.
    auto message = formTemplateMessage("m9", "Form", "Old name");
    kx::EditFormScreen screen(message);
    EXPECT_EQ(screen.nameField()->text(), QStringLiteral("Old name"));
    // Blanks on both sides check the trimming: "  New name " has to arrive as "New name".
    screen.nameField()->setText(QStringLiteral("  New name "));
    const Json map = screen.editedMap();
    EXPECT_EQ(map["MessageID"], "m9");
    EXPECT_EQ(map["ConversationID"], "c1");
    EXPECT_EQ(map["Extra"], "kept");
    EXPECT_EQ(map["FormName"], "New name");
    EXPECT_EQ(map["Body"], "Form");
    EXPECT_EQ(map["TypeID"], "457d1d4f-c982-4caf-bcc4-4b435860efa3");
    // The stored message has no label, so "Submit" can come only from the container laid over it.
    EXPECT_EQ(map["FormSubmitButtonLabel"], "Submit");
    // Tested with contains() because the map is const: reading a missing key through operator[] on
    // a const Json is undefined, while contains() also catches a key with an empty value.
    EXPECT_FALSE(map.contains("AuthToken"));
}

TEST_F(FormTemplateScreensTest, CreateBuildsAFormMessageWithTheTrimmedName)
{
    kx::CreateFormScreen screen;
    screen.nameField()->setText(QStringLiteral(" Survey "));
    // Nothing but the name was entered, so body, type and the "FormItems" key are what the screen
    // supplies by itself.
    const Json map = screen.templateMap();
    EXPECT_EQ(map["FormName"], "Survey");
    EXPECT_EQ(map["Body"], "Form");
    EXPECT_EQ(map["TypeID"], "457d1d4f-c982-4caf-bcc4-4b435860efa3");
    EXPECT_TRUE(map.contains("FormItems"));
}

} // namespace

// --- the list against the stand-in server ------------------------------------------------

namespace kxtest {
namespace {

const QString kFormListUser = QStringLiteral("3b0e6f52-7c1d-4a8e-9f21-5d6a0c4b8e91");
const char *const kFormListLookup = "69AF9286-2DDE-4971-BA52-4AFD5C4E5BA6";

// A template as the form-template user keeps it: one text box.
Json formListTemplate(const QString &name)
{
    kx::FormContainerData container;
    // "Send" differs from the "Submit" that a container fills in by itself, so a test can tell
    // that the template's own label travelled with it.
    container.formSubmitButtonLabel = QStringLiteral("Send");
    container.formItems.append(std::make_shared<kx::FormItemData>(kx::FormItemData::create(kx::FormTypes::TextBox)));
    Json form = container.toJson();
    form["Type"] = "Chat";
    form["TypeID"] = "457d1d4f-c982-4caf-bcc4-4b435860efa3";
    form["Body"] = "Form";
    // An empty name leaves the key out instead of storing an empty string. Such a template has
    // just its body, "Form", to be listed by.
    if (!name.isEmpty()) form["FormName"] = kx::ss(name);
    return form;
}

// Runs the template list against a server whose form-template user is known to both sides. The
// receiver id and the cached conversation id are static, so they outlive a test and have to be put
// back by hand.
class FormTemplatesTest : public ConversationFixture {
protected:
    void SetUp() override
    {
        ConversationFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this check
        // the lines below would go on with a fixture that is half built.
        if (HasFatalFailure()) return;
        // Starts without a known conversation, so the first list of a test has to look it up. An
        // id left by an earlier test would make the lookup count wrong.
        kx::Data::formTemplateConversationId().reset();
        receiverBefore = kx::Config::formTemplateReceiverId;
        kx::Config::formTemplateReceiverId = kFormListUser;
        server->state().addUser(kx::testserver::User(kFormListUser, QStringLiteral("Forms")));
        // Has to be the same id as the configured receiver and the user added above, since the
        // lookup goes out with that ReceiverID. All three are set before the client connects.
        endpoints().formTemplateUser = kFormListUser;
        ASSERT_TRUE(connectAndWait());
    }
    void TearDown() override
    {
        // The copy test ends with this panel still open. It is reached through a static accessor,
        // so it is dismissed while the base fixture still stands.
        if (kx::DialogCopyPaste *panel = kx::DialogCopyPaste::current()) panel->dismiss();
        kx::Config::formTemplateReceiverId = receiverBefore;
        kx::Data::formTemplateConversationId().reset();
        ConversationFixture::TearDown();
    }
    // Oldest first, as the server lists them.
    void seed(const QStringList &names)
    {
        Json forms = Json::array();
        for (const QString &name : names) forms.push_back(formListTemplate(name));
        // Replaces the templates instead of adding to them, so one call gives the full set.
        // Seeding "Keep me", "Drop me" makes the list show "Drop me" first, because the list runs
        // newest first.
        endpoints().formTemplates = forms;
    }
    kx::FormTemplates *show()
    {
        auto *list = new kx::FormTemplates;
        kx::spawn(navigator->push(list, kx::RouteSettings{QStringLiteral("form_templates"), {}}));
        // Handles the events that are already queued. The rows come with the server's answer, so
        // callers still have to wait for them.
        QCoreApplication::processEvents();
        return list;
    }
    static QStringList names(const kx::FormTemplates *list)
    {
        QStringList out;
        for (const auto &m : list->messages()) out << kx::formTemplateName(*m);
        return out;
    }
    // Lookups of the conversation by the form-template user alone.
    qsizetype lookups() const
    {
        qsizetype n = 0;
        // A lookup is told from other requests to the same address by its fields: it names the
        // form-template user as receiver and has no conversation id. The ids are compared without
        // regard to case.
        for (const auto &r : server->requestsTo(QString::fromLatin1(kFormListLookup)))
            if (kx::json::readString(r.body, "ReceiverID").compare(kFormListUser, Qt::CaseInsensitive) == 0
                && kx::json::readString(r.body, "ConversationID").isEmpty())
                ++n;
        return n;
    }
    // A real click on one action of a row's pane.
    static void tapRowAction(kx::SlideMe *row, kx::SlidePane pane, const kx::IconData &icon)
    {
        // A fatal assertion here ends just this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_NE(row, nullptr);
        const auto &actions = pane == kx::SlidePane::Start ? row->startActions() : row->endActions();
        // The position in the pane's whole action list, which is also what a visible cell carries
        // in its action field. It stays -1 when no action has the icon, and the assertion below
        // then fails.
        int index = -1;
        for (int i = 0; i < int(actions.size()); ++i)
            if (actions[size_t(i)].icon == icon) index = i;
        ASSERT_GE(index, 0);
        row->open(pane);
        // The opened pane gets its pending events before the cells are read, since the click point
        // is taken from their rectangles.
        QCoreApplication::processEvents();
        for (const kx::SlideCell &cell : row->visibleCells())
            if (cell.action == index) {
                // The cells are areas of the row and not widgets, so the click goes to the row
                // itself at the centre of the cell.
                QTest::mouseClick(row, Qt::LeftButton, {}, cell.rect.center().toPoint());
                QCoreApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "the action's cell is not shown";
    }
    // The chat frames the client sent with this body, as maps.
    QList<Json> sentChats(const QString &body) const
    {
        QList<Json> out;
        for (const auto &f : server->wsFrames()) {
            // With exceptions switched off, text that is not JSON gives a discarded value.
            // is_object() is false for it, so the frame is skipped instead of ending the test.
            const Json m = Json::parse(f.text.toStdString(), nullptr, false);
            if (m.is_object() && kx::json::readString(m, "Type") == QLatin1String("Chat")
                && kx::json::readString(m, "Body") == body)
                out << m;
        }
        return out;
    }

    // The names of the templates the server holds in a conversation.
    QStringList serverNames(const QString &conversationId)
    {
        QStringList out;
        // The server keys conversations by lower-case id, hence toLower(). Entries without
        // "FormName" are passed over, which leaves out the notice and also templates that have no
        // name.
        for (const Json &m : server->state().messages[kx::ss(conversationId.toLower())])
            if (m.contains("FormName")) out << kx::json::readString(m, "FormName");
        return out;
    }

    // The receiver id found at SetUp, put back in TearDown.
    QString receiverBefore;
};

TEST_F(FormTemplatesTest, OnlyTheFirstListLooksTheConversationUp)
{
    // One template with a name and one without. The second is newer, so it has to come first in
    // the list.
    seed({QStringLiteral("My form"), QString()});
    auto *first = show();
    ASSERT_TRUE(waitFor([&] { return first->messages().size() == 2; }));
    // Newest first, the notice left out, a template without a name by its body.
    EXPECT_EQ(names(first), (QStringList{"Form", "My form"}));
    EXPECT_EQ(lookups(), 1);
    ASSERT_TRUE(kx::Data::formTemplateConversationId().has_value());
    const QString known = *kx::Data::formTemplateConversationId();
    EXPECT_FALSE(known.isEmpty());
    // The first list is closed, so the second one is a new object that can know the conversation
    // just through the id kept in kx::Data.
    navigator->pop();
    QCoreApplication::processEvents();

    auto *second = show();
    ASSERT_TRUE(waitFor([&] { return second->messages().size() == 2; }));
    // Still 1: the second list has its messages by now and did so without another lookup.
    EXPECT_EQ(lookups(), 1);
    EXPECT_EQ(second->chat()->conversationID(), known);
}

TEST_F(FormTemplatesTest, SharingSendsAFormToAPersonAndToAChat)
{
    seed({QStringLiteral("My form")});
    // The chooser row tapped below is found by the name "Bob", so the contact list gets a user of
    // that name before the list opens.
    auto bob = kx::ObjectModel::empty(kBob);
    bob->name = QStringLiteral("Bob");
    bob->objectTypeID = QString(kx::ObjectTypes::User);
    kx::Data::setContactList({bob});
    auto *list = show();
    ASSERT_TRUE(waitFor([&] { return list->rows().size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(tapRowAction(list->rows().first(), kx::SlidePane::Start, kx::IconsOutlined::share));
    kx::ObjectShareScreen *chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = openChooser(window.get())) != nullptr; }));
    auto *title = chooser->findChild<QLabel *>(QStringLiteral("kxShareTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Share"));
    ASSERT_TRUE(tapChooserRow(chooser, QStringLiteral("Bob")));
    ASSERT_TRUE(tapChooserRow(chooser, QStringLiteral("Team")));
    confirmChooser(chooser);
    EXPECT_TRUE(waitFor([&] { return lastToast() == QStringLiteral("Shared success"); }));

    // One copy each, in the order chosen: a person by ReceiverID, a chat by ConversationID.
    QList<Json> sent;
    // The assignment inside the condition keeps the frames of the last poll, so the checks below
    // read the same two frames that ended the wait. A third copy seen by then would keep the size
    // from matching.
    ASSERT_TRUE(waitFor([&] { return (sent = sentChats(QStringLiteral("Form"))).size() == 2; }));
    EXPECT_EQ(kx::json::readString(sent[0], "ReceiverID").toLower(), QString(kBob).toLower());
    EXPECT_TRUE(kx::json::readString(sent[0], "ConversationID").isEmpty());
    EXPECT_EQ(kx::json::readString(sent[1], "ConversationID").toLower(), QString(kTeam).toLower());
    EXPECT_TRUE(kx::json::readString(sent[1], "ReceiverID").isEmpty());
    for (const Json &m : sent) {
        EXPECT_EQ(m["TypeID"], "457d1d4f-c982-4caf-bcc4-4b435860efa3");
        // The seeded template is called "My form", yet the shared copy goes out without that name.
        // Its items and its button label do go along.
        EXPECT_FALSE(m.contains("FormName"));
        ASSERT_TRUE(m["FormItems"].is_array());
        EXPECT_EQ(m["FormItems"].size(), 1u);
        EXPECT_EQ(m["FormSubmitButtonLabel"], "Send");
    }
    // Both reached their chats on the server.
    ASSERT_TRUE(waitFor([&] {
        // Indexing a conversation the server does not hold yet gives a null value, and back() on
        // an empty array is undefined. Both are ruled out before the last message is read.
        const Json &team = server->state().messages[kx::ss(QString(kTeam).toLower())];
        return team.is_array() && !team.empty() && kx::json::readString(team.back(), "Body") == QLatin1String("Form");
    }));
    // The list is not left loading.
    EXPECT_FALSE(list->refreshLoading()->isLoading());
    EXPECT_EQ(list->rows().size(), 1);
}

TEST_F(FormTemplatesTest, SharingWithNobodyChosenSendsNothing)
{
    seed({QStringLiteral("My form")});
    auto *list = show();
    ASSERT_TRUE(waitFor([&] { return list->rows().size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(tapRowAction(list->rows().first(), kx::SlidePane::Start, kx::IconsOutlined::share));
    kx::ObjectShareScreen *chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = openChooser(window.get())) != nullptr; }));
    QTest::mouseClick(chooser->findChild<QToolButton *>(QStringLiteral("kxShareBack")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return openChooser(window.get()) == nullptr; }));
    // That nothing was sent cannot be waited for, so whatever the closed chooser left in the queue
    // is run first and the frames are checked after it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sentChats(QStringLiteral("Form")).isEmpty());
    EXPECT_NE(toastText(), QStringLiteral("Shared success"));
}

TEST_F(FormTemplatesTest, EditSendsWhatTheItemsPageSaved)
{
    seed({QStringLiteral("My form")});
    auto *list = show();
    ASSERT_TRUE(waitFor([&] { return list->rows().size() == 1; }));
    const kx::MessageModelPtr stored = list->messages().first();
    // Taken before the edit, to pick out the resent template among the frames further down.
    const QString id = stored->messageID;
    const auto click = [](QWidget *w) {
        ASSERT_NE(w, nullptr);
        // The click lands a third of the way across and halfway down: a widget of 300 by 48 is
        // clicked at (100, 24).
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 3, w->height() / 2));
        QCoreApplication::processEvents();
    };
    // The page a person sees: the one under the window's centre.
    const auto top = [&]<typename Page>(Page **page) {
        return waitFor([&] {
            *page = nullptr;
            for (QWidget *w = window->childAt(window->rect().center()); w && !*page; w = w->parentWidget())
                *page = qobject_cast<Page *>(w);
            return *page != nullptr;
        });
    };

    // "Edit form" is a dialog over the window; the builder's pages open above it.
    ASSERT_NO_FATAL_FAILURE(tapRowAction(list->rows().first(), kx::SlidePane::Start, kx::IconsOutlined::edit));
    kx::EditFormScreen *edit = nullptr;
    ASSERT_TRUE(top(&edit));

    // Items: a Switch added after the text box, the page saved.
    ASSERT_NO_FATAL_FAILURE(click(edit->settings()->itemsRow()));
    kx::FormContainerConfig *items = nullptr;
    ASSERT_TRUE(top(&items));
    // The one card is the text box that formListTemplate() puts into a template.
    ASSERT_EQ(items->cardCount(), 1);
    ASSERT_NO_FATAL_FAILURE(click(items->addButton()));
    kx::FormItemsSelection *add = nullptr;
    ASSERT_TRUE(top(&add));
    ASSERT_NO_FATAL_FAILURE(click(add->row(6))); // Switch
    ASSERT_NO_FATAL_FAILURE(click(add->checkAction()));
    kx::FormContainerConfig *back = nullptr;
    ASSERT_TRUE(top(&back));
    // The same page object is back on top, so the new item joined the cards it already held.
    ASSERT_EQ(back, items);
    ASSERT_EQ(items->cardCount(), 2);
    ASSERT_NO_FATAL_FAILURE(click(items->checkAction()));
    kx::EditFormScreen *again = nullptr;
    ASSERT_TRUE(top(&again));
    ASSERT_EQ(again, edit);
    // Saving the items page changes the container in the edit screen's settings. This is checked
    // before the template itself is sent, to tell a failure of the pages from a failure of the
    // sending.
    ASSERT_EQ(edit->settings()->container()->formItems.size(), 2);

    ASSERT_NO_FATAL_FAILURE(click(edit->findChild<QToolButton *>(QStringLiteral("kxFormTemplateCheck"))));
    Json sent;
    ASSERT_TRUE(waitFor([&] {
        for (const auto &f : server->wsFrames()) {
            const Json m = Json::parse(f.text.toStdString(), nullptr, false);
            // Asking for "FormName" as well as the id skips frames that merely refer to the
            // message. The variable starts as null, so the wait ends once a matching frame has
            // been stored in it.
            if (m.is_object() && kx::json::readString(m, "MessageID") == id && m.contains("FormName")) sent = m;
        }
        return sent.is_object();
    }));
    ASSERT_TRUE(sent["FormItems"].is_array());
    ASSERT_EQ(sent["FormItems"].size(), 2u);
    // The new item follows the existing one: index 0 stays the text box and index 1 is the Switch.
    EXPECT_EQ(kx::json::readString(sent["FormItems"][1], "FormTypeID"), QString(kx::FormTypes::Switch));
    EXPECT_EQ(sent["FormName"], "My form");
}

TEST_F(FormTemplatesTest, CopyPutsTheTemplateOnTheAppClipboard)
{
    seed({QStringLiteral("My form")});
    auto *list = show();
    ASSERT_TRUE(waitFor([&] { return list->rows().size() == 1; }));
    const kx::MessageModelPtr shown = list->messages().first();
    ASSERT_NO_FATAL_FAILURE(tapRowAction(list->rows().first(), kx::SlidePane::Start, kx::IconsOutlined::copy_all));
    const kx::ClipboardDataInfo &clip = kx::Data::clipboardData();
    EXPECT_EQ(clip.type, QStringLiteral("Message"));
    // Checked first, because std::get throws when the variant holds another type.
    ASSERT_TRUE(std::holds_alternative<kx::MessageModelPtr>(clip.value));
    EXPECT_EQ(std::get<kx::MessageModelPtr>(clip.value)->messageID, shown->messageID);
    ASSERT_NE(kx::DialogCopyPaste::current(), nullptr);
    EXPECT_TRUE(kx::DialogCopyPaste::current()->isVisible());
}

TEST_F(FormTemplatesTest, DeleteRemovesTheRowAtOnceAndTellsTheServer)
{
    seed({QStringLiteral("Keep me"), QStringLiteral("Drop me")});
    auto *list = show();
    ASSERT_TRUE(waitFor([&] { return list->rows().size() == 2; }));
    // Kept from before the deletion, since its id and conversation are still needed once the row
    // is gone.
    const kx::MessageModelPtr dropped = list->messages().first();
    ASSERT_EQ(kx::formTemplateName(*dropped), QStringLiteral("Drop me"));
    // Templates are the user's own: made by them in this conversation.
    for (Json &m : server->state().messages[kx::ss(dropped->conversationID.toLower())])
        m["SenderID"] = kx::ss(QString(kMe));

    // "No" keeps it.
    ASSERT_NO_FATAL_FAILURE(tapRowAction(list->rows().first(), kx::SlidePane::End, kx::IconsOutlined::delete_outline));
    ASSERT_TRUE(answerDialog(false));
    QCoreApplication::processEvents();
    // Both rows are still there and in the same order, so opening the question alone removes
    // nothing.
    EXPECT_EQ(names(list), (QStringList{"Drop me", "Keep me"}));

    ASSERT_NO_FATAL_FAILURE(tapRowAction(list->rows().first(), kx::SlidePane::End, kx::IconsOutlined::delete_outline));
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return names(list) == QStringList{"Keep me"}; }));
    // The client event goes out for that message in its conversation.
    const auto told = [&] {
        for (const auto &f : server->wsFrames()) {
            const Json m = Json::parse(f.text.toStdString(), nullptr, false);
            // The first delete_message frame decides. If it names another message or conversation,
            // the condition stays false and the wait runs out.
            if (m.is_object() && kx::json::readString(m, "Event") == QLatin1String("delete_message"))
                return kx::json::readString(m, "DeleteMessageID") == dropped->messageID
                       && kx::json::readString(m, "ConversationID") == dropped->conversationID;
        }
        return false;
    };
    EXPECT_TRUE(waitFor(told));
    // The user's own template goes from the server's copy of the conversation too.
    EXPECT_TRUE(waitFor([&] { return serverNames(dropped->conversationID) == QStringList{"Keep me"}; }));
}

TEST_F(FormTemplatesTest, APullLoadsTheConversationAgain)
{
    seed({QStringLiteral("First")});
    auto *list = show();
    ASSERT_TRUE(waitFor([&] { return list->rows().size() == 1; }));
    // Another device of the user made a template meanwhile.
    Json &stored = server->state().messages[kx::ss(list->chat()->conversationID().toLower())];
    // A copy and not a reference: the changes below would otherwise rewrite "First" itself.
    Json made = stored.back();
    made["MessageID"] = "f0000000-0000-4000-8000-0000000000aa";
    made["UUID"] = "f0000000-0000-4000-8000-0000000000ab";
    made["FormName"] = "Second";
    // A larger time makes the copy the newer one, so it has to appear above "First" after the
    // reload.
    made["UnixTime"] = made["UnixTime"].get<qint64>() + 1000;
    stored.push_back(made);

    QTest::mouseClick(list->refreshLoading()->refreshButton(), Qt::LeftButton);
    // The refreshing state is expected right after the click, before the server's answer has been
    // waited for.
    EXPECT_TRUE(list->refreshLoading()->isRefreshing());
    advance(2);
    ASSERT_TRUE(waitFor([&] { return list->messages().size() == 2; }));
    EXPECT_EQ(names(list), (QStringList{"Second", "First"}));
    EXPECT_TRUE(waitFor([&] { return !list->refreshLoading()->isRefreshing(); }));
}

TEST_F(FormTemplatesTest, TheFirstShowScrollsToTheOldestAndLoadsMoreThere)
{
    QStringList made;
    // The number is padded to two digits, from "Form 01" for the oldest to "Form 60" for the
    // newest.
    for (int i = 1; i <= 60; ++i) made << QStringLiteral("Form %1").arg(i, 2, 10, QLatin1Char('0'));
    seed(made);
    auto *list = show();
    // Only the first page is loaded at this point, and it starts with the newest template, "Form
    // 60".
    ASSERT_TRUE(waitFor([&] { return list->rows().size() == kx::ChatBloc::kPageSize; }));
    EXPECT_EQ(names(list).first(), QStringLiteral("Form 60"));
    QPropertyAnimation *toEnd = list->scrollToEndAnimation();
    ASSERT_TRUE(waitFor([&] { return toEnd->state() == QAbstractAnimation::Running; }));
    EXPECT_EQ(toEnd->duration(), 1000);
    // The animation's last step: the list's end.
    toEnd->setCurrentTime(toEnd->duration());
    ASSERT_TRUE(waitFor([&] { return list->messages().size() == 60; }));
    EXPECT_EQ(names(list).last(), QStringLiteral("Form 01"));
}

TEST_F(FormTemplatesTest, NoticesAreHiddenAndTheNameFilterIgnoresCase)
{
    // Given newest first, and the rows are expected in the same order. The third message has
    // another type, which is what marks it as a notice here.
    const std::vector<kx::MessageModelPtr> messages{
        formTemplateMessage("m3", "Form", "My form"),
        formTemplateMessage("m2", "Plain body", nullptr),
        formTemplateMessage("m1", "Conversation created", nullptr, "28639c8d-0e09-4a43-9dde-c604d4648871"),
    };
    const auto ids = [](const QList<kx::MessageModelPtr> &rows) {
        QStringList out;
        for (const auto &m : rows) out << m->messageID;
        return out;
    };
    EXPECT_EQ(ids(kx::formTemplateRows(messages, QString())), (QStringList{"m3", "m2"}));
    // "FOR" finds "My form" despite the case, while "Plain body" does not contain it.
    EXPECT_EQ(ids(kx::formTemplateRows(messages, QStringLiteral("FOR"))), (QStringList{"m3"}));
    // A template without "FormName" goes by its body.
    EXPECT_EQ(ids(kx::formTemplateRows(messages, QStringLiteral("plain"))), (QStringList{"m2"}));
    EXPECT_EQ(kx::formTemplateName(*messages[1]), QStringLiteral("Plain body"));
}

} // namespace
} // namespace kxtest
