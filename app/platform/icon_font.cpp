#include "platform/icon_font.h"

#include "platform/asset_bundle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>
#include <algorithm>
#include <array>
#include <cstdio>

namespace kx {
namespace {

constexpr int kFamilies = 3;

struct Candidate {
    const char *asset;      // relative to the data folder
    const char *systemFile; // installed font, or nullptr
};

// Shipped files first; the Debian font package provides the filled set too.
// Plain TrueType: the compressed web form of the same fonts took ~90 ms to
// decode on every start, most of the start-up beyond a bare window. The
// shipped filled set carries a family name of its own: under the package's
// name Qt drew from whichever file of that family came last, the package's
// WOFF2 here.
const std::array<Candidate, kFamilies> kCandidates{{
    {"assets/fonts/material-icons.ttf",
     "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"},
    {"assets/fonts/material-icons-outlined.ttf", nullptr},
    {"assets/fonts/materialdesignicons-webfont.ttf", nullptr},
}};

struct IconFontState {
    bool loaded = false;
    std::array<QString, kFamilies> families;
    QList<int> ids;
};

IconFontState &iconFontState()
{
    static IconFontState s;
    return s;
}

int index(IconFamily f) { return int(f); }

QString registerFile(const QString &file)
{
    if (file.isEmpty() || !QFile::exists(file)) return {};
    const int id = QFontDatabase::addApplicationFont(file);
    if (id < 0) return {};
    iconFontState().ids.append(id);
    const QStringList names = QFontDatabase::applicationFontFamilies(id);
    return names.isEmpty() ? QString() : names.first();
}

} // namespace

// Every family at once: each font added makes Qt drop its whole font
// database and every font it has loaded, so adding them one by one as drawn
// would load the text fonts again each time.
void IconFont::ensureLoaded()
{
    auto &s = iconFontState();
    if (s.loaded) return;
    s.loaded = true;
    for (int i = 0; i < kFamilies; ++i) {
        QString family = registerFile(AssetBundle::path(QString::fromLatin1(kCandidates[i].asset)));
        if (family.isEmpty() && kCandidates[i].systemFile)
            family = registerFile(QString::fromLatin1(kCandidates[i].systemFile));
        s.families[i] = family;
    }
}

bool IconFont::isAvailable(IconFamily family)
{
    ensureLoaded();
    return !iconFontState().families[index(family)].isEmpty();
}

QString IconFont::familyName(IconFamily family)
{
    ensureLoaded();
    const QString &own = iconFontState().families[index(family)];
    if (!own.isEmpty() || family != IconFamily::MaterialOutlined) return own;
    return iconFontState().families[index(IconFamily::Material)];
}

QFont IconFont::font(IconFamily family, int pixelSize)
{
    QFont f(familyName(family));
    f.setPixelSize(std::max(1, pixelSize));
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

bool IconFont::hasGlyph(const IconData &icon)
{
    if (icon.isNull() || familyName(icon.family).isEmpty()) return false;
    return QFontMetrics(font(icon.family, 24)).inFontUcs4(uint(icon.codePoint));
}

QString IconFont::text(const IconData &icon)
{
    const char32_t cp = icon.codePoint;
    return QString::fromUcs4(&cp, 1);
}

QPixmap IconFont::pixmap(const IconData &icon, int size, const QColor &color, qreal devicePixelRatio)
{
    // Rows paint the same few glyphs over and over: each is drawn once per size, colour and scale.
    // Formatted at once: a chain of arg() made a string per part on every paint.
    char text[96];
    const int length = std::snprintf(text, sizeof text, "kxglyph:%d:%u:%d:%u:%.17g", int(icon.family),
                                     uint(icon.codePoint), size, uint(color.rgba()), double(devicePixelRatio));
    const QString key = QString::fromLatin1(text, std::clamp(length, 0, int(sizeof text) - 1));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;
    QPixmap drawn = drawGlyph(icon, size, color, devicePixelRatio);
    QPixmapCache::insert(key, drawn);
    return drawn;
}

QPixmap IconFont::drawGlyph(const IconData &icon, int size, const QColor &color, qreal devicePixelRatio)
{
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    if (icon.isNull()) return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font(icon.family, size));
    p.setPen(color);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text(icon));
    return pm;
}

namespace {

// Draws the glyph when a size is asked for, at that size and the screen's
// scale: sharp at any scale, and nothing drawn for sizes never shown.
class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(const IconData &icon, const QColor &color, int size)
        : m_icon(icon)
        , m_color(color)
        , m_size(std::max(1, size))
    {}

    QIconEngine *clone() const override { return new GlyphIconEngine(m_icon, m_color, m_size); }
    QString key() const override { return QStringLiteral("kxGlyph"); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_size, m_size)}; }

    // Never larger than made for, as an icon of pictures would be.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min({size.width(), size.height(), m_size});
        return QSize(std::max(side, 0), std::max(side, 0));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // `size` is in device pixels here.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const qreal s = scale > 0 ? scale : 1.0;
        const QSize logical = actualSize(QSize(qFloor(size.width() / s), qFloor(size.height() / s)), mode, state);
        if (logical.isEmpty()) return {};
        const quint64 key = (quint64(logical.width()) << 32) | (quint64(qRound(s * 100)) << 8) | quint64(mode);
        if (auto it = m_cache.constFind(key); it != m_cache.constEnd()) return *it;
        QPixmap pm = IconFont::pixmap(m_icon, logical.width(), m_color, s);
        if (mode != QIcon::Normal && QApplication::style()) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
            pm.setDevicePixelRatio(s);
        }
        if (m_cache.size() >= 8) m_cache.clear();
        m_cache.insert(key, pm);
        return pm;
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pm = scaledPixmap(rect.size() * scale, mode, state, scale);
        const QSize shown = pm.deviceIndependentSize().toSize();
        painter->drawPixmap(
            QRect(rect.topLeft() + QPoint((rect.width() - shown.width()) / 2, (rect.height() - shown.height()) / 2),
                  shown),
            pm);
    }

private:
    IconData m_icon;
    QColor m_color;
    int m_size;
    QHash<quint64, QPixmap> m_cache;
};

} // namespace

QIcon IconFont::icon(const IconData &icon, const QColor &color, int size)
{
    // The fonts are added now, while the screen is built, rather than in the
    // middle of its first paint, when adding them would drop the text fonts
    // that paint has loaded.
    ensureLoaded();
    return QIcon(new GlyphIconEngine(icon, color, size));
}

void IconFont::reset()
{
    auto &s = iconFontState();
    for (int id : s.ids) QFontDatabase::removeApplicationFont(id);
    s = IconFontState{};
    QPixmapCache::clear(); // glyphs drawn with the fonts just removed
}

IconView::IconView(const IconData &icon, int size, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_size(size)
    , m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconView::setIconData(const IconData &icon)
{
    m_icon = icon;
    update();
}

void IconView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void IconView::setIconSize(int size)
{
    m_size = size;
    setFixedSize(size, size);
    update();
}

void IconView::paintEvent(QPaintEvent *)
{
    if (m_icon.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(IconFont::font(m_icon.family, m_size));
    p.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter, IconFont::text(m_icon));
}

} // namespace kx
