#pragma once
// The body of an object in the profile view type: its tile board as a
// header with the person block laid over its lower part (feeds link and id,
// avatar, call, chat and add-contact buttons for someone else's profile,
// name, description and web address), the content conversation, and the
// objects placed on the profile (the owner drags them into order). It owns
// nothing: everything is read from and done through the object's holder.
#include "config/action_type.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <memory>

class QLabel;
class QScrollArea;
class QToolButton;

namespace kx {

class AccountFunctions;
class DebounceTimer;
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

// A row's avatar carries its owner's small one, except for the profile's
// own items: those made under it (parent) or by it (owner).
bool rowShowsOwner(const ObjectModel &row, const QString &profileId);

// How much of the floating header shows once the page moved by `delta`
// (positive: down) and the header's own scroll area stands at `scrolled`:
// it leaves as the page goes down and comes back as soon as it goes up,
// never less than its natural place at the top.
double floatingShown(double shown, double height, double scrolled, double delta);

// Pulling past the top stretches the pinned header: at most half the board.
inline constexpr double kWheelPullFactor = 0.25; // of a wheel's angle delta
// The stretched header springs back this long after the last wheel notch past the top.
inline constexpr int kRelaxMs = 250;
double stretchedPull(double pull, double added, double boardHeight);
// The board zoomed over the stretched header: centred, as wide as it is tall.
QRectF stretchedBoard(double width, double boardHeight, double pull);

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
    // How far the header is stretched by a pull past the top (pinned only).
    double pull() const { return m_pull; }
    // Lets go of the pull at once (as the pause after the last wheel notch does).
    void relaxPull();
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
    void fitList();
    void pullPastTop(int angleDelta);
    void rebuildPersons();
    bool sideMenuShown() const;

    ObjectModelPtr m_object;
    QPointer<ObjectViewBloc> m_bloc;
    std::shared_ptr<TileView> m_tiles;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_headerSpace = nullptr; // holds the header's place in the page
    QWidget *m_bar = nullptr;
    QToolButton *m_back = nullptr;
    QWidget *m_menu = nullptr;
    bool m_pinned = false;
    double m_shown = 0; // of the floating header
    int m_lastOuter = 0;
    int m_lastInner = 0;
    double m_pull = 0;
    DebounceTimer *m_relax = nullptr;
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
