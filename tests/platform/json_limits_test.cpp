// Odd JSON from outside through the readers: each case ends in the reader's
// documented failure (KxException for malformed text, JsonTypeError for a
// value of the wrong type) or a sound value, never a crash or a foreign
// exception.
#include "config/config.h"
#include "helpers/string_helper.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/clock.h"
#include "platform/input_limits.h"
#include "platform/json.h"
#include "platform/time_span.h"
#include "providers/location_provider.h"
#include "views/widgets/url_preview/link_preview.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using kx::Json;
using kx::JsonTypeError;
using kx::KxException;
namespace json = kx::json;

namespace {

QByteArray nested(int depth, const char *open = "[", const char *close = "]")
{
    QByteArray out;
    for (int i = 0; i < depth; ++i) out += open;
    for (int i = 0; i < depth; ++i) out += close;
    return out;
}

QByteArray objectWithKeys(int count)
{
    QByteArray out = "{";
    for (int i = 0; i < count; ++i) {
        if (i) out += ',';
        out += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i);
    }
    return out + "}";
}

enum class Outcome { Reads, Malformed, WrongType };

struct Case {
    const char *name;
    QByteArray text;
    Outcome outcome;
    // Reads the parsed value as its reader would; may throw.
    std::function<void(const Json &)> read = [](const Json &) {};
};

TEST(JsonLimits, OddDocumentsEndInTheDocumentedFailure)
{
    const int limit = kx::limits::kJsonMaxDepth;
    const Case cases[] = {
        {"lists as deep as allowed", nested(limit), Outcome::Reads},
        {"lists one level deeper", nested(limit + 1), Outcome::Malformed},
        {"lists 40,000 deep", nested(40000), Outcome::Malformed},
        {"maps 40,000 deep", nested(40000, "{\"a\":", "}"), Outcome::Malformed},
        {"as many keys as allowed", objectWithKeys(kx::limits::kJsonMaxKeysPerObject), Outcome::Reads},
        {"100,000 keys in one map", objectWithKeys(100000), Outcome::Malformed},
        {"text after a NUL byte", QByteArray("{\"a\":1}\0garbage", 15), Outcome::Malformed},
        {"NUL inside a text", QByteArray("{\"a\":\"x\0y\"}", 11), Outcome::Malformed},
        {"invalid UTF-8 in a text", QByteArray("{\"Body\":\"\xff\xfe\"}"), Outcome::Malformed},
        {"time of 2^63", R"({"UUID": "u", "UnixTime": 9223372036854775808})", Outcome::WrongType,
         [](const Json &j) { kx::MessageModel::fromJson(j); }},
        {"time below -2^63", R"({"UnixTime": -9223372036854775809})", Outcome::WrongType,
         [](const Json &j) { json::readInt(j, "UnixTime"); }},
        {"largest time", R"({"UnixTime": 9223372036854775807})", Outcome::Reads,
         [](const Json &j) { EXPECT_EQ(json::readInt(j, "UnixTime"), std::numeric_limits<qint64>::max()); }},
        {"loose integer of 2^64", R"({"N": 18446744073709551615})", Outcome::Reads,
         [](const Json &j) { EXPECT_EQ(json::asInt(j["N"]), std::nullopt); }},
        {"object record from a list", R"([{"ObjectID": "a"}])", Outcome::WrongType,
         [](const Json &j) { kx::ObjectModel::fromJson(j); }},
        {"user setting from a list", R"([])", Outcome::WrongType, [](const Json &j) { kx::UserSetting::fromJson(j); }},
        {"identity from a text", R"("AUTH_UID")", Outcome::WrongType, [](const Json &j) { kx::AuthInfo::fromJson(j); }},
        {"object record from null", "null", Outcome::WrongType, [](const Json &j) { kx::ObjectModel::fromJson(j); }},
        {"user setting from null", "null", Outcome::WrongType, [](const Json &j) { kx::UserSetting::fromJson(j); }},
        {"identity from null", " null ", Outcome::WrongType, [](const Json &j) { kx::AuthInfo::fromJson(j); }},
        {"identity from a map", R"({"AUTH_UID": "u"})", Outcome::Reads,
         [](const Json &j) { EXPECT_EQ(kx::AuthInfo::fromJson(j).uid, QStringLiteral("u")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome got = Outcome::Reads;
        try {
            const Json value = json::parse(c.text);
            c.read(value);
        } catch (const JsonTypeError &) {
            got = Outcome::WrongType;
        } catch (const KxException &) {
            got = Outcome::Malformed;
        } catch (const std::exception &e) {
            ADD_FAILURE() << "foreign exception: " << e.what();
            continue;
        }
        EXPECT_EQ(int(got), int(c.outcome));
    }
}

// Answers of the geocoding and address services and stored preview records
// keep the limits of every other reader: a document at the limits is read, one
// key wider or one level deeper is refused, and so are far wider and deeper ones.
TEST(JsonLimits, GeocoderAnswersAndPreviewRecordsKeepTheLimits)
{
    struct Reader {
        const char *name;
        QByteArray open, fields, close; // the record map's own fields, and what is around it
        std::function<bool(const QByteArray &)> reads;
    };
    const Reader readers[] = {
        {"address", "", R"("display_name":"Main St 1")", "",
         [](const QByteArray &b) { return !kx::WebGeocoder::addressFrom(b).isEmpty(); }},
        {"place", "[", R"("lat":"1.5","lon":"2.5")", "]",
         [](const QByteArray &b) { return kx::WebGeocoder::placeFrom(b).has_value(); }},
        {"address position", "", R"("latitude":1.5,"longitude":2.5)", "",
         [](const QByteArray &b) { return kx::LocationProvider::positionFrom(b).has_value(); }},
        {"preview record", "", R"("title":"T","link":"https://card.example/a")", "",
         [](const QByteArray &b) { return kx::LinkPreview::fromJsonText(QString::fromUtf8(b)).has_value(); }},
    };
    const int maxKeys = kx::limits::kJsonMaxKeysPerObject;
    const int maxDepth = kx::limits::kJsonMaxDepth;
    struct Size {
        const char *name;
        int keys, depth; // of the record map, and of the whole document
        bool reads;
    };
    const Size sizes[] = {
        {"at the limits", maxKeys, maxDepth, true},   {"one key more", maxKeys + 1, 8, false},
        {"one level deeper", 8, maxDepth + 1, false}, {"100,000 keys", 100000, 8, false},
        {"48,000 levels", 8, 48000, false},
    };
    for (const Reader &r : readers) {
        const int outer = r.open.size();
        for (const Size &size : sizes) {
            SCOPED_TRACE(std::string(r.name) + ", " + size.name);
            // The record's fields, a "deep" list making up the depth, and keys making up the count.
            QByteArray fields = r.fields + ",\"deep\":" + nested(size.depth - outer - 1);
            for (int i = int(fields.count("\":")); i < size.keys; ++i)
                fields += ",\"k" + QByteArray::number(i) + "\":0";
            EXPECT_EQ(r.reads(r.open + "{" + fields + "}" + r.close), size.reads);
        }
    }
}

// Text that is not UTF-8 cannot come through the parser, but a stored record
// or a value built in code may hold it: writing it out replaces it.
TEST(JsonLimits, InvalidUtf8IsReplacedWhereverItIsWritten)
{
    Json map = Json::object();
    map["UUID"] = "u";
    map["Body"] = std::string("a\xff\xfe"
                              "b");
    map["List"] = Json::array({std::string("\xc3")});
    EXPECT_EQ(json::dump(map), QStringLiteral("{\"UUID\":\"u\",\"Body\":\"a\uFFFD\uFFFDb\",\"List\":[\"\uFFFD\"]}"));
    EXPECT_EQ(json::asText(map["List"]), QStringLiteral("[\"\uFFFD\"]"));
    EXPECT_NO_THROW(kx::LogMessage(map).render());
    EXPECT_NO_THROW(kx::MessageModel::fromJson(map)->toString());
}

// Masking walks no deeper than outside JSON may go, whatever it is given.
TEST(JsonLimits, MaskingADocumentBuiltDeeperThanTheLimitStopsAtTheLimit)
{
    Json deep = Json::object();
    deep["Token"] = "secret";
    for (int i = 0; i < 100000; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(deep));
        deep = std::move(outer);
    }
    const Json masked = kx::Utils::maskSecrets(deep);
    int depth = 0;
    const Json *at = &masked;
    while (at->is_array()) {
        at = &(*at)[0];
        ++depth;
    }
    EXPECT_EQ(depth, kx::limits::kJsonMaxDepth);
    EXPECT_EQ(*at, Json(kx::ss(kx::Utils::kMask)));
    EXPECT_FALSE(kx::json::dump(masked).contains("secret"));
}

TEST(JsonLimits, TimesAtTheEndsOfTheRangeDoNotOverflow)
{
    kx::Clock::useFake(QDateTime::fromMSecsSinceEpoch(1765432100000LL));
    for (const qint64 t : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}) {
        SCOPED_TRACE(t);
        Json map = Json::object();
        map["UUID"] = "u";
        map["UnixTime"] = t;
        const auto m = kx::MessageModel::fromJson(map);
        // Far past: an error, not missed; far future: less than a day old.
        EXPECT_EQ(m->isErrorMessage(), t < 0);
        EXPECT_EQ(m->isMissedMessage(), t > 0);
        EXPECT_NO_THROW(kx::StringHelper::formatTimestamp(t));
    }
    EXPECT_EQ(kx::msSince(std::numeric_limits<qint64>::min()), std::numeric_limits<qint64>::max());
    EXPECT_EQ(kx::msSince(std::numeric_limits<qint64>::max()), kx::Clock::nowMs() - std::numeric_limits<qint64>::max());
    kx::Clock::useReal();
}

} // namespace
