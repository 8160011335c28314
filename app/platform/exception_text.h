#pragma once
// The text of a caught exception for a log line; errors may quote the
// offending input, so the text is cut to `maxLength`.
#include <QString>
#include <exception>

namespace kx {

inline QString exceptionText(std::exception_ptr e, qsizetype maxLength = 1000)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what()).left(maxLength);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace kx
