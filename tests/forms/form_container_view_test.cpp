// The fill-in view against the stand-in server: validation and auto-submit,
// the values a form shows and keeps, uploads with their overlay and their
// failure, the PIN dialog, and the answer's way to the server (completed,
// never queued with a PIN, the submitter and the PIN checked there).
#include "form_fixture.h"

#include "config/app_theme.h"
#include "helpers/file_cache_manager.h"
#include "helpers/form_answer.h"
#include "helpers/string_helper.h"
#include "helpers/utils.h"
#include "screenshots.h"
#include "platform/biometrics.h"
#include "platform/overlay.h"
#include "views/widgets/code_field/otp_code_model.h"
#include "views/widgets/code_field/otp_text_field.h"
#include "views/widgets/form/form_container_view.h"
#include "views/widgets/form/form_file_fields.h"
#include "views/widgets/form/form_input_fields.h"
#include "views/widgets/map/location_view.h"
#include "models/conversation_model.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "views/widgets/message/conversation_item_tile.h"
#include "views/widgets/message/message_contact.h"
#include "views/widgets/message/message_file.h"
#include "views/widgets/others/choice_check.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <functional>
#include <tuple>

namespace {

using kx::Json;
namespace FormTypes = kx::FormTypes;

// SetUp stores this PIN for kxtest::kMe in the server's state. It has six digits because typePin
// puts one into each box, and the tests' wrong PINs, 111111 and 000000, must stay different from
// it.
const QString kFormPin = QStringLiteral("246810");

// Counts the loading covers an overlay shows.
class LoadingCounter : public QObject {
public:
    // Qt delivers child events to the parent, so filtering the overlay itself is enough to see the
    // layers put into it. Install the counter before the first cover can appear, since earlier
    // ones are not counted.
    explicit LoadingCounter(QObject *overlay) { overlay->installEventFilter(this); }
    // A set, so a cover counts once however often it is polished. The pointers serve as identities
    // only and must not be dereferenced, because a layer may be gone by the time a test reads the
    // size.
    QSet<QObject *> seen;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // ChildPolished rather than ChildAdded: when ChildAdded arrives, the child's constructor
        // may still be running, and qobject_cast would not yet see a LoadingLayer.
        if (event->type() == QEvent::ChildPolished) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (qobject_cast<kx::LoadingLayer *>(child)) seen.insert(child);
        }
        // Returning false passes the event on, so counting does not change how the overlay
        // behaves.
        return false;
    }
};

class FormContainerViewTest : public kxtest::FormFixture {
public:
    void SetUp() override
    {
        FormFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the next lines would use a server that may not exist.
        if (HasFatalFailure()) return;
        // The registry gets a plain pointer to a member of this fixture, so TearDown has to take
        // it back before the fixture is destroyed.
        kx::Registry::instance().setBiometrics(&biometrics);
        server->state().user(kxtest::kMe)->pin = kFormPin;
    }
    void TearDown() override
    {
        // Goes before the base teardown, so nothing that runs there can reach the fake through the
        // registry.
        kx::Registry::instance().setBiometrics(nullptr);
        FormFixture::TearDown();
    }

    // Builds a form from the items, puts it into the host window and records what it submits. The
    // container is shared with the view, so a test can read item values from it after a
    // submission. setUp may be empty; it runs after the items are set and before the view exists,
    // so the view is built from the final settings. Showing a second form in one test needs the
    // first view deleted, or both stay in the layout.
    kx::FormContainerView *show(std::function<void(kx::FormContainerData &)> setUp, QList<kx::FormItemPtr> items)
    {
        container = std::make_shared<kx::FormContainerData>();
        container->formItems = items;
        if (setUp) setUp(*container);
        view = new kx::FormContainerView(container, false);
        host->layout()->addWidget(view);
        answers.clear();
        // The view is also the connection's context, so deleting it ends the recording along with
        // it.
        QObject::connect(view, &kx::FormContainerView::submitted, view, [this](const Json &a) { answers.append(a); });
        // Lets the layout place the widgets, so that a click sent right afterwards finds them at
        // their real position.
        QCoreApplication::processEvents();
        return view;
    }
    // The index counts form items, including those that draw nothing. The cast gives null when the
    // field has another type, and callers use the result directly, so Field must match the item's
    // type.
    template <typename Field>
    Field *fieldAt(int index)
    {
        return qobject_cast<Field *>(view->fields().at(index)->field());
    }
    // Needs a form with a submit button: with disabledSubmitButton set, submitButton() is null.
    void pressSubmit()
    {
        QTest::mouseClick(view->submitButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Files on disk, named `names`.
    QList<kx::PlatformFile> realFiles(const QStringList &names)
    {
        QList<kx::PlatformFile> out;
        for (const QString &name : names) {
            const QString path = dir.filePath(name);
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(64, 'x'));
            // The stated size equals the 64 bytes just written, so the record agrees with the file
            // an upload reads.
            out.append({path, name, 64});
        }
        return out;
    }
    // Both keys have to be present, because reading a const JSON object does not create a missing
    // one. The item is the position in the form: item 1 of the answer belongs to fieldAt(1).
    static Json valueOf(const Json &answer, int item) { return answer["FormItems"][size_t(item)]["FormValue"]; }

    kx::FakeBiometrics biometrics;
    std::shared_ptr<kx::FormContainerData> container;
    // The host's layout takes the view as a child widget. The table tests delete it after each row
    // and set this back to null.
    kx::FormContainerView *view = nullptr;
    // One entry for each submitted signal since the last show(), in order; show() empties it.
    QList<Json> answers;
};

// The Part's edge list, one row per case: the form, what the person does,
// how many answers go out, and what must hold afterwards.
TEST_F(FormContainerViewTest, FillInEdgeCases)
{
    using Setup = std::function<void(kx::FormContainerData &)>;
    using Act = std::function<void(FormContainerViewTest *)>;
    using Check = std::function<void(FormContainerViewTest *)>;
    // setUp and check may be empty, act may not. items is a function rather than a list, so a
    // row's form items are created only when that row runs.
    struct Case {
        const char *name;
        Setup setUp;
        std::function<QList<kx::FormItemPtr>()> items;
        Act act;
        int answers;
        Check check;
    };
    const Case cases[] = {
        {"no submit button: an auto-submitting choice submits while a required box is empty",
         [](kx::FormContainerData &c) { c.disabledSubmitButton = true; },
         [] {
             // Both items matter: the text box is required and left empty, which would stop a
             // submission by button, while the choice submits by itself. Clicking the first row
             // gives the answer values null and "a".
             return QList<kx::FormItemPtr>{
                 formItem(FormTypes::TextBox),
                 formItem(FormTypes::SingleChoice, {{"AutoSubmit", true}, {"Options", Json::array({"a", "b"})}})};
         },
         [](FormContainerViewTest *t) {
             QTest::mouseClick(t->fieldAt<kx::FormSingleChoiceField>(1)->rows().front(), Qt::LeftButton);
         },
         1,
         [](FormContainerViewTest *t) {
             // The empty box still has its place in the answer, as null, so the positions of the
             // later items do not shift.
             EXPECT_TRUE(t->valueOf(t->answers[0], 0).is_null());
             EXPECT_EQ(t->valueOf(t->answers[0], 1), "a");
             EXPECT_EQ(t->view->submitButton(), nullptr);
         }},
        {"a submit button with a required field empty sends nothing",
         {},
         [] {
             return QList<kx::FormItemPtr>{formItem(FormTypes::TextBox), formItem(FormTypes::Switch)};
         },
         [](FormContainerViewTest *t) { t->pressSubmit(); },
         0,
         [](FormContainerViewTest *t) { EXPECT_EQ(t->fieldAt<kx::FormTextField>(0)->errorText(), "Required"); }},
        {"FormStatus 0: carried values are not shown and every field is empty after submitting",
         [](kx::FormContainerData &c) { c.formStatus = 0; },
         [] {
             // Two sources of a value: "FormValue" is carried from an earlier answer, "Value" is
             // configured. With status 0 the carried one is ignored, while the configured one is
             // answered although nobody typed it, so the answer holds "typed" and "preset".
             return QList<kx::FormItemPtr>{formItem(FormTypes::TextBox, {{"FormValue", "carried"}}),
                                           formItem(FormTypes::TextBox, {{"Value", "preset"}})};
         },
         [](FormContainerViewTest *t) {
             EXPECT_EQ(t->fieldAt<kx::FormTextField>(0)->input()->toPlainText(), "");
             QTest::keyClicks(t->fieldAt<kx::FormTextField>(0)->input(), "typed");
             t->pressSubmit();
         },
         1,
         [](FormContainerViewTest *t) {
             EXPECT_EQ(t->valueOf(t->answers[0], 0), "typed");
             EXPECT_EQ(t->valueOf(t->answers[0], 1), "preset");
             // Fatal, because the next line indexes the list. The field is fetched again instead
             // of being kept from before the submission, so the check does not depend on the old
             // widget surviving.
             ASSERT_EQ(t->view->fields().size(), 2);
             EXPECT_EQ(t->fieldAt<kx::FormTextField>(0)->input()->toPlainText(), "");
             EXPECT_TRUE(t->container->formItems[1]->formValue.isNull());
         }},
        {"FormStatus 1: carried values are shown and the answers stay",
         [](kx::FormContainerData &c) { c.formStatus = 1; },
         [] {
             // The same carried value as in the status 0 row, with the opposite result: it is
             // shown, answered without typing, and still there after submitting.
             return QList<kx::FormItemPtr>{formItem(FormTypes::TextBox, {{"FormValue", "carried"}})};
         },
         [](FormContainerViewTest *t) {
             EXPECT_EQ(t->fieldAt<kx::FormTextField>(0)->input()->toPlainText(), "carried");
             t->pressSubmit();
         },
         1,
         [](FormContainerViewTest *t) {
             EXPECT_EQ(t->valueOf(t->answers[0], 0), "carried");
             EXPECT_EQ(t->fieldAt<kx::FormTextField>(0)->input()->toPlainText(), "carried");
         }},
        {"a hidden value answers its configured value and draws nothing",
         {},
         [] {
             return QList<kx::FormItemPtr>{formItem(FormTypes::HiddenValue, {{"Value", "abc"}})};
         },
         [](FormContainerViewTest *t) { t->pressSubmit(); },
         1,
         [](FormContainerViewTest *t) {
             EXPECT_EQ(t->valueOf(t->answers[0], 0), "abc");
             EXPECT_TRUE(t->view->fields()[0]->isEmpty());
         }},
        {"a photo field never submits by itself, even with AutoSubmit",
         [](kx::FormContainerData &c) { c.disabledSubmitButton = true; },
         [] {
             return QList<kx::FormItemPtr>{formItem(FormTypes::PhotoPicker, {{"AutoSubmit", true}})};
         },
         [](FormContainerViewTest *t) {
             // Each opened file dialog takes one list from this queue, so it must be filled before
             // the chip is clicked.
             t->fileDialogs->answers = {t->realFiles({"p.png"})};
             QTest::mouseClick(t->fieldAt<kx::FormPhotoPickerField>(0)->chip(), Qt::LeftButton);
             QCoreApplication::processEvents();
             // Shows that the picker really received a file. Without it, zero answers could just
             // mean that nothing was picked.
             EXPECT_TRUE(t->container->formItems[0]->formValue.isPicks());
         },
         0,
         {}},
        {"a text item without \"Text\" shows nothing; the answer's kind and body are set",
         {},
         [] {
             return QList<kx::FormItemPtr>{formItem(FormTypes::Text), formItem(FormTypes::Text, {{"Text", "Read me"}})};
         },
         [](FormContainerViewTest *t) { t->pressSubmit(); },
         1,
         [](FormContainerViewTest *t) {
             EXPECT_TRUE(t->view->fields()[0]->isEmpty());
             ASSERT_NE(t->view->fields()[1]->textLabel(), nullptr);
             EXPECT_EQ(t->view->fields()[1]->textLabel()->text(), "Read me");
             const Json &a = t->answers[0];
             EXPECT_EQ(a["TypeID"], kx::ss(QString(FormTypes::FormReply)));
             EXPECT_EQ(a["FormTypeID"], kx::ss(QString(FormTypes::FormReply)));
             EXPECT_EQ(a["Body"], "Submit");
             // Without PIN confirmation the key is absent altogether. That differs from a
             // confirmation by biometrics, where the key is present and null.
             EXPECT_FALSE(a.contains("PinCode"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        show(c.setUp, c.items());
        c.act(this);
        QCoreApplication::processEvents();
        EXPECT_EQ(answers.size(), c.answers);
        // The check runs only when the count matched, so it can read answers[0] without testing
        // for it. A wrong count is reported above and the remaining rows still run.
        if (c.check && answers.size() == c.answers) c.check(this);
        // Takes the form out of the host's layout, so the next row's clicks meet only its own
        // form.
        delete view;
        view = nullptr;
    }
}

TEST_F(FormContainerViewTest, UploadsUnderOneOverlayAndAFailedOneStopsTheSubmissionForARetry)
{
    // Watches from before the first press, so the counts below cover both rounds of uploads: 1
    // after the failed one, 2 after the retry.
    LoadingCounter covers(kx::Overlay::of(window.get()));
    show({}, {formItem(FormTypes::PhotoPicker), formItem(FormTypes::FilePicker)});
    // The queue follows the order of the clicks: the photo chip takes the two pictures, then the
    // file chip takes the PDF.
    fileDialogs->answers = {realFiles({"a.png", "b.png"}), realFiles({"report.pdf"})};
    QTest::mouseClick(fieldAt<kx::FormPhotoPickerField>(0)->chip(), Qt::LeftButton);
    QTest::mouseClick(fieldAt<kx::FormFilePickerField>(1)->chip(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The server refuses by file name. With a.png accepted and b.png refused, the round fails in
    // the middle of one field, which is the case where picks could be lost.
    endpoints().refusedUploads = {QStringLiteral("b.png")};

    pressSubmit();
    EXPECT_TRUE(view->isSubmitting());
    pressSubmit(); // a second press while the uploads run
    ASSERT_TRUE(waitFor([&] { return !view->isSubmitting(); }));
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(lastToast(), "Upload failed: b.png");
    // Both fields keep their picks, including the files that were not refused. The retry depends
    // on this, as nobody opens a file dialog again.
    EXPECT_TRUE(container->formItems[0]->formValue.isPicks());
    EXPECT_TRUE(container->formItems[1]->formValue.isPicks());
    EXPECT_EQ(kx::Overlay::of(window.get())->topBlockingLayer(), nullptr);
    // Three files and two presses gave one cover: it belongs to the submission, not to a file or a
    // press.
    EXPECT_EQ(covers.seen.size(), 1);

    endpoints().refusedUploads.clear();
    pressSubmit();
    // Pressed again while the retry runs. The single answer below shows that this second press is
    // ignored, not postponed.
    pressSubmit();
    ASSERT_TRUE(waitFor([&] { return !view->isSubmitting(); }));
    ASSERT_EQ(answers.size(), 1);
    const Json photos = valueOf(answers[0], 0);
    ASSERT_EQ(photos.size(), 2u);
    EXPECT_EQ(photos[0]["FileName"], "a.png");
    EXPECT_EQ(photos[1]["FileName"], "b.png");
    // The id marks an uploaded file; a local pick that slipped into the answer would have none to
    // show here.
    EXPECT_FALSE(kx::json::readString(photos[1], "FileID").isEmpty());
    EXPECT_EQ(valueOf(answers[0], 1)[0]["FileName"], "report.pdf");
    EXPECT_EQ(covers.seen.size(), 2);
    EXPECT_EQ(kx::Overlay::of(window.get())->topBlockingLayer(), nullptr);
}

// The submit button, the buttons field's buttons and the pickers' chips are
// light grey; a light shade of the page in the dark theme, but light on the
// chat's light bubbles there too.
TEST_F(FormContainerViewTest, TheGreyButtonsReadOnTheirGroundInEitherTheme)
{
    struct Case {
        const char *theme;
        bool onBubble;
        bool light;
    };
    const Case cases[] = {{"Light", false, true}, {"Dark", false, false}, {"Dark", true, true}};
    const char *const buttons[] = {"kxFormSubmit", "kxFormButton", "kxFormChip"};
    for (const Case &c : cases) {
        // Each row starts in the light theme, so a dark row tests buttons that change colour while
        // visible and not ones built dark.
        kx::AppTheme::apply(kx::AppTheme::getThemeData(QStringLiteral("Light")));
        // Set before the form is built, so the view is created on the ground that the row
        // describes.
        host->setProperty("kxOnBubble", c.onBubble);
        // Two items are enough for all three names: the buttons field gives kxFormButton, the date
        // picker kxFormChip, and the form itself kxFormSubmit.
        show(nullptr, {formItem(FormTypes::Buttons), formItem(FormTypes::DatePicker)});
        // Switched to while the form is shown.
        kx::AppTheme::apply(kx::AppTheme::getThemeData(QString::fromLatin1(c.theme)));
        QCoreApplication::processEvents();
        const QImage shot = window->grab().toImage();
        for (const char *name : buttons) {
            SCOPED_TRACE(std::string(name) + " " + c.theme + (c.onBubble ? " on a bubble" : " on the page"));
            auto *button = view->findChild<QAbstractButton *>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr);
            // Inside the rounded edge, before the icon or the text.
            const QColor ground = shot.pixelColor(button->mapTo(window.get(), QPoint(3, button->height() / 2)));
            // Lightness runs from 0 to 255 and is the mean of the largest and smallest channel. A
            // grey of 224 in each channel passes as light, one of 48 does not.
            EXPECT_EQ(ground.lightness() > 200, c.light) << ground.name().toStdString();
        }
        delete view;
        view = nullptr;
    }
    // Setting an invalid QVariant removes a dynamic property, so the host is left as if it had
    // never been set.
    host->setProperty("kxOnBubble", QVariant());
    kx::AppTheme::reset();
}

// What an answered item shows, by type and value.
TEST_F(FormContainerViewTest, FormItemValueTable)
{
    using Shown = kx::FormItemValue::Shown;
    const auto item = [](QLatin1String type, const Json &value) {
        return Json{{"FormTypeID", kx::ss(QString(type))}, {"FormValue", value}};
    };
    // Local time, like the formatters' results. The expected texts for timestamps come from the
    // same StringHelper functions, so the rows hold in any time zone.
    const QDateTime at(QDate(2025, 3, 4), QTime(9, 5));
    // The value's content decides as well as its type. A null is "___" in a text box but "No" in a
    // switch; a date object without "date_formatted" gives an empty text, not "___". In a contact
    // list an entry with "ObjectID" is shown as an object, one with "UID" as a contact. A
    // conversation list whose entry is not a map falls back to its JSON text.
    struct Case {
        Json item;
        Shown shown;
        QString text;
    } cases[] = {
        {Json::object(), Shown::Text, "___"},
        {item(FormTypes::TextBox, ""), Shown::Text, "___"},
        {item(FormTypes::TextBox, nullptr), Shown::Text, "___"},
        {item(FormTypes::TextBox, "hello"), Shown::Text, "hello"},
        {item(FormTypes::Switch, 0), Shown::Text, "No"},
        {item(FormTypes::Switch, nullptr), Shown::Text, "No"},
        {item(FormTypes::Switch, 1), Shown::Text, "Yes"},
        {item(FormTypes::Switch, "1"), Shown::Text, "Yes"},
        {item(FormTypes::HiddenValue, "abc"), Shown::Nothing, ""},
        {item(FormTypes::MultiChoice, Json::array({"a", "b"})), Shown::Text, "a, b"},
        {item(FormTypes::DatePicker, Json{{"date_formatted", "Mar 04, 2025"}}), Shown::Text, "Mar 04, 2025"},
        {item(FormTypes::DatePicker, Json{{"other", 1}}), Shown::Text, ""},
        {item(FormTypes::DatePicker, at.toMSecsSinceEpoch()), Shown::Text,
         kx::StringHelper::formatTimestampToDate(at.toMSecsSinceEpoch())},
        {item(FormTypes::TimePicker, Json{{"time_formatted", "09:05 AM"}}), Shown::Text, "09:05 AM"},
        {item(FormTypes::TimePicker, at.toMSecsSinceEpoch()), Shown::Text,
         kx::StringHelper::formatTimestampToTime(at.toMSecsSinceEpoch())},
        {item(FormTypes::QrScanner, "code-1"), Shown::Code, "code-1"},
        {item(FormTypes::FilePicker, Json::array({Json{{"FileID", "f1"}, {"FileName", "a.pdf"}}})), Shown::Files, ""},
        {item(FormTypes::PhotoPicker, Json::array({Json{{"FileID", "f2"}, {"FileName", "a.png"}}})), Shown::Photos, ""},
        {item(FormTypes::ContactPicker, Json::array({Json{{"ObjectID", kx::ss(kxtest::kBob)}}})), Shown::Objects, ""},
        {item(FormTypes::ContactPicker, Json::array({Json{{"UID", "u1"}, {"Name", "Dora"}}})), Shown::Contact, "Dora"},
        {item(FormTypes::ConversationPicker, Json::array({"not a map"})), Shown::Text, "[\"not a map\"]"},
        {item(FormTypes::ConversationPicker, Json::array({Json{{"ObjectID", kx::ss(kxtest::kTeam)}}})), Shown::Objects,
         ""},
        {item(FormTypes::ConversationPicker, Json::array({Json{{"ConversationID", kx::ss(kxtest::kTeam)}}})),
         Shown::Conversations, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item.dump());
        // Kind and text can be read straight after construction, so this widget needs no layout
        // and no event processing.
        auto *value = new kx::FormItemValue(c.item, kxtest::kTeam, host);
        EXPECT_EQ(value->shown(), c.shown);
        EXPECT_EQ(value->text(), c.text);
        delete value;
    }
}

// Pictures, files, a place and people of a received answer, drawn and opened
// as the chat draws and opens them.
TEST_F(FormContainerViewTest, AnsweredFilesPlacesAndPeopleOpenAsInTheChat)
{
    // The tile address and the file cache are global. Restoring them in a destructor also works
    // when an ASSERT leaves the test early. The member copies the address when the object is made,
    // so it has to be declared before the address is changed.
    struct Restore {
        QString tiles = kx::Config::osmTemplateUrl;
        ~Restore()
        {
            kx::Config::osmTemplateUrl = tiles;
            kx::FileCacheManager::reset();
            kx::FileCacheManager::setFolders({}, {});
        }
    } restore;
    kx::FileCacheManager::reset();
    kx::FileCacheManager::setFolders(dir.filePath(QStringLiteral("cache")), dir.filePath(QStringLiteral("index")));
    // The map asks the test server for its tiles. arg() replaces only %1 and leaves {z}, {x} and
    // {y} for the map to fill in.
    kx::Config::osmTemplateUrl = QStringLiteral("https://%1/tiles/{z}/{x}/{y}.png").arg(server->hostAndPort());
    // The length equals the FileSize of 1536 that the answer states below.
    const QByteArray report(1536, 'r');
    for (const auto &[id, name, bytes] :
         {std::tuple{"f-report", "report.pdf", report},
          std::tuple{"f-shot", "shot.png", kxtest::pngOf(Qt::darkCyan, QSize(60, 40))}}) {
        kx::testserver::StoredFile file;
        file.id = QString::fromLatin1(id);
        file.ownerId = kxtest::kMe;
        file.name = QString::fromLatin1(name);
        file.bytes = bytes;
        // Stored under the id that the answers give as FileID, which is how a download finds its
        // bytes.
        endpoints().files[file.id] = file;
    }
    // Hides the fixture's show() within this test. The widgets are not deleted, because the
    // screenshots at the end picture all of them together.
    const auto show = [&](QLatin1String type, const Json &value) {
        auto *shown = new kx::FormItemValue(Json{{"FormTypeID", kx::ss(QString(type))}, {"FormValue", value}},
                                            kxtest::kTeam, host);
        host->layout()->addWidget(shown);
        QCoreApplication::processEvents();
        return shown;
    };

    // A tap where entry 0 of an answer's files is drawn.
    const auto tapFirst = [](kx::MessageFileView *view) {
        // The click goes to the child widget under the entry's centre, in that child's own
        // coordinates, as a real tap would. An assertion here leaves only the lambda, which is why
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        const QPoint at = view->entryRect(0).center();
        QWidget *target = view->childAt(at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(view, at));
    };

    // A file: its row downloads it at the first click, then hands it to the opener.
    auto *files = show(FormTypes::FilePicker,
                       Json::array({Json{{"FileID", "f-report"}, {"FileName", "report.pdf"}, {"FileSize", 1536}}}));
    auto *fileView = files->findChild<kx::MessageFileView *>();
    ASSERT_NE(fileView, nullptr);
    ASSERT_EQ(fileView->entryCount(), 1);
    ASSERT_NO_FATAL_FAILURE(tapFirst(fileView));
    // The download runs in the background, so the opener is called some time after the click.
    // Comparing the bytes below shows that the complete file was handed over.
    ASSERT_TRUE(waitFor([&] { return launcher->launched.size() == 1; }));
    QFile opened(launcher->launched.first().toLocalFile());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), report);

    // A photo: the server's picture (never a local path the answer names) in a
    // cell, a click opens the conversation's gallery.
    const QString local = dir.filePath(QStringLiteral("local.png"));
    QImage(8, 8, QImage::Format_RGB32).save(local);
    auto *photos =
        show(FormTypes::PhotoPicker,
             Json::array({Json{{"FileID", "f-shot"}, {"FileName", "shot.png"}, {"FileLocalPath", kx::ss(local)}}}));
    auto *photoView = photos->findChild<kx::MessageFileView *>();
    ASSERT_NE(photoView, nullptr);
    ASSERT_EQ(photoView->entryCount(), 1);
    // Polls because the picture arrives later. Dark cyan is the colour of the server's f-shot, so
    // finding it in the middle shows which of the two pictures was drawn.
    ASSERT_TRUE(waitFor([&] {
        const QImage drawn = photoView->grab(photoView->entryRect(0)).toImage();
        return drawn.pixelColor(drawn.rect().center()) == QColor(Qt::darkCyan);
    }));
    ASSERT_NO_FATAL_FAILURE(tapFirst(photoView));
    ASSERT_TRUE(waitFor([&] { return top() && top()->name() == QLatin1String("group_image"); }));
    navigator->pop();
    QCoreApplication::processEvents();

    // A place on its map; people as the contact rows; an answer whose uploads all failed.
    auto *place =
        show(FormTypes::LocationPicker, Json{{"Latitude", 47.37}, {"Longitude", 8.54}, {"Address", "Zurich"}});
    EXPECT_NE(place->findChild<kx::LocationMapView *>(), nullptr);
    auto *people = show(FormTypes::ContactPicker, Json::array({Json{{"UID", "u-dora"}, {"Name", "Dora"}}}));
    ASSERT_NE(people->findChild<kx::MessageContact *>(), nullptr);
    EXPECT_EQ(people->findChildren<QWidget *>(QStringLiteral("kxContactRow")).size(), 1);
    // Chosen conversations as the chat's conversation rows: the stored one by its title.
    auto team = std::make_shared<kx::ConversationModel>(kxtest::kTeam);
    team->type = QStringLiteral("group");
    team->title = QStringLiteral("Team garden");
    // Saved before the rows are made, so that the first one can find its title. The second id is
    // not stored here and must still get a row, hence two tiles.
    kxtest::await(kx::Registry::instance().conversations().save(team, false));
    auto *chats =
        show(FormTypes::ConversationPicker,
             Json::array({Json{{"ConversationID", kx::ss(kxtest::kTeam)}},
                          Json{{"ConversationID", "c2000000-0000-4000-8000-0000000000f9"}, {"Type", "group"}}}));
    const auto rows = chats->findChildren<kx::ConversationItemTile *>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->titleText(), QStringLiteral("Team garden"));
    // A list holding a single null is not treated as a file: it shows the same "___" as an
    // unanswered item.
    auto *failed = show(FormTypes::FilePicker, Json::array({nullptr}));
    auto *none = failed->findChild<QLabel *>(QStringLiteral("kxMessagePlainBody"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), "___");
    navigator->hide(); // the answers alone in the pictures
    kxtest::screenshotSizesAndThemes(window.get(), "form-answer-renderers");
}

class FormPinTest : public FormContainerViewTest {
public:
    // Waits for the dialog, as it may open some time after the press. Null means that none came in
    // time or that the top dialog is not a PIN dialog, so callers assert on the result.
    kx::FormPinConfirmation *pinDialog()
    {
        kx::DialogLayer *layer = nullptr;
        if (!waitFor([&] { return (layer = kx::topDialog(window.get())) != nullptr; })) return nullptr;
        return layer->findChild<kx::FormPinConfirmation *>();
    }
    // Types one character into each box, so the PIN must not be longer than the row of boxes. No
    // confirm button follows: the last digit starts the check.
    void typePin(kx::FormPinConfirmation *dialog, const QString &pin)
    {
        for (int i = 0; i < pin.size(); ++i) QTest::keyClicks(dialog->pinField()->boxWidget(i), pin.mid(i, 1));
        QCoreApplication::processEvents();
    }
    // The text box is not required, so an empty form passes validation and a press goes straight
    // on to the PIN.
    kx::FormContainerView *showPinForm()
    {
        return show([](kx::FormContainerData &c) { c.pinConfirmation = true; },
                    {formItem(FormTypes::TextBox, {{"FormRequired", false}})});
    }
};

TEST_F(FormPinTest, AWrongPinKeepsTheDialogAndClosingSendsNothing)
{
    showPinForm();
    pressSubmit();
    kx::FormPinConfirmation *dialog = pinDialog();
    ASSERT_NE(dialog, nullptr);
    typePin(dialog, QStringLiteral("111111"));
    // Both conditions are needed: before the check starts the dialog is not processing either, and
    // only the status text shows that a result came back.
    ASSERT_TRUE(waitFor([&] { return !dialog->isProcessing() && !dialog->statusText().isEmpty(); }));
    EXPECT_EQ(dialog->statusText(), "Invalid Pin Number");
    // The same dialog object is still on top, so the wrong PIN did not close and reopen it. Its
    // boxes are empty again for the next attempt.
    EXPECT_EQ(kx::topDialog(window.get())->findChild<kx::FormPinConfirmation *>(), dialog);
    EXPECT_EQ(dialog->pinField()->model()->code(), QString());
    kxtest::screenshotSizesAndThemes(window.get(), "form-pin-dialog");

    QTest::mouseClick(kx::topDialog(window.get())->findChild<QToolButton *>(QStringLiteral("kxDialogClose")),
                      Qt::LeftButton);
    // Closing the dialog must also end the submission, otherwise the form would stay busy and
    // ignore later presses.
    ASSERT_TRUE(waitFor([&] { return !view->isSubmitting(); }));
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_EQ(biometrics.prompts.size(), 0);
}

TEST_F(FormPinTest, AVerifiedPinSendsTheSixDigitsAndBiometricsSendNull)
{
    showPinForm();
    pressSubmit();
    kx::FormPinConfirmation *dialog = pinDialog();
    ASSERT_NE(dialog, nullptr);
    typePin(dialog, kFormPin);
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0]["PinCode"], kx::ss(kFormPin));
    EXPECT_EQ(kx::topDialog(window.get()), nullptr);

    // All three flags are needed for a successful prompt. They are set only now, so the first
    // submission above had to use the dialog.
    biometrics.canCheck = biometrics.supported = biometrics.passes = true;
    pressSubmit();
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
    // The key is tested first because reading a missing key of a non-const JSON object creates it
    // as null, and the next check would then pass without the form having sent anything.
    ASSERT_TRUE(answers[1].contains("PinCode"));
    EXPECT_TRUE(answers[1]["PinCode"].is_null());
    // Exactly one prompt in total, so the first submission did not ask for biometrics.
    EXPECT_EQ(biometrics.prompts,
              QStringList{kx::KxLocalization::transGlobal(QStringLiteral("fingerprint_AndroidRequiredTitle"))});

    // A failing facility leads to the dialog, never to the user.
    biometrics.promptError = QStringLiteral("no sensor");
    pressSubmit();
    EXPECT_NE(pinDialog(), nullptr);
}

TEST_F(FormPinTest, AnAnswerWithAPinIsNeverQueuedAndNeverLoggedAndTheServerChecksAndDropsIt)
{
    QStringList logged;
    // The sink writes into a local list, so it is replaced before the list goes out of scope.
    kx::Utils::setConsoleSink([&](const QString &line) { logged << line; });
    // The form message the answers reply to, in Team.
    Json form = kx::FormContainerData().toJson();
    form["PINConfirmation"] = true;
    // The answers name this id in ReplyTo. The server needs the stored form to know that a PIN is
    // demanded.
    form["MessageID"] = "form-1";
    form["ConversationID"] = kx::ss(kxtest::kTeam);
    server->state().messages[kx::ss(kxtest::kTeam)].push_back(form);
    Json answer = kx::FormContainerData().toJson();
    answer["PinCode"] = kx::ss(kFormPin);

    // Offline: refused, nothing queued.
    EXPECT_EQ(kx::FormAnswer::send(channel(), answer, QStringLiteral("form-1")), kx::FormAnswer::Sent::Refused);
    EXPECT_TRUE(channel().missedMessages().empty());
    EXPECT_EQ(lastToast(), "No connection: the form was not sent");

    // Connected as at run time: the welcome tells the server who the socket is.
    channel().connect(true);
    ASSERT_TRUE(waitFor([&] { return channel().isConnected() && wsServer->welcomes().size() == 1; }));
    // A wrong PIN never reaches the conversation.
    Json wrong = answer;
    wrong["PinCode"] = "000000";
    // Sent only says that the answer left the client. The refusal happens on the server and shows
    // in its counter.
    EXPECT_EQ(kx::FormAnswer::send(channel(), wrong, QStringLiteral("form-1")), kx::FormAnswer::Sent::Sent);
    ASSERT_TRUE(waitFor([&] { return wsServer->refusedFormAnswers() == 1; }));

    // A forged submitter is replaced by the socket's user; the PIN is checked and dropped.
    Json forged = answer;
    // Completed first and forged afterwards, so the false submitter is not overwritten. Sending
    // through the channel directly keeps FormAnswer from touching the answer again.
    kx::FormAnswer::complete(forged, QStringLiteral("form-1"));
    forged["SubmitUserID"] = kx::ss(kxtest::kBob);
    // The counter is compared with its earlier value, so ids replaced in previous frames do not
    // disturb the check.
    const int forgedBefore = wsServer->forgedIds();
    ASSERT_TRUE(channel().send(forged));
    // Exactly one stored answer: the one with the wrong PIN was not added, so index 0 is the
    // forged one.
    ASSERT_TRUE(waitFor([&] { return wsServer->formAnswers().size() == 1; }));
    const Json &stored = wsServer->formAnswers()[0];
    EXPECT_EQ(stored["SubmitUserID"], kx::ss(kxtest::kMe));
    EXPECT_EQ(stored["ConversationID"], kx::ss(kxtest::kTeam));
    EXPECT_EQ(stored["ReplyTo"], "form-1");
    EXPECT_FALSE(stored.contains("PinCode"));
    EXPECT_EQ(wsServer->forgedIds(), forgedBefore + 1);
    // Looks at every message of the conversation, and below at every recorded client frame, since
    // a PIN left in either would outlive the check.
    for (const Json &m : server->state().messages[kx::ss(kxtest::kTeam)]) EXPECT_FALSE(m.contains("PinCode"));
    for (const Json &f : wsServer->clientFrames()) EXPECT_FALSE(f.contains("PinCode"));
    kx::Utils::setConsoleSink([](const QString &) {});
    EXPECT_FALSE(logged.join('\n').contains(kFormPin));
    // Shows that the sink caught some output; with an empty log the check above would prove
    // nothing.
    EXPECT_FALSE(logged.isEmpty());
}

} // namespace
