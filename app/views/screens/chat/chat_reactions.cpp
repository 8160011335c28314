/*
 * Opens one shared pop-over over a tapped reaction icon or chip and fills it with either the emoji
 * bar or the list of reactors. A tap stores the message's identity and the emoji, then openAt
 * sizes and opens the overlay, whose populate signal builds the content from these two fields.
 * They must therefore be set before openAt is called. An empty emoji selects the bar.
 */
#include "views/screens/chat/chat_reactions.h"

#include "blocs/chat/chat_bloc.h"
#include "platform/dialogs.h"
#include "spawn.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/emoji_react.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/others/overlay_container.h"

#include <QLayout>

namespace kx {
namespace {

// The "Customize Reactions" page as a dialog that a tap beside it does not close.
QCoro::Task<> customize(QWidget *context)
{
    // A tap beside the dialog is ignored, so it ends through its own content.
    DialogOptions options;
    options.barrierDismissible = false;
    options.fullWidth = true;
    co_await showDialog(context, new EmojiSetting, options);
}

} // namespace

ChatReactions::ChatReactions(ChatMessageList *list, ChatBloc *bloc)
    : QObject(list)
    , m_list(list)
    , m_bloc(bloc)
    // An empty anchor laid over the tapped icon or chip; the pop-over points at it.
    , m_overlay(new OverlayContainer(nullptr, 0, 0, OverlayPosition::TOP, list->viewport()))
{
    // The anchor lies over the icon or chip it points at, so clicks have to pass through it to the
    // list.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->hide();
    connect(m_overlay, &OverlayContainer::populate, this, &ChatReactions::populate);
    connect(list, &ChatMessageList::reactTapped, this, &ChatReactions::openBar);
    connect(list, &ChatMessageList::chipTapped, this, &ChatReactions::openReactors);
}

// m_content may still point at the last content after a close, so the overlay's state is asked
// first.
QWidget *ChatReactions::openContent() const { return m_overlay->isOpen() ? m_content.data() : nullptr; }

void ChatReactions::close() { m_overlay->closeOverlay(); }

void ChatReactions::openBar(const QString &identity, const QRect &anchor)
{
    const MessageModelPtr m = m_list->messages()->message(m_list->messages()->rowOf(identity));
    if (!m) return;
    m_identity = identity;
    m_emoji.clear();
    // A message with no reaction set, or an empty one, needs room for the settings part that
    // sticks out of the bar.
    const bool ownSet = !m->availableReactions || m->availableReactions->isEmpty();
    openAt(anchor, m_list->window()->width() - 40,
           EmojiReactBar::kHeight + (ownSet ? EmojiReactBar::kSettingsOverhang : 0));
}

void ChatReactions::openReactors(const QString &identity, const QString &emoji, const QRect &anchor)
{
    const MessageModelPtr m = m_list->messages()->message(m_list->messages()->rowOf(identity));
    if (!m) return;
    m_identity = identity;
    m_emoji = emoji;
    // The height grows by 40 for each reactor: three give 120 + 30 + 40 = 190. The width has a
    // floor of 200: a viewport of 800 gives 600 - 50 = 550, one of 300 would give 175 and gets
    // 200.
    const int n = int(EmojiReactors::reactorsOf(*m, emoji).size());
    // The chips' available width: as wide as a bubble may be.
    openAt(anchor, std::max(200, m_list->viewport()->width() * 3 / 4 - 10 - 40), 40 * n + 30 + 40);
}

void ChatReactions::openAt(const QRect &anchor, int width, int height)
{
    // An open pop-over is closed first, so that the new size and place apply to a fresh opening.
    m_overlay->closeOverlay();
    m_overlay->setGeometry(anchor);
    m_overlay->setPanelWidth(width);
    m_overlay->setPanelHeight(height);
    m_overlay->openOverlay();
}

void ChatReactions::populate(QWidget *panel)
{
    // Looked up by identity once more, since rows may have moved or gone since the tap.
    const MessageModelPtr message =
        m_list ? m_list->messages()->message(m_list->messages()->rowOf(m_identity)) : nullptr;
    if (!message) {
        // Queued, because the overlay is still in the middle of opening when it emits populate.
        QMetaObject::invokeMethod(m_overlay, &OverlayContainer::closeOverlay, Qt::QueuedConnection);
        return;
    }
    if (!m_emoji.isEmpty()) {
        auto *list = new EmojiReactorList(m_emoji, EmojiReactors::reactorsOf(*message, m_emoji), panel);
        panel->layout()->addWidget(list);
        m_content = list;
        return;
    }
    auto *bar = new EmojiReactBar(message->availableReactions.value_or(QStringList()), panel);
    panel->layout()->addWidget(bar);
    m_content = bar;
    // A reaction changes nothing here: the row follows the server's copy.
    connect(bar, &EmojiReactBar::picked, this, [this, message](const QString &emoji) {
        // The lambda holds the message itself, so the pick does not depend on the row still being
        // there.
        m_overlay->closeOverlay();
        if (m_bloc && !emoji.isEmpty()) m_bloc->reactMessage(*message, emoji);
    });
    connect(bar, &EmojiReactBar::settingsRequested, this, [this] {
        m_overlay->closeOverlay();
        if (m_list) spawn(m_list, customize(m_list));
    });
}

} // namespace kx
