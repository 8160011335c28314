/*
 * Edits the record of a channel message and draws that record as a card. ChannelForm writes switch
 * changes and the chosen channel straight into a shared ChannelData, so formValue() only has to
 * turn it into JSON. ChannelView draws first from the stored object or the description in the
 * record, then asks the server and draws again; a generation number drops answers meant for an
 * earlier record. Its drawing is queued and merged, and the watch it may hold on a channel not
 * joined is released before the record changes and when the card goes.
 */
#include "views/widgets/form/channel_form.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/chat_helper.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "platform/navigator.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/screens/chat/conversation_watch.h"
#include "views/screens/conversation/create_conversation_screens.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/form/form_field.h"
#include "views/widgets/message/message_body.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/kx_switch.h"
#include "views/widgets/others/refresh_loading.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr double kChannelAvatarRadius = 10; // a 20 px avatar

// One line for both uses: below the switches, and between neighbouring channel rows.
QFrame *channelDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("kxFormRowDivider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

// ---- editor ----

ChannelForm::ChannelForm(std::optional<QString> conversationID, std::shared_ptr<ChannelData> record, QWidget *parent)
    : QWidget(parent)
    , m_conversationID(conversationID.value_or(QString()))
    , m_record(record ? std::move(record) : std::make_shared<ChannelData>())
{
    setObjectName(QStringLiteral("kxChannelForm"));
    QVBoxLayout *column = formEditorColumn(this, QStringLiteral("kxChannelFormBody"));
    // formEditorColumn() hands back only the layout, so the widget that must own the labels and
    // switches is read from it.
    QWidget *body = column->parentWidget();

    // Label keys with pointers to members, so that one loop can read and write four different
    // flags. The order is also the index flagSwitch() takes: 0 is the avatar switch, 3 the one for
    // visitors. Moving an entry changes what callers get.
    const std::pair<const char *, bool ChannelData::*> flags[] = {
        {"Show channel avatar", &ChannelData::showChannelAvatar},
        {"Show channel name", &ChannelData::showChannelName},
        {"Show channel last message", &ChannelData::showChannelLastMsg},
        {"Visitors can open channel", &ChannelData::openableWithVisitors},
    };
    for (const auto &[key, flag] : flags) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(KxLocalization::trans(this, QString::fromLatin1(key)), body), 1);
        auto *toggle = new KxSwitch(body);
        // Set before the connection is made, so showing the stored state does not write to the
        // record.
        toggle->setChecked((*m_record).*flag);
        // The member pointer is copied into the closure, which outlives the loop. The write goes
        // through m_record, so whoever shares the record sees the change at once.
        connect(toggle, &QAbstractButton::toggled, this, [this, flag = flag](bool on) { (*m_record).*flag = on; });
        row->addWidget(toggle);
        column->addLayout(row);
        m_switches.push_back(toggle);
    }
    column->addWidget(channelDivider(body));
    m_create = new QPushButton(IconFont::icon(Icons::add, AppTheme::primary, SizeConfig::icon),
                               KxLocalization::trans(this, QStringLiteral("Create new channel")), body);
    m_create->setObjectName(QStringLiteral("kxChannelCreate"));
    m_create->setFlat(true);
    column->addWidget(m_create, 0, Qt::AlignLeft);
    auto *select = new QLabel(KxLocalization::trans(this, QStringLiteral("Select an existing channel")), body);
    select->setObjectName(QStringLiteral("kxFieldLabel"));
    column->addWidget(select);
    m_list = new QWidget(body);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    column->addWidget(m_list);
    // Takes the spare height, so that a short list stays at the top.
    column->addStretch(1);
    connect(m_create, &QPushButton::clicked, this, &ChannelForm::createChannel);
    // Comes last, because its answer fills m_listLayout, which has to exist by then.
    load();
}

// Replaces the whole of m_channels with the channels of the chat list. Until the answer comes the
// list is empty and isLoaded() is false.
void ChannelForm::load()
{
    spawn(this, Registry::instance().objects().getLazyChatList(false), [this](ObjectModelList chats) {
        m_channels.clear();
        // Null entries, chats that are not channels and the chat being written in are left out.
        // Ids are compared without regard to case, so a form opened in "AB1" does not offer "ab1".
        for (const auto &chat : chats)
            if (chat && chat->isChatChannel() && chat->objectID.compare(m_conversationID, Qt::CaseInsensitive) != 0)
                m_channels.push_back(chat);
        m_loaded = true;
        redrawList();
    });
}

// Opens the creation screen and, once it answers with an id, loads that object and appends it to
// the list. Where no navigator is found for this widget, the button does nothing.
void ChannelForm::createChannel()
{
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (!navigator) return;
    // The lambda captures nothing on purpose: parameters are copied into the coroutine's frame,
    // whereas captures would be gone with the lambda object when this function returns. The
    // guarded pointer tells after each wait whether the form still exists.
    auto task = [](QPointer<ChannelForm> self, QPointer<Navigator> nav) -> QCoro::Task<> {
        const QVariant answer =
            co_await nav->push(new CreateChannel(false), RouteSettings{QStringLiteral("new_channel"), {}});
        const QString id = answer.toString();
        // An answer without text gives an empty id and ends here, with the list unchanged.
        if (!self || id.isEmpty()) co_return;
        auto channel = co_await Registry::instance().objects().getLazyObject(id);
        // The form may have closed during the second wait as well, so it is checked again.
        if (self && channel) self->addChannel(channel);
    };
    spawn(this, task(this, navigator));
}

// The channel must not be null, since redrawList() reads its id. The row comes last in the list,
// and the record keeps its earlier choice.
void ChannelForm::addChannel(const std::shared_ptr<ObjectModel> &channel)
{
    m_channels.push_back(channel);
    redrawList();
}

// Stores the id together with a description of the channel, which ChannelView draws from when it
// finds no local object for the id. Only the marks change here; the rows stay, so the tapped row
// outlives its own signal.
void ChannelForm::choose(const std::shared_ptr<ObjectModel> &channel)
{
    m_record->conversationID = channel->objectID;
    m_record->objectInfo = channel->toChannelJson();
    // Marks and channels share their index. Each mark is created under its own row, so Qt's
    // exclusion among sibling radio buttons does not clear the old one; comparing every id sets
    // the new mark and clears the rest.
    for (size_t i = 0; i < m_channels.size() && i < m_marks.size(); ++i)
        m_marks[i]->setChecked(m_channels[i]->objectID == m_record->conversationID);
}

// Builds all rows anew from m_channels. Three channels give three rows and two dividers, as the
// first row has none above it.
void ChannelForm::redrawList()
{
    // Rows go later: this may run from a row's own signal.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() leaves the widget alive until control is back in the event loop, so it
            // is hidden now to keep it from showing among the new rows.
            w->hide();
            w->deleteLater();
        }
        // takeAt() gives the layout item to the caller, and deleting the widget does not free it.
        delete item;
    }
    m_rows.clear();
    m_marks.clear();
    ObjectListTileOptions options;
    options.avatarSize = 24;
    options.customTap = true;
    for (size_t i = 0; i < m_channels.size(); ++i) {
        const auto &channel = m_channels[i];
        if (i > 0) m_listLayout->addWidget(channelDivider(m_list));
        auto *row = new ObjectListTile(channel, options, m_list);
        auto *mark = new QRadioButton(row);
        // The mark only shows state. Clicks pass through to the row, so a tap on the mark also
        // chooses the channel, and the mark cannot change without the record.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->setFocusPolicy(Qt::NoFocus);
        mark->setChecked(channel->objectID == m_record->conversationID);
        row->setTrailing(mark);
        // The closure holds its own shared pointer, so the row keeps its channel even after load()
        // has replaced m_channels.
        connect(row, &ObjectListTile::tapped, this, [this, channel] { choose(channel); });
        m_listLayout->addWidget(row);
        m_rows.push_back(row);
        m_marks.push_back(mark);
    }
}

bool ChannelForm::validate()
{
    if (m_record->isNotEmpty()) return true;
    AlertHelper::showError(QStringLiteral("Please select a channel"));
    return false;
}

Json ChannelForm::formValue() const
{
    Json out = Json::object();
    out["Channel"] = m_record->toJson();
    return out;
}

// ---- card ----

ChannelView::ChannelView(const ChannelData &record, QWidget *parent)
    : QWidget(parent)
    , m_record(record)
    , m_recordText(record.toString())
{
    setObjectName(QStringLiteral("kxChannelView"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum); // a card in a column, as tall as its content
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Follows the conversation the card already holds: a change with the same id, compared without
    // case, replaces it and the card is drawn again with its last message. While none is held,
    // changes are passed over.
    Registry::instance().bus().listen(&ChangeBus::conversationChanged, this,
                                      [this](const std::shared_ptr<ConversationModel> &conversation) {
                                          if (!m_conversation || !conversation) return;
                                          if (conversation->id.compare(m_conversation->id, Qt::CaseInsensitive) != 0)
                                              return;
                                          m_conversation = conversation;
                                          redraw();
                                      });
    start();
}

// ConversationWatch lives outside the card, so a watch not released here would outlast it.
ChannelView::~ChannelView() { stopWatching(); }

void ChannelView::setRecord(const ChannelData &record)
{
    const QString text = record.toString();
    if (text == m_recordText) return;
    // Must come before start(): watchIfVisitor() does nothing while m_watched is set, so the new
    // channel would go unwatched and the old one would stay watched.
    stopWatching();
    m_record = record;
    m_recordText = text;
    m_channel.reset();
    m_conversation.reset();
    start();
}

// A missing channel outweighs both flags. With a channel and both flags off the result is
// MessageOnly, which shows just the last message, if there is one.
ChannelView::Layout ChannelView::layoutFor(bool hasChannel, bool showAvatar, bool showName)
{
    if (!hasChannel) return Layout::Nothing;
    if (showAvatar && showName) return Layout::AvatarAndName;
    if (showAvatar) return Layout::AvatarOnly;
    if (showName) return Layout::NameOnly;
    return Layout::MessageOnly;
}

// Looks for the channel in three places, the quickest first: the local objects, the description in
// the record, then the server. An empty id skips the first and the last.
void ChannelView::start()
{
    const QString id = m_record.conversationID;
    // Each start takes the next number and its request carries it along. If record A started as 1
    // and B as 2, A's late answer finds 2 here and leaves B's card alone.
    const quint64 generation = ++m_generation;
    m_channel = id.isEmpty() ? nullptr : Registry::instance().objects().get(id);
    if (!m_channel && m_record.objectInfo) {
        try {
            m_channel = ObjectModel::fromJson(*m_record.objectInfo);
        } catch (const std::exception &) {
            m_channel.reset(); // a description we cannot read draws nothing until the server answers
        }
    }
    m_conversation = id.isEmpty() ? nullptr : Registry::instance().conversations().getById(id);
    watchIfVisitor();
    // Draws what is known before the server answers. The drawing is queued, so it already sees
    // m_loading as set below.
    redraw();
    if (id.isEmpty()) return;
    m_loading = true;
    auto load = [](QPointer<ChannelView> self, QString id, quint64 generation) -> QCoro::Task<> {
        auto object = co_await Registry::instance().objects().serverGet(id, true, true, true);
        if (!self || self->m_generation != generation) co_return;
        self->m_loading = false;
        // When the server gives no object, the card keeps what it drew from local data and only
        // the loading state ends.
        if (object) {
            self->m_channel = object;
            // Looked up again, as the conversation may have been stored during the wait. The watch
            // is then taken if the first lookup had found nothing to watch.
            self->m_conversation = Registry::instance().conversations().getById(id);
            self->watchIfVisitor();
        }
        self->redraw();
    };
    spawn(this, load(this, id, generation));
}

void ChannelView::watchIfVisitor()
{
    // Only channels the user has not joined need the server to report their changes.
    if (!m_watched.isEmpty() || !m_conversation || m_conversation->isJoined()) return;
    // Serves both as the sign that a watch is held and as the id to release, so it must change
    // together with acquire() and release().
    m_watched = m_record.conversationID;
    ConversationWatch::instance().acquire(m_watched);
}

void ChannelView::stopWatching()
{
    if (m_watched.isEmpty()) return;
    ConversationWatch::instance().release(m_watched);
    m_watched.clear();
}

// Calls made before the queued function runs share one drawing: three changes in a row raise
// m_redraws by 1.
void ChannelView::redraw()
{
    if (m_redrawQueued) return;
    m_redrawQueued = true;
    // After the frame being drawn; a card gone by then draws nothing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so that a change reported during the drawing queues another one.
            m_redrawQueued = false;
            ++m_redraws;
            // Deletes the old card with its children at once. The pointers into it are therefore
            // reset before the early return below, and eventFilter() never compares with a widget
            // that is gone.
            delete m_content;
            m_content = nullptr;
            m_lastMessage = nullptr;
            m_tapTarget = nullptr;
            m_loadingWrap = nullptr;
            m_layout = layoutFor(bool(m_channel), m_record.showChannelAvatar, m_record.showChannelName);
            if (m_layout == Layout::Nothing) return;

            auto *content = new QWidget(this);
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(SizeConfig::gapSmall);
            MessageModelPtr last = m_conversation ? m_conversation->lastMessage : nullptr;
            if (last) {
                auto *box = new QWidget(content);
                box->setObjectName(QStringLiteral("kxChannelLastMessage"));
                box->setAttribute(Qt::WA_StyledBackground);
                auto *inside = new QVBoxLayout(box);
                inside->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall,
                                           SizeConfig::gapSmall);
                // Interactive contents answer nothing from a card: no chat target. Nor
                // does a card hold an object's whole conversation.
                inside->addWidget(new MessageBody(last, nullptr, QColor(Qt::black), true, false, box));
                m_lastMessage = box;
            }
            auto nameLabel = [&] {
                auto *name = new QLabel(m_channel->name, content);
                name->setObjectName(QStringLiteral("kxChannelName"));
                // A name that contains markup is shown letter for letter.
                name->setTextFormat(Qt::PlainText);
                return name;
            };
            auto avatar = [&] {
                auto *a = new ObjectAvatar(m_channel, kChannelAvatarRadius, false, content);
                a->setTapSuppressed(true);
                a->setCustomTap(true);
                return a;
            };
            switch (m_layout) {
            case Layout::AvatarAndName: {
                auto *row = new QHBoxLayout;
                row->setSpacing(SizeConfig::gapSmall);
                row->addWidget(avatar());
                row->addWidget(nameLabel(), 1);
                column->addLayout(row);
                if (m_lastMessage) column->addWidget(m_lastMessage);
                break;
            }
            case Layout::AvatarOnly: {
                auto *row = new QHBoxLayout;
                row->setSpacing(SizeConfig::gapSmall);
                // Keeps the avatar level with the start of a tall message.
                row->addWidget(avatar(), 0, Qt::AlignTop);
                if (m_lastMessage)
                    row->addWidget(m_lastMessage, 1);
                else
                    row->addStretch(1);
                column->addLayout(row);
                break;
            }
            case Layout::NameOnly:
                column->addWidget(nameLabel());
                if (m_lastMessage) column->addWidget(m_lastMessage);
                break;
            // MessageOnly ends up here; Nothing has already returned above.
            default:
                if (m_lastMessage) column->addWidget(m_lastMessage);
                break;
            }

            QWidget *shown = content;
            if (m_record.openableWithVisitors) {
                auto *box = new QWidget(this);
                box->setObjectName(QStringLiteral("kxChannelOpenBox"));
                box->setAttribute(Qt::WA_StyledBackground);
                box->setCursor(Qt::PointingHandCursor);
                auto *inside = new QVBoxLayout(box);
                inside->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall,
                                           SizeConfig::gapSmall);
                content->setParent(box);
                // The mouse passes through the content to the box, so a click on the name or the
                // message opens the chat like a click on the margin.
                content->setAttribute(Qt::WA_TransparentForMouseEvents);
                inside->addWidget(content);
                box->installEventFilter(this);
                m_tapTarget = box;
                m_loadingWrap = new RefreshLoading(box, m_loading);
                m_loadingWrap->setParent(this);
                shown = m_loadingWrap;
            }
            // The outermost widget, be it the loading wrap or the plain content, is what the next
            // drawing deletes.
            m_content = shown;
            QWidget::layout()->addWidget(shown);
        },
        Qt::QueuedConnection);
}

bool ChannelView::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left release on the box opens the chat, and the event ends there. A card that cannot
    // be opened has a null m_tapTarget, which matches no watched object.
    if (watched == m_tapTarget && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        spawn(this, ChatHelper::openChatScreenWithID(m_record.conversationID, this));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kx
