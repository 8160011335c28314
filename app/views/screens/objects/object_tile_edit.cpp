/*
 * Edits one tile's banner and tap action, with a small editor for the open-channel action. The
 * action editors and the banner cards write into the shared m_state->editing, and leave() compares
 * that with m_state->original to decide whether to ask. Typed text reaches the state after a
 * delay, so save() and leave() call flushInputs() before they read it. save() then validates,
 * uploads a picked photo, passes the banner to the board's holder and closes the page. These steps
 * are coroutines that can outlive the page, so they check a QPointer to it after each wait before
 * touching members.
 */
#include "views/screens/objects/object_tile_edit.h"

#include "blocs/object/object_view_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/debounce_timer.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/form/response_action_data.h"
#include "models/object_model.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "platform/navigator.h"
#include "providers/api/file_api.h"
#include "registry.h"
#include "spawn.h"
#include "views/screens/objects/components/tile_banner_cards.h"
#include "views/screens/objects/tile_edit_plan.h"
#include "views/widgets/form/response_action.h"
#include "views/widgets/form/tunnel_dropdown.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/kx_switch.h"
#include "views/widgets/others/refresh_loading.h"
#include "views/widgets/pickers/object_pickers.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

// The button belongs to its parent. Its object name is what style sheets and lookups find it by.
QToolButton *tileEditButton(const char *name, const IconData &icon, const QColor &colour, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIcon(IconFont::icon(icon, colour, SizeConfig::icon));
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// --- the open-channel editor -----------------------------------------------------

TileOpenObjectAction::TileOpenObjectAction(std::shared_ptr<ObjectModel> channel, const ObjectViewOption &option,
                                           QWidget *parent)
    : QWidget(parent)
    , m_channel(std::move(channel))
    , m_option(option)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("kxTileOpenObject"));
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Empties the column and builds it again from m_channel: without a channel just the choose button,
// otherwise the switches and the channel's row. Both chooseChannel() and removeChannel() end up
// here, so the two forms are never on screen together.
void TileOpenObjectAction::rebuild()
{
    // takeAt() hands the layout item over, so it is deleted here. The widget is only scheduled for
    // deletion, because this can run inside the click of the remove button that sits in the row
    // being torn down; hiding it keeps it out of sight until then.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old switches and buttons are about to go, so the accessors must not hand them out any
    // longer.
    m_switches.clear();
    m_choose = nullptr;
    m_remove = nullptr;
    if (!m_channel) {
        // The button's text is the picker's own title, untranslated.
        m_choose = new QToolButton(this);
        m_choose->setObjectName(QStringLiteral("kxTileChooseChannel"));
        m_choose->setText(QStringLiteral("Choose Channel"));
        m_choose->setCursor(Qt::PointingHandCursor);
        connect(m_choose, &QToolButton::clicked, this, [this] { spawn(this, chooseChannel()); });
        m_column->addWidget(m_choose, 0, Qt::AlignLeft);
        return;
    }
    const QStringList labels = ObjectPickerPlan::viewOptionLabels();
    // The order is a contract: label i, values[i] and fields[i] in setSwitch() must all mean the
    // same option.
    const bool values[] = {m_option.showAvatar, m_option.showName, m_option.showOnlyLastMessage,
                           m_option.visitorCanOpen};
    // The bound of 4 keeps a longer label list from reading past values; a shorter list simply
    // gives fewer switches.
    for (int i = 0; i < labels.size() && i < 4; ++i) {
        auto *row = new QWidget(this);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *text = new QLabel(KxLocalization::trans(this, labels.at(i)), row);
        text->setTextFormat(Qt::PlainText);
        line->addWidget(text, 1);
        auto *toggle = new KxSwitch(row);
        toggle->setObjectName(QStringLiteral("kxTileChannelSwitch"));
        toggle->setChecked(values[i]);
        // Connected after setChecked(), so filling in the stored value is not reported as a change
        // by the user.
        connect(toggle, &KxSwitch::toggled, this, [this, i](bool on) { setSwitch(i, on); });
        line->addWidget(toggle);
        m_switches << toggle;
        m_column->addWidget(row);
    }
    auto *channelRow = new QWidget(this);
    auto *line = new QHBoxLayout(channelRow);
    line->setContentsMargins(0, 0, 0, 0);
    ObjectListTileOptions options;
    options.avatarSize = 20;
    options.showAvatarOwner = true;
    options.customTap = true;
    auto *tile = new ObjectListTile(m_channel, options, channelRow);
    tile->setObjectName(QStringLiteral("kxTileChannelRow"));
    line->addWidget(tile, 1);
    m_remove = tileEditButton("kxTileChannelRemove", Icons::delete_, AppTheme::primary, channelRow);
    connect(m_remove, &QToolButton::clicked, this, &TileOpenObjectAction::removeChannel);
    line->addWidget(m_remove);
    m_column->addWidget(channelRow);
}

// Serves both the switches and direct callers: stores the option, brings the switch into line and
// reports the result. An index outside 0 to 3 changes nothing.
void TileOpenObjectAction::setSwitch(int index, bool on)
{
    bool *fields[] = {&m_option.showAvatar, &m_option.showName, &m_option.showOnlyLastMessage,
                      &m_option.visitorCanOpen};
    if (index < 0 || index >= 4) return;
    *fields[index] = on;
    // Skipped when the call came from the switch itself, which already shows the new value. The
    // size check covers the form without a channel, where there are no switches.
    if (index < m_switches.size() && m_switches.at(index)->isChecked() != on) m_switches.at(index)->setChecked(on);
    report();
}

// Stays silent without a channel, so a receiver of changed() may use the channel pointer without a
// null check, as the page does when it calls toShortJson().
void TileOpenObjectAction::report()
{
    if (m_channel) Q_EMIT changed(m_channel, m_option);
}

// The channel is dropped before rebuild(), which then shows the choose button. Removal has its own
// signal because report() says nothing once the channel is null.
void TileOpenObjectAction::removeChannel()
{
    m_channel.reset();
    rebuild();
    Q_EMIT removed();
}

// Opens the picker and takes over the first channel chosen. The option callback can run while the
// picker is still open, so by the time rebuild() sets the switches m_option already holds the
// picker's values.
QCoro::Task<> TileOpenObjectAction::chooseChannel()
{
    // The page deletes this editor at once when another action is chosen, which may happen while
    // the picker is open; nothing of this object may be touched after the wait unless self still
    // stands.
    QPointer<TileOpenObjectAction> self(this);
    ObjectPickerOptions options;
    options.kind = ObjectTypes::Channel;
    options.title = QStringLiteral("Choose Channel");
    options.showViewOptions = true;
    // Only an existing choice passes its options on; a first choice starts from the picker's own
    // defaults.
    if (m_channel) options.viewOption = m_option;
    // Options changed inside the picker replace the editor's. Named: a
    // temporary handler in the awaited call is destroyed twice by GCC 12.
    const std::function<void(const ObjectViewOption &)> takeOption = [self](const ObjectViewOption &option) {
        if (self) self->m_option = option;
    };
    const auto picked = co_await ObjectPickers::open(this, options, takeOption);
    // A dismissed picker, an empty list or a null first entry keeps the present channel and
    // reports nothing.
    if (!self || !picked || picked->isEmpty() || !picked->first()) co_return;
    m_channel = picked->first();
    rebuild();
    report();
}

// --- the page ----------------------------------------------------------------------

ObjectTileEditScreen::ObjectTileEditScreen(const Tile &tile, ObjectViewBloc *bloc, QWidget *parent)
    : FramedScreen(parent)
    , m_state(std::make_unique<TileEditState>())
    , m_tile(std::make_unique<Tile>(tile))
    , m_bloc(bloc)
    , m_targetDelay(new DebounceTimer(TileEditPlan::kAddressDelayMs, this))
{
    setObjectName(QStringLiteral("kxObjectTileEdit"));
    // Two banners come out of one tile: one to edit and one to compare with later, so that leaving
    // an untouched page asks nothing.
    TileEditPlan::Opening opened = TileEditPlan::open(tile);
    m_state->editing = std::move(opened.editing);
    m_state->original = std::move(opened.original);
    const QString me = Data::user() ? Data::user()->objectID : QString();
    // Worked out once here and used as the owning object of the upload in save(). Without a holder
    // the board is null, and without a signed-in user the id is empty.
    m_state->imageObjectId = TileEditPlan::imageObjectId(bloc ? bloc->tileView() : nullptr, me);

    m_check = tileEditButton("kxTileEditCheck", Icons::check, AppTheme::primary, this);
    connect(m_check, &QToolButton::clicked, this, [this] { spawn(this, save()); });

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("kxTileEditPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, SizeConfig::gapSmall, 0, SizeConfig::gapLarge);
    column->setSpacing(SizeConfig::gapLarge);
    column->addWidget(buildActionSection());
    // The cards work on the same state object through this pointer, so what they change is what
    // save() reads without any copying back. They are made after the action section, which is why
    // refresh() has to allow for null cards.
    m_cards = new TileBannerCards(m_state.get(), page);
    connect(m_cards, &TileBannerCards::changed, this, &ObjectTileEditScreen::refresh);
    column->addWidget(m_cards);
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("kxTileEditScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    // The overlay wraps the whole scroll area, so that save() can show the page as busy with one
    // call.
    m_overlay = new RefreshLoading(scroll, false, Qt::AlignCenter, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_overlay);

    FrameOptions options;
    options.title = KxLocalization::trans(this, QStringLiteral("Tile"));
    setFrameOptions(std::move(options));
    setAppBarActions({m_check});
    refresh();
}

// A target typed less than a delay before the page goes is dropped.
ObjectTileEditScreen::~ObjectTileEditScreen() { m_targetDelay->dispose(); }

qint64 ObjectTileEditScreen::tileId() const { return m_tile->id; }

// Builds the action list, the address field with its error line, and the box into which
// rebuildActionEditor() puts the editor of the chosen action.
QWidget *ObjectTileEditScreen::buildActionSection()
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("kxTileEditAction"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    auto *label = new QLabel(KxLocalization::trans(this, QStringLiteral("Action")), section);
    label->setObjectName(QStringLiteral("kxTileEditActionLabel"));
    head->addWidget(label, 1);
    m_actions = new QComboBox(section);
    m_actions->setObjectName(QStringLiteral("kxTileEditActions"));
    for (const TileEditPlan::ActionEntry &e : TileEditPlan::actionEntries())
        m_actions->addItem(KxLocalization::trans(this, QString::fromLatin1(e.label)), QString::fromLatin1(e.code));
    // An action code that is not in the list gives index -1 and leaves the box without a
    // selection. Setting the index in code does not emit activated, so this does not run
    // chooseAction().
    m_actions->setCurrentIndex(m_actions->findData(m_state->editing.actionType));
    connect(m_actions, &QComboBox::activated, this, &ObjectTileEditScreen::chooseAction);
    head->addWidget(m_actions);
    column->addLayout(head);

    // The target field keeps its text while other actions are chosen.
    m_target = new QLineEdit(section);
    m_target->setObjectName(QStringLiteral("kxTileEditTarget"));
    m_target->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Target Url")));
    m_target->setText(m_state->editing.targetUrl);
    QAction *clear = m_target->addAction(IconFont::icon(Icons::clear, QColor(Qt::gray)), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("kxTileEditClear"));
    // Clearing the field in code does not emit textEdited, so the stored address is emptied here
    // by hand. The pending delayed read is dropped first, as there is nothing left for it to pick
    // up.
    connect(clear, &QAction::triggered, this, [this] {
        m_targetDelay->dispose();
        m_target->clear();
        m_state->editing.targetUrl.clear();
        refresh();
    });
    connect(m_target, &QLineEdit::textEdited, this, [this] {
        // The text is read when the delay ends, not when the key is pressed, so the latest input
        // is stored, without spaces around it.
        m_targetDelay->run([this] {
            m_state->editing.targetUrl = m_target->text().trimmed();
            refresh();
        });
    });
    column->addWidget(m_target);
    m_targetError = new QLabel(section);
    m_targetError->setObjectName(QStringLiteral("kxTileEditTargetError"));
    m_targetError->setProperty("kxBannerError", true);
    m_targetError->setTextFormat(Qt::PlainText);
    m_targetError->hide();
    column->addWidget(m_targetError);
    m_actionBox = new QVBoxLayout;
    m_actionBox->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_actionBox);
    // Comes last because it uses the address field, the error line and the action box made above.
    rebuildActionEditor();
    return section;
}

// Called for a user's choice and directly with an index. An entry without a code, or an index
// outside the list, falls back to opening the tile.
void ObjectTileEditScreen::chooseAction(int index)
{
    const QString code = m_actions->itemData(index).toString();
    m_state->editing.actionType = code.isEmpty() ? QString::fromLatin1(TileActionCode::openTile) : code;
    // Matters for direct calls only; after a user's choice the box already stands at this index.
    if (m_actions->currentIndex() != index) m_actions->setCurrentIndex(index);
    rebuildActionEditor();
    refresh();
}

// Swaps the editor below the action list for the one that suits editing.actionType. Each editor
// starts from the working banner and writes its changes back there, so choosing the same action
// again later brings its stored values back as long as no other editor has overwritten them.
void ObjectTileEditScreen::rebuildActionEditor()
{
    TileBanner &b = m_state->editing;
    // Choosing the current action again must not throw its editor away. Opening an address has no
    // editor widget, only the field, so the code alone is enough to recognise it.
    if (m_editorFor == b.actionType && (m_actionEditor || m_editorFor == QLatin1String(TileActionCode::openUrl)))
        return;
    m_editorFor = b.actionType;
    // Gone at once: the response editor reads the list that is replaced below.
    delete m_actionEditor;
    m_actionEditor = nullptr;
    const bool url = b.actionType == QLatin1String(TileActionCode::openUrl);
    m_target->setVisible(url);
    // The error line is only ever hidden here; whether it appears is up to validate().
    if (!url) m_targetError->hide();
    if (b.actionType == QLatin1String(TileActionCode::openTunnel)) {
        auto *tunnels = new TunnelDropdown(b.targetUrl, KxLocalization::trans(this, QStringLiteral("Choose Tunnel")));
        tunnels->setObjectName(QStringLiteral("kxTileEditTunnel"));
        connect(tunnels, &TunnelDropdown::changed, this,
                [this](const QString &address, const QString &, const QString &objectId) {
                    // The tunnel's address goes into the same targetUrl as a typed address, so the
                    // two actions overwrite each other's target. The text field is not touched by
                    // this.
                    m_state->editing.targetUrl = address;
                    m_state->editing.tunnelId = objectId;
                    refresh();
                });
        m_actionEditor = tunnels;
    } else if (b.actionType == QLatin1String(TileActionCode::responseAction)) {
        // The editor holds a plain pointer to this data, so the data is a member and is replaced
        // only after the old editor has been deleted above.
        m_responseData = std::make_unique<ResponseActionData>(ResponseActionData::fromJson(b.actions));
        auto *response = new ResponseAction(m_responseData.get(), b.responseActionOpen == QLatin1String("1"), true);
        response->setObjectName(QStringLiteral("kxTileEditResponse"));
        connect(response, &ResponseAction::changed, this, [this](const ResponseActionData &data, bool open) {
            // The same actions value holds this JSON for a response and a one-entry array for a
            // channel; actionType tells which of them it is.
            m_state->editing.actions = data.toJson();
            m_state->editing.responseActionOpen = open ? QStringLiteral("1") : QStringLiteral("0");
            refresh();
        });
        m_actionEditor = response;
    } else if (b.actionType == QLatin1String(TileActionCode::openObject)) {
        const QList<ObjectModelPtr> objects = TileEditPlan::actionObjects(b.actions);
        auto *channel = new TileOpenObjectAction(objects.isEmpty() ? nullptr : objects.first(),
                                                 ObjectViewOption::fromJsonString(b.openObjectOption));
        connect(channel, &TileOpenObjectAction::changed, this,
                [this](const ObjectModelPtr &chosen, const ObjectViewOption &option) {
                    // A channel is stored as an array with one short object, the form in which the
                    // tap on a board looks for it, with its view options as a separate string.
                    Json list = Json::array();
                    list.push_back(chosen->toShortJson());
                    m_state->editing.actions = std::move(list);
                    m_state->editing.openObjectOption = option.toString();
                    refresh();
                });
        connect(channel, &TileOpenObjectAction::removed, this, [this] {
            // Both parts go together, so that options of a removed channel are not left behind in
            // the banner.
            m_state->editing.actions = Json();
            m_state->editing.openObjectOption.clear();
            refresh();
        });
        m_actionEditor = channel;
    }
    if (m_actionEditor) m_actionBox->addWidget(m_actionEditor);
}

void ObjectTileEditScreen::refresh()
{
    if (m_cards) m_cards->refresh();
}

// Makes both sources of delayed input deliver now. Call it before reading m_state->editing for a
// decision.
void ObjectTileEditScreen::flushInputs()
{
    m_targetDelay->flush();
    m_cards->flush();
}

// Shows the errors and tells whether the banner may be stored. It reads the working banner, so
// flushInputs() has to come first.
bool ObjectTileEditScreen::validate()
{
    const QString target = TileEditPlan::targetError(m_state->editing, m_target->text());
    m_targetError->setText(target.isEmpty() ? target : KxLocalization::trans(this, target));
    // isHidden() looks at the field's own flag, so the result is right even while the page itself
    // is not on screen.
    m_targetError->setVisible(!target.isEmpty() && !m_target->isHidden());
    m_target->setProperty("error", !target.isEmpty());
    // A changed property does not restyle a widget by itself; the style has to be taken off and
    // put on again for rules on "error" to apply.
    m_target->style()->unpolish(m_target);
    m_target->style()->polish(m_target);
    // Run before the address result is acted on, so that errors in both sections show up in one
    // go.
    const bool cardsValid = m_cards->validate();
    if (!target.isEmpty() || !cardsValid) return false;
    // A picked photo counts as an image although it has no file id yet: the upload follows only
    // after validation.
    switch (TileEditPlan::missing(m_state->editing, m_state->pickedPhoto.has_value())) {
    case TileEditPlan::Missing::None: return true;
    case TileEditPlan::Missing::Image: m_state->imageError = QStringLiteral("Image cannot be empty"); break;
    case TileEditPlan::Missing::Icon: m_state->iconError = QStringLiteral("Icon cannot be empty"); break;
    }
    refresh();
    return false;
}

QCoro::Task<> ObjectTileEditScreen::save()
{
    // A second click during the upload, or one on a page that is already closing, does nothing.
    if (m_saving || m_closing) co_return;
    QPointer<ObjectTileEditScreen> self(this);
    // What was typed just now counts, delay or not.
    flushInputs();
    if (!validate()) co_return;
    // Set before the first wait. Nothing above it suspends, so two saves cannot both get past the
    // check at the top.
    m_saving = true;
    m_check->setEnabled(false);
    m_overlay->setLoading(true);
    TileBanner &b = m_state->editing;
    // A photo picked before the user turned to another banner type is not uploaded.
    if (b.type == QLatin1String(TileBannerType::image) && m_state->pickedPhoto) {
        UploadOptions upload;
        upload.objectID = m_state->imageObjectId;
        const Json result = co_await FileAPI::instance().uploadFile(*m_state->pickedPhoto, upload);
        if (!self) co_return;
        // A failed upload keeps the photo the banner had.
        const QString fileId = result.is_object() ? json::readString(result, "FileID") : QString();
        if (!fileId.isEmpty()) m_state->editing.imageFileId = fileId;
    }
    // The tunnel address belongs to the live web banner alone; left in, it would be stored with a
    // type that does not use it.
    if (m_state->editing.type != QLatin1String(TileBannerType::liveWeb)) m_state->editing.tunnelUrl.clear();
    if (m_bloc) co_await m_bloc->saveTileBanner(*m_tile, m_state->editing);
    if (!self) co_return;
    m_saving = false;
    m_overlay->setLoading(false);
    m_check->setEnabled(true);
    // Sent while the page still exists and before it is popped, so receivers can still read its
    // state.
    Q_EMIT saved();
    closePage();
}

QCoro::Task<> ObjectTileEditScreen::leave()
{
    if (m_saving || m_closing) co_return;
    QPointer<ObjectTileEditScreen> self(this);
    // Taking the focus away lets the field finish its edit, so the comparison below sees the last
    // input too.
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    flushInputs();
    if (TileEditPlan::differs(m_state->editing, m_state->original)) {
        const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(
            this, KxLocalization::trans(this, QStringLiteral("Discard change?")), QString());
        // A dialog closed without an answer gives no value and counts as no: the page stays open
        // with its changes.
        if (!self || !yes.value_or(false)) co_return;
    }
    closePage();
}

bool ObjectTileEditScreen::backPressed()
{
    // The answer to the question comes later, so the key is reported as handled at once and
    // leave() pops the page itself if it comes to that.
    spawn(this, leave());
    return true;
}

void ObjectTileEditScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        spawn(this, leave());
        return;
    }
    FramedScreen::keyPressEvent(event);
}

void ObjectTileEditScreen::closePage()
{
    if (m_closing) return;
    Navigator *navigator = Registry::instance().navigatorOf(this);
    // pop() takes away whatever page is on top, so it may run only while that is this one.
    // m_closing is set after this check, which leaves a refused attempt free to be repeated.
    if (!navigator || navigator->currentPage() != this) return;
    m_closing = true;
    navigator->pop();
}

} // namespace kx
