/*
 * Turns an activity message into what its list row shows: whose avatar, which text and which time.
 * Plain functions pick ids out of the raw map by kind, fill the template's placeholders, format
 * the time, and measure and paint the row. NotificationTexts joins them to the object service: the
 * first request for a row's text starts the loads and answers with the Body, and rowChanged later
 * tells the list to ask again. Painting calls the measuring function itself, so a row's height and
 * its drawing agree as long as both get the same text, time and base font.
 */
#include "views/widgets/message/notification_row.h"

#include "models/message_model.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "helpers/data_helper.h"
#include "helpers/string_helper.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/paint/avatar_painter.h"
#include "views/paint/painters.h"
#include "views/widgets/message/message_kinds.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>

namespace kx {
namespace {

namespace K = ContentKinds;

// The eight object-event kinds.
constexpr QLatin1String kObjectEvents[] = {
    QLatin1String("770e7691-ed24-4e69-b404-7becf2d9a63f"), // viewed
    QLatin1String("20d91d2c-f139-4a6b-8491-d78366325ea6"), // tagged
    QLatin1String("a6436289-b438-4a31-8942-097d4ab7f196"), // commented
    QLatin1String("bbd7228c-0dc9-4e87-b624-c0132d93a5e6"), // liked
    QLatin1String("4d2c743d-2ea7-4452-8ba7-4ad229156999"), // disliked
    QLatin1String("029ced97-11f9-4bfd-958f-b8dc9d5d2257"), // muted
    QLatin1String("1fbe5579-60c0-4b4f-8c59-cea3b4b07028"), // category
    QLatin1String("db83f50c-5df7-46cb-8f4a-18dae518292c"), // pinned
};
constexpr QLatin1String kBlocked("1ecd8cdc-5a8c-43a9-a1df-aa611437d528");
// The two owner kinds read the same actor key, "ObjectOwnerID" inside "AclItem"; the request kind
// reads "AccessorID" there instead. All three share the target key.
constexpr QLatin1String kAccessOwnerA("06cbfa66-c7f6-4a61-bd8f-1114cb2fa220");
constexpr QLatin1String kAccessRequest("82e28801-8983-47c0-b42e-40aa1b0ae703");
constexpr QLatin1String kAccessOwnerB("004bdc41-9bff-4312-8801-da48ab1b13d6");

// A template names at most this many objects, each id at most this long.
constexpr int kMaxPlaceholders = 20;
constexpr int kMaxIdLength = 100;

// Expects `kind` already lower-cased: the table holds lower-case ids and the comparison is
// case-sensitive.
bool isObjectEvent(const QString &kind)
{
    return std::any_of(std::begin(kObjectEvents), std::end(kObjectEvents), [&](QLatin1String k) { return kind == k; });
}

// The text of `key` (inside `outer` when given); "" when missing or not text.
QString textAt(const Json &raw, const char *outer, const char *key)
{
    const Json *map = &raw;
    if (outer) {
        map = json::find(raw, outer);
        // An outer value that is not an object has no keys to look in, so it counts as missing.
        if (!map || !map->is_object()) return {};
    }
    const Json *value = json::find(*map, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

QFont rowPixelFont(const QFont &base, int pixels)
{
    QFont f = base;
    f.setPixelSize(pixels);
    return f;
}

QFont textFont(const QFont &base) { return rowPixelFont(base, 14); }

// At most kMaxLines lines of `text`, the last cut with an ellipsis.
QStringList lines(const QString &text, const QFont &font, int width)
{
    return paint::wrapLines(text, font, width, NotificationRow::kMaxLines);
}

} // namespace

namespace NotificationRow {

// A kind listed in kNotifyKinds that has no branch in actorId or targetId still counts as a
// notification and gets their defaults.
bool isNotification(const MessageModel &m)
{
    const QString kind = m.bodyTypeID.toLower();
    return std::any_of(std::begin(K::kNotifyKinds), std::end(K::kNotifyKinds),
                       [&](QLatin1String k) { return kind == k; });
}

// The order of the tests matters. An "ActorID" that is found wins for any kind, even when it is
// not text, and then the result is empty rather than the kind's own key. Submitter forms come
// next, then the kinds; a kind without a branch gives the sender, or `myId` when there is no
// sender.
QString actorId(const MessageModel &m, const QString &myId)
{
    if (json::find(m.raw, "ActorID")) return textAt(m.raw, nullptr, "ActorID");
    if (m.isSubmitterFormMessage()) return textAt(m.raw, nullptr, "SubmitUserID");
    const QString kind = m.bodyTypeID.toLower();
    if (isObjectEvent(kind)) return textAt(m.raw, nullptr, "UserID");
    if (kind == kBlocked) return textAt(m.raw, nullptr, "BlockedByUserID");
    if (kind == kAccessOwnerA || kind == kAccessOwnerB) return textAt(m.raw, "AclItem", "ObjectOwnerID");
    if (kind == kAccessRequest) return textAt(m.raw, "AclItem", "AccessorID");
    return m.senderID.isEmpty() ? myId : m.senderID;
}

// A kind with its own key does not fall back: a kBlocked message without "BlockedUserID" gives ""
// even if it carries an "ObjectID".
QString targetId(const MessageModel &m)
{
    const QString fallback = textAt(m.raw, nullptr, "ObjectID");
    const QString kind = m.bodyTypeID.toLower();
    if (isObjectEvent(kind)) return fallback;
    if (kind == kBlocked) return textAt(m.raw, nullptr, "BlockedUserID");
    if (kind == kAccessOwnerA || kind == kAccessOwnerB || kind == kAccessRequest)
        return textAt(m.raw, "AclItem", "ObjectID");
    if (kind == K::TypeObjects) return textAt(m.raw, "ObjectInfo", "ObjectID");
    return fallback;
}

QString ownerId(const MessageModel &m) { return textAt(m.raw, nullptr, "ObjectOwnerID"); }

// Scans left to right, with `from` just past the last closing brace. "{a} {} {b}" gives a and b:
// empty and over-long spans are skipped and do not count towards the limit. Repeated ids are kept,
// and a "{" with no "}" after it ends the scan.
QStringList placeholders(const QString &templateText)
{
    QStringList out;
    qsizetype from = 0;
    while (out.size() < kMaxPlaceholders) {
        const qsizetype open = templateText.indexOf(QLatin1Char('{'), from);
        if (open < 0) break;
        const qsizetype close = templateText.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0) break;
        const QString id = templateText.mid(open + 1, close - open - 1);
        if (!id.isEmpty() && id.size() <= kMaxIdLength) out << id;
        from = close + 1;
    }
    return out;
}

// The ids come from the untouched template while the replacements go into a copy. One replace call
// swaps all occurrences of an id, so repeats need no extra care. If `nameOf` gives Plan for a1,
// "Liked {a1}" becomes "Liked "Plan"".
QString resolve(const QString &templateText, const std::function<std::optional<QString>(const QString &)> &nameOf)
{
    QString text = templateText;
    for (const QString &id : placeholders(templateText)) {
        const std::optional<QString> name = nameOf(id);
        if (!name) continue;
        text.replace(QLatin1Char('{') + id + QLatin1Char('}'), QLatin1Char('"') + *name + QLatin1Char('"'));
    }
    return text;
}

// Equality with the template means no placeholder was filled, and the reader would see bare ids,
// so the Body is used. A template without placeholders also equals its resolved text and gives the
// Body too.
QString shownText(const MessageModel &m, const QString &resolved)
{
    const QString templateText = textAt(m.raw, nullptr, "TemplateText");
    if (templateText.isEmpty() || resolved == templateText) return m.body;
    return resolved;
}

// `unixTime` is in milliseconds. Days are counted between local calendar dates, not in spans of 24
// hours: 23:50 read at 00:10 is already "Yesterday". With today the 10th, the 7th gives d = -3 and
// "3 days ago", while the 3rd gives -7 and takes the dated form, as does a date after today.
QString timeText(qint64 unixTime)
{
    if (unixTime == 0) return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(unixTime, Qt::LocalTime);
    const QDate today = Clock::now().toLocalTime().date();
    const qint64 d = today.daysTo(at.date());
    const QLocale english = QLocale::c();
    QString day;
    if (d == 0)
        day = QStringLiteral("Today");
    else if (d == -1)
        day = QStringLiteral("Yesterday");
    else if (d <= -2 && d >= -6)
        day = QStringLiteral("%1 days ago").arg(-d);
    else
        day = english.toString(at.date(), at.date().year() == today.year() ? QStringLiteral("MMM dd")
                                                                           : QStringLiteral("MMM dd, yyyy"));
    return day + QStringLiteral(" \n ") + english.toString(at, QStringLiteral("hh:mm AP"));
}

Geometry layout(const QRect &rect, const QString &text, const QString &time, const QFont &base)
{
    Geometry g;
    const QFontMetrics timeMetrics(rowPixelFont(base, kTimeFontPixels));
    int timeWidth = 0;
    // The time text holds two lines, and the wider one sets the width of the time column.
    for (const QString &line : time.split(QLatin1Char('\n')))
        timeWidth = std::max(timeWidth, timeMetrics.horizontalAdvance(line));
    const int timeHeight = time.isEmpty() ? 0 : 2 * timeMetrics.lineSpacing();
    const int side = 2 * kAvatarRadius;
    const int textLeft = rect.left() + kPad + side + kGap;
    // QRect::right() is left + width - 1. In a box 400 wide starting at 0 with a 70 pixel time,
    // the text runs from 8 + 48 + 4 = 60 to 399 - 8 - 74 = 317, so it wraps at 257. Without a time
    // the gap is given to the text as well.
    const int textRight = rect.right() - kPad - (timeWidth > 0 ? timeWidth + kGap : 0);
    const QFont font = textFont(base);
    const int textHeight = int(lines(text, font, textRight - textLeft).size()) * QFontMetrics(font).lineSpacing();
    // The tallest part sets the height and the others are centred on it. With 20 pixels of text
    // and 36 of time the 48 pixel avatar wins: the row is 48 + 16 = 64 high and the text starts
    // (48 - 20) / 2 = 14 below the padding.
    const int content = std::max({side, textHeight, timeHeight});
    g.height = content + 2 * kPad;
    const int top = rect.top() + kPad;
    g.avatar = QRect(rect.left() + kPad, top + (content - side) / 2, side, side);
    g.text = QRect(textLeft, top + (content - textHeight) / 2, std::max(0, textRight - textLeft), textHeight);
    // The + 1 makes up for the inclusive right edge: 399 - 8 - 70 + 1 = 322, and 70 pixels from
    // there end at 391, exactly kPad before 399.
    g.time = QRect(rect.right() - kPad - timeWidth + 1, top + (content - timeHeight) / 2, timeWidth, timeHeight);
    return g;
}

void paint(QPainter &p, const QRect &rect, const QString &text, const QString &time,
           const std::shared_ptr<ObjectModel> &actor, const QFont &base)
{
    const Geometry g = layout(rect, text, time, base);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A flat card, square corners, no margin, in the theme's surface colour.
    const ThemeData &theme = AppTheme::current();
    // The card takes its height from the layout; the height of `rect` is not used.
    p.fillRect(QRect(rect.left(), rect.top(), rect.width(), g.height), theme.dark ? theme.dialogBackground : Qt::white);
    paint::personFace(p, g.avatar, actor ? *actor : *ObjectModel::empty());
    // Outside text: plain.
    const QFont font = textFont(base);
    p.setFont(font);
    p.setPen(theme.dark ? Qt::white : Qt::black);
    const int step = QFontMetrics(font).lineSpacing();
    // Wrapped again with the font and width the layout used, so the lines fill the height reserved
    // in g.text. Another font or width here would make them spill out of it.
    const QStringList shown = lines(text, font, g.text.width());
    for (int i = 0; i < shown.size(); ++i)
        p.drawText(QRect(g.text.left(), g.text.top() + i * step, g.text.width(), step),
                   Qt::AlignLeft | Qt::AlignVCenter, shown[i]);
    p.setFont(rowPixelFont(base, kTimeFontPixels));
    p.setPen(theme.dark ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x75, 0x75, 0x75));
    p.drawText(g.time, Qt::AlignCenter, time);
    p.restore();
}

} // namespace NotificationRow

NotificationTexts::NotificationTexts(QObject *parent)
    : QObject(parent)
{}

// Looks for a resolved text first and starts the loads on the first miss. A message with an empty
// template gets no entry in m_texts and goes on showing the Body.
QString NotificationTexts::shownText(const MessageModel &m, const QString &identity)
{
    const auto known = m_texts.constFind(identity);
    if (known != m_texts.cend()) return NotificationRow::shownText(m, *known);
    if (!m_started.contains(identity)) {
        // Marked before the loads start, because the row can ask again while they are pending and
        // would otherwise start them a second time.
        m_started.insert(identity);
        const QString myId = Data::user() ? Data::user()->objectID : QString();
        QStringList ids;
        // Owner, target and actor can be the same object, so empty and repeated ids are dropped
        // before loading.
        for (const QString &id :
             {NotificationRow::ownerId(m), NotificationRow::targetId(m), NotificationRow::actorId(m, myId)})
            if (!id.isEmpty() && !ids.contains(id)) ids << id;
        spawn(this, load(ids), [this, identity] { Q_EMIT rowChanged(identity); });
        const QString templateText = textAt(m.raw, nullptr, "TemplateText");
        if (!templateText.isEmpty())
            spawn(this, resolveTemplate(templateText), [this, identity](const QString &resolved) {
                // Stored before the signal, so a slot that asks for the text at once already finds
                // it.
                m_texts.insert(identity, resolved);
                Q_EMIT rowChanged(identity);
            });
    }
    return m.body;
}

// Starts no load. The notification account stands in for a message without an actor id, not for an
// actor that has yet to be loaded.
std::shared_ptr<ObjectModel> NotificationTexts::actor(const MessageModel &m) const
{
    const QString myId = Data::user() ? Data::user()->objectID : QString();
    const QString id = NotificationRow::actorId(m, myId);
    return Registry::instance().objects().get(id.isEmpty() ? Config::notificationReceiverId : id);
}

// The text is taken by value so that the coroutine owns it: a reference could outlive the caller's
// string once a co_await suspends.
QCoro::Task<QString> NotificationTexts::resolveTemplate(QString templateText)
{
    QHash<QString, QString> names;
    for (const QString &id : NotificationRow::placeholders(templateText)) {
        if (names.contains(id)) continue;
        const ObjectModelPtr object = co_await Registry::instance().objects().getLazyObject(id);
        if (object) names.insert(id, DataHelper::getDisplayName(object->objectID, object->objectTypeID, object->name));
    }
    co_return NotificationRow::resolve(templateText, [&](const QString &id) -> std::optional<QString> {
        // An id whose object could not be had has no entry, and the nullopt leaves its "{id}" in
        // the text.
        const auto it = names.constFind(id);
        return it == names.cend() ? std::nullopt : std::optional<QString>(*it);
    });
}

// Loads one object after another and drops the results; the row fetches its actor again through
// actor() when rowChanged has it redrawn.
QCoro::Task<> NotificationTexts::load(QStringList ids)
{
    for (const QString &id : ids) co_await Registry::instance().objects().getLazyObject(id);
}

} // namespace kx
