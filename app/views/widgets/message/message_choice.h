#pragma once
// Question messages that offer options: a single choice (each tap answers),
// a multiple choice (ticks, then a send button answers with them in the
// order they were ticked) and a dropdown (a local choice, never sent). All
// they show comes from the question's raw map; the answers go out through
// the actions the chat row hands them.
#include "models/message_model.h"
#include "platform/json_fwd.h"
#include "views/widgets/message/reusable_row.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLayout;
class QPushButton;
class QVBoxLayout;

namespace kx {

class ChoiceCheck;

namespace ChoiceQuestion {

// The multiple choice's buttons are at most this wide, or the window's width below it.
inline constexpr int kButtonLimitWindow = 400;
inline constexpr int kButtonLimit = 200;
inline constexpr int kButtonMinWidth = 80;
inline constexpr int kFlexibleLabelPx = 13;
inline constexpr int kBodyLines = 3;

struct SendButton {
    QString text;
    QString value;
};

// "Options" when it is a list, else none.
std::vector<Json> options(const Json &raw);
// "Layout" is "flexible" in any letter case.
bool isFlexible(const Json &raw);
// A text entry is its own label, a map's is its "Text"; anything missing is "".
QString labelOf(const Json &entry);
// A dropdown item's value: the map's "Value" as text, else "".
QString valueOf(const Json &entry);
// One per "Buttons" entry, else the single "Button" (default "OK").
std::vector<SendButton> sendButtons(const Json &raw);
int buttonLimit(int windowWidth);
// The labels of the selected entries, joined with "," in selection order.
QString joinedLabels(const std::vector<Json> &selected);

} // namespace ChoiceQuestion

class MessageSingleChoice : public QWidget, public ReusableRow {
    Q_OBJECT
public:
    using Answer = std::function<void(const Json &entry)>;
    MessageSingleChoice(MessageModelPtr question, Answer answer, QWidget *parent = nullptr);
    const QList<ChoiceCheck *> &checks() const { return m_checks; }
    // Sends a tapped option as the question's answer; nothing without answers.
    static Answer answerBy(const MessageAnswers *answers);
    // Holds no pick of its own (each tap answers at once): another single
    // choice laid out alike takes its text and options.
    bool reuseAnswering(const MessageModelPtr &question, const MessageAnswers *answers) override;

private:
    void addOption(const QString &text);

    Answer m_answer;
    std::vector<Json> m_entries;
    bool m_flexible;
    QVBoxLayout *m_column = nullptr;
    QLabel *m_body = nullptr;
    QLayout *m_options = nullptr;
    QList<ChoiceCheck *> m_checks;
    QList<QLabel *> m_labels;
};

class MessageMultipleChoice : public QWidget, public ReusableRow {
    Q_OBJECT
public:
    using Answer = std::function<void(const std::vector<Json> &selected, const QString &buttonValue)>;
    MessageMultipleChoice(MessageModelPtr question, Answer answer, QWidget *parent = nullptr);
    // Sends the ticked options with a button's value; nothing without answers.
    static Answer answerBy(const MessageAnswers *answers);
    // Ticks not sent yet are the reader's: kept for no other question.
    bool isBusy() const override { return !m_selected.empty(); }
    // Another multiple choice with as many options and the same buttons,
    // nothing ticked.
    bool reuseAnswering(const MessageModelPtr &question, const MessageAnswers *answers) override;
    const QList<ChoiceCheck *> &checks() const { return m_checks; }
    const QList<QPushButton *> &buttons() const { return m_buttons; }
    // Option indexes in the order they were ticked.
    QList<int> selection() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void toggle(int index, bool on);
    void send(const QString &value);
    void fitBody();
    void fitButtons();

    Answer m_answer;
    std::vector<Json> m_options;
    std::vector<std::pair<int, Json>> m_selected;
    QList<ChoiceCheck *> m_checks;
    QList<QLabel *> m_labels;
    QList<QPushButton *> m_buttons;
    QList<QString> m_buttonTexts;
    QList<QString> m_buttonValues;
    bool m_flexible = false;
    bool m_many = false;
    QLabel *m_body = nullptr;
    QString m_bodyText;
};

class MessageDropdownList : public QWidget, public ReusableRow {
    Q_OBJECT
public:
    explicit MessageDropdownList(MessageModelPtr question, QWidget *parent = nullptr);
    QComboBox *box() const { return m_box; }
    QString selectedValue() const;
    // The conversation lookup is still out (tests wait for it).
    bool isChecking() const { return m_checking; }
    // Another dropdown with a caption when this has one, and none when not.
    bool reuseFor(const MessageModel &message) override;

private:
    void checkReadonly(const QString &conversationID);

    QLabel *m_caption = nullptr;
    QComboBox *m_box;
    bool m_checking = false;
    int m_lookup = 0; // the conversation lookup whose answer counts
};

} // namespace kx
