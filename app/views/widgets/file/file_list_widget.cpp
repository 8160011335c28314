/*
 * Shows the files held by a FileBloc as a filterable list whose rows can be downloaded, previewed,
 * shared and copied. The bloc's list and loading signals both lead to rebuild(), which filters the
 * objects again and switches between the list, the empty text and the spinner. Download state
 * lives here in m_progress, keyed by file id, and not in the row parts, so a part built later can
 * pick it up. Coroutines started here may resume after the widget is gone, so the download code
 * checks a guarded pointer before touching members.
 */
#include "views/widgets/file/file_list_widget.h"

#include "blocs/file/file_bloc.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/debounce_timer.h"
#include "helpers/file_helper.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "platform/exception_text.h"
#include "platform/navigator.h"
#include "providers/api/file_api.h"
#include "registry.h"
#include "spawn.h"
#include "views/lists/named_object_rows.h"
#include "views/screens/file/file_preview_screen.h"
#include "views/screens/objects/object_file_panels.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/loading_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kx {

FileListWidget::FileListWidget(QString filterText, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::make_unique<FileBloc>())
    , m_model(new NamedObjectRows(this))
    , m_empty(new QLabel)
    , m_spinner(new LoadingView(SizeConfig::progressRing, SizeConfig::gapTiny, 0, this))
    , m_debounce(new DebounceTimer(kLoadMoreDebounceMs, this))
    , m_filterText(std::move(filterText))
{
    setObjectName(QStringLiteral("kxFileList"));
    ObjectListTileOptions options;
    options.fileEntryRows = true;
    options.customTap = true;
    m_list = new ListViewObject(m_model, options);
    // A fixed set: the files can be shared and copied, nothing else.
    m_list->setFeatureFlag([](const ObjectModel &) {
        ItemFeatureFlag flag{};
        flag.canShare = true;
        flag.canCopy = true;
        return flag;
    });
    m_list->setActionHandler(
        [this](ActionType action, QList<ObjectModelPtr> objects, ObjectModelPtr object) -> QCoro::Task<> {
            co_await m_bloc->swipeAction(this, action, std::move(objects), std::move(object));
        });
    // Runs when the list wants a row's trailing part. The newest part for an id replaces the
    // earlier one in m_parts, which is how a running download finds the part to update.
    m_list->setTrailing([this](const ObjectModelPtr &o) -> QWidget * {
        const auto file = m_bloc->getFileEntity(o->objectID);
        auto *part = new FileDownloadPart(file.value_or(FileModel()));
        const QString id = o->objectID;
        connect(part, &FileDownloadPart::clicked, this, [this, id] { download(id); });
        m_parts.insert(id, part);
        // A part created in the middle of a download starts at the progress reached so far instead
        // of showing the button.
        part->setProgress(progress(id));
        return part;
    });
    connect(m_list, &ListViewObject::rowTapped, this, [this](const ObjectModelPtr &o) { openPreview(o->objectID); });
    // Repeated requests while scrolling go through the debounce timer before the bloc is asked for
    // more.
    connect(m_list, &ListViewObject::loadMore, this,
            [this] { m_debounce->run([this] { spawn(this, m_bloc->loadMore()); }); });

    m_empty->setObjectName(QStringLiteral("kxListEmpty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setText(KxLocalization::trans(this, QStringLiteral("No data")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_list, 1);
    // Empty: the text in the middle of the upper half.
    column->addWidget(m_empty, 1);
    column->addStretch(0);

    // Both listeners are connected before the bloc is initialised and loading begins, so changes
    // announced during those calls already reach rebuild().
    connect(m_bloc.get(), &FileBloc::listChanged, this, [this] { rebuild(); });
    m_loadingListener = m_bloc->loadingStream().subscribe([this](const bool &) { rebuild(); });
    m_bloc->initState();
    spawn(this, m_bloc->loadFileList());
}

FileListWidget::~FileListWidget()
{
    // The timer and the loading listener both call back into this widget, so they are stopped
    // before the bloc is closed; the bloc itself is freed afterwards with the members.
    m_debounce->dispose();
    m_bloc->loadingStream().unsubscribe(m_loadingListener);
    m_bloc->close();
}

void FileListWidget::filter(const QString &text)
{
    // Unchanged text costs no rebuild; new text filters what the bloc already holds, without
    // loading again.
    if (text == m_filterText) return;
    m_filterText = text;
    rebuild();
}

FileDownloadPart *FileListWidget::downloadPart(const QString &fileId) const { return m_parts.value(fileId); }

std::optional<double> FileListWidget::progress(const QString &fileId) const
{
    // No value means that no download is running, while 0 means that one has started but reported
    // nothing yet.
    const auto it = m_progress.constFind(fileId);
    return it == m_progress.constEnd() ? std::nullopt : std::optional<double>(*it);
}

void FileListWidget::rebuild()
{
    QList<ObjectModelPtr> shown = m_bloc->filter(m_filterText);
    // No row for an object without its entry.
    shown.removeIf([this](const ObjectModelPtr &o) { return !m_bloc->getFileEntity(o->objectID); });
    m_model->setObjects(shown);
    m_list->setVisible(!shown.isEmpty());
    m_empty->setVisible(shown.isEmpty());
    m_spinner->setVisible(m_bloc->isLoading());
    // The spinner is in no layout, so it is centred by hand and raised over the list: 400 wide
    // with a 40 wide spinner puts it at x = 180. The position is computed only here.
    m_spinner->move((width() - m_spinner->width()) / 2, SizeConfig::gapSmall);
    m_spinner->raise();
}

void FileListWidget::download(const QString &fileId)
{
    // An id in m_progress marks a running download, so a second tap does nothing. The mark is set
    // before the coroutine starts, which keeps two downloads of one file from overlapping.
    if (m_progress.contains(fileId) || !m_bloc->getFileEntity(fileId)) return;
    m_progress.insert(fileId, 0);
    if (FileDownloadPart *part = m_parts.value(fileId)) part->setProgress(0);
    spawn(this, runDownload(fileId));
}

// The id is taken by value because the coroutine outlives the caller's reference. It relies on
// download() having checked that the entry exists, since the entry is dereferenced at once.
QCoro::Task<> FileListWidget::runDownload(QString fileId)
{
    QPointer<FileListWidget> self(this);
    const FileModel file = *m_bloc->getFileEntity(fileId);
    // Looks the part up on each call, as the row may have been rebuilt since the download began.
    auto show = [self, fileId] {
        if (!self) return;
        if (FileDownloadPart *part = self->m_parts.value(fileId)) part->setProgress(self->progress(fileId));
    };
    // Named callbacks: the awaited call gets no temporaries to hold across its wait.
    const std::function<void(double)> onProgress = [self, fileId, show](double percent) {
        // A report that comes after the id was removed is dropped; inserting it would mark the
        // file as downloading again and block further taps.
        if (!self || !self->m_progress.contains(fileId)) return;
        self->m_progress.insert(fileId, percent);
        show();
    };
    const std::function<void(const QString &)> onDone = [self, fileId, show](const QString &) {
        if (!self) return;
        self->m_progress.remove(fileId);
        show();
    };
    std::optional<QString> failure;
    try {
        co_await FileHelper::downloadFile(FileAPI::instance().getFileUrl4Download(fileId), file.getFileName(),
                                          file.size, onProgress, onDone);
    } catch (...) {
        failure = exceptionText(std::current_exception(), 300);
    }
    // A failed download ends too: its row shows the button again and can be
    // tapped once more.
    if (failure) AlertHelper::showError(*failure);
    // The widget may have been destroyed during the wait, so from here members are touched only if
    // it still exists; the error above is shown either way.
    if (!self) co_return;
    // After a success onDone may already have removed the id, and removing it twice does no harm.
    m_progress.remove(fileId);
    show();
    Q_EMIT downloadEnded(fileId, !failure);
}

void FileListWidget::openPreview(const QString &fileId)
{
    // The index is into the bloc's full list, not the filtered rows, because the preview receives
    // that full list: a file shown as row 0 under a filter may be index 5 here.
    const QList<FileModel> files = m_bloc->getFileEntityList();
    int index = -1;
    for (int i = 0; i < files.size() && index < 0; ++i)
        if (files[i].fileID == fileId) index = i;
    if (index < 0) return;
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (!navigator) return;
    FilePreviewArgs args{files[index].getFileName(), files, index};
    // The wait belongs to the navigator rather than to this widget. The opened task is passed as a
    // parameter, not captured, so it is kept in the coroutine's own frame after the temporary
    // lambda is gone.
    spawn(navigator, [](QCoro::Task<QVariant> opened) -> QCoro::Task<> {
        co_await opened;
    }(navigator->pushNamed(QString::fromLatin1(FilePreviewScreen::kRouteName), QVariant::fromValue(args))));
}

} // namespace kx
