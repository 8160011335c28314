#pragma once
// A named server list of objects as the object cache keeps it, and the body
// of the request for one page of such a list.
#include "platform/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kx {

class ObjectModel;

class ObjectList {
public:
    // Group name to object ids, in insertion order.
    using Groups = QList<std::pair<QString, QStringList>>;

    QString listName;
    Groups groups;
    QStringList objectIDs;
    QString userID;
    QString objectListID;

    qsizetype length() const { return objectIDs.size(); }
    bool isEmpty() const { return objectIDs.isEmpty(); }
    bool isNotEmpty() const { return !objectIDs.isEmpty(); }

    void add(const QString &id);    // unless already there
    void remove(const QString &id); // the first occurrence
    bool any(const QString &id) const { return objectIDs.contains(id); }
    void addAll(const QStringList &ids); // each one not yet there, in order
    void removeALl(const QList<std::shared_ptr<ObjectModel>> &objects);
    // Puts the object's id into the group (made when missing); `objectIDs` stays.
    void addObjectToGroup(const ObjectModel &object, const QString &group);
    // Merges the next page of the same server list; a page of another list is ignored.
    void addMore(const ObjectList &other);

    QStringList *group(const QString &name);
    const QStringList *group(const QString &name) const;

    // The cached objects of the ids, in list order (uncached ids skipped).
    QList<std::shared_ptr<ObjectModel>> getObjectList() const;
    // Paging cursors: the OLDEST "UpdatedAt" / "CreatedAt" among the cached
    // objects, never later than now.
    qint64 getLatestObjectUpdatedDate() const;
    qint64 getLatestObjectCreatedDate() const;
    // The same over objects already looked up.
    static qint64 oldestUpdatedDate(const QList<std::shared_ptr<ObjectModel>> &objects);
    static qint64 oldestCreatedDate(const QList<std::shared_ptr<ObjectModel>> &objects);

    Json toJson() const;

private:
    // The last look-up of the ids, kept while the cache promises the same
    // answers: opening a list of 10,000 asks for each one again.
    struct Resolved {
        const void *by = nullptr;
        quint64 stamp = 0;
        QStringList ids;
        std::vector<std::weak_ptr<ObjectModel>> objects;
    };
    mutable Resolved m_resolved;
};

class ObjectListOption {
public:
    QString listName;
    std::optional<QString> userID;
    bool includeOwner = false;
    bool includeParent = false;
    bool includeContentConversation = false;
    std::optional<qint64> skip;
    std::optional<qint64> limit;
    bool sortByOrder = false;
    bool sortByBookmark = false;
    bool sortByUpdate = false;
    bool sortByName = false; // never sent: the server does not take it
    std::optional<qint64> createdBefore;
    std::optional<qint64> updatedBefore;
    bool sortByCreation = false;

    Json toJson() const;
};

} // namespace kx
