#include "views/widgets/avatar/icon_data_kavo.h"

namespace kx {

Json IconDataKavo::toJson() const
{
    Json map = Json::object();
    map["CodePoint"] = codePoint;
    map["Color"] = ss(color);
    map["BackgroundColor"] = ss(backgroundColor);
    return map;
}

QString IconDataKavo::toString() const { return json::dump(toJson()); }

} // namespace kx
