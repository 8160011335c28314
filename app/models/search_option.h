#pragma once
// The filter of a search, with a title when it is saved.
#include "platform/json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kx {

struct GeoPoint {
    double latitude = 0.0;
    double longitude = 0.0;
    friend bool operator==(const GeoPoint &, const GeoPoint &) = default;
};

class SearchOption {
public:
    explicit SearchOption(QString query = {})
        : query(std::move(query))
    {}

    QString query;
    Json category = Json::object(); // category id to category title, in selection order
    qint64 startTime = 0;
    qint64 endTime = 0;
    std::optional<GeoPoint> location;
    QString address;
    bool switchOnAvailableTime = false;
    bool switchOnCategory = false;
    QString searchTitle;
    std::optional<QStringList> domains;
    std::optional<double> distance; // km

    static SearchOption fromJson(const Json &map);
    Json toJson() const;
    QString toString() const;

    // Nothing to search by: no category or time-span switch, no place, no query.
    bool isEmpty() const;
    // Clears every filter but the query and the title.
    void clearAll();
    // The path of the first chosen category in Data::searchCategories();
    // nothing when no category is chosen.
    std::optional<QString> getCategoryText() const;
};

} // namespace kx
