#pragma once
// The app's root as the code below it sees it, held by the registry: the
// application state holder that sign-out and a language change go to. The
// root (KavendrixApp) puts itself in while it exists; without it there is
// nothing to ask.
class QString;
class QWidget;

namespace kx {

class ApplicationBloc;

class AppShell {
public:
    virtual ~AppShell() = default;
    // nullptr: no root.
    virtual ApplicationBloc *applicationBloc() = 0;
    // Asks for a language change when `languageCode` differs from the
    // language in force for `context`.
    virtual void setLocale(QWidget *context, const QString &languageCode) = 0;
};

} // namespace kx
