// The share destination screen with real clicks against the stand-in
// server: tabs and counts, the filter, texts and files sent to each chosen
// destination, the publish to the feed with its delivery option, the page
// after sending, failed uploads, and its screenshots.
#include "share_intent_fixture.h"

#include "models/message_model.h"
#include "views/lists/object_list_model.h"
#include "views/screens/share/object_publish_setting.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/collapsing_header.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/outside_tap_unfocus.h"
#include "screenshots.h"
#include "views/window_frame.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>
#include <QToolButton>

using namespace kx;
using namespace kxtest;

namespace {

class ReceiveShareIntentScreenTest : public ShareIntentFixture {
protected:
    void SetUp() override
    {
        ShareIntentFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is checked here
        // before the navigator and the window are used.
        if (HasFatalFailure()) return;
        // The screen in the window's frame, as the app shows it.
        WindowFrame::install(navigator);
        // A fixed size gives the tests known geometry, and processing events lets the layout
        // settle before the first click.
        window->resize(1280, 800);
        QCoreApplication::processEvents();
    }

    ReceiveShareIntentScreen *openText(const QString &text)
    {
        receiver.shareText(text);
        return shareScreen();
    }
    ReceiveShareIntentScreen *openFiles(const QStringList &files)
    {
        receiver.shareMedia(files);
        return shareScreen();
    }
    static QStringList tabTexts(ReceiveShareIntentScreen *screen)
    {
        QStringList out;
        for (int i = 0; i < screen->tabBar()->count(); ++i) out << screen->tabBar()->tabText(i);
        return out;
    }
    // Reads the model and not the view, so it also works for tabs that are not shown and rows that
    // have no widget yet.
    static QStringList rowNames(ReceiveShareIntentScreen *screen, int tab)
    {
        QStringList out;
        ObjectListModel *model = screen->list(tab)->model();
        for (int r = 0; r < model->rowCount(); ++r) out << model->objectAt(r)->name;
        return out;
    }
    // Ticks the check box of `id`'s row on the shown tab.
    void tick(ReceiveShareIntentScreen *screen, const QString &id)
    {
        // The same object can have a row on several tabs, so only a visible box counts. The result
        // of the wait is not used, because the assertion below reports a missing box together with
        // its id.
        QCheckBox *box = nullptr;
        waitFor([&] {
            for (auto *b : screen->findChildren<QCheckBox *>(QStringLiteral("kxShareIntentSelect")))
                if (b->isVisible() && b->property("objectId").toString() == id) box = b;
            return box != nullptr;
        });
        ASSERT_NE(box, nullptr) << id.toStdString();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    }
    // Clears the field first, so the new text replaces the old one, and an empty text simply
    // removes the filter.
    void typeFilter(ReceiveShareIntentScreen *screen, const QString &text)
    {
        auto *field = screen->filterField()->findChild<QLineEdit *>();
        ASSERT_NE(field, nullptr);
        field->clear();
        QTest::keyClicks(field, text);
        QCoreApplication::processEvents();
    }
    void check(ReceiveShareIntentScreen *screen)
    {
        // A click on a disabled button does nothing, so the button must be enabled first.
        ASSERT_TRUE(waitFor([&] { return screen->checkButton()->isEnabled(); }));
        QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
    }
    bool routeIs(const QString &name)
    {
        return waitFor([&] { return top() && top()->name() == name; });
    }
    // One notch of the mouse wheel over `target` (positive: up, away from the user).
    static void wheel(QWidget *target, int notches)
    {
        // Qt counts 120 units of angle for one wheel notch. The pixel delta is empty and there is
        // no scroll phase, as with an ordinary mouse wheel.
        const QPointF at = QRectF(target->rect()).center();
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
        QCoreApplication::processEvents();
    }
    // Whether `w` shows below the header's bar (not folded under it).
    static bool belowBar(ReceiveShareIntentScreen *screen, QWidget *w)
    {
        // The position is taken in the header's coordinates, so w has to be inside the header.
        // With a bar of 56 pixels, a row whose top is at 56 counts as showing and one at 55 as
        // folded away.
        const QPoint top = w->mapTo(screen->header(), QPoint(0, 0));
        return w->isVisible() && top.y() >= screen->header()->plan().minExtent;
    }
    static QString textOf(const Json &m, const char *key)
    {
        // A missing key, a null and a value that is not a string all read as an empty string. A
        // test that must tell these apart has to look at the JSON itself.
        const auto it = m.find(key);
        return it != m.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
    }
    static QStringList fileNames(const Json &m)
    {
        QStringList out;
        // A message without files gives an empty list.
        for (const Json &f : m.value("Files", Json::array())) out << qs(f.value("FileName", ""));
        return out;
    }
};

} // namespace

// Unlike a fixed total, a count in a tab here follows the filter. User groups are the exception
// and keep both their rows and their count.
TEST_F(ReceiveShareIntentScreenTest, TabsCountTheDestinationsAndTheFilterNarrowsContactsAndChats)
{
    auto *screen = openText(QStringLiteral("Tomatoes are ripe"));
    ASSERT_NE(screen, nullptr);
    // Checks the model's signals and indexes during each filter change below, and aborts on the
    // first inconsistency.
    QAbstractItemModelTester tester(screen->list(0)->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(tabTexts(screen), (QStringList{"All", "Contacts (2)", "Groups (2)", "Group Chats (1)", "Channels (1)"}));
    // "All" holds no user group; chats newest first.
    EXPECT_EQ(rowNames(screen, 0), (QStringList{"Bob", "Carol", "Garden news", "Team"}));
    EXPECT_EQ(rowNames(screen, 2), (QStringList{"Allotment team", "Neighbours"}));

    typeFilter(screen, QStringLiteral("gard"));
    // "gard" is found only in "Garden news", so the contacts and group chats drop to 0 and the
    // channel stays at 1.
    EXPECT_EQ(tabTexts(screen), (QStringList{"All", "Contacts (0)", "Groups (2)", "Group Chats (0)", "Channels (1)"}));
    EXPECT_EQ(rowNames(screen, 0), QStringList{"Garden news"});
    EXPECT_EQ(rowNames(screen, 2), (QStringList{"Allotment team", "Neighbours"}));

    // No contact and no chat: the empty text, though user groups exist.
    typeFilter(screen, QStringLiteral("zzz"));
    EXPECT_TRUE(screen->emptyLabel()->isVisible());
    EXPECT_EQ(screen->emptyLabel()->text(), QStringLiteral("No results for \"zzz\""));
    // Removing the text must also hide the empty label again.
    typeFilter(screen, QString());
    EXPECT_FALSE(screen->emptyLabel()->isVisible());
}

// Covers the rules for the header's height without a window, so a wrong number shows up here apart
// from any layout or timing.
TEST(CollapsingHeaderPlanTest, ScrollsCloseAndOpenTheHeader)
{
    // The header is 56 high when closed to its bar and 320 when fully open.
    const CollapsingHeaderPlan plan{56, 320};
    // extent is the height before the move, delta the scroll distance (positive is down) and value
    // where the list stands after it. Without dragging, the header jumps to one end. While
    // dragging it follows: 320 - 100 = 220, and 100 - 400 is held at 56. Reaching value 0 opens it
    // fully, so a drag of -30 from 56 gives 320 and not 86.
    struct Case {
        const char *what;
        int extent, delta, value;
        bool dragging;
        int expected;
    } cases[] = {
        {"a wheel down closes it", 320, 120, 120, false, 56},
        {"a wheel up opens it wherever the list stands", 56, -120, 900, false, 320},
        {"back at the top it is open", 56, -30, 0, true, 320},
        {"a drag down follows", 320, 100, 100, true, 220},
        {"a drag up follows", 100, -30, 500, true, 130},
        {"a long drag stops at the bar", 100, 400, 500, true, 56},
        {"a long drag up stops fully open", 300, -400, 500, true, 320},
        {"no move keeps it", 200, 0, 50, false, 200},
    };
    for (const Case &c : cases) EXPECT_EQ(plan.scrolled(c.extent, c.delta, c.value, c.dragging), c.expected) << c.what;
    // On release the direction of the last move decides: down closes, up opens, and no direction
    // leaves the height at 200.
    EXPECT_EQ(plan.released(200, 1), 56);
    EXPECT_EQ(plan.released(200, -1), 320);
    EXPECT_EQ(plan.released(200, 0), 200);
}

// Follows one header through wheel, scroll bar, slider drag and a list that cannot scroll. Each
// part starts from the state that the previous one left or sets its own.
TEST_F(ReceiveShareIntentScreenTest, TheHeaderFoldsUnderItsBarAsAListScrolls)
{
    // Enough neighbours for the list to scroll under a closed header.
    Json &contacts = server->state().lists[kMe.toStdString()]["CONTACT_LIST"];
    for (int i = 0; i < 12; ++i) {
        // The number is padded to two digits, so all twelve ids keep the same length: 3 becomes
        // 03.
        const QString id = QStringLiteral("e7000000-0000-4000-8000-0000000000%1").arg(i, 2, 10, QLatin1Char('0'));
        // A neighbour needs three entries on the server: the user, its object and its id in my
        // contact list.
        server->state().addUser(kx::testserver::User(id, QStringLiteral("Neighbour %1").arg(i)));
        serverObject(id, QString(ObjectTypes::User), QStringLiteral("Neighbour %1").arg(i), id);
        contacts.push_back(id.toStdString());
    }
    // The contacts were added after SetUp, so the list is loaded again before the screen opens.
    await(objects().getLazyContactList(false, true));
    window->resize(800, 600);
    auto *screen = openText(QStringLiteral("Tomatoes are ripe"));
    ASSERT_NE(screen, nullptr);
    CollapsingHeader *header = screen->header();
    // The scroll range is known only after the rows are laid out. Without a range the wheel could
    // not move the list.
    ASSERT_TRUE(waitFor([&] { return screen->list(0)->view()->verticalScrollBar()->maximum() > 0; }))
        << "the list of all destinations should scroll in a small window";
    EXPECT_EQ(header->height(), 320);
    EXPECT_TRUE(belowBar(screen, screen->publishFeedRow()));
    EXPECT_TRUE(belowBar(screen, screen->filterField()));
    auto *sharing = header->findChild<QLabel *>(QStringLiteral("kxShareIntentSharing"));
    ASSERT_NE(sharing, nullptr);

    // A wheel down over the list: the header closes to its bar, "Sharing" stays.
    QAbstractItemView *view = screen->list(0)->view();
    // Remembered before the header folds, to show later that the tabs moved up with it.
    const int tabsTop = screen->tabBar()->mapTo(screen, QPoint(0, 0)).y();
    wheel(view->viewport(), -1);
    ASSERT_TRUE(waitFor([&] { return header->isClosed(); }));
    EXPECT_EQ(header->height(), 56);
    EXPECT_TRUE(sharing->isVisible());
    // The label's lower edge must lie within the bar, as being visible alone would not show that
    // it still fits there.
    EXPECT_LE(sharing->mapTo(header, QPoint(0, 0)).y() + sharing->height(), 56);
    EXPECT_FALSE(belowBar(screen, screen->publishFeedRow()));
    // The tabs move with the next layout pass, which may come after the header reports itself
    // closed.
    ASSERT_TRUE(waitFor([&] { return screen->tabBar()->mapTo(screen, QPoint(0, 0)).y() < tabsTop; }));

    // A move up opens it at once, though the list is not at its top.
    QScrollBar *scroll = view->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    ASSERT_TRUE(header->isClosed());
    // The value must be above 1, so that one step up still leaves the list away from its top.
    // Otherwise the rule that opens the header at the top could make the check pass.
    ASSERT_GT(scroll->value(), 1) << scroll->maximum() << " rows " << view->model()->rowCount() << " viewport "
                                  << view->viewport()->height() << " window " << window->height();
    scroll->setValue(scroll->value() - 1);
    EXPECT_GT(scroll->value(), 0);
    EXPECT_TRUE(header->isOpen());
    EXPECT_TRUE(belowBar(screen, screen->filterField()));

    // A dragged slider: the header follows, then settles by the last direction.
    scroll->setValue(0);
    // Opening the header changes the room for the list and with it the scroll range. The range
    // must hold position 30, or the slider would be stopped earlier and the height below would
    // differ.
    ASSERT_TRUE(waitFor([&] { return scroll->maximum() >= 40; }));
    // A slider held down counts as a drag, so the header shrinks by the distance moved: 320 - 30 =
    // 290.
    scroll->setSliderDown(true);
    scroll->setSliderPosition(30);
    EXPECT_EQ(header->height(), 320 - 30);
    // The last move was down, so letting go closes the header the rest of the way.
    scroll->setSliderDown(false);
    EXPECT_TRUE(header->isClosed());

    // A wheel over the header itself scrolls the list it stands over.
    scroll->setValue(0);
    ASSERT_TRUE(header->isOpen());
    wheel(header, -1);
    EXPECT_GT(scroll->value(), 0);
    EXPECT_TRUE(header->isClosed());

    // A list too short to scroll: a wheel up over it still opens the header.
    header->setExtent(320);
    typeFilter(screen, QStringLiteral("Bob"));
    ASSERT_EQ(rowNames(screen, 0), QStringList{"Bob"});
    // Closed directly, since this list cannot scroll it shut. The wheel moves no scroll bar
    // either, so the header has to react to the wheel itself.
    header->setExtent(56);
    wheel(view->viewport(), 1);
    EXPECT_TRUE(header->isOpen());
}

TEST_F(ReceiveShareIntentScreenTest, APressOutsideTheFilterTakesItsFocusAway)
{
    auto *screen = openText(QStringLiteral("Tomatoes are ripe"));
    ASSERT_NE(screen, nullptr);
    // A widget has the keyboard focus only while its window is active, so the window is activated
    // before the focus checks.
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    auto *field = screen->filterField()->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    // Gives the field its focus back before each press outside and tells whether that worked.
    // Without it, a later check could pass because the focus was already gone.
    const auto focusIn = [&] {
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        return waitFor([&] { return field->hasFocus(); });
    };
    // Pressing the field, or inside it again, keeps the focus there.
    ASSERT_TRUE(focusIn());
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(2, field->height() / 2));
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("Bo"));
    EXPECT_EQ(field->text(), QStringLiteral("Bo"));

    // Presses on parts that take no focus of their own: the shared text, the
    // header's title, the empty text.
    auto *sharing = screen->findChild<QLabel *>(QStringLiteral("kxShareIntentSharing"));
    ASSERT_NE(sharing, nullptr);
    // The label is cast so that both entries of the list have the same type.
    for (QWidget *outside : {screen->previewStrip(), static_cast<QWidget *>(sharing)}) {
        ASSERT_TRUE(focusIn());
        QTest::mouseClick(outside, Qt::LeftButton, {}, QPoint(4, outside->height() / 2));
        EXPECT_FALSE(field->hasFocus()) << outside->objectName().toStdString();
        // Keys no longer reach the field.
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClicks(focused ? focused : window.get(), QStringLiteral("x"));
        EXPECT_EQ(field->text(), QStringLiteral("Bo"));
    }
    typeFilter(screen, QStringLiteral("zzz"));
    ASSERT_TRUE(screen->emptyLabel()->isVisible());
    // The text is still "zzz", so the empty label stays in place to be pressed.
    ASSERT_TRUE(focusIn());
    QTest::mouseClick(screen->emptyLabel(), Qt::LeftButton, {}, screen->emptyLabel()->rect().center());
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("zzz"));
    // The static check tells a text field, which keeps the focus when pressed, from a plain label.
    EXPECT_TRUE(OutsideTapUnfocus::isField(field));
    EXPECT_FALSE(OutsideTapUnfocus::isField(screen->emptyLabel()));
}

TEST_F(ReceiveShareIntentScreenTest, WithoutUserGroupsThereAreFourTabs)
{
    // Leaves just the two people in the contact list. Without user groups their tab is gone
    // altogether and not shown as "Groups (0)".
    server->state().lists[kMe.toStdString()]["CONTACT_LIST"] = Json{kBob.toStdString(), kCarol.toStdString()};
    await(objects().getLazyContactList(false, true));
    auto *screen = openText(QStringLiteral("hello"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(tabTexts(screen), (QStringList{"All", "Contacts (2)", "Group Chats (1)", "Channels (1)"}));
}

TEST_F(ReceiveShareIntentScreenTest, ATextGoesToEachDestinationByItsAddress)
{
    auto *screen = openText(QStringLiteral("Tomatoes are ripe"));
    ASSERT_NE(screen, nullptr);
    tick(screen, kBob);
    tick(screen, kTeam);
    // Makes sure both ticks arrived before sending, so a missed click is not mistaken for a lost
    // message.
    ASSERT_EQ(screen->data().selectedObjects().size(), 2);
    check(screen);
    ASSERT_TRUE(waitSent(2));
    const QList<Json> sent = sentMessages();
    // Messages go out in the order of ticking. A contact is addressed by ReceiverID with no
    // conversation, a group chat by its ConversationID.
    EXPECT_EQ(textOf(sent[0], "ReceiverID"), kBob);
    EXPECT_EQ(textOf(sent[0], "ConversationID"), QString());
    EXPECT_EQ(textOf(sent[1], "ConversationID"), kTeam);
    for (const Json &m : sent) EXPECT_EQ(textOf(m, "Body"), QStringLiteral("Tomatoes are ripe"));
    // Two destinations: home.
    EXPECT_TRUE(routeIs(QStringLiteral("/home")));
    // The share screen must be off the stack too, not just covered by the home page.
    EXPECT_EQ(stack(), QStringList{QStringLiteral("/home")});
}

TEST_F(ReceiveShareIntentScreenTest, OneContactOpensItsCachedChatElseHome)
{
    // Fetches Bob's one-to-one chat so that the client knows it. Carol's is never fetched, which
    // makes her the contact without a cached chat.
    const auto p2p = await(conversations().serverGetConversation(std::nullopt, kBob));
    ASSERT_TRUE(p2p);
    struct Case {
        const char *name;
        QString contact;
        QString route;
        QString conversation;
    } cases[] = {
        {"a contact with a cached chat", kBob, QStringLiteral("/chat"), p2p->id},
        {"a contact without one", kCarol, QStringLiteral("/home"), {}},
        {"a group chat", kTeam, QStringLiteral("/chat"), kTeam},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps the messages of earlier cases, so each case waits for exactly one more
        // than this.
        const qsizetype before = wsServer->accepted().size();
        auto *screen = openText(QStringLiteral("hi"));
        ASSERT_NE(screen, nullptr);
        tick(screen, c.contact);
        check(screen);
        ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == before + 1; }));
        ASSERT_TRUE(routeIs(c.route));
        if (!c.conversation.isEmpty()) {
            // For Bob this must be the id of the chat and not his own id, although he was ticked
            // as a contact.
            EXPECT_EQ(Routes::chatArgs(top()->arguments()).conversationID.value_or(QString()), c.conversation);
        }
        // Returns to the home page, so the next share does not start on top of an open chat.
        navigator->popUntil([](const Route &r) { return r.name() == QLatin1String("/home"); });
        QCoreApplication::processEvents();
    }
}

TEST_F(ReceiveShareIntentScreenTest, FilesGoAsOneMessagePerDestination)
{
    // A mixed set goes out as a files message and a set of images as a photos message. "e.JPG"
    // makes sure that capitals in the extension still count as an image.
    struct Case {
        const char *name;
        QStringList files;
        QLatin1String kind;
    } cases[] = {
        {"two images and a PDF", {"a.png", "b.jpg", "c.pdf"}, MessageKinds::TypeFiles},
        {"images only", {"d.png", "e.JPG"}, MessageKinds::TypePhotos},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList paths;
        for (const QString &f : c.files) paths << sharedFile(f);
        const qsizetype before = wsServer->accepted().size();
        auto *screen = openFiles(paths);
        ASSERT_NE(screen, nullptr);
        tick(screen, kBob);
        tick(screen, kTeam);
        check(screen);
        ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == before + 2; }));
        // Skips what earlier cases sent: in the second case before is 2, so messages 2 and 3 are
        // looked at.
        const QList<Json> sent = sentMessages().mid(before);
        EXPECT_EQ(textOf(sent[0], "ReceiverID"), kBob);
        EXPECT_EQ(textOf(sent[1], "ConversationID"), kTeam);
        // Each destination gets a message with its own id, even though the files are the same.
        EXPECT_NE(textOf(sent[0], "UUID"), textOf(sent[1], "UUID"));
        for (const Json &m : sent) {
            // The kind is taken from BodyTypeID when the message has one, otherwise from TypeID.
            EXPECT_EQ(textOf(m, "BodyTypeID").isEmpty() ? textOf(m, "TypeID") : textOf(m, "BodyTypeID"),
                      QString(c.kind));
            EXPECT_EQ(fileNames(m), c.files);
        }
        EXPECT_TRUE(routeIs(QStringLiteral("/home")));
    }
}

TEST_F(ReceiveShareIntentScreenTest, AFailedUploadIsLeftOutAndNamed)
{
    // The server refuses an upload by its file name, so one file of three fails and the other two
    // go on in their original order.
    endpoints().refusedUploads << QStringLiteral("b.png");
    auto *screen = openFiles({sharedFile(QStringLiteral("a.png")), sharedFile(QStringLiteral("b.png")),
                              sharedFile(QStringLiteral("c.pdf"))});
    ASSERT_NE(screen, nullptr);
    tick(screen, kTeam);
    check(screen);
    ASSERT_TRUE(waitSent(1));
    EXPECT_EQ(fileNames(sentMessages()[0]), (QStringList{"a.png", "c.pdf"}));
    EXPECT_EQ(lastToast(), QStringLiteral("Could not upload: b.png"));

    // Every upload failing sends nothing, and the screen stays.
    advance(Overlay::kToastMs * 4);
    endpoints().refusedUploads << QStringLiteral("d.pdf");
    screen = openFiles({sharedFile(QStringLiteral("d.pdf"))});
    ASSERT_NE(screen, nullptr);
    tick(screen, kBob);
    check(screen);
    EXPECT_TRUE(waitFor([&] { return lastToast() == QLatin1String("Could not upload: d.pdf"); }));
    // The one message is still that of the first share.
    EXPECT_EQ(wsServer->accepted().size(), 1);
    EXPECT_EQ(top()->name(), QStringLiteral("share_intent"));
    // The screen must leave its loading state after the failure, so that it can be used again.
    EXPECT_FALSE(screen->isLoading());
}

// Goes into the profile settings and back out first, then publishes to the feed. The delivery
// option at the end shows whether the abandoned choice left a trace.
TEST_F(ReceiveShareIntentScreenTest, PublishingATextToTheFeedSendsOneMessageWithItsDeliveryOption)
{
    auto *screen = openText(QStringLiteral("Our first harvest"));
    ASSERT_NE(screen, nullptr);

    // Left without confirming: the profile choice does not stay.
    QTest::mouseClick(screen->publishProfileRow(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return window->findChild<ObjectPublishSetting *>() != nullptr; }));
    // The profile flag is set as soon as the settings open, so going back has to take it away
    // again.
    EXPECT_TRUE(screen->data().publishToProfile);
    QTest::mouseClick(window->findChild<QToolButton *>(QStringLiteral("kxPublishBack")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return window->findChild<ObjectPublishSetting *>() == nullptr; }));
    // The flag may be cleared only after the settings page is gone, hence a wait of its own.
    ASSERT_TRUE(waitFor([&] { return !screen->data().publishToProfile; }));

    QTest::mouseClick(screen->publishFeedRow(), Qt::LeftButton);
    ObjectPublishSetting *settings = nullptr;
    ASSERT_TRUE(waitFor([&] { return (settings = window->findChild<ObjectPublishSetting *>()) != nullptr; }));
    QTest::mouseClick(settings->findChild<QToolButton *>(QStringLiteral("kxPublishCheck")), Qt::LeftButton);
    ASSERT_TRUE(waitSent(1));
    const Json sent = sentMessages()[0];
    EXPECT_EQ(textOf(sent, "Body"), QStringLiteral("Our first harvest"));
    EXPECT_EQ(textOf(sent, "ReceiverID"), QString());
    // textOf reads a missing key and a null alike, so the presence of ReceiverID is checked
    // separately. ConversationID may be missing or null.
    EXPECT_TRUE(sent.contains("ReceiverID"));
    EXPECT_FALSE(sent.contains("ConversationID") && !sent["ConversationID"].is_null());
    // Compares the complete text, so the order of the keys, the nulls and the default values all
    // matter. PublishToProfile is false in spite of the earlier visit to the profile settings.
    EXPECT_EQ(sent["DeliveryOption"].dump(),
              R"({"PublishToMoment":true,"PublishToProfile":false,"TemplateObjectID":null,)"
              R"("PublishObjectInfo":{"Name":"New Bucket","Description":"","AvatarFileID":null,"Security":"private",)"
              R"("Verify":"","Visible":0,"EnableFeedback":true,"CreateContentConversation":true,"Extension":{},)"
              R"("Longitude":null,"Latitude":null,"CategoryID":"","StartTime":null,"EndTime":null,)"
              R"("TemplateObjectID":null}})");
    EXPECT_TRUE(routeIs(QStringLiteral("/moments")));
    EXPECT_EQ(window->findChild<ObjectPublishSetting *>(), nullptr);
}

TEST_F(ReceiveShareIntentScreenTest, Screenshots)
{
    auto *screen = openText(QStringLiteral("Tomatoes are ripe in the allotment: come and pick some on Saturday."));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("share-text")));

    // Two images in different colours and a PDF, so the preview shows pictures that can be told
    // apart next to a file without one.
    screen = openFiles({sharedFile(QStringLiteral("harvest.png"), 0, QColor(0x69, 0xA5, 0x41)),
                        sharedFile(QStringLiteral("sunset.jpg"), 0, QColor(0xF0, 0x8C, 0x34)),
                        sharedFile(QStringLiteral("plot plan.pdf"))});
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("share-files")));

    // "Carol" contains an "a", so her row is still there to be ticked under the filter, and the
    // tab count below shows that filtering removes no tab.
    typeFilter(screen, QStringLiteral("a"));
    tick(screen, kCarol);
    EXPECT_EQ(screen->tabBar()->count(), 5);
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("share-tabs")));
}

// Checks that publishing goes its own way: a ticked contact, two files and one message that has no
// receiver.
TEST_F(ReceiveShareIntentScreenTest, PublishingFilesToTheProfileSendsOneFilesMessage)
{
    auto *screen = openFiles({sharedFile(QStringLiteral("plot.png")), sharedFile(QStringLiteral("notes.pdf"))});
    ASSERT_NE(screen, nullptr);
    // A destination ticked before does not get the publish.
    tick(screen, kBob);
    QTest::mouseClick(screen->publishProfileRow(), Qt::LeftButton);
    ObjectPublishSetting *settings = nullptr;
    ASSERT_TRUE(waitFor([&] { return (settings = window->findChild<ObjectPublishSetting *>()) != nullptr; }));
    QTest::mouseClick(settings->findChild<QToolButton *>(QStringLiteral("kxPublishCheck")), Qt::LeftButton);
    ASSERT_TRUE(waitSent(1));
    EXPECT_TRUE(routeIs(QStringLiteral("/profile")));
    // The wait above is met by the first message. These rounds give a wrong second message to Bob
    // time to arrive before the count is checked.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(wsServer->accepted().size(), 1);
    const Json sent = sentMessages()[0];
    // An image together with a PDF makes this a files message, as when sending to a chat.
    EXPECT_EQ(textOf(sent, "TypeID"), QString(MessageKinds::TypeFiles));
    EXPECT_EQ(fileNames(sent), (QStringList{"plot.png", "notes.pdf"}));
    EXPECT_EQ(textOf(sent, "ReceiverID"), QString());
    // The mirror image of publishing to the feed: only the profile flag is set.
    EXPECT_EQ(sent["DeliveryOption"]["PublishToMoment"], false);
    EXPECT_EQ(sent["DeliveryOption"]["PublishToProfile"], true);
    EXPECT_EQ(window->findChild<ObjectPublishSetting *>(), nullptr);
}
