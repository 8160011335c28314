/*
 * Builds the widgets for single choice, multiple choice and dropdown questions from a message's
 * raw JSON, and lets a recycled row show another question. The ChoiceQuestion helpers read
 * options, labels and send buttons and return empty results or defaults for JSON of another shape.
 * A tap goes from a ChoiceCheck or button to a callback that answerBy makes from the row's
 * MessageAnswers; the dropdown only exposes its selected value. Entries, checks and labels are
 * parallel lists joined by index, which the reuse methods have to keep in step. Those methods
 * return false before changing anything when the new question needs another layout.
 */
#include "views/widgets/message/message_choice.h"

#include "config/size_config.h"
#include "helpers/chat_helper.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "platform/json.h"
#include "spawn.h"
#include "views/paint/painters.h"
#include "views/widgets/message/message_answers.h"
#include "views/widgets/others/choice_check.h"
#include "views/widgets/others/flow_layout.h"
#include "views/widgets/others/enter_presses.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kx {

namespace ChoiceQuestion {

// A missing "Options", one that is not an array, or a raw value that is not an object gives no
// options, so the widgets come up without any choices.
std::vector<Json> options(const Json &raw)
{
    std::vector<Json> out;
    const auto it = raw.is_object() ? raw.find("Options") : raw.end();
    if (it == raw.end() || !it->is_array()) return out;
    out.assign(it->begin(), it->end());
    return out;
}

// Only the string "flexible", in any case, counts; a number or a boolean under "Layout" leaves the
// options one per line.
bool isFlexible(const Json &raw)
{
    const auto it = raw.is_object() ? raw.find("Layout") : raw.end();
    return it != raw.end() && it->is_string() && json::asText(*it).toLower() == QLatin1String("flexible");
}

namespace {

QString choiceKeyText(const Json &entry, const char *key)
{
    if (!entry.is_object()) return QString();
    const auto it = entry.find(key);
    return it == entry.end() ? QString() : json::asText(*it);
}

} // namespace

// An option may be an object with "Text" or a bare value: {"Text": "Red"} and "Red" both read
// "Red".
QString labelOf(const Json &entry) { return entry.is_object() ? choiceKeyText(entry, "Text") : json::asText(entry); }

// A bare option has no value of its own and gives "".
QString valueOf(const Json &entry) { return choiceKeyText(entry, "Value"); }

// "Button" names a single button and "Buttons" lists several. {"Button": "Send"} alone gives one
// button with text and value "Send". Adding "Buttons": [{"Text": "Yes"}, {"Value": "n"}] gives
// "Yes" with value "OK" and "Send" with value "n": a missing text falls back to "Button", a
// missing value always to "OK".
std::vector<SendButton> sendButtons(const Json &raw)
{
    // contains() has to come first, since operator[] on a const object requires the key to exist.
    const QString single = raw.is_object() && raw.contains("Button") ? json::asText(raw["Button"]) : QString();
    const QString fallback = single.isEmpty() ? QStringLiteral("OK") : single;
    const auto it = raw.is_object() ? raw.find("Buttons") : raw.end();
    if (it == raw.end()) return {{fallback, fallback}};
    std::vector<SendButton> out;
    // A "Buttons" that is no array, null included, gives no button at all rather than the default
    // one.
    if (!it->is_array()) return out;
    for (const Json &entry : *it) {
        const QString text = choiceKeyText(entry, "Text");
        const QString value = choiceKeyText(entry, "Value");
        out.push_back({text.isEmpty() ? fallback : text, value.isEmpty() ? QStringLiteral("OK") : value});
    }
    return out;
}

// A window narrower than kButtonLimitWindow lets a button be as wide as the window; from exactly
// that width on, kButtonLimit applies.
int buttonLimit(int windowWidth) { return windowWidth < kButtonLimitWindow ? windowWidth : kButtonLimit; }

// Labels keep the order of `selected`: "B" then "A" gives "B,A", and an empty selection gives "".
QString joinedLabels(const std::vector<Json> &selected)
{
    QStringList labels;
    for (const Json &entry : selected) labels << labelOf(entry);
    return labels.join(QLatin1Char(','));
}

} // namespace ChoiceQuestion

namespace {

// A flexible label stays on one line at a fixed pixel size, so the flow layout can place several
// side by side; the others wrap. Plain text keeps markup in an option from being rendered.
QLabel *choiceLabel(const QString &text, bool flexible, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("kxChoiceLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(!flexible);
    if (flexible) {
        QFont f = label->font();
        f.setPixelSize(ChoiceQuestion::kFlexibleLabelPx);
        label->setFont(f);
    }
    return label;
}

// Qt does not match style sheet rules again when a dynamic property such as "ticked" changes;
// polishing anew makes it do so.
void choiceRestyle(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

// The question's text above its options.
QLabel *choiceBody(const MessageModel &question, QWidget *parent)
{
    // No label for an empty text, so callers must expect null; an empty label would still take the
    // column's spacing.
    if (question.body.isEmpty()) return nullptr;
    auto *label = new QLabel(question.body, parent);
    label->setObjectName(QStringLiteral("kxChoiceBody"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QVBoxLayout *choiceColumn(QWidget *owner)
{
    owner->setObjectName(QStringLiteral("kxChoiceQuestion"));
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, SizeConfig::gapSmall);
    column->setSpacing(SizeConfig::gapSmall);
    return column;
}

} // namespace

// `question` must not be null. The body goes in before the options, and reuseAnswering relies on
// it having position 0 in the column.
MessageSingleChoice::MessageSingleChoice(MessageModelPtr question, Answer answer, QWidget *parent)
    : QWidget(parent)
    , m_answer(std::move(answer))
    , m_entries(ChoiceQuestion::options(question->raw))
    , m_flexible(ChoiceQuestion::isFlexible(question->raw))
{
    m_column = choiceColumn(this);
    m_body = choiceBody(*question, this);
    if (m_body) m_column->addWidget(m_body);
    m_options = m_flexible ? static_cast<QLayout *>(new FlowLayout(SizeConfig::gapSmall, SizeConfig::gapTiny))
                           : static_cast<QLayout *>(new QVBoxLayout);
    m_options->setContentsMargins(0, 0, 0, 0);
    if (!m_flexible) m_options->setSpacing(0);
    m_column->addLayout(m_options);
    for (const Json &entry : m_entries) addOption(ChoiceQuestion::labelOf(entry));
}

void MessageSingleChoice::addOption(const QString &text)
{
    QLabel *label = choiceLabel(text, m_flexible, this);
    label->setProperty("ticked", true); // drawn in the primary colour
    auto *check = new ChoiceCheck(label, false, true, this);
    // Taken before the check is appended, so the first option gets 0 and the index matches its
    // place in m_checks, m_labels and m_entries.
    const int index = int(m_checks.size());
    m_options->addWidget(check);
    m_checks << check;
    m_labels << label;
    // Nothing stays ticked: every tap is an answer of its own.
    connect(check, &ChoiceCheck::changed, this, [this, check, index] {
        // The tick is cleared before answering, as the answer may rebuild the row. The entry is
        // looked up at the time of the tap, so a reused row answers with its current question's
        // option.
        check->setSelected(false);
        if (m_answer && index < int(m_entries.size())) m_answer(m_entries[size_t(index)]);
    });
}

// The callback holds its own copy of the answers, so it does not depend on how long the pointer
// stays valid. Without answers it is empty and a tap sends nothing.
MessageSingleChoice::Answer MessageSingleChoice::answerBy(const MessageAnswers *answers)
{
    if (!answers) return {};
    return [answers = *answers](const Json &entry) { answers.sendSingleChoice(entry); };
}

// Changes the text of existing options and adds or removes only the difference. From 4 options to
// 2, the checks at 3 and 2 go; from 4 to 6, addOption makes those at 4 and 5.
bool MessageSingleChoice::reuseAnswering(const MessageModelPtr &question, const MessageAnswers *answers)
{
    // Options laid out otherwise are made anew.
    if (ChoiceQuestion::isFlexible(question->raw) != m_flexible) return false;
    if (question->body.isEmpty()) {
        delete m_body;
        m_body = nullptr;
    } else if (m_body) {
        m_body->setText(question->body);
    } else {
        m_body = choiceBody(*question, this);
        // Position 0 keeps the text above the options that are already in the column.
        m_column->insertWidget(0, m_body);
    }
    m_entries = ChoiceQuestion::options(question->raw);
    // Surplus checks go from the end, because each remaining one has its index bound into its
    // connection.
    while (m_checks.size() > qsizetype(m_entries.size())) {
        delete m_checks.takeLast();
        m_labels.removeLast(); // went with its check
    }
    for (int i = 0; i < int(m_entries.size()); ++i) {
        const QString text = ChoiceQuestion::labelOf(m_entries[size_t(i)]);
        if (i < m_checks.size()) {
            m_labels[i]->setText(text);
            m_checks[i]->setSelected(false);
        } else {
            addOption(text);
        }
    }
    setEnabled(true);
    for (ChoiceCheck *check : std::as_const(m_checks)) check->setEnabled(true);
    // Keyboard focus left on an option of the previous question must not carry over to this one.
    if (QWidget *focused = focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    m_answer = answerBy(answers);
    return true;
}

MessageMultipleChoice::MessageMultipleChoice(MessageModelPtr question, Answer answer, QWidget *parent)
    : QWidget(parent)
    , m_answer(std::move(answer))
    , m_options(ChoiceQuestion::options(question->raw))
{
    // Enter on a focused send button sends, as Space does.
    EnterPresses::install(this);
    QVBoxLayout *column = choiceColumn(this);
    m_body = choiceBody(*question, this);
    if (m_body) {
        // The full text is kept apart because the label may later hold only a cut version of it.
        m_bodyText = m_body->text();
        // Cut to its lines once placed; wrapping until then, so that a row
        // measured before it is placed has the height the lines take.
        m_body->setWordWrap(true);
        column->addWidget(m_body);
    }
    const bool flexible = ChoiceQuestion::isFlexible(question->raw);
    m_flexible = flexible;
    // Unless flexible, every option takes a line of its own.
    QLayout *options = flexible ? static_cast<QLayout *>(new FlowLayout(SizeConfig::gapSmall, SizeConfig::gapTiny))
                                : static_cast<QLayout *>(new QVBoxLayout);
    options->setContentsMargins(0, 0, 0, 0);
    if (!flexible) options->setSpacing(SizeConfig::gapTiny);
    column->addLayout(options);
    for (int i = 0; i < int(m_options.size()); ++i) {
        QLabel *label = choiceLabel(ChoiceQuestion::labelOf(m_options[size_t(i)]), true, this);
        QFont f = label->font();
        f.setPixelSize(ChoiceQuestion::kFlexibleLabelPx);
        label->setFont(f);
        label->setProperty("ticked", false);
        auto *check = new ChoiceCheck(label, false, false, this);
        options->addWidget(check);
        m_checks << check;
        m_labels << label;
        // The index is bound for the life of the check, which is why reuse insists on the same
        // number of options.
        connect(check, &ChoiceCheck::changed, this, [this, i](bool on) { toggle(i, on); });
    }
    auto *buttons = new FlowLayout(SizeConfig::gapSmall, SizeConfig::gapTiny);
    column->addLayout(buttons);
    const bool many = question->raw.is_object() && question->raw.contains("Buttons");
    m_many = many;
    for (const ChoiceQuestion::SendButton &b : ChoiceQuestion::sendButtons(question->raw)) {
        auto *button = new QPushButton(b.text, this);
        button->setObjectName(QStringLiteral("kxChoiceSend"));
        button->setProperty("many", many);
        button->setToolTip(b.text);
        if (!many) button->setMinimumWidth(ChoiceQuestion::kButtonMinWidth);
        // The value is copied into the connection, so a later change to m_buttonValues would not
        // alter what the button sends.
        connect(button, &QPushButton::clicked, this, [this, value = b.value] { send(value); });
        buttons->addWidget(button);
        m_buttons << button;
        m_buttonTexts << b.text;
        m_buttonValues << b.value;
    }
}

MessageMultipleChoice::Answer MessageMultipleChoice::answerBy(const MessageAnswers *answers)
{
    if (!answers) return {};
    return [answers = *answers](const std::vector<Json> &selected, const QString &value) {
        answers.sendMultipleChoice(selected, value);
    };
}

// Every check comes before the first change, so a false result leaves the row as it was and the
// caller can build a new one.
bool MessageMultipleChoice::reuseAnswering(const MessageModelPtr &question, const MessageAnswers *answers)
{
    // A row with ticks is not reused: they belong to the old question. Past this line nothing is
    // ticked, so no tick has to be reset below.
    if (!m_selected.empty()) return false;
    // Only the texts change: options and send buttons laid out otherwise are made anew.
    std::vector<Json> options = ChoiceQuestion::options(question->raw);
    if (ChoiceQuestion::isFlexible(question->raw) != m_flexible || options.size() != m_options.size()) return false;
    const bool many = question->raw.is_object() && question->raw.contains("Buttons");
    const std::vector<ChoiceQuestion::SendButton> buttons = ChoiceQuestion::sendButtons(question->raw);
    if (many != m_many || qsizetype(buttons.size()) != m_buttons.size()) return false;
    // Button texts and values have to be equal, as the old connections go on sending the values
    // they were made with.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].text != m_buttonTexts[qsizetype(i)] || buttons[i].value != m_buttonValues[qsizetype(i)])
            return false;
    m_bodyText = question->body;
    if (question->body.isEmpty()) {
        delete m_body;
        m_body = nullptr;
    } else if (!m_body) {
        m_body = choiceBody(*question, this);
        m_body->setWordWrap(true);
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_body);
    } else {
        m_body->setText(m_bodyText);
    }
    // Called directly, since a row that keeps its size gets no resize event to cut the new text.
    fitBody();
    m_options = std::move(options);
    for (int i = 0; i < m_checks.size(); ++i) {
        m_labels[i]->setText(ChoiceQuestion::labelOf(m_options[size_t(i)]));
        m_checks[i]->setEnabled(true);
    }
    for (QPushButton *button : std::as_const(m_buttons)) {
        button->setDown(false);
        button->setEnabled(true);
    }
    setEnabled(true);
    if (QWidget *focused = focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    m_answer = answerBy(answers);
    return true;
}

// In the order of ticking, not of the options: ticking 2 and then 0 gives [2, 0].
QList<int> MessageMultipleChoice::selection() const
{
    QList<int> out;
    for (const auto &[index, entry] : m_selected) out << index;
    return out;
}

void MessageMultipleChoice::toggle(int index, bool on)
{
    // Removing first keeps an index from appearing twice, and ticking an option again moves it to
    // the end: [2, 0] becomes [0, 2] once 2 is unticked and ticked anew.
    std::erase_if(m_selected, [index](const auto &s) { return s.first == index; });
    if (on) m_selected.emplace_back(index, m_options[size_t(index)]);
    m_checks[index]->setSelected(on);
    m_labels[index]->setProperty("ticked", on);
    choiceRestyle(m_labels[index]);
}

void MessageMultipleChoice::send(const QString &value)
{
    // Copied out before the ticks are cleared, so the answer still has the entries. With nothing
    // ticked the answer goes out with an empty list.
    std::vector<Json> selected;
    for (const auto &[index, entry] : m_selected) selected.push_back(entry);
    // Emptied first: the answer may rebuild the row.
    for (const auto &[index, entry] : std::exchange(m_selected, {})) {
        m_checks[index]->setSelected(false);
        m_labels[index]->setProperty("ticked", false);
        choiceRestyle(m_labels[index]);
    }
    // Has to stay last: the row may be rebuilt during the call, so no member is used after it.
    if (m_answer) m_answer(selected, value);
}

void MessageMultipleChoice::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitBody();
    fitButtons();
}

// At most three lines, the last cut with an ellipsis.
void MessageMultipleChoice::fitBody()
{
    // Before the row is placed there may be no width to wrap to; the first resize cuts the text
    // then.
    if (!m_body || width() <= 0) return;
    const QString shown =
        paint::wrapLines(m_bodyText, m_body->font(), width(), ChoiceQuestion::kBodyLines).join(QLatin1Char('\n'));
    // Setting a text can trigger another layout pass, so an unchanged one is left alone.
    if (m_body->text() != shown) m_body->setText(shown);
}

// The limit follows the window, not the row. Each text is cut from the full one in m_buttonTexts,
// so a wider window brings back what a narrow one cut off; the tooltip holds the full text
// throughout.
void MessageMultipleChoice::fitButtons()
{
    const QWidget *w = window();
    const int limit = ChoiceQuestion::buttonLimit(w ? w->width() : width());
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton *button = m_buttons[i];
        button->setMaximumWidth(std::max(limit, 1));
        // Leaves a large gap on either side of the text; the lower bound of 1 keeps the width
        // positive in a very narrow window.
        const int room = std::max(1, limit - SizeConfig::gapLarge * 2);
        const QString text = button->fontMetrics().elidedText(m_buttonTexts[i], Qt::ElideRight, room);
        if (button->text() != text) button->setText(text);
    }
}

namespace {

QString dropdownCaption(const MessageModel &question)
{
    const Json *caption = json::find(question.raw, "ChoiceText");
    return caption ? json::asText(*caption) : QString();
}

void fillDropdown(QComboBox *box, const MessageModel &question)
{
    for (const Json &entry : ChoiceQuestion::options(question.raw))
        box->addItem(ChoiceQuestion::labelOf(entry), ChoiceQuestion::valueOf(entry));
    // QComboBox selects the first item added to an empty box. Index -1 undoes that, so the
    // placeholder shows and nothing counts as chosen.
    box->setCurrentIndex(-1);
}

} // namespace

MessageDropdownList::MessageDropdownList(MessageModelPtr question, QWidget *parent)
    : QWidget(parent)
{
    // Enter on the focused dropdown opens it, as Space does.
    EnterPresses::install(this);
    QVBoxLayout *column = choiceColumn(this);
    const QString caption = dropdownCaption(*question);
    if (!caption.isEmpty()) {
        m_caption = new QLabel(caption, this);
        m_caption->setObjectName(QStringLiteral("kxChoiceBody"));
        m_caption->setTextFormat(Qt::PlainText);
        m_caption->setWordWrap(true);
        column->addWidget(m_caption);
    }
    m_box = new QComboBox(this);
    m_box->setObjectName(QStringLiteral("kxChoiceDropdown"));
    m_box->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Select one")));
    fillDropdown(m_box, *question);
    column->addWidget(m_box);
    // Comes after the box is made, because the lookup's result may disable it.
    checkReadonly(question->conversationID);
}

// The caption label is either kept or absent, never added or removed here: a row made without a
// caption refuses a message that has one, and the other way round.
bool MessageDropdownList::reuseFor(const MessageModel &message)
{
    const QString caption = dropdownCaption(message);
    if (caption.isEmpty() != (m_caption == nullptr)) return false;
    if (m_caption) m_caption->setText(caption);
    m_box->hidePopup();
    m_box->clear();
    fillDropdown(m_box, message);
    // The previous message's conversation may have disabled the box; the lookup started next
    // decides for the new one.
    m_box->setEnabled(true);
    checkReadonly(message.conversationID);
    return true;
}

// Starts a lookup whose result may disable the box; until it arrives, the box stays usable. A
// conversation that is not found leaves it enabled, as does an empty id, which starts no lookup.
void MessageDropdownList::checkReadonly(const QString &conversationID)
{
    // A group or channel where the user may only read keeps the dropdown shut for the row's life.
    const int lookup = ++m_lookup;
    m_checking = !conversationID.isEmpty();
    if (!m_checking) return;
    // Becomes null if the row is destroyed before the conversation arrives.
    QPointer<MessageDropdownList> self(this);
    spawn(this, ChatHelper::getLazyConversation(conversationID),
          [self, lookup](const std::shared_ptr<ConversationModel> &conversation) {
              // A lookup for a message the widget no longer shows is not its answer.
              if (!self || self->m_lookup != lookup) return;
              self->m_checking = false;
              if (conversation && conversation->isReadonly()) self->m_box->setEnabled(false);
          });
}

// Gives "" when nothing is chosen and also for a chosen option without a "Value", so "" alone does
// not tell the two apart.
QString MessageDropdownList::selectedValue() const
{
    return m_box->currentIndex() < 0 ? QString() : m_box->currentData().toString();
}

} // namespace kx
