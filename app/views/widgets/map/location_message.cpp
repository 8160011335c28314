#include "views/widgets/map/location_message.h"

#include "helpers/string_helper.h"
#include "platform/json.h"
#include "views/widgets/map/location_trace.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/message/message_renderers.h"

#include <QVBoxLayout>
#include <cmath>

namespace kx {
namespace {

// A coordinate as the server sends it: a number or its text.
std::optional<double> coordinate(const Json &place, const char *key)
{
    const Json *v = json::find(place, key);
    if (!v) return std::nullopt;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v->get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) return d;
    }
    return std::nullopt;
}

QVBoxLayout *blockColumn(QWidget *block)
{
    auto *box = new QVBoxLayout(block);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    return box;
}

void addBody(QVBoxLayout *box, const RendererRequest &r, QWidget *block)
{
    if (r.drawn->body.isEmpty()) return;
    box->addSpacing(4);
    box->addWidget(plainBodyLabel(r.drawn->body, r.textColor, block));
    box->addSpacing(8);
}

} // namespace

QWidget *locationMessage(const RendererRequest &r, QWidget *parent)
{
    const Json &raw = r.drawn->raw;
    const Json *place = json::find(raw, "Location");
    if (!place) place = json::find(raw, "FormValue");
    if (!place || !place->is_object()) return nullptr;
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("kxLocationMessage"));
    QVBoxLayout *box = blockColumn(block);
    addBody(box, r, block);
    box->addWidget(new LocationMapView(coordinate(*place, "Longitude"), coordinate(*place, "Latitude"), block));
    return block;
}

QWidget *locationTraceMessage(const RendererRequest &r, QWidget *parent)
{
    const Json &raw = r.drawn->raw;
    const Json *locations = json::find(raw, "Locations");
    const Json *traces = json::find(raw, "Traces");
    const bool hasLocations = locations && locations->is_array();
    if (!hasLocations && !(traces && traces->is_array())) return nullptr;
    // The time of the last reported point, else of the message's last change.
    qint64 time = r.drawn->updatedAt;
    if (hasLocations && !locations->empty() && locations->back().is_object()) {
        const Json *stamp = json::find(locations->back(), "Timestamp");
        // A stamp beyond 64 bits is no time (and converting it would be undefined).
        if (stamp && stamp->is_number()) {
            const double at = stamp->get<double>();
            if (at > -9.2e18 && at < 9.2e18) time = qint64(at);
        }
    }
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("kxLocationTraceMessage"));
    QVBoxLayout *box = blockColumn(block);
    addBody(box, r, block);
    if (time > 0) {
        box->addWidget(plainBodyLabel(StringHelper::formatTimestampToDateTime(time), r.textColor, block));
        box->addSpacing(4);
    }
    box->addWidget(new LocationTraceMapView(*r.drawn, block));
    return block;
}

} // namespace kx
