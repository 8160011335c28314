#pragma once
// The row of call controls under or over the tiles: microphone (with the
// audio inputs), audio output, camera (with the cameras), camera position and
// hang-up. It talks only to the room: no call signal goes from here.
#include "platform/media/media_room.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QMenu;
class QToolButton;

namespace kx {

class ControlsWidget : public QWidget {
    Q_OBJECT
public:
    enum class CameraPosition { Front, Back };

    explicit ControlsWidget(media::MediaRoom *room, QWidget *parent = nullptr);

    // The controls as shown, left to right, by object name.
    QToolButton *control(const QString &name) const;
    CameraPosition cameraPosition() const { return m_position; }
    QString selectedAudioInput() const { return m_audioInput; }
    QString selectedAudioOutput() const { return m_audioOutput; }
    QString selectedVideoInput() const { return m_videoInput; }

    // Chosen from the menus.
    void selectAudioInput(const QString &id);
    void selectAudioOutput(const QString &id);
    void selectVideoInput(const QString &id);

Q_SIGNALS:
    // Hang-up was pressed and, with others in the room, confirmed.
    void hangUpConfirmed();

public Q_SLOTS:
    void rebuild();

private:
    void loadDevices();
    QToolButton *button(const QString &name, char32_t icon, const QString &tooltip, int iconSize = 0);
    void addDeviceItems(QMenu *menu, const QList<media::MediaDevice> &devices, const QString &selected,
                        void (ControlsWidget::*select)(const QString &), bool trailingSpace);
    void onHangUp();
    QString stateKey() const;

    QPointer<media::MediaRoom> m_room;
    QHBoxLayout *m_row;
    CameraPosition m_position = CameraPosition::Front;
    QList<media::MediaDevice> m_audioInputs, m_audioOutputs, m_videoInputs;
    QString m_audioInput, m_audioOutput, m_videoInput;
    QString m_shownKey;
};

} // namespace kx
