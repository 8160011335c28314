#include "views/widgets/message/hosted_rows.h"

#include "views/widgets/message/message_answers.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/message/reusable_row.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QStyle>
#include <algorithm>

namespace kx {

namespace {

// A hosted row's answer operations, owned by its widget.
class HostedRowAnswers : public QObject {
public:
    HostedRowAnswers(MessageModelPtr message, ChatAnswerTarget *chat)
        : answers(std::move(message), chat)
    {
        setObjectName(QStringLiteral("kxHostedRowAnswers"));
    }
    MessageAnswers answers;
};

// Widgets kept per renderer to show the next row of their kind.
constexpr int kHostedSparesPerKind = 2;

} // namespace

RowPainting rowPainting(MessageRenderer renderer)
{
    using R = MessageRenderer;
    switch (renderer) {
    // Text, files and photos, and activity notifications: drawn by the delegate.
    case R::Empty:
    case R::PlainDeleted:
    case R::RichText:
    case R::Html:
    case R::File:
    case R::Notification: return RowPainting::Painted;
    // Maps, calendars, buttons and anything else with a widget of its own.
    case R::FormSubmitter:
    case R::FormContainer:
    case R::SingleChoice:
    case R::MultipleChoice:
    case R::DropdownList:
    case R::FilePicker:
    case R::DatePicker:
    case R::TimePicker:
    case R::LocationPicker:
    case R::ContactPicker:
    case R::ConversationPicker:
    case R::ConversationList:
    case R::AppointmentMaker:
    case R::Appointment:
    case R::Calendar:
    case R::Channel:
    case R::Location:
    case R::LocationTrace:
    case R::Contact:
    case R::ObjectView:
    case R::WebView: return RowPainting::Hosted;
    }
    return RowPainting::Painted;
}

HostedRows::HostedRows(QObject *parent)
    : QObject(parent)
{}

void HostedRows::setHost(QWidget *host)
{
    if (m_host == host) return;
    clear();
    m_host = host;
}

void HostedRows::setInert(bool inert)
{
    m_inert = inert;
    for (const QPointer<QWidget> &w : std::as_const(m_widgets))
        if (w) w->setAttribute(Qt::WA_TransparentForMouseEvents, inert);
}

bool HostedRows::isHostedKind(const MessageModel &message)
{
    return !message.isDeletedMessage() && rowPainting(chatRowRoute(message).renderer) == RowPainting::Hosted;
}

QSize HostedRows::sizeAt(QWidget *w, int width)
{
    if (QLayout *layout = w->layout()) layout->activate();
    // The hint within the sizes the widget is held to (a fixed size wins).
    const QSize hint =
        w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
    // A widget with no width of its own takes the whole row's.
    int wide = hint.width() > 0 ? std::min(width, hint.width()) : width;
    wide = std::min(std::max(wide, w->minimumWidth()), w->maximumWidth());
    int high = w->hasHeightForWidth() ? w->heightForWidth(wide) : hint.height();
    high = std::min(std::max(high, w->minimumHeight()), w->maximumHeight());
    return QSize(wide, std::max(0, high));
}

QWidget *HostedRows::make(const MessageModelPtr &message, const QString &identity)
{
    RendererRequest request;
    request.route = chatRowRoute(*message);
    request.drawn = message;
    request.identityKey = message->messageID + QLatin1Char('_') + QString::number(message->unixTime);
    request.textColor = QColor(Qt::black); // on the light bubbles of either theme
    // The row's answers live as long as its widget.
    auto *answers = new HostedRowAnswers(message, m_chat);
    request.answers = &answers->answers;
    QWidget *w = reuse(message, request.route.renderer, request.answers);
    if (w) {
        answers->setParent(w);
        ++m_reused;
    } else {
        w = buildSeamRenderer(request, m_host);
        if (!w) {
            delete answers;
            m_none.insert(identity);
            return nullptr;
        }
        answers->setParent(w);
        ++m_made;
        w->setProperty("kxHostedRenderer", int(request.route.renderer));
        w->setProperty("kxOnBubble", true);
        // The bubble's colours: parts the renderer already polished while it
        // was built take the style sheet again with the property in place.
        for (QWidget *part : w->findChildren<QWidget *>()) {
            if (!part->testAttribute(Qt::WA_WState_Polished)) continue;
            part->style()->unpolish(part);
            part->style()->polish(part);
        }
    }
    w->setProperty("kxHostedRow", identity);
    w->setAttribute(Qt::WA_TransparentForMouseEvents, m_inert);
    w->installEventFilter(this);
    w->hide();
    m_widgets.insert(identity, w);
    m_drawn.insert(identity, message);
    return w;
}

std::optional<QSize> HostedRows::measure(const MessageModelPtr &message, const QString &identity, int width)
{
    if (!m_host || !message || m_none.contains(identity)) return std::nullopt;
    QWidget *w = m_widgets.value(identity);
    // The message changed (an edit): its widget is made anew.
    if (const MessageModelPtr drawn = m_drawn.value(identity);
        w && drawn && (drawn->raw != message->raw || drawn->body != message->body)) {
        let(m_widgets.take(identity), false);
        w = nullptr;
    }
    if (!w) w = make(message, identity);
    if (!w) return std::nullopt;
    const QSize size = sizeAt(w, width);
    m_widths.insert(identity, width);
    m_heights.insert(identity, size.height());
    return size;
}

void HostedRows::place(const QHash<QString, InView> &inView, const QHash<QString, InView> &near)
{
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        if (!it.value() || (!inView.contains(it.key()) && !near.contains(it.key()))) {
            let(it.value());
            m_drawn.remove(it.key());
            it = m_widgets.erase(it);
        } else {
            ++it;
        }
    }
    if (!m_host) return;
    const auto put = [this](const QHash<QString, InView> &rows, bool shown) {
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            QWidget *w = m_widgets.value(it.key());
            if (!w && !m_none.contains(it.key()) && it->message) w = make(it->message, it.key());
            if (!w) continue;
            if (w->geometry() != it->rect) {
                w->setGeometry(it->rect);
                // Laid out now, while hidden: showing it later lays out nothing.
                if (!shown && w->layout()) w->layout()->activate();
            }
            if (w->isVisible() != shown) w->setVisible(shown);
        }
    };
    put(near, false);
    put(inView, true);
}

QWidget *HostedRows::reuse(const MessageModelPtr &message, MessageRenderer renderer, const MessageAnswers *answers)
{
    if (m_sparesOf != &MessageRenderers::instance()) dropSpares();
    auto kept = m_spares.find(int(renderer));
    while (kept != m_spares.end() && !kept->isEmpty()) {
        QPointer<QWidget> w = kept->takeLast();
        if (!w) continue;
        auto *row = dynamic_cast<ReusableRow *>(w.data());
        bool shown = false;
        try {
            shown = row && !row->isBusy() && row->reuseAnswering(message, answers);
        } catch (const std::exception &) {
            shown = false; // made anew, where the failure is handled
        }
        if (!shown) {
            w->deleteLater();
            return nullptr;
        }
        // The old row's answers go with it.
        delete w->findChild<QObject *>(QStringLiteral("kxHostedRowAnswers"), Qt::FindDirectChildrenOnly);
        w->setAttribute(Qt::WA_TransparentForMouseEvents, m_inert);
        return w;
    }
    return nullptr;
}

int HostedRows::spare() const
{
    int n = 0;
    for (const QList<QPointer<QWidget>> &list : m_spares)
        for (const QPointer<QWidget> &w : list) n += w ? 1 : 0;
    return n;
}

void HostedRows::dropSpares()
{
    for (const QList<QPointer<QWidget>> &list : std::as_const(m_spares))
        for (const QPointer<QWidget> &w : list)
            if (w) w->deleteLater();
    m_spares.clear();
    m_sparesOf = &MessageRenderers::instance();
}

void HostedRows::let(QWidget *w, bool reusable)
{
    if (!w) return;
    w->removeEventFilter(this);
    // Focus goes back to the list, not on to another row's controls.
    if (QWidget *focused = QApplication::focusWidget(); m_host && focused && w->isAncestorOf(focused))
        m_host->setFocus(Qt::OtherFocusReason);
    w->hide();
    // Kept to show another row of its kind: it no longer stands for this one.
    const QVariant renderer = w->property("kxHostedRenderer");
    const auto *row = dynamic_cast<ReusableRow *>(w);
    if (reusable && m_host && renderer.isValid() && row && !row->isBusy()
        && m_sparesOf == &MessageRenderers::instance()) {
        QList<QPointer<QWidget>> &kept = m_spares[renderer.toInt()];
        kept.removeAll(QPointer<QWidget>());
        if (kept.size() < kHostedSparesPerKind) {
            w->setProperty("kxHostedRow", QVariant());
            kept.append(w);
            return;
        }
    }
    // Later: the widget may be inside its own event (a tap that scrolled).
    w->deleteLater();
}

void HostedRows::clear()
{
    // The look or the chat changed: nothing is kept to reuse.
    for (const QPointer<QWidget> &w : std::as_const(m_widgets)) let(w, false);
    dropSpares();
    m_widgets.clear();
    m_drawn.clear();
    m_widths.clear();
    m_heights.clear();
    m_none.clear();
}

bool HostedRows::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        auto *w = qobject_cast<QWidget *>(watched);
        const QString identity = w ? w->property("kxHostedRow").toString() : QString();
        // Only a height that differs from the one measured: the row's own
        // placing asks for layouts too.
        if (w && m_widths.contains(identity)
            && sizeAt(w, m_widths.value(identity)).height() != m_heights.value(identity))
            Q_EMIT rowChanged(identity);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kx
