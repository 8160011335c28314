/*
 * Shows the box of one live web address as a single page that redraw() rebuilds when the state
 * behind it changes. The first show starts the tunnel sign-in if there is a tunnel id; its result,
 * the loading flag and the options then decide through LiveWebPlan whether the page is empty, a
 * spinner, an access prompt or two buttons. The buttons are laid out with their texts, measured,
 * and replaced by icons when the box is too small. The sign-in and the access request are
 * coroutines that hold a guarded pointer, as the box may be deleted while they wait.
 */
#include "views/widgets/web_view/webview_widget.h"

#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/launcher.h"
#include "providers/api/api_result.h"
#include "providers/api/general_api.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/others/loading_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace kx {

namespace {

constexpr IconData kLiveWebOpenIcon{0xe89e, IconFamily::Material}; // open_in_new

// A text button, or in a small box an icon with the text as its tip.
QPushButton *liveWebButton(const QString &text, const char *name, const IconData &icon, bool compact, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    // Set in both forms, so an icon without text still has a name for screen readers.
    button->setAccessibleName(text);
    if (compact) {
        button->setProperty("kxCompact", true);
        button->setIcon(IconFont::icon(icon, Qt::white, SizeConfig::iconSmall));
        button->setIconSize(QSize(SizeConfig::iconSmall, SizeConfig::iconSmall));
        button->setToolTip(text);
    } else {
        button->setText(text);
    }
    return button;
}

// The "Alert" dialog after a copy: its text and one "OK".
QWidget *liveWebCopiedAlert(const QWidget *context)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("kxLiveWebAlert"));
    content->setAttribute(Qt::WA_StyledBackground); // its panel follows the theme
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(SizeConfig::gapWide, SizeConfig::gapPage, SizeConfig::gapWide, SizeConfig::gapSmall);
    v->setSpacing(SizeConfig::gapLarge);
    auto *heading = new QLabel(KxLocalization::trans(context, QStringLiteral("Alert")), content);
    heading->setObjectName(QStringLiteral("kxLiveWebAlertTitle"));
    heading->setTextFormat(Qt::PlainText);
    v->addWidget(heading);
    auto *text =
        new QLabel(KxLocalization::trans(context, QStringLiteral("Tunnel URL was copied to clipboard.")), content);
    text->setObjectName(QStringLiteral("kxLiveWebAlertText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    v->addWidget(text);
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    auto *ok = new QPushButton(KxLocalization::trans(context, QStringLiteral("OK")), content);
    ok->setObjectName(QStringLiteral("kxLiveWebAlertOk"));
    ok->setProperty("kxStyle", QStringLiteral("text"));
    // With content as the context object the connection ends with that widget, so the captured
    // pointer is not used after it is gone.
    QObject::connect(ok, &QPushButton::clicked, content, [content] { closeDialog(content, true); });
    row->addWidget(ok);
    v->addLayout(row);
    return content;
}

} // namespace

WebViewKavo::WebViewKavo(WebViewBoxOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("kxLiveWebBox"));
    if (m_options.width) setFixedWidth(std::max(0, *m_options.width));
    if (m_options.height) setFixedHeight(std::max(0, *m_options.height));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(m_options.insets);
    outer->setSpacing(0);
    m_frame = new QWidget(this);
    m_frame->setObjectName(QStringLiteral("kxLiveWebFrame"));
    m_frame->setAttribute(Qt::WA_StyledBackground);
    m_frame->setProperty("kxBorder", m_options.border);
    outer->addWidget(m_frame);
    m_body = new QVBoxLayout(m_frame);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    redraw();
}

LiveWebPlan::Shows WebViewKavo::shows() const
{
    // Worked out anew on each call, so whoever changes m_loading or m_signIn must call redraw()
    // for the page to follow.
    return LiveWebPlan::shows(m_options.address, m_loading, m_options.tunnelId, m_signIn);
}

QString WebViewKavo::launchAddress() const { return LiveWebPlan::launchAddress(m_options.address, m_signIn); }

void WebViewKavo::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started) return;
    // Set before the sign-in starts and not reset: showing the box again starts no second one, and
    // a failed one is not repeated.
    m_started = true;
    if (!m_options.tunnelId.isEmpty()) spawn(this, initialize());
}

QCoro::Task<> WebViewKavo::initialize()
{
    QPointer<WebViewKavo> self(this);
    m_loading = true;
    redraw();
    // A copy in the coroutine's own frame, which stays valid if the box is deleted during the
    // wait.
    const QString tunnel = m_options.tunnelId;
    // The box asks for a one-time token: the session's own token never goes into an address.
    const APIResult result = co_await GeneralAPI::instance().accountLoginTunnelWebRequest(tunnel, true);
    // The box is gone: touching a member or emitting from here on would use freed memory.
    if (!self) co_return;
    // A failed answer leaves m_signIn as it was; loading ends either way, so the spinner does not
    // stay.
    if (result.success) m_signIn = LiveWebPlan::readSignIn(result.data, m_options.address);
    m_loading = false;
    redraw();
    Q_EMIT signInFinished();
}

void WebViewKavo::redraw()
{
    if (m_shown) {
        // Hidden at once, so the layout gives its place to the new page. The deletion waits until
        // control is back in the event loop, as redraw() may run in the middle of an event.
        m_shown->hide();
        m_shown->deleteLater();
        m_shown = nullptr;
    }
    auto *page = new QWidget(m_frame);
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    switch (shows()) {
    case LiveWebPlan::Shows::Nothing: break;
    case LiveWebPlan::Shows::Loading: {
        auto *spinner = new LoadingView(SizeConfig::progressRing, 0, 0, page);
        spinner->setObjectName(QStringLiteral("kxLiveWebLoading"));
        v->addStretch(1);
        v->addWidget(spinner, 0, Qt::AlignHCenter);
        v->addStretch(1);
        break;
    }
    case LiveWebPlan::Shows::RequestToView: {
        auto *prompt = new QLabel(KxLocalization::trans(this, QStringLiteral("Request to view")), page);
        prompt->setObjectName(QStringLiteral("kxLiveWebRequest"));
        prompt->setTextFormat(Qt::PlainText);
        prompt->setAlignment(Qt::AlignCenter);
        prompt->setWordWrap(true);
        prompt->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal; eventFilter() turns the mouse release into the request.
        prompt->installEventFilter(this);
        v->addStretch(1);
        v->addWidget(prompt);
        v->addStretch(1);
        break;
    }
    case LiveWebPlan::Shows::Buttons: {
        auto *open = liveWebButton(KxLocalization::trans(this, QStringLiteral("Open in default browser")),
                                   "kxLiveWebOpen", kLiveWebOpenIcon, m_compact, page);
        auto *copy = liveWebButton(KxLocalization::trans(this, QStringLiteral("Copy URL to clipboard")),
                                   "kxLiveWebCopy", Icons::copy_all, m_compact, page);
        connect(open, &QPushButton::clicked, this, &WebViewKavo::handleOnTap);
        connect(copy, &QPushButton::clicked, this, &WebViewKavo::copyUrl);
        // The icons are not measured: m_fullSize keeps the size of the buttons with texts, which
        // resizeEvent() needs to see when they fit again.
        if (m_compact) {
            auto *row = new QHBoxLayout;
            row->setSpacing(SizeConfig::gapTiny);
            row->addStretch(1);
            row->addWidget(open);
            row->addWidget(copy);
            row->addStretch(1);
            v->addStretch(1);
            v->addLayout(row);
            v->addStretch(1);
            break;
        }
        v->addSpacing(SizeConfig::gapWide);
        v->addWidget(open, 0, Qt::AlignHCenter);
        v->addSpacing(SizeConfig::gapSmall + 2);
        v->addWidget(copy, 0, Qt::AlignHCenter);
        v->addStretch(1);
        // Measured with the style sheet's fonts and paddings.
        page->ensurePolished();
        // Drops size hints cached before the polish, so minimumSize() is computed from the final
        // fonts and paddings.
        v->invalidate();
        m_fullSize = v->minimumSize();
        break;
    }
    }
    m_body->addWidget(page);
    m_shown = page;
    // Placed already (a tile's box): too small for the texts, the icons at once.
    if (shows() == LiveWebPlan::Shows::Buttons && !m_compact && testAttribute(Qt::WA_Resized) && !fitsFull(size())) {
        // Set before the call, so the nested redraw() fails the test above and the recursion ends
        // after one step.
        m_compact = true;
        redraw();
    }
}

bool WebViewKavo::fitsFull(const QSize &box) const
{
    // The frame's border takes a pixel on each side.
    const int border = m_options.border ? 2 : 0;
    // A box of 200 by 100 with insets of 8 on each side and a border leaves 182 by 82 for the
    // buttons: 200 - 16 - 2 and 100 - 16 - 2.
    const QSize inner = box.shrunkBy(m_options.insets) - QSize(border, border);
    return inner.width() >= m_fullSize.width() && inner.height() >= m_fullSize.height();
}

void WebViewKavo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_fullSize is empty until the buttons were laid out with their texts once, so before that
    // there is nothing to compare with.
    if (shows() != LiveWebPlan::Shows::Buttons || m_fullSize.isEmpty()) return;
    const bool compact = !fitsFull(event->size());
    // Rebuilds only when the form flips, not on each step of a resize.
    if (compact == m_compact) return;
    m_compact = compact;
    redraw();
}

void WebViewKavo::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another theme sets other fonts and paddings: measured again.
    if (event->type() == QEvent::StyleChange && shows() == LiveWebPlan::Shows::Buttons) {
        // Only the full form is measured, so it is laid out first; redraw() goes back to icons
        // itself if the new size does not fit.
        m_compact = false;
        redraw();
    }
}

void WebViewKavo::handleOnTap()
{
    if (!LiveWebPlan::canOpen(m_options.fullScreen, m_options.address, m_options.tunnelId, m_signIn)) return;
    // The gate lets only http and https through; a refusal shows nothing.
    Registry::instance().launcher().openUrl(QUrl(launchAddress(), QUrl::StrictMode));
}

void WebViewKavo::copyUrl()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(launchAddress());
    spawn(this, showCopied());
}

QCoro::Task<> WebViewKavo::showCopied() { co_await showDialog(this, liveWebCopiedAlert(this)); }

QCoro::Task<> WebViewKavo::requestAccess()
{
    // Further clicks while an answer is awaited send nothing; the flag is cleared afterwards, so a
    // later click may ask again.
    if (m_requesting) co_return;
    QPointer<WebViewKavo> self(this);
    m_requesting = true;
    const bool sent = co_await Registry::instance().objects().serverRequestAccessView(m_options.tunnelId);
    if (!self) co_return;
    m_requesting = false;
    // The toast tells what the server answered.
    if (sent)
        AlertHelper::showSuccess(KxLocalization::trans(this, QStringLiteral("send_access_request_success")));
    else
        AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("send_access_request_failed")));
    Q_EMIT accessRequested(sent);
}

bool WebViewKavo::eventFilter(QObject *watched, QEvent *event)
{
    // Matched by name because each redraw() makes a new label. The release is consumed; other
    // events go on to the base class.
    if (watched->objectName() == QLatin1String("kxLiveWebRequest") && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        spawn(this, requestAccess());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kx
