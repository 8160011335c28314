/*
 * Gives screens background logging, tab icons and labels, a width-limited form holder, clipboard
 * sharing and address checks. With logging on, a line goes to the logger while the app is in the
 * foreground; otherwise its masked form joins a stored list that can be read back and emptied. The
 * tab label builder consults the icon table to pick a glyph size, and sharing uses the address
 * check to decide whether to add a link.
 */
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

const QString Utils::kBgLogsKey = QStringLiteral("kxeLogs");

QCoro::Task<> Utils::bgLogDebug(QString text)
{
    const QString masked = maskText(text);
    // This comes before the enabled check, so a local environment prints the line even with
    // logging off.
    if (Config::environment == Environment::LOCAL) Logger::console(masked);
    if (!Logger::enabled() || text.isEmpty()) co_return;
    if (Data::appInForeground()) {
        logDebug(text);
        co_return;
    }
    // The list is read, extended and written back with no co_await between, so another coroutine
    // on the same thread cannot slip in and have its line overwritten.
    QStringList lines = Preferences::stringList(kBgLogsKey);
    lines << masked;
    // A client that stays in the background for days must not grow this without bound.
    if (lines.size() > kMaxBgLogs) lines = lines.mid(lines.size() - kMaxBgLogs);
    // Past the limit the oldest lines go first: of 10001, the one at index 0 is dropped.
    Preferences::setValue(kBgLogsKey, lines);
}

QCoro::Task<std::optional<QStringList>> Utils::getBgLogDebug()
{
    if (!Preferences::contains(kBgLogsKey)) co_return std::nullopt;
    co_return Preferences::stringList(kBgLogsKey);
}

QCoro::Task<> Utils::clearBgLogDebug()
{
    // Writes an empty list instead of removing the key, whose absence getBgLogDebug() reports as
    // nullopt.
    Preferences::setValue(kBgLogsKey, QStringList{});
    co_return;
}

void Utils::reset() { Logger::reset(); }

// --- helpers ---

std::optional<IconData> Utils::getTabIcon(const QString &name)
{
    // Outlined Material icons unless marked otherwise.
    constexpr auto outlined = [](char32_t cp) { return IconData{cp, IconFamily::MaterialOutlined}; };
    constexpr auto mdi = [](char32_t cp) { return IconData{cp, IconFamily::Mdi}; };
    // Built once, on first use, and only read afterwards. Keys must be lower case, because the
    // lookup lowers the name.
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
    // Only "all" gives no icon, since unknown names fall back to the list icon; that is why fixed
    // names can be dereferenced without a check in widgetTabIconWithText().
    if (key == QLatin1String("all")) return std::nullopt;
    return table.value(key, outlined(0xe896)); // list
}

// The box is returned without a parent, so the caller must place or delete it; its labels become
// its children through the layout.
QWidget *Utils::widgetTabIconWithText(const QString &name, const std::optional<IconData> &icon, bool selected)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);

    auto *label = new QLabel(name);
    label->setObjectName(QStringLiteral("tabLabel"));
    // Keeps QLabel from reading a name that contains tags as rich text.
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
        // Size follows the icon, not the name, so "messages", which shares the chat icon, is also
        // drawn at 20.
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
        // Parenting makes the box own the child, which keeps m_child valid as long as nobody
        // deletes or reparents the child separately.
        child->setParent(this);
    }
    // There is no layout to report sizes, so the box passes on its child's, with the preferred
    // width capped.
    QSize sizeHint() const override { return m_child->sizeHint().boundedTo(QSize(kMax, QWIDGETSIZE_MAX)); }
    QSize minimumSizeHint() const override { return m_child->minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // At 1000 pixels the child gets 800 starting at x = 100; at 600 it fills the whole width
        // from 0.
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
    // Checked before the mime data is allocated, so nothing needs freeing on this path.
    if (!clipboard) co_return;
    auto *data = new QMimeData;
    data->setText(text);
    if (isWebAddress(text)) {
        // Supplies the scheme that isWebAddress() lets the text omit, while the plain text stays
        // as given.
        QUrl url = QUrl::fromUserInput(text);
        if (url.isValid()) data->setUrls({url});
    }
    // The clipboard takes ownership of the data, so it must not be deleted here.
    clipboard->setMimeData(data);
    co_return;
}

bool Utils::isKavendrixWeb(const QString &url)
{
    try {
        const QString ownHost = QUrl(Config::serverRootUrl).host().toLower();
        // With an empty domain the suffix test below would shrink to a lone dot.
        if (ownHost.isEmpty()) return false;
        const QUrl target(url.trimmed(), QUrl::StrictMode);
        // Only the service's own pages over TLS; the host is compared, not the whole text.
        if (!target.isValid() || target.scheme().toLower() != QLatin1String("https")) return false;
        const QString host = target.host().toLower();
        if (host.isEmpty()) return false;
        // The dot before the domain matters: "a.site.example" is under "site.example",
        // "mysite.example" is not.
        auto under = [&host](const QString &domain) { return host == domain || host.endsWith('.' + domain); };
        if (under(ownHost)) return true;
        if (QHostAddress(ownHost).isNull()) {
            const QStringList labels = ownHost.split('.');
            // With "app.site.example" as own host, "site.example" and the hosts under it match
            // too; a host of two labels was already compared whole.
            if (labels.size() > 2) return under(labels.mid(labels.size() - 2).join('.'));
        }
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace kx
