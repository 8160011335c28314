/*
 * Makes, keeps and paints notification rows without a widget for each. cells() plans a row once,
 * takes the objects already cached and spawns loads for the rest. An answer finds its row again by
 * identity, fills it in and emits rowChanged. paint() draws from a row's Cells and keeps the
 * shaped texts there, so a repaint with nothing changed skips eliding and shaping. A generation
 * counter, raised by clear(), tells answers for present rows from late ones.
 */
#include "views/widgets/message/notification_cells.h"

#include "config/app_theme.h"
#include "helpers/data_helper.h"
#include "models/data.h"
#include "platform/icon_font.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/paint/avatar_painter.h"

#include <QFontMetrics>
#include <QPainter>

namespace kx {

namespace {

QFont notificationCellFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(14);
    return f;
}

} // namespace

NotificationCells::NotificationCells(QObject *parent)
    : QObject(parent)
{}

// The reference points into m_rows, so don't hold it across another cells() or clear() call. A
// kept row is returned as first planned, even if the message has changed since under the same
// identity.
const NotificationCells::Cells &NotificationCells::cells(const MessageModel &message, const QString &identity)
{
    if (const auto kept = m_rows.constFind(identity); kept != m_rows.cend()) return *kept;
    // Checked before the insert, so the store stays within its limit: the 513th row finds 512
    // kept, empties the store and becomes its first.
    if (m_rows.size() >= kKeptNotificationRows) clear();
    const QString myId = Data::user() ? Data::user()->objectID : QString();
    Cells made;
    made.plan = NotificationMessage::plan(message, myId);
    const QString actorId = made.plan.actorId;
    const QString objectId = made.plan.objectId;
    ObjectService &objects = Registry::instance().objects();
    // Cached objects are taken at once: the row paints whole the first time,
    // with no load and no second paint.
    if (!actorId.isEmpty() && actorId != myId) made.actor = objects.get(actorId);
    if (!objectId.isEmpty()) made.object = objects.get(objectId);
    // The user's own actor needs no object, since its text is "You".
    const bool loadActor = !actorId.isEmpty() && actorId != myId && !made.actor;
    const bool loadObject = !objectId.isEmpty() && !made.object;
    made.pending = int(loadActor) + int(loadObject);
    // The row goes in before the loads start, because an answer looks it up by identity.
    const auto kept = m_rows.insert(identity, std::move(made));
    if (!loadActor && !loadObject) return *kept;

    // Captured by value at the start of the loads. After clear() the same identity may have been
    // made again, and the number alone tells an old answer from one meant for the new row.
    const quint64 generation = m_generation;
    const auto arrived = [this, identity, generation](bool actor, const ObjectModelPtr &object) {
        // Let go meanwhile: dropped.
        const auto row = generation == m_generation ? m_rows.find(identity) : m_rows.end();
        if (row == m_rows.end()) {
            ++m_dropped;
            return;
        }
        // Counted down before the null test, so a load that found nothing also ends and pending()
        // can reach 0.
        --row->pending;
        if (!object) return;
        (actor ? row->actor : row->object) = object;
        Q_EMIT rowChanged(identity);
    };
    if (loadActor)
        spawn(this, objects.getLazyObject(actorId), [arrived](const ObjectModelPtr &object) { arrived(true, object); });
    if (loadObject)
        spawn(this, objects.getLazyObject(objectId),
              [arrived](const ObjectModelPtr &object) { arrived(false, object); });
    return m_rows[identity];
}

void NotificationCells::clear()
{
    // Running loads are not cancelled. The raised number is what makes their answers miss.
    ++m_generation;
    m_rows.clear();
}

// Loads of rows let go no longer count: right after clear() this is 0, though some may still run.
int NotificationCells::pending() const
{
    int n = 0;
    for (const Cells &c : m_rows) n += c.pending;
    return n;
}

NotificationCells::Geometry NotificationCells::layout(const QRect &rect)
{
    Geometry g;
    g.height = kRowHeight;
    constexpr int pad = 8;
    // A width of 319 leaves 303, so the parts get 60, 60 and 183: the object takes what the
    // division leaves over. Under 16 pixels all three are 0 wide.
    const int inner = std::max(0, rect.width() - 2 * pad);
    // 1 : 1 : 3
    const int fifth = inner / 5;
    const int top = rect.top();
    g.actor = QRect(rect.left() + pad, top, fifth, kRowHeight);
    // QRect::right() is the last pixel inside, so one more makes the parts touch without overlap.
    g.icon = QRect(g.actor.right() + 1, top, fifth, kRowHeight);
    g.object = QRect(g.icon.right() + 1, top, inner - 2 * fifth, kRowHeight);
    return g;
}

namespace {

QStaticText shapedLine(const QString &text, const QFont &font)
{
    QStaticText line(text);
    // Without this a name with markup in it could be laid out as rich text.
    line.setTextFormat(Qt::PlainText);
    line.setPerformanceHint(QStaticText::AggressiveCaching);
    line.prepare(QTransform(), font);
    return line;
}

// Where drawText would put a line centred in `box`, for its shaped form.
QPointF centredIn(const QRect &box, const QStaticText &line)
{
    return QPointF(box.left(), box.top() + (box.height() - line.size().height()) / 2.0);
}

// The object's name beside its face (the whole cell without one).
QRect nameBox(const NotificationCells::Geometry &g, bool face)
{
    return face ? g.object.adjusted(NotificationMessage::kIconSize + 8, 0, 0, 0) : g.object;
}

QString shownName(const ObjectModel &object)
{
    return DataHelper::getDisplayName(object.objectID, object.objectTypeID, object.name);
}

} // namespace

void NotificationCells::shape(const QRect &rect, const Cells &cells, const QString &actorText, const QFont &base)
{
    const QFont font = notificationCellFont(base);
    const QString name = cells.object ? shownName(*cells.object) : QStringLiteral("Unknown");
    Cells::Shaped &s = cells.shaped;
    // A loaded actor changes actorText and a loaded object changes the name, so comparing these
    // with the width and the font is enough; nothing has to reset the cache.
    if (s.width == rect.width() && s.actorText == actorText && s.name == name && s.font == font) return;
    const Geometry g = layout(rect);
    const QFontMetrics fm(font);
    s.width = rect.width();
    s.font = font;
    s.actorText = actorText;
    s.name = name;
    s.actor = shapedLine(fm.elidedText(actorText, Qt::ElideRight, g.actor.width()), font);
    s.shown = shapedLine(cells.object ? fm.elidedText(name, Qt::ElideRight, nameBox(g, true).width()) : name, font);
}

void NotificationCells::paint(QPainter &p, const QRect &rect, const Cells &cells, const QString &actorText,
                              const QFont &base)
{
    const Geometry g = layout(rect);
    const ThemeData &theme = AppTheme::current();
    const QColor text = theme.dark ? Qt::white : Qt::black;
    // Must run before the texts are drawn: it brings cells.shaped up to this width and font.
    shape(rect, cells, actorText, base);
    const Cells::Shaped &s = cells.shaped;
    p.save();
    p.fillRect(QRect(rect.left(), rect.top(), rect.width(), g.height), theme.dark ? theme.dialogBackground : Qt::white);
    p.setFont(s.font);
    p.setPen(text);
    p.drawStaticText(centredIn(g.actor, s.actor), s.actor);

    const int side = NotificationMessage::kIconSize;
    const QRect glyph(g.icon.center().x() - side / 2, g.icon.center().y() - side / 2, side, side);
    p.drawPixmap(glyph, IconFont::icon(cells.plan.icon, text, side).pixmap(side, side));

    if (!cells.object) {
        p.drawStaticText(centredIn(nameBox(g, false), s.shown), s.shown);
    } else {
        const QRect avatar(g.object.left(), g.object.center().y() - side / 2, side, side);
        p.setRenderHint(QPainter::Antialiasing);
        paint::personFace(p, avatar, *cells.object);
        // Set again so that the name does not depend on the pen and font personFace() leaves
        // behind.
        p.setPen(text);
        p.setFont(s.font);
        p.drawStaticText(centredIn(nameBox(g, true), s.shown), s.shown);
    }
    p.restore();
}

} // namespace kx
