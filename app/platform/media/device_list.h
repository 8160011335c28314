#pragma once
// The machine's microphones, speakers and cameras from GStreamer's device
// monitor, kept current: a change is announced on the UI thread.
#include "platform/media/media_room.h"

#include <QList>
#include <QObject>
#include <memory>

typedef struct _GstDeviceMonitor GstDeviceMonitor;
typedef struct _GstElement GstElement;

namespace kx::media {

class QtRelay;

class DeviceList : public QObject {
    Q_OBJECT
public:
    explicit DeviceList(QObject *parent = nullptr);
    ~DeviceList() override;

    QList<MediaDevice> devices() const { return m_devices; }
    bool has(const QString &kind) const;
    // A capture or output element for the device, or null when it is gone.
    GstElement *createElement(const QString &deviceId) const;

Q_SIGNALS:
    void changed();

private:
    void refresh();

    GstDeviceMonitor *m_monitor = nullptr;
    std::shared_ptr<QtRelay> m_relay;
    QList<MediaDevice> m_devices;
};

} // namespace kx::media
