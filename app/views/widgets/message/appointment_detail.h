#pragma once
// The full page of one appointment: title, start and end, its place (a tap
// opens the map of it) and the description with tappable links. The desktop
// has no device calendar to export to, so the bar carries no action.
#include "models/event_model.h"
#include "views/screen.h"

class QLabel;

namespace kx {

class KxAppBarSub;

class AppointmentDetail : public Screen {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "/appointment_detail";

    explicit AppointmentDetail(const EventModel &event, QWidget *parent = nullptr);

    KxAppBarSub *bar() const { return m_bar; }
    QWidget *placeRow() const { return m_placeRow; } // nullptr without a place
    QWidget *descriptionBlock() const { return m_description; }

private:
    EventModel m_event;
    KxAppBarSub *m_bar = nullptr;
    QWidget *m_placeRow = nullptr;
    QWidget *m_description = nullptr;
};

} // namespace kx
