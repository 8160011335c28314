#pragma once
// Sharing the live position with the cloud server: while on, every position
// of the device's stream goes out as a live-location message. It starts only
// from the user's own switch or after the user agreed to a server's request;
// whether it actually runs (permission, stream errors) is announced, so the
// settings and the indicator show the effective state.
#include "platform/json_fwd.h"
#include "providers/location_provider.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

namespace kx {

class LiveLocation : public QObject {
    Q_OBJECT
public:
    static const QString kTypeLiveLocation;
    // After a stream error (a still desktop often goes quiet) sharing that is
    // still asked for starts again after this wait.
    static constexpr std::chrono::milliseconds kRestartAfter{60000};

    static LiveLocation &instance();
    static void reset();

    // Once per sign-in (the home screen opening): resumes sharing the stored
    // switch asks for.
    QCoro::Task<> initialize();
    // The user's switch: stores it and starts or stops the stream. Sharing
    // runs only with the permission; isSharing() tells whether it does.
    QCoro::Task<> switchLiveLocationTracking(bool on);
    // Stores the switch as off and stops; the next initialize() reads the
    // stored switch again.
    void close();

    bool isSharing() const { return m_sharing; }
    // The user's switch as last set in this run.
    bool isRequested() const { return m_requested; }
    // Why sharing is not running although it was asked for ("" otherwise).
    QString stopReason() const { return m_stopReason; }

    // The message for `position`; DistanceBefore in metres from `last`
    // ((0, 0) when none).
    static Json message(const GeoPosition &position, const QString &authToken, std::optional<map::LatLng> last);

Q_SIGNALS:
    void sharingChanged(bool sharing);
    // Any change of isSharing(), isRequested() or stopReason().
    void stateChanged();

private:
    void startListen();
    void stopListen(const QString &reason);
    void send(const GeoPosition &position);
    QCoro::Task<> restartLater();

    bool m_initialised = false;
    bool m_sharing = false;
    bool m_requested = false;
    bool m_restartPending = false;
    QString m_stopReason;
    std::optional<map::LatLng> m_lastSent;
    QMetaObject::Connection m_positions;
    QMetaObject::Connection m_errors;
};

} // namespace kx
