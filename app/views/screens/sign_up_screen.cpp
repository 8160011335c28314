/*
 * Runs the sign-up wizard as a loop between one form at a time and a SignupBloc. showStep() swaps
 * in the form that buildForm() makes, the form's signals become events for the bloc, and the
 * bloc's states return through onState(), which shows the next step or leaves for home. Submitted
 * answers leave the choice of the next step to the bloc, while the skips and the language and
 * agreement forms name it themselves. The data gathered so far is held through a shared pointer,
 * from which a new form takes its starting values.
 */
#include "views/screens/sign_up_screen.h"

#include "blocs/signup/signup_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "app_shell.h"
#include "registry.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/icon_font.h"
#include "platform/overlay.h"
#include "services/application_service.h"
#include "views/screens/signup/signup_account_forms.h"
#include "views/screens/signup/signup_profile_forms.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

// The handle is set from a Loading state until the next state of another kind.
struct SignUpScreen::Busy {
    std::unique_ptr<Overlay::LoadingHandle> handle;
};

SignUpScreen::SignUpScreen(QWidget *parent)
    : Screen(parent)
    , m_busy(std::make_unique<Busy>())
{
    setObjectName(QStringLiteral("kxSignUpScreen"));
    setProperty("kxScreen", true);
    // A stored start carries a language code. With one, the wizard opens at the phone step in that
    // language; without one, it begins with the choice of language.
    const std::optional<QString> resume = SignupBloc::storedStart();
    m_bloc = own(std::make_unique<SignupBloc>(resume));
    // Needed before showStep() below, since buildForm() reads the language, dial code and number
    // from it.
    m_data = m_bloc->data();
    m_step = resume ? SignupStep::EnterPhone : SignupStep::ChooseLanguage;
    if (resume) Registry::instance().shell().setLocale(this, *resume);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("kxSignupAppBar"));
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall, 0);
    m_back = new QToolButton(m_appBar);
    m_back->setObjectName(QStringLiteral("kxSignupBack"));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setIconSize(QSize(SizeConfig::iconTarget, SizeConfig::iconTarget));
    m_back->setIcon(IconFont::icon(IconData{SignupGlyphs::navigateBefore, IconFamily::Material},
                                   AppTheme::current().iconColor, SizeConfig::iconTarget));
    bar->addWidget(m_back);
    bar->addStretch(1);
    outer->addWidget(m_appBar);

    // The step's form in a centred column of at most kMaxWidth.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(SizeConfig::gapPage, 0, SizeConfig::gapPage, 0);
    row->addStretch(1);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("kxSignupBody"));
    m_body->setMaximumWidth(kMaxWidth);
    m_body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // With stretch 500 against 1 on each side, the body takes nearly all the width until it
    // reaches its maximum. The side stretches then share the rest evenly: a row 900 wide gives the
    // body 500 and each side 200.
    row->addWidget(m_body, kMaxWidth);
    row->addStretch(1);
    outer->addLayout(row, 1);

    connect(m_back, &QToolButton::clicked, this, &SignUpScreen::goBack);
    showStep(m_step);
    watch(*m_bloc, [this](const SignupState &state) { onState(state); });
}

SignUpScreen::~SignUpScreen() = default;

void SignUpScreen::onState(const SignupState &state)
{
    // The current form stays in place under the overlay, so its input is still there if the step
    // does not change.
    if (state.kind == SignupState::Kind::Loading) {
        if (!m_busy->handle) m_busy->handle = Overlay::of(this)->showLoading();
        return;
    }
    m_busy->handle.reset();
    switch (state.kind) {
    case SignupState::Kind::Result:
        // Taken over before showStep(), so that the new form is built from the new data.
        m_data = state.data;
        // A result for the step already shown keeps the form and what was typed in it, instead of
        // building an empty one.
        if (state.step == m_step && m_form) {
            // The same step again: a refused code is typed anew.
            if (auto *code = qobject_cast<ActivationCodeForm *>(m_form)) code->clearCode();
            return;
        }
        m_step = state.step;
        showStep(m_step);
        break;
    case SignupState::Kind::Completed:
        // Without an identity there is nowhere to go: the step stays.
        if (!Data::authInfo()->isAuthToken()) return;
        // Comes before the navigation, which replaces this page.
        Registry::instance().applicationService().setAppLanguage(Data::userSettings()->language);
        resetToNamed(QStringLiteral("/home"));
        break;
    default: break;
    }
}

void SignUpScreen::showStep(SignupStep step)
{
    // The old form may be the sender of the signal that led here, so it is deleted later from the
    // event loop and not at once. Until then it is hidden, which also takes it out of the layout's
    // space.
    if (m_form) {
        m_form->hide();
        m_form->deleteLater();
    }
    m_form = buildForm(step);
    m_body->layout()->addWidget(m_form);
    m_appBar->setVisible(step == SignupStep::VerifyActivationCode);
    // Shown before the focus is decided. If no widget has the focus at all, the test below finds
    // no ancestor and the form itself takes it.
    m_form->show();
    // Keys reach the form unless it focused a field of its own.
    if (!m_form->isAncestorOf(QApplication::focusWidget())) m_form->setFocus(Qt::OtherFocusReason);
}

// Creates the form as a child of m_body and wires its signals to the bloc; placing and showing it
// is left to showStep(). The connections are not undone by hand, as they end when the form is
// deleted.
SignupForm *SignUpScreen::buildForm(SignupStep step)
{
    SignupBloc *bloc = m_bloc;
    switch (step) {
    case SignupStep::Agreement: {
        auto *f = new AgreementForm(m_body);
        connect(f, &AgreementForm::agreed, this, [bloc] {
            // No language code goes along with this step; only the language form at the end fills
            // that field.
            bloc->add(NextStepEvent{{}, SignupStep::EnterPhone, std::nullopt});
        });
        return f;
    }
    case SignupStep::EnterPhone: {
        auto *f = new EnterPhoneForm(m_data->countryCode, m_data->phone, m_body);
        connect(f, &EnterPhoneForm::next, this, [bloc](const QString &dial, const QString &number) {
            bloc->add(SubmitSignUpEvent{{}, dial, number});
        });
        return f;
    }
    case SignupStep::VerifyActivationCode: {
        auto *f = new ActivationCodeForm(m_data->countryCode, m_data->phone, m_body);
        connect(f, &ActivationCodeForm::verify, this, [bloc](const QString &code) {
            bloc->add(VerifyCodeEvent{{}, code});
        });
        // Both buttons send the same event and differ in its flags: the last one is set for a new
        // code, the middle one for a call.
        connect(f, &ActivationCodeForm::resend, this, [bloc] { bloc->add(ResendCodeEvent{{}, false, false, true}); });
        connect(f, &ActivationCodeForm::call, this, [bloc] { bloc->add(ResendCodeEvent{{}, false, true, false}); });
        return f;
    }
    case SignupStep::SettingName: {
        auto *f = new SettingNameForm(m_body);
        connect(f, &SettingNameForm::next, this, [bloc](const QString &name) {
            bloc->add(SubmitSettingNameEvent{{}, name});
        });
        return f;
    }
    case SignupStep::SelectInterests: {
        auto *f = new SettingInterestForm(m_body);
        connect(f, &SettingInterestForm::continued, this, [bloc](const QStringList &ids) {
            bloc->add(SubmitSettingInterestEvent{{}, ids});
        });
        return f;
    }
    case SignupStep::UploadAvatar: {
        auto *f = new UploadAvatarForm(nullptr, m_body);
        connect(f, &UploadAvatarForm::continued, this,
                [bloc](const std::optional<FilePickInfo> &file, const std::optional<IconDataKavo> &icon) {
                    bloc->add(UploadUserAvatarEvent{{}, file, icon});
                });
        // Skipping follows a fixed chain: avatar to location, location to contacts, contacts to
        // interests. No skip is connected for the interests form.
        connect(f, &UploadAvatarForm::skipped, this, [bloc] {
            bloc->add(NextStepEvent{{}, SignupStep::SetLocation, std::nullopt});
        });
        return f;
    }
    case SignupStep::SetLocation: {
        auto *f = new SetLocationForm(m_body);
        connect(f, &SetLocationForm::continued, this,
                [this, bloc](double latitude, double longitude, const QString &address) {
                    bloc->add(SetLocationEvent{{}, this, latitude, longitude, address});
                });
        connect(f, &SetLocationForm::skipped, this, [bloc] {
            bloc->add(NextStepEvent{{}, SignupStep::MergePhoneContacts, std::nullopt});
        });
        return f;
    }
    case SignupStep::MergePhoneContacts: {
        auto *f = new MergePhoneContactsForm(m_body);
        connect(f, &MergePhoneContactsForm::merge, this, [this, bloc] {
            bloc->add(MergePhoneContactsEvent{{}, this});
        });
        connect(f, &MergePhoneContactsForm::skipped, this, [bloc] {
            bloc->add(NextStepEvent{{}, SignupStep::SelectInterests, std::nullopt});
        });
        return f;
    }
    // Leaves the switch so that the language form is built below it, which also gives the function
    // a form to return for a value no case handles.
    case SignupStep::ChooseLanguage: break;
    }
    auto *f = new ChooseLanguageForm(m_data->language, m_body);
    connect(f, &ChooseLanguageForm::next, this, [this, bloc](const QString &code) {
        // The setting and the shell's locale change before the event is added, so the agreement
        // form that follows is created in the chosen language.
        Data::userSettings()->language = code;
        Registry::instance().shell().setLocale(this, code);
        bloc->add(NextStepEvent{{}, SignupStep::Agreement, code});
    });
    return f;
}

// The back arrow and Escape both end here; on other steps the call does nothing.
void SignUpScreen::goBack()
{
    if (m_step == SignupStep::VerifyActivationCode) m_bloc->add(PreviousStepEvent{{}, m_step});
}

void SignUpScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed on the code step only; elsewhere it goes to the base class like other
    // keys.
    if (event->key() == Qt::Key_Escape && m_step == SignupStep::VerifyActivationCode) {
        goBack();
        return;
    }
    Screen::keyPressEvent(event);
}

} // namespace kx
