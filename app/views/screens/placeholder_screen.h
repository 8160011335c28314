#pragma once
// The page of a route whose screen is not part of the app yet: a plain page
// in the window's frame that names the route (and the screen it will show).
#include "views/framed_screen.h"

#include <QString>
#include <QVariant>

namespace kx {

class PlaceholderScreen : public FramedScreen {
    Q_OBJECT
public:
    // `screen`: the screen's name, with its page or tab when it has one.
    PlaceholderScreen(QString routeName, QString screen, QVariant detail = {}, QWidget *parent = nullptr);

    const QString &routeName() const { return m_routeName; }
    const QString &screen() const { return m_screen; }
    // The page, tab or id the route was opened with.
    const QVariant &detail() const { return m_detail; }

private:
    QString m_routeName;
    QString m_screen;
    QVariant m_detail;
};

} // namespace kx
