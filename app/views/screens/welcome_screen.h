#pragma once
// The first route "/": restores the stored identity behind a splash, then
// goes on to the home screen, the PIN sign-in or the sign-up wizard.
#include <QWidget>
#include <memory>

class QStackedLayout;

namespace kx {

class AuthBloc;
struct AuthState;

// White page: logo, "Hello", the restored user's name and phone, a progress
// ring and "Loading data ...".
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);
};

class WelcomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeScreen(QWidget *parent = nullptr);
    ~WelcomeScreen() override;

    AuthBloc &bloc() const { return *m_bloc; }
    // The splash, or the PIN sign-in shown in place while the lock is on.
    QWidget *shown() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onState(const AuthState &state);

    std::unique_ptr<AuthBloc> m_bloc;
    QStackedLayout *m_stack;
    QWidget *m_splash;
    QWidget *m_signIn = nullptr;
    bool m_sized = false;
};

} // namespace kx
