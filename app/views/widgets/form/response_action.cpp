/*
 * Draws and edits a list of response actions in place: each post-to-conversation action becomes a
 * card with its conversation row, its buttons and, when the receiver is known, the receiver's
 * tile. Every edit made here takes the same path: change the list or the foreground flag, rebuild
 * the cards with redraw(), then announce the result with report(). A card is known by its position
 * among the post-to-conversation actions, and actionOfCard() turns that position back into a list
 * entry. Adding templates and choosing a receiver wait for the share chooser, so both check
 * afterwards that the editor still exists.
 */
#include "views/widgets/form/response_action.h"

#include "blocs/object/share_destination_data.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/chat_helper.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/screens/share/object_share_screen.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/object/object_list_tile.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

constexpr IconData kResponseCheckedIcon{0xe834, IconFamily::Material};   // check_box
constexpr IconData kResponseUncheckedIcon{0xe835, IconFamily::Material}; // check_box_outline_blank
constexpr IconData kResponseReceiverIcon{0xe0b5, IconFamily::Material};  // call_received
const QColor kResponseCheckColor = QColor::fromRgba(0xFF009DDC);
constexpr int kResponseReceiverInset = 20;
constexpr int kResponseEmptySpace = 24;

QToolButton *responseIconButton(const IconData &icon, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(IconFont::icon(icon, AppTheme::primary, SizeConfig::icon));
    button->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// --- ConversationItemSimple ---

ConversationItemSimple::ConversationItemSimple(const QString &conversationId, QWidget *parent)
    : QWidget(parent)
    , m_id(conversationId)
{
    setObjectName(QStringLiteral("kxConversationItemSimple"));
    setCursor(Qt::PointingHandCursor);
    ConversationModelPtr conversation = Registry::instance().conversations().getById(conversationId);
    // The lookup can come back empty; a model made from the bare id then takes its place, so
    // getTitle() below can be called without a test.
    if (!conversation) conversation = std::make_shared<ConversationModel>(conversationId);
    ObjectModelPtr object = Registry::instance().objects().get(conversationId);
    // The avatar needs an object too. For an id without one, an empty object marked as a group is
    // used.
    if (!object) {
        object = ObjectModel::empty(conversationId);
        object->objectTypeID = QString(ObjectTypes::Group);
    }
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SizeConfig::gapTiny);
    auto *avatar = new ObjectAvatar(object, kAvatarSize / 2.0, false, this);
    avatar->setCustomTap(true);
    layout->addWidget(avatar, 0, Qt::AlignVCenter);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("kxConversationItemTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setText(conversation->getTitle());
    // Caps the title at two lines: with a line spacing of 16 pixels the label is at most 32 high,
    // and wrapped text beyond that is cut off.
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2);
    layout->addWidget(m_title, 1);
    // The avatar reports its taps through a signal of its own, so it is tied to the same chat that
    // mouseReleaseEvent() opens for the rest of the row.
    connect(avatar, &ObjectAvatar::tapped, this, [this] { spawn(this, ChatHelper::openChatScreenWithID(m_id, this)); });
}

QString ConversationItemSimple::titleText() const { return m_title->text(); }

void ConversationItemSimple::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged out of the row before the release opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        spawn(this, ChatHelper::openChatScreenWithID(m_id, this));
}

// --- ResponseAction ---

ResponseAction::ResponseAction(ResponseActionData *data, bool openInForeground, bool showOpenOption, QWidget *parent)
    : QWidget(parent)
    , m_data(data ? data : &m_own)
    , m_open(openInForeground)
    , m_showOpen(showOpenOption)
{
    setObjectName(QStringLiteral("kxResponseAction"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SizeConfig::gapTiny);
    // Without the option m_openRow and m_openCheck stay null, which eventFilter() and redraw()
    // rely on.
    if (m_showOpen) {
        m_openRow = new QWidget(this);
        m_openRow->setObjectName(QStringLiteral("kxResponseOpenRow"));
        m_openRow->setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(m_openRow);
        row->setContentsMargins(0, 0, 0, 0);
        auto *text =
            new QLabel(KxLocalization::trans(this, QStringLiteral("Open in foreground")) + QLatin1Char(' '), m_openRow);
        text->setTextFormat(Qt::PlainText);
        row->addWidget(text);
        m_openCheck = new IconView(kResponseUncheckedIcon, SizeConfig::icon, AppTheme::primary, m_openRow);
        row->addWidget(m_openCheck);
        row->addStretch();
        // A plain widget has no click signal, so eventFilter() watches the row for mouse releases.
        m_openRow->installEventFilter(this);
        layout->addWidget(m_openRow);
    }
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(KxLocalization::trans(this, QStringLiteral("Response actions")), this);
    title->setObjectName(QStringLiteral("kxResponseTitle"));
    title->setTextFormat(Qt::PlainText);
    titleRow->addWidget(title);
    titleRow->addStretch();
    m_add = responseIconButton(Icons::add, QStringLiteral("kxResponseAdd"), this);
    titleRow->addWidget(m_add);
    layout->addLayout(titleRow);
    // The cards have a layout of their own, so redraw() can empty it without touching the rows
    // above.
    m_cardsBox = new QVBoxLayout;
    m_cardsBox->setContentsMargins(0, 0, 0, 0);
    m_cardsBox->setSpacing(SizeConfig::gapTiny);
    layout->addLayout(m_cardsBox);
    connect(m_add, &QToolButton::clicked, this, [this] { spawn(this, addTemplates()); });
    redraw();
}

ResponseAction::~ResponseAction() = default;

// Switches the list without emitting changed(), since the new content comes from the holder. With
// nullptr the editor's own list is emptied first, so entries from an earlier use do not come back.
void ResponseAction::setData(ResponseActionData *data)
{
    if (!data) m_own = ResponseActionData{};
    m_data = data ? data : &m_own;
    redraw();
}

bool ResponseAction::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_openRow && event->type() == QEvent::MouseButtonRelease) {
        toggleOpenInForeground();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ResponseAction::toggleOpenInForeground()
{
    m_open = !m_open;
    redraw();
    report();
}

// Runs after redraw(), so a listener finds the cards already matching the data. The list is passed
// by reference, not as a snapshot.
void ResponseAction::report() { Q_EMIT changed(*m_data, m_open); }

// Counts only the actions that have a card. With the actions post A, another kind, post B, index 1
// gives B, and index 2 gives nullptr. The pointer leads into the list and must not be used after
// the list changes.
const ResponseActionTypeData *ResponseAction::actionOfCard(int index) const
{
    int n = 0;
    for (const ResponseActionTypeData &action : m_data->actions) {
        if (!action.isPostToConversation()) continue;
        if (n++ == index) return &action;
    }
    return nullptr;
}

QCoro::Task<> ResponseAction::addTemplates()
{
    // The editor can be destroyed while the chooser is open; the guarded pointer turns null then,
    // and nothing of this object may be touched.
    QPointer<ResponseAction> self(this);
    auto record = co_await ObjectShareScreen::choose(this, shareChooserOptions(ShareOpener::ResponseTemplate));
    if (!self || !record || record->selectedObjects().isEmpty()) co_return;
    // m_data is read only now, after the wait, so the templates go into the list in force at this
    // moment even if setData() ran meanwhile.
    for (const ObjectModelPtr &object : record->selectedObjects())
        m_data->add(QString(ResponseActionTypeData::kPostToConversation), object->objectID);
    redraw();
    report();
}

QCoro::Task<> ResponseAction::chooseReceiver(int index)
{
    const ResponseActionTypeData *action = actionOfCard(index);
    if (!action) co_return;
    // Copies are taken before the wait, because the list may change while the chooser is open;
    // both the pointer and the card index could then be stale. The action is found again by its
    // type and conversation.
    const QString type = action->actionTypeID;
    const QString conversation = action->conversationID;
    QPointer<ResponseAction> self(this);
    auto record = co_await ObjectShareScreen::choose(this, shareChooserOptions(ShareOpener::ResponseReceiver));
    if (!self || !record || record->selectedObjects().isEmpty()) co_return;
    // An action has one receiver, so only the first chosen object counts.
    m_data->updateActionReceiver(type, conversation, record->selectedObjects().first()->objectID);
    redraw();
    report();
}

void ResponseAction::removeCard(int index)
{
    const ResponseActionTypeData *action = actionOfCard(index);
    if (!action) return;
    // remove() edits the list this pointer leads into, so it is given copies rather than
    // references to the entry's own strings.
    const QString type = action->actionTypeID;
    const QString conversation = action->conversationID;
    m_data->remove(type, conversation);
    redraw();
    report();
}

void ResponseAction::redraw()
{
    if (m_openCheck) {
        m_openCheck->setIconData(m_open ? kResponseCheckedIcon : kResponseUncheckedIcon);
        m_openCheck->setColor(m_open ? kResponseCheckColor : AppTheme::primary);
    }
    // redraw() can run inside the click of a button on one of these cards, so the cards are hidden
    // at once but destroyed only when control is back in the event loop.
    for (QWidget *card : std::as_const(m_cards)) {
        card->hide();
        card->deleteLater();
    }
    // Deleting a layout item frees the item or the spacing, not the card widget it held.
    m_cards.clear();
    while (QLayoutItem *item = m_cardsBox->takeAt(0)) delete item;
    if (m_data->isEmpty()) {
        m_cardsBox->addSpacing(kResponseEmptySpace);
        return;
    }
    int index = 0;
    for (const ResponseActionTypeData &action : m_data->actions) {
        // This skip must match the one in actionOfCard(), or a button would act on another card's
        // action.
        if (!action.isPostToConversation()) continue;
        auto *card = new QFrame(this);
        card->setObjectName(QStringLiteral("kxResponseCard"));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapTiny, SizeConfig::gapTiny, SizeConfig::gapTiny);
        auto *row = new QHBoxLayout;
        row->addWidget(new ConversationItemSimple(action.conversationID, card), 1);
        QToolButton *receiver = responseIconButton(kResponseReceiverIcon, QStringLiteral("kxResponseReceiver"), card);
        QToolButton *remove = responseIconButton(Icons::delete_, QStringLiteral("kxResponseDelete"), card);
        row->addWidget(receiver);
        row->addWidget(remove);
        column->addLayout(row);
        // A missing, empty or unknown receiver id gives a card without the lower part; the
        // receiver button is there in either case.
        const ObjectModelPtr target = action.receiverID && !action.receiverID->isEmpty()
                                          ? Registry::instance().objects().get(*action.receiverID)
                                          : nullptr;
        if (target) {
            auto *line = new QFrame(card);
            line->setObjectName(QStringLiteral("kxResponseDivider"));
            line->setFrameShape(QFrame::HLine);
            column->addWidget(line);
            auto *label = new QLabel(KxLocalization::trans(this, QStringLiteral("Receiver")), card);
            label->setObjectName(QStringLiteral("kxResponseReceiverLabel"));
            label->setTextFormat(Qt::PlainText);
            column->addWidget(label);
            ObjectListTileOptions options;
            options.avatarSize = ConversationItemSimple::kAvatarSize;
            options.insets = QMargins(kResponseReceiverInset, 0, 0, 0);
            column->addWidget(new ObjectListTile(target, options, card));
        }
        // The index is captured by value. It stays right because each edit in this class rebuilds
        // the cards and numbers them afresh from 0.
        connect(receiver, &QToolButton::clicked, this, [this, index] { spawn(this, chooseReceiver(index)); });
        connect(remove, &QToolButton::clicked, this, [this, index] { removeCard(index); });
        m_cardsBox->addWidget(card);
        m_cards.append(card);
        ++index;
    }
}

} // namespace kx
