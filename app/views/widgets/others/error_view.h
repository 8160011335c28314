#pragma once
// Stands in for a screen part that failed to build: logs the failure and shows
// it, centred, in red.
#include <QScrollArea>

namespace kx {

class ErrorView : public QScrollArea {
    Q_OBJECT
public:
    explicit ErrorView(const QString &failure, QWidget *parent = nullptr);
    QString failure() const { return m_failure; }

private:
    QString m_failure;
};

} // namespace kx
