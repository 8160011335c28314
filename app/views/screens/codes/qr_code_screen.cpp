/*
 * Shows the user's own code and, where the scanner is available, passes camera reads to a
 * QrScanController. It comes in two forms: a routed screen, whose controller acts on the codes and
 * whose route is finished when the controller asks to close, and a one-shot dialog in result mode,
 * whose awaited answer is the text read. Both forms connect to the controller before starting it
 * and cover the window while it is loading.
 */
#include "views/screens/codes/qr_code_screen.h"

#include "helpers/routes.h"
#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "platform/overlay.h"
#include "platform/qr_scanner.h"
#include "registry.h"
#include "views/screens/codes/bottom_container.h"
#include "views/screens/codes/full_window_page.h"
#include "views/screens/codes/qr_scan_controller.h"
#include "views/widgets/app_bar/kx_app_bar.h"

#include <QVBoxLayout>

namespace kx {
namespace {

const QString kQrScreenTitle = QStringLiteral("QrCode");

// Keeps a loading cover over the window while the controller is loading.
void coverQrScanWhileLoading(QrScanController *controller, QWidget *screen)
{
    // The handle must live from one signal to the next and be replaced from inside a const lambda,
    // hence the shared holder. It goes with the connection, so a cover still held is released when
    // the controller or the screen is destroyed.
    auto cover = std::make_shared<std::unique_ptr<Overlay::LoadingHandle>>();
    QObject::connect(controller, &QrScanController::loadingChanged, screen, [cover, screen](bool loading) {
        if (!loading) {
            cover->reset();
        } else if (Overlay *overlay = Overlay::of(screen)) {
            *cover = overlay->showLoading();
        }
    });
}

} // namespace

QRCodeScreen::QRCodeScreen(QWidget *parent)
    : FramedScreen(parent)
{
    setObjectName(QStringLiteral("kxQRCodeScreen"));
    FrameOptions options;
    options.title = KxLocalization::trans(this, kQrScreenTitle);
    options.margin = QMargins();
    setFrameOptions(std::move(options));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_ownCode = BottomContainer::getQrCodeForWeb(this);
    v->addWidget(m_ownCode);
    QrScanner &scanner = Registry::instance().qrScanner();
    if (scanner.isAvailable()) {
        m_controller = new QrScanController(scanner, false, this, this);
        connect(m_controller, &QrScanController::closeRequested, this, &QRCodeScreen::close);
        // Connected before start(), so that no change of loading passes without the cover.
        coverQrScanWhileLoading(m_controller, this);
        m_controller->start();
    }
}

QRCodeScreen::~QRCodeScreen() = default;

void QRCodeScreen::routeClosed(const RoutePtr &route, bool last)
{
    Q_UNUSED(route);
    // Codes stop here rather than in the destructor, as the widget can outlive its route. The
    // controller's destructor calls dispose() again and finds nothing left to disconnect.
    if (last && m_controller) m_controller->dispose();
}

void QRCodeScreen::retranslate() { setTitle(KxLocalization::trans(this, kQrScreenTitle)); }

void QRCodeScreen::close(const QVariant &result)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) return;
    // The route is finished only while it still shows this widget, so a late close request cannot
    // end another screen's route.
    if (RoutePtr route = Routes::routeOf(navigator, this); route && route->widget() == this)
        Navigator::finishRoute(navigator, route, result);
}

QCoro::Task<std::optional<QString>> QRCodeScreen::scan(QWidget *context)
{
    auto *page = new CodesFullWindowPage;
    page->setObjectName(QStringLiteral("kxQrScanPage"));
    page->setProperty("kxScreen", true);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *bar = new KxAppBarSub(KxLocalization::trans(context, kQrScreenTitle), nullptr, true, {}, nullptr, page);
    QObject::connect(bar, &KxAppBarSub::navigateBefore, page, [page] { closeDialog(page); });
    v->addWidget(bar);
    v->addWidget(BottomContainer::getQrCodeForWeb(page), 1);
    QrScanner &scanner = Registry::instance().qrScanner();
    if (scanner.isAvailable()) {
        auto *controller = new QrScanController(scanner, true, page, page);
        QObject::connect(controller, &QrScanController::closeRequested, page,
                         [page](const QVariant &text) { closeDialog(page, text); });
        coverQrScanWhileLoading(controller, page);
        controller->start();
    }
    DialogOptions options = DialogOptions::fullWindow(QStringLiteral("qr_scan"));
    // Back or Escape close it without a text.
    options.barrierDismissible = true;
    const QVariant answer = co_await showDialog(context, page, options);
    // Only a non-empty string counts as a scan; whatever else the dialog ends with becomes no
    // value.
    if (answer.typeId() != QMetaType::QString || answer.toString().isEmpty()) co_return std::nullopt;
    co_return answer.toString();
}

} // namespace kx
