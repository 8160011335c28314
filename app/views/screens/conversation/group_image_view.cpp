/*
 * Shows a conversation's pictures one page at a time, with zoom, paging and download. GalleryPlan
 * holds the state apart from the widgets: it sorts the server's list into images, picks the
 * current one and decides the title and what a download takes. ZoomImageView draws one picture and
 * asks for a page turn by signal. GroupImageView joins them: sync() fills the plan, rebuild()
 * copies plan and download state into the widgets, and loadPage() streams the current picture.
 * While the plan is syncing, the start image is the only page and turns are ignored.
 */
#include "views/screens/conversation/group_image_view.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/file_cache_manager.h"
#include "helpers/file_helper.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/kx_exception.h"
#include "providers/api/api_result.h"
#include "providers/api/chat_api.h"
#include "providers/api/file_api.h"
#include "registry.h"
#include "services/object_reaction_service.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/app_bar/kx_app_bar.h"

#include <QDateTime>
#include <QGraphicsPixmapItem>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kx {

// --- plan -------------------------------------------------------------------

FileModel GalleryPlan::fromMap(const Json &map)
{
    // Reads leniently: a value that is no object gives a default record, and a missing or mistyped
    // key gives an empty text or 0, so one odd entry does not spoil the whole list.
    FileModel f;
    if (!map.is_object()) return f;
    auto text = [&](const char *key) {
        auto it = map.find(key);
        return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    // A size or date beyond 64 bits reads as none: converting it would be undefined.
    auto number = [&](const char *key) -> qint64 {
        auto it = map.find(key);
        if (it == map.end() || !it->is_number()) return 0;
        if (!it->is_number_float()) return json::asInt(*it).value_or(0);
        // The bounds lie just inside the 64-bit limit of about 9.22e18. 1700000000.5 is cut to
        // 1700000000, 1e19 gives 0, and NaN fails both comparisons and gives 0 too.
        const double d = it->get<double>();
        return d > -9.2e18 && d < 9.2e18 ? qint64(d) : 0;
    };
    f.fileID = text("FileID");
    f.filePath = text("FilePath");
    f.size = number("Size");
    f.createdDate = number("CreatedDate");
    f.modifiedDate = number("ModifiedDate");
    f.parentID = text("ParentID");
    return f;
}

QList<FileModel> GalleryPlan::applyList(const Json &documents)
{
    // Produces two lists from one pass: the return value holds every document, for the store,
    // while images keeps just the pictures, for paging.
    QList<FileModel> all;
    images.clear();
    if (documents.is_array()) {
        for (const Json &map : documents) {
            const FileModel own = fromMap(map);
            // The stored copy is filed under this conversation; the copy kept for paging retains
            // the parent the server sent.
            FileModel stored = own;
            stored.parentID = conversationID;
            all << stored;
            if (FileHelper::isImage(own.filePath)) images << own;
        }
    }
    // Oldest first, so turning forward moves to newer pictures. The stable sort keeps the server's
    // order among equal dates, which includes all those without a date, as they read 0.
    std::stable_sort(images.begin(), images.end(),
                     [](const FileModel &a, const FileModel &b) { return a.createdDate < b.createdDate; });
    // Starts from the newest picture and lets a match with the start id override it. With five
    // images and the start image third, current becomes 2; if it is not in the list, current stays
    // 4.
    current = int(images.size()) - 1;
    for (int i = 0; i < images.size(); ++i)
        if (images[i].fileID.compare(startFileID, Qt::CaseInsensitive) == 0) current = i;
    // An empty list would leave -1 here; 0 keeps the index non-negative, but it still has to be
    // checked against the size before use.
    current = std::max(current, 0);
    return all;
}

void GalleryPlan::keepStartImage(const QList<FileModel> &stored)
{
    // Acts only when applyList() found no pictures or was never reached because the request
    // failed. Without a start id the list stays empty.
    if (!images.isEmpty() || startFileID.isEmpty()) return;
    FileModel start;
    // The bare id is enough to load the picture; a stored record with the same id replaces it and
    // adds details such as the name and date.
    start.fileID = startFileID;
    for (const FileModel &f : stored)
        if (f.fileID.compare(startFileID, Qt::CaseInsensitive) == 0) start = f;
    images << start;
    current = 0;
}

QString GalleryPlan::titleText() const
{
    // The position appears only once the list is final: with current 2 of 12 images the second
    // line reads 3/12.
    if (syncing) return title;
    if (images.isEmpty()) return {};
    return title + QLatin1Char('\n') + QString::number(current + 1) + QLatin1Char('/') + QString::number(images.size());
}

std::optional<FileModel> GalleryPlan::downloadRecord(const QList<FileModel> &stored) const
{
    // Until the list has arrived, images and current do not describe the shown page, so the start
    // image is looked up among the stored files instead.
    if (syncing) {
        for (const FileModel &f : stored)
            if (f.fileID.compare(startFileID, Qt::CaseInsensitive) == 0) return f;
        if (startFileID.isEmpty()) return std::nullopt;
        FileModel start;
        start.fileID = startFileID; // no path: an address never names a file
        return start;
    }
    // Needed for an empty list, where current is 0 but there is no element 0.
    if (current < 0 || current >= images.size()) return std::nullopt;
    return images[current];
}

QString GalleryPlan::downloadName(const FileModel &record) { return record.getFileName(); }

// --- zoomable page ------------------------------------------------------------

ZoomImageView::ZoomImageView(QWidget *parent)
    : QGraphicsView(parent)
    , m_item(new QGraphicsPixmapItem)
{
    setObjectName(QStringLiteral("kxGalleryPage"));
    setScene(new QGraphicsScene(this));
    // The scene takes ownership of the item, so m_item lives as long as the view's scene.
    scene()->addItem(m_item);
    m_item->setTransformationMode(Qt::SmoothTransformation);
    setFrameShape(QFrame::NoFrame);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // The page's colour around the picture: white in the light theme.
    const auto paintGround = [this] { setBackgroundBrush(AppTheme::current().scaffoldBackground); };
    paintGround();
    // With this view as the context object, the connection ends when the view is destroyed.
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, paintGround);
    // The arrow keys page the gallery instead of scrolling the picture.
    setFocusPolicy(Qt::NoFocus);
}

void ZoomImageView::setImage(const QPixmap &image)
{
    m_item->setPixmap(image);
    // Set explicitly because a scene's automatic rectangle grows but never shrinks: after a large
    // picture, a small one would keep the old scroll range.
    scene()->setSceneRect(m_item->boundingRect());
    // Each new picture starts shown whole, whatever the zoom of the previous one. A null pixmap is
    // valid here and blanks the page.
    m_fitted = true;
    apply();
}

bool ZoomImageView::hasImage() const { return !m_item->pixmap().isNull(); }

double ZoomImageView::containScale() const
{
    // The smaller ratio makes the whole picture fit: 1600x900 in an 800x600 viewport gives 0.5 and
    // 0.667, so 0.5. A picture smaller than the viewport is enlarged: 400x300 gives 2. Without a
    // picture the result is 1, which avoids dividing by zero.
    const QSizeF image = m_item->boundingRect().size();
    if (image.isEmpty()) return 1.0;
    return std::min(viewport()->width() / image.width(), viewport()->height() / image.height());
}

double ZoomImageView::maxScale() const
{
    const QSizeF image = m_item->boundingRect().size();
    if (image.isEmpty()) return 1.0;
    // The larger ratio is the scale at which the picture covers the viewport, 0.667 for 1600x900
    // in 800x600; the zoom limit is a multiple of it.
    const double cover = std::max(viewport()->width() / image.width(), viewport()->height() / image.height());
    return cover * kMaxCoverFactor;
}

void ZoomImageView::zoomBy(double factor)
{
    if (!hasImage()) return;
    m_scale = std::clamp(m_scale * factor, containScale(), maxScale());
    // From now on a resize keeps the user's scale instead of fitting the picture again, until
    // setImage() sets the flag back.
    m_fitted = false;
    setTransform(QTransform::fromScale(m_scale, m_scale));
}

void ZoomImageView::apply()
{
    // A fitted picture follows the viewport's new size. A zoomed one keeps its scale, only pulled
    // into the limits, which move with the viewport.
    if (m_fitted) m_scale = containScale();
    m_scale = std::clamp(m_scale, containScale(), maxScale());
    setTransform(QTransform::fromScale(m_scale, m_scale));
    centerOn(m_item);
}

void ZoomImageView::wheelEvent(QWheelEvent *event)
{
    zoomBy(event->angleDelta().y() >= 0 ? kStep : 1.0 / kStep);
    // The base handler is not called, so the wheel zooms and does not scroll as well.
    event->accept();
}

void ZoomImageView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    apply();
}

void ZoomImageView::mousePressEvent(QMouseEvent *event)
{
    // Remembers the start of a left-button drag for the release handler. The base class still gets
    // the event, as it does the hand dragging of a zoomed picture.
    m_pressed = event->button() == Qt::LeftButton;
    if (m_pressed) m_pressAt = event->position();
    QGraphicsView::mousePressEvent(event);
}

void ZoomImageView::mouseReleaseEvent(QMouseEvent *event)
{
    QGraphicsView::mouseReleaseEvent(event);
    // A release counts only if the matching left press was seen by this view.
    if (event->button() != Qt::LeftButton || !m_pressed) return;
    m_pressed = false;
    // A picture shown whole turns the page; a zoomed one was moved.
    const bool zoomed = hasImage() && m_scale > containScale() * 1.001;
    // Dragging left gives a negative distance and asks for the next page, dragging right for the
    // previous one. From x 600 to 100 is -500, a turn by +1 if that reaches the required share of
    // the width. The 0.1 percent tolerance above keeps rounding from making a fitted picture count
    // as zoomed.
    const double dx = event->position().x() - m_pressAt.x();
    if (!zoomed && std::abs(dx) >= viewport()->width() * kTurnShare) Q_EMIT turnRequested(dx < 0 ? 1 : -1);
}

// --- screen ---------------------------------------------------------------------

GroupImageView::GroupImageView(QString conversationID, QString title, QString startFileID, QWidget *parent)
    : Screen(parent)
{
    setObjectName(QStringLiteral("kxGroupImageView"));
    // The picture view refuses focus, so the arrow, zoom and Escape keys have to arrive at this
    // screen.
    setFocusPolicy(Qt::StrongFocus);
    m_plan.conversationID = std::move(conversationID);
    m_plan.startFileID = std::move(startFileID);
    m_plan.title = std::move(title);
    // A caller may leave the title empty; it is then looked up from the conversation, and stays
    // empty if no object is found.
    if (m_plan.title.isEmpty()) {
        if (auto object = Registry::instance().objects().findByConversationID(m_plan.conversationID))
            m_plan.title = Registry::instance().objects().getObjectDisplayName(object->objectID);
    }

    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("kxGalleryTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_download = new QToolButton;
    m_download->setObjectName(QStringLiteral("kxGalleryDownload"));
    m_download->setAutoRaise(true);
    m_download->setIcon(IconFont::icon(Icons::download, AppTheme::primary, SizeConfig::icon));
    m_download->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    m_download->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    auto *bar = new KxAppBarSub(m_title, nullptr, true, {m_download});

    m_downloadBlock = new QWidget;
    auto *block = new QVBoxLayout(m_downloadBlock);
    block->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapTiny, SizeConfig::gapLarge, SizeConfig::gapTiny);
    m_downloadLabel = new QLabel(m_downloadBlock);
    m_bar = new QProgressBar(m_downloadBlock);
    m_bar->setObjectName(QStringLiteral("kxGalleryProgress"));
    // Progress is kept as a fraction from 0 to 1 and shown in thousandths.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(SizeConfig::gapTiny);
    block->addWidget(m_downloadLabel);
    block->addWidget(m_bar);
    m_downloadBlock->hide();

    m_view = new ZoomImageView;
    // A child laid over the picture view and not part of any layout, which is why loadPage() sizes
    // it by hand.
    m_loading = new QLabel(m_view);
    m_loading->setObjectName(QStringLiteral("kxGalleryLoading"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setTextFormat(Qt::PlainText);
    m_date = new QLabel;
    m_date->setObjectName(QStringLiteral("kxGalleryDate"));
    m_date->setAlignment(Qt::AlignCenter);
    m_date->setContentsMargins(0, SizeConfig::gapTiny, 0, SizeConfig::gapTiny);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_downloadBlock);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_date);

    connect(bar, &KxAppBarSub::navigateBefore, this, [this] { closeDialog(this); });
    connect(m_download, &QToolButton::clicked, this, [this] { spawn(this, download()); });
    // The step is not checked here; showPage() ignores a target beyond either end.
    connect(m_view, &ZoomImageView::turnRequested, this, [this](int step) { showPage(m_plan.current + step); });
    m_downloadLabel->setText(KxLocalization::trans(this, QStringLiteral("Downloading ... ")));
    // Must come after the widgets exist, because sync() calls rebuild() before its first await. It
    // also sets syncing by then, so loadPage() below already fetches the start image while the
    // list is still on its way.
    spawn(this, sync());
    rebuild();
    loadPage();
}

GroupImageView::~GroupImageView() = default;

void GroupImageView::open(QWidget *opener, QString conversationID, QString title, QString startFileID)
{
    auto *gallery = new GroupImageView(std::move(conversationID), std::move(title), std::move(startFileID));
    showFullWindowPage(opener, gallery, QString::fromLatin1(kRouteName));
}

// The dialog sizes its panel by the hint: the gallery takes the window's height.
QSize GroupImageView::sizeHint() const { return {Screen::sizeHint().width(), QWIDGETSIZE_MAX}; }

QString GroupImageView::titleShown() const { return m_title->text(); }
QString GroupImageView::dateShown() const { return m_date->text(); }

QCoro::Task<> GroupImageView::sync()
{
    QPointer<GroupImageView> self(this);
    m_plan.syncing = true;
    rebuild();
    const QString id = m_plan.conversationID;
    const APIResult result = co_await ChatAPI().getConversationFiles(id);
    if (!self) co_return;
    if (result.success && result.data.is_object()) {
        // applyList() both fills the plan's images and returns the full list for the store. A
        // reply without the key counts as an empty list.
        const QList<FileModel> files = m_plan.applyList(result.data.value("Documents", Json::array()));
        // Not awaited, so the gallery does not wait for the files to be stored.
        spawn(this, Registry::instance().reactions().addFileEntityList(id, files));
    } else {
        // The opened image stays as the only page.
        AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Unable to load the conversation's photos")));
    }
    // Runs after success and failure alike, so the opened image remains a page even if the request
    // failed or listed no pictures.
    m_plan.keepStartImage(Registry::instance().reactions().getFiles(id));
    // Has to precede the two calls below: both read the flag, and would otherwise still show the
    // bare title and load by the start id.
    m_plan.syncing = false;
    rebuild();
    loadPage();
}

void GroupImageView::rebuild()
{
    m_title->setText(m_plan.titleText());
    m_download->setVisible(!m_downloading);
    m_downloadBlock->setVisible(m_downloading);
    m_bar->setValue(int(m_progress * 1000));
    QString date;
    // The size test covers an empty list, and a date of 0 means none is known; the label is blank
    // in both cases.
    if (!m_plan.syncing && m_plan.current < m_plan.images.size() && m_plan.images[m_plan.current].createdDate > 0) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(m_plan.images[m_plan.current].createdDate).toLocalTime();
        const QLocale locale;
        // The order of month, day and year is fixed by the pattern, while the month's name and the
        // form of the time follow the default locale.
        date = locale.toString(at.date(), QStringLiteral("MMMM d, yyyy")) + QLatin1Char(' ')
               + locale.toString(at.time(), QLocale::ShortFormat);
    }
    m_date->setText(date);
}

void GroupImageView::loadPage()
{
    // The start id serves while the list is loading, and also afterwards if the list turned out
    // empty.
    QString fileId = m_plan.startFileID;
    if (!m_plan.syncing && m_plan.current < m_plan.images.size()) fileId = m_plan.images[m_plan.current].fileID;
    if (fileId.isEmpty()) return;
    // Deleting the previous stream cuts its connections, so a late result for the page just left
    // cannot overwrite the new one.
    delete m_stream;
    // Clears the old picture, so it is not shown under the new title and date while the next one
    // loads.
    m_view->setImage(QPixmap());
    m_loading->setText(QStringLiteral("..."));
    m_loading->show();
    m_loading->resize(m_view->size());
    const QString url = FileAPI::instance().getFileUrl(fileId, QStringLiteral("FullScreen"));
    FileStream *stream = FileCacheManager::instance().getFileStream(url, this);
    m_stream = stream;
    connect(stream, &FileStream::progress, this, [this](qint64 received, qint64 total) {
        // Without a known total the received count stands in for it, and the test below avoids a
        // division by zero. 250 of 1000 bytes shows 25%.
        const qint64 all = total > 0 ? total : received;
        if (all > 0) m_loading->setText(QStringLiteral("... %1%").arg(received * 100 / all));
    });
    connect(stream, &FileStream::completed, this, [this](const QString &path, const QString &message, bool) {
        const QPixmap image(path);
        // The path may be filled and still not hold a readable picture, so both are tested. The
        // page then stays blank and the label shows the stream's message.
        if (path.isEmpty() || image.isNull()) {
            m_loading->setText(IconFont::text(Icons::error_outline) + QLatin1Char(' ') + message);
            return;
        }
        m_loading->hide();
        m_view->setImage(image);
    });
}

void GroupImageView::showPage(int index)
{
    // Turns are ignored while the list is not final and at both ends, without wrapping: from the
    // first page, a step back asks for -1 and nothing happens. Asking for the current page does
    // not reload it.
    if (m_plan.syncing || index < 0 || index >= m_plan.images.size() || index == m_plan.current) return;
    m_plan.current = index;
    rebuild();
    loadPage();
}

void GroupImageView::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    // Takes the focus as soon as the screen is shown, so the keys work without a click first.
    setFocus(Qt::OtherFocusReason);
}

void GroupImageView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape: closeDialog(this); return;
    case Qt::Key_Left: return showPage(m_plan.current - 1);
    case Qt::Key_Right: return showPage(m_plan.current + 1);
    // Plus and equals share a key on many keyboards, so zooming in works without Shift.
    case Qt::Key_Plus:
    case Qt::Key_Equal: return m_view->zoomBy(ZoomImageView::kStep);
    case Qt::Key_Minus: return m_view->zoomBy(1.0 / ZoomImageView::kStep);
    default: Screen::keyPressEvent(event);
    }
}

QCoro::Task<> GroupImageView::download()
{
    QPointer<GroupImageView> self(this);
    m_downloading = true;
    // The bar starts at 300 of 1000 and stays there until the first progress report arrives.
    m_progress = 0.3;
    rebuild();
    const std::optional<FileModel> record =
        m_plan.downloadRecord(Registry::instance().reactions().getFiles(m_plan.conversationID));
    // Nothing to download: the button comes back without a message.
    if (!record) {
        m_downloading = false;
        m_progress = 0;
        rebuild();
        co_return;
    }
    const QString url = FileAPI::instance().getFileUrl4Download(record->fileID);
    const QString name = GalleryPlan::downloadName(*record);
    const qint64 size = record->size;
    // Holds the guarded pointer instead of this, because the gallery may be closed while the
    // download goes on. Negative values are skipped; 45 percent becomes 0.45 and sets the bar to
    // 450.
    auto onProgress = std::function<void(double)>([self](double percent) {
        if (!self || percent < 0) return;
        self->m_progress = percent / 100.0;
        self->rebuild();
    });
    // The state after a successful download is reset here, not after the await below.
    auto onDone = std::function<void(const QString &)>([self](const QString &) {
        if (!self) return;
        self->m_downloading = false;
        self->m_progress = 0;
        self->rebuild();
        AlertHelper::showSuccess(KxLocalization::trans(self, QStringLiteral("Saved")));
    });
    bool connectionFailed = false;
    // The handlers only record what happened; the message is shown after them, once it is known
    // that the screen still exists.
    std::optional<QString> failure;
    try {
        co_await FileHelper::downloadFile(url, name, size, onProgress, onDone);
    } catch (const DownloadSocketError &e) {
        connectionFailed = true;
        failure = e.message();
    } catch (const KxException &e) {
        failure = e.message();
    }
    // No failure means onDone has the success case in hand, so only a failed download with the
    // gallery still open goes on.
    if (!failure || !self) co_return;
    m_downloading = false;
    m_progress = 0;
    rebuild();
    // A broken connection gets a general translated text; other failures show the exception's own
    // message.
    AlertHelper::showError(connectionFailed ? KxLocalization::trans(this, QStringLiteral("Network broken")) : *failure);
}

} // namespace kx
