#pragma once
// One cached web address with its local copy (or, for a page, its link
// preview JSON in `description`). A value type: equal when all four fields are.
#include "platform/json.h"

#include <QHashFunctions>
#include <QString>

namespace kx {

struct CachedImageEntity {
    QString imageUrl;
    QString localPath; // empty when only the description is kept
    QString description;
    qint64 updatedAt = 0; // ms since the epoch

    bool operator==(const CachedImageEntity &) const = default;

    Json toJson() const
    {
        Json j = Json::object();
        j["imageUrl"] = ss(imageUrl);
        j["localPath"] = ss(localPath);
        j["Description"] = ss(description);
        j["updatedAt"] = updatedAt;
        return j;
    }
};

inline size_t qHash(const CachedImageEntity &e, size_t seed = 0) noexcept
{
    return qHashMulti(seed, e.imageUrl, e.localPath, e.description, e.updatedAt);
}

} // namespace kx
