/*
 * Answers server events by opening a page, showing a dialog or switching live location sharing.
 * The two page openers look up the navigator for the given widget and do nothing when there is
 * none. A request to start sharing goes through a confirm dialog first, while a request to stop is
 * carried out directly. Work that the caller does not wait for is started with spawn; the expired
 * sign-in dialog is a task instead, so its caller can await the answer.
 */
#include "views/server_event_screens.h"
#include "views/screens/share/manage_access_list_screen.h"
#include "spawn.h"

#include "helpers/alert_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "providers/live_location.h"
#include "views/screens/objects/object_reactions.h"
#include "views/screens/placeholder_screen.h"
#include "views/widgets/map/live_location_indicator.h"
#include "registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kx {

// Pushes a screen built here instead of going by route name, so that it gets the object itself and
// its signal can be connected. The route settings carry just the ID and the tab.
void ServerEventScreens::openReactions(QWidget *context, std::shared_ptr<ObjectModel> object, int tab,
                                       std::function<void(std::shared_ptr<ObjectModel>)> changed)
{
    Navigator *navigator = Registry::instance().navigatorOf(context);
    if (!navigator || !object) return;
    const QVariantMap arguments{{QStringLiteral("ObjectID"), object->objectID}, {QStringLiteral("Tab"), tab}};
    auto *screen = new ObjectReactions(object, tab, std::nullopt, Navigator::framedPageHost());
    // The default callback is empty, and calling an empty std::function throws, so it is connected
    // only when set. The screen is the context object, which ends the connection when the screen
    // is destroyed.
    if (changed) QObject::connect(screen, &ObjectReactions::changed, screen, std::move(changed));
    spawn(navigator, navigator->push(screen, RouteSettings{QStringLiteral("reaction"), arguments}));
}

void ServerEventScreens::openManageAccess(QWidget *context, QString objectID, QString objectTypeID, QString ownerID,
                                          std::optional<QString> title)
{
    Navigator *navigator = Registry::instance().navigatorOf(context);
    if (!navigator) return;
    // The screen packs its own arguments, so the keys it reads are not repeated here.
    const QVariantMap arguments = ManageAccessListScreen::arguments(objectID, objectTypeID, ownerID, title);
    spawn(navigator, navigator->pushNamed(QString::fromLatin1(ManageAccessListScreen::kRouteName), arguments));
}

namespace {

// The server may only ask: the position is shared once the user agrees,
// and the indicator shows it for as long as it runs.
QCoro::Task<> askToShareLiveLocation(QWidget *context)
{
    if (LiveLocation::instance().isSharing()) co_return;
    // The window may be destroyed during either wait below, hence the QPointer. The raw context is
    // not touched after the first wait.
    QPointer<QWidget> window(context->window());
    const QString title = KxLocalization::transGlobal(QStringLiteral("Live location"));
    const QString text =
        KxLocalization::transGlobal(QStringLiteral("The server asks to share your live location. Share it now?"));
    const std::optional<bool> answer = co_await AlertHelper::showDialogConfirm(context, title, text);
    // An empty answer also differs from true, so a dialog that ends without a choice counts as a
    // refusal.
    if (answer != true) co_return;
    co_await LiveLocation::instance().switchLiveLocationTracking(true);
    if (window) LiveLocationIndicator::attach(window);
}

} // namespace

void ServerEventScreens::switchLiveLocationTracking(bool on)
{
    Utils::logScreen(QStringLiteral("MessageServerHandler: live location requested ")
                         + (on ? QLatin1String("on") : QLatin1String("off")),
                     1);
    // Stopping needs neither consent nor a widget, so it comes before the context lookup and works
    // when there is none.
    if (!on) {
        spawn(LiveLocation::instance().switchLiveLocationTracking(false));
        return;
    }
    QWidget *context = Registry::instance().context();
    if (!context) return; // nobody to ask: nothing is shared
    spawn(context, askToShareLiveLocation(context));
}

// Yields true when the check button closed the dialog. A dialog that ends without a result gives
// an invalid QVariant, which toBool() reads as false.
QCoro::Task<bool> ServerEventScreens::showExpiredSignIn(QWidget *context)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("kxExpiredSignIn"));
    auto *row = new QHBoxLayout(content);
    auto *text = new QLabel(content);
    text->setObjectName(QStringLiteral("kxExpiredSignInText"));
    text->setTextFormat(Qt::PlainText);
    text->setText(KxLocalization::transGlobal(QStringLiteral("Authentication has expired. Please log in again")));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(text, 1);
    auto *check = new QToolButton(content);
    check->setObjectName(QStringLiteral("kxExpiredSignInCheck"));
    check->setIcon(IconFont::icon(Icons::check, Qt::black, 24));
    check->setIconSize(QSize(24, 24));
    check->setAutoRaise(true);
    row->addWidget(check);
    // The value given to closeDialog is what the wait on showDialog below returns.
    QObject::connect(check, &QToolButton::clicked, check, [check] { closeDialog(check, true); });

    DialogOptions options;
    options.barrierDismissible = false;
    const QVariant pressed = co_await showDialog(context, content, options);
    co_return pressed.toBool();
}

} // namespace kx
