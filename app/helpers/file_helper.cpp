/*
 * Tells kinds of file by their endings, makes names fit for the disk, opens local files and saves
 * downloads. The name functions build on one another: uniqueFilePath cleans through cleanFileName,
 * which first cuts to the last path component with getFileName. downloadFile waits for the storage
 * permission, has transferToFile write to a staging file in the target folder, commits it, and
 * then picks the final name and renames. The folder override and the network manager outlive a
 * call.
 */
#include "spawn.h"
#include "helpers/file_helper.h"

#include "helpers/file_transfer.h"
#include "helpers/routes.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/file_pick_info.h"
#include "platform/json.h"
#include "platform/launcher.h"
#include "platform/navigator.h"
#include "platform/permissions.h"
#include "root_zone.h"
#include "registry.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QUuid>
#include <array>

namespace kx {
namespace {

QString &downloadsOverride()
{
    static QString folder;
    return folder;
}

QNetworkAccessManager &downloadNetwork()
{
    // The manager is a child of the application object and dies with it. The QPointer then reads
    // null, so a call under a later application object makes a new manager instead of returning a
    // dangling one.
    static QPointer<QNetworkAccessManager> network;
    if (!network) network = new QNetworkAccessManager(QCoreApplication::instance());
    return *network;
}

bool endsWithAny(const std::optional<QString> &name, std::initializer_list<QLatin1String> endings)
{
    // Only the name is lower-cased, so the endings must be passed in lower case.
    if (!name || name->isEmpty()) return false;
    const QString lower = name->toLower();
    for (const QLatin1String ending : endings)
        if (lower.endsWith(ending)) return true;
    return false;
}

// Whether the address carries a secret (the sign-in token) in its query.
bool carriesSecret(const QUrl &url)
{
    // The key alone decides: a secret item with an empty value counts too.
    for (const auto &[key, value] : QUrlQuery(url).queryItems())
        if (Utils::isSecretKey(key)) return true;
    return false;
}

// The name a download gets when the caller has none: the file's id from the
// address and the extension its content shows.
QString nameFromContent(const QUrl &url, const QString &savedPath)
{
    QString id;
    // Separators, dots and other signs of the id are dropped, so it cannot shape the path: "a/b_1"
    // gives "ab1".
    for (const QChar c : QUrlQuery(url).queryItemValue(QStringLiteral("FileID"), QUrl::FullyDecoded))
        if (c.isLetterOrNumber() || c == QLatin1Char('-')) id += c;
    if (id.isEmpty()) id = QStringLiteral("file");
    const QString suffix = QMimeDatabase().mimeTypeForFile(savedPath, QMimeDatabase::MatchContent).preferredSuffix();
    return suffix.isEmpty() ? id : id + QLatin1Char('.') + suffix;
}

} // namespace

QString FileHelper::fileSize(qint64 bytes)
{
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    static const std::array<const char *, 5> units{" KB", " MB", " GB", " TB", " PB"};
    qint64 unit = 1024;
    size_t i = 0;
    // 1572864 bytes: 1048576 is reached, so the unit becomes MB; 1073741824 is not, so the loop
    // stops, and the uneven division gives "1.50 MB". The index test ends the climb at PB, which
    // also keeps the product far from overflow.
    while (i + 1 < units.size() && bytes >= unit * 1024) {
        unit *= 1024;
        ++i;
    }
    // A whole number of the unit reads without decimals; anything else keeps
    // two, so 1.5 MB does not read as 2 MB.
    if (bytes % unit == 0) return QString::number(bytes / unit) + QLatin1String(units[i]);
    return QString::number(double(bytes) / double(unit), 'f', 2) + QLatin1String(units[i]);
}

bool FileHelper::isImage(const std::optional<QString> &path)
{
    return endsWithAny(path, {QLatin1String(".jpg"), QLatin1String(".gif"), QLatin1String(".png"),
                              QLatin1String(".jpeg"), QLatin1String(".heic"), QLatin1String(".mov")});
}

bool FileHelper::isVideo(const std::optional<QString> &name)
{
    // A ".mov" name passes isImage as well, so a caller that must tell the two apart has to test
    // isVideo first.
    return endsWithAny(name, {QLatin1String(".mp4"), QLatin1String(".mov"), QLatin1String(".wmv"),
                              QLatin1String(".flv"), QLatin1String(".mkv"), QLatin1String(".avi")});
}

// --- names ---

QString FileHelper::getFileName(const FilePickInfo &pick) { return pick.name; }
QString FileHelper::getFileName(const QFileInfo &file) { return file.fileName(); }

QString FileHelper::getFileName(const QString &path)
{
    // Without a separator both searches give -1, so the cut starts at 0 and keeps the whole text;
    // a path ending in a separator gives "".
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString FileHelper::getFileName(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) return getFileName(value.toString());
    // The exact type is compared because canConvert would also accept values that merely convert
    // to a QFileInfo.
    if (value.canConvert<QFileInfo>() && value.typeId() == QMetaType::fromType<QFileInfo>().id())
        return getFileName(value.value<QFileInfo>());
    return {};
}

QString FileHelper::cleanFileName(const QString &name)
{
    // The last part of any path, whichever separator it uses.
    QString out;
    for (const QChar c : getFileName(name)) {
        const bool refused = c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"|?*").contains(c);
        out += refused ? QLatin1Char('_') : c;
    }
    while (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char(' '))) out.remove(0, 1);
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))) out.chop(1);
    // Names Windows keeps for devices.
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Tested after the trimming, which can lay a device name bare: ".con" has become "con" here
    // and turns into "_con".
    if (device.match(out).hasMatch()) out.prepend(QLatin1Char('_'));
    constexpr qsizetype kMaxLength = 200;
    if (out.size() > kMaxLength) {
        const qsizetype dot = out.lastIndexOf(QLatin1Char('.'));
        // An ending of up to 16 characters, dot included, survives the cut: 250 letters and ".pdf"
        // become 196 letters and ".pdf". A longer one is cut like the rest of the name.
        const QString ext = dot > 0 && out.size() - dot <= 16 ? out.mid(dot) : QString();
        out = out.left(kMaxLength - ext.size()) + ext;
    }
    return out.isEmpty() ? QStringLiteral("file") : out;
}

bool FileHelper::isHostileFileName(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return true;
    if (name.trimmed().startsWith(QLatin1Char('.'))) return true;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    // Cleaning can change the ending, as "a.exe." loses its last dot, so the name is judged both
    // as given and as it would be stored.
    return Launcher::isProgramName(name) || Launcher::isProgramName(cleanFileName(name));
}

QString FileHelper::uniqueFilePath(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    const QString clean = cleanFileName(name);
    const qsizetype dot = clean.lastIndexOf(QLatin1Char('.'));
    // Only the last dot splits the name: a second "archive.tar.gz" becomes "archive.tar (1).gz".
    const QString base = dot > 0 ? clean.left(dot) : clean;
    const QString ext = dot > 0 ? clean.mid(dot) : QString();
    QString path = dir.filePath(clean);
    // exists() follows links and is false for one whose target is gone, so links are tested
    // separately; otherwise a dangling link would count as a free name.
    for (int n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n) {
        if (n > 10000) return {};
        path = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext));
    }
    // The cleaned name holds no separator; this holds whatever the folder is.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    // Both sides are canonical, so a folder reached through a link still compares equal. A folder
    // that does not exist has no canonical path and gives an empty result, so it must be created
    // before the call.
    if (root.isEmpty() || parent != root) return {};
    return path;
}

// --- opening ---

QCoro::Task<std::optional<OpenFileResult>> FileHelper::openFile(QString path)
{
    const PermissionStatus permission = co_await Registry::instance().permissions().request(DevicePermission::Storage);
    Launcher &launcher = Registry::instance().launcher();
    if (permission != PermissionStatus::Granted) {
        // Here the folder is shown whenever the launcher declines the file, and the caller gets
        // none whether or not anything opened.
        if (QFileInfo(path).isFile() && !launcher.openLocalFile(path)) launcher.showInFolder(path);
        co_return std::nullopt;
    }
    if (!QFileInfo(path).isFile()) {
        co_return OpenFileResult{OpenFileResult::Kind::Error,
                                 QStringLiteral("there are some errors when open ") + QFileInfo(path).fileName()};
    }
    if (!Launcher::isOpenableLocalFile(path)) {
        // A program or script is shown, never run.
        if (launcher.showInFolder(path)) co_return OpenFileResult{OpenFileResult::Kind::ShownFolder, {}};
        co_return OpenFileResult{OpenFileResult::Kind::Error,
                                 QStringLiteral("there are some errors when open ") + QFileInfo(path).fileName()};
    }
    if (launcher.openLocalFile(path)) co_return OpenFileResult{OpenFileResult::Kind::Done, {}};
    co_return OpenFileResult{OpenFileResult::Kind::Error,
                             QStringLiteral("there are some errors when open ") + QFileInfo(path).fileName()};
}

void FileHelper::openVideoFile(QWidget *context, const QString &title, const QString &fileId)
{
    Navigator *navigator = Registry::instance().navigatorOf(context);
    if (!navigator) return;
    spawn(navigator, Routes::open(navigator, Routes::videoPlayerRoute(title, fileId)));
}

// --- downloads ---

double FileHelper::downloadPercent(qint64 received, qint64 size, qint64 total)
{
    // The caller's size wins over the one the server reports: 50 received with size 200 and total
    // 400 is 25 percent.
    const qint64 whole = size > 0 ? size : total;
    if (whole <= 0) return -1;
    return double(received) * 100.0 / double(whole);
}

QString FileHelper::downloadsFolder()
{
    if (!downloadsOverride().isEmpty()) return downloadsOverride();
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return downloads.isEmpty() ? QDir::tempPath() : downloads;
}

void FileHelper::setDownloadsFolder(const QString &folder) { downloadsOverride() = folder; }

QCoro::Task<> FileHelper::downloadFile(QString url, QString fileName, qint64 size,
                                       std::function<void(double)> onProgress,
                                       std::function<void(const QString &)> onDone)
{
    const QUrl address(url);
    const PermissionStatus permission = co_await Registry::instance().permissions().request(DevicePermission::Storage);
    if (permission != PermissionStatus::Granted) {
        // The browser keeps what it opens in its history: never an address
        // that carries the sign-in token.
        if (!carriesSecret(address)) Registry::instance().launcher().openUrl(address);
        // Called with "" even when the address held a secret and no browser was opened.
        if (onDone) onDone(QString());
        co_return;
    }

    const QString folder = downloadsFolder();
    // uniqueFilePath below needs an existing folder. mkpath also succeeds when the folder is
    // already there.
    if (!QDir().mkpath(folder)) throw KxException(KxLocalization::transGlobal(QStringLiteral("Cannot save the file")));
    // Written under a temporary name and renamed when complete: a failure
    // leaves no partial file and never touches an earlier one.
    const QString staging = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".part"));
    // QSaveFile writes to a temporary file of its own and gives it the staging name on commit.
    // Staging in the target folder lets the last rename stay within one folder.
    QSaveFile out(staging);
    if (!out.open(QIODevice::WriteOnly))
        throw KxException(KxLocalization::transGlobal(QStringLiteral("Cannot save the file")));
    // Named, not a temporary of the awaited call (g++ 12 destroys those twice).
    const std::function<void(qint64, qint64)> report = [&](qint64 received, qint64 total) {
        if (onProgress) onProgress(downloadPercent(received, size, total));
    };
    const FileTransferResult result = co_await transferToFile(downloadNetwork(), address, out, report);
    if (!result.ok) {
        out.cancelWriting();
        Utils::logError(QStringLiteral("downloadFile: %1 (status %2)").arg(Utils::maskUrl(address)).arg(result.status));
        // DownloadSocketError derives from KxException, so a caller that treats it apart must
        // catch it first.
        if (result.socketFailure) throw DownloadSocketError(result.failureText());
        throw KxException(result.failureText());
    }
    // Saved in the user's own folder, so in the usual mode of a new file there
    // (never a program: a new file has no execute bits).
    if (!out.commit()) throw KxException(KxLocalization::transGlobal(QStringLiteral("Cannot save the file")));

    // The content is read from the staging path, which exists only after the commit, so the name
    // cannot be chosen earlier.
    const QString wanted = fileName.trimmed().isEmpty() ? nameFromContent(address, staging) : fileName;
    const QString target = uniqueFilePath(folder, wanted);
    // uniqueFilePath finds a free name but does not reserve it. QFile::rename refuses to
    // overwrite, so a file that took the name meanwhile makes this fail and stays intact.
    if (target.isEmpty() || !QFile::rename(staging, target)) {
        QFile::remove(staging);
        throw KxException(KxLocalization::transGlobal(QStringLiteral("Cannot save the file")));
    }
    // The path can differ from the wanted name, for instance by " (1)", so callers must go by this
    // one.
    if (onDone) onDone(target);
}

} // namespace kx
