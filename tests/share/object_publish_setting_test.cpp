// "Publish settings": the copy rule, templates, the avatar upload and the
// check action's validation and awaited handler.
#include "share_fixture.h"

#include "models/file_pick_info.h"
#include "models/user_setting.h"
#include "platform/object_picker_seams.h"
#include "screenshots.h"
#include "views/screens/share/object_publish_setting.h"
#include "views/widgets/object/object_general_info.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace kxtest {
namespace {

class ObjectPublishSettingTest : public ShareFixture {
protected:
    void SetUp() override
    {
        ShareFixture::SetUp();
        if (HasFatalFailure()) return;
        setTemplates(true);
        kx::Registry::instance().setObjectPicker(&picker);
    }
    void TearDown() override
    {
        kx::Registry::instance().setObjectPicker(nullptr);
        kx::Data::setUserSettings(nullptr);
        ShareFixture::TearDown();
    }
    static void setTemplates(bool on)
    {
        auto settings = std::make_shared<kx::UserSetting>();
        settings->accountFunctions.objectTemplate = on;
        kx::Data::setUserSettings(settings);
    }
    kx::ObjectPublishSetting *openPublish(kx::ObjectModelPtr templateObject = nullptr)
    {
        auto opener = kx::ShareDestinationData::makeNewObject();
        opener->name = QStringLiteral("Trip");
        opener->description = QStringLiteral("#summer plots");
        auto *page = new kx::ObjectPublishSetting(opener, std::move(templateObject), here());
        page->resize(here()->size());
        page->show();
        return page;
    }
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

    kx::FakeObjectPicker picker;
};

TEST_F(ObjectPublishSettingTest, StartsFromTheOpenerAndATemplateOverwritesThenStaysWhenRemoved)
{
    kx::ObjectPublishSetting *page = openPublish();
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Trip"));
    EXPECT_EQ(page->tagLineField()->text(), QStringLiteral("#summer plots"));
    EXPECT_FALSE(page->generalInfo()->items().contains(kx::GeneralInfoPlan::Item::TileView));
    screenshotSizesAndThemes(window.get(), QStringLiteral("publish-settings"));

    picker.answer = std::vector<kx::ObjectModelPtr>{harvestTemplate()};
    QTest::mouseClick(page->findChild<QToolButton *>(QStringLiteral("kxPublishUseTemplate")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page->templateObject() != nullptr; }));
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
    EXPECT_EQ(page->templateObject(), nullptr);
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("kxPublishTemplate")), nullptr);
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Harvest"));

    // The picker closed without a choice also leaves no template.
    picker.answer = std::vector<kx::ObjectModelPtr>{harvestTemplate()};
    await(page->useTemplate());
    picker.answer.reset();
    await(page->useTemplate());
    EXPECT_EQ(page->templateObject(), nullptr);
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Harvest"));
}

TEST_F(ObjectPublishSettingTest, TheNameIsRequiredAndTrimmedAndTheHandlerRunsUnderTheCover)
{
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
        coveredWhileRunning = page->isBusy();
        handed = o;
        handedTemplate = t;
        co_return;
    });
    auto *check = page->findChild<QToolButton *>(QStringLiteral("kxPublishCheck"));
    page->nameField()->setText(QStringLiteral("    "));
    QTest::mouseClick(check, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(page->nameError()->isVisible());
    EXPECT_EQ(page->nameError()->text(), QStringLiteral("Please enter Name"));

    page->nameField()->setText(QStringLiteral("  Garden trip  "));
    page->tagLineField()->setText(QStringLiteral(" #beans "));
    QTest::mouseClick(check, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return calls == 1 && !page->isBusy(); }));
    EXPECT_TRUE(coveredWhileRunning);
    EXPECT_EQ(handed->name, QStringLiteral("Garden trip"));
    EXPECT_EQ(handed->description, QStringLiteral("#beans"));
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
        f.write(pngOf(Qt::green));
        f.close();
        if (c.refused) endpoints().refusedUploads << QString::fromLatin1(c.file);
        await(page->avatarFilePicked(kx::FilePickInfo::createFromFile(path)));
        EXPECT_FALSE(page->isBusy());
        const QString id = page->workingObject()->avatarID.value_or(QString());
        if (c.refused) {
            EXPECT_EQ(lastToast(), QStringLiteral("Upload avatar fail"));
            EXPECT_EQ(id, before);
        } else {
            EXPECT_NE(id, before);
            EXPECT_FALSE(id.isEmpty());
        }
    }
}

} // namespace
} // namespace kxtest
