#pragma once
// The system's open-file dialog behind one interface: the desktop
// implementation (Qt's file dialog) and a scripted fake for tests. Pickers
// never show a dialog of their own.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>

class QWidget;

namespace kx {

// One chosen file as the dialog reports it.
struct PlatformFile {
    QString path;
    QString name;
    qint64 size = 0;

    bool operator==(const PlatformFile &) const = default;
};

struct OpenFileRequest {
    QString caption;
    QString filter; // Qt's form: "Images (*.png *.jpg)"; empty: any file
    bool multiple = false;
};

class FileDialogs {
public:
    virtual ~FileDialogs();
    // The chosen files in the dialog's order; empty when cancelled.
    virtual QCoro::Task<QList<PlatformFile>> openFiles(QWidget *parent, OpenFileRequest request) = 0;

    static FileDialogs &instance();
    static void setInstance(std::shared_ptr<FileDialogs> dialogs);
    static void reset(); // back to the desktop implementation

    // A dialog's entry for a local file: its name and size as on disk.
    static PlatformFile describe(const QString &path);
};

class DesktopFileDialogs : public FileDialogs {
public:
    QCoro::Task<QList<PlatformFile>> openFiles(QWidget *parent, OpenFileRequest request) override;
};

// Answers each call with the next scripted answer (empty when none is
// left); records what it was asked. `failure` makes the next call throw
// KxException with that text.
class FakeFileDialogs : public FileDialogs {
public:
    QList<QList<PlatformFile>> answers;
    QList<OpenFileRequest> requests;
    QString failure;

    QCoro::Task<QList<PlatformFile>> openFiles(QWidget *parent, OpenFileRequest request) override;
};

} // namespace kx
