#include "platform/file_dialogs.h"

#include "platform/json.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace kx {
namespace {

std::shared_ptr<FileDialogs> &currentFileDialogs()
{
    static std::shared_ptr<FileDialogs> s;
    return s;
}

} // namespace

FileDialogs::~FileDialogs() = default;

FileDialogs &FileDialogs::instance()
{
    auto &s = currentFileDialogs();
    if (!s) s = std::make_shared<DesktopFileDialogs>();
    return *s;
}

void FileDialogs::setInstance(std::shared_ptr<FileDialogs> dialogs) { currentFileDialogs() = std::move(dialogs); }
void FileDialogs::reset() { currentFileDialogs().reset(); }

PlatformFile FileDialogs::describe(const QString &path)
{
    const QFileInfo info(path);
    return {info.absoluteFilePath(), info.fileName(), info.size()};
}

QCoro::Task<QList<PlatformFile>> DesktopFileDialogs::openFiles(QWidget *parent, OpenFileRequest request)
{
    // Where the user last chose a file, else their home; never the folder
    // the program happened to start in.
    static QString lastFolder;
    // Window-modal and awaited: the event loop keeps running meanwhile. Not
    // deleted on close: the awaited signal arrives queued on the dialog
    // itself, and a deferred delete before it would swallow it.
    QPointer<QFileDialog> dialog = new QFileDialog(parent ? parent->window() : nullptr, request.caption);
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setDirectory(lastFolder.isEmpty() || !QFileInfo(lastFolder).isDir() ? QDir::homePath() : lastFolder);
    if (!request.filter.isEmpty()) dialog->setNameFilter(request.filter);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QDialog::finished);
    QList<PlatformFile> files;
    if (!dialog) co_return files;
    dialog->deleteLater();
    if (code != QDialog::Accepted) co_return files;
    for (const QString &path : dialog->selectedFiles()) files.append(describe(path));
    if (!files.isEmpty()) lastFolder = QFileInfo(files.first().path).absolutePath();
    co_return files;
}

QCoro::Task<QList<PlatformFile>> FakeFileDialogs::openFiles(QWidget *, OpenFileRequest request)
{
    requests.append(request);
    if (!failure.isEmpty()) {
        const QString text = failure;
        failure.clear();
        throw KxException(text);
    }
    co_return answers.isEmpty() ? QList<PlatformFile>() : answers.takeFirst();
}

} // namespace kx
