/*
 * Shows a link either as a preview card or as the bare picture it names. The card starts from the
 * cached record and fetches one only when there is none; both ways end in redraw(), which also
 * starts the picture download when the record names a picture that is not loaded yet. The
 * coroutines that update a widget hold it through a QPointer and check it after waiting, since the
 * widget may be gone by then.
 */
#include "views/widgets/url_preview/item_url_preview.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "spawn.h"
#include "views/widgets/message/message_rich_text.h"
#include "views/widgets/others/special_link.h"
#include "views/widgets/url_preview/web_fetch.h"
#include "views/widgets/web_view/webview_screen.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kx {

namespace {
constexpr int kPictureMaxHeight = 200;

// A null image is the one failure signal: it covers a failed request, a status other than 200 and
// bytes that do not decode. The address is taken by value so the coroutine keeps its own copy
// while it waits.
QCoro::Task<QImage> fetchPicture(QString url)
{
    const QUrl address(url);
    const WebFetchResult r = co_await WebFetch::get(address, WebFetch::kMaxImageBytes);
    if (!r.ok() || r.status != 200) co_return QImage();
    QImage image;
    image.loadFromData(r.body);
    co_return image;
}
} // namespace

// A width of zero or less counts as not given; a height is applied as it stands.
ItemLinkPreview::ItemLinkPreview(const QString &address, std::optional<int> width, std::optional<int> height,
                                 bool insets, QWidget *parent)
    : QWidget(parent)
    , m_address(address)
    , m_width(width && *width > 0 ? width : std::nullopt)
    , m_height(height)
{
    setObjectName(QStringLiteral("kxLinkPreviewCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(this);
    const int inset = insets ? SizeConfig::gapSmall : SizeConfig::gapTiny;
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(SizeConfig::gapTiny);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("kxLinkPreviewImage"));
    m_image->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("kxLinkPreviewTitle"));
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("kxLinkPreviewDescription"));
    m_link = new QLabel(address, this);
    m_link->setObjectName(QStringLiteral("kxLinkPreviewLink"));
    for (QLabel *l : {m_title, m_description, m_link}) {
        // Titles and descriptions come from a fetched page; automatic format detection could
        // render tags in them as markup instead of showing the text.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
    }
    m_link->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_image);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addWidget(m_link);
    if (m_width) setFixedWidth(*m_width);
    if (m_height) setFixedHeight(*m_height);

    m_record = LinkPreviewLoader::cached(m_address);
    redraw();
    if (!m_record && !m_address.isEmpty()) {
        m_fetching = true;
        QPointer<ItemLinkPreview> self(this);
        // The data goes in as parameters because these are copied into the coroutine frame, while
        // lambda captures would be gone with the temporary closure after the first wait.
        spawn(this, [](QPointer<ItemLinkPreview> card, QString address) -> QCoro::Task<> {
            std::optional<LinkPreview> found = co_await LinkPreviewLoader::fetchAndStore(address);
            if (!card) co_return;
            card->m_fetching = false;
            if (found) card->m_record = std::move(found);
            card->redraw();
            Q_EMIT card->changed();
        }(self, m_address));
    }
}

// Brings the labels in line with m_record. The picture label stays hidden until m_picture is
// filled; loadPicture() then shows it itself without coming back here.
void ItemLinkPreview::redraw()
{
    const bool has = m_record.has_value();
    m_title->setText(has ? m_record->title : QString());
    m_title->setVisible(has && !m_record->title.isEmpty());
    m_description->setText(has ? m_record->description : QString());
    m_description->setVisible(has && !m_record->description.isEmpty());
    m_image->setVisible(has && m_record->image && !m_picture.isNull());
    setProperty("kxPreview", has ? QStringLiteral("card") : QStringLiteral("bare"));
    if (has && m_record->image && m_picture.isNull()) loadPicture();
    updateGeometry();
}

void ItemLinkPreview::loadPicture()
{
    QPointer<ItemLinkPreview> self(this);
    spawn(this, [](QPointer<ItemLinkPreview> card, QString url) -> QCoro::Task<> {
        const QImage image = co_await fetchPicture(url);
        if (!card || image.isNull()) co_return;
        // Without a set width the current one counts, or 320 if that is zero. The picture is
        // fitted into this width by 200 with its shape kept: at 320, an 800 x 400 picture becomes
        // 320 x 160 and a 400 x 800 one 100 x 200.
        const int width = card->m_width.value_or(card->width() > 0 ? card->width() : 320);
        QPixmap pixmap =
            QPixmap::fromImage(image.scaled(width, kPictureMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        card->m_picture = pixmap;
        card->m_image->setPixmap(pixmap);
        card->m_image->setVisible(true);
        card->updateGeometry();
        Q_EMIT card->changed();
    }(self, m_record->image->url));
}

void ItemLinkPreview::mouseReleaseEvent(QMouseEvent *event)
{
    // The label is a direct child, so its geometry and the event position share the card's
    // coordinates.
    if (event->button() == Qt::LeftButton && m_link->geometry().contains(event->position().toPoint())) {
        WebViewHelper::openWebView(this, m_address);
        event->accept();
        return;
    }
    event->ignore();
}

LinkImageView::LinkImageView(const QString &address, QWidget *parent)
    : QWidget(parent)
    , m_address(address)
{
    setObjectName(QStringLiteral("kxLinkImage"));
    QPointer<LinkImageView> self(this);
    spawn(this, [](QPointer<LinkImageView> view, QString url) -> QCoro::Task<> {
        const QImage image = co_await fetchPicture(url);
        if (!view) co_return;
        if (image.isNull()) {
            view->m_failed = true;
        } else {
            view->m_pixmap = QPixmap::fromImage(image);
        }
        view->updateGeometry();
        view->update();
        Q_EMIT view->changed();
    }(self, m_address));
}

QSize LinkImageView::sizeHint() const
{
    if (m_pixmap.isNull()) return {SizeConfig::iconLarge, SizeConfig::iconLarge};
    // Small pictures are scaled up too: 100 x 50 asks for 320 x 160.
    return m_pixmap.size().scaled(QSize(320, kPictureMaxHeight), Qt::KeepAspectRatio);
}

void LinkImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_pixmap.isNull()) {
        // A factor of 100 leaves the grey unchanged and 130 brightens it, so the paler box means
        // still loading and the darker one failed.
        p.fillRect(rect(), AppTheme::placeholderGrey.lighter(m_failed ? 100 : 130));
        return;
    }
    const QSize s = m_pixmap.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(QPoint(0, 0), s), m_pixmap);
}

QWidget *makeLinkView(const QString &target, QWidget *parent)
{
    const QString address = linkViewTarget(target);
    if (isImageLink(address)) return new LinkImageView(address, parent);
    return new SpecialLink(address, new ItemLinkPreview(address), parent);
}

} // namespace kx
