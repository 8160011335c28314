#pragma once
// A text whose hashtags, names and web addresses are drawn in the app's blue
// and open the search screen ("/search" with {"s": word}) when clicked. The
// text is laid out as plain text. One longer than 240 characters shows its
// first 240 with "… read more" until that is clicked, then the whole with
// "show less". At most `maxLines` lines show, the last ending in "…" when
// more would follow.
#include <QList>
#include <QWidget>
#include <memory>

class QTextLayout;

namespace kx {

class HashTaggableText : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShortLength = 240;

    explicit HashTaggableText(const QString &text, Qt::Alignment alignment = Qt::AlignLeft, int fontSize = 0,
                              int maxLines = 1, QWidget *parent = nullptr);
    ~HashTaggableText() override;

    QString text() const { return m_text; }
    bool isExpanded() const { return m_expanded; }
    // What is laid out now (the text, or its short form with the link).
    QString shownText() const;
    // The words drawn as links now, in order (detected words, then "read
    // more" or "show less").
    QStringList linkTexts() const;
    // Where the `index`-th link starts, in this widget (tests, tooltips).
    QPoint linkPosition(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A detected word was clicked (the search screen opens with it).
    void wordTapped(const QString &word);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    struct Link {
        qsizetype start;
        qsizetype length;
        QString word; // empty for the read-more and show-less links
    };
    void rebuild();
    void layoutText(int width) const;
    int linkAt(const QPoint &pos) const;

    QString m_text;
    Qt::Alignment m_alignment;
    int m_fontSize;
    int m_maxLines;
    bool m_expanded = false;
    QString m_shown;
    QList<Link> m_links;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable int m_laidOutWidth = -1;
    mutable bool m_elided = false;
};

} // namespace kx
