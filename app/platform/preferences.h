#pragma once
// The preference store: one INI file in the user's config folder
// (<config>/kavendrix/preferences.ini), readable by its owner only.
// Every layer that keeps a preference goes through here.
#include <QString>
#include <QStringList>
#include <QVariant>

class QSettings;

namespace kx {

class Preferences {
public:
    static QSettings &store();
    static QString filePath();

    static bool contains(const QString &key);
    static QVariant value(const QString &key, const QVariant &def = {});
    static QString string(const QString &key, const QString &def = {});
    static QStringList stringList(const QString &key);
    // Writes go to disk at once; a failure throws KxException.
    static void setValue(const QString &key, const QVariant &value);
    static void remove(const QString &key);

    // Tests: keep the file in `folder` (empty: back to the user's folder).
    static void setFolder(const QString &folder);
    // Closes the store; the next use opens the file again.
    static void reset();

private:
    static void commit();
};

} // namespace kx
