#pragma once
// An icon avatar: a glyph of the Material Icons font with its colour and
// background colour, colours as decimal ARGB texts.
#include "platform/json.h"

#include <QColor>
#include <QString>

namespace kx {

struct IconDataKavo {
    qint64 codePoint = 0;
    QString color;           // "4278190080" = opaque black
    QString backgroundColor; // "4294967295" = opaque white

    // {"CodePoint", "Color", "BackgroundColor"} in that order.
    Json toJson() const;
    // The compact JSON text of toJson(): what an object stores as its icon
    // avatar and what the server receives. Never fails.
    QString toString() const;

    static QString argbText(const QColor &c) { return QString::number(c.rgba()); }
    static QColor colorOf(const QString &argb) { return QColor::fromRgba(QRgb(argb.toULongLong())); }
};

} // namespace kx
