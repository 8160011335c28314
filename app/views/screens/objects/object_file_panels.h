#pragma once
// The Photos and Files tabs of a conversation's details: every file shared
// in the conversation, asked of the server each time a panel is made and
// kept in the local file store for the next visit. Photos show as a
// mosaic; other files (videos too) as rows with their date, size and a
// download part. Both keep their content while their tab is hidden.
#include "models/file_model.h"
#include "views/lists/object_list_model.h"
#include "platform/json_fwd.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;
class QToolButton;

namespace kx {

class ListViewObject;
class LoadingView;
class ObjectActionBloc;
class ObjectModel;
class StaggeredGridView;

namespace FilePanelsPlan {

// The documents of an answer as files, in its order; a map that is not an
// object is skipped.
QList<FileModel> documents(const Json &data);
// What the photos panel shows: images that are not videos (a ".mov" is a
// file row, as in the chat).
bool isPhoto(const FileModel &file);
// The photos, newest first.
QList<FileModel> photos(const QList<FileModel> &files);
// The store key of the file panel of `objectId`.
QString filesKey(const QString &objectId);

} // namespace FilePanelsPlan

class ObjectPhotos : public QWidget {
    Q_OBJECT
public:
    ObjectPhotos(QString objectId, QString title, QWidget *parent = nullptr);
    ~ObjectPhotos() override;

    const QList<FileModel> &photos() const { return m_photos; }
    bool isLoading() const { return m_loading; }
    StaggeredGridView *grid() const { return m_grid; }
    // Opens the conversation's gallery at photo `index` of the mosaic.
    void openPhoto(int index);

Q_SIGNALS:
    void loaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> load();
    void showPhotos();
    void setLoading(bool loading);

    QString m_objectId;
    QString m_title;
    QList<FileModel> m_photos;
    bool m_loading = false;
    LoadingView *m_spinner;
    StaggeredGridView *m_grid;
};

// The rows of the file panel: file objects in the order given.
class ObjectFileRows : public ObjectListModel {
    Q_OBJECT
public:
    explicit ObjectFileRows(QObject *parent = nullptr);

protected:
    QVariant rowData(const ObjectModel &object, int role) const override;
};

// The download part of a file row: the percentage and a bar while it
// downloads, else the save icon; the size below. A click starts the download.
class FileDownloadPart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 60;

    FileDownloadPart(const FileModel &file, QWidget *parent = nullptr);
    void setProgress(std::optional<double> percent);
    // Always its fixed width: the row keeps that room for it whichever parts show.
    QSize sizeHint() const override;
    QLabel *percentLabel() const { return m_percent; }
    QProgressBar *bar() const { return m_bar; }
    QToolButton *saveButton() const { return m_save; }

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_percent;
    QProgressBar *m_bar;
    QToolButton *m_save;
    QLabel *m_size;
};

class ObjectFiles : public QWidget {
    Q_OBJECT
public:
    ObjectFiles(QString objectId, QString title, QWidget *parent = nullptr);
    ~ObjectFiles() override;

    ObjectFileRows *model() const { return m_model; }
    ListViewObject *list() const { return m_list; }
    bool isLoading() const { return m_loading; }
    // The files known, by id in the order they came (stored ones first).
    const QList<FileModel> &files() const { return m_files; }
    // Percent of a running download; none when it is not running.
    std::optional<double> progress(const QString &fileId) const;
    FileDownloadPart *downloadPart(const QString &fileId) const { return m_parts.value(fileId); }

    // A click on the download part; nothing while that file downloads.
    void download(const QString &fileId);
    // A click on the row.
    void openFile(const QString &fileId);

Q_SIGNALS:
    void loaded();
    // A download ended, saved or not.
    void downloadEnded(const QString &fileId);

private:
    QCoro::Task<> load();
    QCoro::Task<> runDownload(QString fileId);
    void putFile(const FileModel &file);
    int indexOf(const QString &fileId) const;
    void showProgress(const QString &fileId);
    void setLoading(bool loading);

    QString m_objectId;
    QString m_title;
    std::unique_ptr<ObjectActionBloc> m_actions;
    QList<FileModel> m_files;
    QHash<QString, double> m_progress;
    QHash<QString, QPointer<FileDownloadPart>> m_parts;
    bool m_loading = false;
    ObjectFileRows *m_model;
    ListViewObject *m_list;
    LoadingView *m_spinner;
};

} // namespace kx
