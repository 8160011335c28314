/*
 * Builds the common frame of a form field and carries an edit through to the form. An edit ends in
 * markChanged() or answered(): the control is redrawn, the validator runs and changed() goes out;
 * answered() then lets autoSubmit() decide by the kind's rule whether submitted() follows. The
 * answer must be in the shared item before either is called, since the base validator reads it
 * from there. The last function stands apart and lays out a scrolled editor body.
 */
#include "views/widgets/form/form_field.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "models/form/form_data.h"

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

// One row per kind: buttons always submit unchecked; the photo field never
// does; the others follow AutoSubmit, the pickers and choices after their
// own validation.
const FormAutoSubmitRule kFormAutoSubmitRules[] = {
    {FormFieldKind::TextBox, false, false, true},      {FormFieldKind::Buttons, true, false, false},
    {FormFieldKind::SingleChoice, false, false, true}, {FormFieldKind::MultiChoice, false, false, true},
    {FormFieldKind::Slider, false, false, false},      {FormFieldKind::Switch, false, false, false},
    {FormFieldKind::Date, false, false, true},         {FormFieldKind::Time, false, false, true},
    {FormFieldKind::Location, false, false, true},     {FormFieldKind::Contact, false, false, true},
    {FormFieldKind::Conversation, false, false, true}, {FormFieldKind::Nfc, false, false, false},
    {FormFieldKind::Qr, false, false, false},          {FormFieldKind::File, false, false, true},
    {FormFieldKind::Photo, false, true, false},
};

} // namespace

// A kind added to the enum needs its own row in the table: a lookup that finds none reaches
// Q_UNREACHABLE, which is undefined behaviour in a release build.
const FormAutoSubmitRule &formAutoSubmitRule(FormFieldKind kind)
{
    for (const FormAutoSubmitRule &rule : kFormAutoSubmitRules)
        if (rule.kind == kind) return rule;
    Q_UNREACHABLE();
}

// `item` must not be null, as the title is read from its configuration right here. Title, body and
// message are stacked in this order; a subclass fills the middle through body().
FormField::FormField(FormItemPtr item, FormFieldKind kind, QWidget *parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_kind(kind)
{
    setObjectName(QStringLiteral("kxFormField"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, SizeConfig::gapSmall, 0, SizeConfig::gapSmall);
    layout->setSpacing(SizeConfig::gapTiny);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("kxFormFieldTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    const QString title = configText("Title");
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    layout->addWidget(m_title);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(SizeConfig::gapTiny);
    layout->addLayout(m_body);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("kxFormFieldError"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->hide();
    layout->addWidget(m_message);
}

FormField::~FormField() = default;

QString FormField::configText(const char *key) const
{
    const Json *value = json::find(m_item->formTypeConfig, key);
    return value ? json::asText(*value) : QString();
}

// The returned text is a translation key that showMessage() translates. An item that is not
// required passes here whatever it holds.
std::optional<QString> FormField::validator() const
{
    if (m_item->formRequired && !m_item->_validateFormValue()) return QStringLiteral("Required");
    return std::nullopt;
}

bool FormField::validate()
{
    const std::optional<QString> message = validator();
    showMessage(message);
    return !message;
}

QString FormField::errorText() const { return m_message->isVisible() ? m_message->text() : QString(); }

void FormField::showMessage(const std::optional<QString> &message)
{
    m_message->setText(message ? KxLocalization::trans(this, *message) : QString());
    m_message->setVisible(message.has_value());
}

// An untouched required field does not show "Required" on a redraw; a direct validate() call shows
// it regardless.
void FormField::redraw()
{
    refresh();
    if (m_changed) validate();
}

void FormField::markChanged()
{
    // Set before redraw() so that this very edit is validated; changed() comes last, when control
    // and message match the new answer.
    m_changed = true;
    redraw();
    Q_EMIT changed();
}

void FormField::answered()
{
    markChanged();
    autoSubmit();
}

// `never` outranks `always`, and `always` only replaces the item's AutoSubmit. A required date
// left empty with AutoSubmit on passes the first test, fails validate(), shows its message and
// sends no signal.
void FormField::autoSubmit()
{
    const FormAutoSubmitRule &rule = formAutoSubmitRule(m_kind);
    if (rule.never || (!rule.always && !m_item->autoSubmit)) return;
    if (rule.validatesFirst && !validate()) return;
    Q_EMIT submitted();
}

QToolButton *FormField::makeChip(const IconData &icon, const QString &fallback)
{
    auto *chip = new QToolButton(this);
    chip->setObjectName(QStringLiteral("kxFormChip"));
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    chip->setIcon(IconFont::icon(icon, AppTheme::primary, SizeConfig::iconSmall));
    chip->setIconSize(QSize(SizeConfig::iconSmall, SizeConfig::iconSmall));
    // A configured "ButtonText" wins even when empty and is shown as written; only the fallback is
    // translated.
    const bool configured = m_item->formTypeConfig.is_object() && m_item->formTypeConfig.contains("ButtonText");
    chip->setText(configured ? configText("ButtonText") : KxLocalization::trans(this, fallback));
    chip->setCursor(Qt::PointingHandCursor);
    return chip;
}

QVBoxLayout *formEditorColumn(QWidget *editor, const QString &bodyName)
{
    auto *outer = new QVBoxLayout(editor);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(editor);
    // Lets the scroll area resize the body, so that it follows the viewport's width and grows as
    // rows join the column later.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *body = new QWidget(scroll);
    body->setObjectName(bodyName);
    scroll->setWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapLarge);
    column->setSpacing(SizeConfig::gapSmall);
    return column;
}

} // namespace kx
