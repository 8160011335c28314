#pragma once
// File and photo messages in the chat rows: which entries a message carries,
// whether they show as photos or as file rows, where each is fetched from,
// the cells and rows they take, and what a tap on one does. The row
// delegate paints from this; MessageMedia holds the images and downloads;
// MessageFileView draws the same entries as a widget where no row is painted.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class QFont;
class QPainter;

namespace kx {

class FileStream;
class MessageMedia;
class MessageModel;

struct FileEntry {
    QString fileID; // "" while the file is only local
    QString fileName;
    qint64 fileSize = 0;
    QString localPath; // "" unless the message may show its local copy
};

namespace MessageFile {

// At most this many entries are read from one message.
inline constexpr int kMaxEntries = 100;
inline constexpr int kMaxPhotoSide = 400;
inline constexpr int kCellGap = 4;
inline constexpr int kFileRowHeight = 28;
inline constexpr int kDownloadHeight = 24; // bar and size text under a row

// A local copy is shown only for a message made on this device and not yet
// delivered: a received message could name any file of this computer.
bool honoursLocalPath(const MessageModel &message, bool formAnswer = false);

// The entries under the first of "Files", "Photos", "FormValue", "File",
// "Photo" that is not null: a list, or one map as a list of one. Null and
// malformed items are dropped; the local path is kept only when honoured.
std::vector<FileEntry> entries(const MessageModel &message, bool formAnswer = false);

// Drawn as a picture: an image ending that is not a video's (".mov" is a video).
bool isPicture(const QString &fileName);
// Photos message, or every entry a picture.
bool isPhotoLayout(const MessageModel &message, const std::vector<FileEntry> &entries);

// Photo cells: "Medium" with the conversation as object. File rows: the
// file's address, or its local path while it has no id.
QString photoUrl(const FileEntry &entry, const QString &conversationID);
QString fileAddress(const FileEntry &entry);

// The cells of `count` photos in a block `width` wide, from (0, 0): one
// photo in a box of at most 400 x 400; more in two columns, an odd first
// one across both.
std::vector<QRect> photoCells(int count, int width);

// What a tap on an entry does.
enum class Tap {
    None,     // no id yet, or its download is running
    Gallery,  // the conversation's gallery on this photo
    Video,    // the video page
    Open,     // the cached copy goes to the opener
    Download, // the row starts its download bar
};
// `cached`: the file cache holds the file; `started`: its download began.
Tap tapAction(const FileEntry &entry, const MessageModel &message, bool photoLayout, bool cached, bool started);

// The font of the file rows' names and sizes.
QFont rowFont(const QFont &base);
// The entries' block in `available` width: one photo cell or file row per
// entry, from (0, 0); `size` takes the block with the gap under it. A file
// row has room for its bar while `media` shows one for it.
std::vector<QRect> blockRects(const std::vector<FileEntry> &entries, bool photos, int available,
                              const MessageMedia &media, const QFont &base, QSize *size);
// Draws the entries in their rects: pictures (a play mark for a video),
// or file rows with their bars where the rows have room for one.
void paintEntries(QPainter &p, const std::vector<QRect> &rects, const std::vector<FileEntry> &entries, bool photos,
                  const QString &conversationID, MessageMedia &media, const QFont &base);
// A tap on entry `index`: the gallery (titled `galleryTitle`) or the video
// page over `from`, the cached copy to the opener, or its download started
// for the row of `identity`.
void openEntry(QWidget *from, const MessageModel &message, const std::vector<FileEntry> &entries, int index,
               MessageMedia &media, const QString &identity, const QString &galleryTitle);

} // namespace MessageFile

// Images and downloads of the file and photo rows of one chat list. Images
// come from the shared file cache (or the local copy) and are kept scaled,
// at most kMaxImages of them, the least recently drawn going first.
class MessageMedia : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 60;

    enum class ImageState { Loading, Loaded, Failed };
    struct Download {
        qint64 received = 0;
        bool done = false;
        bool failed = false;
    };

    explicit MessageMedia(QObject *parent = nullptr);

    // The image of a cell; starts its load on first ask.
    ImageState image(const QString &url, const QString &localPath, QImage *out);

    // The download of a file row. Started ids stay for the life of the list.
    bool isStarted(const QString &fileID) const { return m_started.contains(fileID); }
    // A started download shows its bar until the file has arrived.
    bool showsBar(const FileEntry &entry) const;
    const Download *download(const QString &address) const;
    // Starts the download of `address` for the row of `identity`; the file
    // is handed to the opener when it has arrived.
    void startDownload(const QString &fileID, const QString &address, const QString &identity);
    // Hands a local file to the opener; a refusal shows as an error alert.
    void openLocal(const QString &path);

    // Finished downloads, by address, for every list of the app.
    static QHash<QString, QString> &downloaded();

Q_SIGNALS:
    // Something of a row changed; `relayout` when its height did.
    void rowChanged(const QString &identity, bool relayout);
    void imageChanged();

private:
    struct Image {
        ImageState state = ImageState::Loading;
        QImage image;
        quint64 used = 0;
    };
    void trim();

    QHash<QString, Image> m_images; // by cache key, never the token address
    quint64 m_tick = 0;
    QHash<QString, bool> m_started;
    QHash<QString, Download> m_downloads; // by cache key
};

// The file and photo entries of one message as a widget, for the content
// panes, the reply and pinned bars, the channel card and form answers: its
// Body, then the photos or file rows as a chat row draws them, or compact,
// one line of a name or count, or small thumbnails. A tap opens an entry as
// a row's tap does; the compact form takes none.
class MessageFileView : public QWidget {
    Q_OBJECT
public:
    // `formAnswer`: only the server copies of photos are shown.
    MessageFileView(std::shared_ptr<MessageModel> message, QString galleryTitle, bool formAnswer, bool compact,
                    const QColor &textColor, QWidget *parent = nullptr);
    ~MessageFileView() override;

    int entryCount() const;
    // An entry's cell, row or thumbnail, in this widget's coordinates; null
    // when not shown.
    QRect entryRect(int entry) const;
    // The compact line of a files message; "" otherwise.
    QString compactText() const;
    MessageMedia *media() const { return m_media; }

private:
    class Entries;
    MessageMedia *m_media;
    Entries *m_entries = nullptr;
};

} // namespace kx
