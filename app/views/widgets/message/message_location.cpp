/*
 * Reduces the JSON of place, trace and location-question messages to plain plan structs, and
 * builds the question's widget from its plan. The plan functions create no widgets and signal
 * unusable data through `showBody` instead of failing. In the widget, control runs from the
 * constructor, which stores the plan, to a click on the chip, which starts the `choose` coroutine.
 * That coroutine waits for the picker, sends the point to the answers and then emits `picked`.
 */
#include "views/widgets/message/message_location.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/string_helper.h"
#include "locale/kx_localization.h"
#include "platform/json.h"
#include "platform/location_picker.h"
#include "spawn.h"
#include "views/widgets/message/message_answers.h"
#include "views/widgets/message/message_renderers.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace kx {

namespace LocationMessage {

namespace {

// Returns a reference, so the fallback for a raw value that is no map has to be static. Pointers
// found through it stay valid only as long as the message and its raw JSON do.
const Json &placeRaw(const MessageModel &message)
{
    static const Json kPlaceNoMap = Json::object();
    return message.raw.is_object() ? message.raw : kPlaceNoMap;
}

// A coordinate under `upper`, else `lower`: 0 when missing, a number or
// numeric text as it reads, none for anything else.
std::optional<double> placeCoordinate(const Json &place, const char *upper, const char *lower)
{
    // `lower` is tried only when the first lookup finds nothing. An unusable value under `upper`
    // therefore gives none, even beside a good value under `lower`.
    const Json *v = json::find(place, upper);
    if (!v) v = json::find(place, lower);
    if (!v) return 0.0;
    if (v->is_number()) {
        const double d = v->get<double>();
        return std::isfinite(d) ? std::optional(d) : std::nullopt;
    }
    if (v->is_string()) {
        bool ok = false;
        // The text " 12.5 " is trimmed and reads as 12.5, while "abc" leaves `ok` false. Qt also
        // parses "nan" and "inf" as numbers, so the finite check is still needed after `ok`.
        const double d = QString::fromStdString(v->get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) return d;
    }
    return std::nullopt;
}

} // namespace

PlacePlan placePlan(const MessageModel &message)
{
    PlacePlan p;
    const Json &raw = placeRaw(message);
    const Json *place = json::find(raw, "Location");
    // A "Location" that is found but is no map is not replaced by "FormValue"; it leads to
    // `showBody` below.
    if (!place) place = json::find(raw, "FormValue");
    const std::optional<double> lat =
        place && place->is_object() ? placeCoordinate(*place, "Latitude", "latitude") : std::nullopt;
    const std::optional<double> lng =
        place && place->is_object() ? placeCoordinate(*place, "Longitude", "longitude") : std::nullopt;
    // One bad coordinate spoils the pair. The plan then goes back with `body` still empty, so the
    // text has to be taken from the message. An empty map passes this test, since both missing
    // coordinates read as 0.
    if (!lat || !lng) {
        p.showBody = true;
        return p;
    }
    p.body = message.body;
    p.latitude = *lat;
    p.longitude = *lng;
    // The whole map is dumped, so a change in a field other than the coordinates also counts as a
    // changed place.
    p.identity = json::dump(*place);
    return p;
}

TracePlan tracePlan(const MessageModel &message)
{
    TracePlan p;
    const Json &raw = placeRaw(message);
    const Json *locations = json::find(raw, "Locations");
    const Json *traces = json::find(raw, "Traces");
    // An empty list still makes the message a trace, with its time left at `updatedAt`. "Traces"
    // only helps to decide that; its points are not read for the time.
    const bool hasLocations = locations && locations->is_array();
    if (!hasLocations && !(traces && traces->is_array())) {
        p.showBody = true;
        return p;
    }
    p.body = message.body;
    // The time of the last reported point, else of the message's last change.
    p.time = message.updatedAt;
    if (hasLocations && !locations->empty() && locations->back().is_object()) {
        const Json *stamp = json::find(locations->back(), "Timestamp");
        // A stamp beyond 64 bits is no time (and converting it would be undefined).
        if (stamp && stamp->is_number_integer()) {
            if (const auto at = json::asInt(*stamp)) p.time = *at;
        } else if (stamp && stamp->is_number()) {
            const double at = stamp->get<double>();
            // The limits lie just inside the 64-bit range of about 9.22e18, and NaN fails both
            // comparisons. A stamp of 1700000000000.9 loses its fraction and becomes
            // 1700000000000.
            if (at > -9.2e18 && at < 9.2e18) p.time = qint64(at);
        }
    }
    if (p.time > 0) p.timeText = StringHelper::formatTimestampToDateTime(p.time);
    return p;
}

QuestionPlan questionPlan(const MessageModel &message, const std::function<QString(const QString &)> &translate)
{
    QuestionPlan q;
    q.body = message.body;
    const QString label = QStringLiteral("Select Location");
    q.chipText = translate ? translate(label) : label;
    q.icon = kPlaceIcon;
    const Json *only = json::find(placeRaw(message), "CurrentLocationOnly");
    q.currentLocationOnly = only && json::asText(*only) == QLatin1String("1");
    return q;
}

} // namespace LocationMessage

// `message` must not be null, as the plan is read from it at once. `answers` may be null, but it
// is kept as a plain pointer and has to stay valid for as long as a pick can finish.
MessageLocationQuestion::MessageLocationQuestion(MessageModelPtr message, const MessageAnswers *answers,
                                                 const QColor &textColor, QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_answers(answers)
{
    setObjectName(QStringLiteral("kxLocationQuestion"));
    m_plan = LocationMessage::questionPlan(*m_message,
                                           [this](const QString &key) { return KxLocalization::trans(this, key); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_plan.body.isEmpty()) {
        column->addWidget(plainBodyLabel(m_plan.body, textColor, this));
        column->addSpacing(SizeConfig::gapSmall);
    }
    m_chip = new QToolButton(this);
    m_chip->setObjectName(QStringLiteral("kxMessageQuestionChip"));
    m_chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_chip->setIcon(IconFont::icon(m_plan.icon, AppTheme::primary, SizeConfig::iconSmall));
    m_chip->setIconSize(QSize(SizeConfig::iconSmall, SizeConfig::iconSmall));
    m_chip->setText(m_plan.chipText);
    m_chip->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_chip, 0, Qt::AlignLeft);
    column->addSpacing(SizeConfig::gapSmall);
    connect(m_chip, &QToolButton::clicked, this, [this] { spawn(this, choose()); });
}

QCoro::Task<> MessageLocationQuestion::choose()
{
    // The widget can be destroyed while the picker is open, so `self` is tested before a member is
    // touched again.
    QPointer<MessageLocationQuestion> self(this);
    LocationPickOptions options;
    // Only the device's position: no search box and a marker that stays put.
    options.currentLocationOnly = m_plan.currentLocationOnly;
    const std::optional<PickedLocation> pick = co_await LocationPicker::instance().pickLocation(this, {}, options);
    if (!self || !pick) co_return;
    // Without answers nothing is sent, yet `picked` is still emitted for listeners.
    if (m_answers)
        m_answers->sendLocation(
            Json{{"Latitude", pick->latitude}, {"Longitude", pick->longitude}, {"Address", ss(pick->address)}});
    Q_EMIT picked(pick->latitude, pick->longitude, pick->address);
}

} // namespace kx
