/*
 * Searches log texts and files for known tokens, known PINs and clear "token=" values. Logs are
 * scanned first, then the folders with all their subfolders, and both go through the same scan,
 * which appends to one shared list. The token check is left out just for the preference file while
 * group and others have no access to it; the PIN and address checks still run there.
 */
#include "secrets_check.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kxtest {
namespace {

// An address value of a key holding "token", neither masked nor empty.
const QRegularExpression &clearTokenQuery()
{
    // The lookahead turns away masked values: "Token=abc" matches, "token=***" and a bare "token="
    // do not.
    static const QRegularExpression re(QStringLiteral(R"(token=(?!\*)[^&\s"'#<>]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// A PIN value shortly after a key that names a PIN ("PIN": "1234",
// NewPin=1234 ...): the digits alone occur everywhere (times, sizes).
bool pinNearKey(const QByteArray &text, const QString &pin)
{
    const QByteArray value = pin.toUtf8();
    for (qsizetype at = text.indexOf(value); at >= 0; at = text.indexOf(value, at + 1)) {
        // Looks at up to 40 bytes before the value: a hit at 100 searches 60 to 99, a hit at 10
        // searches 0 to 9.
        const qsizetype from = std::max<qsizetype>(0, at - 40);
        if (text.mid(from, at - from).toLower().contains("pin")) return true;
    }
    return false;
}

void scan(const QString &where, const QByteArray &text, const KnownSecrets &secrets, bool tokenAllowed,
          QStringList &findings)
{
    if (!tokenAllowed) {
        for (const QString &token : secrets.tokens)
            if (!token.isEmpty() && text.contains(token.toUtf8()))
                findings << where + QStringLiteral(": a sign-in token");
    }
    for (const QString &pin : secrets.pins)
        if (!pin.isEmpty() && pinNearKey(text, pin)) findings << where + QStringLiteral(": a PIN");
    const auto match = clearTokenQuery().match(QString::fromUtf8(text));
    // Twelve characters are "token=" and at most six of the value, so the finding does not repeat
    // a longer secret whole.
    if (match.hasMatch())
        findings << where + QStringLiteral(": an address with \"%1\"").arg(match.captured(0).left(12));
}

} // namespace

QStringList secretsWritten(const KnownSecrets &secrets, const QList<QPair<QString, QByteArray>> &logs,
                           const QStringList &folders, const QString &preferenceFile)
{
    QStringList findings;
    for (const auto &[name, text] : logs) scan(name, text, secrets, false, findings);
    const QString allowed = QFileInfo(preferenceFile).absoluteFilePath();
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                // An unreadable file is a finding too, so an empty result means that each file met
                // was read.
                findings << path + QStringLiteral(": cannot be read");
                continue;
            }
            const bool isPreferences = QFileInfo(path).absoluteFilePath() == allowed;
            const QFileDevice::Permissions others =
                QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
            // One group or other bit is enough: 0600 passes, 0640 does not.
            const bool ownerOnly = !(file.permissions() & others);
            scan(path, file.readAll(), secrets, isPreferences && ownerOnly, findings);
        }
    }
    return findings;
}

} // namespace kxtest
