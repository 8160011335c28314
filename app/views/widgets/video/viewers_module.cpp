// data/viewers.so: the PDF and video pages with the PDF and multimedia
// libraries they need, loaded on first use (views/widgets/viewers.cpp).
#include "views/widgets/video/video_player.h"

extern "C" __attribute__((visibility("default"))) QWidget *kx_viewers_video_player(const QString &title,
                                                                                   const QString &address)
{
    return new kx::HlsVideoPlayer(title, address);
}
