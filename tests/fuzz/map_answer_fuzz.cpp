// Answers of the geocoding and IP-geolocation services, and the traces of a
// location-trace message: read without crashing, positions always valid.
#include "fuzz_target.h"

#include "models/message_model.h"
#include "providers/location_provider.h"
#include "views/widgets/map/location_trace.h"

#include <cmath>

namespace {

// The same bytes go to the geocoder, the IP position reader and, as message JSON, the trace
// notifier. A missing position passes checkPoint. Traces are checked by count: two or more points
// need bounds, and markers may not outnumber points.
void checkPoint(const std::optional<kx::map::LatLng> &p)
{
    // The range test is negated as a whole so that NaN, which fails every such comparison, is
    // reported too. Exactly 90 and 180 pass.
    if (p && !(std::abs(p->latitude) <= 90 && std::abs(p->longitude) <= 180))
        kx::fuzz::fail("a position outside the globe was accepted");
}

void fuzzMapAnswer(const std::uint8_t *data, std::size_t size)
{
    using namespace kx;
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)WebGeocoder::addressFrom(body);
    checkPoint(WebGeocoder::placeFrom(body));
    checkPoint(LocationProvider::positionFrom(body));
    const MessageModelPtr message = MessageModel::fromStringJson(QString::fromUtf8(body));
    if (!message) return;
    LocationTraceNotifier notifier;
    notifier.setTraces(*message);
    qsizetype points = 0;
    for (const auto &trace : notifier.traces()) points += trace.size();
    if (points >= 2 && !notifier.bounds()) kx::fuzz::fail("points without bounds");
    if (notifier.markers().size() > points) kx::fuzz::fail("more pins than points");
}

} // namespace

KX_FUZZ_TARGET(map_answer, fuzzMapAnswer)
