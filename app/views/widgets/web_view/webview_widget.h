#pragma once
// The live web box of messages and tiles. The desktop cannot embed the page:
// the box signs into its tunnel (if it has one) once, after it is first
// shown, and then offers "Open in default browser" and "Copy URL to
// clipboard"; without an access role on the tunnel it offers "Request to
// view" instead. What it shows and which address it hands out is decided
// by LiveWebPlan. A box too small for the two buttons (a small tile) shows
// them as icons, their texts as tool tips.
#include "views/widgets/web_view/live_web_plan.h"

#include <QCoroTask>
#include <QMargins>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kx {

struct WebViewBoxOptions {
    QString address;
    std::optional<int> width; // fixed when given, else the box follows its parent
    std::optional<int> height;
    QString title;
    QString tunnelId;
    QMargins insets;
    bool border = false; // a 1-pixel border in black at 38 %
    bool fullScreen = false;
};

class WebViewKavo : public QWidget {
    Q_OBJECT
public:
    explicit WebViewKavo(WebViewBoxOptions options, QWidget *parent = nullptr);

    const WebViewBoxOptions &options() const { return m_options; }
    bool isLoading() const { return m_loading; }
    const LiveWebPlan::SignIn &signIn() const { return m_signIn; }
    LiveWebPlan::Shows shows() const;
    // The buttons show as icons: the box cannot hold them with their texts.
    bool isCompact() const { return m_compact; }
    // The address both buttons use (it may hold a one-time token: never log it).
    QString launchAddress() const;

    // "Open in default browser": through the launcher's gate, or nothing.
    void handleOnTap();
    // "Copy URL to clipboard": the launch address, then the "Alert" dialog.
    void copyUrl();

Q_SIGNALS:
    // The tunnel sign-in ended (either way) and the box was redrawn.
    void signInFinished();
    // The access request was answered (true: sent).
    void accessRequested(bool sent);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> initialize();
    QCoro::Task<> requestAccess();
    QCoro::Task<> showCopied();
    void redraw();
    bool fitsFull(const QSize &box) const;

    WebViewBoxOptions m_options;
    bool m_started = false;
    bool m_loading = false;
    bool m_requesting = false;
    LiveWebPlan::SignIn m_signIn;
    QWidget *m_frame;
    QVBoxLayout *m_body;
    QWidget *m_shown = nullptr;
    bool m_compact = false;
    QSize m_fullSize; // what the buttons with their texts take, as last laid out
};

} // namespace kx
