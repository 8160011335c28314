#pragma once
// The structured-message editors against the stand-in server: the form
// fields' fixture (signed in, chats cached, scripted pickers, a host in the
// shown window) and the device's time zone switched per case.
#include "../forms/form_fixture.h"

#include "device_zone.h"

#include "platform/clock.h"
#include "screenshots.h"

#include <QDateTime>
#include <ctime>

namespace kxtest {

// Every case runs on a device at UTC and on one in Berlin.
inline const char *const kStructuredZones[] = {"UTC", "Europe/Berlin"};

// A local date-time of the device.
inline QDateTime localAt(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

// Keeps the host as large as the window (the screenshots resize it).
class StructuredHostFit : public QObject {
public:
    StructuredHostFit(QWidget *host, QObject *parent)
        : QObject(parent)
        , m_host(host)
    {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && m_host)
            m_host->setGeometry(QRect(QPoint(0, 0), static_cast<QWidget *>(watched)->size()));
        return false;
    }

private:
    QPointer<QWidget> m_host;
};

class StructuredFixture : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        if (HasFatalFailure()) return;
        window->installEventFilter(new StructuredHostFit(host, window.get()));
    }
    // Shows `editor` filling the host.
    template <typename Editor>
    Editor *show(Editor *editor)
    {
        host->layout()->addWidget(editor);
        QCoreApplication::processEvents();
        return editor;
    }
    // The content of the dialog on top, of type T.
    template <typename T>
    T *topDialogContent() const
    {
        kx::DialogLayer *layer = dialog();
        return layer ? layer->findChild<T *>() : nullptr;
    }
};

} // namespace kxtest
