/*
 * Builds and draws one list row for an object: avatar or file picture, title, time, subtitle,
 * unread badge or distance, and on request a status line and the posts of its content
 * conversation. rebuild looks up the cached object and conversation, lets ObjectRow::plan decide
 * what to show, and makes or drops child widgets to match. measure turns the plan and a width into
 * rectangles, and the height, the placing of children and the painting all start from it. Change
 * events and finished tasks lead back to rebuild, while clicks are tested against the rectangles
 * kept by the last placeChildren.
 */
#include "views/widgets/object/object_list_tile.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "views/paint/painters.h"
#include "helpers/data_helper.h"
#include "helpers/file_helper.h"
#include "helpers/file_icons.h"
#include "helpers/string_helper.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/file_model.h"
#include "platform/json.h"
#include "platform/launcher.h"
#include "providers/api/file_api.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/screens/chat/content_conversation_view.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/object/object_attributes_status.h"
#include "views/widgets/others/cached_image.h"
#include "views/widgets/others/hash_taggable_text.h"
#include "views/widgets/others/loading_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

namespace kx {
namespace {

constexpr int kTitleFont = SizeConfig::fontBody;
constexpr int kTimeFont = SizeConfig::fontCaption;
constexpr int kSmallFont = SizeConfig::fontCaption;
constexpr int kUnreadFont = 11;
constexpr int kAddContactIcon = SizeConfig::fontBody + 4;
constexpr int kAvatarGap = 8;
// The name beside the add-contact button leaves it this much room.
constexpr int kAddContactRoom = 33;

constexpr IconData kPdfIcon{0xe415, IconFamily::Material};       // picture_as_pdf
constexpr IconData kWordIcon{0xe873, IconFamily::Material};      // description
constexpr IconData kSheetIcon{0xe265, IconFamily::Material};     // table_chart
constexpr IconData kPlainFileIcon{0xe24d, IconFamily::Material}; // insert_drive_file
constexpr int kFileAssetSide = 50;                               // a file's picture in its box
constexpr IconData kAttachIcon{0xe226, IconFamily::Material};    // attach_file
constexpr IconData kFormIcon{0xe85d, IconFamily::Material};      // assignment

// Keeps the family of the base font and sets its size in pixels. measure and paintEvent must ask
// for the same size and weight, as lines wrapped with one font may not fit with another.
QFont tilePixelFont(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont f = base;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// A part the tile no longer shows. A measuring tile is rebuilt inside size
// hints, and a shown one when its list lays out its rows again, both inside
// a style change's walk over the widgets it styled: its parts must outlive
// that walk, so they go when the event loop next runs.
void discardTilePart(QWidget *part, bool measuring)
{
    if (!part) return;
    // Outside those two cases the part goes at once, so it cannot be painted or clicked again.
    if (!measuring && !AppTheme::isInstalling()) {
        delete part;
        return;
    }
    // Hidden first, since it stays a child of the tile until the event loop deletes it.
    part->hide();
    part->deleteLater();
}

// Decides both where the subtitle comes from and whether a conversation with the object's own id
// concerns the row.
bool hasConversation(const ObjectModel &o) { return o.isChat() || o.isChatTemplate(); }

// Takes the ids by value: the coroutine's frame then owns them while the request runs, after the
// caller's list is gone.
QCoro::Task<> fetchObjects(QStringList ids)
{
    co_await Registry::instance().objects().serverGetObjects(ids, false, false, false);
}

const QString kAddContactSuccess = QStringLiteral("Add contact success");

// The contact list and the object change even when the row is gone.
QCoro::Task<> addContactTask(ObjectModelPtr object)
{
    const Outcome<bool> added = co_await Registry::instance().objects().addContact(object);
    if (added.failed()) AlertHelper::showError(*added.error);
    // Contact list and object are touched only past this point, when the outcome holds a value
    // that tests true.
    if (!added.value) co_return;
    // Keeps an object that is already a contact from being entered twice. The flag and the success
    // message below still follow in that case.
    if (!DataHelper::isContact(*object)) {
        // A copy is extended and handed back through setContactList; the list in Data is not
        // changed in place.
        auto contacts = Data::contactList();
        contacts.append(object);
        Data::setContactList(std::move(contacts));
        // The object service gets just the new contact to add, not the whole list.
        ObjectModelList one;
        one.append(object);
        co_await Registry::instance().objects().addObjectInObjectList(one, ObjectService::kContactList);
    }
    object->isContact = 1;
    AlertHelper::showSuccess(KxLocalization::transGlobal(kAddContactSuccess));
}

// Replaces the colour's alpha rather than multiplying it, so a pen that was already translucent
// does not get fainter.
QColor faded(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

namespace ObjectRow {

// A distance of 0.4 gives "< 1 km", 1.4 gives "1 km" and 2.5 gives "3 km", as halves are rounded
// up.
QString distanceText(double km)
{
    // Written as a negation so that NaN, which compares false with everything, gives no text
    // either.
    if (!(km > 0)) return {};
    if (km < 1) return QStringLiteral("< 1 km");
    return QStringLiteral("%1 km").arg(std::llround(km));
}

// The search distance has precedence even when it yields no text: with both options on, a search
// distance of 0 does not fall back to the plain one.
QString distanceText(const ObjectModel &o, const ObjectListTileOptions &options)
{
    if (options.showSearchDistance) return distanceText(o.searchDistance);
    if (options.showDistance) return distanceText(o.distance);
    return {};
}

// Last seen alone comes first and may be empty, whatever showTime says. Otherwise, with showTime
// on, a user shows last seen when there is one; then comes the timestamp from the options, and at
// the end the object's own latest time.
QString timeText(const ObjectModel &o, const ObjectListTileOptions &options)
{
    if (options.showLastSeen) return o.getLastSeenFormatted();
    if (o.objectTypeID == ObjectTypes::User && options.showTime) {
        const QString seen = o.getLastSeenFormatted();
        if (!seen.isEmpty()) return seen;
    }
    if (!options.showTime) return {};
    if (options.timestamp > 0) return StringHelper::formatTimestamp(options.timestamp);
    return o.getLatestTimeFormatted();
}

// Goes by the ending of the name, in either case: "Report.PDF" gets the PDF icon. A name with an
// ending not listed gets the plain file icon.
IconData fileIcon(const QString &name)
{
    const QString n = name.toLower();
    if (n.endsWith(QLatin1String(".pdf"))) return kPdfIcon;
    if (n.endsWith(QLatin1String(".doc")) || n.endsWith(QLatin1String(".docx"))) return kWordIcon;
    if (n.endsWith(QLatin1String(".xls")) || n.endsWith(QLatin1String(".xlsx")) || n.endsWith(QLatin1String(".csv")))
        return kSheetIcon;
    return kPlainFileIcon;
}

// "photo.tar.gz" gives ".GZ". A name without a dot is used whole, so "README" gives ".README".
QString fileEndingText(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return QLatin1Char('.') + (dot < 0 ? name : name.mid(dot + 1)).toUpper();
}

// A row without a conversation and a conversation without a last message reach the message plan
// alike, as null.
LastMessagePlan lastMessage(const ConversationModel *conversation)
{
    return LastMessage::plan(conversation ? conversation->lastMessage.get() : nullptr);
}

// Decides what the row shows and leaves sizes and widgets to measure and rebuild. The conversation
// may be null. State carries what the object does not know, such as a request under way.
ObjectRowPlan plan(const ObjectModel &o, const ConversationModel *conversation, const ObjectListTileOptions &options,
                   const State &state)
{
    ObjectRowPlan p;
    // The file options have an order: entry rows win over asset icons, and asset icons over the
    // plain rule. An image keeps its picture in the first and last case, but gets an icon when
    // asset icons are on.
    if (o.isFile() && options.fileEntryRows) {
        p.avatar = FileHelper::isImage(o.name) ? ObjectRowPlan::Avatar::FileImage : ObjectRowPlan::Avatar::FileText;
        if (p.avatar == ObjectRowPlan::Avatar::FileText) p.fileText = fileEndingText(o.name);
    } else if (o.isFile() && options.fileAssetIcons) {
        p.avatar = ObjectRowPlan::Avatar::FileIcon;
        p.fileAsset = FileIcons::assetOf(o.name);
    } else if (o.isFile()) {
        p.avatar = FileHelper::isImage(o.name) ? ObjectRowPlan::Avatar::FileImage : ObjectRowPlan::Avatar::FileIcon;
        if (p.avatar == ObjectRowPlan::Avatar::FileIcon) p.fileIcon = fileIcon(o.name);
    }
    p.title = DataHelper::getDisplayName(o.objectID, o.objectTypeID, o.name);
    // While members are being fetched, dots stand in place of the title, as a name may depend on
    // them.
    p.titleDots = state.loadingMembers;
    // Offered for another user who is not a contact yet; one's own profile and other kinds of
    // object do not get the button.
    p.addContact =
        options.showAddContact && o.objectTypeID == ObjectTypes::User && !o.isMyProfile() && !state.isContact;
    // Tied to the button: without one, a request under way shows no dots.
    p.addingContact = p.addContact && state.addingContact;
    p.time = timeText(o, options);
    if (o.isFile() && options.fileEntryRows) {
        // The stored entry's change time (ms), not the size the description holds.
        const Json *entry = o.extension ? json::find(*o.extension, "fileEntity") : nullptr;
        const Json *modified = entry && entry->is_object() ? json::find(*entry, "ModifiedDate") : nullptr;
        // Used just for its date formatting; an entry without a readable date is formatted from 0.
        FileModel f;
        f.modifiedDate = modified ? json::asInt(*modified).value_or(0) : 0;
        p.subtitleKind = ObjectRowPlan::Subtitle::Description;
        p.subtitle = f.getDateFormatted();
    } else if (!options.subtitle.isEmpty()) {
        // A subtitle given by the host is shown even when hideSubtitle is set, which affects only
        // the object's own text below.
        p.subtitleKind = ObjectRowPlan::Subtitle::Description;
        p.subtitle = options.subtitle;
    } else if (!options.hideSubtitle) {
        // An object with a conversation does not fall back to its description: before its first
        // message it has no subtitle.
        if (hasConversation(o)) {
            p.lastMessage = lastMessage(conversation);
            // simplified() turns line breaks and runs of spaces into single spaces, since the row
            // shows the message as running text.
            p.subtitle = p.lastMessage.line().simplified();
            if (p.lastMessage.kind != LastMessagePlan::Kind::None)
                p.subtitleKind = ObjectRowPlan::Subtitle::LastMessage;
        } else if (!o.description.isEmpty()) {
            p.subtitleKind = ObjectRowPlan::Subtitle::Description;
            p.subtitle = o.description;
        }
    }
    // Badge and distance share the place at the right of the subtitle. The distance is worked out
    // only when there is no unread count to show.
    if (options.showUnread && o.isChat() && conversation && conversation->unreadCount > 0)
        p.unreadBadge = QString::number(conversation->unreadCount);
    else
        p.distance = distanceText(o, options);
    if (o.objectTypeID == ObjectTypes::User) p.domain = o.accDomain();
    p.statusLine = options.showReactionInfo;
    return p;
}

// Tells whether a change on the bus touches this row. A conversation concerns it as the object's
// content conversation, or as the chat itself, whose conversation has the object's id. Other keys,
// and values of an unexpected type, do not.
bool concerns(const ObjectModel &o, const QString &key, const ChangeValue &value)
{
    if (key == ObjectEventId::TypeConversationChanged) {
        const auto *c = std::get_if<std::shared_ptr<ConversationModel>>(&value);
        // The empty id must be turned away here: an object without a content conversation compares
        // as an empty string below, and the two would match.
        if (!c || !*c || (*c)->id.isEmpty()) return false;
        return (*c)->id == o.contentConversationID.value_or(QString())
               || (hasConversation(o) && (*c)->id == o.objectID);
    }
    if (key == ObjectEventId::TypeObjectDeleted || key == ObjectEventId::KeyObjectChanged
        || key == ObjectEventId::KeyViewTypeChanged) {
        const auto *changed = std::get_if<std::shared_ptr<ObjectModel>>(&value);
        return changed && *changed && (*changed)->objectID == o.objectID;
    }
    return false;
}

} // namespace ObjectRow

// The places of the row's parts in tile coordinates, made anew by each measure. A part that is not
// shown keeps its null rectangle, which is what paintEvent tests for. The lines of text are stored
// as already wrapped or elided, so painting breaks nothing a second time.
struct ObjectListTile::Geometry {
    int height = 0;
    QRect box;
    QRect avatar;
    QStringList titleLines;
    QRect title;
    QRect titleDots;
    QRect addContact;
    QRect time;
    QStringList subtitleLines;
    QRect subtitle;
    // The last message, from the subtitle's top left until placed.
    QString lastBodyShown;
    QRect lastBody;
    QRect lastPrefix;
    QRect lastIcon;
    QRect lastText;
    std::vector<QRect> thumbnails;
    QRect trailing;
    QRect domain;
    QRect status;
    QRect conversation;
};

ObjectListTile::ObjectListTile(ObjectModelPtr object, ObjectListTileOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    setObjectName(QStringLiteral("objectListTile"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change over the links.
    setMouseTracking(true);
    Registry::instance().bus().listen(&ChangeBus::changed, this,
                                      [this](const QString &key, const ChangeValue &value) { onChanged(key, value); });
    setObject(std::move(object));
}

ObjectListTile::~ObjectListTile() = default;

// A null object is replaced by an empty one, so m_given can be used without a check from here on.
void ObjectListTile::setObject(ObjectModelPtr object)
{
    if (!object) object = ObjectModel::empty();
    const bool another = !m_given || m_given->objectID != object->objectID;
    m_given = std::move(object);
    // A new version of the same object keeps its loading state and dots; another object starts
    // without them, even if requests for the previous one are still running.
    if (another) {
        m_loadingMembers = false;
        m_addingContact = false;
    }
    rebuild();
    // Has to follow rebuild, which sets the m_drawn that the fetch starts from.
    if (another) fetchMembers();
}

// Changes the avatar in place. The option is stored as well, for an avatar that a later rebuild
// makes.
void ObjectListTile::setAvatarOwner(bool on)
{
    m_options.showAvatarOwner = on;
    if (m_avatar) m_avatar->setOwnerOverlay(on);
}

void ObjectListTile::setShowContentConversation(bool on)
{
    if (m_options.showContentConversation == on) return;
    m_options.showContentConversation = on;
    rebuild();
}

// The tile takes the widget over: it becomes a child, and the one it replaces is deleted later.
// Passing the same widget again keeps it, and null just removes the old one.
void ObjectListTile::setTrailing(QWidget *trailing)
{
    if (m_trailing && m_trailing != trailing) m_trailing->deleteLater();
    m_trailing = trailing;
    if (trailing) {
        trailing->setParent(this);
        // setParent hides a widget, so it has to be shown again.
        trailing->show();
    }
    placeChildren();
    update();
}

void ObjectListTile::onChanged(const QString &key, const ChangeValue &value)
{
    if (m_drawn && ObjectRow::concerns(*m_drawn, key, value)) rebuild();
}

// Brings the plan and the child widgets in line with the current data. Children are kept where
// possible, because making them again would load their pictures or posts again. The steps end with
// new geometry, so callers need not place anything themselves.
void ObjectListTile::rebuild()
{
    ++m_rebuilds;
    const ObjectModelPtr cached = Registry::instance().objects().get(m_given->objectID);
    // The cached object wins over the one the host gave, which may be older; the given one serves
    // when the cache has none.
    m_drawn = cached ? cached : m_given;
    const ConversationModelPtr conversation = Registry::instance().conversations().getById(m_drawn->objectID);
    ObjectRow::State state;
    state.ownId = Data::user() ? Data::user()->objectID : QString();
    state.isContact = DataHelper::isContact(*m_drawn);
    state.loadingMembers = m_loadingMembers;
    state.addingContact = m_addingContact;
    m_plan = ObjectRow::plan(*m_drawn, conversation.get(), m_options, state);

    // The avatar or the file's picture.
    if (m_options.measureOnly) {
        // Measured only: the pictures' places come from the plan.
    } else if (m_plan.avatar == ObjectRowPlan::Avatar::Object) {
        // Avatar and file picture exclude each other, so the one not needed goes before the other
        // is made.
        discardTilePart(m_thumbnail, m_options.measureOnly);
        m_thumbnail = nullptr;
        if (!m_avatar) {
            m_avatar = new ObjectAvatar(m_drawn, m_options.avatarSize, m_options.showAvatarOwner, this);
            m_avatar->show();
        } else {
            // The avatar widget is reused, unlike the file picture below, which is made again at
            // each rebuild.
            m_avatar->setObject(m_drawn);
        }
    } else {
        discardTilePart(m_avatar, m_options.measureOnly);
        m_avatar = nullptr;
        discardTilePart(m_thumbnail, m_options.measureOnly);
        m_thumbnail = nullptr;
        // The other file kinds need no child widget: paintEvent draws their ending or icon.
        if (m_plan.avatar == ObjectRowPlan::Avatar::FileImage) {
            const QString address =
                m_options.fileEntryRows
                    ? FileAPI::instance().getFileUrl(m_drawn->objectID, QStringLiteral("medium"))
                    : FileAPI::instance().getImageUrl(m_drawn->objectID, std::nullopt, QStringLiteral("small"));
            m_thumbnail = new CachedImage(address, {}, std::nullopt, BoxFit::Cover, this);
            m_thumbnail->show();
        }
    }
    // The last message's thumbnails; made again only when they changed.
    QStringList urls;
    // The key joins address and local path, so a photo that gains a local file under the same
    // address still counts as changed.
    for (const FileEntry &e : m_plan.lastMessage.photos) urls << LastMessage::thumbnailUrl(e) + e.localPath;
    if (urls != m_thumbnailUrls && !m_options.measureOnly) {
        for (CachedImage *image : m_thumbnails) discardTilePart(image, m_options.measureOnly);
        m_thumbnails.clear();
        m_thumbnailUrls = urls;
        for (const FileEntry &e : m_plan.lastMessage.photos) {
            auto *image = new CachedImage(LastMessage::thumbnailUrl(e), e.localPath, std::nullopt, BoxFit::Cover, this);
            image->setObjectName(QStringLiteral("lastMessageThumbnail"));
            image->show();
            m_thumbnails.push_back(image);
        }
    }
    // A description with its hashtags; made again only when it changed.
    const bool description = m_plan.subtitleKind == ObjectRowPlan::Subtitle::Description;
    if (m_description && (!description || m_description->text() != m_plan.subtitle)) {
        discardTilePart(m_description, m_options.measureOnly);
        m_description = nullptr;
    }
    if (description && !m_description) {
        // A measuring tile makes it too, because measure asks this widget for its height.
        m_description = new HashTaggableText(m_plan.subtitle, Qt::AlignLeft, kSmallFont, 2, this);
        if (m_options.bordered && !m_options.boxFollowsTheme) {
            // The bordered box is white in both themes: its texts are black.
            QPalette pal = m_description->palette();
            pal.setColor(QPalette::WindowText, Qt::black);
            m_description->setPalette(pal);
        }
        m_description->show();
    }
    if (m_plan.statusLine) {
        if (!m_status) {
            m_status = new ObjectAttributesStatus(m_drawn, ObjectStatus::kDefaultIconSize, this);
            m_status->show();
        } else {
            m_status->setObject(m_drawn);
        }
    } else if (m_status) {
        discardTilePart(m_status, m_options.measureOnly);
        m_status = nullptr;
    }
    // One indicator serves both waits. placeChildren puts it in place of the title or of the
    // add-contact button.
    const bool dots = m_plan.titleDots || m_plan.addingContact;
    if (dots && !m_dots) {
        m_dots = new DotsIndicator(kAddContactIcon, ObjectRow::kLinkColor, ObjectRow::kLinkColor, 2000, this);
        m_dots->show();
    } else if (!dots && m_dots) {
        discardTilePart(m_dots, m_options.measureOnly);
        m_dots = nullptr;
    }
    // The content conversation, made for a shown row only: a measured one
    // would build (and start loading) every post of rows never shown. Its
    // list learns the height from the row once the row is shown.
    const QString conversationId = m_drawn->contentConversationID.value_or(QString());
    const bool posts = m_options.showContentConversation && !m_options.measureOnly && !conversationId.isEmpty();
    // Object and conversation together name the view, as in "12|98", and an empty string means
    // none. As long as the pair stays the same, a rebuild keeps the view and the posts it has
    // loaded.
    const QString conversationFor = posts ? m_drawn->objectID + QLatin1Char('|') + conversationId : QString();
    if (conversationFor != m_conversationFor) {
        discardTilePart(m_conversation, m_options.measureOnly);
        m_conversation = nullptr;
        m_conversationFor = conversationFor;
        if (posts) {
            m_conversation = new ContentConversationView(m_drawn, false, m_options.contentInsets, true, this);
            m_conversation->setObjectName(QStringLiteral("kxRowContentConversation"));
            // Read-only under the row: a tap on it is a tap on the row.
            m_conversation->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The view's height changes when its posts do. The tile updates its own geometry first
            // and tells its list last, so the list reads the new height.
            connect(m_conversation, &ContentConversationView::rebuilt, this, [this] {
                updateGeometry();
                placeChildren();
                update();
                Q_EMIT heightChanged();
            });
            m_conversation->show();
        }
    }
    // Comes before the return below, since a measuring tile is asked for its height too.
    updateGeometry();
    // A tile that only measures rows is never shown: nothing to place or paint.
    if (m_options.measureOnly) return;
    placeChildren();
    update();
}

// Lays the row out for a width without changing the tile or caching anything. The text column is
// first built from y = 0, because its height decides where it starts; the rectangles are moved
// into place at the end. With no insets, a width of 360 and an avatar size of 20, the avatar takes
// 40, the column starts at 48 and is 312 wide.
ObjectListTile::Geometry ObjectListTile::measure(int width) const
{
    Geometry g;
    const QMargins ci = m_options.contentInsets.value_or(QMargins());
    const QRect outer(0, 0, width, 0);
    const int left = m_options.insets.left() + ci.left();
    const int right = width - m_options.insets.right() - ci.right();
    const bool file = m_plan.avatar != ObjectRowPlan::Avatar::Object;
    const int fileSide = m_options.fileEntryRows ? ObjectRow::kFileEntrySide : ObjectRow::kFileSide;
    // avatarSize is a radius: 20 gives a side of 40, and 20.3 is rounded up to 41.
    const int avatarSide = file ? fileSide : int(std::ceil(2 * m_options.avatarSize));
    const int colLeft = left + avatarSide + kAvatarGap;
    const int colWidth = std::max(0, right - colLeft);

    // Title line.
    const QFont titleFont = tilePixelFont(font(), kTitleFont, QFont::DemiBold);
    const QFont timeFont = tilePixelFont(font(), kTimeFont);
    const QFont smallFont = tilePixelFont(font(), kSmallFont);
    // Includes a gap of 8 before the time; the time's own rectangle leaves it out again.
    const int timeWidth = m_plan.time.isEmpty() ? 0 : 8 + QFontMetrics(timeFont).horizontalAdvance(m_plan.time);
    int titleWidth = colWidth - timeWidth;
    // The smaller of the two limits holds, not their sum. In a column of 312 a time 40 wide leaves
    // the title 264, and the button's limit of 279 changes nothing.
    if (m_plan.addContact) titleWidth = std::min(titleWidth, colWidth - kAddContactRoom);
    int y = 0;
    int titleHeight = 0;
    if (m_plan.titleDots) {
        g.titleDots = QRect(colLeft, y, kAddContactIcon * 2, kAddContactIcon);
        titleHeight = kAddContactIcon;
    } else {
        g.titleLines = paint::wrapLines(m_plan.title, titleFont, titleWidth, 2);
        int used = 0;
        // The widest line decides where the add-contact button stands, so it follows the text by 8
        // pixels instead of sitting at the column's edge.
        for (const QString &l : g.titleLines) used = std::max(used, QFontMetrics(titleFont).horizontalAdvance(l));
        titleHeight = int(g.titleLines.size()) * QFontMetrics(titleFont).lineSpacing();
        g.title = QRect(colLeft, y, used, titleHeight);
        if (m_plan.addContact) {
            // Twice as wide while adding, as the dots take its place.
            g.addContact = QRect(colLeft + used + 8, y, m_plan.addingContact ? kAddContactIcon * 2 : kAddContactIcon,
                                 kAddContactIcon);
            titleHeight = std::max(titleHeight, kAddContactIcon);
        }
    }
    if (timeWidth > 0) {
        const int h = QFontMetrics(timeFont).height();
        g.time = QRect(colLeft + colWidth - timeWidth + 8, y, timeWidth - 8, h);
        titleHeight = std::max(titleHeight, h);
    }
    y += titleHeight;

    // Subtitle line with the trailing part.
    int trailingWidth = 0;
    int trailingHeight = 0;
    // The order is the host's widget, then the badge, then the distance. badgeRect and paintEvent
    // follow the same order and have to change with it.
    if (m_trailing) {
        const QSize hint = m_trailing->sizeHint();
        trailingWidth = hint.width();
        trailingHeight = hint.height();
    } else if (!m_plan.unreadBadge.isEmpty()) {
        const QFontMetrics fm(tilePixelFont(font(), kUnreadFont));
        // Both sides are equal, so the ellipse painted in it is a circle. Text 20 wide and 13 high
        // gives a side of 28.
        const int side = std::max(fm.height(), fm.horizontalAdvance(m_plan.unreadBadge)) + 8;
        trailingWidth = side;
        trailingHeight = side;
    } else if (!m_plan.distance.isEmpty()) {
        trailingWidth = QFontMetrics(smallFont).horizontalAdvance(m_plan.distance);
        // The 4 pixels above the text are taken off again where the distance is painted.
        trailingHeight = 4 + QFontMetrics(smallFont).height();
    }
    // The trailing part is measured first, since the height of the subtitle depends on the width
    // left to it.
    const int subtitleWidth = std::max(0, colWidth - (trailingWidth > 0 ? trailingWidth + 8 : 0));
    int subtitleHeight = 0;
    if (m_plan.subtitleKind == ObjectRowPlan::Subtitle::Description && m_description) {
        subtitleHeight = m_description->heightForWidth(subtitleWidth);
    } else if (m_plan.subtitleKind == ObjectRowPlan::Subtitle::LastMessage) {
        subtitleHeight = measureLastMessage(g, subtitleWidth);
    }
    const int lineHeight = std::max(subtitleHeight, trailingHeight);
    // The gap of 4 is added only when there is something under the title, so a row with a title
    // alone is not padded.
    if (lineHeight > 0) {
        y += 4;
        g.subtitle = QRect(colLeft, y, subtitleWidth, subtitleHeight);
        if (trailingWidth > 0) g.trailing = QRect(colLeft + colWidth - trailingWidth, y, trailingWidth, trailingHeight);
        y += lineHeight;
    }
    if (!m_plan.domain.isEmpty()) {
        const QFontMetrics fm(smallFont);
        const QString shown = fm.elidedText(m_plan.domain, Qt::ElideRight, colWidth);
        // As wide as the elided text and no wider, because this rectangle is also the clickable
        // area.
        g.domain = QRect(colLeft, y + 2, fm.horizontalAdvance(shown), fm.height());
        y += 2 + fm.height();
    }
    const int columnHeight = y;
    const int headingHeight = std::max(avatarSide, columnHeight);
    const int statusHeight =
        m_plan.statusLine ? ObjectStatus::lineHeight(ObjectStatus::kDefaultIconSize) + ci.bottom() : 0;
    // Reaches past the content insets, which the conversation view was given to apply itself.
    const int conversationWidth = std::max(0, width - m_options.insets.left() - m_options.insets.right());
    const int conversationHeight = m_conversation ? m_conversation->rowHeight(conversationWidth) : 0;
    const int content = ci.top() + headingHeight + ci.bottom() + statusHeight + conversationHeight;
    // A row with little content is raised to the minimum height, and the spare pixels are shared
    // above and below it.
    g.height = std::max(ObjectRow::kMinHeight, content + m_options.insets.top() + m_options.insets.bottom());
    g.box = QRect(outer.left(), 0, width, g.height);

    // Centre the content in the box, the column against the avatar.
    const QRect inner = g.box.marginsRemoved(m_options.insets);
    // With 10 pixels to spare, the content starts 5 lower.
    const int top = inner.top() + (inner.height() - content) / 2 + ci.top();
    // A column 30 high beside an avatar of 40 starts 5 below the avatar's top. When the column is
    // the taller one, the avatar is centred instead.
    const int columnTop = top + (headingHeight - columnHeight) / 2;
    g.avatar = QRect(left, top + (headingHeight - avatarSide) / 2, avatarSide, avatarSide);
    // Moves the subtitle too. The last message's parts take their offset from it, so they can only
    // be moved after this loop.
    for (QRect *r : {&g.title, &g.titleDots, &g.addContact, &g.time, &g.subtitle, &g.trailing, &g.domain})
        if (!r->isNull()) r->translate(0, columnTop);
    // The last message's parts were measured from the subtitle's top left.
    for (QRect *r : {&g.lastBody, &g.lastPrefix, &g.lastIcon, &g.lastText})
        if (!r->isNull()) r->translate(g.subtitle.topLeft());
    for (QRect &r : g.thumbnails) r.translate(g.subtitle.topLeft());
    if (m_plan.statusLine)
        g.status = QRect(left, top + headingHeight + ci.bottom(), right - left,
                         ObjectStatus::lineHeight(ObjectStatus::kDefaultIconSize));
    if (conversationHeight > 0)
        g.conversation = QRect(m_options.insets.left(), top + headingHeight + ci.bottom() + statusHeight,
                               conversationWidth, conversationHeight);
    return g;
}

// One font for measuring and painting: bold text is wider, and a line cut with the normal weight
// could run out of its box.
QFont ObjectListTile::lastMessageFont() const
{
    return tilePixelFont(font(), kSmallFont, m_plan.lastMessage.bold ? QFont::Bold : QFont::Normal);
}

// Fills in the rectangles of the last message, counted from the subtitle's top left, and returns
// the height they need. That is 0 when there is no message, and the line then takes no room of its
// own.
int ObjectListTile::measureLastMessage(Geometry &g, int width) const
{
    using Kind = LastMessagePlan::Kind;
    const LastMessagePlan &lm = m_plan.lastMessage;
    const QFont f = lastMessageFont();
    const QFontMetrics fm(f);
    const int step = fm.lineSpacing();
    int y = 0;
    switch (lm.kind) {
    case Kind::None: return 0;
    case Kind::Text:
        g.subtitleLines = paint::wrapLines(m_plan.subtitle, f, width, lm.maxLines);
        g.lastText = QRect(0, 0, width, int(g.subtitleLines.size()) * step);
        return g.lastText.height();
    case Kind::Form: {
        // As high as the taller of text and icon; prefix, icon and text stand side by side in it.
        const int line = std::max(step, LastMessagePlan::kIconSize);
        const int prefixWidth = std::min(width, fm.horizontalAdvance(lm.prefix));
        g.lastPrefix = QRect(0, 0, prefixWidth, line);
        g.lastIcon = QRect(prefixWidth, (line - LastMessagePlan::kIconSize) / 2, LastMessagePlan::kIconSize,
                           LastMessagePlan::kIconSize);
        // QRect's right() is the last pixel inside, hence the 1; the 4 is the gap. After a prefix
        // of 30 and an icon of 16, the text starts at 50.
        const int left = g.lastIcon.right() + 1 + 4;
        g.lastText = QRect(left, 0, std::max(0, width - left), line);
        g.subtitleLines = QStringList{paint::elideLine(lm.text, f, g.lastText.width())};
        return line;
    }
    case Kind::Files:
    case Kind::Photos: break;
    }
    // Files and photos: their Body first, then the compact line.
    if (!lm.body.trimmed().isEmpty()) {
        g.lastBodyShown = paint::elideLine(lm.body.simplified(), f, width);
        g.lastBody = QRect(0, 0, width, step);
        // Files or photos move down by the Body line and a gap of 2. Without a Body they start at
        // the top.
        y = step + 2;
    }
    if (lm.kind == Kind::Photos) {
        const int side = LastMessagePlan::kThumbnailSide;
        for (size_t i = 0; i < lm.photos.size(); ++i) {
            const int x = int(i) * (side + LastMessagePlan::kThumbnailGap);
            // Stops at the first thumbnail that would be cut off. With a side of 40 and a gap of
            // 4, a width of 100 holds two, as the third would end at 128. placeChildren hides the
            // images left without a place.
            if (x + side > width) break;
            g.thumbnails.emplace_back(x, y, side, side);
        }
        return y + side;
    }
    const int left = LastMessagePlan::kIconSize + 2;
    g.subtitleLines = paint::wrapLines(lm.text, f, std::max(0, width - left), lm.maxLines);
    const int height = std::max(LastMessagePlan::kIconSize, int(g.subtitleLines.size()) * step);
    // Centred on the first line of text, not on the block: with lines of 15 and an icon of 13 it
    // sits 1 pixel down, however many lines follow.
    g.lastIcon = QRect(0, y + (std::min(height, step) - LastMessagePlan::kIconSize) / 2, LastMessagePlan::kIconSize,
                       LastMessagePlan::kIconSize);
    g.lastText = QRect(left, y, std::max(0, width - left), int(g.subtitleLines.size()) * step);
    return y + height;
}

int ObjectListTile::heightForWidth(int width) const { return measure(width).height; }

QSize ObjectListTile::sizeHint() const
{
    // Before the first layout the width is 0, which would wrap the text to nothing, so 360 is
    // assumed.
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

QSize ObjectListTile::minimumSizeHint() const { return {0, ObjectRow::kMinHeight}; }

// Puts the children where measure says and stores the rectangles that the mouse handlers test. It
// must run after a change of plan, width or font, or clicks would be tested against the old
// places.
void ObjectListTile::placeChildren()
{
    const Geometry g = measure(width());
    if (m_avatar) {
        const QSize hint = m_avatar->sizeHint();
        // The avatar is centred at its own size hint, which need not equal the square that measure
        // reserves.
        m_avatar->setGeometry(QRect(g.avatar.center() - QPoint(hint.width() / 2, hint.height() / 2), hint));
    }
    if (m_thumbnail) m_thumbnail->setGeometry(g.avatar);
    for (size_t i = 0; i < m_thumbnails.size(); ++i) {
        // The narrower the row, the fewer thumbnails fit; the others stay hidden until there is
        // room again.
        m_thumbnails[i]->setVisible(i < g.thumbnails.size());
        if (i < g.thumbnails.size()) m_thumbnails[i]->setGeometry(g.thumbnails[i]);
    }
    if (m_description) m_description->setGeometry(g.subtitle);
    if (m_status) m_status->setGeometry(g.status);
    if (m_conversation) m_conversation->setGeometry(g.conversation);
    if (m_trailing) m_trailing->setGeometry(g.trailing);
    if (m_dots) m_dots->setGeometry(m_plan.titleDots ? g.titleDots : g.addContact);
    m_domainRect = g.domain;
    // Null while a request runs. The dots then stand there instead of the icon, and a click on
    // them counts as a click on the row.
    m_addContactRect = m_plan.addContact && !m_plan.addingContact ? g.addContact : QRect();
}

QRect ObjectListTile::timeRect() const { return measure(width()).time; }

QRect ObjectListTile::badgeRect() const
{
    // The trailing rectangle belongs to the badge only when no host widget holds it and there is a
    // count to show.
    return m_trailing || m_plan.unreadBadge.isEmpty() ? QRect() : measure(width()).trailing;
}

void ObjectListTile::resizeEvent(QResizeEvent *) { placeChildren(); }

void ObjectListTile::changeEvent(QEvent *event)
{
    // Both can change the width of the text, so the places kept from the last measure no longer
    // hold.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange) {
        updateGeometry();
        placeChildren();
    }
    QWidget::changeEvent(event);
}

// Draws what is not a child widget: the box, file icons, title, time, last message, badge or
// distance, and domain. Description, avatar, photos, status line and posts paint themselves at the
// places set by placeChildren.
void ObjectListTile::paintEvent(QPaintEvent *)
{
    const Geometry g = measure(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ThemeData &theme = AppTheme::current();
    // Without boxFollowsTheme the bordered box stays white in a dark theme too, and the ink below
    // is black to match.
    const bool darkBox = m_options.bordered && m_options.boxFollowsTheme && theme.dark;
    if (m_options.bordered) {
        p.setPen(QPen(darkBox ? theme.dividerColor : ObjectRow::kBorderColor, 1));
        p.setBrush(darkBox ? theme.dialogBackground : QColor(Qt::white));
        // Moved in by half a pixel, so that the border of width 1 covers whole pixels instead of
        // being blurred over two.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    const QColor ink = m_options.bordered && !darkBox ? QColor(Qt::black) : palette().color(QPalette::WindowText);

    // An icon from the assets comes before the font glyph, which serves when the plan names no
    // asset.
    if (m_plan.avatar == ObjectRowPlan::Avatar::FileIcon && !m_plan.fileAsset.isEmpty()) {
        const int side = kFileAssetSide;
        const QPixmap picture = FileIcons::pixmapOf(m_drawn->name, side, devicePixelRatioF());
        p.drawPixmap(QRect(g.avatar.center() - QPoint(side / 2, side / 2), QSize(side, side)), picture);
    } else if (m_plan.avatar == ObjectRowPlan::Avatar::FileText) {
        QFont bold = tilePixelFont(font(), kTitleFont, QFont::Bold);
        p.setFont(bold);
        p.setPen(ink);
        // An ending such as ".README" has no spaces to break at, so it may wrap between letters.
        p.drawText(g.avatar, Qt::AlignCenter | Qt::TextWrapAnywhere, m_plan.fileText);
    } else if (m_plan.avatar == ObjectRowPlan::Avatar::FileIcon) {
        p.setPen(faded(ink, 0.87));
        p.setFont(IconFont::font(m_plan.fileIcon.family, ObjectRow::kFileSide * 2 / 3));
        p.drawText(g.avatar, Qt::AlignCenter, IconFont::text(m_plan.fileIcon));
    }
    if (!m_plan.titleDots && !g.titleLines.isEmpty()) {
        const QFont titleFont = tilePixelFont(font(), kTitleFont, QFont::DemiBold);
        p.setFont(titleFont);
        p.setPen(ink);
        const int step = QFontMetrics(titleFont).lineSpacing();
        for (int i = 0; i < g.titleLines.size(); ++i)
            p.drawText(QRect(g.title.left(), g.title.top() + i * step, g.title.width() + 2, step),
                       Qt::AlignLeft | Qt::AlignVCenter, g.titleLines[i]);
    }
    // Uses the stored rectangle rather than g, so the icon is drawn exactly where a click on it is
    // accepted.
    if (!m_addContactRect.isNull()) {
        p.setPen(ObjectRow::kLinkColor);
        p.setFont(IconFont::font(IconsOutlined::person_add_alt_1.family, kAddContactIcon));
        p.drawText(m_addContactRect, Qt::AlignCenter, IconFont::text(IconsOutlined::person_add_alt_1));
    }
    if (!g.time.isNull()) {
        p.setFont(tilePixelFont(font(), kTimeFont));
        p.setPen(faded(ink, 0.6));
        p.drawText(g.time, Qt::AlignRight | Qt::AlignTop, m_plan.time);
    }
    const QFont smallFont = tilePixelFont(font(), kSmallFont);
    if (m_plan.subtitleKind == ObjectRowPlan::Subtitle::LastMessage) {
        // Outside text, drawn plain; bold while unread.
        const QFont f = lastMessageFont();
        const QColor pen = m_plan.lastMessage.bold ? ink : faded(ink, 0.7);
        p.setFont(f);
        p.setPen(pen);
        if (!g.lastBody.isNull()) p.drawText(g.lastBody, Qt::AlignLeft | Qt::AlignVCenter, g.lastBodyShown);
        if (!g.lastPrefix.isNull())
            p.drawText(g.lastPrefix, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(f).elidedText(m_plan.lastMessage.prefix, Qt::ElideRight, g.lastPrefix.width()));
        const int step = QFontMetrics(f).lineSpacing();
        // A form's text shares its line with an icon that may be taller, so it is centred in the
        // full height. Other kinds step line by line.
        const int lineHeight = m_plan.lastMessage.kind == LastMessagePlan::Kind::Form ? g.lastText.height() : step;
        for (int i = 0; i < g.subtitleLines.size(); ++i)
            p.drawText(QRect(g.lastText.left(), g.lastText.top() + i * step, g.lastText.width(), lineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, g.subtitleLines[i]);
        if (!g.lastIcon.isNull()) {
            const IconData icon = m_plan.lastMessage.kind == LastMessagePlan::Kind::Form ? kFormIcon : kAttachIcon;
            p.setFont(IconFont::font(icon.family, LastMessagePlan::kIconSize));
            p.setPen(faded(ink, 0.7));
            p.drawText(g.lastIcon, Qt::AlignCenter, IconFont::text(icon));
        }
    }
    // A host widget in this place paints itself.
    if (!m_trailing && !g.trailing.isNull()) {
        if (!m_plan.unreadBadge.isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(ObjectRow::kUnreadColor);
            p.drawEllipse(g.trailing);
            p.setPen(Qt::white);
            p.setFont(tilePixelFont(font(), kUnreadFont));
            p.drawText(g.trailing, Qt::AlignCenter, m_plan.unreadBadge);
        } else {
            p.setFont(smallFont);
            p.setPen(ObjectRow::kDistanceColor);
            p.drawText(g.trailing.adjusted(0, 4, 0, 0), Qt::AlignRight | Qt::AlignTop, m_plan.distance);
        }
    }
    if (!g.domain.isNull()) {
        QFont link = smallFont;
        link.setUnderline(true);
        p.setFont(link);
        p.setPen(ObjectRow::kLinkColor);
        // The rectangle was measured from the elided text, so eliding again gives the same result;
        // the extra pixel leaves room for rounding.
        p.drawText(g.domain, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(smallFont).elidedText(m_plan.domain, Qt::ElideRight, g.domain.width() + 1));
    }
}

void ObjectListTile::mousePressEvent(QMouseEvent *event)
{
    // Remembers that the press began on this tile, without which a release does not count as a
    // click.
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void ObjectListTile::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const bool link = m_domainRect.contains(at) || m_addContactRect.contains(at);
    setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void ObjectListTile::mouseReleaseEvent(QMouseEvent *event)
{
    const bool pressed = m_pressed;
    m_pressed = false;
    // A click needs a left press and a left release, both on the tile; dragging off it before
    // letting go cancels.
    if (!pressed || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    const QPoint at = event->position().toPoint();
    // The links are tested before the row itself, so a click on one does not also open the object.
    if (m_domainRect.contains(at)) return openDomain();
    if (m_addContactRect.contains(at)) return addContact();
    // The host handles the click itself through the signal, and the tile does not navigate.
    if (m_options.customTap) {
        Q_EMIT tapped();
        return;
    }
    spawn(this, DataHelper::navigateToViewObjectModel(this, m_drawn, false));
}

void ObjectListTile::openDomain()
{
    const QString domain = m_plan.domain.trimmed();
    if (domain.isEmpty()) return;
    // Another person's text: only a plain address, or a web address, passes the gate.
    if (Launcher::isMailAddress(domain)) {
        Registry::instance().launcher().openMailTo(domain);
        return;
    }
    // StrictMode makes a malformed address an invalid QUrl instead of letting Qt repair it.
    Registry::instance().launcher().openUrl(QUrl(StringHelper::getValidUrl(domain), QUrl::StrictMode));
}

// Fetches the members of the row's conversation that are not known yet, with dots in place of the
// title meanwhile. When the conversation is not known or no member is missing, the row stays as it
// is.
void ObjectListTile::fetchMembers()
{
    const QString id = m_drawn->objectID;
    // Set before the early returns: moving on to an object with nothing to fetch must also make
    // the answer for the previous one count as late.
    m_fetchedFor = id;
    const ConversationModelPtr conversation = Registry::instance().conversations().getById(id);
    if (!conversation) return;
    // With three members, one of them known and one with an empty id, a single id is requested.
    QStringList missing;
    for (const Joiner &j : conversation->joiners)
        if (!j.joinerID.isEmpty() && !Registry::instance().objects().exist(j.joinerID)) missing << j.joinerID;
    if (missing.isEmpty()) return;
    m_loadingMembers = true;
    // Shows the dots before the request starts.
    rebuild();
    spawn(this, fetchObjects(missing), [this, id] {
        // The tile may have been given another object in the meantime, whose loading state is not
        // this answer's to end.
        if (m_fetchedFor != id) return;
        m_loadingMembers = false;
        rebuild();
    });
}

// Ignores a second call while one is running. The flag is set and the row rebuilt first, so the
// dots replace the button at once.
void ObjectListTile::addContact()
{
    if (m_addingContact) return;
    m_addingContact = true;
    rebuild();
    const QString id = m_drawn->objectID;
    spawn(this, addContactTask(m_drawn), [this, id] {
        // If the tile now shows another object, setObject has already cleared the flag, and one
        // set since then belongs to that object.
        if (m_drawn->objectID != id) return;
        m_addingContact = false;
        // Reads the contact state again, so the button follows the result of the request.
        rebuild();
    });
}

} // namespace kx
