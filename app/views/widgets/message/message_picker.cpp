/*
 * Asks for a date, a time, files, an appointment or conversations through a chip that opens a
 * picker, and hands the result to an `Answer` callback. For the first four, a click runs
 * `picking`, which marks the widget busy around the derived class's `pick`; a cancelled pick ends
 * without an answer. The date, time and file questions can be reused: `showQuestion` refuses while
 * a pick is open, and only after it agrees is the callback replaced. The conversation picker
 * stands apart from that base and may show a list instead of a chip.
 */
#include "views/widgets/message/message_picker.h"

#include "blocs/chat/chat_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/string_helper.h"
#include "blocs/object/share_destination_data.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "platform/view_sheets.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "platform/clock.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "spawn.h"
#include "views/paint/painters.h"
#include "views/widgets/composer/attachment_editors.h"
#include "views/widgets/message/conversation_item_tile.h"
#include "views/widgets/message/message_conversation.h"
#include "views/widgets/message/message_answers.h"
#include "views/widgets/message/message_kinds.h"
#include "views/widgets/message/message_route.h"
#include "views/widgets/others/enter_presses.h"
#include "views/widgets/pickers/file_pickers.h"

#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx {

namespace PickerQuestion {

// The range ends on 1 January, not on today's date some years on, so in December it is almost a
// year shorter than in January.
DatePickRequest dateRange(const QDateTime &now)
{
    const QDate today = now.date();
    return {today, today, QDate(today.year() + kYearsAhead, 1, 1)};
}

// Midnight is local time, so the same day gives different values in different zones: 10 March at
// UTC+2 is 22:00 UTC on 9 March.
qint64 dateMs(QDate day) { return QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch(); }

// Seconds are dropped, so 14:35:20 becomes 14:35:00.000. A time earlier than `now` stays on the
// same date and is not moved to tomorrow.
qint64 timeOnToday(const QDateTime &now, QTime picked)
{
    return QDateTime(now.date(), QTime(picked.hour(), picked.minute())).toMSecsSinceEpoch();
}

// Follows the system's locale, so the text is for reading and may be in 12-hour or 24-hour form.
QString timeText(QTime time)
{
    return QLocale::system().toString(QTime(time.hour(), time.minute()), QLocale::ShortFormat);
}

} // namespace PickerQuestion

namespace {

// The glyphs of the chips.
constexpr char16_t kPickerEvent = 0xe878;
constexpr char16_t kPickerAccessTime = 0xe192;
constexpr char16_t kPickerAttachFile = 0xe226;
constexpr char16_t kPickerPhoto = 0xe410;
constexpr char16_t kPickerDateRange = 0xe916;
constexpr char16_t kPickerChat = 0xe0b7;

// The question's text, cut to `lines` lines when it has a limit.
class PickerBody : public QLabel {
public:
    PickerBody(const QString &text, int lines, QWidget *parent)
        : QLabel(text, parent)
        , m_text(text)
        , m_lines(lines)
    {
        setObjectName(QStringLiteral("kxPickerBody"));
        setTextFormat(Qt::PlainText);
        // A cut text wraps too: a row measured before it is placed has
        // the height its lines take.
        setWordWrap(true);
    }

    // Another question's text, cut at once when the label is already placed
    // (no resize comes for a label kept at its width).
    void setFullText(const QString &text)
    {
        m_text = text;
        // A limit of 0 or less means the text is not cut. Without a width there is nothing to wrap
        // against, so the full text is set and the next resize cuts it.
        if (m_lines > 0 && width() > 0)
            setText(paint::wrapLines(m_text, font(), width(), m_lines).join(QLatin1Char('\n')));
        else
            setText(text);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        if (m_lines <= 0 || width() <= 0) return;
        const QString shown = paint::wrapLines(m_text, font(), width(), m_lines).join(QLatin1Char('\n'));
        // Setting a text makes the layout measure again, so an unchanged text is left alone to
        // keep one resize from causing another.
        if (text() != shown) setText(shown);
    }

private:
    // The uncut text. Each cut starts from it, because the text on display may have lost lines
    // that a wider label has room for.
    QString m_text;
    int m_lines;
};

} // namespace

// `question` is read only during construction. The chip is made without label or glyph; derived
// constructors give it both through `setChip`, which needs the chip to exist by then.
PickerQuestionBase::PickerQuestionBase(const MessageModel &question, int bodyLines, QWidget *parent)
    : QWidget(parent)
    , m_bodyLines(bodyLines)
{
    setObjectName(QStringLiteral("kxPickerQuestion"));
    // Enter on the focused chip opens its picker, as Space does.
    EnterPresses::install(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, SizeConfig::gapSmall);
    column->setSpacing(SizeConfig::gapSmall);
    // An empty body gets no label, so that no blank line and spacing stand above the chip.
    if (!question.body.isEmpty()) {
        m_body = new PickerBody(question.body, bodyLines, this);
        column->addWidget(m_body);
    }
    m_chip = new QPushButton(this);
    m_chip->setObjectName(QStringLiteral("kxPickerChip"));
    m_chip->setIconSize(QSize(SizeConfig::iconSmall, SizeConfig::iconSmall));
    column->addWidget(m_chip, 0, Qt::AlignLeft);
    connect(m_chip, &QPushButton::clicked, this, [this] { spawn(this, picking()); });
}

// Wraps the derived `pick` so that the busy mark also covers the answer callback, which runs
// before `pick` returns. The widget may be gone by then, hence the guarded reset.
QCoro::Task<> PickerQuestionBase::picking()
{
    QPointer<PickerQuestionBase> self(this);
    m_picking = true;
    co_await pick();
    if (self) self->m_picking = false;
}

bool PickerQuestionBase::showQuestion(const MessageModel &question)
{
    // Refusing before anything is changed leaves the open pick with the question it was opened
    // for. The caller has to keep the old callback as well.
    if (m_picking) return false;
    if (question.body.isEmpty()) {
        // Deleted at once, not later, so the layout drops the label before the new question is
        // measured. Clearing the pointer lets a later question with a body create a new one.
        delete m_body;
        m_body = nullptr;
    } else if (m_body) {
        // The cast holds because `m_body` is only ever created as a `PickerBody`, here and in the
        // constructor.
        static_cast<PickerBody *>(m_body)->setFullText(question.body);
    } else {
        m_body = new PickerBody(question.body, m_bodyLines, this);
        // Index 0 puts the new label above the chip, where the constructor would have placed it.
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_body);
    }
    // A reused widget may still be pressed, disabled or focused from its former question; the new
    // one starts without any of that.
    m_chip->setDown(false);
    m_chip->setEnabled(true);
    setEnabled(true);
    if (QWidget *focused = focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    return true;
}

void PickerQuestionBase::setChip(const QString &label, char16_t glyph)
{
    m_chip->setText(label);
    m_chip->setIcon(IconFont::icon(IconData{glyph, IconFamily::Material}, AppTheme::primary, SizeConfig::iconSmall));
}

// `question` must not be null, since the base reads it at once. This is the picker that limits its
// body to `kBodyLines`; the time and file pickers pass 0 and show the text whole.
MessageDatePicker::MessageDatePicker(MessageModelPtr question, Answer answer, QWidget *parent)
    : PickerQuestionBase(*question, PickerQuestion::kBodyLines, parent)
    , m_answer(std::move(answer))
{
    setChip(KxLocalization::trans(this, QStringLiteral("Select Date")), kPickerEvent);
}

MessageDatePicker::Answer MessageDatePicker::answerBy(const MessageAnswers *answers)
{
    if (!answers) return {};
    // The lambda holds its own copy of the answers, so it does not depend on the caller's object
    // staying alive. Null answers give an empty callback, which `pick` tests before calling.
    return [answers = *answers](qint64 ms, const QString &text) { answers.sendDate(ms, text); };
}

bool MessageDatePicker::reuseAnswering(const MessageModelPtr &question, const MessageAnswers *answers)
{
    // Must come before the callback is replaced: on false an open pick still reports to the
    // question it began with.
    if (!showQuestion(*question)) return false;
    m_answer = answerBy(answers);
    return true;
}

QCoro::Task<> MessageDatePicker::pick()
{
    // The widget can be destroyed while the dialog is open, so `self` is tested before `m_answer`
    // is read.
    QPointer<MessageDatePicker> self(this);
    const std::optional<QDate> day =
        co_await DateTimePickers::instance().pickDate(window(), PickerQuestion::dateRange(Clock::now()));
    if (!self || !day || !day->isValid()) co_return;
    const qint64 ms = PickerQuestion::dateMs(*day);
    // The text is formatted from the same milliseconds that are sent, so the two cannot name
    // different days.
    if (m_answer) m_answer(ms, StringHelper::formatDate(QDateTime::fromMSecsSinceEpoch(ms)));
}

MessageTimePicker::MessageTimePicker(MessageModelPtr question, Answer answer, QWidget *parent)
    : PickerQuestionBase(*question, 0, parent)
    , m_answer(std::move(answer))
{
    setChip(KxLocalization::trans(this, QStringLiteral("Select Time")), kPickerAccessTime);
}

MessageTimePicker::Answer MessageTimePicker::answerBy(const MessageAnswers *answers)
{
    if (!answers) return {};
    return [answers = *answers](qint64 ms, const QString &text) { answers.sendTime(ms, text); };
}

bool MessageTimePicker::reuseAnswering(const MessageModelPtr &question, const MessageAnswers *answers)
{
    // The same rule as for dates: a refusal leaves the present callback in place.
    if (!showQuestion(*question)) return false;
    m_answer = answerBy(answers);
    return true;
}

QCoro::Task<> MessageTimePicker::pick()
{
    QPointer<MessageTimePicker> self(this);
    // This reading only sets the picker's starting time. If it opens at 23:58 and 00:05 is picked
    // after midnight, the second reading below dates the answer to the new day.
    const QDateTime now = Clock::now();
    const std::optional<QTime> time =
        co_await DateTimePickers::instance().pickTime(window(), QTime(now.time().hour(), now.time().minute()));
    if (!self || !time || !time->isValid()) co_return;
    // Today as it is when the pick is made, not when the picker opened.
    if (m_answer) m_answer(PickerQuestion::timeOnToday(Clock::now(), *time), PickerQuestion::timeText(*time));
}

MessageFilePicker::MessageFilePicker(MessageModelPtr question, bool photos, Answer answer, QWidget *parent)
    : PickerQuestionBase(*question, 0, parent)
    , m_photos(photos)
    , m_answer(std::move(answer))
{
    // `m_photos` has to be set before this call, as it selects both label and glyph.
    setKindChip();
}

void MessageFilePicker::setKindChip()
{
    if (m_photos)
        setChip(QStringLiteral("Upload Photo"), kPickerPhoto);
    else
        setChip(QStringLiteral("Upload Files"), kPickerAttachFile);
}

MessageFilePicker::Answer MessageFilePicker::answerBy(const MessageAnswers *answers, bool photos)
{
    if (!answers) return {};
    // `photos` is captured by value, so changing `m_photos` later does not reach a callback
    // already made; both have to be renewed together.
    return [answers = *answers, photos](const QList<FilePickInfo> &picks) { answers.sendFiles(picks, photos); };
}

bool MessageFilePicker::reuseAnswering(const MessageModelPtr &question, const MessageAnswers *answers)
{
    if (!showQuestion(*question)) return false;
    // The new question's route decides the kind, as a widget made for files may be reused for
    // photos. The chip is set again only when the kind differs.
    const bool photos = chatRowRoute(*question).answer == AnswerOperation::Photos;
    if (photos != m_photos) {
        m_photos = photos;
        setKindChip();
    }
    m_answer = answerBy(answers, photos);
    return true;
}

QCoro::Task<> MessageFilePicker::pick()
{
    QPointer<MessageFilePicker> self(this);
    // Captures nothing, so it can still be called after this widget has been destroyed.
    const auto showError = [](const QString &m) { AlertHelper::showError(m); };
    std::optional<QList<FilePickInfo>> picks;
    if (m_photos)
        picks = co_await FilePickers().pickMultiImage(window(), showError);
    else
        picks = co_await FilePickers().pickFiles(showError);
    // An empty list is treated like a cancelled pick, so the callback receives at least one file.
    if (!self || !picks || picks->isEmpty()) co_return;
    if (m_answer) m_answer(*picks);
}

// The base gets an empty message and so makes no body label; the title inserted below takes that
// place. `m_question` is kept because `pick` needs its conversation id later.
MessageAppointmentMaker::MessageAppointmentMaker(MessageModelPtr question, Answer answer, QWidget *parent)
    : PickerQuestionBase(MessageModel(), 0, parent)
    , m_question(std::move(question))
    , m_answer(std::move(answer))
{
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->setSpacing(SizeConfig::gapSmall + SizeConfig::gapTiny / 2);
    // Unlike the other questions, an empty body still gives a line of text here.
    auto *title = new QLabel(m_question->body.isEmpty() ? QStringLiteral("No title") : m_question->body, this);
    title->setObjectName(QStringLiteral("kxAppointmentMakerTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    column->insertWidget(0, title);
    chip()->setProperty("pill", true);
    setChip(KxLocalization::trans(this, QStringLiteral("Make appointment")), kPickerDateRange);
}

QCoro::Task<> MessageAppointmentMaker::pick()
{
    QPointer<MessageAppointmentMaker> self(this);
    const std::optional<Json> made = co_await AttachmentEditors::instance().createMessage(
        window(), ChatInputType::Appointment, m_question->conversationID);
    // A result that is no map is dropped like a cancelled one, as the title is looked up in it
    // below.
    if (!self || !made || !made->is_object()) co_return;
    Json extra = Json::object();
    extra["TypeID"] = ss(ContentKinds::TypeAppointment);
    // The editor's map is nested whole. A result of {"Title": "Lunch"} is answered with the text
    // "Lunch" and a map holding the type id and that result under "Appointment". Without a title
    // the text is empty.
    extra["Appointment"] = *made;
    const Json *title = json::find(*made, "Title");
    if (m_answer) m_answer(title ? json::asText(*title) : QString(), extra);
}

// Builds one of two forms: a chip whose pick goes to `answer`, or a list of conversations, for
// which the callback is not called. `message` must not be null.
MessageConversationPicker::MessageConversationPicker(MessageModelPtr message, Answer answer, QWidget *parent)
    : QWidget(parent)
    , m_answer(std::move(answer))
{
    setObjectName(QStringLiteral("kxConversationPicker"));
    EnterPresses::install(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const Json *kind = json::find(message->raw, "TypeID");
    // The raw kind as received decides: the question, or a list.
    if (kind && json::asText(*kind) == ContentKinds::TypeConversationPickerField) {
        column->setSpacing(SizeConfig::gapSmall);
        column->setContentsMargins(0, 0, 0, SizeConfig::gapSmall);
        if (!message->body.isEmpty()) column->addWidget(new PickerBody(message->body, 0, this));
        m_chip = new QPushButton(KxLocalization::trans(this, QStringLiteral("Select")), this);
        m_chip->setObjectName(QStringLiteral("kxPickerChip"));
        m_chip->setIconSize(QSize(SizeConfig::iconSmall, SizeConfig::iconSmall));
        m_chip->setIcon(
            IconFont::icon(IconData{kPickerChat, IconFamily::Material}, AppTheme::primary, SizeConfig::iconSmall));
        column->addWidget(m_chip, 0, Qt::AlignLeft);
        connect(m_chip, &QPushButton::clicked, this, [this] { spawn(this, pick()); });
        // The question form ends here without a list, and `rows()` then gives an empty result.
        return;
    }
    m_list = new MessageConversation(message, this);
    column->addWidget(m_list);
}

QList<ConversationItemTile *> MessageConversationPicker::rows() const
{
    return m_list ? m_list->rows() : QList<ConversationItemTile *>();
}

QCoro::Task<> MessageConversationPicker::pick()
{
    QPointer<MessageConversationPicker> self(this);
    // Kept as a local so that it lives in the coroutine until the chooser is done with it.
    const ShareChooserOptions options = shareChooserOptions(ShareOpener::SelectConversation, {}, {}, {});
    const std::shared_ptr<ShareDestinationData> record =
        co_await Registry::instance().sheets().chooseDestinations(this, options);
    if (!self || !record || !record->haveSelected()) co_return;
    const QList<std::shared_ptr<ConversationModel>> chosen = record->getSelectedConversation();
    // Tested apart from `haveSelected()`, so the callback does not run with an empty list of
    // conversations.
    if (!chosen.isEmpty() && m_answer) m_answer(chosen);
}

} // namespace kx
