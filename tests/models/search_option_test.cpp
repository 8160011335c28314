/*
 * Pins the JSON form of a search, what counts as an empty search, and how a category id becomes a
 * path through the category tree. SearchOption writes and reads itself, leaving out a location
 * that says nothing and throwing on values of the wrong type. Category paths come from the shared
 * list behind Data::searchCategories, which has to be filled before a path is asked for. The
 * tree's own reading and writing is compared with the same fixture that fills this list.
 */
#include "models/category_search_hierarchy.h"
#include "models/search_option.h"
#include "models_test_util.h"

using namespace kx;

namespace {

class SearchOptionTest : public kxtest::ModelsTest {
protected:
    static void loadCategories()
    {
        // The ids looked up by getCategoryText come from here. The dereference needs the fixture
        // to have a Categories list.
        const CategorySearchHierarchy tree =
            CategorySearchHierarchy::fromJson(kxtest::fixture("models_categories.json"));
        Data::searchCategories() = *tree.categories;
    }
};

} // namespace

TEST_F(SearchOptionTest, LocationIsWrittenOnlyWithAPlaceOrDistance)
{
    struct Case {
        const char *name;
        std::optional<GeoPoint> location;
        std::optional<double> distance;
        const char *locationJson; // nullptr: no "Location"
    };
    // Address is written whenever Location is. The point (0, 0) still brings the object out, but
    // without its coordinates, and a distance of 0 is left out in the same way.
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, nullptr},
        {"only a distance", std::nullopt, 2.5, R"({"Address":"","Distance":2.5})"},
        {"place (0, 0)", GeoPoint{0, 0}, std::nullopt, R"({"Address":""})"},
        {"place and distance 0", GeoPoint{52.5, 13.4}, 0.0, R"({"Latitude":52.5,"Longitude":13.4,"Address":""})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SearchOption o;
        o.location = c.location;
        o.distance = c.distance;
        const Json j = o.toJson();
        if (!c.locationJson) {
            EXPECT_FALSE(j.contains("Location"));
        } else {
            EXPECT_EQ(json::dump(j.at("Location")), c.locationJson);
        }
    }
}

TEST_F(SearchOptionTest, RoundTrip)
{
    SearchOption o("bread");
    o.searchTitle = "Saved";
    o.category["c-bakery"] = "Bakery";
    o.startTime = 1;
    o.endTime = 2;
    o.location = GeoPoint{52.5, 13.4};
    o.address = "Main St";
    o.distance = 3.0;
    o.switchOnCategory = true;
    o.domains = QStringList{"example.org"};
    const QString text = o.toString();
    EXPECT_EQ(text,
              R"({"SearchTitle":"Saved","Query":"bread","Category":{"c-bakery":"Bakery"},"StartTime":1,"EndTime":2,)"
              R"("Location":{"Latitude":52.5,"Longitude":13.4,"Address":"Main St","Distance":3.0},)"
              R"("SwitchOnAvailableTime":false,"SwitchOnCategory":true,"Domains":["example.org"]})");
    // Compared as text, so the key order and the number form, 3.0 rather than 3, have to survive
    // the trip as well.
    EXPECT_EQ(SearchOption::fromJson(json::parse(text)).toString(), text);

    const SearchOption bare = SearchOption::fromJson(Json::object());
    EXPECT_TRUE(bare.category.is_object());
    EXPECT_FALSE(bare.location || bare.distance || bare.domains);
    // A Location without coordinates reads as the point (0, 0), not as no location.
    const SearchOption onlyAddress = SearchOption::fromJson(Json::parse(R"({"Location":{"Address":"x"}})"));
    EXPECT_EQ(onlyAddress.location, (GeoPoint{0, 0}));
    EXPECT_FALSE(onlyAddress.distance);
    // Wrong types throw instead of being converted, also inside Location and Category: the text
    // "1" is no number, and the number 1 is no category name.
    for (const char *bad : {R"({"StartTime":"1"})", R"({"Location":{"Latitude":"1"}})", R"({"Category":{"a":1}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(SearchOption::fromJson(Json::parse(bad)), JsonTypeError);
    }
}

TEST_F(SearchOptionTest, EmptinessAndClearing)
{
    SearchOption o;
    // A title, domains, a distance and an address are not enough to search by: with just these
    // four the option still counts as empty.
    o.searchTitle = "t";
    o.domains = QStringList{"a"};
    o.distance = 5;
    o.address = "x";
    EXPECT_TRUE(o.isEmpty());

    SearchOption full("q");
    full.location = GeoPoint{1, 1};
    full.switchOnCategory = true;
    full.switchOnAvailableTime = true;
    full.category["c"] = "C";
    full.domains = QStringList{"a"};
    full.searchTitle = "kept";
    // clearAll drops the filters but keeps query and searchTitle, and domains become an empty list
    // rather than unset.
    full.clearAll();
    EXPECT_EQ(full.query, "q");
    EXPECT_EQ(full.searchTitle, "kept");
    EXPECT_FALSE(full.isEmpty());
    EXPECT_TRUE(full.category.empty());
    EXPECT_TRUE(full.domains && full.domains->isEmpty());
    full.query.clear();
    EXPECT_TRUE(full.isEmpty());
}

TEST_F(SearchOptionTest, CategoryPaths)
{
    loadCategories();
    struct Case {
        const char *id;
        const char *path;
    };
    const Case cases[] = {
        {"c-cakes", "Food/Bakery/Cakes"},
        {"c-bakery", "Food/Bakery"},
        {"c-sport", "Sport"},
        {"c-none", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        SearchOption o;
        // The path follows the first key, and the name stored with it is ignored. An unknown first
        // key gives an empty path and does not fall through to c-sport.
        o.category[c.id] = "ignored";
        o.category["c-sport"] = "second key is not used";
        EXPECT_EQ(o.getCategoryText(), QString(c.path));
    }
    // Without a category there is no value at all, unlike the empty text for an unknown id.
    EXPECT_FALSE(SearchOption().getCategoryText());
}

TEST_F(SearchOptionTest, CategoryTree)
{
    const Json text = kxtest::fixture("models_categories.json");
    const CategorySearchHierarchy tree = CategorySearchHierarchy::fromJson(text);
    ASSERT_TRUE(tree.categories);
    EXPECT_FALSE(tree.categories->at(1).categories); // no "Categories": no children, not an empty list
    Json expected = text;
    // toJson writes null for a node without children, so the expected text gets that key at the
    // two leaves that lack it in the fixture.
    expected["Categories"][1]["Categories"] = nullptr;
    expected["Categories"][0]["Categories"][0]["Categories"][0]["Categories"] = nullptr;
    EXPECT_EQ(json::dump(tree.toJson()), json::dump(expected));
    EXPECT_EQ(json::dump(CategorySearchHierarchy::fromJson(Json::object()).toJson()), R"({"Categories":null})");
    EXPECT_THROW(CategorySearchHierarchy::fromJson(Json::parse(R"({"Categories":[{"MatchedCount":"2"}]})")),
                 JsonTypeError);
}
