#pragma once
// Where a text or files shared from another application go: the chosen
// destinations in the order of choosing and the publish choices, plus the
// pure rules of the share destination screen (lists, tabs, filter,
// addressing, message kind, the publish payload, the page after sending),
// tested without a window.
#include "platform/json_fwd.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kx {

class ObjectModel;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

class ReceiveShareDestinationData : public QObject {
    Q_OBJECT
public:
    explicit ReceiveShareDestinationData(QObject *parent = nullptr);

    bool multiSelect = false;
    bool publishToMoment = false;
    bool publishToProfile = false;
    // "New Bucket", owned by and showing the avatar of the signed-in user.
    ObjectModelPtr newBucket;

    const QList<ObjectModelPtr> &selectedObjects() const { return m_selected; }
    bool isSelected(const ObjectModel &object) const;
    // Selected: appended when several may be chosen, else the only entry;
    // unselected: every entry with that id goes.
    void onObjectChanged(const ObjectModelPtr &object, bool selected);

Q_SIGNALS:
    void changed();

private:
    QList<ObjectModelPtr> m_selected;
};

struct ReceiveShareLists {
    QList<ObjectModelPtr> contacts;
    QList<ObjectModelPtr> chats; // no one-to-one chats
    QList<ObjectModelPtr> userGroups;
};

struct ReceiveShareTab {
    enum Kind { All, Contacts, Groups, GroupChats, Channels };
    Kind kind = All;
    QString name; // untranslated
    int count = 0;
};

// How a message reaches one destination.
struct ShareAddress {
    std::optional<QString> conversationID;
    std::optional<QString> receiverID;
};

// The page after the check action.
struct ShareNextScreen {
    enum Kind { Stay, Moments, Profile, Home, Chat };
    Kind kind = Stay;
    QString conversationID; // Chat only
};

namespace ReceiveSharePlan {

// Chats without the one-to-one ones.
QList<ObjectModelPtr> chatsOf(const QList<ObjectModelPtr> &chatList);
// Contacts and chats by display name and tags; user groups as they are.
ReceiveShareLists filter(const ReceiveShareLists &full, const QString &text, const QStringList &tags);
// Tabs: All, Contacts, Groups (only with user groups), Group Chats, Channels.
QList<ReceiveShareTab> tabs(const ReceiveShareLists &shown, bool hasUserGroups);
// The rows of a tab; chats newest first. "All" holds no user group.
QList<ObjectModelPtr> rows(const ReceiveShareLists &shown, ReceiveShareTab::Kind kind);
// "No results for \"text\"" or "No Data".
QString emptyText(const QString &filterText);
// Users and user groups by receiver, the rest by conversation.
ShareAddress addressOf(const ObjectModel &object);
// TypePhotos when every path is an image, else TypeFiles.
QString messageKind(const QStringList &paths);
// The "DeliveryOption" map of a publish, keys in the server's order.
Json deliveryOption(bool publishToMoment, bool publishToProfile, const ObjectModel &bucket,
                    const ObjectModelPtr &templateObject);
// `p2pOf` gives the cached one-to-one conversation with a user ("" for none).
ShareNextScreen nextScreen(const ReceiveShareDestinationData &data,
                           const std::function<QString(const QString &userId)> &p2pOf);

} // namespace ReceiveSharePlan

} // namespace kx
