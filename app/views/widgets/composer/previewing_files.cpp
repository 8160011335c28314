#include "views/widgets/composer/previewing_files.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/file_helper.h"
#include "platform/icon_font.h"
#include "providers/api/file_api.h"
#include "spawn.h"
#include "views/widgets/others/cached_image.h"
#include "views/widgets/pickers/file_pickers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {
// `text` wrapped at `width`, cut with an ellipsis after `lines` lines.
QString elideLines(const QString &text, const QFont &font, int width, int lines)
{
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString out;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        const bool last = i == lines - 1 && line.textStart() + line.textLength() < text.size();
        out += last ? fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, width) : part;
        if (!last && i < lines - 1 && line.textStart() + line.textLength() < text.size()) out += QLatin1Char('\n');
    }
    layout.endLayout();
    return out.trimmed();
}
} // namespace

PreviewingFiles::PreviewingFiles(std::vector<FilePickInfo> files, ChatInputType inputType, QWidget *parent)
    : QWidget(parent)
    , m_files(std::move(files))
    , m_inputType(inputType)
    , m_scroll(new QScrollArea(this))
    , m_row(new QWidget(m_scroll))
    , m_layout(new QHBoxLayout(m_row))
{
    setObjectName(QStringLiteral("kxPreviewingFiles"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_scroll->setObjectName(QStringLiteral("kxPreviewScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setObjectName(QStringLiteral("kxPreviewRow"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_scroll->setWidget(m_row);
    v->addWidget(m_scroll);
    rebuild();
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, [this] {
        if (m_add) m_add->setIcon(IconFont::icon(Icons::add, AppTheme::current().iconColor, SizeConfig::iconLarge));
    });
}

QList<QWidget *> PreviewingFiles::tiles() const
{
    QList<QWidget *> out;
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget *w = m_layout->itemAt(i)->widget();
        if (w && w != m_add) out << w;
    }
    return out;
}

QToolButton *PreviewingFiles::removeButton(int index) const
{
    const auto list = tiles();
    if (index < 0 || index >= list.size()) return nullptr;
    return list.at(index)->findChild<QToolButton *>(QStringLiteral("kxPreviewRemove"));
}

void PreviewingFiles::removeAt(int index)
{
    if (index < 0 || index >= int(m_files.size())) return;
    m_files.erase(m_files.begin() + index);
    rebuild();
    Q_EMIT changed();
}

void PreviewingFiles::rebuild()
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    m_add = nullptr;
    for (int i = 0; i < int(m_files.size()); ++i) m_layout->addWidget(buildItem(i));
    if (int(m_files.size()) < kMaxItems) {
        m_add = new QToolButton(m_row);
        m_add->setObjectName(QStringLiteral("kxPreviewAdd"));
        m_add->setFixedSize(kTile, kTile);
        m_add->setIcon(IconFont::icon(Icons::add, AppTheme::current().iconColor, SizeConfig::iconLarge));
        m_add->setIconSize(QSize(SizeConfig::iconLarge, SizeConfig::iconLarge));
        m_add->setToolTip(QStringLiteral("+"));
        connect(m_add, &QToolButton::clicked, this, [this] { spawn(this, pickMore()); });
        m_layout->addWidget(m_add);
    }
    m_layout->addStretch(1);
    const int margin = SizeConfig::gapTiny;
    m_layout->setContentsMargins(margin, margin, margin, margin);
    m_layout->setSpacing(2 * margin);
}

QWidget *PreviewingFiles::buildItem(int index)
{
    const FilePickInfo &item = m_files.at(size_t(index));
    auto *tile = new QFrame(m_row);
    tile->setObjectName(QStringLiteral("kxPreviewTile"));
    tile->setFixedSize(kTile, kTile);
    auto *v = new QVBoxLayout(tile);
    v->setContentsMargins(SizeConfig::gapTiny, SizeConfig::gapTiny, SizeConfig::gapTiny, SizeConfig::gapTiny);
    if (item.isPhoto()) {
        tile->setProperty("kxKind", QStringLiteral("photo"));
        const QString address = item.path.isEmpty() && item.fileModel
                                    ? FileAPI::instance().getFileUrl(item.fileModel->fileID, QStringLiteral("small"))
                                    : QString();
        auto *image = new CachedImage(address, item.path, std::nullopt, BoxFit::Cover, tile);
        image->setObjectName(QStringLiteral("kxPreviewImage"));
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(image);
        if (!item.path.isEmpty()) {
            image->setTappable(true);
            const QString path = item.path;
            connect(image, &CachedImage::tapped, this,
                    [path] { spawn([](QString p) -> QCoro::Task<> { co_await FileHelper::openFile(p); }(path)); });
        }
    } else {
        tile->setProperty("kxKind", QStringLiteral("file"));
        v->setContentsMargins(SizeConfig::gapTiny, SizeConfig::iconSmall + 2, SizeConfig::gapTiny, SizeConfig::gapTiny);
        auto *name = new QLabel(tile);
        name->setObjectName(QStringLiteral("kxPreviewName"));
        name->setTextFormat(Qt::PlainText);
        name->setAlignment(Qt::AlignCenter);
        name->setWordWrap(false); // broken into lines below
        const QString full = FileHelper::getFileName(item);
        QFont font = name->font(); // as the style sheet sets it
        font.setPixelSize(SizeConfig::fontCaption);
        name->setText(elideLines(full, font, kTile - 2 * SizeConfig::gapSmall, 3));
        name->setToolTip(full);
        v->addWidget(name, 1);
        const qint64 bytes = item.file && item.file->exists() ? item.file->size() : 0;
        auto *size = new QLabel(FileHelper::fileSize(bytes), tile);
        size->setObjectName(QStringLiteral("kxPreviewSize"));
        size->setAlignment(Qt::AlignCenter);
        v->addWidget(size);
    }
    auto *remove = new QToolButton(tile);
    remove->setObjectName(QStringLiteral("kxPreviewRemove"));
    remove->setIcon(IconFont::icon(Icons::close, Qt::white, SizeConfig::iconSmall - SizeConfig::gapTiny));
    remove->setFixedSize(SizeConfig::iconSmall, SizeConfig::iconSmall);
    remove->move(kTile - SizeConfig::iconSmall - 2, 2);
    remove->raise();
    connect(remove, &QToolButton::clicked, this, [this, tile] {
        const int at = tiles().indexOf(tile);
        removeAt(at);
    });
    return tile;
}

// The pickers of the add tile report nothing: a refused pick adds nothing.
QCoro::Task<> PreviewingFiles::pickMore()
{
    if (m_picking) co_return;
    QPointer<PreviewingFiles> self(this);
    m_picking = true;
    std::optional<QList<FilePickInfo>> picked;
    if (m_inputType == ChatInputType::Photos)
        picked = co_await FilePickers().pickMultiImage(this);
    else
        picked = co_await FilePickers().pickFiles();
    if (!self) co_return;
    m_picking = false;
    if (!picked || picked->isEmpty()) co_return;
    for (const FilePickInfo &p : *picked) m_files.push_back(p);
    rebuild();
    Q_EMIT changed();
}

} // namespace kx
