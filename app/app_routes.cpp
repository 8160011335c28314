/*
 * Turns a route name and its arguments into the page widget to show. onGenerateRoute walks one
 * ordered table of names and builders and runs the first builder whose name matches. The builder
 * unpacks the arguments, for many routes a QVariantMap, and constructs the screen. The reaction,
 * view and edit routes start from the registry's cached object and otherwise from an empty one
 * that carries the id, so a page can open before its data has arrived. Builders ask the Navigator
 * for their host widget while they run, so the table itself holds no widgets.
 */
#include "app_routes.h"

#include "helpers/routes.h"
#include "providers/api/file_api.h"
#include "views/screens/chat/chat_screen.h"
#include "views/screens/codes/nfc_kit_scan.h"
#include "views/screens/codes/qr_code_screen.h"
#include "views/screens/codes/select_app_connects.h"
#include "views/screens/conversation/chat_view_detail_screen.h"
#include "views/screens/file/file_preview_screen.h"
#include "views/screens/forgot_pin_screen.h"
#include "views/screens/home_screen.h"
#include "views/screens/notification_screen.h"
#include "views/screens/objects/moment_page.h"
#include "views/screens/objects/object_create.h"
#include "views/screens/objects/object_edit.h"
#include "views/screens/objects/object_reactions.h"
#include "views/screens/objects/object_tile_edit.h"
#include "views/screens/objects/object_tile_detail_screen.h"
#include "views/screens/objects/object_view_screen.h"
#include "views/screens/profile_change_pin_screen.h"
#include "views/screens/profiles/profile_screen.h"
#include "views/screens/search/search_near_me.h"
#include "views/screens/search/search_page.h"
#include "views/screens/settings/setting_screen.h"
#include "views/screens/settings/switch_account_screen.h"
#include "views/screens/sign_in_barcode_screen.h"
#include "views/screens/sign_in_screen.h"
#include "views/screens/templates/form_template_screens.h"
#include "views/screens/templates/form_templates.h"
#include "views/screens/templates/templates_screen.h"
#include "views/screens/share/manage_access_list_screen.h"
#include "views/screens/share/receive_share_intent_screen.h"
#include "services/listen_sharing_intent.h"
#include "views/screens/sign_up_screen.h"
#include "views/screens/welcome_screen.h"
#include "views/widgets/viewers.h"
#include "views/widgets/message/appointment_detail.h"
#include "views/widgets/message/message_appointment.h"
#include "views/widgets/object/object_attributes_status.h"
#include "blocs/object/object_view_bloc.h"
#include "config/action_type.h"
#include "models/data.h"
#include "models/object_model.h"
#include "providers/ws/change_bus.h"
#include "services/object_service.h"
#include "registry.h"

#include <functional>

namespace kx {
namespace {

using Builder = std::function<QWidget *(const RouteSettings &)>;

// Returns a builder for the home screen opened at a fixed page. The host is asked for inside the
// lambda, because the table is built once while each call needs the host of its own moment. The
// table uses pages 0, 1, 2, 3 and 5 this way; page 4 goes through searchHome, which has arguments
// to pass on.
Builder homePage(int page)
{
    return [page](const RouteSettings &) -> QWidget * { return new HomeScreen(page, Navigator::framedPageHost()); };
}

// Home on its search page, which takes {"s": query} once.
QWidget *searchHome(const RouteSettings &s)
{
    // Page 4 has to be the one whose widget is a SearchPage, or the cast below finds nothing to
    // give the query to.
    auto *home = new HomeScreen(4, Navigator::framedPageHost());
    // A local copy, since the settings are const and setRouteArguments takes a pointer to a map it
    // may change. The copy dies when this function returns, so the page must be done with the
    // pointer by the end of that call.
    QVariantMap arguments = s.arguments.toMap();
    // If the current page is of another type the cast gives null: the query is dropped and the
    // home screen still opens.
    if (auto *page = qobject_cast<SearchPage *>(home->currentPageWidget())) page->setRouteArguments(&arguments);
    return home;
}

// Reads one entry of the argument map as text. A missing key, and arguments that are no map at
// all, both give an empty string, and a number is converted, so 42 reads as "42". Callers that
// must tell absent from empty look at the QVariant themselves.
QString argument(const RouteSettings &s, const char *key)
{
    return s.arguments.toMap().value(QString::fromLatin1(key)).toString();
}

// The navigator's kept chat screen; the route hands it its conversation
// when it becomes current.
QWidget *chatScreen(const RouteSettings &s)
{
    // The host is fetched first because the navigator is found through it, and the same host
    // becomes the parent of a newly made chat screen.
    QWidget *host = Navigator::framedPageHost();
    Navigator *navigator = Navigator::of(host);
    // With no navigator around the host, nothing would hand over the conversation later, so the
    // arguments go straight into the constructor. The path below leaves s.arguments unread for the
    // opposite reason.
    if (!navigator) return new ChatScreen(Routes::chatArgs(s.arguments));
    // Pages are kept under the route name, so looking up and keeping must use the same s.name. A
    // null from the lookup or from the cast leads to a new screen, which is then kept under that
    // name.
    auto *screen = qobject_cast<ChatScreen *>(navigator->keptPage(s.name));
    if (!screen) {
        screen = new ChatScreen(host);
        navigator->keepPage(s.name, screen);
    }
    // On later calls this is the same widget as before, with whatever state it has gathered, and
    // not a fresh page.
    return screen;
}

// {"ObjectID", "Tab", "Action"}: an object's reactions at a tab, carrying out
// a "Like" or "Dislike" at once. An object not cached yet is fetched by the screen.
QWidget *reactionsScreen(const RouteSettings &s)
{
    const QVariantMap args = s.arguments.toMap();
    const QString id = args.value(QStringLiteral("ObjectID")).toString();
    std::shared_ptr<ObjectModel> object = Registry::instance().objects().get(id);
    // Keeps the pointer non-null for the screen while still telling it which id to load.
    if (!object) object = ObjectModel::empty(id);
    const QString action = args.value(QStringLiteral("Action")).toString();
    // Stays unset for a missing or unknown action, and the screen then opens without reacting. The
    // names are compared with actionTypeName rather than with literals, so the opener should take
    // its text from the same function.
    std::optional<ActionType> actionType;
    if (action == actionTypeName(ActionType::Like)) actionType = ActionType::Like;
    if (action == actionTypeName(ActionType::Dislike)) actionType = ActionType::Dislike;
    // A missing "Tab" converts to 0. The action is passed on as an optional, so the screen can
    // tell "no action" from either reaction.
    auto *screen =
        new ObjectReactions(object, args.value(QStringLiteral("Tab")).toInt(), actionType, Navigator::framedPageHost());
    // New counts reach whatever shows the object, as the row it was opened
    // from: the cache may hold a newer copy of it by now.
    QObject::connect(screen, &ObjectReactions::changed, screen, [](const std::shared_ptr<ObjectModel> &changed) {
        // The screen may be working on a different instance than the one now cached, so the counts
        // are written into the cached one that other views share. When the cache has no such
        // object, the screen's own instance is announced instead.
        ObjectModelPtr shown = Registry::instance().objects().get(changed->objectID);
        if (!shown) shown = changed;
        // Just the three counts are copied. Replacing the whole object would overwrite newer
        // fields of the cached copy with the older ones the screen was opened with.
        shown->commentCount = changed->commentCount;
        shown->likeCount = changed->likeCount;
        shown->dislikeCount = changed->dislikeCount;
        // Sent after the counts are in place, so that a listener reading the object during the
        // notification sees the new numbers.
        Registry::instance().bus().notifyChanged(ObjectEventId::KeyObjectChanged, shown);
    });
    return screen;
}

// {"ObjectID", "ViewTypeID"}: the cached object (else an empty one of that
// id, which the screen's first load fills in) in the asked view type.
QWidget *objectViewScreen(const RouteSettings &s)
{
    const QString id = argument(s, "ObjectID");
    std::shared_ptr<ObjectModel> object = Registry::instance().objects().get(id);
    if (!object) object = ObjectModel::empty(id);
    const QVariant type = s.arguments.toMap().value(QStringLiteral("ViewTypeID"));
    // An absent, null or empty "ViewTypeID" all become nullopt, so an opener may pass an empty
    // string to mean that it asks for no particular view type.
    const std::optional<QString> viewType =
        type.isNull() || type.toString().isEmpty() ? std::nullopt : std::optional<QString>(type.toString());
    return new ObjectViewScreen(object, viewType, Navigator::framedPageHost());
}

// {"ObjectTypeID", "ParentID", "TileID", "ObjectViewBloc", "Visible",
// "SecurityFlag", "IsBucketTemplate"}: what the new object is and where it goes.
QWidget *objectCreateScreen(const RouteSettings &s)
{
    const QVariantMap args = s.arguments.toMap();
    ObjectCreateArgs create;
    create.parentID = argument(s, "ParentID");
    create.objectTypeID = argument(s, "ObjectTypeID");
    // Keeps three states apart: an absent or null entry gives nullopt, while {"Visible": false}
    // gives a set optional holding false. A plain toBool would turn "not said" into "no".
    const auto optionalBool = [&args](const char *key) -> std::optional<bool> {
        const QVariant v = args.value(QString::fromLatin1(key));
        return v.isValid() && !v.isNull() ? std::optional<bool>(v.toBool()) : std::nullopt;
    };
    // Checked before converting because toLongLong returns 0 for a missing value, which would then
    // look like an id that was really given. Without an entry, tileId keeps its default.
    const QVariant tile = args.value(QStringLiteral("TileID"));
    if (tile.isValid() && !tile.isNull()) create.tileId = tile.toLongLong();
    // The holder travels in the map as a bare QObject pointer, so its owner must keep it alive
    // until the route is built. A missing entry, or an object of another class, ends up as
    // nullptr.
    create.objectViewBloc =
        qobject_cast<ObjectViewBloc *>(args.value(QStringLiteral("ObjectViewBloc")).value<QObject *>());
    create.visible = optionalBool("Visible");
    create.securityFlag = optionalBool("SecurityFlag");
    // This flag has no "not said" state: absent means false.
    create.isBucketTemplate = optionalBool("IsBucketTemplate").value_or(false);
    return new ObjectCreateScreen(std::move(create), Navigator::framedPageHost());
}

// {"ObjectID", "Editable"}: the cached object (else an empty one of that id).
QWidget *objectEditScreen(const RouteSettings &s)
{
    const QString id = argument(s, "ObjectID");
    std::shared_ptr<ObjectModel> object = Registry::instance().objects().get(id);
    // The signed-in user may be missing from the object cache although Data holds it. Using that
    // copy lets users edit their own account from filled-in data; the cached object still comes
    // first when there is one.
    if (!object && Data::user() && Data::user()->objectID == id) object = Data::user();
    if (!object) object = ObjectModel::empty(id);
    const QVariant editable = s.arguments.toMap().value(QStringLiteral("Editable"));
    // An absent "Editable" is passed on as nullopt rather than false, which leaves that decision
    // to the screen.
    return new ObjectEditScreen(object, editable.isValid() ? std::optional<bool>(editable.toBool()) : std::nullopt,
                                Navigator::framedPageHost());
}

// {"ObjectViewBloc", "TileID", "Top", "Left"}: the board's state holder and
// the tile it holds under that id; id 0 is the empty cell at Top and Left.
QWidget *objectTileEditScreen(const RouteSettings &s)
{
    const QVariantMap args = s.arguments.toMap();
    auto *bloc = qobject_cast<ObjectViewBloc *>(args.value(QStringLiteral("ObjectViewBloc")).value<QObject *>());
    const qint64 id = args.value(QStringLiteral("TileID")).toLongLong();
    // The tile for an empty cell: "Top" 2 and "Left" 1 with "TileID" 0 give Tile(2, 1, 1, 1, 0),
    // the last argument being the id. Missing positions convert to 0.
    Tile tile(args.value(QStringLiteral("Top")).toInt(), args.value(QStringLiteral("Left")).toInt(), 1, 1, 0);
    // For an existing tile the "Top" and "Left" arguments are ignored: its place comes from the
    // board's own tile.
    if (id != 0) {
        // Null when there is no holder, when the holder has no tile view yet, or when the view no
        // longer knows the id; these cases are treated alike below.
        const Tile *held = bloc && bloc->tileView() ? bloc->tileView()->tile(id) : nullptr;
        // A tile gone from the board meanwhile is edited, but its save stores nothing.
        tile = held ? *held : Tile(0, 0, 1, 1, id);
    }
    return new ObjectTileEditScreen(tile, bloc, Navigator::framedPageHost());
}

// {"ObjectID", "TileID", "ObjectViewBloc"}: one tile of the object's board,
// through the opener's holder when it hands one over.
QWidget *tileDetailScreen(const RouteSettings &s)
{
    const QVariantMap args = s.arguments.toMap();
    auto *bloc = qobject_cast<ObjectViewBloc *>(args.value(QStringLiteral("ObjectViewBloc")).value<QObject *>());
    // The holder may be null here, when the opener handed none over. The object is passed as an id
    // and not looked up in the cache first.
    return new ObjectTileDetailScreen(argument(s, "ObjectID"), args.value(QStringLiteral("TileID")).toLongLong(), bloc,
                                      Navigator::framedPageHost());
}

// Tested in this order.
const std::vector<std::pair<QString, Builder>> &table()
{
    // Built on the first call and kept for the life of the program, so a builder must not capture
    // anything tied to one navigation. Should two entries share a name, the earlier one wins.
    // Where a screen or Routes declares the name as a constant, the entry uses it, which keeps
    // openers and table on one spelling.
    static const std::vector<std::pair<QString, Builder>> t = {
        {QStringLiteral("/"), [](const RouteSettings &) -> QWidget * { return new WelcomeScreen; }},
        {QStringLiteral("/signup_bar"), [](const RouteSettings &) -> QWidget * { return new SignInBarcodeScreen; }},
        {QStringLiteral("/signin"), [](const RouteSettings &) -> QWidget * { return new SignInScreen; }},
        {QStringLiteral("/signup"), [](const RouteSettings &) -> QWidget * { return new SignUpScreen; }},
        {QStringLiteral("/forgot_pin"),
         [](const RouteSettings &s) -> QWidget * {
             // {"CodeId", "RecoveryEmail"}: the code just sent and the account's recovery address.
             const QVariantMap args = s.arguments.toMap();
             // A null address becomes nullopt, so the screen can tell an account without a
             // recovery address from one whose address is given.
             const QVariant email = args.value(QStringLiteral("RecoveryEmail"));
             return new ForgotPinScreen(args.value(QStringLiteral("CodeId")).toString(),
                                        email.isNull() ? std::nullopt : std::optional<QString>(email.toString()));
         }},
        {QStringLiteral("/forgot_change_pin"), [](const RouteSettings &) -> QWidget * { return new ChangePinScreen; }},
        {QStringLiteral("/home"), homePage(0)},
        {QStringLiteral("/bookmark"), homePage(1)},
        {QStringLiteral("/moments"), homePage(3)},
        {QStringLiteral("/search"), searchHome},
        {QString::fromLatin1(SearchNearMe::kRouteName),
         [](const RouteSettings &) -> QWidget * { return new SearchNearMe(Navigator::framedPageHost()); }},
        {QStringLiteral("/logs"), homePage(5)},
        {QStringLiteral("/profile"),
         [](const RouteSettings &) -> QWidget * { return new ProfileScreen(Navigator::framedPageHost()); }},
        {QStringLiteral("/settings"),
         [](const RouteSettings &) -> QWidget * { return new SettingScreen(Navigator::framedPageHost()); }},
        {QStringLiteral("/chat_notification"),
         [](const RouteSettings &) -> QWidget * { return new NotificationScreen(Navigator::framedPageHost()); }},
        {QStringLiteral("/switch_account"),
         [](const RouteSettings &) -> QWidget * { return new SwitchAccountScreen(Navigator::framedPageHost()); }},
        {QString::fromLatin1(QRCodeScreen::kRouteName),
         [](const RouteSettings &) -> QWidget * { return new QRCodeScreen(Navigator::framedPageHost()); }},
        {QString::fromLatin1(NfcKitScan::kRouteName),
         [](const RouteSettings &) -> QWidget * { return new NfcKitScan(Navigator::framedPageHost()); }},
        {QStringLiteral("/templates"),
         [](const RouteSettings &s) -> QWidget * {
             // The first tab is the argument when that is an integer.
             const int tab = s.arguments.typeId() == QMetaType::Int ? s.arguments.toInt() : 0;
             // The type is checked strictly: an int 2 opens tab 2, while the text "2" or a map
             // opens tab 0, although toInt could have converted the text.
             return new TemplatesScreen(tab, Navigator::framedPageHost());
         }},
        {QString::fromLatin1(FormTemplates::kCreateRoute),
         [](const RouteSettings &) -> QWidget * { return new CreateFormScreen(Navigator::pageHost()); }},
        {QStringLiteral("/links"), homePage(2)},
        {QString::fromLatin1(MomentPage::kRouteName),
         [](const RouteSettings &s) -> QWidget * {
             // The argument is the id of the user whose feed it is.
             return new UserMomentsScreen(s.arguments.toString(), Navigator::framedPageHost());
         }},
        {QString::fromLatin1(MomentPage::kCreateRouteName), objectCreateScreen},
        {QString::fromLatin1(Routes::kChatRoute), chatScreen},
        {QString::fromLatin1(ObjectAttributesStatus::kReactionRoute), reactionsScreen},
        {QString::fromLatin1(Routes::kGroupViewRoute),
         [](const RouteSettings &s) -> QWidget * {
             return new ChatViewDetailScreen(argument(s, "ConversationID"), Navigator::framedPageHost());
         }},
        {QString::fromLatin1(Routes::kObjectViewRoute), objectViewScreen},
        {QString::fromLatin1(ObjectViewScreen::kCreateBucketRoute), objectCreateScreen},
        {QString::fromLatin1(ObjectViewScreen::kEditRoute), objectEditScreen},
        {QString::fromLatin1(ObjectTileEditScreen::kRouteName), objectTileEditScreen},
        {QString::fromLatin1(ObjectViewScreen::kTileRoute), tileDetailScreen},
        {QString::fromLatin1(Routes::kAppConnectsRoute),
         [](const RouteSettings &s) -> QWidget * {
             return new SelectAppConnects(argument(s, "RegistrationID"), Navigator::pageHost());
         }},
        {QString::fromLatin1(Routes::kVideoPlayerRoute),
         [](const RouteSettings &s) -> QWidget * {
             // The player fetches the video itself; its address carries the
             // token and stays inside the app.
             return Viewers::videoPlayer(argument(s, "Name"), FileAPI::instance().getVideoUrl(argument(s, "FileID")));
         }},
        {QString::fromLatin1(ManageAccessListScreen::kRouteName),
         [](const RouteSettings &s) -> QWidget * {
             // Passed as an optional so that the screen can tell a missing title from an empty
             // one.
             const QVariant title = s.arguments.toMap().value(QStringLiteral("Title"));
             return new ManageAccessListScreen(
                 argument(s, "ObjectID"), argument(s, "ObjectTypeID"), argument(s, "ObjectOwnerID"),
                 title.isValid() ? std::optional<QString>(title.toString()) : std::nullopt,
                 Navigator::framedPageHost());
         }},
        {QString::fromLatin1(ListenSharingIntent::kRouteName),
         [](const RouteSettings &s) -> QWidget * {
             // {"SharedText"} or {"SharedFiles"}: what another application shared.
             const QVariantMap args = s.arguments.toMap();
             // Both keys are read whichever one was sent; the absent one arrives as an empty
             // string or an empty list.
             return new ReceiveShareIntentScreen(
                 args.value(QString::fromLatin1(ListenSharingIntent::kSharedTextKey)).toString(),
                 args.value(QString::fromLatin1(ListenSharingIntent::kSharedFilesKey)).toStringList(),
                 Navigator::framedPageHost());
         }},
        {QString::fromLatin1(FilePreviewScreen::kRouteName),
         [](const RouteSettings &s) -> QWidget * {
             // A FilePreviewArgs: the tapped file's name, the files to page through, the tapped one's place.
             const FilePreviewArgs args = s.arguments.value<FilePreviewArgs>();
             // Arguments of another type give a default-constructed FilePreviewArgs here, not an
             // error.
             return new FilePreviewScreen(args.title, args.files, args.startIndex);
         }},
        {QString::fromLatin1(ProfileChangePinScreen::kRouteName),
         [](const RouteSettings &) -> QWidget * { return new ProfileChangePinScreen; }},
        {QString::fromLatin1(AppointmentDetail::kRouteName),
         [](const RouteSettings &s) -> QWidget * {
             // The appointment shown, as an EventModel.
             return new AppointmentDetail(s.arguments.value<EventModel>());
         }},
    };
    return t;
}

} // namespace

QWidget *AppRoutes::onGenerateRoute(const RouteSettings &settings)
{
    // Names must match exactly, including case: "/home" is found, "/Home" and "/home/" are not.
    // The builder runs at once, inside this call, which is when it asks for its host.
    for (const auto &[name, build] : table())
        if (name == settings.name) return build(settings);
    return nullptr;
}

} // namespace kx
