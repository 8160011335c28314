#pragma once
// The content of a location-trace message: its traces as lines on a map and a
// pin with a popup label at every labelled point. The full page follows the
// trace as the server sends the same message again with more points.
#include "helpers/map_math.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;

namespace kx {

class MessageModel;
class MapWidget;
class LocationNavigationOptions;

struct LocationTraceData {
    double latitude = 0;
    double longitude = 0;
    QString text;
};

struct LocationTraceMarker {
    int id = 0;
    LocationTraceData data;
};

class LocationTraceNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Rebuilds everything from the message's "Traces" (a list of lists of
    // points) or, when that is not a list, its "Locations" (one trace).
    void setTraces(const MessageModel &message);
    bool isTraceEmpty() const;

    const QList<QList<LocationTraceData>> &traces() const { return m_traces; }
    const QList<LocationTraceMarker> &markers() const { return m_markers; }
    const std::optional<map::LatLngBounds> &bounds() const { return m_bounds; }
    const std::optional<map::LatLng> &center() const { return m_center; }

Q_SIGNALS:
    void changed();

private:
    QList<QList<LocationTraceData>> m_traces;
    QList<LocationTraceMarker> m_markers;
    std::optional<map::LatLngBounds> m_bounds;
    std::optional<map::LatLng> m_center;
};

class LocationTrace : public QWidget {
    Q_OBJECT
public:
    static const QString kTypeLocationTrace;
    static constexpr double kInitialZoom = 13;
    static constexpr double kFitMargin = 20;

    LocationTrace(const MessageModel &message, bool fullPage, QWidget *parent = nullptr);

    LocationTraceNotifier *notifier() const { return m_notifier; }
    MapWidget *map() const { return m_map; } // null while offline
    QLabel *offlineText() const { return m_offline; }
    // A preview with its map shows another message's traces, as one made
    // for it would; false for a full page, or offline then or now.
    bool showMessage(const MessageModel &message);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void redraw();
    void fitBounds();
    void toggleMarker(int id);

    QString m_messageId;
    bool m_fullPage;
    bool m_fitted = false;
    LocationTraceNotifier *m_notifier;
    MapWidget *m_map = nullptr;
    QLabel *m_offline = nullptr;
    LocationNavigationOptions *m_navigation = nullptr;
};

// A trace in a chat row: the 200-pixel preview, which takes no input itself;
// a tap anywhere on it opens the full page in a dialog.
class LocationTraceMapView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 200;
    explicit LocationTraceMapView(const MessageModel &message, QWidget *parent = nullptr);
    LocationTrace *trace() const { return m_trace; }
    bool showMessage(const MessageModel &message);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    std::shared_ptr<const MessageModel> m_message;
    LocationTrace *m_trace;
};

} // namespace kx
