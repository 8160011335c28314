/*
 * Builds the JSON of each kind of answer and sends it by one of two ways. Places, objects, files,
 * conversations and appointments go through the chat controller, while choices, dates and times go
 * to the channel by way of sendChoiceAnswer. The object holds just the question and the
 * controller, and its methods change neither. Each method checks first for what it needs and
 * returns without sending when that is missing.
 */
#include "views/widgets/message/message_answers.h"

#include "helpers/data_helper.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "platform/uuid.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "views/widgets/message/message_choice.h"
#include "views/widgets/message/chat_answer_target.h"
#include "views/widgets/message/message_kinds.h"

#include <QStringList>

namespace kx {

// The chat is a plain pointer that is not owned here, so it must outlive this object. It may be
// null: the methods that send through it then do nothing, while choices, dates and times still go
// out.
MessageAnswers::MessageAnswers(MessageModelPtr own, ChatAnswerTarget *chat)
    : m_own(std::move(own))
    , m_chat(chat)
{}

// Returns a copy. No question, a raw value that is not a map and a missing key all give null, so
// callers can put the result in as it is and "Data" is then present with null.
Json MessageAnswers::questionData() const
{
    if (!m_own || !m_own->raw.is_object()) return nullptr;
    const auto it = m_own->raw.find("Data");
    return it == m_own->raw.end() ? Json(nullptr) : *it;
}

void MessageAnswers::sendLocation(const Json &pick) const
{
    if (!m_chat || !pick.is_object()) return;
    // A missing key becomes null instead of being left out, so "Latitude", "Longitude" and
    // "Address" are all present in what is sent.
    const auto value = [&pick](const char *key) {
        const auto it = pick.find(key);
        return it == pick.end() ? Json(nullptr) : *it;
    };
    const Json address = value("Address");
    Json location = Json::object();
    location["Latitude"] = value("Latitude");
    location["Longitude"] = value("Longitude");
    location["Address"] = address;
    Json extra = Json::object();
    extra["TypeID"] = ss(ContentKinds::TypeLocation);
    extra["Location"] = std::move(location);
    extra["Data"] = questionData();
    // The address doubles as the Body when it is a string; otherwise the Body is empty and the
    // place is still sent.
    m_chat->sendMessageOther(address.is_string() ? qs(address.get<std::string>()) : QString(), extra);
}

void MessageAnswers::sendContact(const std::vector<std::shared_ptr<ObjectModel>> &objects) const
{
    if (!m_chat) return;
    QStringList names;
    Json shortMaps = Json::array();
    // A null object is skipped for names and maps alike, so both lists keep the same order and
    // length.
    for (const auto &o : objects) {
        if (!o) continue;
        names << DataHelper::getDisplayName(o->objectID, o->objectTypeID, o->name);
        shortMaps.push_back(o->toShortJson());
    }
    Json extra = Json::object();
    extra["TypeID"] = ss(ContentKinds::TypeObjects);
    extra["Objects"] = std::move(shortMaps);
    extra["Data"] = questionData();
    m_chat->sendMessageOther(names.join(QStringLiteral(", ")), extra);
}

// Ids are compared without regard to case. Without a signed-in user, or with an empty id, this is
// false and the answer methods go on to send.
bool MessageAnswers::isOwnQuestion() const
{
    const auto &me = Data::user();
    return m_own && me && !me->objectID.isEmpty() && m_own->senderID.compare(me->objectID, Qt::CaseInsensitive) == 0;
}

namespace {

// The common way out for choices, dates and times. It needs the question's ids but not the chat
// controller. A question without a message id is answered without a reply reference.
void sendChoiceAnswer(const MessageModel &question, const QString &body, Json fields)
{
    WsChannel::SendMsgOptions options;
    options.dataOther = std::move(fields);
    if (!question.messageID.isEmpty()) options.replyTo = question.messageID;
    // Queued by the channel while offline; the echo shows it in the chat.
    Registry::instance().channel().sendMsg(question.conversationID, QString(), body, options);
}

} // namespace

// The entry goes along whole as "SelectedOption"; the Body carries just its label for reading.
void MessageAnswers::sendSingleChoice(const Json &entry) const
{
    if (!m_own || isOwnQuestion()) return;
    Json fields = Json::object();
    fields["SelectedOption"] = entry;
    fields["Data"] = questionData();
    fields["TypeID"] = ss(ContentKinds::TypeSingleChoiceAnswer);
    sendChoiceAnswer(*m_own, ChoiceQuestion::labelOf(entry), std::move(fields));
}

void MessageAnswers::sendMultipleChoice(const std::vector<Json> &selected, const QString &buttonValue) const
{
    if (!m_own || isOwnQuestion()) return;
    Json fields = Json::object();
    // Begun as an array so that an empty selection is sent as [] and not as null. The entries keep
    // the order in which they were passed.
    fields["SelectedOptions"] = Json::array();
    for (const Json &entry : selected) fields["SelectedOptions"].push_back(entry);
    fields["ButtonValue"] = ss(buttonValue);
    fields["Data"] = questionData();
    fields["TypeID"] = ss(ContentKinds::TypeMultiChoiceAnswer);
    sendChoiceAnswer(*m_own, ChoiceQuestion::joinedLabels(selected), std::move(fields));
}

namespace {

// Date and time answers differ in the key and the TypeID alone; the milliseconds go in unchanged.
Json pickedAnswerFields(const char *key, qint64 ms, QLatin1String kind, const Json &data)
{
    Json fields = Json::object();
    fields[key] = ms;
    fields["TypeID"] = ss(kind);
    fields["Data"] = data;
    return fields;
}

} // namespace

void MessageAnswers::sendDate(qint64 ms, const QString &formatted) const
{
    if (!m_own || isOwnQuestion()) return;
    sendChoiceAnswer(*m_own, formatted, pickedAnswerFields("Date", ms, ContentKinds::TypeDateAnswer, questionData()));
}

void MessageAnswers::sendTime(qint64 ms, const QString &formatted) const
{
    if (!m_own || isOwnQuestion()) return;
    sendChoiceAnswer(*m_own, formatted, pickedAnswerFields("Time", ms, ContentKinds::TypeTimeAnswer, questionData()));
}

// Unlike the choices this needs both the question and the controller, and it does not ask whether
// the question is one's own. The message map is built in full here, with a new UUID for each call.
void MessageAnswers::sendFiles(const QList<FilePickInfo> &picks, bool photos) const
{
    if (!m_own || !m_chat || picks.isEmpty()) return;
    const auto &me = Data::user();
    Json map = Json::object();
    map["SenderID"] = ss(me ? me->objectID : QString());
    map["ConversationID"] = ss(m_own->conversationID);
    map["Type"] = "Chat";
    map["UUID"] = ss(uuid::v1());
    map["TypeID"] = ss(photos ? ContentKinds::TypePhotos : ContentKinds::TypeFiles);
    map["UnixTime"] = Clock::nowMs();
    // Left out for a question without an id, so no empty reference is sent.
    if (!m_own->messageID.isEmpty()) map["ReplyTo"] = ss(m_own->messageID);
    map["Data"] = questionData();
    m_chat->sendFilesAnswer(map, picks);
}

void MessageAnswers::sendConversations(const QList<std::shared_ptr<ConversationModel>> &chosen) const
{
    if (!m_chat || chosen.isEmpty()) return;
    QStringList titles;
    Json entries = Json::array();
    for (const auto &c : chosen) {
        // Null entries are skipped before either list grows, so titles and entries match one to
        // one. Titles "A" and "B" give the Body "A, B".
        if (!c) continue;
        const QString title = c->getTitle();
        titles << title;
        Json entry = Json::object();
        entry["ConversationID"] = ss(c->id);
        entry["Title"] = ss(title);
        entries.push_back(std::move(entry));
    }
    Json extra = Json::object();
    extra["TypeID"] = ss(ContentKinds::TypeConversations);
    extra["Conversations"] = std::move(entries);
    extra["Data"] = questionData();
    m_chat->sendMessageOther(titles.join(QStringLiteral(", ")), extra);
}

// Sent just as the caller made it: the question's "Data" is not added here, so it has to be in
// extra already if it is wanted.
void MessageAnswers::sendAppointment(const QString &body, const Json &extra) const
{
    if (m_chat) m_chat->sendMessageOther(body, extra);
}

} // namespace kx
