#pragma once
// An icon avatar: a glyph of the Material Icons font with its colour and
// background colour, colours as decimal ARGB texts.
#include "platform/json_fwd.h"

#include <QColor>
#include <QString>
#include <optional>

namespace kx {

struct IconDataKavo {
    qint64 codePoint = 0;
    QString color;           // "4278190080" = opaque black
    QString backgroundColor; // "4294967295" = opaque white

    static constexpr qint64 kEmptyCodePoint = 0xEA3D;
    static constexpr qsizetype kMaxTextLength = 4096;

    // {"CodePoint", "Color", "BackgroundColor"} in that order.
    Json toJson() const;
    // The compact JSON text of toJson(): what an object stores as its icon
    // avatar and what the server receives. Never fails.
    QString toString() const;

    // The record of a stored text. Empty or unreadable text (not a JSON
    // object, CodePoint not an integer, a colour not a string) gives code
    // point 0 and no colours; a missing key its default.
    static IconDataKavo fromJsonString(const QString &text);
    // The glyph a new icon avatar starts with: black on white.
    static IconDataKavo empty();

    // The colours, or none for empty or non-decimal text.
    std::optional<QColor> iconColor() const { return colorFromText(color); }
    std::optional<QColor> iconBgColor() const { return colorFromText(backgroundColor); }
    // A code point of 0 (or below) is no icon.
    bool hasIcon() const { return codePoint >= 1; }

    static QString argbText(const QColor &c) { return QString::number(c.rgba()); }
    static QColor colorOf(const QString &argb) { return QColor::fromRgba(QRgb(argb.toULongLong())); }
    // Decimal text whose low 32 bits are the ARGB value; none otherwise.
    static std::optional<QColor> colorFromText(const QString &argb);

    bool operator==(const IconDataKavo &) const = default;
};

} // namespace kx
