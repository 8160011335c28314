// The walk through chats: new ones made from home, text, files and photos
// from the attachment sheet, a reply, a forward and a reaction.
#include "walk_fixture.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace kxtest {
namespace {

// The chats are made one after another and the list is read newest first, so the contact's chat
// leads it until the group takes its place. The last check compares the whole list, which makes an
// extra row fail it as surely as a wrong order.
TEST_F(NewUserWalkTest, NewChatsAndGroupsShowAtTheTopOfTheList)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    shoot(QStringLiteral("03-new-chat"));
    ASSERT_NO_FATAL_FAILURE(backHome());
    // No rows may be shown yet when the wait first looks, and first() must not be called on an
    // empty list, so the emptiness test has to stay in front.
    ASSERT_TRUE(waitFor([&] { return !chatTitles().isEmpty() && chatTitles().first() == kTeoName; }))
        << chatTitles().join(QLatin1Char(',')).toStdString();

    // A group of both contacts, from the create-chat page.
    click(named(QStringLiteral("kxHomeAdd")));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxCreateGroupRow")));
    auto *name = waitNamed<QLineEdit>(QStringLiteral("kxCreateName"));
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("Walkers"));
    auto *list = waitNamed<QAbstractItemView>(QStringLiteral("kxContactList"));
    // clickRow clicks only once it has found the row, so retrying while the contacts load still
    // ends in a single click. The second contact comes from the same list, by then filled, and
    // needs no wait.
    ASSERT_TRUE(waitFor([&] { return list && clickRow(list, kTeoName); }));
    ASSERT_TRUE(clickRow(list, kZoeName));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxCreateCheck")));
    ASSERT_TRUE(waitFor([&] { return chatScreen() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(backHome());
    // Below them the club the demo shares with every newcomer.
    ASSERT_TRUE(waitFor([&] {
        return chatTitles() == QStringList{QStringLiteral("Walkers"), kTeoName, QStringLiteral("Garden club")};
    })) << chatTitles().join(QLatin1Char(',')).toStdString();
    shoot(QStringLiteral("04-chat-list"));
}

// The parts share one conversation and tell their messages apart by counting what the server
// holds, so each must have arrived before the next count is taken.
TEST_F(NewUserWalkTest, TextFilesAndPhotosGoOutFromTheComposerAndItsSheet)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    const QString notes = QDir(home).filePath(QStringLiteral("notes.txt"));
    {
        // The block ends the file's life before the walk goes on: its destructor closes it, which
        // writes the buffered text to disk for the upload to read.
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("walk notes\n");
    }
    // The photo gets a folder of its own so that the remembered folder can be told from the
    // starting one: the dialog opens at home, again at home after notes.txt, and at home/pictures
    // after sunset.png. The folder must exist first, as QImage::save does not make it.
    QDir().mkpath(QDir(home).filePath(QStringLiteral("pictures")));
    const QString photo = QDir(home).filePath(QStringLiteral("pictures/sunset.png"));
    QImage picture(QSize(64, 48), QImage::Format_RGB32);
    picture.fill(QColor(0xE0, 0x80, 0x30));
    ASSERT_TRUE(picture.save(photo));

    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    ASSERT_NO_FATAL_FAILURE(typeAndSend(QStringLiteral("Hello Teo")));
    // Without this wait the text could reach the server after the loop's first count and be taken
    // for the attached file.
    ASSERT_TRUE(waitFor([&] { return serverBodiesWith(kTeoId).contains(QStringLiteral("Hello Teo")); }));

    // A file, then a photo, each chosen in the sheet's dialog and sent.
    struct Case {
        const char *entry; // as the sheet shows it
        QString path;
        QString folder; // where the dialog opens
    } cases[] = {
        {"Files", notes, home}, {"Photos", photo, home}, // where the last file was chosen
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        const size_t before = serverMessagesWith(kTeoId).size();
        ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxComposerSheet")));
        ASSERT_TRUE(waitFor([&] { return withText(QString::fromLatin1(c.entry), dialog()) != nullptr; }));
        shoot(QStringLiteral("05-sheet"));
        click(withText(QString::fromLatin1(c.entry), dialog()));
        ASSERT_NO_FATAL_FAILURE(pickFromDevice());
        QFileDialog *chooser = nullptr;
        // The dialog is looked for among the active modal widgets, not inside the window, and the
        // cast stays null until a file dialog is the one on top.
        ASSERT_TRUE(
            waitFor([&] { return (chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())); }));
        EXPECT_EQ(chooser->directory().absolutePath(), c.folder);
        // These are the object names Qt gives the parts of its own file dialog; a native dialog
        // would have no such children to find.
        auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // The whole path is typed, so the photo is reached from home without opening its folder in
        // the dialog.
        QTest::keyClicks(name, c.path);
        auto *buttons = chooser->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        // The sheet closes and the file waits in the composer.
        ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
        shoot(QString::fromLatin1("06-pending-%1").arg(QString::fromLatin1(c.entry).toLower()));
        ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxComposerSend")));
        // The count must grow by exactly one before back() is read, so the message examined is the
        // one just sent and not the previous round's.
        ASSERT_TRUE(waitFor([&] { return serverMessagesWith(kTeoId).size() == before + 1; }));
        const Json sent = serverMessagesWith(kTeoId).back();
        // The file's bare name is searched for in the whole message text, so the check does not
        // depend on which field carries it.
        EXPECT_NE(sent.dump().find(QFileInfo(c.path).fileName().toStdString()), std::string::npos) << sent.dump();
    }
    // The sheet still answers afterwards; a dialog left with Cancel sends nothing.
    const size_t sent = serverMessagesWith(kTeoId).size();
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxComposerSheet")));
    ASSERT_TRUE(waitFor([&] { return withText(QStringLiteral("Files"), dialog()) != nullptr; }));
    click(withText(QStringLiteral("Files"), dialog()));
    ASSERT_NO_FATAL_FAILURE(pickFromDevice());
    QFileDialog *chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())); }));
    // The folder of the last file chosen.
    EXPECT_EQ(chooser->directory().absolutePath(), QFileInfo(photo).absolutePath());
    QTest::mouseClick(
        chooser->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel),
        Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    EXPECT_EQ(serverMessagesWith(kTeoId).size(), sent);
    shoot(QStringLiteral("07-sent-files"));

    // A contact, chosen among the user's own: it goes out at once as a card of that person.
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxComposerSheet")));
    ASSERT_TRUE(waitFor([&] { return withText(QStringLiteral("Contact"), dialog()) != nullptr; }));
    click(withText(QStringLiteral("Contact"), dialog()));
    kx::ObjectShareScreen *contacts = nullptr;
    ASSERT_TRUE(waitFor([&] { return (contacts = openChooser(window.get())) != nullptr; }));
    EXPECT_NE(withText(QStringLiteral("Choose contact"), dialog()), nullptr);
    ASSERT_TRUE(waitFor([&] { return tapChooserRow(contacts, kZoeName); }));
    shoot(QStringLiteral("07-contact-pick"));
    confirmChooser(contacts);
    // No send button is clicked here: confirming the chooser alone has to bring the card to the
    // server.
    ASSERT_TRUE(waitFor([&] { return serverMessagesWith(kTeoId).size() == sent + 1; }));
    const Json card = serverMessagesWith(kTeoId).back();
    // The card is const, and indexing a const Json by a key it lacks is undefined, so the key and
    // then the size are asserted before the first object is read.
    ASSERT_TRUE(card.contains("Objects")) << card.dump();
    ASSERT_EQ(card["Objects"].size(), 1u) << card.dump();
    // The id is lowered because kZoeId is written in lower case and the comparison is exact.
    EXPECT_EQ(kx::json::readString(card["Objects"][0], "ObjectID").toLower(), kZoeId);
    EXPECT_EQ(kx::json::readString(card, "Body"), kZoeName);
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr && messageRow(kZoeName).isValid(); }));
    shoot(QStringLiteral("07-contact-sent"));
}

// The message is forwarded to the chat it came from as well as to another, so both a repeat in the
// open chat and an arrival in a closed one are covered. The second contact's chat is made first,
// leaving the first contact's open for typing.
TEST_F(NewUserWalkTest, AForwardArrivesInEachChosenChatAndSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kZoeName));
    ASSERT_NO_FATAL_FAILURE(backHome());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    ASSERT_NO_FATAL_FAILURE(typeAndSend(QStringLiteral("Pass this on")));
    ASSERT_TRUE(waitFor([&] { return serverBodiesWith(kTeoId).contains(QStringLiteral("Pass this on")); }));

    ASSERT_NO_FATAL_FAILURE(rightClickMessage(QStringLiteral("Pass this on")));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxSelectShare")));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxDialogConfirm"))); // "Apply to 1 selected items ?"
    kx::ObjectShareScreen *chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = openChooser(window.get())) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return tapChooserRow(chooser, kTeoName); }));
    ASSERT_TRUE(tapChooserRow(chooser, kZoeName));
    shoot(QStringLiteral("10-forward-pick"));
    confirmChooser(chooser);
    // The user is told, and the message is in both chats.
    ASSERT_TRUE(waitFor([&] { return toast() == QLatin1String("Messages forwarded."); })) << toast().toStdString();
    ASSERT_TRUE(waitFor([&] { return serverBodiesWith(kZoeId).contains(QStringLiteral("Pass this on")); }));
    // The original and its forwarded copy make two, since this chat was among those chosen.
    EXPECT_EQ(serverBodiesWith(kTeoId).count(QStringLiteral("Pass this on")), 2);
    ASSERT_TRUE(waitFor([&] { return messageRow(QStringLiteral("Pass this on")).isValid(); }));
    ASSERT_NO_FATAL_FAILURE(backHome());
    click(chatRow(kZoeName));
    // backHome has already left the first chat, so the screen found here is the one opened from
    // the row, and its message is the forwarded copy.
    ASSERT_TRUE(waitFor([&] { return chatScreen() && messageRow(QStringLiteral("Pass this on")).isValid(); }));
    shoot(QStringLiteral("11-forwarded"));
}

} // namespace
} // namespace kxtest
