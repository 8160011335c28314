/*
 * Ties a chat controller, a row model and a list widget together for one conversation. The
 * constructor builds the widgets and subscribes to the controller before it starts the loading
 * coroutine, so events raised during loading are already heard. Chat events go through onEvent(),
 * which sets the spinner, fills or refreshes the rows, keeps the shown count and decides whether
 * to scroll. With no conversation id, none of this is set up and the model, list and composer stay
 * null.
 */
#include "views/screens/objects/object_comments.h"
#include "spawn.h"

#include "blocs/chat/chat_bloc.h"
#include "config/size_config.h"
#include "models/object_model.h"
#include "views/screens/chat/chat_composer_seam.h"
#include "views/screens/chat/conversation_watch.h"
#include "views/widgets/composer/message_composer.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/others/loading_view.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kx {

ObjectComments::ObjectComments(std::shared_ptr<ObjectModel> object, QWidget *parent)
    : Screen(parent)
    , m_object(std::move(object))
    , m_conversationId(m_object && m_object->reactionConversationID ? *m_object->reactionConversationID : QString())
    , m_bloc(own(std::make_unique<ChatBloc>()))
    , m_spinner(new LoadingView(30, 5, 0))
{
    setObjectName(QStringLiteral("kxObjectComments"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *spinnerRow = new QHBoxLayout;
    spinnerRow->addStretch(1);
    m_spinner->setParent(this);
    spinnerRow->addWidget(m_spinner);
    spinnerRow->addStretch(1);
    column->addLayout(spinnerRow);
    m_spinner->hide();
    // start() is not run on this path either, so no watch is taken and the destructor has none to
    // release.
    if (m_conversationId.isEmpty()) {
        // Nothing to show: the panel stays empty.
        column->addStretch(1);
        return;
    }
    m_model = new MessageListModel(m_conversationId, this);
    m_list = new ChatMessageList(m_model, this);
    m_list->setObjectName(QStringLiteral("kxObjectCommentList"));
    m_list->setContentsMargins(SizeConfig::gapSmall, 0, SizeConfig::gapSmall, 0);
    ChatRowContext context = m_list->rowDelegate()->context();
    context.showDayDifference = false;
    context.menuMode = false;
    context.longPressMenu = false;
    m_list->rowDelegate()->setContext(context);
    column->addWidget(m_list, 1);
    m_composer = createChatComposer(*m_bloc, this);
    column->addWidget(m_composer);
    connect(m_composer, &MessageComposer::sent, this, [this] { scrollToBottom(); });
    connect(m_bloc, &ChatBloc::messageStored, this, [this](const std::shared_ptr<MessageModel> &message) {
        // Goes straight to the model only when it already has rows; a model with none is opened by
        // onEvent() instead.
        if (m_model->rowCount() > 0 && m_model->conversationId() == m_bloc->conversationID()) m_model->upsert(message);
    });
    watch(m_bloc->chatStream(), [this](const ChatEvent &) { onEvent(); });
    spawn(this, start());
}

ObjectComments::~ObjectComments()
{
    if (m_watching) ConversationWatch::instance().release(m_conversationId);
    m_bloc->dispose();
}

QCoro::Task<> ObjectComments::start()
{
    QPointer<ObjectComments> self(this);
    ChatBloc *bloc = m_bloc;
    co_await bloc->initialize(std::nullopt, m_conversationId, true);
    // The panel can be destroyed while the controller loads; no member may be touched before this
    // check.
    if (!self) co_return;
    // The server sends the thread's new comments while it is open.
    ConversationWatch::instance().acquire(m_conversationId);
    // Tells the destructor that a release is owed, which keeps acquire and release paired when the
    // panel closes during loading.
    m_watching = true;
    onEvent();
    scrollToBottom();
}

void ObjectComments::onEvent()
{
    if (!m_model) return;
    const std::optional<ChatEvent> event = m_bloc->lastEvent();
    // An empty optional differs from Loading, so the spinner stays hidden before the first event.
    m_spinner->setVisible(event == ChatEvent::Loading);
    if (m_bloc->conversationID().compare(m_conversationId, Qt::CaseInsensitive) != 0) return;
    const int stored = int(m_bloc->messageList().size());
    // Going from 3 to 5 messages scrolls down; going from 5 to 4 leaves the reader's position
    // alone.
    const bool grew = stored > m_shown;
    m_shown = stored;
    if (m_model->rowCount() == 0)
        spawn(this, m_model->open());
    else
        m_model->refresh();
    if (grew) scrollToBottom();
    if (m_object && m_object->commentCount != stored) Q_EMIT countChanged(stored);
}

void ObjectComments::scrollToBottom()
{
    // After the rows of this turn are laid out.
    QTimer::singleShot(0, this, [this] {
        if (m_list) m_list->scrollToBottom();
    });
}

} // namespace kx
