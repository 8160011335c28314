#pragma once
// "Nearby": public objects around the user on a map. While open, the screen
// tells the server over the WebSocket where the user is and which area the
// map shows; each answer replaces the pins. Positions come from the
// platform's position source; without one only the map's own reports ask.
#include "helpers/map_math.h"
#include "platform/json_fwd.h"
#include "views/framed_screen.h"

#include <QCoroTask>
#include <QList>
#include <memory>
#include <optional>

namespace kx {

class MessageModel;
class ObjectMapView;
class ObjectModel;
struct GeoPosition;

namespace NearMePlan {

inline constexpr const char *kTypeNearbySearch = "7b99bd80-b1ef-4e81-82e5-70ea51bec16c";
inline constexpr const char *kTypeNearbyResult = "0042b8b9-6982-45f0-b089-9e14c5e6a6e3";
inline constexpr int kMinMoveMeters = 10;
inline constexpr int kMinIntervalSeconds = 30;
inline constexpr int kSearchingMs = 10000;

// The nearby query, keys in the server's order.
Json query(const map::LatLngBounds &area, const std::optional<map::LatLng> &point, const QString &token);

// When a new position asks the server again: the first fix; a move of more
// than 10 m (rounded to whole metres on WGS 84); else more than 30 whole
// seconds since the last position-driven query.
class SendTest {
public:
    // Decides for `fix` at `nowMs`; the fix becomes the previous one, and a
    // pass counts as a position-driven query at `nowMs`, sent or not.
    bool take(const map::LatLng &fix, qint64 nowMs);
    const std::optional<map::LatLng> &previous() const { return m_previous; }
    qint64 lastQueryMs() const { return m_lastQueryMs; }

private:
    std::optional<map::LatLng> m_previous;
    qint64 m_lastQueryMs = 0;
};

} // namespace NearMePlan

// The result shown and whether a query waits for its answer.
class NearMeObjectNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QList<std::shared_ptr<ObjectModel>> &objects() const { return m_objects; }
    bool searching() const { return m_searching; }
    void setObjects(QList<std::shared_ptr<ObjectModel>> objects);
    void setSearching(bool on);

Q_SIGNALS:
    void changed();

private:
    QList<std::shared_ptr<ObjectModel>> m_objects;
    bool m_searching = false;
};

class SearchNearMe : public FramedScreen {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "/search_near_me";

    explicit SearchNearMe(QWidget *parent = nullptr);
    ~SearchNearMe() override;

    ObjectMapView *mapView() const { return m_map; }
    NearMeObjectNotifier *notifier() const { return m_notifier; }
    const NearMePlan::SendTest &sendTest() const { return m_sendTest; }
    const std::optional<map::LatLngBounds> &lastArea() const { return m_lastArea; }
    // Positions are followed (the location may be used).
    bool isFollowing() const { return bool(m_positions); }

    // A new position from the position source.
    void positionArrived(const GeoPosition &position);
    // The map's report of its area: asked at once.
    void mapReported(const map::LatLngBounds &bounds);
    // An incoming message; only nearby results are used.
    void messageArrived(const MessageModel &message);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> followPosition();
    QCoro::Task<> clearSearchingLater();
    void sendQuery(const std::optional<map::LatLngBounds> &area, const std::optional<map::LatLng> &point);

    ObjectMapView *m_map;
    NearMeObjectNotifier *m_notifier;
    NearMePlan::SendTest m_sendTest;
    std::optional<map::LatLngBounds> m_lastArea;
    std::optional<map::LatLng> m_lastPoint;
    bool m_started = false;
    bool m_startedUpdates = false;
    QMetaObject::Connection m_positions;
};

} // namespace kx
