#pragma once
// The device's time zone switched for one scope, as a test case needs it.
#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace kxtest {

// The device runs in `zone` until the scope ends.
class DeviceZone {
public:
    explicit DeviceZone(const char *zone)
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~DeviceZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    DeviceZone(const DeviceZone &) = delete;
    DeviceZone &operator=(const DeviceZone &) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace kxtest
