/*
 * Opens the contact and template choosers, the structured-message editors and the bucket dialog,
 * each as a coroutine that awaits a screen and turns its answer into plain values. Callers reach
 * them through instance(), which returns one shared object: the default one, made on first use, or
 * whatever setInstance() put there. Leaving a screen without a choice is an ordinary result, an
 * empty list or an empty value, not an error. FakeAttachmentEditors opens nothing; it logs the
 * call and returns the value stored in its fields.
 */
#include "views/widgets/composer/attachment_editors.h"

#include "helpers/utils.h"
#include "models/data.h"
#include "models/object_model.h"
#include "blocs/object/share_destination_data.h"
#include "platform/view_sheets.h"
#include "views/screens/chat/create_appointment_message.h"
#include "views/screens/chat/create_message_form.h"
#include "views/screens/objects/object_create.h"
#include "views/widgets/pickers/object_pickers.h"
#include "registry.h"

#include <QSet>

namespace kx {
namespace {
// A static inside the function is built at the first call, so it does not depend on the order in
// which files initialise their globals. The reference lets setInstance() and reset() replace the
// pointer itself.
std::shared_ptr<AttachmentEditors> &currentEditors()
{
    static std::shared_ptr<AttachmentEditors> editors;
    return editors;
}
} // namespace

AttachmentEditors::~AttachmentEditors() = default;

// The caller gets a plain reference without ownership. setInstance() or reset() may destroy the
// object behind it, so fetch it anew for each use instead of storing it.
AttachmentEditors &AttachmentEditors::instance()
{
    auto &e = currentEditors();
    if (!e) e = std::make_shared<AttachmentEditors>();
    return *e;
}

// A null pointer has the same effect as reset(): the next instance() call makes the default
// object.
void AttachmentEditors::setInstance(std::shared_ptr<AttachmentEditors> editors)
{
    currentEditors() = std::move(editors);
}
void AttachmentEditors::reset() { currentEditors().reset(); }

// The contact picker of forwards and new members: the user's contacts but
// their own account, several at once; the records picked, in picking order.
QCoro::Task<std::vector<std::shared_ptr<ObjectModel>>> AttachmentEditors::chooseContacts(QWidget *context,
                                                                                         QString title)
{
    ShareChooserOptions options = shareChooserOptions(ShareOpener::ComposerContact);
    options.title = title;
    auto record = co_await Registry::instance().sheets().chooseDestinations(context, std::move(options));
    std::vector<std::shared_ptr<ObjectModel>> chosen;
    // No record and a record without objects both give an empty list, so the caller sees one case
    // for "nothing chosen".
    if (record)
        for (const auto &o : record->selectedObjects()) chosen.push_back(o);
    co_return chosen;
}

QCoro::Task<std::optional<Json>> AttachmentEditors::createMessage(QWidget *context, ChatInputType type,
                                                                  QString conversationID)
{
    // An empty id becomes an absent one, so the form can tell "no conversation" from a real id.
    // The appointment editor is not given the conversation at all.
    std::optional<QString> current;
    if (!conversationID.isEmpty()) current = conversationID;
    switch (type) {
    case ChatInputType::Appointment: co_return co_await CreateAppointmentMessage::open(context);
    case ChatInputType::Form:
        co_return co_await CreateMessageForm::open(context, QString(MessageKinds::TypeForm), current);
    case ChatInputType::WebView:
        co_return co_await CreateMessageForm::open(context, QString(MessageKinds::TypeWebView), current);
    case ChatInputType::Channel:
        co_return co_await CreateMessageForm::open(context, QString(MessageKinds::TypeChannel), current);
    case ChatInputType::Calendar:
        co_return co_await CreateMessageForm::open(context, QString(MessageKinds::TypeCalendarMonth), current);
    // Types without an editor here, such as Photos or Contact, end in the warning and return the
    // same empty value as a user who left.
    default: break;
    }
    Utils::logWarning(QStringLiteral("AttachmentEditors: no editor for ") + chatInputTypeName(type)
                      + QStringLiteral(" in this build"));
    co_return std::nullopt;
}

// A hidden, public-by-flag bucket, made in the create screen shown as a dialog.
QCoro::Task<std::shared_ptr<ObjectModel>> AttachmentEditors::createBucket(QWidget *context)
{
    ObjectCreateArgs args;
    args.objectTypeID = QString(ObjectTypes::Bucket);
    args.visible = false;
    args.securityFlag = false;
    // runSheetEntry() takes a null result as no selection.
    co_return co_await ObjectCreateScreen::createInDialog(context, std::move(args));
}

// The user's templates, several at once, without the view switches.
QCoro::Task<std::vector<std::shared_ptr<ObjectModel>>> AttachmentEditors::chooseTemplates(QWidget *context,
                                                                                          QString title)
{
    ObjectPickerOptions options;
    options.kind = QString(ObjectPickerPlan::kTemplatesRoot);
    options.title = std::move(title);
    options.multiple = true;
    options.showViewOptions = false;
    const auto picked = co_await ObjectPickers::open(context, std::move(options));
    std::vector<std::shared_ptr<ObjectModel>> chosen;
    // The picker's answer may be absent; the caller then gets an empty list, as it does from
    // chooseContacts().
    if (picked)
        for (const auto &o : *picked) chosen.push_back(o);
    co_return chosen;
}

// The log is written as soon as the method is called, since a QCoro::Task starts running at once.
// Only the two choosers add to `titles`, so its positions do not match `opened`: contacts, bucket,
// templates gives three names but two titles.
QCoro::Task<std::vector<std::shared_ptr<ObjectModel>>> FakeAttachmentEditors::chooseContacts(QWidget *, QString title)
{
    opened << QStringLiteral("contacts");
    titles << title;
    auto answer = contacts; // co_return moves from what it is given
    co_return answer;
}

QCoro::Task<std::optional<Json>> FakeAttachmentEditors::createMessage(QWidget *, ChatInputType type, QString)
{
    opened << chatInputTypeName(type);
    // Copied so that the stored message is still there for the next call.
    auto answer = message;
    co_return answer;
}

QCoro::Task<std::shared_ptr<ObjectModel>> FakeAttachmentEditors::createBucket(QWidget *)
{
    opened << QStringLiteral("bucket");
    auto answer = bucket;
    co_return answer;
}

QCoro::Task<std::vector<std::shared_ptr<ObjectModel>>> FakeAttachmentEditors::chooseTemplates(QWidget *, QString title)
{
    opened << QStringLiteral("templates");
    titles << title;
    auto answer = templates;
    co_return answer;
}

// The switch has no default, so compilers can warn when a new enumerator lacks a name. A value
// outside the enum gives an empty string. The fake's `opened` log uses these names, so renaming
// one changes what is recorded there.
QString chatInputTypeName(ChatInputType type)
{
    using T = ChatInputType;
    switch (type) {
    case T::Text: return QStringLiteral("Text");
    case T::Photos: return QStringLiteral("Photos");
    case T::Files: return QStringLiteral("Files");
    case T::Ffmpeg: return QStringLiteral("Ffmpeg");
    case T::Contact: return QStringLiteral("Contact");
    case T::Location: return QStringLiteral("Location");
    case T::Conversation: return QStringLiteral("Conversation");
    case T::Appointment: return QStringLiteral("Appointment");
    case T::AppointmentMaker: return QStringLiteral("AppointmentMaker");
    case T::Form: return QStringLiteral("Form");
    case T::WebView: return QStringLiteral("WebView");
    case T::Channel: return QStringLiteral("Channel");
    case T::Calendar: return QStringLiteral("Calendar");
    case T::MessageTemplate: return QStringLiteral("MessageTemplate");
    case T::ActionMessage: return QStringLiteral("ActionMessage");
    case T::Bucket: return QStringLiteral("Bucket");
    }
    return QString();
}

} // namespace kx
