#pragma once
// Contact messages: one row per person the message names (the cached person
// wins over the message's copy), and the contact question, a chip that
// opens the contact chooser. What a message shows is decided by the plans,
// which tests and the chat list's painter read without a window.
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/icon_font.h"

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QToolButton;

namespace kx {

class MessageAnswers;

namespace ContactMessage {

inline constexpr int kAvatarSize = 20;
inline constexpr int kDividerHeight = 2;
inline constexpr IconData kPersonIcon{0xe7fd, IconFamily::Material}; // person

enum class Tap { OpenObject, PickContacts };

struct Row {
    ObjectModelPtr object; // the cached person, else the message's copy
    QString title;
    QString subtitle; // "ID: " and the public id
    Tap tap = Tap::OpenObject;
};

struct Plan {
    bool showBody = false; // no payload, or no readable entry: the Body as text
    std::vector<Row> rows;
};

// The cached object of an id, else none.
using Lookup = std::function<ObjectModelPtr(const QString &id)>;

// "Contacts", else "FormValue" (a list, or one map); "Contact" only when
// neither is there. An entry without a text "UID" is skipped.
Plan plan(const MessageModel &message, const Lookup &cached);
// The same against the object cache.
Plan plan(const MessageModel &message);

struct QuestionPlan {
    QString body; // shown above the chip when not empty
    QString chipText;
    IconData icon;
    Tap tap = Tap::PickContacts;
};
QuestionPlan questionPlan(const MessageModel &message);

} // namespace ContactMessage

// The contact chooser of the contact question: contacts only, several at
// once, without the user's own entry; empty when the user left.
QCoro::Task<std::vector<ObjectModelPtr>> pickContacts(QWidget *context);

class MessageContact : public QWidget {
    Q_OBJECT
public:
    // `answers` (may be null: read-only) receives a question's choice; it
    // must outlive the widget (the row's body owns both).
    MessageContact(MessageModelPtr message, bool picker, const MessageAnswers *answers, const QColor &textColor,
                   QWidget *parent = nullptr);

    const ContactMessage::Plan &plan() const { return m_plan; }
    QToolButton *chip() const { return m_chip; }

Q_SIGNALS:
    // The people chosen in the question (never empty).
    void picked(const std::vector<kx::ObjectModelPtr> &objects);

private:
    void buildRows(const QColor &textColor);
    void buildQuestion(const QColor &textColor);
    QCoro::Task<> choose();

    MessageModelPtr m_message;
    const MessageAnswers *m_answers;
    ContactMessage::Plan m_plan;
    QToolButton *m_chip = nullptr;
};

} // namespace kx
