/*
 * Shows a scanned object in a dialog with the actions that fit it, and in tunnel mode also offers
 * to approve a login. rebuildActions fills the bottom row from actions, or with a spinner while
 * m_busy is set. Chat and View close the dialog and move on at once; Add and Login run as
 * coroutines between setBusy(true) and setBusy(false), which locks the header buttons, the row and
 * the handlers meanwhile. Where the dialog closes with an answer, show returns it as an optional
 * bool.
 */
#include "views/screens/codes/qr_code_object_dialog.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/chat_helper.h"
#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "providers/api/general_api.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/screen_id.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/loading_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr IconData kQrLoginIcon{0xe0da, IconFamily::Material}; // a key

QToolButton *qrDialogHeaderButton(const IconData &icon, const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    setThemedIcon(b, icon, SizeConfig::icon);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Chat and Add need a user other than the own one, compared without regard to case; Add also needs
// someone not yet a contact. Another user who is no contact, scanned in tunnel mode, gives Chat,
// Add, View, Login in that order; the own code without a tunnel gives View alone.
QList<QrCodeObjectDialog::Action> QrCodeObjectDialog::actions(const ObjectModel &object, bool tunnel,
                                                              const QString &myId, bool isContact)
{
    QList<Action> out;
    if (object.objectTypeID == ObjectTypes::User && object.objectID.compare(myId, Qt::CaseInsensitive) != 0) {
        out << Action::Chat;
        if (!isContact) out << Action::Add;
    }
    out << Action::View;
    if (tunnel) out << Action::Login;
    return out;
}

QrCodeObjectDialog::QrCodeObjectDialog(QrCodeData code, std::shared_ptr<ObjectModel> object, bool tunnel,
                                       QWidget *context, QWidget *parent)
    : QWidget(parent)
    , m_code(std::move(code))
    , m_object(std::move(object))
    , m_tunnel(tunnel)
    , m_context(context)
{
    setObjectName(QStringLiteral("kxQrObjectDialog"));
    setAttribute(Qt::WA_StyledBackground, true);
    setMinimumHeight(m_tunnel ? kTunnelMinHeight : kMinHeight);
    setMaximumHeight(kMaxHeight);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall, 0);
    v->setSpacing(SizeConfig::gapSmall);

    auto *header = new QHBoxLayout;
    m_close = qrDialogHeaderButton(Icons::close, "kxQrObjectClose", this);
    connect(m_close, &QToolButton::clicked, this, [this] { finish(false); });
    header->addWidget(m_close);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("kxQrObjectTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setText(KxLocalization::trans(context, m_tunnel ? QStringLiteral("Tunnel") : QStringLiteral("Open with")));
    header->addWidget(m_title, 1);
    // A tunnel has no confirm button: its answer comes from the Login result, or is false from the
    // close button. Code that uses m_confirm has to test it first.
    if (!m_tunnel) {
        m_confirm = qrDialogHeaderButton(Icons::check, "kxQrObjectConfirm", this);
        connect(m_confirm, &QToolButton::clicked, this, [this] { finish(true); });
        header->addWidget(m_confirm);
    } else {
        // Keeps the title centred.
        header->addSpacing(m_close->sizeHint().width());
    }
    v->addLayout(header);

    // The row takes no input; a tap anywhere on it opens the object.
    m_row = new QWidget(this);
    m_row->setObjectName(QStringLiteral("kxQrObjectRow"));
    m_row->setCursor(Qt::PointingHandCursor);
    auto *rowLayout = new QVBoxLayout(m_row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    ObjectListTileOptions tileOptions;
    tileOptions.customTap = true;
    auto *tile = new ObjectListTile(m_object, tileOptions, m_row);
    // Mouse events pass through the tile to m_row, whose event filter handles the click; otherwise
    // the tile would receive them itself.
    tile->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    rowLayout->addWidget(tile);
    m_row->installEventFilter(this);
    v->addWidget(m_row);
    v->addStretch(1);

    m_actions = new QWidget(this);
    m_actionLayout = new QHBoxLayout(m_actions);
    m_actionLayout->setContentsMargins(0, 0, 0, 0);
    m_actionLayout->setSpacing(kActionGap);
    v->addWidget(m_actions, 0, Qt::AlignHCenter);
    v->addSpacing(kBottomGap);
    rebuildActions();
}

QrCodeObjectDialog::~QrCodeObjectDialog() = default;

// The answer is true from the confirm button, false from the close button, or the outcome of a
// login. Chat, View and a successful Add close the dialog without passing a value.
QCoro::Task<std::optional<bool>> QrCodeObjectDialog::show(QWidget *context, QrCodeData code,
                                                          std::shared_ptr<ObjectModel> object, bool tunnel)
{
    auto *dialog = new QrCodeObjectDialog(std::move(code), std::move(object), tunnel, context);
    DialogOptions options;
    options.routeName = QStringLiteral("qr_object_dialog");
    options.panelBackground = false;
    options.minWidth = SizeConfig::formWidth;
    options.cornerRadius = SizeConfig::kOfferRadius;
    const QVariant answer = co_await showDialog(context, dialog, options);
    co_return optionalBool(answer);
}

QToolButton *QrCodeObjectDialog::actionButton(Action action) const
{
    // Null also while busy, when the row holds the spinner and m_buttons is empty.
    for (const auto &[a, button] : m_buttons)
        if (a == action) return button;
    return nullptr;
}

void QrCodeObjectDialog::rebuildActions()
{
    while (QLayoutItem *item = m_actionLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_buttons.clear();
    if (m_busy) {
        m_actionLayout->addWidget(new LoadingView(SizeConfig::progressRing, 0, 0, m_actions));
        return;
    }
    const ObjectModelPtr &me = Data::user();
    // Worked out afresh on each rebuild, so Add disappears once DataHelper counts the object as a
    // contact.
    const auto offered = actions(*m_object, m_tunnel, me ? me->objectID : QString(), DataHelper::isContact(*m_object));
    for (const Action action : offered) {
        // View's values are the starting ones, so its case below changes nothing.
        IconData icon = Icons::visibility;
        QString label = QStringLiteral("View");
        const char *name = "kxQrActionView";
        switch (action) {
        case Action::Chat:
            icon = Icons::chat;
            label = QStringLiteral("Chat");
            name = "kxQrActionChat";
            break;
        case Action::Add:
            icon = Icons::person_add_alt_1;
            label = QStringLiteral("Add");
            name = "kxQrActionAdd";
            break;
        case Action::View: break;
        case Action::Login:
            icon = kQrLoginIcon;
            label = QStringLiteral("Login");
            name = "kxQrActionLogin";
            break;
        }
        auto *b = new QToolButton(m_actions);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setIcon(IconFont::icon(icon, AppTheme::primary, SizeConfig::iconTarget));
        b->setIconSize(QSize(SizeConfig::iconTarget, SizeConfig::iconTarget));
        b->setText(KxLocalization::trans(m_context, label));
        // The action is captured by value, as the loop variable is gone when the click comes.
        connect(b, &QToolButton::clicked, this, [this, action] {
            switch (action) {
            case Action::Chat: return chat();
            case Action::Add: return addContact();
            case Action::View: return view();
            case Action::Login: return loginTunnelWeb();
            }
        });
        m_actionLayout->addWidget(b);
        m_buttons.append({action, b});
    }
}

void QrCodeObjectDialog::setBusy(bool busy)
{
    if (m_busy == busy) return;
    m_busy = busy;
    m_close->setEnabled(!busy);
    if (m_confirm) m_confirm->setEnabled(!busy);
    rebuildActions();
}

void QrCodeObjectDialog::finish(const QVariant &answer)
{
    // Keeps the dialog up while a request runs. The two tasks do not come through here: they clear
    // the flag and call closeDialog themselves.
    if (m_busy) return;
    closeDialog(this, answer);
}

void QrCodeObjectDialog::openObject() { spawn(DataHelper::navigateToViewObjectModel(m_context, m_object, true)); }

bool QrCodeObjectDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Reacts to a left-button release on the row, and returning true keeps the event from going
    // further. Other buttons, other events and clicks while busy take the default path.
    if (watched == m_row && event->type() == QEvent::MouseButtonRelease && !m_busy
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        view();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QrCodeObjectDialog::chat()
{
    if (m_busy) return;
    // The chat is opened for the object's owner; an object without an owner id stands for itself.
    // With objectOwnerID "B" and objectID "A" it is B's chat, with an empty owner A's.
    const QString owner = m_object->objectOwnerID.isEmpty() ? m_object->objectID : m_object->objectOwnerID;
    // A local copy, so the call after closing reads no member for it; being a QPointer, it turns
    // null if the widget is destroyed.
    QPointer<QWidget> context = m_context;
    closeDialog(this);
    ChatHelper::openChatScreen(owner, context, true);
}

void QrCodeObjectDialog::view()
{
    if (m_busy) return;
    closeDialog(this);
    openObject();
}

void QrCodeObjectDialog::addContact()
{
    if (m_busy) return;
    spawn(this, addContactTask());
}

void QrCodeObjectDialog::loginTunnelWeb()
{
    if (m_busy) return;
    spawn(this, handleLoginTunnelWeb());
}

QCoro::Task<> QrCodeObjectDialog::addContactTask()
{
    QPointer<QrCodeObjectDialog> self(this);
    // Holds the object for the length of the request, whether or not the dialog stays.
    ObjectModelPtr object = m_object;
    setBusy(true);
    const Outcome<bool> added = co_await Registry::instance().objects().addContact(object);
    // Reported before self is tested, so the user hears the result either way; transGlobal needs
    // no widget from the dialog. An outcome with neither a true value nor an error shows nothing.
    if (added.value) {
        // The contact list shows the new contact even when the dialog went meanwhile.
        Registry::instance().bus().notifyChanged(ObjectEventId::KeyScreenRefresh,
                                                 QStringLiteral("SCREEN.") + parseScreenId(SCREEN::CONTACT_LIST));
        AlertHelper::showSuccess(KxLocalization::transGlobal(QStringLiteral("Add contact success")));
    } else if (added.failed()) {
        AlertHelper::showError(*added.error);
    }
    if (!self) co_return;
    // Brings the buttons back, so after a failure the dialog is ready for another try; on success
    // it closes and the object opens.
    setBusy(false);
    if (!added.value) co_return;
    closeDialog(this);
    openObject();
}

QCoro::Task<> QrCodeObjectDialog::handleLoginTunnelWeb()
{
    QPointer<QrCodeObjectDialog> self(this);
    setBusy(true);
    const APIResult result = co_await GeneralAPI::instance().approveTunnelTokenRequest(m_code.objectID);
    // Unlike adding a contact, a result that arrives after the dialog has gone is not reported.
    if (!self) co_return;
    if (result.success) {
        AlertHelper::showSuccess(KxLocalization::trans(m_context, QStringLiteral("Approve login success")));
    } else {
        // The result's own message is preferred; the general text fills in when it is empty.
        AlertHelper::showError(result.message.isEmpty()
                                   ? KxLocalization::trans(m_context, QStringLiteral("Approve login fail"))
                                   : result.message);
    }
    setBusy(false);
    // Closes after a failure too, with false as the answer, so there is no second try from this
    // dialog.
    closeDialog(this, result.success);
}

} // namespace kx
