/*
 * Carries out what a scanned code or an app link asks for, and returns the object to show, if
 * there is one. processQrCode decodes the text and deals with the sign-in kinds; what remains goes
 * through dispatch, which processDynamicLink uses directly. The handlers throw when the server
 * refuses, and the two entry points turn that into a call of onError. A null result alone is
 * therefore no failure: the user may have declined, or the action may have no object. Dialogs and
 * requests suspend these coroutines, so a widget needed afterwards is held in a QPointer.
 */
#include "helpers/qr_code_helper.h"
#include "registry.h"

#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "helpers/routes.h"
#include "helpers/token_provider.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/qr_code_data.h"
#include "platform/navigator.h"
#include "providers/api/chat_api.h"
#include "providers/api/general_api.h"
#include "providers/ws/ws_channel.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "spawn.h"

#include <QPointer>
#include <QRegularExpression>

namespace kx {
namespace {

// These questions are also the keys handed to KxLocalization::trans, so rewording one changes the
// key that is looked up.
const QString kWebLoginTitle = QStringLiteral("Do you want to authorize web login?");
const QString kQrAskAccess = QStringLiteral("Do you want to request access with this code?");
const QString kQrAskJoin = QStringLiteral("Do you want to join the conversation of this code?");
const QString kQrAskTemplate = QStringLiteral("Do you want to start this template?");

// The server's message, or `fallback` when it gave none.
QString messageOr(const APIResult &result, const QString &fallback)
{
    return result.message.isEmpty() ? fallback : result.message;
}

// The "Document" map of an answer, or null.
const Json *document(const APIResult &result)
{
    // The returned pointer refers into result.data; the caller must keep result alive while using
    // it.
    if (!result.data.is_object()) return nullptr;
    const auto it = result.data.find("Document");
    return it != result.data.end() && it->is_object() ? &*it : nullptr;
}

// Takes hex digits of either case in groups of 8-4-4-4-12. An empty id fails, which is how
// dispatch recognises a payload that names no object.
bool isUuid(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return re.match(text).hasMatch();
}

// Stores a conversation document (announcing it) and loads its object.
QCoro::Task<std::shared_ptr<ObjectModel>>
adoptConversation(const Json &doc, std::function<QCoro::Task<std::shared_ptr<ObjectModel>>(QString)> load)
{
    // Checked before saving, so a document without an id is neither stored nor announced.
    const QString conversationId = json::asText(doc.value("ConversationID", Json()));
    if (conversationId.isEmpty()) throw KxException(QStringLiteral("Invalid qr code"));
    co_await Registry::instance().conversations().save(ConversationModel::fromJson(doc), true);
    // The loader comes in as a parameter because loadObject is private to QrCodeHelper and this is
    // a free function.
    co_return co_await load(conversationId);
}

} // namespace

QCoro::Task<bool> QrCodeHelper::askBeforeAction(QWidget *context, const QString &question, const QString &what)
{
    const auto answer =
        co_await AlertHelper::showDialogConfirm(context, KxLocalization::trans(context, question), what);
    // A dialog closed without an answer counts as no. Only the question is translated; the code or
    // name is shown as it is.
    co_return answer.value_or(false);
}

QrCodeHelper &QrCodeHelper::instance()
{
    static QrCodeHelper helper;
    return helper;
}

// The id is taken by value so that the coroutine owns it while the load is pending.
QCoro::Task<std::shared_ptr<ObjectModel>> QrCodeHelper::loadObject(QString id)
{
    // The cache keeps ids in lower case; a scanned id may come in either.
    co_return co_await Registry::instance().objects().getLazyObject(id.toLower());
}

QCoro::Task<std::shared_ptr<ObjectModel>> QrCodeHelper::processQrCode(QString text, QWidget *context,
                                                                      TextCallback onSuccess, TextCallback onError)
{
    // The widget may be destroyed while a dialog or request is pending; guard then turns null
    // instead of dangling.
    QPointer<QWidget> guard(context);
    // Sent before decoding, so a text that proves unreadable is reported as well.
    sendReportScannedClientMessage(text);
    try {
        const QrCodeData data = QrCodeData::decode(text);
        const auto actions = data.getActions();
        // A web sign-in is marked either by the first action or by type, which is a different
        // field from the codeType read below. This test comes first and so wins over any codeType.
        if ((!actions.isEmpty() && actions.first() == QrCodeAction::Authorize)
            || data.type == QrTypes::QrTypeWebLogin) {
            // The sign-in runs first and onSuccess is tested after it, so a missing callback
            // doesn't skip the approval. This is the one place that calls onSuccess.
            if (co_await scanToLoginWeb(data, guard) && onSuccess) onSuccess(QStringLiteral("Approve login success"));
            co_return ObjectModelPtr();
        }
        const QString kind = data.codeType.value_or(QString());
        if (kind == QrTypes::QrTypeWebLoginExternal) {
            co_await scanToLoginWebExternal(data, guard);
            co_return ObjectModelPtr();
        }
        if (kind == QrTypes::QrTypeTunnelLogin) co_return co_await scanToLoginTunnelWeb(data);
        // Awaited inside the try: returning the task itself would let its exceptions bypass the
        // handlers below.
        co_return co_await dispatch(data, guard, onError, QStringLiteral("Data is invalid"));
    } catch (const std::exception &e) {
        // KxException carries its message as its text.
        if (onError) onError(QString::fromUtf8(e.what()));
    } catch (...) {
        if (onError) onError(QStringLiteral("unknown error"));
    }
    co_return ObjectModelPtr();
}

QCoro::Task<std::shared_ptr<ObjectModel>> QrCodeHelper::processDynamicLink(QrCodeData payload, QWidget *context,
                                                                           TextCallback onError)
{
    QPointer<QWidget> guard(context);
    try {
        // No sign-in handling here: a payload of such a kind gets no approval, and dispatch treats
        // it by its codeType and objectID alone. payload is a by-value parameter, so the reference
        // dispatch takes stays valid throughout.
        co_return co_await dispatch(payload, guard, onError, QStringLiteral("Link is invalid"));
    } catch (const std::exception &e) {
        if (onError) onError(QString::fromUtf8(e.what()));
    } catch (...) {
        if (onError) onError(QStringLiteral("unknown error"));
    }
    co_return ObjectModelPtr();
}

// The reference parameters are not copied into the coroutine, so callers must await the task at
// once, as both entry points do, to keep the arguments alive.
QCoro::Task<std::shared_ptr<ObjectModel>> QrCodeHelper::dispatch(const QrCodeData &data, QWidget *context,
                                                                 const TextCallback &onError, const QString &invalid)
{
    const QString kind = data.codeType.value_or(QString());
    // Only opens a screen, so no question comes first.
    if (kind == QrTypes::QrTypeAppConnect) {
        scanToCreateAppConnectRequest(data, context);
        co_return ObjectModelPtr();
    }
    // A code acts on the account: the user is asked first, with what it names.
    if (kind == QrTypes::QrTypeAccessCode) {
        // Declining returns null without calling onError.
        if (!co_await askBeforeAction(context, kQrAskAccess, data.code)) co_return ObjectModelPtr();
        co_return co_await scanToAccessRequest(data);
    }
    if (kind == QrTypes::QrTypeConversationJoin) {
        if (!co_await askBeforeAction(context, kQrAskJoin, data.code)) co_return ObjectModelPtr();
        co_return co_await scanToJoinConversation(data);
    }
    if (kind == QrTypes::QrTypeObjectLink || kind == ObjectTypes::ChatTemplate) {
        QPointer<QWidget> guard(context);
        ObjectModelPtr named;
        // Looked up just to show a readable name. With an id that is no UUID, or an object without
        // a name, the question shows the raw id.
        if (isUuid(data.objectID)) named = co_await loadObject(data.objectID);
        const QString what = named && !named->name.isEmpty() ? named->name : data.objectID;
        if (!co_await askBeforeAction(guard, kQrAskTemplate, what)) co_return ObjectModelPtr();
        co_return co_await scanToConversationTriggerTemplate(data);
    }
    // Reached by all other kinds, including a payload without a codeType: a UUID is enough to load
    // the object.
    if (isUuid(data.objectID)) {
        auto object = co_await loadObject(data.objectID);
        // A well-formed id that yields no object gets the same text as a payload without an id.
        if (!object && onError) onError(invalid);
        co_return object;
    }
    if (onError) onError(invalid);
    co_return ObjectModelPtr();
}

void QrCodeHelper::sendReportScannedClientMessage(const QString &text)
{
    Json map = Json::object();
    map["AuthToken"] = ss(TokenProvider::current());
    map["Type"] = "client";
    map["TypeID"] = kTypeScannedCode;
    map["Body"] = ss(text);
    // Nothing is awaited here, so the scan goes on without a reply.
    Registry::instance().channel().send(map);
}

QCoro::Task<bool> QrCodeHelper::scanToLoginWeb(const QrCodeData &data, QWidget *context)
{
    const auto answer =
        co_await AlertHelper::showDialogConfirm(context, KxLocalization::trans(context, kWebLoginTitle), QString());
    // Three outcomes: declining gives false and no text, a refusal by the server throws, and
    // approval gives true.
    if (!answer.value_or(false)) co_return false;
    const APIResult result = co_await GeneralAPI::instance().accountApproveSignInRequest(data.objectID);
    if (!result.success) throw KxException(messageOr(result, QStringLiteral("Approve login fail")));
    co_return true;
}

QCoro::Task<> QrCodeHelper::scanToLoginWebExternal(const QrCodeData &data, QWidget *context)
{
    QPointer<QWidget> guard(context);
    const APIResult details = co_await GeneralAPI::instance().getLoginTokenDetailsRequest(data.objectID);
    if (!details.success) throw KxException(messageOr(details, QStringLiteral("System Error. Approve login fail")));
    // The message must be present, but its text may be empty; the question then falls back to the
    // standard one.
    const Json *message = json::find(details.data, "Message");
    if (!message) throw KxException(QStringLiteral("Data is invalid. Approve login fail."));
    const QString text = json::asText(*message);
    const auto answer = co_await AlertHelper::showDialogConfirm(
        guard, KxLocalization::trans(guard, text.isEmpty() ? kWebLoginTitle : text), QString());
    if (!answer.value_or(false)) co_return;
    const APIResult approval = co_await GeneralAPI::instance().approveLoginWebExtRequest(data.objectID);
    if (!approval.success) throw KxException(messageOr(approval, QStringLiteral("Approve login fail")));
}

QCoro::Task<std::shared_ptr<ObjectModel>> QrCodeHelper::scanToLoginTunnelWeb(const QrCodeData &data)
{
    const APIResult result = co_await GeneralAPI::instance().getTunnelTokenDetailsRequest(data.objectID);
    if (!result.success) throw KxException(messageOr(result, QStringLiteral("System Error. Approve login fail")));
    const Json *object = json::find(result.data, "Object");
    if (!object || !object->is_object()) throw KxException(QStringLiteral("Object is null. Approve login fail."));
    // Built straight from the answer, without going through loadObject.
    co_return ObjectModel::fromJson(*object);
}

void QrCodeHelper::scanToCreateAppConnectRequest(const QrCodeData &data, QWidget *context)
{
    Navigator *navigator = Registry::instance().navigatorOf(context);
    // Without a navigator nothing opens and no error is reported.
    if (!navigator) return;
    // The payload's objectID serves as the registration id, and the new screen replaces the
    // current one.
    spawn(navigator, Routes::open(navigator, Routes::appConnectsRoute(data.objectID), true));
}

QCoro::Task<std::shared_ptr<ObjectModel>> QrCodeHelper::scanToAccessRequest(const QrCodeData &data)
{
    const APIResult result = co_await GeneralAPI::instance().accessGetShareAccessRequest(data.code);
    const Json *doc = document(result);
    // A success without a document is refused too. The server's message, if any, takes precedence
    // over the fallback text.
    if (!result.success || !doc) throw KxException(messageOr(result, QStringLiteral("Invalid access grant")));
    co_return co_await loadObject(json::asText(doc->value("ObjectID", Json())));
}

QCoro::Task<std::shared_ptr<ObjectModel>> QrCodeHelper::scanToJoinConversation(const QrCodeData &data)
{
    const APIResult result = co_await ChatAPI().conversationJoinQRCodeRequest(data.code);
    const Json *doc = document(result);
    if (!result.success || !doc) throw KxException(messageOr(result, QStringLiteral("Invalid qr code")));
    // doc points into result, which lives in this coroutine until the await is over.
    co_return co_await adoptConversation(*doc, &QrCodeHelper::loadObject);
}

QCoro::Task<std::shared_ptr<ObjectModel>> QrCodeHelper::scanToConversationTriggerTemplate(const QrCodeData &data)
{
    const APIResult result = co_await ChatAPI().conversationTriggerTemplateRequest(data.objectID);
    if (!result.success) throw KxException(messageOr(result, QStringLiteral("Invalid qr code")));
    const Json *doc = document(result);
    // Unlike joining, starting a template may succeed without a document; the answer is then null
    // with no error.
    if (!doc) co_return ObjectModelPtr();
    co_return co_await adoptConversation(*doc, &QrCodeHelper::loadObject);
}

} // namespace kx
