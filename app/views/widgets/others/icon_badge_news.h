#pragma once
// A navigation icon with a count badge: unread chat messages on "/home",
// unread notifications on "/chat_notification", new feed items on "/moments"
// (shown as "N"), nothing elsewhere.
#include "config/size_config.h"
#include "platform/icon_font.h"

#include <QColor>
#include <QWidget>

namespace kx {

class IconBadgeNews : public QWidget {
    Q_OBJECT
public:
    IconBadgeNews(const QString &route, const IconData &icon, bool useThemeColor = true,
                  const QColor &color = QColor(0, 0, 0, 222), QWidget *parent = nullptr);

    QString route() const { return m_route; }
    int count() const { return m_count; }
    // The badge's text; empty when no badge shows.
    QString badgeText() const;

    // Counts "/home" and "/chat_notification" anew (a change of a conversation,
    // an object or the chat list) through the unread counter.
    void recount();
    // The new feed-item count arrived ("/moments" only).
    void setNewMoments(qint64 count);

    // Unread counts by route, answered by the message and conversation caches.
    class UnreadCounter {
    public:
        virtual ~UnreadCounter() = default;
        virtual int unreadCount(const QString &route) const = 0;
    };
    // Not owned; null counts nothing. The counter must outlive its use here.
    static void setUnreadCounter(const UnreadCounter *counter);

    QSize sizeHint() const override { return {SizeConfig::iconTarget, SizeConfig::iconTarget}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_route;
    IconData m_icon;
    bool m_useThemeColor;
    QColor m_color;
    int m_count = 0;
};

} // namespace kx
