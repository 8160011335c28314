// data/viewers.so: the PDF and video pages and the ringing tone with the
// PDF and multimedia libraries they need, loaded on first use
// (views/widgets/viewers.cpp, platform/ringtone.cpp).
#include "platform/ringtone_player.h"
#include "views/widgets/video/video_player.h"

extern "C" __attribute__((visibility("default"))) QWidget *kx_viewers_video_player(const QString &title,
                                                                                   const QString &address)
{
    return new kx::HlsVideoPlayer(title, address);
}

extern "C" __attribute__((visibility("default"))) void kx_viewers_ringtones(std::shared_ptr<kx::Ringtones> *out)
{
    *out = kx::makeQtRingtones();
}
