#pragma once
// A web-view message: its address as a live web box, as a bold link or as a
// preview card, by the message's view type. In a chat row the live box is
// as high as the row is wide, scaled by its aspect option; in a content
// pane it takes the pane's maximum height, scaled and cut to it.
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

namespace kx {

class WebViewKavo;
class WebViewData;
struct RendererRequest;

class MessageWebView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { LiveWeb, Link, Preview };

    MessageWebView(const WebViewData &data, std::optional<int> paneMaxHeight, const QColor &textColor,
                   QWidget *parent = nullptr);

    // The renderer of the seam: nullptr (the Body shows) without "WebView"
    // or with an empty address.
    static QWidget *build(const RendererRequest &request, QWidget *parent);
    // The desktop opens `url` as it is (nothing is completed) through the
    // launcher's gate; a refusal shows nothing.
    static void openUrl(const QString &url);

    Kind kind() const { return m_kind; }
    QString address() const { return m_address; }
    WebViewKavo *box() const { return m_box; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Kind m_kind;
    QString m_address;
    QString m_option;
    std::optional<int> m_paneMaxHeight;
    WebViewKavo *m_box = nullptr;
    QWidget *m_card = nullptr;
};

} // namespace kx
