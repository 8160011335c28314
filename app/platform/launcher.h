#pragma once
// The one gate through which the app hands anything to another program: web
// addresses (http and https only) to the system's browser, and local files
// to the system's default program for their kind. Programs, scripts and
// launchers are never opened, whatever their name claims.
//
// The checks live in the gate itself; the implementations only launch what
// passed. The desktop implementation asks the operating system; the fake
// records what it was given (tests).
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

namespace kx {

class Launcher {
public:
    virtual ~Launcher();

    // False, without launching, for any other scheme or for an address
    // that carries credentials.
    bool openUrl(const QUrl &url);
    // "mailto:" with one plain address and nothing else (no headers, no
    // body, no attachments); false, without launching, for anything that is
    // not such an address.
    bool openMailTo(const QString &address);
    // Someone's web address as they typed it: a plain e-mail address opens a
    // new e-mail; a text without a scheme is taken as "https://" and the text;
    // any other scheme than http and https is refused.
    bool openDomain(const QString &text);
    // False, without launching, unless `path` names an existing regular file
    // that may be opened (isOpenableLocalFile).
    bool openLocalFile(const QString &path);
    // Opens the folder that holds `path` (an existing file) in the system's
    // file manager, without opening the file itself.
    bool showInFolder(const QString &path);

    static bool isWebUrl(const QUrl &url);
    // A plain e-mail address of at most 254 characters; the characters that
    // would start a header, a fragment or an escape in a mailto address
    // ("?", "&", "#", "%") are refused in it.
    static bool isMailAddress(const QString &text);
    // A regular file (not a link), without an execute bit, whose name is
    // not that of a program, script or launcher and whose content is not
    // one either (isProgramType).
    static bool isOpenableLocalFile(const QString &path);
    // A MIME type the system would run: executables, libraries, scripts,
    // launchers, installers, Java archives.
    static bool isProgramType(const QString &mimeType);
    // A name the system would run rather than show (".desktop", ".sh",
    // ".exe", ".AppImage" ...), compared without regard to case.
    static bool isProgramName(const QString &fileName);

protected:
    // Only ever called with what passed the gate.
    virtual bool launch(const QUrl &url) = 0;
};

class DesktopLauncher : public Launcher {
protected:
    bool launch(const QUrl &url) override;
};

// Records what passed the gate; answers `result`.
class FakeLauncher : public Launcher {
public:
    QList<QUrl> launched;
    bool result = true;

protected:
    bool launch(const QUrl &url) override;
};

} // namespace kx
