#pragma once
// The user's stored files as a list (the links page's "Files" tab): the
// stored entries at once, then the server's pages as the list reaches its
// end; each row a file object with its picture or ending, its date and a
// download column; Share and Copy as row actions; a tap on the download
// column saves the file into the Downloads folder, a tap on the rest of the
// row opens the preview on the whole (unfiltered) list.
#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;

namespace kx {

class DebounceTimer;
class FileBloc;
class FileDownloadPart;
class ListViewObject;
class LoadingView;
class ObjectListModel;
class ObjectModel;

class FileListWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLoadMoreDebounceMs = 2;

    explicit FileListWidget(QString filterText = {}, QWidget *parent = nullptr);
    ~FileListWidget() override;

    // Shows the files whose name or size text holds `text` ("" for all).
    void filter(const QString &text);
    QString filterText() const { return m_filterText; }

    FileBloc *bloc() const { return m_bloc.get(); }
    ListViewObject *list() const { return m_list; }
    ObjectListModel *model() const { return m_model; }
    QLabel *emptyLabel() const { return m_empty; }
    LoadingView *spinner() const { return m_spinner; }
    // The download column of a file's row, while the row is shown.
    FileDownloadPart *downloadPart(const QString &fileId) const;
    // The percentage of a running download; none when it is not running.
    std::optional<double> progress(const QString &fileId) const;

    // A tap on a row's download column: one download at a time per file.
    void download(const QString &fileId);
    // A tap on the rest of a row.
    void openPreview(const QString &fileId);

Q_SIGNALS:
    // A download ended, saved or not.
    void downloadEnded(const QString &fileId, bool saved);

private:
    void rebuild();
    QCoro::Task<> runDownload(QString fileId);

    std::unique_ptr<FileBloc> m_bloc;
    ObjectListModel *m_model;
    ListViewObject *m_list;
    QLabel *m_empty;
    LoadingView *m_spinner;
    DebounceTimer *m_debounce;
    QString m_filterText;
    QHash<QString, double> m_progress;
    QHash<QString, QPointer<FileDownloadPart>> m_parts;
    quint64 m_loadingListener = 0;
};

} // namespace kx
