/*
 * Paints one participant's tile and keeps its child widgets, the avatar and the subscription
 * menus, in step with the track it was last given. setTrack() stores the track and calls
 * rebuild(), which settles avatar, menus and dot timer, has placeChildren() set the geometry and
 * asks for a repaint. paintEvent() draws the rest from the stored track and takes the latest video
 * frame from the room at that moment. A frame's arrival or a timer tick thus causes just a
 * repaint, not a rebuild.
 */
#include "views/screens/call/participant_widget.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "platform/icon_font.h"
#include "platform/media/media_room.h"
#include "registry.h"
#include "services/object_service.h"
#include "views/widgets/avatar/object_avatar.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QToolButton>

namespace kx {

using media::ConnectionQuality;
using media::SubscriptionState;
using media::TrackKind;
using media::TrackPublication;

namespace {

// Material code points of the tile's marks.
constexpr char32_t kIconVideocam = 0xe04b, kIconVideocamOff = 0xe04c, kIconMic = 0xe029, kIconMicOff = 0xe02b,
                   kIconVolumeUp = 0xe050, kMonitor = 0xe30c, kWifi = 0xe63e, kWifiOff = 0xe648, kLock = 0xe897,
                   kLockOpen = 0xe898;

const QColor kSpeaking{0x00, 0x9D, 0xDC};
constexpr int kFooterSide = 10, kFooterTopBottom = 7, kMark = 16, kMarkGap = 5, kFrame = 2, kTileRadius = 10;
// One cycle takes 2000 / 100 = 20 timer steps, and each of the three dots is lit for about a third
// of them.
constexpr int kDots = 20, kDotsInset = 16, kDotCycleMs = 2000, kDotStepMs = 100;

IconData material(char32_t cp) { return IconData{cp, IconFamily::Material}; }

QColor subscriptionColor(SubscriptionState s)
{
    switch (s) {
    case SubscriptionState::NotAllowed: return Qt::red;
    case SubscriptionState::Unsubscribed: return Qt::gray;
    case SubscriptionState::Subscribed: return Qt::green;
    }
    return Qt::gray;
}

// The taller of text line and mark, with 7 px above and below: a 14 px line gives 16 + 14 = 30.
// placeChildren() and paintEvent() both use it, so the menus end where the painted footer begins.
int footerHeight(const QFontMetrics &fm) { return std::max(fm.height(), kMark) + 2 * kFooterTopBottom; }

} // namespace

ParticipantWidget::ParticipantWidget(media::MediaRoom *room, const ParticipantTrack &track, bool focused,
                                     QWidget *parent)
    : QWidget(parent)
    , m_room(room)
{
    setObjectName(QStringLiteral("kxParticipantTile"));
    // A framed tile leaves its rounded corners unpainted, so Qt has to draw what lies behind them
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_menus = new QWidget(this);
    m_menus->setObjectName(QStringLiteral("kxSubscriptionMenus"));
    auto *row = new QHBoxLayout(m_menus);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    // m_track is read when the frame arrives, so a reused tile follows its new track without
    // connecting again. A tile without a video sid matches no frame.
    if (room)
        connect(room, &media::MediaRoom::frameArrived, this, [this](const QString &sid) {
            if (m_track.videoTrackSid == sid) update();
        });
    setTrack(track, focused);
}

void ParticipantWidget::setTrack(const ParticipantTrack &track, bool focused)
{
    m_track = track;
    m_focused = focused;
    rebuild();
}

QString ParticipantWidget::content() const
{
    if (tileShowsVideo(m_track)) return QStringLiteral("video");
    return m_avatarObject ? QStringLiteral("avatar") : QStringLiteral("camera-off");
}

QList<QToolButton *> ParticipantWidget::subscriptionMenus() const
{
    return m_menus->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
}

QToolButton *ParticipantWidget::menuFor(const TrackPublication &publication, char32_t icon)
{
    auto *button = new QToolButton(m_menus);
    button->setProperty("kxRoomMenu", true);
    button->setToolTip(QStringLiteral("Subscribe menu"));
    button->setIcon(IconFont::icon(material(icon), subscriptionColor(publication.subscription), SizeConfig::iconSmall));
    button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(button);
    // Un-subscribe needs both a track and a state other than NotAllowed; a Subscribed publication
    // whose track is not there yet still offers Subscribe.
    const bool subscribe = publication.subscription == SubscriptionState::NotAllowed || !publication.hasTrack;
    QAction *action = menu->addAction(subscribe ? QStringLiteral("Subscribe") : QStringLiteral("Un-subscribe"));
    // Copied, since the publication lies in m_track, which the next setTrack() replaces while this
    // menu may live on.
    const QString sid = publication.sid;
    connect(action, &QAction::triggered, this, [this, sid, subscribe] {
        if (m_room) m_room->setSubscribed(sid, subscribe);
    });
    button->setMenu(menu);
    button->ensurePolished();
    // A child made after its parent was shown starts hidden, and a layout leaves hidden widgets
    // out of the size hint that placeChildren() reads later in the same rebuild().
    button->show();
    return button;
}

void ParticipantWidget::rebuild()
{
    const auto &p = m_track.participant;
    // Without video: the cached object's avatar, else the camera-off mark.
    const bool video = tileShowsVideo(m_track);
    m_avatarObject = video ? nullptr : Registry::instance().objects().get(p.identity);
    if (m_avatar && (!m_avatarObject || m_avatarId != p.identity)) {
        delete m_avatar;
        m_avatar = nullptr;
    }
    m_avatarId = m_avatarObject ? p.identity : QString();

    // The subscription menus of a focused remote tile, made again only when
    // what they offer changed (an open menu stays open through speaker updates).
    QString menusKey;
    // The key stays empty for an unfocused or local tile, while that of a focused remote one has
    // at least the screen-share digit. A tile that loses focus therefore sees a changed key and
    // drops its menus.
    if (m_focused && !p.local) {
        menusKey = QString::number(m_track.screenShare) + m_track.videoTrackSid.value_or(QString());
        for (const auto &t : p.tracks)
            menusKey += QLatin1Char('|') + t.sid + QString::number(int(t.subscription)) + QString::number(t.hasTrack)
                        + QString::number(t.muted);
    }
    const bool menusChanged = menusKey != m_menusKey;
    m_menusKey = menusKey;
    if (menusChanged)
        for (QToolButton *b : subscriptionMenus()) {
            // Out of the row now; gone once the event that got here is done.
            b->hide();
            // Without its parent the button is no longer found by subscriptionMenus(), so the test
            // below that shows or hides the row counts just the new buttons.
            b->setParent(nullptr);
            b->deleteLater();
        }
    auto *row = static_cast<QHBoxLayout *>(m_menus->layout());
    if (menusChanged && m_focused && !p.local) {
        if (const TrackPublication *audio = p.firstOf(TrackKind::Audio); audio && !m_track.screenShare)
            row->addWidget(menuFor(*audio, kIconVolumeUp));
        const TrackPublication *shown = nullptr;
        for (const auto &t : p.tracks)
            if (t.kind == TrackKind::Video && m_track.videoTrackSid == t.sid) shown = &t;
        // No publication has the tile's video sid: with the camera on, the first video publication
        // gets the menu, so that it can still be subscribed to from here.
        if (!shown && cameraOn(p)) shown = p.firstOf(TrackKind::Video);
        if (shown) row->addWidget(menuFor(*shown, m_track.screenShare ? kMonitor : kIconVideocam));
    }
    m_menus->setVisible(!subscriptionMenus().isEmpty());

    // Started only when idle: a restart begins the 100 ms anew, and with rebuilds coming faster
    // than that the dots would stand still.
    if (p.speaking && !m_dots.isActive()) m_dots.start(kDotStepMs, this);
    if (!p.speaking) m_dots.stop();
    placeChildren();
    update();
}

void ParticipantWidget::placeChildren()
{
    const int s = std::min(width(), height());
    const int footer = footerHeight(fontMetrics());
    if (m_avatarObject) {
        // ObjectAvatar takes a radius: the avatar is a fifth of the tile's smaller side across.
        const double radius = std::max(8.0, 0.1 * s);
        // A small change of size keeps the avatar, so that dragging a window edge does not make a
        // new one per pixel: made at 400 px (radius 40) it stays at 405 (40.5) and is replaced at
        // 420 (42). The comparison is with the radius it was made with, so small steps add up.
        if (m_avatar && std::abs(m_avatar->radius() - radius) > 1) {
            delete m_avatar;
            m_avatar = nullptr;
        }
        if (!m_avatar) {
            m_avatar = new ObjectAvatar(m_avatarObject, radius, false, this);
            m_avatar->setTapSuppressed(true);
            m_avatar->show();
        }
        const QSize size = m_avatar->sizeHint();
        m_avatar->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                              size.height());
    }
    const QSize menus = m_menus->sizeHint();
    m_menus->setGeometry(0, height() - footer - menus.height(), width(), menus.height());
}

void ParticipantWidget::resizeEvent(QResizeEvent *) { placeChildren(); }

void ParticipantWidget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_dots.timerId()) return QWidget::timerEvent(event);
    // Wraps from 1900 to 0. paintEvent() derives the lit dot from it: at 700, 700 * 3 / 2000 gives
    // dot 1, the middle one.
    m_dotPhase = (m_dotPhase + kDotStepMs) % kDotCycleMs;
    update(width() - kDotsInset - 3 * kDots, kDotsInset, 3 * kDots, kDots);
}

void ParticipantWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &who = m_track.participant;
    const QRectF area = rect();
    QPainterPath clip;
    if (m_focused) {
        clip.addRect(area);
    } else {
        // Drawn in by half the frame's width, so that the 2 px pen centred on this path stays
        // inside the widget.
        clip.addRoundedRect(area.adjusted(kFrame / 2.0, kFrame / 2.0, -kFrame / 2.0, -kFrame / 2.0), kTileRadius,
                            kTileRadius);
        p.fillPath(clip, Qt::black);
    }
    p.save();
    p.setClipPath(clip);

    // The video, letter-boxed; else the camera-off mark (the avatar is a child).
    const int s = std::min(width(), height());
    // With the room gone a video tile falls through to the camera-off mark, because rebuild() left
    // it no avatar object. A null frame draws nothing and leaves the background.
    if (tileShowsVideo(m_track) && m_room) {
        const QImage frame = m_room->latestFrame(*m_track.videoTrackSid);
        if (!frame.isNull()) {
            // A 1920 x 1080 frame in a 400 x 400 tile becomes 400 x 225, with 87.5 px free above
            // and below.
            QSizeF fit = QSizeF(frame.size()).scaled(area.size(), Qt::KeepAspectRatio);
            QRectF target(QPointF(), fit);
            target.moveCenter(area.center());
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, frame);
        }
    } else if (!m_avatarObject) {
        const int side = std::max(1, int(0.3 * s));
        const QPixmap mark = IconFont::pixmap(IconData{kIconVideocamOff, IconFamily::MaterialOutlined}, side, kSpeaking,
                                              devicePixelRatioF());
        p.drawPixmap(QRectF(area.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)), mark, mark.rect());
    }

    // The footer: on black at 30 %, the name then the marks, all to the end.
    const ParticipantInfo info = this->info();
    const QFontMetrics fm = fontMetrics();
    const int footer = footerHeight(fm);
    const QRect bar(0, height() - footer, width(), footer);
    p.fillRect(bar, QColor(0, 0, 0, 77));
    struct Mark {
        char32_t cp;
        QColor color;
    };
    std::vector<Mark> marks;
    if (info.screenShare)
        marks.push_back({kMonitor, Qt::white});
    else
        marks.push_back(info.audioAvailable ? Mark{kIconMic, Qt::white} : Mark{kIconMicOff, Qt::red});
    switch (info.quality) {
    case ConnectionQuality::Unknown: break;
    case ConnectionQuality::Excellent: marks.push_back({kWifi, Qt::green}); break;
    case ConnectionQuality::Good: marks.push_back({kWifi, QColor(0xFF, 0xA5, 0x00)}); break;
    case ConnectionQuality::Poor: marks.push_back({kWifiOff, Qt::red}); break;
    default: marks.push_back({kWifi, Qt::white}); break;
    }
    marks.push_back(info.encrypted ? Mark{kLock, Qt::green} : Mark{kLockOpen, Qt::red});
    // The marks are laid from the right end backwards, so the last one pushed stands outermost and
    // the title gets what is left. In a 300 px tile with three marks they start at 273, 252 and
    // 231, and the title has 226 - 10 = 216 px.
    int x = bar.right() - kFooterSide;
    // QRect::center() rounds down, hence the + 1: in a 30 px bar the centre is 14 px from the top
    // and the mark starts at 7, with 7 px left under it.
    const int markTop = bar.center().y() - kMark / 2 + 1;
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        x -= kMark;
        const QPixmap icon = IconFont::pixmap(material(it->cp), kMark, it->color, devicePixelRatioF());
        p.drawPixmap(QRect(x, markTop, kMark, kMark), icon, icon.rect());
        x -= kMarkGap;
    }
    const int titleRoom = std::max(0, x - bar.left() - kFooterSide);
    const QString title = fm.elidedText(info.title, Qt::ElideRight, titleRoom);
    p.setPen(Qt::white);
    p.drawText(QRect(bar.left() + kFooterSide, bar.top(), titleRoom, bar.height()), Qt::AlignRight | Qt::AlignVCenter,
               title);

    // Speaking: three dots at the top right, one lit in turn.
    if (who.speaking) {
        const int dot = kDots / 3;
        for (int i = 0; i < 3; ++i) {
            QColor c = kSpeaking;
            c.setAlphaF(i == m_dotPhase * 3 / kDotCycleMs ? 1.0 : 0.35);
            p.fillRect(QRect(width() - kDotsInset - kDots + i * (dot + 1), kDotsInset + (kDots - dot) / 2, dot, dot),
                       c);
        }
    }
    // The clip has to go before the border is drawn, as it would cut off the outer half of the
    // pen.
    p.restore();

    if (!m_focused) {
        QColor border = who.speaking ? kSpeaking : QColor(128, 128, 128, 153);
        p.setPen(QPen(border, kFrame));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
    }
}

} // namespace kx
