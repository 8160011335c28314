#pragma once
// The page of an object in the tile view type: its tile board as a header
// (read-only) with the object's avatar, name and tag line over its lower
// part, the content conversation, and the root object list (rows no tile
// holds; the owner drags them into order). A tap on a tile carries out the
// tile's action. It edits nothing itself: everything goes through the
// object's state holder.
#include "models/object_view_option.h"

#include "platform/icon_font.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QBoxLayout;
class QLabel;
class QToolButton;
class QScrollArea;

namespace kx {

class ListViewObject;
class NamedObjectRows;
class ObjectAvatar;
class ObjectModel;
class ObjectViewBloc;
class Tile;
class TileView;
class TileViewWidget;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

namespace TileBodyPlan {

inline constexpr double kToolbarHeight = 56;
inline constexpr double kHeaderExtra = 31.25;
inline constexpr double kDescriptionExtra = 20;
inline constexpr double kInfoOverlap = 48;

// The cell side: the window's width over the board's columns.
double cellSide(int windowWidth, const TileView &board);
// S x rows + 31.25 + 56, and 20 more with a tag line.
double headerHeight(int windowWidth, const TileView &board, bool hasDescription);
// Where the avatar, name and tag line start: S x rows - 48.
double infoTop(int windowWidth, const TileView &board);
// How far the header has collapsed at `scrolled` pixels: 0 expanded, 1 when
// only the toolbar is left (it stays pinned at the top from then on).
double collapseOf(double scrolled, double headerHeight);

enum class TileTap { Nothing, OpenUrl, OpenChannel, OpenTile, ResponseAction };
struct TileTapDecision {
    TileTap action = TileTap::Nothing;
    QString url;
    ObjectModelPtr channel;
    std::optional<ObjectViewOption> options;
};
// What a tap on `tile` does: its banner's action, first case that applies.
// A tile without a readable banner map does nothing.
TileTapDecision decideTileTap(const Tile &tile);

// The person buttons of a user object that is not me: phone, chat, and add
// contact when it is not a contact yet.
struct PersonButtons {
    bool call = false;
    bool chat = false;
    bool addContact = false;
};
PersonButtons personButtons(const ObjectModel &object, const QString &myId, bool isContact);

// The owner's small avatar in the toolbar: someone else's object, not its
// own owner, once the holder knows the owner.
bool showsOwner(const ObjectModel &object, const QString &myId, bool ownerKnown);

// A root row carries its owner's avatar unless it was made inside this object.
bool rowShowsOwner(const ObjectModel &row, const QString &objectId);

} // namespace TileBodyPlan

// Under a board's header: the object's conversation, when it has one (returned),
// then the separator band.
QWidget *addBoardConversation(const ObjectModelPtr &object, QWidget *content, QBoxLayout *layout);
// A flat icon button of a board's header (the tile board and the profile).
QToolButton *boardIconButton(const char *name, const IconData &icon, QWidget *parent);
class ObjectViewBloc;
// Carries out a tap on the board's tile `id` (the tile board and the
// profile); true when the tap opens the tile's own page, which the caller
// shows.
bool runBoardTileTap(QWidget *context, const TileView *board, qint64 id, ObjectViewBloc *bloc, const QString &objectID);

class ObjectTileView : public QWidget {
    Q_OBJECT
public:
    ObjectTileView(ObjectModelPtr object, ObjectViewBloc *bloc, QWidget *parent = nullptr);
    ~ObjectTileView() override;

    // Reads the holder again: board, rows, name.
    void refresh(ObjectModelPtr object);
    // Runs the tap rule on the board's tile `id`.
    void tileTapped(qint64 id);

    TileViewWidget *board() const { return m_board; }
    QWidget *header() const { return m_header; }
    // The toolbar pinned over the header (back, owner, menu).
    QWidget *headerBar() const { return m_bar; }
    // The owner's avatar in the toolbar; null until it was first shown.
    ObjectAvatar *ownerAvatar() const { return m_ownerAvatar; }
    ObjectAvatar *avatar() const { return m_avatar; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // 0 while the header shows whole, 1 once only its toolbar is left.
    double collapse() const { return m_collapse; }
    ListViewObject *rootList() const { return m_list; }
    NamedObjectRows *rootRows() const { return m_rows; }

Q_SIGNALS:
    // The tile screen is asked for this tile (until it exists, as a named route).
    void openTileRequested(qint64 tileId);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutHeader();
    void updateCollapse();
    // The owner's avatar and the person buttons, from the holder's latest state.
    void refreshPeople();

    ObjectModelPtr m_object;
    QPointer<ObjectViewBloc> m_bloc;
    std::shared_ptr<TileView> m_tiles;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_bar = nullptr;
    double m_collapse = 0;
    TileViewWidget *m_board = nullptr;
    QWidget *m_info = nullptr;
    ObjectAvatar *m_avatar = nullptr;
    ObjectAvatar *m_ownerAvatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_description = nullptr;
    QWidget *m_persons = nullptr;
    QToolButton *m_call = nullptr;
    QToolButton *m_chat = nullptr;
    QToolButton *m_addContact = nullptr;
    QWidget *m_conversation = nullptr;
    ListViewObject *m_list = nullptr;
    NamedObjectRows *m_rows = nullptr;
};

} // namespace kx
