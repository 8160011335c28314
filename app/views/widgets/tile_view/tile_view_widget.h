#pragma once
// A tile board on screen: one cell per tile and one per empty grid cell,
// square cells filling the width. In edit mode a tap selects a tile, the
// selected tile can be dragged to a new place and grown or shrunk one cell at
// a time by the handles on its edges, rows can be added and removed, and the
// edit bar asks for a tile to be deleted or edited. The board is the host's
// record, changed in place; every change is reported at once through
// changed(). Nothing here talks to the server.
#include "models/file_pick_info.h"
#include "views/widgets/avatar/icon_data_kavo.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QToolButton;
class QHBoxLayout;
class QLabel;

namespace kx {

class Tile;
class TileView;
class TileBoardArea;
class ObjectModel;

// The cells of one drawing of a board.
class TileViewNotifier : public QObject {
    Q_OBJECT
public:
    explicit TileViewNotifier(std::shared_ptr<TileView> board, QObject *parent = nullptr);
    ~TileViewNotifier() override;

    const std::shared_ptr<TileView> &board() const { return m_board; }
    // Every tile in board order, then a placeholder (id 0, 1 x 1) for each
    // uncovered grid cell, row by row.
    const std::vector<Tile> &cells() const { return m_cells; }
    bool changed() const { return m_changed; }

    const std::shared_ptr<TileView> &move(qint64 id, int left, int top);
    const std::shared_ptr<TileView> &scale(qint64 id, int top, int left, int width, int height);
    void reset();
    void rebuild();

Q_SIGNALS:
    void cellsChanged();

private:
    std::shared_ptr<TileView> m_board;
    std::vector<Tile> m_cells;
    bool m_changed = false;
};

// The drag state of one board drawing.
struct TileViewState {
    std::optional<QPointF> position; // board pixels
    bool dragging = false;
    std::optional<qint64> draggedTile;
    void reset()
    {
        dragging = false;
        draggedTile.reset();
    }
};

class TileViewWidget : public QWidget {
    Q_OBJECT
public:
    // The resize handles, by the side they sit on.
    enum class Handle { None, Top, Bottom, Left, Right };

    explicit TileViewWidget(QWidget *parent = nullptr);
    ~TileViewWidget() override;

    // The host's board; the selection stays when it still names a tile.
    void setTileView(std::shared_ptr<TileView> board);
    const std::shared_ptr<TileView> &tileView() const { return m_board; }
    // The object whose pictures the tiles show when the board has no view id.
    void setObjectId(const QString &objectId);
    void setEditing(bool editing);
    bool isEditing() const { return m_editing; }
    // In edit mode: the avatar, name and tag line shown over the board's foot.
    void setObject(std::shared_ptr<ObjectModel> object);

    std::optional<qint64> selectedTileId() const { return m_selected; }
    double cellSide() const;
    // The board area's rectangle of a cell, in this widget's coordinates.
    QRect cellRect(int row, int column, int width = 1, int height = 1) const;
    QWidget *boardArea() const;

    // The sides whose handle shows on tile `id`: those with an expand or a
    // reduce permission.
    QList<Handle> handlesOf(qint64 id) const;

    // Input of the cells.
    void cellTapped(const Tile &cell);
    // The name dialog's answer: set on the object in place and reported,
    // unless the name is blank or nothing changed.
    void applyNameTagLine(const QString &name, const QString &tagLine);

    static constexpr int kMaxNameLength = 25;
    static constexpr int kMaxTagLineLength = 500;
    void applyMove(qint64 id, int row, int column);
    void applyScale(qint64 id, Handle handle, bool expand);

Q_SIGNALS:
    // View mode: a tile was tapped. Edit mode: an empty cell was tapped
    // (id 0 at that cell).
    void tileTapped(qint64 id, int top, int left);
    void changed();
    void editTile(qint64 id);
    void editTitle(qint64 id);
    void deleteTile(qint64 id);
    void nameTagLineChanged(const QString &name, const QString &tagLine);
    // A new avatar picked above the board: a file or an icon.
    void avatarChanged(const std::optional<kx::FilePickInfo> &file, const std::optional<kx::IconDataKavo> &icon);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void updateBar();
    void paintBarIcons();
    void askDelete();
    void editName();
    void buildHeader();
    void showNames();
    void placeHeader();
    void addRow();
    void removeRow();

    std::shared_ptr<TileView> m_board;
    std::shared_ptr<ObjectModel> m_object;
    QString m_objectId;
    bool m_editing = false;
    std::optional<qint64> m_selected;
    TileBoardArea *m_area = nullptr;
    QWidget *m_headerRoom = nullptr;
    QWidget *m_avatar = nullptr;
    QWidget *m_nameGroup = nullptr;
    QLabel *m_name = nullptr;
    QWidget *m_tagLine = nullptr;
    QWidget *m_bar = nullptr;
    QToolButton *m_deleteButton = nullptr;
    QToolButton *m_editButton = nullptr;
    QToolButton *m_titleButton = nullptr;
};

} // namespace kx
