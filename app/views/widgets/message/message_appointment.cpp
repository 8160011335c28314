/*
 * Makes the widgets for appointment, calendar and channel messages. appointmentFamilyMessage
 * chooses by the row's route; for an appointment, plan first turns the JSON into a Plan, which
 * MessageAppointment lays out as a card. A tap on the card pushes the detail page through the
 * navigator. A null result or an exception means that no widget was made. Parsing comes before the
 * widgets, so malformed data leaves none half built.
 */
#include "views/widgets/message/message_appointment.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/string_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/form/calendar_data.h"
#include "models/form/channel_data.h"
#include "platform/dialogs.h"
#include "platform/json.h"
#include "platform/navigator.h"
#include "registry.h"
#include "spawn.h"
#include "views/paint/painters.h"
#include "views/widgets/calendar/calendar_views.h"
#include "views/widgets/form/channel_form.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/message/appointment_detail.h"
#include "views/widgets/message/message_kinds.h"
#include "views/widgets/message/message_renderers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

namespace kx {

namespace AppointmentMessage {

namespace {

constexpr IconData kAppointmentEventIcon{0xe878, IconFamily::Material}; // "event"

} // namespace

// Missing texts become empty and missing coordinates 0, but a missing start or end leaves from or
// to unset, and the card then leaves out that row.
Plan planOf(const EventModel &event)
{
    Plan p;
    p.show = Show::Card;
    p.event = event;
    p.icon = kAppointmentEventIcon;
    p.title = event.title.value_or(QString());
    if (const auto start = event.getStartTimeWithTZ()) p.from = StringHelper::formatDateTime(*start);
    if (const auto end = event.getEndTimeWithTZ()) p.to = StringHelper::formatDateTime(*end);
    p.description = event.description.value_or(QString());
    p.latitude = event.latitude.value_or(0);
    p.longitude = event.longitude.value_or(0);
    // Since 0 stands for a missing coordinate, both must differ from it: latitude 10 without a
    // longitude is no place.
    p.hasPlace = p.latitude != 0 && p.longitude != 0;
    p.address = event.address.value_or(QString());
    return p;
}

// "FormValue" is read only when there is no "Appointment". With neither, a default Plan comes
// back; a payload that cannot be read gives Show::Body, so the exception does not reach the
// caller.
Plan plan(const MessageModel &message)
{
    const Json *payload = json::find(message.raw, "Appointment");
    if (!payload) payload = json::find(message.raw, "FormValue");
    if (!payload) return {};
    try {
        return planOf(EventModel::fromJson(*payload));
    } catch (const std::exception &) {
        Plan p;
        p.show = Show::Body;
        return p;
    }
}

QString fromLabel(const QWidget *context)
{
    return KxLocalization::trans(context, QStringLiteral("From")) + QStringLiteral(": ");
}

QString toLabel(const QWidget *context)
{
    return KxLocalization::trans(context, QStringLiteral("To")) + QStringLiteral(": ");
}

} // namespace AppointmentMessage

namespace {

namespace AM = AppointmentMessage;

// At most a few lines of text, the last cut with an ellipsis.
class AppointmentLines : public QWidget {
public:
    AppointmentLines(const QString &text, int maxLines, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_maxLines(maxLines)
    {
        setObjectName(QStringLiteral("kxAppointmentDescription"));
        // Tells the layout that the height follows from the width, since narrower text wraps into
        // more lines.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The lines are painted by hand and may be cut, so assistive tools get the full text from
        // here.
        setAccessibleName(text);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Wraps with the same call and limit as lines(), so the reserved height fits what is
        // painted. Three lines at a spacing of 16 need 48 pixels.
        return int(paint::wrapLines(m_text, font(), width, m_maxLines).size()) * fontMetrics().lineSpacing();
    }
    QSize sizeHint() const override
    {
        // Suggests the width of the first 40 characters, and at least 1 so that an empty text is
        // not wrapped at width 0.
        const int width = qMax(fontMetrics().horizontalAdvance(m_text.left(40)), 1);
        return {width, heightForWidth(width)};
    }
    // Lets a layout make the text narrower than its hint, which a long word would otherwise
    // prevent.
    QSize minimumSizeHint() const override { return {0, 0}; }
    QStringList lines() const { return paint::wrapLines(m_text, font(), width(), m_maxLines); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm = fontMetrics();
        // drawText takes the baseline, so the first line starts one ascent down. With an ascent of
        // 12 and a spacing of 16 the baselines are 12, 28 and 44.
        int y = fm.ascent();
        for (const QString &line : lines()) {
            p.drawText(0, y, line);
            y += fm.lineSpacing();
        }
    }

private:
    QString m_text;
    int m_maxLines;
};

QLabel *appointmentLabel(const QString &text, const char *name, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // The text comes from a message: as plain text, any markup in it is shown as written instead
    // of being interpreted.
    label->setTextFormat(Qt::PlainText);
    // An invalid colour means that the row has none of its own; the label then keeps its inherited
    // palette.
    if (color.isValid()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color);
        label->setPalette(pal);
    }
    return label;
}

// Adds nothing for an unset value. The minimum width of the name makes the values of "From" and
// "To" start at the same place as long as both names fit in it.
void addAppointmentTime(QVBoxLayout *column, const QString &label, const std::optional<QString> &value,
                        const QColor &color, QWidget *parent)
{
    if (!value) return;
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QLabel *name = appointmentLabel(label, "kxAppointmentTimeLabel", color, parent);
    name->setMinimumWidth(AM::kCardLabelSlot);
    row->addWidget(name);
    row->addWidget(appointmentLabel(*value, "kxAppointmentTimeValue", color, parent), 1);
    column->addLayout(row);
}

// The context is held by a QPointer, which turns null if the widget is destroyed before this runs.
// Exceptions are logged here and do not reach spawn.
QCoro::Task<> showAppointmentPlace(QPointer<QWidget> context, double latitude, double longitude)
{
    try {
        if (!context) co_return;
        // LocationView takes the longitude first, the reverse of this function's own order.
        auto *page = new LocationView(longitude, latitude, true);
        co_await showDialog(context, page, DialogOptions::fullWindow(QStringLiteral("/location_view")));
    } catch (const std::exception &e) {
        Utils::logError(QStringLiteral("MessageAppointment._onPressedLocation(): ") + QString::fromUtf8(e.what()));
    }
}

// Drops the page's result to give a task without a value. The pushed task is taken by value so
// that it lives in this coroutine for as long as it is awaited.
QCoro::Task<> awaitAppointmentPush(QCoro::Task<QVariant> pushed) { co_await std::move(pushed); }

} // namespace

// Keeps a copy of the plan, because the event in it is needed later, when the card is tapped. An
// icon stands on the left, and the column beside it takes the remaining width.
MessageAppointment::MessageAppointment(const AppointmentMessage::Plan &plan, const QColor &textColor, QWidget *parent)
    : QWidget(parent)
    , m_plan(plan)
{
    setObjectName(QStringLiteral("kxAppointmentCard"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(plan.title);
    const QColor ink = textColor.isValid() ? textColor : AppTheme::current().iconColor;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *icon = new IconView(plan.icon, SizeConfig::icon, ink, this);
    icon->setObjectName(QStringLiteral("kxAppointmentIcon"));
    icon->setMinimumWidth(AM::kIconSlot);
    // Without a colour of the row's own the icon follows the theme in force.
    if (!textColor.isValid()) followThemeIconColor(icon);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addLayout(column, 1);
    QLabel *title = appointmentLabel(plan.title, "kxAppointmentTitle", textColor, this);
    title->setWordWrap(true);
    column->addWidget(title);
    column->addSpacing(SizeConfig::gapTiny);
    addAppointmentTime(column, AM::fromLabel(this), plan.from, textColor, this);
    addAppointmentTime(column, AM::toLabel(this), plan.to, textColor, this);
    auto *description = new AppointmentLines(plan.description, AM::kDescriptionLines, this);
    if (textColor.isValid()) {
        QPalette pal = description->palette();
        pal.setColor(QPalette::WindowText, textColor);
        description->setPalette(pal);
    }
    column->addWidget(description);
    column->addSpacing(SizeConfig::gapSmall);
    // The invalid colour leaves this label with the inherited palette even when the row sets a
    // text colour.
    QLabel *details = appointmentLabel(KxLocalization::trans(this, QStringLiteral("View details")),
                                       "kxAppointmentViewDetails", QColor(), this);
    column->addWidget(details, 0, Qt::AlignLeft);
}

// Accepting the press stops it from going on to the parent and makes the matching release arrive
// here.
void MessageAppointment::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void MessageAppointment::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap is a left press and a left release inside the card; dragging out before letting go
    // opens nothing. The flag is cleared in either case, so an old press cannot complete a later
    // release.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (!tapped) return;
    openAppointmentDetail(this, m_plan.event);
    Q_EMIT opened();
}

// Does nothing when no navigator belongs to the context. The event is copied into the QVariant, so
// the page does not depend on the card that opened it.
void openAppointmentDetail(QWidget *context, const EventModel &event)
{
    Navigator *navigator = Registry::instance().navigatorOf(context);
    if (!navigator) return;
    spawn(navigator, awaitAppointmentPush(navigator->pushNamed(QString::fromLatin1(AppointmentDetail::kRouteName),
                                                               QVariant::fromValue(event))));
}

void openAppointmentPlace(QWidget *context, double latitude, double longitude)
{
    spawn(context, showAppointmentPlace(context, latitude, longitude));
}

// May throw when the message is not a calendar. Only a "TypeID" string equal to the day kind,
// compared lower-cased, gives a day view; a missing or other value gives a month.
MessageCalendar::MessageCalendar(const MessageModel &message, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxMessageCalendar"));
    auto data = std::make_shared<CalendarData>(CalendarData::fromJson(message.raw));
    const Json *kind = json::find(message.raw, "TypeID");
    m_day = kind && kind->is_string()
            && QString::fromStdString(kind->get<std::string>()).toLower() == ContentKinds::TypeCalendarDay;
    // Set after parsing and before the view is made, so the message's kind decides over whatever
    // view type the data carried.
    data->viewType = m_day ? CalendarViewType::Day : CalendarViewType::Month;
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (m_day) {
        m_calendar = new CalendarDayView(data, true, this);
        // Shown, never touched: the chat scrolls over it.
        m_calendar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_calendar->setFocusPolicy(Qt::NoFocus);
    } else {
        m_calendar = new CalendarMonthView(data, true, this);
        m_calendar->setFixedHeight(kMonthHeight);
    }
    box->addWidget(m_calendar);
}

// Puts new data into the existing view when a month follows a month. False means that nothing was
// changed and the caller needs a new widget: a day view cannot be reused, nor can a month turn
// into a day.
bool MessageCalendar::reuseFor(const MessageModel &message)
{
    const Json *kind = json::find(message.raw, "TypeID");
    const bool day = kind && kind->is_string()
                     && QString::fromStdString(kind->get<std::string>()).toLower() == ContentKinds::TypeCalendarDay;
    auto *month = qobject_cast<CalendarMonthView *>(m_calendar);
    if (day || m_day || !month) return false;
    // Parsed before the view is touched: if this throws, the old month stays as it was.
    auto data = std::make_shared<CalendarData>(CalendarData::fromJson(message.raw));
    data->viewType = CalendarViewType::Month;
    month->setCalendar(std::move(data));
    return true;
}

// Null comes back for no message, an unreadable appointment, a missing "Channel" or a renderer of
// another family. The caller must be ready for that and for exceptions from the calendar and
// channel data.
QWidget *appointmentFamilyMessage(const RendererRequest &r, QWidget *parent)
{
    if (!r.drawn) return nullptr;
    switch (r.route.renderer) {
    case MessageRenderer::Appointment: {
        const AM::Plan p = AM::plan(*r.drawn);
        if (p.show == AM::Show::Body) return nullptr;
        // An empty widget of size 0 by 0 rather than null, because null already stands for an
        // appointment that could not be read.
        if (p.show == AM::Show::Nothing) {
            auto *empty = new QWidget(parent);
            empty->setObjectName(QStringLiteral("kxAppointmentEmpty"));
            empty->setFixedSize(0, 0);
            return empty;
        }
        return new MessageAppointment(p, r.textColor, parent);
    }
    case MessageRenderer::Calendar: {
        // Read before any widget exists: a calendar of the wrong shape throws
        // and the row shows the Body.
        (void)CalendarData::fromJson(r.drawn->raw);
        return new MessageCalendar(*r.drawn, parent);
    }
    case MessageRenderer::Channel: {
        const Json *channel = json::find(r.drawn->raw, "Channel");
        if (!channel) return nullptr;
        // Read into a record first, so bad channel data throws before a view has been created
        // under the parent.
        const ChannelData record = ChannelData::fromJson(Json(*channel));
        return new ChannelView(record, parent);
    }
    default: return nullptr;
    }
}

} // namespace kx
