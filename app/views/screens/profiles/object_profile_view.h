#pragma once
// The body of an object in the profile view type: its tile board as a
// header with the person block laid over its lower part (feeds link and id,
// avatar, call, chat and add-contact buttons for someone else's profile,
// name, description and web address), the content conversation, and the
// objects placed on the profile (the owner drags them into order). It owns
// nothing: everything is read from and done through the object's holder.
#include "config/action_type.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QScrollArea;
class QToolButton;

namespace kx {

class AccountFunctions;
class ListViewObject;
class NamedObjectRows;
class ObjectAvatar;
class ObjectModel;
class ObjectViewBloc;
class ObjectViewInfo;
class TileView;
class TileViewWidget;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

namespace ProfilePlan {

inline constexpr double kToolbarHeight = 56;
inline constexpr double kHeaderExtra = 31.25;
inline constexpr double kLineExtra = 20;
inline constexpr double kInfoOverlap = 48;

// The holder's board, or an empty one of 4 columns and 2 rows named after the object.
TileView boardOf(const TileView *held, const ObjectModel &object);
double boardHeight(double width, const TileView &board);
// h + 31.25 + 56, 20 more for a description, 20 more for a web address, and 20.
double headerHeight(double width, const TileView &board, bool hasDescription, bool hasDomain);
// Where the person block starts: h - 48.
double infoTop(double width, const TileView &board);

struct MenuEntry {
    ActionType action = ActionType::Add;
    int badge = 0;
    bool createBucket = false;
};
// The profile's own side-menu entries by the account's switches; "Create bucket" always, last.
QList<MenuEntry> menuEntries(const AccountFunctions &functions, const ObjectModel &object);

// Call, chat and add contact go to the view's owner; none without a view or
// an owner, or on my own profile.
struct OwnerButtons {
    ObjectModelPtr owner;
    bool addContact = false;
};
OwnerButtons ownerButtons(const ObjectViewInfo *view, const QString &myId, bool ownerIsContact);

} // namespace ProfilePlan

class ObjectProfileView : public QWidget {
    Q_OBJECT
public:
    ObjectProfileView(ObjectModelPtr object, ObjectViewBloc *bloc, QWidget *parent = nullptr);
    ~ObjectProfileView() override;

    // Reads the holder again: board, person block, rows.
    void refresh(ObjectModelPtr object);
    // Runs the tap rule on the board's tile `id`.
    void tileTapped(qint64 id);
    // The web address under the name, through the launcher's gate.
    void openDomain();

    const ObjectModelPtr &object() const { return m_object; }
    QWidget *header() const { return m_header; }
    // The bar over the header: back button, and the menu button while pinned.
    QWidget *headerBar() const { return m_bar; }
    // The bar stays at the top while the board scrolls under it (windows without a side menu).
    bool pinned() const { return m_pinned; }
    TileViewWidget *board() const { return m_board; }
    QWidget *personBlock() const { return m_info; }
    QScrollArea *scrollArea() const { return m_scroll; }
    ListViewObject *list() const { return m_list; }
    NamedObjectRows *rows() const { return m_rows; }

Q_SIGNALS:
    // The tile page is asked for this tile.
    void openTileRequested(qint64 tileId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutHeader();
    void placeBar();
    void rebuildPersons();
    bool sideMenuShown() const;

    ObjectModelPtr m_object;
    QPointer<ObjectViewBloc> m_bloc;
    std::shared_ptr<TileView> m_tiles;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_bar = nullptr;
    QToolButton *m_back = nullptr;
    QWidget *m_menu = nullptr;
    bool m_pinned = false;
    TileViewWidget *m_board = nullptr;
    QWidget *m_info = nullptr;
    QLabel *m_id = nullptr;
    ObjectAvatar *m_avatar = nullptr;
    QWidget *m_persons = nullptr;
    QLabel *m_name = nullptr;
    QWidget *m_description = nullptr;
    QToolButton *m_domain = nullptr;
    QWidget *m_conversation = nullptr;
    ListViewObject *m_list = nullptr;
    NamedObjectRows *m_rows = nullptr;
    QMetaObject::Connection m_frameLayout;
};

} // namespace kx
