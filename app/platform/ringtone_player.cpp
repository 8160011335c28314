/*
 * Plays a looping sound file through QtMultimedia, with one media player and one audio output per
 * tone. play() first stops what the tone was playing and then builds a new pair, which stop() or
 * the destructor takes down.
 */
#include "platform/ringtone_player.h"

#include "platform/asset_bundle.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace kx {
namespace {

class QtRingtone : public Ringtone {
public:
    ~QtRingtone() override { stop(); }
    void play(const QString &asset, double volume) override
    {
        stop();
        m_output = std::make_unique<QAudioOutput>();
        m_output->setVolume(float(volume));
        m_player = std::make_unique<QMediaPlayer>();
        m_player->setAudioOutput(m_output.get());
        m_player->setLoops(QMediaPlayer::Infinite);
        m_player->setSource(QUrl::fromLocalFile(AssetBundle::path(asset)));
        m_player->play();
    }
    void stop() override
    {
        if (m_player) m_player->stop();
        // The player goes first because it holds a plain pointer to the output. Both are null
        // before the first play(), where this does nothing.
        m_player.reset();
        m_output.reset();
    }

private:
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
};

class QtRingtones : public Ringtones {
public:
    std::unique_ptr<Ringtone> make() override { return std::make_unique<QtRingtone>(); }
};

} // namespace

std::shared_ptr<Ringtones> makeQtRingtones() { return std::make_shared<QtRingtones>(); }

} // namespace kx
