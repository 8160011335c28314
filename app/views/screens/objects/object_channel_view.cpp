/*
 * Shows a channel's messages and keeps them current while the page is open. The view subscribes to
 * the bloc's event stream and then starts it; the bloc announces loading, fetches the messages,
 * and only then listens for new and deleted ones. Each event makes the view rebuild its rows, from
 * the bloc's loaded list right after the load and from the message store otherwise. Closing goes
 * through dispose, which may run more than once and gives back the server watch a single time.
 */
#include "views/screens/objects/object_channel_view.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/data_helper.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/json.h"
#include "platform/navigator.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_server_handler.h"
#include "services/message_service.h"
#include "spawn.h"
#include "views/screens/chat/conversation_watch.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/message/message_body.h"
#include "views/widgets/message/message_kinds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

// What one page draws at most: the newest messages of the channel.
constexpr int kChannelViewMaxRows = 200;
constexpr double kChannelViewAvatarSize = 20;

// Empty when nobody is signed in, so a channel with an owner is then treated as someone else's.
QString channelMyId()
{
    const auto &user = Data::user();
    return user ? user->objectID : QString();
}

} // namespace

ChannelViewBloc::ChannelViewBloc(std::shared_ptr<ObjectModel> object, QObject *parent)
    : QObject(parent)
    , m_object(std::move(object))
{}

ChannelViewBloc::~ChannelViewBloc() { dispose(); }

// Empty for a missing object or one without a conversation; initial and receive both stop on that.
QString ChannelViewBloc::conversationID() const
{
    return m_object ? m_object->contentConversationID.value_or(QString()) : QString();
}

void ChannelViewBloc::notify(ChannelViewEvent event)
{
    // A coroutine may resume after dispose has closed the stream; its event is then dropped.
    if (!m_events.isClosed()) m_events.add(event);
}

void ChannelViewBloc::dispose()
{
    // The listener goes first, so no further message starts work on a bloc that is closing.
    if (m_listener) QObject::disconnect(m_listener);
    m_listener = {};
    m_events.close();
    // The server keeps sending the channel's events only while a page on it is open.
    if (!m_watched.isEmpty()) ConversationWatch::instance().release(m_watched);
    // Cleared so that a second call, such as the destructor's after routeClosed, does not release
    // the same watch twice.
    m_watched.clear();
}

QCoro::Task<> ChannelViewBloc::initial()
{
    QPointer<ChannelViewBloc> self(this);
    const QString id = conversationID();
    if (id.isEmpty() || m_events.isClosed()) co_return;
    if (m_object->objectOwnerID != channelMyId()) {
        ConversationWatch::instance().acquire(id);
        // Remembers the very ID that was acquired, so the release matches it even if the object's
        // conversation ID has changed since. It stays empty for one's own channel, which takes no
        // watch.
        m_watched = id;
    }
    notify(ChannelViewEvent::Loading);
    MessageList loaded = co_await Registry::instance().messages().serverGetMessages(id);
    // The page may have been closed during the load. Going on would connect a listener after
    // dispose had already removed the old one.
    if (!self || m_events.isClosed()) co_return;
    m_loaded = QList<MessageModelPtr>(loaded.begin(), loaded.end());
    notify(ChannelViewEvent::MessagesLoaded);
    m_listener =
        Registry::instance().bus().listen(&ChangeBus::messageReceived, this, [this](const MessageModel &message) {
            // The signal's message is copied, because receive can outlast the reference it came
            // with.
            spawn(this, receive(std::make_shared<MessageModel>(message)));
        });
}

// Handles two kinds: a chat message is stored, and a server event of the deleted type removes a
// message. Anything else is ignored without an event.
QCoro::Task<> ChannelViewBloc::receive(MessageModelPtr message)
{
    QPointer<ChannelViewBloc> self(this);
    const QString id = conversationID();
    if (id.isEmpty() || message->conversationID.compare(id, Qt::CaseInsensitive) != 0) co_return;
    MessageService &messages = Registry::instance().messages();
    if (message->type == MessageType::Chat) {
        // Stored before the event is sent, because rebuild answers Changed by reading the store.
        co_await messages.update(message);
        if (self) notify(ChannelViewEvent::Changed);
        co_return;
    }
    if (message->type != MessageType::Server
        || json::readString(message->raw, "TypeID").compare(ServerEventKinds::TypeMessageDeleted, Qt::CaseInsensitive)
               != 0)
        co_return;
    const QString deleted = json::readString(message->raw, "DeletedMessageID");
    if (deleted.isEmpty()) co_return;
    // A message missing from the store is no reason to stop: it is still taken out of the loaded
    // list, and the page still redraws.
    if (MessageModelPtr stored = messages.get(deleted)) {
        co_await messages.remove(*stored);
        if (!self) co_return;
    }
    // The loaded list goes too: it is what the page shows right after the load.
    m_loaded.removeIf([&deleted](const MessageModelPtr &m) { return m && m->messageID == deleted; });
    notify(ChannelViewEvent::Changed);
}

namespace ChannelViewPlan {

// With messages A, C and a created-notice still sending, the full result is A, C. Under "last
// message only" it is the conversation's last message, or C if there is none; if the conversation
// isn't cached, it is A, C again.
QList<MessageModelPtr> shownMessages(QList<MessageModelPtr> messages, const std::optional<ObjectViewOption> &options,
                                     const MessageModelPtr &conversationLast, bool conversationCached)
{
    messages.removeIf([](const MessageModelPtr &m) {
        return !m
               || (m->bodyTypeID.compare(ContentKinds::TypeNoticeConversationCreated, Qt::CaseInsensitive) == 0
                   && (m->status == MessageStatus::Sending || m->status == MessageStatus::Error));
    });
    // Checked after the filter, since last() below needs at least one element. An emptied list
    // therefore shows nothing, even if the conversation has a last message.
    if (messages.isEmpty()) return {};
    if (options && options->showOnlyLastMessage && conversationCached)
        return {conversationLast ? conversationLast : messages.last()};
    return messages;
}

} // namespace ChannelViewPlan

// A null object is replaced by an empty one, so later code can read m_object without checking. The
// bloc is made from m_object, which must therefore stay declared before m_bloc.
ObjectChannelView::ObjectChannelView(std::shared_ptr<ObjectModel> object, std::optional<ObjectViewOption> options,
                                     QWidget *parent)
    : FramedScreen(parent)
    , m_object(object ? std::move(object) : ObjectModel::empty(QString()))
    , m_options(options)
    , m_bloc(std::make_unique<ChannelViewBloc>(m_object))
{
    setObjectName(QStringLiteral("kxObjectChannel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("kxChannelBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(SizeConfig::gapSmall, 0, SizeConfig::gapSmall, 0);
    barLayout->setSpacing(4);
    QWidget *back = AppTheme::iconNavigateBeforeCircle(bar);
    back->setObjectName(QStringLiteral("kxChannelBack"));
    // The theme returns a plain QWidget, so the click is connected only if it really is a tool
    // button.
    if (auto *button = qobject_cast<QToolButton *>(back))
        connect(button, &QToolButton::clicked, this, [this] {
            // Does nothing when there is no page to go back to.
            if (Navigator *navigator = Navigator::of(this); navigator && navigator->canPop()) navigator->pop();
        });
    barLayout->addWidget(back);
    // Without options both avatar and name are shown; each is left out only if the options say so.
    if (!m_options || m_options->showAvatar) {
        m_avatar = new ObjectAvatar(m_object, kChannelViewAvatarSize, true, bar);
        barLayout->addWidget(m_avatar);
    }
    if (!m_options || m_options->showName) {
        m_name =
            new QLabel(DataHelper::getDisplayName(m_object->objectID, m_object->objectTypeID, m_object->name), bar);
        m_name->setObjectName(QStringLiteral("kxChannelName"));
        m_name->setTextFormat(Qt::PlainText);
        barLayout->addWidget(m_name, 1);
    } else {
        // Takes the name's place in the layout, so the avatar and back button stay at the left.
        barLayout->addStretch(1);
    }
    layout->addWidget(bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("kxChannelMessages"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_scroll, 1);

    FrameOptions frame;
    frame.showAppBar = false;
    frame.margin = QMargins();
    setFrameOptions(std::move(frame));

    // Subscribed before the start, because the coroutine runs up to its first suspension at once
    // and sends Loading on the way.
    watch(m_bloc->stream(), [this](const ChannelViewEvent &event) { rebuild(event); });
    spawn(this, m_bloc->initial());
}

// Covers a page destroyed without its route having been closed.
ObjectChannelView::~ObjectChannelView() { m_bloc->dispose(); }

void ObjectChannelView::routeClosed(const RoutePtr &route, bool last)
{
    Q_UNUSED(route);
    if (last) m_bloc->dispose();
}

void ObjectChannelView::navigateToView(QWidget *context, const std::shared_ptr<ObjectModel> &object,
                                       const std::optional<ObjectViewOption> &options)
{
    Navigator *navigator = Navigator::of(context);
    // Checked before the page is built, so a failed call creates no widget.
    if (!navigator || !object) return;
    auto *page = new ObjectChannelView(object, options, Navigator::framedPageHost());
    spawn(navigator->push(page, RouteSettings{QString::fromLatin1(kRouteName), object->objectID}));
}

void ObjectChannelView::rebuild(ChannelViewEvent event)
{
    const QString id = m_bloc->conversationID();
    QList<MessageModelPtr> messages;
    // The loaded list is used for this one event; later ones read the store, which is where
    // receive puts changes.
    if (event == ChannelViewEvent::MessagesLoaded) {
        messages = m_bloc->loadedMessages();
    } else if (!id.isEmpty()) {
        MessageList stored = Registry::instance().messages().getListMessage(id, false, kChannelViewMaxRows);
        // Turned round so the newest comes last, as both last() in shownMessages and the cut below
        // expect.
        for (auto it = stored.rbegin(); it != stored.rend(); ++it) messages << *it;
    }
    const ConversationModelPtr conversation = Registry::instance().conversations().getById(m_object->objectID);
    m_shown = ChannelViewPlan::shownMessages(messages, m_options, conversation ? conversation->lastMessage : nullptr,
                                             conversation != nullptr);
    // The store read is already limited, but the loaded list is not. Of 230 messages, mid(30)
    // keeps indexes 30 to 229, the newest 200.
    if (m_shown.size() > kChannelViewMaxRows) m_shown = m_shown.mid(m_shown.size() - kChannelViewMaxRows);

    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setSpacing(SizeConfig::gapSmall);
    // The loading sign appears only if nothing is stored; otherwise the stored messages are drawn
    // while the load runs.
    if (event == ChannelViewEvent::Loading && m_shown.isEmpty()) {
        auto *loading = new QLabel(QStringLiteral("…"), rows);
        loading->setObjectName(QStringLiteral("kxChannelLoading"));
        loading->setAlignment(Qt::AlignCenter);
        rowsLayout->addWidget(loading);
    }
    for (const MessageModelPtr &message : m_shown) {
        auto *row = new MessageContentView(message, m_object, std::nullopt, rows);
        row->setObjectName(QStringLiteral("kxChannelMessage"));
        rowsLayout->addWidget(row);
    }
    // Takes up the spare height, so a few messages stay at the top rather than spreading out.
    rowsLayout->addStretch(1);
    m_scroll->setWidget(rows); // the old rows go with it
    // The scroll area owns the widget, so this pointer has to be renewed with each setWidget,
    // which deletes the previous one.
    m_rows = rows;
}

} // namespace kx
