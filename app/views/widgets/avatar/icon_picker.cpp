/*
 * Lets the user edit an icon avatar's glyph, glyph colour and background colour through a chain of
 * dialogs. The editor paints its preview and two swatches straight from a shared record, so a
 * choice is shown by writing the record and repainting. A mouse release on one of those discs
 * starts a coroutine that opens a search or colour dialog, waits for its result and writes it into
 * the record if the editor still exists. The dialogs return their results as a QVariant, where an
 * invalid one means nothing was chosen. Edits reach the record at once, so leaving by the back
 * button does not undo them.
 */
#include "spawn.h"
#include "views/widgets/avatar/icon_picker.h"

#include "config/app_theme.h"
#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "root_zone.h"
#include "views/widgets/avatar/icon_names.h"

#include <QColorDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace kx {
namespace {

constexpr int kPreviewSide = 200;
constexpr int kPreviewGlyph = 160;
constexpr int kSwatchSide = 32;
constexpr int kGridGlyph = 32;
constexpr int kGridCell = 56;
constexpr int kBarIcon = 24;
constexpr int kChooserWidth = 300;
constexpr int kSearchMaxLength = 64;
const QColor kFaintRim(0, 0, 0, 40);

// Roles from Qt::UserRole upwards are left to applications, so this one cannot collide with a role
// the view asks for by itself.
enum { CodePointRole = Qt::UserRole + 1 };

QToolButton *barButton(QWidget *parent, const IconData &icon, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    setThemedIcon(b, icon, kBarIcon);
    b->setIconSize(QSize(kBarIcon, kBarIcon));
    return b;
}

QLabel *title(QWidget *parent, const QString &text, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // Plain text keeps a translation that contains markup characters from being read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    // font() hands out a copy, so the bold version has to be set back on the label.
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A disc with a glyph: the preview and the two colour buttons.
class Disc : public QWidget {
public:
    using Paint = std::function<void(QPainter &, const QRectF &)>;
    // The size is fixed, so a layout cannot stretch the disc into an oval. The paint function runs
    // at each repaint; it should look its colours up then rather than hold copies from the time of
    // construction.
    Disc(int side, Paint paint, const char *name, QWidget *parent)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
        setObjectName(QString::fromLatin1(name));
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of one pixel leaves room for the rim's pen and its antialiased edge, which the
        // widget's border would cut off. The 200 pixel preview thus paints into a square of 198
        // starting at (1, 1).
        m_paint(p, QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    Paint m_paint;
};

} // namespace

// --- glyph search ----------------------------------------------------------

// The found names; glyphs are drawn only for the rows the view asks for.
class IconSearchPanel::Model : public QAbstractListModel {
public:
    Model(QColor colour, QObject *parent)
        : QAbstractListModel(parent)
        , m_colour(std::move(colour))
    {}
    // Swaps the whole result of a search at once. The reset tells the view to drop its old indexes
    // and selection, which would point at rows of the previous list.
    void setNames(QList<IconName> names)
    {
        beginResetModel();
        m_names = std::move(names);
        endResetModel();
    }
    const QList<IconName> &names() const { return m_names; }
    // A flat list: a valid parent is one of the rows, and rows have no children.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_names.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_names.size()) return {};
        const IconName &n = m_names.at(index.row());
        switch (role) {
        case Qt::DecorationRole: return IconFont::pixmap({n.codePoint, IconFamily::Material}, kGridGlyph, m_colour);
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole: return n.name;
        // Stored as uint, a type QVariant holds natively and the same one that pickRow() closes
        // the dialog with.
        case CodePointRole: return uint(n.codePoint);
        default: return {};
        }
    }

private:
    QColor m_colour;
    QList<IconName> m_names;
};

IconSearchPanel::IconSearchPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxIconSearch"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(title(this, KxLocalization::trans(this, QStringLiteral("Pick an icon")), "kxIconSearchTitle"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("kxIconSearchField"));
    m_search->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Search")));
    m_search->setMaxLength(kSearchMaxLength);
    column->addWidget(m_search);
    m_model = new Model(palette().color(QPalette::ButtonText), this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("kxIconSearchList"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setResizeMode(QListView::Adjust);
    // All cells have the same size, so the view may measure one item and lay out the long list
    // from that.
    m_list->setUniformItemSizes(true);
    m_list->setGridSize(QSize(kGridCell, kGridCell));
    m_list->setIconSize(QSize(kGridGlyph, kGridGlyph));
    // Static keeps the user from dragging glyphs about in icon mode.
    m_list->setMovement(QListView::Static);
    m_list->setModel(m_model);
    column->addWidget(m_list, 1);
    connect(m_search, &QLineEdit::textChanged, this, &IconSearchPanel::fill);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &i) { pickRow(i.row()); });
    // Activation adds the keyboard, such as Enter on the current cell, to the mouse click above.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &i) { pickRow(i.row()); });
    // textChanged fires only on an edit, so the first list has to be loaded by hand, with an empty
    // query.
    fill({});
}

void IconSearchPanel::fill(const QString &query) { m_model->setNames(IconNames::search(IconNames::material(), query)); }

QList<char32_t> IconSearchPanel::shown() const
{
    QList<char32_t> list;
    for (const IconName &n : m_model->names()) list.append(n.codePoint);
    return list;
}

// The row counts within the names found by the latest search, not within the whole font. A row
// outside them is ignored and the dialog stays open.
void IconSearchPanel::pickRow(int row)
{
    if (row < 0 || row >= m_model->names().size()) return;
    closeDialog(this, uint(m_model->names().at(row).codePoint));
}

QCoro::Task<std::optional<char32_t>> IconSearchPanel::pick(QWidget *context)
{
    // Waits until the dialog closes. A picked glyph arrives as an unsigned number, so 0xe5cc
    // travels as 58828 and is turned back into a char32_t below; a dialog closed without a pick
    // gives an invalid variant and so nullopt.
    DialogOptions o;
    o.routeName = QStringLiteral("icon_search");
    o.fullWidth = true;
    const QVariant v = co_await showDialog(context, new IconSearchPanel, o);
    if (!v.isValid()) co_return std::nullopt;
    co_return char32_t(v.toUInt());
}

// --- colour ----------------------------------------------------------------

ColorPickerPanel::ColorPickerPanel(const QColor &start, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxColorPicker"));
    auto *column = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *close = barButton(this, Icons::close, "kxColorClose");
    // Closes without a value, the case that pick() answers with nullopt.
    connect(close, &QToolButton::clicked, this, [this] { closeDialog(this); });
    head->addWidget(close);
    head->addWidget(title(this, KxLocalization::trans(this, QStringLiteral("choose_color_label")), "kxColorTitle"), 1);
    auto *check = barButton(this, Icons::check, "kxColorCheck");
    connect(check, &QToolButton::clicked, this, &ColorPickerPanel::confirm);
    head->addWidget(check);
    column->addLayout(head);
    m_chooser = new QColorDialog(this);
    // A QColorDialog is a window of its own even when it has a parent. The plain widget flag makes
    // it an ordinary child that the column can place.
    m_chooser->setWindowFlags(Qt::Widget);
    // The dialog's own buttons are left out because the check and close buttons above do their
    // work, and the native dialog is refused because it could not be embedded here.
    m_chooser->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    m_chooser->setCurrentColor(start);
    m_chooser->setMinimumWidth(kChooserWidth);
    column->addWidget(m_chooser);
}

// The colour is read from the chooser only at this point, so trying out colours before the check
// commits nothing.
void ColorPickerPanel::confirm() { closeDialog(this, IconDataKavo::argbText(m_chooser->currentColor())); }

QCoro::Task<std::optional<QString>> ColorPickerPanel::pick(QWidget *context, const QColor &start)
{
    DialogOptions o;
    o.routeName = QStringLiteral("color_picker");
    o.barrierDismissible = false;
    const QVariant v = co_await showDialog(context, new ColorPickerPanel(start), o);
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toString();
}

// --- the editor ------------------------------------------------------------

IconPicker::IconPicker(std::shared_ptr<IconDataKavo> record, QWidget *parent)
    : QWidget(parent)
    , m_record(record ? std::move(record) : std::make_shared<IconDataKavo>(IconDataKavo::empty()))
{
    // From here on m_record is not null, since a null argument was replaced by an empty record.
    // The paint functions and the choosers rely on this and use it without a test.
    setObjectName(QStringLiteral("kxIconPicker"));
    auto *column = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *back = barButton(this, Icons::arrow_back, "kxIconPickerBack");
    connect(back, &QToolButton::clicked, this, [this] { closeDialog(this); });
    bar->addWidget(back);
    bar->addWidget(title(this, KxLocalization::trans(this, QStringLiteral("Pick an icon")), "kxIconPickerTitle"), 1);
    auto *check = barButton(this, Icons::check, "kxIconPickerCheck");
    connect(check, &QToolButton::clicked, this, &IconPicker::confirm);
    bar->addWidget(check);
    column->addLayout(bar);

    // A function rather than a colour, so that each repaint sees the record and the palette as
    // they are then.
    const auto iconPen = [this] { return m_record->iconColor().value_or(palette().color(QPalette::ButtonText)); };
    m_preview = new Disc(
        kPreviewSide,
        [this, iconPen](QPainter &p, const QRectF &r) {
            p.setPen(QPen(kFaintRim, 1));
            // Without a background colour the disc stays unfilled and just its rim shows.
            p.setBrush(m_record->iconBgColor() ? QBrush(*m_record->iconBgColor()) : QBrush(Qt::NoBrush));
            p.drawEllipse(r);
            if (!m_record->hasIcon()) return;
            p.setFont(IconFont::font(IconFamily::Material, kPreviewGlyph));
            p.setPen(iconPen());
            p.drawText(r, Qt::AlignCenter, IconFont::text({char32_t(m_record->codePoint), IconFamily::Material}));
        },
        "kxIconPickerPreview", this);
    // Disc has no click signal; its mouse events reach the editor through this filter.
    m_preview->installEventFilter(this);
    column->addWidget(m_preview, 0, Qt::AlignHCenter);

    // Takes the colour as a function for the same reason as the preview: after an edit, a repaint
    // is enough to show the new value.
    auto swatch = [this](std::function<QColor()> colour, const char *name) {
        auto *d = new Disc(
            kSwatchSide,
            [colour](QPainter &p, const QRectF &r) {
                p.setPen(QPen(kFaintRim, 1));
                p.setBrush(colour());
                p.drawEllipse(r);
            },
            name, this);
        d->installEventFilter(this);
        return d;
    };
    auto *row = new QHBoxLayout;
    // With no colour stored, the swatch shows black, which is also the colour that
    // chooseIconColor() starts from.
    m_iconSwatch = swatch([this] { return m_record->iconColor().value_or(Qt::black); }, "kxIconColorButton");
    row->addWidget(m_iconSwatch);
    row->addWidget(new QLabel(KxLocalization::trans(this, QStringLiteral("Icon color")), this));
    row->addStretch(1);
    m_backgroundSwatch =
        swatch([this] { return m_record->iconBgColor().value_or(Qt::white); }, "kxBackgroundColorButton");
    row->addWidget(m_backgroundSwatch);
    row->addWidget(new QLabel(KxLocalization::trans(this, QStringLiteral("Background color")), this));
    column->addLayout(row);
    column->addStretch(1);
}

// Tells the discs apart by pointer and opens the matching chooser. The base class then gets the
// event and does not swallow it, so the disc still receives its release.
bool IconPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_preview)
            chooseGlyph();
        else if (watched == m_iconSwatch)
            chooseIconColor();
        else if (watched == m_backgroundSwatch)
            chooseBackgroundColor();
    }
    return QWidget::eventFilter(watched, event);
}

// Repaints all three discs whichever value changed, since a colour shows both in the preview and
// in its swatch.
void IconPicker::refresh()
{
    m_preview->update();
    m_iconSwatch->update();
    m_backgroundSwatch->update();
}

// The value is just the flag that show() waits for; the edits are already in the shared record.
void IconPicker::confirm() { closeDialog(this, true); }

void IconPicker::chooseGlyph()
{
    // The guarded pointer is passed as a parameter because parameters are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension. After the wait it is null if the editor was destroyed meanwhile, so it is tested
    // before the result is used.
    kx::spawn([](QPointer<IconPicker> self) -> QCoro::Task<> {
        const auto cp = co_await IconSearchPanel::pick(self);
        if (!self || !cp) co_return;
        self->m_record->codePoint = qint64(*cp);
        self->refresh();
    }(this));
}

void IconPicker::chooseIconColor()
{
    kx::spawn([](QPointer<IconPicker> self) -> QCoro::Task<> {
        // The temporary start colour lives until this whole co_await expression is done, which
        // covers the reference that pick() takes.
        const auto text = co_await ColorPickerPanel::pick(self, self->m_record->iconColor().value_or(Qt::black));
        if (!self || !text) co_return;
        self->m_record->color = *text;
        self->refresh();
    }(this));
}

void IconPicker::chooseBackgroundColor()
{
    kx::spawn([](QPointer<IconPicker> self) -> QCoro::Task<> {
        const auto text = co_await ColorPickerPanel::pick(self, self->m_record->iconBgColor().value_or(Qt::white));
        if (!self || !text) co_return;
        self->m_record->backgroundColor = *text;
        self->refresh();
    }(this));
}

QCoro::Task<std::shared_ptr<IconDataKavo>> IconPicker::show(QWidget *context, std::shared_ptr<IconDataKavo> record)
{
    auto *picker = new IconPicker(std::move(record));
    // Takes a share of the record before waiting, because the picker may be gone once its dialog
    // has closed. For a null argument this is the fresh record made by the constructor.
    const auto edited = picker->record();
    DialogOptions o;
    o.routeName = QStringLiteral("icon_picker");
    o.barrierDismissible = false;
    const QVariant v = co_await showDialog(context, picker, o);
    // Only a true result, as sent by confirm(), returns the record. The back button sends no
    // value, which counts as false and gives null.
    co_return optionalBool(v).value_or(false) ? edited : nullptr;
}

} // namespace kx
