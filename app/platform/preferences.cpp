/*
 * Keeps settings in one INI file behind a single QSettings that is opened on first use. Reads and
 * writes both go through store(), which makes the folder before it opens the file. Each write then
 * ends in commit(), which flushes it and turns a failure into an exception. Changing the folder
 * only drops the open store, and the next call opens the file in its new place.
 */
#include "platform/preferences.h"

#include "platform/json.h"
#include "platform/owner_files.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace kx {
namespace {

struct PreferencesState {
    QString folder; // empty: the user's config folder
    std::unique_ptr<QSettings> settings;
};

PreferencesState &preferencesState()
{
    static PreferencesState s;
    return s;
}

QString folderPath()
{
    if (!preferencesState().folder.isEmpty()) return preferencesState().folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kavendrix");
}

} // namespace

QString Preferences::filePath() { return folderPath() + QStringLiteral("/preferences.ini"); }

QSettings &Preferences::store()
{
    auto &s = preferencesState();
    if (!s.settings) {
        ownerfiles::makeFolder(folderPath());
        s.settings = std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
    }
    return *s.settings;
}

bool Preferences::contains(const QString &key) { return store().contains(key); }

QVariant Preferences::value(const QString &key, const QVariant &def) { return store().value(key, def); }

QString Preferences::string(const QString &key, const QString &def)
{
    // Asking without a default tells a missing key (an invalid variant) from a stored empty text,
    // which is returned as it is and not replaced by `def`.
    const QVariant v = store().value(key);
    return v.isValid() ? v.toString() : def;
}

QStringList Preferences::stringList(const QString &key)
{
    const QVariant v = store().value(key);
    if (!v.isValid()) return {};
    // An INI list of one entry reads back as a plain text.
    if (v.typeId() == QMetaType::QString) return {v.toString()};
    return v.toStringList();
}

void Preferences::setValue(const QString &key, const QVariant &value)
{
    store().setValue(key, value);
    commit();
}

void Preferences::remove(const QString &key)
{
    store().remove(key);
    commit();
}

void Preferences::commit()
{
    QSettings &s = store();
    // QSettings holds changes in memory, so a failed write shows in status() only after this sync.
    s.sync();
    if (s.status() != QSettings::NoError)
        throw KxException(QStringLiteral("Cannot write the preferences to %1").arg(s.fileName()));
    // Done after the sync, which may have created or replaced the file.
    if (QFile::exists(s.fileName())) ownerfiles::tightenFile(s.fileName());
}

void Preferences::setFolder(const QString &folder)
{
    // An open QSettings stays bound to the path it was made with, so it has to go for the new
    // folder to take effect.
    preferencesState().settings.reset();
    preferencesState().folder = folder;
}

void Preferences::reset() { preferencesState().settings.reset(); }

} // namespace kx
