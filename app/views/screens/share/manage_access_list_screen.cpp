/*
 * Shows one object's access entries as a filterable list and sends each role change, removal,
 * block or grant to the server. Entries come from the local cache first and then from serverLoad,
 * which updates that cache; showEntries turns them into row objects for the list model. Each row
 * carries an ObjectAccessItemView, whose signals rolePart connects to reply, the step that posts
 * the answer and reloads the list. The requests run as coroutines started with spawn, so they hold
 * a QPointer to their widget and test it after a wait before touching members. The loading cover
 * is shared by overlapping operations through the counter in setLoading.
 */
#include "views/screens/share/manage_access_list_screen.h"

#include "blocs/object/manage_access_plan.h"
#include "blocs/object/object_swipe_action_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/view_sheets.h"
#include "providers/api/general_api.h"
#include "providers/api/user_api.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/lists/object_list_model.h"
#include "views/lists/object_pager.h"
#include "views/widgets/app_bar/bar_icon_button.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/refresh_loading.h"
#include "views/widgets/qr_code/qr_code_image.h"

#include <QListView>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

// Empty when no user is set, so callers must not take an empty match for the user's own object.
QString accessMyId() { return Data::user() ? Data::user()->objectID : QString(); }

// Rows are identified by object ID alone; the visible content comes from the list's tiles and the
// role part attached to each row.
class AccessRows : public ObjectListModel {
public:
    explicit AccessRows(QObject *parent)
        : ObjectListModel(nullptr, 1, parent)
    {}

protected:
    QVariant rowData(const ObjectModel &object, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(object.objectID) : QVariant();
    }
};

// The row's raw JSON holds the access entry, so the entry is parsed back from it. A row without
// raw gives a default entry instead of dereferencing null.
ObjectAccessEntity accessEntryOf(const ObjectModel &row)
{
    return row.raw ? ObjectAccessEntity::fromJson(*row.raw) : ObjectAccessEntity{};
}

} // namespace

// --- the role part -------------------------------------------------------------

ObjectAccessItemView::ObjectAccessItemView(ObjectAccessEntity entity, bool readOnly, QWidget *parent)
    : QWidget(parent)
    , m_entity(std::move(entity))
    , m_readOnly(readOnly)
{
    setObjectName(QStringLiteral("kxAccessItem"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SizeConfig::gapTiny);
    // Reads m_entity because the parameter was already moved from. Plain text keeps markup
    // characters in a role from being rendered as formatting.
    m_role = new QLabel(m_entity.role, this);
    m_role->setObjectName(QStringLiteral("kxAccessRole"));
    m_role->setTextFormat(Qt::PlainText);
    row->addWidget(m_role);
    // A read-only part gets no pencil, so m_pencil stays null and must be tested before use.
    if (!m_readOnly) {
        m_pencil = new QToolButton(this);
        m_pencil->setObjectName(QStringLiteral("kxAccessRolePencil"));
        m_pencil->setAutoRaise(true);
        m_pencil->setIcon(IconFont::icon(IconsOutlined::edit, AppTheme::primary, SizeConfig::badgeHeight));
        m_pencil->setIconSize(QSize(SizeConfig::badgeHeight, SizeConfig::badgeHeight));
        row->addWidget(m_pencil);
        connect(m_pencil, &QToolButton::clicked, this, [this] { spawn(this, openRoleMenu()); });
    }
    spawn(this, loadAccessor());
}

// Compares before overwriting m_entity, since afterwards both sides would be equal. The role text
// is refreshed each time, but the accessor is fetched again only when the entry differs.
void ObjectAccessItemView::setAccessEntity(const ObjectAccessEntity &entity)
{
    const bool changed = entity.toString() != m_entity.toString();
    m_entity = entity;
    m_role->setText(m_entity.role);
    if (changed) spawn(this, loadAccessor());
}

// Fetches the object of the person or group named by accessorID and keeps it in m_accessor.
QCoro::Task<> ObjectAccessItemView::loadAccessor()
{
    QPointer<ObjectAccessItemView> self(this);
    const QString id = m_entity.accessorID;
    ObjectModelPtr found = co_await Registry::instance().objects().getLazyObject(id);
    // The entry may have been replaced during the wait. If the fetch began for accessor A and
    // setAccessEntity has since set B, A's late answer is dropped and B's own load fills
    // m_accessor.
    if (!self || id != m_entity.accessorID) co_return;
    m_accessor = found;
}

void ObjectAccessItemView::contextMenuEvent(QContextMenuEvent *event)
{
    // Accepted in read-only mode too, so the right click does not travel on to the parent widgets.
    event->accept();
    if (!m_readOnly) spawn(this, openRoleMenu());
}

// Builds the sheet from ManageAccessPlan::roleMenu, waits for a choice and reports it as a signal;
// the view itself changes neither the entry nor the server.
QCoro::Task<> ObjectAccessItemView::openRoleMenu()
{
    QPointer<ObjectAccessItemView> self(this);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("kxAccessRoleSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground); // the sheet's panel follows the theme
    auto *layout = new QVBoxLayout(sheet);
    for (const QString &entry : ManageAccessPlan::roleMenu()) {
        // An empty string in the menu list stands for a dividing line, not for a role.
        if (entry.isEmpty()) {
            auto *line = new QFrame(sheet);
            line->setObjectName(QStringLiteral("kxThinDivider"));
            line->setFrameShape(QFrame::HLine);
            layout->addWidget(line);
            continue;
        }
        auto *b = new QPushButton(entry, sheet);
        b->setObjectName(QStringLiteral("kxAccessRoleEntry"));
        b->setFlat(true);
        layout->addWidget(b);
        // The entry is captured by value because the loop's list is gone by the time the button is
        // clicked. The text passed to closeDialog comes back as the result of showDialog.
        connect(b, &QPushButton::clicked, sheet, [sheet, entry] { closeDialog(sheet, entry); });
    }
    DialogOptions options;
    options.routeName = QStringLiteral("access_role_sheet");
    options.panelBackground = false;
    const QVariant chosen = co_await showDialog(this, sheet, options);
    // An invalid value means the sheet closed without a choice, so nothing is emitted.
    if (!self || !chosen.isValid()) co_return;
    const QString choice = chosen.toString();
    // Two entries are actions and the remaining ones are role names passed on unchanged. Choosing
    // "Remove" emits allowOrDeny with false, "Block" emits block, and any other text becomes the
    // new role. Translating the button texts would therefore break these comparisons and the role
    // sent.
    if (choice == QLatin1String("Remove"))
        Q_EMIT allowOrDeny(m_entity.objectID, m_entity.accessorID, false);
    else if (choice == QLatin1String("Block"))
        Q_EMIT block(m_entity.objectID, m_entity.accessorID);
    else
        Q_EMIT changeRole(m_entity.objectID, m_entity.accessorID, choice);
}

// --- the screen ----------------------------------------------------------------

ManageAccessListScreen::ManageAccessListScreen(QString objectId, QString objectTypeId, QString ownerId,
                                               std::optional<QString> title, QWidget *parent)
    : FramedScreen(parent)
    , m_objectId(std::move(objectId))
    , m_objectTypeId(std::move(objectTypeId))
    , m_ownerId(std::move(ownerId))
    , m_actions(std::make_unique<ObjectSwipeActionBloc>())
    , m_debounce(new QTimer(this))
{
    setObjectName(QStringLiteral("kxManageAccess"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    QrCodeImage::Options qr;
    // The members are used from here on because the constructor's parameters have been moved from.
    qr.id = m_objectId;
    qr.linkType = m_objectTypeId;
    qr.ownerId = m_ownerId;
    qr.shareCodeMode = QString::fromLatin1(ManageAccessPlan::kAccessQrKind);
    qr.size = 160;
    auto *code = new QrCodeImage(qr, this);
    code->setObjectName(QStringLiteral("kxAccessQr"));
    layout->addWidget(code, 0, Qt::AlignHCenter);

    m_filter = new FilterField(true, SizeConfig::gapSmall, this);
    layout->addWidget(m_filter);
    // Each text change restarts the single-shot timer, so changes arriving in one burst lead to a
    // single filter run with the latest text. Tag changes filter at once.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(1);
    connect(m_debounce, &QTimer::timeout, this, &ManageAccessListScreen::runFilter);
    connect(m_filter, &FilterField::filterChanged, this, [this](const QString &text) {
        m_text = text;
        m_debounce->start();
    });
    connect(m_filter, &FilterField::tagFilterChanged, this, [this](const QStringList &tags) {
        m_tags = tags;
        runFilter();
    });

    m_model = new AccessRows(this);
    ObjectListTileOptions tile;
    tile.showReactionInfo = true;
    m_list = new ListViewObject(m_model, tile, this);
    m_list->setObjectName(QStringLiteral("kxAccessList"));
    // Pulled down (or wheeled on past its top), the list loads again.
    m_refresh = new RefreshLoading(m_list, false, Qt::AlignTop | Qt::AlignHCenter, this);
    m_refresh->setRefreshable(true);
    m_refresh->setScrollArea(m_list->view());
    layout->addWidget(m_refresh, 1);
    connect(m_refresh, &RefreshLoading::refreshRequested, this, [this] {
        // The lambda captures nothing and takes the pointer as a parameter, which is copied into
        // the coroutine's frame. A capture would live in the temporary lambda and be gone after
        // the first suspension.
        spawn(this, [](QPointer<ManageAccessListScreen> self) -> QCoro::Task<> {
            co_await self->serverLoad();
            // Reached after a failed load as well, because serverLoad catches standard exceptions
            // and returns normally; otherwise the refresh indicator would keep running.
            if (self) self->m_refresh->finishRefresh();
        }(this));
    });
    m_list->setFeatureFlag([](const ObjectModel &row) {
        ItemFeatureFlag flag = ItemFeatureFlag::fromObject(row);
        // Delete is offered whatever the object's own flags say, because here it ends the person's
        // access through deleteEntry and does not delete the person's object.
        flag.canDelete = true;
        return flag;
    });
    m_list->setActionHandler(
        [this](ActionType action, QList<ObjectModelPtr> objects, ObjectModelPtr object) -> QCoro::Task<> {
            if (action == ActionType::Delete) {
                // Named: g++ 12 destroys a temporary made by ?: inside a
                // co_await expression twice, and this one owns the row.
                ObjectModelPtr row = object ? object : (objects.isEmpty() ? nullptr : objects.first());
                co_await deleteEntry(std::move(row));
            } else {
                co_await otherAction(action, std::move(objects), std::move(object));
            }
        });
    m_list->setTrailing([this](const ObjectModelPtr &row) { return rolePart(row); });

    m_add = barIconButton("kxAccessAdd", Icons::add);
    connect(m_add, &QToolButton::clicked, this, [this] { spawn(this, grantAccess()); });

    FrameOptions options;
    options.title = KxLocalization::trans(this, title.value_or(QStringLiteral("Manage Access")));
    options.drawerTitle = KxLocalization::trans(this, QStringLiteral("Profile"));
    ObjectModelPtr object = Registry::instance().objects().get(m_objectId);
    // When the registry does not hold the object, the frame gets a bare one built from the IDs, so
    // options.object is never null.
    if (!object) object = std::make_shared<ObjectModel>(m_objectId, m_ownerId, m_objectTypeId, QString(), QString());
    options.object = object;
    options.appBarActions << QPointer<QWidget>(m_add);
    setFrameOptions(std::move(options));

    // The cached entries at once; the server's in the background, or under
    // the indicator when nothing is cached.
    const QList<ObjectAccessEntity> cached = Data::objectAccessEntityList()->getListObjectAccessEntity(m_objectId);
    // Needs m_model and m_list, so it must stay after their creation.
    showEntries(cached);
    // Raised before the coroutine starts, so that the matching setLoading(false) below always
    // follows it. With cached entries neither call is made and the load runs without a cover.
    if (cached.isEmpty()) setLoading(true);
    spawn(this, [](QPointer<ManageAccessListScreen> self, bool cover) -> QCoro::Task<> {
        co_await self->serverLoad();
        if (self && cover) self->setLoading(false);
    }(this, cached.isEmpty()));
}

ManageAccessListScreen::~ManageAccessListScreen() = default;

QVariantMap ManageAccessListScreen::arguments(const QString &objectId, const QString &objectTypeId,
                                              const QString &ownerId, const std::optional<QString> &title)
{
    QVariantMap args{{QStringLiteral("ObjectID"), objectId},
                     {QStringLiteral("ObjectTypeID"), objectTypeId},
                     {QStringLiteral("ObjectOwnerID"), ownerId}};
    // Without a title the key is left out entirely, while an empty title is still inserted.
    if (title) args.insert(QStringLiteral("Title"), *title);
    return args;
}

// True when the object shown is the signed-in user's own, ignoring case. The empty test matters
// because without a user accessMyId is empty too, and two empty IDs would otherwise count as
// equal.
bool ManageAccessListScreen::isReadOnly() const
{
    return !m_objectId.isEmpty() && m_objectId.compare(accessMyId(), Qt::CaseInsensitive) == 0;
}

// Returns nullptr when the list has no widget for that accessor, so callers must test the result.
ObjectAccessItemView *ManageAccessListScreen::itemView(const QString &accessorId) const
{
    SlideMe *row = m_list->rowWidget(accessorId);
    return row ? row->findChild<ObjectAccessItemView *>() : nullptr;
}

// Builds the role part and maps its signals to server answers: allow gives "Accepted", deny
// "Remove", block "Blocked". A role change is "Accepted" together with the new role; the others
// send no role.
QWidget *ManageAccessListScreen::rolePart(const ObjectModelPtr &row)
{
    if (!row) return nullptr;
    auto *view = new ObjectAccessItemView(accessEntryOf(*row), isReadOnly());
    connect(view, &ObjectAccessItemView::allowOrDeny, this,
            [this](const QString &objectId, const QString &accessorId, bool allow) {
                spawn(this, reply(objectId, accessorId, allow ? QStringLiteral("Accepted") : QStringLiteral("Remove"),
                                  std::nullopt));
            });
    connect(view, &ObjectAccessItemView::changeRole, this,
            [this](const QString &objectId, const QString &accessorId, const QString &role) {
                spawn(this, reply(objectId, accessorId, QStringLiteral("Accepted"), role));
            });
    connect(view, &ObjectAccessItemView::block, this, [this](const QString &objectId, const QString &accessorId) {
        spawn(this, reply(objectId, accessorId, QStringLiteral("Blocked"), std::nullopt));
    });
    return view;
}

// Replaces both the full set and the shown set. m_all is what runFilter works on, so it must hold
// the complete list and never a filtered one.
void ManageAccessListScreen::showEntries(QList<ObjectAccessEntity> entries)
{
    m_all = entries;
    m_shown = std::move(entries);
    QList<ObjectModelPtr> rows;
    for (const ObjectAccessEntity &e : m_shown) rows << ManageAccessPlan::rowObject(e);
    m_model->setObjects(rows);
    // Rows kept in place may hold another state of their entry.
    m_list->setTrailing([this](const ObjectModelPtr &row) { return rolePart(row); });
}

void ManageAccessListScreen::runFilter()
{
    // The lookup reads only objects already in the registry, so filtering starts no requests.
    const auto cached = [](const QString &id) { return Registry::instance().objects().get(id); };
    const QList<ObjectAccessEntity> all = m_all;
    // Filters from m_all rather than from the last result, so loosening the text or tags brings
    // entries back.
    m_shown = ManageAccessPlan::filter(all, m_text, m_tags, cached);
    QList<ObjectModelPtr> rows;
    for (const ObjectAccessEntity &e : m_shown) rows << ManageAccessPlan::rowObject(e);
    m_model->setObjects(rows);
}

void ManageAccessListScreen::setLoading(bool on)
{
    // Counts overlapping operations so that the first to end does not lift the cover for the
    // others. Two starts give 2, one end leaves 1 and the cover stays, the second end gives 0 and
    // removes it. The lower bound keeps a surplus end from making the count negative, which would
    // swallow the next start.
    m_busy = std::max(0, m_busy + (on ? 1 : -1));
    m_loading = m_busy > 0;
    if (m_loading && !m_cover) {
        // Without an overlay the screen still counts as loading but has no cover; the next call
        // that leaves the count above zero tries again.
        if (Overlay *overlay = Overlay::of(this)) m_cover = overlay->showLoading();
    } else if (!m_loading) {
        m_cover.reset();
    }
}

// Fetches the entries of this object, writes them to the cache and shows what the cache then
// holds. Standard exceptions are logged here and not passed on, so callers can go on to their own
// cleanup.
QCoro::Task<> ManageAccessListScreen::serverLoad()
{
    QPointer<ManageAccessListScreen> self(this);
    const QString objectId = m_objectId;
    const QStringList ids{objectId};
    try {
        APIResult result = co_await GeneralAPI::instance().accessListAccessRequest(ids);
        // An unsuccessful answer leaves both the cache and the list as they were; only a
        // successful one may empty them.
        if (!self || !result.success) co_return;
        const Json *document = result.data.is_object() ? json::find(result.data, "Document") : nullptr;
        auto list = Data::objectAccessEntityList();
        // A successful answer with a missing or empty "Document" means there are no entries, so
        // the cached ones for this object are cleared; otherwise old rows would stay.
        if (document && document->is_object() && !document->empty())
            list->update(*document);
        else
            list->clear(objectId);
        showEntries(list->getListObjectAccessEntity(objectId));
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("ERROR(_serverLoadObjectAccessEntity): ") + QString::fromUtf8(e.what());
        Utils::logError(LogMessage(text));
    }
}

void ManageAccessListScreen::refused(const QString &serverText)
{
    AlertHelper::showError(serverText.isEmpty() ? QStringLiteral("Permission denied") : serverText);
}

// The strings are taken by value because the caller's signal arguments do not outlive the first
// suspension. The cover stays up through both the request and the reload that follows.
QCoro::Task<> ManageAccessListScreen::reply(QString objectId, QString accessorId, QString answer,
                                            std::optional<QString> role)
{
    QPointer<ManageAccessListScreen> self(this);
    setLoading(true);
    const QStringList accessors{accessorId};
    APIResult result = co_await UserAPI::instance().accessReplyRequest(answer, accessors, objectId, role);
    if (!self) co_return;
    // A refusal is said; the list stays as it was.
    if (result.success)
        co_await serverLoad();
    else
        refused(result.message);
    if (self) setLoading(false);
}

QCoro::Task<> ManageAccessListScreen::deleteEntry(ObjectModelPtr row)
{
    if (!row) co_return;
    QPointer<ManageAccessListScreen> self(this);
    // Copied before the question is asked, so the answer applies to the entry the user was shown
    // even if the list is reloaded meanwhile.
    const ObjectAccessEntity entry = accessEntryOf(*row);
    const ManageAccessPlan::Confirm ask = ManageAccessPlan::deleteConfirm(entry);
    const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(
        this, KxLocalization::trans(this, ask.title), KxLocalization::trans(this, ask.message));
    // The result is optional: a dialog closed without an answer gives no value, and that counts as
    // no, just like false.
    if (!self || yes != true) co_return;
    co_await reply(entry.objectID, entry.accessorID, QStringLiteral("Remove"), std::nullopt);
}

// Leaves the action to the general swipe handler and then reloads, since the action may have
// changed the entries.
QCoro::Task<> ManageAccessListScreen::otherAction(ActionType action, QList<ObjectModelPtr> objects,
                                                  ObjectModelPtr object)
{
    QPointer<ManageAccessListScreen> self(this);
    co_await m_actions->swipeAction(this, action, std::move(objects), std::move(object));
    if (!self) co_return;
    co_await serverLoad();
    if (self) setLoading(false);
}

QCoro::Task<> ManageAccessListScreen::grantAccess()
{
    QPointer<ManageAccessListScreen> self(this);
    auto chosen =
        co_await Registry::instance().sheets().chooseDestinations(this, shareChooserOptions(ShareOpener::GrantAccess));
    // Nothing is sent when the chooser was dismissed, nothing was selected or no role was picked.
    // The role test also guarantees that accessRole has a value where it is dereferenced below.
    if (!self || !chosen || !chosen->haveSelected() || chosen->accessRole.value_or(QString()).isEmpty()) co_return;
    const QList<ObjectAccessEntity> items = ManageAccessPlan::grantItems(
        m_objectId, m_objectTypeId, m_ownerId, chosen->selectedObjects(), *chosen->accessRole);
    setLoading(true);
    APIResult result = co_await UserAPI::instance().accessGrantRequest(items);
    if (!self) co_return;
    if (result.success)
        co_await serverLoad();
    else
        refused(result.message);
    if (self) setLoading(false);
}

void ManageAccessListScreen::keyPressEvent(QKeyEvent *event)
{
    // F5 clicks the refresher's own button instead of calling serverLoad, so the refresh control
    // stays in charge. While refreshing is turned off, the key goes to the base class like any
    // other.
    if (event->key() == Qt::Key_F5 && m_refresh->isRefreshable()) {
        m_refresh->refreshButton()->click();
        return;
    }
    FramedScreen::keyPressEvent(event);
}

} // namespace kx
