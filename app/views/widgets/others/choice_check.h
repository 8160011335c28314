#pragma once
// The check (or radio) row of choice questions. A click anywhere on the row
// reports the opposite of `selected`; the row keeps showing `selected` until
// its owner sets the new value.
#include <QWidget>

namespace kx {

class ChoiceCheck : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBox = 20;
    static constexpr int kMark = 16;

    ChoiceCheck(QWidget *label, bool selected, bool radio, QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isRadio() const { return m_radio; }

Q_SIGNALS:
    void changed(bool selected);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_selected;
    bool m_radio;
    QWidget *m_box;
};

} // namespace kx
