/*
 * Edits an existing message in the editor that fits its type and sends the changed map over the
 * channel. The constructor picks the kind once; buildEditor() creates the matching widget and
 * save() later switches on the same kind to validate it and write its value into a fresh copy of
 * the message's map. Most kinds go straight to send(), which also closes the screen, while a file
 * list first passes through saveFiles() to upload new picks behind a busy layer. Files the user
 * removed are handed to EditedFilesCleanup, which outlives the screen and deletes them only after
 * the message comes back without them.
 */
#include "views/screens/chat/edit_message_screen.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/form/calendar_data.h"
#include "models/form/channel_data.h"
#include "models/form/form_data.h"
#include "models/form/web_view_data.h"
#include "models/message_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "providers/api/file_api.h"
#include "providers/ws/change_bus.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "spawn.h"
#include "views/screens/chat/create_appointment_message.h"
#include "views/screens/form/form_builder.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/calendar/appointment_form.h"
#include "views/widgets/calendar/calendar_form.h"
#include "views/widgets/form/channel_form.h"
#include "views/widgets/form/form_files.h"
#include "views/widgets/form/web_view_form.h"
#include "views/widgets/others/loading_view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace EditMessagePlan {

// Files and photos share one editor. An empty type, which the constructor passes when there is no
// message, ends as Text.
Editor editorFor(const QString &typeID)
{
    const QString kind = typeID.toLower();
    if (kind == MessageKinds::TypeFiles || kind == MessageKinds::TypePhotos) return Editor::Files;
    if (kind == MessageKinds::TypeForm) return Editor::Form;
    if (kind == MessageKinds::TypeWebView) return Editor::WebView;
    if (kind == MessageKinds::TypeChannel) return Editor::Channel;
    if (kind == MessageKinds::TypeAppointment) return Editor::Appointment;
    if (kind == MessageKinds::TypeCalendarDay) return Editor::CalendarDay;
    if (kind == MessageKinds::TypeCalendarMonth) return Editor::CalendarMonth;
    return Editor::Text;
}

// Removed entries stay in the list with their flag set, so the list's size is not the number the
// user sees: three entries with one removed count as 2.
int shownFiles(const FileDataList &files)
{
    return int(std::count_if(files.begin(), files.end(), [](const FileData &f) { return !f.deleted; }));
}

} // namespace EditMessagePlan

namespace {

using EditMessagePlan::Editor;

// The dimmed layer with a spinner over the screen while files upload.
class EditMessageBusyLayer : public QWidget {
public:
    explicit EditMessageBusyLayer(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kxEditMessageBusy"));
        auto *column = new QVBoxLayout(this);
        column->addWidget(new LoadingView(SizeConfig::iconLarge, SizeConfig::gapSmall, 0, this), 0, Qt::AlignCenter);
    }

protected:
    // Alpha 128 of 255 is about half black, so the screen stays visible beneath the spinner.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 128));
    }
};

// A record the message holds under `key`, or none when it holds none or
// one that cannot be read.
template <typename Record>
std::shared_ptr<Record> editMessageRecord(const Json &map, const char *key)
{
    // A missing key or a value that is not an object gives null quietly; only an object that fails
    // to convert is logged. The editor is built either way.
    const Json *value = json::find(map, key);
    if (!value || !value->is_object()) return nullptr;
    try {
        return std::make_shared<Record>(Record::fromJson(Json(*value)));
    } catch (const std::exception &error) {
        Utils::logError(LogMessage(QStringLiteral("EditMessageScreen: unreadable ") + QString::fromLatin1(key)
                                   + QStringLiteral(": ") + QString::fromUtf8(error.what())));
        return nullptr;
    }
}

} // namespace

// The kind is read from m_message and not from the parameter, which has been moved from by then.
// This needs m_message to stay declared before m_kind, since members are initialised in
// declaration order.
EditMessageScreen::EditMessageScreen(std::shared_ptr<MessageModel> message, QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_kind(EditMessagePlan::editorFor(m_message ? m_message->bodyTypeID : QString()))
{
    setObjectName(QStringLiteral("kxEditMessageScreen"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_check = messageEditorBarButton(QStringLiteral("kxEditMessageSave"), Icons::check, AppTheme::primary);
    auto *bar = new KxAppBarSub(KxLocalization::trans(this, QStringLiteral("Edit message")), nullptr, true, {m_check},
                                nullptr, this);
    bar->setObjectName(QStringLiteral("kxEditMessageBar"));
    outer->addWidget(bar);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
    outer->addLayout(content, 1);
    // The editors work on a copy: the cached message stays as it is until
    // the server echoes the edit.
    const Json map = m_message ? Json(m_message->raw) : Json::object();
    content->addWidget(buildEditor(map), 1);

    // Created after the other children so that it stacks above them, and kept out of the layout so
    // that it can cover the bar as well.
    m_overlay = new EditMessageBusyLayer(this);
    m_overlay->hide();

    connect(bar, &KxAppBarSub::navigateBefore, this, &EditMessageScreen::leave);
    // save() is a coroutine, so the click has to spawn it; its result is dropped because save()
    // shows errors and closes the screen itself.
    connect(m_check, &QToolButton::clicked, this, [this] { spawn(this, save(), [](bool) {}); });
}

EditMessageScreen::~EditMessageScreen() = default;

// Sets the editor pointer that belongs to m_kind. save() uses that pointer without a null check,
// so a new kind needs a case in both switches.
QWidget *EditMessageScreen::buildEditor(const Json &map)
{
    switch (m_kind) {
    case Editor::Appointment: {
        std::optional<Json> appointment;
        if (const Json *a = json::find(map, "Appointment"); a && a->is_object()) appointment = *a;
        return m_appointment = new AppointmentForm(appointment, this);
    }
    case Editor::WebView: return m_webView = new WebViewForm(editMessageRecord<WebViewData>(map, "WebView"), this);
    case Editor::Channel:
        // m_message can be used unchecked here: a null message always gives the Text kind.
        return m_channel =
                   new ChannelForm(m_message->conversationID, editMessageRecord<ChannelData>(map, "Channel"), this);
    case Editor::Files: {
        // Allocated before decoding, so an unreadable list leaves an empty one and not a null
        // pointer.
        m_files = std::make_shared<FileDataList>();
        try {
            *m_files = FileData::decode(map);
        } catch (const std::exception &error) {
            Utils::logError(
                LogMessage(QStringLiteral("EditMessageScreen: unreadable files: ") + QString::fromUtf8(error.what())));
        }
        m_filesEditor = new FormFiles(m_files, this);
        // The editor may report a different list object after a change, so the pointer is taken
        // again each time; saveFiles() reads m_files.
        connect(m_filesEditor, &FormFiles::changed, this, [this] { m_files = m_filesEditor->files(); });
        return m_filesEditor;
    }
    case Editor::CalendarDay:
    case Editor::CalendarMonth: {
        std::shared_ptr<CalendarData> calendar;
        try {
            // When this throws, the pointer stays null and the editor opens without the message's
            // calendar.
            calendar = std::make_shared<CalendarData>(CalendarData::fromJson(map));
        } catch (const std::exception &error) {
            Utils::logError(LogMessage(QStringLiteral("EditMessageScreen: unreadable calendar: ")
                                       + QString::fromUtf8(error.what())));
        }
        return m_calendar = new CalendarForm(
                   calendar, m_kind == Editor::CalendarDay ? CalendarViewType::Day : CalendarViewType::Month, this);
    }
    case Editor::Form: {
        FormContainerPtr container;
        try {
            container = std::make_shared<FormContainerData>(FormContainerData::fromJson(map));
        } catch (const std::exception &error) {
            Utils::logError(
                LogMessage(QStringLiteral("EditMessageScreen: unreadable form: ") + QString::fromUtf8(error.what())));
        }
        return m_form = new FormContainerForm(container, false, this);
    }
    // Text leaves the switch and is built below from a plain edit and its error label.
    case Editor::Text: break;
    }
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(KxLocalization::trans(this, QStringLiteral("Text")), box);
    label->setObjectName(QStringLiteral("kxEditMessageTextLabel"));
    column->addWidget(label);
    m_text = new QPlainTextEdit(m_message ? m_message->body : QString(), box);
    m_text->setObjectName(QStringLiteral("kxEditMessageText"));
    column->addWidget(m_text, 1);
    m_textError = new QLabel(box);
    m_textError->setObjectName(QStringLiteral("kxFormFieldError"));
    m_textError->setTextFormat(Qt::PlainText);
    m_textError->hide();
    column->addWidget(m_textError);
    // The error goes as soon as there is some text again, without waiting for the next save.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_text->toPlainText().isEmpty()) m_textError->hide();
    });
    return box;
}

QCoro::Task<> EditMessageScreen::open(QWidget *context, std::shared_ptr<MessageModel> message)
{
    // With no message the coroutine ends at once and no dialog appears.
    if (!message) co_return;
    DialogOptions pageOptions = DialogOptions::fullWindow(QStringLiteral("edit_message"));
    pageOptions.panelBackground = false; // the page paints its own, in the theme in force
    co_await showDialog(context, new EditMessageScreen(std::move(message)), pageOptions);
}

// Ignored while files upload, so neither Escape nor the back button closes the screen in the
// middle of a save.
void EditMessageScreen::leave()
{
    if (!m_busy) closeDialog(this);
}

void EditMessageScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EditMessageScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layer is in no layout, so it has to follow the screen's size by hand.
    m_overlay->setGeometry(rect());
}

// m_busy is also the lock that save() and leave() test. The geometry is set again before showing,
// and raise() puts the layer above any widget added since.
void EditMessageScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(busy);
    if (busy) m_overlay->raise();
}

// Closes right after handing the map over and does not wait for the server's echo.
void EditMessageScreen::send(Json &map)
{
    Registry::instance().channel().send(map);
    closeDialog(this);
}

// Validates the current editor, writes its value into the map and sends it. It returns false with
// the screen still open when input is refused, and does nothing while an earlier save is
// uploading.
QCoro::Task<bool> EditMessageScreen::save()
{
    if (!m_message || m_busy) co_return false;
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    // A copy of the message's map: a failed validation or a left screen
    // leaves the cached message as it was.
    MessageModel working = *m_message;
    Json map = working.toJson();
    // Replaces whole top-level keys and keeps those the editor does not return. Merging {"Body":
    // "b"} into {"MessageID": "1", "Body": "a"} gives {"MessageID": "1", "Body": "b"}; nested
    // objects are replaced, not combined.
    auto merge = [&map](const Json &value) {
        for (auto it = value.begin(); it != value.end(); ++it) map[it.key()] = it.value();
    };
    switch (m_kind) {
    case Editor::Text:
        if (m_text->toPlainText().isEmpty()) {
            m_textError->setText(KxLocalization::trans(this, QStringLiteral("Text can not be empty")));
            m_textError->show();
            co_return false;
        }
        map["Body"] = ss(m_text->toPlainText());
        break;
    case Editor::CalendarDay:
    case Editor::CalendarMonth: {
        if (!m_calendar->validate()) co_return false;
        merge(m_calendar->formValue());
        // Read after the merge, so the type follows the view chosen in the editor: a month message
        // switched to "day" is sent as a calendar day. Any value other than "day" gives the month
        // type.
        const bool day = json::readString(map, "ViewType") == QLatin1String("day");
        map["TypeID"] = ss(QString(day ? MessageKinds::TypeCalendarDay : MessageKinds::TypeCalendarMonth));
        break;
    }
    case Editor::Appointment:
        if (!m_appointment->validate()) co_return false;
        // Stored under its own key as a whole, whereas the channel, web-view, calendar and form
        // values are spread over the top level.
        map["Appointment"] = m_appointment->formValue();
        break;
    case Editor::Channel:
        if (!m_channel->validate()) co_return false;
        merge(m_channel->formValue());
        break;
    case Editor::WebView:
        if (!m_webView->validate()) co_return false;
        merge(m_webView->formValue());
        break;
    case Editor::Form:
        // Writing before validation does no harm, since the map is a local copy that is dropped on
        // return.
        map["TypeID"] = ss(QString(MessageKinds::TypeForm));
        map["Body"] = "Form";
        if (!m_form->validate()) co_return false;
        merge(m_form->formValue());
        break;
    case Editor::Files: co_return co_await saveFiles(std::move(map));
    }
    send(map);
    co_return true;
}

// Uploads the new picks one after another, then sends the list only if every one succeeded.
// Nothing is deleted on the server here; removed IDs are only collected.
QCoro::Task<bool> EditMessageScreen::saveFiles(Json map)
{
    // The screen can be destroyed while an upload is awaited. This pointer turns null then, and it
    // is tested before any member is touched again.
    QPointer<EditMessageScreen> self(this);
    if (!m_files || EditMessagePlan::shownFiles(*m_files) == 0) {
        // Refused before anything is deleted: a files message keeps a file.
        AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("File or Photo can not be empty")));
        co_return false;
    }
    setBusy(true);
    UploadOptions options;
    options.conversationID = m_message->conversationID;
    options.ignoreLocalPath = true;
    EditMessagePlan::FilesResult result;
    // Held by the coroutine: the list is the editor's, and the screen may go.
    const std::shared_ptr<FileDataList> files = m_files;
    for (qsizetype i = 0; i < files->size(); ++i) {
        FileData &entry = (*files)[i];
        // A removed entry without a file ID has nothing on the server to delete, so it is simply
        // left out.
        if (entry.deleted) {
            if (!entry.fileID.isEmpty()) result.removedIds << entry.fileID;
            continue;
        }
        // No local pick means there is nothing to upload, and the entry is sent on as it is.
        // Because entries are appended in loop order, the sent list keeps the order of the
        // editor's.
        if (!entry.localPick) {
            result.kept.append(entry);
            continue;
        }
        const Json answer = co_await FileAPI::instance().uploadFile(*entry.localPick, options);
        if (!self) co_return false;
        // One failure does not stop the loop: the remaining picks are still uploaded and all
        // failed names are shown together.
        if (!answer.is_object()) {
            result.failedNames << entry.fileName;
            continue;
        }
        try {
            // An answer that cannot be converted counts as a failed upload, and the entry keeps
            // its local pick for the next try.
            FileData uploaded = FileData::fromJson(answer);
            // Uploaded once: a second save after a failure does not upload it again.
            (*files)[i] = uploaded;
            result.kept.append(uploaded);
        } catch (const std::exception &) {
            result.failedNames << entry.fileName;
        }
    }
    setBusy(false);
    // A single failure holds back the whole edit. With three picks of which the second fails, the
    // first and third are already replaced by their uploaded records, so the next save uploads
    // only the second.
    if (!result.failedNames.isEmpty()) {
        if (m_filesEditor) m_filesEditor->setFiles(files);
        AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Could not upload: "))
                               + result.failedNames.join(QStringLiteral(", ")));
        co_return false;
    }
    Json list = Json::array();
    for (const FileData &f : result.kept) list.push_back(f.toJson());
    // Photo messages come through here too, so they are sent with the files type after an edit.
    map["TypeID"] = ss(QString(MessageKinds::TypeFiles));
    map["Files"] = std::move(list);
    // Created before the send, so that it is already listening when the echo arrives. Its parent
    // is the bus and not this screen, because send() closes the screen.
    if (!result.removedIds.isEmpty())
        new EditedFilesCleanup(m_message->messageID, result.removedIds, &Registry::instance().bus());
    send(map);
    co_return true;
}

// ---- removed files ----

EditedFilesCleanup::EditedFilesCleanup(QString messageID, QStringList removedIds, QObject *parent)
    : QObject(parent)
    , m_messageID(std::move(messageID))
    , m_removedIds(std::move(removedIds))
{
    Registry::instance().bus().listen(&ChangeBus::messageReceived, this,
                                      [this](const MessageModel &message) { onMessage(message); });
}

// Runs for each message the bus reports and ignores those with another ID. Until a fitting copy
// arrives the object just keeps listening.
void EditedFilesCleanup::onMessage(const MessageModel &message)
{
    if (m_started || m_messageID.isEmpty() || message.messageID.compare(m_messageID, Qt::CaseInsensitive) != 0) return;
    // Only the echo of the new list: an older copy still names the files.
    QList<FileData> listed;
    // An unreadable list proves nothing about which files are still in use, so nothing is deleted
    // and a later copy may decide.
    try {
        listed = FileData::decode(message.raw);
    } catch (const std::exception &) {
        return;
    }
    // With A and B removed, a copy listing A and C is still the old state and is passed over; one
    // listing only C starts the deletion.
    for (const FileData &f : listed)
        if (m_removedIds.contains(f.fileID, Qt::CaseInsensitive)) return;
    // Set before the request starts, so a further copy of the message arriving during the wait
    // does not start a second one.
    m_started = true;
    spawn(this, deleteFiles());
}

// Makes one attempt and then disposes of the object either way; a failure is only logged, and the
// message itself is not affected.
QCoro::Task<> EditedFilesCleanup::deleteFiles()
{
    const APIResult result = co_await FileAPI::instance().deleteFileRequest(m_removedIds);
    if (!result.success)
        Utils::logWarning(QStringLiteral("EditMessageScreen: removed files were not deleted on the server"));
    deleteLater();
}

// The height is far beyond any real window, which leaves the limit to the dialog's host.
QSize EditMessageScreen::sizeHint() const { return {SizeConfig::dialogMaxWidth, 100000}; }

} // namespace kx
