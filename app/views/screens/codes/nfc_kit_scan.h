#pragma once
// The NFC reader ("/nfc_reader", titled "NFC"). Where the device reads NFC,
// the links on the tags held to it are handled by NfcReader; the desktop has
// no reader, so the screen only says so. NfcKitScan::scan shows the reader
// as a dialog that returns the first link read.
#include "views/framed_screen.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class QLabel;

namespace kx {

class LoadingView;
class NfcReader;

// What the reader shows: the notice, or the status line and the hint.
class NfcReaderView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEmptyStatusHeight = 100;

    NfcReaderView(NfcReader *reader, QWidget *parent = nullptr);

    QLabel *notice() const { return m_notice; }
    QLabel *statusLine() const { return m_status; }
    QLabel *hint() const { return m_hint; }
    LoadingView *spinner() const { return m_spinner; }

    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    NfcReader *m_reader;
    QWidget *m_body;
    QLabel *m_notice;
    QLabel *m_status;
    QWidget *m_emptyStatus;
    QLabel *m_hint;
    LoadingView *m_spinner;
};

class NfcKitScan : public FramedScreen {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "/nfc_reader";

    explicit NfcKitScan(QWidget *parent = nullptr);
    ~NfcKitScan() override;

    NfcReader *reader() const { return m_reader; }
    NfcReaderView *view() const { return m_view; }

    // The reader in result mode: the first link read, none when closed by
    // its check button.
    static QCoro::Task<std::optional<QString>> scan(QWidget *context);

private:
    NfcReader *m_reader;
    NfcReaderView *m_view;
};

} // namespace kx
