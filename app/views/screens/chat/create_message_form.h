#pragma once
// The dialog that hosts the editor of a form, web-view, channel or calendar
// message and closes with the editor's value, or with none when left. A
// pasted form is edited as a copy; the message it came from stays as it is.
#include "platform/json_fwd.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QToolButton;

namespace kx {

class CalendarForm;
class ChannelForm;
class FormContainerData;
class FormContainerForm;
class KxAppBarSub;
class WebViewForm;

class CreateMessageForm : public QWidget {
    Q_OBJECT
public:
    // `typeID`: the form message type, TypeWebView, TypeChannel or
    // TypeCalendarMonth; `formData` the form to start from (none: an empty one).
    CreateMessageForm(std::shared_ptr<const FormContainerData> formData, std::optional<QString> conversationID,
                      QString typeID, QWidget *parent = nullptr);

    // The dialog over `context`'s window; the editor's value, or none.
    static QCoro::Task<std::optional<Json>> open(QWidget *context, QString typeID,
                                                 std::optional<QString> conversationID,
                                                 std::shared_ptr<const FormContainerData> formData = nullptr);

    // The title of a kind ("Form Composer", "Web view", "Channel", "Calendar"), untranslated.
    static QString formTitle(const QString &typeID);

    // The check button: closes with the value when the editor is valid.
    bool save();

    QString typeID() const { return m_typeID; }
    KxAppBarSub *appBar() const { return m_bar; }
    QToolButton *checkButton() const { return m_check; }
    FormContainerForm *formEditor() const { return m_form; }
    WebViewForm *webViewEditor() const { return m_webView; }
    ChannelForm *channelEditor() const { return m_channel; }
    CalendarForm *calendarEditor() const { return m_calendar; }

Q_SIGNALS:
    void saved(const QString &valueText); // the value as JSON text

public:
    // As tall as the window allows: a page over the whole window.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void leave();

    QString m_typeID;
    KxAppBarSub *m_bar;
    QToolButton *m_check;
    FormContainerForm *m_form = nullptr;
    WebViewForm *m_webView = nullptr;
    ChannelForm *m_channel = nullptr;
    CalendarForm *m_calendar = nullptr;
};

} // namespace kx
