#pragma once
// The preview of the user's stored files, opened on one of them from the
// file list: one page per file, an image at full size, any other file as the
// server's full-screen preview picture of it. Left and Right (or a drag on a
// picture that is not zoomed) turn the pages; the wheel and + / - zoom, and a
// drag moves a zoomed picture. The bar names the file and its position and
// saves the current file into the Downloads folder. Escape closes it.
#include "models/file_model.h"
#include "views/screen.h"

#include <QCoroTask>
#include <QList>
#include <QMetaType>

class QLabel;
class QPushButton;
class QToolButton;

namespace kx {

class FileStream;
class LoadingView;
class ZoomImageView;

// The route's arguments.
struct FilePreviewArgs {
    QString title;
    QList<FileModel> files;
    int startIndex = 0;
};

namespace FilePreviewPlan {
// Where a page's picture comes from: an image file's full picture (empty
// zoom), else the server's full-screen preview of the file.
QString pageAddress(const FileModel &file);
// Where a save of that page downloads from: the picture of an image file,
// the file itself otherwise.
QString saveAddress(const FileModel &file);
// The title after turning to `file`: its name for an image, else `title`.
QString titleAfter(const QString &title, const FileModel &file);
// "3/5"
QString position(int index, int count);
} // namespace FilePreviewPlan

class FilePreviewScreen : public Screen {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "file_preview";

    FilePreviewScreen(QString title, QList<FileModel> files, int startIndex, QWidget *parent = nullptr);
    ~FilePreviewScreen() override;

    int currentIndex() const { return m_index; }
    QString title() const { return m_title; }
    QString titleShown() const;
    QString positionShown() const;
    bool isDownloading() const { return m_downloading; }
    double progress() const { return m_progress; }
    QToolButton *saveButton() const { return m_save; }
    QWidget *overlay() const { return m_overlay; }
    QPushButton *retryButton() const { return m_retry; }
    ZoomImageView *page() const { return m_view; }
    // Whether the current page's picture is shown (else loading or failed).
    bool pictureShown() const;

    // Turns to page `index` (nothing outside the pages or on the current one).
    void showPage(int index);
    QCoro::Task<> save();

Q_SIGNALS:
    // A page's picture arrived or failed.
    void pageSettled(int index, bool shown);
    // A save ended, saved or not.
    void saveEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void loadPage();

    QString m_title;
    QList<FileModel> m_files;
    int m_index = 0;
    double m_progress = 0;
    bool m_downloading = false;
    QLabel *m_titleLabel;
    QLabel *m_positionLabel;
    QToolButton *m_save;
    ZoomImageView *m_view;
    LoadingView *m_spinner;
    QWidget *m_failed;
    QPushButton *m_retry;
    QWidget *m_overlay;
    QLabel *m_overlayText;
    FileStream *m_stream = nullptr;
};

} // namespace kx

Q_DECLARE_METATYPE(kx::FilePreviewArgs)
