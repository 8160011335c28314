#include "providers/ws/ws_log.h"

#include <QDebug>

namespace kx::wslog {

void info(const QString &line) { qInfo().noquote() << line; }
void info(const Json &map) { qInfo().noquote() << json::dump(map); }
void fine(const QString &line) { qDebug().noquote() << line; }
void severe(const QString &line) { qWarning().noquote() << line; }

} // namespace kx::wslog
