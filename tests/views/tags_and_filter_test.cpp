// Tags: the table's shapes as the painter draws them, the tag chooser and
// the tag filter dialog, and the filter field driving them with real clicks.
#include "ui_fixture.h"

#include "config/size_config.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/dialogs.h"
#include "screenshots.h"
#include "test_util.h"
#include "views/paint/painters.h"
#include "views/widgets/others/dialog_tag.h"
#include "views/widgets/others/filter_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainterPath>
#include <QtMath>
#include <QPushButton>
#include <QToolButton>

using namespace kx;

namespace {
// These ids are compared as plain strings: with a selection's ids, with the chosen tags of the
// field, and with the categoryID property of the widgets to click. The chooser test also ties this
// one to a star coloured F0343E.
const QString kTagsAndFilterRedStar = QStringLiteral("4b70cb90-f727-11ea-bc7f-df94bc6a4321");
const QString kTagsAndFilterGreenCircle = QStringLiteral("59136550-f727-11ea-ab05-613872f4917c");
const QString kBlueHeart = QStringLiteral("6a489bb0-f727-11ea-b5f4-21b21aafb3ed");

CategoryItem tag(const QString &id) { return CategoryItem::createFromID(id); }
} // namespace

// Compares the extent of the path with a table, then probes single points where the extent alone
// could not tell two shapes apart. A filled square, for example, has the same bounds as the
// triangle.
TEST(CategoryShapes, DrawnInTheSquareOfTheTable)
{
    // A 24 tag paints into 22 x 22 from its top left corner.
    const QRectF square(0, 0, 22, 22);
    struct Case {
        CategoryIconType type;
        // Expected extent in the coordinates of the 22 x 22 square. The zeros for left and top in
        // the star's row are fillers, as those two edges are not compared for it.
        QRectF bounds;
    };
    const Case cases[] = {
        {CategoryIconType::Circle, QRectF(0, 0, 22, 22)},
        {CategoryIconType::Triangle, QRectF(0, 0, 22, 22)},
        // The star reaches 7.5 % past the right edge, and below the bottom
        // by its lower points (outer radius 11.825 at 72 degrees).
        {CategoryIconType::Star, QRectF(0, 0, 23.65, 11.825 * (1 + std::sin(qDegreesToRadians(72.0))))},
        // The square (and the white Empty tag) sits inset.
        {CategoryIconType::Square, QRectF(0.85, 0.85, 18.7, 18.7)},
        {CategoryIconType::Empty, QRectF(0.85, 0.85, 18.7, 18.7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.type).toStdString());
        // boundingRect() follows the curve itself, while controlPointRect() may be larger for
        // curved paths and would not do for a tolerance of 0.05.
        const QRectF b = paint::categoryShapePath(c.type, square).boundingRect();
        EXPECT_NEAR(b.right(), c.bounds.right(), 0.05);
        EXPECT_NEAR(b.bottom(), c.bounds.bottom(), 0.05);
        // For the star the right edge is 22 * 1.075 = 23.65 and the bottom is 11.825 * 1.951,
        // about 23.07.
        if (c.type != CategoryIconType::Star) {
            EXPECT_NEAR(b.left(), c.bounds.left(), 0.05);
            EXPECT_NEAR(b.top(), c.bounds.top(), 0.05);
        }
    }
    // The heart's lowest point is the middle of the bottom edge.
    const QPainterPath heart = paint::categoryShapePath(CategoryIconType::Heart, square);
    EXPECT_NEAR(heart.boundingRect().bottom(), 22, 0.01);
    EXPECT_TRUE(heart.contains(QPointF(11, 21.5)));
    // Both probes lie half a unit above the bottom edge. Inside at x = 11 and outside at x = 3
    // means the heart narrows to a tip there instead of ending in a flat edge.
    EXPECT_FALSE(heart.contains(QPointF(3, 21.5)));
    // The triangle's apex is at the top middle.
    const QPainterPath triangle = paint::categoryShapePath(CategoryIconType::Triangle, square);
    EXPECT_TRUE(triangle.contains(QPointF(11, 1)));
    // With the apex at (11, 0) and the base along the bottom, the triangle spans x from 10 to 12
    // at a height of y = 2, so (2, 2) falls outside although it is within the bounds.
    EXPECT_FALSE(triangle.contains(QPointF(2, 2)));
}

// Plays taps into a selection and compares the ids in order. A tap on a new id appends it, a tap
// on one already selected removes it, and the others keep their order: green, red, blue, red ends
// as green, blue.
TEST(TagSelection, TogglesByIdentifier)
{
    struct Case {
        const char *name;
        QList<QString> taps;
        QStringList ids;
    };
    const Case cases[] = {
        {"one tag", {kTagsAndFilterRedStar}, {kTagsAndFilterRedStar}},
        {"picking order kept", {kBlueHeart, kTagsAndFilterRedStar}, {kBlueHeart, kTagsAndFilterRedStar}},
        {"the same tag twice leaves nothing", {kTagsAndFilterRedStar, kTagsAndFilterRedStar}, {}},
        {"untick from the middle",
         {kTagsAndFilterGreenCircle, kTagsAndFilterRedStar, kBlueHeart, kTagsAndFilterRedStar},
         {kTagsAndFilterGreenCircle, kBlueHeart}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new selection for each case, so that no taps carry over from the row before.
        TagSelection s;
        for (const QString &id : c.taps) s.toggle(tag(id));
        EXPECT_EQ(s.ids(), c.ids);
    }
    // Items with the same identifier all go at once.
    TagSelection twice({tag(kTagsAndFilterRedStar), tag(kTagsAndFilterGreenCircle), tag(kTagsAndFilterRedStar)});
    // The identifier counts as selected already, so the tap removes and does not add a third star.
    twice.toggle(tag(kTagsAndFilterRedStar));
    EXPECT_EQ(twice.ids(), QStringList{kTagsAndFilterGreenCircle});
}

TEST(CategoryItem, EveryCallGivesItsOwnTable)
{
    auto a = CategoryItem::getMapCategoryItems();
    const auto b = CategoryItem::getMapCategoryItems();
    // b was taken before this change and the last check asks for a new table after it, so sharing
    // shows up both with a table handed out earlier and with the source of later ones.
    a[1].second.clear();
    EXPECT_EQ(b[1].second.size(), 5u);
    EXPECT_EQ(CategoryItem::getMapCategoryItems()[1].second.size(), 5u);
}

// Adds to the window fixture a way to find a tag's icon by its id, and the user settings that
// switch the tag filter on.
class TagDialogTest : public UiTest {
protected:
    // The id may sit on the icon or on the widget around it, so both are looked at. Gives null if
    // no visible icon matches, which click() then reports as a failure.
    CategoryIcon *iconOf(QWidget *in, const QString &id)
    {
        // Rows of an earlier build may wait to be deleted, hidden.
        for (auto *icon : in->findChildren<CategoryIcon *>())
            if (icon->isVisibleTo(in)
                && (icon->property("categoryID").toString() == id
                    || (icon->parentWidget() && icon->parentWidget()->property("categoryID").toString() == id)))
                return icon;
        return nullptr;
    }
    // Replaces the user settings with new ones that have this switch on. The tests call it before
    // they build a field.
    void enableTagFilter()
    {
        Data::setUserSettings(std::make_shared<UserSetting>());
        Data::userSettings()->accountFunctions.tagFilter = true;
    }
    void TearDown() override
    {
        // The settings are global, so without this the switch would stay on for the tests that
        // follow.
        Data::reset();
        UiTest::TearDown();
    }
};

TEST_F(TagDialogTest, ChooserHandsTheTagAndStaysOpen)
{
    auto *chooser = new DialogTag;
    QList<CategoryItem> heard;
    QObject::connect(chooser, &DialogTag::tagSelected, [&](const CategoryItem &t) { heard << t; });
    // Two levels of "nothing": an empty optional means the dialog is still open, an invalid
    // QVariant inside it means that it closed without a value.
    std::optional<QVariant> result;
    spawn(window.get(), showDialog(navigator->currentPage(), chooser), [&](QVariant v) { result = v; });
    QCoreApplication::processEvents();
    ASSERT_NE(dialog(), nullptr);
    kxtest::screenshot(window.get(), QStringLiteral("dialog-tag"));

    click(iconOf(chooser, kTagsAndFilterRedStar));
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0].iconType, CategoryIconType::Star);
    EXPECT_EQ(heard[0].color, QColor(0xF0, 0x34, 0x3E));
    click(chooser->findChild<QPushButton *>("kxNoTag"));
    ASSERT_EQ(heard.size(), 2);
    // "No tag" comes through the same signal as a tag, as an item with an empty id and the Empty
    // shape, so a listener has to expect it.
    EXPECT_EQ(heard[1].categoryID, "");
    EXPECT_EQ(heard[1].iconType, CategoryIconType::Empty);
    EXPECT_FALSE(result.has_value()); // the host closes it

    click(chooser->findChild<QToolButton *>("kxDialogTagClose"));
    QTRY_VERIFY(result.has_value());
    EXPECT_FALSE(result->isValid());
    // Closing adds no third item: the choice travels by the signal and the dialog's result stays
    // empty.
    EXPECT_EQ(heard.size(), 2);
}

// Runs all steps on one field, so the tags confirmed in one step are the starting point of the
// next. Taps reach the field by the confirm button, while the close button drops them.
TEST_F(TagDialogTest, FilterFieldTakesOnlyConfirmedTags)
{
    enableTagFilter();
    auto *field = new FilterField(true, SizeConfig::gapSmall, navigator->currentPage());
    field->resize(400, 56);
    field->show();
    QList<QStringList> reported;
    QObject::connect(field, &FilterField::tagFilterChanged, [&](const QStringList &ids) { reported << ids; });
    ASSERT_NE(field->tagButton(), nullptr);
    EXPECT_FALSE(field->tagButton()->property("tagsChosen").toBool());

    struct Step {
        const char *name;
        QList<QString> taps; // tags toggled in the dialog ("" for "No tag")
        bool confirm;
        // An empty optional and an empty list differ: the first expects no signal at all, the
        // second expects one signal that carries no ids.
        std::optional<QStringList> reported; // none: nothing reported
        // What the field holds after the step, including what earlier steps left there.
        QStringList chosen;
    };
    // The order of the rows matters. The third confirms an unchanged selection and still expects a
    // report, and the last needs tags in place to show that "No tag" removes them.
    const Step steps[] = {
        {"pick two and confirm",
         {kBlueHeart, kTagsAndFilterRedStar},
         true,
         QStringList{kBlueHeart, kTagsAndFilterRedStar},
         {kBlueHeart, kTagsAndFilterRedStar}},
        {"changes then close: nothing changes",
         {kTagsAndFilterRedStar, kTagsAndFilterGreenCircle},
         false,
         std::nullopt,
         {kBlueHeart, kTagsAndFilterRedStar}},
        {"the same tag twice: as before",
         {kTagsAndFilterGreenCircle, kTagsAndFilterGreenCircle},
         true,
         QStringList{kBlueHeart, kTagsAndFilterRedStar},
         {kBlueHeart, kTagsAndFilterRedStar}},
        {"No tag and confirm: an empty list", {QString()}, true, QStringList{}, {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        reported.clear();
        click(field->tagButton());
        // The dialog may come up some time after the click, so the test waits for it before
        // looking inside.
        QTRY_VERIFY(inDialog("kxDialogFilterTag") != nullptr);
        auto *filter = inDialog<DialogFilterTag>("kxDialogFilterTag");
        for (const QString &id : s.taps) {
            if (id.isEmpty()) {
                click(filter->findChild<QPushButton *>("kxNoTag"));
            } else {
                click(iconOf(filter, id));
            }
            // A tap may rebuild the rows. Running the events first lets the next lookup find the
            // new icons.
            QCoreApplication::processEvents();
        }
        // Tied to the wording of the first step: if its name changes, this check and the picture
        // are silently skipped.
        if (QString(s.name).startsWith("pick two")) {
            // Picked tags are framed in blue.
            EXPECT_TRUE(filter->selection().isSelected(kTagsAndFilterRedStar));
            kxtest::screenshot(window.get(), QStringLiteral("dialog-filter-tag"));
        }
        click(filter->findChild<QToolButton *>(s.confirm ? "kxFilterTagConfirm" : "kxFilterTagClose"));
        QTRY_VERIFY(dialog() == nullptr);
        // The field hears the dialog's answer once it has gone.
        QCoreApplication::processEvents();
        if (s.reported) {
            QTRY_COMPARE(reported.size(), 1);
            EXPECT_EQ(reported[0], *s.reported);
        } else {
            EXPECT_TRUE(reported.isEmpty());
        }
        QStringList chosen;
        for (const CategoryItem &t : field->chosenTags()) chosen << t.categoryID;
        EXPECT_EQ(chosen, s.chosen);
        // The button's property follows the confirmed tags, so it stays true when a dialog is
        // closed without confirming.
        EXPECT_EQ(field->tagButton()->property("tagsChosen").toBool(), !s.chosen.isEmpty());
    }
}

TEST_F(TagDialogTest, FilterFieldTextAndItsLook)
{
    enableTagFilter();
    QStringList seen;
    auto *field = new FilterField(true, SizeConfig::gapSmall, navigator->currentPage());
    QObject::connect(field, &FilterField::filterChanged, [&](const QString &t) { seen << t; });
    field->resize(400, 56);
    field->show();
    // Blanks only: "" and no clear control.
    QTest::keyClicks(field->edit(), "   ");
    // last() needs a list with something in it, so this also relies on the field reporting while
    // blanks are typed.
    EXPECT_EQ(seen.last(), "");
    EXPECT_FALSE(field->clearButton()->isVisible());
    QTest::keyClicks(field->edit(), "Mira");
    // Typed after the three blanks, yet reported without them: the field trims the text before it
    // hands it on.
    EXPECT_EQ(seen.last(), "Mira");
    EXPECT_TRUE(field->clearButton()->isVisible());
    for (const char *theme : {"Light", "Dark"}) {
        AppTheme::apply(AppTheme::getThemeData(theme));
        QCoreApplication::processEvents();
        kxtest::screenshot(field, QStringLiteral("filter-field"));
        // Made in the light theme, drawn in the one in force.
        for (QToolButton *b : {field->clearButton(), field->tagButton()})
            EXPECT_EQ(kxtest::iconInk(b).rgb(), AppTheme::current().iconColor.rgb())
                << theme << b->objectName().toStdString();
    }
    // The theme is global. Without the reset, later tests would start in the dark one.
    AppTheme::reset();
    // A host that asks for no tags gets no tag button, switch on or off.
    FilterField noTags(false);
    // The switch is still on here, so the missing button comes from the false passed to the
    // constructor.
    EXPECT_EQ(noTags.tagButton(), nullptr);
}

TEST(CategoryIcon, PaintedAt24)
{
    // The five shapes in a row, each at 24, for a look in both themes.
    QWidget row;
    row.setObjectName("root");
    auto *layout = new QHBoxLayout(&row);
    // Goes through the groups and then the items of each, which puts the table into one flat row
    // in its own order.
    for (const auto &[type, items] : CategoryItem::getMapCategoryItems())
        for (const CategoryItem &item : items) layout->addWidget(new CategoryIcon(item.iconType, item.color, 24));
    row.show();
    for (const char *theme : {"Light", "Dark"}) {
        AppTheme::apply(AppTheme::getThemeData(theme));
        QCoreApplication::processEvents();
        EXPECT_TRUE(kxtest::screenshot(&row, QStringLiteral("category-icons-24")));
    }
    AppTheme::reset();
    // The heart is drawn in its colour; outside its square nothing is.
    CategoryIcon heart(CategoryIconType::Heart, QColor(0x96, 0x3D, 0x97), 24);
    // grab() renders the widget without it being shown, so this heart needs neither a parent nor a
    // window.
    const QImage img = heart.grab().toImage();
    EXPECT_EQ(img.pixelColor(11, 14), QColor(0x96, 0x3D, 0x97));
    // (23, 23) is inside the 24 widget but outside the 22 x 22 square. It may be transparent or
    // have some background colour, as long as it is not the heart's.
    EXPECT_EQ(img.pixelColor(23, 23).alpha() == 0 || img.pixelColor(23, 23) != QColor(0x96, 0x3D, 0x97), true);
}
