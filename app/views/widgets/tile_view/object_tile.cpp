/*
 * Draws one tile of a board: a picture, a web page, an icon or a plain colour, with an optional
 * title on top. ObjectTilePlan::decide first turns the tile's raw JSON into a plan without
 * creating a widget, and ObjectTile::rebuild then makes the children the plan asks for. Icons and
 * colours get no child and are painted by the tile itself. A resize only moves the children,
 * unless the width calls for another image size, in which case plan and children are made again.
 * Data that cannot be read leads to a simpler drawing, not to an error.
 */
#include "views/widgets/tile_view/object_tile.h"

#include "registry.h"
#include "views/widgets/tile_view/object_tile_plan.h"

#include "config/app_theme.h"
#include "helpers/utils.h"
#include "models/tile_board/tile_banner.h"
#include "models/tile_board/tile_view.h"
#include "platform/launcher.h"
#include "providers/api/object_api.h"
#include "views/widgets/others/cached_image.h"
#include "views/widgets/url_preview/item_url_preview.h"
#include "views/widgets/web_view/webview_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace kx {
namespace {

const QColor kDefaultTileColour = QColor::fromRgba(0xFF443A49);
const QColor kWebBoxColour = QColor::fromRgba(0xFFEEEEEE); // the dark theme's dialog grey there

// An ARGB colour stored as integer text; none when empty or not a number.
std::optional<QColor> colourOf(const QString &text)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    // Signed 32-bit values are the same colours written another way.
    if (!ok || n < -0x80000000LL || n > 0xFFFFFFFFLL) return std::nullopt;
    // The cast wraps negative numbers round: -12305847 and 4282661449 both give 0xFF443A49.
    // fromRgba keeps the alpha byte, which the plain QColor constructor for a QRgb would ignore.
    return QColor::fromRgba(QRgb(quint32(n)));
}

// Accepts 1 to 0x10FFFF, the end of the Unicode range. None tells decide() to leave the tile
// without an icon.
std::optional<char32_t> codePointOf(const QString &text)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok || n <= 0 || n > 0x10FFFF) return std::nullopt;
    return char32_t(n);
}

// The title in its box, placed by its alignment over the whole tile.
class TitleOverlay : public QWidget {
public:
    // The plan must have a title, since it is dereferenced here without a check; rebuild() makes
    // the overlay only in that case.
    TitleOverlay(const ObjectTilePlan &plan, QWidget *parent)
        : QWidget(parent)
        , m_title(*plan.title)
        , m_size(plan.titleFontSize)
        , m_margin(plan.titleMargin)
    {
        setObjectName(QStringLiteral("kxTileTitle"));
        // The overlay covers the whole tile, so without this it would take the taps meant for the
        // page or tile beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString text() const { return m_title.text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_title.text.isEmpty()) return;
        QFont f = font();
        // Qt rejects pixel sizes of zero or less, so at least 1 is used.
        f.setPixelSize(qMax(1, qRound(m_size)));
        const TextStyle *style = m_title.style ? &*m_title.style : nullptr;
        f.setItalic(style && style->italic.value_or(false));
        f.setWeight(style && style->weight.value_or(400) >= 700 ? QFont::Bold : QFont::Normal);
        const QFontMetrics fm(f);
        constexpr int kPad = 4;
        const QRect area = rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
        // Clamped at 0, because a tile narrower than its margins and padding would give a negative
        // width.
        const int maxText = qMax(0, area.width() - 2 * kPad);
        const QString shown = fm.elidedText(m_title.text, Qt::ElideRight, maxText);
        // The box fits the shortened text and never exceeds the area. In a tile 100 wide with
        // margin 4 the area is 92 wide and the text may take 84; a text 50 wide gets a box of 58.
        const QSize box(qMin(area.width(), fm.horizontalAdvance(shown) + 2 * kPad),
                        qMin(area.height(), fm.height() + 2 * kPad));
        const Qt::Alignment a = m_title.alignment.value_or(Qt::AlignBottom | Qt::AlignLeft);
        // QRect::right() is the last pixel inside, hence the + 1. With the area from 4 to 95 and a
        // box of 58, right alignment gives x = 96 - 58 = 38 and centring gives 4 + 17 = 21. Any
        // other horizontal flag falls to the left edge.
        const int x = a & Qt::AlignRight     ? area.right() + 1 - box.width()
                      : a & Qt::AlignHCenter ? area.left() + (area.width() - box.width()) / 2
                                             : area.left();
        const int y = a & Qt::AlignBottom    ? area.bottom() + 1 - box.height()
                      : a & Qt::AlignVCenter ? area.top() + (area.height() - box.height()) / 2
                                             : area.top();
        const QRect r(QPoint(x, y), box);
        QPainter p(this);
        p.fillRect(r, m_title.backgroundColor.value_or(QColor(Qt::transparent)));
        p.setFont(f);
        p.setPen(style && style->color ? *style->color : QColor(Qt::white));
        p.drawText(r.adjusted(kPad, kPad, -kPad, -kPad), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    TileTitle m_title;
    double m_size;
    int m_margin;
};

} // namespace

QString WebThumbnailPlan::detectUrl(const QString &address)
{
    const QString a = address.trimmed();
    if (a.isEmpty()) return {};
    if (a.contains(QLatin1String("://")) || a.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) return a;
    return QStringLiteral("https://") + a;
}

WebThumbnailPlan WebThumbnailPlan::decide(const QString &address, bool tapOpens, bool large, bool live,
                                          const QString &tunnelUrl, const QString &tunnelId)
{
    WebThumbnailPlan p;
    p.address = address.isEmpty() ? QString() : detectUrl(address);
    p.tunnelId = tunnelId;
    // An id given explicitly wins. Otherwise it is the last path segment of the tunnel address,
    // abc for one ending in /t/abc, but only when the Utils check accepts that address.
    if (p.tunnelId.isEmpty() && !tunnelUrl.isEmpty() && Utils::isKavendrixWeb(tunnelUrl))
        p.tunnelId = tunnelUrl.split(QLatin1Char('/')).last();
    p.live = live;
    p.large = large;
    // A page with a tunnel handles its own taps, and without an address there is nothing to open,
    // so either one turns the tap off.
    p.tapOpens = tapOpens && p.tunnelId.isEmpty() && !p.address.isEmpty();
    return p;
}

// The word becomes part of the image addresses. A small drawing ignores the width; a large one
// gets cover at 640 and fullscreen at 641.
QString ObjectTilePlan::zoomWord(bool large, double availableWidth)
{
    if (!large) return QStringLiteral("small");
    return availableWidth > 640 ? QStringLiteral("fullscreen") : QStringLiteral("cover");
}

ObjectTilePlan ObjectTilePlan::decide(const QString &objectId, const TileView &board, const Tile &tile, bool large,
                                      double availableWidth)
{
    return decide(objectId, board.viewId, tile, large, availableWidth);
}

ObjectTilePlan ObjectTilePlan::decide(const QString &objectId, const std::optional<QString> &viewId, const Tile &tile,
                                      bool large, double availableWidth)
{
    ObjectTilePlan p;
    p.zoom = zoomWord(large, availableWidth);
    // A missing or empty view id falls back to the object's own id as the owner in the image
    // addresses.
    const QString owner = viewId && !viewId->isEmpty() ? *viewId : objectId;
    const QString tileId = QString::number(tile.id);
    // The starting point for every tile. A banner that is absent, unreadable or short of its main
    // field leaves this address and the kind as they are.
    p.imageUrl = ObjectAPI::getDynamicFileShareImageUrl(owner, tileId, p.zoom);
    // Tile 7 at left 0 and top 2 gives 7.0.2.
    const QString identity = QStringLiteral("%1.%2.%3").arg(tileId).arg(tile.left).arg(tile.top);

    std::optional<TileBanner> banner;
    if (const Json *b = json::find(tile.raw, "Banner")) {
        try {
            banner = TileBanner::fromJson(*b);
        } catch (const KxException &) {
            banner.reset(); // drawn as a tile without a banner
        }
    }
    if (banner) {
        const TileBanner &b = *banner;
        const QString &type = b.type;
        // Shared by the three web banners. Passing large twice means that only a large drawing may
        // open the page on a tap. Tunnel data is handed over for live pages only, so the other two
        // never get a tunnel id.
        auto web = [&](const QString &address, bool live) {
            p.kind = Kind::WebPage;
            p.web = WebThumbnailPlan::decide(address, large, large, live, live ? b.tunnelUrl : QString(),
                                             live ? b.tunnelId : QString());
        };
        if (type == QLatin1String(TileBannerType::icon)) {
            // Without a usable code point the whole branch is skipped, colours included, and the
            // tile falls back to its default drawing.
            if (const auto cp = codePointOf(b.iconCodePoint)) {
                p.kind = Kind::Icon;
                p.icon = IconData{*cp, IconFamily::Material};
                p.colour = colourOf(b.iconBackgroundColor).value_or(QColor(Qt::transparent));
                p.iconColour = colourOf(b.iconColor).value_or(QColor(Qt::black));
                p.iconMargin = large ? 48 : 24;
            }
        } else if (type == QLatin1String(TileBannerType::image)) {
            if (!b.imageFileId.isEmpty()) {
                p.kind = Kind::Picture;
                p.imageUrl = ObjectAPI::getFileSharedImageUrl(b.imageFileId, owner, p.zoom);
            }
        } else if (type == QLatin1String(TileBannerType::imageUrl)) {
            if (!b.imageFileUrl.isEmpty()) {
                p.kind = Kind::Picture;
                p.imageUrl = b.imageFileUrl;
            }
        } else if (type == QLatin1String(TileBannerType::webThumbnail)) {
            if (!b.webThumbnailUrl.isEmpty()) web(b.webThumbnailUrl, false);
        } else if (type == QLatin1String(TileBannerType::webView)) {
            if (!b.webViewUrl.isEmpty()) web(b.webViewUrl, false);
        } else if (type == QLatin1String(TileBannerType::liveWeb)) {
            // The tunnel address is preferred and webViewUrl is the substitute; with neither, the
            // tile keeps its default drawing.
            if (!b.tunnelUrl.isEmpty() || !b.webViewUrl.isEmpty())
                web(b.tunnelUrl.isEmpty() ? b.webViewUrl : b.tunnelUrl, true);
        } else if (type == QLatin1String(TileBannerType::color)) {
            p.kind = Kind::Colour;
            p.colour = colourOf(b.backgroundColor).value_or(kDefaultTileColour);
        } else if (type == QLatin1String(TileBannerType::dynamicImage)) {
            // The dynamic id is joined to the tile id with an underscore, so tile 7 with id 3 asks
            // for 7_3.
            p.kind = Kind::Picture;
            p.imageUrl =
                ObjectAPI::getDynamicFileShareImageUrl(owner, tileId + QLatin1Char('_') + b.imageFileDynamicId, p.zoom);
        }
        // Only pictures that come from a banner get an identity. rebuild() tells them from the
        // default picture by whether it is empty.
        if (p.kind == Kind::Picture) p.imageIdentity = identity;
    }

    if (const Json *t = json::find(tile.raw, "Title")) {
        try {
            p.title = TileTitle::fromJson(*t);
        } catch (const KxException &) {
            p.title.reset(); // a title that cannot be read is left out
        }
    }
    const double size = p.title && p.title->style && p.title->style->fontSize ? *p.title->style->fontSize : 16.0;
    // Large drawings double the size, so the fallback of 16 becomes 32.
    p.titleFontSize = large ? size * 2 : size;
    p.titleMargin = large ? 16 : 4;
    return p;
}

ImageThumbnailWeb::ImageThumbnailWeb(const WebThumbnailPlan &plan, int inset, QWidget *parent)
    : QWidget(parent)
    , m_plan(std::make_unique<WebThumbnailPlan>(plan))
    , m_inset(inset)
{
    setObjectName(QStringLiteral("kxTileWeb"));
    // The hand cursor appears only where mouseReleaseEvent would act on a tap.
    if (m_plan->tapOpens) setCursor(Qt::PointingHandCursor);
    // Without an address no page is made, and only the box painted in paintEvent shows.
    if (m_plan->address.isEmpty()) return;
    if (m_plan->live) {
        WebViewBoxOptions options;
        options.address = m_plan->address;
        options.tunnelId = m_plan->tunnelId;
        options.border = true;
        auto *live = new WebViewKavo(options, this);
        // Without a tunnel the box is only a picture of the page: its taps are the tile's.
        if (m_plan->tunnelId.isEmpty()) live->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_page = live;
    } else {
        m_page = new ItemLinkPreview(m_plan->address, std::nullopt, std::nullopt, m_plan->large, this);
    }
    m_page->setGeometry(box());
}

// A unique_ptr can only destroy its object where the type is complete, as the plan types are in
// this file.
ImageThumbnailWeb::~ImageThumbnailWeb() = default;

QRect ImageThumbnailWeb::box() const { return rect().adjusted(m_inset, m_inset, -m_inset, -m_inset); }

void ImageThumbnailWeb::resizeEvent(QResizeEvent *)
{
    // The card or box fills the grey box and is cut at its edges, however much it holds.
    if (m_page) m_page->setGeometry(box());
}

void ImageThumbnailWeb::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Read at paint time, so a theme put in force later shows at once.
    const ThemeData &theme = AppTheme::current();
    // Painted beneath the page, so it shows wherever the page leaves room or has no content of its
    // own.
    p.fillRect(box(), theme.dark ? theme.dialogBackground : kWebBoxColour);
}

void ImageThumbnailWeb::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_plan->tapOpens && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Registry::instance().launcher().openUrl(QUrl(m_plan->address));
    // The base class ignores the event, so the release travels on to the parent widgets.
    QWidget::mouseReleaseEvent(event);
}

// The tile is copied and the view id kept, because a later resize may have to work out the plan
// again after the caller's objects are gone.
ObjectTile::ObjectTile(QString objectId, const TileView &board, const Tile &tile, bool large, QMargins inset,
                       QWidget *parent)
    : QWidget(parent)
    , m_objectId(std::move(objectId))
    , m_viewId(board.viewId)
    , m_tile(std::make_unique<Tile>(tile))
    , m_inset(inset)
    , m_large(large)
{
    setObjectName(QStringLiteral("kxObjectTile"));
    // The final width is usually not known yet. resizeEvent compares the zoom word again and
    // rebuilds if this first guess was wrong.
    rebuild();
}

ObjectTile::~ObjectTile() = default;

void ObjectTile::resizeEvent(QResizeEvent *)
{
    // Only the large drawing's zoom word depends on the width.
    if (ObjectTilePlan::zoomWord(m_large, width()) != m_plan->zoom) rebuild();
    if (m_picture) m_picture->setGeometry(rect().marginsRemoved(m_inset));
    if (m_title) m_title->setGeometry(rect().marginsRemoved(m_inset));
}

void ObjectTile::rebuild()
{
    // The plan is replaced first, since everything below reads it.
    m_plan = std::make_unique<ObjectTilePlan>(ObjectTilePlan::decide(m_objectId, m_viewId, *m_tile, m_large, width()));
    delete m_picture;
    // Cleared at once, because the new plan may need no child here and resizeEvent tests these
    // pointers before using them.
    m_picture = nullptr;
    delete m_title;
    m_title = nullptr;
    switch (m_plan->kind) {
    case ObjectTilePlan::Kind::DefaultPicture:
    case ObjectTilePlan::Kind::Picture: {
        auto *image = new CachedImage(m_plan->imageUrl, {}, std::nullopt, BoxFit::Cover, this);
        // The names differ so that the two kinds of picture can be told apart from outside.
        image->setObjectName(m_plan->imageIdentity.isEmpty() ? QStringLiteral("kxTileDefaultPicture")
                                                             : QStringLiteral("kxTilePicture"));
        m_picture = image;
        break;
    }
    case ObjectTilePlan::Kind::WebPage: m_picture = new ImageThumbnailWeb(m_plan->web, 4, this); break;
    case ObjectTilePlan::Kind::Icon:
    case ObjectTilePlan::Kind::Colour: break; // painted here
    }
    if (m_picture) {
        m_picture->setGeometry(rect().marginsRemoved(m_inset));
        // A child added to a parent that is already visible stays hidden until shown, which
        // matters when a resize brought us here.
        m_picture->show();
    }
    if (m_plan->title) {
        m_title = new TitleOverlay(*m_plan, this);
        m_title->setGeometry(rect().marginsRemoved(m_inset));
        // Keeps the title above the picture or page, which covers the same rectangle.
        m_title->raise();
        m_title->show();
    }
    // The icon and colour kinds have no child that would repaint by itself.
    update();
}

void ObjectTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box = rect().marginsRemoved(m_inset);
    if (m_plan->kind == ObjectTilePlan::Kind::Colour) p.fillRect(box, m_plan->colour);
    if (m_plan->kind == ObjectTilePlan::Kind::Icon) {
        p.fillRect(box, m_plan->colour);
        const QRect inner =
            box.adjusted(m_plan->iconMargin, m_plan->iconMargin, -m_plan->iconMargin, -m_plan->iconMargin);
        // The glyph is as large as the shorter side allows: a small tile's box of 100 by 80 with
        // margin 24 leaves 52 by 32, so 32. A box of 40 would leave -8, and the lower bound keeps
        // the font size valid.
        const int side = qMax(1, qMin(inner.width(), inner.height()));
        p.setFont(IconFont::font(IconFamily::Material, side));
        p.setPen(m_plan->iconColour);
        p.drawText(inner, Qt::AlignCenter, IconFont::text(m_plan->icon));
    }
}

} // namespace kx
