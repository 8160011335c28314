/*
 * Joins the media room of a conversation and lays out a tile for each track with the controls. The
 * constructor makes the room, hooks up its signals and starts connectRoom(), which fetches the
 * token, checks the server address and connects; a failure there ends in connectFailed. From then
 * on each change in the room runs rebuild(), which matches tiles to tracks and ends in relayout(),
 * the one place that sets geometry. The page does not close itself: closeSoon() asks for it once,
 * through closeRequested.
 */
#include "views/screens/call/room_page.h"

#include "config/config.h"
#include "config/size_config.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/display_wake_lock.h"
#include "platform/json.h"
#include "platform/media/media_rooms.h"
#include "providers/api/chat_api.h"
#include "spawn.h"
#include "views/screens/call/controls_widget.h"
#include "views/screens/call/participant_widget.h"
#include "views/screens/call/room_dialogs.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <tuple>
#include <QUrl>

namespace kx {

using media::MediaRoom;
using media::Participant;

namespace {

constexpr int kSidePart = 3, kFocusPart = 7; // landscape focus layout: tile and controls : the others
constexpr int kStrip = 160;                  // portrait: the strip of the others over the focused tile
constexpr int kStripMargin = 4;
constexpr int kControlsMargin = 8, kTileGap = 8, kGridSideRoom = 48, kGridTopBottomRoom = 120;

// The room's claim names only the room: the server sets who joins, with which
// grants and for how long.
Json roomClaim(const QString &conversationId)
{
    Json video = Json::object();
    video["room"] = ss(conversationId);
    video["roomJoin"] = true;
    Json claim = Json::object();
    claim["video"] = std::move(video);
    return claim;
}

// The media server gets the room token: only over TLS, but for a server on
// this machine.
bool mediaServerAllowed(const QString &address)
{
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    // A secure scheme passes with any host that is not empty; ws and http pass only for the
    // loopback names below, and an address without a scheme fails.
    if (scheme == QLatin1String("wss") || scheme == QLatin1String("https")) return !url.host().isEmpty();
    if (scheme != QLatin1String("ws") && scheme != QLatin1String("http")) return false;
    const QString host = url.host().toLower();
    // QUrl::host() gives an IPv6 host without its brackets, so the loopback address is compared
    // bare.
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

media::RoomOptions roomOptions()
{
    media::RoomOptions o; // the camera, audio and bit rates the room asks for by default
    return o;
}

} // namespace

RoomPage::RoomPage(std::shared_ptr<ConversationModel> conversation, QWidget *parent)
    : Screen(parent)
    , m_conversation(std::move(conversation))
{
    setObjectName(QStringLiteral("kxRoomPage"));
    // A plain QWidget subclass draws a style sheet's background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The display stays awake for as long as the room's screen exists.
    m_awake = DisplayWakeLock::instance().hold();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("kxRoomStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_gridScroll = makeScroller(QStringLiteral("kxRoomGrid"), &m_gridContent);
    m_othersScroll = makeScroller(QStringLiteral("kxRoomOthers"), &m_othersContent);

    QString error;
    m_room = media::MediaRooms::instance().make(roomOptions(), &error);
    if (m_room) {
        m_controls = new ControlsWidget(m_room.get(), this);
        m_controls->hide();
        // The row changes size as its controls change (and with the theme).
        m_controls->installEventFilter(this);
        // Hang-up just leaves the room; closing the page follows from the room's disconnected
        // signal in setUpListeners().
        connect(m_controls, &ControlsWidget::hangUpConfirmed, this, [this] {
            if (m_room) m_room->disconnect();
        });
        // Hooked up before the join starts, so that nothing the room reports while connecting is
        // missed.
        setUpListeners();
        spawn(this, connectRoom());
    } else {
        // Reported once the page is on its route, like any other failure to join.
        QMetaObject::invokeMethod(
            this, [this, error] { Q_EMIT connectFailed(error); }, Qt::QueuedConnection);
    }
    retranslate();
    // Comes last, as it needs the status label, both scrollers and the controls (or their absence)
    // settled.
    rebuild();
}

RoomPage::~RoomPage()
{
    if (m_room) {
        // Unhooked first: the signals of the disconnect() below would otherwise run rebuild() or
        // closeSoon() on a page being torn down. Tiles and controls are child widgets and go after
        // this body, which is why they hold the room by QPointer.
        QObject::disconnect(m_room.get(), nullptr, this, nullptr);
        if (m_room->connectionState() != media::ConnectionState::Disconnected) m_room->disconnect();
        m_room.reset();
    }
    Utils::logDebug(QStringLiteral("<<<RoomPage>>> dispose()  called"));
}

QCoro::Task<> RoomPage::connectRoom()
{
    // The page can be destroyed during either wait below, so after each co_await members are
    // reached only through this pointer, once it has been tested.
    QPointer<RoomPage> self = this;
    const QString conversationId = m_conversation->id;
    const Json claim = roomClaim(conversationId);
    const QString token = co_await ChatAPI().callGenerateLiveKitTokenRequest(claim);
    if (!self || !self->m_room) co_return;
    QString error;
    const QString url = Config::liveKitUrl;
    // Both checks come before connect(), so the token is not handed on to a server whose address
    // is refused.
    if (token.isEmpty())
        error = QStringLiteral("the room token could not be had");
    else if (!mediaServerAllowed(url))
        error = QStringLiteral("the media server address is not a secure one");
    if (error.isEmpty()) {
        media::ConnectOptions options; // microphone on, camera off
        try {
            co_await self->m_room->connect(url, token, options);
        } catch (const media::MediaError &e) {
            error = QString::fromUtf8(e.what());
            if (error.isEmpty()) error = QStringLiteral("the media server did not answer");
        }
    }
    if (!self) co_return;
    if (!error.isEmpty()) {
        // m_joining stays true on this path, so a disconnected signal of the same room does not
        // ask for closing on top of this report.
        Q_EMIT self->connectFailed(error);
        co_return;
    }
    // Cleared before rebuild(), which picks the status text by it; from here on a lost connection
    // closes the page.
    self->m_joining = false;
    self->rebuild();
}

void RoomPage::setUpListeners()
{
    MediaRoom *room = m_room.get();
    connect(room, &MediaRoom::changed, this, &RoomPage::rebuild);
    connect(room, &MediaRoom::disconnected, this, [this](const QString &error) {
        Utils::logDebug(QStringLiteral("<<<RoomPage>>>RoomDisconnectedEvent => ") + error);
        // While joining, the failed join reports it.
        if (!m_joining) closeSoon();
    });
    connect(room, &MediaRoom::participantConnected, this, [](const Participant &p) {
        Utils::logDebug(QStringLiteral("<<<RoomPage>>>ParticipantConnectedEvent => ") + p.identity);
    });
    connect(room, &MediaRoom::participantDisconnected, this, [this](const Participant &p) {
        Utils::logDebug(QStringLiteral("<<<RoomPage>>>ParticipantDisconnectedEvent => ") + p.identity);
        const auto &user = Data::user();
        const QString self = user ? user->objectID : QString();
        if (m_room && roomEndsWhenLeft(p, self, int(m_room->remoteParticipants().size()), *m_conversation)) closeSoon();
    });
    connect(room, &MediaRoom::recordingStatusChanged, this,
            [this](bool active) { spawn(this, RoomDialogs::showRecordingStatusChangedDialog(this, active)); });
    connect(room, &MediaRoom::dataReceived, this, [this](const QByteArray &payload, const QString &, const QString &) {
        // One data dialog at a time: messages that arrive while it is open are dropped, not
        // queued.
        if (m_dataShown) return;
        m_dataShown = true;
        // The lambda captures nothing and takes page and text as parameters: those are copied into
        // the coroutine's frame, while captures would end with the lambda object, before the
        // dialog is answered.
        spawn(this, [](QPointer<RoomPage> self, QString text) -> QCoro::Task<> {
            co_await RoomDialogs::showDataReceivedDialog(self, std::move(text));
            if (self) self->m_dataShown = false;
        }(this, RoomDialogs::dataText(payload)));
    });
}

void RoomPage::closeSoon()
{
    if (m_closing) return;
    m_closing = true;
    // Queued, so that the room's signal handler has returned before the page, and the room with
    // it, can be destroyed.
    QMetaObject::invokeMethod(this, &RoomPage::closeRequested, Qt::QueuedConnection);
}

// A scroller of tiles placed by relayout(); shown by it.
QScrollArea *RoomPage::makeScroller(const QString &name, QWidget **content)
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    // relayout() sizes the content itself; a resizable one would be fitted to the viewport by the
    // scroll area.
    scroll->setWidgetResizable(false);
    *content = new QWidget;
    (*content)->setObjectName(QStringLiteral("kxRoomTiles"));
    scroll->setWidget(*content);
    scroll->viewport()->setObjectName(QStringLiteral("kxRoomTiles"));
    scroll->hide();
    return scroll;
}

QList<ParticipantWidget *> RoomPage::tiles() const
{
    return QList<ParticipantWidget *>(m_tiles.begin(), m_tiles.end());
}

// isHidden() asks for the label's own state, so the answer also holds while the page itself is not
// on screen yet.
QString RoomPage::statusText() const { return m_status->isHidden() ? QString() : m_status->text(); }

void RoomPage::retranslate()
{
    m_status->setText(m_joining ? KxLocalization::trans(this, QStringLiteral("You are joining a meeting"))
                                : QStringLiteral("You are only one in the meeting"));
}

void RoomPage::rebuild()
{
    m_tracks = m_room ? participantTracks(m_room->localParticipant(), m_room->remoteParticipants())
                      : QList<ParticipantTrack>();
    m_layout = roomLayoutFor(m_tracks);
    // Tile i stands for track i throughout, and in the focus layout tile 0 is the large one.
    // Surplus tiles therefore go from the end.
    const bool focus = m_layout == RoomLayout::Focus;
    // Tiles are reused in place; only the count changes them.
    while (m_tiles.size() > size_t(m_tracks.size())) {
        delete m_tiles.back();
        m_tiles.pop_back();
    }
    for (int i = 0; i < m_tracks.size(); ++i) {
        const bool focused = focus && i == 0;
        if (size_t(i) < m_tiles.size()) {
            m_tiles[size_t(i)]->setTrack(m_tracks[i], focused);
        } else {
            // Starts as a child of the page; relayout() moves it into a scroller where the layout
            // wants that. The explicit show() is needed because a child added to a visible parent
            // stays hidden.
            auto *tile = new ParticipantWidget(m_room.get(), m_tracks[i], focused, this);
            tile->show();
            m_tiles.push_back(tile);
        }
    }
    retranslate();
    m_status->setVisible(m_tracks.isEmpty());
    if (m_controls) {
        // Hidden until there is a local participant, so there is no hang-up button before that.
        m_controls->setVisible(m_room && m_room->localParticipant().has_value());
        m_controls->raise();
    }
    // Has to follow the steps above: it reads the layout, the number of tiles and whether the
    // controls are hidden.
    relayout();
}

bool RoomPage::eventFilter(QObject *watched, QEvent *event)
{
    // The event tells that the row's size hint may have changed. Queued, so that the row handles
    // it first; the filter does not swallow it.
    if (watched == m_controls && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &RoomPage::relayout, Qt::QueuedConnection);
    return Screen::eventFilter(watched, event);
}

void RoomPage::resizeEvent(QResizeEvent *event)
{
    Screen::resizeEvent(event);
    relayout();
}

QScrollArea *RoomPage::tileScroller() const
{
    if (m_gridScroll->isVisibleTo(this)) return m_gridScroll;
    return m_othersScroll->isVisibleTo(this) ? m_othersScroll : nullptr;
}

// Puts `tile` into `parent` (the page or a scroller's content) at `geometry`.
static void place(ParticipantWidget *tile, QWidget *parent, const QRect &geometry)
{
    // setParent() hides a widget, hence the show(). A tile already in the right place skips both.
    if (tile->parentWidget() != parent) {
        tile->setParent(parent);
        tile->show();
    }
    tile->setGeometry(geometry);
}

void RoomPage::relayout()
{
    const QRect area = rect();
    m_status->setGeometry(area.adjusted(SizeConfig::gapPage, 0, -SizeConfig::gapPage, 0));
    const bool hasControls = m_controls && !m_controls->isHidden();
    const QSize controls = hasControls ? m_controls->sizeHint() : QSize(0, 0);
    // Height kept free for the controls with 8 px above and below: a 48 px row takes 64.
    const int controlsBand = controls.isEmpty() ? 0 : controls.height() + 2 * kControlsMargin;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_gridScroll);
    if (m_tiles.empty()) {
        m_gridScroll->hide();
        m_othersScroll->hide();
        return;
    }

    if (m_layout == RoomLayout::Grid) {
        // Wrapped and centred; what does not fit scrolls vertically.
        m_othersScroll->hide();
        const QSizeF size =
            calculateTileSize(int(m_tiles.size()), area.width() - kGridSideRoom, area.height() - kGridTopBottomRoom);
        const int w = std::max(1, int(size.width())), h = std::max(1, int(size.height()));
        // The gap is added to the width because the last tile in a row needs none after it. With
        // 300 px tiles, 916 px hold 924 / 308 = 3, and 7 tiles then make (7 + 2) / 3 = 3 rows.
        const auto rowsFor = [&](int width) {
            const int perRow = std::max(1, (width + kTileGap) / (w + kTileGap));
            return std::pair{perRow, (int(m_tiles.size()) + perRow - 1) / perRow};
        };
        auto [perRow, rows] = rowsFor(area.width());
        int contentHeight = rows * h + (rows - 1) * kTileGap;
        int width = area.width();
        // Too high for the page, so a vertical scroll bar will take its share and the wrapping is
        // worked out again. In the 916 px example a 12 px bar leaves 904, which holds just 2 per
        // row, so 7 tiles make 4 rows.
        if (contentHeight > area.height()) {
            width = std::max(1, area.width() - bar);
            std::tie(perRow, rows) = rowsFor(width);
            contentHeight = rows * h + (rows - 1) * kTileGap;
        }
        m_gridScroll->setGeometry(area);
        // At least as high as the page, so that a few rows can be centred in it.
        m_gridContent->resize(width, std::max(contentHeight, area.height()));
        int y = std::max(0, (area.height() - contentHeight) / 2);
        for (int r = 0; r < rows; ++r) {
            const int first = r * perRow;
            // The last row may be shorter and is centred on its own: the seventh tile of three per
            // row, 300 px wide in 916, starts at 308.
            const int count = std::min(perRow, int(m_tiles.size()) - first);
            int x = std::max(0, (width - (count * w + (count - 1) * kTileGap)) / 2);
            for (int i = 0; i < count; ++i, x += w + kTileGap)
                place(m_tiles[size_t(first + i)], m_gridContent, QRect(x, y, w, h));
            y += h + kTileGap;
        }
        m_gridScroll->show();
        // The grid covers the whole page, so it goes to the bottom and the controls float over its
        // lower edge.
        m_gridScroll->lower();
        if (hasControls) {
            m_controls->setGeometry((area.width() - controls.width()) / 2,
                                    area.height() - kControlsMargin - controls.height(), controls.width(),
                                    controls.height());
            m_controls->raise();
        }
        return;
    }

    // Focus: the first tile large with the controls under it, the others
    // beside it (landscape, scrolling vertically) or in a strip over it
    // (portrait, scrolling horizontally); its own entry among the others is
    // an empty box that takes no room.
    m_gridScroll->hide();
    // A square page counts as portrait. In landscape 1000 px are split into 700 for the large tile
    // and 300 for the others.
    const bool landscape = area.width() > area.height();
    const QRect main =
        landscape ? QRect(0, 0, area.width() * kFocusPart / (kFocusPart + kSidePart), area.height()) : area;
    // Also brings the tile back to the page if it sat in a scroller as one of the grid or of the
    // others.
    place(m_tiles[0], this, main.adjusted(0, 0, 0, -controlsBand));
    m_tiles[0]->lower();
    if (hasControls)
        m_controls->setGeometry(main.left() + (main.width() - controls.width()) / 2,
                                main.bottom() + 1 - kControlsMargin - controls.height(), controls.width(),
                                controls.height());
    const int others = int(m_tiles.size()) - 1;
    if (others == 0) {
        m_othersScroll->hide();
    } else if (landscape) {
        const QRect side(main.right() + 1, 0, area.width() - main.width(), area.height());
        // The others are squares, in two columns once the side is wider than 500 px: 300 px give
        // one of 268, 600 px give two of 284.
        int square = side.width() - 32;
        if (side.width() > 500) square /= 2;
        square = std::max(1, square);
        const auto rowsFor = [&](int width) {
            const int perRow = std::max(1, (width + kTileGap) / (square + kTileGap));
            return std::pair{perRow, (others + perRow - 1) / perRow};
        };
        auto [perRow, rows] = rowsFor(side.width());
        int width = side.width();
        // As in the grid, a scroll bar narrows the side, so the columns are counted again.
        if (rows * (square + kTileGap) > side.height()) {
            width = std::max(1, side.width() - bar);
            std::tie(perRow, rows) = rowsFor(width);
        }
        m_othersScroll->setGeometry(side);
        m_othersContent->resize(width, std::max(rows * (square + kTileGap), side.height()));
        for (int slot = 0; slot < others; ++slot) {
            const int row = slot / perRow, col = slot % perRow;
            // Columns are set from the right edge with half a gap left over: in a 300 px side the
            // single 268 px square starts at 300 - 276 + 4 = 28 and ends 4 px short of the edge.
            const int x = width - (perRow - col) * (square + kTileGap) + kTileGap / 2;
            place(m_tiles[size_t(slot + 1)], m_othersContent,
                  QRect(std::max(0, x), row * (square + kTileGap), square, square));
        }
        m_othersScroll->show();
    } else {
        const int step = kStrip + 2 * kStripMargin;
        const int length = others * step;
        // The scroll bar gets its own height under the tiles, so it does not cover them. Three
        // others need 3 * 168 = 504 px and scroll on a 400 px page.
        const int height = length > area.width() ? kStrip + bar : kStrip;
        m_othersScroll->setGeometry(0, 0, area.width(), height);
        m_othersContent->resize(std::max(length, area.width()), kStrip);
        for (int slot = 0; slot < others; ++slot)
            place(m_tiles[size_t(slot + 1)], m_othersContent, QRect(slot * step + kStripMargin, 0, kStrip, kStrip));
        m_othersScroll->show();
    }
    // The order matters: the strip lies over the large tile in portrait, and the controls have to
    // stay above both.
    m_othersScroll->raise();
    if (m_controls) m_controls->raise();
}

} // namespace kx
