#include "views/screens/chat/content_conversation_view.h"

#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/json.h"
#include "providers/api/general_api.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/message_server_handler.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/message/message_body.h"
#include "views/widgets/message/message_kinds.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace kx {
namespace {

QString contentUserId() { return Data::user() ? Data::user()->objectID : QString(); }

QString contentId(const ObjectModel &object) { return object.contentConversationID.value_or(QString()); }

QCoro::Task<> watchConversation(QString id) { co_await GeneralAPI::instance().objectWatchRequest(id); }

} // namespace

ContentConversationBloc::ContentConversationBloc(std::shared_ptr<ObjectModel> object)
    : m_object(std::move(object))
{}

ContentConversationBloc::~ContentConversationBloc() { dispose(); }

void ContentConversationBloc::initial()
{
    const QString id = m_object ? contentId(*m_object) : QString();
    if (id.isEmpty()) return;
    if (m_object->objectOwnerID != contentUserId() && !Data::watchedObjectIDs().contains(id)) {
        Data::watchedObjectIDs().append(id);
        spawn(watchConversation(id));
    }
    m_listener =
        Registry::instance().bus().listen(&ChangeBus::messageReceived, this, [this](const MessageModel &message) {
            spawn(this, receive(std::make_shared<MessageModel>(message)));
        });
}

void ContentConversationBloc::dispose()
{
    if (m_listener) QObject::disconnect(m_listener);
    m_listener = {};
    m_events.close();
}

QCoro::Task<> ContentConversationBloc::receive(std::shared_ptr<MessageModel> message)
{
    QPointer<ContentConversationBloc> self(this);
    const QString id = m_object ? contentId(*m_object) : QString();
    if (id.isEmpty() || message->conversationID.compare(id, Qt::CaseInsensitive) != 0) co_return;
    auto &messages = Registry::instance().messages();
    if (message->type == MessageType::Chat) {
        co_await messages.update(message);
        if (self) notifyChanged();
        co_return;
    }
    if (message->type != MessageType::Server
        || json::readString(message->raw, "TypeID").compare(ServerEventKinds::TypeMessageDeleted, Qt::CaseInsensitive)
               != 0)
        co_return;
    const QString deleted = json::readString(message->raw, "DeletedMessageID");
    if (deleted.isEmpty()) co_return;
    if (MessageModelPtr stored = messages.get(deleted)) {
        co_await messages.remove(*stored);
        if (!self) co_return;
    }
    notifyChanged();
}

void ContentConversationBloc::notifyChanged()
{
    if (!m_events.isClosed()) m_events.add(ContentConversationEvent::Changed);
}

ContentConversationView::ContentConversationView(std::shared_ptr<ObjectModel> object, bool scrollable,
                                                 std::optional<QMargins> padding, bool requireAccess, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::make_unique<ContentConversationBloc>(std::move(object)))
    , m_scrollable(scrollable)
    , m_padding(padding)
    , m_requireAccess(requireAccess)
    , m_layout(new QVBoxLayout(this))
    , m_prompt(new QLabel(this))
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("kxContentConversation"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_prompt->setObjectName(QStringLiteral("kxRequestToView"));
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setMaximumWidth(300);
    m_prompt->setCursor(Qt::PointingHandCursor);
    QFont italic = m_prompt->font();
    italic.setItalic(true);
    m_prompt->setFont(italic);
    QPalette grey = m_prompt->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    m_prompt->setPalette(grey);
    m_prompt->installEventFilter(this);
    m_layout->addWidget(m_prompt, 0, Qt::AlignHCenter);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!scrollable) {
        // The row form: cut at its height, no scrolling of its own.
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setMaximumHeight(kRowMaxHeight);
        m_scroll->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_layout->addWidget(m_scroll);
    m_bloc->initial();
    m_subscription = m_bloc->events().subscribe([this](const ContentConversationEvent &) { rebuild(); });
}

ContentConversationView::~ContentConversationView()
{
    if (m_subscription) m_bloc->events().unsubscribe(*m_subscription);
    m_bloc->dispose();
}

bool ContentConversationView::showsRequestPrompt() const { return m_prompt->isVisibleTo(this); }

void ContentConversationView::rebuild()
{
    ObjectModelPtr object = m_bloc->object();
    if (!object) return;
    if (ObjectModelPtr cached = Registry::instance().objects().get(object->objectID)) object = cached;
    const bool prompt = m_requireAccess && object->objectOwnerID != contentUserId() && !object->isPublicSecurity()
                        && !object->isAccessViewer();
    m_prompt->setVisible(prompt);
    m_scroll->setVisible(!prompt);
    if (prompt) {
        m_prompt->setText(KxLocalization::trans(this, QStringLiteral("Request to view")));
        m_layout->setContentsMargins(m_padding.value_or(QMargins()));
        Q_EMIT rebuilt();
        return;
    }
    m_layout->setContentsMargins(m_padding.value_or(QMargins(0, SizeConfig::gapSmall, 0, 0)));
    MessageList posts = Registry::instance().messages().getListMessage(contentId(*object), true);
    std::erase_if(posts, [](const MessageModelPtr &m) {
        return m->bodyTypeID == ContentKinds::TypeNoticeConversationCreated
               && (m->status == MessageStatus::Sending || m->status == MessageStatus::Error);
    });
    m_postCount = int(posts.size());
    m_scroll->setVisible(!posts.empty());
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SizeConfig::gapSmall);
    const ObjectModelPtr parentObject = m_bloc->object();
    for (const auto &post : posts) {
        const std::optional<int> webHeight = m_scrollable ? std::nullopt : std::optional<int>(kRowMaxHeight);
        column->addWidget(new MessageContentView(post, parentObject, webHeight));
    }
    column->addStretch(1);
    m_scroll->setWidget(inner); // the earlier posts go with their widget
    m_posts = inner;
    Q_EMIT rebuilt();
}

int ContentConversationView::rowHeight(int width) const
{
    const QMargins m = m_layout->contentsMargins();
    const int inner = std::max(0, width - m.left() - m.right());
    int shown = 0;
    if (m_prompt->isVisibleTo(this)) {
        const int w = std::min(inner, m_prompt->maximumWidth());
        const int h = m_prompt->heightForWidth(w);
        shown = h >= 0 ? h : m_prompt->sizeHint().height();
    } else if (m_posts && m_scroll->isVisibleTo(this)) {
        const int h = m_posts->heightForWidth(inner);
        shown = std::min(h >= 0 ? h : m_posts->sizeHint().height(), int(kRowMaxHeight));
    }
    return shown > 0 ? shown + m.top() + m.bottom() : 0;
}

QCoro::Task<> ContentConversationView::requestAccess()
{
    QPointer<ContentConversationView> self(this);
    const ObjectModelPtr object = m_bloc->object();
    if (!object) co_return;
    const QString id = object->objectID;
    const bool sent = co_await Registry::instance().objects().serverRequestAccessView(id);
    if (!self) co_return;
    // The toast tells what the server answered.
    if (sent)
        AlertHelper::showSuccess(KxLocalization::trans(this, QStringLiteral("send_access_request_success")));
    else
        AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("send_access_request_failed")));
}

bool ContentConversationView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_prompt && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        spawn(this, requestAccess());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kx
