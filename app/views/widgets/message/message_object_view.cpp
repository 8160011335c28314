/*
 * Shows the objects of a message as tiles in three stages: the JSON becomes a payload, the payload
 * and the object cache become a plan, and the plan becomes widgets. The constructor reads, draws
 * the message's own copies and then asks for the uncached objects in one request, whose end draws
 * again. `setMessage` repeats the first two steps when the text differs. `m_plan` and the tiles
 * must be replaced together, because `showConversations` pairs them by index once the widget is
 * visible.
 */
#include "views/widgets/message/message_object_view.h"

#include "config/size_config.h"
#include "platform/json.h"
#include "platform/kx_exception.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/object/object_list_tile.h"

#include <QFrame>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

namespace kx {

namespace ObjectViewMessage {

namespace {

// Null means that the caller skips the entry. The id is checked before parsing, and only
// `KxException` is treated as a bad entry; another exception passes through.
ObjectModelPtr objectViewEntry(const Json &entry)
{
    if (!entry.is_object()) return nullptr;
    const Json *id = json::find(entry, "ObjectID");
    if (!id || !id->is_string() || id->get_ref<const std::string &>().empty()) return nullptr;
    try {
        return ObjectModel::fromJson(entry);
    } catch (const KxException &) {
        return nullptr; // a copy with a field of the wrong type is no object
    }
}

// The message's copy is the fallback for an empty lookup as well as for an object the cache lacks.
ObjectModelPtr objectViewCached(const Lookup &cached, const ObjectModelPtr &listed)
{
    ObjectModelPtr held = cached ? cached(listed->objectID) : nullptr;
    return held ? held : listed;
}

} // namespace

Payload read(const MessageModel &message)
{
    Payload p;
    if (!message.raw.is_object()) return p;
    const Json &raw = message.raw;
    // Pointers into `message.raw` avoid copying the JSON. They are used only within this call,
    // while the message is alive.
    std::vector<const Json *> entries;
    if (const Json *info = json::find(raw, "ObjectInfo")) {
        p.present = true;
        // The value counts as an entry whatever its type. With "ObjectInfo" set to 5 the payload
        // is present with one entry and no objects, which makes the plan show the body.
        entries.push_back(info);
    } else {
        const Json *list = json::find(raw, "Objects");
        // "FormValue" is looked up only when "Objects" is not found, so an "Objects" that is no
        // list leaves the payload absent.
        if (!list) list = json::find(raw, "FormValue");
        if (list && list->is_array()) {
            p.present = true;
            for (const Json &e : *list) entries.push_back(&e);
        }
    }
    p.entries = int(entries.size());
    for (const Json *e : entries)
        if (ObjectModelPtr o = objectViewEntry(*e)) p.objects.append(o);
    return p;
}

// For the listed ids A, B, A with B in the cache the result is just A. An empty `cached` makes
// every distinct id count as missing.
QStringList missingIds(const QList<ObjectModelPtr> &listed, const Lookup &cached)
{
    QStringList ids;
    QSet<QString> seen;
    for (const ObjectModelPtr &o : listed) {
        if (seen.contains(o->objectID)) continue;
        seen.insert(o->objectID);
        if (!cached || !cached(o->objectID)) ids << o->objectID;
    }
    return ids;
}

bool showContentConversation(const ObjectModel &object, const ObjectModel *parentObject, std::optional<bool> flag)
{
    // Tested first, so a flag of true shows the conversation even for a chat or for the pane's own
    // object.
    if (flag) return *flag;
    if (object.isChat()) return false;
    if (!parentObject) return true;
    return object.objectID != parentObject->objectID;
}

Plan plan(const Payload &payload, const ObjectModel *parentObject, std::optional<bool> flag, const Lookup &cached)
{
    Plan p;
    // An empty list is present with 0 entries and so gives neither body nor rows. Three entries of
    // which none parses give the body; if one parses, that row is shown and the others are
    // dropped.
    p.showBody = !payload.present || (payload.entries > 0 && payload.objects.isEmpty());
    for (const ObjectModelPtr &listed : payload.objects) {
        Row row;
        row.object = objectViewCached(cached, listed);
        // Judged on the copy that the row will show, so a cached object decides whether it is a
        // chat, not the one in the message.
        row.contentConversation = showContentConversation(*row.object, parentObject, flag);
        p.rows.push_back(std::move(row));
    }
    return p;
}

Plan plan(const MessageModel &message, const ObjectModel *parentObject, std::optional<bool> flag)
{
    return plan(read(message), parentObject, flag,
                [](const QString &id) { return Registry::instance().objects().get(id); });
}

} // namespace ObjectViewMessage

namespace {

bool objectViewInsideAnother(const QWidget *w)
{
    // Starts at the parent, so a view does not count as being inside itself.
    for (const QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (qobject_cast<const MessageObjectView *>(p)) return true;
    return false;
}

} // namespace

MessageObjectView::MessageObjectView(MessageModelPtr message, ObjectModelPtr parentObject,
                                     std::optional<bool> contentConversation, const QColor &textColor, QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_parentObject(std::move(parentObject))
    , m_flag(contentConversation)
    , m_textColor(textColor)
{
    setObjectName(QStringLiteral("kxObjectsMessage"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_messageText = m_message->toString();
    // The order matters: `redraw` and `syncServer` both work from the payload read here, and
    // drawing first lets the message's copies be seen while the load runs.
    readPayload();
    redraw();
    syncServer();
}

QList<ObjectListTile *> MessageObjectView::rows() const
{
    // Only direct children are taken, so tiles nested deeper, inside a row's own content, do not
    // upset the pairing with `m_plan.rows`.
    return m_content ? m_content->findChildren<ObjectListTile *>(QString(), Qt::FindDirectChildrenOnly)
                     : QList<ObjectListTile *>();
}

void MessageObjectView::setMessage(MessageModelPtr message)
{
    if (!message) return;
    const QString text = message->toString();
    // The new copy is kept even when its text is the same; only the reading and the rebuilding of
    // rows are skipped.
    m_message = std::move(message);
    if (text == m_messageText) return;
    m_messageText = text;
    readPayload();
    redraw();
}

void MessageObjectView::readPayload()
{
    ObjectViewMessage::Payload payload = ObjectViewMessage::read(*m_message);
    // A copy without a list keeps the objects read before.
    if (payload.present) m_payload = std::move(payload);
}

void MessageObjectView::syncServer()
{
    QStringList ids = ObjectViewMessage::missingIds(
        m_payload.objects, [](const QString &id) { return Registry::instance().objects().get(id); });
    if (ids.isEmpty()) return;
    // Counted before the coroutine starts, so that a load finishing at once cannot take the count
    // below zero.
    ++m_pending;
    spawn(this, load(std::move(ids)));
}

QCoro::Task<> MessageObjectView::load(QStringList ids)
{
    // `ids` is taken by value and so lives in the coroutine, but the widget may be gone when the
    // load ends; then neither the count nor the rows may be touched.
    QPointer<MessageObjectView> self(this);
    // A failed load leaves the rows on the message's copies.
    co_await Registry::instance().objects().getLazyObjects(std::move(ids));
    if (!self) co_return;
    --m_pending;
    redraw();
}

void MessageObjectView::redraw()
{
    m_plan = ObjectViewMessage::plan(m_payload, m_parentObject.get(), m_flag,
                                     [](const QString &id) { return Registry::instance().objects().get(id); });
    if (m_content) {
        // The old rows leave the layout and are hidden at once, but are deleted later so that an
        // event still running in one of them can finish. `rows()` looks under the new `m_content`
        // and no longer finds them.
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("kxObjectsMessageRows"));
    auto *rows = new QVBoxLayout(m_content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_column->addWidget(m_content);
    if (m_plan.showBody) {
        rows->addWidget(plainBodyLabel(m_message->body, m_textColor, m_content));
        return;
    }
    const bool several = m_plan.rows.size() > 1;
    if (several) rows->addSpacing(SizeConfig::gapTiny);
    for (size_t i = 0; i < m_plan.rows.size(); ++i) {
        const ObjectViewMessage::Row &row = m_plan.rows[i];
        // Dividers stand between rows only: three rows get two, and a single row gets none and no
        // outer spacing either.
        if (i > 0) {
            auto *divider = new QFrame(m_content);
            divider->setObjectName(QStringLiteral("kxObjectsMessageDivider"));
            divider->setFixedHeight(ObjectViewMessage::kDividerHeight);
            rows->addWidget(divider);
        }
        ObjectListTileOptions options;
        options.insets = QMargins(SizeConfig::gapTiny, SizeConfig::gapTiny, SizeConfig::gapTiny, SizeConfig::gapTiny);
        options.bordered = true;
        // No text colour given: the message sits on the theme's page, not on a light bubble.
        options.boxFollowsTheme = !m_textColor.isValid();
        options.avatarSize = ObjectViewMessage::kAvatarSize;
        options.showReactionInfo = false;
        // False for rows built before the widget is visible; `showEvent` turns those on. A redraw
        // of a visible view gets the right value here, with no further show event.
        options.showContentConversation = row.contentConversation && conversationsShown();
        rows->addWidget(new ObjectListTile(row.object, options, m_content));
    }
    if (several) rows->addSpacing(SizeConfig::gapTiny);
}

void MessageObjectView::showEvent(QShowEvent *event)
{
    // Qt marks a widget visible before it delivers this event, so `conversationsShown` can already
    // rely on `isVisible()`.
    QWidget::showEvent(event);
    showConversations();
}

// Content conversations wait until the renderer is placed: one inside
// another objects message shows none, so objects that hold each other in
// their content do not nest without end.
bool MessageObjectView::conversationsShown() const { return isVisible() && !objectViewInsideAnother(this); }

void MessageObjectView::showConversations()
{
    if (!conversationsShown()) return;
    const QList<ObjectListTile *> tiles = rows();
    // Both sizes bound the loop, as a plan that shows the body has no tiles. Conversations are
    // only switched on here, and a repeated show sets the same value again.
    for (qsizetype i = 0; i < tiles.size() && i < qsizetype(m_plan.rows.size()); ++i)
        if (m_plan.rows[size_t(i)].contentConversation) tiles[i]->setShowContentConversation(true);
}

} // namespace kx
