#include "helpers/form_answer.h"

#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/form/form_data.h"
#include "models/object_model.h"
#include "platform/json.h"
#include "providers/ws/ws_channel.h"

namespace kx {
namespace FormAnswer {

void complete(Json &answer, const QString &replyTo)
{
    if (!answer.is_object()) answer = Json::object();
    const auto &user = Data::user();
    answer["TypeID"] = ss(QString(FormTypes::FormAnswerMessage));
    answer["FormTypeID"] = ss(QString(FormTypes::FormReply));
    answer["Body"] = "Submit";
    answer["SubmitUserID"] = user ? Json(ss(user->objectID)) : Json();
    answer["ReplyTo"] = ss(replyTo);
    answer["Type"] = "client";
}

Sent send(WsChannel &channel, Json answer, const QString &replyTo)
{
    complete(answer, replyTo);
    // The PIN may only travel at once: a queued copy would wait in memory
    // and go out later, to whoever is signed in then.
    if (answer.contains("PinCode") && !channel.isConnected()) {
        AlertHelper::showError(KxLocalization::transGlobal(QStringLiteral("No connection: the form was not sent")));
        return Sent::Refused;
    }
    const bool pin = answer.contains("PinCode");
    Json sent = answer;
    const bool taken = channel.send(sent);
    if (!taken && pin) {
        channel.deleteMissedMessage(json::readString(sent, "UUID"));
        AlertHelper::showError(KxLocalization::transGlobal(QStringLiteral("No connection: the form was not sent")));
        return Sent::Refused;
    }
    // Only a socket that took the answer makes it sent; a queued one waits for the next connect.
    if (!taken) {
        AlertHelper::showInfo(KxLocalization::transGlobal(QStringLiteral("Will be sent when online")));
        return Sent::Queued;
    }
    AlertHelper::showSuccess(KxLocalization::transGlobal(QStringLiteral("Message sent.")));
    return Sent::Sent;
}

} // namespace FormAnswer
} // namespace kx
