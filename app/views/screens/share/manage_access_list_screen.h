#pragma once
// The people who have access to one object or asked for it, with their
// roles: the object's access QR code, a filter, and the list, where the
// manager grants access, changes roles, removes, blocks, rejects and
// revokes. Every change goes to the server, after which the list is
// loaded again.
#include "blocs/object/share_destination_data.h"
#include "config/action_type.h"
#include "models/object_access_entity.h"
#include "platform/overlay.h"
#include "views/framed_screen.h"

#include <QCoroTask>
#include <QList>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QToolButton;

namespace kx {

class FilterField;
class ListViewObject;
class ObjectListModel;
class ObjectSwipeActionBloc;
class RefreshLoading;

// The role part of one access row: the role, and unless read-only the
// pencil (or a right click) opening the role menu. It loads the accessor
// into the cache, which the row then shows.
class ObjectAccessItemView : public QWidget {
    Q_OBJECT
public:
    ObjectAccessItemView(ObjectAccessEntity entity, bool readOnly, QWidget *parent = nullptr);

    const ObjectAccessEntity &accessEntity() const { return m_entity; }
    void setAccessEntity(const ObjectAccessEntity &entity);
    bool isReadOnly() const { return m_readOnly; }
    ObjectModelPtr accessor() const { return m_accessor; }
    // The role menu as a sheet; acts on the choice.
    QCoro::Task<> openRoleMenu();

Q_SIGNALS:
    void allowOrDeny(const QString &objectId, const QString &accessorId, bool allow);
    void changeRole(const QString &objectId, const QString &accessorId, const QString &role);
    void block(const QString &objectId, const QString &accessorId);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QCoro::Task<> loadAccessor();

    ObjectAccessEntity m_entity;
    bool m_readOnly;
    ObjectModelPtr m_accessor;
    QLabel *m_role;
    QToolButton *m_pencil = nullptr;
};

class ManageAccessListScreen : public FramedScreen {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "manage_access";

    ManageAccessListScreen(QString objectId, QString objectTypeId, QString ownerId,
                           std::optional<QString> title = std::nullopt, QWidget *parent = nullptr);
    ~ManageAccessListScreen() override;

    // Arguments of the route: {"ObjectID", "ObjectTypeID", "ObjectOwnerID", "Title"}.
    static QVariantMap arguments(const QString &objectId, const QString &objectTypeId, const QString &ownerId,
                                 const std::optional<QString> &title = std::nullopt);

    const QList<ObjectAccessEntity> &shownEntries() const { return m_shown; }
    bool isLoading() const { return m_loading; }
    bool isReadOnly() const;
    ListViewObject *list() const { return m_list; }
    RefreshLoading *refresher() const { return m_refresh; }
    FilterField *filterField() const { return m_filter; }
    QToolButton *addButton() const { return m_add; }
    // The role part shown for `accessorId`, if its row is in view.
    ObjectAccessItemView *itemView(const QString &accessorId) const;

    QCoro::Task<> serverLoad();
    QCoro::Task<> grantAccess(); // the add button

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showEntries(QList<ObjectAccessEntity> entries);
    void runFilter();
    void setLoading(bool on);
    QCoro::Task<> reply(QString objectId, QString accessorId, QString reply, std::optional<QString> role);
    QCoro::Task<> deleteEntry(ObjectModelPtr row);
    QCoro::Task<> otherAction(ActionType action, QList<ObjectModelPtr> objects, ObjectModelPtr object);
    QWidget *rolePart(const ObjectModelPtr &row);
    void refused(const QString &serverText);

    QString m_objectId;
    QString m_objectTypeId;
    QString m_ownerId;
    QList<ObjectAccessEntity> m_all;
    QList<ObjectAccessEntity> m_shown;
    QString m_text;
    QStringList m_tags;
    bool m_loading = false;
    int m_busy = 0;
    std::unique_ptr<Overlay::LoadingHandle> m_cover;
    std::unique_ptr<ObjectSwipeActionBloc> m_actions;
    QTimer *m_debounce;
    FilterField *m_filter;
    ObjectListModel *m_model;
    ListViewObject *m_list;
    RefreshLoading *m_refresh;
    QToolButton *m_add;
};

} // namespace kx
