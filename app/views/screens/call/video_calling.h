#pragma once
// The outgoing-call screen: who is called, a ringing tone and hang-up. The
// call itself (request, answers, limit) is the OutgoingCall it owns.
#include "views/screen.h"

#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kx {

class ObjectAvatar;
class OutgoingCall;
class Ringtone;

class VideoCalling : public Screen {
    Q_OBJECT
public:
    VideoCalling(const QString &conversationId, const QString &joinerId, QWidget *parent = nullptr);
    ~VideoCalling() override;

    OutgoingCall *call() const { return m_call; }
    QPushButton *hangUpButton() const { return m_hangUp; }

Q_SIGNALS:
    // The call ended: the screen is to close (after `toast`, when not empty).
    void closed(const QString &toast, bool error);

protected:
    void retranslate() override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void stopRingtone();

    OutgoingCall *m_call;
    std::unique_ptr<Ringtone> m_ringtone;
    bool m_shown = false;
    QLabel *m_title;
    ObjectAvatar *m_avatar;
    QLabel *m_name;
    QPushButton *m_hangUp;
};

} // namespace kx
