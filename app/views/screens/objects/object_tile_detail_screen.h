#pragma once
// One tile of a board on its own page: the tile drawn large as a header that
// scrolls away with the page, and below it the objects the tile holds (the
// owner drags them into order). The owner's side menu edits the tile's
// banner and title and adds a bucket to the tile; objects copied elsewhere
// can be pasted into it. Everything goes through the board's state holder,
// which the page shares with the page that opened it.
#include "config/action_type.h"
#include "views/framed_screen.h"

#include <QCoroTask>
#include <QPointer>
#include <memory>
#include <optional>

class QLabel;

namespace kx {

class ListViewObject;
class NamedObjectRows;
class ObjectModel;
class ObjectPasteTarget;
class ObjectViewBloc;
class RefreshLoading;
class Tile;
class TileView;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

namespace TileDetailPlan {

inline constexpr double kToolbarHeight = 56;
// Web pages and web thumbnails sit below the toolbar: 56 x 1.4.
inline constexpr double kWebTileOffset = 78.4;

// A quarter of the window's height for a colour banner, else a third.
double headerHeight(int windowHeight, const Tile &tile);
// How far the tile's picture is pushed down inside the header.
double pictureOffset(const Tile &tile);

// The board's object is mine or my own profile: the owner's entries, dragging and dropping.
bool isMine(const ObjectModel &object, const QString &myId);

enum class Entry { EditTile, EditTitle, CreateBucket };
struct EntryRow {
    Entry entry;
    QString label;
    QString route; // the side-menu entry's own route
};
// None before the object is loaded, for someone else's board, or for a tile no longer on the board.
QList<EntryRow> entries(const ObjectModel *object, const QString &myId, bool tileOnBoard);
// A profile's tiles take profile-item buckets, every other board plain buckets.
QString newBucketType(const ObjectModel &object);
// A row carries its owner's avatar unless the board's object is its parent or its owner.
bool rowShowsOwner(const ObjectModel &row, const QString &boardObjectId);

} // namespace TileDetailPlan

class ObjectTileDetailScreen : public FramedScreen {
    Q_OBJECT
public:
    static constexpr const char *kTileEditRoute = "/object_tile_edit";
    static constexpr const char *kCreateBucketRoute = "/object_create";

    // `bloc` is the opener's holder; without one the page loads the board itself.
    ObjectTileDetailScreen(QString objectID, qint64 tileId, ObjectViewBloc *bloc, QWidget *parent = nullptr);
    ~ObjectTileDetailScreen() override;

    ObjectViewBloc *bloc() const;
    qint64 tileId() const { return m_tileId; }
    // The tile's record on the board as last read; none once it has left the board.
    const Tile *currentTile() const;
    QWidget *header() const { return m_header; }
    QLabel *goneLabel() const { return m_gone; }
    ListViewObject *list() const { return m_list; }
    NamedObjectRows *rows() const { return m_rows; }
    ObjectPasteTarget *pasteTarget() const;

    void navigationItemTapped(const QString &route) override;
    void routeShown(const RoutePtr &route) override;
    void routeClosed(const RoutePtr &route, bool last) override;

    // The title editor over the window; its done button saves the title.
    QCoro::Task<> editTitle();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void layoutHeader();
    ObjectModelPtr boardObject() const;

    QString m_objectID;
    qint64 m_tileId;
    QPointer<ObjectViewBloc> m_bloc;
    std::unique_ptr<ObjectViewBloc> m_ownBloc;
    std::unique_ptr<Tile> m_openedTile; // the record the page was opened with: it sets the header's height
    std::unique_ptr<Tile> m_tile;       // the board's current record
    std::shared_ptr<TileView> m_board;
    RefreshLoading *m_refresh = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_picture = nullptr;
    QWidget *m_bar = nullptr;
    QLabel *m_gone = nullptr;
    ListViewObject *m_list = nullptr;
    NamedObjectRows *m_rows = nullptr;
    QPointer<ObjectPasteTarget> m_paste;
    bool m_closed = false;
};

} // namespace kx
