#pragma once
// A QR code another device scans to reach an object: a plain link, or in the
// share-code modes a short-lived code fetched anew every 91 seconds with the
// time left as a bar. Optional buttons share the link (clipboard and toast on
// the desktop) and ask for the object's access management.
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace kx {

class QrCodeImageState;

class QrCodeImage : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString id;            // ObjectID; a conversation in the join mode; a one-time sign-in token
        QString linkType;      // TYPE written into the link
        QString ownerId;       // handed on with the access request
        QString shareCodeMode; // "" or a QR kind
        int size = 180;        // side of the code
        bool shareButton = false;
        QString shareLabel = QStringLiteral("Share");
        bool manageAccessButton = false;
    };

    explicit QrCodeImage(const Options &options, QWidget *parent = nullptr);
    // With an external tick source (tests drive state()->tick()).
    QrCodeImage(const Options &options, QrCodeImageState *state, QWidget *parent = nullptr);
    ~QrCodeImage() override;

    // The desktop sign-in code: the one-time token the server issued for this
    // screen, never shared and without buttons.
    static Options signInCode(const QString &oneTimeToken, int size);

    // Starts over when the id or the link type changes; buttons follow the rest.
    void setOptions(const Options &options);
    const Options &options() const { return m_options; }
    QrCodeImageState *state() const { return m_state; }

    // The code as the widget paints it (white plate, icon), `side` device pixels.
    QImage codeImage(int side) const;

public Q_SLOTS:
    void share();

Q_SIGNALS:
    // The link was handed to the share path.
    void shared(const QString &link);
    // "Manage Access" pressed: the host opens the access list for the object.
    void manageAccessRequested(const QString &objectId, const QString &objectTypeId, const QString &ownerId);

protected:
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void build();
    void refresh();

    Options m_options;
    QrCodeImageState *m_state;
    QWidget *m_code = nullptr;
    QWidget *m_bar = nullptr;
    QWidget *m_failure = nullptr;
    QLabel *m_failureText = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_buttons = nullptr;
    QToolButton *m_shareButton = nullptr;
    QToolButton *m_manageButton = nullptr;
};

} // namespace kx
