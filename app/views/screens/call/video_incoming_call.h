#pragma once
// The incoming-call dialog: who calls, a ringing tone, decline and accept.
// What each way out does is the IncomingCall's; this only draws and forwards.
#include "views/screen.h"

#include <QPointer>
#include <memory>

class QLabel;
class QPushButton;

namespace kx {

class IncomingCall;
class Ringtone;

class VideoIncomingCall : public Screen {
    Q_OBJECT
public:
    explicit VideoIncomingCall(IncomingCall *call, QWidget *parent = nullptr);
    ~VideoIncomingCall() override;

    QPushButton *declineButton() const { return m_decline; }
    QPushButton *acceptButton() const { return m_accept; }

Q_SIGNALS:
    // The call ended (answered, declined, timed out or closed from outside):
    // whoever shows the dialog takes it away.
    void done();

protected:
    void retranslate() override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void stopRingtone();
    void finishOnce();

    QPointer<IncomingCall> m_call;
    std::unique_ptr<Ringtone> m_ringtone;
    QWidget *m_box;
    QLabel *m_title;
    QPushButton *m_decline;
    QPushButton *m_accept;
    bool m_finished = false;
};

} // namespace kx
