#pragma once
// Looks for secrets in what the real program wrote: its log lines and every
// file under the folders it was given. A sign-in token may rest only in the
// preference file, and only while that file is owner-only (where the
// identity goes when no keyring answers; a keyring is not a file here). No
// PIN and no address with a "Token=" value in clear may appear anywhere.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kxtest {

struct KnownSecrets {
    QStringList tokens; // sign-in tokens the server handed out
    QStringList pins;   // PINs of the server's users
};

// One line per finding ("<where>: <what>"); empty when nothing leaked.
// `logs` are whole log texts, each named by its key.
QStringList secretsWritten(const KnownSecrets &secrets, const QList<QPair<QString, QByteArray>> &logs,
                           const QStringList &folders, const QString &preferenceFile);

} // namespace kxtest
