/*
 * Lets a user answer a form item with files or photos and draws what was picked under the field's
 * chip. Each pick() awaits a picker, writes the result into the item's formValue and calls
 * answered(). refresh() reads that same value back and replaces the preview when its text differs
 * from the last one shown, so the item carries the picks, not the widget. A preview is built once
 * from a value and is not updated afterwards; a new answer gets a new preview widget.
 */
#include "views/widgets/form/form_file_fields.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/file_helper.h"
#include "helpers/file_icons.h"
#include "locale/kx_localization.h"
#include "models/form/form_data.h"
#include "platform/asset_bundle.h"
#include "providers/api/file_api.h"
#include "spawn.h"
#include "views/widgets/grid_view/staggered_grid_view.h"
#include "views/widgets/others/cached_image.h"
#include "views/widgets/pickers/file_pickers.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

constexpr IconData kFormPhotoIcon{0xe410, IconFamily::Material};      // photo
constexpr IconData kFormUploadFileIcon{0xe9fc, IconFamily::Material}; // upload_file
constexpr int kFormThumbSide = 40;
constexpr int kFormServerImageSide = 100;

// An ending with a picture of its own gets that picture, fitted inside the square with its
// proportions kept. Anything else gets the upload glyph, rendered at the parent's pixel ratio.
QLabel *formIconLabel(const QString &fileName, int side, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setFixedSize(side, side);
    const QString asset = FormFilePreview::assetOf(fileName);
    if (asset.isEmpty())
        icon->setPixmap(IconFont::pixmap(kFormUploadFileIcon, side, AppTheme::primary, parent->devicePixelRatioF()));
    else
        icon->setPixmap(QPixmap::fromImage(
            QImage(AssetBundle::path(asset)).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return icon;
}

// The first source present wins: bytes in memory, then a local path, then an uploaded file fetched
// by its ID, and finally the icon for the name. A pick with both bytes and a path is therefore not
// read from disk.
QWidget *formPhotoCell(const FilePickInfo &pick, QWidget *parent)
{
    if (pick.bytes || !pick.path.isEmpty()) {
        QImage image;
        if (pick.bytes)
            image.loadFromData(*pick.bytes);
        else
            image.load(pick.path);
        // A 40-pixel picture in the middle of its cell.
        auto *label = new QLabel(parent);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumSize(kFormThumbSide, kFormThumbSide);
        // Expanding covers the square instead of fitting inside it, so a 400x200 picture becomes
        // 80x40. Data that does not decode leaves an empty label that keeps its minimum size.
        if (!image.isNull())
            label->setPixmap(QPixmap::fromImage(image.scaled(
                kFormThumbSide, kFormThumbSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
        return label;
    }
    if (!pick.fileModel) return formIconLabel(pick.name, kFormThumbSide, parent);
    auto *image = new CachedImage(FileAPI::instance().getFileUrl(pick.fileModel->fileID, QStringLiteral("256")), {},
                                  kFormServerImageSide, BoxFit::Cover, parent);
    image->setObjectName(QStringLiteral("kxFormServerPhoto"));
    image->setMinimumSize(kFormServerImageSide, kFormServerImageSide);
    image->setMaximumWidth(FormFilePreview::kMaxWidth);
    return image;
}

} // namespace

// --- previews ---

QString FormFilePreview::assetOf(const QString &fileName)
{
    // Only the part after the last dot counts: "archive.tar.gz" gives "gz", while "README" and
    // "notes." give nothing and return early.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ending = dot < 0 ? QString() : fileName.mid(dot).remove(QLatin1Char('.'));
    if (ending.isEmpty()) return {};
    // The lookup takes a file name, so the ending is put on a dummy one. Its generic answer
    // becomes an empty string, which tells formIconLabel to draw the glyph.
    const QString asset = FileIcons::assetOf(QStringLiteral("x.") + ending);
    if (asset == QLatin1String(FileIcons::kGenericAsset)) return {};
    return asset;
}

FormFilePreview::FormFilePreview(const FormValue &value, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxFormPreview"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setMaximumWidth(kMaxWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall);
    layout->setSpacing(SizeConfig::gapTiny);
    const auto addLine = [&](QWidget *icon, const QString &text) {
        auto *row = new QHBoxLayout;
        row->setSpacing(SizeConfig::gapSmall);
        if (icon) row->addWidget(icon);
        auto *label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        layout->addLayout(row);
        m_lines << text;
    };
    // Picks have an icon and a size to show; entries of a JSON array are bare text. Any other
    // value leaves both the preview and lines() empty.
    if (const QList<FilePickInfo> *picks = value.picks()) {
        for (const FilePickInfo &pick : *picks)
            addLine(formIconLabel(pick.name, SizeConfig::icon, this),
                    pick.name + QStringLiteral(" (") + FileHelper::fileSize(pick.size) + QLatin1Char(')'));
    } else if (value.json().is_array()) {
        for (const Json &entry : value.json()) addLine(nullptr, json::asText(entry));
    }
}

FormPhotoPreview::FormPhotoPreview(const FormValue &value, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxFormPreview"));
    setAttribute(Qt::WA_StyledBackground);
    setMaximumWidth(FormFilePreview::kMaxWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall);
    m_grid = new StaggeredGridView(this);
    QList<QWidget *> cells;
    if (const QList<FilePickInfo> *picks = value.picks())
        for (const FilePickInfo &pick : *picks) cells.append(formPhotoCell(pick, m_grid));
    m_grid->setItems(cells);
    layout->addWidget(m_grid);
}

void FormPhotoPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The mosaic's height follows its width; the layouts above it ask only once.
    const int height = m_grid->heightForWidth(m_grid->width());
    // A new minimum height can trigger another resize, and the comparison stops that cycle once
    // the height fits the width. Heights of zero or less are skipped, as Qt uses -1 for "no
    // preferred height".
    if (height > 0 && m_grid->minimumHeight() != height) m_grid->setMinimumHeight(height);
}

// --- file field ---

FormFilePickerField::FormFilePickerField(FormItemPtr item, QWidget *parent)
    : FormChipField(std::move(item), FormFieldKind::File, kFormPhotoIcon, QStringLiteral("Upload files"), parent)
{
    // An item may already hold an answer. A virtual call made in the base constructor would not
    // reach this override, so the first preview is made here.
    refresh();
}

QCoro::Task<> FormFilePickerField::pick()
{
    // The field can be destroyed while the picker is open, so members may be touched after the
    // await only once self has been checked.
    QPointer<FormFilePickerField> self(this);
    // Named, not temporaries of the awaited call: the compiler here
    // destroys such temporaries twice across the suspension.
    auto problems = std::make_shared<QStringList>();
    FilePickers::OnException onProblem = [problems](const QString &message) { problems->append(message); };
    FilePickers pickers;
    const std::optional<QList<FilePickInfo>> picks = co_await pickers.pickFiles(onProblem);
    if (!self) co_return;
    // A selection over the limits is refused aloud; the earlier answer stays
    // and nothing is submitted.
    if (!problems->isEmpty()) {
        AlertHelper::showError(KxLocalization::trans(this, problems->first()));
        co_return;
    }
    // No result and an empty list are treated alike: both replace the earlier answer with an empty
    // Json, and answered() still runs.
    if (!picks || picks->isEmpty())
        item()->formValue = Json();
    else
        item()->formValue = *picks;
    answered();
}

void FormFilePickerField::refresh()
{
    const QString text = item()->formValue.text();
    // The same text keeps the present preview. On a new field m_previewOf is empty, so an
    // unanswered item with empty text stops here.
    if (text == m_previewOf) return;
    m_previewOf = text;
    clearUnder();
    // Reset at once, so preview() does not depend on when the old widget is actually destroyed.
    m_preview = nullptr;
    if (!item()->formValue.isList()) return;
    m_preview = new FormFilePreview(item()->formValue, this);
    under()->addWidget(m_preview);
}

// --- photo field ---

FormPhotoPickerField::FormPhotoPickerField(FormItemPtr item, QWidget *parent)
    : FormChipField(std::move(item), FormFieldKind::Photo, kFormPhotoIcon, QStringLiteral("Upload photo"), parent)
{
    refresh();
}

QCoro::Task<> FormPhotoPickerField::pick()
{
    QPointer<FormPhotoPickerField> self(this);
    FilePickers pickers;
    const std::optional<QList<FilePickInfo>> picks = co_await pickers.pickMultiImage(this);
    if (!self) co_return;
    if (!picks || picks->isEmpty())
        item()->formValue = Json();
    else
        item()->formValue = *picks;
    answered(); // never submits: the rule of its kind
}

void FormPhotoPickerField::refresh()
{
    const QString text = item()->formValue.text();
    if (text == m_previewOf) return;
    m_previewOf = text;
    clearUnder();
    m_preview = nullptr;
    // FormPhotoPreview draws picks only; a JSON list would show as an empty frame.
    if (!item()->formValue.isPicks()) return;
    m_preview = new FormPhotoPreview(item()->formValue, this);
    under()->addWidget(m_preview);
}

} // namespace kx
