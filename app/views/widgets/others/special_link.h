#pragma once
// A tappable link: a click opens it (WebViewHelper), a right click or a
// press held down opens a menu to open it here, open it in the browser or
// copy it. Text that is not a web address is shown as it is and does not
// react. The child, when given, is shown instead of the link text.
#include <QPointer>
#include <QString>
#include <QWidget>

class QMenu;
class QTimer;

namespace kx {

class SpecialLink : public QWidget {
    Q_OBJECT
public:
    // Menu entries: value and label.
    static constexpr const char *kOpenHere = "kavendrix";
    static constexpr const char *kOpenBrowser = "browser";
    static constexpr const char *kCopy = "Copy";

    explicit SpecialLink(const QString &linkText, QWidget *child = nullptr, QWidget *parent = nullptr);

    QString linkText() const { return m_text; }
    bool isLink() const { return m_isLink; }

    // A web address by the usual check: at most 2083 characters, not
    // "mailto:", scheme (when given) http, https or ftp, a host with a
    // top-level domain and no underscores.
    static bool isUrl(const QString &text);

    // The long-press path at `pos`: an error toast for an address the
    // system cannot open, else the menu (returned, shown without waiting).
    QMenu *longPress(const QPoint &pos);
    // What a menu entry does.
    void choose(const QString &value);

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QString m_text;
    bool m_isLink = false;
    bool m_held = false;
    QTimer *m_hold = nullptr;
    QPointer<QMenu> m_menu;
};

} // namespace kx
