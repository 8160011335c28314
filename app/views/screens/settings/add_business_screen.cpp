/*
 * Builds a two-field form and hands its text to a bloc that creates the account. An edit is first
 * clipped to the length limit and then validates the form; the check button validates again before
 * it starts the create() coroutine. The bloc's view state drives the loading overlay, and the
 * handle to that overlay doubles as the busy flag that turns away further submits. A successful
 * create and the back arrow both end in leave(), which closes the screen as a dialog or as a
 * route.
 */
#include "views/screens/settings/add_business_screen.h"

#include "blocs/account/business_create_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/routes.h"
#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "registry.h"
#include "spawn.h"
#include "views/widgets/app_bar/kx_app_bar.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

QPlainTextEdit *addBusinessField(QWidget *parent, const char *name, const QString &label)
{
    auto *field = new QPlainTextEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(label);
    // Tab moves the focus to the next widget; by default a plain text edit would insert a tab
    // character.
    field->setTabChangesFocus(true);
    field->setInputMethodHints(Qt::ImhNoPredictiveText);
    field->setFixedHeight(SizeConfig::iconLarge * 2);
    return field;
}

// Counted in QString's UTF-16 units, so a character outside the basic plane uses two of the 500.
constexpr int kAddBusinessMaxText = 500;

// Cuts the field back to the limit. setPlainText() emits textChanged again, so the handler runs
// nested inside itself: a paste that makes 503 units is cut to 500, the nested call finds 500 and
// returns at the size test, which ends the recursion.
void addBusinessClip(QPlainTextEdit *field)
{
    const QString text = field->toPlainText();
    if (text.size() <= kAddBusinessMaxText) return;
    field->setPlainText(text.left(kAddBusinessMaxText));
    // Replacing the text puts the cursor at the start, so without this further typing would land
    // in front of the text.
    field->moveCursor(QTextCursor::End);
}

} // namespace

AddBusinessScreen::AddBusinessScreen(QWidget *parent)
    : Screen(parent)
    , m_bloc(own(std::make_unique<BusinessCreateBloc>()))
{
    setObjectName(QStringLiteral("kxAddBusinessScreen"));
    m_check = new QToolButton;
    m_check->setObjectName(QStringLiteral("kxAddBusinessCheck"));
    m_check->setAutoRaise(true);
    m_check->setIcon(IconFont::icon(Icons::check, AppTheme::current().iconColor, SizeConfig::icon));
    m_check->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    m_check->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    auto *bar = new KxAppBarSub(KxLocalization::trans(this, QStringLiteral("Create Account")), nullptr, true, {m_check},
                                nullptr, this);
    connect(bar, &KxAppBarSub::navigateBefore, this, [this] { leave(); });
    connect(m_check, &QToolButton::clicked, this, [this] { createBusiness(); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("kxAddBusinessForm"));
    form->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge);
    column->setSpacing(SizeConfig::gapSmall);
    auto *nameLabel = new QLabel(KxLocalization::trans(this, QStringLiteral("Name")), form);
    nameLabel->setObjectName(QStringLiteral("kxFieldLabel"));
    column->addWidget(nameLabel);
    m_name = addBusinessField(form, "kxAddBusinessName", QString());
    column->addWidget(m_name);
    m_nameError = new QLabel(form);
    m_nameError->setObjectName(QStringLiteral("kxFieldError"));
    m_nameError->setTextFormat(Qt::PlainText);
    m_nameError->hide();
    column->addWidget(m_nameError);
    auto *tagLabel = new QLabel(QStringLiteral("Tag Line"), form);
    tagLabel->setObjectName(QStringLiteral("kxFieldLabel"));
    column->addWidget(tagLabel);
    m_tagLine = addBusinessField(form, "kxAddBusinessTagLine", QString());
    column->addWidget(m_tagLine);
    column->addStretch(1);
    outer->addWidget(form, 1);

    // Every change validates the whole form.
    for (QPlainTextEdit *field : {m_name, m_tagLine})
        connect(field, &QPlainTextEdit::textChanged, this, [this, field] {
            addBusinessClip(field);
            validate();
        });
    watch(m_bloc->viewState(), [this](const BusinessCreateViewState &state) {
        // The test on m_busy keeps a single handle when several loading states arrive in a row.
        if (state.loading && !m_busy) m_busy = Overlay::of(this)->showLoading();
        if (!state.loading) m_busy.reset();
    });
}

AddBusinessScreen::~AddBusinessScreen() = default;

bool AddBusinessScreen::isBusy() const { return m_busy != nullptr; }

QCoro::Task<> AddBusinessScreen::showDialog(QWidget *context)
{
    const DialogOptions options = DialogOptions::fullWindow(QStringLiteral("add_account"));
    co_await kx::showDialog(context, new AddBusinessScreen, options);
}

bool AddBusinessScreen::validate()
{
    // Only an empty name is refused: blanks pass as typed.
    const bool valid = !m_name->toPlainText().isEmpty();
    m_nameError->setText(valid ? QString() : KxLocalization::trans(this, QString::fromLatin1(kNameRequired)));
    m_nameError->setVisible(!valid);
    return valid;
}

void AddBusinessScreen::createBusiness()
{
    // An untouched form has not been validated by any edit, so an empty name first shows its error
    // here and nothing is sent.
    if (m_busy || !validate()) return;
    spawn(this, create());
}

QCoro::Task<> AddBusinessScreen::create()
{
    // The screen can be destroyed while the bloc call is suspended; the pointer is then null and
    // the coroutine ends without touching a member.
    QPointer<AddBusinessScreen> self(this);
    const QString name = m_name->toPlainText(), tagLine = m_tagLine->toPlainText();
    const bool created = co_await m_bloc->create(name, tagLine);
    if (!self) co_return;
    // A refusal was shown; the form stays for another try.
    if (created) self->leave();
}

void AddBusinessScreen::leave()
{
    m_busy.reset();
    Q_EMIT closed();
    // Only when closeDialog() returns false is the screen treated as a route of its navigator and
    // finished with an empty result.
    if (closeDialog(this)) return;
    if (Navigator *navigator = Registry::instance().navigatorOf(this))
        Navigator::finishRoute(navigator, Routes::routeOf(navigator, this), {});
}

} // namespace kx
