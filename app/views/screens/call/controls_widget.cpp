/*
 * Builds the row of buttons under a call room and passes their taps on to the media room. Room
 * changes and device changes both end in rebuild, which compares a text key of everything the row
 * shows and replaces all the buttons only when that key differs. Device choices are kept in
 * members, so they outlive the buttons and mark the chosen entry in the next set of menus.
 * Handlers that change such a member queue the rebuild, since it retires the very button or menu
 * whose signal is still being handled.
 */
#include "views/screens/call/controls_widget.h"

#include "config/size_config.h"
#include "views/screens/call/room_dialogs.h"
#include "platform/icon_font.h"
#include "spawn.h"
#include "views/screens/call/room_plan.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace kx {

using media::MediaDevice;

namespace {

constexpr char32_t kSettingsVoice = 0xe8c8, kMicOff = 0xe02b, kVolumeUp = 0xe050, kSpeaker = 0xe32d, kVideocam = 0xe04b,
                   kVideocamOff = 0xe04c, kCameraFront = 0xe3b1, kCameraRear = 0xe3b2, kCallEnd = 0xe0b1,
                   kRadioOn = 0xe837, kRadioOff = 0xe836;
constexpr int kControlIcon = 24, kMicIcon = 20;

QIcon icon(char32_t cp, const QColor &color = Qt::white, int size = kControlIcon)
{
    return IconFont::icon(IconData{cp, IconFamily::Material}, color, size);
}

// Keeps the order of the given list; the kind must match exactly, including case.
QList<MediaDevice> ofKind(const QList<MediaDevice> &all, const char *kind)
{
    QList<MediaDevice> out;
    for (const auto &d : all)
        if (d.kind == QLatin1String(kind)) out << d;
    return out;
}

} // namespace

ControlsWidget::ControlsWidget(media::MediaRoom *room, QWidget *parent)
    : QWidget(parent)
    , m_room(room)
{
    setObjectName(QStringLiteral("kxRoomControls"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(SizeConfig::gapTiny);
    // The room may be null: the row is still built, with empty device lists, and its taps change
    // nothing in a room.
    if (room) {
        connect(room, &media::MediaRoom::changed, this, &ControlsWidget::rebuild);
        connect(room, &media::MediaRoom::devicesChanged, this, &ControlsWidget::loadDevices);
    }
    loadDevices();
}

// Splits the devices by kind and lets rebuild decide whether the row changes, so a device signal
// that alters neither ids, labels nor their order leaves the buttons as they are.
void ControlsWidget::loadDevices()
{
    const QList<MediaDevice> all = m_room ? m_room->devices() : QList<MediaDevice>();
    m_audioInputs = ofKind(all, "audioinput");
    m_audioOutputs = ofKind(all, "audiooutput");
    m_videoInputs = ofKind(all, "videoinput");
    rebuild();
}

// Looks at direct children only, which is where button() puts them; menu entries sit deeper and
// carry device ids as names, so they can't be mistaken for a control.
QToolButton *ControlsWidget::control(const QString &name) const
{
    return findChild<QToolButton *>(name, Qt::FindDirectChildrenOnly);
}

QToolButton *ControlsWidget::button(const QString &name, char32_t cp, const QString &tooltip, int iconSize)
{
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setProperty("kxRoomControl", name == QLatin1String("kxHangUp") ? "hangup" : "normal");
    // A size of 0 means the standard 24; the microphone's menu button passes 20.
    const int side = iconSize ? iconSize : kControlIcon;
    b->setIcon(icon(cp, Qt::white, side));
    b->setIconSize(QSize(side, side));
    if (!tooltip.isEmpty()) b->setToolTip(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    m_row->addWidget(b);
    // Shown and styled now: the room places the row by its size at once.
    b->ensurePolished();
    b->show();
    return b;
}

// The entry whose id equals the selected one gets the filled radio icon. The member pointer tells
// which select method a tap calls, so one loop serves all three device kinds.
void ControlsWidget::addDeviceItems(QMenu *menu, const QList<MediaDevice> &devices, const QString &selected,
                                    void (ControlsWidget::*select)(const QString &), bool trailingSpace)
{
    for (const auto &d : devices) {
        // Device labels are shown as given; a menu item draws no markup.
        QAction *a = menu->addAction(icon(d.id == selected ? kRadioOn : kRadioOff, palette().text().color(), 20),
                                     trailingSpace ? d.label + QLatin1Char(' ') : d.label);
        a->setObjectName(d.id);
        // Copied because the handler runs long after the loop's reference has ended.
        const QString id = d.id;
        connect(a, &QAction::triggered, this, [this, id, select] { (this->*select)(id); });
    }
}

// Everything the buttons and menus depend on has to be in this key, or a change to it would not be
// drawn. A device with id "a" and label "Mic" adds "a=Mic", so a renamed device also counts as a
// change. The separator is a control character, which keeps neighbouring parts such as "ab", "c"
// and "a", "bc" apart.
QString ControlsWidget::stateKey() const
{
    const auto local = m_room ? m_room->localParticipant() : std::nullopt;
    QStringList key{QString::number(microphoneOn(local)),
                    QString::number(cameraOn(local)),
                    QString::number(int(m_position)),
                    m_audioInput,
                    m_audioOutput,
                    m_videoInput};
    for (const auto *list : {&m_audioInputs, &m_audioOutputs, &m_videoInputs})
        for (const auto &d : *list) key << d.id + QLatin1Char('=') + d.label;
    return key.join(QChar(0x1f));
}

void ControlsWidget::rebuild()
{
    // The room changes often (speakers); the controls only when what they
    // show does, so an open menu is not taken away under the pointer.
    const QString key = stateKey();
    // The hang-up button is made last, so finding it means a full row exists; without that check a
    // first key equal to the stored one would leave the row empty.
    if (key == m_shownKey && control(QStringLiteral("kxHangUp"))) return;
    m_shownKey = key;
    // Old buttons are deleted later, from the event loop, so until then they are taken out of the
    // layout, hidden and stripped of their names. Otherwise control() could return a retired
    // button instead of its successor. Their menus are their children and go with them.
    const QList<QToolButton *> old = findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (QToolButton *b : old) {
        m_row->removeWidget(b);
        b->hide();
        b->setObjectName(QString());
        b->deleteLater();
    }
    const auto local = m_room ? m_room->localParticipant() : std::nullopt;

    // A live microphone gets a menu with mute and the input devices; a muted one gets a plain
    // button that turns it on. The taps only ask the room, and the row follows when the room
    // signals a change.
    if (microphoneOn(local)) {
        auto *mic = button(QStringLiteral("kxMicrophone"), kSettingsVoice, QStringLiteral("show menu"), kMicIcon);
        mic->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(mic);
        QAction *mute = menu->addAction(icon(kMicOff, palette().text().color(), 20), QStringLiteral("Mute Microphone"));
        connect(mute, &QAction::triggered, this, [this] {
            // The state is read again at the tap, as the participant fetched above is only a
            // snapshot.
            if (m_room) m_room->setMicrophoneEnabled(!microphoneOn(m_room->localParticipant()));
        });
        addDeviceItems(menu, m_audioInputs, m_audioInput, &ControlsWidget::selectAudioInput, true);
        mic->setMenu(menu);
    } else {
        auto *mic = button(QStringLiteral("kxMicrophone"), kMicOff, QStringLiteral("un-mute audio"));
        connect(mic, &QToolButton::clicked, this, [this] {
            if (m_room) m_room->setMicrophoneEnabled(true);
        });
    }

    auto *out = button(QStringLiteral("kxAudioOutput"), kVolumeUp, QStringLiteral("show menu"));
    out->setPopupMode(QToolButton::InstantPopup);
    auto *outMenu = new QMenu(out);
    // This first entry has no handler and serves as a heading above the devices.
    outMenu->addAction(icon(kSpeaker, palette().text().color(), 20), QStringLiteral("Select Audio Output"));
    addDeviceItems(outMenu, m_audioOutputs, m_audioOutput, &ControlsWidget::selectAudioOutput, true);
    out->setMenu(outMenu);

    // The same two forms as the microphone, chosen by whether the camera is on.
    if (cameraOn(local)) {
        auto *cam = button(QStringLiteral("kxCamera"), kVideocam, QStringLiteral("mute video"));
        cam->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(cam);
        QAction *off =
            menu->addAction(icon(kVideocamOff, palette().text().color(), 20), QStringLiteral("Disable Camera"));
        connect(off, &QAction::triggered, this, [this] {
            if (m_room) m_room->setCameraEnabled(false);
        });
        addDeviceItems(menu, m_videoInputs, m_videoInput, &ControlsWidget::selectVideoInput, false);
        cam->setMenu(menu);
    } else {
        auto *cam = button(QStringLiteral("kxCamera"), kVideocamOff, QStringLiteral("un-mute video"));
        connect(cam, &QToolButton::clicked, this, [this] {
            if (m_room) m_room->setCameraEnabled(true);
        });
    }

    // A desktop camera has no position; the control only remembers the choice.
    auto *flip =
        button(QStringLiteral("kxCameraPosition"), m_position == CameraPosition::Back ? kCameraRear : kCameraFront,
               QStringLiteral("toggle camera"));
    connect(flip, &QToolButton::clicked, this, [this] {
        const auto l = m_room ? m_room->localParticipant() : std::nullopt;
        // Without a local video track the tap leaves the remembered position as it is.
        if (!l || !l->firstOf(media::TrackKind::Video)) return;
        m_position = m_position == CameraPosition::Front ? CameraPosition::Back : CameraPosition::Front;
        // The position is part of the key, so going from Front to Back does replace the row and
        // swaps the front icon for the rear one.
        QMetaObject::invokeMethod(this, &ControlsWidget::rebuild, Qt::QueuedConnection);
    });

    auto *hangUp = button(QStringLiteral("kxHangUp"), kCallEnd, QString());
    connect(hangUp, &QToolButton::clicked, this, &ControlsWidget::onHangUp);
    // The new buttons may need another width, and the row is placed by its size.
    adjustSize();
}

// The choice is remembered even without a room, and the menu then marks it.
void ControlsWidget::selectAudioInput(const QString &id)
{
    if (m_room) m_room->selectAudioInput(id);
    m_audioInput = id;
    QMetaObject::invokeMethod(this, &ControlsWidget::rebuild, Qt::QueuedConnection);
}

void ControlsWidget::selectAudioOutput(const QString &id)
{
    if (m_room) m_room->selectAudioOutput(id);
    m_audioOutput = id;
    QMetaObject::invokeMethod(this, &ControlsWidget::rebuild, Qt::QueuedConnection);
}

void ControlsWidget::selectVideoInput(const QString &id)
{
    const auto local = m_room ? m_room->localParticipant() : std::nullopt;
    // This also covers a null room, since there is no participant then, so the room can be used
    // below without another check.
    if (!local || !local->firstOf(media::TrackKind::Video)) return;
    // The camera restarts only on another device; the choice is kept either way.
    if (id != m_videoInput) m_room->selectVideoInput(id);
    m_videoInput = id;
    QMetaObject::invokeMethod(this, &ControlsWidget::rebuild, Qt::QueuedConnection);
}

// With nobody else in the room the hang-up is confirmed at once; otherwise the user is asked
// first. Leaving the room is up to whoever receives hangUpConfirmed.
void ControlsWidget::onHangUp()
{
    if (!m_room) return;
    if (m_room->remoteParticipants().isEmpty()) {
        Q_EMIT hangUpConfirmed();
        return;
    }
    QPointer<ControlsWidget> self = this;
    spawn(this, RoomDialogs::showDisconnectDialog(this), [self](std::optional<bool> yes) {
        // A dialog that ends without an answer counts as no, and nothing is emitted if these
        // controls went away while it was open.
        if (self && yes.value_or(false)) Q_EMIT self->hangUpConfirmed();
    });
}

} // namespace kx
