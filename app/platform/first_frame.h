#pragma once
// Work that can wait until the user sees the app. Starting the network (TLS
// backend, proxy lookup, the first connection) and the first syncs costs tens
// of milliseconds; done before the first page after the splash is on screen,
// it delays that page. The program arms the gate at start and opens it once
// that page has painted (or after a fallback, so nothing waits for a window
// that never shows); work started before then waits in `opened()`. Never
// armed (tests, tools), the gate is open and nothing waits.
#include <QCoroTask>
#include <functional>

namespace kx::FirstFrame {

// Closes the gate until open(); opens by itself after `fallbackMs`.
// `onOpen` runs once, before any waiting work resumes.
void arm(std::function<void()> onOpen = {}, int fallbackMs = 1500);
// Opens the gate (again a no-op once open) and resumes the waiting work in
// the order it began to wait.
void open();
bool isOpen();
// Asked whenever the fallback comes due: while it answers true (the first
// frame is still on its way), the fallback waits another round, for at most
// `limitMs` from arming. A slow start (a loaded machine, a debugger) still
// paints before the network starts; a window that cannot paint does not
// hold it back.
void setFrameComing(std::function<bool()> coming, int limitMs = 30000);
// Resumes at once when open, else when the gate opens.
QCoro::Task<> opened();

} // namespace kx::FirstFrame
