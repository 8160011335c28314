/*
 * Works out which people a contact message names and builds the widget for them, or the chip that
 * asks the reader for people. The plan functions turn the raw map into rows without touching a
 * widget, and the widget draws what the plan holds. A click on a row opens its object. A click on
 * the chip starts a coroutine that waits for the chooser, hands the choice to the answers and then
 * emits it.
 */
#include "views/widgets/message/message_contact.h"

#include "blocs/object/share_destination_data.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/data_helper.h"
#include "platform/json.h"
#include "platform/view_sheets.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/message/message_answers.h"
#include "views/widgets/message/message_renderers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace ContactMessage {

namespace {

// A missing key and a value that is not text both read as "", so a numeric "UID" makes the entry
// unreadable instead of being converted.
QString contactEntryText(const Json &entry, const char *key)
{
    const Json *v = json::find(entry, key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

// The user object an entry stands for; none without a text "UID".
ObjectModelPtr contactEntryObject(const Json &entry)
{
    if (!entry.is_object()) return nullptr;
    const QString id = contactEntryText(entry, "UID");
    if (id.isEmpty()) return nullptr;
    // The copy holds only what the entry itself carries; plan() replaces it when the lookup knows
    // the id.
    auto person = ObjectModel::empty(id);
    person->objectTypeID = QString(ObjectTypes::User);
    person->name = contactEntryText(entry, "Name");
    person->kavendrixId = contactEntryText(entry, "KavendrixId");
    return person;
}

} // namespace

// With "Contacts" as [] there are no entries but there is a list, so no rows and no Body. With
// ["x"] there is one entry that yields no person, so rows stay empty and the Body shows.
Plan plan(const MessageModel &message, const Lookup &cached)
{
    Plan p;
    // Stands in for a raw that is not a map, so the lookups below find nothing and the Body is
    // shown. It is static because `raw` may refer to it.
    static const Json kContactNoMap = Json::object();
    const Json &raw = message.raw.is_object() ? message.raw : kContactNoMap;
    const Json *list = json::find(raw, "Contacts");
    if (!list) list = json::find(raw, "FormValue");
    // These point into message.raw and are used only inside this call.
    std::vector<const Json *> entries;
    if (list && list->is_array()) {
        for (const Json &e : *list) entries.push_back(&e);
    } else if (list) {
        // A plain text lands here too; contactEntryObject() then rejects it, which leads to the
        // Body.
        entries.push_back(list); // one map in place of a list
    } else if (const Json *one = json::find(raw, "Contact")) {
        entries.push_back(one);
    }
    for (const Json *entry : entries) {
        ObjectModelPtr person = contactEntryObject(*entry);
        if (!person) continue;
        // An empty lookup is allowed and keeps the copy. The swap must come before the title and
        // subtitle, which are read from whichever person won.
        if (ObjectModelPtr held = cached ? cached(person->objectID) : nullptr) person = held;
        Row row;
        row.object = person;
        row.title = DataHelper::getDisplayName(person->objectID, person->objectTypeID, person->name);
        row.subtitle = QStringLiteral("ID: ") + person->kavendrixId;
        p.rows.push_back(std::move(row));
    }
    // An empty list draws nothing; no payload, or none readable, the Body.
    p.showBody = entries.empty() ? !(list && list->is_array()) : p.rows.empty();
    return p;
}

Plan plan(const MessageModel &message)
{
    // The cache is asked at each call, so planning the same message again can give other titles
    // once a person has been cached.
    return plan(message, [](const QString &id) { return Registry::instance().objects().get(id); });
}

QuestionPlan questionPlan(const MessageModel &message)
{
    // The label is the question's own, not translated.
    return {message.body, QStringLiteral("Select Contact"), kPersonIcon, Tap::PickContacts};
}

} // namespace ContactMessage

QCoro::Task<std::vector<ObjectModelPtr>> pickContacts(QWidget *context)
{
    ShareChooserOptions options;
    options.title = QStringLiteral("Share");
    options.multiSelect = true;
    options.hideSelf = true;
    options.showContacts = true;
    auto record = co_await Registry::instance().sheets().chooseDestinations(context, std::move(options));
    std::vector<ObjectModelPtr> chosen;
    // No record and a record without objects both end as an empty list, so callers have a single
    // case to test.
    if (record)
        for (const auto &o : record->selectedObjects()) chosen.push_back(o);
    co_return chosen;
}

namespace {

// One person: avatar, name, public id; a click opens the person on the next
// turn of the event loop (the click has finished by then).
class ContactMessageRow : public QWidget {
public:
    ContactMessageRow(const ContactMessage::Row &row, const QColor &textColor, QWidget *parent)
        : QWidget(parent)
        , m_object(row.object)
    {
        setObjectName(QStringLiteral("kxContactRow"));
        setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, SizeConfig::gapTiny, 0, SizeConfig::gapTiny);
        line->setSpacing(SizeConfig::gapSmall);
        auto *avatar = new ObjectAvatar(row.object, ContactMessage::kAvatarSize, false, this);
        // The avatar's tap goes to open() as well, so the picture and the rest of the row lead to
        // the same place.
        avatar->setCustomTap(true);
        connect(avatar, &ObjectAvatar::tapped, this, [this] { open(); });
        line->addWidget(avatar, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(0);
        m_title = elidedLabel(row.title, QStringLiteral("kxContactTitle"), textColor);
        m_subtitle = elidedLabel(row.subtitle, QStringLiteral("kxContactSubtitle"), QColor());
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        line->addLayout(texts, 1);
    }

    const ObjectModelPtr &object() const { return m_object; }

protected:
    // Accepting the press makes this row receive the matching release; an ignored press would pass
    // on to the parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the row does nothing, so dragging away cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        elide(m_title);
        elide(m_subtitle);
    }

private:
    QLabel *elidedLabel(const QString &text, const QString &name, const QColor &color)
    {
        auto *label = new QLabel(this);
        label->setObjectName(name);
        // The text comes from a message, so any markup in it is shown literally.
        label->setTextFormat(Qt::PlainText);
        label->setProperty("fullText", text);
        // With this minimum and the Ignored policy a long name cannot widen the row; it is cut by
        // elide() instead.
        label->setMinimumWidth(1);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // An invalid colour, as passed for the subtitle, leaves the label's palette as it is.
        if (color.isValid()) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, color);
            label->setPalette(pal);
        }
        label->setText(text);
        return label;
    }
    static void elide(QLabel *label)
    {
        // Cuts from the stored full text, not from the text on show, so a row that grows again
        // gets its letters back.
        const QString full = label->property("fullText").toString();
        label->setText(label->fontMetrics().elidedText(full, Qt::ElideRight, qMax(1, label->width())));
    }
    void open()
    {
        QPointer<ContactMessageRow> self(this);
        // The row is the timer's context, so a row deleted before the next turn opens nothing.
        QTimer::singleShot(0, this, [self] {
            if (self) spawn(self.data(), DataHelper::navigateToViewObjectModel(self.data(), self->m_object, false));
        });
    }

    ObjectModelPtr m_object;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
};

} // namespace

MessageContact::MessageContact(MessageModelPtr message, bool picker, const MessageAnswers *answers,
                               const QColor &textColor, QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_answers(answers)
{
    // Both builders fetch this layout through layout() and cast it to QVBoxLayout, so it must be
    // installed before they run and keep that type.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (picker)
        buildQuestion(textColor);
    else
        buildRows(textColor);
}

void MessageContact::buildRows(const QColor &textColor)
{
    setObjectName(QStringLiteral("kxContactMessage"));
    // Filled only here; a question leaves m_plan empty.
    m_plan = ContactMessage::plan(*m_message);
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (m_plan.showBody) {
        column->addWidget(plainBodyLabel(m_message->body, textColor, this));
        return;
    }
    for (size_t i = 0; i < m_plan.rows.size(); ++i) {
        // A divider precedes every row but the first, so three rows get two.
        if (i > 0) {
            auto *divider = new QFrame(this);
            divider->setObjectName(QStringLiteral("kxMessageRowDivider"));
            divider->setFixedHeight(ContactMessage::kDividerHeight);
            column->addWidget(divider);
        }
        column->addWidget(new ContactMessageRow(m_plan.rows[i], textColor, this));
    }
}

void MessageContact::buildQuestion(const QColor &textColor)
{
    setObjectName(QStringLiteral("kxContactQuestion"));
    const ContactMessage::QuestionPlan q = ContactMessage::questionPlan(*m_message);
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (!q.body.isEmpty()) {
        column->addWidget(plainBodyLabel(q.body, textColor, this));
        // Added only along with the Body, so a question without one starts at the chip.
        column->addSpacing(SizeConfig::gapSmall);
    }
    m_chip = new QToolButton(this);
    m_chip->setObjectName(QStringLiteral("kxMessageQuestionChip"));
    m_chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_chip->setIcon(IconFont::icon(q.icon, AppTheme::primary, SizeConfig::iconSmall));
    m_chip->setIconSize(QSize(SizeConfig::iconSmall, SizeConfig::iconSmall));
    m_chip->setText(q.chipText);
    m_chip->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_chip, 0, Qt::AlignLeft);
    column->addSpacing(SizeConfig::gapSmall);
    connect(m_chip, &QToolButton::clicked, this, [this] { spawn(this, choose()); });
}

QCoro::Task<> MessageContact::choose()
{
    // The widget can be destroyed while the chooser is open. After the wait no member may be
    // touched until this pointer has been checked.
    QPointer<MessageContact> self(this);
    std::vector<ObjectModelPtr> chosen = co_await pickContacts(this);
    if (!self || chosen.empty()) co_return;
    // Without answers nothing is sent, but the signal below is still emitted.
    if (m_answers) m_answers->sendContact(chosen);
    Q_EMIT picked(chosen);
}

} // namespace kx
