/*
 * Lets the user put a form together over several full-window pages. FormContainerForm is the
 * centre: it holds the container being configured, and its rows lead to FormPicker for a template,
 * to the share chooser for a receiver and to FormItemsSelection or FormContainerConfig for the
 * items. The pages answer by signals: picking a template or saving the items replaces m_container
 * as a whole, and the rows and preview are redrawn from the new one. FormContainerConfig works on
 * its own copy, so leaving it without saving drops the edits made there.
 */
#include "views/screens/form/form_builder.h"

#include "blocs/object/share_destination_data.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "helpers/string_helper.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/form/form_data.h"
#include "models/form/form_field_config_data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "providers/api/chat_api.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/screens/share/object_share_screen.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/form/form_container_view.h"
#include "views/widgets/form/form_field_config.h"
#include "views/widgets/form/response_action.h"
#include "views/widgets/message/message_kinds.h"
#include "views/widgets/others/card_expansion.h"
#include "views/widgets/others/choice_check.h"
#include "views/widgets/others/kx_switch.h"
#include "views/widgets/others/loading_view.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

constexpr IconData kBuilderUpIcon{0xe5d8, IconFamily::Material};      // arrow_upward
constexpr IconData kBuilderDownIcon{0xe5db, IconFamily::Material};    // arrow_downward
constexpr IconData kBuilderChevronIcon{0xe5cc, IconFamily::Material}; // chevron_right
constexpr IconData kBuilderForwardIcon{0xe5e1, IconFamily::Material}; // arrow_forward_ios
// The most characters the submit button's label and the form's reference can take.
constexpr int kBuilderTextMax = 255;
constexpr int kBuilderTemplateAvatar = 24;

// The object name matters beyond styling: FormContainerConfig::cardButton finds a card's buttons
// by it.
QToolButton *builderIconButton(const IconData &icon, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(IconFont::icon(icon, AppTheme::primary, SizeConfig::icon));
    button->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QFrame *builderDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("kxBuilderDivider"));
    line->setFrameShape(QFrame::HLine);
    return line;
}

// An id that is not among the known types gives an empty label, so its card would be headed by the
// number alone.
QString builderTypeLabel(const QString &typeId)
{
    for (const auto &[id, label] : FormTypeHelper::formTypeItems())
        if (id == typeId) return label;
    return {};
}

// A page over the whole window asks for more height than any window has.
QSize builderPageSize(const QSize &hint) { return {hint.width(), QWIDGETSIZE_MAX}; }

// The receiver shown by name: a chat by its conversation's title.
QString builderReceiverName(const ObjectModelPtr &receiver)
{
    if (!receiver) return {};
    if (receiver->objectTypeID != ObjectTypes::User) {
        // A chat that the conversations service does not hold falls through to the display name
        // made from the receiver itself.
        if (ConversationModelPtr c = Registry::instance().conversations().getById(receiver->objectID))
            return c->getTitle();
    }
    return DataHelper::getDisplayName(receiver->objectID, receiver->objectTypeID, receiver->name);
}

} // namespace

// --- FormItemsSelection ---

const QStringList &FormItemsSelection::offeredTypes()
{
    // The order here is the order of the rows on the page, and toggle relies on it: the row at
    // index i in m_rows belongs to the type at index i. The list is built once and returned by
    // reference.
    static const QStringList types = {
        QString(FormTypes::Text),          QString(FormTypes::TextBox),
        QString(FormTypes::Buttons),       QString(FormTypes::SingleChoice),
        QString(FormTypes::MultiChoice),   QString(FormTypes::Slider),
        QString(FormTypes::Switch),        QString(FormTypes::DatePicker),
        QString(FormTypes::TimePicker),    QString(FormTypes::LocationPicker),
        QString(FormTypes::ContactPicker), QString(FormTypes::PhotoPicker),
        QString(FormTypes::FilePicker),    QString(FormTypes::ConversationPicker),
        QString(FormTypes::HiddenValue),   QString(FormTypes::NfcReader),
        QString(FormTypes::QrScanner),
    };
    return types;
}

FormItemsSelection::FormItemsSelection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxFormItemsSelection"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_check = builderIconButton(Icons::check, QStringLiteral("kxBuilderCheck"), this);
    auto *bar = new KxAppBarSub(KxLocalization::trans(this, QStringLiteral("Add Form")), nullptr, true, {m_check});
    layout->addWidget(bar);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("kxBuilderList"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(SizeConfig::gapPage, SizeConfig::gapSmall, SizeConfig::gapPage, SizeConfig::gapSmall);
    for (const QString &type : offeredTypes()) {
        auto *label = new QLabel(KxLocalization::trans(this, builderTypeLabel(type)));
        label->setTextFormat(Qt::PlainText);
        auto *row = new ChoiceCheck(label, false, false, list);
        rows->addWidget(row);
        m_rows.append(row);
        // The state reported by the row is ignored. toggle decides from m_ticked and writes the
        // result back to the row, so the list and the check marks cannot drift apart.
        connect(row, &ChoiceCheck::changed, this, [this, type](bool) { toggle(type); });
    }
    rows->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    connect(bar, &KxAppBarSub::navigateBefore, this, [this] { closeDialog(this); });
    // Just reports the ticked types, possibly none. Closing is left to whoever opened the page,
    // which lets openItems put the next page up first.
    connect(m_check, &QToolButton::clicked, this, [this] { Q_EMIT selected(m_ticked); });
}

QSize FormItemsSelection::sizeHint() const { return builderPageSize(QWidget::sizeHint()); }

// m_ticked keeps the order of ticking, and the items are later added to the form in that order.
// Ticking Slider, then Text, then Slider off and on again gives Text, Slider.
void FormItemsSelection::toggle(const QString &typeId)
{
    if (m_ticked.contains(typeId))
        m_ticked.removeAll(typeId);
    else
        m_ticked.append(typeId);
    const int index = int(offeredTypes().indexOf(typeId));
    // For a type that is not offered indexOf gives -1, value(-1) gives null and no row is touched.
    if (ChoiceCheck *row = m_rows.value(index)) row->setSelected(m_ticked.contains(typeId));
}

void FormItemsSelection::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Leaves without emitting selected, so the opener adds nothing.
        closeDialog(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- FormContainerConfig ---

FormContainerConfig::FormContainerConfig(const FormContainerData &source, QWidget *parent)
    : QWidget(parent)
    , m_copy(std::make_shared<FormContainerData>(source.copy()))
{
    // From here on the page edits m_copy and not the source; the edits leave the page through the
    // saved signal alone.
    setObjectName(QStringLiteral("kxFormContainerConfig"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_check = builderIconButton(Icons::check, QStringLiteral("kxBuilderCheck"), this);
    auto *bar = new KxAppBarSub(KxLocalization::trans(this, QStringLiteral("Items")), nullptr, true, {m_check});
    layout->addWidget(bar);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(m_scroll);
    list->setObjectName(QStringLiteral("kxBuilderList"));
    auto *column = new QVBoxLayout(list);
    // The wide bottom margin lets the last card be scrolled clear of the add button that floats
    // over the corner.
    column->setContentsMargins(SizeConfig::gapMedium, SizeConfig::gapSmall, SizeConfig::gapMedium,
                               SizeConfig::iconLarge + SizeConfig::gapWide);
    // The cards have a layout of their own so that buildCards can refill it while the stretch
    // below stays in place.
    m_cardsBox = new QVBoxLayout;
    m_cardsBox->setContentsMargins(0, 0, 0, 0);
    m_cardsBox->setSpacing(SizeConfig::gapSmall);
    column->addLayout(m_cardsBox);
    column->addStretch();
    m_scroll->setWidget(list);
    layout->addWidget(m_scroll, 1);
    // Belongs to no layout, since it floats above the scroll area; resizeEvent places it.
    m_add = builderIconButton(Icons::add, QStringLiteral("kxBuilderAdd"), this);
    m_add->setIconSize(QSize(SizeConfig::iconTarget, SizeConfig::iconTarget));
    m_add->setAutoRaise(false);
    m_add->raise();
    connect(bar, &KxAppBarSub::navigateBefore, this, [this] { spawn(this, back()); });
    connect(m_check, &QToolButton::clicked, this, &FormContainerConfig::save);
    connect(m_add, &QToolButton::clicked, this, &FormContainerConfig::addItems);
    buildCards();
}

FormContainerConfig::~FormContainerConfig() = default;

QSize FormContainerConfig::sizeHint() const { return builderPageSize(QWidget::sizeHint()); }

// Keeps the add button in the bottom right corner, one large gap from both edges. If that gap were
// 16, a page 800 wide with a button 48 wide would put it at x = 736. Raising it keeps it above the
// scroll area.
void FormContainerConfig::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize hint = m_add->sizeHint();
    m_add->setGeometry(width() - hint.width() - SizeConfig::gapLarge, height() - hint.height() - SizeConfig::gapLarge,
                       hint.width(), hint.height());
    m_add->raise();
}

// Null when there is no such card, and also for Text, Buttons and HiddenValue items, whose cards
// have no Required row.
KxSwitch *FormContainerConfig::requiredSwitch(int index) const
{
    CardExpansion *c = card(index);
    return c ? c->findChild<KxSwitch *>(QStringLiteral("kxBuilderRequired")) : nullptr;
}

// Can be null for an existing card too: the first card has no up button and the last has no down
// button.
QToolButton *FormContainerConfig::cardButton(int index, const char *name) const
{
    CardExpansion *c = card(index);
    return c ? c->findChild<QToolButton *>(QLatin1String(name)) : nullptr;
}

QPushButton *FormContainerConfig::previewButton(int index) const
{
    CardExpansion *c = card(index);
    return c ? c->findChild<QPushButton *>(QStringLiteral("kxBuilderPreview")) : nullptr;
}

// Throws away all cards and builds them again from m_copy->formItems. A full rebuild is needed
// after a move, insertion or removal because the number, the arrows and the index captured by the
// buttons all depend on a card's position.
void FormContainerConfig::buildCards()
{
    // Read before the old cards go and put back at the end, so that a click on a card does not
    // send the list to the top.
    const int scrolled = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // The rebuild is usually started by a button inside one of these cards, so deleting them at
    // once would destroy the sender in the middle of its own signal. Hiding them keeps the old
    // cards from showing beside the new ones until the event loop deletes them.
    for (CardExpansion *c : std::as_const(m_cards)) {
        c->hide();
        c->deleteLater();
    }
    m_cards.clear();
    // The editors are children of the card bodies and go with them, so just the pointers need
    // dropping.
    m_editors.clear();
    if (m_submitCard) {
        m_submitCard->hide();
        m_submitCard->deleteLater();
        m_submitCard = nullptr;
    }
    const int count = int(m_copy->formItems.size());
    for (int i = 0; i < count; ++i) {
        // The edit handlers below capture this shared pointer and so reach the right item whatever
        // its position. The move, delete and preview buttons capture the index instead, which
        // holds because each change of order rebuilds the cards.
        const FormItemPtr item = m_copy->formItems[i];
        auto *header = new QWidget;
        auto *h = new QHBoxLayout(header);
        h->setContentsMargins(0, 0, 0, 0);
        auto *title = new QLabel(QStringLiteral("%1. ").arg(i + 1)
                                     + KxLocalization::trans(this, builderTypeLabel(item->formTypeID)),
                                 header);
        title->setObjectName(QStringLiteral("kxBuilderCardTitle"));
        title->setTextFormat(Qt::PlainText);
        h->addWidget(title, 1);
        // Arrows appear just where a move is possible: of three items the first gets down, the
        // second both and the third up, and a single item gets neither.
        if (i > 0) {
            QToolButton *up = builderIconButton(kBuilderUpIcon, QStringLiteral("kxBuilderUp"), header);
            connect(up, &QToolButton::clicked, this, [this, i] { moveItem(i, -1); });
            h->addWidget(up);
        }
        if (i < count - 1) {
            QToolButton *down = builderIconButton(kBuilderDownIcon, QStringLiteral("kxBuilderDown"), header);
            connect(down, &QToolButton::clicked, this, [this, i] { moveItem(i, 1); });
            h->addWidget(down);
        }
        QToolButton *remove = builderIconButton(Icons::delete_, QStringLiteral("kxBuilderDelete"), header);
        connect(remove, &QToolButton::clicked, this, [this, i] { deleteItem(i); });
        h->addWidget(remove);

        auto *body = new QWidget;
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        // These three types get no Required row, so the page leaves their formRequired as it came.
        const bool noRequired =
            item->isType(FormTypes::Text) || item->isType(FormTypes::Buttons) || item->isType(FormTypes::HiddenValue);
        if (!noRequired) {
            auto *row = new QHBoxLayout;
            auto *label = new QLabel(KxLocalization::trans(this, QStringLiteral("Required")), body);
            label->setTextFormat(Qt::PlainText);
            row->addWidget(label);
            row->addStretch();
            auto *required = new KxSwitch(body);
            required->setObjectName(QStringLiteral("kxBuilderRequired"));
            // Set before the toggled signal is connected, so that filling in the stored value does
            // not count as a change.
            required->setChecked(item->formRequired);
            row->addWidget(required);
            v->addLayout(row);
            connect(required, &KxSwitch::toggled, this, [this, item](bool on) {
                item->formRequired = on;
                markChanged();
            });
        }
        // The editor is given the item's settings in a data object and reports the whole set back
        // through changed. Note that the item's reference is called formReference there; a setting
        // added to one direction has to be added to the other too.
        FormFieldConfigData data;
        data.formTypeID = item->formTypeID;
        data.formTypeConfig = item->formTypeConfig;
        data.formReference = item->reference;
        data.actions = item->actions;
        auto *editor = new FormFieldConfig(data, body);
        v->addWidget(editor);
        m_editors.append(editor);
        connect(editor, &FormFieldConfig::changed, this, [this, item](const FormFieldConfigData &reported) {
            item->formTypeConfig = reported.formTypeConfig;
            item->reference = reported.formReference;
            item->actions = reported.actions;
            // The value of a hidden item comes from its configuration, so it is copied to
            // formValue on every report. Without a "Value" entry it becomes a null Json, which
            // also clears an earlier value.
            if (item->isHiddenValue()) {
                const Json *value = json::find(item->formTypeConfig, "Value");
                item->formValue = value ? *value : Json();
            }
            markChanged();
        });
        // m_previewed is a single index, with -1 for none, so at most one card shows its preview
        // at a time.
        auto *preview = new QPushButton(
            KxLocalization::trans(this, m_previewed == i ? QStringLiteral("Hide preview") : QStringLiteral("Preview")),
            body);
        preview->setObjectName(QStringLiteral("kxBuilderPreview"));
        preview->setFlat(true);
        connect(preview, &QPushButton::clicked, this, [this, i] { togglePreview(i); });
        v->addWidget(preview, 0, Qt::AlignLeft);
        if (m_previewed == i) v->addWidget(new FormItemField(item, body));

        auto *card = new CardExpansion(QString(), header, body, true, true);
        card->setObjectName(QStringLiteral("kxBuilderCard"));
        m_cardsBox->addWidget(card);
        m_cards.append(card);
    }
    // Added to the same box after the items, which keeps the submit card last.
    buildSubmitCard();
    if (m_scroll->verticalScrollBar()) m_scroll->verticalScrollBar()->setValue(scrolled);
}

void FormContainerConfig::buildSubmitCard()
{
    auto *header = new QWidget;
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(KxLocalization::trans(this, QStringLiteral("Submit Button")), header);
    title->setObjectName(QStringLiteral("kxBuilderCardTitle"));
    title->setTextFormat(Qt::PlainText);
    h->addWidget(title, 1);
    m_submitSwitch = new KxSwitch(header);
    m_submitSwitch->setObjectName(QStringLiteral("kxBuilderSubmitSwitch"));
    // The switch shows the opposite of the stored flag: on means that disabledSubmitButton is
    // false. Switched off, it hides the label and the actions but does not erase them.
    m_submitSwitch->setChecked(!m_copy->disabledSubmitButton);
    h->addWidget(m_submitSwitch);
    m_submitBody = new QWidget;
    auto *v = new QVBoxLayout(m_submitBody);
    v->setContentsMargins(0, 0, 0, 0);
    // The typed label reaches m_copy when save runs and not before, so a rebuild has to carry it
    // over from the old line edit. That edit is still readable here because buildCards only put
    // off its deletion. On the first build m_label is null and the stored label is used.
    const QString oldLabel = m_label ? m_label->text() : m_copy->formSubmitButtonLabel;
    auto *caption = new QLabel(KxLocalization::trans(this, QStringLiteral("Button Label")), m_submitBody);
    caption->setObjectName(QStringLiteral("kxFieldConfigHeading"));
    v->addWidget(caption);
    m_label = new QLineEdit(oldLabel, m_submitBody);
    m_label->setObjectName(QStringLiteral("kxBuilderLabel"));
    m_label->setMaxLength(kBuilderTextMax);
    m_label->setFrame(false);
    v->addWidget(m_label);
    // Works on the actions inside m_copy when there are some, and gets null when the form has none
    // yet.
    m_formActions = new ResponseAction(m_copy->actions ? &*m_copy->actions : nullptr, false, false, m_submitBody);
    v->addWidget(m_formActions);
    m_submitBody->setVisible(!m_copy->disabledSubmitButton);
    // textEdited fires for the user's typing and not for text set by code.
    connect(m_label, &QLineEdit::textEdited, this, [this] { markChanged(); });
    connect(m_formActions, &ResponseAction::changed, this, [this](const ResponseActionData &data, bool) {
        // The addresses tell whether the reported data is already the one in m_copy. If not, as
        // with the first action of a form that had none, it is copied in and the widget is pointed
        // at the copy, so that both work on the same object from then on. Otherwise there is
        // nothing to copy.
        if (!m_copy->actions || &*m_copy->actions != &data) {
            m_copy->actions = data;
            m_formActions->setData(&*m_copy->actions);
        }
        markChanged();
    });
    connect(m_submitSwitch, &KxSwitch::toggled, this, [this](bool on) {
        m_copy->disabledSubmitButton = !on;
        m_submitBody->setVisible(on);
        markChanged();
    });
    auto *card = new CardExpansion(QString(), header, m_submitBody, true, false);
    card->setObjectName(QStringLiteral("kxBuilderSubmitCard"));
    m_submitCard = card;
    m_cardsBox->addWidget(card);
}

// Moves an item by one place; a move past either end does nothing.
void FormContainerConfig::moveItem(int index, int by)
{
    const int to = index + by;
    if (index < 0 || to < 0 || index >= m_copy->formItems.size() || to >= m_copy->formItems.size()) return;
    m_copy->formItems.move(index, to);
    // The open preview stays with its item. Moving item 1 up with its preview open changes
    // m_previewed from 1 to 0, and if item 0 had been open it becomes 1. This swap is right just
    // because the two items are neighbours, so a longer move would need more than this.
    if (m_previewed == index)
        m_previewed = to;
    else if (m_previewed == to)
        m_previewed = index;
    markChanged();
    buildCards();
}

void FormContainerConfig::deleteItem(int index)
{
    if (index < 0 || index >= m_copy->formItems.size()) return;
    m_copy->formItems.removeAt(index);
    // With the preview open on item 3, deleting item 1 shifts it to 2, deleting item 3 closes it
    // with -1, and deleting item 4 leaves it alone.
    if (m_previewed == index)
        m_previewed = -1;
    else if (m_previewed > index)
        --m_previewed;
    markChanged();
    buildCards();
}

// Clicking the open preview closes it, and clicking another moves it there. The form itself stays
// the same, so this does not mark a change.
void FormContainerConfig::togglePreview(int index)
{
    m_previewed = m_previewed == index ? -1 : index;
    buildCards();
}

void FormContainerConfig::appendItems(const QStringList &typeIds)
{
    for (const QString &type : typeIds)
        m_copy->formItems.append(std::make_shared<FormItemData>(FormItemData::create(type)));
    // Confirming the selection page with nothing ticked is no change, so leaving afterwards asks
    // no question on its account.
    if (!typeIds.isEmpty()) markChanged();
    buildCards();
}

void FormContainerConfig::addItems()
{
    auto *page = new FormItemsSelection;
    // The selection page does not close itself on its check button, so it is closed here once the
    // items are in.
    connect(page, &FormItemsSelection::selected, this, [this, page](const QStringList &ids) {
        appendItems(ids);
        closeDialog(page);
    });
    showFullWindowPage(this, page, QString::fromLatin1(FormItemsSelection::kRouteName));
}

// Writes the two things that are put off until now, the label and each item's autoSubmit. With the
// submit button off all items are set to autoSubmit, and with it on the flag is cleared, including
// on items added since the switch was last used.
void FormContainerConfig::save()
{
    m_copy->formSubmitButtonLabel = m_label->text();
    for (const FormItemPtr &item : std::as_const(m_copy->formItems)) item->autoSubmit = m_copy->disabledSubmitButton;
    // The receiver gets the very object edited here and not another copy.
    Q_EMIT saved(m_copy);
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    // Goes straight to close and not through back, so a saved form raises no discard question even
    // though m_changed is still set.
    close();
}

void FormContainerConfig::close() { closeDialog(this); }

// Closes at once when nothing was changed and asks first otherwise. Only a clear yes closes:
// dismissing the question gives no value and counts as no. The page may be gone by the time the
// answer comes, hence the guarded pointer.
QCoro::Task<> FormContainerConfig::back()
{
    if (!m_changed) {
        close();
        co_return;
    }
    QPointer<FormContainerConfig> self(this);
    const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(
        this, KxLocalization::trans(this, QStringLiteral("Discard change?")), {});
    if (self && yes.value_or(false)) close();
}

void FormContainerConfig::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape takes the same way as the back arrow, question included.
        spawn(this, back());
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- FormPicker ---

QString FormPicker::formNameOf(const MessageModel &message)
{
    // The name counts only as a non-empty string: a missing, empty or numeric FormName falls back
    // to the message body.
    const Json *name = json::find(message.raw, "FormName");
    return name && name->is_string() && !json::asText(*name).isEmpty() ? json::asText(*name) : message.body;
}

FormPicker::FormPicker(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxFormPicker"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new KxAppBarSub(KxLocalization::trans(this, QStringLiteral("Forms")), nullptr, true);
    layout->addWidget(bar);
    m_spinner = new LoadingView(SizeConfig::iconTarget, SizeConfig::gapTiny, 0, this);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("kxFormPickerError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->hide();
    layout->addWidget(m_error);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("kxBuilderList"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
    m_list = new QVBoxLayout;
    m_list->setSpacing(0);
    column->addLayout(m_list);
    column->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    connect(bar, &KxAppBarSub::navigateBefore, this, [this] { closeDialog(this); });
    // The template conversation's id is kept in Data, outside the picker. Once it is known, a new
    // picker lists the stored messages at once and sends no request.
    if (Data::formTemplateConversationId()) {
        m_spinner->hide();
        showList();
    } else {
        m_loading = true;
        spawn(this, load());
    }
}

QSize FormPicker::sizeHint() const { return builderPageSize(QWidget::sizeHint()); }

// Tests isHidden and not isVisible, so an error is reported even while the picker itself is not on
// screen.
QString FormPicker::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

// Fetches the template conversation, stores its id and messages, then fills the list. loaded is
// emitted on failure as well, as long as the picker still exists.
QCoro::Task<> FormPicker::load()
{
    QPointer<FormPicker> self(this);
    ChatAPI::LoadMessagesOptions options;
    options.receiverID = Config::formTemplateReceiverId;
    const APIResult result = co_await ChatAPI().loadMessages(QString(), options);
    if (result.success && result.data.is_object()) {
        // Kept even when the picker is gone: the next one reads the store.
        if (const Json *c = json::find(result.data, "Conversation"); c && c->is_object()) {
            // Stored in lower case, and left unset when the answer carries no id.
            const QString id = json::readString(*c, "ConversationID").toLower();
            if (!id.isEmpty()) Data::formTemplateConversationId() = id;
        }
        // The messages are added one after another and each is awaited, so the store is filled
        // before showList reads it. Entries that are not objects are skipped.
        if (const Json *docs = json::find(result.data, "Documents"); docs && docs->is_array())
            for (const Json &doc : *docs)
                if (doc.is_object()) co_await Registry::instance().messages().add(MessageModel::fromJson(doc));
    }
    // Everything above touches just the shared stores; from here on widgets are used, so the
    // picker must still be alive.
    if (!self) co_return;
    m_loading = false;
    m_spinner->hide();
    // The list is still drawn after an error: it shows what the store holds, or nothing while the
    // conversation's id is unknown.
    if (!result.success) {
        m_error->setText(result.errorOr(KxLocalization::trans(this, QStringLiteral("Something went wrong"))));
        m_error->show();
    }
    showList();
    Q_EMIT loaded();
}

// Fills m_templates and m_rows in step, so that a row's index is also the index of its message;
// eventFilter depends on this. Without a conversation id the list stays empty.
void FormPicker::showList()
{
    m_templates.clear();
    for (QWidget *w : std::as_const(m_rows)) w->deleteLater();
    m_rows.clear();
    const std::optional<QString> &id = Data::formTemplateConversationId();
    if (!id) return;
    for (const MessageModelPtr &message : Registry::instance().messages().getListMessage(*id)) {
        // The notice that the conversation was created is a message in it too, but no form, so it
        // gets no row.
        if (message->bodyTypeID.compare(QString(ContentKinds::TypeNoticeConversationCreated), Qt::CaseInsensitive) == 0)
            continue;
        m_templates.append(message);
        const QString name = formNameOf(*message);
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("kxFormTemplateRow"));
        row->setCursor(Qt::PointingHandCursor);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, SizeConfig::gapSmall, 0, SizeConfig::gapSmall);
        // A stand-alone object made just to give the avatar an id, a type and a name.
        auto object = ObjectModel::empty(message->messageID);
        object->objectTypeID = QStringLiteral("FormTemplate");
        object->name = name;
        auto *avatar = new ObjectAvatar(object, kBuilderTemplateAvatar, false, row);
        avatar->setCustomTap(true);
        h->addWidget(avatar);
        auto *text = new QVBoxLayout;
        auto *title = new QLabel(name, row);
        title->setObjectName(QStringLiteral("kxFormTemplateName"));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        // Caps a long name at two lines: with a line spacing of 20 the label grows to 40 at most.
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2);
        text->addWidget(title);
        auto *time = new QLabel(StringHelper::formatTimestamp(message->unixTime), row);
        time->setObjectName(QStringLiteral("kxFormTemplateTime"));
        time->setTextFormat(Qt::PlainText);
        text->addWidget(time);
        h->addLayout(text, 1);
        auto *forward = new IconView(kBuilderForwardIcon, SizeConfig::iconSmall, AppTheme::primary, row);
        h->addWidget(forward);
        row->installEventFilter(this);
        // A tap on the avatar picks the same message as a click elsewhere on the row, which
        // eventFilter handles.
        connect(avatar, &ObjectAvatar::tapped, this, [this, message] { Q_EMIT picked(message); });
        if (!m_rows.isEmpty()) m_list->addWidget(builderDivider(this));
        m_list->addWidget(row);
        m_rows.append(row);
    }
}

bool FormPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // The cast serves to compare addresses in the list; the widget behind it is not used. A
        // release on a row is consumed, other events pass on.
        const int index = int(m_rows.indexOf(static_cast<QWidget *>(watched)));
        if (index >= 0) {
            Q_EMIT picked(m_templates.value(index));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- FormContainerForm ---

FormContainerForm::FormContainerForm(FormContainerPtr container, bool showTemplatePicker, QWidget *parent)
    : QWidget(parent)
    , m_container(container ? std::move(container) : std::make_shared<FormContainerData>())
    , m_showTemplatePicker(showTemplatePicker)
{
    // A null argument has been replaced by a new empty container, so the code below reads
    // m_container without testing it.
    setObjectName(QStringLiteral("kxFormContainerForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The template row and its label exist in this mode alone, and showRows tests the label before
    // using it.
    if (m_showTemplatePicker) {
        m_templateRow = makeRow(QStringLiteral("Template form"), &m_templateName, true);
        layout->addWidget(m_templateRow);
        layout->addWidget(builderDivider(this));
    }
    m_receiverRow = makeRow(QStringLiteral("Receiver"), &m_receiverName, true);
    layout->addWidget(m_receiverRow);
    layout->addWidget(builderDivider(this));
    m_itemsRow = makeRow(QStringLiteral("Items"), nullptr, true);
    layout->addWidget(m_itemsRow);
    layout->addWidget(builderDivider(this));
    m_statusRow = makeRow(QStringLiteral("Form Status"), nullptr, false);
    m_status = new KxSwitch(m_statusRow);
    m_status->setObjectName(QStringLiteral("kxBuilderStatus"));
    // A row made without a chevron ends in a stretch, so the switch added here sits at its right
    // edge.
    m_statusRow->layout()->addWidget(m_status);
    layout->addWidget(m_statusRow);
    layout->addWidget(builderDivider(this));
    m_pinRow = makeRow(QStringLiteral("PIN confirmation"), nullptr, false);
    m_pin = new KxSwitch(m_pinRow);
    m_pin->setObjectName(QStringLiteral("kxBuilderPin"));
    m_pinRow->layout()->addWidget(m_pin);
    layout->addWidget(m_pinRow);
    layout->addWidget(builderDivider(this));
    auto *refCaption = new QLabel(KxLocalization::trans(this, QStringLiteral("Reference")), this);
    refCaption->setObjectName(QStringLiteral("kxFieldConfigHeading"));
    refCaption->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, 0);
    layout->addWidget(refCaption);
    m_reference = new QLineEdit(this);
    m_reference->setObjectName(QStringLiteral("kxBuilderReference"));
    m_reference->setPlaceholderText(refCaption->text());
    m_reference->setMaxLength(kBuilderTextMax);
    auto *refBox = new QHBoxLayout;
    refBox->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, SizeConfig::gapSmall);
    refBox->addWidget(m_reference);
    layout->addLayout(refBox);
    m_previewTitle = new QLabel(KxLocalization::trans(this, QStringLiteral("Preview")), this);
    m_previewTitle->setObjectName(QStringLiteral("kxBuilderPreviewTitle"));
    m_previewTitle->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, 0);
    layout->addWidget(m_previewTitle);
    m_preview = new FormContainerView(m_container, true, this);
    m_preview->setContentsMargins(SizeConfig::gapLarge, 0, SizeConfig::gapLarge, 0);
    layout->addWidget(m_preview);
    layout->addStretch();

    connect(m_status, &KxSwitch::toggled, this, [this](bool on) {
        m_container->formStatus = on ? 1 : 0;
        redrawPreview();
    });
    connect(m_pin, &KxSwitch::toggled, this, [this](bool on) {
        m_container->pinConfirmation = on;
        redrawPreview();
    });
    // Setting the text from code does not fire textEdited, so takeContainer can fill the field
    // without writing back through this handler.
    connect(m_reference, &QLineEdit::textEdited, this, [this](const QString &t) { m_container->reference = t; });
    // Comes last because it fills the widgets created above from the container.
    takeContainer(m_container);
}

FormContainerForm::~FormContainerForm() = default;

// Makes a titled row. A value label is created when the caller passes a place for its pointer, and
// the chevron decides whether the row can be clicked: just that branch installs the event filter.
QWidget *FormContainerForm::makeRow(const QString &title, QLabel **value, bool chevron)
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("kxBuilderRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
    auto *label = new QLabel(KxLocalization::trans(this, title), row);
    label->setTextFormat(Qt::PlainText);
    h->addWidget(label);
    h->addStretch();
    if (value) {
        *value = new QLabel(row);
        (*value)->setObjectName(QStringLiteral("kxBuilderRowValue"));
        (*value)->setTextFormat(Qt::PlainText);
        (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(*value, 1);
    }
    if (chevron) {
        h->addWidget(new IconView(kBuilderChevronIcon, SizeConfig::icon, AppTheme::primary, row));
        row->setCursor(Qt::PointingHandCursor);
        row->installEventFilter(this);
    }
    return row;
}

bool FormContainerForm::eventFilter(QObject *watched, QEvent *event)
{
    // Rows are told apart by address. The status and PIN rows have no filter installed and so
    // never arrive here; their switches do the work.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_templateRow && m_templateRow) {
            pickTemplate();
            return true;
        }
        if (watched == m_receiverRow) {
            spawn(this, chooseReceiver());
            return true;
        }
        if (watched == m_itemsRow) {
            openItems();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The one place where a whole new container is shown in all fields. m_container is replaced first,
// since every step after it reads from there.
void FormContainerForm::takeContainer(FormContainerPtr container)
{
    m_container = std::move(container);
    readReceiver();
    m_reference->setText(m_container->reference);
    // Without the blockers setChecked would fire the toggled handlers, which write back to the
    // container. A formStatus of 2, say, shows as off, and switching from on to off would then
    // overwrite it with 0. It would also redraw the preview needlessly before the call at the end.
    const QSignalBlocker a(m_status);
    const QSignalBlocker b(m_pin);
    m_status->setChecked(m_container->formStatus == 1);
    m_pin->setChecked(m_container->pinConfirmation);
    showRows();
    redrawPreview();
}

// When the container names both a contact and a conversation, the conversation wins because it is
// read second. With neither, the receiver is reset to none.
void FormContainerForm::readReceiver()
{
    m_receiver.reset();
    ObjectService &objects = Registry::instance().objects();
    if (!m_container->receiverContactID.isEmpty()) m_receiver = objects.get(m_container->receiverContactID);
    if (!m_container->receiverConversationID.isEmpty()) m_receiver = objects.get(m_container->receiverConversationID);
}

QString FormContainerForm::receiverName() const { return builderReceiverName(m_receiver); }

void FormContainerForm::showRows()
{
    // Names are cut to 240 pixels with an ellipsis; the receiver's full name remains in the
    // tooltip.
    if (m_templateName)
        m_templateName->setText(m_templateName->fontMetrics().elidedText(m_formName, Qt::ElideRight, 240));
    const QString name = receiverName();
    m_receiverName->setText(m_receiverName->fontMetrics().elidedText(name, Qt::ElideRight, 240));
    m_receiverName->setToolTip(name);
}

// An empty form shows no preview or heading. The view is still given the container, so it does not
// hold on to a former one while hidden.
void FormContainerForm::redrawPreview()
{
    const bool any = !m_container->formItems.isEmpty();
    m_previewTitle->setVisible(any);
    m_preview->setVisible(any);
    m_preview->rebuild(m_container);
}

// A form needs at least one item; nothing else is checked, and the message to the user is shown
// from here.
bool FormContainerForm::validate()
{
    if (!m_container->formItems.isEmpty()) return true;
    AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Please config items")));
    return false;
}

Json FormContainerForm::formValue() const { return m_container->toJson(); }

QCoro::Task<> FormContainerForm::chooseReceiver()
{
    QPointer<FormContainerForm> self(this);
    auto record = co_await ObjectShareScreen::choose(this, shareChooserOptions(ShareOpener::FormReceiver));
    // Cancelling the chooser or choosing nothing keeps the present receiver.
    if (!self || !record || record->selectedObjects().isEmpty()) co_return;
    m_receiver = record->selectedObjects().first();
    // One of the two ids is set and the other cleared. The clearing matters because readReceiver
    // prefers the conversation: an id left over from an earlier choice would override a newly
    // chosen contact.
    if (m_receiver->objectTypeID == ObjectTypes::User) {
        m_container->receiverContactID = m_receiver->objectID;
        m_container->receiverConversationID.clear();
    } else {
        m_container->receiverConversationID = m_receiver->objectID;
        m_container->receiverContactID.clear();
    }
    showRows();
}

void FormContainerForm::pickTemplate()
{
    auto *picker = new FormPicker;
    connect(picker, &FormPicker::picked, this, [this, picker](const MessageModelPtr &message) {
        if (!message) return;
        try {
            // Reading the message into a form may throw, so it is done before anything is
            // assigned; on failure the name and container stay as they were. The picker closes in
            // both cases.
            auto picked = std::make_shared<FormContainerData>(FormContainerData::fromJson(message->raw));
            m_formName = FormPicker::formNameOf(*message);
            takeContainer(std::move(picked));
        } catch (const std::exception &) {
            AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Something went wrong")));
        }
        closeDialog(picker);
    });
    showFullWindowPage(this, picker, QStringLiteral("form_picker"));
}

// The page copies the container it is given, and saving swaps that copy in whole, with the
// receiver, status, PIN and reference it had on opening. The page does not edit those, so
// redrawing the preview is enough.
void FormContainerForm::openConfig()
{
    auto *page = new FormContainerConfig(*m_container);
    connect(page, &FormContainerConfig::saved, this, [this](const FormContainerPtr &saved) {
        m_container = saved;
        redrawPreview();
    });
    showFullWindowPage(this, page, QString::fromLatin1(FormContainerConfig::kRouteName));
}

// A form with items goes straight to their settings; an empty one first asks for the types to add.
void FormContainerForm::openItems()
{
    if (!m_container->formItems.isEmpty()) {
        openConfig();
        return;
    }
    auto *selection = new FormItemsSelection;
    connect(selection, &FormItemsSelection::selected, this, [this, selection](const QStringList &ids) {
        // The new items go into the live container and not into a copy, so they stay in the form
        // even if the settings page is then left without saving.
        for (const QString &type : ids)
            m_container->formItems.append(std::make_shared<FormItemData>(FormItemData::create(type)));
        redrawPreview();
        // The items page goes up before "Add Form" goes, so nothing between shows.
        openConfig();
        closeDialog(selection);
    });
    showFullWindowPage(this, selection, QString::fromLatin1(FormItemsSelection::kRouteName));
}

} // namespace kx
