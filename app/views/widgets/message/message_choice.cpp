#include "views/widgets/message/message_choice.h"

#include "config/size_config.h"
#include "helpers/chat_helper.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "platform/json.h"
#include "spawn.h"
#include "views/paint/painters.h"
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

std::vector<Json> options(const Json &raw)
{
    std::vector<Json> out;
    const auto it = raw.is_object() ? raw.find("Options") : raw.end();
    if (it == raw.end() || !it->is_array()) return out;
    out.assign(it->begin(), it->end());
    return out;
}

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

QString labelOf(const Json &entry) { return entry.is_object() ? choiceKeyText(entry, "Text") : json::asText(entry); }

QString valueOf(const Json &entry) { return choiceKeyText(entry, "Value"); }

std::vector<SendButton> sendButtons(const Json &raw)
{
    const QString single = raw.is_object() && raw.contains("Button") ? json::asText(raw["Button"]) : QString();
    const QString fallback = single.isEmpty() ? QStringLiteral("OK") : single;
    const auto it = raw.is_object() ? raw.find("Buttons") : raw.end();
    if (it == raw.end()) return {{fallback, fallback}};
    std::vector<SendButton> out;
    if (!it->is_array()) return out;
    for (const Json &entry : *it) {
        const QString text = choiceKeyText(entry, "Text");
        const QString value = choiceKeyText(entry, "Value");
        out.push_back({text.isEmpty() ? fallback : text, value.isEmpty() ? QStringLiteral("OK") : value});
    }
    return out;
}

int buttonLimit(int windowWidth) { return windowWidth < kButtonLimitWindow ? windowWidth : kButtonLimit; }

QString joinedLabels(const std::vector<Json> &selected)
{
    QStringList labels;
    for (const Json &entry : selected) labels << labelOf(entry);
    return labels.join(QLatin1Char(','));
}

} // namespace ChoiceQuestion

namespace {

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

void choiceRestyle(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

// The question's text above its options.
QLabel *choiceBody(const MessageModel &question, QWidget *parent)
{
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

MessageSingleChoice::MessageSingleChoice(MessageModelPtr question, Answer answer, QWidget *parent)
    : QWidget(parent)
    , m_answer(std::move(answer))
{
    QVBoxLayout *column = choiceColumn(this);
    if (QLabel *body = choiceBody(*question, this)) column->addWidget(body);
    const bool flexible = ChoiceQuestion::isFlexible(question->raw);
    QLayout *options = flexible ? static_cast<QLayout *>(new FlowLayout(SizeConfig::gapSmall, SizeConfig::gapTiny))
                                : static_cast<QLayout *>(new QVBoxLayout);
    options->setContentsMargins(0, 0, 0, 0);
    if (!flexible) options->setSpacing(0);
    column->addLayout(options);
    for (const Json &entry : ChoiceQuestion::options(question->raw)) {
        QLabel *label = choiceLabel(ChoiceQuestion::labelOf(entry), flexible, this);
        label->setProperty("ticked", true); // drawn in the primary colour
        auto *check = new ChoiceCheck(label, false, true, this);
        options->addWidget(check);
        m_checks << check;
        // Nothing stays ticked: every tap is an answer of its own.
        connect(check, &ChoiceCheck::changed, this, [this, check, entry] {
            check->setSelected(false);
            if (m_answer) m_answer(entry);
        });
    }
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
        m_bodyText = m_body->text();
        // Cut to its lines once placed; wrapping until then, so that a row
        // measured before it is placed has the height the lines take.
        m_body->setWordWrap(true);
        column->addWidget(m_body);
    }
    const bool flexible = ChoiceQuestion::isFlexible(question->raw);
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
        connect(check, &ChoiceCheck::changed, this, [this, i](bool on) { toggle(i, on); });
    }
    auto *buttons = new FlowLayout(SizeConfig::gapSmall, SizeConfig::gapTiny);
    column->addLayout(buttons);
    const bool many = question->raw.is_object() && question->raw.contains("Buttons");
    for (const ChoiceQuestion::SendButton &b : ChoiceQuestion::sendButtons(question->raw)) {
        auto *button = new QPushButton(b.text, this);
        button->setObjectName(QStringLiteral("kxChoiceSend"));
        button->setProperty("many", many);
        button->setToolTip(b.text);
        if (!many) button->setMinimumWidth(ChoiceQuestion::kButtonMinWidth);
        connect(button, &QPushButton::clicked, this, [this, value = b.value] { send(value); });
        buttons->addWidget(button);
        m_buttons << button;
        m_buttonTexts << b.text;
    }
}

QList<int> MessageMultipleChoice::selection() const
{
    QList<int> out;
    for (const auto &[index, entry] : m_selected) out << index;
    return out;
}

void MessageMultipleChoice::toggle(int index, bool on)
{
    std::erase_if(m_selected, [index](const auto &s) { return s.first == index; });
    if (on) m_selected.emplace_back(index, m_options[size_t(index)]);
    m_checks[index]->setSelected(on);
    m_labels[index]->setProperty("ticked", on);
    choiceRestyle(m_labels[index]);
}

void MessageMultipleChoice::send(const QString &value)
{
    std::vector<Json> selected;
    for (const auto &[index, entry] : m_selected) selected.push_back(entry);
    // Emptied first: the answer may rebuild the row.
    for (const auto &[index, entry] : std::exchange(m_selected, {})) {
        m_checks[index]->setSelected(false);
        m_labels[index]->setProperty("ticked", false);
        choiceRestyle(m_labels[index]);
    }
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
    if (!m_body || width() <= 0) return;
    const QString shown =
        paint::wrapLines(m_bodyText, m_body->font(), width(), ChoiceQuestion::kBodyLines).join(QLatin1Char('\n'));
    if (m_body->text() != shown) m_body->setText(shown);
}

void MessageMultipleChoice::fitButtons()
{
    const QWidget *w = window();
    const int limit = ChoiceQuestion::buttonLimit(w ? w->width() : width());
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton *button = m_buttons[i];
        button->setMaximumWidth(std::max(limit, 1));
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
    checkReadonly(question->conversationID);
}

bool MessageDropdownList::reuseFor(const MessageModel &message)
{
    const QString caption = dropdownCaption(message);
    if (caption.isEmpty() != (m_caption == nullptr)) return false;
    if (m_caption) m_caption->setText(caption);
    m_box->hidePopup();
    m_box->clear();
    fillDropdown(m_box, message);
    m_box->setEnabled(true);
    checkReadonly(message.conversationID);
    return true;
}

void MessageDropdownList::checkReadonly(const QString &conversationID)
{
    // A group or channel where the user may only read keeps the dropdown shut for the row's life.
    const int lookup = ++m_lookup;
    m_checking = !conversationID.isEmpty();
    if (!m_checking) return;
    QPointer<MessageDropdownList> self(this);
    spawn(this, ChatHelper::getLazyConversation(conversationID),
          [self, lookup](const std::shared_ptr<ConversationModel> &conversation) {
              // A lookup for a message the widget no longer shows is not its answer.
              if (!self || self->m_lookup != lookup) return;
              self->m_checking = false;
              if (conversation && conversation->isReadonly()) self->m_box->setEnabled(false);
          });
}

QString MessageDropdownList::selectedValue() const
{
    return m_box->currentIndex() < 0 ? QString() : m_box->currentData().toString();
}

} // namespace kx
