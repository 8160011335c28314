#pragma once
// The one translation lookup. Keys are the English texts themselves (or a few
// identifiers); the texts of a language are the shipped English asset overlaid
// with the server's translations. A missing text shows its key.
//
//   label->setText(KxLocalization::trans(this, "Delete account"));
//   KxLocalization::trans(this, "confirm_apply_selected_item", {{"itemLength", "3"}});
#include "platform/json_fwd.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace kx {

// Named "${name}" replacements, applied in this order.
using TransArgs = std::vector<std::pair<QString, QString>>;

// What the lookup needs from services built elsewhere
// (Registry::localization()). The base is offline, fetches and reports
// nothing and reads the settings of Config.
class LocalizationSource {
public:
    virtual ~LocalizationSource();
    virtual bool isOnline() { return false; }
    // The data of a successful language request for a language code (holding
    // "Document"); nullopt when the request failed.
    virtual QCoro::Task<std::optional<Json>> fetchLanguage(QString languageCode);
    // Reports a text missing in a language (key as the caller wrote it).
    virtual void reportMissed(const QString &, const QString &) {}
    // A value of the server configuration, nullopt when absent.
    virtual std::optional<QString> serverSetting(const QString &key);
    // Languages the configuration supports.
    virtual QStringList supportedLocales();
};

class KxLocalization {
public:
    static constexpr const char *kAssetPath = "assets/locale/en.json";

    explicit KxLocalization(QString locale);

    const QString &locale() const { return m_locale; }
    QString languageCode() const { return m_languageCode; }

    // Fills the texts: the English asset (throws KxException when it is
    // missing or not a JSON object), then the server's texts when online.
    QCoro::Task<> load();

    QString translate(const QString &key, const TransArgs &args = {}) const;
    bool contains(const QString &key) const { return m_texts.contains(key.toLower()); }
    int size() const { return int(m_texts.size()); }

    // The localisation in force for `context`'s screens; nullptr without a context.
    static std::shared_ptr<KxLocalization> of(const QWidget *context);
    // The lookup every screen uses; any failure, or no context, gives the key.
    static QString trans(const QWidget *context, const QString &key, const TransArgs &args = {});
    // For code without a widget: the global navigator's context.
    static QString transGlobal(const QString &key, const TransArgs &args = {});

    // The app-wide scope the app root fills; tells every widget
    // (QEvent::LanguageChange).
    static void setCurrent(std::shared_ptr<KxLocalization> localization);
    static std::shared_ptr<KxLocalization> current();
    // Forgets the scope and which misses were reported (tests).
    static void reset();

private:
    void reportMiss(const QString &key) const;

    QString m_locale;
    QString m_languageCode;
    QHash<QString, QString> m_texts; // lower-cased key -> text
};

// Plugs the lookup into the app root: which languages it serves and when it
// must load again.
class KxLocalizationDelegate {
public:
    explicit KxLocalizationDelegate(QString locale)
        : m_locale(std::move(locale))
    {}
    const QString &locale() const { return m_locale; }

    static bool isSupported(const QString &locale);
    // A new, loaded instance for `locale`.
    static QCoro::Task<std::shared_ptr<KxLocalization>> load(const QString &locale);
    bool shouldReload(const KxLocalizationDelegate &old) const { return old.m_locale != m_locale; }

private:
    QString m_locale;
};

} // namespace kx
