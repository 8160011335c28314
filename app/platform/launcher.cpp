/*
 * Decides whether an address, a file or a folder may be handed to the system, and hands it over
 * only then. Each public open method finishes its checks before the virtual launch() is reached,
 * so an implementation never sees a refused request. openDomain() sorts typed text into mail or
 * web and goes on through openMailTo() or openUrl(), which apply their own checks again. False
 * means either a refusal or a failed launch; the caller cannot tell which.
 */
#include "platform/launcher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringList>

namespace kx {
Launcher::~Launcher() = default;

bool Launcher::isWebUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (!url.userInfo().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool Launcher::isMailAddress(const QString &text)
{
    // A domain label is one letter or digit, up to 61 inner characters and a closing letter or
    // digit: 1 + 61 + 1 = 63 at most, with no hyphen at either end. The dotted part may be absent,
    // so "ann@localhost" passes.
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9.!$'*+/=^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?"
                       "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$"));
    return text.size() <= 254 && pattern.match(text).hasMatch();
}

bool Launcher::openMailTo(const QString &address)
{
    if (!isMailAddress(address)) return false;
    // Plain joining is enough here: the pattern admits no character that could begin a header or
    // an escape.
    return launch(QUrl(QStringLiteral("mailto:") + address));
}

bool Launcher::openDomain(const QString &text)
{
    QString address = text.trimmed();
    if (address.isEmpty()) return false;
    if (isMailAddress(address)) return openMailTo(address);
    while (address.endsWith(QLatin1Char('/'))) address.chop(1);
    const bool web = address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                     || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (!web) {
        if (address.contains(QLatin1String("://"))) return false;
        address.prepend(QLatin1String("https://"));
    }
    // Strict parsing turns malformed text into an invalid URL, which openUrl() refuses, where the
    // tolerant mode would try to repair it.
    return openUrl(QUrl(address, QUrl::StrictMode));
}

bool Launcher::isProgramName(const QString &fileName)
{
    // Entries must be lower case, since the name is lowered before the comparison. Only the end of
    // the name counts: "Report.pdf.EXE. " becomes "report.pdf.exe" and matches ".exe", while
    // "setup.exe.txt" does not match.
    static const QStringList endings{
        // Linux and other desktops
        QStringLiteral(".desktop"), QStringLiteral(".sh"), QStringLiteral(".bash"), QStringLiteral(".zsh"),
        QStringLiteral(".csh"), QStringLiteral(".run"), QStringLiteral(".bin"), QStringLiteral(".appimage"),
        QStringLiteral(".py"), QStringLiteral(".pl"), QStringLiteral(".rb"), QStringLiteral(".jar"),
        QStringLiteral(".deb"), QStringLiteral(".rpm"), QStringLiteral(".command"), QStringLiteral(".app"),
        QStringLiteral(".pkg"), QStringLiteral(".dmg"),
        // Windows
        QStringLiteral(".exe"), QStringLiteral(".com"), QStringLiteral(".bat"), QStringLiteral(".cmd"),
        QStringLiteral(".msi"), QStringLiteral(".msp"), QStringLiteral(".scr"), QStringLiteral(".pif"),
        QStringLiteral(".cpl"), QStringLiteral(".ps1"), QStringLiteral(".psm1"), QStringLiteral(".vbs"),
        QStringLiteral(".vbe"), QStringLiteral(".js"), QStringLiteral(".jse"), QStringLiteral(".wsf"),
        QStringLiteral(".wsh"), QStringLiteral(".hta"), QStringLiteral(".lnk"), QStringLiteral(".url"),
        QStringLiteral(".reg"), QStringLiteral(".inf"), QStringLiteral(".dll"), QStringLiteral(".appref-ms"),
        QStringLiteral(".application"), QStringLiteral(".settingcontent-ms")};
    // Trailing dots and blanks are dropped by Windows when it opens a file.
    QString name = fileName.toLower();
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) name.chop(1);
    for (const QString &e : endings)
        if (name.endsWith(e)) return true;
    return false;
}

bool Launcher::isProgramType(const QString &mimeType)
{
    static const QStringList programs{QStringLiteral("application/x-executable"),
                                      QStringLiteral("application/x-sharedlib"),
                                      QStringLiteral("application/x-pie-executable"),
                                      QStringLiteral("application/x-elf"),
                                      QStringLiteral("application/x-shellscript"),
                                      QStringLiteral("application/x-desktop"),
                                      QStringLiteral("application/x-msdownload"),
                                      QStringLiteral("application/x-ms-dos-executable"),
                                      QStringLiteral("application/x-msi"),
                                      QStringLiteral("application/x-ms-shortcut"),
                                      QStringLiteral("application/java-archive"),
                                      QStringLiteral("application/x-java-archive"),
                                      QStringLiteral("application/x-perl"),
                                      QStringLiteral("application/x-python"),
                                      QStringLiteral("text/x-python"),
                                      QStringLiteral("text/x-python3"),
                                      QStringLiteral("application/x-ruby"),
                                      QStringLiteral("application/javascript"),
                                      QStringLiteral("text/javascript"),
                                      QStringLiteral("application/x-appimage"),
                                      QStringLiteral("application/vnd.appimage"),
                                      QStringLiteral("application/x-deb"),
                                      QStringLiteral("application/vnd.debian.binary-package"),
                                      QStringLiteral("application/x-rpm"),
                                      QStringLiteral("application/x-bat"),
                                      QStringLiteral("application/x-powershell"),
                                      QStringLiteral("text/x-msdos-batch")};
    // A name the database does not know gives an invalid type; the exact comparison below still
    // covers it.
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(mimeType);
    // Inheritance is followed one way: a type derived from a listed one counts as a program, but a
    // general parent such as text/plain does not.
    for (const QString &program : programs)
        if (mimeType == program || (type.isValid() && type.inherits(program))) return true;
    return false;
}

bool Launcher::isOpenableLocalFile(const QString &path)
{
    const QFileInfo info(path);
    // isFile() follows links, so a link to a regular file would pass without the separate
    // isSymLink() test.
    if (path.isEmpty() || info.isSymLink() || !info.isFile()) return false;
    // One execute bit for anyone is enough to refuse: mode 0644 passes, 0744 does not.
    if (info.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser)) return false;
    if (isProgramName(info.fileName())) return false;
    // What the bytes are, whatever the name claims.
    const QMimeDatabase db;
    // Both lookups must come out harmless. Content alone finds a shell script saved as
    // "notes.txt"; the extension alone finds a script whose text has no recognisable marks.
    return !isProgramType(db.mimeTypeForFile(info, QMimeDatabase::MatchContent).name())
           && !isProgramType(db.mimeTypeForFile(info, QMimeDatabase::MatchExtension).name());
}

bool Launcher::openUrl(const QUrl &url)
{
    if (!isWebUrl(url)) return false;
    return launch(url);
}

bool Launcher::openLocalFile(const QString &path)
{
    if (!isOpenableLocalFile(path)) return false;
    // fromLocalFile() would keep a relative path relative, so it is made absolute against the
    // current directory first.
    return launch(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool Launcher::showInFolder(const QString &path)
{
    const QFileInfo info(path);
    // No program check is needed, since only the folder is launched: for "/a/setup.sh" that is
    // "/a".
    if (path.isEmpty() || !info.exists()) return false;
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir()) return false;
    return launch(QUrl::fromLocalFile(folder.absoluteFilePath()));
}

// True means the request was handed over, not that the other program managed to open it.
bool DesktopLauncher::launch(const QUrl &url) { return QDesktopServices::openUrl(url); }

bool FakeLauncher::launch(const QUrl &url)
{
    // Recorded before answering, so a launch scripted to fail is listed too.
    launched << url;
    return result;
}

} // namespace kx
