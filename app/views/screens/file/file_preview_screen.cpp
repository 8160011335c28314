/*
 * Shows a list of stored files one page at a time in a single reused ZoomImageView, with the
 * spinner, the failure panel and the save overlay laid over it as its children. Page turns from
 * the arrow keys and from the view's turnRequested signal both go through showPage, which changes
 * m_index and then calls rebuild for the texts and visibility and loadPage for the picture.
 * loadPage keeps one stream in m_stream and drops the former one before asking for the next. A
 * save runs as a coroutine beside the paging and reports through m_downloading and m_progress,
 * which rebuild turns into the overlay.
 */
#include "views/screens/file/file_preview_screen.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/file_cache_manager.h"
#include "helpers/file_helper.h"
#include "locale/kx_localization.h"
#include "platform/icon_font.h"
#include "platform/kx_exception.h"
#include "platform/navigator.h"
#include "providers/api/file_api.h"
#include "spawn.h"
#include "views/screens/conversation/group_image_view.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/others/loading_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kx {

namespace FilePreviewPlan {

QString pageAddress(const FileModel &file)
{
    // The file name alone decides which address is used; the content is not looked at here.
    if (FileHelper::isImage(file.getFileName())) return FileAPI::instance().getFileUrl(file.fileID, QString());
    return FileAPI::instance().getImageUrl(file.fileID, std::nullopt, QStringLiteral("FullScreen"));
}

QString saveAddress(const FileModel &file)
{
    // An image is saved from the very address it is shown from, while other files need a separate
    // one, since their page shows just a preview picture.
    if (FileHelper::isImage(file.getFileName())) return pageAddress(file);
    return FileAPI::instance().getFileUrl4Download(file.fileID);
}

QString titleAfter(const QString &title, const FileModel &file)
{
    return FileHelper::isImage(file.getFileName()) ? file.getFileName() : title;
}

// The index counts from zero, so index 2 of 5 files reads "3/5".
QString position(int index, int count) { return QStringLiteral("%1/%2").arg(index + 1).arg(count); }

} // namespace FilePreviewPlan

// m_index is computed from m_files, which is declared before it and so already holds the moved
// list. With five files a start of 9 becomes 4 and a start of -1 becomes 0. The empty list is
// tested first because its upper bound would be -1, below the lower bound, and std::clamp is
// undefined for that.
FilePreviewScreen::FilePreviewScreen(QString title, QList<FileModel> files, int startIndex, QWidget *parent)
    : Screen(parent)
    , m_title(std::move(title))
    , m_files(std::move(files))
    , m_index(m_files.isEmpty() ? 0 : std::clamp(startIndex, 0, int(m_files.size()) - 1))
{
    setObjectName(QStringLiteral("kxFilePreview"));
    setFocusPolicy(Qt::StrongFocus);

    auto *titleBox = new QWidget;
    auto *titleColumn = new QVBoxLayout(titleBox);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    m_titleLabel = new QLabel(titleBox);
    m_titleLabel->setObjectName(QStringLiteral("kxFilePreviewTitle"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_positionLabel = new QLabel(titleBox);
    m_positionLabel->setObjectName(QStringLiteral("kxFilePreviewPosition"));
    m_positionLabel->setTextFormat(Qt::PlainText);
    titleColumn->addWidget(m_titleLabel);
    titleColumn->addWidget(m_positionLabel);
    m_save = new QToolButton;
    m_save->setObjectName(QStringLiteral("kxFilePreviewSave"));
    m_save->setAutoRaise(true);
    m_save->setIcon(IconFont::icon(Icons::download, AppTheme::primary, SizeConfig::icon));
    m_save->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    m_save->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    auto *bar = new KxAppBarSub(titleBox, nullptr, false, {m_save});

    m_view = new ZoomImageView;
    m_view->setObjectName(QStringLiteral("kxFilePreviewPage"));
    // No layout manages the children placed over m_view, so the viewport's resize events are
    // watched and eventFilter fits them to the new size.
    m_view->viewport()->installEventFilter(this);
    m_spinner = new LoadingView(SizeConfig::kImageSpinner, 0, 0, m_view);
    m_failed = new QWidget(m_view);
    m_failed->setObjectName(QStringLiteral("kxFilePreviewFailed"));
    auto *failedColumn = new QVBoxLayout(m_failed);
    auto *errorGlyph = new QLabel(m_failed);
    errorGlyph->setObjectName(QStringLiteral("kxFilePreviewError"));
    errorGlyph->setFont(IconFont::font(Icons::error_outline.family, SizeConfig::kImageErrorGlyph));
    errorGlyph->setText(IconFont::text(Icons::error_outline));
    errorGlyph->setAlignment(Qt::AlignCenter);
    m_retry = new QPushButton(m_failed);
    m_retry->setObjectName(QStringLiteral("kxFilePreviewRetry"));
    m_retry->setIcon(IconFont::icon(Icons::refresh, AppTheme::primary, SizeConfig::icon));
    m_retry->setText(KxLocalization::trans(this, QStringLiteral("Retry")));
    m_retry->setFlat(true);
    failedColumn->addStretch(1);
    failedColumn->addWidget(errorGlyph);
    failedColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    failedColumn->addStretch(1);
    m_failed->hide();

    // The save's progress over the page: dimmed to half, the percentage over a ring.
    m_overlay = new QWidget(m_view);
    m_overlay->setObjectName(QStringLiteral("kxFilePreviewOverlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground, true);
    auto *overlayColumn = new QVBoxLayout(m_overlay);
    overlayColumn->addStretch(1);
    overlayColumn->addWidget(new LoadingView(SizeConfig::kProgressSpinner, 0, 0, m_overlay), 0, Qt::AlignHCenter);
    m_overlayText = new QLabel(m_overlay);
    m_overlayText->setObjectName(QStringLiteral("kxFilePreviewProgress"));
    m_overlayText->setAlignment(Qt::AlignCenter);
    overlayColumn->addWidget(m_overlayText);
    overlayColumn->addStretch(1);
    m_overlay->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);

    connect(m_save, &QToolButton::clicked, this, [this] { spawn(this, save()); });
    connect(m_view, &ZoomImageView::turnRequested, this, [this](int step) { showPage(m_index + step); });
    connect(m_retry, &QPushButton::clicked, this, [this] { loadPage(); });
    // showPage ignores a turn to the current index, so the title of the opening page has to be
    // worked out here, before the first rebuild shows it.
    if (!m_files.isEmpty()) m_title = FilePreviewPlan::titleAfter(m_title, m_files[m_index]);
    rebuild();
    loadPage();
}

FilePreviewScreen::~FilePreviewScreen() = default;

QString FilePreviewScreen::titleShown() const { return m_titleLabel->text(); }
QString FilePreviewScreen::positionShown() const { return m_positionLabel->text(); }
bool FilePreviewScreen::pictureShown() const { return m_view->hasImage(); }

void FilePreviewScreen::rebuild()
{
    m_titleLabel->setText(m_title);
    m_positionLabel->setText(FilePreviewPlan::position(m_index, int(m_files.size())));
    m_save->setVisible(!m_downloading && !m_files.isEmpty());
    m_overlay->setVisible(m_downloading);
    m_overlay->setGeometry(m_view->rect());
    m_overlay->raise();
    m_overlayText->setText(QString::number(std::lround(m_progress)) + QLatin1Char('%'));
}

// Also serves the Retry button, which simply loads the current index again from the start.
void FilePreviewScreen::loadPage()
{
    if (m_files.isEmpty()) return;
    // Deleting the former stream cuts its connections, so a late answer for the page just left
    // cannot put its picture over the new page.
    delete m_stream;
    m_stream = nullptr;
    m_view->setImage(QPixmap());
    m_failed->hide();
    m_spinner->show();
    m_spinner->move((m_view->width() - m_spinner->width()) / 2, (m_view->height() - m_spinner->height()) / 2);
    // Captured by value so that pageSettled names the page this load was started for.
    const int index = m_index;
    FileStream *stream = FileCacheManager::instance().getFileStream(FilePreviewPlan::pageAddress(m_files[index]), this);
    m_stream = stream;
    connect(stream, &FileStream::completed, this, [this, index](const QString &path, const QString &, bool) {
        m_spinner->hide();
        const QPixmap image(path);
        // An empty path and a file that Qt cannot decode as a picture both count as failed and
        // bring up the Retry panel.
        const bool shown = !path.isEmpty() && !image.isNull();
        if (shown) {
            m_view->setImage(image);
        } else {
            m_failed->setGeometry(m_view->rect());
            m_failed->show();
        }
        Q_EMIT pageSettled(index, shown);
    });
}

// Callers pass m_index plus or minus one unchecked and rely on the test here: on the last of five
// pages the Right key asks for index 5 and nothing happens. m_index must change before rebuild and
// loadPage, since both read it.
void FilePreviewScreen::showPage(int index)
{
    if (index < 0 || index >= m_files.size() || index == m_index) return;
    m_index = index;
    m_title = FilePreviewPlan::titleAfter(m_title, m_files[index]);
    rebuild();
    loadPage();
}

void FilePreviewScreen::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    // Paging, zooming and Escape arrive as key presses on this widget, so it takes the keyboard
    // focus when shown.
    setFocus(Qt::OtherFocusReason);
    rebuild();
}

void FilePreviewScreen::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape pops the route when there is something to go back to, and is used up here in
        // either case.
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->canPop()) navigator->pop();
        return;
    case Qt::Key_Left: return showPage(m_index - 1);
    case Qt::Key_Right: return showPage(m_index + 1);
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so equals zooms in without Shift.
    case Qt::Key_Equal: return m_view->zoomBy(ZoomImageView::kStep);
    // The inverse of the plus step: 1 / 1.25 is 0.8, and 1.25 times 0.8 is 1, so minus undoes plus
    // within the zoom limits.
    case Qt::Key_Minus: return m_view->zoomBy(1.0 / ZoomImageView::kStep);
    default: Screen::keyPressEvent(event);
    }
}

bool FilePreviewScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        m_overlay->setGeometry(m_view->rect());
        m_failed->setGeometry(m_view->rect());
        m_spinner->move((m_view->width() - m_spinner->width()) / 2, (m_view->height() - m_spinner->height()) / 2);
    }
    // The resize is just observed and passed on, so the viewport still handles it itself.
    return Screen::eventFilter(watched, event);
}

// One save at a time: a call during a running save, or without files, returns at once and emits no
// saveEnded.
QCoro::Task<> FilePreviewScreen::save()
{
    if (m_downloading || m_files.isEmpty()) co_return;
    // The screen can be closed while the download is suspended, so the callbacks and the code
    // after the wait test this pointer before touching a member.
    QPointer<FilePreviewScreen> self(this);
    m_downloading = true;
    m_progress = 0.1;
    rebuild();
    // A page turn during the download moves m_index, but this copy stays the file being saved.
    const FileModel file = m_files[m_index];
    auto onProgress = std::function<void(double)>([self](double percent) {
        // A negative report is dropped and the last percentage stays on view.
        if (!self || percent < 0) return;
        self->m_progress = percent;
        self->rebuild();
    });
    // Success ends the overlay here and not after the wait below, which resets the state just for
    // a caught failure.
    auto onDone = std::function<void(const QString &)>([self](const QString &) {
        if (!self) return;
        self->m_downloading = false;
        self->m_progress = 0;
        self->rebuild();
        AlertHelper::showSuccess(QStringLiteral("Saved"));
    });
    try {
        co_await FileHelper::downloadFile(FilePreviewPlan::saveAddress(file), file.getFileName(), file.size, onProgress,
                                          onDone);
    } catch (const KxException &) {
        // A failed save leaves nothing behind but the ended overlay.
        if (!self) co_return;
        m_downloading = false;
        m_progress = 0;
        rebuild();
    }
    if (self) Q_EMIT saveEnded();
}

} // namespace kx
