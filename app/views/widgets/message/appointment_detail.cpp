/*
 * Builds the scrollable page of one appointment in a single pass of the constructor:
 * AppointmentMessage::planOf() turns the event into ready values, and the helpers above the class
 * turn those into widgets, from top to bottom in one column. Parts the plan lacks (a start, an
 * end, a place, a description) get no widget, so the pointers to the place row and the description
 * stay null. After construction only clicks do anything: links open through SpecialLink, the place
 * row through an event filter.
 */
#include "views/widgets/message/appointment_detail.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "platform/icon_font.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/message/linkifier.h"
#include "views/widgets/message/message_appointment.h"
#include "views/widgets/others/special_link.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kx {

namespace {

// Plain text keeps the event's own words from being read as markup by QLabel; wrapping lets long
// ones grow downwards.
QLabel *appointmentDetailLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Adds nothing without a value. The label's minimum width, kDetailLabelSlot, lets the start and
// end times begin at the same x as long as both labels fit in it.
void addAppointmentDetailTime(QVBoxLayout *column, const QString &label, const std::optional<QString> &value,
                              QWidget *parent)
{
    if (!value) return;
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QLabel *name = appointmentDetailLabel(label, "kxAppointmentDetailLabel", parent);
    name->setWordWrap(false);
    name->setMinimumWidth(AppointmentMessage::kDetailLabelSlot);
    row->addWidget(name);
    row->addWidget(appointmentDetailLabel(*value, "kxAppointmentDetailTime", parent), 1);
    column->addLayout(row);
}

// The description: its text selectable, its web addresses links.
QWidget *appointmentDetailDescription(const QString &text, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("kxAppointmentDetailDescription"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, SizeConfig::gapLarge, 0, SizeConfig::gapLarge);
    column->setSpacing(0);
    // Text pieces gather here until an address or the end, so neighbouring pieces share one label.
    // Text, address, text gives three widgets: label, link, label.
    QString run;
    const auto flush = [&] {
        // A run of white space alone, as between two addresses, would show as an empty label; it
        // is dropped.
        if (run.trimmed().isEmpty()) {
            run.clear();
            return;
        }
        QLabel *label = appointmentDetailLabel(run, "kxAppointmentDetailText", block);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
        run.clear();
    };
    for (const TextPiece &piece : linkify(text)) {
        if (piece.kind != TextPiece::Kind::Url) {
            run += piece.text;
            continue;
        }
        // The text before the address goes in first, or the column would lose the order of the
        // description.
        flush();
        QLabel *shown = appointmentDetailLabel(piece.text, "kxAppointmentDetailLink", block);
        column->addWidget(new SpecialLink(linkViewTarget(piece.target), shown, block));
    }
    // Text after the last address, or the whole description when it has none.
    flush();
    return block;
}

// Opens the place dialog on a left click of the row it watches.
class AppointmentPlaceTap : public QObject {
public:
    // The row is the parent, so the filter is deleted with it.
    AppointmentPlaceTap(QWidget *row, double latitude, double longitude)
        : QObject(row)
        , m_latitude(latitude)
        , m_longitude(longitude)
    {
        row->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Other events, and releases that do not count as a tap, return false and reach the row as
        // usual.
        if (event->type() != QEvent::MouseButtonRelease) return false;
        auto *row = static_cast<QWidget *>(watched);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so dragging off the row cancels the tap.
        if (mouse->button() != Qt::LeftButton || !row->rect().contains(mouse->position().toPoint())) return false;
        openAppointmentPlace(row, m_latitude, m_longitude);
        return true;
    }

private:
    double m_latitude;
    double m_longitude;
};

} // namespace

AppointmentDetail::AppointmentDetail(const EventModel &event, QWidget *parent)
    : Screen(parent)
    , m_event(event)
{
    setObjectName(QStringLiteral("kxAppointmentDetail"));
    const AppointmentMessage::Plan plan = AppointmentMessage::planOf(event);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar =
        new KxAppBarSub(KxLocalization::trans(this, QStringLiteral("Appointment")), nullptr, false, {}, nullptr, this);
    outer->addWidget(m_bar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("kxAppointmentDetailScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("kxAppointmentDetailBody"));
    auto *column = new QVBoxLayout(body);
    const int margin = SizeConfig::gapLarge;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);

    QLabel *title = appointmentDetailLabel(plan.title, "kxAppointmentDetailTitle", body);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(title);
    column->addSpacing(SizeConfig::gapLarge);
    addAppointmentDetailTime(column, AppointmentMessage::fromLabel(this), plan.from, body);
    addAppointmentDetailTime(column, AppointmentMessage::toLabel(this), plan.to, body);
    column->addSpacing(SizeConfig::gapSmall);

    if (plan.hasPlace) {
        m_placeRow = new QWidget(body);
        m_placeRow->setObjectName(QStringLiteral("kxAppointmentPlace"));
        m_placeRow->setCursor(Qt::PointingHandCursor);
        m_placeRow->setAccessibleName(plan.address);
        auto *row = new QHBoxLayout(m_placeRow);
        row->setContentsMargins(0, SizeConfig::gapSmall, 0, SizeConfig::gapSmall);
        row->setSpacing(SizeConfig::gapSmall);
        auto *pin = new IconView(Icons::location_on, SizeConfig::icon, AppTheme::primary, m_placeRow);
        // The pin and the address let the mouse through: the release must land on the row, the one
        // widget the filter watches.
        pin->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(pin);
        QLabel *address = appointmentDetailLabel(plan.address, "kxAppointmentDetailAddress", m_placeRow);
        address->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(address, 1);
        new AppointmentPlaceTap(m_placeRow, plan.latitude, plan.longitude);
        column->addWidget(m_placeRow);
    }
    if (!plan.description.isEmpty()) {
        m_description = appointmentDetailDescription(plan.description, body);
        column->addWidget(m_description);
    }
    // Takes the spare height when the content is shorter than the page, keeping the rows together
    // at the top.
    column->addStretch(1);
    scroll->setWidget(body);
}

} // namespace kx
