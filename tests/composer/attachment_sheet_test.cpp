// The attachment sheet: its entries by the account's switches, what each
// entry hands to the composer, and what reaches the server.
#include "composer_fixture.h"

#include "models/message_model.h"
#include "views/widgets/message/message_kinds.h"

#include <QScrollArea>

namespace kxtest {
namespace {

using T = kx::ChatInputType;

// Opens the attachment sheet of a composer on the team conversation and follows each entry to its
// end: the row shown, the editor, dialog or place picker asked, and the message the server
// received. SetUp seeds quick actions built by this helper, opens the conversation, makes the
// composer and starts the record of sent messages afresh. Tests then set the account's switches
// and any answers the pickers should give, open the sheet, tap a row by its title and wait for the
// sheet to go before looking at results.
Json quickAction(const char *name, const char *description, const Json &message, const char *avatar = "")
{
    return {{"AvatarID", avatar}, {"Name", name}, {"Description", description}, {"Message", message}};
}

class AttachmentSheetTest : public ComposerFixture {
protected:
    void SetUp() override
    {
        ComposerFixture::SetUp();
        // The actions go into the conversation before it is opened, so no load can see it without
        // them. "Hello" has no TypeID and passes whatever the switches say; the other three depend
        // on the location or form switch.
        if (HasFatalFailure()) return;
        // Quick actions of every kind the switches filter.
        server->state().conversations[kx::ss(kTeam)]["ActionMessages"] = Json::array({
            quickAction("Hello", "Say hello", {{"Type", "Chat"}, {"Body", "Hello!"}},
                        "F0000000-0000-4000-8000-000000000001"),
            quickAction("Where", "", {{"Body", "here"}, {"TypeID", kx::ss(QString(kx::ContentKinds::TypeLocation))}}),
            quickAction("Trace", "",
                        {{"Body", "trace"}, {"TypeID", kx::ss(QString(kx::ContentKinds::TypeLocationTrace))}}),
            quickAction("Survey", "", {{"Body", "form"}, {"TypeID", kx::ss(QString(kx::ContentKinds::TypeForm))}}),
        });
        openTeam();
        makeComposer(*bloc);
        // Whatever was sent during setup is not counted as the test's own.
        markSent();
    }

    // A reference to the live settings: writing through it changes what the next sheet offers, so
    // tests set it before openSheet.
    kx::AccountFunctions &switches() { return kx::Data::userSettings()->accountFunctions; }

    void openSheet()
    {
        composer->openSheet();
        ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
        // At least one quick action must have arrived, or titles() could be read too early. This
        // can be met with every switch off, since "Hello" is not filtered.
        ASSERT_TRUE(waitFor([&] { return !sheet()->isLoading() && sheet()->quickActionCount() > 0; }));
    }

    QStringList titles() const
    {
        QStringList out;
        for (auto *row : sheet()->rows()) out << row->title();
        return out;
    }

    void tap(const QString &title)
    {
        auto *row = sheet()->row(title);
        ASSERT_NE(row, nullptr) << title.toStdString();
        // Scrolled into view first, as a person would.
        sheet()->findChild<QScrollArea *>()->ensureWidgetVisible(row);
        // Lets the scroll take effect before the click, which goes to the row's centre.
        QCoreApplication::processEvents();
        QTest::mouseClick(row, Qt::LeftButton);
    }

    // Waits for the sheet to go rather than looking once, as closing may take some turns of the
    // event loop.
    bool sheetClosed()
    {
        return waitFor([&] { return sheet() == nullptr; });
    }
};

TEST_F(AttachmentSheetTest, EntriesFollowTheSwitches)
{
    struct Case {
        const char *name;
        std::function<void(kx::AccountFunctions &)> set;
        QStringList expected;
    };
    const QStringList always{QStringLiteral("Photos"), QStringLiteral("Files"), QStringLiteral("Contact")};
    // A switch can govern quick actions as well as its own entry. With only shareLocation on, the
    // three constant rows are followed by Location, then Hello, Where and Trace, while Survey
    // stays out until form is on.
    const std::vector<Case> cases = {
        {"all off", [](kx::AccountFunctions &) {}, always + QStringList{QStringLiteral("Hello")}},
        {"location", [](kx::AccountFunctions &f) { f.shareLocation = true; },
         always
             + QStringList{QStringLiteral("Location"), QStringLiteral("Hello"), QStringLiteral("Where"),
                           QStringLiteral("Trace")}},
        {"form", [](kx::AccountFunctions &f) { f.form = true; },
         always + QStringList{QStringLiteral("Form"), QStringLiteral("Hello"), QStringLiteral("Survey")}},
        {"all on",
         [](kx::AccountFunctions &f) {
             f.shareLocation = f.form = f.webView = f.channel = f.appointment = f.calendar = f.contentBucket =
                 f.messageTemplate = true;
         },
         always
             + QStringList{QStringLiteral("Location"), QStringLiteral("Form"), QStringLiteral("Web view"),
                           QStringLiteral("Channel"), QStringLiteral("Appointment"), QStringLiteral("Calendar"),
                           QStringLiteral("Bucket"), QStringLiteral("Message Template"), QStringLiteral("Hello"),
                           QStringLiteral("Where"), QStringLiteral("Trace"), QStringLiteral("Survey")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty object gives every switch its off value, so a case starts clean; otherwise the
        // "form" case would still show Location from the case before.
        switches() = kx::AccountFunctions::fromJson(Json::object());
        c.set(switches());
        openSheet();
        EXPECT_EQ(titles(), c.expected); // never Video on the desktop
        auto *hello = sheet()->row(QStringLiteral("Hello"));
        ASSERT_NE(hello, nullptr);
        EXPECT_EQ(hello->subtitle(), QStringLiteral("Say hello"));
        // "Where" is listed only in the cases with location on, so its empty subtitle is checked
        // just there.
        if (auto *where = sheet()->row(QStringLiteral("Where"))) {
            EXPECT_TRUE(where->subtitle().isEmpty());
        }
        // openSheet waits for a sheet to exist, so one left open here would be taken for the next
        // case's.
        QTest::mouseClick(sheet()->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(sheetClosed());
    }
    EXPECT_TRUE(sentKinds().isEmpty());
}

// The pickers are given no answers here, so each entry ends with nothing chosen.
TEST_F(AttachmentSheetTest, EveryWayOfLeavingSendsNothing)
{
    auto &f = switches();
    f.shareLocation = f.form = f.webView = f.channel = f.appointment = f.calendar = f.contentBucket =
        f.messageTemplate = true;
    // Quick actions are left out because tapping one sends at once. The eleven entries split into
    // two file dialogs, one place picker and eight editors, which the counts after the loop add up
    // to.
    const QStringList entries{QStringLiteral("Photos"),
                              QStringLiteral("Files"),
                              QStringLiteral("Contact"),
                              QStringLiteral("Location"),
                              QStringLiteral("Form"),
                              QStringLiteral("Web view"),
                              QStringLiteral("Channel"),
                              QStringLiteral("Appointment"),
                              QStringLiteral("Calendar"),
                              QStringLiteral("Bucket"),
                              QStringLiteral("Message Template")};
    for (const QString &entry : entries) {
        SCOPED_TRACE(entry.toStdString());
        openSheet();
        tap(entry);
        ASSERT_TRUE(sheetClosed());
        // What an entry starts may outlast the sheet, so the event loop runs briefly before the
        // next one opens.
        QTest::qWait(20);
    }
    // Escape and the header close it too.
    openSheet();
    QTest::keyClick(kx::topDialog(window.get()), Qt::Key_Escape);
    ASSERT_TRUE(sheetClosed());
    // The list is compared in tapping order, so an editor opened twice or out of turn fails as
    // well.
    EXPECT_EQ(editors->opened,
              (QStringList{QStringLiteral("contacts"), QStringLiteral("Form"), QStringLiteral("WebView"),
                           QStringLiteral("Channel"), QStringLiteral("Appointment"), QStringLiteral("Calendar"),
                           QStringLiteral("bucket"), QStringLiteral("templates")}));
    EXPECT_EQ(editors->titles, (QStringList{QStringLiteral("Choose contact"), QStringLiteral("Select Template")}));
    EXPECT_EQ(places->opened, 1);
    EXPECT_EQ(dialogs->requests.size(), 2);
    // A message that must not come cannot be waited for, so a fixed pause gives a late one time to
    // show.
    QTest::qWait(50);
    EXPECT_TRUE(sentKinds().isEmpty());
    EXPECT_FALSE(bloc->inputtingData());
}

TEST_F(AttachmentSheetTest, EachEntryHandsItsPayload)
{
    auto &f = switches();
    f.shareLocation = f.form = f.webView = f.channel = f.appointment = f.calendar = f.contentBucket =
        f.messageTemplate = true;
    auto bob = kx::ObjectModel::empty(kBob);
    bob->name = QStringLiteral("Bob");
    editors->contacts = {bob};
    // One message answers all five message editors and carries no TypeID, so the differing kinds
    // expected below must come from the entry tapped.
    editors->message = Json{{"Title", "Meet"}, {"WebView", {{"Url", "https://example.org"}}}};
    auto bucket = kx::ObjectModel::empty(QStringLiteral("b0000000-0000-4000-8000-000000000001"));
    bucket->name = QStringLiteral("Pail");
    editors->bucket = bucket;
    // The same object serves as bucket and as template; only the entry decides whether it goes out
    // as objects or as message templates.
    editors->templates = {bucket};
    places->answer = kx::PickedLocation{1.5, 2.5, QStringLiteral("Main St 1")};

    struct Case {
        const char *entry;
        QString sent; // TypeID, or Body for a quick action
    };
    // Photos and Files are absent because their picks wait for Send instead of going out at once.
    const std::vector<Case> cases = {
        {"Contact", QString(kx::MessageKinds::TypeObjects)},
        {"Location", QString(kx::ContentKinds::TypeLocation)},
        {"Form", QString(kx::ContentKinds::TypeForm)},
        {"Web view", QString(kx::ContentKinds::TypeWebView)},
        {"Channel", QString(kx::ContentKinds::TypeChannel)},
        {"Appointment", QString(kx::ContentKinds::TypeAppointment)},
        {"Calendar", QString(kx::ContentKinds::TypeCalendarMonth)},
        {"Bucket", QString(kx::MessageKinds::TypeObjects)},
        {"Message Template", QString(kx::MessageKinds::TypeMessageTemplates)},
        {"Hello", QStringLiteral("Hello!")},
    };
    type(QStringLiteral("kept"));
    QSignalSpy sent(composer.data(), &kx::MessageComposer::sent);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        // Restarts the record for each case, so the comparison below sees one message and not
        // those of earlier entries.
        markSent();
        openSheet();
        tap(QString::fromLatin1(c.entry));
        ASSERT_TRUE(sheetClosed());
        ASSERT_TRUE(waitFor([&] { return !sentKinds().isEmpty(); }));
        EXPECT_EQ(sentKinds(), QStringList{c.sent});
        // Sent at once; the typed text stays.
        EXPECT_EQ(field()->toPlainText(), QStringLiteral("kept"));
    }
    // The signal may come after the server has the message, hence the wait. Ten cases must give
    // exactly ten signals.
    EXPECT_TRUE(waitFor([&] { return sent.size() == int(cases.size()); }));
}

TEST_F(AttachmentSheetTest, PickedFilesReplacePendingPhotosAndWaitForSend)
{
    // Answers are used in order: the first list goes to the Photos dialog, the second to the Files
    // dialog.
    dialogs->answers << QList<kx::PlatformFile>{kx::FileDialogs::describe(localFile(QStringLiteral("p1.png"))),
                                                kx::FileDialogs::describe(localFile(QStringLiteral("p2.png")))};
    dialogs->answers << QList<kx::PlatformFile>{kx::FileDialogs::describe(localFile(QStringLiteral("doc.pdf")))};
    openSheet();
    tap(QStringLiteral("Photos"));
    ASSERT_TRUE(sheetClosed());
    // The pick reaches the composer after the sheet has closed, so the pending type is waited for,
    // not read at once.
    ASSERT_TRUE(waitFor([&] { return bloc->inputtingType() == T::Photos; }));
    EXPECT_EQ(tileNames(), (QStringList{QStringLiteral("p1.png"), QStringLiteral("p2.png")}));

    openSheet();
    tap(QStringLiteral("Files"));
    ASSERT_TRUE(sheetClosed());
    ASSERT_TRUE(waitFor([&] { return bloc->inputtingType() == T::Files; }));
    // The whole list is compared, so a photo left beside the document would fail.
    EXPECT_EQ(tileNames(), QStringList{QStringLiteral("doc.pdf")});
    QTest::qWait(20);
    EXPECT_TRUE(sentKinds().isEmpty());
}

TEST_F(AttachmentSheetTest, PickerErrorsShowAsToasts)
{
    dialogs->failure = QStringLiteral("The dialog failed");
    openSheet();
    tap(QStringLiteral("Files"));
    ASSERT_TRUE(sheetClosed());
    kx::Overlay *o = kx::Overlay::of(window.get());
    ASSERT_TRUE(waitFor([&] { return o->currentToast() != nullptr; }));
    EXPECT_EQ(o->currentToast()->text(), QStringLiteral("The dialog failed"));
    // A failed dialog leaves nothing pending in the composer.
    EXPECT_FALSE(bloc->inputtingData());
}

TEST_F(AttachmentSheetTest, Screenshot)
{
    auto &f = switches();
    // These switches give ten rows: three constant ones, Location, Form, Web view and all four
    // quick actions. Four pictures result, such as attachment-sheet-800x600-light.png.
    f.shareLocation = f.form = f.webView = true;
    openSheet();
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("attachment-sheet")));
}

} // namespace
} // namespace kxtest
