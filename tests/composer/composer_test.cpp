// The composer as a person uses it, with what the stand-in server receives.
#include "composer_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>

#include "platform/input_limits.h"
#include "routed_window.h"
#include "views/widgets/pickers/file_pickers.h"

namespace kxtest {
namespace {

using ComposerTest = ComposerFixture;
using T = kx::ChatInputType;

// The notices follow the change between empty and non-empty, not the keystrokes, and the exact
// list at the end would show an extra one from any step, the unopened chat included.
TEST_F(ComposerTest, TypingIsToldOnlyWhenTheFieldTurnsNonEmptyAndEmptyAgain)
{
    // A chat not created yet has nobody to tell.
    kx::ChatBloc unopened;
    // This controller is never initialized, so it has no conversation to send a notice to.
    makeComposer(unopened);
    type(QStringLiteral("x"));
    delete composer.data();

    openTeam();
    makeComposer(*bloc);
    // Traced through: "a" fills the empty field and sends "typing"; "b" and the first Backspace
    // leave it non-empty and send nothing; the second Backspace empties it and sends an empty
    // body.
    type(QStringLiteral("a"));
    type(QStringLiteral("b"));
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    ASSERT_TRUE(waitFor([&] { return typingBodies().size() >= 2; }));
    // A later notice proves nothing else was on its way.
    ASSERT_TRUE(bloc->sendTyping(true));
    ASSERT_TRUE(waitFor([&] { return typingBodies().size() >= 3; }));
    // The third entry is the notice sent directly above. Had "b" sent one too, the list would have
    // another "typing" near its start.
    EXPECT_EQ(typingBodies(), (QStringList{QStringLiteral("typing"), QString(), QStringLiteral("typing")}));
}

TEST_F(ComposerTest, EnterSendsShiftEnterBreaksTheLineAndSpacesAloneAreClearedUnsent)
{
    openTeam();
    makeComposer(*bloc);
    QSignalSpy sent(composer.data(), &kx::MessageComposer::sent);

    type(QStringLiteral("   "));
    // Any text enables the button, even spaces; whether there is something to send is decided only
    // on Enter.
    EXPECT_TRUE(composer->sendButton()->isEnabled());
    key(Qt::Key_Return);
    EXPECT_TRUE(field()->toPlainText().isEmpty());
    // Clearing the field must also clear the controller's pending input, or the spaces would come
    // back as a draft.
    EXPECT_FALSE(bloc->inputtingData());
    EXPECT_FALSE(composer->sendButton()->isEnabled());

    type(QStringLiteral("one"));
    key(Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("two"));
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(bloc->inputtingText(), QStringLiteral("one\ntwo"));
    key(Qt::Key_Enter); // the keypad's Enter too
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == 1; }));
    EXPECT_EQ(wsServer->accepted().first().message["Body"], "one\ntwo");
    EXPECT_TRUE(field()->toPlainText().isEmpty());
    EXPECT_FALSE(bloc->inputtingData());
    // The signal may come after the server has the message, hence the wait. A count of one also
    // shows that the dropped spaces did not emit it.
    ASSERT_TRUE(waitFor([&] { return sent.size() == 1; }));
    // Nothing else went out: the spaces were dropped.
    QTest::qWait(50);
    EXPECT_EQ(wsServer->accepted().size(), 1);
}

// A text longer than any reader takes would reach nobody whole: it is
// refused with an error and stays in the field; one at the limit goes out.
TEST_F(ComposerTest, ATextOverTheLimitIsRefusedAndKeptInTheField)
{
    openTeam();
    makeComposer(*bloc);
    // The limit counts UTF-8 bytes, not characters, so a text of two-byte letters reaches it with
    // about half as many.
    const qsizetype limit = qsizetype(kx::limits::kMessageTextMaxBytes);
    // About `bytes` of UTF-8 (one short at most) in lines of 100 letters:
    // the field lays out short lines quickly.
    const auto text = [](qsizetype bytes, QChar c) {
        QString out;
        const qsizetype perChar = QString(c).toUtf8().size();
        // The room check uses the letter's size even when a line break is due. One-byte text
        // therefore fills `bytes` exactly, while two-byte text may stop one short: asked for limit
        // + 2, it still has at least limit + 1 and stays over.
        for (qsizetype size = 0; size + perChar <= bytes;) {
            // Every hundredth character is the break: positions 0 to 98 hold letters and position
            // 99 the newline.
            const bool lineEnd = out.size() % 100 == 99;
            out += lineEnd ? QChar('\n') : c;
            size += lineEnd ? 1 : perChar;
        }
        return out;
    };
    struct Case {
        const char *name;
        QString text;
        bool sent;
    };
    const Case cases[] = {
        {"130 KiB", text(130 * 1024, QChar('a')), false},
        {"over the limit in two-byte letters", text(limit + 2, QChar(0xe9)), false},
        {"at the limit", text(limit, QChar('a')), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the test data itself: each text must lie on the side of the limit its case
        // claims, or the result below would mean nothing.
        ASSERT_EQ(c.text.toUtf8().size() <= limit, c.sent);
        // The server's list grows across the cases, so each one compares with its own starting
        // count.
        const qsizetype before = wsServer->accepted().size();
        // Set in one step, since typing this many characters key by key would be very slow.
        field()->setPlainText(c.text);
        key(Qt::Key_Return);
        if (c.sent) {
            ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == before + 1; }));
            // The whole body is compared, so a text cut short or with altered line breaks would
            // fail here.
            EXPECT_EQ(kx::json::asText(wsServer->accepted().last().message["Body"]), c.text);
            EXPECT_TRUE(field()->toPlainText().isEmpty());
            continue;
        }
        EXPECT_EQ(shownToast(window.get()), QString::fromLatin1(kx::MessageComposer::kTooLongToSend));
        EXPECT_EQ(field()->toPlainText(), c.text);
        // The next message is the only one that goes out.
        field()->setPlainText(QStringLiteral("after"));
        key(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == before + 1; }));
        EXPECT_EQ(wsServer->accepted().last().message["Body"], "after");
    }
    // Nothing was kept without its text.
    for (const auto &m : bloc->messageList()) EXPECT_FALSE(m->tooLong) << m->uuid.toStdString();
}

// The field grows with its lines and shows a scroll bar only once it stops
// growing.
TEST_F(ComposerTest, TheFieldGrowsWithoutAScrollBarUntilItsCap)
{
    openTeam();
    makeComposer(*bloc);
    // A fixed width keeps the short lines from wrapping, so the number of typed lines decides the
    // height.
    composer->resize(600, composer->sizeHint().height());
    composer->show();
    struct Case {
        int lines;
        bool scrollBar;
    } cases[] = {{1, false}, {3, false}, {30, true}};
    // All cases share one composer, so the field is cleared first and must also cope with a new
    // text after an old one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        field()->clear();
        for (int i = 0; i < c.lines; ++i) {
            // The break goes before every line but the first, so 3 lines take 2 breaks. Shift is
            // needed because a plain Return would send the text.
            if (i) key(Qt::Key_Return, Qt::ShiftModifier);
            type(QStringLiteral("line"));
        }
        // Pending layout work has to run before the scroll bar's state is read.
        QCoreApplication::processEvents();
        // isVisible() is also false when a parent is hidden, so the 30-line case is what proves
        // that the bar can be seen at all.
        EXPECT_EQ(field()->verticalScrollBar()->isVisible(), c.scrollBar);
    }
}

TEST_F(ComposerTest, AReplyInProgressIsSentAsTheAnswer)
{
    openTeam();
    makeComposer(*bloc);
    // Needs a message already in the list, which openTeam() has to provide.
    auto answered = bloc->messageList().front();
    bloc->openReplyMessage(answered);
    type(QStringLiteral("sure"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return wsServer->accepted().size() == 1; }));
    const Json &message = wsServer->accepted().first().message;
    EXPECT_EQ(message["Body"], "sure");
    ASSERT_TRUE(message.contains("ReplyMessage"));
    // The answer is tied to its original by the message ID, not by position or text.
    EXPECT_EQ(kx::json::asText(message["ReplyMessage"]["MessageID"]), answered->messageID);
    // Sending ends the reply; if it stayed, the next message would go out as an answer too.
    EXPECT_FALSE(bloc->replyMessage());
}

TEST_F(ComposerTest, APastedImageBecomesOnePhotoTileInAFileOfItsOwn)
{
    openTeam();
    makeComposer(*bloc);
    // Text is typed first to show that the paste leaves it alone.
    type(QStringLiteral("look"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The clipboard holds only pixels and no file, so the composer has to write one before it can
    // make a tile.
    QApplication::clipboard()->setImage(image);
    key(Qt::Key_V, Qt::ControlModifier);

    // There is no strip while nothing is attached, so this guards the calls that follow.
    ASSERT_NE(composer->strip(), nullptr);
    ASSERT_EQ(composer->strip()->tiles().size(), 1);
    EXPECT_EQ(composer->strip()->tiles().first()->property("kxKind"), QStringLiteral("photo"));
    EXPECT_EQ(bloc->inputtingType(), T::Photos);
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("look")); // nothing pasted as text
    const auto first = composer->strip()->files().front();
    EXPECT_TRUE(first.path.startsWith(kx::MessageComposer::pasteFolder()));
    // The image is read back from disk, which shows that the file is complete and still 40 by 30.
    EXPECT_EQ(QImage(first.path).size(), image.size());

    // A second paste adds a photo with a name of its own.
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(composer->strip()->files().size(), 2u);
    // With a shared name the second paste would overwrite the file behind the first tile.
    EXPECT_NE(composer->strip()->files().back().path, first.path);
    // These files lie in the composer's paste folder, so the test removes them itself.
    for (const auto &f : composer->strip()->files()) QFile::remove(f.path);
}

// Pending input outlives both the composer and the controller, and a new pair for the same
// conversation picks it up.
TEST_F(ComposerTest, PendingTextAndItemsComeBackWhenTheChatIsOpenedAgain)
{
    // The chat screen may make its composer before or after the controller
    // knows its conversation.
    for (const bool composerFirst : {false, true}) {
        SCOPED_TRACE(composerFirst ? "composer first" : "controller first");
        // The store is shared between controllers, so without this reset the second round would
        // start with the first round's draft.
        kx::ChatBloc::resetInputStore();
        {
            kx::ChatBloc first;
            await(first.initialize(std::nullopt, kTeam));
            makeComposer(first);
            type(QStringLiteral("draft"));
            composer->addDroppedFiles({QUrl::fromLocalFile(localFile(QStringLiteral("a.txt"))),
                                       QUrl::fromLocalFile(localFile(QStringLiteral("b.pdf")))});
            ASSERT_EQ(tileNames(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.pdf")}));
            // The composer works on `first`, so it goes before that controller is disposed of and
            // leaves the scope.
            delete composer.data();
            first.dispose();
        }
        kx::ChatBloc reopened;
        if (composerFirst) {
            makeComposer(reopened);
            // Before initialize() the controller does not know its conversation, so there is no
            // draft to show yet.
            EXPECT_TRUE(field()->toPlainText().isEmpty());
            await(reopened.initialize(std::nullopt, kTeam));
            // The composer learns of the restored draft from the controller and may fill the field
            // a little after the await returns.
            ASSERT_TRUE(waitFor([&] { return !field()->toPlainText().isEmpty(); }));
        } else {
            await(reopened.initialize(std::nullopt, kTeam));
            // Here the draft is already known, so the field must be filled at once; nothing waits
            // before the checks.
            makeComposer(reopened);
        }
        EXPECT_EQ(field()->toPlainText(), QStringLiteral("draft"));
        EXPECT_EQ(tileNames(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.pdf")}));
        EXPECT_TRUE(composer->sendButton()->isEnabled());
        delete composer.data();
        reopened.dispose();
    }
}

TEST_F(ComposerTest, StripTilesRemoveAndTheAddTileStopsAtTen)
{
    openTeam();
    makeComposer(*bloc);
    // Nine is one below the cap, so the add tile must still be there.
    QList<QUrl> nine;
    for (int i = 0; i < 9; ++i) nine << QUrl::fromLocalFile(localFile(QStringLiteral("f%1.txt").arg(i)));
    composer->addDroppedFiles(nine);
    ASSERT_NE(composer->strip(), nullptr);
    EXPECT_NE(composer->strip()->addTile(), nullptr);

    // The add tile picks more files.
    dialogs->answers << QList<kx::PlatformFile>{kx::FileDialogs::describe(localFile(QStringLiteral("ten.txt")))};
    // The click opens the file dialog, which takes the answer queued above. Queue it first, or the
    // dialog has nothing to return.
    QTest::mouseClick(composer->strip()->addTile(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return tileNames().size() == 10; }));
    // At ten files the tile is gone altogether, not merely disabled.
    EXPECT_EQ(composer->strip()->addTile(), nullptr);
    EXPECT_EQ(bloc->inputtingType(), T::Files);

    QTest::mouseClick(composer->strip()->removeButton(0), Qt::LeftButton);
    EXPECT_EQ(tileNames().size(), 9);
    // Back at nine the tile returns, so the cap follows the current count.
    EXPECT_NE(composer->strip()->addTile(), nullptr);
    const auto pending = bloc->inputtingData();
    ASSERT_TRUE(pending);
    // The pending input can hold different kinds of content; get_if gives null for another kind,
    // which the next assertion catches.
    const auto *files = std::get_if<std::vector<kx::FilePickInfo>>(&*pending);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->size(), 9u);

    // Removing the last one closes the strip and clears the pending input.
    while (composer->strip() && !composer->strip()->files().empty())
        QTest::mouseClick(composer->strip()->removeButton(0), Qt::LeftButton);
    // The strip may outlive its last file for a moment, which is why the loop also tests for an
    // empty list and this line waits.
    ASSERT_TRUE(waitFor([&] { return composer->strip() == nullptr; }));
    EXPECT_FALSE(bloc->inputtingData());
    EXPECT_TRUE(wsServer->accepted().isEmpty());
}

TEST_F(ComposerTest, DroppedFilesAreCheckedAndReplacePendingPhotos)
{
    openTeam();
    makeComposer(*bloc);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QApplication::clipboard()->setImage(image);
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(bloc->inputtingType(), T::Photos);

    QDir().mkpath(dir.filePath(QStringLiteral("folder")));
    // One byte above the limit, the smallest size that must be refused.
    const QString big = localFile(QStringLiteral("big.bin"), int(kx::FilePickers::kMaxFileBytes) + 1);
    // Four drops: a small file, a folder, an oversized file and a remote address. Only the first
    // may become a tile, and the others must not stop it.
    composer->addDroppedFiles({QUrl::fromLocalFile(localFile(QStringLiteral("notes.txt"))),
                               QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder"))), QUrl::fromLocalFile(big),
                               QUrl(QStringLiteral("https://example.org/remote.txt"))});
    // Photos and files are not mixed: the pending type changes and the pasted photo's tile
    // disappears.
    EXPECT_EQ(bloc->inputtingType(), T::Files);
    EXPECT_EQ(tileNames(), QStringList{QStringLiteral("notes.txt")});
    EXPECT_EQ(composer->strip()->tiles().first()->property("kxKind"), QStringLiteral("file"));
}

TEST_F(ComposerTest, ScreenshotWithTextAndThreeAttachments)
{
    openTeam();
    QImage image(200, 160, QImage::Format_RGB32);
    image.fill(QColor(0x00, 0x9D, 0xDC));
    const QString photo = dir.filePath(QStringLiteral("sky.png"));
    ASSERT_TRUE(image.save(photo));
    std::vector<kx::FilePickInfo> files{kx::FilePickInfo::createFromFile(photo),
                                        kx::FilePickInfo::createFromFile(localFile(QStringLiteral("report.pdf"), 2048)),
                                        kx::FilePickInfo::createFromFile(localFile(
                                            QStringLiteral("a rather long name of a spreadsheet file.xlsx"), 4096))};
    // The input is set before the composer exists, so the composer has to take it up while being
    // built.
    bloc->setInputting(T::Files, files, QStringLiteral("Here are the three files we spoke about"));
    makeComposer(*bloc);
    ASSERT_EQ(composer->strip()->tiles().size(), 3);
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("composer")));
}

} // namespace
} // namespace kxtest
