/*
 * Shows the user's files as a list, or only the photos as a grid, and returns the ticked ones to
 * the coroutine that awaits open(). FileBloc supplies the files; its list and loading changes both
 * lead to rebuild(), which refreshes m_shown. The row model keeps no list of its own but reads
 * m_shown and m_selection from the dialog, and the delegate paints from the model's roles. A
 * photo's picture is requested when its row is first drawn and repaints the row on arrival.
 * Confirmed files, back, Escape and a device pick all go through finish(), where the first result
 * wins.
 */
#include "views/widgets/pickers/recent_file_pickers.h"
#include "views/widgets/list_view/row_list_view.h"

#include "blocs/file/file_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/debounce_timer.h"
#include "helpers/file_cache_manager.h"
#include "helpers/file_helper.h"
#include "locale/kx_localization.h"
#include "platform/asset_bundle.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "providers/api/file_api.h"
#include "spawn.h"
#include "views/widgets/app_bar/bar_icon_button.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/others/loading_view.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace kx {

namespace {

// The table of the list rows' pictures, tried in this order: the last key
// the name ends with wins.
const std::pair<const char *, const char *> kRecentFileIcons[] = {
    {".pdf", "assets/ic_file_pdf.png"}, {".png", "assets/ic_image.png"},      {".jpg", "assets/ic_image.png"},
    {".jpeg", "assets/ic_image.png"},   {".doc", "assets/ic_file_doc.png"},   {".docx", "assets/ic_file_docx.png"},
    {".xls", "assets/ic_file_xls.png"}, {".xlsx", "assets/ic_file_xlsx.png"}, {".csv", "assets/ic_file_csv.png"},
    {".txt", "assets/ic_file_txt.png"}, {".ppt", "assets/ic_file_ppt.png"},   {".pptx", "assets/ic_file_pptx.png"},
    {".zip", "assets/ic_file_zip.png"}, {".mp4", "assets/ic_file_mp4.png"},
};
constexpr const char *kRecentGenericIcon = "assets/ic_image.png";

constexpr int kRecentGridGap = 6;     // between two pictures
constexpr int kRecentGridPadding = 8; // around the grid
constexpr int kRecentWideWindow = 640;
constexpr int kRecentListPicture = 40;
constexpr int kRecentPictureSide = 240;    // pictures are kept at most this large
constexpr qreal kDarkHighlightTint = 0.24; // the highlight's share in a ticked row, dark theme
constexpr IconData kRecentFolderUpload{0xe9a3, IconFamily::Material}; // drive_folder_upload

} // namespace

namespace RecentFilesPlan {

// A name that matches no key keeps the generic picture. Only the end of the name counts, so
// "plan.docx" matches .docx and not .doc.
QString iconAsset(const QString &fileName)
{
    QString asset = QString::fromLatin1(kRecentGenericIcon);
    for (const auto &[key, picture] : kRecentFileIcons)
        if (fileName.endsWith(QLatin1String(key))) asset = QString::fromLatin1(picture);
    return asset;
}

// The limit itself still belongs to the narrow layout: 640 gives 3 columns and 641 gives 6.
int columns(int width) { return width > kRecentWideWindow ? 6 : 3; }

QString rowText(const FileModel &file)
{
    return file.getFileName() + QStringLiteral(" (") + FileHelper::fileSize(file.size) + QLatin1Char(')');
}

} // namespace RecentFilesPlan

bool RecentFileSelection::contains(const QString &fileId) const
{
    for (const FileModel &f : files)
        if (f.fileID == fileId) return true;
    return false;
}

// The file ID decides, so ticking a file that is already there adds nothing and keeps its place.
// The list stays in the order of ticking, which is also the order confirm() returns.
void RecentFileSelection::check(const FileModel &file, bool ticked)
{
    if (!ticked) {
        files.removeIf([&file](const FileModel &f) { return f.fileID == file.fileID; });
    } else if (!contains(file.fileID)) {
        files.append(file);
    }
}

void RecentFileSelection::choose(const FileModel &file) { files = {file}; }

// With one choice, tapping the chosen file again keeps it, because choose() sets the list anew:
// taps on A, A, B give {A}, {A}, {B}. With several choices the same taps give {A}, an empty list
// and {B}.
void RecentFileSelection::toggle(const FileModel &file)
{
    if (multiple)
        check(file, !contains(file.fileID));
    else
        choose(file);
}

// The files shown, with their pictures fetched through the file cache as
// their rows are first drawn.
class RecentFilePickers::Rows : public QAbstractListModel {
public:
    explicit Rows(RecentFilePickers *owner)
        : QAbstractListModel(owner)
        , m_owner(owner)
    {}

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The model is flat, so a valid parent has no children; Qt expects 0 for it.
        return parent.isValid() ? 0 : int(m_owner->m_shown.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_owner->m_shown.size()) return {};
        const FileModel &f = m_owner->m_shown[index.row()];
        switch (role) {
        case Qt::DisplayRole: return m_owner->m_photoMode ? f.getFileName() : RecentFilesPlan::rowText(f);
        case Qt::DecorationRole: return picture(f);
        case Qt::CheckStateRole: return m_owner->m_selection.contains(f.fileID) ? Qt::Checked : Qt::Unchecked;
        default: return {};
        }
    }
    // Makes the view discard its indexes and lay out afresh, which is needed when files came, went
    // or moved.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    void changed(int row) { Q_EMIT dataChanged(index(row, 0), index(row, 0)); }
    // Repaints the rows but keeps the view's indexes and scroll position. An empty model has no
    // last row to name, hence the test.
    void changedAll()
    {
        if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0));
    }

private:
    // Answers at once with what is there. A file that is no photo gets the icon of its type. A
    // photo gets its stored picture, or an empty value while that is on its way, and the first
    // such call starts the fetch. On arrival changed() makes the view ask again, and then the
    // lookup succeeds.
    QVariant picture(const FileModel &f) const
    {
        if (!f.isPhoto()) return QPixmap(AssetBundle::path(RecentFilesPlan::iconAsset(f.getFileName())));
        if (const auto it = m_pictures.constFind(f.fileID); it != m_pictures.constEnd()) return *it;
        if (!m_asked.contains(f.fileID)) {
            // Noted before the request goes out, because a row can be painted many times before
            // its picture arrives, and each paint would start another fetch.
            m_asked.insert(f.fileID);
            auto *self = const_cast<Rows *>(this);
            // A copy, since f refers into m_shown, which rebuild() may replace before the stream
            // completes.
            const QString id = f.fileID;
            FileStream *stream = FileCacheManager::instance().getFileStream(
                FileAPI::instance().getFileUrl(id, QStringLiteral("medium")), self);
            QObject::connect(stream, &FileStream::completed, self, [self, id](const QString &path) {
                QPixmap image(path);
                // A picture that cannot be decoded is not stored, and its ID stays in m_asked, so
                // the row goes on without a picture and no new fetch starts.
                if (image.isNull()) return;
                // Only larger pictures are shrunk, with their proportions kept: 1200 by 800
                // becomes 240 by 160, while 200 by 100 stays as it is.
                if (image.width() > kRecentPictureSide || image.height() > kRecentPictureSide)
                    image = image.scaled(kRecentPictureSide, kRecentPictureSide, Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
                self->m_pictures.insert(id, image);
                // The row is looked up by ID on arrival, since the list may have changed since the
                // request.
                for (int row = 0; row < self->m_owner->m_shown.size(); ++row)
                    if (self->m_owner->m_shown[row].fileID == id) self->changed(row);
            });
        }
        return {};
    }

    RecentFilePickers *m_owner;
    // Both are mutable because picture() fills them from the const data(). They are keyed by file
    // ID and not by row, so they stay valid when the list is reloaded.
    mutable QHash<QString, QPixmap> m_pictures;
    mutable QSet<QString> m_asked;
};

namespace {

// Paints the whole cell itself, mark included, without the base class. In photo mode a cell is a
// square picture with the mark on top; otherwise it is a row of picture, text and mark.
class RecentFileDelegate : public QStyledItemDelegate {
public:
    RecentFileDelegate(bool photoMode, bool multiple, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_photoMode(photoMode)
        , m_multiple(multiple)
    {}
    void setCellSide(int side) { m_side = side; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        if (m_photoMode) return {m_side, m_side};
        // The picture's height plus a small gap above and below; paint() offsets the picture by
        // the same gap, so the two have to change together.
        return {option.rect.width(), kRecentListPicture + 2 * SizeConfig::gapSmall};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect r = option.rect;
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        const int mark = style->pixelMetric(QStyle::PM_IndicatorWidth);
        QRect markRect;
        if (m_photoMode) {
            // The picture stretched to the cell, the mark at its lower right.
            if (picture.isNull())
                p->fillRect(r, AppTheme::placeholderGrey);
            else
                p->drawPixmap(r, picture);
            markRect =
                QRect(r.right() - mark - SizeConfig::gapTiny, r.bottom() - mark - SizeConfig::gapTiny, mark, mark);
            // The nearly opaque white disc reaches 3 pixels beyond the mark on each side, so that
            // the mark can be seen on a dark picture.
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(255, 255, 255, 220));
            p->drawEllipse(markRect.adjusted(-3, -3, 3, 3));
        } else {
            const QPalette &palette = option.palette;
            // Only rows with check boxes are tinted; with one choice the radio mark alone shows
            // what is chosen.
            const bool highlighted = ticked && m_multiple;
            const bool dark = AppTheme::current().dark;
            // The light theme's pale tint would glare on the dark page: there
            // the highlight only tints the row.
            if (highlighted)
                p->fillRect(r, dark ? AppTheme::over(palette.color(QPalette::Base), palette.color(QPalette::Highlight),
                                                     kDarkHighlightTint)
                                    : palette.color(QPalette::Highlight).lighter(170));
            const QRect pictureRect(r.left() + SizeConfig::gapLarge, r.top() + SizeConfig::gapSmall, kRecentListPicture,
                                    kRecentListPicture);
            // Scaled to device pixels, so it stays sharp on a dense screen: a side of 40 at a
            // ratio of 2 gives 80.
            if (!picture.isNull())
                p->drawPixmap(pictureRect, picture.scaled(pictureRect.size() * p->device()->devicePixelRatioF(),
                                                          Qt::KeepAspectRatio, Qt::SmoothTransformation));
            markRect = QRect(r.right() - SizeConfig::gapLarge - mark, r.center().y() - mark / 2, mark, mark);
            // The text fills the space between picture and mark. For a row from 0 to 399 with a
            // gap and a mark of 16 each, the picture ends at 55 and the mark starts at 367, so the
            // text starts at 71 and is 367 - 16 - 55 - 16 = 280 wide.
            const QRect textRect(pictureRect.right() + SizeConfig::gapLarge, r.top(),
                                 markRect.left() - SizeConfig::gapLarge - pictureRect.right() - SizeConfig::gapLarge,
                                 r.height());
            p->setPen(highlighted && !dark ? QColor(Qt::black) : palette.color(QPalette::Text));
            // Cut in the middle, so the start of the name stays readable and so do the extension
            // and the size at its end.
            p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, textRect.width()));
            p->setPen(palette.color(QPalette::Mid));
            p->drawLine(r.bottomLeft(), r.bottomRight());
        }
        QStyleOptionButton button;
        button.rect = markRect;
        button.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
        button.palette = option.palette;
        style->drawPrimitive(m_multiple ? QStyle::PE_IndicatorCheckBox : QStyle::PE_IndicatorRadioButton, &button, p,
                             option.widget);
        p->restore();
    }

private:
    bool m_photoMode;
    bool m_multiple;
    // Holds only until placeCells() sets the side worked out from the view's width.
    int m_side = 100;
};

} // namespace

// The multiple flag goes to two places that have to agree: m_selection, which decides what a click
// does, and the delegate, which draws a check box or a radio mark.
RecentFilePickers::RecentFilePickers(bool multiple, bool photoMode, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::make_unique<FileBloc>())
    , m_multiple(multiple)
    , m_photoMode(photoMode)
    , m_rows(new Rows(this))
    , m_view(new RowListView)
    , m_heading(new QLabel)
    , m_empty(new QLabel)
    , m_debounce(new DebounceTimer(kLoadMoreDebounceMs, this))
{
    setObjectName(QStringLiteral("kxRecentFiles"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    m_selection.multiple = multiple;

    m_confirm = barIconButton("kxRecentFilesConfirm", Icons::check);
    m_confirm->setIcon(IconFont::icon(Icons::check, AppTheme::primary, SizeConfig::icon));
    auto *bar =
        new KxAppBarSub(KxLocalization::trans(this, photoMode ? QStringLiteral("Photos") : QStringLiteral("Files")),
                        nullptr, true, {m_confirm});
    m_fromDevice = new QPushButton(IconFont::icon(kRecentFolderUpload, AppTheme::primary, SizeConfig::icon),
                                   KxLocalization::trans(this, QStringLiteral("From Device")));
    m_fromDevice->setObjectName(QStringLiteral("kxRecentFilesFromDevice"));
    m_fromDevice->setFlat(true);
    m_heading->setObjectName(QStringLiteral("kxRecentFilesHeading"));
    m_heading->setText(
        KxLocalization::trans(this, photoMode ? QStringLiteral("Recent Photos") : QStringLiteral("Recent Files")));
    m_empty->setObjectName(QStringLiteral("kxListEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setText(KxLocalization::trans(this, QStringLiteral("No data")));

    m_view->setObjectName(QStringLiteral("kxRecentFilesList"));
    m_view->setModel(m_rows);
    auto *delegate = new RecentFileDelegate(photoMode, multiple, m_view);
    m_view->setItemDelegate(delegate);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own selection is off because the ticks live in m_selection, where they survive a model
    // reset; the delegate draws them from the check state.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    if (photoMode) {
        m_view->setViewMode(QListView::IconMode);
        // Icon mode would by default let the user drag the pictures out of their places.
        m_view->setMovement(QListView::Static);
        m_view->setResizeMode(QListView::Adjust);
        m_view->setWrapping(true);
        m_view->setUniformItemSizes(true);
        // With the bar shown at all times, the width placeCells() sets aside for it is right
        // whether or not the list scrolls.
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    m_spinner = new LoadingView(SizeConfig::progressRing, SizeConfig::gapTiny, 0, m_view);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    auto *actions = new QVBoxLayout;
    actions->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
    actions->setSpacing(SizeConfig::gapSmall);
    actions->addWidget(m_fromDevice, 0, Qt::AlignLeft);
    actions->addWidget(m_heading);
    column->addLayout(actions);
    column->addWidget(m_view, 1);
    column->addWidget(m_empty, 1);

    connect(bar, &KxAppBarSub::navigateBefore, this, [this] { finish(std::nullopt); });
    connect(m_confirm, &QToolButton::clicked, this, &RecentFilePickers::confirm);
    connect(m_fromDevice, &QPushButton::clicked, this, &RecentFilePickers::fromDeviceRequested);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) { clicked(index.row()); });
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Reaching the lower end asks for more files. The request goes through the debounce timer,
        // since scrolling can hit the maximum several times in a short while.
        if (value == m_view->verticalScrollBar()->maximum())
            m_debounce->run([this] { spawn(this, m_bloc->loadMore()); });
    });
    connect(m_bloc.get(), &FileBloc::listChanged, this, [this] { rebuild(); });
    m_loadingListener = m_bloc->loadingStream().subscribe([this](const bool &) { rebuild(); });
    // Started after the connections above, so that the first list and loading changes already
    // reach rebuild().
    m_bloc->initState();
    spawn(this, m_bloc->loadFileList());
}

RecentFilePickers::~RecentFilePickers()
{
    // The timer's action and the loading listener both use this dialog and its bloc, so both are
    // detached before the bloc is closed.
    m_debounce->dispose();
    m_bloc->loadingStream().unsubscribe(m_loadingListener);
    m_bloc->close();
}

void RecentFilePickers::rebuild()
{
    QList<FileModel> shown = m_bloc->getFileEntityList();
    // Other files are dropped here and not in the model, so a row number from the view matches
    // m_shown directly.
    if (m_photoMode) shown.removeIf([](const FileModel &f) { return !f.isPhoto(); });
    QStringList before, after;
    for (const FileModel &f : m_shown) before << f.fileID;
    for (const FileModel &f : shown) after << f.fileID;
    m_shown = shown;
    // The IDs are compared in order. If they are the same, as when only the loading state changed,
    // a repaint is enough and the user keeps the scroll position; otherwise the view has to start
    // over.
    if (before != after)
        m_rows->reset();
    else
        m_rows->changedAll();
    m_view->setVisible(!m_shown.isEmpty());
    m_empty->setVisible(m_shown.isEmpty());
    m_spinner->setVisible(m_bloc->isLoading());
    // The spinner floats over the view in no layout, so it is centred by hand.
    m_spinner->move((m_view->width() - m_spinner->width()) / 2, SizeConfig::gapSmall);
    placeCells();
}

void RecentFilePickers::placeCells()
{
    m_columns = RecentFilesPlan::columns(width());
    if (!m_photoMode) return;
    const int bar = m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // What is left for the cells after the scroll bar, the side padding and a spare pixel. With a
    // view 400 wide, a bar of 16 and 3 columns: 400 - 16 - 10 - 1 = 373, then 373 / 3 = 124, less
    // the gap of 6 gives a side of 118. Three grid steps of 124 take 372, so they fit in one row.
    const int room = m_view->width() - bar - 2 * (kRecentGridPadding - kRecentGridGap / 2) - 1;
    // A view still too narrow for its columns would give a zero or negative side, so the result is
    // held at 1 or more.
    const int side = std::max(1, room / m_columns - kRecentGridGap);
    // The cast relies on the constructor having installed this delegate on the view.
    static_cast<RecentFileDelegate *>(m_view->itemDelegate())->setCellSide(side);
    m_view->setGridSize(QSize(side + kRecentGridGap, side + kRecentGridGap));
    const int inset = kRecentGridPadding - kRecentGridGap / 2;
    m_view->setContentsMargins(inset, inset, inset, inset);
}

// The rectangle is in the coordinates of the view's viewport, not of this dialog.
QRect RecentFilePickers::cellRect(int row) const { return m_view->visualRect(m_rows->index(row, 0)); }

void RecentFilePickers::clicked(int row)
{
    if (row < 0 || row >= m_shown.size()) return;
    m_selection.toggle(m_shown[row]);
    // All rows are refreshed and not just the clicked one, because a single choice also unticks
    // the row chosen before.
    m_rows->changedAll();
}

void RecentFilePickers::confirm()
{
    // With nothing ticked the dialog stays open, so a confirmed result holds at least one file.
    if (m_selection.files.isEmpty()) return;
    QList<FilePickInfo> picked;
    for (const FileModel &f : m_selection.files) picked << FilePickInfo::createFromFileModel(f);
    finish(picked);
}

void RecentFilePickers::finish(const std::optional<QList<FilePickInfo>> &result)
{
    // A device pick runs beside the dialog's own buttons, so two results can compete; the first
    // closes the dialog and later ones are ignored.
    if (m_closed) return;
    m_closed = true;
    // The handler in open() stores the result on this signal, so it has to come before the close
    // that ends open()'s wait.
    Q_EMIT finished(result);
    closeDialog(this);
}

void RecentFilePickers::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

void RecentFilePickers::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The number of columns and the side of a cell both follow from the width.
    placeCells();
}

void RecentFilePickers::mousePressEvent(QMouseEvent *event)
{
    // A click beside the controls takes the keyboard focus away from them.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

QCoro::Task<std::optional<QList<FilePickInfo>>> RecentFilePickers::open(QWidget *context, bool multiple, bool photoMode,
                                                                        RecentFilesSeam::DeviceAction fromDevice)
{
    auto *picker = new RecentFilePickers(multiple, photoMode);
    // Owned jointly by this coroutine and the handler below. It stays nullopt if the dialog goes
    // away without finish().
    auto outcome = std::make_shared<std::optional<QList<FilePickInfo>>>();
    connect(picker, &RecentFilePickers::finished, picker,
            [outcome](const std::optional<QList<FilePickInfo>> &result) { *outcome = result; });
    QPointer<RecentFilePickers> guard(picker);
    // The inner lambda is a coroutine and takes the pointer and the action as parameters, because
    // those are copied into its frame. Captures would live in the temporary lambda object, which
    // is gone once this statement ends, while the coroutine may still be waiting.
    connect(picker, &RecentFilePickers::fromDeviceRequested, picker, [guard, fromDevice] {
        // The device pick closes the dialog with its result, if it is still open then.
        spawn(guard.data(),
              [](QPointer<RecentFilePickers> dialog, RecentFilesSeam::DeviceAction action) -> QCoro::Task<> {
                  const std::optional<QList<FilePickInfo>> result = co_await action();
                  // The pointer is null if the dialog was destroyed during the device pick, and
                  // the result is then dropped. A pick that yields nullopt closes the dialog too.
                  if (dialog) dialog->finish(result);
              }(guard, fromDevice));
    });
    co_await showDialog(context, picker, DialogOptions::fullWindow(QStringLiteral("recent_files")));
    co_return *outcome;
}

// The device action is only passed along here; it runs when the user presses the "From Device"
// button.
QCoro::Task<std::optional<QList<FilePickInfo>>> DesktopRecentFiles::choose(QWidget *context, bool multiple,
                                                                           bool photoMode, DeviceAction fromDevice)
{
    co_return co_await RecentFilePickers::open(context, multiple, photoMode, fromDevice);
}

} // namespace kx
