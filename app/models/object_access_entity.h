#pragma once
// Access grants and access requests of objects, grouped by object id.
#include "platform/json_fwd.h"

#include <QList>
#include <QMap>
#include <QString>

namespace kx {

class ObjectAccessEntity {
public:
    QString objectID;
    QString objectTypeID;
    QString objectOwnerID;
    QString accessorID;
    QString accessorTypeID;
    QString role;
    QString status;
    qint64 updatedAt = 0;

    static ObjectAccessEntity fromJson(const Json &map);
    Json toJson() const;
    QString toString() const;
    bool isPending() const { return status == QLatin1String("Pending"); }

    // Order of kinds in an entity list: other kinds, profile-item buckets, joinable objects, users.
    static int getPriorityOrder(const QString &objectTypeID);
};

class ObjectAccessEntityList {
public:
    QMap<QString, QList<ObjectAccessEntity>> entities;

    // The "Document" map of the access list answer: object id to entity maps.
    static ObjectAccessEntityList fromJson(const Json &map);
    // The list of that id sorted by kind priority (in place), or a new empty
    // list (not stored) when the id has none.
    QList<ObjectAccessEntity> getListObjectAccessEntity(const QString &objectID);
    // Replaces the lists of the ids in `map`; other ids keep theirs.
    void update(const Json &map);
    // Empties the list of that id (the id stays).
    void clear(const QString &objectID);
};

} // namespace kx
