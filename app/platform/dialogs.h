#pragma once
// Modal dialogs inside the root window, awaitable from coroutines:
//
//   QVariant answer = co_await showDialog(this, panel);
//   ...inside the panel: closeDialog(this, QVariant(true));
//
// A dialog is a route of the navigator of its context while open, a dimmed
// barrier over the window with the panel centred on it. Clicking the barrier
// or pressing Escape dismisses it (when `barrierDismissible`), which answers
// an invalid QVariant, as does closing it without a value.
#include "platform/navigator.h"

#include <QColor>
#include <QCoroTask>
#include <QVariant>
#include <QWidget>
#include <optional>

namespace kx {

struct DialogOptions {
    bool barrierDismissible = true;
    QString routeName; // name the navigator's observers see
    QColor barrierColor = QColor(0, 0, 0, 138);
    int horizontalInset = 40; // least distance of the panel from the window's sides
    int verticalInset = 24;
    int minWidth = 280;
    bool fullWidth = false;      // take the whole width between the insets
    bool panelBackground = true; // false: the content draws its own panel
    QColor background;           // invalid: the panel colour in force (setPanelColor)
    int cornerRadius = 8;

    // A page over the whole window, closed by its own controls only.
    static DialogOptions fullWindow(const QString &routeName)
    {
        DialogOptions o;
        o.barrierDismissible = false;
        o.routeName = routeName;
        o.fullWidth = true;
        o.horizontalInset = 0;
        o.verticalInset = 0;
        o.cornerRadius = 0;
        return o;
    }
};

// The layer of one open dialog: barrier plus centred panel.
class DialogLayer : public QWidget {
    Q_OBJECT
public:
    DialogLayer(QWidget *content, const DialogOptions &options, QWidget *parent = nullptr);

    QWidget *panel() const { return m_panel; }
    QWidget *content() const { return m_content; }
    const DialogOptions &options() const { return m_options; }
    const RoutePtr &route() const { return m_route; }

    void close(const QVariant &result = {});
    void dismiss(); // as a click on the barrier: only when dismissible

    // The dialog a widget sits in, or nullptr.
    static DialogLayer *of(const QWidget *inside);
    // The panel colour of dialogs that name none, set by the theme in force;
    // open dialogs repaint with it.
    static void setPanelColor(const QColor &color);
    static QColor panelColor();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend QCoro::Task<QVariant> showDialog(QWidget *, QWidget *, const DialogOptions &);
    void layoutPanel();

    QWidget *m_content;
    QWidget *m_panel;
    DialogOptions m_options;
    RoutePtr m_route;
    QPointer<Navigator> m_navigator;
};

// Shows `content` (the dialog takes ownership) over `context`'s window; without
// a context, over the app's navigator's (Registry::context). Completes with the value the dialog
// was closed with.
QCoro::Task<QVariant> showDialog(QWidget *context, QWidget *content, const DialogOptions &options = {});

// Shows `page` (the dialog takes ownership) as a full-window dialog over
// `opener`'s window, above any dialog already open there, where a page pushed
// on the navigator would stay out of sight. The page paints its own
// background, handles Escape itself and leaves by closeDialog.
void showFullWindowPage(QWidget *opener, QWidget *page, const QString &routeName);

// Closes the dialog that `inside` belongs to; false when it is in none.
bool closeDialog(const QWidget *inside, const QVariant &result = {});

// The open dialog on top of `context`'s window, or nullptr (tests, shortcuts).
DialogLayer *topDialog(QWidget *context);

// An invalid QVariant is "nothing"; any other value converts to bool.
inline std::optional<bool> optionalBool(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toBool();
}

} // namespace kx
