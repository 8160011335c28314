#pragma once
// Question messages that ask the reader to pick something: a date, a time,
// files or photos, or an appointment. Each shows the question and one chip
// that opens the matching picker; what was picked goes to the answer action
// the chat row hands it. They hold no state of their own.
#include "models/file_pick_info.h"
#include "models/message_model.h"
#include "platform/date_time_pickers.h"
#include "platform/json_fwd.h"
#include "views/widgets/message/reusable_row.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace kx {

class ConversationItemTile;
class ConversationModel;
class MessageAnswers;
class MessageConversation;

namespace PickerQuestion {

inline constexpr int kBodyLines = 2;
inline constexpr int kYearsAhead = 10;

// Today to 1 January ten years on; earlier days cannot be picked.
DatePickRequest dateRange(const QDateTime &now);
// The picked day at local midnight.
qint64 dateMs(QDate day);
// The picked hour and minute on today's date, local, seconds 0.
qint64 timeOnToday(const QDateTime &now, QTime picked);
// The hour and minute as the system shows times of day (12 or 24 hours).
QString timeText(QTime time);

} // namespace PickerQuestion

// The chip every picker question shows.
class PickerQuestionBase : public QWidget, public ReusableRow {
    Q_OBJECT
public:
    QPushButton *chip() const { return m_chip; }
    // Its picker is open: what it picks answers the question shown now.
    bool isPicking() const { return m_picking; }
    bool isBusy() const override { return m_picking; }

protected:
    PickerQuestionBase(const MessageModel &question, int bodyLines, QWidget *parent);
    void setChip(const QString &label, char16_t glyph);
    // Shows `question`'s text in place of the one shown, and nothing the
    // reader left on the chip (focus, a press); false while picking.
    bool showQuestion(const MessageModel &question);
    virtual QCoro::Task<> pick() = 0;

private:
    QCoro::Task<> picking();

    int m_bodyLines = 0;
    QLabel *m_body = nullptr;
    QPushButton *m_chip = nullptr;
    bool m_picking = false;
};

class MessageDatePicker : public PickerQuestionBase {
    Q_OBJECT
public:
    using Answer = std::function<void(qint64 ms, const QString &formatted)>;
    MessageDatePicker(MessageModelPtr question, Answer answer, QWidget *parent = nullptr);
    // Sends the pick as the question's date answer; nothing without answers.
    static Answer answerBy(const MessageAnswers *answers);
    bool reuseAnswering(const MessageModelPtr &question, const MessageAnswers *answers) override;

protected:
    QCoro::Task<> pick() override;

private:
    Answer m_answer;
};

class MessageTimePicker : public PickerQuestionBase {
    Q_OBJECT
public:
    using Answer = std::function<void(qint64 ms, const QString &formatted)>;
    MessageTimePicker(MessageModelPtr question, Answer answer, QWidget *parent = nullptr);
    // Sends the pick as the question's time answer; nothing without answers.
    static Answer answerBy(const MessageAnswers *answers);
    bool reuseAnswering(const MessageModelPtr &question, const MessageAnswers *answers) override;

protected:
    QCoro::Task<> pick() override;

private:
    Answer m_answer;
};

class MessageFilePicker : public PickerQuestionBase {
    Q_OBJECT
public:
    using Answer = std::function<void(const QList<FilePickInfo> &picks)>;
    // `photos`: the photo question (images only).
    MessageFilePicker(MessageModelPtr question, bool photos, Answer answer, QWidget *parent = nullptr);
    // Sends the picks as the question's files answer; nothing without answers.
    static Answer answerBy(const MessageAnswers *answers, bool photos);
    // A files or a photo question, as the chat row routes it.
    bool reuseAnswering(const MessageModelPtr &question, const MessageAnswers *answers) override;

protected:
    QCoro::Task<> pick() override;

private:
    // The chip of a files or a photo question.
    void setKindChip();
    bool m_photos;
    Answer m_answer;
};

class MessageAppointmentMaker : public PickerQuestionBase {
    Q_OBJECT
public:
    using Answer = std::function<void(const QString &body, const Json &extra)>;
    MessageAppointmentMaker(MessageModelPtr question, Answer answer, QWidget *parent = nullptr);

protected:
    QCoro::Task<> pick() override;

private:
    MessageModelPtr m_question;
    Answer m_answer;
};

// A conversation question (the raw "TypeID" is the picker's field type):
// its chooser's picks go to the answer action. Anything else is a list of
// conversations ("Conversations", else "FormValue"), drawn in full.
class MessageConversationPicker : public QWidget {
    Q_OBJECT
public:
    using Answer = std::function<void(const QList<std::shared_ptr<ConversationModel>> &chosen)>;
    MessageConversationPicker(MessageModelPtr message, Answer answer, QWidget *parent = nullptr);

    QPushButton *chip() const { return m_chip; }
    QList<ConversationItemTile *> rows() const;

private:
    QCoro::Task<> pick();

    Answer m_answer;
    QPushButton *m_chip = nullptr;
    MessageConversation *m_list = nullptr;
};

} // namespace kx
