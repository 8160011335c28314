#pragma once
// Process-wide bookkeeping of the host's private window class: how many window
// objects exist and whether the class is registered. Main thread only.
namespace kx::host {

class WindowClassBook {
public:
    static WindowClassBook &instance();
    static void reset();

    void windowConstructed() { ++m_activeWindows; }
    void windowDestructed() { --m_activeWindows; }
    int activeWindows() const { return m_activeWindows; }

    // Before creating a window: true when the class has to be registered first.
    bool needsRegistration() const { return !m_registered; }
    void markRegistered() { m_registered = true; }
    bool registered() const { return m_registered; }

    // After a window was destroyed: true when the class is to be unregistered
    // now, that is no window object remains. Clears the flag when it says so.
    bool takeUnregistration();

private:
    int m_activeWindows = 0;
    bool m_registered = false;
};

} // namespace kx::host
