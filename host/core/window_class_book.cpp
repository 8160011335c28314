/*
 * Holds the single process-wide book; takeUnregistration clears the flag itself, so one
 * registration yields true at most once.
 */
#include "window_class_book.h"

namespace kx::host {

namespace {
WindowClassBook g_book;
}

WindowClassBook &WindowClassBook::instance() { return g_book; }

void WindowClassBook::reset() { g_book = WindowClassBook(); }

bool WindowClassBook::takeUnregistration()
{
    if (!m_registered || m_activeWindows != 0) return false;
    m_registered = false;
    return true;
}

} // namespace kx::host
