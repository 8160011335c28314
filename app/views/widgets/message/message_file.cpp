/*
 * Reads the file entries of a message, lays them out as photo cells or file rows, paints them and
 * acts on taps. Layout, painting and hit testing all go through the same rectangles, where index i
 * belongs to entry i. MessageMedia holds the state they share: images being loaded or kept, and
 * downloads under way. Its signals make the view repaint, or measure again when a row's height may
 * change. In MessageFileView the Body comes first and an Entries widget draws everything beneath
 * it.
 */
#include "views/widgets/message/message_file.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "models/message_model.h"
#include "spawn.h"
#include "helpers/alert_helper.h"
#include "helpers/file_cache_manager.h"
#include "helpers/file_helper.h"
#include "locale/kx_localization.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "providers/api/file_api.h"
#include "registry.h"
#include "views/paint/painters.h"
#include "views/screens/conversation/group_image_view.h"
#include "views/widgets/message/last_message.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/others/cached_image.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace kx {
namespace MessageFile {
namespace {

// The order is the precedence: entries() stops at the first key whose value is not null, and does
// not try later keys even when that value yields no entry.
constexpr const char *kEntryKeys[] = {"Files", "Photos", "FormValue", "File", "Photo"};

// A text field of an entry; anything else reads as "".
QString text(const Json &entry, const char *key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
}

FileEntry readEntry(const Json &item, bool local)
{
    FileEntry e;
    e.fileID = text(item, "FileID");
    e.fileName = text(item, "FileName");
    const auto size = item.find("FileSize");
    // A missing, unreadable or negative size becomes 0.
    if (size != item.end()) e.fileSize = std::max<qint64>(0, json::asInt(*size).value_or(0));
    // Left empty when local paths are not honoured, so a photo is then loaded by its address.
    if (local) e.localPath = text(item, "FileLocalPath");
    return e;
}

} // namespace

bool honoursLocalPath(const MessageModel &message, bool formAnswer)
{
    // A path in another person's message, or in a form answer, would name a file on this machine
    // that the message has nothing to do with, so it is ignored.
    if (formAnswer || !message.isOwner()) return false;
    return message.status == MessageStatus::Sending || message.status == MessageStatus::Error;
}

std::vector<FileEntry> entries(const MessageModel &message, bool formAnswer)
{
    std::vector<FileEntry> out;
    if (!message.raw.is_object()) return out;
    const Json *found = nullptr;
    for (const char *key : kEntryKeys) {
        const auto it = message.raw.find(key);
        // Null counts as missing: {"Files": null, "Photo": {...}} reads "Photo".
        if (it != message.raw.end() && !it->is_null()) {
            found = &*it;
            break;
        }
    }
    if (!found) return out;
    const bool local = honoursLocalPath(message, formAnswer);
    if (found->is_object()) {
        out.push_back(readEntry(*found, local));
    } else if (found->is_array()) {
        for (const Json &item : *found) {
            if (!item.is_object()) continue;
            out.push_back(readEntry(item, local));
            // Counts the entries kept, so items skipped above do not use up the limit.
            if (int(out.size()) == kMaxEntries) break;
        }
    }
    return out;
}

// A name that both tests accept counts as a video.
bool isPicture(const QString &fileName) { return FileHelper::isImage(fileName) && !FileHelper::isVideo(fileName); }

bool isPhotoLayout(const MessageModel &message, const std::vector<FileEntry> &list)
{
    // Needed before all_of, which is true for an empty list.
    if (list.empty()) return false;
    // The message kind alone decides here, so a photo grid can also hold entries that are not
    // pictures, such as videos.
    if (message.bodyTypeID.compare(MessageKinds::TypePhotos, Qt::CaseInsensitive) == 0) return true;
    return std::all_of(list.begin(), list.end(), [](const FileEntry &e) { return isPicture(e.fileName); });
}

QString photoUrl(const FileEntry &entry, const QString &conversationID)
{
    return FileAPI::instance().getFileUrl(entry.fileID, QStringLiteral("Medium"), std::nullopt, conversationID);
}

QString fileAddress(const FileEntry &entry)
{
    // Without an id the address is a local path, which keyOf() keeps apart from web addresses.
    return entry.fileID.isEmpty() ? entry.localPath : FileAPI::instance().getFileUrl(entry.fileID);
}

std::vector<QRect> photoCells(int count, int width)
{
    std::vector<QRect> cells;
    if (count <= 0 || width <= 0) return cells;
    if (count == 1) {
        const int side = std::min(width, kMaxPhotoSide);
        // A single photo gets a 4:3 cell: a side of 200 gives 200 by 150.
        cells.emplace_back(0, 0, side, side * 3 / 4);
        return cells;
    }
    const int w = std::min(width, kMaxPhotoSide);
    // Whole division: when the width less the gap is odd, one pixel stays free at the right.
    const int cell = (w - kCellGap) / 2;
    int y = 0;
    int i = 0;
    // An odd count starts with one cell across the full width. Five photos give that one, then
    // entries 1 and 2, then 3 and 4. What is left is always even, so adding cells in pairs ends
    // exactly at `count`.
    if (count % 2) {
        cells.emplace_back(0, 0, w, cell);
        y = cell + kCellGap;
        i = 1;
    }
    for (; i < count; i += 2) {
        cells.emplace_back(0, y, cell, cell);
        cells.emplace_back(cell + kCellGap, y, cell, cell);
        y += cell + kCellGap;
    }
    return cells;
}

// The order of the tests matters. A sent video plays even if it is cached, and a picture in a
// photo layout opens the gallery whether cached or not. A video still sending or failed passes
// both tests and is treated as a plain file.
Tap tapAction(const FileEntry &entry, const MessageModel &message, bool photoLayout, bool cached, bool started)
{
    // An entry without an id takes no tap, even if it has a local path to show.
    if (entry.fileID.isEmpty()) return Tap::None;
    const bool pending = message.status == MessageStatus::Sending || message.status == MessageStatus::Error;
    if (FileHelper::isVideo(entry.fileName) && !pending) return Tap::Video;
    if (photoLayout && isPicture(entry.fileName)) return Tap::Gallery;
    if (cached) return Tap::Open;
    // A file already started but not cached ignores further taps.
    return started ? Tap::None : Tap::Download;
}

namespace {

const QColor kErrorColor(0xF0, 0x34, 0x3E);

QString sizeText(qint64 bytes) { return QStringLiteral(" (") + FileHelper::fileSize(bytes) + QLatin1Char(')'); }

// An error-outline mark in the error colour, centred in `r`.
void errorMark(QPainter &p, const QRectF &r)
{
    // At most 20 pixels, and smaller when the box is; centred either way.
    const qreal side = std::min<qreal>(20, std::min(r.width(), r.height()));
    const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    if (IconFont::hasGlyph(Icons::error_outline)) {
        p.setFont(IconFont::font(IconFamily::Material, int(side)));
        p.setPen(kErrorColor);
        p.drawText(box, Qt::AlignCenter, IconFont::text(Icons::error_outline));
        return;
    }
    // Drawn by hand when the icon font lacks the glyph. With a side of 20 the stroke runs from 5.6
    // to 11 below the top and the dot sits at 14.4.
    p.setPen(QPen(kErrorColor, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    p.drawLine(QPointF(box.center().x(), box.top() + side * 0.28), QPointF(box.center().x(), box.center().y() + 1));
    p.drawPoint(QPointF(box.center().x(), box.bottom() - side * 0.28));
}

// `image` covering `r`, its middle kept.
void drawCover(QPainter &p, const QRectF &r, const QImage &image)
{
    // Scales until the image fills the cell in both directions. A 400 by 200 image in a 100 by 100
    // cell becomes 200 by 100 and starts 50 left of the cell. The caller must set a clip, or the
    // overhang is painted too.
    const QSizeF scaled = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(r.center().x() - scaled.width() / 2, r.center().y() - scaled.height() / 2, scaled.width(),
                        scaled.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
}

} // namespace

// Measuring and painting must both use this font, or names would be cut at the wrong width.
QFont rowFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(13);
    return f;
}

// A file row's height depends on `media`: it grows while the row needs its bar. The rectangles
// must therefore be computed again after a rowChanged that asks for a new layout.
std::vector<QRect> blockRects(const std::vector<FileEntry> &list, bool photos, int available, const MessageMedia &media,
                              const QFont &base, QSize *size)
{
    std::vector<QRect> rects;
    if (size) *size = QSize(0, 0);
    if (list.empty()) return rects;
    if (photos) {
        rects = photoCells(int(list.size()), available);
    } else {
        const QFontMetrics small(rowFont(base));
        int y = 0;
        for (const FileEntry &e : list) {
            const bool bar = media.showsBar(e);
            // paintEntries() starts the text 28 pixels into the row, so 32 leaves a little to
            // spare for a name that fits.
            const int natural = 32 + small.horizontalAdvance(e.fileName + sizeText(e.fileSize));
            // A row with a bar is at least 180 wide, but never wider than the room: a natural 120
            // becomes 180, or 150 if only 150 is available.
            const int w = std::min(available, std::max(natural, bar ? 180 : 0));
            const int h = kFileRowHeight + (bar ? kDownloadHeight : 0);
            // Each row has 4 pixels above it and 4 below, which makes the step of 8.
            rects.emplace_back(0, y + 4, w, h);
            y += h + 8;
        }
    }
    QRect all;
    for (const QRect &r : rects) all |= r;
    // QRect's right and bottom are the last pixels inside, hence the + 1. File rows need 4 more
    // for the space under the last one; photo cells carry no space of their own and get 8.
    if (size) *size = QSize(all.right() + 1, all.bottom() + 1 + (photos ? 8 : 4));
    return rects;
}

// `rects` should come from blockRects() with the same list, font and media. Painting may also
// start image loads, which is why `media` is not const.
void paintEntries(QPainter &p, const std::vector<QRect> &rects, const std::vector<FileEntry> &list, bool photos,
                  const QString &conversationID, MessageMedia &media, const QFont &base)
{
    // Guards the indexing below if the two lists differ in length.
    const size_t n = std::min(list.size(), rects.size());
    const ThemeData &theme = AppTheme::current();
    if (photos) {
        for (size_t i = 0; i < n; ++i) {
            const FileEntry &e = list[i];
            const QRectF r = rects[i];
            QPainterPath clip;
            clip.addRoundedRect(r, 6, 6);
            // Paired with the restore below, so that one cell's clip does not cut the next cell.
            p.save();
            p.setClipPath(clip);
            p.fillRect(r, QColor(0xE0, 0xE0, 0xE0));
            if (!isPicture(e.fileName) && FileHelper::isVideo(e.fileName)) {
                // A video is never decoded as a picture: a play mark on dark.
                p.fillRect(r, QColor(0x42, 0x42, 0x42));
                const QPointF c = r.center();
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 255, 255, 220));
                p.drawPolygon(QPolygonF({c + QPointF(-8, -11), c + QPointF(-8, 11), c + QPointF(12, 0)}));
            } else {
                QImage image;
                // The first request starts the load and reports Loading, so the ring is drawn now;
                // imageChanged later brings the repaint that shows the picture or the error mark.
                const auto state = media.image(photoUrl(e, conversationID), e.localPath, &image);
                if (state == MessageMedia::ImageState::Loaded) {
                    drawCover(p, r, image);
                } else if (state == MessageMedia::ImageState::Failed) {
                    errorMark(p, r);
                } else {
                    const QRectF ring(r.center().x() - 10, r.center().y() - 10, 20, 20);
                    paint::spinnerRing(p, ring, AppTheme::primary, 2.5, 90);
                }
            }
            p.restore();
            if (n == 1) {
                // Drawn after the restore so the clip does not trim the line; the half-pixel inset
                // keeps a 1 pixel pen inside the cell.
                p.setPen(QPen(theme.dividerColor, 1));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            }
        }
        return;
    }
    const QFont small = rowFont(base);
    const QFontMetrics fm(small);
    for (size_t i = 0; i < n; ++i) {
        const FileEntry &e = list[i];
        const QRect r = rects[i];
        // Centred in the name line only, not in the whole row, which may be taller because of the
        // bar.
        const QRect icon(r.left(), r.top() + (kFileRowHeight - 24) / 2, 24, 24);
        if (IconFont::hasGlyph(Icons::file_present)) {
            p.setFont(IconFont::font(IconFamily::Material, 22));
            p.setPen(AppTheme::primary);
            p.drawText(icon, Qt::AlignCenter, IconFont::text(Icons::file_present));
        } else {
            p.setPen(QPen(AppTheme::primary, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(icon).adjusted(5, 2, -5, -2), 2, 2);
        }
        // The name is outside text: plain, elided before its size.
        const QString size = sizeText(e.fileSize);
        const int textLeft = icon.right() + 5;
        const int sizeWidth = fm.horizontalAdvance(size);
        // The size keeps its full width and the name gives way. In a row 200 wide starting at 0,
        // with a size text of 50, the name gets 199 - 28 - 50 = 121 pixels.
        const int nameRoom = std::max(0, r.right() - textLeft - sizeWidth);
        // An entry without a name takes one from its address.
        const QString name = e.fileName.isEmpty() ? FileHelper::getFileName(fileAddress(e)) : e.fileName;
        const QString elided = fm.elidedText(name, Qt::ElideMiddle, nameRoom);
        const QRect line(textLeft, r.top(), r.right() - textLeft, kFileRowHeight);
        p.setFont(small);
        p.setPen(AppTheme::primary);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
        p.setPen(QColor(0x75, 0x75, 0x75));
        // The size follows directly after the name as it was cut, not after a fixed column.
        p.drawText(line.adjusted(fm.horizontalAdvance(elided), 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, size);
        // The bar goes where the row was laid out with room for it.
        if (r.height() <= kFileRowHeight) continue;
        // Can be null although the row has room for a bar, since the room depends on the file id
        // and this lookup on the address. The row then shows an empty track and 0 received.
        const MessageMedia::Download *d = media.download(fileAddress(e));
        const QRect bar(textLeft, r.top() + kFileRowHeight, r.right() - textLeft, 4);
        if (d && d->failed) {
            errorMark(p, QRectF(textLeft, bar.top(), 20, kDownloadHeight));
            continue;
        }
        // A finished download shows the announced size, whatever the last progress report said.
        const qint64 received = d ? (d->done ? e.fileSize : d->received) : 0;
        // With no size known (or more received than announced) the bar fills.
        const double fraction =
            d && d->done ? 1.0 : (e.fileSize > 0 ? std::min(1.0, double(received) / double(e.fileSize)) : 0.0);
        QColor track(Qt::gray);
        track.setAlphaF(0.7);
        p.fillRect(bar, track);
        // With 250 of 1000 bytes received, a bar 160 wide is filled for 40 pixels. An entry of
        // size 0 stays empty until its download is done.
        p.fillRect(QRect(bar.left(), bar.top(), int(bar.width() * fraction), bar.height()), QColor(0x00, 0x80, 0x80));
        p.setPen(QColor(0x75, 0x75, 0x75));
        p.drawText(QRect(textLeft, bar.bottom() + 2, bar.width(), kDownloadHeight - 6),
                   Qt::AlignLeft | Qt::AlignVCenter, FileHelper::fileSize(received));
    }
}

// An index outside the list is ignored. The layout kind is worked out again from the message, so a
// tap follows the same rule as the painting.
void openEntry(QWidget *from, const MessageModel &m, const std::vector<FileEntry> &list, int index, MessageMedia &media,
               const QString &identity, const QString &galleryTitle)
{
    if (index < 0 || index >= int(list.size())) return;
    const FileEntry &e = list[size_t(index)];
    const bool photos = isPhotoLayout(m, list);
    const QString address = fileAddress(e);
    // The cache is asked only for entries with an id; the others count as not cached.
    const std::optional<QString> cached =
        e.fileID.isEmpty() ? std::nullopt : FileCacheManager::getCacheFilePath(address);
    switch (tapAction(e, m, photos, cached.has_value(), media.isStarted(e.fileID))) {
    case Tap::None: break;
    case Tap::Video: FileHelper::openVideoFile(from, e.fileName, e.fileID); break;
    // Safe to dereference: tapAction() returns Open only when `cached` holds a path.
    case Tap::Open: media.openLocal(*cached); break;
    case Tap::Download: media.startDownload(e.fileID, address, identity); break;
    case Tap::Gallery: GroupImageView::open(from, m.conversationID, galleryTitle, e.fileID); break;
    }
}

} // namespace MessageFile

namespace {

// Web addresses share the file cache's key; anything else gets a "local:" prefix, the same form
// image() builds for a local path.
QString keyOf(const QString &address)
{
    const QUrl url(address);
    return url.scheme().startsWith(QLatin1String("http")) ? FileCacheManager::cacheKey(url)
                                                          : QStringLiteral("local:") + address;
}

// The arguments are taken by value because the coroutine uses them after it has been suspended,
// when the caller's strings may be gone.
QCoro::Task<QImage> loadImage(QString url, QString localPath)
{
    QString path = localPath;
    // A local file that has since disappeared falls back to the address.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        try {
            path = co_await FileCacheManager::instance().getSingleFile(url);
        } catch (const std::exception &) {
            // A failed fetch becomes a null image, which image() records as Failed.
            co_return QImage();
        }
    }
    QImage image = co_await decodeImageFile(path);
    if (image.isNull()) co_return image;
    // Kept at the size of the largest cell, not the file's.
    const int side = 2 * MessageFile::kMaxPhotoSide;
    // Larger images are shrunk to fit, keeping their proportions; smaller ones are never enlarged.
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    co_return image;
}

QCoro::Task<> openFile(QString path)
{
    const std::optional<OpenFileResult> result = co_await FileHelper::openFile(path);
    // Only an error is reported; no result, or one of another kind, stays silent.
    if (result && result->kind == OpenFileResult::Kind::Error) AlertHelper::showError(result->message);
}

} // namespace

MessageMedia::MessageMedia(QObject *parent)
    : QObject(parent)
{}

// One map for all MessageMedia objects, kept until the program ends, so a file fetched through one
// is known to the others.
QHash<QString, QString> &MessageMedia::downloaded()
{
    static QHash<QString, QString> map;
    return map;
}

// Called from painting, so it must return at once: it gives the present state and leaves loading
// to a coroutine. A failed image keeps its entry, so repainting does not fetch it again while that
// entry lasts.
MessageMedia::ImageState MessageMedia::image(const QString &url, const QString &localPath, QImage *out)
{
    const QString key = localPath.isEmpty() ? keyOf(url) : QStringLiteral("local:") + localPath;
    auto it = m_images.find(key);
    if (it == m_images.end()) {
        // Inserted before the load starts, so another paint in the meantime finds the entry and
        // starts no second load.
        it = m_images.insert(key, Image{});
        spawn(this, loadImage(url, localPath), [this, key](const QImage &image) {
            // Looked up again by key, since the iterator from the request may no longer be valid
            // when the image arrives.
            const auto found = m_images.find(key);
            if (found == m_images.end()) return;
            found->state = image.isNull() ? ImageState::Failed : ImageState::Loaded;
            found->image = image;
            Q_EMIT imageChanged();
        });
    }
    it->used = ++m_tick;
    // State and image are copied before trim(), which can erase this very entry when all the
    // others are still loading.
    const ImageState state = it->state;
    if (out) *out = it->image;
    trim();
    return state;
}

void MessageMedia::trim()
{
    // The map may stay above the limit while loads are running. With loaded entries last used at 5
    // and 9 and a loading one at 2, the entry used at 5 goes first.
    while (m_images.size() > kMaxImages) {
        // Loads still running keep their entry: their answer lands there.
        auto oldest = m_images.end();
        for (auto it = m_images.begin(); it != m_images.end(); ++it)
            if (it->state != ImageState::Loading && (oldest == m_images.end() || it->used < oldest->used)) oldest = it;
        if (oldest == m_images.end()) return;
        m_images.erase(oldest);
    }
}

bool MessageMedia::showsBar(const FileEntry &entry) const
{
    // True from the start of a download until its path is in the shared map. A failed download
    // never gets there, so its row keeps the room in which the error mark is painted.
    return isStarted(entry.fileID) && !downloaded().contains(keyOf(MessageFile::fileAddress(entry)));
}

const MessageMedia::Download *MessageMedia::download(const QString &address) const
{
    // The pointer leads into the hash, so use it at once and do not keep it across a change to the
    // downloads.
    const auto it = m_downloads.constFind(keyOf(address));
    return it == m_downloads.cend() ? nullptr : &*it;
}

void MessageMedia::startDownload(const QString &fileID, const QString &address, const QString &identity)
{
    // Each file id is started once per object; later calls do nothing.
    if (m_started.contains(fileID)) return;
    // Both records must exist before rowChanged is emitted, because listeners measure the row
    // again at once and must find the bar.
    m_started.insert(fileID, true);
    const QString key = keyOf(address);
    m_downloads[key] = Download{};
    Q_EMIT rowChanged(identity, true);
    FileStream *stream = FileCacheManager::instance().getFileStream(address, this);
    connect(stream, &FileStream::progress, this, [this, key, identity](qint64 received, qint64) {
        m_downloads[key].received = received;
        // Progress does not change the row's height, so a repaint is enough.
        Q_EMIT rowChanged(identity, false);
    });
    connect(stream, &FileStream::completed, this,
            [this, key, identity, stream](const QString &path, const QString &, bool) {
                Download &d = m_downloads[key];
                // An empty path means the download failed.
                if (path.isEmpty()) {
                    d.failed = true;
                    downloaded().remove(key);
                } else {
                    d.done = true;
                    // Stored before rowChanged is emitted, so that showsBar() is already false
                    // when the row is measured again.
                    downloaded().insert(key, path);
                    // The tap that started the download ends here, with the file opened.
                    openLocal(path);
                }
                // The stream is still emitting this signal, so it must not be deleted directly.
                stream->deleteLater();
                // An arrived file leaves its row without a bar.
                Q_EMIT rowChanged(identity, !path.isEmpty());
            });
}

void MessageMedia::openLocal(const QString &path) { spawn(this, openFile(path)); }

// The entries under the Body: painted as the chat rows paint them.
class MessageFileView::Entries : public QWidget {
public:
    Entries(MessageModelPtr message, std::vector<FileEntry> list, QString title, bool compact, const QColor &textColor,
            MessageMedia *media, QWidget *parent)
        : QWidget(parent)
        , m_message(std::move(message))
        , m_list(std::move(list))
        , m_title(std::move(title))
        , m_compact(compact)
        , m_textColor(textColor)
        , m_media(media)
    {
        setObjectName(QStringLiteral("kxMessageFileEntries"));
        // Reads the members, since the constructor's parameters have been moved from by now.
        m_photos = MessageFile::isPhotoLayout(*m_message, m_list);
        // Compact photos are drawn as thumbnails and need no text. One file gives its name, three
        // give the number 3 and the translated word in lower case.
        if (m_compact && !m_photos) {
            m_compactText = m_list.size() == 1 ? m_list.front().fileName
                                               : QString::number(m_list.size()) + QLatin1Char(' ')
                                                     + KxLocalization::trans(this, QStringLiteral("files")).toLower();
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Cells and rows depend on the width, so the layout has to ask for the height through
        // heightForWidth().
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        if (!m_compact) setCursor(Qt::PointingHandCursor);
        connect(m_media, &MessageMedia::imageChanged, this, qOverload<>(&QWidget::update));
        connect(m_media, &MessageMedia::rowChanged, this, [this](const QString &, bool relayout) {
            // Needed only when a bar appears or goes, as that changes the height.
            if (relayout) updateGeometry();
            update();
        });
    }

    int count() const { return int(m_list.size()); }
    const QString &compactText() const { return m_compactText; }

    // The cells, rows or thumbnails at `width`; `size` takes the block's.
    std::vector<QRect> rects(int width, QSize *size = nullptr) const
    {
        if (!m_compact) return MessageFile::blockRects(m_list, m_photos, width, *m_media, font(), size);
        std::vector<QRect> out;
        if (m_photos) {
            const int side = LastMessagePlan::kThumbnailSide;
            const int shown = std::min<int>(LastMessagePlan::kMaxThumbnails, count());
            for (int i = 0; i < shown; ++i) {
                const int x = i * (side + LastMessagePlan::kThumbnailGap);
                // A thumbnail that would not fit whole is left out, together with those after it.
                if (x + side > width) break;
                out.emplace_back(x, 0, side, side);
            }
            if (size) *size = QSize(out.empty() ? 0 : out.back().right() + 1, side);
            return out;
        }
        // One line of the icon and the name or count.
        const QStringList lines = compactLines(width);
        const QFontMetrics fm(MessageFile::rowFont(font()));
        int textWidth = 0;
        for (const QString &line : lines) textWidth = std::max(textWidth, fm.horizontalAdvance(line));
        if (size)
            *size = QSize(kCompactTextLeft + textWidth,
                          std::max(LastMessagePlan::kIconSize, int(lines.size()) * fm.lineSpacing()));
        return out;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        QSize size;
        rects(width, &size);
        return size.height();
    }
    QSize sizeHint() const override
    {
        QSize size;
        // File rows are measured at a width no name is expected to reach, which gives their
        // natural width; photos at their largest side.
        rects(m_photos ? MessageFile::kMaxPhotoSide : QWIDGETSIZE_MAX / 2, &size);
        return size;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Computed from the current width, as in the hit test, so what is painted and what can be
        // tapped agree.
        const std::vector<QRect> shown = rects(width());
        if (!m_compact) {
            MessageFile::paintEntries(p, shown, m_list, m_photos, m_message->conversationID, *m_media, font());
            return;
        }
        if (m_photos) {
            for (size_t i = 0; i < shown.size(); ++i) {
                const FileEntry &e = m_list[i];
                QImage image;
                p.save();
                p.setClipRect(shown[i]);
                p.fillRect(shown[i], QColor(0xE0, 0xE0, 0xE0));
                // Anything but a loaded image leaves the grey square, with no ring or error mark
                // at this size.
                if (m_media->image(LastMessage::thumbnailUrl(e), e.localPath, &image)
                    == MessageMedia::ImageState::Loaded)
                    MessageFile::drawCover(p, shown[i], image);
                p.restore();
            }
            return;
        }
        const QColor ink = m_textColor.isValid() ? m_textColor : palette().color(QPalette::WindowText);
        const QFont small = MessageFile::rowFont(font());
        const int step = QFontMetrics(small).lineSpacing();
        // Centred on the first line of text, so it does not move down when a name takes two lines.
        const QRect icon(0, (std::min(height(), step) - LastMessagePlan::kIconSize) / 2, LastMessagePlan::kIconSize,
                         LastMessagePlan::kIconSize);
        p.setFont(IconFont::font(kAttachIcon.family, LastMessagePlan::kIconSize));
        p.setPen(ink);
        p.drawText(icon, Qt::AlignCenter, IconFont::text(kAttachIcon));
        p.setFont(small);
        const QStringList lines = compactLines(width());
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(kCompactTextLeft, i * step, std::max(0, width() - kCompactTextLeft), step),
                       Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_compact || event->button() != Qt::LeftButton) return;
        const std::vector<QRect> shown = rects(width());
        for (size_t i = 0; i < shown.size(); ++i) {
            if (!shown[i].contains(event->position().toPoint())) continue;
            // The identity can be empty because this widget's rowChanged handler ignores it.
            MessageFile::openEntry(this, *m_message, m_list, int(i), *m_media, QString(), m_title);
            return;
        }
    }

private:
    static constexpr IconData kAttachIcon{0xe226, IconFamily::Material}; // attach_file
    static constexpr int kCompactTextLeft = LastMessagePlan::kIconSize + 2;

    // A name in at most two lines; a count in one.
    QStringList compactLines(int width) const
    {
        // The width is kept at 1 or more, even when the widget is narrower than the icon.
        return paint::wrapLines(m_compactText, MessageFile::rowFont(font()), std::max(1, width - kCompactTextLeft),
                                m_list.size() == 1 ? 2 : 1);
    }

    MessageModelPtr m_message;
    std::vector<FileEntry> m_list;
    QString m_title;
    bool m_compact;
    bool m_photos = false;
    QColor m_textColor;
    QString m_compactText;
    MessageMedia *m_media;
};

MessageFileView::MessageFileView(MessageModelPtr message, QString galleryTitle, bool formAnswer, bool compact,
                                 const QColor &textColor, QWidget *parent)
    : QWidget(parent)
    , m_media(new MessageMedia(this))
{
    setObjectName(QStringLiteral("kxMessageFile"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A null message leaves an empty view; the accessors below all cope with missing entries.
    if (!message) return;
    std::vector<FileEntry> list = MessageFile::entries(*message, formAnswer);
    // Without entries the Body alone.
    if (!message->body.isEmpty()) {
        if (!list.empty()) column->addSpacing(SizeConfig::gapTiny);
        column->addWidget(plainBodyLabel(message->body, textColor, this));
        if (!list.empty()) column->addSpacing(SizeConfig::gapSmall);
    }
    if (list.empty()) return;
    // The message is moved only here, after its last use for the Body.
    m_entries =
        new Entries(std::move(message), std::move(list), std::move(galleryTitle), compact, textColor, m_media, this);
    column->addWidget(m_entries);
}

MessageFileView::~MessageFileView() = default;

int MessageFileView::entryCount() const { return m_entries ? m_entries->count() : 0; }

QRect MessageFileView::entryRect(int entry) const
{
    // The rectangles are relative to the entries widget and are shifted into this view's
    // coordinates. An index out of range, or compact text, gives an empty rectangle.
    if (!m_entries) return {};
    const std::vector<QRect> rects = m_entries->rects(m_entries->width());
    if (entry < 0 || entry >= int(rects.size())) return {};
    return rects[size_t(entry)].translated(m_entries->pos());
}

QString MessageFileView::compactText() const { return m_entries ? m_entries->compactText() : QString(); }

} // namespace kx
