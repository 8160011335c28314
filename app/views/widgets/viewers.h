#pragma once
// The pages that live in the viewers module (data/viewers.so), made
// through it so app.so does not load the PDF and multimedia libraries at
// start.
#include <QString>

class QWidget;

namespace kx::Viewers {

// The video page (route "video_player"); a page saying the video cannot be
// shown when the module is missing.
QWidget *videoPlayer(const QString &title, const QString &address);

} // namespace kx::Viewers
