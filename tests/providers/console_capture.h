/*
 * Swaps in a Qt message handler for the life of one object and keeps the text of info-level
 * messages; other levels are dropped, not passed to the previous handler.
 */
#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kxtest {

// Console prints (qInfo) made while alive.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&ConsoleCapture::handle);
    }
    ~ConsoleCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtInfoMsg) s_lines << text;
    }
    // Static because Qt takes a plain function pointer, so all captures share one list.
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

} // namespace kxtest
