/*
 * Pins how text read from a QR code becomes a payload of id, type, code and code type, and which
 * actions a payload offers. decode takes its text as a link of the configured server, as JSON or
 * as a bare id. The results depend on the global Config::serverRootUrl, which the fixture sets
 * before each test and resets afterwards, so a test may overwrite it midway. Payloads are compared
 * as one line of text, so a table row shows the four fields together.
 */
#include "config/config.h"
#include "models/qr_code_data.h"
#include "models_test_util.h"

using namespace kx;

namespace {

class QrCodeDataTest : public kxtest::ModelsTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first and its tear-down last, so the address is set on a ready base
        // and removed while that still stands.
        ModelsTest::SetUp();
        Config::serverRootUrl = QStringLiteral("https://cloud.example.com/CloudServer/");
    }
    void TearDown() override
    {
        Config::reset();
        ModelsTest::TearDown();
    }
};

QString describe(const QrCodeData &d)
{
    // A missing codeType prints as the word none in angle brackets and an empty one as nothing, so
    // the expected lines tell the two apart.
    return d.objectID + " | " + d.type + " | " + d.code + " | " + d.codeType.value_or("<none>");
}

} // namespace

TEST_F(QrCodeDataTest, ShareLinkDecodesBack)
{
    // The link keeps the upper case of the type, but decode lowers it. The id also fills code, and
    // the lowered type also fills codeType.
    const QString link = QrCodeData::getQrCodeShareLink("obj-42", "B7DA36A8-6177-45B5-BF5B-DF45ADA84357");
    EXPECT_EQ(link, "https://cloud.example.com/CloudServer/qr/obj-42/B7DA36A8-6177-45B5-BF5B-DF45ADA84357");
    EXPECT_EQ(describe(QrCodeData::decode(link)),
              "obj-42 | b7da36a8-6177-45b5-bf5b-df45ada84357 | obj-42 | b7da36a8-6177-45b5-bf5b-df45ada84357");
    Config::serverRootUrl = QStringLiteral("https://cloud.example.com/CloudServer"); // without its "/"
    EXPECT_EQ(QrCodeData::getQrCodeShareLink("a", "b"), "https://cloud.example.com/CloudServer/qr/a/b");
}

TEST_F(QrCodeDataTest, DecodingTable)
{
    struct Case {
        const char *text;
        const char *result;
    };
    // Each result reads id, type, code, code type. For /qr/id-1/kind the last two parts give id-1
    // and kind. An id part of x comes out empty, a query stays on the type, and a trailing slash
    // leaves the type empty.
    const Case cases[] = {
        // Links of the server: split at "/", last two parts.
        {"https://cloud.example.com/CloudServer/qr/x/TYPE", " | type |  | type"},
        {"https://CLOUD.example.com/other/path/id-1/Kind", "id-1 | kind | id-1 | kind"},
        {"https://cloud.example.com:443/qr/id-1/kind", "id-1 | kind | id-1 | kind"},
        {"HTTPS://cloud.example.com:8443/qr/id-1/kind", "id-1 | kind | id-1 | kind"},
        {"https://cloud.example.com/qr/id-1/kind?x=1", "id-1 | kind?x=1 | id-1 | kind?x=1"},
        {"https://cloud.example.com/qr/id-1/", "id-1 |  | id-1 | "},
        // Not ours: only the parsed address's scheme and host decide.
        {"https://elsewhere.example/?x=cloud.example.com", "https://elsewhere.example/?x=cloud.example.com |  | "
                                                           "https://elsewhere.example/?x=cloud.example.com | "},
        {"https://cloud.example.com.evil.example/qr/id/kind",
         "https://cloud.example.com.evil.example/qr/id/kind |  | https://cloud.example.com.evil.example/qr/id/kind | "},
        {"http://cloud.example.com/qr/id/kind",
         "http://cloud.example.com/qr/id/kind |  | http://cloud.example.com/qr/id/kind | "},
        {"cloud.example.com/qr/id/kind", "cloud.example.com/qr/id/kind |  | cloud.example.com/qr/id/kind | "},
        // JSON payloads.
        {R"({"id":"abc","type":"AbC-Type"})", "abc | abc-type | abc | abc-type"},
        {R"({"ID":"upper","id":"lower","TYPE":"T"})", "upper | t | upper | t"},
        {R"({"ID":5})", " |  |  | "},
        // Anything else is a bare id.
        {"6f1c2d3e-0000-4000-8000-000000000001", "6f1c2d3e-0000-4000-8000-000000000001 |  | "
                                                 "6f1c2d3e-0000-4000-8000-000000000001 | "},
        {"[1,2]", "[1,2] |  | [1,2] | "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(QrCodeData::decode(c.text)), c.result);
    }
}

TEST_F(QrCodeDataTest, UnreadableServerRootGivesTheEmptyPayload)
{
    // The JSON itself is good, yet the payload is empty and codeType stays unset: without a
    // readable server root decode gives up on text that needs no server, too.
    Config::serverRootUrl = QStringLiteral("not an address");
    EXPECT_EQ(describe(QrCodeData::decode(R"({"ID":"a","TYPE":"b"})")), " |  |  | <none>");
}

TEST_F(QrCodeDataTest, ReadingJsonKeepsTheCase)
{
    // fromJson neither lowers the type nor fills code and codeType, as decode does. Lower-case
    // keys are read, upper-case ones written.
    const QrCodeData d = QrCodeData::fromJson(Json::parse(R"({"id":"abc","type":"AbC"})"));
    EXPECT_EQ(describe(d), "abc | AbC |  | <none>");
    EXPECT_EQ(json::dump(d.toJson()), R"({"ID":"abc","TYPE":"AbC"})");
    EXPECT_EQ(describe(QrCodeData::fromJsonString("plain text")), "plain text |  |  | <none>");
}

TEST_F(QrCodeDataTest, ActionsByKind)
{
    using A = QrCodeAction;
    struct Case {
        QString type;
        QList<QrCodeAction> actions;
    };
    // List equality includes the order, so a user must offer Chat before View. An unknown type
    // falls to View, like the empty one.
    const QList<Case> cases = {
        {"", {A::View}},
        {ObjectTypes::User, {A::Chat, A::View}},
        {ObjectTypes::ProfileItemBucket, {A::View}},
        {ObjectTypes::MomentBucket, {A::View}},
        {ObjectTypes::ForeignBucket, {A::View}},
        {ObjectTypes::Event, {A::View}},
        {ObjectTypes::Group, {A::Join}},
        {ObjectTypes::Channel, {A::Join}},
        {ObjectTypes::Joinable, {A::Join}},
        {QrTypes::QrTypeWebLogin, {A::Authorize}},
        {QrTypes::QrTypeConversationJoin, {A::Join}},
        {QrTypes::QrTypeAccessCode, {A::AccessRequest}},
        {QrTypes::QrTypeTunnelLogin, {A::TunnelWebSignIn, A::View}},
        {QrTypes::QrTypeWebLoginExternal, {A::WebSignIn}},
        {QrTypes::QrTypeAppConnect, {A::View}},
        {ObjectTypes::ChatP2P, {A::View}},
        {"anything", {A::View}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        EXPECT_EQ(QrCodeData("id", c.type).getActions(), c.actions);
    }
    EXPECT_EQ(QrCodeData::decode("plain").getActions(), QList<QrCodeAction>{A::View});
    EXPECT_EQ(debugText(A::TunnelWebSignIn), "QrCodeAction.TunnelWebSignIn");
}
