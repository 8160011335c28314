/*
 * Turns the "WebView" part of a message into a widget with one child, chosen by view type: a live
 * web box, a bold link or a preview card. build() checks the raw JSON and hands the parsed data to
 * the constructor. The live box gets its heights from LiveWebPlan::boxHeight, by width in a chat
 * row and once for good in a content pane, while the other two leave sizing to the layout. Clicks
 * on the link or the card end in openUrl(), which passes the address to the launcher.
 */
#include "views/widgets/message/message_web_view.h"

#include "config/size_config.h"
#include "models/form/web_view_data.h"
#include "platform/json.h"
#include "platform/launcher.h"
#include "registry.h"
#include "views/paint/painters.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/others/special_link.h"
#include "views/widgets/url_preview/item_url_preview.h"
#include "views/widgets/web_view/live_web_plan.h"
#include "views/widgets/web_view/webview_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace kx {

namespace {

constexpr int kWebViewLinkLines = 2;

// The address in bold, at most two lines, the last cut with an ellipsis.
class WebViewLinkText : public QWidget {
public:
    WebViewLinkText(const QString &text, const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_color(color)
    {
        setObjectName(QStringLiteral("kxWebViewLinkText"));
        // Bold is set on the widget's own font, so that wrapping, heights and painting all measure
        // the same face.
        QFont f = font();
        f.setBold(true);
        setFont(f);
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QString text() const { return m_text; }
    QStringList lines(int width) const
    {
        // Wrapping gets at least one pixel, also while the widget has no width yet.
        return paint::wrapLines(m_text, font(), std::max(1, width), kWebViewLinkLines);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // An empty wrap still takes one line. With a line spacing of 18, two lines give 36.
        return int(std::max<qsizetype>(1, lines(width).size())) * fontMetrics().lineSpacing();
    }
    QSize sizeHint() const override
    {
        // Measuring 200 characters at most bounds the work for a very long address. A text 120
        // pixels wide asks for 121, one of 900 for the cap of 400.
        const int w = std::min(fontMetrics().horizontalAdvance(m_text.left(200)) + 1, 400);
        return {w, heightForWidth(w)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        // The fallback colour is read at paint time, so it follows a palette change.
        p.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
        const int step = fontMetrics().lineSpacing();
        int y = 0;
        for (const QString &line : lines(width())) {
            p.drawText(QRect(0, y, width(), step), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += step;
        }
    }

private:
    QString m_text;
    QColor m_color;
};

// The ids are compared exactly, case included. A type that matches neither becomes a preview, so
// each message gets some widget.
MessageWebView::Kind webViewKindOf(const QString &viewTypeID)
{
    if (viewTypeID == WebViewTypes::ViewTypeLiveWeb) return MessageWebView::Kind::LiveWeb;
    if (viewTypeID == WebViewTypes::ViewTypeLink) return MessageWebView::Kind::Link;
    return MessageWebView::Kind::Preview;
}

} // namespace

MessageWebView::MessageWebView(const WebViewData &data, std::optional<int> paneMaxHeight, const QColor &textColor,
                               QWidget *parent)
    : QWidget(parent)
    , m_kind(webViewKindOf(data.viewTypeID))
    , m_address(data.url)
    , m_option(data.liveWebOption)
    , m_paneMaxHeight(paneMaxHeight)
{
    setObjectName(QStringLiteral("kxMessageWebView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    switch (m_kind) {
    case Kind::LiveWeb: {
        WebViewBoxOptions options;
        options.address = data.url;
        options.title = LiveWebPlan::title(data);
        options.tunnelId = LiveWebPlan::tunnelId(data);
        options.fullScreen = data.isFullScreen;
        m_box = new WebViewKavo(options, this);
        layout->addWidget(m_box);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // In a chat row the height depends on the width. In a pane it is fixed below, so the flag
        // is off, in step with hasHeightForWidth().
        policy.setHeightForWidth(!m_paneMaxHeight);
        setSizePolicy(policy);
        // The width is passed as 0 because a pane's height is derived from its maximum, and no
        // width is known yet.
        if (m_paneMaxHeight) setFixedHeight(LiveWebPlan::boxHeight(m_option, 0, m_paneMaxHeight));
        break;
    }
    case Kind::Link: {
        auto *text = new WebViewLinkText(data.url, textColor, nullptr);
        auto *link = new SpecialLink(data.url, text, this);
        // The address opens as it is; the link keeps its long-press menu.
        disconnect(link, &SpecialLink::tapped, link, nullptr);
        // The lambda needs a copy of its own: `data` is the caller's object, a local in build(),
        // and is gone by the time of a tap.
        const QString address = data.url;
        connect(link, &SpecialLink::tapped, this, [address] { openUrl(address); });
        layout->addWidget(link);
        break;
    }
    case Kind::Preview: {
        m_card = new ItemLinkPreview(data.url, std::nullopt, std::nullopt, false, this);
        // The card's mouse releases go through eventFilter() first, which opens the address.
        m_card->installEventFilter(this);
        layout->addWidget(m_card);
        break;
    }
    }
}

QWidget *MessageWebView::build(const RendererRequest &request, QWidget *parent)
{
    if (!request.drawn) return nullptr;
    const Json *map = json::find(request.drawn->raw, "WebView");
    // A "WebView" that is no object counts as missing, so fromJson() is handed an object or is not
    // called.
    if (!map || !map->is_object()) return nullptr;
    const WebViewData data = WebViewData::fromJson(*map);
    if (data.url.isEmpty()) return nullptr;
    // An unset webViewMaxHeight means a chat row, a set one a content pane. The choice holds for
    // the widget's whole life.
    return new MessageWebView(data, request.webViewMaxHeight, request.textColor, parent);
}

void MessageWebView::openUrl(const QString &url)
{
    // Strict parsing turns a malformed address into an invalid QUrl, where the tolerant mode would
    // repair it and open something other than what was written.
    Registry::instance().launcher().openUrl(QUrl(url, QUrl::StrictMode));
}

bool MessageWebView::hasHeightForWidth() const
{
    return m_kind == Kind::LiveWeb ? !m_paneMaxHeight : QWidget::hasHeightForWidth();
}

int MessageWebView::heightForWidth(int width) const
{
    if (m_kind == Kind::LiveWeb) return LiveWebPlan::boxHeight(m_option, width, m_paneMaxHeight);
    return QWidget::heightForWidth(width);
}

QSize MessageWebView::sizeHint() const
{
    if (m_kind != Kind::LiveWeb) return QWidget::sizeHint();
    // With no width yet the hint assumes dialogMaxWidth, so that the height is not worked out for
    // a width of 0.
    const int width = this->width() > 0 ? this->width() : SizeConfig::dialogMaxWidth;
    return {width, heightForWidth(width)};
}

void MessageWebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A row that does not ask for heights by width still gets the box's height.
    if (m_kind == Kind::LiveWeb && !m_paneMaxHeight) {
        const int wanted = heightForWidth(width());
        // Setting the minimum height can bring another resize. The comparison stops that round,
        // since the same width wants the same height.
        if (minimumHeight() != wanted) {
            setMinimumHeight(wanted);
            updateGeometry();
        }
    }
}

// The release opens the address, not the press, and returning true keeps the card from handling it
// as well. For the other kinds m_card is null and events pass through.
bool MessageWebView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_card && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        openUrl(m_address);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kx
