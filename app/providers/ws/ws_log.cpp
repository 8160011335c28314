/*
 * Writes the channel's log lines through Utils, with plain lines passed on as they are. Maps and
 * frames are masked and shortened first, and that work is skipped when logging is off.
 */
#include "providers/ws/ws_log.h"

#include "helpers/utils.h"

namespace kx::wslog {
namespace {

constexpr qsizetype kMaxLoggedChars = 4096;

// Masked first, then cut, so a cut never leaves part of a secret in clear.
QString shortened(const QString &masked, qsizetype originalSize)
{
    // The limit applies to the masked text, while the note gives the size passed in: for frame()
    // that is the length before masking.
    if (masked.size() <= kMaxLoggedChars) return masked;
    return masked.left(kMaxLoggedChars) + QStringLiteral(" ... (%1 characters)").arg(originalSize);
}

} // namespace

void info(const QString &line) { Utils::logScreen(line, 1); }

void info(const Json &map)
{
    if (!Utils::loggingEnabled()) return;
    const QString masked = LogMessage(map).render();
    Utils::logScreen(shortened(masked, masked.size()), 1);
}

void severe(const QString &line) { Utils::logScreen(line, 3); }

void frame(const QString &text)
{
    if (!Utils::loggingEnabled()) return;
    Utils::logScreen(shortened(Utils::maskText(text), text.size()), 2);
}

void dropped(const QString &why, const QString &text)
{
    if (!Utils::loggingEnabled()) return;
    constexpr qsizetype kMaxDroppedChars = 300;
    // Masking runs over the whole text before the cut at 300, because a secret cut in half might
    // no longer be recognised.
    const QString masked = Utils::maskText(text);
    const QString shown = masked.size() <= kMaxDroppedChars
                              ? masked
                              : masked.left(kMaxDroppedChars) + QStringLiteral(" ... (%1 characters)").arg(text.size());
    Utils::logScreen(why + shown, 3);
}

} // namespace kx::wslog
