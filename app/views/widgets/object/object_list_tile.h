#pragma once
// The one row of an object in every object list: avatar, title with the
// latest time, subtitle with the unread badge or the distance, a user's
// account-domain link, and on request the status line. It draws the cached
// copy of its object, read again on each rebuild, and rebuilds on the change
// events of its own object and conversations only. The row paints its texts
// itself; only the avatar (or a file's thumbnail), a description's hashtags
// and the status line are child widgets, so rows stay cheap in long lists.
// A list may reuse one row for another object (setObject).
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "providers/ws/change_bus.h"
#include "views/widgets/message/last_message.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace kx {

class ConversationModel;
class ContentConversationView;
class ObjectAvatar;
class ObjectAttributesStatus;
class HashTaggableText;
class CachedImage;
class DotsIndicator;

struct ObjectListTileOptions {
    QMargins insets;                       // between the row's box and its content
    std::optional<QMargins> contentInsets; // of the heading and (top 0) the status line
    bool showTime = false;
    bool showDistance = false;
    bool showSearchDistance = false; // wins over showDistance
    bool showAddContact = false;
    bool showAvatarOwner = false;
    double avatarSize = 24; // the avatar's radius
    bool showReactionInfo = false;
    // The object's content conversation under the row (with the content
    // insets), read-only; a tap on it is the row's.
    bool showContentConversation = false;
    bool showUnread = false;
    bool showLastSeen = false;
    bool bordered = false; // the white box with a 1-pixel grey border, radius 8
    // The bordered box on the theme's page: the dark theme's card and lines
    // there. Off, it stays white, as on the light chat bubbles and map popups.
    bool boxFollowsTheme = false;
    bool hideSubtitle = false;
    bool customTap = false; // a tap only emits tapped()
    qint64 timestamp = 0;   // above 0: the time shown instead of UpdatedAt
    QString subtitle;       // not empty: the line under the title instead of its own
    // File rows show the picture of their ending (FileIcons); a video is a
    // file, never a thumbnail.
    bool fileAssetIcons = false;
    // Rows of the user's stored files: the picture at kFileEntrySide (zoom
    // "medium") or the name's ending in capitals, and the stored entry's
    // change date under the name.
    bool fileEntryRows = false;
    // A row only measured, never shown: it makes no pictures (avatar,
    // thumbnails), which take no part in its height.
    bool measureOnly = false;
};

// What one row shows, decided apart from drawing.
struct ObjectRowPlan {
    enum class Avatar { Object, FileImage, FileIcon, FileText };
    enum class Subtitle { None, LastMessage, Description };
    Avatar avatar = Avatar::Object;
    IconData fileIcon;
    QString fileAsset;       // the picture drawn instead of fileIcon
    QString fileText;        // FileText: ".PDF", ".README"
    QString title;           // empty: no title
    bool titleDots = false;  // members being fetched
    bool addContact = false; // the add-person button (or its dots) beside the name
    bool addingContact = false;
    QString time;
    Subtitle subtitleKind = Subtitle::None;
    QString subtitle;
    LastMessagePlan lastMessage; // what the LastMessage subtitle draws
    QString unreadBadge;         // not empty: the red badge, and no distance
    QString distance;
    QString domain;
    bool statusLine = false;
};

namespace ObjectRow {

inline constexpr int kMinHeight = 64;
inline constexpr int kFileSide = 70;
inline constexpr int kFileEntrySide = 80;
inline const QColor kLinkColor = QColor::fromRgba(0xFF009DDC);
inline const QColor kUnreadColor = QColor::fromRgba(0xFFF0343E);
inline const QColor kDistanceColor = QColor::fromRgba(0xFF757575);
inline const QColor kBorderColor = QColor::fromRgba(0xFFE1E3E6);

// "< 1 km" below one, the whole kilometres from one; "" for 0, below 0 or
// not a number.
QString distanceText(double km);
// The distance the options pick, as text.
QString distanceText(const ObjectModel &object, const ObjectListTileOptions &options);
// The latest time (or last seen) the options ask for; "" for none.
QString timeText(const ObjectModel &object, const ObjectListTileOptions &options);
// The file icon of a file's name: PDF, word processor, spreadsheet, else plain.
IconData fileIcon(const QString &name);
// "." and the upper-cased part of `name` after its last "." (all of it
// without one): what a stored file without a picture shows.
QString fileEndingText(const QString &name);
// The summary of a chat's last message.
LastMessagePlan lastMessage(const ConversationModel *conversation);

struct State {
    QString ownId;
    bool isContact = false;
    bool loadingMembers = false;
    bool addingContact = false;
};
ObjectRowPlan plan(const ObjectModel &object, const ConversationModel *conversation,
                   const ObjectListTileOptions &options, const State &state);

// Whether a change event concerns the row of `object`: its own change,
// deletion or view type, or a change of its conversation or its content
// conversation.
bool concerns(const ObjectModel &object, const QString &key, const ChangeValue &value);

} // namespace ObjectRow

class ObjectListTile : public QWidget {
    Q_OBJECT
public:
    ObjectListTile(ObjectModelPtr object, ObjectListTileOptions options, QWidget *parent = nullptr);
    ~ObjectListTile() override;

    // Shows another object in this row (a list reusing rows as they scroll).
    void setObject(ObjectModelPtr object);
    // The time shown (options' timestamp) for the next object set.
    void setTimestamp(qint64 timestamp) { m_options.timestamp = timestamp; }
    // The line under the title (options' subtitle) for the next object set.
    void setSubtitle(const QString &subtitle) { m_options.subtitle = subtitle; }
    // The owner's small avatar over this row's, where it applies.
    void setAvatarOwner(bool on);
    // The object's content conversation under the row, or none.
    void setShowContentConversation(bool on);
    // Replaces the computed trailing part (the row does not take ownership
    // of layout decisions beyond placing it at the subtitle line's end).
    void setTrailing(QWidget *trailing);

    // The object drawn: the cached copy, or the given one when not cached.
    ObjectModelPtr object() const { return m_drawn; }
    const ObjectRowPlan &currentPlan() const { return m_plan; }
    const ObjectListTileOptions &options() const { return m_options; }
    // Rebuilds since creation (tests: which events reach which row).
    int rebuildCount() const { return m_rebuilds; }
    QRect domainRect() const { return m_domainRect; }
    QRect addContactRect() const { return m_addContactRect; }
    // Where the time and the unread badge are drawn at the row's width; null when not shown.
    QRect timeRect() const;
    QRect badgeRect() const;
    // The content conversation shown under the row; null when none.
    ContentConversationView *contentConversation() const { return m_conversation; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tapped();
    // Its height may have changed without a change of its object (its content conversation).
    void heightChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Geometry;
    void rebuild();
    void onChanged(const QString &key, const ChangeValue &value);
    void fetchMembers();
    void addContact();
    void openDomain();
    void placeChildren();
    Geometry measure(int width) const;
    int measureLastMessage(Geometry &g, int width) const;
    QFont lastMessageFont() const;

    ObjectModelPtr m_given;
    ObjectModelPtr m_drawn;
    ObjectListTileOptions m_options;
    ObjectRowPlan m_plan;
    QString m_fetchedFor; // the object whose members were asked for
    bool m_loadingMembers = false;
    bool m_addingContact = false;
    int m_rebuilds = 0;
    bool m_pressed = false;

    ObjectAvatar *m_avatar = nullptr;
    CachedImage *m_thumbnail = nullptr;
    HashTaggableText *m_description = nullptr;
    ObjectAttributesStatus *m_status = nullptr;
    DotsIndicator *m_dots = nullptr;
    ContentConversationView *m_conversation = nullptr;
    QString m_conversationFor;               // the object and conversation it shows
    std::vector<CachedImage *> m_thumbnails; // the last message's photos
    QStringList m_thumbnailUrls;
    QPointer<QWidget> m_trailing;
    QRect m_domainRect;
    QRect m_addContactRect;
};

} // namespace kx
