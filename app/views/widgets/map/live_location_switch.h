#pragma once
// The settings row "Live location tracking". Its switch shows whether the
// position is shared now, not merely whether sharing was asked for: when it
// was asked for and cannot run (no permission, the position stream failed),
// the switch reads off and a line under it says why. The settings screen
// hosts it as one row.
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace kx {

class LiveLocationSwitch : public QWidget {
    Q_OBJECT
public:
    explicit LiveLocationSwitch(QWidget *parent = nullptr);

    QAbstractButton *toggle() const { return m_toggle; }
    QLabel *note() const { return m_note; }

private:
    void refresh();

    QAbstractButton *m_toggle;
    QLabel *m_note;
};

} // namespace kx
