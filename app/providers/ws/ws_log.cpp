#include "providers/ws/ws_log.h"

#include "helpers/utils.h"

namespace kx::wslog {
namespace {

constexpr qsizetype kMaxLoggedChars = 4096;

} // namespace

void info(const QString &line) { Utils::logScreen(line, 1); }
void info(const Json &map) { Utils::logScreen(map, 1); }
void severe(const QString &line) { Utils::logScreen(line, 3); }

void frame(const QString &text)
{
    if (!Utils::loggingEnabled()) return;
    QString masked = Utils::maskText(text);
    if (masked.size() > kMaxLoggedChars)
        masked = masked.left(kMaxLoggedChars) + QStringLiteral(" ... (%1 characters)").arg(text.size());
    Utils::logScreen(masked, 2);
}

} // namespace kx::wslog
