#pragma once
// Icon glyphs of the three icon fonts the app draws with, and the loader that
// registers those fonts. An icon is a code point plus the font it belongs to;
// two icons are equal when both match.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace kx {

enum class IconFamily : quint8 {
    Material,         // Material Icons, filled
    MaterialOutlined, // Material Icons, outlined style (same code points as filled)
    Mdi,              // Material Design Icons (community set)
};

struct IconData {
    char32_t codePoint = 0;
    IconFamily family = IconFamily::Material;

    constexpr bool operator==(const IconData &) const = default;
    constexpr bool isNull() const { return codePoint == 0; }
};

// Material Icons code points (the same in the filled and the outlined font).
// The formatter wraps this table differently on each run.
// clang-format off
#define KX_MATERIAL_ICONS(X)                                                                                           \
    X(access_alarm, 0xe190)                                                                                            \
    X(add, 0xe145)                                                                                                     \
    X(add_link, 0xe178)                                                                                                \
    X(arrow_back, 0xe5c4) X(call, 0xe0b0) X(camera_alt, 0xe3b0) X(category, 0xe574) X(chat, 0xe0b7) X(check, 0xe5ca)   \
        X(circle, 0xef4a) X(clear, 0xe14c) X(close, 0xe5cd) X(comment, 0xe0b9) X(copy_all, 0xe2ec) X(delete_, 0xe872)  \
            X(delete_outline, 0xe92e) X(download, 0xf090) X(edit, 0xe3c9) X(emoji_emotions, 0xea22) X(                 \
                error_outline, 0xe001) X(event_available, 0xe614) X(explore, 0xe87a) X(file_present, 0xea0e)           \
                X(filter_alt, 0xef4f) X(filter_list, 0xe152) X(format_quote, 0xe244) X(forum, 0xe0bf) X(group, 0xe7ef) \
                    X(group_add, 0xe7f0) X(info, 0xe88e) X(keyboard_control, 0xe5d3) X(label_outline, 0xe893)          \
                        X(link, 0xe157) X(location_on, 0xe0c8) X(lock, 0xe897) X(lock_open, 0xe898) X(menu, 0xe5d2)    \
                            X(more_horiz, 0xe5d3) X(more_vert, 0xe5d4) X(navigate_before, 0xe408) X(nfc, 0xe1bb) X(    \
                                notifications, 0xe7f4) X(notifications_active, 0xe7f7) X(notifications_off, 0xe7f6)    \
                                X(person_add_alt_1, 0xef65) X(qr_code_scanner, 0xf206) X(rss_feed, 0xe0e5)             \
                                    X(search, 0xe8b6) X(security, 0xe32a) X(send, 0xe163) X(settings, 0xe8b8)          \
                                        X(share, 0xe80d) X(speaker_notes, 0xe8cd) X(speaker_notes_off, 0xe92a) X(      \
                                            title, 0xe264) X(thumb_down, 0xe8db) X(thumb_up, 0xe8dc)                   \
                                            X(visibility, 0xe8f4) X(visibility_off, 0xe8f5) X(tag, 0xe9ef)             \
                                                X(label_off, 0xe9b6) X(calendar_today, 0xe935) X(expand_less, 0xe5ce)  \
                                                    X(expand_more, 0xe5cf) X(remove, 0xe15b) X(format_size, 0xe245)    \
                                                        X(format_bold, 0xe238) X(format_italic, 0xe23f)                \
                                                            X(palette, 0xe40a) X(format_color_fill, 0xe23a) X(         \
                                                                tune, 0xe429) X(format_align_left, 0xe236)             \
                                                                X(format_align_center, 0xe234) X(format_align_right,   \
                                                                                                 0xe237)               \
                                                                    X(format_align_justify,                            \
                                                                      0xe235) X(vertical_align_top, 0xe25a)            \
                                                                        X(vertical_align_center, 0xe259)               \
                                                                            X(vertical_align_bottom, 0xe258)           \
                                                                                X(refresh, 0xe5d5) X(campaign, 0xef49) \
                                                                                    X(save, 0xe161)                    \
                                                                                        X(saved_search, 0xea11)            \
                                                                                        X(map, 0xe55b) X(list, 0xe896)
// clang-format on

// Filled Material icons: Icons::chat.
namespace Icons {
#define KX_ICON_FILLED(name, cp) inline constexpr IconData name{cp, IconFamily::Material};
KX_MATERIAL_ICONS(KX_ICON_FILLED)
#undef KX_ICON_FILLED
} // namespace Icons

// Outlined Material icons: IconsOutlined::chat.
namespace IconsOutlined {
#define KX_ICON_OUTLINED(name, cp) inline constexpr IconData name{cp, IconFamily::MaterialOutlined};
KX_MATERIAL_ICONS(KX_ICON_OUTLINED)
#undef KX_ICON_OUTLINED
} // namespace IconsOutlined

// Material Design Icons, by glyph name with dashes as underscores.
namespace MdiIcons {
inline constexpr IconData account_cog_outline{0xF1371, IconFamily::Mdi};
inline constexpr IconData account_group_outline{0xF0B58, IconFamily::Mdi};
inline constexpr IconData check_decagram{0xF0791, IconFamily::Mdi};
inline constexpr IconData link_variant_minus{0xF10FF, IconFamily::Mdi};
inline constexpr IconData link_variant_plus{0xF1100, IconFamily::Mdi};
inline constexpr IconData move_resize_variant{0xF0656, IconFamily::Mdi};
inline constexpr IconData pail_plus_outline{0xF143B, IconFamily::Mdi};
inline constexpr IconData pin_off_outline{0xF0930, IconFamily::Mdi};
inline constexpr IconData pin_outline{0xF0931, IconFamily::Mdi};
inline constexpr IconData star_off_outline{0xF155B, IconFamily::Mdi};
inline constexpr IconData star_outline{0xF04D2, IconFamily::Mdi};
inline constexpr IconData star_settings{0xF166A, IconFamily::Mdi};
inline constexpr IconData star_settings_outline{0xF166B, IconFamily::Mdi};
inline constexpr IconData text_box_multiple{0xF0AB7, IconFamily::Mdi};
inline constexpr IconData text_box_multiple_outline{0xF0AB8, IconFamily::Mdi};
inline constexpr IconData view_dashboard_outline{0xF0A1D, IconFamily::Mdi};
} // namespace MdiIcons

class IconFont {
public:
    // Registers the icon fonts once: the files in <data folder>/assets/fonts
    // first, then the system's installed Material Icons font for what is
    // still missing. Called lazily by every drawing call below.
    static void ensureLoaded();
    static bool isAvailable(IconFamily family);
    // Family name used to draw `family`; the outlined style falls back to the
    // filled font when its own file is missing.
    static QString familyName(IconFamily family);
    static QFont font(IconFamily family, int pixelSize);
    static bool hasGlyph(const IconData &icon);

    static QString text(const IconData &icon); // the glyph as a one-character text
    static QPixmap pixmap(const IconData &icon, int size, const QColor &color, qreal devicePixelRatio = 1.0);
    // The same, drawn anew (pixmap keeps what it drew).
    static QPixmap drawGlyph(const IconData &icon, int size, const QColor &color, qreal devicePixelRatio = 1.0);
    static QIcon icon(const IconData &icon, const QColor &color, int size = 24);

    // Forgets the registered fonts (tests).
    static void reset();
};

// Draws one glyph, centred, in a square of `size`. An invalid colour draws in
// the palette's text colour at paint time, so the glyph follows the theme.
class IconView : public QWidget {
    Q_OBJECT
public:
    explicit IconView(const IconData &icon = {}, int size = 24, const QColor &color = Qt::black,
                      QWidget *parent = nullptr);

    IconData iconData() const { return m_icon; }
    void setIconData(const IconData &icon);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    int iconSize() const { return m_size; }
    void setIconSize(int size);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    IconData m_icon;
    int m_size;
    QColor m_color;
};

} // namespace kx
