/*
 * Turns whatever was thrown into one line of text and hands it to a replaceable printer, or to
 * qInfo when none is set or the set one throws.
 */
#include "root_zone.h"

#include <QDebug>

namespace kx {
namespace {

std::function<void(const QString &)> &printer()
{
    // Built on first use, so a report made during static initialisation already finds it.
    static std::function<void(const QString &)> p;
    return p;
}

} // namespace

QString RootZone::describe(std::exception_ptr error)
{
    try {
        // A null pointer must not be rethrown; it skips to the empty text.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (const QString &text) {
        return text;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return {};
}

void RootZone::report(std::exception_ptr error) { report(describe(error)); }

void RootZone::report(const QString &error)
{
    const QString line = QString::fromLatin1(kHeader) + error;
    try {
        if (printer()) {
            printer()(line);
            return;
        }
    } catch (...) {
        // a failing printer must not take the handler down
    }
    qInfo().noquote() << line;
}

void RootZone::setPrinter(std::function<void(const QString &)> p) { printer() = std::move(p); }
void RootZone::reset() { printer() = nullptr; }

} // namespace kx
