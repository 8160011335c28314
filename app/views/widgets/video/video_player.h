#pragma once
// The full-screen page of a server video (route "video_player"): black, a
// close button, and the video playing. The video is fetched through the
// shared file cache (its address carries the sign-in token, which never
// leaves the app or reaches a log) and played from that local copy.
#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QMediaPlayer;
class QAudioOutput;
class QVideoWidget;
class QToolButton;

namespace kx {

class LoadingView;

class HlsVideoPlayer : public QWidget {
    Q_OBJECT
public:
    HlsVideoPlayer(const QString &title, const QString &address, QWidget *parent = nullptr);
    ~HlsVideoPlayer() override;

    QString title() const { return m_title; }
    // What the player was handed, and whether it is playing or paused.
    QUrl source() const;
    bool isStarted() const;
    bool isBuffered() const;
    QString localPath() const { return m_localPath; }
    QString errorText() const { return m_error; }

Q_SIGNALS:
    void closeRequested();
    void changed();

private:
    QString m_title;
    QString m_localPath;
    QString m_error;
    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
    QVideoWidget *m_video;
    LoadingView *m_spinner;
    QLabel *m_errorLabel;
    QToolButton *m_close;
};

} // namespace kx
