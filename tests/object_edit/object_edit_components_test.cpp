// The pin wall, the nickname editor and the contact-group editor against the
// stand-in server: reordering by time with the server's echo, the notices
// left out, names refused when blank and sent trimmed, nothing sent without
// a change, a failed avatar upload that keeps the editor open, and an own
// post deleted from the pane it shows when dragged aside.
#include "object_edit_fixture.h"

#include "blocs/chat/chat_bloc.h"
#include "models/conversation_model.h"
#include "models/message_model.h"
#include "views/screens/objects/components/object_edit_content.h"
#include "views/screens/objects/components/object_edit_name.h"
#include "views/screens/objects/components/object_edit_user_group.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/chat_row_panes.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/slidable/slide_me.h"
#include "platform/dialogs.h"
#include "platform/json.h"
#include "routed_window.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

using namespace kxtest;

namespace {

// Flattens the wall to the message bodies in display order, so that one list comparison checks
// both which posts are shown and how they are sorted.
QStringList pinWallBodies(const kx::ObjectEditContent &wall)
{
    QStringList out;
    for (const auto &m : wall.shownMessages()) out << m->body;
    return out;
}

// Holds one wall over the garden object plus a model tester in fatal mode, which aborts the run on
// the first inconsistent model signal, so the inserts, moves and removals of these tests are
// checked as a side effect. Tests that need the wall seed the server's messages first and then
// call openWall().
class PinWallTest : public ObjectEditFixture {
protected:
    kx::ObjectEditContent *openWall()
    {
        wall = std::make_unique<kx::ObjectEditContent>(objects().get(kGarden));
        wall->resize(800, 600);
        wall->show();
        tester = std::make_unique<QAbstractItemModelTester>(wall->messages(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The spy is attached after show(), so the wait can succeed only because started is
        // emitted later, from the event loop. The next wait is for exactly three posts, the number
        // each caller seeds. On a timeout the result is null, which callers must check before
        // using the wall.
        QSignalSpy started(wall.get(), &kx::ObjectEditContent::started);
        if (!waitFor([&] { return started.size() == 1; })) return nullptr;
        if (!waitFor([&] { return wall->shownMessages().size() == 3; })) return nullptr;
        return wall.get();
    }

    void TearDown() override
    {
        // The tester observes a model obtained from the wall, so it is released before the wall,
        // and both go before the base fixture takes its own state down.
        tester.reset();
        wall.reset();
        ObjectEditFixture::TearDown();
    }

    std::unique_ptr<kx::ObjectEditContent> wall;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Checks the time calculation alone, without a wall or a server. An empty optional means that the
// drop changes nothing and no new time is to be assigned.
TEST_F(PinWallTest, ReorderTimesTable)
{
    struct Case {
        int oldIndex;
        int newIndex;
        std::optional<qint64> time;
    };
    // Gaps of 100 make each result traceable to one neighbour: 201 can only come from the second
    // row and 199 only from the second row seen from the other side.
    const std::vector<qint64> times{100, 200, 300, 400};
    const Case cases[] = {
        {2, 0, 99},           // above the first: its time - 1
        {0, 2, 201},          // below the second (new index counted with the row in place)
        {3, 1, 199},          //
        {0, 4, 401},          // to the end
        {1, 1, std::nullopt}, // dropped on itself
        {1, 2, std::nullopt}, // dropped just below itself
        {5, 0, std::nullopt}, // no such row
    };
    // The expected values follow one pattern. Moving up takes the time at newIndex minus one, so 3
    // to 1 gives 200 - 1 = 199. Moving down takes the time at newIndex - 1 plus one, because the
    // dragged row still counts, so 0 to 4 gives times[3] + 1 = 401.
    for (const Case &c : cases)
        EXPECT_EQ(kx::PinWallPlan::reorderTime(times, c.oldIndex, c.newIndex), c.time)
            << c.oldIndex << " -> " << c.newIndex;
}

// Drives the reorder through real mouse events and follows it from the list to the server. As
// seeded, the three posts lie 1000 apart, so taking the second post's time minus one still leaves
// the dragged one well after the first.
TEST_F(PinWallTest, RowDraggedAboveItsNeighbourTakesItsTimeMinusOne)
{
    seedGardenMessages({QStringLiteral("seeds"), QStringLiteral("water"), QStringLiteral("harvest")});
    ASSERT_TRUE(connectAndWait());
    kx::ObjectEditContent *w = openWall();
    ASSERT_TRUE(w);
    // The conversation's "created" notice is never shown.
    EXPECT_EQ(pinWallBodies(*w), (QStringList{"seeds", "water", "harvest"}));
    // Read before the drag, because afterwards index 1 holds the moved post and no longer the
    // neighbour whose time is the reference.
    const qint64 waterTime = w->shownMessages()[1]->unixTime;
    QSignalSpy reordered(w, &kx::ObjectEditContent::reordered);
    // "harvest" dragged with the mouse onto "water".
    kx::ChatMessageList *list = w->list();
    QCoreApplication::processEvents();
    // Looks the row up by body, since the model's row order need not be assumed here. A body that
    // is not found gives -1, which makes an invalid index and an empty rectangle, and the two
    // isEmpty() assertions below then stop the test.
    const auto rowOf = [&](const QString &body) {
        for (int row = 0; row < w->messages()->rowCount(); ++row)
            if (w->messages()->message(row)->body == body) return row;
        return -1;
    };
    const QRect from = list->visualRect(w->messages()->index(rowOf(QStringLiteral("harvest"))));
    const QRect to = list->visualRect(w->messages()->index(rowOf(QStringLiteral("water"))));
    ASSERT_FALSE(from.isEmpty());
    ASSERT_FALSE(to.isEmpty());
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from.center());
    // The move is built by hand so that it carries the left button as held while no button changes
    // state, which is what distinguishes a drag from plain hovering.
    QMouseEvent move(QEvent::MouseMove, QPointF(to.center()), list->viewport()->mapToGlobal(QPointF(to.center())),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list->viewport(), &move);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, to.center());
    ASSERT_TRUE(waitFor([&] { return reordered.size() == 1; }));
    EXPECT_EQ(pinWallBodies(*w), (QStringList{"seeds", "harvest", "water"}));
    EXPECT_EQ(w->shownMessages()[1]->unixTime, waterTime - 1);
    // The update went out under the same id and the server took the new time.
    ASSERT_TRUE(waitFor([&] { return !wsServer->edits().isEmpty(); }));
    // The last edit is the one to inspect, and its body shows that the dragged post was updated,
    // not the neighbour it was dropped on.
    const Json edit = wsServer->edits().last();
    EXPECT_EQ(edit.value("Body", std::string()), "harvest");
    EXPECT_EQ(edit.value("UnixTime", qint64(0)), waterTime - 1);
    kxtest::screenshotSizesAndThemes(w, "pin-wall");
}

TEST_F(PinWallTest, RowMovedBelowTakesTheNeighboursTimePlusOne)
{
    // Seeded without the notice and without connecting first, so this covers the local result of a
    // reorder and makes no check of what reaches the server.
    seedGardenMessages({QStringLiteral("seeds"), QStringLiteral("water"), QStringLiteral("harvest")}, false);
    kx::ObjectEditContent *w = openWall();
    ASSERT_TRUE(w);
    const qint64 waterTime = w->shownMessages()[1]->unixTime;
    // Calls the handler directly with the index counted while the row is still in place: 0 to 2
    // puts the first post between the second and the third. With seeded offsets of 1000, 2000 and
    // 3000 it ends at 2001.
    await(w->onReorder(0, 2));
    EXPECT_EQ(pinWallBodies(*w), (QStringList{"water", "seeds", "harvest"}));
    EXPECT_EQ(w->shownMessages()[1]->unixTime, waterTime + 1);
}

// Checks that a sideways drag on the same list that supports reordering opens the row's actions
// instead, and follows the deletion through the dialog, the wall and the server.
TEST_F(PinWallTest, AnOwnPostDraggedAsideIsDeletedFromItsEndPane)
{
    seedGardenMessages({QStringLiteral("seeds"), QStringLiteral("water"), QStringLiteral("harvest")});
    ASSERT_TRUE(connectAndWait());
    kx::ObjectEditContent *w = openWall();
    ASSERT_TRUE(w);
    QCoreApplication::processEvents();
    const kx::MessageModelPtr water = w->shownMessages()[1];
    // The id is copied before anything is deleted, because the server's list is searched for it at
    // the end.
    const QString id = water->messageID;
    const int row = w->messages()->rowOf(kx::messageIdentity(*water));
    const QPoint at = w->list()->visualRect(w->messages()->index(row)).center();
    QWidget *viewport = w->list()->viewport();
    // Sends one mouse event to the viewport with the changed button and the held buttons given
    // separately. A move has no changed button but the left one held, and a release has the left
    // one changed and none held.
    auto mouse = [&](QEvent::Type type, const QPoint &p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(p), QPointF(viewport->mapToGlobal(p)), button, held, {});
        QCoreApplication::sendEvent(viewport, &e);
    };
    // Dragged to the left: the end pane with Delete, and no reorder.
    QSignalSpy reordered(w, &kx::ObjectEditContent::reordered);
    // The height stays the same through all four events, so the gesture is purely horizontal. It
    // goes left in two steps, to 30 and then 60 pixels from the start.
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, at - QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, at - QPoint(60, 0), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at - QPoint(60, 0), Qt::LeftButton, Qt::NoButton);
    kx::SlideMe *pane = w->rowPanes()->shown();
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->openPane(), kx::SlidePane::End);
    ASSERT_EQ(pane->endActions().size(), 1u);
    EXPECT_EQ(pane->endActions().front().actionType, kx::ActionType::Delete);
    std::vector<kx::ActionType> start;
    // An action without a type is recorded as Unknown, so it shows up as a mismatch in the
    // comparison instead of being read from an empty optional.
    for (const auto &a : pane->startActions()) start.push_back(a.actionType.value_or(kx::ActionType::Unknown));
    EXPECT_EQ(start, (std::vector<kx::ActionType>{kx::ActionType::Edit, kx::ActionType::Share, kx::ActionType::Copy}));
    // The cell to click is taken from the pane's own layout, so the click does not depend on a
    // fixed pixel position. Exactly one visible cell is required, otherwise the first might not be
    // the delete action.
    const std::vector<kx::SlideCell> cells = pane->visibleCells();
    ASSERT_EQ(cells.size(), 1u);
    QTest::mouseClick(pane, Qt::LeftButton, {}, cells.front().rect.center().toPoint());
    // The click on the cell only brings up a dialog. It has to be answered with true before the
    // removal below can be expected.
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(w) != nullptr; }));
    ASSERT_TRUE(kxtest::answerTopDialog(w, true));
    // The wall and the server are awaited separately, since the post can be gone from one of them
    // before the other.
    ASSERT_TRUE(waitFor([&] { return pinWallBodies(*w) == QStringList{"seeds", "harvest"}; }));
    ASSERT_TRUE(waitFor([&] {
        const Json &list = server->state().messages[kx::ss(kGardenChat)];
        return std::none_of(list.begin(), list.end(),
                            [&](const Json &m) { return kx::json::asText(m.value("MessageID", Json())) == id; });
    }));
    // Checked last, so a reorder triggered at any point of the gesture or the deletion would still
    // be counted.
    EXPECT_EQ(reordered.size(), 0);
}

// --- the nickname editor ---

class NicknameEditorTest : public ObjectEditFixture {};

// Runs three saves in a row on one open editor: a blank name, a name the server refuses, and the
// same name once the server accepts it. Each step relies on the editor still being open after the
// one before.
TEST_F(NicknameEditorTest, BlankIsRefusedAndTheNameGoesOutTrimmed)
{
    openBase();
    kx::ObjectEditScreen *screen = openEdit(kBobShop);
    ASSERT_TRUE(screen && screen->nameEdit());
    kx::ObjectEditName *edit = screen->nameEdit();
    EXPECT_EQ(screen->frameOptions().title, QStringLiteral("Edit"));
    EXPECT_EQ(edit->nameField()->text(), QStringLiteral("Bob's shop"));
    EXPECT_EQ(edit->nameField()->maxLength(), 200);
    // Three spaces are not an empty string, so the refusal shows that the check looks at the
    // trimmed text. The request count of zero below shows that it happens before anything is sent.
    edit->nameField()->setText(QStringLiteral("   "));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(edit->errorLabel()->isVisible());
    EXPECT_EQ(edit->errorLabel()->text(), QStringLiteral("Name can not be empty"));
    EXPECT_EQ(requestCount(kNickNameGuid), 0);
    kxtest::screenshotSizesAndThemes(window.get(), "nickname-editor");

    // Refused: the editor stays with what was typed.
    refuse(kNickNameGuid, QStringLiteral("No nicknames here"));
    edit->nameField()->setText(QStringLiteral("  Corner shop "));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // Both conditions are needed: the request is counted on the server while the editor may still
    // be waiting for the answer, and the checks below are about the state after that answer.
    ASSERT_TRUE(waitFor([&] { return requestCount(kNickNameGuid) == 1 && !edit->isSaving(); }));
    EXPECT_TRUE(toasts().join('|').contains(QStringLiteral("No nicknames here")));
    EXPECT_EQ(navigator->currentPage(), screen);
    EXPECT_EQ(edit->nameField()->text(), QStringLiteral("  Corner shop "));

    // The name is not typed again. The untrimmed text kept in the field is saved a second time,
    // and only the sent body has the spaces removed.
    allow(kNickNameGuid);
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return navigator->currentPage() != screen; }));
    EXPECT_EQ(lastBody(kNickNameGuid).value("Name", std::string()), "Corner shop");
    EXPECT_EQ(onServer(kBobShop).value("NickName", std::string()), "Corner shop");
}

TEST_F(NicknameEditorTest, GroupChatStartsWithItsConversationTitle)
{
    auto chat = kx::ObjectModel::empty(QStringLiteral("x"));
    chat->objectTypeID = QString(kx::ObjectTypes::Group);
    chat->name = QStringLiteral("object name");
    chat->contentConversationID = kGardenChat;
    chat->contentConversationID = QStringLiteral("c9000000-0000-4000-8000-000000000009");
    // With no cached conversation the start name is empty, and the object's own name is not used
    // as a substitute.
    EXPECT_EQ(kx::ObjectEditName::startName(*chat), QString()); // not cached
    chat->contentConversationID = kGardenChat;
    Json conversation = Json::object();
    conversation["ConversationID"] = kx::ss(kGardenChat);
    conversation["Title"] = "Garden club";
    conversation["Type"] = "group";
    // Saving the conversation puts it in the cache that startName() reads, so the same object now
    // gets a start name although nothing on the object but its conversation id was changed.
    await(conversations().save(kx::ConversationModel::fromJson(conversation), false));
    ASSERT_TRUE(conversations().getById(kGardenChat));
    EXPECT_FALSE(kx::ObjectEditName::startName(*chat).isEmpty());
    EXPECT_NE(kx::ObjectEditName::startName(*chat), chat->name);
}

// --- the contact-group editor ---

class GroupEditorTest : public ObjectEditFixture {
protected:
    // Returns the group editor and hands the surrounding screen back through the reference,
    // because tests need the screen for its save button and for telling whether it is still the
    // current page. Either one can be null, and a non-null editor implies a non-null screen.
    kx::ObjectEditUserGroup *openGroup(kx::ObjectEditScreen *&screen)
    {
        openBase();
        screen = openEdit(kFriends);
        return screen ? screen->groupEdit() : nullptr;
    }
    // A small picture file to pick.
    kx::FilePickInfo picture(const QString &name)
    {
        // The file is written to disk under the given name, which matters because the server
        // decides by file name which uploads to refuse.
        const QString path = dir.filePath(name);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(path, "PNG");
        return kx::FilePickInfo::createFromFile(path);
    }
};

// Covers the two saves that must send nothing: a blank name, which keeps the editor open with an
// error, and an unchanged one, which closes it.
TEST_F(GroupEditorTest, BlankNameIsRefusedAndNoChangeSendsNothing)
{
    kx::ObjectEditScreen *screen = nullptr;
    kx::ObjectEditUserGroup *edit = openGroup(screen);
    ASSERT_TRUE(edit);
    EXPECT_EQ(screen->frameOptions().title, QStringLiteral("Edit group"));
    EXPECT_EQ(edit->nameField()->text(), QStringLiteral("Friends"));
    edit->nameField()->setText(QStringLiteral("  "));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(edit->errorLabel()->isVisible());
    EXPECT_EQ(edit->errorLabel()->text(), QStringLiteral("Please enter Group Name"));
    kxtest::screenshotSizesAndThemes(window.get(), "group-editor");
    // Unchanged: nothing goes out, and the editor closes.
    edit->nameField()->setText(QStringLiteral("Friends "));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return navigator->currentPage() != screen; }));
    // Counted over the whole test, so it covers the refused blank name as well as the unchanged
    // one.
    EXPECT_EQ(requestCount(kObjectUpdateGuid), 0);
}

TEST_F(GroupEditorTest, ChangedNameAndAvatarAreSaved)
{
    kx::ObjectEditScreen *screen = nullptr;
    kx::ObjectEditUserGroup *edit = openGroup(screen);
    ASSERT_TRUE(edit);
    // A picture already on the server: no upload to wait for.
    kx::FileModel stored;
    stored.fileID = QStringLiteral("f0000000-0000-4000-8000-00000000a0a0");
    stored.filePath = QStringLiteral("group.png");
    // The picked image is made from a file model that already has an id, and that id is expected
    // back unchanged as AvatarFileID in the update.
    edit->setPickedImage(kx::FilePickInfo::createFromFileModel(stored));
    edit->nameField()->setText(QStringLiteral("  Close friends "));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return navigator->currentPage() != screen; }))
        << shownToast(window.get()).toStdString() << " saving " << edit->isSaving() << " updates "
        << requestCount(kObjectUpdateGuid);
    ASSERT_TRUE(waitFor([&] { return requestCount(kObjectUpdateGuid) == 1; }));
    const Json body = lastBody(kObjectUpdateGuid);
    EXPECT_EQ(body.value("Name", std::string()), "Close friends");
    EXPECT_EQ(body.value("AvatarFileID", std::string()), "f0000000-0000-4000-8000-00000000a0a0");
    // Besides the request, the cached object must carry the trimmed name and the contact list must
    // have been announced as changed, so that open lists can follow.
    EXPECT_EQ(objects().get(kFriends)->name, QStringLiteral("Close friends"));
    EXPECT_TRUE(events.contains(QStringLiteral("list:CONTACT_LIST")));
}

TEST_F(GroupEditorTest, FailedAvatarUploadIsToldAndTheEditorStays)
{
    // The refusal must be registered before the save, and the name has to match the picture
    // created below exactly.
    kx::testserver::endpointState(*server).refusedUploads << QStringLiteral("refused.png");
    kx::ObjectEditScreen *screen = nullptr;
    kx::ObjectEditUserGroup *edit = openGroup(screen);
    ASSERT_TRUE(edit);
    edit->setPickedImage(picture(QStringLiteral("refused.png")));
    edit->nameField()->setText(QStringLiteral("Close friends"));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // The first wait ends on a toast or on the end of saving, whichever comes first. The second
    // makes sure saving is over, since the button and page checks below describe the state after
    // it.
    ASSERT_TRUE(waitFor([&] { return !toasts().isEmpty() || !edit->isSaving(); }));
    ASSERT_TRUE(waitFor([&] { return !edit->isSaving(); }));
    EXPECT_EQ(navigator->currentPage(), screen);
    // The picked image stays and the save button is enabled, so the user can try again without
    // choosing the picture anew. No object update may have gone out, not even for the changed
    // name.
    EXPECT_TRUE(edit->pickedImage().has_value());
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_EQ(requestCount(kObjectUpdateGuid), 0);
}

} // namespace
