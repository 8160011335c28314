#pragma once
// Splits message text into plain pieces, web addresses and e-mail addresses.
// Addresses are found without a scheme too ("www.x.com", "x.com/a"); those
// get "http://" as their target. A period that ends an address is left out
// of it.
#include <QList>
#include <QString>

namespace kx {

struct TextPiece {
    enum class Kind { Text, Url, Email };
    Kind kind = Kind::Text;
    QString text;   // as written
    QString target; // Url: the address to open; Email: "mailto:" and the address
    bool operator==(const TextPiece &) const = default;
};

QList<TextPiece> linkify(const QString &text);

// The address a link view opens: "https://" in front when the target names
// neither "http://" nor "https://".
QString linkViewTarget(const QString &target);
// Targets ending, compared lower-cased, in ".jpg", ".gif", ".png", ".jpeg",
// ".heic" or ".mov" are shown as an image instead of a preview card.
bool isImageLink(const QString &target);

} // namespace kx
