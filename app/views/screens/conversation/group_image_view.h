#pragma once
// The full-screen gallery of one conversation's photos, opened on one image:
// that image shows at once, the conversation's files come from the server,
// and then every image can be paged (arrow keys, or a drag on a picture that
// is not zoomed), zoomed (wheel, + and -)
// and the current one downloaded into the downloads folder. It is a
// full-window route; Escape closes it.
#include "models/file_model.h"
#include "platform/json_fwd.h"
#include "views/screen.h"

#include <QCoroTask>
#include <QGraphicsView>
#include <optional>

class QGraphicsPixmapItem;
class QLabel;
class QProgressBar;
class QToolButton;

namespace kx {

// What the gallery shows, apart from any widget.
struct GalleryPlan {
    QString conversationID;
    QString startFileID;
    QString title;
    QList<FileModel> images; // oldest first
    int current = 0;
    bool syncing = false;

    // The server's "Documents": every file for the files cache (parent set to
    // the conversation), the images into the list, sorted by creation time;
    // the page is the start file (any case), else the newest.
    QList<FileModel> applyList(const Json &documents);
    // A failed list keeps the opened image as the only page.
    void keepStartImage(const QList<FileModel> &stored);
    // "<title>\n<n>/<count>"; the title alone while syncing; "" without images.
    QString titleText() const;
    // The record to download: the start file's while syncing (the stored one,
    // else one without a name), else the current image; none without images.
    std::optional<FileModel> downloadRecord(const QList<FileModel> &stored) const;
    // The name a download is saved under: the record's own file name, never
    // an address; "" lets the download name it by its id and content.
    static QString downloadName(const FileModel &record);

    static FileModel fromMap(const Json &map);
};

// One page: an image between "the whole image visible" and 4.1 times "the
// view covered". A drag moves a zoomed image; on an image shown whole (or
// none yet) a sideways drag of at least kTurnShare of the width asks for
// the next or previous page.
class ZoomImageView : public QGraphicsView {
    Q_OBJECT
public:
    static constexpr double kMaxCoverFactor = 4.1;
    static constexpr double kStep = 1.25;
    static constexpr double kTurnShare = 0.15;

    explicit ZoomImageView(QWidget *parent = nullptr);
    void setImage(const QPixmap &image);
    bool hasImage() const;
    double scale() const { return m_scale; }
    double containScale() const;
    double maxScale() const;
    void zoomBy(double factor);

Q_SIGNALS:
    // +1: the next page, -1: the previous one.
    void turnRequested(int step);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void apply();
    QGraphicsPixmapItem *m_item;
    double m_scale = 1.0;
    bool m_fitted = true;
    QPointF m_pressAt;
    bool m_pressed = false;
};

class GroupImageView : public Screen {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "group_image";

    GroupImageView(QString conversationID, QString title, QString startFileID, QWidget *parent = nullptr);
    ~GroupImageView() override;

    // Opens the gallery over the whole of `opener`'s window, also above the
    // dialog `opener` may sit in; its back arrow and Escape close it.
    static void open(QWidget *opener, QString conversationID, QString title, QString startFileID);

    QSize sizeHint() const override;

    const GalleryPlan &plan() const { return m_plan; }
    bool isDownloading() const { return m_downloading; }
    double progress() const { return m_progress; }
    ZoomImageView *page() const { return m_view; }
    QString titleShown() const;
    QString dateShown() const;

    void showPage(int index);
    QCoro::Task<> download();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> sync();
    void rebuild();
    void loadPage();

    GalleryPlan m_plan;
    bool m_downloading = false;
    double m_progress = 0;
    QLabel *m_title;
    QToolButton *m_download;
    QWidget *m_downloadBlock;
    QLabel *m_downloadLabel;
    QProgressBar *m_bar;
    ZoomImageView *m_view;
    QLabel *m_loading;
    QLabel *m_date;
    QObject *m_stream = nullptr;
};

} // namespace kx
