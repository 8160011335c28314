#pragma once
// The editor of a web-view message: its address (typed, or a tunnel chosen
// from the server's list), how the message draws it, and a live preview.
#include "models/form/web_view_data.h"
#include "platform/json_fwd.h"

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace kx {

class DebounceTimer;
class KxSwitch;
class TunnelDropdown;

// How the message is drawn: one card per view type, the live web card with
// its aspect options and full-screen switch; a tick reports the choice.
class FormViewTypePicker : public QWidget {
    Q_OBJECT
public:
    FormViewTypePicker(QString messageKind, const Json &recordJson, bool tunnel, QWidget *parent = nullptr);

    QString selectedType() const { return m_selected; }
    const WebViewData &working() const { return m_working; }
    QWidget *card(QLatin1String viewType) const; // nullptr when not offered
    QRadioButton *aspectOption(const QString &option) const;
    KxSwitch *fullScreenSwitch() const { return m_fullScreen; }
    void select(const QString &viewType);
    void confirm(); // the tick

Q_SIGNALS:
    void optionChosen(bool isFullScreen, const QString &liveWebOption);
    void viewTypeChosen(const QString &viewTypeID);
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildCard(QLatin1String viewType, const QString &label, bool withPreview, QWidget *parent);
    void restyle();

    QString m_kind;
    WebViewData m_working;
    QString m_selected;
    QList<QPair<QString, QWidget *>> m_cards;
    QList<QRadioButton *> m_aspects;
    KxSwitch *m_fullScreen = nullptr;
};

// The "View Type" row: the current type's name; a click opens the chooser.
class FormSetTypeView : public QWidget {
    Q_OBJECT
public:
    FormSetTypeView(QString messageKind, QWidget *parent = nullptr);
    ~FormSetTypeView() override;
    void setRecord(const Json &recordJson, bool tunnel, bool enabled);
    QLabel *currentLabel() const { return m_current; }
    // Opens the chooser dialog (what a click does).
    void open();

    static QString typeLabel(const QString &viewTypeID); // "Link", "Live web", "Thumbnail"

Q_SIGNALS:
    void viewTypeChosen(const QString &viewTypeID);
    void optionChosen(bool isFullScreen, const QString &liveWebOption);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_kind;
    std::unique_ptr<Json> m_record;
    bool m_tunnel = false;
    bool m_enabled = false;
    QLabel *m_current;
};

class WebViewForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kApplyDelayMs = 300;

    // `record` is edited in place; none starts from the empty record.
    explicit WebViewForm(std::shared_ptr<WebViewData> record = nullptr, QWidget *parent = nullptr);
    ~WebViewForm() override;

    bool validate();
    Json formValue(); // {"WebView": record}

    const std::shared_ptr<WebViewData> &record() const { return m_record; }
    QLineEdit *addressInput() const { return m_address; }
    QLabel *addressError() const { return m_error; }
    TunnelDropdown *tunnelChooser() const { return m_tunnels; }
    FormSetTypeView *typeRow() const { return m_typeRow; }
    QWidget *preview() const { return m_preview; }
    // What choosing an entry of the tunnel list does.
    void chooseTunnel(const QString &address, const QString &title, const QString &objectID);

private:
    void onTyped(const QString &text);
    void apply();
    void redraw();

    std::shared_ptr<WebViewData> m_record;
    QLineEdit *m_address;
    QLabel *m_error;
    TunnelDropdown *m_tunnels;
    QString m_tunnelAddress; // what the chooser was last given
    FormSetTypeView *m_typeRow;
    QWidget *m_previewSlot;
    QWidget *m_preview = nullptr;
    DebounceTimer *m_timer;
};

// A web-view message's renderer for `recordJson`, as the chat would draw it.
QWidget *webViewPreview(const Json &recordJson, QWidget *parent);

} // namespace kx
