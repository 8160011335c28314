/*
 * Looks up display texts by lower-cased key in a table filled from an English asset and then
 * overlaid with server texts. The delegate builds and loads an instance, and setCurrent makes it
 * the one shared scope that trans reads. Until that happens, or when a key is missing, callers get
 * the key back. Connectivity, server texts, settings and miss reports go through the registry's
 * LocalizationSource, so the registry must be wired before a load or a reported miss.
 */
#include "locale/kx_localization.h"
#include "registry.h"

#include "config/config.h"
#include "locale/language_code.h"
#include "platform/asset_bundle.h"
#include "platform/navigator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QSet>

namespace kx {
namespace {

std::shared_ptr<KxLocalization> &scope()
{
    static std::shared_ptr<KxLocalization> s;
    return s;
}

// Misses already reported this run, as "language\nkey".
QSet<QString> &reported()
{
    static QSet<QString> s;
    return s;
}

} // namespace

LocalizationSource::~LocalizationSource() = default;

QCoro::Task<std::optional<Json>> LocalizationSource::fetchLanguage(QString) { co_return std::nullopt; }

std::optional<QString> LocalizationSource::serverSetting(const QString &key)
{
    // Absent and empty differ here: reportMiss treats an absent setting as "1", but an empty one
    // switches reporting off.
    if (!Config::server.contains(key)) return std::nullopt;
    return Config::server.value(key);
}

QStringList LocalizationSource::supportedLocales() { return Config::supportedLocales; }

KxLocalization::KxLocalization(QString locale)
    : m_locale(std::move(locale))
    , m_languageCode(languageCodeOf(m_locale))
{}

QCoro::Task<> KxLocalization::load()
{
    const QString text = AssetBundle::loadString(QString::fromLatin1(kAssetPath));
    if (!text.isEmpty()) {
        const Json doc = json::parse(text);
        if (!doc.is_object()) throw KxException(QStringLiteral("The English texts are not a JSON object"));
        // Filled aside and moved in whole, so an exception while reading leaves the earlier texts
        // in place.
        QHash<QString, QString> texts;
        for (const auto &[key, value] : doc.items()) texts.insert(qs(key).toLower(), json::asText(value));
        m_texts = std::move(texts);
    }

    LocalizationSource &source = Registry::instance().localization();
    // Returning here, or on an unusable answer below, is no failure: the English texts stay in
    // use.
    if (!source.isOnline()) co_return;
    const std::optional<Json> data = co_await source.fetchLanguage(m_languageCode);
    if (!data || !data->is_object()) co_return;
    const Json *document = json::find(*data, "Document");
    if (!document || !document->is_object()) co_return;
    for (const auto &[key, value] : document->items()) {
        // A null translation is skipped so that it can't overwrite the English text under the same
        // key.
        if (key.empty() || value.is_null()) continue;
        m_texts.insert(qs(key).toLower(), json::asText(value));
    }
}

void KxLocalization::reportMiss(const QString &key) const
{
    LocalizationSource &source = Registry::instance().localization();
    const std::optional<QString> setting = source.serverSetting(QStringLiteral("ReportMissedLangText"));
    if (setting.value_or(QStringLiteral("1")) != QLatin1String("1")) return;
    if (m_languageCode == QLatin1String("en")) return;
    // Once per key and language: a repaint would otherwise resend it every frame.
    const QString id = m_languageCode + QLatin1Char('\n') + key;
    if (reported().contains(id)) return;
    // Marked before the report goes out. The id keeps the caller's case, so "Save" and "save"
    // count as two misses although they share one lookup.
    reported().insert(id);
    source.reportMissed(key, m_languageCode);
}

QString KxLocalization::translate(const QString &key, const TransArgs &args) const
{
    auto it = m_texts.constFind(key.toLower());
    QString answer;
    if (it == m_texts.constEnd()) {
        reportMiss(key);
        answer = key;
    } else {
        answer = *it;
    }
    // Runs on a missed key too: with itemLength = 3, "${itemLength} items" becomes "3 items"
    // either way.
    for (const auto &[name, value] : args) answer.replace(QStringLiteral("${") + name + QLatin1Char('}'), value);
    return answer;
}

std::shared_ptr<KxLocalization> KxLocalization::of(const QWidget *context)
{
    // The widget is only tested for null; every non-null context gets the same scope.
    if (!context) return nullptr;
    return scope();
}

QString KxLocalization::trans(const QWidget *context, const QString &key, const TransArgs &args)
{
    try {
        const auto l10n = of(context);
        if (!l10n) return key;
        return l10n->translate(key, args);
    } catch (const std::exception &e) {
        qWarning() << "KxLocalization.trans error:" << e.what();
        return key;
    }
}

QString KxLocalization::transGlobal(const QString &key, const TransArgs &args)
{
    return trans(Registry::instance().context(), key, args);
}

void KxLocalization::setCurrent(std::shared_ptr<KxLocalization> localization)
{
    // Replaced before the event is sent, because handlers that set their texts again read the new
    // scope at once.
    scope() = std::move(localization);
    // Every widget hears of it, as when a translator is installed: screens
    // set their texts again.
    if (qApp) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(qApp, &change);
    }
}
std::shared_ptr<KxLocalization> KxLocalization::current() { return scope(); }

void KxLocalization::reset()
{
    scope().reset();
    reported().clear();
}

bool KxLocalizationDelegate::isSupported(const QString &locale)
{
    return Registry::instance().localization().supportedLocales().contains(languageCodeOf(locale));
}

QCoro::Task<std::shared_ptr<KxLocalization>> KxLocalizationDelegate::load(const QString &locale)
{
    // Copies the locale before the first suspension, after which the caller's reference may be
    // gone.
    auto l10n = std::make_shared<KxLocalization>(locale);
    co_await l10n->load();
    co_return l10n;
}

} // namespace kx
