#pragma once
// The first route "/": restores the stored identity behind a splash, then
// goes on to the home screen, the PIN sign-in or the sign-up wizard.
#include "views/screen.h"

#include <memory>

class QLabel;
class QStackedLayout;

namespace kx {

class AuthBloc;
struct AuthState;

// The page colour, logo, "Hello", the restored user's name and phone, a
// progress ring and "Loading data ...".
class SplashScreen : public Screen {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);

protected:
    void retranslate() override;

private:
    QLabel *m_hello;
    QLabel *m_loading;
};

class WelcomeScreen : public Screen {
    Q_OBJECT
public:
    explicit WelcomeScreen(QWidget *parent = nullptr);

    AuthBloc &bloc() const { return *m_bloc; }
    // The splash, or the PIN sign-in shown in place while the lock is on;
    // none before the page is first shown.
    QWidget *shown() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onState(const AuthState &state);

    AuthBloc *m_bloc;
    QStackedLayout *m_stack;
    QWidget *m_splash = nullptr;
    QWidget *m_signIn = nullptr;
    bool m_sized = false;
};

} // namespace kx
