/*
 * Builds the chat rows for places and traces: an optional body text, and for traces an optional
 * time, above a map preview. A plan worked out from the message decides what is shown; when it
 * asks for the plain body, the factory functions return null. A finished row can also take over
 * another message through reuseFor(), which works only if that message needs the same labels,
 * because labels are created in the constructors and never added or removed later.
 */
#include "views/widgets/map/location_message.h"

#include "views/widgets/map/location_trace.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/message/message_location.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/message/reusable_row.h"

#include <QLabel>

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

// An empty body adds neither label nor spacing and gives null. The blocks keep that null as the
// sign that they have no body line, and reuseFor() compares against it.
QWidget *addBody(QVBoxLayout *box, const QString &body, const RendererRequest &r, QWidget *block)
{
    if (body.isEmpty()) return nullptr;
    box->addSpacing(4);
    QWidget *label = plainBodyLabel(body, r.textColor, block);
    box->addWidget(label);
    box->addSpacing(8);
    return label;
}

// A place: its body over the map of its point. Shows another place with a
// body when it has one, and without when not.
class LocationPlaceBlock : public QWidget, public ReusableRow {
public:
    LocationPlaceBlock(const LocationMessage::PlacePlan &plan, const RendererRequest &r, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kxLocationMessage"));
        QVBoxLayout *box = blockColumn(this);
        m_body = qobject_cast<QLabel *>(addBody(box, plan.body, r, this));
        m_map = new LocationMapView(plan.longitude, plan.latitude, this);
        box->addWidget(m_map);
    }
    bool reuseFor(const MessageModel &message) override
    {
        const LocationMessage::PlacePlan plan = LocationMessage::placePlan(message);
        // Everything is checked before anything changes, so a refused row still shows its old
        // message in full. A row built without a body refuses a message that has one, and the
        // other way round.
        if (plan.showBody || plan.body.isEmpty() != (m_body == nullptr)) return false;
        if (m_body) m_body->setText(plan.body);
        m_map->setPlace(plan.longitude, plan.latitude);
        return true;
    }

private:
    QLabel *m_body = nullptr;
    LocationMapView *m_map = nullptr;
};

// A trace: its body and time over the map of its traces. Shows another
// trace with the same lines above its map (a body, a time).
class LocationTraceBlock : public QWidget, public ReusableRow {
public:
    LocationTraceBlock(const LocationMessage::TracePlan &plan, const MessageModel &message, const RendererRequest &r,
                       QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kxLocationTraceMessage"));
        QVBoxLayout *box = blockColumn(this);
        m_body = qobject_cast<QLabel *>(addBody(box, plan.body, r, this));
        if (!plan.timeText.isEmpty()) {
            m_time = qobject_cast<QLabel *>(plainBodyLabel(plan.timeText, r.textColor, this));
            box->addWidget(m_time);
            box->addSpacing(4);
        }
        m_map = new LocationTraceMapView(message, this);
        box->addWidget(m_map);
    }
    bool reuseFor(const MessageModel &message) override
    {
        const LocationMessage::TracePlan plan = LocationMessage::tracePlan(message);
        // showMessage() must stay last in this condition: it already redraws the map when it
        // succeeds, so it may run only once the labels are known to match. The texts are set after
        // it, since it can still refuse.
        if (plan.showBody || plan.body.isEmpty() != (m_body == nullptr)
            || plan.timeText.isEmpty() != (m_time == nullptr) || !m_map->showMessage(message))
            return false;
        if (m_body) m_body->setText(plan.body);
        if (m_time) m_time->setText(plan.timeText);
        return true;
    }

private:
    QLabel *m_body = nullptr;
    QLabel *m_time = nullptr;
    LocationTraceMapView *m_map = nullptr;
};

} // namespace

// The message is planned before any widget is made, so a message without a place costs no map and
// leaves nothing behind in the parent.
QWidget *locationMessage(const RendererRequest &r, QWidget *parent)
{
    const LocationMessage::PlacePlan plan = LocationMessage::placePlan(*r.drawn);
    if (plan.showBody) return nullptr;
    return new LocationPlaceBlock(plan, r, parent);
}

QWidget *locationTraceMessage(const RendererRequest &r, QWidget *parent)
{
    const LocationMessage::TracePlan plan = LocationMessage::tracePlan(*r.drawn);
    if (plan.showBody) return nullptr;
    return new LocationTraceBlock(plan, *r.drawn, r, parent);
}

} // namespace kx
