#pragma once
// Which widgets the app's style sheet styled more than once while a screen
// was made. A widget made where it stays is styled once; one moved after it
// was made is styled again (and a list in it laid out again).
#include "config/app_theme.h"

#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>

namespace kxtest {

// From its making until stop(): the app's light style sheet in force and
// the style changes of every object counted.
class RestyleCounter : public QObject {
public:
    RestyleCounter()
        : m_before(kx::AppTheme::current())
    {
        kx::AppTheme::apply(kx::AppTheme::getThemeData(QStringLiteral("light")));
        qApp->installEventFilter(this);
    }
    ~RestyleCounter() override { stop(); }

    // The theme in force before comes back.
    void stop()
    {
        if (!m_counting) return;
        m_counting = false;
        qApp->removeEventFilter(this);
        kx::AppTheme::apply(m_before);
    }

    // "Class#name" of each widget of `root`, and of `root`, styled more than
    // once; `skip` leaves out those that may be.
    QStringList styledTwice(QWidget *root, const std::function<bool(QWidget *)> &skip = {}) const
    {
        QStringList out;
        for (QWidget *w : root->findChildren<QWidget *>() + QList<QWidget *>{root}) {
            const auto it = m_count.find(w);
            if (it == m_count.end() || it->second < 2 || (skip && skip(w))) continue;
            out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
        }
        return out;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange) ++m_count[watched];
        return false;
    }

private:
    const kx::ThemeData &m_before;
    bool m_counting = true;
    std::map<QObject *, int> m_count;
};

} // namespace kxtest
