#pragma once
// The chat list's rows that the delegate cannot paint (a map, a calendar,
// buttons): each shows its renderer's widget over the row while the row is
// in view. Widgets are made as rows come into view and let go as they
// leave; the heights they take stay in the delegate's row cache.
#include "models/message_model.h"
#include "views/widgets/message/message_route.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QWidget>
#include <optional>

namespace kx {

class ChatAnswerTarget;
class MessageAnswers;

// How the chat list shows a renderer's rows: painted by the row delegate,
// or hosting the widget its seam gives (the Body is painted when it gives
// none). The one place that decides it.
enum class RowPainting { Painted, Hosted };
RowPainting rowPainting(MessageRenderer renderer);

class HostedRows : public QObject {
    Q_OBJECT
public:
    explicit HostedRows(QObject *parent = nullptr);

    // The widget that hosted rows are children of; none: nothing is hosted
    // and every row paints its Body.
    void setHost(QWidget *host);
    QWidget *host() const { return m_host; }
    // Widgets take no clicks while rows are being ticked.
    void setInert(bool inert);
    // The open chat the rows' questions answer through (choices, dates and
    // times answer without one).
    void setAnswerTarget(ChatAnswerTarget *chat) { m_chat = chat; }

    // True when the row's kind is hosted (whether or not its seam gives a widget).
    static bool isHostedKind(const MessageModel &message);
    // The size the row's widget takes at most `width` wide; none when the
    // seam gives no widget for it. A widget made to measure is kept for
    // the row coming into view.
    std::optional<QSize> measure(const MessageModelPtr &message, const QString &identity, int width);

    // A row in view: its message and where its widget goes (the host's coordinates).
    struct InView {
        MessageModelPtr message;
        QRect rect;
    };
    // Shows the widgets of the rows in view (made when missing), keeps
    // those of the rows `near` it hidden at their places (made when
    // missing), and lets every other go.
    void place(const QHash<QString, InView> &inView, const QHash<QString, InView> &near = {});
    QWidget *widget(const QString &identity) const { return m_widgets.value(identity); }
    int count() const { return int(m_widgets.size()); }
    // Widgets made so far (measuring included), and those reused instead.
    int made() const { return m_made; }
    int reused() const { return m_reused; }
    // Widgets let go and kept to show another row of their kind.
    int spare() const;
    // Forgets every widget (the conversation or the look changed).
    void clear();

Q_SIGNALS:
    // A hosted widget asks for another height: the row is measured again.
    void rowChanged(const QString &identity);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *make(const MessageModelPtr &message, const QString &identity);
    QWidget *reuse(const MessageModelPtr &message, MessageRenderer renderer, const MessageAnswers *answers);
    // Lets `w` go, kept to reuse when `reusable` and it can be.
    void let(QWidget *w, bool reusable = true);
    void dropSpares();
    static QSize sizeAt(QWidget *w, int width);

    QPointer<QWidget> m_host;
    QHash<QString, QPointer<QWidget>> m_widgets; // by row identity
    QHash<QString, MessageModelPtr> m_drawn;     // what each widget shows
    QHash<QString, int> m_widths;                // the width each row was measured at
    QHash<QString, int> m_heights;               // and the height it took
    QSet<QString> m_none;                        // rows whose seam gave nothing
    // Reusable widgets let go, by renderer, a few of each; kept only for the
    // renderer set that made them.
    QHash<int, QList<QPointer<QWidget>>> m_spares;
    const void *m_sparesOf = nullptr;
    bool m_inert = false;
    ChatAnswerTarget *m_chat = nullptr;
    int m_made = 0;
    int m_reused = 0;
};

} // namespace kx
