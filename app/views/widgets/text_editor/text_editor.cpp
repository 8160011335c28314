/*
 * Lets the user edit a tile title's text, style, alignment and placement under a live preview.
 * TextEditor holds the one value being edited and Preview paints straight from it. TextStyleEditor
 * keeps its own copies of style, alignment and placement, builds the panel of the chosen tool and
 * turns the panel's signals into its own. TextEditor writes each of those signals into its value
 * and repaints the preview. Confirming only emits the value, so closing after it is left to the
 * receiver. Icons are made in a fixed colour, which is why the theme signal has to make them
 * again.
 */
#include "views/widgets/text_editor/text_editor.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTextOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr int kToolIcon = 24;
constexpr int kSmallTitle = 15;
constexpr int kLargeTitle = 25;
constexpr int kToolbarRadius = 20;
constexpr int kNoBackgroundHeight = 40;
constexpr int kPanelTop = 20;

// The colour is fixed when the icon is made, so callers run this again after a change of state or
// theme. The state is also kept as a dynamic property, readable without comparing icons.
void setGlyph(QToolButton *b, const IconData &icon, bool active)
{
    b->setIcon(IconFont::icon(icon, active ? AppTheme::current().iconColor : AppTheme::placeholderGrey, kToolIcon));
    b->setProperty("active", active);
}

// The name is copied into a QString, so the caller's buffer need not outlive the call. The button
// belongs to its parent.
QToolButton *makeToolButton(const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(kToolIcon, kToolIcon));
    return b;
}

// The title over the tile's stand-in: its text in its style and alignment,
// on its background, at its placement.
class Preview : public QWidget {
public:
    explicit Preview(const TextEditorValue &value, QWidget *parent)
        : QWidget(parent)
        , m_value(value)
    {
        setObjectName(QStringLiteral("kxTextPreview"));
        setFixedHeight(TextEditor::kPreviewHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), SizeConfig::gapSmall, SizeConfig::gapSmall);
        p.fillPath(box, QColor(0xEE, 0xEE, 0xEE));
        // From here on all drawing is cut to the rounded box, so a long text or its background
        // cannot run over the corners.
        p.setClipPath(box);
        const TextStyle &s = m_value.style;
        QFont f = font();
        // Pixel sizes are whole numbers, so a size of 12.76 is drawn at 13. A style without a size
        // uses the default one.
        f.setPixelSize(int(std::lround(s.fontSize.value_or(TextStyleRules::kDefaultSize))));
        // Only a weight of exactly 700 is drawn bold, the same test that lights the Bold button in
        // markButtons().
        f.setWeight(s.weight.value_or(400) == 700 ? QFont::Bold : QFont::Normal);
        f.setItalic(s.italic.value_or(false));
        p.setFont(f);
        const QRect area =
            rect().adjusted(SizeConfig::gapSmall, SizeConfig::gapSmall, -SizeConfig::gapSmall, -SizeConfig::gapSmall);
        // Only the horizontal flags go into the option: they align the lines within the text's own
        // rectangle. Where that rectangle stands in the box is worked out from the placement
        // below.
        QTextOption option(m_value.textAlign & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WordWrap);
        // Measures the wrapped text without drawing it. An empty text is measured as one space,
        // which keeps the rectangle a line high.
        QRectF textRect =
            p.boundingRect(QRectF(area), m_value.text.isEmpty() ? QStringLiteral(" ") : m_value.text, option);
        textRect.setWidth(std::min<qreal>(textRect.width(), area.width()));
        // Stand at the placement inside the box.
        const Qt::Alignment place = m_value.placement;
        // Starts at bottom left and lets each flag override one coordinate. With an area from y =
        // 8 to 71 and a text 20 high, y is 51 by default, 8 for the top and 39 - 10 = 29 for the
        // centre. A text taller than the area starts above it when placed at the bottom, so its
        // first lines are the ones cut off.
        qreal x = area.left(), y = area.bottom() - textRect.height();
        if (place & Qt::AlignHCenter) x = area.center().x() - textRect.width() / 2;
        if (place & Qt::AlignRight) x = area.right() - textRect.width();
        if (place & Qt::AlignTop) y = area.top();
        if (place & Qt::AlignVCenter) y = area.center().y() - textRect.height() / 2;
        textRect.moveTo(x, y);
        // Fills the text's rectangle only, not the whole box, and comes before drawText so that it
        // lies under the letters.
        p.fillRect(textRect, m_value.background);
        p.setPen(s.color.value_or(QColor(Qt::white)));
        p.drawText(textRect, m_value.text, option);
    }

private:
    // A reference to the editor's own value, so the preview needs no setter: whoever changes the
    // value calls update(). The value has to outlive this widget's painting.
    const TextEditorValue &m_value;
};

// One colour of the palette.
class Swatch : public QWidget {
    Q_OBJECT
public:
    Swatch(const QColor &colour, QWidget *parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        setCursor(Qt::PointingHandCursor);
    }
Q_SIGNALS:
    // A signal declared in a .cpp file needs the moc include at the end of this file.
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Dragging off the swatch before letting go cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Q_EMIT tapped();
    }

private:
    QColor m_colour;
};

} // namespace

// The slider moves in whole steps, and TextStyleRules converts a size to a step on the way in and
// back to a size on the way out.
FontSizeTool::FontSizeTool(double size, QWidget *parent)
    : QWidget(parent)
    , m_slider(new QSlider(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("kxFontSizeTool"));
    auto *row = new QHBoxLayout(this);
    row->addWidget(new IconView(Icons::title, kSmallTitle, QColor(), this));
    m_slider->setObjectName(QStringLiteral("kxFontSizeSlider"));
    // The range has to be set before the value, because a slider clamps its value to the range in
    // force, 0 to 99 by default.
    m_slider->setRange(0, TextStyleRules::kSizeSteps);
    m_slider->setValue(TextStyleRules::stepOfSize(size));
    row->addWidget(m_slider, 1);
    row->addWidget(new IconView(Icons::title, kLargeTitle, QColor(), this));
    // Connected after setValue, so opening the tool reports nothing. Otherwise a size lying
    // between two steps would be changed just by showing the panel.
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int step) { Q_EMIT sizeChanged(TextStyleRules::sizeOfStep(step)); });
}

FontColorTool::FontColorTool(bool background, int windowWidth, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(background ? QStringLiteral("kxBackgroundColorTool") : QStringLiteral("kxFontColorTool"));
    // Five swatches take 5 / 5.6 of the window, about 89 %, up to the cap. A window 360 wide gives
    // 64 per swatch and a row of 320; from 392 on the swatch stays at 70.
    const int swatch = std::min<int>(kMaxSwatch, int(windowWidth / 5.6));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, kPanelTop, 0, 0);
    column->setSpacing(0);
    if (background) {
        auto *none = new QPushButton(KxLocalization::trans(this, QStringLiteral("No background")), this);
        none->setObjectName(QStringLiteral("kxNoBackground"));
        none->setProperty("kxStyle", QStringLiteral("outlined"));
        // As wide as the five swatches of a row, so its edges line up with the grid.
        none->setFixedSize(5 * swatch, kNoBackgroundHeight);
        // No background is reported as the transparent colour through the same signal, so
        // receivers need no separate case for it.
        connect(none, &QPushButton::clicked, this, [this] { Q_EMIT colorPicked(QColor(Qt::transparent)); });
        column->addWidget(none, 0, Qt::AlignHCenter);
    }
    // The grid reads indexes 0 to 19, so the palette must hold at least 20 colours; at() does not
    // tolerate an index past the end.
    const QList<QColor> &colours = TextStyleRules::palette();
    for (int r = 0; r < 4; ++r) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->addStretch(1);
        for (int c = 0; c < 5; ++c) {
            // Row by row: the fourth swatch of the third row is 2 * 5 + 3 = 13 and is named
            // kxSwatch13.
            const int i = r * 5 + c;
            const QColor colour = colours.at(i);
            auto *b = new Swatch(colour, this);
            b->setObjectName(QStringLiteral("kxSwatch%1").arg(i));
            b->setFixedSize(swatch, swatch / 2);
            // The colour is captured by value, since the loop variable is gone by the time of a
            // tap.
            connect(b, &Swatch::tapped, this, [this, colour] { Q_EMIT colorPicked(colour); });
            row->addWidget(b);
        }
        row->addStretch(1);
        column->addLayout(row);
    }
}

// Keeps the alignment and a position index from 0 (top) to 2 (bottom). The placement is not stored
// but derived from both by placement(), so the two rows of buttons cannot disagree about it.
TextAlignmentTool::TextAlignmentTool(Qt::Alignment textAlign, Qt::Alignment placement, QWidget *parent)
    : QWidget(parent)
    , m_textAlign(textAlign)
    , m_position(TextStyleRules::positionOf(placement))
{
    setObjectName(QStringLiteral("kxTextAlignmentTool"));
    auto *column = new QVBoxLayout(this);
    auto *aligns = new QHBoxLayout;
    aligns->addStretch(1);
    const std::array<std::pair<Qt::Alignment, const char *>, 4> alignNames{{{Qt::AlignLeft, "kxAlignLeft"},
                                                                            {Qt::AlignHCenter, "kxAlignCenter"},
                                                                            {Qt::AlignRight, "kxAlignRight"},
                                                                            {Qt::AlignJustify, "kxAlignJustify"}}};
    for (int i = 0; i < 4; ++i) {
        const Qt::Alignment a = alignNames[i].first;
        auto *b = makeToolButton(alignNames[i].second, this);
        // The press changes the state and the marks, and the release handler below then reads the
        // state it left. The buttons are not checkable: mark() alone decides which one looks
        // active.
        connect(b, &QToolButton::pressed, this, [this, a] {
            m_textAlign = a;
            mark();
        });
        // The placement is derived from the alignment too, so a new alignment has to report both.
        // The alignment goes first, so a receiver already has it when the placement arrives.
        connect(b, &QToolButton::released, this, [this] {
            Q_EMIT textAlignChanged(m_textAlign);
            Q_EMIT placementChanged(this->placement());
        });
        m_aligns[i] = b;
        aligns->addWidget(b);
    }
    aligns->addStretch(1);
    column->addLayout(aligns);
    auto *positions = new QHBoxLayout;
    positions->addStretch(1);
    const char *posNames[] = {"kxPosTop", "kxPosCenter", "kxPosBottom"};
    for (int i = 0; i < 3; ++i) {
        auto *b = makeToolButton(posNames[i], this);
        connect(b, &QToolButton::pressed, this, [this, i] {
            m_position = i;
            mark();
        });
        // A position leaves the text alignment as it is, so only the placement is reported.
        connect(b, &QToolButton::released, this, [this] { Q_EMIT placementChanged(this->placement()); });
        m_positions[i] = b;
        positions->addWidget(b);
    }
    positions->addStretch(1);
    column->addLayout(positions);
    // Has to follow both loops, because mark() uses all seven buttons.
    mark();
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, &TextAlignmentTool::mark);
}

// Redraws both rows from the current state. The icon and flag arrays follow the order in which the
// constructor made the buttons, so a change of order has to be made in both places.
void TextAlignmentTool::mark()
{
    const IconData alignIcons[] = {Icons::format_align_left, Icons::format_align_center, Icons::format_align_right,
                                   Icons::format_align_justify};
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    // The flags are single bits, so at most one button lights up for a value holding one
    // horizontal flag, and none when it holds none of the four.
    for (int i = 0; i < 4; ++i) setGlyph(m_aligns[i], alignIcons[i], (m_textAlign & aligns[i]) == aligns[i]);
    const IconData posIcons[] = {Icons::vertical_align_top, Icons::vertical_align_center, Icons::vertical_align_bottom};
    for (int i = 0; i < 3; ++i) setGlyph(m_positions[i], posIcons[i], m_position == i);
}

// The style, alignment and placement are copied because a panel lives only until the next one
// opens: its successor is built from these copies. The background is not among them and is only
// passed on.
TextStyleEditor::TextStyleEditor(const TextStyle &style, Qt::Alignment textAlign, Qt::Alignment placement,
                                 QWidget *parent)
    : QWidget(parent)
    , m_style(style)
    , m_textAlign(textAlign)
    , m_placement(placement)
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("kxTextStyleEditor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *barRow = new QHBoxLayout;
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("kxToolBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto *buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(kToolbarRadius / 2, 0, kToolbarRadius / 2, 0);
    for (int i = 0; i < 6; ++i) {
        // The temporary string behind qPrintable lasts until the end of this statement, which is
        // enough because makeToolButton copies the name.
        auto *b = makeToolButton(qPrintable(QStringLiteral("kxTool%1").arg(i)), bar);
        connect(b, &QToolButton::clicked, this, [this, i] { changeToolIndex(i); });
        m_buttons[i] = b;
        buttons->addStretch(1);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    // Inset by 5 % of the width on each side.
    barRow->addStretch(1);
    barRow->addWidget(bar, 18);
    barRow->addStretch(1);
    column->addLayout(barRow);
    m_scroll->setObjectName(QStringLiteral("kxToolPanel"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    column->addWidget(m_scroll, 1);
    // Opens the first panel. It has to come after the button loop and the scroll area's setup, as
    // it marks all six buttons and fills the scroll area.
    changeToolIndex(TextColor);
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, &TextStyleEditor::markButtons);
}

// Two kinds of state share the bar: Bold and Italic show what the style holds, while the other
// four show whose panel is open. Bold and Text colour can therefore be lit together.
void TextStyleEditor::markButtons()
{
    setGlyph(m_buttons[Size], Icons::format_size, m_tool == Size);
    setGlyph(m_buttons[Bold], Icons::format_bold, m_style.weight.value_or(400) == 700);
    setGlyph(m_buttons[Italic], Icons::format_italic, m_style.italic.value_or(false));
    setGlyph(m_buttons[TextColor], Icons::palette, m_tool == TextColor);
    setGlyph(m_buttons[Background], Icons::format_color_fill, m_tool == Background);
    setGlyph(m_buttons[Alignment], Icons::tune, m_tool == Alignment);
}

// Handles a press on any of the six buttons: Bold and Italic change the style, the others replace
// the panel.
void TextStyleEditor::changeToolIndex(int index)
{
    if (index == Bold || index == Italic) {
        // No panel: toggles at once.
        m_style = index == Bold ? TextStyleRules::toggleBold(m_style) : TextStyleRules::toggleItalic(m_style);
        markButtons();
        Q_EMIT styleChanged(m_style);
        return;
    }
    m_tool = index;
    QWidget *panel = nullptr;
    const int windowWidth = window() ? window()->width() : width();
    switch (index) {
    case Size: {
        // Made without a parent, like the other panels, because the scroll area takes ownership in
        // setWidget.
        auto *tool = new FontSizeTool(m_style.fontSize.value_or(TextStyleRules::kDefaultSize));
        connect(tool, &FontSizeTool::sizeChanged, this, &TextStyleEditor::onFontSizeChanged);
        panel = tool;
        break;
    }
    case TextColor: {
        auto *tool = new FontColorTool(false, windowWidth);
        connect(tool, &FontColorTool::colorPicked, this, &TextStyleEditor::onFontColorChanged);
        panel = tool;
        break;
    }
    case Background: {
        auto *tool = new FontColorTool(true, windowWidth);
        // Signal to signal: the colour passes straight through, as no copy of the background is
        // kept here.
        connect(tool, &FontColorTool::colorPicked, this, &TextStyleEditor::backgroundChanged);
        panel = tool;
        break;
    }
    case Alignment: {
        auto *tool = new TextAlignmentTool(m_textAlign, m_placement);
        // The copy is updated before the signal goes out, so the next alignment panel opens with
        // this choice marked.
        connect(tool, &TextAlignmentTool::textAlignChanged, this, [this](Qt::Alignment a) {
            m_textAlign = a;
            Q_EMIT textAlignChanged(a);
        });
        connect(tool, &TextAlignmentTool::placementChanged, this, [this](Qt::Alignment a) {
            m_placement = a;
            Q_EMIT placementChanged(a);
        });
        panel = tool;
        break;
    }
    default: return;
    }
    // Each panel is made anew when its button is pressed.
    if (QWidget *old = m_scroll->takeWidget()) old->deleteLater();
    m_panel = panel;
    // setWidget would delete a widget still in place immediately. Taking the old panel out first
    // lets deleteLater put that off until control is back in the event loop.
    m_scroll->setWidget(panel);
    markButtons();
}

// Changes one field of the copy and reports the whole style, so the weight, italics and colour
// chosen earlier go along with the new size.
void TextStyleEditor::onFontSizeChanged(double size)
{
    m_style.fontSize = size;
    Q_EMIT styleChanged(m_style);
}

void TextStyleEditor::onFontColorChanged(const QColor &color)
{
    m_style.color = color;
    Q_EMIT styleChanged(m_style);
}

TextEditor::TextEditor(const TextEditorValue &value, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
{
    setObjectName(QStringLiteral("kxTextEditor"));
    // Set before the tools are built, so that the preview, the alignment panel and the value
    // handed back all start from the left.
    m_value.textAlign = Qt::AlignLeft;
    auto *column = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    m_back = makeToolButton("kxTextEditorBack", this);
    const auto paintBack = [this] {
        m_back->setIcon(IconFont::icon(Icons::arrow_back, AppTheme::current().iconColor, kToolIcon));
    };
    paintBack();
    // The button is the context object, so the connection ends with it and a later theme change
    // cannot reach a deleted button.
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, m_back, paintBack);
    // Closes without emitting done, so the edits made so far are dropped.
    connect(m_back, &QToolButton::clicked, this, [this] { closeDialog(this); });
    bar->addWidget(m_back);
    bar->addStretch(1);
    m_confirm = makeToolButton("kxTextEditorConfirm", this);
    m_confirm->setIcon(IconFont::icon(Icons::check, AppTheme::primary, kToolIcon));
    connect(m_confirm, &QToolButton::clicked, this, [this] { Q_EMIT done(m_value); });
    bar->addWidget(m_confirm);
    column->addLayout(bar);

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    auto *caption = new QLabel(KxLocalization::trans(this, QStringLiteral("Preview")), body);
    caption->setObjectName(QStringLiteral("kxPreviewCaption"));
    bodyColumn->addWidget(caption);
    // Has to be given the member, not the constructor's parameter, as the preview keeps a
    // reference to it.
    m_preview = new Preview(m_value, body);
    bodyColumn->addWidget(m_preview);
    m_field = new QPlainTextEdit(body);
    m_field->setObjectName(QStringLiteral("kxTextEditorField"));
    // Filled before textChanged is connected below, so the initial text does not count as an edit.
    m_field->setPlainText(m_value.text);
    // Room for about four lines; a longer text scrolls inside the field.
    m_field->setFixedHeight(m_field->fontMetrics().lineSpacing() * 4);
    bodyColumn->addWidget(m_field);
    m_tools = new TextStyleEditor(m_value.style, m_value.textAlign, m_value.placement, body);
    bodyColumn->addWidget(m_tools, 1);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // This and the four connections below follow one pattern: store the change in m_value, then
    // repaint the preview. Without the update() the value would be right but the preview would go
    // on showing the old one.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        m_value.text = m_field->toPlainText();
        m_preview->update();
    });
    // The tool bar sends its complete style each time, and TextStyleRules decides how it goes into
    // the value.
    connect(m_tools, &TextStyleEditor::styleChanged, this, [this](const TextStyle &s) {
        TextStyleRules::applyStyle(m_value, s);
        m_preview->update();
    });
    connect(m_tools, &TextStyleEditor::backgroundChanged, this, [this](const QColor &c) {
        TextStyleRules::applyBackground(m_value, c);
        m_preview->update();
    });
    connect(m_tools, &TextStyleEditor::textAlignChanged, this, [this](Qt::Alignment a) {
        m_value.textAlign = a;
        m_preview->update();
    });
    connect(m_tools, &TextStyleEditor::placementChanged, this, [this](Qt::Alignment a) {
        m_value.placement = a;
        m_preview->update();
    });
    m_field->setFocus();
}

// Only presses that no child widget has accepted arrive here, so a click inside the field keeps
// its focus.
void TextEditor::mousePressEvent(QMouseEvent *event)
{
    // A click beside the text field takes the focus from it.
    m_field->clearFocus();
    QWidget::mousePressEvent(event);
}

} // namespace kx

#include "text_editor.moc"
