/*
 * Turns a routed message into the widget that draws it. buildRenderer makes the empty, deleted,
 * rich-text and HTML widgets itself and hands each other route to seam, which picks one virtual
 * method of the current MessageRenderers set by the route's renderer. A null from a family method
 * means it has nothing for that route: buildRenderer then shows the Body as a plain label, while
 * buildSeamRenderer passes the null on to its caller. Both catch standard exceptions and log them
 * under the renderer's name. The current set is shared by the whole process and stays in use until
 * setInstance or reset replaces it.
 */
#include "views/widgets/message/message_renderers.h"

#include "helpers/utils.h"
#include "views/widgets/map/location_message.h"
#include "views/widgets/message/message_answers.h"
#include "views/widgets/message/message_appointment.h"
#include "views/widgets/message/message_choice.h"
#include "views/widgets/message/message_contact.h"
#include "views/widgets/message/message_file.h"
#include "views/widgets/message/message_form.h"
#include "views/widgets/message/message_location.h"
#include "views/widgets/message/message_object_view.h"
#include "views/widgets/message/message_picker.h"
#include "views/widgets/message/message_rich_text.h"
#include "views/widgets/message/message_web_view.h"
#include "views/widgets/message/notification_message.h"

#include <QLabel>
#include <exception>

namespace kx {

namespace {

// Made on first use, so it does not depend on the order in which globals are set up. It is
// returned by reference so that setInstance can swap the pointer itself; the pointer is not left
// null, because setInstance puts a fresh set in place of a null one.
std::shared_ptr<MessageRenderers> &currentRenderers()
{
    static std::shared_ptr<MessageRenderers> renderers = std::make_shared<MessageRenderers>();
    return renderers;
}

QWidget *deletedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a Body that looks like markup would be drawn as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("kxMessageDeleted"));
    QFont f = label->font();
    f.setItalic(true);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0, 138)); // black at 54 %
    label->setPalette(pal);
    return label;
}

// Has no default case, so a compiler that checks enum switches can point out a renderer added
// without a family. Null means that no family draws this route.
QWidget *seam(const RendererRequest &r, QWidget *parent)
{
    MessageRenderers &set = MessageRenderers::instance();
    using R = MessageRenderer;
    switch (r.route.renderer) {
    case R::SingleChoice:
    case R::MultipleChoice:
    case R::DropdownList: return set.question(r, parent);
    case R::FilePicker:
    case R::DatePicker:
    case R::TimePicker:
    case R::LocationPicker:
    case R::ContactPicker:
    case R::ConversationPicker:
    case R::ConversationList:
    case R::AppointmentMaker: return set.picker(r, parent);
    case R::FormSubmitter:
    case R::FormContainer: return set.form(r, parent);
    case R::Appointment:
    case R::Calendar:
    case R::Channel: return set.appointment(r, parent);
    case R::Location:
    case R::LocationTrace:
    case R::Contact:
    case R::ObjectView: return set.placeOrContact(r, parent);
    case R::File: return set.file(r, parent);
    case R::Notification: return set.notification(r, parent);
    case R::WebView: return set.webView(r, parent);
    // buildRenderer has handled these four before it calls here, but buildSeamRenderer has not, so
    // through that path they end as null.
    case R::Empty:
    case R::PlainDeleted:
    case R::RichText:
    case R::Html: break;
    }
    return nullptr;
}

} // namespace

MessageRenderers::~MessageRenderers() = default;
QWidget *MessageRenderers::question(const RendererRequest &r, QWidget *parent)
{
    // A quoted question has no answers: it is drawn, and taps send nothing.
    switch (r.route.renderer) {
    case MessageRenderer::SingleChoice:
        return new MessageSingleChoice(r.drawn, MessageSingleChoice::answerBy(r.answers), parent);
    case MessageRenderer::MultipleChoice:
        return new MessageMultipleChoice(r.drawn, MessageMultipleChoice::answerBy(r.answers), parent);
    // Takes no answer callback, in line with chatRowRoute, which names no answer operation for a
    // dropdown.
    case MessageRenderer::DropdownList: return new MessageDropdownList(r.drawn, parent);
    default: return nullptr;
    }
}
// Works on its own copy of the answers for the callbacks built here: they run when the reader has
// picked, long after this call, when the request and the object it points to may be gone.
QWidget *MessageRenderers::picker(const RendererRequest &r, QWidget *parent)
{
    // Without answers (a quote, a content pane) the pickers still open; nothing is sent.
    const std::optional<MessageAnswers> answers =
        r.answers ? std::optional<MessageAnswers>(*r.answers) : std::optional<MessageAnswers>();
    switch (r.route.renderer) {
    case MessageRenderer::DatePicker:
        return new MessageDatePicker(r.drawn, MessageDatePicker::answerBy(r.answers), parent);
    case MessageRenderer::TimePicker:
        return new MessageTimePicker(r.drawn, MessageTimePicker::answerBy(r.answers), parent);
    case MessageRenderer::FilePicker: {
        // Files and photo questions share one renderer, so only the route's answer operation tells
        // them apart: Photos gives true, Files gives false. The same flag goes to the widget and
        // to its answer callback, which must agree on the kind.
        const bool photos = r.route.answer == AnswerOperation::Photos;
        return new MessageFilePicker(r.drawn, photos, MessageFilePicker::answerBy(r.answers, photos), parent);
    }
    // Both routes use one widget, which decides from the raw message whether to show a chooser or
    // a list.
    case MessageRenderer::ConversationPicker:
    case MessageRenderer::ConversationList:
        return new MessageConversationPicker(
            r.drawn,
            [answers](const QList<std::shared_ptr<ConversationModel>> &chosen) {
                // Captured by value; when the request had no answers the optional is empty and the
                // choice is dropped.
                if (answers) answers->sendConversations(chosen);
            },
            parent);
    // The contact and location questions answer through the row's chat.
    case MessageRenderer::ContactPicker: return new MessageContact(r.drawn, true, r.answers, r.textColor, parent);
    case MessageRenderer::LocationPicker: return new MessageLocationQuestion(r.drawn, r.answers, r.textColor, parent);
    case MessageRenderer::AppointmentMaker:
        return new MessageAppointmentMaker(
            r.drawn,
            [answers](const QString &body, const Json &extra) {
                if (answers) answers->sendAppointment(body, extra);
            },
            parent);
    default: return nullptr;
    }
}
QWidget *MessageRenderers::form(const RendererRequest &r, QWidget *parent) { return formFamilyMessage(r, parent); }
QWidget *MessageRenderers::appointment(const RendererRequest &r, QWidget *parent)
{
    return appointmentFamilyMessage(r, parent);
}
// Gives null for a renderer outside these four, which buildRenderer turns into the plain Body.
QWidget *MessageRenderers::placeOrContact(const RendererRequest &r, QWidget *parent)
{
    if (r.route.renderer == MessageRenderer::Location) return locationMessage(r, parent);
    if (r.route.renderer == MessageRenderer::LocationTrace) return locationTraceMessage(r, parent);
    // The same widget draws the contact question in picker(), which passes true where this passes
    // false.
    if (r.route.renderer == MessageRenderer::Contact)
        return new MessageContact(r.drawn, false, r.answers, r.textColor, parent);
    if (r.route.renderer == MessageRenderer::ObjectView)
        return new MessageObjectView(r.drawn, r.parentObject, r.contentConversation, r.textColor, parent);
    return nullptr;
}
QWidget *MessageRenderers::file(const RendererRequest &r, QWidget *parent)
{
    return new MessageFileView(r.drawn, r.fileTitle, r.formAnswer, r.compact, r.textColor, parent);
}
QWidget *MessageRenderers::notification(const RendererRequest &r, QWidget *parent)
{
    return new MessageNotification(r.drawn, r.textColor, parent);
}
QWidget *MessageRenderers::webView(const RendererRequest &r, QWidget *parent)
{
    return MessageWebView::build(r, parent);
}

// The reference is good only while the set is installed or someone else holds it, so fetch it for
// each build, as seam does, and do not keep it across setInstance or reset.
MessageRenderers &MessageRenderers::instance() { return *currentRenderers(); }
// A null pointer installs a new default set, which is what reset relies on. Ownership is shared,
// so a caller can keep its own pointer to the set it installs and look at it afterwards.
void MessageRenderers::setInstance(std::shared_ptr<MessageRenderers> renderers)
{
    currentRenderers() = renderers ? std::move(renderers) : std::make_shared<MessageRenderers>();
}
void MessageRenderers::reset() { setInstance(nullptr); }

QWidget *plainBodyLabel(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setObjectName(QStringLiteral("kxMessagePlainBody"));
    // A default QColor is invalid, so a request without a text colour keeps the label's own
    // palette.
    if (color.isValid()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color);
        label->setPalette(pal);
    }
    return label;
}

QWidget *buildRenderer(const RendererRequest &r, QWidget *parent)
{
    // Read outside the try block because the catch branch needs it as well; empty when there is no
    // message.
    const QString body = r.drawn ? r.drawn->body : QString();
    try {
        // Returns before the switch, so the renderers below can count on a message being there.
        if (!r.drawn) return plainBodyLabel(body, r.textColor, parent);
        QWidget *built = nullptr;
        switch (r.route.renderer) {
        // A real widget of size zero, not null: a null would be replaced by the Body text further
        // down.
        case MessageRenderer::Empty:
            built = new QWidget(parent);
            built->setObjectName(QStringLiteral("kxMessageEmpty"));
            built->setFixedSize(0, 0);
            break;
        case MessageRenderer::PlainDeleted: built = deletedLabel(body, parent); break;
        case MessageRenderer::RichText:
            built = new MessageRichText(r.drawn, r.textColor, r.readMore, r.italicGrey, parent);
            break;
        case MessageRenderer::Html: built = new MessageHtml(r.drawn, parent); break;
        default: built = seam(r, parent); break;
        }
        // The family had nothing for this route, so the reader still gets the text.
        return built ? built : plainBodyLabel(body, r.textColor, parent);
    } catch (const std::exception &e) {
        // If a widget's constructor threw, C++ has already destroyed its QWidget base, which took
        // it off the parent, so the label does not end up beside a half-built widget.
        Utils::logError(QStringLiteral("message renderer ") + rendererName(r.route.renderer)
                        + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        return plainBodyLabel(body, r.textColor, parent);
    }
}

} // namespace kx

namespace kx {

// Differs from buildRenderer in that it adds no fallback and builds no text widgets. An Html
// route, for example, gives a MessageHtml there and null here.
QWidget *buildSeamRenderer(const RendererRequest &r, QWidget *parent)
{
    // seam does not check the message before handing it to the renderers, so it is done here.
    if (!r.drawn) return nullptr;
    try {
        return seam(r, parent);
    } catch (const std::exception &e) {
        Utils::logError(QStringLiteral("message renderer ") + rendererName(r.route.renderer)
                        + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
        return nullptr;
    }
}

} // namespace kx
