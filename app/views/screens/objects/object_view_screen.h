#pragma once
// Any object in one of its view types: the object's state holder, a server
// watch while the screen is open, the frame's title and side-menu entries
// (the object's actions), and one body per view type: list, map, calendar,
// tile board, profile, detail, or the content conversation with its status
// bar.
#include "config/action_type.h"
#include "views/framed_screen.h"

#include <QCoroTask>
#include <QPointer>
#include <memory>
#include <optional>

class QLabel;

namespace kx {

class DebounceTimer;
class NamedObjectRows;
class ObjectPasteTarget;
class ObjectModel;
class ObjectViewBloc;
class ObjectViewInfo;
class RefreshLoading;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

namespace ObjectViewPlan {

enum class Body { List, Map, Calendar, Tile, Profile, Detail, Default };

// The asked type, else the object's own, else the default one (empty text too).
QString viewTypeOf(const std::optional<QString> &asked, const ObjectModel &object);
Body bodyOf(const QString &viewTypeID);
// The default, detail and list pages carry the screen's bar; the others their own header or none.
bool hasAppBar(Body body);

struct Title {
    QString text;
    ObjectModelPtr avatar; // none: no avatar
    bool ownerOverlay = false;
};
Title titleOf(Body body, const ObjectModel &object, const ObjectViewInfo *view);

// Every action the object offers, in declaration order.
QList<ActionType> actionTypes(const ObjectModel &object);
// "Create bucket" is offered on the signed-in user's own tile-view objects.
bool offersCreateBucket(const ObjectModel &object, const QString &myId);
// The object type of a bucket added here.
QString newBucketType(const ObjectModel &object, const QString &myId);

// What follows an accepted deletion before the screen pops.
struct DeleteFollowUp {
    QString listName; // a stored list the object leaves; empty: none
    SCREEN screen = SCREEN::UN_KNOWN;
    bool reloadParent = false; // announce KeyReloadObjectView with the parent
};
DeleteFollowUp deleteFollowUp(const ObjectModel &object);

} // namespace ObjectViewPlan

class ObjectViewScreen : public FramedScreen {
    Q_OBJECT
public:
    static constexpr const char *kCreateBucketRoute = "/object_create";
    static constexpr const char *kEditRoute = "/object_edit";
    static constexpr const char *kTileRoute = "/object_tile";

    ObjectViewScreen(ObjectModelPtr object, std::optional<QString> viewTypeID, QWidget *parent = nullptr);
    ~ObjectViewScreen() override;

    ObjectViewBloc *bloc() const { return m_bloc.get(); }
    // The object shown: the view's once it is loaded, else the one opened.
    ObjectModelPtr object() const { return m_object; }
    ObjectViewPlan::Body body() const { return m_body; }
    QWidget *bodyWidget() const { return m_bodyWidget; }
    // The id the server watches for this screen; empty until the first load ends.
    const QString &watchedID() const { return m_watchedID; }

    void navigationItemTapped(const QString &route) override;
    // Leaving the stack ends the server watch and the holder's listening.
    void routeClosed(const RoutePtr &route, bool last) override;
    void routeShown(const RoutePtr &route) override;
    // What takes pastes into the object; none before the first load.
    ObjectPasteTarget *pasteTarget() const;
    // Runs one of the object's actions as its side-menu entry does.
    QCoro::Task<> handleActionPressed(ActionType type);
    // The add-person button: picked contacts join the user group.
    QCoro::Task<> addMembers();

Q_SIGNALS:
    // The first load ended and the watch was taken.
    void started();

private:
    QCoro::Task<> start();
    void close();
    void rebuild();
    QWidget *makeBody(ObjectViewPlan::Body body);
    void openTile(qint64 tileId);
    QList<QWidget *> barActions();
    NavigationItems navigationItems() const;
    void reloadSoon();
    // Pastes into the object while the screen is open.
    void takePastes();

    ObjectModelPtr m_opened;
    ObjectModelPtr m_object;
    std::optional<QString> m_askedType;
    std::unique_ptr<ObjectViewBloc> m_bloc;
    DebounceTimer *m_debounce = nullptr;
    RefreshLoading *m_refresh = nullptr;
    QWidget *m_bodyHost = nullptr;
    QPointer<QWidget> m_bodyWidget;
    ObjectViewPlan::Body m_body = ObjectViewPlan::Body::Default;
    bool m_built = false;
    ObjectModelPtr m_bodyObject;
    QPointer<NamedObjectRows> m_listRows;
    QString m_watchedID;
    bool m_closed = false;
    QPointer<ObjectPasteTarget> m_paste;
};

} // namespace kx
