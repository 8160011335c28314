// "Publish settings": the copy rule, templates, the avatar upload and the
// check action's validation and awaited handler.
#include "share_fixture.h"

#include "models/file_pick_info.h"
#include "models/user_setting.h"
#include "platform/object_picker_seams.h"
#include "screenshots.h"
#include "views/screens/share/object_publish_setting.h"
#include "views/widgets/object/object_general_info.h"
#include "views/widgets/others/hash_tag_line_edit.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace kxtest {
namespace {

// Each test opens the page in a dialog over the current screen and works on its fields and
// buttons. Choosing a template goes through a fake picker that the fixture registers, and the
// result goes to a handler that the tests install themselves.
class ObjectPublishSettingTest : public ShareFixture {
protected:
    void SetUp() override
    {
        ShareFixture::SetUp();
        if (HasFatalFailure()) return;
        setTemplates(true);
        // The registry gets the address of this fixture's member, so TearDown has to take it out
        // again before the fixture is destroyed.
        kx::Registry::instance().setObjectPicker(&picker);
    }
    void TearDown() override
    {
        kx::Registry::instance().setObjectPicker(nullptr);
        kx::Data::setUserSettings(nullptr);
        ShareFixture::TearDown();
    }
    // Replaces the user settings as a whole, so apart from the template switch everything is at
    // its default.
    static void setTemplates(bool on)
    {
        auto settings = std::make_shared<kx::UserSetting>();
        settings->accountFunctions.objectTemplate = on;
        kx::Data::setUserSettings(settings);
    }
    // Opens the page for a new object with a name and a description but no avatar set here, and
    // returns null if the page does not appear. The opening is started and not awaited, because
    // the page stays up while the test works on it.
    kx::ObjectPublishSetting *openPublish(kx::ObjectModelPtr templateObject = nullptr)
    {
        auto opener = kx::ShareDestinationData::makeNewObject();
        opener->name = QStringLiteral("Trip");
        opener->description = QStringLiteral("#summer plots");
        kx::spawn(window.get(), kx::ObjectPublishSetting::open(here(), opener, std::move(templateObject), {}));
        kx::ObjectPublishSetting *page = nullptr;
        waitFor([&] { return dialog() && (page = dialog()->findChild<kx::ObjectPublishSetting *>()); });
        return page;
    }
    // Differs from the opener in name and description and also sets the avatar, visibility,
    // security and view type, so each copied field can be recognised.
    static kx::ObjectModelPtr harvestTemplate()
    {
        auto t = std::make_shared<kx::ObjectModel>(QStringLiteral("e6000000-0000-4000-8000-0000000000d1"), kMe,
                                                   QString(kx::ObjectTypes::BucketTemplate), QString(), QString());
        t->name = QStringLiteral("Harvest");
        t->description = QStringLiteral("Plot notes");
        t->avatarID = QStringLiteral("f-harvest");
        t->visible = 1;
        t->security = QStringLiteral("public");
        t->viewTypeID = QString::fromLatin1(kx::GeneralInfoPlan::kTileViewType);
        return t;
    }

    // Keeps its answer until a test changes or resets it and notes what it was asked for.
    kx::FakeObjectPicker picker;
};

// A template's values are copied into the working object once, when it is chosen. Taking the
// template away afterwards only ends the link to it and does not bring back "Trip".
TEST_F(ObjectPublishSettingTest, StartsFromTheOpenerAndATemplateOverwritesThenStaysWhenRemoved)
{
    kx::ObjectPublishSetting *page = openPublish();
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Trip"));
    EXPECT_EQ(page->tagLineField()->text(), QStringLiteral("#summer plots"));
    // The new object is not offered the tile switch, although a template can still set its view
    // type, as shown below.
    EXPECT_FALSE(page->generalInfo()->items().contains(kx::GeneralInfoPlan::Item::TileView));
    screenshotSizesAndThemes(window.get(), QStringLiteral("publish-settings"));

    picker.answer = std::vector<kx::ObjectModelPtr>{harvestTemplate()};
    QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("kxPublishUseTemplate")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page->templateObject() != nullptr; }));
    // The fake notes each request as the object type and the title joined by a bar, so this checks
    // both at once.
    EXPECT_EQ(picker.asked, QStringList{QString(kx::ObjectTypes::BucketTemplate) + QStringLiteral("|Select Template")});
    const auto &w = *page->workingObject();
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Harvest"));
    EXPECT_EQ(page->tagLineField()->text(), QStringLiteral("Plot notes"));
    EXPECT_EQ(w.avatarID.value_or(QString()), QStringLiteral("f-harvest"));
    EXPECT_EQ(w.visible, 1);
    EXPECT_EQ(w.security, QStringLiteral("public"));
    EXPECT_EQ(w.viewTypeID.value_or(QString()), QString::fromLatin1(kx::GeneralInfoPlan::kTileViewType));
    ASSERT_NE(page->findChild<QWidget *>(QStringLiteral("kxPublishTemplate")), nullptr);

    // Removed: the template goes, its values stay.
    QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("kxPublishTemplateDelete")), Qt::LeftButton);
    // Checked right after the click without waiting, so the removal has to take effect at once.
    EXPECT_EQ(page->templateObject(), nullptr);
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("kxPublishTemplate")), nullptr);
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Harvest"));

    // The picker closed without a choice also leaves no template.
    picker.answer = std::vector<kx::ObjectModelPtr>{harvestTemplate()};
    await(page->useTemplate());
    // An answer that is reset stands for closing the picker. The call before it chose a template
    // again, so there is one to lose.
    picker.answer.reset();
    await(page->useTemplate());
    EXPECT_EQ(page->templateObject(), nullptr);
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Harvest"));
}

// The colour of a glyph: its most opaque pixel.
QColor publishGlyphColour(const QPixmap &glyph)
{
    // At the edges of a glyph the pixels are partly transparent, so the most opaque one carries
    // the full colour. Only a higher alpha replaces the best so far, so the first of several equal
    // pixels wins, and an empty image gives transparent.
    const QImage image = glyph.toImage();
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > best.alpha()) best = c;
    return best;
}

TEST_F(ObjectPublishSettingTest, ShowsEachSettingOnceAcrossTheWindowInEitherTheme)
{
    kx::ObjectPublishSetting *page = openPublish();
    ASSERT_NE(page, nullptr);
    window->resize(1280, 800);
    QCoreApplication::processEvents();
    // Allows one pixel less than the window's width.
    EXPECT_GE(page->width(), window->width() - 1);
    const kx::ThemeData &before = kx::AppTheme::current();
    for (const char *theme : {"Dark", "Light"}) {
        SCOPED_TRACE(theme);
        kx::AppTheme::apply(kx::AppTheme::getThemeData(QString::fromLatin1(theme)));
        QCoreApplication::processEvents();
        QList<QWidget *> rows;
        // Rows that have been hidden are left out. Counting the others against the plan's items
        // catches a setting that is drawn twice as well as one that is missing.
        for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("kxGeneralRow")))
            if (row->isVisibleTo(page)) rows << row;
        EXPECT_EQ(rows.size(), page->generalInfo()->items().size());
        for (QWidget *row : rows) {
            QLabel *icon = nullptr;
            // Takes the first label that has a picture, as the row's text labels have none.
            for (QLabel *l : row->findChildren<QLabel *>())
                if (!icon && !l->pixmap().isNull()) icon = l;
            EXPECT_NE(icon, nullptr);
            if (icon) {
                // rgb() leaves the alpha out, so only the colour is compared. Running this under
                // both themes catches an icon that keeps the colour of the theme before.
                EXPECT_EQ(publishGlyphColour(icon->pixmap()).rgb(), kx::AppTheme::current().iconColor.rgb());
            }
        }
        // The title bar's buttons too.
        for (const char *name : {"kxPublishBack", "kxPublishCheck"}) {
            auto *button = page->findChild<QToolButton *>(QString::fromLatin1(name));
            EXPECT_NE(button, nullptr) << name;
            if (button) {
                // The icon is drawn at the size the button uses, so the pixels examined are those
                // the user sees.
                EXPECT_EQ(publishGlyphColour(button->icon().pixmap(button->iconSize())).rgb(),
                          kx::AppTheme::current().iconColor.rgb())
                    << name;
            }
        }
    }
    kx::AppTheme::apply(before);
}

// Typing key by key matters here: marking runs after each letter, and if it moved the cursor or
// altered the text, the later letters would land in the wrong place.
TEST_F(ObjectPublishSettingTest, TheTagLineMarksHashtagsAsTheyAreTypedAndBackGivesNothing)
{
    kx::ObjectPublishSetting *page = openPublish();
    ASSERT_NE(page, nullptr);
    auto *tagLine = qobject_cast<kx::HashTagLineEdit *>(page->tagLineField());
    ASSERT_NE(tagLine, nullptr);
    // The opener's description is marked from the start.
    EXPECT_EQ(tagLine->markedWords(), QStringList{QStringLiteral("#summer")});
    tagLine->clear();
    EXPECT_TRUE(tagLine->markedWords().isEmpty());
    tagLine->setFocus();
    QTest::keyClicks(tagLine, QStringLiteral("#beans and #peas"));
    // Marking changes neither the text nor where typing goes on.
    EXPECT_EQ(tagLine->text(), QStringLiteral("#beans and #peas"));
    EXPECT_EQ(tagLine->cursorPosition(), tagLine->text().size());
    EXPECT_EQ(tagLine->markedWords(), (QStringList{QStringLiteral("#beans"), QStringLiteral("#peas")}));
    // With an "x" typed in front, the first number sign follows a letter and its mark goes, while
    // "#peas" after the space keeps its own.
    QTest::keyClick(tagLine, Qt::Key_Home);
    QTest::keyClicks(tagLine, QStringLiteral("x"));
    EXPECT_EQ(tagLine->text(), QStringLiteral("x#beans and #peas"));
    // A number sign inside a word starts no tag.
    EXPECT_EQ(tagLine->markedWords(), QStringList{QStringLiteral("#peas")});

    bool handed = false;
    // Only the check action may call the handler, so a flag that is still false after going back
    // proves that nothing was handed over.
    page->setDoneHandler([&](kx::ObjectModelPtr, kx::ObjectModelPtr) -> QCoro::Task<> {
        handed = true;
        co_return;
    });
    QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("kxPublishBack")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    EXPECT_FALSE(handed);
}

// Runs the check action twice, first with a name of spaces only, which must stop before the
// handler, and then with valid texts, which must reach it trimmed.
TEST_F(ObjectPublishSettingTest, TheNameIsRequiredAndTrimmedAndTheHandlerRunsUnderTheCover)
{
    // Switched off before the page opens, so the button for choosing a template is never there,
    // yet a template passed in by the opener is still handed on.
    setTemplates(false);
    auto chosenEarlier = harvestTemplate();
    kx::ObjectPublishSetting *page = openPublish(chosenEarlier);
    EXPECT_EQ(page->findChild<QToolButton *>(QStringLiteral("kxPublishUseTemplate")), nullptr);
    int calls = 0;
    bool coveredWhileRunning = false;
    kx::ObjectModelPtr handed;
    kx::ObjectModelPtr handedTemplate;
    page->setDoneHandler([&](kx::ObjectModelPtr o, kx::ObjectModelPtr t) -> QCoro::Task<> {
        ++calls;
        // Noted inside the handler, since the page is no longer busy by the time the test can look
        // at it again.
        coveredWhileRunning = page->isBusy();
        handed = o;
        handedTemplate = t;
        co_return;
    });
    auto *check = page->findChild<QToolButton *>(QStringLiteral("kxPublishCheck"));
    // Four spaces are not an empty text, so this passes only if the name is trimmed before it is
    // checked.
    page->nameField()->setText(QStringLiteral("    "));
    QTest::mouseClick(check, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(page->nameError()->isVisible());
    EXPECT_EQ(page->nameError()->text(), QStringLiteral("Please enter Name"));

    page->nameField()->setText(QStringLiteral("  Garden trip  "));
    page->tagLineField()->setText(QStringLiteral(" #beans "));
    QTest::mouseClick(check, Qt::LeftButton);
    // Waits for the busy state to end as well as for the call, which shows that the page awaits
    // the handler and then uncovers itself.
    ASSERT_TRUE(waitFor([&] { return calls == 1 && !page->isBusy(); }));
    EXPECT_TRUE(coveredWhileRunning);
    EXPECT_EQ(handed->name, QStringLiteral("Garden trip"));
    EXPECT_EQ(handed->description, QStringLiteral("#beans"));
    // Neither the owner nor the time was set by this test; both are filled in by the time the
    // handler gets the object.
    EXPECT_EQ(handed->objectOwnerID, kMe);
    EXPECT_GT(handed->updatedAt, 0);
    // The opener's template goes on even without the template switch.
    EXPECT_EQ(handedTemplate, chosenEarlier);
    // At most 25 and 40 characters.
    page->nameField()->setText(QString(30, QLatin1Char('n')));
    page->tagLineField()->setText(QString(50, QLatin1Char('t')));
    EXPECT_EQ(page->nameField()->text().size(), 25);
    EXPECT_EQ(page->tagLineField()->text().size(), 40);
}

// The refused file comes first, so that its result can be compared with the avatar from before any
// upload; after a success the id would already differ.
TEST_F(ObjectPublishSettingTest, AnAvatarIsUploadedAtOnceAndARefusalKeepsThePreviousOne)
{
    kx::ObjectPublishSetting *page = openPublish();
    const QString before = page->workingObject()->avatarID.value_or(QString());
    struct Case {
        const char *file;
        bool refused;
    };
    for (const Case &c : {Case{"refused.png", true}, Case{"plot.png", false}}) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written as a real picture on disk, because the page is given a path to read from.
        f.write(pngOf(Qt::green));
        f.close();
        if (c.refused) endpoints().refusedUploads << QString::fromLatin1(c.file);
        await(page->avatarFilePicked(kx::FilePickInfo::createFromFile(path)));
        // The cover has to go in both cases, or a refused upload would leave the page blocked.
        EXPECT_FALSE(page->isBusy());
        const QString id = page->workingObject()->avatarID.value_or(QString());
        if (c.refused) {
            EXPECT_EQ(lastToast(), QStringLiteral("Upload avatar fail"));
            EXPECT_EQ(id, before);
        } else {
            // The accepted upload must give the working object a new id straight away, without the
            // check button having been pressed.
            EXPECT_NE(id, before);
            EXPECT_FALSE(id.isEmpty());
        }
    }
}

} // namespace
} // namespace kxtest
