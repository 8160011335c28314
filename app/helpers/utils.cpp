#include "helpers/utils.h"

#include "config/config.h"
#include "models/data.h"
#include "platform/icon_font.h"
#include "platform/input_limits.h"
#include "platform/clock.h"
#include "platform/preferences.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>
#include <cstdio>

namespace kx {

namespace LogLevels {
const LogLevel ALL{QStringLiteral("ALL"), 0};
const LogLevel FINEST{QStringLiteral("FINEST"), 300};
const LogLevel FINER{QStringLiteral("FINER"), 400};
const LogLevel FINE{QStringLiteral("FINE"), 500};
const LogLevel CONFIG{QStringLiteral("CONFIG"), 700};
const LogLevel INFO{QStringLiteral("INFO"), 800};
const LogLevel WARNING{QStringLiteral("WARNING"), 900};
const LogLevel SEVERE{QStringLiteral("SEVERE"), 1000};
const LogLevel SHOUT{QStringLiteral("SHOUT"), 1200};
const LogLevel OFF{QStringLiteral("OFF"), 2000};
} // namespace LogLevels

const QString Utils::kMask = QStringLiteral("**** **** ****");
const QString Utils::kBgLogsKey = QStringLiteral("kxeLogs");

namespace {

void printToStdout(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct LogState {
    bool enabled = false;
    std::deque<LogRecord> records;
    std::function<void(const QString &)> sink = printToStdout;
};

LogState &logState()
{
    static LogState s;
    return s;
}

// The subscriber of every record: keep it for the log screen and echo it.
void publish(const LogLevel &level, const QString &message)
{
    auto &s = logState();
    s.records.push_back(LogRecord{level, message, Clock::now()});
    while (s.records.size() > size_t(Utils::kMaxRecords)) s.records.pop_front();
    const QString label = level.value == LogLevels::SEVERE.value ? QStringLiteral("ERROR") : level.name;
    if (s.sink)
        s.sink(Utils::textBeauty(QStringLiteral("<<< ") + label + QStringLiteral(" >>> : ") + message, level.value));
}

// "key": value pairs inside text that is not JSON as a whole. The value is
// only looked at, so a value that is itself a key is still seen as one.
const QRegularExpression &jsonPairPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"re("([^"\\]{1,80})"\s*:\s*(?=("(?:[^"\\]|\\.)*"|-?[0-9][0-9.eE+\-]*|true|false)))re"));
    return re;
}

// key=value pairs: address queries, form bodies, free text.
const QRegularExpression &queryPairPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"re((?<![A-Za-z0-9_.\-])([A-Za-z0-9_.\-]{1,80})=([^&#\s"',;]*))re"));
    return re;
}

QString replaceMatches(const QString &text, const QRegularExpression &re, int keyGroup, int valueGroup,
                       const QString &replacement)
{
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart(0) < last || !Utils::isSecretKey(m.capturedView(keyGroup))) continue;
        out += QStringView(text).mid(last, m.capturedStart(valueGroup) - last);
        out += replacement;
        last = m.capturedEnd(valueGroup);
    }
    if (last == 0) return text;
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

// --- LogMessage ---

QString LogMessage::render() const
{
    if (!m_isJson) return Utils::maskText(m_text);
    if (m_json.is_string()) return Utils::maskText(qs(m_json.get_ref<const std::string &>()));
    return json::dump(Utils::maskSecrets(m_json));
}

// --- logging ---

bool Utils::loggingEnabled() { return logState().enabled; }

void Utils::enableLogging(bool on) { logState().enabled = on; }

LogLevel Utils::levelOf(int level)
{
    switch (level) {
    case 1: return LogLevels::INFO;
    case 2: return LogLevels::FINE;
    case 3: return LogLevels::SEVERE;
    case 4: return LogLevels::WARNING;
    case 5: return LogLevels::FINEST;
    default: return LogLevels::ALL;
    }
}

void Utils::logScreen(const LogMessage &message, int level)
{
    if (!logState().enabled) return;
    try {
        publish(levelOf(level), message.render());
    } catch (...) {
        // Logging never fails its caller.
    }
}

QString Utils::textBeauty(const QString &line, int levelValue)
{
    int code = 34;
    switch (levelValue) {
    case 300: code = 36; break;
    case 400: code = 35; break;
    case 800: code = 32; break;
    case 900: code = 33; break;
    case 1000: code = 31; break;
    default: break;
    }
    return QStringLiteral("\x1b[%1m %2 \x1b[0m").arg(code).arg(line);
}

void Utils::setConsoleSink(std::function<void(const QString &)> sink)
{
    logState().sink = sink ? std::move(sink) : printToStdout;
}

const std::deque<LogRecord> &Utils::records() { return logState().records; }

QCoro::Task<> Utils::bgLogDebug(QString text)
{
    const QString masked = maskText(text);
    if (Config::environment == Environment::LOCAL && logState().sink) logState().sink(masked);
    if (!logState().enabled || text.isEmpty()) co_return;
    if (Data::appInForeground()) {
        logDebug(text);
        co_return;
    }
    QStringList lines = Preferences::stringList(kBgLogsKey);
    lines << masked;
    // A client that stays in the background for days must not grow this without bound.
    if (lines.size() > kMaxBgLogs) lines = lines.mid(lines.size() - kMaxBgLogs);
    Preferences::setValue(kBgLogsKey, lines);
}

QCoro::Task<std::optional<QStringList>> Utils::getBgLogDebug()
{
    if (!Preferences::contains(kBgLogsKey)) co_return std::nullopt;
    co_return Preferences::stringList(kBgLogsKey);
}

QCoro::Task<> Utils::clearBgLogDebug()
{
    Preferences::setValue(kBgLogsKey, QStringList{});
    co_return;
}

void Utils::reset()
{
    auto &s = logState();
    s.enabled = false;
    s.records.clear();
    s.sink = printToStdout;
}

// --- masking ---

bool Utils::isSecretKey(QStringView key)
{
    const QString k = key.toString().toLower();
    static const QStringList exact{
        QStringLiteral("authtoken"),   QStringLiteral("token"),        QStringLiteral("pin"),
        QStringLiteral("newpin"),      QStringLiteral("currentpin"),   QStringLiteral("pincode"),
        QStringLiteral("signintoken"), QStringLiteral("logintokenid"), QStringLiteral("tunneltokenid"),
        QStringLiteral("codevalue"),   QStringLiteral("sharecode")};
    return exact.contains(k) || k.contains(QLatin1String("token")) || k.contains(QLatin1String("pin"))
           || k.contains(QLatin1String("password"));
}

namespace {

Json maskSecretsAt(const Json &value, int depth);

// Text that is JSON as a whole is masked structurally, one level deeper than
// the text itself; otherwise the pair rules apply.
QString maskTextAt(const QString &text, int depth)
{
    if (text.isEmpty()) return text;
    const QString trimmed = text.trimmed();
    if (depth < limits::kJsonMaxDepth && (trimmed.startsWith('{') || trimmed.startsWith('['))) {
        try {
            const Json parsed = json::parse(trimmed);
            return json::dump(maskSecretsAt(parsed, depth + 1));
        } catch (const std::exception &) {
            // Not JSON as a whole: fall through to the pair rules.
        }
    }
    QString out = text;
    if (out.contains('"')) out = replaceMatches(out, jsonPairPattern(), 1, 2, '"' + Utils::kMask + '"');
    if (out.contains('=')) out = replaceMatches(out, queryPairPattern(), 1, 2, Utils::kMask);
    return out;
}

// The walk goes no deeper than any JSON read from outside; whatever lies
// below that (only a document built in code can) is masked whole.
Json maskSecretsAt(const Json &value, int depth)
{
    if (value.is_object()) {
        if (depth >= limits::kJsonMaxDepth) return ss(Utils::kMask);
        // A scanned code's text may be a sign-in token.
        const auto kind = value.find("TypeID");
        const bool scannedCode =
            kind != value.end() && kind->is_string()
            && qs(kind->get_ref<const std::string &>())
                       .compare(QLatin1String("F23C7F8C-DD7A-42DC-9EF8-D0F6C3230777"), Qt::CaseInsensitive)
                   == 0;
        Json out = Json::object();
        // Keys of the source are distinct: appended without a search.
        auto &entries = out.get_ref<Json::object_t &>();
        entries.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!it.value().is_null() && (Utils::isSecretKey(qs(it.key())) || (scannedCode && it.key() == "Body")))
                entries.emplace_back(it.key(), ss(Utils::kMask));
            else
                entries.emplace_back(it.key(), maskSecretsAt(it.value(), depth + 1));
        }
        return out;
    }
    if (value.is_array()) {
        if (depth >= limits::kJsonMaxDepth) return ss(Utils::kMask);
        Json out = Json::array();
        for (const Json &e : value) out.push_back(maskSecretsAt(e, depth + 1));
        return out;
    }
    if (value.is_string()) {
        // Texts may carry JSON or an address of their own.
        const QString text = qs(value.get_ref<const std::string &>());
        const QString masked = maskTextAt(text, depth);
        return masked == text ? value : Json(ss(masked));
    }
    return value;
}

} // namespace

Json Utils::maskSecrets(const Json &value) { return maskSecretsAt(value, 0); }

QString Utils::maskText(const QString &text) { return maskTextAt(text, 0); }

QString Utils::maskUrl(const QUrl &url)
{
    QUrl copy = url;
    if (copy.hasQuery()) {
        QUrlQuery query(copy);
        auto items = query.queryItems(QUrl::FullyDecoded);
        for (auto &item : items) {
            if (isSecretKey(item.first)) item.second = QStringLiteral("****");
        }
        query.setQueryItems(items);
        copy.setQuery(query);
    }
    if (copy.hasFragment()) copy.setFragment(maskText(copy.fragment()));
    return copy.toDisplayString();
}

// --- helpers ---

std::optional<IconData> Utils::getTabIcon(const QString &name)
{
    // Outlined Material icons unless marked otherwise.
    constexpr auto outlined = [](char32_t cp) { return IconData{cp, IconFamily::MaterialOutlined}; };
    constexpr auto mdi = [](char32_t cp) { return IconData{cp, IconFamily::Mdi}; };
    static const QHash<QString, IconData> table = [&] {
        QHash<QString, IconData> t;
        auto put = [&t](std::initializer_list<const char *> names, IconData icon) {
            for (const char *n : names) t.insert(QString::fromUtf8(n), icon);
        };
        put({"messages", "chats"}, outlined(0xe0b7));                                           // chat
        put({"group chats", "groups"}, outlined(0xe7ef));                                       // group
        put({"user_groups"}, mdi(0xF0B58));                                                     // account-group-outline
        put({"channels"}, outlined(0xef49));                                                    // campaign
        put({"others", "moments", "feeds"}, outlined(0xe0e5));                                  // rss_feed
        put({"contacts"}, outlined(0xe7fb));                                                    // people
        put({"main account", "main accounts", "other accounts", "profiles"}, outlined(0xf8e4)); // person_2
        put({"buckets"}, mdi(0xF143A));                                                         // pail-outline
        put({"forms"}, outlined(0xf1bf));                                                       // dynamic_form
        put({"sub accounts"}, outlined(0xe8d3));                                                // supervisor_account
        put({"templates"}, mdi(0xF0AB8));                              // text-box-multiple-outline
        put({"tunnels"}, mdi(0xF08B9));                                // remote-desktop
        put({"connected applications"}, mdi(0xF1616));                 // connection
        put({"contact requests"}, outlined(0xea4d));                   // person_add_alt
        put({"files"}, outlined(0xea0e));                              // file_present
        put({"shared with me"}, outlined(0xe1fe));                     // add_to_home_screen
        put({"shared by me"}, IconData{0xe9c5, IconFamily::Material}); // offline_share, filled
        return t;
    }();
    const QString key = name.toLower();
    if (key == QLatin1String("all")) return std::nullopt;
    return table.value(key, outlined(0xe896)); // list
}

QWidget *Utils::widgetTabIconWithText(const QString &name, const std::optional<IconData> &icon, bool selected)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);

    auto *label = new QLabel(name);
    label->setObjectName(QStringLiteral("tabLabel"));
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(selected ? QFont::Bold : QFont::Normal);
    label->setFont(font);

    if (icon && !icon->isNull() && name.toLower() != QLatin1String("all")) {
        // The chat and templates icons are drawn smaller than the default 24.
        const bool small =
            *icon == *getTabIcon(QStringLiteral("chats")) || *icon == *getTabIcon(QStringLiteral("templates"));
        auto *glyph = new QLabel(IconFont::text(*icon));
        glyph->setObjectName(QStringLiteral("tabIcon"));
        glyph->setTextFormat(Qt::PlainText);
        glyph->setFont(IconFont::font(icon->family, small ? 20 : 24));
        // Coloured by the style sheet (54 % of the text colour).
        row->addWidget(glyph);
        row->addSpacing(4);
    }
    row->addWidget(label);
    row->addStretch(1);
    return box;
}

namespace {

// Centres its one child and gives it at most 800 logical pixels of width.
class ConstrainedBox : public QWidget {
public:
    explicit ConstrainedBox(QWidget *child)
        : m_child(child)
    {
        child->setParent(this);
    }
    QSize sizeHint() const override { return m_child->sizeHint().boundedTo(QSize(kMax, QWIDGETSIZE_MAX)); }
    QSize minimumSizeHint() const override { return m_child->minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        const int w = std::min(kMax, event->size().width());
        m_child->setGeometry((event->size().width() - w) / 2, 0, w, event->size().height());
    }

private:
    static constexpr int kMax = 800;
    QWidget *m_child;
};

} // namespace

QWidget *Utils::webFormConstrainedBox(QWidget *child) { return new ConstrainedBox(child); }

bool Utils::isWebAddress(const QString &text)
{
    if (text.isEmpty() || text.size() > 2083 || text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return false;
    static const QRegularExpression re(
        QStringLiteral(
            R"re(^(?:(?:https?|ftp)://)?(?:[^\s/?#@]+@)?(?:[\p{L}\p{N}](?:[\p{L}\p{N}\-]*[\p{L}\p{N}])?\.)+)re"
            R"re([\p{L}]{2,}(?::[0-9]{1,5})?(?:/[^\s?#]*)?(?:\?[^\s#]*)?(?:#\S*)?$)re"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
}

QCoro::Task<> Utils::shareOtherApp(QWidget *context, QString text)
{
    Q_UNUSED(context);
    // The desktop has no share sheet: the text goes to the clipboard, a web
    // address as a link.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) co_return;
    auto *data = new QMimeData;
    data->setText(text);
    if (isWebAddress(text)) {
        QUrl url = QUrl::fromUserInput(text);
        if (url.isValid()) data->setUrls({url});
    }
    clipboard->setMimeData(data);
    co_return;
}

bool Utils::isKavendrixWeb(const QString &url)
{
    try {
        const QString ownHost = QUrl(Config::serverRootUrl).host().toLower();
        if (ownHost.isEmpty()) return false;
        const QUrl target(url.trimmed(), QUrl::StrictMode);
        // Only the service's own pages over TLS; the host is compared, not the whole text.
        if (!target.isValid() || target.scheme().toLower() != QLatin1String("https")) return false;
        const QString host = target.host().toLower();
        if (host.isEmpty()) return false;
        auto under = [&host](const QString &domain) { return host == domain || host.endsWith('.' + domain); };
        if (under(ownHost)) return true;
        if (QHostAddress(ownHost).isNull()) {
            const QStringList labels = ownHost.split('.');
            if (labels.size() > 2) return under(labels.mid(labels.size() - 2).join('.'));
        }
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace kx
