// A stand-in app library for the host's tests. It records what it was given and
// what it saw to the JSON-lines file named by KX_PROBE_LOG, and closes the
// window once it is on screen when KX_PROBE_CLOSE is set.
#include "app_entry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

void record(const QJsonObject &line)
{
    QFile f(qEnvironmentVariable("KX_PROBE_LOG"));
    if (f.fileName().isEmpty() || !f.open(QIODevice::Append)) return;
    f.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

class ProbeView : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0x20, 0x60, 0xa0));
        const bool onScreen = window()->isVisible();
        if (m_frames++ == 0) record({{"event", "first frame"}, {"windowVisible", onScreen}});
        if (onScreen && !m_seen) {
            m_seen = true;
            record({{"event", "on screen"}, {"title", window()->windowTitle()}});
            if (qEnvironmentVariableIsSet("KX_PROBE_CLOSE")) QTimer::singleShot(0, window(), &QWidget::close);
        }
    }

private:
    int m_frames = 0;
    bool m_seen = false;
};

} // namespace

extern "C" __attribute__((visibility("default"))) QWidget *kx_app_create_view(const KxAppContext *context)
{
    QJsonArray args;
    for (int i = 0; i < context->argc; ++i) args.append(QString::fromUtf8(context->argv[i]));
    record({{"event", "created"}, {"arguments", args}, {"data", QString::fromUtf8(context->dataPath)}});
    auto *view = new ProbeView;
    view->setFocusPolicy(Qt::StrongFocus);
    return view;
}
