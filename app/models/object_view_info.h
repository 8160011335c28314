#pragma once
// The full view of one object in one view type, and the link record of an
// object placed into another.
#include "platform/json.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace kx {

class ObjectModel;

class ObjectViewInfo {
public:
    QString viewObjectID;
    QString viewTypeID;
    std::shared_ptr<ObjectModel> object;
    std::shared_ptr<ObjectModel> ownerObject;
    std::shared_ptr<ObjectModel> parentObject;
    QList<std::shared_ptr<ObjectModel>> subObjects;
    std::optional<Json> objectView; // the layout of the view
    std::optional<QString> accessRole;

    // The server form; a form without "Object" is malformed and throws KxException.
    static ObjectViewInfo fromJson(const QString &viewObjectID, const QString &viewTypeID, const Json &map);
    // The stored form: objects come back from the object cache by id, those
    // that left it are missing.
    static ObjectViewInfo fromHiveJson(const Json &map);
    // The stored form: objects replaced by their ids.
    Json toJson() const;

    // Whether the signed-in user may edit the viewed object.
    bool isEditable() const;
    // Drops the sub-objects with the ids of the given objects.
    void removeSubObjects(const QList<std::shared_ptr<ObjectModel>> &objects);
};

class ObjectInfoModel {
public:
    QString destObjectID;
    QString objectID;
    QString objectTypeID;
    QString objectOwnerID;
    QString name;
    QString description;
    QString status;
    qint64 updatedAt = 0;
    QString updatedBy;
    std::optional<Json> state;
    std::optional<Json> objectInfo;

    static ObjectInfoModel fromJson(const Json &map);
    Json toJson() const;
    QString toString() const;
};

} // namespace kx
