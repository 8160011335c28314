/*
 * Draws the bar above a chat and reports presses as signals, without acting on them itself. The
 * constructor builds all widgets once and ends with an empty setChat, which shows the loading
 * dots. Each later setChat works out a ChatAppBarPlan from the conversation, the object, the
 * user's own id and whether the owner is known, then shows, hides or rebuilds parts to match. The
 * plan is kept, because the subscribe button reads it when clicked. Icons are remembered per
 * button so that a theme change can paint them again.
 */
#include "views/screens/chat/chat_app_bar.h"

#include "models/conversation_model.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/data_helper.h"
#include "helpers/string_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "platform/icon_font.h"
#include "registry.h"
#include "services/object_service.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/others/loading_view.h"

#include <QEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

// Empty while no user is signed in, so the plan is then made without an own id.
QString ownId() { return Data::user() ? Data::user()->objectID : QString(); }

} // namespace

// The title box is the parent of the dots and both labels, so it must stay declared before them in
// the class: members are initialised in that order. The two slot layouts start without a parent
// and get one when added to their rows.
ChatAppBar::ChatAppBar(QWidget *parent)
    : QWidget(parent)
    , m_titleBox(new QWidget(this))
    , m_avatarSlot(new QHBoxLayout)
    , m_dots(new DotsIndicator(20, Qt::gray, Qt::gray, 2000, m_titleBox))
    , m_title(new QLabel(m_titleBox))
    , m_subtitle(new QLabel(m_titleBox))
    , m_ownerSlot(new QHBoxLayout)
{
    setObjectName(QStringLiteral("kxChatAppBar"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, SizeConfig::gapTiny, 0);
    row->setSpacing(0);

    // Not kept in a member, but setIcon records it, so it is repainted with the others when the
    // theme changes.
    auto *back = iconButton("kxChatBack");
    back->setFixedWidth(40);
    setIcon(back, IconsOutlined::navigate_before);
    connect(back, &QToolButton::clicked, this, &ChatAppBar::backPressed);
    row->addWidget(back);

    auto *titleRow = new QHBoxLayout(m_titleBox);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(10);
    m_avatarSlot->setContentsMargins(0, 0, 0, 0);
    titleRow->addLayout(m_avatarSlot);
    titleRow->addWidget(m_dots);
    m_dots->setFixedSize(20, 16);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    m_title->setObjectName(QStringLiteral("kxChatTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setObjectName(QStringLiteral("kxChatSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    titleRow->addLayout(texts, 1);
    // A plain QWidget has no clicked signal, so presses on the title are picked up in eventFilter.
    m_titleBox->installEventFilter(this);
    m_titleBox->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_titleBox, 1);

    m_addMember = iconButton("kxChatAddMember");
    setIcon(m_addMember, Icons::group_add);
    connect(m_addMember, &QToolButton::clicked, this, &ChatAppBar::addMemberPressed);
    m_addMember->setToolTip(QStringLiteral("Add members"));
    row->addWidget(m_addMember);
    m_ownerSlot->setContentsMargins(SizeConfig::gapTiny, 0, SizeConfig::gapTiny, 0);
    row->addLayout(m_ownerSlot);
    m_subscribe = iconButton("kxChatSubscribe");
    // The plan is read at the click, not when connecting, so the value follows the latest setChat:
    // 0 when subscribed, 1 when not.
    connect(m_subscribe, &QToolButton::clicked, this, [this] { Q_EMIT subscribePressed(m_plan.subscribed ? 0 : 1); });
    row->addWidget(m_subscribe);
    m_call = iconButton("kxChatCall");
    setIcon(m_call, Icons::call);
    connect(m_call, &QToolButton::clicked, this, &ChatAppBar::callPressed);
    row->addWidget(m_call);
    m_menu = iconButton("kxChatMenu");
    setIcon(m_menu, Icons::menu);
    connect(m_menu, &QToolButton::clicked, this, &ChatAppBar::menuPressed);
    row->addWidget(m_menu);

    // Must come after all the buttons exist, since setChat sets their visibility and the subscribe
    // icon.
    setChat(nullptr, nullptr);
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, &ChatAppBar::paintIcons);
}

void ChatAppBar::setIcon(QToolButton *button, const IconData &icon)
{
    // One entry per button: a second call replaces the icon, so the subscribe button, which
    // switches between two, is repainted with the one last set. The raw pointers stay valid
    // because the buttons are children of the bar.
    auto kept = std::find_if(m_icons.begin(), m_icons.end(), [&](const auto &p) { return p.first == button; });
    if (kept == m_icons.end())
        m_icons.emplace_back(button, icon);
    else
        kept->second = icon;
    button->setIcon(IconFont::icon(icon, AppTheme::current().iconColor, SizeConfig::icon));
    button->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
}

void ChatAppBar::paintIcons()
{
    // Only the colour changes here; which icon and what size were settled in setIcon.
    for (const auto &[button, icon] : m_icons)
        button->setIcon(IconFont::icon(icon, AppTheme::current().iconColor, SizeConfig::icon));
}

QToolButton *ChatAppBar::iconButton(const char *name)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QSize ChatAppBar::sizeHint() const { return {QWidget::sizeHint().width(), kHeight}; }

// Can be called again whenever the chat changes, with either argument null. Without an object the
// dots take the place of the title, even if the conversation already has one.
void ChatAppBar::setChat(const std::shared_ptr<ConversationModel> &conversation,
                         const std::shared_ptr<ObjectModel> &object)
{
    const QString ownerID = object ? object->objectOwnerID : QString();
    // An owner missing from the registry counts as unknown; the plan gets that as a yes or no, and
    // the avatar below needs the object itself.
    const ObjectModelPtr owner = ownerID.isEmpty() ? nullptr : Registry::instance().objects().get(ownerID);
    m_plan = ChatAppBarPlan::of(conversation.get(), object.get(), ownId(), owner != nullptr);

    m_dots->setVisible(!object);
    m_title->setVisible(bool(object));
    QString title;
    if (conversation) title = conversation->getTitle();
    // The conversation's own title wins; the object's display name fills in only when that is
    // empty.
    if (title.isEmpty() && object)
        title = DataHelper::getDisplayName(object->objectID, object->objectTypeID, object->name);
    m_title->setText(title);
    const bool channelObject = object && object->isChatChannel();
    m_subtitle->setVisible(channelObject);
    // Only channels have the second line, and a missing subscriber count reads as 0.
    if (channelObject)
        m_subtitle->setText(StringHelper::formatNumber(object->subscriberCount.value_or(0)) + QLatin1Char(' ')
                            + KxLocalization::trans(this, QStringLiteral("subscribers")));
    rebuildAvatars(object);
    // Rebuilt only for a different owner, so repeated updates of the same chat keep the widget. On
    // the first build the delete meets a null pointer and does nothing.
    if (m_plan.ownerAvatar && m_ownerFor != ownerID) {
        delete m_owner;
        m_owner = new ObjectAvatar(owner, 16, false, this);
        m_owner->setObjectName(QStringLiteral("kxChatOwnerAvatar"));
        m_ownerSlot->addWidget(m_owner);
        m_ownerFor = ownerID;
    } else if (!m_plan.ownerAvatar && m_owner) {
        delete m_owner;
        m_owner = nullptr;
        // Forgetting the id lets the same owner get a new avatar later; otherwise the test above
        // would take it as already shown.
        m_ownerFor.clear();
    }

    // The menu button is left out here on purpose of the split: its visibility belongs to
    // setSideMenuStanding, and a new chat does not change it.
    m_addMember->setVisible(m_plan.addMember);
    m_subscribe->setVisible(m_plan.subscribeToggle);
    setIcon(m_subscribe, m_plan.subscribed ? MdiIcons::link_variant_minus : MdiIcons::link_variant_plus);
    m_call->setVisible(m_plan.call);
}

void ChatAppBar::rebuildAvatars(const std::shared_ptr<ObjectModel> &object)
{
    const QString id = object ? object->objectID : QString();
    // Compares ids, so further updates of the same object leave the avatar alone. At the start
    // both are empty and nothing is built.
    if (id == m_avatarFor) return;
    delete m_avatar;
    m_avatar = nullptr;
    m_avatarFor = id;
    // Reached with a null object when the chat is taken away: the old avatar is gone by now and
    // the slot stays empty.
    if (!object) return;
    m_avatar = new ObjectAvatar(object, 20, false, m_titleBox);
    m_avatar->setObjectName(QStringLiteral("kxChatAvatar"));
    m_avatarSlot->addWidget(m_avatar);
}

// isVisibleTo asks whether the label would show once the bar does, so the answer is right even
// before the bar is on screen. The hidden label's old text is never returned.
QString ChatAppBar::titleText() const { return m_title->isVisibleTo(this) ? m_title->text() : QString(); }
QString ChatAppBar::subtitleText() const { return m_subtitle->isVisibleTo(this) ? m_subtitle->text() : QString(); }

bool ChatAppBar::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on release of the left button only and consumes it; other buttons and events take the
    // normal path.
    if (watched == m_titleBox && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Q_EMIT titlePressed();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// With the side menu permanently in view, a button to open it is not needed.
void ChatAppBar::setSideMenuStanding(bool standing) { m_menu->setVisible(!standing); }

} // namespace kx
