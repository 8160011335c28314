#pragma once
// One tile of the call room: the participant's video letter-boxed, else its
// avatar or a camera-off mark; a footer with the name and status marks; a
// speaking frame and dots. A focused remote tile also offers its
// subscription menus. Everything shown is painted; names as plain text.
#include "views/screens/call/room_plan.h"

#include <QBasicTimer>
#include <QPointer>
#include <QWidget>
#include <memory>

class QToolButton;

namespace kx {

class ObjectAvatar;
class ObjectModel;
namespace media {
class MediaRoom;
}

class ParticipantWidget : public QWidget {
    Q_OBJECT
public:
    // `focused` and `bare` go together in the room: the focused tile has no frame.
    ParticipantWidget(media::MediaRoom *room, const ParticipantTrack &track, bool focused, QWidget *parent = nullptr);

    // Another tile's content in this place (the room's tiles are reused).
    void setTrack(const ParticipantTrack &track, bool focused);
    const ParticipantTrack &track() const { return m_track; }
    bool focused() const { return m_focused; }
    ParticipantInfo info() const { return participantInfoOf(m_track.participant, m_track.screenShare); }
    // What the video area shows: "video", "avatar" or "camera-off".
    QString content() const;
    // The subscription menus of a focused remote tile (audio, then video).
    QList<QToolButton *> subscriptionMenus() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void timerEvent(QTimerEvent *) override;

private:
    void rebuild();
    void placeChildren();
    QToolButton *menuFor(const media::TrackPublication &publication, char32_t icon);

    QPointer<media::MediaRoom> m_room;
    ParticipantTrack m_track;
    bool m_focused = false;
    std::shared_ptr<ObjectModel> m_avatarObject; // the cached object shown without video
    ObjectAvatar *m_avatar = nullptr;
    QString m_avatarId;
    QWidget *m_menus = nullptr;
    QString m_menusKey; // what the menus shown offer
    QBasicTimer m_dots;
    int m_dotPhase = 0;
};

} // namespace kx
