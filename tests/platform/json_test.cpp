#include "platform/json.h"

#include <gtest/gtest.h>

using kx::Json;
namespace json = kx::json;

namespace {

const Json record =
    Json::parse(R"({"S":"a","I":3,"F":1.5,"B":true,"N":null,"M":{"x":1},"L":["p","q"],"Big":9007199254740993})");

struct ReadCase {
    const char *key;
    const char *reader; // which typed read
    bool throws;
    QString expect; // text form of the result
};

QString readAs(const char *reader, const char *key)
{
    const std::string r = reader;
    if (r == "string") return json::readString(record, key, QStringLiteral("def"));
    if (r == "int") return QString::number(json::readInt(record, key, -1));
    if (r == "double") return QString::number(json::readDouble(record, key, -1));
    if (r == "bool") return json::readBool(record, key, false) ? "true" : "false";
    if (r == "map") return json::dump(json::readMap(record, key));
    if (r == "list") return json::dump(json::readList(record, key));
    return {};
}

} // namespace

TEST(JsonReader, TypedReadsDefaultsAndWrongTypes)
{
    const ReadCase cases[] = {
        {"S", "string", false, "a"},
        {"Missing", "string", false, "def"},
        {"N", "string", false, "def"}, // null reads as missing
        {"I", "string", true, ""},
        {"I", "int", false, "3"},
        {"F", "int", true, ""}, // a float is not an integer
        {"S", "int", true, ""},
        {"Missing", "int", false, "-1"},
        {"Big", "int", false, "9007199254740993"},
        {"F", "double", false, "1.5"},
        {"I", "double", false, "3"}, // an integer is a number
        {"B", "bool", false, "true"},
        {"I", "bool", true, ""},
        {"M", "map", false, R"({"x":1})"},
        {"Missing", "map", false, "{}"},
        {"L", "map", true, ""},
        {"L", "list", false, R"(["p","q"])"},
        {"M", "list", true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " as " + c.reader);
        if (c.throws) {
            EXPECT_THROW(readAs(c.reader, c.key), kx::JsonTypeError);
        } else {
            EXPECT_EQ(readAs(c.reader, c.key), c.expect);
        }
    }
}

TEST(JsonReader, KeyOrderSurvivesRoundTrip)
{
    const QString text = R"({"Z":1,"A":2,"M":{"y":1,"b":2}})";
    EXPECT_EQ(json::dump(json::parse(text)), text);
    Json built;
    built["TypeID"] = "x";
    built["Body"] = "y";
    built["AuthToken"] = "z";
    EXPECT_EQ(json::dump(built), R"({"TypeID":"x","Body":"y","AuthToken":"z"})");
}

TEST(JsonReader, LenientTextAndIntegerForms)
{
    EXPECT_EQ(json::asText(Json(5)), "5");
    EXPECT_EQ(json::asText(Json(true)), "true");
    EXPECT_EQ(json::asText(Json(nullptr)), "");
    EXPECT_EQ(json::asText(Json::parse(R"({"a":[1]})")), R"({"a":[1]})");
    EXPECT_EQ(json::asInt(Json("25")), 25);
    EXPECT_EQ(json::asInt(Json(25)), 25);
    EXPECT_FALSE(json::asInt(Json("30.5")).has_value());
    EXPECT_FALSE(json::asInt(Json(30.5)).has_value());
    EXPECT_FALSE(json::asInt(Json("abc")).has_value());
}

TEST(JsonReader, InvalidTextFailsWithOurException)
{
    EXPECT_THROW(json::parse(QStringLiteral("{nope")), kx::KxException);
    EXPECT_THROW(json::readStringList(Json::parse(R"({"L":["a",1]})"), "L"), kx::JsonTypeError);
}
