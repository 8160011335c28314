// The actions of a chat row on the demo data: a row dragged sideways shows
// its start or end pane by the row's kind, a right click opens the
// multi-select only with the account's long-press menu (else it lists the
// row's actions), and the row's own Delete asks, deletes on the server and
// unpins the message it deletes when that one was pinned.
#include "chat_screen_fixture.h"
#include "context_menus.h"

#include "blocs/chat/chat_bloc.h"
#include "models/message_model.h"
#include "platform/json.h"
#include "views/screens/chat/message_select_dialog.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/chat_row_panes.h"
#include "views/widgets/slidable/slide_me.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <functional>

namespace kxtest {
namespace {

using A = kx::ActionType;

// Gestures are sent to the list's viewport as raw mouse events, and each helper finds its row
// again by identity, because scrolling moves rows between steps.
class ChatRowActionsTest : public ChatScreenFixture {
protected:
    // Gives null when the chat does not open or show, so that the calling test can assert on it.
    kx::ChatScreen *openTeo()
    {
        kx::ChatScreen *chat = openChat(kChatTeo);
        if (!chat || !shown(chat)) return nullptr;
        QCoreApplication::processEvents();
        return chat;
    }

    static QString identityOf(kx::ChatScreen *chat, const QString &body)
    {
        // Takes the first row from the top with this exact body, so a body used here should occur
        // once in the chat. No match gives an empty identity.
        for (int i = 0; i < chat->messages()->rowCount(); ++i)
            if (chat->messages()->message(i)->body == body) return kx::messageIdentity(*chat->messages()->message(i));
        return {};
    }

    // The middle of the row, scrolled into view; the viewport's coordinates.
    static QPoint rowPoint(kx::ChatScreen *chat, const QString &identity)
    {
        // The order matters: the scroll is settled first and the rectangle read after it. The
        // point holds only until the list scrolls again, so it is fetched anew for each gesture.
        const QModelIndex index = chat->messages()->index(chat->messages()->rowOf(identity));
        chat->messageList()->scrollTo(index);
        QCoreApplication::processEvents();
        return chat->messageList()->visualRect(index).center();
    }

    // `button` is the one that caused the event and `held` those down after it: a press names the
    // left button in both, a move only in `held`, a release only in `button`. Delivery is
    // synchronous.
    static void mouse(QWidget *on, QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, on->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &event);
    }

    // Drags the row sideways by `dx` as a hand does; the pane it shows, if any.
    static kx::SlideMe *drag(kx::ChatScreen *chat, const QString &identity, int dx)
    {
        QWidget *viewport = chat->messageList()->viewport();
        const QPoint at = rowPoint(chat, identity);
        mouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        // Two moves make the drag grow as a hand's would: for a dx of 60 the pointer passes 30 and
        // then 60 before the release.
        mouse(viewport, QEvent::MouseMove, at + QPoint(dx / 2, 0), Qt::NoButton, Qt::LeftButton);
        mouse(viewport, QEvent::MouseMove, at + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
        mouse(viewport, QEvent::MouseButtonRelease, at + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
        QCoreApplication::processEvents();
        kx::SlideMe *pane = chat->rowPanes()->shown();
        // A pane that exists but is hidden counts as none, so callers may read null as "this row
        // has nothing on that side".
        return pane && pane->isVisible() ? pane : nullptr;
    }

    // Keeps the order of the pane, which the tests compare too, and leaves out actions that carry
    // no type.
    static std::vector<A> types(const std::vector<kx::SlideAction> &actions)
    {
        std::vector<A> out;
        for (const auto &a : actions)
            if (a.actionType) out.push_back(*a.actionType);
        return out;
    }

    // Taps the cell of `action` in the open pane.
    static bool tap(kx::SlideMe *pane, A action)
    {
        // A cell's action is an index into the list of the side that is open; the same index in
        // the other list would be another action.
        const auto &actions = pane->openPane() == kx::SlidePane::Start ? pane->startActions() : pane->endActions();
        for (const kx::SlideCell &cell : pane->visibleCells()) {
            // The sign is tested before the cast, since a negative index turned into size_t would
            // become a huge one.
            if (cell.action < 0 || actions[size_t(cell.action)].actionType != action) continue;
            QTest::mouseClick(pane, Qt::LeftButton, {}, cell.rect.center().toPoint());
            QCoreApplication::processEvents();
            return true;
        }
        // No visible cell has this action; nothing was clicked.
        return false;
    }

    // Right-clicks the row; `answer` gets the menu when one pops up.
    static void rightClick(kx::ChatScreen *chat, const QString &identity, const std::function<void(QMenu *)> &answer)
    {
        QWidget *viewport = chat->messageList()->viewport();
        rightClickAndAnswer(viewport, rowPoint(chat, identity), answer);
        QCoreApplication::processEvents();
    }

    // Frames of one client event the server got since `from`.
    QList<Json> framesOf(const char *typeId, qsizetype from) const
    {
        // `from` is the number of frames noted before the step under test, so earlier frames do
        // not count. Type ids are compared without regard to case, and a frame without one does
        // not match.
        QList<Json> out;
        const auto &all = wsServer->clientFrames();
        for (qsizetype i = from; i < all.size(); ++i)
            if (kx::json::asText(all[i].value("TypeID", Json())).compare(QLatin1String(typeId), Qt::CaseInsensitive)
                == 0)
                out << all[i];
        return out;
    }
};

TEST_F(ChatRowActionsTest, ARowOffersItsActionsByItsKind)
{
    // A deleted message and a missed-call notice beside the demo's rows.
    Json &list = serverMessages(kChatTeo);
    // Both extra rows start as copies of the newest message, which fills in the fields not set
    // here. They are added before the chat opens, so they arrive with its first load.
    Json deleted = list.back();
    deleted["MessageID"] = "0f1e2d3c-4b5a-4697-8876-5a4b3c2dfe01";
    deleted["UUID"] = "0f1e2d3c-4b5a-4697-8876-5a4b3c2dfe01";
    deleted["SenderID"] = kx::ss(kTeo);
    deleted["UnixTime"] = kDemoNow - 50000;
    deleted["UpdatedAt"] = kDemoNow - 40000;
    deleted["TypeID"] = "33cacc84-597b-4daf-855d-b0d762b807c7";
    deleted["Body"] = "";
    list.push_back(deleted);
    Json notice = deleted;
    notice["MessageID"] = "0f1e2d3c-4b5a-4697-8876-5a4b3c2dfe02";
    notice["UUID"] = "0f1e2d3c-4b5a-4697-8876-5a4b3c2dfe02";
    notice["UnixTime"] = kDemoNow - 45000;
    notice.erase("UpdatedAt");
    notice["TypeID"] = "95c51b44-7dc6-4938-ac1f-a790fc9f8e48";
    list.push_back(notice);
    kx::ChatScreen *chat = openTeo();
    ASSERT_NE(chat, nullptr);
    // Share depends on the chat having its object. Without one, the expected start pane of an own
    // message shrinks from Edit, Quote, Share, Copy to Edit, Quote, Copy.
    const bool shares = bool(chat->bloc().object());
    auto withShare = [&](std::vector<A> start) {
        if (!shares) std::erase(start, A::Share);
        return start;
    };
    struct Case {
        const char *what;
        QString identity;
        std::vector<A> start;
        std::vector<A> end;
        bool selects; // a right click opens the multi-select
    } cases[] = {
        {"own",
         identityOf(chat, QStringLiteral("Hi Teo")),
         withShare({A::Edit, A::Quote, A::Share, A::Copy}),
         {A::Pin, A::Delete},
         true},
        {"other's",
         identityOf(chat, QStringLiteral("Hello Mira")),
         withShare({A::Quote, A::Share, A::Copy}),
         {A::Pin},
         true},
        {"deleted", kx::json::asText(deleted["MessageID"]), {}, {}, false},
        {"notice", kx::json::asText(notice["MessageID"]), {}, {}, false},
    };
    for (const Case &c : cases) {
        // A body that was not found gives an empty identity, and this stops the test before it
        // drags at a row that does not exist.
        ASSERT_GE(chat->messages()->rowOf(c.identity), 0) << c.what;
        // To the right the start pane, to the left the end pane; Escape closes it.
        for (const kx::SlidePane side : {kx::SlidePane::Start, kx::SlidePane::End}) {
            const bool start = side == kx::SlidePane::Start;
            // The sign picks the side: 60 pulls the start pane into view, -60 the end pane.
            kx::SlideMe *pane = drag(chat, c.identity, start ? 60 : -60);
            // No pane is read as an empty list, so the deleted message and the notice pass only if
            // neither drag shows any typed action.
            EXPECT_EQ(pane ? types(start ? pane->startActions() : pane->endActions()) : std::vector<A>{},
                      start ? c.start : c.end)
                << c.what;
            if (!pane) continue;
            EXPECT_EQ(pane->openPane(), side) << c.what;
            // The pane has to be gone before the next drag, or that drag would meet the one still
            // open.
            QTest::keyClick(pane, Qt::Key_Escape);
            EXPECT_TRUE(waitFor([&] { return chat->rowPanes()->shown() == nullptr; })) << c.what;
        }
        // The drag is no long press.
        EXPECT_EQ(chat->selectionDialog(), nullptr) << c.what;

        // A menu that pops up in place of the dialog is closed at once, so that only the dialog
        // decides the result.
        rightClick(chat, c.identity, [](QMenu *menu) { menu->close(); });
        EXPECT_EQ(chat->selectionDialog() != nullptr, c.selects) << c.what;
        if (auto *select = qobject_cast<kx::MessageSelectDialog *>(chat->selectionDialog())) {
            // The dialog is left by its own back button and waited out, so the next row starts
            // with none open.
            QTest::mouseClick(select->findChild<QWidget *>(QStringLiteral("kxAppBarSubBack")), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return chat->selectionDialog() == nullptr; })) << c.what;
        }
    }
    // Press and hold on a message opens it too.
    QWidget *viewport = chat->messageList()->viewport();
    const QPoint at = rowPoint(chat, cases[0].identity);
    mouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // The button stays down during the wait, and the release follows only once the hold has had
    // its effect.
    EXPECT_TRUE(waitFor([&] { return chat->selectionDialog() != nullptr; }));
    mouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

TEST_F(ChatRowActionsTest, WithoutTheLongPressMenuARightClickListsTheRowsActions)
{
    // Switched off before the chat opens, so the chat has not been shown with the menu on.
    kx::Data::userSettings()->accountFunctions.longPressMenu = false;
    kx::ChatScreen *chat = openTeo();
    ASSERT_NE(chat, nullptr);
    const QString own = identityOf(chat, QStringLiteral("Hi Teo"));
    QStringList offered;
    rightClick(chat, own, [&](QMenu *menu) {
        for (QAction *a : menu->actions()) offered << a->text();
        menu->close();
    });
    EXPECT_TRUE(offered.contains(QStringLiteral("Reply")));
    EXPECT_TRUE(offered.contains(QStringLiteral("Delete")));
    EXPECT_EQ(chat->selectionDialog(), nullptr);
    // Nor does press and hold open it.
    QWidget *viewport = chat->messageList()->viewport();
    const QPoint at = rowPoint(chat, own);
    mouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // An absence cannot be waited for, so the button is held for a fixed 900 ms while events keep
    // running and a hold timer could fire.
    QTest::qWait(900);
    mouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(chat->selectionDialog(), nullptr);
    // Asked for directly, the selection still stays shut: the setting is obeyed here too, not just
    // by the gestures.
    chat->openSelection(own);
    EXPECT_EQ(chat->selectionDialog(), nullptr);
}

TEST_F(ChatRowActionsTest, DeletingThePinnedMessageFromItsRowUnpinsIt)
{
    kx::ChatScreen *chat = openTeo();
    ASSERT_NE(chat, nullptr);
    const QString own = identityOf(chat, QStringLiteral("Hi Teo"));
    kx::SlideMe *pane = drag(chat, own, -60);
    ASSERT_NE(pane, nullptr);
    // The message is pinned through its own row first, and the bar must show it before the delete
    // begins; otherwise there would be nothing to unpin.
    ASSERT_TRUE(tap(pane, A::Pin));
    ASSERT_TRUE(waitFor([&] { return chat->pinnedBar()->isVisibleTo(chat); }));
    EXPECT_EQ(shownTexts(chat->pinnedBar()), QStringList{QStringLiteral("Hi Teo")});

    // Counted after the pin, so the frames looked at below belong to the delete alone.
    const qsizetype from = wsServer->clientFrames().size();
    pane = drag(chat, own, -60);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(screenshot(window.get(), QStringLiteral("chat-row-end-pane")));
    ASSERT_TRUE(tap(pane, A::Delete));
    // It asks first; the pane stays open while it does.
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    // The very same pane must still be open, not a new one in its place.
    EXPECT_EQ(chat->rowPanes()->shown(), pane);
    ASSERT_TRUE(answerDialog(true));
    ASSERT_TRUE(waitFor([&] { return chat->messages()->rowOf(own) < 0; }));
    ASSERT_TRUE(waitFor([&] { return framesOf(kx::testserver::WsServer::kUnpinMessage, from).size() == 1; }));
    EXPECT_EQ(framesOf(kx::testserver::WsServer::kUnpinMessage, from).front()["UnpinMessageID"], kx::ss(own));
    // Checked without a wait: by the time the unpin has arrived, exactly one delete must have
    // arrived as well.
    EXPECT_EQ(framesOf(kx::testserver::WsServer::kDeleteMessage, from).size(), 1);
    ASSERT_TRUE(waitFor([&] { return !chat->pinnedBar()->isVisibleTo(chat); }));
    const Json &server = serverMessages(kChatTeo);
    // The message is gone from the server's list, not kept there as a deleted one.
    EXPECT_TRUE(std::none_of(server.begin(), server.end(),
                             [&](const Json &m) { return kx::json::asText(m.value("MessageID", Json())) == own; }));
    // The pane does not outlast the row it belonged to.
    EXPECT_EQ(chat->rowPanes()->shown(), nullptr);
}

} // namespace
} // namespace kxtest
