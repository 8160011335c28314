// The create screen against the stand-in server: the creation body per
// opener and switches, one creation for a double click, a refused creation
// that stays, the new object first on the parent's board, the template filter.
#include "object_edit_fixture.h"

#include "blocs/object/object_view_bloc.h"
#include "models/tile_board/tile_view.h"
#include "views/widgets/composer/attachment_editors.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/refresh_loading.h"
#include "views/widgets/others/filter_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

using namespace kxtest;
using kx::ObjectCreateScreen;

namespace {

// Waits for the composer's createBucket and stores its result. The shared pointer is taken by
// value, so the coroutine holds its own share of the optional and can still write to it after a
// test has ended early. The optional is set only once createBucket returns, and a null bucket sets
// it too, so callers check has_value() first and the pointer after that.
QCoro::Task<> createBucketInto(QWidget *context, std::shared_ptr<std::optional<kx::ObjectModelPtr>> out)
{
    kx::ObjectModelPtr bucket = co_await kx::AttachmentEditors::instance().createBucket(context);
    *out = bucket;
}

class ObjectCreateScreenTest : public ObjectEditFixture {
protected:
    // Waits until the screen gave its place to the edit screen.
    kx::ObjectEditScreen *editScreenAfter()
    {
        // The last failed cast leaves edit null, so waitFor's own result is not needed: a null
        // return means the edit screen never came, and callers have to assert on it.
        kx::ObjectEditScreen *edit = nullptr;
        waitFor([&] { return (edit = qobject_cast<kx::ObjectEditScreen *>(navigator->currentPage())) != nullptr; });
        return edit;
    }
};

TEST_F(ObjectCreateScreenTest, CreateBodyFollowsOpenerAndSwitches)
{
    // Each row holds the opener's arguments, the two account switches and the template to pick,
    // then what the creation body must carry. A row with objectTemplate on must name a template,
    // since templ is dereferenced without a check in the loop below.
    struct Case {
        const char *name;
        QVariantMap args;
        bool objectTemplate;
        bool objectSecurity;
        std::optional<QString> templ; // chosen template
        const char *security;
        int visible;
        Json objectType;
        Json templateId;
        const char *createdName;
    };
    const QString bucket = QString(kx::ObjectTypes::Bucket);
    const QString bucketTemplate = QString(kx::ObjectTypes::BucketTemplate);
    // Without a template, a missing SecurityFlag gives "private" while the security switch is on
    // and "public" while it is off, and a missing Visible gives 0. With a template, what the
    // opener leaves out comes from the template: kTemplateGarden alone gives "public" and 1, and
    // adding SecurityFlag true changes only the security, to "private".
    const Case cases[] = {
        {"view add",
         {{"ParentID", kGarden}, {"ObjectTypeID", bucket}, {"TileID", -1}},
         false,
         true,
         {},
         "private",
         0,
         nullptr,
         nullptr,
         "New Bucket"},
        {"composer",
         {{"ObjectTypeID", bucket}, {"Visible", false}, {"SecurityFlag", false}},
         false,
         true,
         {},
         "public",
         0,
         nullptr,
         nullptr,
         "New Bucket"},
        {"security switch off",
         {{"ObjectTypeID", bucket}},
         false,
         false,
         {},
         "public",
         0,
         nullptr,
         nullptr,
         "New Bucket"},
        {"bucket template keeps its flag",
         {{"ObjectTypeID", bucketTemplate}, {"SecurityFlag", true}, {"IsBucketTemplate", true}},
         false,
         false,
         {},
         "private",
         0,
         "BUCKET_TEMPLATE",
         nullptr,
         "New Bucket"},
        {"visible",
         {{"ObjectTypeID", bucket}, {"Visible", true}},
         false,
         true,
         {},
         "private",
         1,
         nullptr,
         nullptr,
         "New Bucket"},
        // From a template: its own values unless the opener decides.
        {"template as it is",
         {{"ObjectTypeID", bucket}},
         true,
         true,
         kTemplateGarden,
         "public",
         1,
         nullptr,
         kx::ss(kTemplateGarden),
         "Garden planner"},
        {"template, flag false is public",
         {{"ObjectTypeID", bucket}, {"SecurityFlag", false}, {"Visible", false}},
         true,
         true,
         kTemplateRecipes,
         "public",
         0,
         nullptr,
         kx::ss(kTemplateRecipes),
         "Recipe box"},
        {"template, flag true is private",
         {{"ObjectTypeID", bucket}, {"SecurityFlag", true}},
         true,
         true,
         kTemplateGarden,
         "private",
         1,
         nullptr,
         kx::ss(kTemplateGarden),
         "Garden planner"},
        {"template, security switch off",
         {{"ObjectTypeID", bucket}},
         true,
         false,
         kTemplateRecipes,
         "public",
         0,
         nullptr,
         kx::ss(kTemplateRecipes),
         "Recipe box"},
    };
    // Seeded for all rows, so the rows with objectTemplate off also show that existing templates
    // are passed over: their TemplateObjectID must stay null.
    seedTemplates();
    openBase();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The switches have to be set before the screen opens. With objectTemplate off the loop
        // presses nothing, and the screen is expected to create by itself.
        setFunctions([&](kx::AccountFunctions &f) {
            f.objectTemplate = c.objectTemplate;
            f.objectSecurity = c.objectSecurity;
        });
        // Requests add up over the rows, so each row compares with its own starting count. It is
        // read before openCreate because a screen without templates may send its request with no
        // click.
        const qsizetype before = requestCount(kCreateGuid);
        ObjectCreateScreen *screen = openCreate(c.args);
        ASSERT_TRUE(screen);
        QSignalSpy created(screen, &ObjectCreateScreen::created);
        if (c.objectTemplate) {
            // Three is the number of templates that seedTemplates provides; all of them must be
            // listed before one is picked by its id.
            ASSERT_EQ(screen->shownTemplates().size(), 3);
            for (const auto &t : screen->allTemplates())
                if (t->objectID == *c.templ) screen->selectTemplate(t);
            QTest::mouseClick(screen->doneButton(), Qt::LeftButton);
        }
        kx::ObjectEditScreen *edit = editScreenAfter();
        ASSERT_TRUE(edit);
        ASSERT_EQ(requestCount(kCreateGuid), before + 1);
        const Json body = lastBody(kCreateGuid);
        // The fallbacks here are values no row expects (an empty string, -1, false), so a field
        // missing from the body fails the check instead of passing as a default.
        EXPECT_EQ(body.value("Security", std::string()), c.security);
        EXPECT_EQ(body.value("Visible", -1), c.visible);
        // No object type: empty on the wire, as the API writes an empty kind.
        const auto kindOf = [](const Json &v) { return v.is_string() ? v.get<std::string>() : std::string(); };
        EXPECT_EQ(kindOf(body["ObjectType"]), kindOf(c.objectType));
        // Compared as it stands, unlike the object type above: without a template the value must
        // be a JSON null, and an empty string would fail.
        EXPECT_EQ(body["TemplateObjectID"], c.templateId);
        EXPECT_EQ(body.value("CreateContentConversation", false), true);
        EXPECT_EQ(body.value("Name", std::string()), c.createdName);
        // An opener that gave no ParentID yields an empty string on the right, which matches a
        // ParentID that is empty or left out of the body.
        EXPECT_EQ(QString::fromStdString(body.value("ParentID", std::string())),
                  c.args.value(QStringLiteral("ParentID")).toString());
        EXPECT_EQ(QString::fromStdString(body.value("ObjectTypeID", std::string())),
                  c.args.value(QStringLiteral("ObjectTypeID")).toString());
        ASSERT_EQ(created.size(), 1);
        // The first argument of the first signal. QVariant gives a null pointer if it holds some
        // other type, hence the assertion before it is used.
        const auto made = created.first().first().value<kx::ObjectModelPtr>();
        ASSERT_TRUE(made);
        EXPECT_FALSE(made->objectID.isEmpty());
        // The edit screen took the create screen's place, for the new object.
        EXPECT_EQ(edit->object()->objectID, made->objectID);
        // One pop must lead back to the base screen. Had the edit screen been pushed on top of the
        // create screen, the create screen would show up here, and the next row would not start
        // from the same place.
        navigator->pop();
        QCoreApplication::processEvents();
        EXPECT_EQ(navigator->currentPage()->objectName(), QStringLiteral("kxSettingScreen"));
    }
}

TEST_F(ObjectCreateScreenTest, SecondClickWhileCreatingCreatesNothingMore)
{
    setFunctions([](kx::AccountFunctions &f) { f.objectTemplate = true; });
    openBase();
    ObjectCreateScreen *screen = openCreate({{"ObjectTypeID", QString(kx::ObjectTypes::Bucket)}});
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->noDataLabel()->isVisible());
    EXPECT_FALSE(screen->filterField()->isVisible()); // no templates, no filter
    QTest::mouseClick(screen->createEmptyButton(), Qt::LeftButton);
    // Checked straight after the click, with no wait between: the creating state must be set
    // before the answer arrives, or the following clicks would find the screen idle.
    EXPECT_TRUE(screen->isCreating());
    EXPECT_TRUE(screen->refreshLoading()->isLoading());
    // Both buttons are tried, since either of them can start a creation; the one already running
    // has to block both.
    QTest::mouseClick(screen->createEmptyButton(), Qt::LeftButton);
    QTest::mouseClick(screen->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(editScreenAfter());
    EXPECT_EQ(requestCount(kCreateGuid), 1);
}

TEST_F(ObjectCreateScreenTest, RefusedCreationStaysOnTheScreen)
{
    setFunctions([](kx::AccountFunctions &f) { f.objectTemplate = true; });
    refuse(kCreateGuid, QStringLiteral("Bucket limit reached"));
    openBase();
    ObjectCreateScreen *screen = openCreate({{"ObjectTypeID", QString(kx::ObjectTypes::Bucket)}});
    ASSERT_TRUE(screen);
    QSignalSpy created(screen, &ObjectCreateScreen::created);
    QTest::mouseClick(screen->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !screen->isCreating(); }));
    EXPECT_TRUE(toasts().join('|').contains(QStringLiteral("Bucket limit reached")));
    EXPECT_EQ(navigator->currentPage(), screen);
    EXPECT_EQ(created.size(), 0);
    // The refused object must not keep an id, so that the next press is again a creation of a new
    // object.
    EXPECT_TRUE(screen->pending()->objectID.isEmpty());
    EXPECT_FALSE(screen->refreshLoading()->isLoading());
    // Allowed again, the next try creates.
    allow(kCreateGuid);
    QTest::mouseClick(screen->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(editScreenAfter());
    // The refused request is counted as well: one refused and one accepted make 2.
    EXPECT_EQ(requestCount(kCreateGuid), 2);
}

TEST_F(ObjectCreateScreenTest, ComposerDialogHandsOverOnlyACreatedBucket)
{
    setFunctions([](kx::AccountFunctions &f) { f.objectTemplate = true; });
    openBase();
    refuse(kCreateGuid);
    // The composer's call, kept alive by its own state.
    auto answer = std::make_shared<std::optional<kx::ObjectModelPtr>>();
    // Started without waiting for it, because createBucket returns only after the dialog is done,
    // and the test has to press the dialog's buttons meanwhile.
    kx::spawn(createBucketInto(navigator->currentPage(), answer));
    ObjectCreateScreen *screen = nullptr;
    // The composer opens the screen itself, so openCreate cannot hand it over. The test looks for
    // it under the window and waits for its templates to load before pressing anything.
    ASSERT_TRUE(waitFor([&] {
        screen = window->findChild<ObjectCreateScreen *>();
        return screen && !screen->isLoadingTemplates();
    }));
    ASSERT_TRUE(screen->findChild<QWidget *>(QStringLiteral("kxObjectCreateDialogBar")));
    // Refused: the dialog stays and the composer gets nothing.
    QTest::mouseClick(screen->doneButton(), Qt::LeftButton);
    // Both conditions are needed: isCreating() is also false before a creation has begun, so the
    // request count proves that the refused attempt really took place.
    ASSERT_TRUE(waitFor([&] { return requestCount(kCreateGuid) == 1 && !screen->isCreating(); }));
    // Even a null bucket would have set the optional, so an empty one shows that createBucket is
    // still waiting and has not given up.
    EXPECT_FALSE(answer->has_value());
    allow(kCreateGuid);
    QTest::mouseClick(screen->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return answer->has_value(); }));
    const kx::ObjectModelPtr bucket = **answer;
    ASSERT_TRUE(bucket);
    EXPECT_FALSE(bucket->objectID.isEmpty());
    const Json body = lastBody(kCreateGuid);
    // The composer asks for a bucket that is public and not visible, the same outcome as the
    // "composer" row in CreateBodyFollowsOpenerAndSwitches.
    EXPECT_EQ(body.value("Security", std::string()), "public");
    EXPECT_EQ(body.value("Visible", -1), 0);
    // Its edit screen follows.
    kx::ObjectEditScreen *edit = editScreenAfter();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->object()->objectID, bucket->objectID);
}

TEST_F(ObjectCreateScreenTest, NewObjectGoesFirstOnTheParentsBoard)
{
    struct Case {
        qint64 tile;
        const char *key;
    };
    // Tile -1 stands for the board itself, whose own record lists the new object under
    // RootItemIds; tile 1 lists it under ItemIds in that tile's record.
    const Case cases[] = {{-1, "RootItemIds"}, {1, "ItemIds"}};
    openBase();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // The arguments below carry only a raw pointer to this bloc. It lives until the end of the
        // loop body, after the edit screen has been popped.
        kx::ObjectViewBloc bloc;
        await(bloc.initState(kGarden, QString::fromLatin1(kx::ObjectViewBloc::kTileViewType)));
        ASSERT_TRUE(bloc.tileView());
        kx::TileView board = kx::TileView::create({kx::Tile(0, 0, 1, 1, 1)});
        // An id already in the list makes the position count: for tile -1 the result must start
        // with the new id, so appending it after "x-old" would fail.
        board.raw["RootItemIds"] = Json::array({"x-old"});
        await(bloc.updateTileView(board));
        QVariantMap args{{"ParentID", kGarden},
                         {"ObjectTypeID", QString(kx::ObjectTypes::Bucket)},
                         {"TileID", c.tile},
                         {"ObjectViewBloc", QVariant::fromValue<QObject *>(&bloc)}};
        ObjectCreateScreen *screen = openCreate(args);
        ASSERT_TRUE(screen);
        QSignalSpy created(screen, &ObjectCreateScreen::created);
        // No button is pressed in this test; the creation starts by itself, and the signal is what
        // tells that it went through.
        ASSERT_TRUE(waitFor([&] { return created.size() == 1; }));
        const QString id = created.first().first().value<kx::ObjectModelPtr>()->objectID;
        const Json &record = c.tile < 0 ? bloc.tileView()->raw : bloc.tileView()->tile(c.tile)->raw;
        ASSERT_TRUE(record.contains(c.key));
        EXPECT_EQ(QString::fromStdString(record[c.key][0].get<std::string>()), id);
        ASSERT_TRUE(editScreenAfter());
        navigator->pop();
        QCoreApplication::processEvents();
    }
}

TEST_F(ObjectCreateScreenTest, TemplateFilterKeepsTextAndTags)
{
    setFunctions([](kx::AccountFunctions &f) {
        f.objectTemplate = true;
        f.tagFilter = true;
    });
    seedTemplates();
    openBase();
    ObjectCreateScreen *screen = openCreate({{"ObjectTypeID", QString(kx::ObjectTypes::Bucket)}});
    ASSERT_TRUE(screen);
    // Reads the shown templates anew on each call, so the same lambda serves after every change of
    // the filter.
    auto names = [&] {
        QStringList out;
        for (const auto &t : screen->shownTemplates()) out << t->name;
        return out;
    };
    EXPECT_TRUE(screen->filterField()->isVisible());
    EXPECT_EQ(names(), (QStringList{"Garden planner", "Recipe box", "Reading list"}));
    // A chosen template stays chosen when filtered out.
    screen->selectTemplate(screen->allTemplates().first());
    // Upper case on purpose: "RE" must match "Recipe box" and "Reading list" regardless of case,
    // while "Garden planner" has no "re" in it.
    QTest::keyClicks(screen->filterField()->edit(), QStringLiteral("RE"));
    // Typed text takes effect only after the debounce time, so the clock is moved one millisecond
    // past it before the names are read.
    advance(ObjectCreateScreen::kFilterDebounceMs + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), (QStringList{"Recipe box", "Reading list"}));
    screen->filterField()->edit()->setText(QStringLiteral("rea"));
    advance(ObjectCreateScreen::kFilterDebounceMs + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), (QStringList{"Reading list"}));
    // The signal is sent in place of clicks on tags. No time is advanced before the check, because
    // tags apply at once, unlike text. Text and tags must both match: "rea" leaves only "Reading
    // list", which lacks this tag, so nothing is left.
    Q_EMIT screen->filterField()->tagFilterChanged(QStringList{kTagStar});
    EXPECT_EQ(names(), QStringList());
    EXPECT_TRUE(screen->noDataLabel()->isVisible());
    screen->filterField()->edit()->clear();
    advance(ObjectCreateScreen::kFilterDebounceMs + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), (QStringList{"Recipe box"})); // the tags stay
    Q_EMIT screen->filterField()->tagFilterChanged(QStringList{kTagCircle});
    screen->filterField()->edit()->setText(QStringLiteral("plan"));
    advance(ObjectCreateScreen::kFilterDebounceMs + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(names(), (QStringList{"Garden planner"}));
    // The choice made at the start was filtered out by "RE" and by the star tag, and must have
    // survived each of those changes.
    ASSERT_TRUE(screen->selectedTemplate());
    EXPECT_EQ(screen->selectedTemplate()->objectID, kTemplateGarden);
    Q_EMIT screen->filterField()->tagFilterChanged(QStringList());
    screen->filterField()->edit()->setText(QStringLiteral("re"));
    advance(ObjectCreateScreen::kFilterDebounceMs + 1);
    QCoreApplication::processEvents();
    kxtest::screenshotSizesAndThemes(window.get(), "object-create");
}

TEST_F(ObjectCreateScreenTest, WithoutTheTemplateSwitchItCreatesAtOnce)
{
    setFunctions([](kx::AccountFunctions &f) { f.objectTemplate = false; });
    // Templates exist on the server, so it is the switch, and not an empty list, that makes the
    // screen skip the choice.
    seedTemplates();
    refuse(kCreateGuid); // held on the screen for its picture
    openBase();
    ObjectCreateScreen *screen = openCreate({{"ObjectTypeID", QString(kx::ObjectTypes::Bucket)}});
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->frameOptions().title, QStringLiteral("Processing ... "));
    // Without a choice to confirm there is no Done button at all, so the request awaited next can
    // only come from the screen itself.
    EXPECT_FALSE(screen->doneButton());
    ASSERT_TRUE(waitFor([&] { return requestCount(kCreateGuid) == 1; }));
    EXPECT_EQ(lastBody(kCreateGuid).value("Name", std::string()), "New Bucket");
    clearToasts();
    kxtest::screenshotSizesAndThemes(window.get(), "object-create-processing");
}

} // namespace
