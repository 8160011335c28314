/*
 * Edits a list of attached files: an add line on top, and below it one row per entry with
 * thumbnail, name and trash button. A click on the add line opens a sheet whose buttons lead to
 * addFrom(), which appends picks; a trash button leads to removeAt(). Both change the shared list
 * first, then call rebuild() and emit changed(). The list belongs jointly to this widget and
 * whoever passed it in, so edits show up there directly. Rows are never patched in place, which
 * keeps the list index bound into each trash button valid.
 */
#include "views/widgets/form/form_files.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/file_helper.h"
#include "locale/kx_localization.h"
#include "models/form/file_data.h"
#include "platform/dialogs.h"
#include "providers/api/file_api.h"
#include "spawn.h"
#include "views/widgets/others/cached_image.h"
#include "views/widgets/pickers/file_pickers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

constexpr IconData kFormFilesClipIcon{0xe226, IconFamily::Material};  // attach_file
constexpr IconData kFormFilesPdfIcon{0xe415, IconFamily::Material};   // picture_as_pdf
constexpr IconData kFormFilesDocIcon{0xe873, IconFamily::Material};   // description
constexpr IconData kFormFilesSheetIcon{0xe265, IconFamily::Material}; // table_chart
constexpr IconData kFormFilesPlainIcon{0xe24d, IconFamily::Material}; // insert_drive_file

// The icon of an uploaded entry by its lower-cased name.
IconData formFilesIconOf(const QString &fileName)
{
    // Lower-casing first makes "Report.DOCX" match ".docx". A name with no known ending falls
    // through to the plain file icon.
    const QString name = fileName.toLower();
    if (name.endsWith(QLatin1String(".pdf"))) return kFormFilesPdfIcon;
    if (name.endsWith(QLatin1String(".doc")) || name.endsWith(QLatin1String(".docx"))) return kFormFilesDocIcon;
    for (const char *ending : {".xls", ".xlsx", ".csv"})
        if (name.endsWith(QLatin1String(ending))) return kFormFilesSheetIcon;
    return kFormFilesPlainIcon;
}

QLabel *formFilesGlyph(const IconData &icon, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(side, side);
    label->setAlignment(Qt::AlignCenter);
    // The glyph takes a third of the box: a side of 90 gives a 30-pixel icon centred in it.
    label->setPixmap(IconFont::pixmap(icon, side / 3, AppTheme::placeholderGrey, parent->devicePixelRatioF()));
    return label;
}

QLabel *formFilesImage(const QImage &image, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(side, side);
    // The picture is scaled to cover the square, then cut from its top left corner. At side 100 a
    // 400x200 image becomes 200x100 and its left half stays. An image that failed to load leaves
    // an empty box of the same size, so rows stay aligned.
    if (!image.isNull())
        label->setPixmap(QPixmap::fromImage(
            image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation).copy(0, 0, side, side)));
    return label;
}

} // namespace

FormFiles::FormFiles(std::shared_ptr<FileDataList> files, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxFormFiles"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(SizeConfig::gapSmall);
    m_add = new QWidget(this);
    m_add->setObjectName(QStringLiteral("kxFormFilesAdd"));
    m_add->setCursor(Qt::PointingHandCursor);
    auto *addLine = new QHBoxLayout(m_add);
    addLine->setContentsMargins(0, SizeConfig::gapSmall, 0, SizeConfig::gapSmall);
    auto *plus = new IconView(Icons::add, SizeConfig::icon, AppTheme::primary, m_add);
    auto *text = new QLabel(KxLocalization::trans(this, QStringLiteral("Add File or Photo")), m_add);
    text->setObjectName(QStringLiteral("kxFormFilesAddText"));
    addLine->addWidget(plus);
    addLine->addWidget(text, 1);
    m_add->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The icon and text let the mouse through to the add line, which does not handle the click
    // itself; it travels up to mouseReleaseEvent() of this widget.
    plus->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_add);
    m_rowsBox = new QVBoxLayout;
    m_rowsBox->setSpacing(SizeConfig::gapSmall);
    layout->addLayout(m_rowsBox);
    layout->addStretch(1);
    // Must come last, because rebuild() adds its rows to m_rowsBox.
    setFiles(std::move(files));
}

FormFiles::~FormFiles() = default;

void FormFiles::setFiles(std::shared_ptr<FileDataList> files)
{
    // A null list is replaced by a fresh empty one, so the other methods can dereference m_files
    // without a check. changed() is not emitted for a list set from outside.
    m_files = files ? std::move(files) : std::make_shared<FileDataList>();
    rebuild();
}

QStringList FormFiles::shownNames() const
{
    QStringList names;
    for (const FileData &file : *m_files) {
        // Entries marked deleted stay in the list but are not shown, here or in rebuild().
        if (file.deleted) continue;
        names << (file.isNewPick && file.localPick ? file.localPick->name : file.fileName);
    }
    return names;
}

// The index counts shown rows, not list entries: with entry 0 deleted, button 0 removes entry 1.
// Out of range gives nullptr.
QWidget *FormFiles::trashButton(int index) const { return m_trash.value(index); }

int FormFiles::thumbSide() const
{
    const QWidget *w = window();
    // A fifth of the window's width, but at least iconLarge: a window 400 wide gives 80 if
    // iconLarge is no larger.
    return std::max(SizeConfig::iconLarge, (w ? w->width() : width()) / 5);
}

void FormFiles::mouseReleaseEvent(QMouseEvent *event)
{
    // geometry() and the event position are both in this widget's coordinates, so they compare
    // directly.
    if (event->button() == Qt::LeftButton && m_add->geometry().contains(event->position().toPoint())) {
        spawn(this, openSheet());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FormFiles::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Integer division keeps small changes from rebuilding: window widths 400 to 404 all give 80,
    // and 405 gives 81.
    if (thumbSide() != m_builtSide) rebuild();
}

QCoro::Task<> FormFiles::openSheet()
{
    QPointer<FormFiles> self(this);
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("kxFormFilesSheet"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge);
    const std::pair<Source, const char *> entries[] = {{Source::File, "File"}, {Source::Photo, "Photo"}};
    for (const auto &[source, label] : entries) {
        auto *button = new QPushButton(KxLocalization::trans(this, QString::fromLatin1(label)), panel);
        button->setObjectName(source == Source::File ? QStringLiteral("kxFormFilesFile")
                                                     : QStringLiteral("kxFormFilesPhoto"));
        button->setProperty("kxStyle", QStringLiteral("text"));
        column->addWidget(button);
        // A lambda cannot capture a structured binding before C++20, hence the plain copy.
        const Source chosen = source;
        connect(button, &QPushButton::clicked, panel, [self, panel, chosen] {
            if (!self) return;
            // The coroutine takes its data as parameters, which are copied into its frame;
            // captures would die with the temporary lambda at the first suspension. The sheet
            // stays open until addFrom() has finished, and may be gone by then, so it is checked
            // before closing.
            spawn(self, [](QPointer<FormFiles> files, QPointer<QWidget> sheet, Source from) -> QCoro::Task<> {
                co_await files->addFrom(from);
                if (sheet) closeDialog(sheet);
            }(self, panel, chosen));
        });
    }
    DialogOptions options;
    options.routeName = QStringLiteral("formFilesSheet");
    co_await showDialog(this, panel, options);
}

QCoro::Task<> FormFiles::addFrom(Source source)
{
    QPointer<FormFiles> self(this);
    std::optional<QList<FilePickInfo>> picks;
    FilePickers pickers;
    if (source == Source::File) {
        // The callback captures nothing and translates without a widget, so it does not depend on
        // this one still existing.
        FilePickers::OnException showProblem = [](const QString &message) {
            AlertHelper::showError(KxLocalization::transGlobal(message));
        };
        picks = co_await pickers.pickFiles(showProblem);
    } else {
        picks = co_await pickers.pickMultiImage(this);
    }
    // Unlike the form's picker fields, an empty or missing result changes nothing here.
    if (!self || !picks || picks->isEmpty()) co_return;
    // Only entries with a local pick block a name. With "a.jpg" already picked, choosing "a.jpg"
    // and "b.jpg" appends just "b.jpg"; an uploaded file of the same name does not count.
    QStringList taken;
    for (const FileData &file : *m_files)
        if (file.localPick) taken << file.localPick->name;
    for (const FilePickInfo &pick : *picks) {
        if (taken.contains(pick.name)) continue;
        m_files->append(FileData::fromFilePickInfo(pick));
    }
    rebuild();
    Q_EMIT changed();
}

void FormFiles::removeAt(int listIndex)
{
    if (listIndex < 0 || listIndex >= m_files->size()) return;
    const FileData &file = (*m_files)[listIndex];
    // A new pick simply leaves the list. An uploaded file stays in it, marked deleted along with
    // every entry sharing its ID, so the list's owner can still see the removal. After the first
    // branch the reference to the entry is no longer valid.
    if (file.isNewPick) {
        m_files->removeAt(listIndex);
    } else {
        const QString id = file.fileID;
        for (FileData &other : *m_files)
            if (other.fileID == id) other.deleted = true;
    }
    rebuild();
    Q_EMIT changed();
}

void FormFiles::rebuild()
{
    // This can run inside the click of a trash button in one of these rows, so deletion waits for
    // the event loop. Hiding takes the old rows out of the layout at once.
    for (QWidget *row : std::as_const(m_rows)) {
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    m_trash.clear();
    // Set before the rows are made, since makeRow() sizes thumbnails and names by it and
    // resizeEvent() compares against it.
    m_builtSide = thumbSide();
    for (int i = 0; i < m_files->size(); ++i) {
        if ((*m_files)[i].deleted) continue;
        QWidget *row = makeRow(i);
        m_rowsBox->addWidget(row);
        m_rows.append(row);
    }
}

QWidget *FormFiles::makeRow(int listIndex)
{
    const FileData &file = (*m_files)[listIndex];
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("kxFormFilesRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(SizeConfig::gapMedium);
    // The thumbnail is created with this widget as parent, but the layout moves it into the row,
    // so it is destroyed with the row.
    line->addWidget(makeThumbnail(file, m_builtSide));
    const QString name = file.isNewPick && file.localPick ? file.localPick->name : file.fileName;
    auto *label = new QLabel(row);
    label->setObjectName(QStringLiteral("kxFormFilesName"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // At most two lines, the rest cut with an ellipsis.
    const QFontMetrics metrics(label->font());
    // Estimates the room left beside the thumbnail, never below iconLarge. With width 400, side 80
    // and an iconLarge of 30 it is 260, so the name is cut at 520 pixels, about two lines. The
    // tooltip keeps the full name.
    const int lineWidth = std::max(SizeConfig::iconLarge, width() - m_builtSide - 2 * SizeConfig::iconLarge);
    label->setText(metrics.elidedText(name, Qt::ElideRight, lineWidth * 2));
    label->setMaximumHeight(metrics.lineSpacing() * 2 + SizeConfig::gapTiny);
    label->setToolTip(name);
    line->addWidget(label, 1);
    auto *trash = new QToolButton(row);
    trash->setObjectName(QStringLiteral("kxFormFilesTrash"));
    trash->setAutoRaise(true);
    trash->setIcon(IconFont::icon(Icons::delete_, AppTheme::placeholderGrey, SizeConfig::icon));
    trash->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    line->addWidget(trash);
    m_trash.append(trash);
    // Rows are rebuilt on every change, so the index stays right.
    connect(trash, &QToolButton::clicked, this, [this, listIndex] { removeAt(listIndex); });
    return row;
}

// For a new pick a local path wins over an uploaded file, and that over bytes in memory; with none
// of them an empty box holds the place. Local files that are not images get the clip glyph.
// Entries without a pick show their photo from the server or an icon chosen by name.
QWidget *FormFiles::makeThumbnail(const FileData &file, int side)
{
    if (file.isNewPick && file.localPick) {
        const FilePickInfo &pick = *file.localPick;
        if (!pick.path.isEmpty())
            return FileHelper::isImage(pick.name) ? formFilesImage(QImage(pick.path), side, this)
                                                  : formFilesGlyph(kFormFilesClipIcon, side, this);
        if (pick.fileModel) {
            auto *image = new CachedImage(
                FileAPI::instance().getImageUrl(pick.fileModel->fileID, std::nullopt, QStringLiteral("256")), {}, side,
                BoxFit::Cover, this);
            image->setFixedSize(side, side);
            return image;
        }
        if (pick.bytes)
            return FileHelper::isImage(pick.name) ? formFilesImage(QImage::fromData(*pick.bytes), side, this)
                                                  : formFilesGlyph(kFormFilesClipIcon, side, this);
        auto *nothing = new QWidget(this);
        nothing->setFixedSize(side, side);
        return nothing;
    }
    if (file.isPhoto()) {
        auto *image = new CachedImage(file.getFileUrl(), {}, side, BoxFit::Cover, this);
        image->setFixedSize(side, side);
        return image;
    }
    return formFilesGlyph(formFilesIconOf(file.fileName), side, this);
}

} // namespace kx
