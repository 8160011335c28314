#pragma once
// What the NFC screen does with the tags it reads: each link on a tag goes
// to the app's QR dispatcher (or, in result mode, only the first one back to
// the caller); what cannot be read, and the dispatcher's messages, become
// the status line. Tags are ignored while one is being handled.
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <optional>

class QWidget;

namespace kx {

class NfcService;
struct NfcTag;

class NfcReader : public QObject {
    Q_OBJECT
public:
    static constexpr int kStartSettleMs = 1000;

    // `context`: the screen; opened objects replace it.
    NfcReader(NfcService &service, bool resultMode, QWidget *context, QObject *parent = nullptr);
    ~NfcReader() override;

    bool resultMode() const { return m_resultMode; }
    const std::optional<QString> &status() const { return m_status; }
    bool loading() const { return m_loading; }
    bool available() const { return m_available; }

    // Asks the platform and starts polling where there is NFC.
    QCoro::Task<> start();
    // The screen closes: polling stops.
    void stop();
    void handleTag(const NfcTag &tag);

Q_SIGNALS:
    void changed();
    // Result mode: the link read closes the reader.
    void closeRequested(const QVariant &result);

private:
    void setStatus(std::optional<QString> status);
    void setLoading(bool loading);
    void onProcessData(const QString &uri);
    QCoro::Task<> dispatch(QString uri);

    QPointer<NfcService> m_service;
    QPointer<QWidget> m_context;
    bool m_resultMode;
    bool m_closing = false;
    std::optional<QString> m_status;
    bool m_loading = false;
    bool m_available = false;
};

} // namespace kx
