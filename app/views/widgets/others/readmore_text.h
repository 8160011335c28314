#pragma once
// A long text shortened to its first `trimLength` characters (or
// `trimLines` lines) behind " ... see more"; the link flips it to the whole
// text with " see less". A text that fits is shown whole, without a link.
// The text is escaped: nothing in it is markup.
#include <QColor>
#include <QLabel>
#include <QString>

namespace kx {

enum class TrimMode { Length, Line };

class ReadMoreText : public QLabel {
    Q_OBJECT
public:
    static constexpr int kTrimLength = 500;
    static constexpr int kTrimLines = 2;

    explicit ReadMoreText(const QString &text, TrimMode mode = TrimMode::Length, QWidget *parent = nullptr);

    QString fullText() const { return m_text; }
    bool isCollapsed() const { return m_collapsed; }
    // What is shown now, link text included.
    QString shownText() const;
    void toggle();

private:
    void redraw();
    QString collapsedPart() const;
    bool trims() const;

    QString m_text;
    TrimMode m_mode;
    bool m_collapsed = true;
};

} // namespace kx
