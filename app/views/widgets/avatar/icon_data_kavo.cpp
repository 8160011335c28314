/*
 * Converts an icon avatar between its record and the JSON text stored for it, and reads its
 * decimal colour texts. Reading is all or nothing: one value of a wrong type discards the whole
 * record, while a missing or null key keeps its default.
 */
#include "views/widgets/avatar/icon_data_kavo.h"

#include "platform/json.h"

namespace kx {

Json IconDataKavo::toJson() const
{
    Json map = Json::object();
    map["CodePoint"] = codePoint;
    map["Color"] = ss(color);
    map["BackgroundColor"] = ss(backgroundColor);
    return map;
}

QString IconDataKavo::toString() const { return json::dump(toJson()); }

IconDataKavo IconDataKavo::empty()
{
    return {kEmptyCodePoint, QStringLiteral("4278190080"), QStringLiteral("4294967295")};
}

IconDataKavo IconDataKavo::fromJsonString(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxTextLength) return {};
    const QByteArray utf8 = text.toUtf8();
    // With exceptions turned off, a syntax error gives a discarded value, which is not an object
    // and so fails the next check.
    const Json doc = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (!doc.is_object()) return {};
    IconDataKavo r{0, QStringLiteral("4278190080"), QStringLiteral("4294967295")};
    if (const auto it = doc.find("CodePoint"); it != doc.end() && !it->is_null()) {
        if (!it->is_number_integer()) return {};
        r.codePoint = it->get<qint64>();
    }
    // False means only a value of the wrong type. The text is not checked to be a number here;
    // colorFromText() does that later.
    auto colour = [&](const char *key, QString &into) {
        const auto it = doc.find(key);
        if (it == doc.end() || it->is_null()) return true;
        if (!it->is_string()) return false;
        into = QString::fromStdString(it->get<std::string>());
        return true;
    };
    if (!colour("Color", r.color) || !colour("BackgroundColor", r.backgroundColor)) return {};
    return r;
}

std::optional<QColor> IconDataKavo::colorFromText(const QString &argb)
{
    if (argb.isEmpty()) return std::nullopt;
    bool ok = false;
    // Read as a signed number, so negative texts work as well: "-1" keeps its low 32 bits,
    // 0xFFFFFFFF, and gives opaque white.
    const qlonglong value = argb.trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return QColor::fromRgba(QRgb(quint64(value) & 0xFFFFFFFFu));
}

} // namespace kx
