/*
 * Keeps a list of the machine's sound and camera devices in step with a GStreamer device monitor
 * and makes capture or output elements from them. The monitor's bus handler posts a refresh()
 * through the relay; refresh() reads the whole list anew and announces it if it differs. Without
 * GStreamer the monitor stays null, and the methods then report no devices.
 */
#include "platform/media/device_list.h"

#include "platform/media/gst_runtime.h"
#include "platform/media/qt_relay.h"

#include <gst/gst.h>

namespace kx::media {

namespace {

QString kindOf(GstDevice *device)
{
    // These three words are what has() and GstMediaRoom compare with, so they must stay the same
    // in both places. A device of another class gets an empty kind, and refresh() leaves it out.
    if (gst_device_has_classes(device, "Audio/Source")) return QStringLiteral("audioinput");
    if (gst_device_has_classes(device, "Audio/Sink")) return QStringLiteral("audiooutput");
    if (gst_device_has_classes(device, "Video/Source")) return QStringLiteral("videoinput");
    return {};
}

// A stable id: the provider's own property when it has one, else the name.
QString idOf(GstDevice *device)
{
    QString id;
    if (GstStructure *props = gst_device_get_properties(device)) {
        // The first property present wins, so the order decides the id. refresh() hands ids out
        // and createElement() computes them again to find the device, so both must go through this
        // function.
        for (const char *key : {"object.path", "node.name", "device.bus_path", "api.v4l2.path", "device.path"}) {
            if (const gchar *value = gst_structure_get_string(props, key)) {
                id = QString::fromUtf8(value);
                break;
            }
        }
        gst_structure_free(props);
    }
    if (id.isEmpty()) {
        gchar *name = gst_device_get_display_name(device);
        id = QString::fromUtf8(name);
        g_free(name);
    }
    return id;
}

} // namespace

DeviceList::DeviceList(QObject *parent)
    : QObject(parent)
    , m_relay(std::make_shared<QtRelay>(this))
{
    if (!ensureGstreamer()) return;
    m_monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(m_monitor, "Audio/Source", nullptr);
    gst_device_monitor_add_filter(m_monitor, "Audio/Sink", nullptr);
    gst_device_monitor_add_filter(m_monitor, "Video/Source", nullptr);
    GstBus *bus = gst_device_monitor_get_bus(m_monitor);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            const auto type = GST_MESSAGE_TYPE(message);
            if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED
                || type == GST_MESSAGE_DEVICE_CHANGED)
                QtRelay::of(data)->post<DeviceList>([](DeviceList &list) { list.refresh(); });
            // Nothing takes messages off this bus, so they are dropped here rather than left to
            // pile up.
            return GST_BUS_DROP;
        },
        QtRelay::ref(m_relay), QtRelay::release);
    gst_object_unref(bus);
    // No provider (a machine without sound or cameras) is not a failure: the list stays empty.
    gst_device_monitor_start(m_monitor);
    refresh();
}

DeviceList::~DeviceList()
{
    // Detached first, since the bus handler can still run on another thread until the monitor is
    // stopped.
    m_relay->detach();
    if (m_monitor) {
        gst_device_monitor_stop(m_monitor);
        gst_object_unref(m_monitor);
    }
}

bool DeviceList::has(const QString &kind) const
{
    for (const MediaDevice &d : m_devices)
        if (d.kind == kind) return true;
    return false;
}

void DeviceList::refresh()
{
    QList<MediaDevice> found;
    if (m_monitor) {
        GList *list = gst_device_monitor_get_devices(m_monitor);
        // The cap of 256 counts devices kept, not devices seen. Leaving the loop early loses
        // nothing, as the whole list is freed below.
        for (GList *it = list; it && found.size() < 256; it = it->next) {
            auto *device = GST_DEVICE(it->data);
            const QString kind = kindOf(device);
            if (kind.isEmpty()) continue;
            gchar *name = gst_device_get_display_name(device);
            found.append(MediaDevice{idOf(device), QString::fromUtf8(name), kind});
            g_free(name);
        }
        g_list_free_full(list, gst_object_unref);
    }
    // Several device messages may lead to the same list; listeners hear of a real difference only.
    if (found == m_devices) return;
    m_devices = found;
    Q_EMIT changed();
}

GstElement *DeviceList::createElement(const QString &deviceId) const
{
    // An empty id means no choice was made. The caller gets null, as for a device that is gone,
    // and picks a default itself.
    if (!m_monitor || deviceId.isEmpty()) return nullptr;
    GstElement *element = nullptr;
    GList *list = gst_device_monitor_get_devices(m_monitor);
    for (GList *it = list; it && !element; it = it->next) {
        auto *device = GST_DEVICE(it->data);
        if (idOf(device) == deviceId) element = gst_device_create_element(device, nullptr);
    }
    g_list_free_full(list, gst_object_unref);
    return element;
}

} // namespace kx::media

// Compiled with this file rather than alone: it parses the same headers.
#include "moc_device_list.cpp"
