#pragma once
// The signed-in user's stored files as file objects, for the Files tab and
// the recent-files dialog: the entries kept in the recent-files store first,
// then the server's list page by page (50 a page, newest first). The first
// page that holds files takes the place of the stored entries; an empty page
// ends the paging; a failed one changes nothing and is asked for again by the
// next loadMore.
#include "blocs/object/object_swipe_action_bloc.h"
#include "models/file_model.h"
#include "platform/behavior_subject.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <optional>

namespace kx {

class FileBloc : public QObject, public ObjectSwipeActionBloc {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;

    explicit FileBloc(QObject *parent = nullptr);
    ~FileBloc() override;

    // The file object of a stored file: its id, the file type, the last
    // component of its path as name, the size in bytes as description, the
    // change time as UpdatedAt and the entry under "fileEntity".
    static ObjectModelPtr fileObject(const FileModel &file);
    // A file map of the server's list; missing or mistyped values take the
    // defaults ("" and 0).
    static FileModel fileFromMap(const Json &map);

    // Fills the list from the recent-files store, newest first.
    void initState();
    // The page at the current skip.
    QCoro::Task<> loadFileList();
    // The next page, unless the end was reached (or a page is loading).
    QCoro::Task<> loadMore();

    // The list, kept to the objects whose lower-cased display name or size
    // text holds the lower-cased `text`; the whole list for none or "".
    QList<ObjectModelPtr> filter(const std::optional<QString> &text) const;
    QString getImageUrl(const QString &fileId, const QString &zoom = QStringLiteral("medium")) const;
    std::optional<FileModel> getFileEntity(const QString &fileId) const;
    // The entries of the list's objects, in list order.
    QList<FileModel> getFileEntityList() const;

    const QList<ObjectModelPtr> &list() const { return m_list; }
    int skip() const { return m_skip; }
    bool endReached() const { return m_endReached; }
    bool isLoading() const { return m_loading; }
    // True while a page loads; a new listener gets the latest value at once.
    BehaviorSubject<bool> &loadingStream() { return m_loadingStream; }

    void showLoading() override;
    void stopLoading() override;
    // A copied file is only on the clipboards: the file list has nowhere to paste it.
    bool showCopyPasteDialog() const override { return false; }
    // Ends the loading stream (the holder's owner is going).
    void close();

Q_SIGNALS:
    // The list changed (stored entries read, a page taken).
    void listChanged();

private:
    void sortList();

    BehaviorSubject<bool> m_loadingStream{false};
    QHash<QString, FileModel> m_entries;
    QList<ObjectModelPtr> m_list;
    int m_skip = 0;
    bool m_endReached = false;
    bool m_loading = false;
    bool m_requesting = false; // a page request runs
};

} // namespace kx
