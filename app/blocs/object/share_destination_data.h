#pragma once
// What the share destination chooser hands back: the chosen destinations,
// the publish choices and the access role. Listeners are told after each
// change of the selection. The opener's options and the pure rules of the
// chooser (which lists, tabs, header parts and filter) live here too, so they
// are tested without a window.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kx {

class ConversationModel;
class ObjectModel;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

class ShareDestinationData : public QObject {
    Q_OBJECT
public:
    explicit ShareDestinationData(QObject *parent = nullptr);

    bool multiSelect = false;
    bool publishToMoment = false;
    bool publishToProfile = false;
    bool saveAsTemplate = false;
    ObjectModelPtr templateObject;
    ObjectModelPtr newObject;
    std::optional<QString> accessRole;

    const QList<ObjectModelPtr> &selectedObjects() const { return m_selected; }
    void setSelectedObjects(QList<ObjectModelPtr> objects);
    bool isSelected(const ObjectModel &object) const;
    ObjectModelPtr selectedObject() const;
    bool haveSelected() const { return !m_selected.isEmpty(); }
    // Unselected: every entry with that id goes; selected: appended when
    // several may be chosen, else the only entry.
    void onObjectChanged(const ObjectModelPtr &object, bool selected);
    // The stored conversation of each selected object, in order; objects
    // without one are skipped.
    QList<std::shared_ptr<ConversationModel>> getSelectedConversation() const;

    // "New Bucket": private, hidden, feedback on, the default view type,
    // owned by and showing the avatar of the signed-in user.
    static ObjectModelPtr makeNewObject();

Q_SIGNALS:
    void changed();

private:
    QList<ObjectModelPtr> m_selected;
};

struct ShareChooserOptions {
    QString title;
    QList<ObjectModelPtr> excludedObjects;
    QStringList preselectedIds;
    bool multiSelect = false;
    bool hideSelf = false;
    bool showContacts = false;
    bool showChats = false;
    bool showUserGroups = false;
    bool templatesOnly = false;
    ObjectModelPtr object;
    bool showPublishOptions = false;
    bool showManageAccess = false;
    bool showSaveAsTemplate = false;
    bool askAccessRole = false;
};

// Every place that opens the chooser.
enum class ShareOpener {
    Share,
    GrantAccess,
    ChatAddMember,
    DetailsAddMember,
    DetailsAddGroupMembers,
    UserGroupAddMember,
    ShareWith,
    ComposerContact,
    EditorContact,
    SelectConversation,
    FormSelectContacts,
    FormSelectConversations,
    FormReceiver,
    ResponseTemplate,
    ResponseReceiver,
    FormTemplatesShare,
};
inline constexpr int kShareOpenerCount = 16;

// The options an opener gives; `object` is the shared object (Share only),
// `excluded` and `preselected` as that opener passes them.
ShareChooserOptions shareChooserOptions(ShareOpener opener, const ObjectModelPtr &object = {},
                                        const QList<ObjectModelPtr> &excluded = {},
                                        const QStringList &preselected = {});

struct ShareLists {
    QList<ObjectModelPtr> contacts;
    QList<ObjectModelPtr> userGroups;
    QList<ObjectModelPtr> chats;
    bool isEmpty() const { return contacts.isEmpty() && userGroups.isEmpty() && chats.isEmpty(); }
};

struct ShareKindTab {
    enum Kind { All, Contacts, Groups, GroupChats, Channels, Templates };
    Kind kind = All;
    QString name; // untranslated: "Contacts", "Groups" ...
    int count = 0;
};

struct ShareHeaderPlan {
    bool qrCode = false;
    bool manageAccess = false;
    bool publishToFeed = false;
    bool publishToProfile = false;
    bool saveAsTemplate = false;
    bool shown = false; // at least two of QR code, publish rows, Save as Template
};

namespace ShareChooserPlan {

// The object is the user's own profile, or a child of their own account.
bool isOwnProfile(const ObjectModel &object, const QString &myId);

// The full lists from what the caches hold; `own` is the cached own object.
ShareLists load(const ShareChooserOptions &options, const QList<ObjectModelPtr> &contactList,
                const QList<ObjectModelPtr> &userGroups, const QList<ObjectModelPtr> &chatList,
                const QList<ObjectModelPtr> &templates, const QString &myId, const ObjectModelPtr &own);

// The kind tabs with their counts, "All" first when there are two or more kinds.
QList<ShareKindTab> tabs(const ShareChooserOptions &options, const ShareLists &shown, int loadedUserGroups);

// Name (display name, any case) AND tag filter over the full lists.
bool matches(const ObjectModel &object, const QString &lowerText, const QStringList &tags);
ShareLists filter(const ShareLists &full, const QString &text, const QStringList &tags);

// The rows of one tab; chats newest first.
QList<ObjectModelPtr> rows(const ShareLists &shown, ShareKindTab::Kind kind);
// The chats in the order a chooser lists them, and those of one type.
QList<ObjectModelPtr> sortedChats(QList<ObjectModelPtr> chats);
QList<ObjectModelPtr> chatsOfType(const QList<ObjectModelPtr> &chats, QLatin1String type);

ShareHeaderPlan header(const ShareChooserOptions &options, const QString &myId);

// "No results for \"text\"", "No Data", or empty when something is shown.
QString emptyText(const ShareLists &shown, const QString &filterText);

} // namespace ShareChooserPlan

} // namespace kx
