#pragma once
// The precompiled header of the app and the tests: the class headers most
// sources include, not whole modules (mapping a whole-module header into
// every compile cost more than it saved). Sources still include what they
// use; this only makes those includes cheap.
#include "nodiscard_task.h" // first: it must precede QCoro's own declarations

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMouseEvent>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include <QCoroTask>
#include <nlohmann/json.hpp>
