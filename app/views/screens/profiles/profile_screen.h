#pragma once
// The signed-in user's own profile: the user's profile object in the profile
// view type, drawn by the profile body, with the profile's own side-menu
// entries (by the account's switches, and "Create bucket"). It owns the
// object's holder and takes pastes into the profile.
#include "config/action_type.h"
#include "views/framed_screen.h"

#include <QCoroTask>
#include <QPointer>
#include <memory>

namespace kx {

class DebounceTimer;
class ObjectModel;
class ObjectPasteTarget;
class ObjectProfileView;
class ObjectViewBloc;
class RefreshLoading;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

class ProfileScreen : public FramedScreen {
    Q_OBJECT
public:
    static constexpr const char *kCreateBucketRoute = "/object_create";
    static constexpr const char *kEditRoute = "/object_edit";
    static constexpr const char *kTileRoute = "/object_tile";

    explicit ProfileScreen(QWidget *parent = nullptr);
    ~ProfileScreen() override;

    ObjectViewBloc *bloc() const { return m_bloc.get(); }
    // The view's object once loaded, else the signed-in user.
    ObjectModelPtr object() const { return m_object; }
    ObjectProfileView *body() const { return m_body; }
    ObjectPasteTarget *pasteTarget() const;

    void navigationItemTapped(const QString &route) override;
    void routeShown(const RoutePtr &route) override;
    void routeClosed(const RoutePtr &route, bool last) override;
    QCoro::Task<> handleActionPressed(ActionType type);

Q_SIGNALS:
    // The first load ended.
    void started();

private:
    QCoro::Task<> start();
    void rebuild();
    void reloadSoon();
    void close();
    // The actions that open a page; false for the others.
    bool pushForAction(ActionType type);

    std::unique_ptr<ObjectViewBloc> m_bloc;
    DebounceTimer *m_refreshTimer = nullptr;
    RefreshLoading *m_refresh = nullptr;
    QWidget *m_host = nullptr;
    ObjectProfileView *m_body = nullptr;
    ObjectModelPtr m_object;
    QPointer<ObjectPasteTarget> m_paste;
    QString m_routeName;
    bool m_closed = false;
};

} // namespace kx
