/*
 * Shows the stored form templates as a scrolling list whose rows can be opened, edited, shared,
 * copied or deleted. start() finds the conversation that holds them, asking the server when its id
 * is unknown, and sets up a ChatBloc on it. Chat events, stored messages, a new filter text and a
 * deletion then all lead to rebuild(), which reads the messages again and recreates the rows. The
 * conversation id is kept in Data, outside the screen, where CreateFormScreen reads it too. Rows
 * carry their position in m_messages, so rows and messages must be replaced together.
 */
#include "views/screens/templates/form_templates.h"

#include "blocs/chat/chat_bloc.h"
#include "blocs/chat/chat_client_events.h"
#include "blocs/object/share_destination_data.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/debounce_timer.h"
#include "helpers/string_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "platform/view_sheets.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "spawn.h"
#include "views/screens/templates/form_template_screens.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/message/message_kinds.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/others/refresh_loading.h"
#include "views/widgets/slidable/slide_me.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kx {

namespace {

constexpr double kFormTemplateAvatar = 24;
constexpr int kFormTemplateScrollToEndMs = 1000;

enum FormTemplateAction { FormEdit, FormShare, FormCopy, FormDelete };

SlideAction formTemplateSlide(const IconData &icon)
{
    SlideAction action;
    action.icon = icon;
    action.closeOnTap = true;
    return action;
}

} // namespace

// A FormName that is missing or not a string, such as the number 5, gives way to the message's
// body. An empty string still counts as a name and is returned as it is.
QString formTemplateName(const MessageModel &message)
{
    const auto it = message.raw.find("FormName");
    if (it != message.raw.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
    return message.body;
}

QList<MessageModelPtr> formTemplateRows(const std::vector<MessageModelPtr> &messages, const QString &filter)
{
    QList<MessageModelPtr> rows;
    // Both sides are lowercased, so "INV" finds "Invoice 2". An empty filter keeps all names, and
    // the order of the messages is left alone.
    const QString needle = filter.toLower();
    for (const MessageModelPtr &m : messages) {
        // Null entries are dropped here, which lets rebuild() and row() use the pointers without
        // testing them.
        if (!m) continue;
        // The notice that the conversation was created lies among the messages but is no template.
        if (m->bodyTypeID.compare(QString(ContentKinds::TypeNoticeConversationCreated), Qt::CaseInsensitive) == 0)
            continue;
        if (!needle.isEmpty() && !formTemplateName(*m).toLower().contains(needle)) continue;
        rows << m;
    }
    return rows;
}

FormTemplates::FormTemplates(QWidget *parent)
    : Screen(parent)
    , m_chat(std::make_unique<ChatBloc>())
    , m_debounce(new DebounceTimer(1, this))
    , m_scroll(new QScrollArea(this))
    , m_listBox(new QWidget)
    , m_list(new QVBoxLayout(m_listBox))
    , m_empty(new QLabel(this))
    , m_toEnd(new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this))
{
    setObjectName(QStringLiteral("kxFormTemplates"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setObjectName(QStringLiteral("kxFormTemplateList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    // This stretch keeps a short list at the top. It must stay the last item: rebuild() inserts
    // rows before it and leaves exactly one item when clearing.
    m_list->addStretch(1);
    m_scroll->setWidget(m_listBox);
    bodyLayout->addWidget(m_scroll, 1);
    m_empty->setObjectName(QStringLiteral("kxListEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setText(KxLocalization::trans(this, QStringLiteral("No data")));
    bodyLayout->addWidget(m_empty, 1);
    m_empty->hide();
    m_refresh = new RefreshLoading(body, false, Qt::AlignTop | Qt::AlignHCenter, this);
    m_refresh->setScrollArea(m_scroll);
    m_refresh->setRefreshable(true);
    layout->addWidget(m_refresh, 1);
    connect(m_refresh, &RefreshLoading::refreshRequested, this, &FormTemplates::refresh);

    m_toEnd->setDuration(kFormTemplateScrollToEndMs);
    // Rows laid out while it runs move the end further down.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (m_toEnd->state() == QAbstractAnimation::Running) m_toEnd->setEndValue(maximum);
    });

    // More older templates once the list is scrolled exactly to its end.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // A list that fits its viewport has value and maximum both 0, and value > 0 keeps that
        // from counting as the end. The animated scroll to the end passes through here too. The
        // chat is a parameter of the coroutine lambda, not a capture, because captures die with
        // the temporary lambda once the coroutine is suspended, while parameters are kept in its
        // frame.
        if (m_chat->hasMore() && value > 0 && value == m_scroll->verticalScrollBar()->maximum())
            spawn(this, [](ChatBloc *chat) -> QCoro::Task<> { co_await chat->loadMore(); }(m_chat.get()));
    });
    // m_loading is set before rebuild(), which uses it to choose between the loading display and
    // the empty text. A pull to refresh ends here, with the first event other than Loading, not in
    // refresh().
    watch(m_chat->chatStream(), [this](const ChatEvent &event) {
        m_loading = event == ChatEvent::Loading;
        rebuild();
        if (!m_loading && m_refresh->isRefreshing()) m_refresh->finishRefresh();
    });
    connect(m_chat.get(), &ChatBloc::messageStored, this, [this] { rebuild(); });
    // Started last, because a QCoro task runs at once up to its first wait, and the events it
    // causes need the connections made above.
    spawn(this, start());
}

FormTemplates::~FormTemplates()
{
    // The timer is stopped first, while the chat that a pending refresh would call still exists.
    // m_chat itself is released only after this body.
    m_debounce->dispose();
    m_chat->leave();
    m_chat->dispose();
}

QCoro::Task<> FormTemplates::start()
{
    // The screen can be closed during either wait, taking m_chat with it, so self is tested after
    // each one before a member is touched.
    QPointer<FormTemplates> self(this);
    std::optional<QString> &known = Data::formTemplateConversationId();
    const QString receiver = Config::formTemplateReceiverId;
    // An empty id is treated like an unknown one; with a known id the server request is left out.
    if (!known || known->isEmpty()) {
        m_chat->showLoading();
        const std::optional<QString> none;
        const std::optional<QString> user = receiver;
        const ConversationModelPtr found =
            co_await Registry::instance().conversations().serverGetConversation(none, user);
        if (!self) co_return;
        // When nothing is found the value is cleared, and initialize() below gets only the
        // receiver.
        Data::formTemplateConversationId() = found ? std::optional<QString>(found->id) : std::nullopt;
    }
    const std::optional<QString> receiverId = receiver;
    const std::optional<QString> conversationId = Data::formTemplateConversationId();
    co_await m_chat->initialize(receiverId, conversationId);
    if (!self) co_return;
    // The first rows shown, now or when the first page comes, are scrolled to their end.
    m_scrollToEndPending = true;
    rebuild();
}

void FormTemplates::scrollToEnd()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // A running animation ignores start(), so it is stopped first to let a second call begin from
    // the current position.
    m_toEnd->stop();
    m_toEnd->setStartValue(bar->value());
    m_toEnd->setEndValue(bar->maximum());
    m_toEnd->start();
}

bool FormTemplates::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // An object without this property reads as 0, the first row, so the filter belongs on row
        // widgets only. The range check covers an index beyond a list that has since become
        // shorter.
        const int index = watched->property("kxFormTemplateIndex").toInt();
        if (index >= 0 && index < m_messages.size()) openTemplate(m_messages[index]);
    }
    // The release is passed on, so handling it here does not by itself take it from the row.
    return Screen::eventFilter(watched, event);
}

void FormTemplates::openTemplate(const MessageModelPtr &message)
{
    spawn(this, ViewFormScreen::showFor(this, message));
}

// Searches only the messages already stored; no request is sent for older ones.
void FormTemplates::filter(const QString &text)
{
    m_filter = text;
    rebuild();
}

void FormTemplates::refresh()
{
    QPointer<FormTemplates> self(this);
    // The timer may call this after refresh() has returned, so it holds a guarded pointer instead
    // of a bare this.
    m_debounce->run([self] {
        if (self) spawn(self, self->m_chat->loadMessageList());
    });
}

void FormTemplates::rebuild()
{
    const QString cid = m_chat->conversationID();
    std::vector<MessageModelPtr> stored;
    // Until the chat has a conversation the store is not asked and the list stays empty. Writing
    // the id back to Data also records one that the chat learned after start() had found none.
    if (!cid.isEmpty()) {
        const MessageList list = Registry::instance().messages().getListMessage(cid);
        stored.assign(list.begin(), list.end());
        Data::formTemplateConversationId() = cid;
    }
    m_messages = formTemplateRows(stored, m_filter);
    // Deleted later, not at once, because a rebuild may come while an event of one of these rows
    // is still being handled.
    for (SlideMe *row : std::as_const(m_rows)) row->deleteLater();
    m_rows.clear();
    // Ends at the stretch. Three rows mean three slides, two dividers and the stretch, so five of
    // six items are taken out. The slides are already marked for deletion, and a second
    // deleteLater() does no harm. Each layout item needs its own delete, as takeAt() gives up
    // ownership of it.
    while (m_list->count() > 1) {
        QLayoutItem *item = m_list->takeAt(0);
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    for (const MessageModelPtr &message : std::as_const(m_messages)) {
        // m_rows is still empty for the first message, so dividers stand only between rows.
        if (!m_rows.isEmpty()) {
            auto *divider = new QFrame(m_listBox);
            divider->setObjectName(QStringLiteral("kxDivider"));
            divider->setFrameShape(QFrame::HLine);
            m_list->insertWidget(m_list->count() - 1, divider);
        }
        auto *slide = new SlideMe(row(message), m_listBox);
        slide->setObjectName(QStringLiteral("slide_") + message->messageID);
        slide->setStartActions({formTemplateSlide(IconsOutlined::edit), formTemplateSlide(IconsOutlined::share),
                                formTemplateSlide(IconsOutlined::copy_all)});
        slide->setEndActions({formTemplateSlide(IconsOutlined::delete_outline)});
        connect(slide, &SlideMe::actionTriggered, this, [this, message](const SlideAction &action) {
            // Actions are told apart by their icon alone, so an icon changed in the lists above
            // must be changed here as well. The lambda holds its own copy of the message pointer
            // and does not depend on m_messages.
            if (action.icon == IconsOutlined::edit)
                spawn(this, EditFormScreen::showFor(this, message));
            else if (action.icon == IconsOutlined::share)
                spawn(this, shareTemplate(message));
            else if (action.icon == IconsOutlined::delete_outline)
                spawn(this, deleteTemplate(message));
            else if (action.icon == IconsOutlined::copy_all)
                copyTemplate(message);
        });
        m_list->insertWidget(m_list->count() - 1, slide);
        m_rows << slide;
        // The paging cursor follows the oldest row built.
        m_chat->setBeforeTime(message->unixTime);
    }
    // With rows the list shows; without rows it is the loading display while m_loading is set and
    // the empty text otherwise.
    const bool none = m_messages.isEmpty();
    m_scroll->setVisible(!none);
    m_empty->setVisible(none && !m_loading);
    m_refresh->setLoading(m_loading && none);
    // The flag is used up only when there are rows, so a rebuild before the first page leaves it
    // for a later one. The zero timer lets the new rows be laid out first, since the scroll bar's
    // maximum does not include them yet.
    if (m_scrollToEndPending && !none) {
        m_scrollToEndPending = false;
        QTimer::singleShot(0, this, &FormTemplates::scrollToEnd);
    }
}

QWidget *FormTemplates::row(const MessageModelPtr &message)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("kxFormTemplateRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall);
    // This object is made only to give ObjectAvatar an id, a type and a name to work from.
    auto object = ObjectModel::empty(message->messageID);
    object->objectTypeID = QStringLiteral("FormTemplate");
    object->name = formTemplateName(*message);
    h->addWidget(new ObjectAvatar(object, kFormTemplateAvatar, false, row));
    auto *text = new QVBoxLayout;
    auto *title = new QLabel(object->name, row);
    title->setObjectName(QStringLiteral("kxFormTemplateName"));
    // By default a label guesses the format, and a name containing markup would be rendered
    // instead of shown as typed.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    // Limits the title to two lines: a line spacing of 18 gives a height of 36, and further lines
    // are cut off.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2);
    text->addWidget(title);
    auto *time = new QLabel(StringHelper::formatTimestamp(message->unixTime), row);
    time->setObjectName(QStringLiteral("kxFormTemplateTime"));
    text->addWidget(time);
    h->addLayout(text, 1);
    row->setCursor(Qt::PointingHandCursor);
    row->installEventFilter(this);
    // rebuild() appends a row only after this method returns, so the count so far is the message's
    // position in m_messages: the third message gets 2. Appending earlier would make eventFilter()
    // open the wrong template.
    row->setProperty("kxFormTemplateIndex", int(m_rows.size()));
    return row;
}

QCoro::Task<> FormTemplates::shareTemplate(MessageModelPtr message)
{
    QPointer<FormTemplates> self(this);
    const std::shared_ptr<ShareDestinationData> chosen = co_await Registry::instance().sheets().chooseDestinations(
        this, shareChooserOptions(ShareOpener::FormTemplatesShare));
    // A closed screen, a null result and an empty selection all end here, before the loading
    // display is turned on.
    if (!self || !chosen || !chosen->haveSelected()) co_return;
    m_chat->showLoading();
    WsChannel::SendMsgOptions options;
    // Built once, since each destination gets the same content.
    options.dataOther = formTemplateShareExtras(*message);
    for (const ObjectModelPtr &destination : chosen->selectedObjects()) {
        if (!destination) continue;
        // A person gets it in the one-to-one chat; anything else is a conversation of its own.
        const bool person = destination->objectTypeID.compare(QString(ObjectTypes::User), Qt::CaseInsensitive) == 0;
        // Exactly one of the two ids is set: a user U7 gives receiver U7 and no conversation, a
        // group G3 gives conversation G3 and no receiver.
        const std::optional<QString> conversation =
            person ? std::nullopt : std::optional<QString>(destination->objectID);
        const std::optional<QString> receiver = person ? std::optional<QString>(destination->objectID) : std::nullopt;
        Registry::instance().channel().sendMsg(conversation, receiver, message->body, options);
    }
    AlertHelper::showSuccess(QStringLiteral("Shared success"));
    m_chat->stopLoading();
}

QCoro::Task<> FormTemplates::deleteTemplate(MessageModelPtr message)
{
    QPointer<FormTemplates> self(this);
    const QString title = KxLocalization::trans(this, QStringLiteral("Delete"));
    const QString text = QStringLiteral("Apply to selected item ?");
    const std::optional<bool> answer = co_await AlertHelper::showDialogConfirm(this, title, text);
    // The answer can be missing as well as false, and comparing with true stops in both cases.
    if (!self || answer != true) co_return;
    Registry::instance().channel().send(deleteMessageEvent(message->messageID, message->conversationID));
    MessageList gone;
    gone.push_back(message);
    co_await Registry::instance().messages().deleteList(std::move(gone));
    // Waits for the deletion to finish, because rebuild() reads the stored messages again and
    // would otherwise still find this one.
    if (self) self->rebuild();
}

void FormTemplates::copyTemplate(const MessageModelPtr &message)
{
    // A reference to the shared clipboard entry, so the assignments replace what was copied
    // before. The entry is filled before the dialog opens, as the dialog is not handed the
    // message.
    ClipboardDataInfo &clip = Data::clipboardData();
    clip.type = QStringLiteral("Message");
    clip.value = message;
    DialogCopyPaste::show(this);
}

} // namespace kx
