/*
 * Shows toasts and builds modal dialogs from plain widgets. The toast calls hand their text to the
 * registry's toast service and return. Each dialog coroutine builds a root widget, wires its
 * buttons to closeDialog on that root and then waits in showDialog; the value given to closeDialog
 * comes back as the answer. The root is also the context object of the connections, so they end
 * with the dialog.
 */
#include "helpers/alert_helper.h"

#include "config/app_theme.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "platform/toasts.h"
#include "registry.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

// `parent` may be null, but then the caller has to find the button an owner: showDialogConfirm
// does so by passing it to titleRow.
QToolButton *iconButton(const IconData &icon, const QString &objectName, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    // Painted again when the theme changes while the dialog is open.
    setThemedIcon(b, icon, 24);
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(40, 40);
    return b;
}

QLabel *plainLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(objectName);
    // Set before the text, so markup is not interpreted: a title "<b>x</b>" shows its tags instead
    // of turning bold.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

// [close] title [confirm]: the row spreads its parts to the edges.
QWidget *titleRow(const QString &title, QToolButton **close, QWidget *confirm, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("kxDialogTitleRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    *close = iconButton(Icons::close, QStringLiteral("kxDialogClose"), row);
    h->addWidget(*close);
    auto *label = plainLabel(title, QStringLiteral("kxDialogTitle"), row);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSize(14);
    f.setWeight(QFont::Medium);
    label->setFont(f);
    label->setWordWrap(true);
    // The stretch gives the label all the spare width, which pushes the buttons to the two edges.
    h->addWidget(label, 1);
    if (confirm) {
        // The button was made before this row existed; from here on the row owns it.
        confirm->setParent(row);
        h->addWidget(confirm);
    }
    return row;
}

// A one-line label that cuts its text with an ellipsis to its width.
class ElidedLabel : public QLabel {
public:
    // The whole text is kept in m_full, because the label's own text is replaced by a cut version
    // on every resize.
    ElidedLabel(const QString &text, QWidget *parent)
        : QLabel(parent)
        , m_full(text)
    {
        setObjectName(QStringLiteral("kxDialogTitle"));
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        // Ignoring the width hint keeps a long title from widening the dialog, and lets the layout
        // shrink the label below its text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QFont f = font();
        f.setPointSize(14);
        f.setWeight(QFont::Medium);
        setFont(f);
        setText(text);
    }
    // text() may return the shortened form; this is the text as it was given.
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        // Cuts from m_full, not from the text on show, so letters lost in a narrow dialog come
        // back when it grows. The clamp keeps the width handed to elidedText from going negative.
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width())));
        QLabel::resizeEvent(e);
    }

private:
    QString m_full;
};

} // namespace

void AlertHelper::showSuccess(const QString &text, Callback callback)
{
    Registry::instance().toasts().success(text, std::move(callback));
}
void AlertHelper::showWarning(const QString &text, Callback callback)
{
    Registry::instance().toasts().warning(text, std::move(callback));
}
void AlertHelper::showError(const QString &text, Callback callback)
{
    Registry::instance().toasts().error(text, std::move(callback));
}
void AlertHelper::showInfo(const QString &text, Callback callback)
{
    Registry::instance().toasts().info(text, std::move(callback));
}

void AlertHelper::showToast(const QString &text, const QColor &color, Callback callback, QWidget *context)
{
    Registry::instance().toasts().show(text, color, std::move(callback), context);
}

// `title` and `message` are references, so they are read before the co_await only; the caller's
// strings may be gone once the dialog is open. A use after the wait would need a copy.
QCoro::Task<std::optional<bool>> AlertHelper::showDialogConfirm(QWidget *context, const QString &title,
                                                                const QString &message)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("kxConfirmDialog"));
    auto *v = new QVBoxLayout(content);
    QToolButton *close = nullptr;
    QToolButton *confirm = iconButton(Icons::check, QStringLiteral("kxDialogConfirm"), nullptr);
    QWidget *row = titleRow(title, &close, confirm, content);
    // Only a title without a message gets the compact form. With both empty the other branch runs
    // and shows an empty message label.
    if (message.isEmpty() && !title.isEmpty()) {
        // The row is the whole content.
        v->setContentsMargins(24, 20, 24, 24);
        v->addWidget(row);
    } else {
        // No side margins here: the title row reaches the edges, while the message gets its 24 on
        // each side from its own padded box.
        v->setContentsMargins(0, 8, 0, 24);
        v->setSpacing(8 + 16);
        v->addWidget(row);
        auto *text = plainLabel(message, QStringLiteral("kxDialogMessage"), content);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        auto *padded = new QWidget(content);
        auto *pv = new QVBoxLayout(padded);
        pv->setContentsMargins(24, 0, 24, 0);
        pv->addWidget(text);
        v->addWidget(padded);
    }
    QObject::connect(close, &QToolButton::clicked, content, [content] { closeDialog(content, false); });
    QObject::connect(confirm, &QToolButton::clicked, content, [content] { closeDialog(content, true); });
    const QVariant answer = co_await showDialog(context, content);
    co_return optionalBool(answer);
}

// Takes over `content` and, when one is given, options.submitButton: both end up as children of
// the frame, or the button is deleted. The caller must not delete them or use them after the
// dialog has closed.
QCoro::Task<QVariant> AlertHelper::showDialogForm(QWidget *context, const QString &title, QWidget *content,
                                                  FormOptions options)
{
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("kxFormDialog"));
    frame->setAttribute(Qt::WA_StyledBackground); // its panel follows the theme
    auto *v = new QVBoxLayout(frame);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *row = new QWidget(frame);
    row->setObjectName(QStringLiteral("kxDialogTitleRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    QToolButton *close = iconButton(Icons::close, QStringLiteral("kxDialogClose"), row);
    h->addWidget(close);
    h->addWidget(new ElidedLabel(title, row), 1);
    if (options.enableButtonSubmit) {
        if (options.submitButton) {
            // No click handler is attached to a supplied button, and onSubmitPressed is not called
            // for it.
            options.submitButton->setParent(row);
            h->addWidget(options.submitButton);
        } else {
            QToolButton *confirm = iconButton(Icons::check, QStringLiteral("kxDialogConfirm"), row);
            h->addWidget(confirm);
            // The callback is copied into the handler. The dialog is closed without a value, just
            // as the close button does it, so the awaited answer does not tell the two apart; only
            // onSubmitPressed marks a confirmation.
            QObject::connect(confirm, &QToolButton::clicked, frame, [frame, submit = options.onSubmitPressed] {
                closeDialog(frame);
                if (submit) submit();
            });
        }
    } else if (options.submitButton) {
        // With the submit button disabled nothing would adopt the supplied one, and it would leak.
        delete options.submitButton;
    }
    v->addWidget(row);

    auto *body = new QWidget(frame);
    auto *bv = new QVBoxLayout(body);
    bv->setContentsMargins(16, 0, 16, 8);
    content->setParent(body);
    bv->addWidget(content);
    v->addWidget(body);

    QObject::connect(close, &QToolButton::clicked, frame, [frame] { closeDialog(frame); });
    DialogOptions dialogOptions;
    // The frame paints its own styled background, so the dialog's panel is switched off.
    dialogOptions.panelBackground = false;
    co_return co_await showDialog(context, frame, dialogOptions);
}

// Only the close button is wired here, and it answers false. A true answer has to come from inside
// `options`, by closing the dialog with that value.
QCoro::Task<std::optional<bool>> AlertHelper::showBlockDialogConfirm(QWidget *context, const QString &title,
                                                                     QWidget *options)
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("kxBlockDialog"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setFixedHeight(340);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(8, 8, 8, 8);

    auto *row = new QWidget(panel);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    QToolButton *close = iconButton(Icons::close, QStringLiteral("kxDialogClose"), row);
    h->addWidget(close);
    auto *label = plainLabel(title, QStringLiteral("kxDialogTitle"), row);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPointSize(16);
    f.setWeight(QFont::Normal);
    label->setFont(f);
    h->addWidget(label, 1);
    // An empty stretch as wide as the close button, 40, balances it on the right; without it the
    // title would sit 20 off the row's centre.
    h->addSpacing(close->width());
    v->addWidget(row);
    options->setParent(panel);
    v->addWidget(options, 1);

    QObject::connect(close, &QToolButton::clicked, panel, [panel] { closeDialog(panel, false); });
    DialogOptions o;
    o.horizontalInset = 10;
    o.verticalInset = 10;
    o.fullWidth = true;
    o.panelBackground = false;
    const QVariant answer = co_await showDialog(context, panel, o);
    co_return optionalBool(answer);
}

} // namespace kx
