// The form records read, write and copy as the wire has them: tables from
// tests/fixtures/form_containers.json, then the rules a table cannot show.
#include "models/form/file_data.h"
#include "models/form/form_data.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace {

using kx::FileData;
using kx::FormContainerData;
using kx::FormItemData;
using kx::FormTypeHelper;
using kx::Json;
using kx::ResponseActionData;
namespace FormTypes = kx::FormTypes;

const Json &formRecordsFixture()
{
    // Parsed on the first call and kept until the program ends. The loops below hold a reference
    // to a table inside this document, so returning it by value would, before C++23, leave them
    // walking a destroyed temporary.
    static const Json doc = kxtest::fixture(QStringLiteral("form_containers.json"));
    return doc;
}

TEST(FormRecordsTest, ContainerReads)
{
    for (const Json &c : formRecordsFixture()["reads"]) {
        // Every row runs through the same assertions, so the row's name in the trace is what tells
        // a failing row from the others.
        SCOPED_TRACE(c["name"].get<std::string>());
        // A row marked "fails" carries no expectations beyond the throw. The other rows must have
        // "items", and one that also gives "firstTitle" or "firstType" needs a count of at least
        // 1, because front() is called on the list.
        if (c.value("fails", false)) {
            EXPECT_THROW(FormContainerData::fromJson(c["input"]), kx::JsonTypeError);
            continue;
        }
        const FormContainerData form = FormContainerData::fromJson(c["input"]);
        // ASSERT returns from the whole test, so a wrong count also skips the remaining rows; it
        // keeps front() from running on a list shorter than the row promises.
        ASSERT_EQ(form.formItems.size(), c["items"].get<int>());
        if (c.contains("firstTitle")) {
            EXPECT_EQ(form.formItems.front()->getFormTitle(), kx::qs(c["firstTitle"].get<std::string>()));
        }
        if (c.contains("firstType")) {
            EXPECT_EQ(form.formItems.front()->formTypeID, kx::qs(c["firstType"].get<std::string>()));
        }
    }
}

TEST(FormRecordsTest, ContainerWrites)
{
    for (const Json &c : formRecordsFixture()["writes"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const Json written = FormContainerData::fromJson(c["input"]).toJson();
        // Compared as dumped text, so the order of the members counts as well as their values.
        EXPECT_EQ(written.dump(), c["output"].dump());
        // What was written reads back to the same text.
        EXPECT_EQ(FormContainerData::fromJson(written).toString(), kx::json::dump(written));
    }
}

TEST(FormRecordsTest, ResponseActionLists)
{
    for (const Json &c : formRecordsFixture()["actions"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const ResponseActionData list = ResponseActionData::fromJson(c["input"]);
        EXPECT_EQ(list.toJson().dump(), c["output"].dump());
        // A second read and write must give the same text again, so a list passed on repeatedly
        // does not drift.
        EXPECT_EQ(ResponseActionData::fromJson(list.toJson()).toJson().dump(), c["output"].dump());
    }
}

TEST(FormRecordsTest, ValidateFormValue)
{
    for (const Json &c : formRecordsFixture()["validity"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        EXPECT_EQ(FormItemData::fromJson(c["item"])._validateFormValue(), c["valid"].get<bool>());
    }
}

TEST(FormRecordsTest, PicksCountAsAListAndHaveOneTextForm)
{
    FormItemData item = FormItemData::create(FormTypes::FilePicker);
    item.formValue = QList<kx::FilePickInfo>{};
    // A new item is required from the start, so a list with no picks in it counts as unanswered,
    // although the value itself has been set.
    EXPECT_FALSE(item._validateFormValue());
    item.formValue = QList<kx::FilePickInfo>{kx::FilePickInfo::createFromPlatformFile("/tmp/a.pdf", "a.pdf", 12)};
    EXPECT_TRUE(item._validateFormValue());
    EXPECT_EQ(item.formValue.text(), R"([{"FileName":"a.pdf","FileSize":12,"FileLocalPath":"/tmp/a.pdf"}])");
    // In the item's own JSON the picks are a real array that can be indexed, not the string that
    // text() gives.
    EXPECT_EQ(item.toJson()["FormValue"][0]["FileName"], "a.pdf");
}

TEST(FormRecordsTest, ActionEditsActOnEveryActionOfThePair)
{
    const QString post = kx::ResponseActionTypeData::kPostToConversation;
    ResponseActionData list;
    list.add(post, "t1");
    list.add(post, "t1");
    list.add(post, "t2");
    // Three adds give two actions: add() skips a pair that is already in the list.
    ASSERT_EQ(list.size(), 2);
    // A list read from the wire may hold the same pair twice.
    list.actions.append(list.actions.front());
    // The list is now t1, t2, t1, so the edit has to reach indexes 0 and 2 and leave index 1
    // without a receiver. An edit that stopped at the first match would miss index 2.
    list.updateActionReceiver(post, "t1", "r");
    EXPECT_EQ(list.actions[0].receiverID, QString("r"));
    EXPECT_EQ(list.actions[2].receiverID, QString("r"));
    EXPECT_FALSE(list.actions[1].receiverID.has_value());
    // Both t1 entries go in one call, from three actions to one, and t2 moves up to index 0.
    list.remove(post, "t1");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.actions[0].conversationID, "t2");
    EXPECT_TRUE(list.isNotEmpty());
}

TEST(FormRecordsTest, CopySharesNothingWithItsSource)
{
    const Json source = kxtest::fixture(QStringLiteral("form_containers.json"))["writes"][1]["input"];
    FormContainerData form = FormContainerData::fromJson(source);
    // The items are held by shared pointer, so copying the list alone would leave both forms
    // pointing at the same items. The added slider also gives "move an item" a second, different
    // item to swap with.
    form.formItems.append(std::make_shared<FormItemData>(FormItemData::create(FormTypes::Slider)));
    form.formItems.front()->actions->add("type", "c");
    const QString before = form.toString();

    using Edit = std::function<void(FormContainerData &)>;
    // One edit for each level a copy could still share: an item's configuration, value and
    // actions, then the container's actions, item list and data.
    const std::pair<const char *, Edit> edits[] = {
        {"configuration", [](FormContainerData &c) { c.formItems[0]->formTypeConfig["Title"] = "changed"; }},
        {"value", [](FormContainerData &c) { c.formItems[0]->formValue = Json("v"); }},
        {"item actions", [](FormContainerData &c) { c.formItems[0]->actions->add("type", "d"); }},
        {"container actions", [](FormContainerData &c) { c.actions->add("type", "d"); }},
        {"remove an item", [](FormContainerData &c) { c.formItems.removeFirst(); }},
        {"move an item", [](FormContainerData &c) { c.formItems.move(0, 1); }},
        {"data", [](FormContainerData &c) { c.data["z"].push_back(3); }},
    };
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        // A new copy for each edit, so that no edit builds on the one before.
        FormContainerData copy = form.copy();
        EXPECT_EQ(copy.toString(), before);
        edit(copy);
        // Shows that the edit really changes the text; without this, an edit that did nothing
        // would pass the check on the source below.
        EXPECT_NE(copy.toString(), before);
        EXPECT_EQ(form.toString(), before);
    }
}

TEST(FormRecordsTest, NewItemsAndTheTypeTable)
{
    const auto &types = FormTypeHelper::formTypeItems();
    // The table is an ordered list of id and label pairs. The count is asserted first because
    // front() and back() need a table that is not empty.
    ASSERT_EQ(types.size(), 18u);
    EXPECT_EQ(types.front().second, "Text");
    EXPECT_EQ(types.back(), std::make_pair(QString(FormTypes::QrScanner), QString("QR Scanner")));

    // A fresh map per call: editing one item's configuration leaves another's.
    FormItemData a = FormItemData::create(FormTypes::SingleChoice);
    // The id is given in capitals, yet the item gets the same configuration and, as checked below,
    // stores the id in the constant's own spelling.
    FormItemData b = FormItemData::create(QString(FormTypes::SingleChoice).toUpper());
    a.formTypeConfig["Options"][0]["Text"] = "edited";
    EXPECT_EQ(b.formTypeConfig["Options"][0]["Text"], "Choice 1");
    EXPECT_EQ(FormTypeHelper::getDefaultConfig(FormTypes::SingleChoice)["Options"][0]["Text"], "Choice 1");
    EXPECT_EQ(b.formTypeID, QString(FormTypes::SingleChoice));

    // The last row is an id outside the table: it gets a configuration with just a title instead
    // of an error.
    const std::pair<QLatin1String, const char *> defaults[] = {
        {FormTypes::Slider, R"({"Title":"Title","Min":0,"Max":100,"DivisionSteps":5})"},
        {FormTypes::LocationPicker, R"({"Title":"Title","ButtonText":"Select location","CurrentLocationOnly":false})"},
        {FormTypes::HiddenValue, R"({"Value":""})"},
        {FormTypes::DropdownList, R"({"Title":"Select your choice ?","Options":[{"Text":"Choice 1","Value":"1"},)"
                                  R"({"Text":"Choice 2","Value":"2"}]})"},
        {QLatin1String("not-a-type"), R"({"Title":"Title"})"},
    };
    for (const auto &[type, expected] : defaults) EXPECT_EQ(FormTypeHelper::getDefaultConfig(type).dump(), expected);

    // A new item writes no actions (null) until it has some.
    const Json written = a.toJson();
    EXPECT_TRUE(written["Actions"].is_null());
    // The const lookup cannot add a missing key, so "FormValue" has to be written as an explicit
    // null, not left out.
    EXPECT_TRUE(written["FormValue"].is_null());
    EXPECT_EQ(written["FormRequired"], true);
}

TEST(FormRecordsTest, FileEntries)
{
    // Only FileID is needed; the rest fall back to an empty name, the type "file" and size 0.
    const FileData only = FileData::fromJson(Json{{"FileID", "f"}});
    EXPECT_EQ(only.toJson().dump(), R"({"FileID":"f","FileName":"","FileType":"file","FileSize":0})");

    struct Case {
        const char *name;
        Json message;
        QStringList ids;
    };
    const Json one = Json{{"FileID", "p1"}};
    // The first key that holds something decides and the lists are not merged: with both Files and
    // Photos the result is f1 alone, not f1 and p1. A single map counts as a list of one, and a
    // message with none of the keys gives an empty list.
    const Case cases[] = {
        {"one map under Photo", Json{{"Photo", one}}, {"p1"}},
        {"Files before Photos",
         Json{{"Photos", Json::array({one})}, {"Files", Json::array({Json{{"FileID", "f1"}}})}},
         {"f1"}},
        {"null Files are passed over", Json{{"Files", nullptr}, {"File", one}}, {"p1"}},
        {"none", Json{{"Body", "x"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList ids;
        for (const FileData &f : FileData::decode(c.message)) ids << f.fileID;
        EXPECT_EQ(ids, c.ids);
    }
    EXPECT_THROW(FileData::fromJson(Json{{"FileName", "a"}}), kx::JsonTypeError);
    // A FileID of the wrong type is refused like a missing one; the number 3 is not turned into
    // text.
    EXPECT_THROW(FileData::fromJson(Json{{"FileID", 3}}), kx::JsonTypeError);

    // A local pick: no server id, no type, flagged new; the flags are never written.
    const FileData picked =
        FileData::fromFilePickInfo(kx::FilePickInfo::createFromPlatformFile("/tmp/x.png", "x.png", 5));
    EXPECT_TRUE(picked.isNewPick);
    EXPECT_TRUE(picked.localPick.has_value());
    EXPECT_TRUE(picked.getFileUrl().isEmpty());
    // The type stays empty here, since "file" is filled in when an entry is read from JSON, not
    // when it is made from a pick.
    EXPECT_EQ(picked.toJson().dump(), R"({"FileID":"","FileName":"x.png","FileType":"","FileSize":5})");
}

} // namespace
