/*
 * Decides from a message's own fields how it is shown: which renderer draws it, which operation
 * takes its answer, whether it is centred and what text stands for its Body. The chat row and the
 * content pane each have a chain of tests that starts with submitted forms, then compares the
 * lower-cased type id and takes the first match, with rich text for the rest. The renderer and
 * operation chosen here steer the switches that build the widgets. The functions keep no state, so
 * the same message gives the same route each time.
 */
#include "views/widgets/message/message_route.h"

#include "models/message_model.h"
#include "views/widgets/message/message_kinds.h"

#include <algorithm>
#include <iterator>

namespace kx {

namespace K = ContentKinds;

namespace {

// Expects a kind that is already lower-cased, as chatRowRoute passes it.
bool isNotifyKind(const QString &kind)
{
    return std::any_of(std::begin(K::kNotifyKinds), std::end(K::kNotifyKinds),
                       [&](QLatin1String k) { return kind == k; });
}

struct Notice {
    QLatin1String kind;
    const char *text;
};
// Read by both isAlignCenter and displayBodyText, so an entry added here centres that kind and
// also gives it a text for an empty Body. The texts go through the caller's translate function, so
// changing one also changes what is looked up there.
constexpr Notice kNotices[] = {
    {K::TypeNoticeConversationCreated, "Conversation created"},
    {K::TypeNoticeConversationLeft, "Conversation left"},
    {K::TypeNoticeRemovedFromConversation, "Remove from conversation"},
    {K::TypeNoticeInvitedToConversation, "Invited to conversation"},
    {K::TypeNoticeMissedCall, "Missed call"},
};

} // namespace

// Used in the log lines written when a renderer fails. The switch has no default, so a compiler
// that checks enum switches can report a renderer without a name.
QString rendererName(MessageRenderer renderer)
{
    using R = MessageRenderer;
    switch (renderer) {
    case R::Empty: return QStringLiteral("Empty");
    case R::PlainDeleted: return QStringLiteral("PlainDeleted");
    case R::RichText: return QStringLiteral("RichText");
    case R::Html: return QStringLiteral("Html");
    case R::FormSubmitter: return QStringLiteral("FormSubmitter");
    case R::FormContainer: return QStringLiteral("FormContainer");
    case R::SingleChoice: return QStringLiteral("SingleChoice");
    case R::MultipleChoice: return QStringLiteral("MultipleChoice");
    case R::DropdownList: return QStringLiteral("DropdownList");
    case R::FilePicker: return QStringLiteral("FilePicker");
    case R::DatePicker: return QStringLiteral("DatePicker");
    case R::TimePicker: return QStringLiteral("TimePicker");
    case R::LocationPicker: return QStringLiteral("LocationPicker");
    case R::ContactPicker: return QStringLiteral("ContactPicker");
    case R::ConversationPicker: return QStringLiteral("ConversationPicker");
    case R::ConversationList: return QStringLiteral("ConversationList");
    case R::AppointmentMaker: return QStringLiteral("AppointmentMaker");
    case R::Appointment: return QStringLiteral("Appointment");
    case R::Calendar: return QStringLiteral("Calendar");
    case R::Channel: return QStringLiteral("Channel");
    case R::File: return QStringLiteral("File");
    case R::Location: return QStringLiteral("Location");
    case R::LocationTrace: return QStringLiteral("LocationTrace");
    case R::Contact: return QStringLiteral("Contact");
    case R::ObjectView: return QStringLiteral("ObjectView");
    case R::Notification: return QStringLiteral("Notification");
    case R::WebView: return QStringLiteral("WebView");
    }
    // Reached only for a value that is none of the enumerators.
    return {};
}

// Routes a message in the chat. The second value, where given, is the operation that takes the
// reader's answer; kinds that are only displayed have none.
MessageRoute chatRowRoute(const MessageModel &drawn)
{
    using R = MessageRenderer;
    using A = AnswerOperation;
    // Tested before the kind, so a submitted form goes to its own renderer whatever its type id
    // says.
    if (drawn.isSubmitterFormMessage()) return {R::FormSubmitter};
    // Lets a type id match in any letter case, which requires the constants compared below to be
    // lower case themselves.
    const QString kind = drawn.bodyTypeID.toLower();
    if (kind == K::TypeDeletedMessage) return {R::PlainDeleted};
    if (kind == K::TypeCalendarDay || kind == K::TypeCalendarMonth) return {R::Calendar};
    if (kind == K::TypeChannel) return {R::Channel};
    if (kind == K::TypeWebView) return {R::WebView};
    if (kind == K::TypeForm) return {R::FormContainer};
    if (kind == K::TypeSingleChoiceField) return {R::SingleChoice, A::SingleChoice};
    if (kind == K::TypeMultiChoiceField) return {R::MultipleChoice, A::MultiChoice};
    if (kind == K::TypeFiles || kind == K::TypePhotos) return {R::File};
    if (kind == K::TypeLocation) return {R::Location};
    if (kind == K::TypeLocationTrace) return {R::LocationTrace};
    if (kind == K::TypeContact) return {R::Contact};
    // This kind and the next share a renderer, and only the operation differs;
    // MessageRenderers::picker reads it to choose between files and photos.
    if (kind == K::TypeFilePickerField) return {R::FilePicker, A::Files};
    if (kind == K::TypePhotoPickerField) return {R::FilePicker, A::Photos};
    if (kind == K::TypeDatePickerField) return {R::DatePicker, A::Date};
    if (kind == K::TypeTimePickerField) return {R::TimePicker, A::Time};
    if (kind == K::TypeLocationPickerField) return {R::LocationPicker, A::Location};
    if (kind == K::TypeContactPickerField) return {R::ContactPicker, A::Contact};
    if (kind == K::TypeHtml) return {R::Html};
    // Despite its name the maker field is drawn as an appointment and takes no answer; the
    // question that does is TypeAppointmentMaker on the next line.
    if (kind == K::TypeAppointmentMakerField || kind == K::TypeAppointment) return {R::Appointment};
    if (kind == K::TypeAppointmentMaker) return {R::AppointmentMaker, A::Appointment};
    if (kind == K::TypeObjects) return {R::ObjectView};
    // Comes after the kinds above, so one that is also in the notify list keeps its own renderer.
    if (isNotifyKind(kind)) return {R::Notification};
    if (kind == K::TypeDropdownListField) return {R::DropdownList};
    if (kind == K::TypeConversationPickerField) return {R::ConversationPicker, A::Conversation};
    // Names no operation, yet picker() builds the same widget for it as for the conversation
    // question.
    if (kind == K::TypeConversations) return {R::ConversationList};
    // Unknown and empty type ids end here and show their Body as text.
    return {R::RichText};
}

// Gives no answer operations, as a content pane takes no answers. Question kinds such as a date
// picker have no test here and fall through to rich text, as do deleted and HTML messages, unlike
// in the chat row.
MessageRoute contentPaneRoute(const MessageModel &message)
{
    using R = MessageRenderer;
    if (message.isSubmitterFormMessage()) return {R::FormSubmitter};
    const QString kind = message.bodyTypeID.toLower();
    // Draws a widget of size zero, so the pane shows nothing for this notice.
    if (kind == K::TypeNoticeConversationCreated) return {R::Empty};
    if (kind == K::TypeForm) return {R::FormContainer};
    if (kind == K::TypeFiles || kind == K::TypePhotos) return {R::File};
    // Contacts share the object view here, while chatRowRoute gives them a renderer of their own.
    if (kind == K::TypeContact || kind == K::TypeObjects) return {R::ObjectView};
    if (kind == K::TypeLocation) return {R::Location};
    if (kind == K::TypeLocationTrace) return {R::LocationTrace};
    if (kind == K::TypeWebView) return {R::WebView};
    if (kind == K::TypeAppointmentMakerField || kind == K::TypeAppointment) return {R::Appointment};
    if (kind == K::TypeChannel) return {R::Channel};
    if (kind == K::TypeCalendarDay || kind == K::TypeCalendarMonth) return {R::Calendar};
    return {R::RichText};
}

// True for every system event whatever its kind, and otherwise only for the kinds listed in
// kNotices, not for the wider test that isNotifyKind makes.
bool isAlignCenter(const MessageModel &message)
{
    if (message.event == MessageEvent::System) return true;
    const QString kind = message.bodyTypeID.toLower();
    return std::any_of(std::begin(kNotices), std::end(kNotices), [&](const Notice &n) { return kind == n.kind; });
}

// The order sets the priority: the too-long text replaces even a Body that is present, then the
// message's own Body is returned untranslated, and only an empty Body gets a notice text. A
// missed-call notice with an empty Body gives the translation of "Missed call"; with the Body "Hi"
// it gives "Hi". The translate function must be callable, since calling an empty std::function
// throws.
QString displayBodyText(const MessageModel &message, const std::function<QString(const QString &)> &translate)
{
    if (message.tooLong) return translate(QString::fromLatin1(kTooLongText));
    if (!message.body.isEmpty()) return message.body;
    const QString kind = message.bodyTypeID.toLower();
    for (const Notice &n : kNotices) {
        if (kind == n.kind) return translate(QString::fromLatin1(n.text));
    }
    // The Body is empty at this point, so a kind without a notice text gives an empty string.
    return message.body;
}

} // namespace kx
