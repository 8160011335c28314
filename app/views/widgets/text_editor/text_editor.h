#pragma once
// The tile-title editor: a preview, the text and a tool bar for size, bold,
// italic, text colour, background and alignment/placement. Shown as a
// full-window dialog; `done` hands back what the user made and the caller
// closes it (closeDialog) with its result. Back closes it with none.
#include "helpers/text_style_rules.h"

#include <QWidget>
#include <array>

class QPlainTextEdit;
class QScrollArea;
class QSlider;
class QToolButton;

namespace kx {

// The size slider: 12 to 50 in steps of 0.76.
class FontSizeTool : public QWidget {
    Q_OBJECT
public:
    FontSizeTool(double size, QWidget *parent = nullptr);
    QSlider *slider() const { return m_slider; }
Q_SIGNALS:
    void sizeChanged(double size);

private:
    QSlider *m_slider;
};

// The palette as swatches; for the background with "No background" first.
class FontColorTool : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSwatch = 70;
    FontColorTool(bool background, int windowWidth, QWidget *parent = nullptr);
Q_SIGNALS:
    void colorPicked(const QColor &color);
};

// Text alignment (left, centre, right, justify) and position (top, centre,
// bottom). A press marks the button; its release reports.
class TextAlignmentTool : public QWidget {
    Q_OBJECT
public:
    TextAlignmentTool(Qt::Alignment textAlign, Qt::Alignment placement, QWidget *parent = nullptr);
    Qt::Alignment textAlign() const { return m_textAlign; }
    int position() const { return m_position; }
    Qt::Alignment placement() const { return TextStyleRules::placementFor(m_position, m_textAlign); }
Q_SIGNALS:
    void textAlignChanged(Qt::Alignment textAlign);
    void placementChanged(Qt::Alignment placement);

private:
    void mark();
    Qt::Alignment m_textAlign;
    int m_position;
    std::array<QToolButton *, 4> m_aligns{};
    std::array<QToolButton *, 3> m_positions{};
};

// The tool bar: six buttons over the open tool's panel. It reports every
// change at once and keeps its own copy of the style.
class TextStyleEditor : public QWidget {
    Q_OBJECT
public:
    enum Tool { Size = 0, Bold = 1, Italic = 2, TextColor = 3, Background = 4, Alignment = 5 };
    TextStyleEditor(const TextStyle &style, Qt::Alignment textAlign, Qt::Alignment placement,
                    QWidget *parent = nullptr);

    const TextStyle &style() const { return m_style; }
    int toolIndex() const { return m_tool; }
    QWidget *toolPanel() const { return m_panel; }
    QToolButton *toolButton(int index) const { return m_buttons.at(index); }
    void changeToolIndex(int index);

Q_SIGNALS:
    void styleChanged(const kx::TextStyle &style);
    void textAlignChanged(Qt::Alignment textAlign);
    void backgroundChanged(const QColor &color);
    void placementChanged(Qt::Alignment placement);

private:
    void markButtons();
    void onFontSizeChanged(double size);
    void onFontColorChanged(const QColor &color);

    TextStyle m_style;
    Qt::Alignment m_textAlign;
    Qt::Alignment m_placement;
    int m_tool = TextColor;
    std::array<QToolButton *, 6> m_buttons{};
    QScrollArea *m_scroll;
    QWidget *m_panel = nullptr;
};

class TextEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreviewHeight = 80;
    // `value`'s text alignment is ignored: the page opens left-aligned.
    explicit TextEditor(const TextEditorValue &value, QWidget *parent = nullptr);

    const TextEditorValue &value() const { return m_value; }
    QPlainTextEdit *textField() const { return m_field; }
    TextStyleEditor *toolBar() const { return m_tools; }
    QWidget *preview() const { return m_preview; }
    QToolButton *confirmButton() const { return m_confirm; }
    QToolButton *backButton() const { return m_back; }

Q_SIGNALS:
    void done(const kx::TextEditorValue &value);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    TextEditorValue m_value;
    QToolButton *m_back;
    QToolButton *m_confirm;
    QWidget *m_preview;
    QPlainTextEdit *m_field;
    TextStyleEditor *m_tools;
};

} // namespace kx

Q_DECLARE_METATYPE(kx::TextEditorValue)
