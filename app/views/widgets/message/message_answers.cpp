#include "views/widgets/message/message_answers.h"

#include "helpers/data_helper.h"
#include "models/data.h"
#include "models/object_model.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "views/widgets/message/message_choice.h"
#include "views/widgets/message/chat_answer_target.h"
#include "views/widgets/message/message_kinds.h"

#include <QStringList>

namespace kx {

MessageAnswers::MessageAnswers(MessageModelPtr own, ChatAnswerTarget *chat)
    : m_own(std::move(own))
    , m_chat(chat)
{}

Json MessageAnswers::questionData() const
{
    if (!m_own || !m_own->raw.is_object()) return nullptr;
    const auto it = m_own->raw.find("Data");
    return it == m_own->raw.end() ? Json(nullptr) : *it;
}

void MessageAnswers::sendLocation(const Json &pick) const
{
    if (!m_chat || !pick.is_object()) return;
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
    m_chat->sendMessageOther(address.is_string() ? qs(address.get<std::string>()) : QString(), extra);
}

void MessageAnswers::sendContact(const std::vector<std::shared_ptr<ObjectModel>> &objects) const
{
    if (!m_chat) return;
    QStringList names;
    Json shortMaps = Json::array();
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

bool MessageAnswers::isOwnQuestion() const
{
    const auto &me = Data::user();
    return m_own && me && !me->objectID.isEmpty() && m_own->senderID.compare(me->objectID, Qt::CaseInsensitive) == 0;
}

namespace {

void sendChoiceAnswer(const MessageModel &question, const QString &body, Json fields)
{
    WsChannel::SendMsgOptions options;
    options.dataOther = std::move(fields);
    if (!question.messageID.isEmpty()) options.replyTo = question.messageID;
    // Queued by the channel while offline; the echo shows it in the chat.
    Registry::instance().channel().sendMsg(question.conversationID, QString(), body, options);
}

} // namespace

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
    fields["SelectedOptions"] = Json::array();
    for (const Json &entry : selected) fields["SelectedOptions"].push_back(entry);
    fields["ButtonValue"] = ss(buttonValue);
    fields["Data"] = questionData();
    fields["TypeID"] = ss(ContentKinds::TypeMultiChoiceAnswer);
    sendChoiceAnswer(*m_own, ChoiceQuestion::joinedLabels(selected), std::move(fields));
}

} // namespace kx
