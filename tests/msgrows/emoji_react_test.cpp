// The reaction chips of a message and the rules of the user's reaction set.
#include "platform/preferences.h"
#include "models/message_model.h"
#include "views/widgets/message/emoji_react.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kxtest {
namespace {

using kx::Json;
using kx::MessageModel;
namespace R = kx::EmojiReactors;

TEST(EmojiReactorsTest, ChipsMarkTheUsersOwnAndTheTotalCountsEveryEntry)
{
    // "0" to "4" and empty lists get no chip, but their users count.
    const Json map = {{"MessageID", "m"},
                      {"React", {{"2", {"a"}}, {"😀", {"A", "b"}}, {"👎", Json::array()}, {"👍", {"c"}}}}};
    const auto m = MessageModel::fromJson(map);
    // The user a is found in the list that holds A, so ids match without regard to case. An empty
    // user id marks no chip as the user's own.
    const std::vector<R::Chip> mine = {{QStringLiteral("😀"), true}, {QStringLiteral("👍"), false}};
    EXPECT_EQ(R::chipsOf(*m, QStringLiteral("a")), mine);
    const std::vector<R::Chip> nobody = {{QStringLiteral("😀"), false}, {QStringLiteral("👍"), false}};
    EXPECT_EQ(R::chipsOf(*m, QString()), nobody);
    // One under key 2, two under the smile, none under the thumbs-down and one under the thumbs-up
    // make 4, though just two chips are drawn.
    EXPECT_EQ(R::total(*m), 4);
    EXPECT_EQ(R::reactorsOf(*m, QStringLiteral("😀")), (QStringList{"A", "b"}));

    // Malformed maps draw nothing.
    for (const Json &react : {Json(), Json("😀"), Json::array({"😀"}), Json{{"😀", "a"}}, Json{{"3", {"a"}}}}) {
        Json raw = {{"MessageID", "m"}};
        // The null entry stands for a message without React. The others are a text, an array, a
        // text in place of a list, and an index key with one user.
        if (!react.is_null()) raw["React"] = react;
        const auto bad = MessageModel::fromJson(raw);
        EXPECT_TRUE(R::chipsOf(*bad, QStringLiteral("a")).empty()) << react.dump();
        // That index key still has a user to count, and the layout has to stay empty all the same
        // for want of a chip.
        EXPECT_TRUE(R::layout(R::chipsOf(*bad, QStringLiteral("a")), R::total(*bad), {}, 300).isEmpty());
    }
}

TEST(EmojiReactorsTest, ChipsWrapInsideTheirWidth)
{
    std::vector<R::Chip> chips;
    for (const QString &e : kx::EmojiSetting::defaultEmojis()) chips.push_back({e, false});
    // The same eleven chips, once with room for a single line and once wrapped into 120. Chip
    // rectangles and box share one coordinate system, which the contains checks below rely on.
    const R::Layout wide = R::layout(chips, 11, QPoint(10, 20), 2000);
    const R::Layout narrow = R::layout(chips, 11, QPoint(10, 20), 120);
    ASSERT_EQ(wide.chips.size(), chips.size());
    EXPECT_EQ(wide.box.topLeft(), QPoint(10, 20));
    EXPECT_EQ(wide.chips.front().top(), wide.chips.back().top()); // one line
    EXPECT_GT(narrow.box.height(), wide.box.height());
    EXPECT_LE(narrow.box.width(), 120);
    for (const QRect &r : narrow.chips) EXPECT_TRUE(narrow.box.contains(r));
    EXPECT_TRUE(narrow.box.contains(narrow.total));
}

class EmojiSettingTest : public ::testing::Test {
protected:
    // Preferences go to a fresh temporary folder for each test, so neither a stored set of the
    // user nor one of an earlier test leaks in. TearDown lets go of the folder while dir still
    // exists.
    void SetUp() override { kx::Preferences::setFolder(dir.path()); }
    void TearDown() override { kx::Preferences::setFolder({}); }
    QTemporaryDir dir;
};

TEST_F(EmojiSettingTest, TheSetIsUniqueAndAtMostTwenty)
{
    QStringList set = kx::EmojiSetting::defaultEmojis();
    ASSERT_EQ(set.size(), 11);
    // add answers false for a duplicate and for an empty text.
    EXPECT_FALSE(kx::EmojiSetting::add(set, QStringLiteral("😀"))); // already in
    EXPECT_FALSE(kx::EmojiSetting::add(set, QString()));
    const auto &smileys = kx::EmojiSetting::pickerCategories().front().second;
    int added = 0;
    for (const QString &e : smileys) added += kx::EmojiSetting::add(set, e) ? 1 : 0;
    // Eleven defaults plus nine reach the limit of 20. Smileys already in the set, and those that
    // come after it is full, are refused.
    EXPECT_EQ(added, 9);
    EXPECT_EQ(set.size(), kx::EmojiSetting::kMaxEmojis);
    EXPECT_EQ(QSet<QString>(set.begin(), set.end()).size(), set.size());
}

TEST_F(EmojiSettingTest, TheStoredSetElseTheDefaults)
{
    struct Case {
        const char *what;
        QVariant stored; // invalid: nothing stored
        QStringList expected;
    };
    QStringList many;
    // The texts 0 to 29, of which the first 20 are to be kept.
    for (int i = 0; i < 30; ++i) many << QString::number(i);
    const QStringList defaults = kx::EmojiSetting::defaultEmojis();
    const Case cases[] = {
        {"nothing stored", QVariant(), defaults},
        {"an empty list", QStringList(), defaults},
        {"a set", QStringList{"🌻", "🐝"}, {"🌻", "🐝"}},
        {"hand-edited: duplicates and blanks", QStringList{"🌻", "", "🌻", "🐝"}, {"🌻", "🐝"}},
        {"hand-edited: too many", many, many.mid(0, kx::EmojiSetting::kMaxEmojis)},
    };
    for (const Case &c : cases) {
        // Removed before each case, so no case reads the value of the one before. An invalid
        // QVariant then leaves the key absent.
        kx::Preferences::remove(QStringLiteral("reactions"));
        if (c.stored.isValid()) kx::Preferences::setValue(QStringLiteral("reactions"), c.stored);
        EXPECT_EQ(kx::EmojiSetting::getEmojis(), c.expected) << c.what;
    }
}

TEST_F(EmojiSettingTest, ThePageEditsAndStoresOnlyOnCheck)
{
    kx::EmojiSetting page;
    page.resize(500, 700);
    EXPECT_EQ(page.emojis(), kx::EmojiSetting::defaultEmojis());
    page.removeAt(0);
    // The second pick of the same emoji changes nothing: 11 less the removed one plus one new
    // gives 11 again. The 2 is the category picked from.
    page.pick(QStringLiteral("🌻"), 2);
    page.pick(QStringLiteral("🌻"), 2);
    EXPECT_EQ(page.emojis().size(), 11);
    EXPECT_EQ(page.emojis().back(), QStringLiteral("🌻"));
    EXPECT_FALSE(kx::Preferences::contains(QStringLiteral("reactions")));
    page.save();
    EXPECT_EQ(kx::Preferences::stringList(QStringLiteral("reactions")), page.emojis());
    // A new page opens at the category last picked from.
    kx::EmojiSetting again;
    EXPECT_EQ(again.category(), 2);
    EXPECT_EQ(again.emojis(), page.emojis());
}

} // namespace
} // namespace kxtest
