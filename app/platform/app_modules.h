#pragma once
// Parts of the app built as their own libraries beside app.so (data/*.so)
// and loaded on first use: each pulls in libraries that would otherwise be
// loaded and relocated at every start.
#include <QFunctionPointer>
#include <QString>

namespace kx::AppModules {

// The named function of the module file `file` beside app.so, loading the
// module once and keeping it for the process; null (logged once per module)
// when the module or the function is missing.
QFunctionPointer resolve(const char *file, const char *function);

} // namespace kx::AppModules
