#pragma once
// The screen of a running call: gets a room token, joins the media room with
// the microphone on and the camera off, shows one tile per participant video
// in a focus or a grid layout with the controls, and closes when the room
// ends. The room comes from MediaRooms; this screen only draws it and
// forwards input.
#include "views/screen.h"
#include "views/screens/call/room_plan.h"

#include <QCoroTask>
#include <memory>
#include <vector>

class QLabel;
class QScrollArea;

namespace kx {

class ConversationModel;
class ControlsWidget;
class ParticipantWidget;

class RoomPage : public Screen {
    Q_OBJECT
public:
    explicit RoomPage(std::shared_ptr<ConversationModel> conversation, QWidget *parent = nullptr);
    ~RoomPage() override;

    media::MediaRoom *room() const { return m_room.get(); }
    bool joining() const { return m_joining; }
    RoomLayout layoutShown() const { return m_layout; }
    // The tiles in their order (the focused one first in the focus layout).
    QList<ParticipantWidget *> tiles() const;
    ControlsWidget *controls() const { return m_controls; }
    // What scrolls the tiles now shown: the grid, or the others beside or over
    // the focused tile; none while there are none.
    QScrollArea *tileScroller() const;
    // What the page says while it has no tile.
    QString statusText() const;

Q_SIGNALS:
    // Getting the token or joining failed; the page is to be closed.
    void connectFailed(const QString &error);
    // The room ended (hang-up, the server, the last other person left): close the page.
    void closeRequested();

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> connectRoom();
    void setUpListeners();
    void closeSoon();
    void rebuild();
    void relayout();
    QScrollArea *makeScroller(const QString &name, QWidget **content);

    std::shared_ptr<ConversationModel> m_conversation;
    std::unique_ptr<media::MediaRoom> m_room;
    bool m_joining = true;
    bool m_closing = false;
    // A peer may send packets faster than anyone reads them: one shows at a
    // time, and those that come meanwhile are dropped.
    bool m_dataShown = false;
    std::shared_ptr<void> m_awake;
    RoomLayout m_layout = RoomLayout::Focus;
    QList<ParticipantTrack> m_tracks;
    std::vector<ParticipantWidget *> m_tiles;
    ControlsWidget *m_controls = nullptr;
    QLabel *m_status = nullptr;
    QScrollArea *m_gridScroll = nullptr;
    QWidget *m_gridContent = nullptr;
    QScrollArea *m_othersScroll = nullptr;
    QWidget *m_othersContent = nullptr;
};

} // namespace kx
