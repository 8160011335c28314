/*
 * Runs the chat page: one screen object shows one conversation after another, each opened by a
 * route, and is parked when its last route closes. open() resets what belonged to the old
 * conversation and spawns start(), which waits for the bloc to load and then calls rebuild().
 * rebuild() brings the bar, list, pinned, reply and typing rows, composer and side menu in line
 * with the bloc, and runs again at each event of its stream. Waiting work compares m_opening with
 * its own number to learn that another opening has overtaken it. keepShown() and restoreScroll()
 * carry the reply and reading position from one visit to the next.
 */
#include "views/screens/chat/chat_screen.h"
#include "views/screens/chat/chat_paste_target.h"

#include "blocs/chat/chat_bloc.h"
#include "blocs/object/object_swipe_action_bloc.h"
#include "config/action_type.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/chat_helper.h"
#include "helpers/data_helper.h"
#include "helpers/navigator_history.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "providers/api/object_api.h"
#include "providers/call/call_provider.h"
#include "registry.h"
#include "services/local_notification.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/window_frame.h"
#include "views/screens/chat/chat_app_bar.h"
#include "views/screens/chat/chat_composer_seam.h"
#include "views/screens/chat/chat_reactions.h"
#include "views/screens/conversation/add_members_dialog.h"
#include "blocs/conversation/conversation_view_bloc.h"
#include "views/widgets/composer/message_composer.h"
#include "views/screens/chat/conversation_watch.h"
#include "views/screens/chat/message_select_dialog.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/message/chat_answer_target.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/chat_row_panes.h"
#include "views/widgets/message/hosted_rows.h"
#include "views/widgets/message/message_body.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/others/loading_view.h"

#include <QMimeData>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kx {
namespace {

// The round button floating over the rows: every repaint of the rows
// repaints it too, so it draws one picture of itself made once per size.
class FloatingRoundButton : public QToolButton {
protected:
    // Redraws the cached picture when there is none or when the size or pixel ratio differs. The
    // icon is not part of that test, so it has to be set before the first paint.
    void paintEvent(QPaintEvent *) override
    {
        const qreal dpr = devicePixelRatioF();
        if (m_look.isNull() || m_look.deviceIndependentSize() != QSizeF(size()) || m_look.devicePixelRatio() != dpr) {
            // The pixmap is sized in device pixels: a 36 by 36 button at ratio 1.5 gets 54 by 54.
            // With the ratio set on it, the drawing below keeps to logical coordinates.
            m_look = QPixmap((QSizeF(size()) * dpr).toSize());
            m_look.setDevicePixelRatio(dpr);
            m_look.fill(Qt::transparent);
            QPainter p(&m_look);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0, 0, 0, 31), 1));
            p.setBrush(Qt::white);
            // Half a pixel in on each side keeps the one-pixel outline, which is centred on the
            // ellipse's edge, within the picture.
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
            const QSize icon = iconSize().boundedTo(size());
            p.drawPixmap(QRect(QPoint((width() - icon.width()) / 2, (height() - icon.height()) / 2), icon),
                         this->icon().pixmap(icon, dpr));
        }
        QPainter(this).drawPixmap(0, 0, m_look);
    }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange) m_look = QPixmap();
        QToolButton::changeEvent(event);
    }

private:
    QPixmap m_look;
};

constexpr int kChatLongPressMs = 600;
// Measured as the sum of the horizontal and vertical distance from the press.
constexpr int kChatPressSlop = 8;
constexpr int kPinnedMaxHeight = 200;
constexpr int kReplyMinHeight = 80;
constexpr int kReplyMaxHeight = 300;

QString chatUserId() { return Data::user() ? Data::user()->objectID : QString(); }

// The screen that last wrote Data::currentConversation(), shared by all chat screens. It comes
// back by reference so that callers can assign it, and is compared as a pointer, not followed.
const ChatScreen *&currentOwner()
{
    static const ChatScreen *owner = nullptr;
    return owner;
}

// The sender's name when their object is cached, else "".
QString senderName(const MessageModel &message)
{
    const ObjectModelPtr sender = Registry::instance().objects().get(message.senderID);
    return sender ? DataHelper::getDisplayName(sender->objectID, sender->objectTypeID, sender->name) : QString();
}

// The object actions of the side menu report back to the controller.
class ChatActionHost : public ObjectSwipeActionBloc {
public:
    // The bloc is held weakly: an action waits for the server and may report back after the bloc
    // has gone, when the calls below do nothing.
    explicit ChatActionHost(ChatBloc *bloc)
        : m_bloc(bloc)
    {}
    void showLoading() override
    {
        if (m_bloc) m_bloc->showLoading();
    }
    void stopLoading() override
    {
        if (m_bloc) m_bloc->stopLoading();
    }
    void objectChanged(ActionType action, const QList<ObjectModelPtr> &objects) override
    {
        if (m_bloc) m_bloc->objectChanged(action, {objects.begin(), objects.end()});
    }
    // A copy in a chat fills the clipboards only.
    bool showCopyPasteDialog() const override { return false; }

private:
    QPointer<ChatBloc> m_bloc;
};

// Deletes the widgets at once, not later, so old and new content do not stand in the layout
// together. A stretch has no widget, and deleting null has no effect.
QWidget *clearedBox(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    return nullptr;
}

} // namespace

ChatScreen::ChatScreen(ChatScreenArgs args, QWidget *parent)
    : ChatScreen(parent)
{
    open(args);
}

// Builds the fixed parts once, with the bars, typing row and scroll button hidden. The message
// list and the composer are left out here: ensureList makes the first when a conversation is
// known, rebuild the second when the plan asks for it.
ChatScreen::ChatScreen(QWidget *parent)
    : FramedScreen(parent)
    , m_bloc(own(std::make_unique<ChatBloc>()))
    , m_answers(std::make_unique<ChatBlocAnswerTarget>(m_bloc))
    , m_appBar(nullptr)
    , m_body(new QWidget)
    , m_area(new QVBoxLayout)
    , m_spinner(new LoadingView(30, 5, 0))
    , m_pinnedBar(new QWidget)
    , m_pinnedContent(new QVBoxLayout)
    , m_unpin(new QToolButton)
    , m_scrollDown(new FloatingRoundButton)
    , m_replyBar(new QWidget)
    , m_replyContent(new QVBoxLayout)
    , m_typingRow(new QWidget)
    , m_typingText(new QLabel)
{
    setObjectName(QStringLiteral("kxChatScreen"));
    FrameOptions options;
    options.showAppBar = false; // its own bar, over its body
    options.margin = QMargins();
    setFrameOptions(std::move(options));
    auto *screenColumn = new QVBoxLayout(this);
    screenColumn->setContentsMargins(0, 0, 0, 0);
    screenColumn->setSpacing(0);
    // Both made where they stay: moved in once built, all of it would be
    // styled again.
    m_appBar = new ChatAppBar(this);
    screenColumn->addWidget(m_appBar);
    m_body->setParent(this);
    screenColumn->addWidget(m_body, 1);

    m_body->setObjectName(QStringLiteral("kxChatBody"));
    m_body->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *spinnerRow = new QHBoxLayout;
    spinnerRow->setContentsMargins(8, 8, 8, 8);
    spinnerRow->addStretch(1);
    spinnerRow->addWidget(m_spinner);
    spinnerRow->addStretch(1);
    // The message area: pinned bar, list, reply bar.
    auto *area = new QWidget(m_body);
    area->setObjectName(QStringLiteral("kxChatArea"));
    area->setLayout(m_area);
    m_area->setContentsMargins(0, 0, 0, 0);
    m_area->setSpacing(0);
    column->addWidget(area, 1);
    // Over the top of the area, not above it: the list keeps its height
    // while a page loads, so its rows are laid out once.
    auto *spinnerBox = new QWidget(area);
    spinnerBox->setObjectName(QStringLiteral("kxChatSpinner"));
    // The box is in no layout and covers the top rows, so it lets clicks through and placeSpinner
    // sets its geometry. Other methods reach it as the parent of m_spinner.
    spinnerBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    spinnerBox->setLayout(spinnerRow);

    // Each bar in place before it is filled.
    m_pinnedBar->setParent(area);
    m_replyBar->setParent(area);
    m_typingRow->setParent(m_body);
    m_pinnedBar->setObjectName(QStringLiteral("kxChatPinnedBar"));
    m_pinnedBar->setAttribute(Qt::WA_StyledBackground);
    auto *pinnedRow = new QHBoxLayout(m_pinnedBar);
    pinnedRow->setContentsMargins(SizeConfig::gapMedium, SizeConfig::gapTiny, SizeConfig::gapTiny, SizeConfig::gapTiny);
    auto *pinnedScroll = new QScrollArea(m_pinnedBar);
    pinnedScroll->setObjectName(QStringLiteral("kxChatPinnedScroll"));
    pinnedScroll->setFrameShape(QFrame::NoFrame);
    pinnedScroll->setWidgetResizable(true);
    pinnedScroll->setMaximumHeight(kPinnedMaxHeight);
    pinnedScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *pinnedInner = new QWidget;
    pinnedInner->setObjectName(QStringLiteral("kxChatBarInner"));
    pinnedInner->setLayout(m_pinnedContent);
    m_pinnedContent->setContentsMargins(0, 0, 0, 0);
    m_pinnedContent->setSpacing(2);
    pinnedScroll->setWidget(pinnedInner);
    pinnedRow->addWidget(pinnedScroll, 1);
    m_unpin->setParent(m_pinnedBar);
    m_unpin->setObjectName(QStringLiteral("kxChatUnpin"));
    m_unpin->setAutoRaise(true);
    pinnedRow->addWidget(m_unpin, 0, Qt::AlignTop);
    // The cached message is preferred to the copy inside the conversation, which serves when the
    // cache has none. The conversation is read at the click, as the screen changes conversations.
    connect(m_unpin, &QToolButton::clicked, this, [this] {
        const auto &conversation = m_bloc->conversation();
        if (!conversation || !conversation->pinMessage) return;
        MessageModelPtr pinned = Registry::instance().messages().get(conversation->pinMessage->messageID);
        m_bloc->pinMessage(pinned ? *pinned : *conversation->pinMessage, false);
    });
    m_area->addWidget(m_pinnedBar);
    m_pinnedBar->hide();

    m_replyBar->setObjectName(QStringLiteral("kxChatReplyBar"));
    m_replyBar->setAttribute(Qt::WA_StyledBackground);
    auto *replyRow = new QHBoxLayout(m_replyBar);
    replyRow->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapTiny, SizeConfig::gapSmall);
    auto *quote = new QLabel(m_replyBar);
    quote->setObjectName(QStringLiteral("kxChatReplyQuote"));
    quote->setPixmap(IconFont::pixmap(Icons::format_quote, Qt::gray, SizeConfig::icon, devicePixelRatioF()));
    replyRow->addWidget(quote, 0, Qt::AlignTop);
    auto *replyScroll = new QScrollArea(m_replyBar);
    replyScroll->setObjectName(QStringLiteral("kxChatReplyScroll"));
    replyScroll->setFrameShape(QFrame::NoFrame);
    replyScroll->setWidgetResizable(true);
    replyScroll->setMinimumHeight(kReplyMinHeight);
    replyScroll->setMaximumHeight(kReplyMaxHeight);
    replyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *replyInner = new QWidget;
    replyInner->setObjectName(QStringLiteral("kxChatBarInner"));
    replyInner->setLayout(m_replyContent);
    m_replyContent->setContentsMargins(0, 0, 0, 0);
    m_replyContent->setSpacing(2);
    replyScroll->setWidget(replyInner);
    replyRow->addWidget(replyScroll, 1);
    auto *closeReply = new QToolButton(m_replyBar);
    closeReply->setObjectName(QStringLiteral("kxChatReplyClose"));
    closeReply->setAutoRaise(true);
    closeReply->setIcon(IconFont::icon(Icons::close, Qt::gray, SizeConfig::icon));
    replyRow->addWidget(closeReply, 0, Qt::AlignTop);
    connect(closeReply, &QToolButton::clicked, this, [this] { m_bloc->closeReplyMessage(); });
    m_area->addWidget(m_replyBar);
    m_replyBar->hide();

    m_typingRow->setObjectName(QStringLiteral("kxChatTyping"));
    auto *typingLayout = new QHBoxLayout(m_typingRow);
    typingLayout->setContentsMargins(SizeConfig::gapMedium, 0, SizeConfig::gapMedium, 0);
    m_typingText->setParent(m_typingRow);
    m_typingText->setObjectName(QStringLiteral("kxChatTypingText"));
    m_typingText->setTextFormat(Qt::PlainText);
    typingLayout->addWidget(m_typingText);
    typingLayout->addWidget(new JumpingDotsSpinner(m_typingRow));
    typingLayout->addStretch(1);
    column->addWidget(m_typingRow);
    m_typingRow->hide();

    m_scrollDown->setParent(area);
    m_scrollDown->setObjectName(QStringLiteral("kxChatScrollDown"));
    m_scrollDown->setIcon(IconFont::icon(Icons::expand_more, AppTheme::primary, SizeConfig::icon));
    m_scrollDown->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    m_scrollDown->setFixedSize(SizeConfig::iconLarge * 3 / 4, SizeConfig::iconLarge * 3 / 4);
    m_scrollDown->hide();
    connect(m_scrollDown, &QToolButton::clicked, this, [this] {
        if (!m_list) return;
        // Far up, the newest rows were let go: the newest page again.
        if (!m_model->holdsNewest())
            spawn(this, m_model->open());
        else
            m_list->scrollToBottom();
    });
    // The scroll button and the spinner box float over the area outside its layout, so eventFilter
    // has to place them again at each resize.
    area->installEventFilter(this);

    connect(m_appBar, &ChatAppBar::backPressed, this, [this] { back(); });
    connect(m_appBar, &ChatAppBar::menuPressed, this, [this] {
        if (WindowFrame *f = frame()) f->openEndDrawer();
    });
    connect(m_appBar, &ChatAppBar::callPressed, this, [this] { call(); });
    connect(m_appBar, &ChatAppBar::addMemberPressed, this, [this] { spawn(this, addMembers()); });
    connect(m_appBar, &ChatAppBar::subscribePressed, this, [this](int on) { spawn(this, subscribe(on)); });
    connect(m_appBar, &ChatAppBar::titlePressed, this, [this] {
        const auto &conversation = m_bloc->conversation();
        Navigator *navigator = Registry::instance().navigatorOf(this);
        if (!conversation || !navigator) return;
        spawn(navigator, Routes::open(navigator, Routes::chatViewDetailRoute(conversation->id)));
    });

    retranslate();
    applyTheme();
    // One message stored goes into its row; the Changed after it then reads nothing again.
    connect(m_bloc, &ChatBloc::messageStored, this, [this](const MessageModelPtr &message) {
        // Skipped while the model has no rows or shows another conversation than the bloc;
        // m_rowsCurrent then stays unset and the next rebuild refreshes the model in full.
        if (!m_model || m_model->rowCount() == 0 || m_model->conversationId() != m_bloc->conversationID()) return;
        m_model->upsert(message);
        m_rowsCurrent = true;
    });
    // The event itself is ignored, since rebuild reads the bloc's last event and whole state.
    watch(m_bloc->chatStream(), [this](const ChatEvent &) { rebuild(); });
}

ChatScreen::~ChatScreen()
{
    // The paste controller was given plain pointers to targets this screen owns, so they are taken
    // off its list before they are destroyed.
    for (const auto &paste : m_pastes) PasteController::instance().removeListener(paste.second.get());
    if (m_selectDialog) closeDialog(m_selectDialog);
    // Read before the watches are released and the bloc is disposed, so that the name can be put
    // back or judged below whatever those steps do to it.
    const QString before = Data::currentConversation();
    for (const auto &watched : m_watches) ConversationWatch::instance().release(watched.second);
    m_bloc->dispose();
    if (currentOwner() == this) {
        currentOwner() = nullptr;
        // Cleared when the name now, or the one before the teardown, is the one this screen had
        // set.
        if (Data::currentConversation() == m_currentSet || before == m_currentSet) Data::currentConversation().clear();
    } else {
        // Another chat page named its conversation: it stays named.
        Data::currentConversation() = before;
    }
}

// The name, the note of what this screen wrote and the ownership are set together; park and the
// destructor compare them before they clear the name.
void ChatScreen::takeCurrentConversation(const QString &id)
{
    Data::currentConversation() = id;
    m_currentSet = id;
    currentOwner() = this;
}

namespace {

// What tells two openings apart: the conversation, else the person.
QString keyOf(const ChatScreenArgs &args)
{
    // A conversation "c7" gives "c7", a person "u3" without a conversation gives "to:u3", and
    // neither gives "". The prefix keeps a person's id from being taken for a conversation's.
    if (args.conversationID && !args.conversationID->isEmpty()) return *args.conversationID;
    return args.receiverID ? QStringLiteral("to:") + *args.receiverID : QString();
}

} // namespace

// Called with each route that shows this screen, so several routes may share it. Each gets its own
// paste target and, if needed, its own watch.
void ChatScreen::routeShown(const RoutePtr &route)
{
    // Set before open and watchShown, because a watch is filed under m_route.
    m_route = route.get();
    const bool known = std::any_of(m_pastes.begin(), m_pastes.end(),
                                   [&route](const auto &paste) { return paste.first == route.get(); });
    if (!known) {
        m_pastes.emplace_back(route.get(), std::make_unique<ChatPasteTarget>(m_bloc, this));
        PasteController::instance().addListener(m_pastes.back().second.get());
    }
    open(Routes::chatArgs(route->arguments()));
    // open returns early when the conversation is already shown, so a second route to it gets its
    // watch here. For a newly opened one, start asks again after the load.
    watchShown();
    // The side menu stands beside a wide window: the menu button would open nothing.
    if (WindowFrame *f = frame()) {
        m_appBar->setSideMenuStanding(f->sideMenuLayout());
        // The connection is unique because this method runs for each route shown. Qt can recognise
        // a repeat only between member functions, so a lambda would not do here.
        connect(f, &WindowFrame::sideMenuLayoutChanged, m_appBar, &ChatAppBar::setSideMenuStanding,
                Qt::UniqueConnection);
    }
}

// Undoes what routeShown did for this route. While other routes remain the conversation stays
// open; with the last one the screen is parked, not destroyed.
void ChatScreen::routeClosed(const RoutePtr &route, bool last)
{
    releaseWatch(route.get());
    for (auto it = m_pastes.begin(); it != m_pastes.end(); ++it) {
        if (it->first != route.get()) continue;
        PasteController::instance().removeListener(it->second.get());
        m_pastes.erase(it);
        break;
    }
    if (m_route == route.get()) m_route = nullptr;
    if (last) park();
}

void ChatScreen::open(const ChatScreenArgs &args)
{
    // The same conversation again (another route of it, or back from a page
    // above it): it stays as it is.
    if (!m_parked && keyOf(args) == keyOf(m_args) && !args.startMessageID) return;
    // Has to come before the fields change and start runs, while the bloc and the list still hold
    // the old conversation. A parked screen has done this in park.
    if (!m_parked) keepShown();
    closeOverlays();
    // Each opening gets a number. If opening 4 is still loading when another conversation is
    // opened as 5, the first start finds 4 != 5 after its wait and ends without touching the
    // screen.
    const quint64 opening = ++m_opening;
    m_parked = false;
    m_rowsCurrent = false;
    m_args = args;
    m_receiverID = args.receiverID;
    m_restore.reset();
    // With these emptied, showPinned and showReply build their content anew for the next
    // conversation.
    m_pinnedShown.clear();
    m_replyShown.clear();
    m_pinnedBar->hide();
    m_replyBar->hide();
    m_typingRow->hide();
    m_scrollDown->hide();
    // The composer is told before start is spawned, thus before this opening asks the bloc to load
    // anything else.
    if (auto *composer = qobject_cast<MessageComposer *>(m_composer)) composer->leaveConversation();
    ObjectModelPtr person;
    if (m_receiverID && !m_receiverID->isEmpty()) {
        // The side menu shows the person's QR code.
        person = Registry::instance().objects().get(*m_receiverID);
        // A person not yet cached gets an empty object with just the id and the user type, which
        // is enough for the frame to start with.
        if (!person) {
            person = ObjectModel::empty(*m_receiverID);
            person->objectTypeID = ObjectTypes::User;
        }
    }
    // Without a receiver this passes null, so the previous person does not stay in the side menu.
    // For a template, rebuild sets the object later.
    setFrameObject(person);
    // Named before the load, so the name already holds while the bloc works. When just a person is
    // given, the id is not known until start has waited for the bloc.
    if (args.conversationID && !args.conversationID->isEmpty()) takeCurrentConversation(*args.conversationID);
    spawn(this, start(args, opening));
    // What the system shows of this conversation has been seen now.
    LocalNotification::instance().clearNotification(args.conversationID.value_or(QString()));
}

// Lets go of the conversation but keeps the widgets for the next open. A second call does nothing.
void ChatScreen::park()
{
    if (m_parked) return;
    keepShown();
    closeOverlays();
    // Makes a start that is still waiting give up once it resumes.
    ++m_opening;
    m_parked = true;
    // With the arguments cleared and m_parked set, opening the same conversation again counts as a
    // new opening.
    m_args = {};
    while (!m_watches.empty()) releaseWatch(m_watches.back().first);
    // Comes after keepShown, which reads the conversation id and the answered message from the
    // bloc.
    m_bloc->leave();
    // Another chat screen may have named its own conversation meanwhile; the name is cleared only
    // if it is still this screen's.
    if (currentOwner() == this && Data::currentConversation() == m_currentSet) Data::currentConversation().clear();
}

void ChatScreen::closeOverlays()
{
    if (m_panes) m_panes->close();
    if (m_selectDialog) closeDialog(m_selectDialog);
    if (m_reactions) m_reactions->close();
}

void ChatScreen::watchShown()
{
    // Each route on a conversation the user has not joined holds a watch.
    const auto &conversation = m_bloc->conversation();
    // The id check skips a conversation object that is not, or not yet, the one the bloc is on.
    if (m_parked || !conversation || conversation->isJoined() || conversation->id != m_bloc->conversationID()) return;
    // One watch per route at most. Two routes on the same conversation acquire it twice and
    // release it twice, each at its own close.
    for (const auto &watched : m_watches)
        if (watched.first == m_route) return;
    m_watches.emplace_back(m_route, conversation->id);
    ConversationWatch::instance().acquire(conversation->id);
}

void ChatScreen::releaseWatch(const Route *route)
{
    for (auto it = m_watches.begin(); it != m_watches.end(); ++it) {
        if (it->first != route) continue;
        // Copied first, as erasing the entry destroys its string. A route without a watch falls
        // through the loop with no effect.
        const QString id = it->second;
        m_watches.erase(it);
        ConversationWatch::instance().release(id);
        return;
    }
}

// Notes the answered message and the reading position of the conversation being left, filed under
// its id, for start to pick up on the next visit. An empty id keeps nothing.
void ChatScreen::keepShown()
{
    const QString id = m_bloc->conversationID();
    if (id.isEmpty()) return;
    Kept kept;
    kept.reply = m_bloc->replyMessage();
    if (m_list && m_model->conversationId() == id && m_model->rowCount() > 0) {
        const QScrollBar *bar = m_list->verticalScrollBar();
        // The end of the scroll bar is the newest message only if the model holds the newest rows;
        // far up in the history it is merely the end of what is loaded.
        const bool atBottom = bar->value() >= bar->maximum() - SizeConfig::gapTiny && m_model->holdsNewest();
        // No anchor is kept at the bottom, so the conversation opens at its newest message next
        // time.
        const QModelIndex top = atBottom ? QModelIndex() : m_list->indexAt(QPoint(0, 0));
        if (top.isValid()) {
            kept.anchor = top.data(MessageListModel::IdentityRole).toString();
            // The top row is usually cut off: scrolled 12 pixels past its upper edge, the offset
            // is -12.
            kept.offset = m_list->visualRect(top).top();
        }
    }
    // With nothing to keep, the entry of an earlier visit is removed, or its old position would
    // come back.
    if (kept.reply || !kept.anchor.isEmpty())
        m_kept.insert(id, kept);
    else
        m_kept.remove(id);
}

// Takes the arguments by value, since the caller's may be gone when the coroutine resumes.
QCoro::Task<> ChatScreen::start(ChatScreenArgs args, quint64 opening)
{
    QPointer<ChatScreen> self(this);
    ChatBloc *bloc = m_bloc;
    const std::optional<QString> receiver = args.receiverID;
    const std::optional<QString> conversation = args.conversationID;
    const std::optional<QString> startMessage = args.startMessageID;
    co_await bloc->initialize(receiver, conversation, false, startMessage);
    // After the wait the screen may have been destroyed, or have moved on to another opening or
    // been parked; both raise m_opening.
    if (!self || opening != m_opening) co_return;
    if (const auto &c = m_bloc->conversation()) {
        // If another chat screen has named its conversation during the wait, its name is left
        // alone, unless this screen has not named one yet.
        if (currentOwner() == this || m_currentSet.isEmpty()) takeCurrentConversation(c->id);
        watchShown();
        // What it was left with: its answered message and where it was read.
        const auto kept = m_kept.constFind(c->id);
        if (kept != m_kept.cend()) {
            // A message asked for by the opening wins over the kept position. The kept reply is
            // reopened either way.
            if (!startMessage && !kept->anchor.isEmpty()) m_restore = *kept;
            if (kept->reply) m_bloc->openReplyMessage(kept->reply);
        }
    }
    // Runs even if no conversation was found, so that the plan and the bars show that state.
    rebuild();
}

// Makes the list on first need and keeps it for the screen's life; for a later conversation it
// only switches the model. An empty id leaves things as they are.
void ChatScreen::ensureList(const QString &conversationId)
{
    if (conversationId.isEmpty()) return;
    if (m_list) {
        if (m_model->conversationId() != conversationId) m_model->setConversation(conversationId);
        return;
    }
    m_model = new MessageListModel(conversationId, this);
    // Made in the area it stays in: a list moved is styled and laid out again.
    m_list = new ChatMessageList(m_model, m_area->parentWidget());
    m_list->setContentsMargins(8, 0, 8, 0);
    m_list->rowDelegate()->hosted()->setAnswerTarget(m_answers.get());
    // Index 1 puts it between the pinned bar, which is 0, and the reply bar. The stretch gives it
    // the height the bars leave.
    m_area->insertWidget(1, m_list, 1);
    // Mouse events of an item view arrive at its viewport, not at the view. eventFilter counts on
    // m_panes once m_list is set, so the two are made in the same call.
    m_list->viewport()->installEventFilter(this);
    m_panes = new ChatRowPanes(m_list, m_bloc, ChatRowPanes::Rows::Chat);
    // The account's switches decide the rows' long press and Pin.
    connect(&Data::instance(), &Data::settingsChanged, this, [this] {
        applyRowContext();
        m_list->viewport()->update();
    });
    m_reactions = new ChatReactions(m_list, m_bloc);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScrolled(); });
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { onScrolled(); });
    connect(m_list, &ChatMessageList::settled, this, &ChatScreen::onScrolled);
    // Rows are named by identity, not by number, because a number changes as messages come in. The
    // message is looked up when the request arrives.
    connect(m_list, &ChatMessageList::resendRequested, this, [this](const QString &identity) {
        const int row = m_model->rowOf(identity);
        if (MessageModelPtr message = m_model->message(row)) spawn(this, m_bloc->resendMessageError(message));
    });
    // The list was added to the area after the button and would otherwise cover it.
    m_scrollDown->raise();
}

// Sets every part from the bloc's present state, so it may run at any time and more than once.
// Parts that are costly to build compare with what they last showed.
void ChatScreen::rebuild()
{
    const std::optional<ChatEvent> event = m_bloc->lastEvent();
    const auto conversation = m_bloc->conversation();
    const auto object = m_bloc->object();
    // Shown until the first event has come, and again whenever the last event is Loading.
    m_spinner->parentWidget()->setVisible(!event || *event == ChatEvent::Loading);
    placeSpinner();
    m_plan = ChatBodyPlan::of(conversation.get(), event.has_value());
    m_appBar->setChat(conversation, object);
    // A chat template is its own frame object (opened for a person, the
    // person is, from the start).
    if (conversation && conversation->isTemplate()) {
        // The frame object is set only when it differs, since this runs at each event.
        const auto &shown = frameOptions().object;
        if (!shown || shown->objectID != conversation->id) setFrameObject(templateFrameObject(*conversation));
    }

    if (conversation) ensureList(conversation->id);
    if (m_list) {
        applyRowContext();
        m_list->setVisible(m_plan.showsList());
        // The flag counts for one rebuild: after messageStored has put a message into its row, the
        // next event skips the refresh, and the one after it refreshes as usual.
        if (!std::exchange(m_rowsCurrent, false)) m_model->refresh();
        m_list->viewport()->update();
    }
    if (m_plan.showsPinned())
        showPinned(conversation);
    else
        m_pinnedBar->hide();
    if (m_plan.showsReplyAndTyping())
        showReply();
    else
        m_replyBar->hide();
    const QString typing = m_bloc->typingText();
    m_typingText->setText(typing);
    m_typingRow->setVisible(m_plan.showsReplyAndTyping() && !typing.isEmpty());
    // Made once, when a plan first asks for it, and from then on shown or hidden. It keeps its
    // place at the end of the body's layout, below the typing row.
    if (m_plan.composer && !m_composer) {
        MessageComposer *composer = createChatComposer(*m_bloc, m_body);
        // What the user just sent is at the bottom: show it.
        connect(composer, &MessageComposer::sent, this, [this] {
            if (m_list) m_list->scrollToBottom();
        });
        m_composer = composer;
        m_body->layout()->addWidget(m_composer);
        // Drops are accepted from the moment a composer exists to take the files.
        setAcceptDrops(true);
    }
    if (m_composer) m_composer->setVisible(m_plan.composer);
    showNavigationItems();
    onScrolled();
    // Last, because it looks for the anchor among the rows refreshed above.
    restoreScroll();
}

void ChatScreen::applyRowContext()
{
    if (!m_list) return;
    // The context is copied, changed and set as a whole, so the fields not named here keep their
    // values. Without settings both switches are off.
    ChatRowContext context = m_list->rowDelegate()->context();
    context.conversation = m_bloc->conversation();
    context.hasObject = bool(m_bloc->object());
    const auto settings = Data::userSettings();
    context.longPressMenu = settings && settings->accountFunctions.longPressMenu;
    context.objectPin = settings && settings->accountFunctions.objectPin;
    m_list->rowDelegate()->setContext(context);
}

// Tried at each rebuild as long as a position is pending, since the anchor's row may arrive with a
// later page.
void ChatScreen::restoreScroll()
{
    if (!m_restore || !m_list) return;
    const int row = m_model->rowOf(m_restore->anchor);
    // While the last event is Loading the position stays pending; after any other event it is
    // given up, so a late row cannot pull the view away.
    if (row < 0) {
        // Not among the rows once the conversation's page came: it stays at its newest.
        if (m_bloc->lastEvent() != ChatEvent::Loading) m_restore.reset();
        return;
    }
    // Copied before the reset, which destroys the original; the timer below needs it later.
    const Kept kept = *m_restore;
    m_restore.reset();
    // After the list's own move to the newest rows, which a new page queues.
    QTimer::singleShot(0, m_list, [this, kept] {
        // The row number is looked up again, because rows may have changed before the timer fires.
        const int at = m_model->rowOf(kept.anchor);
        if (at < 0) return;
        // Lays the rows out now, so that visualRect below measures their final places.
        m_list->doItemsLayout();
        const QModelIndex index = m_model->index(at);
        m_list->scrollTo(index, QAbstractItemView::PositionAtTop);
        QScrollBar *bar = m_list->verticalScrollBar();
        // Shifts the view from the row's top edge to the kept offset. With the bar at 500, the row
        // at 0 and an offset of -12, the value becomes 512 and 12 pixels of the row are hidden
        // again. setValue keeps the result within the bar's range.
        bar->setValue(bar->value() + m_list->visualRect(index).top() - kept.offset);
    });
}

void ChatScreen::showPinned(const std::shared_ptr<ConversationModel> &conversation)
{
    MessageModelPtr pinned = conversation ? conversation->pinMessage : nullptr;
    if (!pinned || pinned->messageID.isEmpty()) {
        m_pinnedBar->hide();
        return;
    }
    // The cached copy shows edits.
    if (MessageModelPtr cached = Registry::instance().messages().get(pinned->messageID)) pinned = cached;
    // Identity and raw data together tell whether the content must be made anew: an edit changes
    // the data, another message the identity. Other events leave the widgets alone.
    const QString shown = messageIdentity(*pinned) + QString::fromStdString(pinned->raw.dump());
    if (shown != m_pinnedShown) {
        m_pinnedShown = shown;
        clearedBox(m_pinnedContent);
        auto *name = new QLabel(senderName(*pinned));
        name->setObjectName(QStringLiteral("kxChatPinnedSender"));
        name->setTextFormat(Qt::PlainText);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        m_pinnedContent->addWidget(name);
        m_pinnedContent->addWidget(new MessageBody(pinned, m_answers.get(), Qt::black, false));
    }
    // Asked at each call, outside the comparison above, because it depends on the conversation as
    // well as on the message.
    m_unpin->setVisible(mayUnpin(*conversation, *pinned, chatUserId()));
    m_pinnedBar->show();
}

// Works as showPinned does, with the bloc's answered message as its source and m_replyShown as its
// memory.
void ChatScreen::showReply()
{
    const MessageModelPtr &reply = m_bloc->replyMessage();
    if (!reply) {
        m_replyBar->hide();
        return;
    }
    const QString shown = messageIdentity(*reply) + QString::fromStdString(reply->raw.dump());
    if (shown != m_replyShown) {
        m_replyShown = shown;
        clearedBox(m_replyContent);
        auto *name = new QLabel(senderName(*reply));
        name->setObjectName(QStringLiteral("kxChatReplySender"));
        name->setTextFormat(Qt::PlainText);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        m_replyContent->addWidget(name);
        m_replyContent->addWidget(new MessageBody(reply, m_answers.get(), Qt::black, true));
        // Keeps a short message at the top of the bar, which has a minimum height. clearedBox
        // removes the stretch along with the rest.
        m_replyContent->addStretch(1);
    }
    m_replyBar->show();
}

void ChatScreen::showNavigationItems()
{
    const auto &object = m_bloc->object();
    NavigationItems items;
    // Without an object or a conversation the list stays empty, which also clears the entries of
    // the conversation before.
    if (object && m_bloc->conversation()) items = objectActionItems(*object);
    QStringList names;
    // Route and tag make up an entry's identity; its count is left out, so a new count alone does
    // not rebuild the menu.
    for (const NavigationItem &item : std::as_const(items)) names << item.route + item.tagId;
    if (names == m_menuShown) {
        // The same entries: only a count may have changed.
        for (const NavigationItem &item : std::as_const(items)) setNavigationBadge(item.route, item.badgeCount);
        return;
    }
    m_menuShown = names;
    setNavigationItems(items);
}

void ChatScreen::navigationItemTapped(const QString &route)
{
    // Routes that stand for no object action are ignored.
    if (const std::optional<ActionType> action = objectActionOfRoute(route)) runAction(*action);
}

// Called for moves of the scroll bar, changes of its range, settled layouts and rebuilds alike, so
// it works out the button's state afresh each time.
void ChatScreen::onScrolled()
{
    // A move on the way of a layout: the list says where it settled.
    if (!m_list || m_list->layingOut()) return;
    const QScrollBar *bar = m_list->verticalScrollBar();
    // 0 is the newest message: away from the bottom the button shows.
    const bool away =
        m_list->isVisible() && (bar->value() < bar->maximum() - SizeConfig::gapTiny || !m_model->holdsNewest());
    // Acts only when the state flips. The reserve changes the room the rows have, and a changed
    // range calls this method again; the comparison ends that round.
    if (away != m_scrollDown->isVisible()) {
        m_scrollDown->setVisible(away);
        // The button sits in a strip of its own under the rows: it covers no bubble.
        m_list->setBottomReserve(away ? m_scrollDown->height() + 2 * SizeConfig::gapTiny : 0);
    }
    placeScrollDown();
}

// The button and the list are both children of the area, so the list's geometry can be used for
// the button as it is.
void ChatScreen::placeScrollDown()
{
    if (!m_list) return;
    const QRect list = m_list->geometry();
    m_scrollDown->move(list.right() - m_scrollDown->width() - SizeConfig::gapLarge,
                       list.bottom() - m_scrollDown->height() - SizeConfig::gapTiny);
    m_scrollDown->raise();
}

void ChatScreen::placeSpinner()
{
    QWidget *box = m_spinner->parentWidget();
    // isHidden tells whether the box itself was hidden, whatever its parents' state, so a box in a
    // screen not shown yet is placed too.
    if (box->isHidden()) return;
    // At the top of the rows, below a pinned message.
    const int top = m_pinnedBar->isVisibleTo(box->parentWidget()) ? m_pinnedBar->geometry().bottom() + 1 : 0;
    box->setGeometry(0, top, box->parentWidget()->width(), box->sizeHint().height());
    // The list is made later than the box and would otherwise lie over it.
    box->raise();
}

bool ChatScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (m_list && watched == m_list->viewport()) {
        // Shared by all chat screens, which is enough for one pointer pressing at a time. The
        // QPointer turns null when its timer is deleted, so the repeated deletes below have no
        // effect on a press already ended.
        static QPoint pressedAt;
        static QPointer<QTimer> press;
        // A sideways drag shows the row's actions and is no long press.
        if (m_panes->takeDrag(event)) {
            delete press;
            return true;
        }
        switch (event->type()) {
        case QEvent::ContextMenu: {
            auto *menu = static_cast<QContextMenuEvent *>(event);
            const QModelIndex index = m_list->indexAt(menu->pos());
            // A right click beside the rows is left to the default handling at the end.
            if (!index.isValid()) break;
            // With the account's long-press menu a right click is a long press,
            // else it lists the row's actions.
            if (hasLongPress(index))
                openSelection(index.data(MessageListModel::IdentityRole).toString());
            else
                m_panes->showMenu(index, menu->globalPos());
            return true;
        }
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton) break;
            pressedAt = mouse->position().toPoint();
            const QModelIndex index = m_list->indexAt(pressedAt);
            // A press that was never released leaves its timer behind; it goes before a new one
            // starts.
            delete press;
            if (!index.isValid() || !hasLongPress(index)) break;
            press = new QTimer(this);
            press->setSingleShot(true);
            // The lambda carries the identity, not the index, since rows may shift during the 600
            // ms before the timer fires.
            const QString identity = index.data(MessageListModel::IdentityRole).toString();
            connect(press, &QTimer::timeout, this, [this, identity] { openSelection(identity); });
            press->start(kChatLongPressMs);
            break;
        }
        case QEvent::MouseMove:
            // A small tremble is allowed: from (100, 100) to (104, 104) is 8 and the press goes
            // on, to (105, 104) is 9 and it ends.
            if (press
                && (static_cast<QMouseEvent *>(event)->position().toPoint() - pressedAt).manhattanLength()
                       > kChatPressSlop)
                delete press;
            break;
        case QEvent::MouseButtonRelease: delete press; break;
        default: break;
        }
    }
    if (event->type() == QEvent::Resize && watched == m_area->parentWidget()) {
        placeScrollDown();
        placeSpinner();
    }
    // Presses, moves and releases are watched without being consumed, so the list still gets them
    // for its own clicks.
    return Screen::eventFilter(watched, event);
}

// Asks the delegate's plan for the row, at the width the row really has, so the answer follows the
// context set in applyRowContext.
bool ChatScreen::hasLongPress(const QModelIndex &index) const
{
    return m_list && index.isValid()
           && m_list->rowDelegate()->planAt(index, m_list->visualRect(index).width()).longPress;
}

void ChatScreen::openSelection(const QString &identity)
{
    // One selection at a time: the dialog is given m_selectDialog to announce itself in, and
    // closeOverlays closes it through that pointer.
    if (m_selectDialog || !m_model) return;
    const int row = m_model->rowOf(identity);
    const MessageModelPtr message = m_model->message(row);
    // Deleted messages, notices and the rows of an account without the
    // long-press menu open no selection.
    if (!message || !isSelectableRow(*message) || !hasLongPress(m_model->index(row))) return;
    spawn(this, MessageSelectDialog::open(*m_bloc, m_model, message, this, &m_selectDialog));
}

void ChatScreen::back()
{
    // Takes the keyboard focus away before leaving, but only if it is inside this screen.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    Navigator *navigator = Registry::instance().navigatorOf(this);
    const NavigatorHistory &history = NavigatorHistory::instance();
    // Going back needs both an earlier entry in the history and a route that can be popped. With
    // "/home" before the chat it pops; with "/signin" before it, "/home" is pushed instead, so the
    // user does not land on the sign-in page.
    if (navigator && history.routes().size() >= 2 && navigator->canPop()) {
        const QString previous = history.previousRouteName();
        if (previous == QLatin1String("/") || previous == QLatin1String("/signin")
            || previous == QLatin1String("/signup"))
            pushNamed(QStringLiteral("/home"));
        else
            navigator->pop();
        return;
    }
    // With nothing to go back to, the chat is replaced by home, so it does not stay underneath.
    replaceWithNamed(QStringLiteral("/home"));
}

void ChatScreen::runAction(ActionType action)
{
    if (!m_bloc->object() || !m_bloc->conversation()) return;
    // Editing opens the conversation's own page at once; the other actions go through the
    // coroutine.
    if (action == ActionType::Edit) {
        ChatHelper::openConversationViewScreen(this, m_bloc->conversation());
        return;
    }
    spawn(this, runObjectAction(action));
}

QCoro::Task<> ChatScreen::runObjectAction(ActionType action)
{
    QPointer<ChatScreen> self(this);
    // Object and conversation are held from here on: the question and the action below wait, and
    // the screen may show another conversation by then.
    ObjectModelPtr object = m_bloc->object();
    const auto conversation = m_bloc->conversation();
    if (!object || !conversation) co_return;
    if (action == ActionType::Delete) {
        const QString title = QStringLiteral("Delete");
        const QString text = QStringLiteral("Are you sure you want to delete this item?");
        const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(this, title, text);
        // A dialog closed without an answer counts as no.
        if (!self || !yes.value_or(false)) co_return;
    }
    auto host = std::make_shared<ChatActionHost>(m_bloc);
    QList<ObjectModelPtr> objects{object};
    co_await host->swipeAction(this, action, objects, object);
    // The rest tidies up after a deletion; every other action ends here.
    if (!self || action != ActionType::Delete) co_return;
    const QString list = object->isChatTemplate() ? QStringLiteral("TEMPLATE_LIST") : QStringLiteral("CHAT_LIST");
    ObjectModelList removed{object};
    // First the object leaves the cached list, then the bus tells the pages showing that list, and
    // the chat closes last. The other order would let them read the list with the object still in
    // it.
    co_await Registry::instance().objects().removeObjectInObjectList(removed, list);
    if (!self) co_return;
    Registry::instance().bus().notifyListChanged(list);
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (navigator && navigator->canPop()) navigator->pop();
}

QCoro::Task<> ChatScreen::addMembers()
{
    QPointer<ChatScreen> self(this);
    // Taken before the picker opens, so the people go into the conversation it was opened for,
    // even if the screen has moved on.
    const auto conversation = m_bloc->conversation();
    if (!conversation) co_return;
    const QStringList ids = co_await pickNewMembers(this, conversation, ShareOpener::ChatAddMember);
    if (!self || ids.isEmpty()) co_return;
    // Lives in the coroutine's frame, and so stays valid until the awaited call has ended.
    ChatActionHost invite(m_bloc);
    co_await invite.addMemberToChat(conversation->id, ids);
}

QCoro::Task<> ChatScreen::subscribe(int on)
{
    QPointer<ChatScreen> self(this);
    const ObjectModelPtr object = m_bloc->object();
    if (!object || !m_bloc->conversation()) co_return;
    // Only leaving asks for a confirmation; subscribing goes straight to the server.
    if (on == 0) {
        const QString title = KxLocalization::trans(this, QStringLiteral("Unsubscribe channel"));
        const QString text = KxLocalization::trans(this, QStringLiteral("Confirm leave"));
        const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(this, title, text);
        if (!self || !yes.value_or(false)) co_return;
    }
    ChatActionHost host(m_bloc);
    const bool done = co_await host.doSubscribe(object->objectID, on);
    if (!self || !done) co_return;
    // Written only after the server call has succeeded; the rebuild for 1 hands the changed object
    // to the bar, so its toggle follows.
    object->subscribe = on;
    if (on == 1) {
        rebuild();
        co_return;
    }
    // After leaving a channel the page closes, if the navigator has one to return to.
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (navigator && navigator->canPop()) navigator->pop();
}

void ChatScreen::call()
{
    const auto &conversation = m_bloc->conversation();
    const QString id = conversation ? conversation->id : QString();
    // Without a conversation both ids are empty, and the request is still passed on to the call
    // provider.
    const QString joiner = conversation ? callee(*conversation, chatUserId()) : QString();
    CallProvider::instance().makeCallRequest(id, joiner);
}

void ChatScreen::applyTheme()
{
    m_unpin->setIcon(IconFont::icon(MdiIcons::pin_off_outline, Qt::black, SizeConfig::icon));
    QPalette pal = m_body->palette();
    pal.setColor(QPalette::Window, AppTheme::chatScreenBackground);
    m_body->setPalette(pal);
}

void ChatScreen::retranslate() {}

void ChatScreen::dragEnterEvent(QDragEnterEvent *event)
{
    // Files are welcome only while a composer is visible. Unless this event is accepted, Qt sends
    // no drop.
    if (qobject_cast<MessageComposer *>(m_composer) && m_composer->isVisible() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ChatScreen::dropEvent(QDropEvent *event)
{
    // Checked again at the drop, as an event during the drag may have hidden the composer.
    auto *composer = qobject_cast<MessageComposer *>(m_composer);
    if (!composer || !composer->isVisible() || !event->mimeData()->hasUrls()) return;
    composer->addDroppedFiles(event->mimeData()->urls());
    event->acceptProposedAction();
}

} // namespace kx
