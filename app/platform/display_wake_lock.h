#pragma once
// Keeps the display from sleeping while something needs it, such as a call
// room: each hold is one token, and the display may sleep again once every
// token is gone. The desktop asks the session's screen saver on the bus; a
// machine without one keeps its own rules. The fake counts what is held.
#include <memory>

namespace kx {

class DisplayWakeLock : public std::enable_shared_from_this<DisplayWakeLock> {
public:
    virtual ~DisplayWakeLock();
    // Held until the token goes.
    [[nodiscard]] std::shared_ptr<void> hold();

    static DisplayWakeLock &instance();
    static void setInstance(std::shared_ptr<DisplayWakeLock> lock);
    static void reset(); // back to the desktop implementation

protected:
    virtual void acquire() = 0;
    virtual void release() = 0;

private:
    int m_holds = 0;
};

class DesktopDisplayWakeLock : public DisplayWakeLock {
protected:
    void acquire() override;
    void release() override;

private:
    unsigned m_cookie = 0;
    bool m_inhibited = false;
    bool m_wanted = false;
    bool m_asking = false;
};

class FakeDisplayWakeLock : public DisplayWakeLock {
public:
    bool awake = false;
    int acquired = 0;

protected:
    void acquire() override
    {
        awake = true;
        ++acquired;
    }
    void release() override { awake = false; }
};

} // namespace kx
