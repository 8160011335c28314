#pragma once
// Changing a message already on the server: the editor of the message's
// kind, filled from a copy of its map; the check mark validates, writes the
// copy and sends it with the same MessageID. The cached message changes only
// when the server echoes the edit.
#include "models/form/file_data.h"
#include "platform/json_fwd.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QToolButton;

namespace kx {

class AppointmentForm;
class CalendarForm;
class ChannelForm;
class FormContainerForm;
class FormFiles;
class MessageModel;
class WebViewForm;
using FileDataList = QList<FileData>;

namespace EditMessagePlan {
enum class Editor { Text, Files, Form, WebView, Channel, Appointment, CalendarDay, CalendarMonth };
// By the message's TypeID, compared in lower case; anything else is text.
Editor editorFor(const QString &typeID);

// What the file list comes to once the picks are uploaded: the entries to
// send, the server files the user removed, and the picks whose upload failed.
struct FilesResult {
    FileDataList kept;
    QStringList removedIds;
    QStringList failedNames;
};
// Entries that would still be sent (not removed).
int shownFiles(const FileDataList &files);
} // namespace EditMessagePlan

class EditMessageScreen : public QWidget {
    Q_OBJECT
public:
    explicit EditMessageScreen(std::shared_ptr<MessageModel> message, QWidget *parent = nullptr);
    ~EditMessageScreen() override;

    // The screen over `context`'s window, in a dialog a click beside it does
    // not close; completes when it closes.
    static QCoro::Task<> open(QWidget *context, std::shared_ptr<MessageModel> message);

    // The check mark: true once the edit was sent (and the screen closed).
    QCoro::Task<bool> save();

    EditMessagePlan::Editor editorKind() const { return m_kind; }
    QToolButton *checkButton() const { return m_check; }
    bool isBusy() const { return m_busy; }
    QWidget *busyOverlay() const { return m_overlay; }
    QPlainTextEdit *textInput() const { return m_text; }
    QLabel *textError() const { return m_textError; }
    AppointmentForm *appointmentEditor() const { return m_appointment; }
    CalendarForm *calendarEditor() const { return m_calendar; }
    ChannelForm *channelEditor() const { return m_channel; }
    WebViewForm *webViewEditor() const { return m_webView; }
    FormContainerForm *formEditor() const { return m_form; }
    FormFiles *filesEditor() const { return m_filesEditor; }
    const std::shared_ptr<FileDataList> &files() const { return m_files; }

public:
    // As tall as the window allows: a page over the whole window.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildEditor(const Json &map);
    void setBusy(bool busy);
    void leave();
    void send(Json &map);
    QCoro::Task<bool> saveFiles(Json map);

    std::shared_ptr<MessageModel> m_message;
    EditMessagePlan::Editor m_kind;
    QToolButton *m_check;
    QWidget *m_overlay;
    bool m_busy = false;
    QPlainTextEdit *m_text = nullptr;
    QLabel *m_textError = nullptr;
    AppointmentForm *m_appointment = nullptr;
    CalendarForm *m_calendar = nullptr;
    ChannelForm *m_channel = nullptr;
    WebViewForm *m_webView = nullptr;
    FormContainerForm *m_form = nullptr;
    FormFiles *m_filesEditor = nullptr;
    std::shared_ptr<FileDataList> m_files;
};

// Deletes the server files an edit removed once the server echoes the
// message with its new file list; an edit never echoed deletes nothing.
class EditedFilesCleanup : public QObject {
    Q_OBJECT
public:
    EditedFilesCleanup(QString messageID, QStringList removedIds, QObject *parent);

private:
    void onMessage(const MessageModel &message);
    QCoro::Task<> deleteFiles();

    QString m_messageID;
    QStringList m_removedIds;
    bool m_started = false;
};

} // namespace kx
