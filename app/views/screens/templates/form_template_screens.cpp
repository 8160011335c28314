/*
 * Builds the editor shared by creating and editing a form template, and the page on which a
 * template is filled in. A click on the check button runs validate() and then the subclass's
 * save(), which turns the widgets' content into a JSON map and hands it to the channel. Creating
 * sends a new message and finishes its route, while editing sends the stored message's map with
 * the changes laid over it and closes its dialog. The fill-in page sends the answer together with
 * the template's message id.
 */
#include "views/screens/templates/form_template_screens.h"

#include "config/app_theme.h"
#include "config/config.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/form_answer.h"
#include "helpers/routes.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/form/form_data.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "spawn.h"
#include "views/screens/form/form_builder.h"
#include "views/screens/templates/form_templates.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/form/form_container_view.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

// The button starts without a parent, so the caller must place it in a widget that will own it.
// Its icon is drawn in the theme colour of the moment, which is why both applyTheme() methods draw
// it again.
QToolButton *formTemplateBarButton(const IconData &icon, const char *name)
{
    auto *button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    button->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    button->setIcon(IconFont::icon(icon, AppTheme::current().iconColor, SizeConfig::icon));
    return button;
}

// The scroll area takes ownership of the content in setWidget(), so callers can create the body
// without a parent.
QScrollArea *formTemplateScroll(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

// A page shown as a dialog over the whole window asks for more height than
// any window has.
constexpr int kFormTemplatePageHeight = 100000;

} // namespace

// A map that does not read gives an empty container rather than a half-built form.
std::shared_ptr<FormContainerData> formTemplateContainer(const MessageModel &message)
{
    // Only JsonTypeError is turned into the empty container; another exception goes on to the
    // caller.
    try {
        return std::make_shared<FormContainerData>(FormContainerData::fromJson(message.raw));
    } catch (const JsonTypeError &) {
        return std::make_shared<FormContainerData>();
    }
}

Json formTemplateShareExtras(const MessageModel &message)
{
    // A message whose map does not read is shared as an empty container, not refused. TypeID is
    // written after the container's entries, so it wins over an entry of the same name.
    Json extra = formTemplateContainer(message)->toJson();
    extra["TypeID"] = ss(QString(MessageKinds::TypeForm));
    return extra;
}

// --- the shared editor ------------------------------------------------------------------

FormTemplateEditor::FormTemplateEditor(const char *title, bool customBack, std::shared_ptr<FormContainerData> container,
                                       QWidget *parent)
    : Screen(parent)
    , m_root(new QVBoxLayout(this))
    , m_check(formTemplateBarButton(IconsOutlined::check, "kxFormTemplateCheck"))
{
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    auto *bar =
        new KxAppBarSub(KxLocalization::trans(this, QString::fromLatin1(title)), nullptr, customBack, {m_check});
    m_root->addWidget(bar);
    // The create screen passes false and gets no handler here, as it is a route. The edit screen
    // is a dialog and has to close itself.
    if (customBack) connect(bar, &KxAppBarSub::navigateBefore, this, [this] { closeDialog(this); });

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapPage, SizeConfig::gapLarge, SizeConfig::gapPage);
    column->setSpacing(SizeConfig::gapSmall);
    auto *caption = new QLabel(KxLocalization::trans(this, QStringLiteral("Form name")), body);
    caption->setObjectName(QStringLiteral("kxFieldLabel"));
    column->addWidget(caption);
    m_name = new QLineEdit(body);
    m_name->setObjectName(QStringLiteral("kxFormTemplateName"));
    // The line edit also cuts text set by code, so a stored name of 230 characters shows its first
    // 200 in the edit screen and is saved that way.
    m_name->setMaxLength(kFormNameMaxLength);
    column->addWidget(m_name);
    m_nameError = new QLabel(body);
    m_nameError->setObjectName(QStringLiteral("kxFieldError"));
    m_nameError->setTextFormat(Qt::PlainText);
    m_nameError->hide();
    column->addWidget(m_nameError);
    m_settings = new FormContainerForm(std::move(container), false, body);
    column->addWidget(m_settings);
    column->addStretch(1);
    m_root->addWidget(formTemplateScroll(body, this), 1);

    // A change hides the message without judging the name again; that waits for the next click on
    // the check button.
    connect(m_name, &QLineEdit::textChanged, m_nameError, [this] { m_nameError->hide(); });
    connect(m_check, &QToolButton::clicked, this, [this] {
        if (!validate()) return;
        // Focus is dropped before save(), so a field still being edited gets its focus-out event
        // before its value is read.
        if (QWidget *focused = focusWidget()) focused->clearFocus();
        save();
    });
}

void FormTemplateEditor::applyTheme()
{
    m_check->setIcon(IconFont::icon(IconsOutlined::check, AppTheme::current().iconColor, SizeConfig::icon));
}

bool FormTemplateEditor::validate()
{
    const bool named = !m_name->text().isEmpty();
    m_nameError->setText(named ? QString() : KxLocalization::trans(this, QStringLiteral("Please enter Form Name")));
    m_nameError->setVisible(!named);
    // The && stops at a missing name, so the settings are checked, and can show their own
    // messages, only once there is one.
    return named && m_settings->validate();
}

// --- CreateFormScreen ------------------------------------------------------------------

CreateFormScreen::CreateFormScreen(QWidget *parent)
    : FormTemplateEditor("Create form", false, nullptr, parent)
{
    setObjectName(QStringLiteral("kxCreateForm"));
}

Json CreateFormScreen::templateMap() const
{
    // The fixed entries are written after the form's value and so replace entries with the same
    // keys. editedMap() works the other way round and lets the container win.
    Json extra = settings()->formValue();
    extra["Seen"] = 0;
    extra["BodyType"] = "Text";
    extra["Body"] = "Form";
    extra["TypeID"] = ss(QString(MessageKinds::TypeForm));
    extra["FormName"] = ss(nameField()->text().trimmed());
    return extra;
}

void CreateFormScreen::save()
{
    WsChannel::SendMsgOptions options;
    options.dataOther = templateMap();
    const std::optional<QString> known = Data::formTemplateConversationId();
    // An unknown conversation becomes a set optional holding an empty string, not an unset one.
    // The receiver id is passed in either case.
    const std::optional<QString> conversation = known.value_or(QString());
    const std::optional<QString> receiver = Config::formTemplateReceiverId;
    // The name travels twice, as the message text and as FormName in the map.
    Registry::instance().channel().sendMsg(conversation, receiver, nameField()->text().trimmed(), options);
    // Without a navigator the message has still gone out, and the screen just stays open.
    if (Navigator *navigator = Registry::instance().navigatorOf(this))
        Navigator::finishRoute(navigator, Routes::routeOf(navigator, this), {});
}

// --- EditFormScreen --------------------------------------------------------------------

EditFormScreen::EditFormScreen(MessageModelPtr message, QWidget *parent)
    : FormTemplateEditor("Edit form", true, formTemplateContainer(*message), parent)
    , m_message(std::move(message))
{
    // The base class is initialized before the members, so the container was read from the message
    // before the pointer was moved. From here on only m_message may be used, and it must not be
    // null.
    setObjectName(QStringLiteral("kxEditForm"));
    // Read directly instead of through formTemplateName(), so a template without a name opens with
    // an empty field rather than with the message's body, and validate() then asks for a name.
    const auto it = m_message->raw.find("FormName");
    nameField()->setText(it != m_message->raw.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                                       : QString());
}

// The message is taken by value because a reference could dangle once the coroutine is suspended.
QCoro::Task<> EditFormScreen::showFor(QWidget *context, MessageModelPtr message)
{
    auto *screen = new EditFormScreen(std::move(message));
    co_await showDialog(context, screen, DialogOptions::fullWindow(QStringLiteral("edit_form_template")));
}

QSize EditFormScreen::sizeHint() const { return {Screen::sizeHint().width(), kFormTemplatePageHeight}; }

Json EditFormScreen::editedMap() const
{
    // Starting from the message's own map keeps the entries this editor does not know about.
    Json map = m_message->toJson();
    map["TypeID"] = ss(QString(MessageKinds::TypeForm));
    map["Body"] = "Form";
    map["FormName"] = ss(nameField()->text().trimmed());
    // The settings editor swaps in a new container when its items page saves.
    const Json container = settings()->formValue();
    // Written last, so the container wins where keys meet and other entries stay: a stored A=1,
    // B=2 with a container B=3 gives A=1, B=3.
    for (auto it = container.begin(); it != container.end(); ++it) map[it.key()] = it.value();
    return map;
}

void EditFormScreen::save()
{
    // The map goes out through send(), without the conversation and receiver that CreateFormScreen
    // passes to sendMsg(). The dialog closes at once and waits for no answer.
    Registry::instance().channel().send(editedMap());
    closeDialog(this);
}

// --- ViewFormScreen --------------------------------------------------------------------

ViewFormScreen::ViewFormScreen(MessageModelPtr message, QWidget *parent)
    : Screen(parent)
    , m_message(std::move(message))
    , m_edit(formTemplateBarButton(IconsOutlined::edit, "kxViewFormEdit"))
{
    setObjectName(QStringLiteral("kxViewForm"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *bar = new KxAppBarSub(formTemplateName(*m_message), nullptr, true, {m_edit});
    root->addWidget(bar);
    connect(bar, &KxAppBarSub::navigateBefore, this, [this] { closeDialog(this); });
    connect(m_edit, &QToolButton::clicked, this, [this] { spawn(this, EditFormScreen::showFor(this, m_message)); });

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapPage, SizeConfig::gapLarge, SizeConfig::gapPage);
    // The view gets a container freshly decoded from the message, so filling it in does not write
    // to the stored template.
    m_view = new FormContainerView(formTemplateContainer(*m_message), false, body);
    // Joins id and time, for example a1_1700 for message a1 at time 1700, so the name differs when
    // either does.
    m_view->setObjectName(m_message->messageID + QLatin1Char('_') + QString::number(m_message->unixTime));
    column->addWidget(m_view);
    column->addStretch(1);
    root->addWidget(formTemplateScroll(body, this), 1);
    connect(m_view, &FormContainerView::submitted, this, [this](const Json &answer) { submit(answer); });
}

QCoro::Task<> ViewFormScreen::showFor(QWidget *context, MessageModelPtr message)
{
    auto *screen = new ViewFormScreen(std::move(message));
    co_await showDialog(context, screen, DialogOptions::fullWindow(QStringLiteral("view_form_template")));
}

void ViewFormScreen::applyTheme()
{
    m_edit->setIcon(IconFont::icon(IconsOutlined::edit, AppTheme::current().iconColor, SizeConfig::icon));
}

QSize ViewFormScreen::sizeHint() const { return {Screen::sizeHint().width(), kFormTemplatePageHeight}; }

void ViewFormScreen::submit(const Json &answer)
{
    // An answer without entries, or one that is not an object, is dropped silently and the page
    // stays open.
    if (!answer.is_object() || answer.empty()) return;
    FormAnswer::send(Registry::instance().channel(), answer, m_message->messageID);
}

} // namespace kx
