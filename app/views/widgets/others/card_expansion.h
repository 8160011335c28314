#pragma once
// The collapsible card of editors: a header (a widget, or a bold title) over
// a body. When expandable, a click on the header shows or hides the body and
// an arrow tells which; otherwise the card keeps its first state.
#include <QMargins>
#include <QWidget>
#include <optional>

class QLabel;

namespace kx {

class IconView;

class CardExpansion : public QWidget {
    Q_OBJECT
public:
    // `header` replaces the title when given; expanded at first unless
    // `initiallyExpanded` says otherwise.
    CardExpansion(const QString &title, QWidget *header, QWidget *body, std::optional<bool> initiallyExpanded = {},
                  bool expandable = true, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    bool isExpandable() const { return m_expandable; }
    QWidget *headerRow() const { return m_headerRow; }
    QWidget *body() const { return m_body; }
    // The arrow, or nullptr when not expandable.
    IconView *arrow() const { return m_arrow; }
    QString titleText() const;

    void setCardMargins(const QMargins &margins);
    void setHeaderInsets(const QMargins &insets);

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyExpanded(bool expanded);

    bool m_expanded;
    bool m_expandable;
    QWidget *m_card;
    QWidget *m_headerRow;
    QLabel *m_title = nullptr;
    QWidget *m_body;
    IconView *m_arrow = nullptr;
};

} // namespace kx
