#pragma once
// The desktop sign-in by QR code ("/signup_bar"): the server hands this
// screen a one-time sign-in token over an anonymous WebSocket, the code
// shows it, and when the user's phone approves it the server sends the
// signed-in identity, which the screen's AuthBloc stores before home opens.
#include "platform/overlay.h"
#include "views/screen.h"

#include <QString>
#include <memory>

class QLabel;
class QPushButton;

namespace kx {

class AuthBloc;
class MessageModel;
class QrCodeImage;
struct AuthState;

// What an incoming frame means to the screen. Only a server frame that
// names the token on screen signs in: a done frame for another token, or
// one a client could have sent, is ignored.
struct QrSignInFrame {
    enum class Kind { Ignore, Token, Done };
    Kind kind = Kind::Ignore;
    QString token; // Token: the new sign-in token

    static QrSignInFrame read(const MessageModel &message, const QString &shownToken);
};

class SignInBarcodeScreen : public Screen {
    Q_OBJECT
public:
    static constexpr int kCodeSize = 180;
    static constexpr int kBadgeHeight = 80;
    static constexpr int kBadgeHeightLow = 70; // windows lower than kLowWindow
    static constexpr int kLowWindow = 600;

    explicit SignInBarcodeScreen(QWidget *parent = nullptr);
    ~SignInBarcodeScreen() override;

    AuthBloc &bloc() const { return *m_bloc; }
    QString signInToken() const { return m_token; }
    bool isLoading() const { return m_busy != nullptr; }
    QrCodeImage *code() const { return m_code; } // nullptr until a token arrived
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *appStoreBadge() const { return m_appStore; }
    QPushButton *playStoreBadge() const { return m_playStore; }

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void sendLogin();
    void onMessage(const MessageModel &message);
    void onState(const AuthState &state);
    void fitBadges();

    AuthBloc *m_bloc;
    QString m_token;
    QLabel *m_hello;
    QWidget *m_codeHolder;
    QLabel *m_codeIcon;
    QrCodeImage *m_code = nullptr;
    QPushButton *m_refresh;
    QLabel *m_heading;
    QLabel *m_step1;
    QLabel *m_step2a;
    QLabel *m_step2b;
    QLabel *m_step3;
    QPushButton *m_appStore;
    QPushButton *m_playStore;
    std::unique_ptr<Overlay::LoadingHandle> m_busy;
    bool m_shown = false;
};

} // namespace kx
