/*
 * Builds a page with a title bar, a video surface and a spinner, then downloads the video and
 * plays the local copy. The constructor starts the download as a coroutine and does not wait for
 * it; its end hides the spinner and either hands the file to the media player or shows the error
 * text. The local path, the error text and the player's state change after construction, and
 * changed() announces the outcome of the download as well as player errors.
 */
#include "views/widgets/video/video_player.h"

#include "config/size_config.h"
#include "helpers/file_cache_manager.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "spawn.h"
#include "views/widgets/others/loading_view.h"
#include "registry.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <exception>

namespace kx {

HlsVideoPlayer::HlsVideoPlayer(const QString &title, const QString &address, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    setObjectName(QStringLiteral("kxVideoPlayer"));
    // A QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall, 0);
    auto *name = new QLabel(title, this);
    name->setObjectName(QStringLiteral("kxVideoTitle"));
    // Keeps a title that contains markup from being rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    bar->addWidget(name, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("kxVideoClose"));
    m_close->setIcon(IconFont::icon(Icons::close, Qt::white, SizeConfig::icon));
    m_close->setAutoRaise(true);
    bar->addWidget(m_close);
    column->addLayout(bar);

    m_video = new QVideoWidget(this);
    m_video->setObjectName(QStringLiteral("kxVideoSurface"));
    m_spinner = new LoadingView(SizeConfig::progressRing, 0, 0, this);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("kxVideoError"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->hide();
    column->addWidget(m_video, 1);
    column->addWidget(m_spinner, 0, Qt::AlignCenter);
    column->addWidget(m_errorLabel);

    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_video);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
        // The player's own text names only the local copy.
        m_error = text;
        m_errorLabel->setText(text);
        m_errorLabel->show();
        Q_EMIT changed();
    });
    // Playback stops before the signal goes out, so listeners find the player already stopped.
    connect(m_close, &QToolButton::clicked, this, [this] {
        m_player->stop();
        Q_EMIT closeRequested();
        if (Navigator *navigator = Registry::instance().navigatorOf(this)) navigator->pop();
    });

    QPointer<HlsVideoPlayer> self(this);
    // The page and address are passed as parameters because a coroutine copies those into its
    // frame, whereas captures would die with this temporary lambda at the end of the statement.
    spawn(this, [](QPointer<HlsVideoPlayer> page, QString url) -> QCoro::Task<> {
        QString path;
        QString error;
        try {
            path = co_await FileCacheManager::instance().getSingleFile(url);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // The page may have been destroyed during the download; the guarded pointer is then null
        // and no member may be touched.
        if (!page) co_return;
        page->m_spinner->hide();
        if (path.isEmpty()) {
            page->m_error = error;
            page->m_errorLabel->setText(error);
            page->m_errorLabel->show();
        } else {
            page->m_localPath = path;
            page->m_player->setSource(QUrl::fromLocalFile(path));
            page->m_player->play();
        }
        Q_EMIT page->changed();
    }(self, address));
}

// Runs before the base class deletes the children, so playback ends while the video surface and
// audio output still exist.
HlsVideoPlayer::~HlsVideoPlayer() { m_player->stop(); }

QUrl HlsVideoPlayer::source() const { return m_player->source(); }

// True while paused as well, and false again once playback has reached the end.
bool HlsVideoPlayer::isStarted() const { return m_player->playbackState() != QMediaPlayer::StoppedState; }

bool HlsVideoPlayer::isBuffered() const { return m_player->mediaStatus() == QMediaPlayer::BufferedMedia; }

} // namespace kx

// Compiled with this file rather than alone: it parses the same headers.
#include "moc_video_player.cpp"
