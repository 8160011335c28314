/*
 * Turns a text or a JSON value into one masked line, keeps it in a bounded list in memory and
 * hands it, coloured, to a replaceable console sink. log() checks the switch and has the message
 * render itself through the masking functions; publish() stores the result and echoes it. Masking
 * is two functions that call each other: maskSecretsAt() walks parsed JSON and passes strings to
 * maskTextAt(), which parses a string that looks like JSON and goes back into the walk. Both share
 * one depth count, so JSON nested in strings comes to an end. Switch, records and sink form one
 * process-wide state without a lock.
 */
#include "platform/logger.h"

#include "platform/clock.h"
#include "platform/input_limits.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <cstdio>

namespace kx {

namespace LogLevels {
// textBeauty() repeats some of these numbers as literals to choose a colour, so a value changed
// here has to be changed there as well.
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

// One fixed text whatever the length of the secret, so the length does not show. It holds no
// equals sign, so the key=value pass in maskTextAt() finds no pair inside a mask that the JSON
// pass has just put in.
const QString Logger::kMask = QStringLiteral("**** **** ****");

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

// Built on first use, so a static initialiser in another source file can reach the switch or the
// sink whatever the order of initialisation.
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
    while (s.records.size() > size_t(Logger::kMaxRecords)) s.records.pop_front();
    // The console alone shows ERROR; the record keeps the level SEVERE. Message "x" at level 3
    // reaches the sink as "<<< ERROR >>> : x" inside the colour codes, at level 1 as "<<< INFO >>>
    // : x".
    const QString label = level.value == LogLevels::SEVERE.value ? QStringLiteral("ERROR") : level.name;
    if (s.sink)
        s.sink(Logger::textBeauty(QStringLiteral("<<< ") + label + QStringLiteral(" >>> : ") + message, level.value));
}

// "key": value pairs inside text that is not JSON as a whole. The value is
// only looked at, so a value that is itself a key is still seen as one.
const QRegularExpression &jsonPairPattern()
{
    // Group 1 is the key, group 2 the value together with its quotes. A null value does not match,
    // which agrees with the structural walk, where null is left as it is.
    static const QRegularExpression re(
        QStringLiteral(R"re("([^"\\]{1,80})"\s*:\s*(?=("(?:[^"\\]|\\.)*"|-?[0-9][0-9.eE+\-]*|true|false)))re"));
    return re;
}

// key=value pairs: address queries, form bodies, free text.
const QRegularExpression &queryPairPattern()
{
    // The lookbehind makes a key begin at its first character, and the value stops at the
    // characters that separate pairs: "a=1&pin=22;x" gives the values "1" and "22".
    static const QRegularExpression re(
        QStringLiteral(R"re((?<![A-Za-z0-9_.\-])([A-Za-z0-9_.\-]{1,80})=([^&#\s"',;]*))re"));
    return re;
}

QString replaceMatches(const QString &text, const QRegularExpression &re, int keyGroup, int valueGroup,
                       const QString &replacement)
{
    // With "user=a&token=abc" the first match is passed over because user is no secret key. The
    // second copies "user=a&token=", adds the mask and moves `last` past "abc".
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // A match that starts before `last` lies in a value already replaced; taking it would
        // bring back text that was just masked.
        if (m.capturedStart(0) < last || !Logger::isSecretKey(m.capturedView(keyGroup))) continue;
        out += QStringView(text).mid(last, m.capturedStart(valueGroup) - last);
        out += replacement;
        last = m.capturedEnd(valueGroup);
    }
    // A value follows its key and so ends past 0; `last` still being 0 means that nothing was
    // replaced.
    if (last == 0) return text;
    out += QStringView(text).mid(last);
    return out;
}

} // namespace

// --- LogMessage ---

QString LogMessage::render() const
{
    if (!m_isJson) return Logger::maskText(m_text);
    // A JSON string is logged as plain text, without the quotes and escapes that dump() would add.
    if (m_json.is_string()) return Logger::maskText(qs(m_json.get_ref<const std::string &>()));
    return json::dump(Logger::maskSecrets(m_json));
}

// --- logging ---

bool Logger::enabled() { return logState().enabled; }

void Logger::setEnabled(bool on) { logState().enabled = on; }

LogLevel Logger::levelOf(int level)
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

void Logger::log(const LogMessage &message, int level)
{
    // Checked before render(), so a message logged while logging is off costs no masking.
    if (!logState().enabled) return;
    try {
        publish(levelOf(level), message.render());
    } catch (...) {
        // Logging never fails its caller.
    }
}

QString Logger::textBeauty(const QString &line, int levelValue)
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
    // Text put in by arg(line) is not scanned again, so a message that holds "%1" comes out
    // unchanged. Values without a case above, such as 500 for FINE, keep code 34.
    return QStringLiteral("\x1b[%1m %2 \x1b[0m").arg(code).arg(line);
}

void Logger::setConsoleSink(std::function<void(const QString &)> sink)
{
    // An empty function stands for standard output, so the state has a callable sink after this
    // call.
    logState().sink = sink ? std::move(sink) : printToStdout;
}

const std::deque<LogRecord> &Logger::records() { return logState().records; }

void Logger::clearRecords() { logState().records.clear(); }

void Logger::console(const QString &line)
{
    if (logState().sink) logState().sink(line);
}

void Logger::reset()
{
    auto &s = logState();
    s.enabled = false;
    s.records.clear();
    s.sink = printToStdout;
}

// --- masking ---

bool Logger::isSecretKey(QStringView key)
{
    const QString k = key.toString().toLower();
    static const QStringList exact{
        QStringLiteral("authtoken"),   QStringLiteral("token"),        QStringLiteral("pin"),
        QStringLiteral("newpin"),      QStringLiteral("currentpin"),   QStringLiteral("pincode"),
        QStringLiteral("signintoken"), QStringLiteral("logintokenid"), QStringLiteral("tunneltokenid"),
        QStringLiteral("codevalue"),   QStringLiteral("sharecode")};
    // The substring tests alone would catch most of the list; "codevalue" and "sharecode" match
    // through the list only. They also catch harmless names: "mapping" holds "pin", so its value
    // is masked too.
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
    // At the depth limit JSON text is no longer parsed and falls to the pair rules. Parsed text
    // comes back through dump(), so its spacing may change even when it holds no secret.
    if (depth < limits::kJsonMaxDepth && (trimmed.startsWith('{') || trimmed.startsWith('['))) {
        try {
            const Json parsed = json::parse(trimmed);
            return json::dump(maskSecretsAt(parsed, depth + 1));
        } catch (const std::exception &) {
            // Not JSON as a whole: fall through to the pair rules.
        }
    }
    QString out = text;
    // Group 2 took in the value's quotes, so the replacement brings its own: "pin": 1234 becomes
    // "pin": "**** **** ****", a string where a number stood.
    if (out.contains('"')) out = replaceMatches(out, jsonPairPattern(), 1, 2, '"' + Logger::kMask + '"');
    if (out.contains('=')) out = replaceMatches(out, queryPairPattern(), 1, 2, Logger::kMask);
    return out;
}

// The walk goes no deeper than any JSON read from outside; whatever lies
// below that (only a document built in code can) is masked whole.
Json maskSecretsAt(const Json &value, int depth)
{
    if (value.is_object()) {
        if (depth >= limits::kJsonMaxDepth) return ss(Logger::kMask);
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
            // The key is tested before the descent, so an object or array under a secret key is
            // replaced whole. A null stays null and shows in the log that there was no value.
            if (!it.value().is_null() && (Logger::isSecretKey(qs(it.key())) || (scannedCode && it.key() == "Body")))
                entries.emplace_back(it.key(), ss(Logger::kMask));
            else
                entries.emplace_back(it.key(), maskSecretsAt(it.value(), depth + 1));
        }
        return out;
    }
    if (value.is_array()) {
        if (depth >= limits::kJsonMaxDepth) return ss(Logger::kMask);
        Json out = Json::array();
        for (const Json &e : value) out.push_back(maskSecretsAt(e, depth + 1));
        return out;
    }
    if (value.is_string()) {
        // Texts may carry JSON or an address of their own.
        const QString text = qs(value.get_ref<const std::string &>());
        // The depth is passed on unchanged: maskTextAt() adds the level itself when the text turns
        // out to be JSON.
        const QString masked = maskTextAt(text, depth);
        return masked == text ? value : Json(ss(masked));
    }
    return value;
}

} // namespace

Json Logger::maskSecrets(const Json &value) { return maskSecretsAt(value, 0); }

QString Logger::maskText(const QString &text) { return maskTextAt(text, 0); }

QString Logger::maskUrl(const QUrl &url)
{
    QUrl copy = url;
    if (copy.hasQuery()) {
        QUrlQuery query(copy);
        auto items = query.queryItems(QUrl::FullyDecoded);
        for (auto &item : items) {
            // A shorter mask than kMask, without blanks, as it stands inside an address.
            if (isSecretKey(item.first)) item.second = QStringLiteral("****");
        }
        query.setQueryItems(items);
        copy.setQuery(query);
    }
    // A fragment can carry key=value pairs of its own, which maskText() finds. toDisplayString()
    // then leaves out a password in the user part.
    if (copy.hasFragment()) copy.setFragment(maskText(copy.fragment()));
    return copy.toDisplayString();
}

} // namespace kx
