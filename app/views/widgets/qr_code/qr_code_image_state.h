#pragma once
// What a QR code image shows and when it fetches a new share code. The
// widget draws it; the one-second ticks come from its own timer or, in
// tests, from tick() directly.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

class QTimer;

namespace kx {

class QrCodeImageState : public QObject {
    Q_OBJECT
public:
    static constexpr int kCountdownStart = 90; // seconds

    enum class TickSource { OwnTimer, External };

    explicit QrCodeImageState(TickSource ticks = TickSource::OwnTimer, QObject *parent = nullptr);
    ~QrCodeImageState() override;

    // Starts over when the id or the link type differs from the held one.
    void configure(const QString &id, const QString &linkType, const QString &shareCodeMode);
    // Starting: a fresh link, a share code fetched in the share-code modes,
    // and the countdown (re)started there.
    void start();
    // One second passed.
    void tick();
    // The countdown moves only while the image is on screen.
    void setOnScreen(bool onScreen) { m_onScreen = onScreen; }

    QString id() const { return m_id; }
    QString linkType() const { return m_linkType; }
    QString shareCodeMode() const { return m_mode; }
    bool isEmpty() const { return m_id.isEmpty() || m_linkType.isEmpty(); }
    bool loading() const { return m_loading; }
    // The text encoded; empty while there is nothing valid to show.
    QString link() const { return m_link; }
    int countdown() const { return m_countdown; }
    // The share code could not be fetched: no code is shown until a retry succeeds.
    bool failed() const { return m_failed; }
    bool timerRunning() const { return m_timerRunning; }
    bool isShareCodeMode() const;
    // A sign-in code carries a one-time token: it is never shared or handed on.
    bool isSignInCode() const;

public Q_SLOTS:
    // Fetches again at once (the error state's retry).
    void retry();

Q_SIGNALS:
    void changed();

private:
    void startTimer();
    void stopTimer();
    QCoro::Task<> fetch(quint64 generation);

    QString m_id;
    QString m_linkType;
    QString m_mode;
    bool m_loading = false;
    bool m_failed = false;
    QString m_link;
    int m_countdown = kCountdownStart;
    bool m_timerRunning = false;
    bool m_onScreen = true;
    quint64 m_generation = 0; // answers of an earlier start are dropped
    std::unique_ptr<QTimer> m_timer;
};

} // namespace kx
