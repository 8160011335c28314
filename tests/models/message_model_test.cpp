/*
 * Checks the chat message record: reading it from a map or text, writing it back, and the
 * questions asked of it, such as whether it failed or may be edited. A message keeps the map it
 * was read from in raw, and toJson writes into that same map, so unknown keys survive and fields
 * and map can drift apart. fromJson throws on malformed input, while fromStringJson prints the
 * failure and gives an empty message. Texts over the byte limit are dropped on reading and leave a
 * mark behind. The tests about age set a fake clock first.
 */
#include "models/message_model.h"
#include "models_test_util.h"
#include "platform/input_limits.h"

#include <QRegularExpression>
#include <QSet>

using namespace kx;
using namespace std::chrono_literals;

namespace {

class MessageModelTest : public kxtest::ModelsTest {};

// Throws if the text does not parse or the map does not read, so a test of bad input has to wrap
// the call.
MessageModelPtr message(const char *text) { return MessageModel::fromJson(Json::parse(text)); }
Json fixtureMessage(const char *name) { return kxtest::fixture(QStringLiteral("models_messages.json")).at(name); }

} // namespace

TEST_F(MessageModelTest, OnlyABodyGivesTheDefaults)
{
    Clock::useFake(QDateTime::fromMSecsSinceEpoch(1700000000000));
    auto m = message(R"({"Body":"Hi"})");
    EXPECT_EQ(m->type, MessageType::Chat);
    EXPECT_EQ(m->event, MessageEvent::Info);
    EXPECT_EQ(m->status, MessageStatus::Unknown);
    EXPECT_EQ(m->description, "Hi");
    // The times stay 0 even though the clock is set: a missing time is not filled in with the
    // current one.
    EXPECT_EQ(m->unixTime, 0);
    EXPECT_EQ(m->updatedAt, 0);
    EXPECT_FALSE(m->availableReactions.has_value());
    // A fresh time-based id in lower case.
    static const QRegularExpression v1(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(v1.match(m->uuid).hasMatch()) << m->uuid.toStdString();
    // A message without an id gets a new one on each read, so reading the same text twice gives
    // two different messages.
    EXPECT_NE(message(R"({"Body":"Hi"})")->uuid, m->uuid);
}

TEST_F(MessageModelTest, EnumerationsMatchNamesWithoutCase)
{
    struct Case {
        const char *json;
        MessageType type;
        MessageEvent event;
        MessageStatus status;
    };
    // A name must match whole, apart from case: the form with the "MessageType." prefix is
    // unknown. Unknown names and numbers fall back to Chat, Info and Unknown without an error, so
    // Type 2 is not taken as a position in the enumeration.
    const Case cases[] = {
        {R"({"Type":"Server"})", MessageType::Server, MessageEvent::Info, MessageStatus::Unknown},
        {R"({"Type":"SERVER"})", MessageType::Server, MessageEvent::Info, MessageStatus::Unknown},
        {R"({"Type":"sErVeR"})", MessageType::Server, MessageEvent::Info, MessageStatus::Unknown},
        {R"({"Type":"MessageType.Server"})", MessageType::Chat, MessageEvent::Info, MessageStatus::Unknown},
        {R"({"Type":"client","Event":"videocall"})", MessageType::Client, MessageEvent::VideoCall,
         MessageStatus::Unknown},
        {R"({"Event":"forward_message","Status":"error"})", MessageType::Chat, MessageEvent::Forward_Message,
         MessageStatus::Error},
        {R"({"Event":"Nope","Status":"Delivered"})", MessageType::Chat, MessageEvent::Info, MessageStatus::Unknown},
        {R"({"Type":2,"Status":1})", MessageType::Chat, MessageEvent::Info, MessageStatus::Unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        auto m = message(c.json);
        EXPECT_EQ(m->type, c.type);
        EXPECT_EQ(m->event, c.event);
        EXPECT_EQ(m->status, c.status);
    }
    EXPECT_EQ(debugText(MessageStatus::Sent), "MessageStatus.Sent");
    EXPECT_EQ(debugText(MessageEvent::Seen), "MessageEvent.Seen");
    EXPECT_EQ(enumName(MessageEvent::Forward_Message), "Forward_Message");
    // Fixes the number behind the name, which a value inserted before it would shift.
    EXPECT_EQ(int(MessageEvent::Forward_Message), 26);
}

TEST_F(MessageModelTest, IdsAreLowerCasedAndTheBodyKeepsItsCase)
{
    auto m = MessageModel::fromJson(fixtureMessage("chat"));
    EXPECT_EQ(m->messageID, "m-1");
    EXPECT_EQ(m->conversationID, "c-1");
    EXPECT_EQ(m->senderID, "u-a");
    EXPECT_EQ(m->receiverID, "");
    EXPECT_EQ(m->uuid, "aaaa-1");
    EXPECT_EQ(m->body, "Hello There");
    EXPECT_EQ(m->status, MessageStatus::Sent);
    // The reactions are kept as given and in order; they are not ids.
    EXPECT_EQ(m->availableReactions, QStringList({"+1", "heart"}));
    // A body that is not text is shown as its text form.
    EXPECT_EQ(MessageModel::fromJson(fixtureMessage("server"))->body, R"({"ConversationID":"c-1"})");
    EXPECT_EQ(message(R"({"TypeID":"ABC-DEF"})")->bodyTypeID, "abc-def");
}

TEST_F(MessageModelTest, DescriptionFallsBackToTheBody)
{
    auto present = message(R"({"Description":"","Body":"the body"})");
    // An empty description that is present stays empty in the field, and the getter is what falls
    // back to the body. Null counts as absent, so there the field itself takes the body.
    EXPECT_EQ(present->description, "");
    EXPECT_EQ(present->getMessageDescription(), "the body");
    EXPECT_EQ(message(R"({"Description":null,"Body":"b"})")->description, "b");
    EXPECT_EQ(message(R"({"Description":"short","Body":"b"})")->getMessageDescription(), "short");
}

TEST_F(MessageModelTest, MalformedTimesFailTheRead)
{
    // Numbers in quotes and fractions are refused, not converted or rounded.
    for (const char *bad : {R"({"UnixTime":"1"})", R"({"UnixTime":1.5})", R"({"UpdatedAt":"x"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(message(bad), JsonTypeError);
    }
    EXPECT_THROW(MessageModel::fromJson(Json::array()), JsonTypeError);
}

TEST_F(MessageModelTest, ToJsonWritesIntoTheRecordsOwnMap)
{
    auto m = MessageModel::fromJson(fixtureMessage("chat"));
    m->availableReactions.reset();
    Json &out = m->toJson();
    // The result is a reference to raw and not a copy, so a caller that edits it edits the
    // message.
    EXPECT_EQ(&out, &m->raw);
    EXPECT_EQ(out.at("Status"), "sent");
    // A cleared list is written as null over the old value; the key is not removed.
    EXPECT_EQ(out.at("AvailableReactions"), nullptr);
    // Keys keep their place; unknown keys stay.
    EXPECT_EQ(kxtest::keysOf(out),
              QStringList({"ConversationID", "MessageID", "SenderID", "ReceiverID", "Type", "Event", "Status", "TypeID",
                           "Body", "UUID", "UnixTime", "UpdatedAt", "SeenTime", "AvailableReactions", "Extra"}));
    out["Added"] = 1;
    EXPECT_EQ(m->raw.at("Added"), 1);
    // A field changed without a writing setter is not reflected; the setters write through.
    m->body = "changed";
    m->updateUnixTime(42);
    m->setNotify(1);
    // toJson does not write the body again, so the assignment above shows in the field but not in
    // the map. updateUnixTime and setNotify change the map as well.
    EXPECT_EQ(m->toJson().at("Body"), "Hello There");
    EXPECT_EQ(m->toJson().at("UnixTime"), 42);
    EXPECT_TRUE(m->isNotified());
    EXPECT_EQ(m->toString(), json::dump(m->raw));
}

TEST_F(MessageModelTest, RawFlags)
{
    auto sending = MessageModel::fromJson(fixtureMessage("sending"));
    EXPECT_TRUE(sending->isUploadedFailed());
    sending->setUploadedStatus(1);
    EXPECT_FALSE(sending->isUploadedFailed());
    // A missing upload mark does not count as a failure, so messages that never had an upload are
    // not reported.
    EXPECT_FALSE(message("{}")->isUploadedFailed());
    EXPECT_FALSE(message("{}")->isNotified());
    EXPECT_TRUE(message(R"({"SubmitUserID":"u","FormTypeID":"f"})")->isSubmitterFormMessage());
    // Both keys have to hold a value; a FormTypeID that is null counts as missing.
    EXPECT_FALSE(message(R"({"SubmitUserID":"u","FormTypeID":null})")->isSubmitterFormMessage());
}

TEST_F(MessageModelTest, AgeDecidesBetweenMissedAndFailed)
{
    const qint64 sent = 1700000000000;
    struct Case {
        const char *name;
        std::chrono::milliseconds age;
        MessageStatus status;
        const char *messageID;
        bool missed, failed;
    };
    // The line is at exactly 24 hours: a message still sending after 23h59m is missed, at 24h it
    // has failed. An error with a message id is neither at 1h and failed at 24h, and a sent one
    // stays neither even after 30h. A time in the future gives a negative age, which falls on the
    // missed side.
    const Case cases[] = {
        {"sending, 23h59m", 23h + 59min, MessageStatus::Sending, "", true, false},
        {"sending, 24h", 24h, MessageStatus::Sending, "", false, true},
        {"sending, in the future", -5h, MessageStatus::Sending, "", true, false},
        {"error with id, 1h", 1h, MessageStatus::Error, "m1", false, false},
        {"error with id, 24h", 24h, MessageStatus::Error, "m1", false, true},
        {"sent, 30h", 30h, MessageStatus::Sent, "", false, false},
        {"unknown, 0", 0ms, MessageStatus::Unknown, "", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The sending time stays fixed and the clock moves: sent plus 24h, for example, makes the
        // message exactly one day old.
        Clock::useFake(QDateTime::fromMSecsSinceEpoch(sent + c.age.count()));
        MessageModel m;
        m.unixTime = sent;
        m.status = c.status;
        m.messageID = c.messageID;
        EXPECT_EQ(m.isMissedMessage(), c.missed);
        EXPECT_EQ(m.isErrorMessage(), c.failed);
    }
}

TEST_F(MessageModelTest, Editability)
{
    struct Case {
        const char *messageID;
        QString kind;
        bool editable;
    };
    // Two conditions must hold: the message has an id, and its kind is one that may be edited.
    // Without an id even a files message is refused, and with one a deleted message still is.
    const Case cases[] = {
        {"", "", false},
        {"", MessageKinds::TypeFiles, false},
        {"m", "", true},
        {"m", MessageKinds::TypePhotos, true},
        {"m", MessageKinds::TypeCalendarMonth, true},
        {"m", "590e4e6c-2c5d-47e8-8f38-311d5a299ee7", true},
        {"m", MessageKinds::TypeDeletedMessage, false},
        {"m", "00000000-0000-0000-0000-000000000000", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        MessageModel m;
        m.messageID = c.messageID;
        m.bodyTypeID = c.kind;
        EXPECT_EQ(m.enableEdit(), c.editable);
    }
}

TEST_F(MessageModelTest, EqualityIsUuidAndMessageId)
{
    // a and b differ in the body and in the case of their ids, which reading lowers, so they are
    // equal. c has the same body and UUID as a but another message id, so it is not.
    auto a = message(R"({"UUID":"u1","MessageID":"m1","Body":"one"})");
    auto b = message(R"({"UUID":"U1","MessageID":"M1","Body":"two"})");
    auto c = message(R"({"UUID":"u1","MessageID":"m2","Body":"one"})");
    EXPECT_EQ(*a, *b);
    EXPECT_FALSE(*a == *c);
    QSet<MessageModel> set{*a, *b, *c};
    // The set merges a and b only if their hashes agree as well, so the hash must rest on the same
    // ids as the comparison.
    EXPECT_EQ(set.size(), 2);
    EXPECT_LT(message(R"({"UnixTime":1})")->compareTo(*message(R"({"UnixTime":2})")), 0);
}

TEST_F(MessageModelTest, FromTextPrintsFailuresAndGivesTheEmptyMessage)
{
    kxtest::CapturedMessages printed;
    // Starts from no lines, as the counts below include whatever was captured before.
    printed.lines().clear();
    auto empty = MessageModel::fromStringJson("");
    // The empty message has a blank uuid, unlike a map without one, which gets a fresh id. Empty
    // text is no failure and prints nothing.
    EXPECT_EQ(empty->uuid, "");
    EXPECT_EQ(empty->type, MessageType::Chat);
    EXPECT_TRUE(printed.lines().isEmpty());

    auto list = MessageModel::fromStringJson("[1,2]");
    EXPECT_EQ(list->uuid, "");
    // A list parses but is not a message; its content is not kept in raw.
    EXPECT_TRUE(list->raw.empty());
    ASSERT_EQ(printed.lines().size(), 1);
    EXPECT_TRUE(printed.lines()[0].startsWith("ERROR Message.fromStringJson([1,2]) : "))
        << printed.lines()[0].toStdString();

    // A message that fails to read never prints its token.
    MessageModel::fromStringJson(R"({"AuthToken":"secret-value","UnixTime":"bad"})");
    ASSERT_EQ(printed.lines().size(), 2);
    EXPECT_FALSE(printed.lines()[1].contains("secret-value"));
    // The failing text is printed to help find the fault, with the token's value masked and its
    // key left in.
    EXPECT_TRUE(printed.lines()[1].contains(R"("AuthToken":"**** **** ****")"));

    auto ok = MessageModel::fromStringJson(R"({"Body":"x","UUID":"Q"})");
    EXPECT_EQ(ok->uuid, "q");
    // A good read adds no line, so the count is still the two failures from above.
    EXPECT_EQ(printed.lines().size(), 2);
}

// A text over the limit is not held: the message is read without it, says
// that it had one, and reads back so from its own map (as the store keeps
// it). One at the limit is kept whole.
TEST_F(MessageModelTest, ATextOverTheLimitIsDroppedOnReadingAndStaysDropped)
{
    const size_t limit = size_t(limits::kMessageTextMaxBytes);
    const std::string atLimit(limit, 'a');
    const std::string over(limit + 1, 'b');
    // Multi-byte text: the limit counts bytes as received, not characters.
    std::string wide;
    while (wide.size() <= limit) wide += "\xc3\xa9";
    struct Case {
        const char *name;
        Json map;
        bool tooLong;
        qsizetype body;        // characters of Body kept
        qsizetype description; // of the description
    };
    // A dropped body takes the fallback description with it, so both sizes are 0. A dropped
    // description does not fall back to "Hi" and stays empty, while a dropped Html leaves the two
    // other texts alone but still marks the message. A stored TooLong of true is believed even
    // with no long text present, but "yes" is not a boolean and is ignored.
    const Case cases[] = {
        {"body at the limit", {{"Body", atLimit}}, false, qsizetype(limit), qsizetype(limit)},
        {"body over it", {{"Body", over}, {"MessageID", "M1"}}, true, 0, 0},
        {"two-byte characters over it", {{"Body", wide}}, true, 0, 0},
        {"description over it", {{"Body", "Hi"}, {"Description", over}}, true, 2, 0},
        {"html over it", {{"Body", "Hi"}, {"Html", over}}, true, 2, 2},
        {"a short message", {{"Body", "Hi"}}, false, 2, 2},
        {"stored as too long", {{"Body", ""}, {"TooLong", true}}, true, 0, 0},
        {"a mark that is not a flag", {{"Body", "Hi"}, {"TooLong", "yes"}}, false, 2, 2},
    };
    for (const Case &c : cases) {
        // From a map it may take (moved in), and from one it leaves as it is.
        const MessageModelPtr m = MessageModel::fromJson(Json(c.map));
        // Must leave the map whole: cases[1] is read once more after the loop.
        const MessageModelPtr fromKept = MessageModel::fromJson(c.map);
        EXPECT_EQ(fromKept->raw, m->raw) << c.name;
        EXPECT_EQ(fromKept->tooLong, c.tooLong) << c.name;
        EXPECT_EQ(m->tooLong, c.tooLong) << c.name;
        EXPECT_EQ(m->body.size(), c.body) << c.name;
        EXPECT_EQ(m->description.size(), c.description) << c.name;
        for (const char *key : {"Body", "Description", "Html"}) {
            const Json *kept = json::find(m->raw, key);
            // The key may be gone or hold a short text. A value that is not text, null included,
            // would make get_ref throw.
            EXPECT_TRUE(!kept || kept->get_ref<const std::string &>().size() <= limit) << c.name << " " << key;
        }
        // The long text is no longer there to be measured, so the mark written into the map has to
        // carry tooLong across this second read.
        const MessageModelPtr again = MessageModel::fromJson(m->toJson());
        EXPECT_EQ(again->tooLong, c.tooLong) << c.name;
        EXPECT_EQ(again->body, m->body) << c.name;
    }
    // Other fields are read as ever.
    EXPECT_EQ(MessageModel::fromJson(cases[1].map)->messageID, "m1");
}

TEST_F(MessageModelTest, AQuotedMessageOverTheLimitIsDroppedToo)
{
    const std::string over(size_t(limits::kMessageTextMaxBytes) + 1, 'q');
    for (const char *key : {"ReplyMessage", "ForwardMessage"}) {
        // The computed key makes two maps, one with an overlong reply and one with an overlong
        // forward, each under a short body.
        const Json map = {{"Body", "See this"}, {key, {{"Body", over}}}};
        const MessageModelPtr m = MessageModel::fromJson(map);
        EXPECT_EQ(MessageModel::fromJson(Json(map))->raw, m->raw) << key;
        // The mark belongs to the quoted message alone; the one around it keeps its body and is
        // not flagged.
        EXPECT_FALSE(m->tooLong) << key;
        EXPECT_EQ(m->body, "See this") << key;
        // Reads the quoted part as a message of its own from the outer raw map, which shows that
        // its text was dropped and its mark set when the outer message was read.
        const MessageModelPtr quoted = MessageModel::fromJson(m->raw.at(key));
        EXPECT_TRUE(quoted->tooLong) << key;
        EXPECT_TRUE(quoted->body.isEmpty()) << key;
    }
}
