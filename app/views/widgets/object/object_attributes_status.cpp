/*
 * Turns an object's state into one line of reaction counters and status icons, draws it and
 * answers taps on it. countersFor and iconsFor choose what is shown, and layout turns the two
 * lists into boxes with matching indexes. Painting and mouse handling both go through that layout,
 * so a tap is tested against the boxes that were drawn. The widget keeps the lists from its last
 * setObject, so a later change inside the object appears once setObject runs again. A tap on a
 * counter opens the reactions route, and one on the icons opens a sheet of the given actions.
 */
#include "views/widgets/object/object_attributes_status.h"

#include "helpers/routes.h"
#include "models/cache_lookup.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "platform/navigator.h"
#include "spawn.h"
#include "views/paint/painters.h"
#include "views/widgets/others/category_item.h"
#include "views/widgets/slidable/slide_me.h"
#include "registry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantMap>

namespace kx {
namespace {

constexpr int kCounterFont = 11;
constexpr int kStatusGap = 4;

// A function-local static: the table is built at the first call and shared by the later ones.
const ActionTypeHelper &actionTable()
{
    static const ActionTypeHelper table;
    return table;
}

// 3 before the icon, 4 per digit after it, so the number overhanging the
// icon's corner does not reach the next counter.
qreal counterWidth(const StatusCounter &c, int iconSize) { return 3 + iconSize + 4 * QString::number(c.count).size(); }

// The 2 pixels of a spaced icon count as part of its width, and layout adds the same 2 as an
// offset. Change both together, or the last icon no longer ends at the line's right edge.
qreal iconWidth(const StatusIcon &i) { return i.size + (i.spaced ? 2 : 0); }

} // namespace

namespace ObjectStatus {

// A count of zero adds no counter, so those after it move left. Views and comments carry no
// action, and a tap on them sends just the object's id.
std::vector<StatusCounter> countersFor(const ObjectModel &o)
{
    std::vector<StatusCounter> out;
    if (o.objectTypeID == ObjectTypes::Restricted || o.enableFeedback != 1) return out;
    using K = StatusCounter::Kind;
    if (o.viewCount > 0) out.push_back({K::Views, IconsOutlined::visibility, o.viewCount, std::nullopt});
    if (o.likeCount > 0) out.push_back({K::Likes, IconsOutlined::thumb_up, o.likeCount, ActionType::Like});
    if (o.dislikeCount > 0)
        out.push_back({K::Dislikes, IconsOutlined::thumb_down, o.dislikeCount, ActionType::Dislike});
    if (o.commentCount > 0) out.push_back({K::Comments, IconsOutlined::comment, o.commentCount, std::nullopt});
    return out;
}

std::vector<StatusIcon> iconsFor(const ObjectModel &o, int s)
{
    using K = StatusIcon::Kind;
    std::vector<StatusIcon> out;
    const bool restricted = o.objectTypeID == ObjectTypes::Restricted;
    // False while nobody is signed in, even for an object whose owner id is empty.
    const bool owner = Data::user() && o.objectOwnerID == Data::user()->objectID;
    if (o.viewTypeID.value_or(QString()) == QLatin1String(Routes::kTileViewType))
        out.push_back({K::TileView, actionTable().getIconData(ActionType::TileView), s, false, {}});
    // Both coordinates at zero stand for no place. Latitude 0 with longitude 30 still shows the
    // icon.
    if (o.latitude != 0 || o.longitude != 0)
        out.push_back({K::Place, actionTable().getIconData(ActionType::Location), s, false, {}});
    if (!o.categoryID.isEmpty())
        out.push_back({K::Category, actionTable().getIconData(ActionType::Category), s, false, {}});
    if (o.startTime > 0 || o.endTime > 0)
        out.push_back({K::TimeSpan, actionTable().getIconData(ActionType::AvailableTime), s, false, {}});
    // The tag has no glyph here; paint finds its shape and colour from the id.
    if (!o.tag.isEmpty()) out.push_back({K::Tag, {}, s, true, o.tag});
    if (o.enableFeedback != 1 && owner) out.push_back({K::FeedbackOff, IconsOutlined::speaker_notes_off, s, true, {}});
    if (o.visible != 1 && !restricted) {
        bool channelAdmin = false;
        if (o.isChatChannel()) {
            // A channel whose conversation is not cached leaves channelAdmin false, and the icon
            // then depends on the other two conditions.
            const auto c = CacheLookup::current().conversation(o.objectID);
            channelAdmin = c && c->isGroupOwnerAndAdmin();
        }
        if (owner || o.isAccessRoleEditable() || channelAdmin)
            out.push_back({K::Hidden, IconsOutlined::visibility_off, s, true, {}});
    }
    if (!o.isPublicSecurity() && (owner || o.isAccessRoleEditable()) && !restricted)
        out.push_back({K::Private, IconsOutlined::lock, s, true, {}});
    if (o.muted == 1) out.push_back({K::Muted, IconsOutlined::notifications_off, s, true, {}});
    // Drawn 4 larger than its neighbours: at size 16 it takes 20, reaching 2 above and 2 below
    // them. The box around the icons in layout has the same margin.
    if (o.bookmarkOrder > 0) out.push_back({K::Bookmarked, MdiIcons::star_outline, s + 4, false, {}});
    if (o.sortOrder > 0) out.push_back({K::Pinned, MdiIcons::pin_outline, s, false, {}});
    return out;
}

int lineHeight(int iconSize) { return iconSize + 8; }

// Counters run from the left edge, icons end at the right one. On a line starting at 0 with size
// 16, a count of 12 takes 3 + 16 + 8 = 27, so the next counter starts at 31.
Layout layout(const std::vector<StatusCounter> &counters, const std::vector<StatusIcon> &icons, const QRectF &line,
              int iconSize)
{
    Layout out;
    qreal x = line.left();
    // Half of the 8 that lineHeight adds to the icon size.
    const qreal top = line.top() + 4;
    for (const StatusCounter &c : counters) {
        const qreal w = counterWidth(c, iconSize);
        out.counters.push_back(QRectF(x, top, w, iconSize));
        x += w + kStatusGap;
    }
    qreal total = 0;
    for (const StatusIcon &i : icons) total += iconWidth(i);
    // The icon box stays null, and a null box contains no point, so a tap cannot open the sheet.
    if (icons.empty()) return out;
    // The total has to be known first, since the icons are placed from left to right but end at
    // the right edge. A plain and a spaced icon of 16 total 34; on a line ending at 200 their
    // boxes start at 166 and 184.
    qreal ix = line.right() - total;
    out.icons = QRectF(ix, top - 2, total, iconSize + 4);
    for (const StatusIcon &i : icons) {
        const qreal w = iconWidth(i);
        const qreal spacer = i.spaced ? 2 : 0;
        out.iconBoxes.push_back(QRectF(ix + spacer, top + (iconSize - i.size) / 2.0, i.size, i.size));
        ix += w;
    }
    return out;
}

void paint(QPainter &p, const QRectF &rect, const std::vector<StatusCounter> &counters,
           const std::vector<StatusIcon> &icons, int iconSize, const QColor &ink)
{
    const Layout l = layout(counters, icons, rect, iconSize);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont number;
    number.setPixelSize(kCounterFont);
    for (size_t i = 0; i < counters.size(); ++i) {
        const QRectF box = l.counters[i];
        // The same 3 pixels that counterWidth puts before the icon.
        const QRectF glyph(box.left() + 3, box.top(), iconSize, iconSize);
        p.setPen(ink);
        p.setFont(IconFont::font(counters[i].icon.family, iconSize));
        p.drawText(glyph, Qt::AlignCenter, IconFont::text(counters[i].icon));
        // The number over the icon's lower right corner.
        p.setFont(number);
        const QString text = QString::number(counters[i].count);
        const QFontMetricsF fm(number);
        // The number starts at the glyph's right edge and ends 0.4 of the icon size above its
        // bottom, 6.4 pixels at size 16.
        const qreal bottom = glyph.bottom() - 0.4 * iconSize;
        p.drawText(QRectF(glyph.left() + iconSize, bottom - fm.height(), fm.horizontalAdvance(text) + 1, fm.height()),
                   Qt::AlignCenter, text);
    }
    for (size_t i = 0; i < icons.size(); ++i) {
        const QRectF box = l.iconBoxes[i];
        if (icons[i].kind == StatusIcon::Kind::Tag) {
            const CategoryItem tag = CategoryItem::createFromID(icons[i].tag);
            paint::categoryShape(p, tag.iconType, box, tag.color);
            continue;
        }
        p.setPen(ink);
        p.setFont(IconFont::font(icons[i].icon.family, icons[i].size));
        p.drawText(box, Qt::AlignCenter, IconFont::text(icons[i].icon));
    }
    p.restore();
}

} // namespace ObjectStatus

ObjectAttributesStatus::ObjectAttributesStatus(ObjectModelPtr object, int iconSize, QWidget *parent)
    : QWidget(parent)
    , m_iconSize(iconSize)
{
    setObjectName(QStringLiteral("objectAttributesStatus"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Comes after m_iconSize is set, because iconsFor builds the icons at that size.
    setObject(std::move(object));
}

// Without an object both lists are empty and nothing is drawn. The height depends on the icon size
// alone, so a repaint is enough.
void ObjectAttributesStatus::setObject(ObjectModelPtr object)
{
    m_object = std::move(object);
    m_counters = m_object ? ObjectStatus::countersFor(*m_object) : std::vector<StatusCounter>{};
    m_icons = m_object ? ObjectStatus::iconsFor(*m_object, m_iconSize) : std::vector<StatusIcon>{};
    update();
}

ObjectStatus::Layout ObjectAttributesStatus::currentLayout() const
{
    return ObjectStatus::layout(m_counters, m_icons, QRectF(rect()), m_iconSize);
}

QSize ObjectAttributesStatus::sizeHint() const { return {200, ObjectStatus::lineHeight(m_iconSize)}; }

void ObjectAttributesStatus::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.45f);
    ObjectStatus::paint(p, QRectF(rect()), m_counters, m_icons, m_iconSize, ink);
}

void ObjectAttributesStatus::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_object) return QWidget::mouseReleaseEvent(event);
    const ObjectStatus::Layout l = currentLayout();
    const QPointF at = event->position();
    for (size_t i = 0; i < l.counters.size(); ++i) {
        if (!l.counters[i].contains(at)) continue;
        QVariantMap arguments{{QStringLiteral("ObjectID"), m_object->objectID}};
        if (m_counters[i].action) arguments.insert(QStringLiteral("Action"), actionTypeName(*m_counters[i].action));
        // The lambda captures nothing: its parameters are copied into the coroutine's frame, while
        // captures would die with the temporary lambda at the first suspension.
        if (Navigator *navigator = Registry::instance().navigatorOf(this))
            spawn(this, [](Navigator *n, QVariantMap args) -> QCoro::Task<> {
                co_await n->pushNamed(QString::fromLatin1(kReactionRoute), args);
            }(navigator, std::move(arguments)));
        return;
    }
    if (!m_actions.isEmpty() && l.icons.contains(at)) spawn(this, openSheet());
}

// Needs a non-null m_object, which the mouse handler has checked. The reference to it is used only
// before the wait; entries lives in the coroutine's frame and is still there afterwards.
QCoro::Task<> ObjectAttributesStatus::openSheet()
{
    const QPointer<ObjectAttributesStatus> self(this);
    std::vector<SlideAction> entries;
    const ObjectModel &o = *m_object;
    for (ActionType type : m_actions) {
        SlideAction a;
        a.icon = actionTable().getIconData(type);
        // Reactions shows the sum of the four counts: 3 likes, 1 dislike, 10 views and 2 comments
        // give 16.
        a.count = type == ActionType::Reactions ? int(o.likeCount + o.dislikeCount + o.viewCount + o.commentCount) : 0;
        a.tag = o.tag;
        a.color = Qt::white;
        a.actionType = type;
        entries.push_back(a);
    }
    const std::optional<int> chosen = co_await showActionsSheet(this, {}, entries);
    // The widget may be destroyed while the sheet is open, so nothing of it is touched before this
    // check.
    if (!self || !chosen) co_return;
    // The answer is an index into entries, not into m_actions, which setActionTypes may have
    // replaced during the wait.
    Q_EMIT self->actionPressed(*entries[size_t(*chosen)].actionType);
}

} // namespace kx
