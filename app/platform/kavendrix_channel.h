#pragma once
// The app's own channel to the native side of a phone build: bringing the
// app to the foreground for a call invitation, and the permission to draw
// over other apps. The desktop has no such side: both do nothing and
// backToForeground answers false.
#include <QString>

class QWidget;

namespace kx {

class KavendrixChannel {
public:
    virtual ~KavendrixChannel();
    // True when the native side brought the app forward.
    virtual bool backToForeground() = 0;
    virtual void requestPermissionSystemAlertWindow(QWidget *context) = 0;
};

class DesktopKavendrixChannel final : public KavendrixChannel {
public:
    bool backToForeground() override { return false; }
    void requestPermissionSystemAlertWindow(QWidget *) override {}
};

// Counts what it is asked and answers as the desktop does.
class FakeKavendrixChannel final : public KavendrixChannel {
public:
    int foregroundRequests = 0;
    bool backToForeground() override
    {
        ++foregroundRequests;
        return false;
    }
    void requestPermissionSystemAlertWindow(QWidget *) override {}
};

} // namespace kx
