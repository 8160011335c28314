/*
 * Builds the conversation details page once and then keeps it in step with its bloc. The
 * constructor lays out the widgets, subscribes to the bloc's events and starts its loading; each
 * event runs rebuild(), which computes a new plan, applies it to header, side menu and tabs, and
 * refreshes the member list. User actions are coroutines that open a dialog, wait for the answer
 * and pass it on to the bloc. The page or tab may be destroyed while one of them waits, so they
 * hold a QPointer to it and test it before touching it again.
 */
#include "views/screens/conversation/chat_view_detail_screen.h"
#include "views/screens/objects/object_file_panels.h"
#include "views/screens/conversation/add_members_dialog.h"
#include "views/widgets/object/object_general_info.h"

#include "blocs/conversation/conversation_view_bloc.h"
#include "config/action_type.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/routes.h"
#include "helpers/string_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/file_pick_info.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/lists/named_object_rows.h"
#include "views/lists/object_pager.h"
#include "views/widgets/app_bar/bar_icon_button.h"
#include "views/widgets/avatar/icon_data_kavo.h"
#include "views/widgets/avatar/icon_picker.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/list_view/item_feature_flag.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/contact_list_view.h"
#include "views/widgets/others/refresh_loading.h"
#include "views/widgets/pickers/file_pickers.h"
#include "views/widgets/qr_code/qr_code_image.h"
#include "registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

// Empty when nobody is signed in; the plan matches an empty id with no owner.
QString detailUserId() { return Data::user() ? Data::user()->objectID : QString(); }

// Given to MembersPlan::rows as its lookup. A null answer is allowed there and gives a row that
// carries only the member id.
ObjectModelPtr cachedObject(const QString &id) { return Registry::instance().objects().get(id); }

} // namespace

// --- Members tab ------------------------------------------------------------

ConversationMembers::ConversationMembers(ConversationViewBloc *bloc, QWidget *screen, QWidget *parent)
    : QWidget(parent)
    , m_bloc(bloc)
    , m_screen(screen)
    , m_model(new NamedObjectRows(this))
{
    setObjectName(QStringLiteral("kxConversationMembers"));
    ObjectListTileOptions options;
    options.avatarSize = SizeConfig::icon;
    options.hideSubtitle = true;
    m_list = new ListViewObject(m_model, options, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
    layout->addWidget(m_list);

    // The conversation is read from the bloc at each call and not captured, so the flag follows
    // later changes of the user's rights. Until a conversation is loaded nothing can be deleted.
    m_list->setFeatureFlag([this](const ObjectModel &) {
        ItemFeatureFlag flag{};
        const auto conversation = m_bloc->conversation();
        flag.canDelete = conversation && conversation->isOwnerAndAdmin();
        flag.canCopy = true;
        return flag;
    });
    m_list->setActionHandler(
        [this](ActionType action, QList<ObjectModelPtr> objects, ObjectModelPtr object) -> QCoro::Task<> {
            QPointer<ConversationMembers> self(this);
            if (action == ActionType::Delete) {
                // The multi-select editor closes before the request goes.
                m_bloc->closeLongPressedDialog();
                co_await m_bloc->deleteMembers(m_screen, std::move(objects));
            } else if (action == ActionType::Copy && object) {
                // Copy works on the one object of the action, wrapped in a list for the bloc, and
                // ignores `objects`. The tab may be gone once the bloc is done, so the dialog
                // opens only if it still exists.
                QList<ObjectModelPtr> only{object};
                co_await m_bloc->swipeAction(this, ActionType::Copy, only, object);
                if (self) DialogCopyPaste::show(self);
            }
        });
    m_list->setTrailing([this](const ObjectModelPtr &member) { return roleLink(member); });
}

void ConversationMembers::refresh()
{
    const auto conversation = m_bloc->conversation();
    const auto object = m_bloc->object();
    // Both the conversation and its object are needed: with either missing the list is emptied,
    // even if members were shown before.
    if (!conversation || !object || conversation->joiners.isEmpty()) {
        m_model->setObjects({});
        return;
    }
    // roleLink() reads this field to decide about the pencil, so it is set before the rows change
    // and their links are made.
    m_ownerOrAdmin = conversation->isGroupOwnerAndAdmin();
    m_model->setObjects(MembersPlan::rows(*conversation, cachedObject));
    // Roles may have changed on rows that stay: their links are made again.
    m_list->setTrailing([this](const ObjectModelPtr &member) { return roleLink(member); });
}

// Makes the trailing widget of one row: the member's role as text, with a pencil where the plan
// allows it. It is created without a parent and handed to the list. A member who is no longer
// among the joiners gets the text "---".
QWidget *ConversationMembers::roleLink(const ObjectModelPtr &member)
{
    if (!member) return nullptr;
    const auto conversation = m_bloc->conversation();
    const std::optional<QString> role =
        conversation ? MembersPlan::roleOf(*conversation, member->objectID) : std::nullopt;
    auto *link = new QToolButton;
    link->setObjectName(QStringLiteral("kxMemberRole"));
    link->setProperty("memberId", member->objectID);
    link->setAutoRaise(true);
    link->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    link->setLayoutDirection(Qt::RightToLeft); // the pencil after the text
    link->setText(MembersPlan::roleText(role));
    if (MembersPlan::showsPencil(m_ownerOrAdmin, role)) {
        link->setIcon(IconFont::icon(IconsOutlined::edit, AppTheme::primary, SizeConfig::badgeHeight));
        link->setIconSize(QSize(SizeConfig::badgeHeight, SizeConfig::badgeHeight));
        link->setProperty("pencil", true);
    }
    // The click handler keeps a copy of the id, so it does not depend on the member object or on
    // the row's place in the list.
    const QString id = member->objectID;
    connect(link, &QToolButton::clicked, this, [this, id] { spawn(this, changeRole(id)); });
    return link;
}

// Each entry closes the dialog with its role text as the answer, while the close button gives
// none. An invalid answer becomes nullopt, which callers must treat as "no change" and not as an
// empty role.
QCoro::Task<std::optional<QString>> ConversationMembers::chooseRole(QWidget *context, QList<Role> roles)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("kxRoleDialog"));
    auto *layout = new QVBoxLayout(content);
    auto *titleRow = new QHBoxLayout;
    auto *close = barIconButton("kxRoleDialogClose", IconsOutlined::close, content);
    auto *title = new QLabel(KxLocalization::trans(context, QStringLiteral("Role Setting")), content);
    title->setObjectName(QStringLiteral("kxDialogTitle"));
    titleRow->addWidget(close);
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);
    QObject::connect(close, &QToolButton::clicked, content, [content] { closeDialog(content); });
    for (Role role : roles) {
        // The mapped text is both the button's label and the dialog's answer, so the role travels
        // on as text and not as the enum value.
        const QString text = RoleHelper::mapRoles().value(role);
        auto *entry = new QPushButton(text, content);
        entry->setObjectName(QStringLiteral("kxRoleEntry"));
        entry->setFlat(true);
        layout->addWidget(entry);
        QObject::connect(entry, &QPushButton::clicked, content, [content, text] { closeDialog(content, text); });
    }
    DialogOptions options;
    options.routeName = QStringLiteral("role_dialog");
    options.background = Qt::white;
    const QVariant chosen = co_await showDialog(context, content, options);
    if (!chosen.isValid()) co_return std::nullopt;
    co_return chosen.toString();
}

QCoro::Task<> ConversationMembers::changeRole(QString memberId)
{
    QPointer<ConversationMembers> self(this);
    // The choice depends on the signed-in user's standing towards the chat object, not on the role
    // the member has now.
    const QList<Role> roles = MembersPlan::offeredRoles(m_bloc->object(), detailUserId());
    const std::optional<QString> role = co_await chooseRole(this, roles);
    // Ends without a request when the dialog was left without a choice or the tab was destroyed
    // while it was open.
    if (!self || !role) co_return;
    co_await m_bloc->handleChangeJoinerRole(memberId, role);
}

// --- the screen ---------------------------------------------------------------

ChatViewDetailScreen::ChatViewDetailScreen(QString conversationID, QWidget *parent)
    : FramedScreen(parent)
    , m_id(std::move(conversationID))
    , m_bloc(own(std::make_unique<ConversationViewBloc>()))
{
    setObjectName(QStringLiteral("kxChatViewDetailScreen"));
    FrameOptions frame;
    frame.showAppBar = false; // its own header tops its body
    frame.margin = QMargins();
    setFrameOptions(std::move(frame));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header: back, then the actions at the end.
    auto *bar = new QHBoxLayout;
    auto *back = barIconButton("kxDetailBack", IconsOutlined::navigate_before, body);
    back->setFocusPolicy(Qt::NoFocus); // the page opens without a focused back button
    m_settings = barIconButton("kxDetailSettings", IconsOutlined::settings, body);
    m_add = barIconButton("kxDetailAddMembers", IconsOutlined::group_add, body);
    m_leave = barIconButton("kxDetailLeave", IconsOutlined::delete_outline, body);
    bar->addWidget(back);
    bar->addStretch(1);
    bar->addWidget(m_settings);
    bar->addWidget(m_add);
    bar->addWidget(m_leave);
    layout->addLayout(bar);

    auto *header = new QWidget(body);
    header->setObjectName(QStringLiteral("kxDetailHeader"));
    auto *column = new QVBoxLayout(header);
    column->setAlignment(Qt::AlignHCenter);
    column->setSpacing(SizeConfig::gapSmall);
    // The avatar and the code need an object, which may not be known yet. These empty slots hold
    // their places in the column until rebuild() creates them.
    m_avatarSlot = new QWidget(header);
    auto *avatarLayout = new QHBoxLayout(m_avatarSlot);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    avatarLayout->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_avatarSlot);
    auto *titleRow = new QHBoxLayout;
    titleRow->setAlignment(Qt::AlignHCenter);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("kxDetailTitle"));
    // Titles are free text: with Qt's automatic format a name that contains tags would be rendered
    // as rich text instead of being shown as typed.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_rename = barIconButton("kxDetailRename", IconsOutlined::edit, header, SizeConfig::iconSmall);
    titleRow->addWidget(m_title);
    titleRow->addWidget(m_rename);
    column->addLayout(titleRow);
    m_memberLine = new QLabel(header);
    m_memberLine->setObjectName(QStringLiteral("kxDetailMemberLine"));
    m_memberLine->setTextFormat(Qt::PlainText);
    m_memberLine->setAlignment(Qt::AlignCenter);
    column->addWidget(m_memberLine);
    m_qrSlot = new QWidget(header);
    auto *qrLayout = new QHBoxLayout(m_qrSlot);
    qrLayout->setContentsMargins(0, 0, 0, 0);
    qrLayout->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_qrSlot);
    layout->addWidget(header);

    m_tabs = new QTabBar(body);
    m_tabs->setObjectName(QStringLiteral("kxDetailTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    layout->addWidget(m_tabs);
    m_pages = new QStackedWidget(body);
    m_members = new ConversationMembers(m_bloc, this, m_pages);
    {
        // Photos and Files get the title known at this moment, which is empty when the
        // conversation is not in the registry yet.
        const auto conversation = Registry::instance().conversations().getById(m_id);
        const QString title = conversation ? conversation->getTitle() : QString();
        m_photos = new ObjectPhotos(m_id, title, m_pages);
        m_files = new ObjectFiles(m_id, title, m_pages);
    }
    // The order fixes the page numbers: 0 members, 1 photos, 2 files. fillTabs() stores these
    // numbers as tab data and both label tables are indexed by them, so a new or moved page has to
    // change in all these places.
    m_pages->addWidget(m_members);
    m_pages->addWidget(m_photos);
    m_pages->addWidget(m_files);
    m_refresh = new RefreshLoading(m_pages, false, Qt::AlignTop | Qt::AlignHCenter, body);
    m_refresh->setRefreshable(true);
    layout->addWidget(m_refresh, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(body);

    // Ends the route this page belongs to, with an empty result. Without a navigator the click
    // does nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Registry::instance().navigatorOf(this))
            Navigator::finishRoute(navigator, Routes::routeOf(navigator, this), {});
    });
    connect(m_leave, &QToolButton::clicked, this, [this] { spawn(this, leave()); });
    connect(m_add, &QToolButton::clicked, this, [this] { spawn(this, addMembers()); });
    connect(m_rename, &QToolButton::clicked, this, [this] { spawn(this, rename()); });
    connect(m_settings, &QToolButton::clicked, this, [this] { spawn(this, editSettings()); });
    // A click on the tab already shown also chooses it: a reload keeps it.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) { m_tabChosen = m_tabChosen || index >= 0; });
    // A tab's index is not its page number: without the Members tab, tab 0 holds page 1, Photos.
    // The page is therefore read from the tab data. Qt reports -1 when no tab is current, and that
    // must not count as a choice.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0) return;
        m_tabChosen = true;
        m_pages->setCurrentIndex(m_tabs->tabData(index).toInt());
    });
    connect(m_refresh, &RefreshLoading::refreshRequested, this, [this] {
        // The page and the bloc are passed as parameters and not captured: parameters are copied
        // into the coroutine's frame, while the captures of this temporary lambda would be gone at
        // the first suspension.
        spawn(this, [](QPointer<ChatViewDetailScreen> self, ConversationViewBloc *bloc) -> QCoro::Task<> {
            co_await bloc->reload();
            if (self) self->m_refresh->finishRefresh();
        }(this, m_bloc));
    });

    // Loading events rebuild as well, so rebuild() runs often and has to be repeatable: it reuses
    // the widgets it made before.
    watch(m_bloc->stream(), [this](const ConversationViewEvent &event) {
        m_refresh->setLoading(event == ConversationViewEvent::Loading);
        rebuild();
    });
    // Started last, when the subscription and all widgets that rebuild() touches exist, so that no
    // event of the loading goes unheard.
    spawn(this, m_bloc->initState(m_id));
}

ChatViewDetailScreen::~ChatViewDetailScreen() = default;

void ChatViewDetailScreen::rebuild()
{
    // Until the bloc has its own data the registry's cached copies stand in, so the page can show
    // something early. Either may still be null, which the plan accepts.
    auto conversation = m_bloc->conversation();
    if (!conversation) conversation = Registry::instance().conversations().getById(m_id);
    auto object = m_bloc->object();
    if (!object) object = Registry::instance().objects().get(m_id);
    m_conversation = conversation;
    m_object = object;
    // The plan and the two members above have to be set before showSideMenu(), fillTabs() and the
    // rest below, which read them instead of taking arguments.
    m_plan = ChatViewDetailPlan::of(conversation, object, detailUserId());
    showSideMenu();

    m_settings->setVisible(m_plan.settingsButton);
    m_add->setVisible(m_plan.addMembersButton);
    m_title->setText(m_plan.title);
    m_rename->setVisible(m_plan.titleEditable);

    if (m_plan.avatar) {
        // The avatar is made once, on the first rebuild that knows an object, and later only given
        // the new object. A second one would add another widget to the slot and another tap
        // handler.
        if (!m_avatar) {
            m_avatar = new ObjectAvatar(object, ChatViewDetailPlan::kAvatarRadius, false, m_avatarSlot);
            m_avatar->setObjectName(QStringLiteral("kxDetailAvatar"));
            m_avatar->setCustomTap(true);
            m_avatarSlot->layout()->addWidget(m_avatar);
            connect(m_avatar, &ObjectAvatar::tapped, this, [this] {
                // Checked at the tap and not when connecting, because the user's rights may change
                // with any later plan.
                if (!m_plan.avatarTappable) return;
                auto *menu = new QMenu(this);
                // popup() returns at once, so the menu cannot be a local object; it deletes itself
                // when it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->setObjectName(QStringLiteral("kxDetailAvatarMenu"));
                menu->addAction(KxLocalization::trans(this, QStringLiteral("Pick image")), this,
                                [this] { spawn(this, chooseAvatar(false)); });
                menu->addSeparator();
                menu->addAction(KxLocalization::trans(this, QStringLiteral("Pick an icon")), this,
                                [this] { spawn(this, chooseAvatar(true)); });
                menu->popup(m_avatar->mapToGlobal(m_avatar->rect().bottomLeft()));
            });
        } else {
            m_avatar->setObject(object);
        }
    }
    m_avatarSlot->setVisible(m_plan.avatar);

    m_memberLine->setVisible(m_plan.memberLine);
    if (m_plan.memberLine) {
        // In English a group of 12 reads "12 members". A channel has a subscriber count in its
        // plan, so a comma and that count follow.
        QString line = QString::number(m_plan.memberCount) + QLatin1Char(' ')
                       + KxLocalization::trans(this, QStringLiteral("members")).toLower();
        if (m_plan.subscriberCount)
            line += QStringLiteral(", ") + StringHelper::formatNumber(*m_plan.subscriberCount) + QLatin1Char(' ')
                    + KxLocalization::trans(this, QStringLiteral("subscribers"));
        m_memberLine->setText(line);
    }

    if (m_plan.qrCode && object) {
        QrCodeImage::Options options;
        options.id = object->objectID;
        options.linkType = object->objectTypeID;
        options.shareCodeMode = m_plan.qrMode;
        options.size = ChatViewDetailPlan::kQrSize;
        // As with the avatar, the code widget is created once and afterwards only gets new
        // options, such as another mode after the user has joined.
        if (!m_qr) {
            m_qr = new QrCodeImage(options, m_qrSlot);
            m_qr->setObjectName(QStringLiteral("kxDetailQr"));
            m_qrSlot->layout()->addWidget(m_qr);
        } else {
            m_qr->setOptions(options);
        }
    }
    m_qrSlot->setVisible(m_plan.qrCode);

    fillTabs();
    m_members->refresh();
}

void ChatViewDetailScreen::showSideMenu()
{
    // The object's actions, once both it and the conversation are known.
    NavigationItems items;
    if (m_object && m_conversation) items = objectActionItems(*m_object);
    const FrameOptions &shown = frameOptions();
    // Compares route and tag of each entry in order and leaves the badge counts out. If only a
    // count goes from 2 to 5, the menu keeps its entries and just the badges are set; a new title
    // or another entry replaces them all.
    auto sameEntries = [&] {
        if (items.size() != shown.navigationItems.size()) return false;
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i].route != shown.navigationItems[i].route || items[i].tagId != shown.navigationItems[i].tagId)
                return false;
        return true;
    };
    if (shown.drawerTitle != m_plan.title || !sameEntries()) {
        setNavigationItems(items, m_plan.title);
    } else {
        // The same entries: only a count may have changed.
        for (const NavigationItem &item : std::as_const(items)) setNavigationBadge(item.route, item.badgeCount);
    }
    // The side menu shows the object's code only where the header shows it too.
    setFrameObject(m_plan.sharing ? m_object : nullptr);
}

void ChatViewDetailScreen::navigationItemTapped(const QString &route)
{
    // Routes that stand for no object action are ignored here.
    if (const std::optional<ActionType> action = objectActionOfRoute(route)) spawn(this, runAction(*action));
}

QCoro::Task<> ChatViewDetailScreen::runAction(ActionType action)
{
    QPointer<ChatViewDetailScreen> self(this);
    // A shared pointer of its own keeps this object alive while a dialog or request is awaited,
    // even if a rebuild replaces m_object meanwhile.
    const ObjectModelPtr object = m_object;
    if (!object || !m_conversation) co_return;
    switch (action) {
    case ActionType::AddMembers: co_await addMembers(true); co_return;
    // The second argument is the wanted state: 1 subscribes here, 0 unsubscribes below.
    case ActionType::Subscribe: co_await m_bloc->doSubscribe(m_id, 1); co_return;
    case ActionType::Unsubscribe: {
        const QString title = KxLocalization::trans(this, QStringLiteral("Unsubscribe channel"));
        const QString message = KxLocalization::trans(this, QStringLiteral("Confirm leave"));
        const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(this, title, message);
        // The answer is optional: comparing with true stops on a refusal and also on a dialog
        // closed without an answer.
        if (!self || yes != true) co_return;
        const bool done = co_await m_bloc->doSubscribe(m_id, 0);
        // The page closes only when the bloc reports success; otherwise it stays as it is.
        if (!self || !done) co_return;
        if (Navigator *navigator = Registry::instance().navigatorOf(self))
            Navigator::finishRoute(navigator, Routes::routeOf(navigator, self), {});
        co_return;
    }
    // The remaining actions go to the bloc's general handler, which takes a list as well as the
    // single object; here both name the chat object.
    default: {
        const QList<ObjectModelPtr> objects{object};
        co_await m_bloc->swipeAction(this, action, objects, object);
        co_return;
    }
    }
}

void ChatViewDetailScreen::fillTabs()
{
    // Pages: 0 members, 1 photos, 2 files.
    QList<int> wanted;
    // A group's editor gets the pages 0, 1, 2; somebody without the Members tab gets 1, 2.
    if (m_plan.membersTab) wanted << 0;
    wanted << 1 << 2;
    QList<int> have;
    for (int i = 0; i < m_tabs->count(); ++i) have << m_tabs->tabData(i).toInt();
    // Leaves early when the tabs already fit, which keeps the bar untouched on the many rebuilds
    // that change nothing about it.
    if (have == wanted) return;
    // The tab the user chose stays chosen; else the first.
    const int current =
        m_tabChosen && m_tabs->currentIndex() >= 0 ? m_tabs->tabData(m_tabs->currentIndex()).toInt() : -1;
    // Removing and adding tabs changes the current index. Unblocked, those signals would set
    // m_tabChosen as if the user had chosen a tab.
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    static const char *const labels[] = {"Members", "Photos", "Files"};
    // If the user is on Files at tab 1 and Members appears, the pages become 0, 1, 2 and page 2 is
    // found again at tab 2. If the chosen page is gone, or none was chosen (-1 fits no page), the
    // first tab is taken.
    int chosen = 0;
    for (int page : wanted) {
        const int i = m_tabs->addTab(KxLocalization::trans(this, QString::fromLatin1(labels[page])));
        m_tabs->setTabData(i, page);
        if (page == current) chosen = i;
    }
    m_tabs->setCurrentIndex(chosen);
    // With the signals blocked the currentChanged handler does not run, so the page is switched by
    // hand.
    m_pages->setCurrentIndex(m_tabs->tabData(chosen).toInt());
}

void ChatViewDetailScreen::retranslate()
{
    static const char *const labels[] = {"Members", "Photos", "Files"};
    // The tabs are renamed in place because fillTabs() returns early while the pages are the same
    // and would leave the old language. The rebuild afterwards renews the other texts, such as the
    // member line.
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->setTabText(i, KxLocalization::trans(this, QString::fromLatin1(labels[m_tabs->tabData(i).toInt()])));
    rebuild();
}

QCoro::Task<> ChatViewDetailScreen::rename()
{
    QPointer<ChatViewDetailScreen> self(this);
    // Remembered before the dialog opens: the plan may change while it is open, and the answer is
    // compared with what the user started from.
    const QString initial = m_plan.title;
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    auto *label = new QLabel(KxLocalization::trans(this, QStringLiteral("Name")), form);
    auto *field = new QLineEdit(initial, form);
    field->setObjectName(QStringLiteral("kxRenameField"));
    field->setMaxLength(ChatViewDetailPlan::kRenameMaxLength);
    auto *error = new QLabel(form);
    error->setObjectName(QStringLiteral("kxFieldError"));
    error->setTextFormat(Qt::PlainText);
    error->hide();
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(error);
    auto *done = new QPushButton(KxLocalization::trans(this, QStringLiteral("Done")));
    done->setObjectName(QStringLiteral("kxDialogConfirm"));
    const QString required = KxLocalization::trans(this, QStringLiteral("Please enter Name"));
    // A name of nothing but spaces shows the error and keeps the dialog open. Spaces are trimmed
    // only for this test; the answer is the text as typed.
    connect(done, &QPushButton::clicked, form, [form, field, error, required] {
        if (field->text().trimmed().isEmpty()) {
            error->setText(required);
            error->show();
            return;
        }
        closeDialog(form, field->text());
    });
    // Return goes through the button's click, so it passes the same check as a press on Done.
    connect(field, &QLineEdit::returnPressed, done, &QPushButton::click);
    AlertHelper::FormOptions options;
    options.submitButton = done;
    const QString dialogTitle = KxLocalization::trans(this, QStringLiteral("Change Group Name"));
    const QVariant result = co_await AlertHelper::showDialogForm(this, dialogTitle, form, options);
    if (!self || !result.isValid()) co_return;
    const QString text = result.toString();
    // An unchanged name needs no request to the bloc.
    if (text == initial || text.trimmed().isEmpty()) co_return;
    co_await m_bloc->handleSaveGroupName(text);
}

QCoro::Task<> ChatViewDetailScreen::leave()
{
    QPointer<ChatViewDetailScreen> self(this);
    // Anything that is not a channel is called a group here. Owners and admins get a confirmation
    // text of their own.
    const QString title =
        KxLocalization::trans(this, m_plan.isChannel ? QStringLiteral("Leave channel") : QStringLiteral("Leave group"));
    const QString message =
        KxLocalization::trans(this, m_plan.ownerOrAdmin ? QStringLiteral("Confirm leave conversation for owner")
                                                        : QStringLiteral("Confirm leave conversation"));
    const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(this, title, message);
    if (!self || yes != true) co_return;
    const bool left = co_await m_bloc->handleLeaveGroup();
    if (!self || !left) co_return;
    // Reached only after the bloc reported that leaving succeeded; after a failure the page stays
    // open.
    if (Navigator *navigator = Registry::instance().navigatorOf(self))
        Navigator::finishRoute(navigator, Routes::routeOf(navigator, self), {});
}

QCoro::Task<> ChatViewDetailScreen::editSettings()
{
    QPointer<ChatViewDetailScreen> self(this);
    // Takes the bloc's own object and not m_object, which may be the registry's cached one; before
    // the bloc has loaded it the button does nothing.
    const auto object = m_bloc->object();
    if (!object) co_return;
    // A copy: nothing changes until the server took it.
    auto edited = ObjectModel::fromJson(object->toJson());
    const QString title = m_plan.isChannel ? QStringLiteral("Channel Setting") : QStringLiteral("Chat Setting");
    auto saved = co_await ObjectSetting::edit(this, edited, title);
    // Nothing was saved if the editor answers null, and since it worked on the copy there is
    // nothing to undo.
    if (!self || !saved) co_return;
    co_await m_bloc->handleUpdateObjectSetting(saved);
}

QCoro::Task<> ChatViewDetailScreen::addMembers(bool fromSideMenu)
{
    QPointer<ChatViewDetailScreen> self(this);
    // The side menu was built from the conversation of the last rebuild, which may be a cached
    // one, so its entry uses the same. The header button needs the bloc's loaded conversation and
    // does nothing without it.
    const ConversationModelPtr conversation = fromSideMenu ? m_conversation : m_bloc->conversation();
    if (!conversation) co_return;
    // Only the header's chooser offers the user-groups tab.
    const ShareOpener opener = fromSideMenu ? ShareOpener::DetailsAddMember : ShareOpener::DetailsAddGroupMembers;
    const QStringList ids = co_await pickNewMembers(this, conversation, opener);
    // An empty answer ends here, so the bloc is not asked to add nobody.
    if (!self || ids.isEmpty()) co_return;
    co_await m_bloc->addMemberToChat(fromSideMenu ? conversation->id : m_id, ids);
}

QCoro::Task<> ChatViewDetailScreen::chooseAvatar(bool icon)
{
    QPointer<ChatViewDetailScreen> self(this);
    if (icon) {
        auto object = m_bloc->object();
        // An object without an icon, or no object at all, gives an empty string, and the picker
        // then starts from the empty icon instead of parsing one.
        const QString stored = object && object->avatarIcon ? *object->avatarIcon : QString();
        auto start = std::make_shared<IconDataKavo>(stored.isEmpty() ? IconDataKavo::empty()
                                                                     : IconDataKavo::fromJsonString(stored));
        auto chosen = co_await IconPicker::show(this, start);
        if (!self || !chosen) co_return;
        // The bloc takes a file and an icon text, and exactly one is set: the icon path leaves the
        // file empty, the image path below leaves the icon empty.
        const std::optional<FilePickInfo> noFile;
        const std::optional<QString> text = chosen->toString();
        co_await m_bloc->handleAvatarChanged(noFile, text);
        co_return;
    }
    FilePickers pickers;
    // The handler captures nothing of the page, so it still works if the page is closed while the
    // picker is open.
    const FilePickers::OnException onError = [](const QString &text) { AlertHelper::showError(text); };
    const std::optional<FilePickInfo> picked = co_await pickers.pickImage(true, false, onError);
    // No image picked means no change: the avatar is not cleared.
    if (!self || !picked) co_return;
    const std::optional<QString> noIcon;
    co_await m_bloc->handleAvatarChanged(picked, noIcon);
}

} // namespace kx
