/*
 * Builds the bottom sheet of attachment kinds and conversation quick actions, and turns a click
 * into an AttachmentSelection. open() shows the sheet in a dialog and shares an Outcome with it; a
 * row fills the Outcome and then closes the dialog, and open() reads it afterwards. Photos and
 * files are picked while the sheet is open, and a quick action is a finished selection in itself.
 * The other entries just record their kind, and runSheetEntry() opens the matching chooser or
 * editor once the sheet is gone. Quick actions load in the background and replace their rows when
 * they arrive.
 */
#include "views/widgets/composer/attachment_sheet.h"

#include "config/app_theme.h"
#include "config/config.h"
#include "config/size_config.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/dialogs.h"
#include "platform/json.h"
#include "platform/location_picker.h"
#include "platform/overlay.h"
#include "providers/api/file_api.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "spawn.h"
#include "views/widgets/composer/attachment_editors.h"
#include "views/widgets/message/message_kinds.h"
#include "views/widgets/others/cached_image.h"
#include "views/widgets/pickers/file_pickers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QVBoxLayout>

namespace kx {
namespace {

// Glyphs of the entries (Material Icons code points).
constexpr IconData kPhoto{0xe410, IconFamily::MaterialOutlined};
constexpr IconData kFile{0xe24d, IconFamily::MaterialOutlined};
constexpr IconData kContact{0xe0ba, IconFamily::MaterialOutlined};
constexpr IconData kPin{0xe0c8, IconFamily::MaterialOutlined};
constexpr IconData kForm{0xe85d, IconFamily::MaterialOutlined};
constexpr IconData kWeb{0xe051, IconFamily::MaterialOutlined};
constexpr IconData kMegaphone{0xef49, IconFamily::MaterialOutlined};
constexpr IconData kTicks{0xe065, IconFamily::MaterialOutlined};
constexpr IconData kDateRange{0xe916, IconFamily::MaterialOutlined};
constexpr IconData kBulleted{0xe241, IconFamily::MaterialOutlined};
constexpr IconData kVideo{0xe04b, IconFamily::MaterialOutlined};
constexpr IconData kPuzzle{0xe87b, IconFamily::MaterialOutlined};

constexpr int kQuickAvatar = 32;

// Compares TypeID without regard to case. An action with no message, a message that is not an
// object, or no TypeID matches no kind, so sheetQuickActions() keeps it.
bool isKind(const ActionMessage &action, QLatin1String kind)
{
    if (!action.message || !action.message->is_object()) return false;
    const Json *type = json::find(*action.message, "TypeID");
    return type && json::asText(*type).compare(kind, Qt::CaseInsensitive) == 0;
}

// The parent may be null, since SheetRow adopts the widget it is given.
QWidget *iconCircle(const IconData &icon, QWidget *parent)
{
    auto *circle = new QFrame(parent);
    circle->setObjectName(QStringLiteral("kxSheetIcon"));
    circle->setFixedSize(kQuickAvatar, kQuickAvatar);
    auto *l = new QHBoxLayout(circle);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new IconView(icon, SizeConfig::iconSmall, AppTheme::primary, circle), 0, Qt::AlignCenter);
    return circle;
}

QWidget *avatarCircle(const QString &avatarID, QWidget *parent)
{
    if (avatarID.isEmpty()) return iconCircle(kPuzzle, parent);
    auto *circle = new QFrame(parent);
    circle->setObjectName(QStringLiteral("kxSheetIcon"));
    circle->setFixedSize(kQuickAvatar, kQuickAvatar);
    auto *l = new QHBoxLayout(circle);
    l->setContentsMargins(0, 0, 0, 0);
    auto *image = new CachedImage(FileAPI::instance().getFileUrl(avatarID, QStringLiteral("avatar")), QString(),
                                  double(kQuickAvatar), BoxFit::Cover, circle);
    image->setObjectName(QStringLiteral("kxSheetAvatar"));
    image->setFixedSize(kQuickAvatar, kQuickAvatar);
    // The mask cuts the square image down to a circle 32 px across.
    image->setMask(QRegion(0, 0, kQuickAvatar, kQuickAvatar, QRegion::Ellipse));
    l->addWidget(image);
    return circle;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("kxSheetDivider"));
    line->setFixedHeight(1);
    return line;
}

// Meant for the five entries that runSheetEntry() groups together. Anything else would come out as
// Appointment, so a new structured message needs its own case here.
ChatInputType messageType(SheetEntry entry)
{
    switch (entry) {
    case SheetEntry::Form: return ChatInputType::Form;
    case SheetEntry::WebView: return ChatInputType::WebView;
    case SheetEntry::Channel: return ChatInputType::Channel;
    case SheetEntry::Calendar: return ChatInputType::Calendar;
    default: return ChatInputType::Appointment;
    }
}

} // namespace

// The table is indexed by the enum's value, so its rows must stay in the order of SheetEntry; a
// row in the wrong place gives every later entry the wrong label and icon. at() throws for a value
// past the end. The labels are translated by the caller, and the static table keeps the returned
// reference valid.
const SheetEntryInfo &sheetEntryInfo(SheetEntry entry)
{
    static const std::vector<SheetEntryInfo> table{
        {QStringLiteral("Photos"), kPhoto},
        {QStringLiteral("Files"), kFile},
        {QStringLiteral("Contact"), kContact},
        {QStringLiteral("Location"), kPin},
        {QStringLiteral("Form"), kForm},
        {QStringLiteral("Web view"), kWeb},
        {QStringLiteral("Channel"), kMegaphone},
        {QStringLiteral("Appointment"), kTicks},
        {QStringLiteral("Calendar"), kDateRange},
        {QStringLiteral("Bucket"), MdiIcons::pail_plus_outline},
        {QStringLiteral("Message Template"), kBulleted},
        {QStringLiteral("Video"), kVideo},
    };
    return table.at(size_t(entry));
}

// Photos, Files and Contact are always offered; the rest appear in table order when their flag is
// on. With just form and calendar on and phone false, the result is Photos, Files, Contact, Form,
// Calendar.
std::vector<SheetEntry> sheetEntries(const AccountFunctions &f, bool phone)
{
    using E = SheetEntry;
    std::vector<E> out{E::Photos, E::Files, E::Contact};
    const std::pair<bool, E> gated[] = {
        {f.shareLocation, E::Location},
        {f.form, E::Form},
        {f.webView, E::WebView},
        {f.channel, E::Channel},
        {f.appointment, E::Appointment},
        {f.calendar, E::Calendar},
        {f.contentBucket, E::Bucket},
        {f.messageTemplate, E::MessageTemplate},
        {phone, E::Video},
    };
    for (const auto &[on, entry] : gated)
        if (on) out.push_back(entry);
    return out;
}

// Drops location and location-trace actions without shareLocation, and form actions without form.
// Other kinds pass whatever the account's functions are, and the order is kept.
QList<ActionMessage> sheetQuickActions(const QList<ActionMessage> &actions, const AccountFunctions &f)
{
    QList<ActionMessage> out;
    for (const ActionMessage &a : actions) {
        if (!f.shareLocation && (isKind(a, ContentKinds::TypeLocation) || isKind(a, ContentKinds::TypeLocationTrace)))
            continue;
        if (!f.form && isKind(a, ContentKinds::TypeForm)) continue;
        out << a;
    }
    return out;
}

// --- one row ---

SheetRow::SheetRow(QWidget *leading, const QString &title, const QString &subtitle, QWidget *parent)
    : QAbstractButton(parent)
    , m_title(new QLabel(this))
    , m_subtitle(new QLabel(this))
{
    setObjectName(QStringLiteral("kxSheetRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
    h->setSpacing(SizeConfig::gapMedium);
    // The row takes ownership of the icon here. Icon and labels let the mouse through, so a click
    // on them reaches the button itself.
    leading->setParent(this);
    leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(leading, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    for (QLabel *l : {m_title, m_subtitle}) {
        // Titles may come from an action's name, so markup in them is shown as typed rather than
        // rendered.
        l->setTextFormat(Qt::PlainText);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // With the Ignored policy a long text does not widen the row or the sheet.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // one clipped line
        texts->addWidget(l);
    }
    m_title->setObjectName(QStringLiteral("kxSheetRowTitle"));
    m_subtitle->setObjectName(QStringLiteral("kxSheetRowSubtitle"));
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    // A hidden label takes no room in the layout, so a row without a subtitle is one line high.
    m_subtitle->setVisible(!subtitle.isEmpty());
    h->addLayout(texts, 1);
    // The button's own text is empty, as the labels draw it, so assistive tools need the name set
    // explicitly.
    setAccessibleName(title);
}

QString SheetRow::title() const { return m_title->text(); }
QString SheetRow::subtitle() const { return m_subtitle->isVisible() ? m_subtitle->text() : QString(); }

void SheetRow::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter p(this);
    // Draws the style sheet's background, which a custom paintEvent() would otherwise leave out.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
    // An alpha of 31 out of 255 is a grey tint of about 12 percent, the same for hover and
    // keyboard focus.
    if (underMouse() || hasFocus()) p.fillRect(rect(), QColor(0x9E, 0x9E, 0x9E, 31));
}

// --- the sheet ---

namespace {
// The sheet's header: a close icon and the centred title; a click anywhere closes.
class SheetHeader : public QAbstractButton {
public:
    explicit SheetHeader(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("kxSheetHeader"));
        setCursor(Qt::PointingHandCursor);
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(SizeConfig::gapMedium, SizeConfig::gapMedium, SizeConfig::gapMedium,
                              SizeConfig::gapMedium);
        auto *close = new IconView(Icons::close, SizeConfig::icon, AppTheme::current().iconColor, this);
        // Icon and title are transparent to the mouse, which makes the whole header one button.
        close->setAttribute(Qt::WA_TransparentForMouseEvents);
        followThemeIconColor(close);
        h->addWidget(close);
        auto *title = new QLabel(KxLocalization::trans(parent, QStringLiteral("Content and tools")), this);
        title->setObjectName(QStringLiteral("kxSheetTitle"));
        title->setAlignment(Qt::AlignCenter);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->addWidget(title, 1);
        h->addSpacing(SizeConfig::icon); // keeps the title centred
        setAccessibleName(title->text());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStyleOption option;
        option.initFrom(this);
        QPainter p(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
    }
};
} // namespace

AttachmentSheet::AttachmentSheet(std::optional<QString> conversationID, std::shared_ptr<Outcome> outcome,
                                 OnException onException, QWidget *parent)
    : QWidget(parent)
    , m_conversationID(std::move(conversationID))
    , m_outcome(std::move(outcome))
    , m_onException(std::move(onException))
{
    setObjectName(QStringLiteral("kxAttachmentSheet"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *header = new SheetHeader(this);
    m_close = header;
    connect(header, &QAbstractButton::clicked, this, [this] { closeDialog(this); });
    v->addWidget(header);
    v->addWidget(divider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("kxSheetScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("kxSheetBody"));
    m_list = new QVBoxLayout(body);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    addEntryRows();
    // The quick actions get a widget of their own below the entries, so buildQuickActions() can
    // empty and refill it without touching the entry rows. It has to exist before the first call
    // below.
    m_actionsBox = new QWidget(body);
    auto *actions = new QVBoxLayout(m_actionsBox);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    m_list->addWidget(m_actionsBox);
    // Takes up the spare height, so that a short list stays at the top.
    m_list->addStretch(1);
    scroll->setWidget(body);
    v->addWidget(scroll, 1);

    // Without a conversation id the sheet has just the entry rows. With one, a conversation that
    // getById() returns shows its actions at once, and loadQuickActions() rebuilds them later.
    if (m_conversationID && !m_conversationID->isEmpty()) {
        m_conversation = Registry::instance().conversations().getById(*m_conversationID);
        if (!m_conversation) m_loading = true;
        buildQuickActions();
        spawn(this, loadQuickActions(*m_conversationID));
    }
}

void AttachmentSheet::addEntryRows()
{
    // Without user settings the default AccountFunctions decide which entries appear. Video
    // depends on the platform instead and gets no row on the desktop.
    const auto settings = Data::userSettings();
    const AccountFunctions functions = settings ? settings->accountFunctions : AccountFunctions();
    for (const SheetEntry entry : sheetEntries(functions, !Config::isDesktop())) {
        const SheetEntryInfo &info = sheetEntryInfo(entry);
        auto *row =
            new SheetRow(iconCircle(info.icon, nullptr), KxLocalization::trans(this, info.label), QString(), this);
        connect(row, &QAbstractButton::clicked, this, [this, entry] { choose(entry); });
        m_list->addWidget(row);
        m_list->addWidget(divider(this));
    }
}

// Safe to repeat: it removes the old rows first, so it can run once from the constructor and again
// after loading.
void AttachmentSheet::buildQuickActions()
{
    auto *layout = m_actionsBox->layout();
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_actions.clear();
    // Comes after the clearing, so a conversation without actions leaves the box empty rather than
    // showing old rows.
    if (!m_conversation || !m_conversation->actionMessages) return;
    const auto settings = Data::userSettings();
    const AccountFunctions functions = settings ? settings->accountFunctions : AccountFunctions();
    m_actions = sheetQuickActions(*m_conversation->actionMessages, functions);
    for (const ActionMessage &action : m_actions) {
        auto *row = new SheetRow(
            avatarCircle(action.avatarID, nullptr), KxLocalization::trans(this, action.name),
            action.description.isEmpty() ? QString() : KxLocalization::trans(this, action.description), m_actionsBox);
        // The action is captured by value, because m_actions is cleared on each rebuild.
        connect(row, &QAbstractButton::clicked, this, [this, action] {
            // Must be stored before the dialog closes, since open() reads the Outcome as soon as
            // its wait ends.
            m_outcome->selection = AttachmentSelection{ChatInputType::ActionMessage, action};
            closeDialog(this);
        });
        layout->addWidget(row);
        layout->addWidget(divider(m_actionsBox));
    }
}

// Takes the id by value, so the coroutine has its own copy across the waits.
QCoro::Task<> AttachmentSheet::loadQuickActions(QString conversationID)
{
    QPointer<AttachmentSheet> self(this);
    auto conversation = co_await Registry::instance().conversations().getLazyConversation(conversationID);
    // The sheet may be closed and destroyed during a wait. The QPointer is then null and no member
    // may be touched; the check is repeated after the second wait.
    if (!self) co_return;
    if (conversation && !conversation->actionMessages) m_loading = true;
    // No conversation: whatever rows the constructor built stay as they are.
    if (!conversation) {
        m_loading = false;
        co_return;
    }
    auto loaded = co_await Registry::instance().conversations().getLazyConversationActionMessage(conversation);
    if (!self) co_return;
    // If the second load gives nothing, the earlier conversation is kept and its rows are built
    // again.
    if (loaded) m_conversation = loaded;
    buildQuickActions();
    m_loading = false;
}

void AttachmentSheet::choose(SheetEntry entry)
{
    // While a file picker is open, clicks on the entry rows are ignored, so a second picker cannot
    // start and the sheet does not close under the first.
    if (m_picking) return;
    if (entry == SheetEntry::Photos || entry == SheetEntry::Files) {
        spawn(this, pick(entry));
        return;
    }
    // Just the kind is noted; open() runs its chooser after the dialog has closed.
    m_outcome->entry = entry;
    closeDialog(this);
}

// The picker runs while the sheet stays open; the sheet closes after it in any case.
QCoro::Task<> AttachmentSheet::pick(SheetEntry entry)
{
    QPointer<AttachmentSheet> self(this);
    m_picking = true;
    // A copy in the coroutine, which stays valid if the sheet is destroyed while the picker is
    // open.
    const auto onException = m_onException;
    std::optional<QList<FilePickInfo>> picked;
    if (entry == SheetEntry::Photos)
        picked = co_await FilePickers().pickMultiImage(this, onException);
    else
        picked = co_await FilePickers().pickFiles(onException);
    // The sheet was closed meanwhile, so the picked files are dropped.
    if (!self) co_return;
    m_picking = false;
    // A cancelled or empty pick leaves the Outcome unset, and open() then returns no selection.
    if (picked && !picked->isEmpty()) {
        const ChatInputType type = entry == SheetEntry::Photos ? ChatInputType::Photos : ChatInputType::Files;
        m_outcome->selection = AttachmentSelection{type, std::vector<FilePickInfo>(picked->cbegin(), picked->cend())};
    }
    closeDialog(this);
}

// Searches the whole widget tree, so the result holds entry rows and quick actions alike.
QList<SheetRow *> AttachmentSheet::rows() const { return findChildren<SheetRow *>(); }

// Compares with the displayed, translated title, and returns the first match or null.
SheetRow *AttachmentSheet::row(const QString &title) const
{
    for (SheetRow *r : rows())
        if (r->title() == title) return r;
    return nullptr;
}

// Looks in the topmost dialog alone: with another dialog above the sheet the result is null. The
// dialog's content is the frame, so the sheet is searched for among its children.
AttachmentSheet *AttachmentSheet::current(QWidget *context)
{
    DialogLayer *layer = topDialog(context);
    return layer && layer->content() ? layer->content()->findChild<AttachmentSheet *>() : nullptr;
}

namespace {
// Holds the sheet on the window's bottom edge at its share of the height; a
// click above it closes it, as a click on the barrier does.
class SheetFrame : public QWidget {
public:
    explicit SheetFrame(AttachmentSheet *sheet)
        : m_sheet(sheet)
    {
        setObjectName(QStringLiteral("kxSheetFrame"));
        // Makes the frame the sheet's owner, so the two are destroyed together.
        sheet->setParent(this);
    }
    // Asks for as much height as Qt allows, while the minimum of zero lets the dialog shrink the
    // frame to the window.
    QSize sizeHint() const override { return {0, QWIDGETSIZE_MAX}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The share is rounded down and the top is computed from it, so the sheet always meets the
        // bottom edge. With a factor of 0.5, for example, a frame 701 px high gives a sheet of 350
        // px starting at 351.
        const int h = int(height() * AttachmentSheet::kHeightFactor);
        m_sheet->setGeometry(0, height() - h, width(), h);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A press that the sheet's own widgets ignore arrives here too, hence the geometry test.
        // Accepting the event stops it from travelling on to the parent.
        if (!m_sheet->geometry().contains(event->position().toPoint())) closeDialog(this);
        event->accept();
    }

private:
    AttachmentSheet *m_sheet;
};
} // namespace

QCoro::Task<std::optional<AttachmentSelection>>
AttachmentSheet::open(QWidget *context, std::optional<QString> conversationID, OnException onException)
{
    // The context can be destroyed while the dialog is open, and the chooser that follows needs it
    // as its parent.
    QPointer<QWidget> guard(context);
    auto outcome = std::make_shared<Outcome>();
    // The conversation id is copied, not moved, because it is needed again after the dialog
    // closes.
    auto *frame = new SheetFrame(new AttachmentSheet(conversationID, outcome, std::move(onException)));
    DialogOptions options;
    options.routeName = QStringLiteral("attachment_sheet");
    options.fullWidth = true;
    options.horizontalInset = 0;
    options.verticalInset = 0;
    options.panelBackground = false;
    co_await showDialog(context, frame, options);
    // A selection made inside the sheet wins. Otherwise a noted entry goes on: a click on Contact
    // leaves `entry` set and `selection` empty, so the contact chooser opens next. Closing the
    // sheet by its header leaves both empty and gives none.
    if (outcome->selection) co_return outcome->selection;
    if (!outcome->entry || !guard) co_return std::nullopt;
    co_return co_await runSheetEntry(guard, *outcome->entry, conversationID);
}

// Awaits the chooser or editor of one entry and wraps its answer with the matching ChatInputType.
// Leaving it, or choosing nothing, gives none. Photos and Files also give none, since pick()
// handles them inside the sheet.
QCoro::Task<std::optional<AttachmentSelection>> runSheetEntry(QWidget *context, SheetEntry entry,
                                                              std::optional<QString> conversationID)
{
    using E = SheetEntry;
    // A missing id becomes an empty string here, and createMessage() turns that back into an
    // absent one.
    const QString cid = conversationID.value_or(QString());
    switch (entry) {
    case E::Contact: {
        const QString title = KxLocalization::trans(context, QStringLiteral("Choose contact"));
        auto chosen = co_await AttachmentEditors::instance().chooseContacts(context, title);
        if (chosen.empty()) co_return std::nullopt;
        co_return AttachmentSelection{ChatInputType::Contact, std::move(chosen)};
    }
    case E::Location: {
        auto place = co_await LocationPicker::instance().pickLocation(context);
        if (!place) co_return std::nullopt;
        // The place travels as a JSON object with the keys Latitude, Longitude and Address.
        Json map = Json::object();
        map["Latitude"] = place->latitude;
        map["Longitude"] = place->longitude;
        map["Address"] = ss(place->address);
        co_return AttachmentSelection{ChatInputType::Location, std::move(map)};
    }
    case E::Form:
    case E::WebView:
    case E::Channel:
    case E::Calendar:
    case E::Appointment: {
        // The same value picks the editor and labels the selection, so the two cannot disagree.
        const ChatInputType type = messageType(entry);
        auto result = co_await AttachmentEditors::instance().createMessage(context, type, cid);
        if (!result) co_return std::nullopt;
        co_return AttachmentSelection{type, std::move(*result)};
    }
    case E::Bucket: {
        auto bucket = co_await AttachmentEditors::instance().createBucket(context);
        if (!bucket) co_return std::nullopt;
        co_return AttachmentSelection{ChatInputType::Bucket, std::move(bucket)};
    }
    case E::MessageTemplate: {
        const QString title = KxLocalization::trans(context, QStringLiteral("Select Template"));
        auto chosen = co_await AttachmentEditors::instance().chooseTemplates(context, title);
        if (chosen.empty()) co_return std::nullopt;
        co_return AttachmentSelection{ChatInputType::MessageTemplate, std::move(chosen)};
    }
    // sheetEntries() lists Video for phones alone; a direct call with it elsewhere ends in the
    // warning.
    case E::Video:
        // Trimming runs on phones only.
        Utils::logWarning(QStringLiteral("AttachmentSheet: video trimming is not available on this platform"));
        co_return std::nullopt;
    case E::Photos:
    case E::Files: break;
    }
    co_return std::nullopt;
}

} // namespace kx
