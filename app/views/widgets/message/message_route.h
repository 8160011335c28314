#pragma once
// Which renderer draws a message: the chat row's table and the content
// pane's table, first match, on the kind compared lower-cased. The widgets
// only build what the route names.
#include <QString>
#include <functional>

namespace kx {

class MessageModel;

enum class MessageRenderer {
    Empty,         // takes no room
    PlainDeleted,  // the Body in grey italics, no links
    RichText,      // the Body as linked text
    Html,          // the "Html" (else the Body) as styled text
    FormSubmitter, // a submitted form answer
    FormContainer, // a form to fill in
    SingleChoice,  // questions
    MultipleChoice,
    DropdownList,
    FilePicker, // pickers
    DatePicker,
    TimePicker,
    LocationPicker,
    ContactPicker,
    ConversationPicker,
    ConversationList,
    AppointmentMaker,
    Appointment, // appointments, calendars, channels
    Calendar,
    Channel,
    File,     // files and photos
    Location, // places, contacts, objects
    LocationTrace,
    Contact,
    ObjectView,
    Notification,
    WebView,
};

// The answer operation a chat row hands an interactive renderer.
enum class AnswerOperation {
    None,
    SingleChoice,
    MultiChoice,
    Date,
    Time,
    Files,
    Photos,
    Location,
    Contact,
    Conversation,
    Appointment,
};

struct MessageRoute {
    MessageRenderer renderer = MessageRenderer::RichText;
    AnswerOperation answer = AnswerOperation::None;
    bool operator==(const MessageRoute &) const = default;
};

// "RichText", "SingleChoice" ... (tests, logs).
QString rendererName(MessageRenderer renderer);

// The chat row's table, for the drawn message.
MessageRoute chatRowRoute(const MessageModel &drawn);
// The content pane's table.
MessageRoute contentPaneRoute(const MessageModel &message);

// True when the chat row centres the message: a system event or one of the
// five conversation notices.
bool isAlignCenter(const MessageModel &message);

// The text a plain chat row shows: the Body, else for a conversation notice
// its fixed text through `translate` (keyed by the English text); for a
// message whose text was too long to take, kTooLongText.
inline constexpr const char *kTooLongText = "Message too long";
QString displayBodyText(const MessageModel &message, const std::function<QString(const QString &)> &translate);

} // namespace kx
