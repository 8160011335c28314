/*
 * Builds the page on which one object is edited, as a column of cards picked by
 * ObjectEditPlan::cards, and sends the edits on to the object service, the API or the holder
 * m_bloc. After build(), events of the holder's stream lead through onEvent() to refreshHeader(),
 * which writes the current object back into the labels and the board. The board works on m_tiles,
 * a TileView kept apart from the holder's, and its changes wait in m_boardSave before they reach
 * the holder. Code that hands over or replaces the board must respect that wait: openTileEdit()
 * and the destructor flush it, refreshHeader() keeps m_tiles during it.
 */
#include "views/screens/objects/components/object_combine_edit.h"

#include "blocs/object/object_view_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "helpers/debounce_timer.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "models/tile_board/tile_view.h"
#include "models/tile_title.h"
#include "models/user_setting.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "providers/api/object_api.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/screens/objects/components/object_edit_content.h"
#include "views/screens/objects/object_edit.h"
#include "views/widgets/avatar/avatar_picker.h"
#include "views/widgets/object/object_general_info.h"
#include "views/widgets/others/card_expansion.h"
#include "views/widgets/others/hash_taggable_text.h"
#include "views/widgets/others/refresh_loading.h"
#include "views/widgets/text_editor/text_editor.h"
#include "views/widgets/tile_view/tile_view_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kx {

namespace {

constexpr const char *kCombineEditTileEditRoute = "/object_tile_edit";

// Without user settings this gives default AccountFunctions, so build() can choose its cards with
// no null check.
AccountFunctions combineEditFunctions()
{
    const auto &settings = Data::userSettings();
    return settings ? settings->accountFunctions : AccountFunctions();
}

// The labels, the avatar, the dialog's first text and titleChanged take the name from here, so
// they agree on how it is derived.
QString combineEditDisplayName(const ObjectModel &o)
{
    return DataHelper::getDisplayName(o.objectID, o.objectTypeID, o.name);
}

// Started without waiting: the editor may be gone by the answer.
QCoro::Task<> combineEditServerUpdate(ObjectModelPtr object)
{
    // The object is a by-value parameter, so the coroutine's frame keeps it alive until the
    // answer. Nothing of the screen is used after the wait.
    const Outcome<ObjectModelPtr> outcome = co_await Registry::instance().objects().serverUpdateObject(object);
    if (outcome.failed()) AlertHelper::showError(*outcome.error);
}

// A copy that edits reach without touching the cached record.
ObjectModelPtr combineEditCopy(const ObjectModel &o)
{
    auto c = std::make_shared<ObjectModel>(o);
    // Copying the model copies just the pointer in raw, and both records would then write to one
    // Json. The copy gets its own.
    if (o.raw) c->raw = std::make_shared<Json>(*o.raw);
    return c;
}

// What the name dialog collects. It is held by shared_ptr, so the field handlers and the submit
// callback can write it and editNameHeadLine() can still read it once the widgets are gone. done
// stays false unless submit was pressed, which tells a confirmed dialog from a closed one.
struct CombineEditNameForm {
    QString name;
    QString tagLine;
    bool done = false;
};

} // namespace

// build() has to come before watch(), since onEvent() uses m_refresh without a null check. bloc
// may be null: the page then shows the object given, and avatar, name and board edits are not
// sent.
ObjectCombineEdit::ObjectCombineEdit(ObjectModelPtr object, ObjectViewBloc *bloc, QWidget *parent)
    : Screen(parent)
    , m_object(std::move(object))
    , m_bloc(bloc)
    , m_boardSave(new DebounceTimer(kBoardSaveDelayMs, this))
{
    setObjectName(QStringLiteral("kxObjectCombineEdit"));
    build();
    if (m_bloc) watch(m_bloc->stream(), [this](const ObjectActionEvent &) { onEvent(); });
}

ObjectCombineEdit::~ObjectCombineEdit()
{
    // A board change still waiting for its delay is saved, not lost.
    m_boardSave->flush();
}

// Asks the holder on each call, so a view object that arrives there later is picked up. The result
// is the live record, not a copy, and onGeneralChanged() and onViewTypeChanged() write straight
// into it. The constructor's object must not be null while the holder has none, because build()
// dereferences the result.
ObjectModelPtr ObjectCombineEdit::editingObject() const
{
    if (m_bloc && m_bloc->viewInfo() && m_bloc->viewInfo()->object) return m_bloc->viewInfo()->object;
    return m_object;
}

void ObjectCombineEdit::build()
{
    const ObjectModelPtr editing = editingObject();
    // A card the plan leaves out also leaves its member pointers null, which is why
    // refreshHeader() and eventFilter() test m_board and the name widgets. The pin wall does not
    // depend on the plan.
    const ObjectEditPlan::Cards cards = ObjectEditPlan::cards(*editing, combineEditFunctions());

    // Has no parent yet; m_scroll takes ownership in setWidget() below.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("kxObjectCombinePage"));
    auto *column = new QVBoxLayout(page);
    // Always the landscape layout here.
    column->setContentsMargins(SizeConfig::iconLarge, SizeConfig::iconLarge, SizeConfig::iconLarge,
                               SizeConfig::iconLarge);
    column->setSpacing(SizeConfig::gapLarge);

    if (cards.general) {
        // The form works on a copy, so its input reaches the live record only through
        // onGeneralChanged(), field by field.
        m_general = new ObjectGeneralInfo(combineEditCopy(*editing), true);
        connect(m_general, &ObjectGeneralInfo::changed, this, &ObjectCombineEdit::onGeneralChanged);
        connect(m_general, &ObjectGeneralInfo::viewTypeChanged, this,
                [this](const QString &id) { spawn(this, onViewTypeChanged(id)); });
        m_generalCard = new CardExpansion(KxLocalization::trans(this, QStringLiteral("General settings")), nullptr,
                                          m_general, false, true, page);
        m_generalCard->setObjectName(QStringLiteral("kxCombineGeneralCard"));
        column->addWidget(m_generalCard);
    }
    if (cards.tileView) {
        m_board = new TileViewWidget;
        m_board->setObjectName(QStringLiteral("kxCombineBoard"));
        m_board->setEditing(true);
        m_board->setObjectId(editing->objectID);
        // Lets eventFilter() see presses on the board, during which the wheel must not scroll the
        // page.
        m_board->boardArea()->installEventFilter(this);
        connect(m_board, &TileViewWidget::changed, this, &ObjectCombineEdit::onBoardChanged);
        // A tap passes its cell as well, because an empty cell has no tile id to find it by.
        // editTile below knows its tile and leaves top and left at 0.
        connect(m_board, &TileViewWidget::tileTapped, this,
                [this](qint64 id, int top, int left) { openTileEdit(id, top, left); });
        connect(m_board, &TileViewWidget::editTile, this, [this](qint64 id) { openTileEdit(id); });
        connect(m_board, &TileViewWidget::editTitle, this, [this](qint64 id) { spawn(this, editTileTitle(id)); });
        connect(m_board, &TileViewWidget::deleteTile, this, [this](qint64 id) {
            // The spawned work gets the holder as its context, not this screen, so it is not tied
            // to the page staying open. Avatar, name and board changes do the same.
            if (m_bloc) spawn(m_bloc.data(), m_bloc->handleDeleteTile(id));
        });
        connect(m_board, &TileViewWidget::nameTagLineChanged, this, &ObjectCombineEdit::handleNameTagLine);
        connect(m_board, &TileViewWidget::avatarChanged, this,
                [this](const std::optional<FilePickInfo> &file, const std::optional<IconDataKavo> &icon) {
                    if (m_bloc) spawn(m_bloc.data(), m_bloc->setupAvatar(editingObject()->objectID, file, icon));
                });
        m_tileCard = new CardExpansion(KxLocalization::trans(this, QStringLiteral("Tile view")), nullptr, m_board, true,
                                       true, page);
        m_tileCard->setObjectName(QStringLiteral("kxCombineTileCard"));
        column->addWidget(m_tileCard);
    }
    if (cards.accountSettings) {
        QWidget *block = buildAvatarNameTagline(nullptr);
        m_accountCard = new CardExpansion(KxLocalization::trans(this, QStringLiteral("Account Settings")), nullptr,
                                          block, true, true, page);
        m_accountCard->setObjectName(QStringLiteral("kxCombineAccountCard"));
        column->addWidget(m_accountCard);
    }
    // The wall reads its conversation id once, in its constructor. A different object returned
    // later by editingObject() does not move it to another conversation.
    m_pinWall = new ObjectEditContent(editing);
    m_pinWallCard = new CardExpansion(KxLocalization::trans(this, QStringLiteral("Pin wall")), nullptr, m_pinWall, true,
                                      true, page);
    m_pinWallCard->setObjectName(QStringLiteral("kxCombinePinWallCard"));
    column->addWidget(m_pinWallCard);
    column->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("kxObjectCombineScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(page);
    // A scroll area gets its wheel events through the viewport, so the filter must sit there to
    // stop them.
    m_scroll->viewport()->installEventFilter(this);
    m_refresh = new RefreshLoading(m_scroll, false, Qt::AlignTop | Qt::AlignHCenter, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_refresh);
    // Comes last because it fills the labels and the board made above, and gives the board its
    // first TileView.
    refreshHeader(true);
}

// Builds the account card's content. The two labels stay empty here and get their text from
// refreshHeader(), so a later change of name or tag line takes the same path as the first one.
QWidget *ObjectCombineEdit::buildAvatarNameTagline(QWidget *parent)
{
    const ObjectModelPtr o = editingObject();
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("kxCombineAccountBlock"));
    auto *v = new QVBoxLayout(block);
    v->setSpacing(SizeConfig::gapSmall);
    m_avatar = new AvatarPicker(SizeConfig::icon, combineEditDisplayName(*o), o->avatarID.value_or(QString()),
                                o->avatarIcon.value_or(QString()), nullptr, block);
    m_avatar->setObjectName(QStringLiteral("kxCombineAvatar"));
    connect(m_avatar, &AvatarPicker::imagePicked, this, [this](const FilePickInfo &file) {
        // A picked image goes as the file with no icon, and a picked icon the other way round, so
        // one call carries one kind of avatar.
        if (m_bloc) spawn(m_bloc.data(), m_bloc->setupAvatar(editingObject()->objectID, file, std::nullopt));
    });
    connect(m_avatar, &AvatarPicker::iconPicked, this, [this](const IconDataKavo &icon) {
        if (m_bloc) spawn(m_bloc.data(), m_bloc->setupAvatar(editingObject()->objectID, std::nullopt, icon));
    });
    v->addWidget(m_avatar, 0, Qt::AlignHCenter);

    m_nameRow = new QWidget(block);
    m_nameRow->setObjectName(QStringLiteral("kxCombineNameRow"));
    m_nameRow->setCursor(Qt::PointingHandCursor);
    // A plain-text label ignores mouse events and they pass to its parent, so one filter on the
    // row catches clicks on the name, the tag line and the pencil.
    m_nameRow->installEventFilter(this);
    auto *row = new QHBoxLayout(m_nameRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    m_nameLabel = new QLabel(m_nameRow);
    m_nameLabel->setObjectName(QStringLiteral("kxCombineName"));
    // The name is free text. As plain text, any markup typed into it is shown as typed instead of
    // being rendered.
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setAlignment(Qt::AlignCenter);
    QFont bold = m_nameLabel->font();
    bold.setBold(true);
    m_nameLabel->setFont(bold);
    texts->addWidget(m_nameLabel);
    m_tagLineLabel = new QLabel(m_nameRow);
    m_tagLineLabel->setObjectName(QStringLiteral("kxCombineTagLine"));
    m_tagLineLabel->setTextFormat(Qt::PlainText);
    m_tagLineLabel->setAlignment(Qt::AlignCenter);
    m_tagLineLabel->setWordWrap(true);
    texts->addWidget(m_tagLineLabel);
    row->addStretch(1);
    row->addLayout(texts);
    auto *pencil = new QLabel(m_nameRow);
    pencil->setPixmap(
        IconFont::pixmap(Icons::edit, SizeConfig::iconSmall, AppTheme::current().iconColor, devicePixelRatioF()));
    row->addWidget(pencil);
    row->addStretch(1);
    return block;
}

// Brings the labels, the board and the screen title in line with editingObject(). takeBoard says
// whether the holder's board may replace m_tiles; with false only the object's own data is
// renewed, except on the first call, when there is no m_tiles yet.
void ObjectCombineEdit::refreshHeader(bool takeBoard)
{
    const ObjectModelPtr o = editingObject();
    const QString name = combineEditDisplayName(*o);
    if (m_nameLabel) {
        const QFontMetrics metrics(m_nameLabel->font());
        // The room is the screen's width less both page margins, but at least 200, as the first
        // call comes from the constructor before any layout. If iconLarge were 24, a width of 400
        // would give 352 and a width of 100 would give 200 instead of 52.
        m_nameLabel->setText(metrics.elidedText(name, Qt::ElideRight, qMax(width() - 2 * SizeConfig::iconLarge, 200)));
        m_tagLineLabel->setText(o->description);
        m_tagLineLabel->setVisible(!o->description.isEmpty());
    }
    if (m_board) {
        // The board's copy: the header shows what the server took, not an edit on its way.
        m_board->setObject(combineEditCopy(*o));
        TileView *held = m_bloc ? m_bloc->tileView() : nullptr;
        // Replacing m_tiles while a save waits would drop the user's last change from the board.
        // Say a tile is moved and TileViewChanged arrives 40 ms later: isPending() is true,
        // m_tiles stays, and the move is saved when the 100 ms are over.
        if (!m_tiles || (takeBoard && held && !m_boardSave->isPending())) {
            // A TileView of its own, so that edits do not show in the holder's before
            // updateTileView(). If the holder has none, the board starts from one created for the
            // object's id.
            m_tiles = std::make_shared<TileView>(held ? *held : TileView::createWithViewID(o->objectID));
            m_board->setTileView(m_tiles);
        }
    }
    // Carries the full name, not the shortened label text. It is sent on each refresh even when
    // the name is the same, so receivers must bear repeats.
    Q_EMIT titleChanged(name);
}

void ObjectCombineEdit::onEvent()
{
    if (!m_bloc) return;
    // A stream without a value counts as None, which ends the loading sign and leaves the board
    // alone.
    const ObjectActionEvent event = m_bloc->stream().hasValue() ? m_bloc->stream().value() : ObjectActionEvent::None;
    m_refresh->setLoading(event == ObjectActionEvent::Loading);
    // A board saved or loaded is taken again, unless an edit waits for its save.
    refreshHeader(event == ObjectActionEvent::Changed || event == ObjectActionEvent::TileViewChanged);
}

// Board presses and releases only set m_pageScroll and travel on, since the board needs them for
// its own dragging. The wheel during a press and the release on the name row are consumed here.
bool ObjectCombineEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (m_board && watched == m_board->boardArea()) {
        // The page holds still while a tile is dragged.
        if (event->type() == QEvent::MouseButtonPress) m_pageScroll = false;
        if (event->type() == QEvent::MouseButtonRelease) m_pageScroll = true;
    }
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Wheel && !m_pageScroll) return true;
    if (watched == m_nameRow && event->type() == QEvent::MouseButtonRelease) {
        spawn(this, editNameHeadLine());
        return true;
    }
    return Screen::eventFilter(watched, event);
}

// Copies only the fields the general form owns. The rest of its copy, such as name or avatar, may
// be older than the live record and must not overwrite it. A field added to the form needs a line
// here, or its edits are not saved.
void ObjectCombineEdit::onGeneralChanged(const ObjectModelPtr &copy)
{
    if (!copy) return;
    ObjectModelPtr editing = editingObject();
    editing->enableFeedback = copy->enableFeedback;
    editing->extension = copy->extension;
    editing->longitude = copy->longitude;
    editing->latitude = copy->latitude;
    editing->categoryID = copy->categoryID;
    editing->startTime = copy->startTime;
    editing->endTime = copy->endTime;
    editing->visible = copy->visible;
    editing->security = copy->security;
    ObjectService &objects = Registry::instance().objects();
    // Neither call waits for the other. save() is bound to this screen, while the server update
    // has no such context and shows its own error.
    spawn(this, objects.save(editing, true));
    spawn(combineEditServerUpdate(editing));
}

// The id is taken by value because the coroutine outlives the signal that started it; a reference
// could dangle after the first wait.
QCoro::Task<> ObjectCombineEdit::onViewTypeChanged(QString viewTypeId)
{
    ObjectModelPtr editing = editingObject();
    editing->viewTypeID = viewTypeId;
    ObjectService &objects = Registry::instance().objects();
    co_await objects.save(editing, false);
    // Told after save() has finished, so listeners that look the object up find the new view type
    // stored.
    Registry::instance().bus().notifyChanged(ObjectEventId::KeyViewTypeChanged, editing);
    APIResult result = co_await ObjectAPI::instance().changeDefaultViewRequest(editing->objectID, viewTypeId);
    if (!result.success) AlertHelper::showError(result.getError());
    // The stored view follows in either case.
    co_await objects.serverGetObjectFullView(editing->objectID, viewTypeId);
}

// The callback captures no screen, only the board and a guarded holder, because the destructor may
// be what runs it. It reads the board when it runs, so later changes go along: changes at 0, 60
// and 120 ms give one save at about 220 ms.
void ObjectCombineEdit::onBoardChanged()
{
    const std::shared_ptr<TileView> tiles = m_tiles;
    const QPointer<ObjectViewBloc> holder = m_bloc;
    m_boardSave->run([tiles, holder] {
        if (holder && tiles) spawn(holder.data(), holder->updateTileView(*tiles));
    });
}

void ObjectCombineEdit::openTileEdit(qint64 id, int top, int left)
{
    // The tile editor saves the holder's board: a change still waiting goes first.
    m_boardSave->flush();
    QVariantMap args;
    args.insert(QStringLiteral("ObjectID"), editingObject()->objectID);
    // Wrapped as a plain QObject pointer, so the receiver has to cast it back. It is null if the
    // holder is gone.
    args.insert(QStringLiteral("ObjectViewBloc"), QVariant::fromValue<QObject *>(m_bloc.data()));
    args.insert(QStringLiteral("TileID"), id);
    args.insert(QStringLiteral("Top"), top);
    args.insert(QStringLiteral("Left"), left);
    pushNamed(QString::fromLatin1(kCombineEditTileEditRoute), args);
}

QCoro::Task<> ObjectCombineEdit::editTileTitle(qint64 id)
{
    QPointer<ObjectCombineEdit> self(this);
    if (!m_bloc || !m_bloc->tileView()) co_return;
    // This pointer into the holder's board is used only before the dialog opens. The board may be
    // replaced while the dialog is up, so the answer is applied by id.
    const Tile *tile = m_bloc->tileView()->tile(id);
    if (!tile) co_return;
    TileTitle title;
    // A tile whose Title is missing or is not an object opens the editor with a default title.
    if (tile->raw.is_object() && tile->raw.contains("Title") && tile->raw["Title"].is_object()) {
        try {
            title = TileTitle::fromJson(tile->raw["Title"]);
        } catch (const std::exception &) {
            title = TileTitle(); // an unreadable title starts afresh
        }
    }
    auto *editor = new TextEditor(title.toEditor());
    editor->setObjectName(QStringLiteral("kxCombineTitleEditor"));
    connect(editor, &TextEditor::done, editor,
            [editor](const TextEditorValue &v) { closeDialog(editor, QVariant::fromValue(v)); });
    const QVariant answer = co_await showDialog(this, editor, DialogOptions::fullWindow(QStringLiteral("text_editor")));
    // The screen may have been destroyed during the dialog, so self is tested before m_bloc, which
    // is a member. An answer without a TextEditorValue changes nothing.
    if (!self || !answer.canConvert<TextEditorValue>() || !m_bloc) co_return;
    co_await m_bloc->updateTileTitle(id, TileTitle::fromEditor(answer.value<TextEditorValue>()));
}

// Both ways of editing the names end here, the board's own fields and the dialog. The labels are
// not set directly after sending: they follow when the holder's stream reports the change.
void ObjectCombineEdit::handleNameTagLine(const QString &name, const QString &tagLine)
{
    const ObjectModelPtr o = editingObject();
    const std::optional<ObjectEditPlan::NameTagLine> send = ObjectEditPlan::nameTagLineToSend(*o, name, tagLine);
    if (!send || !m_bloc) {
        refreshHeader(false); // the board shows the stored names again
        return;
    }
    spawn(m_bloc.data(), m_bloc->setNameAndDescription(o->objectID, send->tagLine, send->name));
}

QCoro::Task<> ObjectCombineEdit::editNameHeadLine()
{
    QPointer<ObjectCombineEdit> self(this);
    const ObjectModelPtr o = editingObject();
    auto form = std::make_shared<CombineEditNameForm>(CombineEditNameForm{combineEditDisplayName(*o), o->description});
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("kxCombineNameForm"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new QLabel(KxLocalization::trans(this, QStringLiteral("Name")), content));
    auto *name = new QLineEdit(form->name, content);
    name->setObjectName(QStringLiteral("kxCombineNameField"));
    // This also cuts the text already in the field, but textChanged is connected further down, so
    // form keeps the stored name. A name of 30 characters shows 25, and submitting without typing
    // still passes on all 30.
    name->setMaxLength(kNameMaxLength);
    v->addWidget(name);
    auto *error = new QLabel(KxLocalization::trans(this, QStringLiteral("Please enter Name")), content);
    error->setObjectName(QStringLiteral("kxCombineNameError"));
    error->setTextFormat(Qt::PlainText);
    QPalette errorPalette = error->palette();
    errorPalette.setColor(QPalette::WindowText, AppTheme::errorColor);
    error->setPalette(errorPalette);
    // textChanged fires only on an edit, so the first state is set by hand. A name of blanks alone
    // counts as empty.
    error->setVisible(form->name.trimmed().isEmpty());
    v->addWidget(error);
    v->addWidget(new QLabel(KxLocalization::trans(this, QStringLiteral("Tag line")), content));
    auto *tag = new QLineEdit(form->tagLine, content);
    tag->setObjectName(QStringLiteral("kxCombineTagLineField"));
    tag->setMaxLength(kTagLineMaxLength);
    QPalette tagPalette = tag->palette();
    tagPalette.setColor(QPalette::Text, AppTheme::primary);
    tag->setPalette(tagPalette);
    v->addWidget(tag);
    // With content as context the connection ends with the dialog's widgets, so error, a child of
    // content, is valid whenever this runs.
    connect(name, &QLineEdit::textChanged, content, [form, error](const QString &t) {
        form->name = t;
        error->setVisible(t.trimmed().isEmpty());
    });
    connect(tag, &QLineEdit::textChanged, content, [form](const QString &t) { form->tagLine = t; });
    name->setFocus();
    AlertHelper::FormOptions options;
    options.onSubmitPressed = [form] { form->done = true; };
    co_await AlertHelper::showDialogForm(this, KxLocalization::trans(this, QStringLiteral("Name & Tag line")), content,
                                         options);
    // The texts come from form, not from the line edits, which may have been deleted with the
    // dialog.
    if (!self || !form->done) co_return;
    handleNameTagLine(form->name, form->tagLine);
}

} // namespace kx
