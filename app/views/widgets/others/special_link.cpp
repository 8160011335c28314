/*
 * Makes a text or a given child act as a link when the text passes isUrl(). Press and release
 * drive a single-shot timer that tells a tap from a long press: a tap emits tapped, which opens
 * the web view, while a long press or a context menu event goes to longPress(). The menu built
 * there hands the chosen entry's value to choose(). Text that fails the check gets no timer and no
 * tap connection, so the handlers test m_isLink first.
 */
#include "views/widgets/others/special_link.h"

#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "platform/launcher.h"
#include "registry.h"
#include "views/widgets/web_view/webview_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

namespace kx {

namespace {
constexpr int kHoldMs = 500; // a press held this long is a long press
}

bool SpecialLink::isUrl(const QString &text)
{
    if (text.isEmpty() || text.size() > 2083 || text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return false;
    static const QRegularExpression re(
        QStringLiteral("^(?:(?:https?|ftp)://)?(?:[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?\\.)+[A-Za-z]{2,63}"
                       "(?::\\d{1,5})?(?:[/?#][^\\s_]*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
}

SpecialLink::SpecialLink(const QString &linkText, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_text(linkText)
    , m_isLink(isUrl(linkText))
{
    setObjectName(QStringLiteral("kxSpecialLink"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        child->setParent(this);
        layout->addWidget(child);
    } else {
        auto *label = new QLabel(linkText, this);
        // Markup in the text is shown as typed instead of being interpreted.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setObjectName(QStringLiteral("kxSpecialLinkText"));
        label->setProperty("kxContent", m_isLink ? QStringLiteral("link") : QString());
        layout->addWidget(label);
    }
    if (m_isLink) {
        setCursor(Qt::PointingHandCursor);
        // Created for links only, so m_hold is null otherwise.
        m_hold = new QTimer(this);
        m_hold->setSingleShot(true);
        m_hold->setInterval(kHoldMs);
        connect(m_hold, &QTimer::timeout, this, [this] {
            // Marks the press as used up, so that its release does not also count as a tap.
            m_held = true;
            // A timeout carries no position, so the menu goes where the pointer is now.
            longPress(mapFromGlobal(QCursor::pos()));
        });
        connect(this, &SpecialLink::tapped, this, [this] { WebViewHelper::openWebView(this, m_text); });
    }
}

void SpecialLink::mousePressEvent(QMouseEvent *event)
{
    m_held = false;
    if (m_isLink && event->button() == Qt::LeftButton) m_hold->start();
    QWidget::mousePressEvent(event);
}

void SpecialLink::mouseReleaseEvent(QMouseEvent *event)
{
    // The link test guards m_hold. A release after 200 ms stops the timer and emits tapped; one
    // after 600 ms finds m_held set and emits nothing, as does a release outside the widget.
    if (!m_isLink || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    m_hold->stop();
    if (!m_held && rect().contains(event->position().toPoint())) Q_EMIT tapped();
    m_held = false;
}

void SpecialLink::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_isLink) return QWidget::contextMenuEvent(event);
    longPress(event->pos());
}

QMenu *SpecialLink::longPress(const QPoint &pos)
{
    const QString target = WebViewHelper::detectUrl(m_text);
    try {
        if (!WebViewHelper::canLaunch(target)) {
            AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Could not launch")) + QLatin1Char(' ')
                                   + target);
            return nullptr;
        }
        // One menu at a time: closing the old one also deletes it through WA_DeleteOnClose, and
        // the QPointer follows.
        if (m_menu) m_menu->close();
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("kxSpecialLinkMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const std::pair<const char *, const char *> entries[] = {
            {kOpenHere, "Open with kavendrix"}, {kOpenBrowser, "Open with browser"}, {kCopy, "Copy link"}};
        for (const auto &[value, label] : entries) {
            QAction *action = menu->addAction(KxLocalization::trans(this, QString::fromLatin1(label)));
            // The action carries the fixed value, so choose() does not depend on the translated
            // label.
            action->setData(QString::fromLatin1(value));
        }
        connect(menu, &QMenu::triggered, this, [this](QAction *a) { choose(a->data().toString()); });
        m_menu = menu;
        // popup() returns at once, so the caller gets the menu while it is open; the choice
        // arrives later through triggered.
        menu->popup(mapToGlobal(pos));
        return menu;
    } catch (const std::exception &) {
        AlertHelper::showError(QStringLiteral("Open failed with ") + target);
        return nullptr;
    }
}

void SpecialLink::choose(const QString &value)
{
    // Worked out again here because choose() is public and can run without a menu. A value that
    // matches no entry does nothing.
    const QString target = WebViewHelper::detectUrl(m_text);
    try {
        if (value == QLatin1String(kOpenHere)) {
            WebViewHelper::openWebView(this, target);
        } else if (value == QLatin1String(kOpenBrowser)) {
            // Strict mode turns a malformed address into an invalid URL instead of repairing it.
            if (!Registry::instance().launcher().openUrl(QUrl(target, QUrl::StrictMode)))
                AlertHelper::showError(QStringLiteral("Open failed with ") + target);
        } else if (value == QLatin1String(kCopy)) {
            QApplication::clipboard()->setText(target);
            AlertHelper::showSuccess(KxLocalization::trans(this, QStringLiteral("Copied")));
        }
    } catch (const std::exception &) {
        AlertHelper::showError(QStringLiteral("Open failed with ") + target);
    }
}

} // namespace kx
