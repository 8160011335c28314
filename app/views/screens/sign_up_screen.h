#pragma once
// The sign-up wizard of route "/signup": one step's form at a time, in a
// centred column. It owns the wizard's state holder, turns each form's
// answer into an event and each state into the form to show, and leaves for
// home once sign-up is complete. Enter moves on; Escape goes back on the
// code step, the only step with a way back.
#include "views/screen.h"

#include <memory>

class QToolButton;

namespace kx {

class SignupBloc;
class SignupForm;
enum class SignupStep;
struct SignupData;
struct SignupState;

class SignUpScreen : public Screen {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 500;

    explicit SignUpScreen(QWidget *parent = nullptr);
    ~SignUpScreen() override;

    SignupBloc &bloc() const { return *m_bloc; }
    SignupStep currentStep() const { return m_step; }
    // The form of the step shown.
    SignupForm *form() const { return m_form; }
    // The app bar's back arrow; shown on the code step only.
    QToolButton *backButton() const { return m_back; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onState(const SignupState &state);
    void showStep(SignupStep step);
    SignupForm *buildForm(SignupStep step);
    void goBack();

    SignupBloc *m_bloc;
    std::shared_ptr<SignupData> m_data;
    SignupStep m_step;
    QWidget *m_appBar;
    QToolButton *m_back;
    QWidget *m_body;
    SignupForm *m_form = nullptr;
    struct Busy;
    std::unique_ptr<Busy> m_busy;
};

} // namespace kx
