// The chat screen and the conversation list on the demo data: a chat opened
// from the list pages up, sends, hears its contact, pins, answers and
// deletes; the list's unread marks follow; a channel subscriber reads only;
// another client's message shows once; watches and the open conversation
// outlive the first of two routes on it; the one kept chat screen is handed
// each chat opened and keeps every conversation's draft, answer and place,
// also under a group's details opened from its title.
#include "chat_screen_fixture.h"

#include "blocs/chat/chat_bloc.h"
#include "blocs/conversation/conversation_view_bloc.h"
#include "registry.h"
#include "services/object_service.h"
#include "platform/json.h"
#include "blocs/object_list/object_list_bloc.h"
#include "providers/api/endpoint_guid.h"
#include "views/screens/chat/chat_app_bar.h"
#include "views/screens/chat/chat_list_page.h"
#include "views/screens/conversation/chat_view_detail_screen.h"
#include "views/window_frame.h"
#include "models/data.h"
#include "models/object_model.h"
#include "share_chooser.h"
#include "views/widgets/others/contact_list_view.h"
#include "views/widgets/composer/message_composer.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/composer/previewing_files.h"
#include "views/screens/chat/message_select_dialog.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_choice.h"
#include "views/widgets/message/message_file.h"
#include "views/widgets/others/choice_check.h"
#include "helpers/file_cache_manager.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/slidable/slide_me.h"
#include "helpers/chat_helper.h"
#include "restyles.h"

#include "config/size_config.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QScrollBar>
#include <QToolButton>
#include <QWebSocket>

namespace kxtest {
namespace {

const QString kThumbsUp = QString::fromUtf8(kx::testserver::DemoPeer::kReaction);

class ChatScreenTest : public ChatScreenFixture {
protected:
    static QPlainTextEdit *composerField(kx::ChatScreen *chat)
    {
        auto *composer = qobject_cast<kx::MessageComposer *>(chat->composer());
        return composer ? composer->textField() : nullptr;
    }

    static void type(kx::ChatScreen *chat, const QString &text)
    {
        QPlainTextEdit *field = composerField(chat);
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    static int countOf(const kx::MessageListModel *model, const QString &body)
    {
        return int(bodies(model).count(body));
    }

    static kx::MessageModelPtr byBody(const kx::MessageListModel *model, const QString &body)
    {
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->message(i)->body == body) return model->message(i);
        return nullptr;
    }

    // Long press or right click on a row, then one of the bar's actions.
    bool runOnRow(kx::ChatScreen *chat, const QString &body, kx::ActionType action)
    {
        const kx::MessageModelPtr message = byBody(chat->messages(), body);
        if (!message) return false;
        chat->openSelection(kx::messageIdentity(*message));
        if (!waitFor([&] { return chat->selectionDialog() != nullptr; })) return false;
        auto *select = qobject_cast<kx::MessageSelectDialog *>(chat->selectionDialog());
        QToolButton *button = select ? select->actionButton(action) : nullptr;
        if (!button) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    static kx::ChatListPage *listPage(kx::HomeScreen *home)
    {
        return home ? qobject_cast<kx::ChatListPage *>(home->currentPageWidget()) : nullptr;
    }

    static kx::ObjectListTile *tile(kx::ChatListPage *page, const QString &id)
    {
        kx::SlideMe *row = page->list()->rowWidget(id);
        return row ? row->findChild<kx::ObjectListTile *>() : nullptr;
    }

    // Clicks the conversation's row on the chat list of home (the current
    // page); the chat screen that shows it, once its messages are in.
    kx::ChatScreen *clickChat(const QString &id)
    {
        auto *home = qobject_cast<kx::HomeScreen *>(navigator->currentPage());
        kx::ChatListPage *page = listPage(home);
        if (!page || !waitFor([&] { return tile(page, id) != nullptr; })) return nullptr;
        kx::ObjectListTile *row = tile(page, id);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        return showing(id);
    }

    // The chat screen, once it is current and shows the conversation's messages.
    kx::ChatScreen *showing(const QString &id)
    {
        kx::ChatScreen *chat = nullptr;
        const bool ok = waitFor([&] {
            chat = qobject_cast<kx::ChatScreen *>(navigator->currentPage());
            return chat && chat->messages() && chat->messages()->conversationId() == id
                   && chat->messages()->rowCount() > 0 && !chat->spinner()->isVisibleTo(chat);
        });
        return ok ? chat : nullptr;
    }

    // Back from the chat by its bar's back button.
    void clickBack(kx::ChatScreen *chat)
    {
        QTest::mouseClick(chat->appBar()->findChild<QToolButton *>(QStringLiteral("kxChatBack")), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    QStringList stack() const
    {
        QStringList out;
        for (const auto &route : navigator->routes()) out << route->name();
        return out;
    }

    // The message at the top of the list's view.
    static QString topRow(kx::ChatScreen *chat)
    {
        return chat->messageList()->indexAt(QPoint(0, 0)).data(kx::MessageListModel::IdentityRole).toString();
    }
};

TEST_F(ChatScreenTest, AChatFromTheListPagesUpSendsAndHearsItsContact)
{
    peer->setEnabled(true);
    kx::ChatListPage *page = listPage(openHome());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return tile(page, kChatTeo) != nullptr; }));
    kx::ObjectListTile *row = tile(page, kChatTeo);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(waitFor([&] { return qobject_cast<kx::ChatScreen *>(navigator->currentPage()) != nullptr; }));
    auto *chat = qobject_cast<kx::ChatScreen *>(navigator->currentPage());
    EXPECT_EQ(kx::Data::currentConversation(), kChatTeo);
    ASSERT_TRUE(shown(chat));
    EXPECT_EQ(chat->appBar()->titleText(), QStringLiteral("Teo Varga"));
    ASSERT_TRUE(waitFor([&] { return chat->messages()->rowCount() == kx::ChatBloc::kPageSize; }));
    EXPECT_EQ(bodies(chat->messages()).last(), QStringLiteral("Hi Teo"));

    // At the top the older messages come, as many as the server holds.
    const int all = int(serverMessages(kChatTeo).size());
    ASSERT_GT(all, kx::ChatBloc::kPageSize);
    QScrollBar *bar = chat->messageList()->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] {
        bar->setValue(bar->maximum());
        bar->setValue(bar->minimum());
        return chat->messages()->rowCount() == all;
    }));
    EXPECT_EQ(bodies(chat->messages()).first(), QStringLiteral("Morning! Are you coming to the plot today?"));
    // Up there, away from the newest, the button shows (the loop above ends
    // its rounds at the bottom too, where the list may have settled last).
    EXPECT_TRUE(waitFor([&] {
        bar->setValue(bar->minimum());
        return chat->scrollDownButton()->isVisibleTo(chat);
    }));

    // Sent once; the contact reacts and answers.
    const QString question = QStringLiteral("Are the beans up?");
    type(chat, question);
    ASSERT_TRUE(waitFor([&] {
        const auto mine = byBody(chat->messages(), question);
        return mine && !mine->messageID.isEmpty() && mine->raw.contains("React")
               && countOf(chat->messages(), kx::testserver::DemoPeer::answerTo(question, 0)) == 1;
    }));
    EXPECT_EQ(countOf(chat->messages(), question), 1);
    const kx::MessageModelPtr mine = byBody(chat->messages(), question);
    EXPECT_TRUE(mine->raw["React"].contains(kThumbsUp.toStdString()));
    EXPECT_EQ(byBody(chat->messages(), kx::testserver::DemoPeer::answerTo(question, 0))->senderID, kTeo);
    EXPECT_FALSE(chat->typingLine()->isVisibleTo(chat)); // the answer ends the typing
    EXPECT_EQ(peer->answers(), 1);

    // Back to the list: the chat is no longer named open.
    QTest::mouseClick(chat->appBar()->findChild<QToolButton *>(QStringLiteral("kxChatBack")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<kx::HomeScreen *>(navigator->currentPage()) != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return kx::Data::currentConversation().isEmpty(); }));
}

TEST_F(ChatScreenTest, APastedPhotoGoesUpAndOutOnce)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(shown(chat));
    auto *composer = qobject_cast<kx::MessageComposer *>(chat->composer());
    ASSERT_NE(composer, nullptr);
    const size_t before = serverMessages(kChatTeo).size();

    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QApplication::clipboard()->setImage(image);
    composer->textField()->setFocus();
    QTest::keyClick(composer->textField(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_NE(composer->strip(), nullptr);
    const QString pasted = composer->strip()->files().front().path;
    QTest::keyClick(composer->textField(), Qt::Key_Return);

    // Uploaded, then sent as one message that names the server's file.
    ASSERT_TRUE(waitFor([&] { return serverMessages(kChatTeo).size() == before + 1; }, 20000));
    const Json &sent = serverMessages(kChatTeo).back();
    const Json *files = kx::json::find(sent, "Files");
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->size(), 1u);
    EXPECT_FALSE(kx::json::asText((*files)[0].value("FileID", Json())).isEmpty());
    EXPECT_EQ(files->dump().find("FileLocalPath"), std::string::npos); // nothing of this machine leaves it
    EXPECT_EQ(composer->strip(), nullptr);                             // the strip is empty again
    EXPECT_TRUE(waitFor([&] {
        int withFiles = 0;
        for (int i = 0; i < chat->messages()->rowCount(); ++i)
            withFiles += chat->messages()->message(i)->raw.contains("Files")
                         && !chat->messages()->message(i)->messageID.isEmpty();
        return withFiles == 1;
    }));
    QFile::remove(pasted);
}

TEST_F(ChatScreenTest, TheOwnerAddsAContactFromTheAppBar)
{
    const QString hanako = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e04");
    auto teo = kx::ObjectModel::empty(kTeo);
    teo->name = QStringLiteral("Teo Varga");
    auto newcomer = kx::ObjectModel::empty(hanako);
    newcomer->name = QStringLiteral("Hanako");
    kx::Data::setContactList({teo, newcomer});
    kx::ChatScreen *chat = openChat(kGardenClub);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(shown(chat));
    auto *add = chat->appBar()->findChild<QToolButton *>(QStringLiteral("kxChatAddMember"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(waitFor([&] { return add->isVisibleTo(chat); }));
    QTest::mouseClick(add, Qt::LeftButton);
    kx::ObjectShareScreen *chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = openChooser(window.get())) != nullptr; }));
    ASSERT_EQ(chooser->currentList()->model()->rowCount(), 1); // Teo is a member already
    ASSERT_TRUE(tapChooserRow(chooser, QStringLiteral("Hanako")));
    confirmChooser(chooser);
    auto joined = [&] {
        for (const Json &j : server->state().conversations[kGardenClub.toStdString()]["Joins"])
            if (kx::json::asText(j.value("JoinerID", Json())) == hanako) return true;
        return false;
    };
    EXPECT_TRUE(waitFor(joined));
}

// The menu button shows where it opens the pull-out menu, not beside the
// standing side menu, where it would do nothing.
TEST_F(ChatScreenTest, TheMenuButtonShowsOnlyWhereItOpensAMenu)
{
    kx::ChatScreen *chat = openChat(kGardenClub);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(shown(chat));
    auto *menu = chat->appBar()->findChild<QToolButton *>(QStringLiteral("kxChatMenu"));
    ASSERT_NE(menu, nullptr);
    auto *frame = window->findChild<kx::WindowFrame *>();
    ASSERT_NE(frame, nullptr);
    struct Case {
        QSize size;
        bool standing;
    } cases[] = {{QSize(1280, 800), true}, {QSize(480, 800), false}, {QSize(1024, 700), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size.width());
        window->resize(c.size);
        QCoreApplication::processEvents();
        ASSERT_EQ(frame->sideMenuLayout(), c.standing);
        EXPECT_EQ(menu->isVisibleTo(chat), !c.standing);
        if (c.standing) continue;
        QTest::mouseClick(menu, Qt::LeftButton);
        EXPECT_TRUE(frame->drawerOpen());
        QTest::keyClick(frame, Qt::Key_Escape);
    }
}

TEST_F(ChatScreenTest, PinReplyAndDeleteGoThroughTheServer)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(shown(chat));
    EXPECT_TRUE(chat->composer()->isVisibleTo(chat));

    // Pin from the multi-select; the bar shows it; unpin from the bar.
    ASSERT_TRUE(runOnRow(chat, QStringLiteral("Hello Mira"), kx::ActionType::Pin));
    ASSERT_TRUE(waitFor([&] { return chat->pinnedBar()->isVisibleTo(chat); }));
    EXPECT_EQ(shownTexts(chat->pinnedBar()), QStringList{QStringLiteral("Hello Mira")});
    EXPECT_EQ(chat->pinnedBar()->findChild<QLabel *>(QStringLiteral("kxChatPinnedSender"))->text(),
              QStringLiteral("Teo Varga"));
    EXPECT_TRUE(chat->unpinButton()->isVisibleTo(chat)); // not a channel: anyone unpins
    QTest::mouseClick(chat->unpinButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !chat->pinnedBar()->isVisibleTo(chat); }));
    EXPECT_FALSE(server->state().conversations[kChatTeo.toStdString()].contains("PinMessage")
                 && !server->state().conversations[kChatTeo.toStdString()]["PinMessage"].is_null());

    // Answer a message: the bar shows it until the answer is sent.
    ASSERT_TRUE(runOnRow(chat, QStringLiteral("Hello Mira"), kx::ActionType::Quote));
    ASSERT_TRUE(waitFor([&] { return chat->replyBar()->isVisibleTo(chat); }));
    type(chat, QStringLiteral("Hello again"));
    ASSERT_TRUE(waitFor([&] { return !chat->replyBar()->isVisibleTo(chat); }));
    ASSERT_TRUE(waitFor([&] {
        const auto sent = byBody(chat->messages(), QStringLiteral("Hello again"));
        return sent && !sent->messageID.isEmpty();
    }));
    const Json stored = serverMessages(kChatTeo).back();
    EXPECT_EQ(stored["Body"], "Hello again");
    EXPECT_EQ(stored["ReplyMessage"]["Body"], "Hello Mira");

    // Delete an own message after the confirmation.
    const int before = int(serverMessages(kChatTeo).size());
    ASSERT_TRUE(runOnRow(chat, QStringLiteral("Hello again"), kx::ActionType::Delete));
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return countOf(chat->messages(), QStringLiteral("Hello again")) == 0; }));
    ASSERT_TRUE(waitFor([&] { return int(serverMessages(kChatTeo).size()) == before - 1; }));
    EXPECT_EQ(countOf(chat->messages(), QStringLiteral("Hello Mira")), 1);
}

TEST_F(ChatScreenTest, ARightClickOpensTheMultiSelectOnThatRow)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    QCoreApplication::processEvents();
    const int row = chat->messages()->rowOf(kx::messageIdentity(*byBody(chat->messages(), QStringLiteral("Hi Teo"))));
    chat->messageList()->scrollToBottom();
    QCoreApplication::processEvents();
    const QPoint at = chat->messageList()->visualRect(chat->messages()->index(row)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, chat->messageList()->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(chat->messageList()->viewport(), &event);
    ASSERT_TRUE(waitFor([&] { return chat->selectionDialog() != nullptr; }));
    auto *select = qobject_cast<kx::MessageSelectDialog *>(chat->selectionDialog());
    ASSERT_EQ(select->selection()->length(), 1);
    EXPECT_EQ(select->selection()->selected().front()->body, QStringLiteral("Hi Teo"));
    // Own and alone: edit, answer, copy, pin and delete; forwarding waits for a picker.
    EXPECT_EQ(select->actions(),
              (std::vector<kx::ActionType>{kx::ActionType::Edit, kx::ActionType::Quote, kx::ActionType::Copy,
                                           kx::ActionType::Pin, kx::ActionType::Delete}));
    // The bar holds as many 64-wide buttons as fit; "More" holds the rest.
    // The chat window goes no narrower than the bar's widest case, so the
    // page itself is narrowed.
    const QSize wide = select->size();
    struct Case {
        int barWidth;
        int buttons;
        QStringList more;
    };
    for (const Case &c : {Case{300, 3, {QStringLiteral("Pin"), QStringLiteral("Delete")}}, Case{400, 5, {}}}) {
        select->resize(c.barWidth + 2 * kx::SizeConfig::gapMedium, wide.height());
        int buttons = 0;
        for (kx::ActionType action : select->actions()) buttons += select->actionButton(action) != nullptr;
        EXPECT_EQ(buttons, c.buttons) << c.barWidth;
        auto *menu = select->findChild<QMenu *>(QStringLiteral("kxSelectMoreMenu"));
        QStringList more;
        if (menu)
            for (QAction *a : menu->actions()) more << a->text();
        EXPECT_EQ(more, c.more) << c.barWidth;
        if (!menu) continue;
        // An entry of the menu runs its action as a button would: Delete asks first.
        menu->actions().last()->trigger();
        const auto question = [&]() -> QLabel * {
            kx::DialogLayer *top = dialog();
            return top ? top->findChild<QLabel *>(QStringLiteral("kxDialogMessage")) : nullptr;
        };
        ASSERT_TRUE(waitFor([&] { return question() != nullptr; })) << c.barWidth;
        EXPECT_EQ(question()->text(), QStringLiteral("Apply to 1 selected items ?"));
        ASSERT_TRUE(answerTopDialog(window.get(), false));
        ASSERT_TRUE(waitFor([&] { return question() == nullptr; })) << c.barWidth;
    }
    select->resize(wide);
    // A tap outside does not close it; the back arrow does.
    dialog()->dismiss();
    QCoreApplication::processEvents();
    EXPECT_NE(chat->selectionDialog(), nullptr);
    QTest::mouseClick(select->findChild<QWidget *>(QStringLiteral("kxAppBarSubBack")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return chat->selectionDialog() == nullptr; }));
}

TEST_F(ChatScreenTest, TheMultiSelectCountsItsSelectionAndSelectsAll)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    QCoreApplication::processEvents();
    chat->openSelection(kx::messageIdentity(*byBody(chat->messages(), QStringLiteral("Hi Teo"))));
    ASSERT_TRUE(waitFor([&] { return chat->selectionDialog() != nullptr; }));
    auto *select = qobject_cast<kx::MessageSelectDialog *>(chat->selectionDialog());
    auto *title = select->findChild<QLabel *>(QStringLiteral("kxMessageSelectTitle"));
    auto *all = select->findChild<QCheckBox *>(QStringLiteral("kxMessageSelectAll"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->text(), QStringLiteral("1 selected"));
    EXPECT_EQ(all->text(), QStringLiteral("Select All"));
    EXPECT_FALSE(all->isChecked());
    // A page over the whole window.
    EXPECT_EQ(select->mapTo(select->window(), QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(select->size(), select->window()->size());
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("chat-multi-select")));

    // Every listed message; only Share and Delete stay for so many.
    const int rows = chat->messages()->rowCount();
    ASSERT_GT(rows, 2);
    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(8, all->height() / 2));
    EXPECT_EQ(select->selection()->length(), rows);
    EXPECT_EQ(title->text(), QStringLiteral("%1 selected").arg(rows));
    EXPECT_TRUE(all->isChecked());
    for (kx::ActionType action : select->actions())
        EXPECT_TRUE(action == kx::ActionType::Share || action == kx::ActionType::Delete);

    // Unticked: nothing, and an empty bar.
    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(8, all->height() / 2));
    EXPECT_EQ(select->selection()->length(), 0);
    EXPECT_EQ(title->text(), QStringLiteral("0 selected"));
    EXPECT_TRUE(select->actions().empty());

    // Its back arrow leaves it.
    QTest::mouseClick(select->findChild<QWidget *>(QStringLiteral("kxAppBarSubBack")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return chat->selectionDialog() == nullptr; }));
}

TEST_F(ChatScreenTest, TheMultiSelectAsksBeforeDeletingAndStaysOpenOnNo)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    QCoreApplication::processEvents();
    const kx::MessageModelPtr hi = byBody(chat->messages(), QStringLiteral("Hi Teo"));
    const kx::MessageModelPtr thanks = byBody(chat->messages(), QStringLiteral("Thanks, that guide is great"));
    ASSERT_TRUE(hi && thanks);
    chat->openSelection(kx::messageIdentity(*hi));
    ASSERT_TRUE(waitFor([&] { return chat->selectionDialog() != nullptr; }));
    auto *select = qobject_cast<kx::MessageSelectDialog *>(chat->selectionDialog());
    select->selection()->add(thanks);
    ASSERT_EQ(select->selection()->length(), 2);
    const auto question = [&]() -> QLabel * {
        kx::DialogLayer *top = dialog();
        return top ? top->findChild<QLabel *>(QStringLiteral("kxDialogMessage")) : nullptr;
    };
    const size_t before = serverMessages(kChatTeo).size();

    // Asked while the selection is still shown; no keeps it as it was.
    QTest::mouseClick(select->actionButton(kx::ActionType::Delete), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return question() != nullptr; }));
    EXPECT_EQ(question()->text(), QStringLiteral("Apply to 2 selected items ?"));
    ASSERT_TRUE(answerTopDialog(window.get(), false));
    ASSERT_TRUE(waitFor([&] { return question() == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(chat->selectionDialog(), select);
    EXPECT_EQ(select->selection()->length(), 2);
    EXPECT_EQ(serverMessages(kChatTeo).size(), before);

    // Yes: both go, here and on the server, and the screen closes.
    QTest::mouseClick(select->actionButton(kx::ActionType::Delete), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return question() != nullptr; }));
    ASSERT_TRUE(answerTopDialog(window.get(), true));
    ASSERT_TRUE(waitFor([&] { return chat->selectionDialog() == nullptr; }));
    ASSERT_TRUE(waitFor([&] { return serverMessages(kChatTeo).size() == before - 2; }));
    EXPECT_EQ(countOf(chat->messages(), QStringLiteral("Hi Teo")), 0);
    EXPECT_EQ(countOf(chat->messages(), QStringLiteral("Thanks, that guide is great")), 0);
}

TEST_F(ChatScreenTest, AChatTemplateIsItsOwnFrameObject)
{
    // A template made of the garden club, with its messages.
    const QString id = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e9");
    Json conversation = server->state().conversations[kx::ss(kGardenClub)];
    conversation["ConversationID"] = kx::ss(id);
    conversation["Type"] = "template";
    conversation["Title"] = "Template Garden club";
    conversation.erase("LastMessage");
    server->state().conversations[kx::ss(id)] = conversation;
    Json messages = serverMessages(kGardenClub);
    for (Json &m : messages) m["ConversationID"] = kx::ss(id);
    serverMessages(id) = messages;

    kx::ChatScreen *chat = openChat(id);
    ASSERT_TRUE(shown(chat));
    ASSERT_TRUE(chat->bloc().conversation() && chat->bloc().conversation()->isTemplate());
    const kx::ObjectModelPtr object = chat->frameOptions().object;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->objectID, id);
    EXPECT_EQ(object->objectTypeID, QStringLiteral("2f504316-2586-4c39-9660-3241bf4362d1"));
    EXPECT_EQ(object->enableFeedback, 1);
    EXPECT_EQ(object->visible, 1);
    EXPECT_EQ(object->security, QStringLiteral("public"));

    // Another chat opened on the kept screen has none of its own.
    chat = openChat(kChatTeo);
    ASSERT_TRUE(waitFor([&] { return chat->messages()->conversationId() == kChatTeo; }));
    ASSERT_TRUE(shown(chat));
    EXPECT_EQ(chat->frameOptions().object, nullptr);
}

TEST_F(ChatScreenTest, SharingSelectedMessagesForwardsThemToThePickedContacts)
{
    auto zoe = kx::ObjectModel::empty(kZoe);
    zoe->name = QStringLiteral("Zoë");
    kx::Data::setContactList({zoe});
    // The group's own object, as the chat list has cached it.
    await(kx::Registry::instance().objects().serverGet(kGardenClub));
    ASSERT_TRUE(kx::Registry::instance().objects().get(kGardenClub));
    kx::ChatScreen *chat = openChat(kGardenClub);
    ASSERT_TRUE(shown(chat));
    QCoreApplication::processEvents();
    ASSERT_GT(chat->messages()->rowCount(), 0);
    const kx::MessageModelPtr first = chat->messages()->message(chat->messages()->rowCount() - 1);
    chat->openSelection(kx::messageIdentity(*first));
    ASSERT_TRUE(waitFor([&] { return chat->selectionDialog() != nullptr; }));
    auto *select = qobject_cast<kx::MessageSelectDialog *>(chat->selectionDialog());
    const auto actions = select->actions();
    // Offered where the conversation has its object to share over.
    ASSERT_NE(std::find(actions.begin(), actions.end(), kx::ActionType::Share), actions.end());
    const qsizetype from = wsServer->clientFrames().size();
    QTest::mouseClick(select->actionButton(kx::ActionType::Share), Qt::LeftButton);
    ASSERT_TRUE(answerDialog(true)); // "Apply to 1 selected items ?"
    kx::ObjectShareScreen *chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = openChooser(window.get())) != nullptr; }));
    // Under the chooser the selection waits, covered.
    ASSERT_EQ(chat->selectionDialog(), select);
    EXPECT_TRUE(select->isBusy());
    auto *cover = select->findChild<QWidget *>(QStringLiteral("loadingOverlay"));
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->geometry(), select->rect());
    // The other chats are offered, not the group the messages are in.
    const QList<kx::ObjectModelPtr> chats = chooser->shownLists().chats;
    EXPECT_FALSE(chats.isEmpty());
    for (const kx::ObjectModelPtr &c : chats) EXPECT_NE(c->objectID.toStdString(), kGardenClub.toStdString());
    ASSERT_TRUE(tapChooserRow(chooser, zoe->name));
    confirmChooser(chooser);
    auto forwards = [&] {
        QList<Json> out;
        const auto &all = wsServer->clientFrames();
        for (qsizetype i = from; i < all.size(); ++i)
            if (kx::json::asText(all[i].value("TypeID", Json()))
                    .compare(QLatin1String(kx::testserver::WsServer::kForwardMessages), Qt::CaseInsensitive)
                == 0)
                out << all[i];
        return out;
    };
    ASSERT_TRUE(waitFor([&] { return forwards().size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return chat->selectionDialog() == nullptr; }));
    EXPECT_EQ(forwards().first()["ForwardToObjectIDs"], Json::array({kx::ss(kZoe)}));
    EXPECT_EQ(forwards().first()["ForwardMessageIDs"], Json::array({kx::ss(first->messageID)}));
}

TEST_F(ChatScreenTest, UnreadMarksInTheListFollowTheConversations)
{
    kx::ChatListPage *page = listPage(openHome());
    ASSERT_NE(page, nullptr);
    // Zoë's last message of the demo is not read yet.
    ASSERT_TRUE(waitFor([&] {
        const auto c = kx::Registry::instance().conversations().getById(kChatZoe);
        return tile(page, kChatZoe) && c
               && tile(page, kChatZoe)->currentPlan().unreadBadge == QString::number(c->unreadCount);
    }));
    const qint64 unread = kx::Registry::instance().conversations().getById(kChatZoe)->unreadCount;

    ASSERT_FALSE(peer->postAs(kZoe, kChatZoe, Json{{"BodyType", "Text"}, {"Body", "Seeds are up!"}}).is_null());
    ASSERT_FALSE(peer->postAs(kZoe, kChatZoe, Json{{"BodyType", "Text"}, {"Body", "Both kinds"}}).is_null());
    const QString badge = QString::number(unread + 2);
    ASSERT_TRUE(
        waitFor([&] { return tile(page, kChatZoe) && tile(page, kChatZoe)->currentPlan().unreadBadge == badge; }));

    // Reading them clears the mark.
    kx::ChatScreen *chat = openChat(kChatZoe);
    ASSERT_TRUE(shown(chat));
    ASSERT_TRUE(waitFor([&] { return countOf(chat->messages(), QStringLiteral("Both kinds")) == 1; }));
    ASSERT_TRUE(waitFor([&] { return kx::Registry::instance().conversations().getById(kChatZoe)->unreadCount == 0; }));
    navigator->pop();
    ASSERT_TRUE(
        waitFor([&] { return tile(page, kChatZoe) && tile(page, kChatZoe)->currentPlan().unreadBadge.isEmpty(); }));
}

TEST_F(ChatScreenTest, AChannelSubscriberReadsOnly)
{
    kx::ChatScreen *chat = openChat(kNews);
    ASSERT_TRUE(shown(chat));
    EXPECT_EQ(chat->plan().parts, kx::ChatBodyPlan::Parts::ListAndPinned);
    EXPECT_TRUE(chat->composer() == nullptr || !chat->composer()->isVisibleTo(chat));
    EXPECT_FALSE(chat->replyBar()->isVisibleTo(chat));
    EXPECT_FALSE(chat->typingLine()->isVisibleTo(chat));
    // The owner's pinned post shows; a subscriber may not unpin it.
    ASSERT_TRUE(waitFor([&] { return chat->pinnedBar()->isVisibleTo(chat); }));
    EXPECT_FALSE(chat->unpinButton()->isVisibleTo(chat));
    // The bar: subscribe toggle, no add-member, no call.
    const kx::ChatAppBarPlan &bar = chat->appBar()->plan();
    EXPECT_TRUE(bar.channel);
    EXPECT_TRUE(bar.subscribeToggle);
    EXPECT_FALSE(bar.addMember);
    EXPECT_FALSE(bar.call);
    // Nor does a post sneak in by paste or by hand: the server refuses.
    EXPECT_FALSE(chat->bloc().isEnableSendMessage());
}

// A copy goes into the chat it is pasted on (a one-to-one chat as the
// person at its other end), never into a chat left behind: back on the
// list, the list takes the paste as its own.
TEST_F(ChatScreenTest, APasteGoesIntoTheChatShownAndNeverIntoOneLeft)
{
    kx::ChatListPage *page = listPage(openHome());
    ASSERT_NE(page, nullptr);
    kx::ChatScreen *chat = clickChat(kChatTeo);
    ASSERT_NE(chat, nullptr);
    const auto paste = [&](const QString &id) {
        kx::ClipboardDataInfo &clip = kx::Data::clipboardData();
        clip.type = QStringLiteral("Object");
        clip.value = await(registry().objects().getLazyObject(id));
        kx::DialogCopyPaste *panel = kx::DialogCopyPaste::show(navigator->currentPage());
        ASSERT_NE(panel, nullptr);
        panel->paste();
    };
    struct Case {
        const char *name;
        QString copied;
        QString sent;
    };
    const Case cases[] = {
        {"a person", kZoe, kZoe},
        {"a one-to-one chat", kChatZoe, kZoe},
        {"a group", kGardenClub, kGardenClub},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = serverMessages(kChatTeo).size();
        paste(c.copied);
        ASSERT_TRUE(waitFor([&] { return serverMessages(kChatTeo).size() == before + 1; }));
        const Json &objects = serverMessages(kChatTeo).back()["Objects"];
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(kx::json::asText(objects[0]["ObjectID"]), c.sent);
    }

    clickBack(chat);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<kx::HomeScreen *>(navigator->currentPage()) != nullptr; }));
    const auto copies = [&] {
        return server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Object::objectCopyRequest)).size();
    };
    const qsizetype copiesBefore = copies();
    const size_t before = serverMessages(kChatTeo).size();
    paste(kZoe);
    ASSERT_TRUE(waitFor([&] { return copies() == copiesBefore + 1; }));
    EXPECT_EQ(serverMessages(kChatTeo).size(), before);
}

// A chat is made among the navigator's pages and its body in its frame:
// moved there once built, each of its widgets would be styled again (and its
// list laid out again).
TEST_F(ChatScreenTest, AChatIsMadeWhereItStaysAndStyledOnce)
{
    // The app's style sheet is what restyles a widget that moves.
    kxtest::RestyleCounter restyles;
    ASSERT_FALSE(qApp->styleSheet().isEmpty());
    kx::spawn(kx::ChatHelper::openChatScreenWithID(kChatTeo, navigator));
    const bool opened = waitFor([&] { return qobject_cast<kx::ChatScreen *>(navigator->currentPage()) != nullptr; });
    auto *chat = qobject_cast<kx::ChatScreen *>(navigator->currentPage());
    const bool ok = opened && shown(chat);
    restyles.stop();
    ASSERT_TRUE(ok);
    const QStringList twice = restyles.styledTwice(chat);
    EXPECT_TRUE(twice.isEmpty()) << twice.join(QStringLiteral(", ")).toStdString();
    ASSERT_NE(chat->frame(), nullptr);
    EXPECT_EQ(chat->parentWidget(), chat->frame()->pageParent());
}

TEST_F(ChatScreenTest, AMessageFromAnotherClientShowsOnce)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    // Teo's client: a socket of its own.
    QWebSocket teo;
    const QString token = server->state().issueToken(kTeo);
    teo.open(QUrl(server->wsUrl()));
    ASSERT_TRUE(waitFor([&] { return teo.state() == QAbstractSocket::ConnectedState; }));
    const Json frame = {
        {"Type", "Chat"},     {"AuthToken", kx::ss(token)},  {"UUID", "7e000000-0000-4000-8000-000000000001"},
        {"BodyType", "Text"}, {"Body", "Typed on my phone"}, {"ConversationID", kx::ss(kChatTeo)}};
    teo.sendTextMessage(QString::fromStdString(frame.dump()));
    // Sent again after a lost echo: the server keeps it once.
    teo.sendTextMessage(QString::fromStdString(frame.dump()));
    ASSERT_TRUE(waitFor([&] { return countOf(chat->messages(), QStringLiteral("Typed on my phone")) == 1; }));
    ASSERT_TRUE(waitFor([&] { return wsServer->duplicateChats() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(countOf(chat->messages(), QStringLiteral("Typed on my phone")), 1);

    // And what I type reaches Teo's socket once.
    QStringList heard;
    QObject::connect(&teo, &QWebSocket::textMessageReceived, &teo, [&](const QString &text) {
        const Json m = Json::parse(text.toStdString(), nullptr, false);
        if (m.is_object() && m.value("Type", "") == "Chat") heard << kx::json::asText(m["Body"]);
    });
    type(chat, QStringLiteral("Got it"));
    ASSERT_TRUE(waitFor([&] { return heard.contains(QStringLiteral("Got it")); }));
    ASSERT_TRUE(waitFor([&] {
        const auto sent = byBody(chat->messages(), QStringLiteral("Got it"));
        return sent && !sent->messageID.isEmpty();
    }));
    EXPECT_EQ(heard.count(QStringLiteral("Got it")), 1);
    EXPECT_EQ(countOf(chat->messages(), QStringLiteral("Got it")), 1);
}

TEST_F(ChatScreenTest, TwoScreensOnOneConversationKeepItUntilBothClose)
{
    // A group Mira has not joined, cached as a link to it would leave it.
    auto club = std::make_shared<kx::ConversationModel>();
    club->id = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5ff");
    club->type = QStringLiteral("group");
    club->title = QStringLiteral("Seed swap");
    kx::Joiner owner;
    owner.joinerID = kZoe;
    owner.role = QStringLiteral("Owner");
    club->joiners << owner;
    await(kx::Registry::instance().conversations().save(club));
    const auto requests = [&](const char *guid) { return server->requestsTo(QString::fromLatin1(guid)).size(); };

    ASSERT_NE(openHome(), nullptr);
    ASSERT_NE(openChat(club->id), nullptr);
    ASSERT_TRUE(waitFor([&] { return requests(kx::EndpointGuid::General::objectWatchRequest) == 1; }));
    ASSERT_NE(openChat(club->id), nullptr);
    ASSERT_TRUE(waitFor([&] { return kx::ConversationWatch::instance().holders(club->id) == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(requests(kx::EndpointGuid::General::objectWatchRequest), 1);
    EXPECT_EQ(kx::Data::currentConversation(), club->id);

    // The one below closes first: the watch and the open conversation stay.
    kx::Navigator::finishRoute(navigator, navigator->routes().at(navigator->routes().size() - 2), {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(kx::Data::watchedObjectIDs().contains(club->id));
    EXPECT_EQ(kx::Data::currentConversation(), club->id);
    EXPECT_EQ(requests(kx::EndpointGuid::General::objectStopWatchRequest), 0);

    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return requests(kx::EndpointGuid::General::objectStopWatchRequest) == 1; }));
    EXPECT_FALSE(kx::Data::watchedObjectIDs().contains(club->id));
    EXPECT_TRUE(kx::Data::currentConversation().isEmpty());
    EXPECT_EQ(server->requestsTo(QString::fromLatin1(kx::EndpointGuid::General::objectStopWatchRequest))
                  .last()
                  .body["ObjectID"],
              kx::ss(club->id));
}

TEST_F(ChatScreenTest, JoinedConversationsAreNotWatched)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    navigator->pop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(server->requestsTo(QString::fromLatin1(kx::EndpointGuid::General::objectWatchRequest)).isEmpty());
    EXPECT_TRUE(server->requestsTo(QString::fromLatin1(kx::EndpointGuid::General::objectStopWatchRequest)).isEmpty());
}

TEST_F(ChatScreenTest, Screenshots)
{
    kx::ChatListPage *page = listPage(openHome());
    ASSERT_TRUE(waitFor([&] { return page && tile(page, kChatZoe) != nullptr; }));
    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("chat_list")));

    // A chat with a pinned message, an answer being written and the contact typing.
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    ASSERT_TRUE(runOnRow(chat, QStringLiteral("Hello Mira"), kx::ActionType::Pin));
    ASSERT_TRUE(waitFor([&] { return chat->pinnedBar()->isVisibleTo(chat); }));
    ASSERT_TRUE(runOnRow(chat,
                         QStringLiteral("Here is the planting guide I mentioned: https://example.org/planting-guide"),
                         kx::ActionType::Quote));
    ASSERT_TRUE(waitFor([&] { return chat->replyBar()->isVisibleTo(chat); }));
    peer->typingAs(kTeo, kChatTeo, true);
    ASSERT_TRUE(waitFor([&] { return chat->typingLine()->isVisibleTo(chat); }));
    EXPECT_FALSE(chat->typingLine()->text().isEmpty());
    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("chat_open")));
    navigator->pop();

    kx::ChatScreen *channel = openChat(kNews);
    ASSERT_TRUE(shown(channel));
    ASSERT_TRUE(waitFor([&] { return channel->pinnedBar()->isVisibleTo(channel); }));
    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("chat_channel")));
}

} // namespace
} // namespace kxtest

namespace kxtest {
namespace {

TEST_F(ChatScreenTest, DeletingTheChatFromTheSideMenuTakesItOffTheListAndCloses)
{
    kx::ChatListPage *page = listPage(openHome());
    ASSERT_TRUE(waitFor([&] { return page && tile(page, kChatZoe) != nullptr; }));
    kx::ChatScreen *chat = openChat(kChatZoe);
    ASSERT_TRUE(shown(chat));
    ASSERT_TRUE(waitFor([&] { return chat->bloc().object() != nullptr; }));
    chat->navigationItemTapped(QStringLiteral("action:Delete"));
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<kx::HomeScreen *>(navigator->currentPage()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return tile(page, kChatZoe) == nullptr; }));
    EXPECT_FALSE(kx::Registry::instance().objects().existObjectInChatList(kChatZoe));
}

TEST_F(ChatScreenTest, TeosPhotoAndFileShowInTheChat)
{
    kx::FileCacheManager::reset();
    kx::FileCacheManager::setFolders(dir.filePath(QStringLiteral("files")), dir.filePath(QStringLiteral("index")));
    auto *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    kx::MessageListModel *model = chat->messages();
    const int photoRow = model->rowOf(QStringLiteral("0f1e2d3c-4b5a-4697-8876-5a4b3c2d0050"));
    const int fileRow = model->rowOf(QStringLiteral("0f1e2d3c-4b5a-4697-8876-5a4b3c2d0051"));
    ASSERT_GE(photoRow, 0);
    ASSERT_GE(fileRow, 0);
    const auto photo = kx::MessageFile::entries(*model->message(photoRow));
    ASSERT_EQ(photo.size(), 1u);
    EXPECT_TRUE(kx::MessageFile::isPhotoLayout(*model->message(photoRow), photo));
    EXPECT_FALSE(
        kx::MessageFile::isPhotoLayout(*model->message(fileRow), kx::MessageFile::entries(*model->message(fileRow))));

    // The demo's picture is readable by a member and drawn once loaded.
    kx::ChatMessageList *list = chat->messageList();
    list->scrollTo(model->index(photoRow), QAbstractItemView::PositionAtTop);
    const QString url = kx::MessageFile::photoUrl(photo.front(), kChatTeo);
    ASSERT_TRUE(waitFor([&] {
        list->viewport()->repaint();
        return list->rowDelegate()->media()->image(url, {}, nullptr) == kx::MessageMedia::ImageState::Loaded;
    }));
    list->viewport()->repaint();
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("chat-photo-and-file")));
    kx::FileCacheManager::reset();
    kx::FileCacheManager::setFolders({}, {});
}

} // namespace
} // namespace kxtest

namespace kxtest {
namespace {

TEST_F(ChatScreenTest, OneChatScreenIsHandedEachChatAndKeepsEachDraft)
{
    ASSERT_NE(openHome(), nullptr);
    kx::ChatScreen *chat = clickChat(kChatTeo);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->appBar()->titleText(), QStringLiteral("Teo Varga"));
    QPlainTextEdit *field = composerField(chat);
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Half a thought"));

    // Home, then another chat: the same screen shows it, with its own field.
    clickBack(chat);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<kx::HomeScreen *>(navigator->currentPage()) != nullptr; }));
    EXPECT_TRUE(kx::Data::currentConversation().isEmpty());
    kx::ChatScreen *other = clickChat(kChatZoe);
    ASSERT_EQ(other, chat);
    EXPECT_EQ(window->findChildren<kx::ChatScreen *>().size(), 1);
    EXPECT_EQ(stack(), QStringList({"/home", "/chat"}));
    EXPECT_EQ(kx::Data::currentConversation(), kChatZoe);
    for (int i = 0; i < chat->messages()->rowCount(); ++i)
        EXPECT_EQ(chat->messages()->message(i)->conversationID, kChatZoe);
    EXPECT_NE(chat->appBar()->titleText(), QStringLiteral("Teo Varga"));
    EXPECT_TRUE(composerField(chat)->toPlainText().isEmpty());
    QTest::keyClicks(composerField(chat), QStringLiteral("For Zoe"));

    // Teo's again: his draft is there, and nothing of Zoë's.
    clickBack(chat);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<kx::HomeScreen *>(navigator->currentPage()) != nullptr; }));
    ASSERT_EQ(clickChat(kChatTeo), chat);
    EXPECT_EQ(composerField(chat)->toPlainText(), QStringLiteral("Half a thought"));
    EXPECT_EQ(chat->appBar()->titleText(), QStringLiteral("Teo Varga"));
    EXPECT_EQ(countOf(chat->messages(), QStringLiteral("Hi Teo")), 1);
    // Sent from here, it goes to Teo.
    QTest::keyClick(composerField(chat), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return serverMessages(kChatTeo).back()["Body"] == "Half a thought"; }));
    EXPECT_TRUE(composerField(chat)->toPlainText().isEmpty());
    clickBack(chat);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<kx::HomeScreen *>(navigator->currentPage()) != nullptr; }));
    ASSERT_EQ(clickChat(kChatZoe), chat);
    EXPECT_EQ(composerField(chat)->toPlainText(), QStringLiteral("For Zoe"));
}

namespace {
// What a widget went through: the heights it was given, how often it showed
// and the presses that reached it.
class SizeLog : public QObject {
public:
    QList<int> heights;
    int shows = 0;
    int presses = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Resize) heights << static_cast<QResizeEvent *>(e)->size().height();
        if (e->type() == QEvent::Show) ++shows;
        if (e->type() == QEvent::MouseButtonPress) ++presses;
        return false;
    }
};
} // namespace

TEST_F(ChatScreenTest, AChatAtItsNewestRowsStaysThereAtEveryWindowSize)
{
    ASSERT_NE(openHome(), nullptr);
    kx::ChatScreen *chat = clickChat(kChatTeo);
    ASSERT_NE(chat, nullptr);
    QScrollBar *bar = chat->messageList()->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    for (const QSize size : {QSize(700, 600), QSize(480, 600), QSize(1280, 800), QSize(800, 400)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window->resize(size);
        // Every layout the new size asks for, then where the view ended.
        for (int i = 0; i < 30; ++i) QCoreApplication::processEvents();
        EXPECT_GE(bar->value(), bar->maximum() - 4) << bar->value() << " of " << bar->maximum();
    }
}

// The window resized as screenshots resize it (a theme, a size, one turn
// of the loop, a picture), with a question row hosting its widget at the
// bottom: a reader at the newest row stays there once every layout is done;
// a reader further up keeps the row at the top of the view.
TEST_F(ChatScreenTest, AResizedChatKeepsItsNewestRowElseItsTopRow)
{
    Json &list = serverMessages(kChatTeo);
    ASSERT_TRUE(list.is_array() && !list.empty());
    Json question = list[list.size() - 1];
    question.erase("React");
    question["MessageID"] = question["UUID"] = "0f1e2d3c-4b5a-4697-8876-5a4b3c2dff08";
    question["SenderID"] = kx::ss(kTeo);
    question["UnixTime"] = kDemoNow - 20000;
    question["TypeID"] = "7be4d759-fdfd-422b-bc18-582f5bee902d";
    question["Body"] = "Which beds should we dig this weekend, and who brings the tools?";
    question["Options"] = {"North bed by the shed", "South bed", "The herb spiral", "Both long beds"};
    list.push_back(question);
    ASSERT_NE(openHome(), nullptr);
    kx::ChatScreen *chat = clickChat(kChatTeo);
    ASSERT_NE(chat, nullptr);
    kx::ChatMessageList *view = chat->messageList();
    QScrollBar *bar = view->verticalScrollBar();
    // Whatever layout is still pending runs (a view laid out on a timer
    // after a resize), then the loop turns until nothing moves.
    const auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            if (const int rows = chat->messages()->rowCount(); rows > 0)
                (void)view->visualRect(chat->messages()->index(rows - 1));
            QCoreApplication::processEvents();
        }
    };
    const auto atNewest = [&] {
        return bar->value() == bar->maximum() && !chat->scrollDownButton()->isVisibleTo(chat);
    };
    ASSERT_TRUE(waitFor([&] {
        settle();
        return bar->maximum() > 0 && atNewest() && chat->findChild<kx::MessageMultipleChoice *>();
    }));

    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("chat-resized-newest")));
    settle();
    EXPECT_TRUE(atNewest()) << bar->value() << " of " << bar->maximum();
    for (const QSize size : {QSize(640, 480), QSize(1280, 800), QSize(900, 360), QSize(1024, 768)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window->resize(size);
        QCoreApplication::processEvents();
        (void)window->grab();
        // Painted at once at this width: the question's text, cut to its
        // lines, has the height they take.
        auto *asked = chat->findChild<kx::MessageMultipleChoice *>();
        ASSERT_NE(asked, nullptr);
        auto *body = asked->findChild<QLabel *>(QStringLiteral("kxChoiceBody"));
        ASSERT_NE(body, nullptr);
        EXPECT_GE(body->height(), (body->text().count(QLatin1Char('\n')) + 1) * body->fontMetrics().lineSpacing())
            << body->text().toStdString();
        settle();
        EXPECT_TRUE(atNewest()) << bar->value() << " of " << bar->maximum();
    }

    // Further up: the row at the top of the view stays at the top.
    ASSERT_GT(chat->messages()->rowCount(), 12);
    view->scrollTo(chat->messages()->index(8), QAbstractItemView::PositionAtTop);
    settle();
    const QString top = topRow(chat);
    ASSERT_FALSE(top.isEmpty());
    ASSERT_FALSE(atNewest());
    for (const QSize size : {QSize(640, 480), QSize(1280, 800), QSize(900, 360), QSize(1024, 768)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window->resize(size);
        QCoreApplication::processEvents();
        (void)window->grab();
        settle();
        EXPECT_EQ(topRow(chat).toStdString(), top.toStdString());
    }
}

TEST_F(ChatScreenTest, AChatOpensAtTheHeightItKeepsWithNoButtonFlashing)
{
    ASSERT_NE(openHome(), nullptr);
    kx::ChatScreen *chat = clickChat(kChatTeo);
    ASSERT_NE(chat, nullptr);
    clickBack(chat);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<kx::HomeScreen *>(navigator->currentPage()) != nullptr; }));
    QCoreApplication::processEvents();

    // Home's bars go and the chat's come: the rows are laid out for the
    // height the list ends at, not for each step on the way.
    SizeLog viewport, button;
    chat->messageList()->viewport()->installEventFilter(&viewport);
    chat->scrollDownButton()->installEventFilter(&button);
    ASSERT_EQ(clickChat(kChatZoe), chat);
    QCoreApplication::processEvents();
    const int kept = chat->messageList()->viewport()->height();
    for (int h : viewport.heights) EXPECT_EQ(h, kept) << viewport.heights.size() << " resizes";
    EXPECT_EQ(button.shows, 0);
    EXPECT_FALSE(chat->scrollDownButton()->isVisibleTo(chat));
}

TEST_F(ChatScreenTest, BackFromAChatOpenedOverAnotherReturnsToTheFirst)
{
    ASSERT_NE(openHome(), nullptr);
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_NE(showing(kChatTeo), nullptr);
    // Answering a message, read from a little way up.
    ASSERT_TRUE(runOnRow(chat, QStringLiteral("Hello Mira"), kx::ActionType::Quote));
    ASSERT_TRUE(waitFor([&] { return chat->replyBar()->isVisibleTo(chat); }));
    kx::ChatMessageList *list = chat->messageList();
    ASSERT_GT(chat->messages()->rowCount(), 20);
    list->scrollTo(chat->messages()->index(10), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    const QString top = topRow(chat);
    ASSERT_FALSE(top.isEmpty());

    // The group over it (as a forwarded chat or a notification opens it).
    ASSERT_EQ(openChat(kGardenClub), chat);
    ASSERT_EQ(showing(kGardenClub), chat);
    EXPECT_EQ(stack(), QStringList({"/home", "/chat", "/chat"}));
    EXPECT_FALSE(chat->replyBar()->isVisibleTo(chat));
    EXPECT_EQ(kx::Data::currentConversation(), kGardenClub);

    clickBack(chat);
    ASSERT_EQ(showing(kChatTeo), chat);
    EXPECT_EQ(stack(), QStringList({"/home", "/chat"}));
    EXPECT_EQ(kx::Data::currentConversation(), kChatTeo);
    EXPECT_TRUE(waitFor([&] { return chat->replyBar()->isVisibleTo(chat); }));
    EXPECT_EQ(shownTexts(chat->replyBar()), QStringList{QStringLiteral("Hello Mira")});
    EXPECT_TRUE(waitFor([&] { return topRow(chat) == top; }));

    clickBack(chat);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<kx::HomeScreen *>(navigator->currentPage()) != nullptr; }));
    EXPECT_EQ(stack(), QStringList{"/home"});
    EXPECT_TRUE(kx::Data::currentConversation().isEmpty());
}

TEST_F(ChatScreenTest, AGroupsTitleOpensItsDetailsOverTheKeptChat)
{
    ASSERT_NE(openHome(), nullptr);
    kx::ChatScreen *chat = openChat(kGardenClub);
    ASSERT_EQ(showing(kGardenClub), chat);

    QWidget *titleBox = chat->appBar()->findChild<QLabel *>(QStringLiteral("kxChatTitle"))->parentWidget();
    QTest::mouseClick(titleBox, Qt::LeftButton, {}, titleBox->rect().center());
    kx::ChatViewDetailScreen *details = nullptr;
    ASSERT_TRUE(waitFor([&] {
        details = qobject_cast<kx::ChatViewDetailScreen *>(navigator->currentPage());
        return details && details->bloc()->conversation();
    }));
    EXPECT_EQ(stack(), QStringList({"/home", "/chat", "group_view"}));
    EXPECT_EQ(details->bloc()->conversation()->id, kGardenClub);
    EXPECT_TRUE(waitFor([&] {
        return details->findChild<QLabel *>(QStringLiteral("kxDetailTitle"))->text() == QLatin1String("Garden club");
    }));

    // Back: the one chat screen, still on the group.
    navigator->pop();
    ASSERT_EQ(showing(kGardenClub), chat);
    EXPECT_EQ(stack(), QStringList({"/home", "/chat"}));
    EXPECT_EQ(kx::Data::currentConversation(), kGardenClub);
    EXPECT_EQ(window->findChildren<kx::ChatScreen *>().size(), 1);
}

TEST_F(ChatScreenTest, ChatsOpenedAgainAndAgainLeaveNothingBehind)
{
    ASSERT_NE(openHome(), nullptr);
    const QString chats[] = {kChatTeo, kChatZoe, kGardenClub};
    qsizetype made = 0;
    for (int i = 0; i < 12; ++i) {
        const QString &id = chats[i % 3];
        kx::ChatScreen *chat = openChat(id);
        ASSERT_EQ(showing(id), chat) << i;
        navigator->pop();
        for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // After the first round every chat has shown once: the screen holds
        // as much as then from there on.
        const qsizetype now = chat->findChildren<QObject *>().size();
        if (i == 2) made = now;
        if (i > 2 && i % 3 == 2) {
            EXPECT_EQ(now, made) << i;
        }
        EXPECT_LE(chat->messages()->rowCount(), kx::MessageListModel::kMaxRows);
    }
    EXPECT_EQ(window->findChildren<kx::ChatScreen *>().size(), 1);
}

} // namespace
TEST_F(ChatScreenTest, AQuestionInTheChatListAnswersByAClick)
{
    // Teo asks, newest in his chat; Mira taps an option in the list itself.
    Json &list = serverMessages(kChatTeo);
    ASSERT_TRUE(list.is_array() && !list.empty());
    Json question = list[list.size() - 1];
    question.erase("React");
    question["MessageID"] = question["UUID"] = "0f1e2d3c-4b5a-4697-8876-5a4b3c2dff07";
    question["SenderID"] = kx::ss(kTeo);
    question["UnixTime"] = kDemoNow - 30000;
    question["TypeID"] = "4db40f80-4c25-454b-bdb4-330a05285d71";
    question["Body"] = "Which bed?";
    question["Options"] = {"North", "South"};
    list.push_back(question);
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    kx::MessageSingleChoice *choice = nullptr;
    ASSERT_TRUE(waitFor([&] {
        choice = chat->findChild<kx::MessageSingleChoice *>();
        return choice && choice->isVisible() && choice->checks().size() == 2;
    }));
    const qsizetype before = wsServer->accepted().size();
    kx::ChoiceCheck *south = choice->checks()[1];
    // The option takes the press: the list under it starts no press-and-hold.
    SizeLog viewportPresses;
    chat->messageList()->viewport()->installEventFilter(&viewportPresses);
    QTest::mouseClick(south, Qt::LeftButton, {}, south->rect().center());
    chat->messageList()->viewport()->removeEventFilter(&viewportPresses);
    EXPECT_EQ(viewportPresses.presses, 0);
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() > before; }));
    const Json &answer = wsServer->accepted()[before].message;
    EXPECT_EQ(answer["Body"], "South");
    EXPECT_EQ(answer["ReplyTo"], "0f1e2d3c-4b5a-4697-8876-5a4b3c2dff07");
    EXPECT_EQ(answer["TypeID"], "a254f70c-8acc-4b89-9436-1962f955ff80");
    ASSERT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("chat-question-row")));
}

} // namespace kxtest
