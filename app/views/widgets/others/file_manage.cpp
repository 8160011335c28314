/*
 * Downloads a server file and shows its progress, the image or the error, or hands the file to the
 * system and closes. openCachedFile() decides what a tap starts and opens the viewer only when
 * neither playing a video nor opening a cached copy applies. In the viewer the stream's signals
 * change m_plan, and render() then picks the page for the plan's content. The ring and the image
 * view hold references to m_plan and m_image, so they paint the present values without being
 * handed them.
 */
#include "spawn.h"
#include "views/widgets/others/file_manage.h"
#include "views/paint/painters.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/file_cache_manager.h"
#include "helpers/file_helper.h"
#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "root_zone.h"
#include "views/widgets/others/cached_image.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

// The ring with the percentage in bold over it.
class FileProgressRing : public QWidget {
public:
    explicit FileProgressRing(const FileManagePlan &plan, QWidget *parent)
        : QWidget(parent)
        , m_plan(plan)
    {
        setObjectName(QStringLiteral("kxFileManageProgress"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = SizeConfig::kProgressSpinner;
        const QRectF ring(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
        p.setPen(QPen(Qt::black, 4));
        // The pen is 4 wide and half of it falls outside the path, so insetting by 2 keeps the
        // stroke within the square.
        p.drawEllipse(ring.adjusted(2, 2, -2, -2));
        // The sweep is bounded to one full turn and computed in whole numbers: 25 percent gives
        // -90, 33 percent gives -118.
        paint::spinnerRing(p, ring.adjusted(2, 2, -2, -2), AppTheme::progressTeal, 4, 90,
                           -360 * qBound(0, m_plan.percent(), 100) / 100);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(ring, Qt::AlignCenter, QString::number(m_plan.percent()) + QLatin1Char('%'));
    }

private:
    const FileManagePlan &m_plan;
};

// The downloaded image, centred, scaled down to fit.
class ImageView : public QWidget {
public:
    explicit ImageView(const QImage &image, QWidget *parent)
        : QWidget(parent)
        , m_image(image)
    {
        setObjectName(QStringLiteral("kxFileManageImage"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(CachedImagePlan::placement(m_image.size(), rect(), BoxFit::ScaleDown), m_image);
    }

private:
    const QImage &m_image;
};

QLabel *plainLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // QLabel guesses rich text by default; a title or error message holding tags must appear as
    // written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

FileManage::FileManage(QString address, QString title, qint64 createdSeconds, int index, int count, QWidget *parent)
    : Screen(parent)
    , m_plan(std::move(title), createdSeconds, index, count)
{
    setObjectName(QStringLiteral("kxFileManage"));
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    // The app bar: back and the two-line title.
    auto *bar = new QHBoxLayout;
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("kxFileManageBack"));
    m_back->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, this, &FileManage::close);
    bar->addWidget(m_back, 0, Qt::AlignTop);
    // Sets the icon of m_back, so it can run only once that button exists.
    applyTheme();
    m_title = plainLabel(QStringLiteral("kxFileManageTitle"), this);
    m_title->setText(m_plan.titleText());
    bar->addWidget(m_title, 1);
    column->addLayout(bar);

    // The body: progress, image or error.
    m_pages = new QStackedLayout;
    m_progress = new FileProgressRing(m_plan, this);
    m_imageView = new ImageView(m_image, this);
    auto *error = new QWidget(this);
    auto *errorColumn = new QVBoxLayout(error);
    errorColumn->addStretch(1);
    QLabel *errorTitle = plainLabel(QStringLiteral("kxFileManageErrorTitle"), error);
    errorTitle->setText(KxLocalization::transGlobal(QStringLiteral("Error")));
    errorTitle->setAlignment(Qt::AlignCenter);
    m_errorText = plainLabel(QStringLiteral("kxFileManageErrorText"), error);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    errorColumn->addWidget(errorTitle);
    errorColumn->addWidget(m_errorText);
    errorColumn->addStretch(1);
    // The order matters: render() picks the error page by its index, 2.
    m_pages->addWidget(m_progress);
    m_pages->addWidget(m_imageView);
    m_pages->addWidget(error);
    column->addLayout(m_pages, 1);

    // At the bottom left: an empty bold line, then the date.
    QLabel *spacer = plainLabel(QStringLiteral("kxFileManageDateSpacer"), this);
    QFont bold = spacer->font();
    bold.setBold(true);
    bold.setPixelSize(SizeConfig::kCaptionTitleFont);
    spacer->setFont(bold);
    spacer->setText(QStringLiteral(" "));
    QLabel *date = plainLabel(QStringLiteral("kxFileManageDate"), this);
    QFont small = date->font();
    small.setPixelSize(SizeConfig::kCaptionFont);
    date->setFont(small);
    date->setText(m_plan.dateText());
    column->addWidget(spacer, 0, Qt::AlignLeft);
    column->addWidget(date, 0, Qt::AlignLeft);

    FileStream *stream = FileCacheManager::instance().getFileStream(address, this);
    connect(stream, &FileStream::progress, this, [this](qint64 received, qint64 total) {
        m_plan.onProgress(received, total);
        render();
    });
    connect(stream, &FileStream::failed, this, [this](const QString &message) {
        m_plan.onError(message);
        render();
    });
    connect(stream, &FileStream::fileReady, this, [this](const QString &path) {
        m_plan.onFile(path);
        // Anything but an image renders at once and is handed over. For an image the page is not
        // switched here: that waits until the decoding is done.
        if (m_plan.content() != FileManagePlan::Content::Image) return render();
        QPointer<FileManage> self(this);
        // The lambda captures nothing and takes its values as parameters: those are kept in the
        // coroutine's frame, whereas captures would die with the temporary lambda while the
        // coroutine is suspended.
        kx::spawn([](QPointer<FileManage> self, QString path) -> QCoro::Task<> {
            const QImage image = co_await decodeImageFile(path);
            // The viewer may have been closed and deleted while the file was decoded; the QPointer
            // is then null and nothing of the viewer may be touched.
            if (!self) co_return;
            self->m_image = image;
            // A null image means the decoding gave nothing, so the plan turns from Image to Error
            // before render() picks the page.
            if (image.isNull())
                self->m_plan.onError(KxLocalization::transGlobal(QStringLiteral("Cannot open the file")));
            self->render();
        }(self, path));
    });
    render();
}

void FileManage::render()
{
    switch (m_plan.content()) {
    case FileManagePlan::Content::Progress: m_pages->setCurrentWidget(m_progress); break;
    case FileManagePlan::Content::Image: m_pages->setCurrentWidget(m_imageView); break;
    case FileManagePlan::Content::Error:
        m_errorText->setText(m_plan.errorText());
        m_pages->setCurrentIndex(2);
        break;
    case FileManagePlan::Content::HandOver:
        // render() may run again while the content is still HandOver; the flag keeps the file from
        // being opened twice.
        if (!m_handedOver) {
            m_handedOver = true;
            // The user asked for this file by tapping it; the gate still
            // shows programs and scripts in their folder instead.
            kx::spawn([](QString path) -> QCoro::Task<> {
                // Works on its own copy of the path and uses nothing of the viewer, so it may
                // finish after the viewer has closed.
                const auto result = co_await FileHelper::openFile(path);
                if (result && result->kind == OpenFileResult::Kind::Error) AlertHelper::showError(result->message);
            }(m_plan.filePath()));
            // Closing waits for the event loop, so that this render() and its changed() signal are
            // finished first.
            QTimer::singleShot(0, this, &FileManage::close);
        }
        break;
    }
    update();
    Q_EMIT changed();
}

// Hides QWidget::close() for calls made on a FileManage, so the dialog is ended through
// closeDialog().
void FileManage::close() { closeDialog(this); }

void FileManage::applyTheme()
{
    m_back->setIcon(IconFont::icon(Icons::arrow_back, palette().color(QPalette::WindowText)));
}

void FileManage::keyPressEvent(QKeyEvent *event)
{
    // Key_Back is the back button on Android. Accepting the event keeps it from going on to the
    // parent widget.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<> FileManage::openCachedFile(QWidget *context, QString url, QString fileName, QString title,
                                         qint64 createdDate, int index, QString fileId, int count)
{
    const auto cached = FileCacheManager::getCacheFilePath(url);
    // The cached path is read below only under OpenCached, which openAction() returns only when it
    // was told that a copy exists.
    switch (FileManagePlan::openAction(fileName, fileId, cached.has_value())) {
    case FileManagePlan::OpenAction::PlayVideo: FileHelper::openVideoFile(context, fileName, fileId); co_return;
    case FileManagePlan::OpenAction::OpenCached:
        kx::spawn([](QString path) -> QCoro::Task<> {
            const auto result = co_await FileHelper::openFile(path);
            if (result && result->kind == OpenFileResult::Kind::Error) AlertHelper::showError(result->message);
        }(*cached));
        co_return;
    case FileManagePlan::OpenAction::ShowViewer: break;
    }
    if (!context) co_return;
    DialogOptions options;
    // With this off, a tap beside the dialog does not end it; the back button, Escape or the
    // hand-over does.
    options.barrierDismissible = false;
    options.routeName = QStringLiteral("file_manage");
    options.fullWidth = true;
    auto *viewer = new FileManage(url, title, createdDate, index, count);
    // Two thirds of the window's height: a window 900 high gives at least 600.
    if (QWidget *window = context->window()) viewer->setMinimumHeight(window->height() * 2 / 3);
    co_await showDialog(context, viewer, options);
}

} // namespace kx
