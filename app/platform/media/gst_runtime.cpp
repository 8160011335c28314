/*
 * Starts GStreamer at most once per process and names which of a fixed set of elements its
 * registry lacks. The element check starts the library itself, so it can be called first.
 */
#include "platform/media/gst_runtime.h"

#include <gst/gst.h>

#include <QStringList>
#include <mutex>

namespace kx::media {

bool ensureGstreamer()
{
    static std::once_flag once;
    static bool ok = false;
    // The outcome is stored, so a failed start is not retried and later calls return the same
    // false.
    std::call_once(once, [] {
        GError *error = nullptr;
        ok = gst_init_check(nullptr, nullptr, &error);
        if (error) g_error_free(error);
    });
    return ok;
}

QString missingElements()
{
    if (!ensureGstreamer()) return QStringLiteral("gstreamer");
    QStringList missing;
    for (const char *name : {"webrtcbin", "webrtcdsp", "webrtcechoprobe", "opusenc", "opusdec", "rtpopuspay",
                             "rtpopusdepay", "vp8enc", "vp8dec", "rtpvp8pay", "rtpvp8depay", "audiomixer",
                             "audiotestsrc", "videotestsrc", "appsink", "valve", "nicesrc", "sctpenc"}) {
        // A found factory arrives as a new reference, dropped below because only its presence
        // matters.
        GstElementFactory *factory = gst_element_factory_find(name);
        if (!factory)
            missing << QString::fromLatin1(name);
        else
            gst_object_unref(factory);
    }
    return missing.join(QStringLiteral(", "));
}

} // namespace kx::media
