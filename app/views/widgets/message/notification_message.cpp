/*
 * Works out what a notification message says and shows it as a widget row. plan() reads the raw
 * JSON by its "TypeID" and settles the actor, the object, the owner, the icon and what a tap does,
 * loading nothing itself. MessageNotification puts that plan on screen at once, with "---" or
 * "You" for the actor and "Unknown" for the object. Two independent loads then fill in the name
 * and swap the placeholder for a tile. A click on the icon follows the plan's tap to the reactions
 * screen, the access screen or a tooltip.
 */
#include "views/widgets/message/notification_message.h"

#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "registry.h"
#include "services/message_server_handler.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/object/object_list_tile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>

namespace kx {

namespace NotificationMessage {

namespace {

// Glyphs the shared icon table does not carry.
constexpr IconData kNotifyIconBookmark{0xe866, IconFamily::Material};
constexpr IconData kNotifyIconBookmarkOff{0xe867, IconFamily::Material}; // bookmark_border
constexpr IconData kNotifyIconLabel{0xe892, IconFamily::Material};
constexpr IconData kNotifyIconBlock{0xe14b, IconFamily::Material};

// These ids must stay in lower case: plan() lowers the message's "TypeID" before comparing, so one
// written with capitals would not match.
constexpr QLatin1String kNotifyViewed{"770e7691-ed24-4e69-b404-7becf2d9a63f"};
constexpr QLatin1String kNotifyTagged{"20d91d2c-f139-4a6b-8491-d78366325ea6"};
constexpr QLatin1String kNotifyCommented{"a6436289-b438-4a31-8942-097d4ab7f196"};
constexpr QLatin1String kNotifyLiked{"bbd7228c-0dc9-4e87-b624-c0132d93a5e6"};
constexpr QLatin1String kNotifyDisliked{"4d2c743d-2ea7-4452-8ba7-4ad229156999"};
constexpr QLatin1String kNotifyMuted{"029ced97-11f9-4bfd-958f-b8dc9d5d2257"};
constexpr QLatin1String kNotifyPinned{"db83f50c-5df7-46cb-8f4a-18dae518292c"};
constexpr QLatin1String kNotifyCategory{"1fbe5579-60c0-4b4f-8c59-cea3b4b07028"};
constexpr QLatin1String kNotifyBlocked{"1ecd8cdc-5a8c-43a9-a1df-aa611437d528"};
constexpr QLatin1String kNotifyAccessOwnerA{"06cbfa66-c7f6-4a61-bd8f-1114cb2fa220"};
constexpr QLatin1String kNotifyAccessRequest{"82e28801-8983-47c0-b42e-40aa1b0ae703"};
constexpr QLatin1String kNotifyAccessOwnerB{"004bdc41-9bff-4312-8801-da48ab1b13d6"};

// A text value of `map[key]`; "" when missing or of another type.
QString notifyText(const Json &map, const char *key)
{
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    // The type is tested before get(), which throws on a number or a null.
    if (it == map.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// Only the boolean true counts.
bool notifyFlag(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// These kinds carry actor, object and owner under the same top-level keys, so plan() reads them in
// one branch. A kind added here also needs its icon in the chain there, or it ends as "info".
bool notifyIsObjectEvent(const QString &kind)
{
    return kind == kNotifyViewed || kind == kNotifyTagged || kind == kNotifyCommented || kind == kNotifyLiked
           || kind == kNotifyDisliked || kind == kNotifyMuted || kind == kNotifyPinned || kind == kNotifyCategory;
}

} // namespace

Plan plan(const MessageModel &m, const QString &myId)
{
    Plan p;
    static const Json kNotifyNoMap = Json::object();
    // From here on `raw` is an object, so contains() and find() work alike for a message without
    // usable JSON. The static empty map lets it stay a reference instead of a copy.
    const Json &raw = m.raw.is_object() ? m.raw : kNotifyNoMap;
    const QString kind = notifyText(raw, "TypeID").toLower();
    // contains() has to come first, since operator[] on a const Json has no defined result for a
    // missing key. An "AclItem" of another type counts as empty, and its fields then read as "".
    const Json acl = raw.contains("AclItem") && raw["AclItem"].is_object() ? raw["AclItem"] : Json::object();
    const bool accessKind = kind == kNotifyAccessOwnerA || kind == kNotifyAccessRequest || kind == kNotifyAccessOwnerB;

    if (notifyIsObjectEvent(kind)) {
        p.actorId = notifyText(raw, "UserID");
        p.objectId = notifyText(raw, "ObjectID");
        p.objectTypeId = notifyText(raw, "ObjectTypeID");
        p.ownerId = notifyText(raw, "ObjectOwnerID");
    } else if (kind == kNotifyBlocked) {
        // The blocker is both actor and owner, the blocked user is the object. When A blocks B,
        // A's row therefore opens the access list and B's shows a tooltip.
        p.actorId = notifyText(raw, "BlockedByUserID");
        p.objectId = notifyText(raw, "BlockedUserID");
        p.objectTypeId = notifyText(raw, "ObjectTypeID");
        p.ownerId = notifyText(raw, "BlockedByUserID");
    } else if (accessKind) {
        // For a request the one who asks is the actor; for the other two access kinds it is the
        // object's owner.
        p.actorId = notifyText(acl, kind == kNotifyAccessRequest ? "AccessorID" : "ObjectOwnerID");
        p.objectId = notifyText(acl, "ObjectID");
        p.objectTypeId = notifyText(acl, "ObjectTypeID");
        p.ownerId = notifyText(acl, "ObjectOwnerID");
    } else {
        // An unknown kind gets no object id, so nothing is loaded for it and the object part stays
        // "Unknown".
        p.actorId = m.senderID;
        const QString owner = notifyText(raw, "ObjectOwnerID");
        p.ownerId = owner.isEmpty() ? myId : owner;
    }
    // Runs after the branches and before the sender fallback, and the order matters: an "ActorID"
    // of "" replaces the actor chosen above and then ends as the sender.
    if (raw.contains("ActorID") && raw["ActorID"].is_string()) p.actorId = notifyText(raw, "ActorID");
    // A row always names someone: an unreadable actor is the sender.
    if (p.actorId.isEmpty()) p.actorId = m.senderID;

    // With no user signed in nothing is the user's own, even when the owner id is empty too.
    const bool mine = !myId.isEmpty() && p.ownerId == myId;
    // The tab has a use with Tap::Reactions alone, where onAction() passes it on: a like opens tab
    // 2, a dislike tab 3, a view or a comment tab 0.
    auto set = [&p](const char *name, IconData icon, Tap tap, int tab = 0) {
        p.iconName = QString::fromLatin1(name);
        p.icon = icon;
        p.tap = tap;
        p.tab = tab;
    };
    // Mute and pin each cover both directions with one id, and the flag picks the icon: "Mute"
    // true gives notifications_off, while false, missing or not a boolean gives notifications.
    if (kind == kNotifyViewed)
        set("visibility", Icons::visibility, Tap::Reactions, 0);
    else if (kind == kNotifyCommented)
        set("comment", Icons::comment, Tap::Reactions, 0);
    else if (kind == kNotifyLiked)
        set("thumb_up", Icons::thumb_up, Tap::Reactions, 2);
    else if (kind == kNotifyDisliked)
        set("thumb_down", Icons::thumb_down, Tap::Reactions, 3);
    else if (kind == kNotifyTagged)
        set("label", kNotifyIconLabel, Tap::Tooltip);
    else if (kind == kNotifyMuted)
        notifyFlag(raw, "Mute") ? set("notifications_off", Icons::notifications_off, Tap::Tooltip)
                                : set("notifications", Icons::notifications, Tap::Tooltip);
    else if (kind == kNotifyPinned)
        notifyFlag(raw, "Pin") ? set("bookmark", kNotifyIconBookmark, Tap::Tooltip)
                               : set("bookmark_off", kNotifyIconBookmarkOff, Tap::Tooltip);
    else if (kind == kNotifyCategory)
        set("category", Icons::category, Tap::Tooltip);
    else if (kind == kNotifyBlocked)
        set("block", kNotifyIconBlock, mine ? Tap::AccessList : Tap::Tooltip);
    else if (accessKind)
        set("security", Icons::security, mine ? Tap::AccessList : Tap::Tooltip);
    else
        set("info", Icons::info, Tap::Tooltip);
    return p;
}

QString actorText(const QString &actorId, const QString &myId, const ObjectModelPtr &actor,
                  const std::function<QString(const QString &)> &translate)
{
    // The test on myId keeps an empty actor id from reading as "You" when no user is signed in.
    if (!myId.isEmpty() && actorId == myId) {
        // An empty std::function throws when called, so it is tested first. A missing or empty
        // translation falls back to the English word.
        const QString you = translate ? translate(QStringLiteral("You")) : QString();
        return you.isEmpty() ? QStringLiteral("You") : you;
    }
    if (!actor) return QStringLiteral("---");
    return DataHelper::getDisplayName(actor->objectID, actor->objectTypeID, actor->name);
}

} // namespace NotificationMessage

namespace NM = NotificationMessage;

// The message must not be null: it is dereferenced here for the plan, and again for the tooltip
// text.
MessageNotification::MessageNotification(MessageModelPtr message, const QColor &textColor, QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_textColor(textColor)
{
    setObjectName(QStringLiteral("kxMessageNotification"));
    m_myId = Data::user() ? Data::user()->objectID : QString();
    m_plan = NM::plan(*m_message, m_myId);

    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_actorLabel = new QLabel(this);
    m_actorLabel->setObjectName(QStringLiteral("kxNotificationActor"));
    m_actorLabel->setTextFormat(Qt::PlainText);
    // The text's own width is ignored, so a long name can't widen its column and the 1 : 1 : 3
    // stretch decides alone.
    m_actorLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (textColor.isValid()) {
        QPalette pal = m_actorLabel->palette();
        pal.setColor(QPalette::WindowText, textColor);
        m_actorLabel->setPalette(pal);
    }
    m_action = new QToolButton(this);
    m_action->setObjectName(QStringLiteral("kxNotificationAction"));
    m_action->setAutoRaise(true);
    m_action->setIconSize(QSize(NM::kIconSize, NM::kIconSize));
    paintIcon();
    // The button has no text, so the icon's name, "thumb_up" for instance, is what a screen reader
    // gets.
    m_action->setAccessibleName(m_plan.iconName);
    connect(m_action, &QToolButton::clicked, this, &MessageNotification::onAction);
    auto *unknown = new QLabel(QStringLiteral("Unknown"), this);
    unknown->setObjectName(QStringLiteral("kxNotificationObject"));
    // Copied from the actor label, so the placeholder takes the message's text colour too.
    unknown->setPalette(m_actorLabel->palette());
    unknown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_objectPart = unknown;
    m_row->addWidget(m_actorLabel, 1);
    m_row->addWidget(m_action, 1, Qt::AlignCenter);
    m_row->addWidget(m_objectPart, 3);
    // Shows "You" or "---" before any load has ended; resizeEvent() cuts the text again once the
    // layout gives a width.
    showActor();

    // Each object loads once; an answer after the row went away is dropped.
    ObjectService &objects = Registry::instance().objects();
    if (!m_plan.actorId.isEmpty() && m_plan.actorId != m_myId) {
        // Raised before the spawn, so a load that ends at once still finds its own count to take
        // down.
        ++m_pending;
        spawn(this, objects.getLazyObject(m_plan.actorId), [this](const ObjectModelPtr &actor) {
            --m_pending;
            if (!actor) return;
            m_actor = actor;
            showActor();
        });
    }
    // Runs beside the actor's load, and either may end first, since they fill separate parts of
    // the row.
    if (!m_plan.objectId.isEmpty()) {
        ++m_pending;
        spawn(this, objects.getLazyObject(m_plan.objectId), [this](const ObjectModelPtr &object) {
            --m_pending;
            // Without an object "Unknown" stays, and a reactions tap has nothing to open.
            if (!object) return;
            m_object = object;
            showObject();
        });
    }
}

void MessageNotification::showActor()
{
    m_actorText = NM::actorText(m_plan.actorId, m_myId, m_actor,
                                [this](const QString &key) { return KxLocalization::trans(this, key); });
    const int width = std::max(0, m_actorLabel->width());
    // Cut from the full text each time, so a row made wider shows more of the name again. Before
    // there is a width the whole text is set, as eliding to 0 would leave nothing to read.
    m_actorLabel->setText(width > 0 ? m_actorLabel->fontMetrics().elidedText(m_actorText, Qt::ElideRight, width)
                                    : m_actorText);
    m_actorLabel->setToolTip(m_actorText);
}

void MessageNotification::showObject()
{
    ObjectListTileOptions options;
    options.avatarSize = NM::kIconSize / 2.0;
    auto *tile = new ObjectListTile(m_object, options, this);
    tile->setObjectName(QStringLiteral("kxNotificationObjectTile"));
    tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    delete m_row->replaceWidget(m_objectPart, tile); // the old item is ours to free
    // Leaving the layout does not remove the label: it is still a child of this row and would stay
    // visible beneath the tile.
    m_objectPart->deleteLater();
    m_objectPart = tile;
    // The widget is looked up in the layout, so this has to follow the swap. It keeps the object's
    // share at 3.
    m_row->setStretchFactor(tile, 3);
}

void MessageNotification::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showActor();
}

void MessageNotification::paintIcon()
{
    const QColor color = m_textColor.isValid() ? m_textColor : palette().color(QPalette::WindowText);
    // The colour is drawn into the icon, so a new text colour needs a new icon; changeEvent()
    // calls back here for that.
    m_action->setIcon(IconFont::icon(m_plan.icon, color, NM::kIconSize));
}

void MessageNotification::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The glyph is drawn in the text colour, which follows the theme.
    if (m_action && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) paintIcon();
}

void MessageNotification::onAction()
{
    switch (m_plan.tap) {
    case NM::Tap::Reactions:
        // Needs the loaded object, so a click before it has arrived does nothing.
        if (m_object) Registry::instance().screens().openReactions(this, m_object, m_plan.tab);
        return;
    case NM::Tap::AccessList:
        // The ids from the plan are enough here, so this works without waiting for the object.
        Registry::instance().screens().openManageAccess(this, m_plan.objectId, m_plan.objectTypeId, m_plan.ownerId);
        return;
    case NM::Tap::Tooltip:
        // showText() takes screen coordinates, hence mapToGlobal(). The tip is the message's Body,
        // which the row itself does not show.
        QToolTip::showText(m_action->mapToGlobal(m_action->rect().center()), m_message->body, m_action, {},
                           NM::kTooltipMs);
        return;
    }
}

} // namespace kx
