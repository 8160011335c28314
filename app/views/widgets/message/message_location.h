#pragma once
// What place, trace and location-question messages show, decided apart from
// drawing (the chat list paints from the same plans), and the location
// question's chip, which opens the map point picker.
#include "models/message_model.h"
#include "platform/icon_font.h"

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

class QToolButton;

namespace kx {

class MessageAnswers;

namespace LocationMessage {

inline constexpr IconData kPlaceIcon{0xe55f, IconFamily::Material}; // place

enum class Tap { OpenMap, OpenTrace, PickLocation };

struct PlacePlan {
    bool showBody = false; // no place, or a coordinate that is no number
    QString body;          // above the map when not empty
    double latitude = 0;
    double longitude = 0;
    QString identity; // the place's text: a changed place rebuilds the preview
    Tap tap = Tap::OpenMap;
};

// "Location", else "FormValue", a map; "Latitude" else "latitude" (the same
// for the longitude), a number or its text, 0 when missing.
PlacePlan placePlan(const MessageModel &message);

struct TracePlan {
    bool showBody = false; // neither "Locations" nor "Traces" is a list
    QString body;
    qint64 time = 0;  // ms; the last point's "Timestamp", else UpdatedAt
    QString timeText; // empty when the time is not above 0
    Tap tap = Tap::OpenTrace;
};
TracePlan tracePlan(const MessageModel &message);

struct QuestionPlan {
    QString body;
    QString chipText;
    IconData icon;
    bool currentLocationOnly = false; // "CurrentLocationOnly" reads "1" as text
    Tap tap = Tap::PickLocation;
};
QuestionPlan questionPlan(const MessageModel &message, const std::function<QString(const QString &)> &translate);

} // namespace LocationMessage

// The location question: the body, then a chip that opens the picker; the
// point picked goes to the row's answers.
class MessageLocationQuestion : public QWidget {
    Q_OBJECT
public:
    // `answers` as for MessageContact.
    MessageLocationQuestion(MessageModelPtr message, const MessageAnswers *answers, const QColor &textColor,
                            QWidget *parent = nullptr);

    const LocationMessage::QuestionPlan &plan() const { return m_plan; }
    QToolButton *chip() const { return m_chip; }

Q_SIGNALS:
    void picked(double latitude, double longitude, const QString &address);

private:
    QCoro::Task<> choose();

    MessageModelPtr m_message;
    const MessageAnswers *m_answers;
    LocationMessage::QuestionPlan m_plan;
    QToolButton *m_chip = nullptr;
};

} // namespace kx
