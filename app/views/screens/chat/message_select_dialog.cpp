/*
 * Lets the user tick chat messages and run one action on them. The ticks live in m_selection,
 * shared by the row delegate, the row clicks and the Select All box; a change to it repaints the
 * list and makes showBar recompute the title, the box and the offered actions. A bar button calls
 * run, which starts runAction unless the dialog is busy. runAction works on a copy of the ticks,
 * asks first where needed, and hands the work to the chat bloc or, in delete-only mode, to the
 * caller's handler, then closes.
 */
#include "views/screens/chat/message_select_dialog.h"

#include "blocs/chat/chat_bloc.h"
#include "config/action_type.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "spawn.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/chat_row_panes.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/list_view/list_view_editing.h"
#include "views/widgets/others/loading_view.h"
#include "models/object_model.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr int kBarHeight = 68;

// Sharing needs the conversation's object to share over.
bool offered(ActionType action, const ChatBloc &bloc) { return action != ActionType::Share || bool(bloc.object()); }

} // namespace

// The task starts running at once, so *shown is already set when the caller gets the task back;
// that is its chance to reach the dialog, for example to call setActionHandler. It is a QPointer
// because the dialog may be gone later.
QCoro::Task<> MessageSelectDialog::open(ChatBloc &bloc, MessageListModel *model, MessageModelPtr initial,
                                        QWidget *screen, QPointer<QWidget> *shown, bool deleteOnly)
{
    auto *content = new MessageSelectDialog(bloc, model, std::move(initial), screen, deleteOnly);
    if (shown) *shown = content;
    DialogOptions options = DialogOptions::fullWindow(QString());
    options.panelBackground = false; // it fills its own, in the theme in force
    co_await showDialog(screen, content, options);
}

MessageSelectDialog::MessageSelectDialog(ChatBloc &bloc, MessageListModel *model, MessageModelPtr initial,
                                         QWidget *screen, bool deleteOnly)
    : QWidget(nullptr)
    , m_bloc(bloc)
    , m_screen(screen)
    , m_model(model)
    , m_selection(new MessageSelection(initial, this))
    , m_list(new ChatMessageList(model, this))
    , m_title(new QLabel)
    , m_all(new QCheckBox)
    , m_bar(new QHBoxLayout)
    , m_deleteOnly(deleteOnly)
    , m_cover(new LoadingCover(this))
{
    setObjectName(QStringLiteral("kxMessageSelect"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // "<n> selected" over a strip with "Select All".
    m_title->setObjectName(QStringLiteral("kxMessageSelectTitle"));
    m_title->setTextFormat(Qt::PlainText);
    auto *strip = new QWidget;
    strip->setFixedHeight(30);
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(SizeConfig::gapMedium, 0, SizeConfig::gapMedium, 0);
    m_all->setObjectName(QStringLiteral("kxMessageSelectAll"));
    m_all->setText(KxLocalization::trans(this, QStringLiteral("Select All")));
    stripRow->addWidget(m_all);
    stripRow->addStretch(1);
    auto *appBar = new KxAppBarSub(m_title, nullptr, true, {}, strip, this);
    connect(appBar, &KxAppBarSub::navigateBefore, this, [this] { close(); });
    column->addWidget(appBar);
    // Listens to clicked, which the user causes, and not to toggled: showBar calls setChecked on
    // this box, and with toggled that would clear or refill the selection in turn.
    connect(m_all, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) {
            m_selection->clear();
            return;
        }
        // Every listed row, those without a box of their own too.
        std::vector<MessageModelPtr> all;
        for (int row = 0; row < m_model->rowCount(); ++row)
            if (MessageModelPtr message = m_model->message(row)) all.push_back(std::move(message));
        m_selection->addAll(std::move(all));
    });
    ChatRowContext context;
    context.conversation = bloc.conversation();
    context.hasObject = bool(bloc.object());
    context.menuMode = true;
    m_list->rowDelegate()->setContext(context);
    m_list->rowDelegate()->setSelection(m_selection);
    column->addWidget(m_list, 1);
    auto *barBox = new QWidget(this);
    barBox->setObjectName(QStringLiteral("kxMessageSelectBar"));
    barBox->setAttribute(Qt::WA_StyledBackground);
    barBox->setFixedHeight(kBarHeight);
    barBox->setLayout(m_bar);
    m_bar->setContentsMargins(SizeConfig::gapMedium, SizeConfig::gapSmall, SizeConfig::gapMedium, SizeConfig::gapSmall);
    column->addWidget(barBox);

    // A click flips the row's tick. Rows that isSelectableRow refuses ignore it, although Select
    // All takes them in.
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        const MessageModelPtr message = m_model->message(index.row());
        if (!message || !isSelectableRow(*message)) return;
        if (m_selection->contains(*message))
            m_selection->remove(messageIdentity(*message));
        else
            m_selection->add(message);
    });
    // A tick changes no model data, so the view would not repaint by itself; the bar depends on
    // what is ticked and is rebuilt with it.
    connect(m_selection, &MessageSelection::changed, this, [this] {
        m_list->viewport()->update();
        showBar();
    });
    showBar();
    // Opens where the pressed message is.
    if (initial) {
        const int row = m_model->rowOf(messageIdentity(*initial));
        // A message the model does not list gives a negative row, and the list is left where it
        // is.
        if (row >= 0) m_list->scrollTo(m_model->index(row), QAbstractItemView::PositionAtCenter);
    }
}

QToolButton *MessageSelectDialog::actionButton(ActionType action) const
{
    // Searches the buttons made by the last showBar, so the result holds until the next one; null
    // when the action has no button there.
    for (const auto &[a, button] : m_buttons)
        if (a == action) return button;
    return nullptr;
}

// Rebuilds everything from the selection, so callers need not say what changed. m_actions is also
// the list that runAction checks against.
void MessageSelectDialog::showBar()
{
    MessageBarContext context;
    context.conversation = m_bloc.conversation();
    const auto settings = Data::userSettings();
    context.objectPin = settings && settings->accountFunctions.objectPin;
    context.deleteOnly = m_deleteOnly;
    m_actions.clear();
    for (ActionType action : messageBarActions(m_selection->selected(), context))
        if (offered(action, m_bloc)) m_actions.push_back(action);

    const int count = m_selection->length();
    m_title->setText(QString::number(count) + QStringLiteral(" selected"));
    // Ticked when the selection is as long as the list: 12 of 12 rows ticks it, 11 of 12 does not.
    // An empty list has 0 of 0, which the count > 0 test keeps unticked.
    m_all->setChecked(count > 0 && count == m_model->rowCount());
    const ActionTypeHelper helper;
    const QColor ink = AppTheme::current().iconColor;
    std::vector<EditingBarEntry> entries;
    for (ActionType action : m_actions) {
        QIcon icon;
        // An icon that cannot be made leaves the entry with an empty one; the action still gets
        // its label and its place in the bar.
        try {
            icon = IconFont::icon(helper.getIconData(action), ink, SizeConfig::icon);
        } catch (const std::exception &) {
        }
        entries.push_back({action, icon, KxLocalization::trans(this, helper.getIconLabel(action)),
                           QStringLiteral("kxSelect") + actionTypeName(action)});
    }
    const QMargins margins = m_bar->contentsMargins();
    m_buttons = fillEditingBar(m_bar, m_bar->parentWidget(), width() - margins.left() - margins.right(), entries, ink,
                               QStringLiteral("kxSelectMore"), [this](ActionType action) { run(action); });
}

void MessageSelectDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The room for buttons follows the width, so the bar is laid out again.
    showBar();
}

void MessageSelectDialog::run(ActionType action)
{
    if (!m_busy) spawn(this, runAction(action));
}

void MessageSelectDialog::setBusy()
{
    // Once set it stays: the dialog closes when the action is done.
    m_busy = true;
    m_cover->setCovering(true);
}

QCoro::Task<> MessageSelectDialog::runAction(ActionType action)
{
    QPointer<MessageSelectDialog> self(this);
    // A copy taken before the question, so the number asked about and the messages acted on agree
    // even if the ticks change meanwhile.
    const std::vector<MessageModelPtr> selected = m_selection->selected();
    // run is public, so the action may be one the bar does not offer now; that and an empty
    // selection end here.
    if (selected.empty() || std::find(m_actions.begin(), m_actions.end(), action) == m_actions.end()) co_return;
    if (action == ActionType::Share || action == ActionType::Delete) {
        // Asked here, while the selection can still be changed.
        const QString title = KxLocalization::trans(this, ActionTypeHelper().getIconLabel(action));
        const QString text = QStringLiteral("Apply to %1 selected items ?").arg(selected.size());
        const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(this, title, text);
        // No answer counts as no. m_busy is checked again because a second action may have started
        // while this one waited.
        if (!self || !yes.value_or(false) || m_busy) co_return;
    }
    const MessageModelPtr first = selected.front();
    QWidget *screen = m_screen;
    if (action == ActionType::Edit && !m_deleteOnly) {
        // The editor opens over the chat itself.
        spawn(&m_bloc, m_bloc.editMessage(screen, first));
        close();
        co_return;
    }
    setBusy();
    if (m_deleteOnly) {
        // The handler may outlive the dialog while it runs.
        const ActionHandler handler = m_handler;
        if (handler) co_await handler(selected, action);
        if (self) close();
        co_return;
    }
    // Quote, Pin and Copy are given the first ticked message; Delete and Share get the whole
    // copied list.
    switch (action) {
    case ActionType::Quote: m_bloc.openReplyMessage(first); break;
    case ActionType::Pin: m_bloc.pinMessage(*first, true); break;
    case ActionType::Copy: spawn(&m_bloc, m_bloc.copyMessages(first, screen)); break;
    case ActionType::Delete: spawn(&m_bloc, m_bloc.deleteMessageList(selected)); break;
    case ActionType::Share: {
        // Chosen over the covered dialog, which closes once the chooser has.
        co_await shareMessages(&m_bloc, screen, selected);
        break;
    }
    default: break;
    }
    if (self) close();
}

// Hides QWidget::close, so a plain close() in this class goes through the dialog layer.
void MessageSelectDialog::close() { closeDialog(this); }

} // namespace kx
