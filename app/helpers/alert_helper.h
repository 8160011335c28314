#pragma once
// The one place the screens tell the user something briefly or ask a short
// question: four toasts (the registry's Toasts) and three modal dialogs.
// Texts are shown as given (callers translate them first) and always as
// plain text.
#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class QWidget;

namespace kx {

struct DialogFormOptions {
    bool enableButtonSubmit = true;
    std::function<void()> onSubmitPressed; // after the standard confirm button closed the dialog
    QWidget *submitButton = nullptr;       // replaces the standard confirm button; closes as it chooses
};

class AlertHelper {
public:
    using Callback = std::function<void()>;

    // Return at once. A toast given a callback goes to the system's toast
    // service (none on the desktop: nothing shows and the callback never runs).
    static void showSuccess(const QString &text, Callback callback = {});
    static void showWarning(const QString &text, Callback callback = {});
    static void showError(const QString &text, Callback callback = {});
    static void showInfo(const QString &text, Callback callback = {});
    // `context` is used only when the app's navigator has none.
    static void showToast(const QString &text, const QColor &color, Callback callback = {}, QWidget *context = nullptr);

    // true: confirmed, false: declined, nullopt: dismissed (barrier, Escape).
    static QCoro::Task<std::optional<bool>> showDialogConfirm(QWidget *context, const QString &title,
                                                              const QString &message);

    using FormOptions = DialogFormOptions;
    // Frames `content` under a title bar; answers the value the dialog was
    // closed with (closeDialog from inside `content` or `submitButton`).
    static QCoro::Task<QVariant> showDialogForm(QWidget *context, const QString &title, QWidget *content,
                                                FormOptions options = {});

    // Frames the report-and-block options; the close button answers false.
    static QCoro::Task<std::optional<bool>> showBlockDialogConfirm(QWidget *context, const QString &title,
                                                                   QWidget *options);
};

} // namespace kx
