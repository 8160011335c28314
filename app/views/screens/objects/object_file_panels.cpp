/*
 * Fills two panels from one conversation's file list: a mosaic of photos, and rows for the
 * remaining files with a download part each. Each panel first reads what the local store holds,
 * then its load() coroutine asks the server, refreshes the widgets and rewrites the store under a
 * key of its own. The panels split the same answer by one test, so a document shows in one of them
 * and not in both. In the file panel, rows, file data, running percentages and download parts are
 * tied together by the file id alone. Coroutines may outlive their panel, so they check a guarded
 * pointer after waiting, before they touch members.
 */
#include "views/screens/objects/object_file_panels.h"
#include "spawn.h"

#include "blocs/object/object_swipe_action_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/file_helper.h"
#include "models/object_model.h"
#include "platform/exception_text.h"
#include "platform/icon_font.h"
#include "providers/api/api_result.h"
#include "providers/api/chat_api.h"
#include "providers/api/file_api.h"
#include "registry.h"
#include "services/object_reaction_service.h"
#include "services/object_service.h"
#include "views/lists/object_pager.h"
#include "views/screens/conversation/group_image_view.h"
#include "views/widgets/grid_view/staggered_grid_view.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/cached_image.h"
#include "views/widgets/others/file_manage.h"
#include "views/widgets/others/loading_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kx {

// --- plan -------------------------------------------------------------------

QList<FileModel> FilePanelsPlan::documents(const Json &data)
{
    // An answer without "Documents", or with something other than an array there, gives an empty
    // list and no error.
    QList<FileModel> out;
    const Json *list = json::find(data, "Documents");
    if (!list || !list->is_array()) return out;
    for (const Json &map : *list)
        if (map.is_object()) out << GalleryPlan::fromMap(map);
    return out;
}

bool FilePanelsPlan::isPhoto(const FileModel &file)
{
    // The video test comes first and wins: a path that passes both tests is no photo. Whatever is
    // refused here becomes a row of the file panel, as ObjectFiles::load() uses the same test.
    return !FileHelper::isVideo(file.filePath) && FileHelper::isImage(file.filePath);
}

QList<FileModel> FilePanelsPlan::photos(const QList<FileModel> &files)
{
    QList<FileModel> out;
    for (const FileModel &f : files)
        if (isPhoto(f)) out << f;
    // Stable, so photos with equal dates keep the order in which they were given.
    std::stable_sort(out.begin(), out.end(),
                     [](const FileModel &a, const FileModel &b) { return a.createdDate > b.createdDate; });
    return out;
}

// The photo panel stores under the bare object id. The prefix keeps the two lists apart, so
// clearing one leaves the other: for the id "abc" the photos are under "abc" and the files under
// "files_abc".
QString FilePanelsPlan::filesKey(const QString &objectId) { return QStringLiteral("files_") + objectId; }

namespace {

// Starts hidden; the panel's setLoading() shows it.
LoadingView *filePanelSpinner(QWidget *parent)
{
    auto *spinner = new LoadingView(SizeConfig::progressRing, SizeConfig::gapTiny, 0, parent);
    spinner->hide();
    return spinner;
}

} // namespace

// --- photos -----------------------------------------------------------------

ObjectPhotos::ObjectPhotos(QString objectId, QString title, QWidget *parent)
    : QWidget(parent)
    , m_objectId(std::move(objectId))
    , m_title(std::move(title))
    , m_spinner(filePanelSpinner(this))
    , m_grid(new StaggeredGridView(this))
{
    setObjectName(QStringLiteral("kxObjectPhotos"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *spinnerRow = new QHBoxLayout;
    spinnerRow->addStretch(1);
    spinnerRow->addWidget(m_spinner);
    spinnerRow->addStretch(1);
    column->addLayout(spinnerRow);
    column->addWidget(m_grid, 1);
    if (!m_objectId.isEmpty()) {
        // What the last visit stored, at once.
        m_photos = FilePanelsPlan::photos(Registry::instance().reactions().getFiles(m_objectId));
        showPhotos();
    }
    // Must stay last: a QCoro task runs at once up to its first wait, and load() looks at m_photos
    // to decide whether the spinner is needed.
    spawn(this, load());
}

ObjectPhotos::~ObjectPhotos() = default;

void ObjectPhotos::setLoading(bool loading)
{
    m_loading = loading;
    m_spinner->setVisible(loading);
}

QCoro::Task<> ObjectPhotos::load()
{
    // The panel can be destroyed while the request runs. After a co_await, members may be used
    // only if this pointer is still set, which is also why the id is copied to a local below.
    QPointer<ObjectPhotos> self(this);
    // With stored photos on show the refresh goes on without a spinner.
    if (m_photos.isEmpty()) setLoading(true);
    if (!m_objectId.isEmpty()) {
        const QString id = m_objectId;
        const APIResult result = co_await ChatAPI().getConversationFiles(id);
        // A failed answer, or one without "Documents", leaves both the shown and the stored photos
        // as they were.
        if (result.success && json::find(result.data, "Documents")) {
            const QList<FileModel> photos = FilePanelsPlan::photos(FilePanelsPlan::documents(result.data));
            if (self) {
                m_photos = photos;
                showPhotos();
            }
            // Written even if the panel is gone by now, so the next visit still gains from the
            // answer. Clearing first drops photos that the server no longer lists.
            ObjectReactionService &store = Registry::instance().reactions();
            co_await store.clearFileEntity(id);
            co_await store.addFileEntityList(id, photos);
        }
    }
    // Also reached after a failure or with an empty object id, so loaded() means that the attempt
    // is over, not that it succeeded.
    if (!self) co_return;
    setLoading(false);
    Q_EMIT loaded();
}

void ObjectPhotos::showPhotos()
{
    QList<QWidget *> cells;
    for (int i = 0; i < m_photos.size(); ++i) {
        const QString address = FileAPI::instance().getFileUrl(m_photos[i].fileID, QStringLiteral("small"));
        auto *image = new CachedImage(address, {}, std::nullopt, BoxFit::Cover);
        // The cell remembers its position in m_photos, which a click turns back into a file. The
        // cells must therefore be rebuilt whenever m_photos changes, or a click would open another
        // photo.
        image->setProperty("photoIndex", i);
        image->setCursor(Qt::PointingHandCursor);
        image->installEventFilter(this);
        cells << image;
    }
    m_grid->setItems(cells);
    m_grid->setVisible(!cells.isEmpty());
}

bool ObjectPhotos::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Only mosaic cells carry this property; for another object the variant is invalid and the
        // event passes on.
        const QVariant index = watched->property("photoIndex");
        if (index.isValid()) {
            openPhoto(index.toInt());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ObjectPhotos::openPhoto(int index)
{
    if (index < 0 || index >= m_photos.size()) return;
    // The gallery gets the file's id and not the index, which counts only within this panel's own
    // sorted list.
    GroupImageView::open(this, m_objectId, m_title, m_photos[index].fileID);
}

// --- files ------------------------------------------------------------------

ObjectFileRows::ObjectFileRows(QObject *parent)
    : ObjectListModel(nullptr, 1, parent)
{}

QVariant ObjectFileRows::rowData(const ObjectModel &object, int role) const
{
    return role == Qt::DisplayRole ? QVariant(object.name) : QVariant();
}

FileDownloadPart::FileDownloadPart(const FileModel &file, QWidget *parent)
    : QWidget(parent)
    , m_percent(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_save(new QToolButton(this))
    , m_size(new QLabel(this))
{
    setObjectName(QStringLiteral("kxFileDownloadPart"));
    setFixedWidth(kWidth);
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_percent->setObjectName(QStringLiteral("kxFileDownloadPercent"));
    m_percent->setAlignment(Qt::AlignCenter);
    m_bar->setObjectName(QStringLiteral("kxFileDownloadBar"));
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(10);
    m_save->setObjectName(QStringLiteral("kxFileDownloadSave"));
    m_save->setAutoRaise(true);
    m_save->setIcon(IconFont::icon(IconsOutlined::save, AppTheme::primary, SizeConfig::icon));
    m_save->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    m_size->setObjectName(QStringLiteral("kxFileDownloadSize"));
    m_size->setAlignment(Qt::AlignCenter);
    m_size->setText(file.getSizeFormatted());
    column->addWidget(m_percent);
    column->addWidget(m_bar);
    column->addWidget(m_save, 0, Qt::AlignHCenter);
    column->addWidget(m_size);
    connect(m_save, &QToolButton::clicked, this, &FileDownloadPart::clicked);
    // Begins in the idle state: save icon shown, percentage and bar hidden.
    setProgress(std::nullopt);
}

QSize FileDownloadPart::sizeHint() const { return {kWidth, QWidget::sizeHint().height()}; }

// No value means idle. Otherwise the percent is limited to 0–100 and rounded: 42.6 shows as 43%,
// -5 as 0% and 250 as 100%. The finite test comes first because a NaN would pass through the clamp
// and has no valid rounding.
void FileDownloadPart::setProgress(std::optional<double> percent)
{
    m_percent->setVisible(percent.has_value());
    m_bar->setVisible(percent.has_value());
    m_save->setVisible(!percent.has_value());
    if (!percent) return;
    // Unknown totals report a negative percent: the bar waits at its start.
    const int whole = std::isfinite(*percent) ? int(std::lround(std::clamp(*percent, 0.0, 100.0))) : 0;
    m_percent->setText(QString::number(whole) + QLatin1Char('%'));
    m_bar->setValue(whole);
}

void FileDownloadPart::mouseReleaseEvent(QMouseEvent *event)
{
    // The button handles its own clicks and forwards them; this serves the rest of the part, such
    // as the bar and labels. Releasing outside the part cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

ObjectFiles::ObjectFiles(QString objectId, QString title, QWidget *parent)
    : QWidget(parent)
    , m_objectId(std::move(objectId))
    , m_title(std::move(title))
    , m_actions(std::make_unique<ObjectActionBloc>())
    , m_model(new ObjectFileRows(this))
    , m_spinner(filePanelSpinner(this))
{
    setObjectName(QStringLiteral("kxObjectFiles"));
    ObjectListTileOptions options;
    options.fileAssetIcons = true;
    options.customTap = true;
    options.hideSubtitle = true;
    m_list = new ListViewObject(m_model, options, this);
    m_list->setFeatureFlag([](const ObjectModel &) {
        ItemFeatureFlag flag{};
        flag.canShare = true;
        flag.canCopy = true;
        return flag;
    });
    m_list->setActionHandler(
        [this](ActionType action, QList<ObjectModelPtr> objects, ObjectModelPtr object) -> QCoro::Task<> {
            co_await m_actions->swipeAction(this, action, std::move(objects), std::move(object));
        });
    // Under the name, the file's change date.
    m_list->setSubtitle([this](const ObjectModelPtr &o) {
        // A row's object id is the file id, which leads from the row to its entry in m_files.
        const int i = indexOf(o->objectID);
        return i < 0 ? QString() : m_files[i].getDateFormatted();
    });
    m_list->setTrailing([this](const ObjectModelPtr &o) -> QWidget * {
        const int i = indexOf(o->objectID);
        auto *part = new FileDownloadPart(i < 0 ? FileModel() : m_files[i]);
        const QString id = o->objectID;
        connect(part, &FileDownloadPart::clicked, this, [this, id] { download(id); });
        // The list may ask for a row's widget again. The newest part replaces the older one here,
        // so progress reports go to the one on show.
        m_parts.insert(id, part);
        // A part made during a running download takes up the current percentage instead of the
        // save icon.
        part->setProgress(progress(id));
        return part;
    });
    connect(m_list, &ListViewObject::rowTapped, this, [this](const ObjectModelPtr &o) { openFile(o->objectID); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *spinnerRow = new QHBoxLayout;
    spinnerRow->addStretch(1);
    spinnerRow->addWidget(m_spinner);
    spinnerRow->addStretch(1);
    column->addLayout(spinnerRow);
    column->addWidget(m_list, 1);
    if (!m_objectId.isEmpty()) {
        // Known files; rows come from the server's answer only.
        for (const FileModel &f : Registry::instance().reactions().getFiles(FilePanelsPlan::filesKey(m_objectId)))
            putFile(f);
    }
    // Runs last, since load() uses the list, the model and the stored files set up above.
    spawn(this, load());
}

ObjectFiles::~ObjectFiles() = default;

// Zero and none differ: zero is a download that has just begun, none is no download at all.
std::optional<double> ObjectFiles::progress(const QString &fileId) const
{
    const auto it = m_progress.constFind(fileId);
    return it == m_progress.constEnd() ? std::nullopt : std::optional<double>(*it);
}

int ObjectFiles::indexOf(const QString &fileId) const
{
    for (int i = 0; i < m_files.size(); ++i)
        if (m_files[i].fileID == fileId) return i;
    return -1;
}

// A known id is replaced in place and keeps its position; a new one goes to the end. Nothing is
// ever removed, so m_files can hold files that have no row.
void ObjectFiles::putFile(const FileModel &file)
{
    const int i = indexOf(file.fileID);
    if (i >= 0)
        m_files[i] = file;
    else
        m_files << file;
}

void ObjectFiles::setLoading(bool loading)
{
    m_loading = loading;
    m_spinner->setVisible(loading);
}

QCoro::Task<> ObjectFiles::load()
{
    QPointer<ObjectFiles> self(this);
    setLoading(true);
    if (!m_objectId.isEmpty()) {
        const QString id = m_objectId;
        const APIResult result = co_await ChatAPI().getConversationFiles(id);
        if (result.success) {
            ObjectService &objects = Registry::instance().objects();
            // The objects are saved before the documents are read, so that the lookup by file id
            // below can find them.
            if (const Json *maps = json::find(result.data, "Objects"); maps && maps->is_structured())
                for (const Json &map : *maps)
                    if (map.is_object()) co_await objects.save(ObjectModel::fromJson(map), false);
            QList<ObjectModelPtr> rows;
            QList<FileModel> files;
            const Json *documents = json::find(result.data, "Documents");
            // If the documents are missing or not an array, the loop runs over an empty array and
            // the panel ends up with no rows.
            for (const Json &map : documents && documents->is_array() ? *documents : Json::array()) {
                if (!map.is_object()) continue;
                const FileModel f = GalleryPlan::fromMap(map);
                if (FilePanelsPlan::isPhoto(f)) continue;
                // Without an id or a known object, a stand-alone row is built from the document
                // itself, named after the file in its path, since the name is what the row
                // displays.
                ObjectModelPtr row = f.fileID.isEmpty() ? nullptr : objects.get(f.fileID);
                if (!row) {
                    const Json *by = json::find(map, "CreatedBy");
                    const QString createdBy =
                        by && by->is_string() ? QString::fromStdString(by->get<std::string>()).toLower() : QString();
                    row = std::make_shared<ObjectModel>(f.fileID, createdBy, QString(ObjectTypes::File), id, QString());
                    row->name = FileHelper::getFileName(f.filePath);
                }
                rows << row;
                files << f;
            }
            if (self) {
                // Must come before setObjects(): the subtitle and download part of a row look up
                // their file in m_files.
                for (const FileModel &f : files) putFile(f);
                // Newest first by the object's time; the answer's order otherwise.
                std::stable_sort(rows.begin(), rows.end(), [](const ObjectModelPtr &a, const ObjectModelPtr &b) {
                    return a->updatedAt > b->updatedAt;
                });
                m_model->setObjects(rows);
            }
            ObjectReactionService &store = Registry::instance().reactions();
            const QString key = FilePanelsPlan::filesKey(id);
            co_await store.clearFileEntity(key);
            // The pointer is tested again because the panel may have gone during the clear. While
            // it lives, the merged list is stored; otherwise only the files of this answer.
            co_await store.addFileEntityList(key, self ? m_files : files);
        }
    }
    if (!self) co_return;
    setLoading(false);
    Q_EMIT loaded();
}

void ObjectFiles::showProgress(const QString &fileId)
{
    // A row without a part, or whose part was deleted, is skipped. The percentage stays in
    // m_progress for the next part made.
    if (FileDownloadPart *part = m_parts.value(fileId)) part->setProgress(progress(fileId));
}

void ObjectFiles::download(const QString &fileId)
{
    if (m_progress.contains(fileId) || indexOf(fileId) < 0) return;
    // The entry marks the file as downloading, so it is set before the task starts: a second click
    // then stops at the check above, and progress reports find the entry they need.
    m_progress.insert(fileId, 0);
    showProgress(fileId);
    spawn(this, runDownload(fileId));
}

// Takes the id by value because the coroutine goes on after its caller has returned. It relies on
// download() having checked that the file is known.
QCoro::Task<> ObjectFiles::runDownload(QString fileId)
{
    QPointer<ObjectFiles> self(this);
    // A copy, as m_files may change or vanish with the panel during the download.
    const FileModel file = m_files[indexOf(fileId)];
    auto onProgress = [self, fileId](double percent) {
        // A report can arrive after the panel is gone or the download has ended. Without the
        // second test a late one would put the entry back, and download() would refuse the file
        // from then on.
        if (!self || !self->m_progress.contains(fileId)) return;
        self->m_progress.insert(fileId, percent);
        self->showProgress(fileId);
    };
    std::optional<QString> failure;
    // Every exception is caught here so that the entry is removed below even after a failure; a
    // leftover entry would block further downloads of this file.
    try {
        co_await FileHelper::downloadFile(FileAPI::instance().getFileUrl4Download(fileId), file.getFileName(),
                                          file.size, onProgress, [](const QString &) {});
    } catch (...) {
        failure = exceptionText(std::current_exception(), 300);
    }
    // Saved or not, the download is over: the next click starts another.
    if (failure) AlertHelper::showError(*failure);
    if (!self) co_return;
    // Removed before the refresh, so that progress() gives none and the save icon returns, and
    // before the signal, so that a listener can start the download again.
    m_progress.remove(fileId);
    showProgress(fileId);
    Q_EMIT downloadEnded(fileId);
}

void ObjectFiles::openFile(const QString &fileId)
{
    const int index = indexOf(fileId);
    // An id that is not in m_files opens nothing.
    if (index < 0) return;
    const FileModel &file = m_files[index];
    spawn(this, FileManage::openCachedFile(this, FileAPI::instance().getFileUrl(fileId), file.getFileName(), m_title,
                                           file.createdDate, index, fileId, m_model->rowCount()));
}

} // namespace kx
