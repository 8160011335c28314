#include "views/widgets/map/location_message.h"

#include "views/widgets/map/location_trace.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/message/message_location.h"
#include "views/widgets/message/message_renderers.h"

#include <QVBoxLayout>

namespace kx {
namespace {

QVBoxLayout *blockColumn(QWidget *block)
{
    auto *box = new QVBoxLayout(block);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    return box;
}

void addBody(QVBoxLayout *box, const QString &body, const RendererRequest &r, QWidget *block)
{
    if (body.isEmpty()) return;
    box->addSpacing(4);
    box->addWidget(plainBodyLabel(body, r.textColor, block));
    box->addSpacing(8);
}

} // namespace

QWidget *locationMessage(const RendererRequest &r, QWidget *parent)
{
    const LocationMessage::PlacePlan plan = LocationMessage::placePlan(*r.drawn);
    if (plan.showBody) return nullptr;
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("kxLocationMessage"));
    QVBoxLayout *box = blockColumn(block);
    addBody(box, plan.body, r, block);
    box->addWidget(new LocationMapView(plan.longitude, plan.latitude, block));
    return block;
}

QWidget *locationTraceMessage(const RendererRequest &r, QWidget *parent)
{
    const LocationMessage::TracePlan plan = LocationMessage::tracePlan(*r.drawn);
    if (plan.showBody) return nullptr;
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("kxLocationTraceMessage"));
    QVBoxLayout *box = blockColumn(block);
    addBody(box, plan.body, r, block);
    if (!plan.timeText.isEmpty()) {
        box->addWidget(plainBodyLabel(plan.timeText, r.textColor, block));
        box->addSpacing(4);
    }
    box->addWidget(new LocationTraceMapView(*r.drawn, block));
    return block;
}

} // namespace kx
