#pragma once
// A navigation icon with a count badge: unread chat messages on "/home",
// unread notifications on "/chat_notification", "N" on "/moments" while new
// feed items wait, nothing elsewhere. It recounts when the change bus
// announces something that can change its count.
#include "config/size_config.h"
#include "platform/icon_font.h"

#include <QColor>
#include <QObject>
#include <QWidget>

namespace kx {

// One count. A new count is stored at once and announced on the next turn
// of the event loop, so a count changed while something draws redraws after
// that; an equal count announces nothing.
class CounterNotifier : public QObject {
    Q_OBJECT
public:
    explicit CounterNotifier(int count, QObject *parent = nullptr)
        : QObject(parent)
        , m_count(count)
    {}
    int count() const { return m_count; }
    void setCounter(int count);

Q_SIGNALS:
    void changed(int count);

private:
    int m_count;
};

class IconBadgeNews : public QWidget {
    Q_OBJECT
public:
    // `color`, when valid, is the icon's colour without a badge.
    IconBadgeNews(const QString &route, const IconData &icon, bool useThemeColor = true, const QColor &color = {},
                  QWidget *parent = nullptr);

    QString route() const { return m_route; }
    int count() const { return m_counter->count(); }
    const CounterNotifier &counter() const { return *m_counter; }
    // The badge's text; empty when no badge shows.
    QString badgeText() const;
    // The icon's colour as drawn now.
    QColor iconColor() const;

    // The route's count as the caches give it now.
    static int initialCount(const QString &route);

    QSize sizeHint() const override { return {SizeConfig::iconTarget, SizeConfig::iconTarget}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_route;
    IconData m_icon;
    bool m_useThemeColor;
    QColor m_color;
    CounterNotifier *m_counter;
};

} // namespace kx
