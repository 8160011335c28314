/*
 * Builds a page around a single editor, chosen by type ID, and hands the editor's value back to
 * whoever awaits the page. The constructor creates the one editor that fits, and save() asks that
 * editor to validate and emits its value as JSON text before closing. open() connects to that
 * signal before it shows the page, keeps the parsed text, and returns it once the dialog has
 * closed. leave() closes without emitting, which is why the caller then gets none.
 */
#include "views/screens/chat/create_message_form.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/form/calendar_data.h"
#include "models/form/form_data.h"
#include "models/message_model.h"
#include "models/user_setting.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "views/screens/chat/create_appointment_message.h"
#include "views/screens/form/form_builder.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/calendar/calendar_form.h"
#include "views/widgets/form/channel_form.h"
#include "views/widgets/form/web_view_form.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

// Matches in lower case, so the caller's spelling of the type does not matter. An unknown or empty
// type falls through to the form title, just as the constructor falls through to the form editor.
QString CreateMessageForm::formTitle(const QString &typeID)
{
    const QString kind = typeID.toLower();
    if (kind == MessageKinds::TypeChannel) return QStringLiteral("Channel");
    if (kind == MessageKinds::TypeWebView) return QStringLiteral("Web view");
    if (kind == MessageKinds::TypeCalendarMonth || kind == MessageKinds::TypeCalendarDay)
        return QStringLiteral("Calendar");
    return QStringLiteral("Form Composer");
}

// Keeps the type in lower case because the comparisons below are exact. One of the four editor
// pointers is set here and the other three stay null, which save() relies on to find the editor in
// use.
CreateMessageForm::CreateMessageForm(std::shared_ptr<const FormContainerData> formData,
                                     std::optional<QString> conversationID, QString typeID, QWidget *parent)
    : QWidget(parent)
    , m_typeID(typeID.toLower())
{
    setObjectName(QStringLiteral("kxCreateMessageForm"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_check = messageEditorBarButton(QStringLiteral("kxCreateMessageFormSave"), Icons::check, AppTheme::primary);
    m_bar = new KxAppBarSub(KxLocalization::trans(this, formTitle(m_typeID)), nullptr, true, {m_check}, nullptr, this);
    m_bar->setObjectName(QStringLiteral("kxCreateMessageFormBar"));
    outer->addWidget(m_bar);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge);
    outer->addLayout(content, 1);
    QWidget *editor = nullptr;
    if (m_typeID == MessageKinds::TypeChannel) {
        editor = m_channel = new ChannelForm(conversationID, nullptr, this);
    } else if (m_typeID == MessageKinds::TypeWebView) {
        editor = m_webView = new WebViewForm(nullptr, this);
    } else if (m_typeID == MessageKinds::TypeCalendarMonth || m_typeID == MessageKinds::TypeCalendarDay) {
        editor = m_calendar = new CalendarForm(nullptr, CalendarViewType::Month, this);
    } else {
        // A pasted form is edited as a copy that shares nothing with it.
        FormContainerPtr container = formData ? std::make_shared<FormContainerData>(formData->copy()) : nullptr;
        // Without loaded user settings the templates flag is false, so a null here costs the
        // option and not the page.
        const auto settings = Data::userSettings();
        const bool templates = settings && settings->accountFunctions.form;
        editor = m_form = new FormContainerForm(container, templates, this);
    }
    content->addWidget(editor, 1);

    connect(m_bar, &KxAppBarSub::navigateBefore, this, &CreateMessageForm::leave);
    connect(m_check, &QToolButton::clicked, this, &CreateMessageForm::save);
}

QCoro::Task<std::optional<Json>> CreateMessageForm::open(QWidget *context, QString typeID,
                                                         std::optional<QString> conversationID,
                                                         std::shared_ptr<const FormContainerData> formData)
{
    auto *dialog = new CreateMessageForm(std::move(formData), std::move(conversationID), std::move(typeID));
    // Shared between this coroutine and the slot, so the slot's target lives as long as either of
    // them holds it.
    auto value = std::make_shared<std::optional<Json>>();
    connect(dialog, &CreateMessageForm::saved, dialog,
            [value](const QString &text) { *value = Json::parse(text.toStdString()); });
    DialogOptions pageOptions = DialogOptions::fullWindow(QStringLiteral("create_message_form"));
    pageOptions.panelBackground = false; // the page paints its own, in the theme in force
    co_await showDialog(context, dialog, pageOptions);
    co_return *value;
}

// Returns false and leaves the page open when the editor does not validate, so the user can
// correct the input and try again.
bool CreateMessageForm::save()
{
    // Dropping the focus makes the field being typed in receive its focus-out before validation
    // reads it.
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    std::optional<Json> value;
    // Null editors are skipped, so at most one of these four lines assigns a value.
    if (m_channel && m_channel->validate()) value = m_channel->formValue();
    if (m_webView && m_webView->validate()) value = m_webView->formValue();
    if (m_calendar && m_calendar->validate()) value = m_calendar->formValue();
    if (m_form && m_form->validate()) value = m_form->formValue();
    if (!value) return false;
    // Emitted before the close: open() resumes when the dialog ends and reads what the slot has
    // stored by then.
    Q_EMIT saved(QString::fromStdString(value->dump()));
    closeDialog(this, QVariant(true));
    return true;
}

void CreateMessageForm::leave()
{
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    closeDialog(this);
}

void CreateMessageForm::keyPressEvent(QKeyEvent *event)
{
    // Escape takes the same path as the bar's back button, so both end without a value.
    if (event->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(event);
}

QSize CreateMessageForm::sizeHint() const { return {SizeConfig::dialogMaxWidth, 100000}; }

} // namespace kx
