/*
 * Converts a tile's title between its stored map, the TileTitle record and the text editor's
 * value. Reading an object fills gaps with defaults (bottom left, white text, transparent
 * background), while anything else gives a title with its optional fields unset, which toJson
 * writes as null or defaults. Placements pass through one name table in both directions, and
 * colours are stored as plain 32-bit numbers.
 */
#include "models/tile_title.h"

#include "config/size_config.h"
#include "platform/json.h"

#include <array>
#include <cmath>

namespace kx {
namespace {

// Flags are compared as a whole, so Qt::AlignLeft without a vertical part matches no row and is
// written as null.
const std::array<std::pair<Qt::Alignment, const char *>, 9> kNames{{
    {Qt::AlignTop | Qt::AlignLeft, "Alignment.topLeft"},
    {Qt::AlignTop | Qt::AlignHCenter, "Alignment.topCenter"},
    {Qt::AlignTop | Qt::AlignRight, "Alignment.topRight"},
    {Qt::AlignVCenter | Qt::AlignLeft, "Alignment.centerLeft"},
    {Qt::AlignVCenter | Qt::AlignHCenter, "Alignment.center"},
    {Qt::AlignVCenter | Qt::AlignRight, "Alignment.centerRight"},
    {Qt::AlignBottom | Qt::AlignLeft, "Alignment.bottomLeft"},
    {Qt::AlignBottom | Qt::AlignHCenter, "Alignment.bottomCenter"},
    {Qt::AlignBottom | Qt::AlignRight, "Alignment.bottomRight"},
}};

// A number from the value's text form; none for missing or null.
std::optional<double> numberOf(const Json &map, const char *key)
{
    const Json *v = json::find(map, key);
    if (!v) return std::nullopt;
    bool ok = false;
    const double d = json::asText(*v).toDouble(&ok);
    if (!ok || !std::isfinite(d)) throw KxException(std::string(key) + " is not a number");
    return d;
}

// The number is 0xAARRGGBB, so 4278190080 (0xFF000000) is opaque black. fromRgba keeps the alpha
// byte, which the QColor constructor taking a QRgb would ignore.
std::optional<QColor> colourOf(const Json &map, const char *key)
{
    const Json *v = json::find(map, key);
    if (!v) return std::nullopt;
    bool ok = false;
    const qlonglong n = json::asText(*v).toLongLong(&ok);
    if (!ok || n < 0 || n > 0xFFFFFFFFLL) throw KxException(std::string(key) + " is not a colour");
    return QColor::fromRgba(QRgb(n));
}

} // namespace

QString TileTitle::alignmentName(Qt::Alignment alignment)
{
    for (const auto &[a, name] : kNames)
        if (a == alignment) return QString::fromLatin1(name);
    return {};
}

std::optional<Qt::Alignment> TileTitle::alignmentOf(const QString &name)
{
    for (const auto &[a, n] : kNames)
        if (name == QLatin1String(n)) return a;
    return std::nullopt;
}

TileTitle TileTitle::fromEditor(const TextEditorValue &value)
{
    TileTitle t;
    t.text = value.text;
    t.style = value.style;
    t.alignment = value.placement;
    t.backgroundColor = value.background;
    return t;
}

TextEditorValue TileTitle::toEditor() const
{
    TextEditorValue value;
    value.text = text;
    if (style) {
        value.style = *style;
    } else {
        value.style.color = Qt::white;
        value.style.fontSize = SizeConfig::fontHeading;
    }
    value.background = backgroundColor.value_or(QColor(Qt::transparent));
    // Without an alignment the editor value keeps its own initial placement.
    if (alignment) value.placement = *alignment;
    return value;
}

TileTitle TileTitle::fromJson(const Json &map)
{
    TileTitle t;
    if (!map.is_object()) return t;
    // "Text" wins when both keys are there, and toJson writes only "Text".
    if (json::has(map, "Text"))
        t.text = json::asText(map.at("Text"));
    else if (json::has(map, "Title"))
        t.text = json::asText(map.at("Title"));
    // An unknown name falls back to bottom left just as a missing one does.
    t.alignment = alignmentOf(json::has(map, "TextAlign") ? json::asText(map.at("TextAlign")) : QString())
                      .value_or(Qt::AlignBottom | Qt::AlignLeft);
    if (const Json *s = json::find(map, "Style"); s && s->is_object()) {
        TextStyle style;
        style.fontSize = numberOf(*s, "FontSize").value_or(TextStyleRules::kDefaultSize);
        style.italic = json::asInt(s->value("FontStyle", Json())).value_or(0) == 1;
        style.weight = json::asInt(s->value("FontWeight", Json())).value_or(0) == 1 ? 700 : 400;
        style.color = colourOf(*s, "Color").value_or(QColor(Qt::white));
        t.style = style;
    }
    t.backgroundColor = colourOf(map, "BackgroundColor").value_or(QColor(Qt::transparent));
    return t;
}

Json TileTitle::toJson() const
{
    Json j = Json::object();
    j["Text"] = ss(text);
    if (alignment && !alignmentName(*alignment).isEmpty())
        j["TextAlign"] = ss(alignmentName(*alignment));
    else
        j["TextAlign"] = nullptr;
    // "Style" is written even for a title without a style, so reading it back gives one with the
    // default size, upright and of weight 400.
    Json s = Json::object();
    s["FontSize"] = style && style->fontSize ? *style->fontSize : TextStyleRules::kDefaultSize;
    s["FontStyle"] = style && style->italic.value_or(false) ? 1 : 0;
    // Only weight 700 counts as bold: 600 is written as 0 and read back as 400.
    s["FontWeight"] = style && style->weight.value_or(400) == 700 ? 1 : 0;
    // The cast to 64 bits keeps opaque white at 4294967295; as a signed 32-bit number it would be
    // -1, which colourOf refuses.
    if (style && style->color)
        s["Color"] = qint64(style->color->rgba());
    else
        s["Color"] = nullptr;
    j["Style"] = s;
    if (backgroundColor)
        j["BackgroundColor"] = qint64(backgroundColor->rgba());
    else
        j["BackgroundColor"] = nullptr;
    return j;
}

} // namespace kx
