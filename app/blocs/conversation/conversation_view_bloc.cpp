/*
 * Loads one conversation and its chat object, applies edits to them through the server, and
 * reports progress as events on a subject. initState() comes first: it sets the id that reload()
 * and objectChanged() depend on, and starts listening for changes on the bus. Edits that reach the
 * server emit Loading, put the result into the shared state and the stores, and end with Other.
 * The coroutines hold the state by their own pointer, so they can finish after the bloc is gone;
 * once dispose() has closed the subject, their events are dropped.
 */
#include "blocs/conversation/conversation_view_bloc.h"

#include "helpers/alert_helper.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/file_pick_info.h"
#include "models/object_model.h"
#include "platform/navigator.h"
#include "providers/api/api_result.h"
#include "providers/api/chat_api.h"
#include "providers/api/file_api.h"
#include "providers/api/object_api.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "spawn.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kx {

QString toString(ConversationViewEvent event)
{
    switch (event) {
    case ConversationViewEvent::Initial: return QStringLiteral("ConversationViewEvent.Initial");
    case ConversationViewEvent::Loading: return QStringLiteral("ConversationViewEvent.Loading");
    case ConversationViewEvent::Changed: return QStringLiteral("ConversationViewEvent.Changed");
    case ConversationViewEvent::Other: return QStringLiteral("ConversationViewEvent.Other");
    }
    // Reached only by a value outside the enum. Leaving out a default label lets the compiler warn
    // about a missing case.
    return {};
}

// Held by the bloc and by each coroutine under way. A coroutine copies the pointer before its
// first await and from then on uses the state, not the bloc.
struct ConversationViewBloc::State {
    BehaviorSubject<ConversationViewEvent> subject{ConversationViewEvent::Initial};
    std::optional<QString> id;
    ConversationModelPtr conversation;
    ObjectModelPtr object;
    // The change listener's context: deleting it ends the listening.
    std::unique_ptr<QObject> listener;

    // Dropping events after closing lets coroutines that resume late emit without a check of their
    // own.
    void add(ConversationViewEvent e)
    {
        if (!subject.isClosed()) subject.add(e);
    }
    bool open() const { return !subject.isClosed(); }
};

namespace {

ChangeBus &bus() { return Registry::instance().bus(); }

// The "Document" map of an answer as a conversation; none when it has none.
ConversationModelPtr documentOf(const APIResult &result)
{
    // value() throws on anything but an object, so the kind is tested first.
    if (!result.data.is_object()) return nullptr;
    const Json document = result.data.value("Document", Json());
    if (!document.is_object()) return nullptr;
    // A map the model cannot read ends as null too, so callers have a single failure case.
    try {
        return ConversationModel::fromJson(document);
    } catch (const std::exception &) {
        return nullptr;
    }
}

// False for every id when there is no current user.
bool isMe(const QString &id) { return Data::user() && id.compare(Data::user()->objectID, Qt::CaseInsensitive) == 0; }

} // namespace

ConversationViewBloc::ConversationViewBloc()
    : m_state(std::make_shared<State>())
{}

ConversationViewBloc::~ConversationViewBloc() { dispose(); }

BehaviorSubject<ConversationViewEvent> &ConversationViewBloc::stream() { return m_state->subject; }
ConversationModelPtr ConversationViewBloc::conversation() const { return m_state->conversation; }
ObjectModelPtr ConversationViewBloc::object() const { return m_state->object; }
std::optional<QString> ConversationViewBloc::conversationId() const { return m_state->id; }

void ConversationViewBloc::notifyChanged(ConversationViewEvent event) { m_state->add(event); }
void ConversationViewBloc::showLoading() { m_state->add(ConversationViewEvent::Loading); }
void ConversationViewBloc::stopLoading() { m_state->add(ConversationViewEvent::Other); }

// May run twice, once by the screen and again from the destructor; the second run finds nothing
// left to do. The listener goes first, so no change from the bus arrives once the subject is
// closed.
void ConversationViewBloc::dispose()
{
    m_state->listener.reset();
    if (!m_state->subject.isClosed()) m_state->subject.close();
}

QCoro::Task<> ConversationViewBloc::initState(QString id)
{
    if (id.isEmpty()) co_return;
    auto st = m_state;
    st->id = id;
    st->add(ConversationViewEvent::Loading);
    co_await reload();
    // The bloc may have been disposed during the load, and then no listening begins. A second
    // initState() keeps the first listener, which reads the id at each change and so follows the
    // new one.
    if (st->open() && !st->listener) {
        st->listener = std::make_unique<QObject>();
        // The state owns the listener, so a shared pointer in the lambda would keep the state
        // alive through itself. The raw one stays valid because the listener, and the connection
        // with it, goes with the state.
        State *raw = st.get();
        bus().listen(&ChangeBus::changed, st->listener.get(), [raw](const QString &key, const ChangeValue &value) {
            if (key != ObjectEventId::TypeConversationChanged || !raw->id) return;
            // A change without a value may concern any conversation, so it is taken as this one. A
            // change with a value must carry a conversation with the same id.
            if (!std::holds_alternative<std::monostate>(value)) {
                const auto *c = std::get_if<ConversationModelPtr>(&value);
                if (!c || !*c || (*c)->id.compare(*raw->id, Qt::CaseInsensitive) != 0) return;
            }
            // The cached record is taken, not the one sent along. Without one, the conversation
            // held stays and Changed is still emitted.
            if (auto cached = Registry::instance().conversations().getById(*raw->id)) raw->conversation = cached;
            raw->add(ConversationViewEvent::Changed);
        });
    }
    st->add(ConversationViewEvent::Other);
}

QCoro::Task<> ConversationViewBloc::reload()
{
    auto st = m_state;
    if (!st->id) co_return;
    // Copied, because another initState() may set a new id while the loads below are waiting.
    const QString id = *st->id;
    st->add(ConversationViewEvent::Loading);
    // An object that cannot be loaded leaves the one held in place; the same goes for the
    // conversation below when the cache has none either.
    if (auto object = co_await Registry::instance().objects().getLazyObject(id)) st->object = object;
    auto conversation = co_await Registry::instance().conversations().serverGetConversation(id);
    // A failed load keeps what the cache had.
    if (!conversation) conversation = Registry::instance().conversations().getById(id);
    if (conversation) st->conversation = conversation;
    st->add(ConversationViewEvent::Other);
}

void ConversationViewBloc::objectChanged(ActionType, const QList<ObjectModelPtr> &objects)
{
    const auto &st = m_state;
    if (!st->id) return;
    for (const auto &o : objects) {
        if (!o || o->objectID.compare(*st->id, Qt::CaseInsensitive) != 0) continue;
        // The objects passed in serve only to match the id; what is held is read again from the
        // stores.
        st->object = Registry::instance().objects().get(*st->id);
        st->conversation = Registry::instance().conversations().getById(*st->id);
        st->add(ConversationViewEvent::Changed);
    }
}

QCoro::Task<> ConversationViewBloc::deleteMembers(QWidget *context, QList<ObjectModelPtr> members)
{
    auto st = m_state;
    if (members.isEmpty() || !st->conversation) co_return;
    const QPointer<QWidget> screen(context);
    st->add(ConversationViewEvent::Loading);
    QStringList ids;
    // The ids are taken before the request, and the same list is used afterwards to remove the
    // joiners.
    for (const auto &m : members)
        if (m) ids << m->objectID;
    APIResult result = co_await ChatAPI().removeConversationMember(st->conversation->id, ids);
    if (!result.success) {
        st->add(ConversationViewEvent::Other);
        showError(result);
        co_return;
    }
    // A copy: the cached one changes only through the store.
    auto changed = std::make_shared<ConversationModel>(*st->conversation);
    bool removedMe = false;
    for (const QString &id : ids) {
        // With joiners A, B and C and the ids ["b"], A and C remain, since case is ignored.
        changed->joiners.removeIf([&](const Joiner &j) { return j.joinerID.compare(id, Qt::CaseInsensitive) == 0; });
        removedMe = removedMe || isMe(id);
    }
    st->conversation = changed;
    // A conversation without joiners is taken out of the store instead of being saved empty.
    if (changed->joiners.isEmpty())
        co_await Registry::instance().conversations().remove(*changed);
    else
        co_await Registry::instance().conversations().save(changed);
    bus().notifyChanged(ObjectEventId::KeyObjectChanged, st->object);
    AlertHelper::showSuccess(QStringLiteral("Delete success"));
    st->add(ConversationViewEvent::Other);
    // A user who removed themselves can no longer stay on this screen and is taken home, provided
    // the widget outlived the request.
    if (removedMe && screen) {
        if (Navigator *navigator = Registry::instance().navigatorOf(screen))
            spawn(navigator, navigator->pushNamedAndRemoveUntil(QStringLiteral("/home"), {}));
    }
}

QCoro::Task<> ConversationViewBloc::handleChangeJoinerRole(QString userId, std::optional<QString> role)
{
    auto st = m_state;
    st->add(ConversationViewEvent::Loading);
    // Without a role or a conversation nothing is sent, and only Loading and Other are emitted.
    if (role && st->conversation) {
        APIResult result = co_await ChatAPI().conversationUpdateJoin(st->conversation->id, userId, *role);
        ConversationModelPtr answer = result.success ? documentOf(result) : nullptr;
        // A success without a readable conversation is turned into a failure, so that the branch
        // below has an error to show.
        if (result.success && !answer) result = APIResult::failure(QStringLiteral("Malformed answer: no conversation"));
        if (answer) {
            // The server's conversation replaces the held one as a whole; the joiner's role is not
            // edited locally.
            st->conversation = answer;
            co_await Registry::instance().conversations().save(answer);
        } else {
            showError(result);
        }
    }
    st->add(ConversationViewEvent::Other);
}

namespace {

// The "Object" map of an answer as an object; none when it has none.
ObjectModelPtr answerObject(const APIResult &result)
{
    if (!result.success || !result.data.is_object()) return nullptr;
    const Json map = result.data.value("Object", Json());
    if (!map.is_object()) return nullptr;
    try {
        return ObjectModel::fromJson(map);
    } catch (const std::exception &) {
        return nullptr;
    }
}

} // namespace

QCoro::Task<> ConversationViewBloc::handleSaveGroupName(QString name)
{
    auto st = m_state;
    if (!name.isEmpty() && st->object) {
        st->add(ConversationViewEvent::Loading);
        APIResult result = co_await ObjectAPI::instance().setName(st->object->objectID, name);
        if (auto renamed = answerObject(result)) {
            st->object = renamed;
            co_await Registry::instance().objects().save(renamed, true);
            // The conversation is titled by its chat object.
            if (st->conversation) {
                // A new record is titled rather than the held one, which others may share. The raw
                // map has a title of its own, so both are set before saving.
                auto retitled = std::make_shared<ConversationModel>(*st->conversation);
                retitled->title = renamed->name;
                if (retitled->raw && retitled->raw->is_object()) (*retitled->raw)["Title"] = ss(renamed->name);
                st->conversation = retitled;
                co_await Registry::instance().conversations().save(retitled);
            }
        } else {
            // A success that gets here had no readable object, so it is given an error text first.
            if (result.success) result = APIResult::failure(QStringLiteral("Malformed answer: no object"));
            showError(result);
        }
    }
    // With an empty name or no object loaded, this is the only event.
    st->add(ConversationViewEvent::Other);
}

QCoro::Task<bool> ConversationViewBloc::handleLeaveGroup()
{
    // Gives false when no conversation is loaded. No event is emitted here; the outcome is
    // leaveChat()'s answer.
    auto st = m_state;
    if (!st->conversation) co_return false;
    co_return co_await leaveChat(st->conversation->id);
}

QCoro::Task<> ConversationViewBloc::handleUpdateObjectSetting(ObjectModelPtr edited)
{
    auto st = m_state;
    st->add(ConversationViewEvent::Loading);
    if (edited) {
        // The server's copy; a refusal keeps what was held.
        const Outcome<ObjectModelPtr> saved = co_await Registry::instance().objects().serverUpdateObject(edited);
        // Error and value are looked at separately: an error is shown, and the held object is
        // replaced only when a new one came.
        if (saved.failed()) AlertHelper::showError(*saved.error);
        if (saved.value) st->object = saved.value;
    }
    st->add(ConversationViewEvent::Other);
}

QCoro::Task<> ConversationViewBloc::handleAvatarChanged(std::optional<FilePickInfo> file, std::optional<QString> icon)
{
    auto st = m_state;
    st->add(ConversationViewEvent::Loading);
    if (st->conversation && st->object) {
        std::optional<QString> fileId;
        bool uploadFailed = false;
        // The upload comes first because setAvatar() needs the FileID it yields.
        if (file) {
            UploadOptions options;
            options.conversationID = st->conversation->id;
            const Json uploaded = co_await FileAPI::instance().uploadFile(*file, options);
            // Only a FileID that is text counts; any other answer is treated as a failed upload.
            if (uploaded.is_object() && uploaded.contains("FileID") && uploaded["FileID"].is_string())
                fileId = QString::fromStdString(uploaded["FileID"].get<std::string>());
            uploadFailed = !fileId;
        }
        // After a failed upload a chosen icon is not sent either. With neither file nor icon both
        // branches are passed over and nothing changes.
        if (uploadFailed) {
            // The picture the user chose must not vanish without a word.
            AlertHelper::showError(QStringLiteral("unknown error"));
        } else if (fileId || icon) {
            const APIResult result = co_await ObjectAPI::instance().setAvatar(st->object->objectID, fileId, icon);
            if (auto changed = answerObject(result)) {
                st->object = changed;
                co_await Registry::instance().objects().save(changed);
                // Sent after the save, so a listener that reads the store finds the new picture.
                bus().notifyAvatarChanged(changed);
            } else {
                AlertHelper::showError(result.errorOr(QStringLiteral("Unknown error")));
            }
        }
    }
    st->add(ConversationViewEvent::Other);
}

} // namespace kx
