#pragma once
// Enter on a focused button or dropdown inside `root` works it as Space
// does: a button outside a dialog takes Space only, and a closed dropdown
// lets Enter by. Text fields keep their Enter; the key reaches `root` only
// when the focused control let it by.
#include <QObject>

class QWidget;

namespace kx {

class EnterPresses : public QObject {
    Q_OBJECT
public:
    // Lives as long as `root`.
    static EnterPresses *install(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EnterPresses(QWidget *root);
    QWidget *m_root;
};

} // namespace kx
