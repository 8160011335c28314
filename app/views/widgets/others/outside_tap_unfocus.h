#pragma once
// A press anywhere in a screen outside its text fields takes the keyboard
// focus away from the field that has it, as a tap outside a field closes
// the keyboard: nothing more goes into the field by accident.
#include <QObject>

class QWidget;

namespace kx {

class OutsideTapUnfocus : public QObject {
    Q_OBJECT
public:
    // Lives as long as `root`.
    static OutsideTapUnfocus *install(QWidget *root);

    // Line and text edits and spin boxes, and the parts inside them.
    static bool isField(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OutsideTapUnfocus(QWidget *root);
    QWidget *m_root;
};

} // namespace kx
