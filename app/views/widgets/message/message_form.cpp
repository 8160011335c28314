/*
 * Builds the chat widgets for forms: one to fill in, and the answers that come back. The entry
 * function at the end picks the widget from the request's route and hands a fillable form the
 * callback that sends its answer under the message's id. A fillable form first looks in a store of
 * recent drafts shared by the whole process, and parses the message only when nothing there
 * matches. A submitted answer becomes a block with submitter, item, answer and reference; its
 * answer part is chosen by form type and often comes from another renderer family. Submitter and
 * item are drawn from what is at hand, then redrawn when a load returns.
 */
#include "views/widgets/message/message_form.h"

#include "config/size_config.h"
#include "helpers/data_helper.h"
#include "helpers/form_answer.h"
#include "models/data.h"
#include "models/form/form_data.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/form/form_container_view.h"
#include "views/widgets/message/message_kinds.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/enter_presses.h"

#include <QFrame>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace kx {

namespace FormMessage {

// The order of the keys is the order of preference, and an empty value counts as missing:
// ProfileItemID "", SectionItemID "s1" and ObjectID "o1" give "s1". An empty result tells the
// submitter block that there is no item to fetch.
QString itemIdOf(const Json &raw)
{
    for (const char *key : {"ProfileItemID", "SectionItemID", "ObjectID"}) {
        const QString id = json::readString(raw, key);
        if (!id.isEmpty()) return id;
    }
    return {};
}

// Falls back to the body only when FormValue is missing or not a list. A list of "Red" and "Blue"
// gives "Red, Blue"; an empty list gives an empty text, not the body.
QString multiChoiceText(const Json &raw, const QString &body)
{
    const Json *value = json::find(raw, "FormValue");
    if (!value || !value->is_array()) return body;
    QStringList texts;
    for (const Json &entry : *value) texts << json::asText(entry);
    return texts.join(QStringLiteral(", "));
}

} // namespace FormMessage

namespace {

// The layout installs itself on the host, so the host must not have one yet. The avatar and item
// slots rely on this: their draw methods later reach the column through layout().
QVBoxLayout *formMessageColumn(QWidget *host, int spacing = 0)
{
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// Plain text format keeps Qt from reading markup in a message's text, so tags show as typed.
// Wrapping is on by default; callers that need a single line turn it off afterwards.
QLabel *formMessageText(const QString &text, const char *name, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(QLatin1String(name));
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

QFrame *formMessageDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("kxFormSubmitterDivider"));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

// The icon is a glyph of an icon font, so the label needs that family set as well as the text. The
// box has the side of the font size, which keeps the icon column equally wide from row to row.
QLabel *formMessageIcon(const IconData &icon, const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedSize(SizeConfig::iconSmall, SizeConfig::iconSmall);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(IconFont::font(icon.family, SizeConfig::iconSmall));
    label->setText(IconFont::text(icon));
    return label;
}

// The renderer of another family for the answer, through its seam; the Body
// in bold when that family draws nothing yet.
QWidget *formAnswerBySeam(const RendererRequest &request, MessageRenderer renderer, QWidget *parent)
{
    // Works on a copy, since the request still describes the outer form message. Only route,
    // answers and the two flags differ; the message drawn stays the same one, so the other family
    // reads the answer from it.
    RendererRequest sub = request;
    sub.route = MessageRoute{renderer, AnswerOperation::None};
    sub.answers = nullptr; // an answer is shown, never answered
    sub.compact = false;
    sub.formAnswer = true;
    MessageRenderers &set = MessageRenderers::instance();
    QWidget *built = nullptr;
    switch (renderer) {
    // Contact and Location share one seam; the renderer set in the copied route is what still
    // tells them apart there.
    case MessageRenderer::Contact:
    case MessageRenderer::Location: built = set.placeOrContact(sub, parent); break;
    case MessageRenderer::ConversationList: built = set.picker(sub, parent); break;
    case MessageRenderer::File: built = set.file(sub, parent); break;
    case MessageRenderer::Appointment: built = set.appointment(sub, parent); break;
    default: break;
    }
    return built ? built : formMessageText(request.drawn->body, "kxFormAnswerText", true, parent);
}

// Picks the widget by the form type in lower case, so the spelling in the message may vary in
// case. An unknown or missing type ends at the last line, the bold body. The whole-form reply can
// throw on malformed fields; the submitter block catches that.
QWidget *formAnswerContent(const RendererRequest &request, QWidget *parent)
{
    const MessageModel &m = *request.drawn;
    const QString type = json::readString(m.raw, "FormTypeID").toLower();
    if (type == FormTypes::FormReply) return new MessageFormContainerReply(request.drawn, parent);
    if (type == FormTypes::ContactPicker) return formAnswerBySeam(request, MessageRenderer::Contact, parent);
    if (type == FormTypes::ConversationPicker)
        return formAnswerBySeam(request, MessageRenderer::ConversationList, parent);
    if (type == FormTypes::LocationPicker) return formAnswerBySeam(request, MessageRenderer::Location, parent);
    if (type == FormTypes::PhotoPicker || type == FormTypes::FilePicker)
        return formAnswerBySeam(request, MessageRenderer::File, parent);
    if (type == FormTypes::MultiChoice || type == ContentKinds::TypeMultiChoiceAnswer)
        return formMessageText(FormMessage::multiChoiceText(m.raw, m.body), "kxFormAnswerText", true, parent);
    if (type == FormTypes::AppointmentMaker) return formAnswerBySeam(request, MessageRenderer::Appointment, parent);
    return formMessageText(m.body, "kxFormAnswerText", true, parent);
}

// Joins id and time, so message "m1" with time 1700 becomes "m1_1700". The draft store uses this
// as its key, and the form view carries it as a property.
QString formIdentityOf(const MessageModel &m) { return m.messageID + QLatin1Char('_') + QString::number(m.unixTime); }

// What was filled in on the forms drawn lately, by identity: a form drawn
// again (its row back in view, another theme) shows it instead of starting
// empty. A draft holds only for the same user and the same fields; the
// oldest go past a few dozen.
class FormMessageDrafts {
public:
    static constexpr qsizetype kKept = 32;
    // A hit moves to the end of the order, which makes it the last to be dropped. With another
    // fingerprint the result is null although the entry stays; the caller then parses the form
    // afresh and keep() replaces the old draft.
    FormContainerPtr find(const QString &identity, size_t fingerprint)
    {
        const qsizetype at = m_order.indexOf(identity);
        if (at < 0) return nullptr;
        m_order.move(at, m_order.size() - 1);
        const Draft draft = m_forms.value(identity);
        return draft.fingerprint == fingerprint ? draft.form : nullptr;
    }
    // Removing the identity first keeps it in the order list just once, so list and hash stay the
    // same size. The trim comes after the insert: with 32 drafts held, a 33rd new one pushes out
    // the entry at the front.
    void keep(const QString &identity, size_t fingerprint, FormContainerPtr form)
    {
        if (m_order.removeOne(identity)) m_forms.remove(identity);
        m_order << identity;
        m_forms.insert(identity, Draft{fingerprint, std::move(form)});
        while (m_order.size() > kKept) m_forms.remove(m_order.takeFirst());
    }

private:
    struct Draft {
        size_t fingerprint = 0;
        // Shared with the view that shows the form, not a copy, so values the view puts into it
        // are here on the next find() without a saving step.
        FormContainerPtr form;
    };
    QStringList m_order; // least recently drawn first
    QHash<QString, Draft> m_forms;
};

// The signed-in user and the form's fields.
size_t formMessageFingerprint(const MessageModel &message)
{
    const Json *items = json::find(message.raw, "FormItems");
    const std::string fields = items ? items->dump() : std::string();
    return qHashMulti(0, Data::user() ? Data::user()->objectID : QString(), QByteArrayView(fields));
}

FormMessageDrafts &formMessageDrafts()
{
    // Created on first use and kept until the program ends. The drafts live in memory alone, so a
    // restart begins without them.
    static FormMessageDrafts drafts;
    return drafts;
}

} // namespace

// --- the form ---

MessageFormContainer::MessageFormContainer(MessageModelPtr message, Submit submit, QWidget *parent)
    : QWidget(parent)
    , m_identity(message ? formIdentityOf(*message) : QString())
{
    setObjectName(QStringLiteral("kxFormMessage"));
    // Enter works the focused button of a field, or the submit button, as Space does.
    EnterPresses::install(this);
    auto *column = formMessageColumn(this);
    // Room on the right, as in every bubble that holds fields.
    column->setContentsMargins(0, 0, SizeConfig::gapPage, 0);
    if (!message) return;
    const size_t fingerprint = formMessageFingerprint(*message);
    FormContainerPtr container = formMessageDrafts().find(m_identity, fingerprint);
    // Must be read before the next step fills the pointer: afterwards a fresh form and a found
    // draft could not be told apart, and the view is told which it got.
    const bool answered = container != nullptr;
    if (!container) {
        // Read before any widget exists: a form of the wrong shape throws and the row shows the Body.
        container = std::make_shared<FormContainerData>(FormContainerData::fromJson(message->raw));
        // Stored only once parsing has succeeded, so a form that throws leaves no new draft
        // behind. The store takes its own reference here, before the pointer is moved into the
        // view.
        formMessageDrafts().keep(m_identity, fingerprint, container);
    }
    m_form = new FormContainerView(std::move(container), false, this, answered);
    m_form->setProperty("kxIdentity", m_identity);
    column->addWidget(m_form);
    // The callback is moved into the connection and lives as long as it does. It may be empty,
    // hence the check before the call.
    connect(m_form, &FormContainerView::submitted, this, [submit = std::move(submit)](const Json &answer) {
        if (submit) submit(answer);
    });
}

// Null, a list or an empty object is dropped without a word to the caller; only an object with at
// least one key goes out on the channel.
void MessageFormContainer::sendAnswer(const Json &answer, const QString &formMessageId)
{
    if (!answer.is_object() || answer.empty()) return;
    FormAnswer::send(Registry::instance().channel(), answer, formMessageId);
}

// --- the whole-form answer ---

MessageFormContainerReply::MessageFormContainerReply(MessageModelPtr message, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxFormReply"));
    auto *column = formMessageColumn(this, SizeConfig::gapTiny);
    if (!message) return;
    const Json &raw = message->raw;
    const Json *items = nullptr;
    // The submitted Items inside FormValue win over the FormItems of the message itself. The
    // second is read only when FormValue is no object or has no Items, and with neither the body
    // is shown.
    if (const Json *value = json::find(raw, "FormValue"); value && value->is_object())
        items = json::find(*value, "Items");
    if (!items) items = json::find(raw, "FormItems");
    if (!items) {
        column->addWidget(formMessageText(message->body, "kxFormReplyBody", false, this));
        return;
    }
    // A wrong shape throws out of the constructor instead of showing half an answer. Lines already
    // built are children of this widget and go with it.
    if (!items->is_array()) throw JsonTypeError("FormItems", "list", *items);
    for (const Json &field : *items) {
        if (!field.is_object()) throw JsonTypeError("FormItems", "map", field);
        const QString type = json::readString(field, "FormTypeID").toLower();
        // Fixed texts and hidden values get no line and are not counted: three fields with one
        // hidden value leave m_lines at 2.
        if (type == FormTypes::Text || type == FormTypes::HiddenValue) continue;
        QString title;
        if (const Json *config = json::find(field, "FormTypeConfig"); config && config->is_object())
            title = json::readString(*config, "Title");
        auto *line = new QWidget(this);
        line->setObjectName(QStringLiteral("kxFormReplyLine"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *name = formMessageText(QStringLiteral("• ") + title, "kxFormReplyTitle", false, line);
        // The title keeps to one line at its natural width, while the value beside it has the
        // stretch and takes the remaining room.
        name->setWordWrap(false);
        auto *colon = new QLabel(QStringLiteral(":"), line);
        colon->setObjectName(QStringLiteral("kxFormReplyColon"));
        colon->setAlignment(Qt::AlignCenter);
        colon->setFixedWidth(SizeConfig::gapSmall);
        row->addWidget(name, 0, Qt::AlignTop);
        row->addWidget(colon, 0, Qt::AlignTop);
        row->addWidget(new FormItemValue(field, message->conversationID, line), 1);
        column->addWidget(line);
        ++m_lines;
    }
}

// --- the submitted answer ---

MessageFormSubmitter::MessageFormSubmitter(const RendererRequest &request, QWidget *parent)
    : QWidget(parent)
    , m_message(request.drawn)
{
    setObjectName(QStringLiteral("kxFormSubmitter"));
    auto *outer = formMessageColumn(this);
    const Json &raw = m_message->raw;
    const QString submitterId = json::readString(raw, "SubmitUserID");
    // Without a submitter the body is all there is. Returning here leaves the block flag, the name
    // and the slots unset, which is why the fitting and drawing methods check for them first.
    if (submitterId.isEmpty()) {
        outer->addWidget(plainBodyLabel(m_message->body, request.textColor, this));
        return;
    }
    // The thin line down the left edge is the block's own border.
    auto *block = new QFrame(this);
    block->setObjectName(QStringLiteral("kxFormSubmitterBlock"));
    outer->addWidget(block);
    // Set before the call below, which does nothing without it.
    m_hasBlock = true;
    fitToWindow();
    auto *column = formMessageColumn(block, SizeConfig::gapTiny);
    column->setContentsMargins(SizeConfig::gapSmall, 0, 0, 0);

    auto *header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(SizeConfig::gapTiny);
    m_avatarSlot = new QWidget(block);
    m_avatarSlot->setObjectName(QStringLiteral("kxFormSubmitterAvatar"));
    formMessageColumn(m_avatarSlot);
    m_name = formMessageText(QString(), "kxFormSubmitterName", false, block);
    m_name->setWordWrap(false);
    // Ignored makes the layout disregard the name's own width, so a long name cannot widen the
    // block. It gets what the avatar leaves, and the tooltip set in drawHeader() holds it in full.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_avatarSlot);
    header->addWidget(m_name, 1);
    column->addLayout(header);
    column->addWidget(formMessageDivider(block));

    m_itemSlot = new QWidget(block);
    m_itemSlot->setObjectName(QStringLiteral("kxFormSubmitterItem"));
    formMessageColumn(m_itemSlot);
    column->addWidget(m_itemSlot);

    auto *answerRow = new QHBoxLayout();
    answerRow->setContentsMargins(0, 0, 0, 0);
    answerRow->setSpacing(SizeConfig::gapTiny);
    answerRow->addWidget(formMessageIcon(Icons::forum, "kxFormSubmitterAnswerIcon", block), 0, Qt::AlignTop);
    // Keeps a malformed answer from taking the whole row down: the error text fills the answer's
    // place, while submitter, item and reference are still drawn. m_content is set on either path.
    try {
        m_content = formAnswerContent(request, block);
    } catch (const std::exception &e) {
        m_content = formMessageText(QStringLiteral("Form Value Error: ") + QString::fromUtf8(e.what()),
                                    "kxFormAnswerError", false, block);
    }
    answerRow->addWidget(m_content, 1);
    column->addLayout(answerRow);

    const QString reference = json::readString(raw, "FormReference");
    if (!reference.isEmpty()) {
        column->addWidget(formMessageDivider(block));
        auto *referenceRow = new QHBoxLayout();
        referenceRow->setContentsMargins(0, 0, 0, 0);
        referenceRow->setSpacing(SizeConfig::gapTiny);
        referenceRow->addWidget(formMessageIcon(Icons::tag, "kxFormSubmitterReferenceIcon", block), 0, Qt::AlignTop);
        referenceRow->addWidget(formMessageText(reference, "kxFormSubmitterReference", false, block), 1);
        column->addLayout(referenceRow);
    }

    ObjectService &objects = Registry::instance().objects();
    m_submitter = objects.get(submitterId);
    m_itemId = FormMessage::itemIdOf(raw);
    if (!m_itemId.isEmpty()) m_item = objects.get(m_itemId);
    // Both are drawn before a load starts, so known objects show at once and unknown ones leave
    // their placeholder. A load is started only for what get() did not return, and an item only
    // when the message names one.
    drawHeader();
    drawItem();
    if (!m_submitter) load(submitterId, true);
    if (!m_item && !m_itemId.isEmpty()) load(m_itemId, false);
}

bool MessageFormSubmitter::event(QEvent *event)
{
    // Moved into another window (a row placed, a pane shown): that window's width holds.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) fitToWindow();
    return QWidget::event(event);
}

// Only watches: the result comes from the base class, so the window still handles its own resize.
bool MessageFormSubmitter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) fitToWindow();
    return QWidget::eventFilter(watched, event);
}

// Caps the block's width to its window less a margin, and keeps the resize filter on the window it
// is in now. On a change the old window's filter is removed first, or its resizes would keep
// arriving here. A window narrower than the margin gives 0, not a negative width.
void MessageFormSubmitter::fitToWindow()
{
    if (!m_hasBlock) return;
    QWidget *top = window();
    if (top != m_window) {
        if (m_window) m_window->removeEventFilter(this);
        m_window = top;
        if (top != this) top->installEventFilter(this);
    }
    // A block that is a window of its own has nothing to keep within.
    const int limit = top == this ? QWIDGETSIZE_MAX : std::max(0, top->width() - kWindowMargin);
    // Skips the call when the cap already holds, since the show and parent events often bring the
    // same width again.
    if (maximumWidth() != limit) setMaximumWidth(limit);
}

void MessageFormSubmitter::load(const QString &id, bool forSubmitter)
{
    // Counted before the task starts, so its reply always finds itself in the count. With
    // submitter and item both under way the count is 2; the first reply brings it to 1, the second
    // to 0, and resolved goes out once.
    ++m_pending;
    // A reply after the row has gone is dropped with it.
    spawn(this, Registry::instance().objects().getLazyObject(id), [this, forSubmitter](ObjectModelPtr object) {
        // An empty reply keeps the placeholder as drawn but still counts down, so a failed lookup
        // does not hold back resolved.
        if (object) {
            if (forSubmitter) {
                m_submitter = std::move(object);
                drawHeader();
            } else {
                m_item = std::move(object);
                drawItem();
            }
        }
        if (--m_pending == 0) Q_EMIT resolved();
    });
}

void MessageFormSubmitter::drawHeader()
{
    if (!m_name) return;
    if (!m_submitter) {
        m_avatarSlot->hide();
        m_name->clear();
        return;
    }
    const QString name =
        DataHelper::getDisplayName(m_submitter->objectID, m_submitter->objectTypeID, m_submitter->name);
    m_name->setText(name);
    m_name->setToolTip(name);
    QLayout *slot = m_avatarSlot->layout();
    // The slot is emptied first, so a second call replaces the avatar instead of adding another.
    // takeAt() hands over the layout item alone, so widget and item are deleted separately.
    while (QLayoutItem *old = slot->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    slot->addWidget(new ObjectAvatar(m_submitter, SizeConfig::iconSmall / 2.0, false, m_avatarSlot));
    m_avatarSlot->show();
}

void MessageFormSubmitter::drawItem()
{
    if (!m_itemSlot) return;
    QLayout *slot = m_itemSlot->layout();
    while (QLayoutItem *old = slot->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    if (!m_item) {
        // With no item the slot shrinks to a small gap under the divider.
        m_itemSlot->setFixedHeight(SizeConfig::gapTiny);
        return;
    }
    // A fixed height sets both minimum and maximum, so both must be released here, or the tile
    // would stay squeezed into the gap left by an earlier call without an item.
    m_itemSlot->setMinimumHeight(0);
    m_itemSlot->setMaximumHeight(QWIDGETSIZE_MAX);
    slot->addWidget(new ObjectListTile(m_item, ObjectListTileOptions{}, m_itemSlot));
}

// Null means the request is not drawn here: no message, or a route to another renderer. The
// message check comes first because the submitter block reads its message without testing it.
QWidget *formFamilyMessage(const RendererRequest &r, QWidget *parent)
{
    if (!r.drawn) return nullptr;
    if (r.route.renderer == MessageRenderer::FormSubmitter) return new MessageFormSubmitter(r, parent);
    if (r.route.renderer != MessageRenderer::FormContainer) return nullptr;
    // Copied out because the callback runs when the user submits, long after the request passed by
    // reference may be gone.
    const QString formMessageId = r.drawn->messageID;
    return new MessageFormContainer(
        r.drawn, [formMessageId](const Json &answer) { MessageFormContainer::sendAnswer(answer, formMessageId); },
        parent);
}

} // namespace kx
