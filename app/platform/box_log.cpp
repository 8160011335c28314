/*
 * Sends failure lines to one process-wide sink or, when none is set, to Qt's critical log, and
 * masks secrets in JSON. severe() writes its line as given, so a record has to go through masked()
 * before it is put into one.
 */
#include "platform/box_log.h"

#include <QDebug>

namespace kx::boxlog {
namespace {

std::function<void(const QString &)> &sink()
{
    static std::function<void(const QString &)> s;
    return s;
}

const char *const kMask = "**** **** ****";

// The list matches by exact case, the substring test in any case: "oldPin" is caught by "pin",
// while "ShareCode" matches only as spelled here.
bool isSecretKey(const std::string &key)
{
    static const char *const exact[] = {"AuthToken", "Token", "PIN", "NewPIN", "CurrentPIN", "PinCode",
                                        "SignInToken", "LoginTokenID", "TunnelTokenID", "CodeValue", "ShareCode"};
    for (const char *k : exact)
        if (key == k) return true;
    const QString lower = QString::fromStdString(key).toLower();
    return lower.contains(QLatin1String("token")) || lower.contains(QLatin1String("pin"))
        || lower.contains(QLatin1String("password"));
}

void maskInPlace(Json &v)
{
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            // A secret object or array is replaced whole; null stays null.
            if (isSecretKey(it.key()) && !it.value().is_null()) it.value() = kMask;
            else maskInPlace(it.value());
        }
    } else if (v.is_array()) {
        for (auto &e : v) maskInPlace(e);
    }
}

} // namespace

void severe(const QString &line)
{
    if (sink()) {
        sink()(line);
        return;
    }
    qCritical().noquote() << "<<< ERROR >>> : " + line;
}

Json masked(const Json &value)
{
    Json copy = value;
    maskInPlace(copy);
    return copy;
}

void setSink(std::function<void(const QString &)> s) { sink() = std::move(s); }

} // namespace kx::boxlog
