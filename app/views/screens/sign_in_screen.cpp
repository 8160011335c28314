/*
 * Builds the PIN unlock page and turns the states of its AuthBloc into what the user sees. Six
 * digits leave PinCodeField as its completed signal, go to the bloc as UserSignInWithPin, and come
 * back through onState() as a loading overlay, a move to home, or an emptied field with an error.
 * The forgotten-PIN button takes the same path and ends on the recovery page, while the exit
 * button asks first and then hands a sign-out to the application's bloc. The page subscribes to
 * its bloc before the first event is sent.
 */
#include "views/screens/sign_in_screen.h"

#include "blocs/application/application_bloc.h"
#include "blocs/auth/auth_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/utils.h"
#include "app_shell.h"
#include "registry.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "root_zone.h"
#include "spawn.h"
#include "views/screens/placeholder_screen.h"
#include "views/widgets/others/centred_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace kx {

PinCodeField::PinCodeField(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxPinCodeField"));
    // The boxes spread over the form's width.
    setFixedWidth(SizeConfig::formWidth);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The width the six boxes leave over is shared among the five gaps between them. The division
    // drops the remainder, so up to four pixels stay unused: a form 303 wide with boxes of 40
    // would give (303 - 240) / 5 = 12.
    row->setSpacing((SizeConfig::formWidth - kLength * SizeConfig::pinBoxWidth) / (kLength - 1));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    for (int i = 0; i < kLength; ++i) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("kxPinBox%1").arg(i));
        box->setFixedSize(SizeConfig::pinBoxWidth, SizeConfig::pinBoxHeight);
        box->setMaxLength(1);
        box->setAlignment(Qt::AlignCenter);
        box->setEchoMode(QLineEdit::Password);
        box->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData);
        // The input hints only steer an on-screen keyboard; it is the validator that refuses a
        // letter typed or pasted.
        box->setValidator(new QRegularExpressionValidator(digit, box));
        box->installEventFilter(this);
        // textEdited reports the user's edits only, so clear() and the Backspace handling below
        // can empty a box without running onEdited().
        connect(box, &QLineEdit::textEdited, this, [this, i] { onEdited(i); });
        row->addWidget(box);
        m_boxes[i] = box;
    }
}

// An empty box adds nothing, so the result is shorter than kLength while a box is open, and the
// position of the gap is lost: 1, empty, 3 reads "13".
QString PinCodeField::pin() const
{
    QString out;
    for (const QLineEdit *b : m_boxes) out += b->text();
    return out;
}

void PinCodeField::clear()
{
    for (QLineEdit *b : m_boxes) b->clear();
}

void PinCodeField::focusFirst() { m_boxes[0]->setFocus(Qt::OtherFocusReason); }

void PinCodeField::onEdited(int index)
{
    // Deleting a digit is an edit too, and must leave the focus where it is.
    if (m_boxes[index]->text().isEmpty()) return;
    if (index + 1 < kLength) {
        m_boxes[index + 1]->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The last box can be filled by clicking into it while an earlier one is empty. pin() then has
    // fewer than six digits and nothing is sent.
    const QString entered = pin();
    if (entered.size() == kLength) Q_EMIT completed(entered);
}

bool PinCodeField::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace) {
        // Starts at 1 because the first box has no box before it. A box that still holds a digit
        // matches nothing here and deletes that digit itself; only an empty one empties its
        // neighbour. Returning true keeps the key from the box, which has nothing left to delete.
        for (int i = 1; i < kLength; ++i) {
            if (watched == m_boxes[i] && m_boxes[i]->text().isEmpty()) {
                m_boxes[i - 1]->clear();
                m_boxes[i - 1]->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The handle is set while the page counts as busy and null otherwise; onState() alone changes it.
struct SignInScreen::Busy {
    std::unique_ptr<Overlay::LoadingHandle> handle;
};

SignInScreen::SignInScreen(QWidget *parent)
    : Screen(parent)
    , m_bloc(own(std::make_unique<AuthBloc>(KxLocalization::current())))
    , m_busy(std::make_unique<Busy>())
{
    setObjectName(QStringLiteral("kxSignInScreen"));

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setSpacing(SizeConfig::gapSmall);
    column->addStretch(1);
    column->addWidget(AppTheme::widgetLogo(form), 0, Qt::AlignHCenter);
    column->addSpacing(SizeConfig::gapMedium);
    m_hello = centredText(form, QString(), "kxSignInHello");
    column->addWidget(m_hello);
    // The name and number are put into their labels once, here; retranslate() renews only the
    // translated texts.
    const AuthInfo &auth = *Data::authInfo();
    column->addWidget(centredText(form, auth.name, "kxSignInName"));
    column->addWidget(centredText(form, auth.countryCode + QStringLiteral("  ") + auth.phone, "kxSignInPhone"));
    column->addSpacing(SizeConfig::gapMedium);

    auto *prompt = new QWidget(form);
    auto *promptRow = new QHBoxLayout(prompt);
    promptRow->setContentsMargins(0, 0, 0, 0);
    promptRow->addStretch(1);
    auto *lock = new QLabel(prompt);
    lock->setPixmap(IconFont::pixmap(Icons::lock, SizeConfig::iconSmall, AppTheme::primary, devicePixelRatioF()));
    promptRow->addWidget(lock);
    m_prompt = new QLabel(prompt);
    m_prompt->setObjectName(QStringLiteral("kxSignInPrompt"));
    m_prompt->setTextFormat(Qt::PlainText);
    promptRow->addWidget(m_prompt);
    promptRow->addStretch(1);
    column->addWidget(prompt);

    m_pin = new PinCodeField(form);
    column->addWidget(m_pin, 0, Qt::AlignHCenter);
    column->addSpacing(SizeConfig::gapMedium);

    auto *buttons = new QWidget(form);
    buttons->setFixedWidth(SizeConfig::formWidth);
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    m_forgot = new QPushButton(buttons);
    m_forgot->setObjectName(QStringLiteral("kxSignInForgot"));
    m_exit = new QPushButton(buttons);
    m_exit->setObjectName(QStringLiteral("kxSignInExit"));
    buttonRow->addWidget(m_forgot);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_exit);
    column->addWidget(buttons, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(SizeConfig::gapPage, 0, SizeConfig::gapPage, 0);
    outer->addWidget(Utils::webFormConstrainedBox(form));
    // Has to follow the creation of the labels and buttons, since it writes to them without
    // checking for null.
    retranslate();

    connect(m_pin, &PinCodeField::completed, this, [this](const QString &pin) {
        m_bloc->add(UserSignInWithPin{{}, pin});
    });
    connect(m_forgot, &QPushButton::clicked, this, [this] { m_bloc->add(UserForgotPin{}); });
    connect(m_exit, &QPushButton::clicked, this, [this] { askExit(); });

    watch(*m_bloc, [this](const AuthState &state) { onState(state); });
    // Starts once the page is in place, so that what follows acts on it.
    QTimer::singleShot(0, this, [this] { m_bloc->add(AuthInitial{}); });
}

// Defined here, where Busy is complete: unique_ptr cannot destroy a type that is only declared.
SignInScreen::~SignInScreen() = default;

void SignInScreen::retranslate()
{
    m_hello->setText(KxLocalization::trans(this, QStringLiteral("Hello")));
    m_prompt->setText(KxLocalization::trans(this, QStringLiteral("Enter your Pin")));
    m_forgot->setText(KxLocalization::trans(this, QStringLiteral("Forgot PIN ?")));
    m_exit->setText(KxLocalization::trans(this, QStringLiteral("Exit")));
}

void SignInScreen::onState(const AuthState &state)
{
    // Authenticated counts as busy as well, so the overlay is not taken away between the accepted
    // PIN and the arrival of home.
    const bool busy = state.kind == AuthState::Kind::Loading || state.kind == AuthState::Kind::Authenticated;
    // Two busy states in a row, such as Loading and then Authenticated, share one overlay.
    if (busy && !m_busy->handle) m_busy->handle = Overlay::of(this)->showLoading();
    if (!busy) m_busy->handle.reset();

    switch (state.kind) {
    case AuthState::Kind::Authenticated:
        // Added before the navigation because the page owns the bloc and is about to be replaced.
        m_bloc->add(DetectFcmAndCallkitIncoming{});
        // Replaces this page too: nothing of it may be touched afterwards.
        resetToNamed(QStringLiteral("/home"));
        break;
    case AuthState::Kind::ActivationCodeSent: {
        const AuthInfo &auth = *Data::authInfo();
        AlertHelper::showInfo(QStringLiteral("We've sent an SMS with activation code to your phone ") + auth.countryCode
                              + QLatin1Char(' ') + auth.phone);
        // Copied out of the state, which is only a reference here, because the navigation runs
        // after this call has returned.
        const QVariantMap args{{QStringLiteral("CodeId"), state.codeId},
                               {QStringLiteral("RecoveryEmail"), json::readString(state.data, "RecoveryEmail")}};
        // Waits for the next turn of the event loop, so the page change does not start inside the
        // state callback. With this as context, the timer does nothing if the page is gone by
        // then.
        QTimer::singleShot(0, this, [this, args] { pushNamed(QStringLiteral("/forgot_pin"), args); });
        break;
    }
    // Nothing was refused, so digits already typed stay; only the focus moves.
    case AuthState::Kind::NotAuthenticated: m_pin->focusFirst(); break;
    case AuthState::Kind::Failure:
        m_pin->clear();
        m_pin->focusFirst();
        AlertHelper::showError(KxLocalization::trans(this, state.message));
        break;
    default: break;
    }
}

void SignInScreen::askExit()
{
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine and
    // live across co_await, while captures would die with the temporary lambda. QPointer becomes
    // null if the page is destroyed while the dialog is open.
    spawn(this, [](QPointer<SignInScreen> self) -> QCoro::Task<> {
        const auto answer = co_await AlertHelper::showDialogConfirm(
            self, KxLocalization::trans(self, QStringLiteral("Exit Kavendrix Account")),
            KxLocalization::trans(
                self, QStringLiteral("Do you want to exit, and you so can login with another phone number ?")));
        // An answer without a value counts as a no, just like false; only an explicit true goes
        // on.
        if (!self || answer != std::optional<bool>(true)) co_return;
        // A full sign-out: the server forgets the token and the device forgets
        // the identity, so the next start does not restore a dead one.
        ApplicationBloc *bloc = Registry::instance().shell().applicationBloc();
        if (!bloc) co_return;
        ApplicationSignOutEvent signOut;
        signOut.context = self.data();
        bloc->add(signOut);
    }(QPointer<SignInScreen>(this)));
}

} // namespace kx
