#pragma once
// Base of the app's own failures ("fails" / "throws" in the service's rules).
#include <QString>
#include <stdexcept>

namespace kx {

class KxException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit KxException(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace kx
