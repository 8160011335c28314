/*
 * Makes the video page through a function looked up in viewers.so, or a plain label when the
 * lookup gives null; the lookup's result is kept in a static, so a failed one is not retried.
 */
#include "views/widgets/viewers.h"

#include "platform/app_modules.h"

#include <QLabel>

namespace kx::Viewers {

QWidget *videoPlayer(const QString &title, const QString &address)
{
    using Make = QWidget *(*)(const QString &, const QString &);
    static const auto make = reinterpret_cast<Make>(AppModules::resolve("viewers.so", "kx_viewers_video_player"));
    if (make) return make(title, address);
    auto *page = new QLabel(QStringLiteral("The video cannot be shown: the video player is missing."));
    page->setAlignment(Qt::AlignCenter);
    return page;
}

} // namespace kx::Viewers
