/*
 * Shows a board of tiles on a grid of square cells and lets the user select, move, resize and
 * delete tiles, add or remove rows, and rename the object shown with the board. A TileCell turns
 * pointer input into a tap, a one-cell resize or a drag and hands the result to TileViewWidget,
 * which asks the shared TileView what is allowed. Moves and resizes go through TileViewNotifier,
 * whose cellsChanged makes TileBoardArea replace its cell widgets. A cell can therefore be retired
 * by the event it is still handling, so the drag state lives in the area and old cells are deleted
 * later.
 */
#include "views/widgets/tile_view/tile_view_widget.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "models/tile_board/tile_view.h"
#include "platform/icon_font.h"
#include "platform/logger.h"
#include "spawn.h"
#include "models/file_pick_info.h"
#include "views/widgets/avatar/avatar_picker.h"
#include "views/widgets/others/hash_taggable_text.h"
#include "views/widgets/tile_view/object_tile.h"

#include <QApplication>
#include <QFormLayout>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

// ---- TileViewNotifier ----

TileViewNotifier::TileViewNotifier(std::shared_ptr<TileView> board, QObject *parent)
    : QObject(parent)
    , m_board(std::move(board))
{
    // Runs before anyone can be connected to cellsChanged, so whoever creates a notifier has to
    // build from cells() itself the first time, as setBoard does.
    rebuild();
}

TileViewNotifier::~TileViewNotifier() = default;

void TileViewNotifier::rebuild()
{
    m_cells.clear();
    if (!m_board) return;
    const TileView &b = *m_board;
    for (const Tile &t : b.getTiles()) m_cells.push_back(t);
    for (int row = 0; row < b.height; ++row)
        for (int column = 0; column < b.width; ++column)
            if (b.isEmpty(row, column, 1, 1)) m_cells.emplace_back(row, column, 1, 1);
}

// Takes left before top, while moveTileTo takes top first, so callers have to keep the order in
// mind. A board must be set. The cells are recomputed and announced even if the board left the
// tile where it was.
const std::shared_ptr<TileView> &TileViewNotifier::move(qint64 id, int left, int top)
{
    m_changed = true;
    m_board->moveTileTo(id, top, left);
    rebuild();
    Q_EMIT cellsChanged();
    return m_board;
}

const std::shared_ptr<TileView> &TileViewNotifier::scale(qint64 id, int top, int left, int width, int height)
{
    // Stays set until reset() runs, which is what lets reset() tell a touched board from an
    // untouched one.
    m_changed = true;
    m_board->resizeTileTo(id, top, left, width, height);
    rebuild();
    Q_EMIT cellsChanged();
    return m_board;
}

// Brings the cells back in line with the board as it is now; it does not undo a move or resize.
// Without a move or scale since the last reset it does nothing, so a drag dropped nowhere normally
// costs no rebuild.
void TileViewNotifier::reset()
{
    if (!m_changed) return;
    rebuild();
    m_changed = false;
    Q_EMIT cellsChanged();
}

namespace {

const QColor kSelectedBorder = QColor::fromRgba(0xFFF0343E);
const QColor kHandleColour = QColor::fromRgba(0xFFF44336);
constexpr int kHandleDiameter = 16;
constexpr int kSelectedBorderWidth = 3;
constexpr int kHeaderRoom = 120;        // below the board, for the avatar block
// The block is 50 pixels taller than the room below the board (170 against 120), so its top 50
// pixels lie over the board's foot.
constexpr int kHeaderBlockHeight = 170; // the avatar block, ending at the room's foot
constexpr int kBarTopSpace = 20;        // above the edit bar when no avatar block is shown

// The box behind an empty cell and a selected tile: white on the light page,
// the dialog grey on the dark one. Read at paint time, so a theme change shows.
QColor cellBoxColour()
{
    const ThemeData &theme = AppTheme::current();
    return theme.dark ? theme.dialogBackground : QColor(Qt::white);
}

// The filled half disc of a handle, flat side on the edge, curved side
// pointing into the tile.
void paintHandle(QPainter &p, const QRect &r, TileViewWidget::Handle side)
{
    const double d = kHandleDiameter;
    QPointF c;
    int start = 0; // degrees, counter-clockwise from 3 o'clock
    switch (side) {
    // QRect::right() and bottom() name the last pixel inside, so the far edges need the + 1: in a
    // tile 100 wide starting at 0, right() is 99 and the disc is centred on 100. The disc's other
    // half falls outside the widget and is clipped anyway.
    case TileViewWidget::Handle::Left: c = {double(r.left()), r.center().y() + 0.5}, start = -90; break;
    case TileViewWidget::Handle::Right: c = {double(r.right() + 1), r.center().y() + 0.5}, start = 90; break;
    case TileViewWidget::Handle::Top: c = {r.center().x() + 0.5, double(r.top())}, start = 180; break;
    case TileViewWidget::Handle::Bottom: c = {r.center().x() + 0.5, double(r.bottom() + 1)}, start = 0; break;
    case TileViewWidget::Handle::None: return;
    }
    QPainterPath path;
    const QRectF box(c.x() - d / 2, c.y() - d / 2, d, d);
    path.moveTo(c);
    // The arc runs counter-clockwise through half a turn. For Left it goes from -90 (down) past 0
    // (right) to 90 (up), which leaves the half that bulges into the tile; the other sides are the
    // same turn started elsewhere.
    path.arcTo(box, start, 180);
    path.closeSubpath();
    p.fillPath(path, kHandleColour);
}

} // namespace

// ---- one cell ----

class TileCell : public QWidget {
public:
    // The tile is copied, so the cell keeps the position and id it was built with even after the
    // board changes. The content is null for a placeholder, otherwise the cell becomes its parent.
    TileCell(TileBoardArea *area, TileViewWidget *editor, const Tile &tile, bool selected, QWidget *content);
    // The ghost is a child of the top-level window, not of the cell, so it would stay on screen if
    // the cell went away in mid-drag. If the window deleted it first, the QPointer is null and the
    // delete does nothing.
    ~TileCell() override { delete m_ghost; }

    const Tile &tile() const { return m_tile; }
    bool isSelected() const { return m_selected; }
    // Fades the tile to 70 % while its ghost is dragged. The widget owns its effect, so setting
    // null both removes and deletes it.
    void setLeftBehind(bool on)
    {
        if (on) {
            auto *e = new QGraphicsOpacityEffect(this);
            e->setOpacity(0.7);
            setGraphicsEffect(e);
        } else {
            setGraphicsEffect(nullptr);
        }
    }

    // Which handles show, from the tile's permissions.
    bool shows(TileViewWidget::Handle h) const;
    TileViewWidget::Handle handleAt(const QPoint &pos) const;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The border is painted by the cell itself, beneath its children, so the content has to
        // shrink by the border's width or it would cover it. A change of selection or edit mode
        // builds new cells, so the inset is right for the cell's whole life.
        const int inset = m_selected && m_editor->isEditing() ? kSelectedBorderWidth : 0;
        if (m_content) m_content->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
        m_handles->setGeometry(rect());
        m_handles->raise();
    }

    void paintEvent(QPaintEvent *) override
    {
        // Outside edit mode the cell paints nothing: tiles show through their content and
        // placeholders are invisible.
        if (!m_editor->isEditing()) return;
        QPainter p(this);
        if (m_tile.id == 0) {
            p.fillRect(rect(), cellBoxColour());
            QPen pen(QColor(0x9E, 0x9E, 0x9E));
            pen.setWidthF(0.3);
            p.setPen(pen);
            // The outline is drawn half a pen width inside the edge so that the whole stroke stays
            // within the cell; the selected border below does the same with 1.5 for its 3 pixels.
            p.drawRect(QRectF(rect()).adjusted(0.15, 0.15, -0.15, -0.15));
            // A third of the shorter side, kept between 12 and 24: a 60 pixel cell gets a 20 pixel
            // plus, a 90 pixel cell gets 24 rather than 30.
            const int glyph = qBound(12, qMin(width(), height()) / 3, SizeConfigIcon);
            p.drawPixmap(QRect(width() / 2 - glyph / 2, height() / 2 - glyph / 2, glyph, glyph),
                         IconFont::pixmap(Icons::add, glyph, QColor(0x9E, 0x9E, 0x9E), devicePixelRatioF()));
        } else if (m_selected) {
            p.fillRect(rect(), cellBoxColour());
            QPen pen(kSelectedBorder);
            pen.setWidth(kSelectedBorderWidth);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            p.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The handle marks over the content.
    class HandleMarks : public QWidget {
    public:
        explicit HandleMarks(TileCell *cell)
            : QWidget(cell)
            , m_cell(cell)
        {
            // This widget covers the whole cell, so without the attribute it would swallow the
            // presses and drags that TileCell handles.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            if (!m_cell->m_selected || !m_cell->m_editor->isEditing() || m_cell->m_tile.id == 0) return;
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            using H = TileViewWidget::Handle;
            for (H h : {H::Top, H::Bottom, H::Left, H::Right})
                if (m_cell->shows(h)) paintHandle(p, rect(), h);
        }

    private:
        TileCell *m_cell;
    };

    static constexpr int SizeConfigIcon = 24;

    TileBoardArea *m_area;
    TileViewWidget *m_editor;
    Tile m_tile;
    bool m_selected;
    QWidget *m_content;
    HandleMarks *m_handles;

    // The gesture under way.
    QPoint m_pressGlobal;
    // Where inside the cell the press landed. Taking it from the pointer position gives the tile's
    // upper-left corner during a drag.
    QPoint m_grabOffset;
    // Chosen at the press and kept until the release, so a gesture begun on a handle stays a
    // resize even when the pointer leaves that strip.
    TileViewWidget::Handle m_handle = TileViewWidget::Handle::None;
    bool m_pressed = false;
    bool m_recognised = false; // a handle drag past the start distance
    bool m_reported = false;   // a movement reported after that
    QPoint m_lastGlobal;
    // Guarded because the window that owns the ghost may be destroyed before this cell.
    QPointer<QLabel> m_ghost;
};

// ---- the board area ----

class TileBoardArea : public QWidget {
public:
    explicit TileBoardArea(TileViewWidget *editor)
        : QWidget(editor)
        , m_editor(editor)
    {
        setObjectName(QStringLiteral("kxTileBoard"));
        // With a fixed vertical policy and height-for-width, the layout gives the area exactly the
        // height that keeps its cells square.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Kept here rather than in a cell, because cells are thrown away at each rebuild while the
    // area stays.
    TileViewState state;

    // Never less than 1, as cellSide divides by it. Without a board the grid counts as four
    // columns and one row.
    int columns() const { return m_notifier && m_notifier->board() ? qMax(1, m_notifier->board()->width) : 4; }
    int rows() const { return m_notifier && m_notifier->board() ? qMax(1, m_notifier->board()->height) : 1; }
    double cellSide() const { return double(width()) / columns(); }
    // Rounds both edges and takes the difference, instead of rounding the size, so neighbours meet
    // without gap or overlap. At 322 pixels and 4 columns a side is 80.5: column 0 covers 0 to 81
    // and column 1 covers 81 to 161, so they are 81 and 80 wide.
    QRect cellRect(int row, int column, int w, int h) const
    {
        const double a = cellSide();
        const int x0 = qRound(column * a), y0 = qRound(row * a);
        return QRect(x0, y0, qRound((column + w) * a) - x0, qRound((row + h) * a) - y0);
    }
    TileViewNotifier *notifier() const { return m_notifier; }

    // Starts afresh with a new notifier, even for the same board, and drops any drag state. The
    // notifier filled its cells before the signal was connected, hence the direct buildCells call.
    // The geometry update is needed because another number of rows or columns changes the height
    // for the same width.
    void setBoard(const std::shared_ptr<TileView> &board, const QString &objectId)
    {
        m_objectId = objectId;
        delete m_notifier;
        m_notifier = new TileViewNotifier(board, this);
        connect(m_notifier, &TileViewNotifier::cellsChanged, this, [this] { buildCells(); });
        state = {};
        buildCells();
        updateGeometry();
    }

    // Replaces every cell widget from the notifier's list. Selection is read here, at build time,
    // so whoever changes the selected tile must call this for the border and handles to follow.
    void buildCells()
    {
        // A cell may be handling the input that led here: it goes later.
        for (TileCell *c : m_cells) {
            // Hidden at once, since the deletion waits for the event loop and the old cells would
            // otherwise still be seen among the new ones.
            c->hide();
            c->deleteLater();
        }
        m_cells.clear();
        if (!m_notifier || !m_notifier->board()) return;
        const TileView &board = *m_notifier->board();
        for (const Tile &t : m_notifier->cells()) {
            QWidget *content = t.id != 0 ? new ObjectTile(m_objectId, board, t, false) : nullptr;
            const bool selected = t.id != 0 && m_editor->selectedTileId() == t.id;
            auto *cell = new TileCell(this, m_editor, t, selected, content);
            cell->setGeometry(cellRect(t.top, t.left, t.width, t.height));
            // Children added to a parent that is already visible stay hidden until they are shown.
            cell->show();
            m_cells.push_back(cell);
        }
        // The selected tile draws over its neighbours' edges.
        for (TileCell *c : m_cells)
            if (c->isSelected()) c->raise();
    }

    bool hasHeightForWidth() const override { return true; }
    // Rows times the cell side: 320 pixels wide with 4 columns and 3 rows gives 240.
    int heightForWidth(int w) const override { return qRound(double(w) / columns() * rows()); }
    QSize sizeHint() const override
    {
        const int w = qMax(width(), 320);
        return {w, heightForWidth(w)};
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Moves the existing cells instead of rebuilding them, so a resize neither recreates the
        // tile content nor breaks off a gesture.
        for (TileCell *c : m_cells) {
            const Tile &t = c->tile();
            c->setGeometry(cellRect(t.top, t.left, t.width, t.height));
        }
    }

private:
    TileViewWidget *m_editor;
    QPointer<TileViewNotifier> m_notifier;
    QString m_objectId;
    std::vector<TileCell *> m_cells;
};

TileCell::TileCell(TileBoardArea *area, TileViewWidget *editor, const Tile &tile, bool selected, QWidget *content)
    : QWidget(area)
    , m_area(area)
    , m_editor(editor)
    , m_tile(tile)
    , m_selected(selected)
    , m_content(content)
{
    setObjectName(tile.id == 0 ? QStringLiteral("kxTilePlaceholder") : QStringLiteral("kxTileCell"));
    setProperty("tileId", tile.id);
    if (m_content) {
        m_content->setParent(this);
        // The cell takes every pointer event; its content only draws.
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
        for (QWidget *w : m_content->findChildren<QWidget *>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Created after the content was given its parent, so the marks start on top of it; resizeEvent
    // raises them again.
    m_handles = new HandleMarks(this);
}

// Tells what the board permits for this tile and nothing about selection; handleAt and the handle
// painting check selection and edit mode themselves.
bool TileCell::shows(TileViewWidget::Handle h) const
{
    return m_tile.id != 0 && m_editor->handlesOf(m_tile.id).contains(h);
}

TileViewWidget::Handle TileCell::handleAt(const QPoint &pos) const
{
    using H = TileViewWidget::Handle;
    if (!m_selected || !m_editor->isEditing()) return H::None;
    // Strips a quarter of the tile deep along each shown edge; the side
    // strips win in the corners, as they lie on top.
    const int qw = width() / 4, qh = height() / 4;
    // In a tile 100 pixels wide the left strip is x below 25 and the right one x from 75 on. A
    // side whose handle is not shown gives up its strip, so a corner press can then fall to the
    // top or bottom handle, or to None, which drags the tile.
    if (shows(H::Left) && pos.x() < qw) return H::Left;
    if (shows(H::Right) && pos.x() >= width() - qw) return H::Right;
    if (shows(H::Top) && pos.y() < qh) return H::Top;
    if (shows(H::Bottom) && pos.y() >= height() - qh) return H::Bottom;
    return H::None;
}

void TileCell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressed = true;
    // Kept in global coordinates, because the distance travelled must not depend on where the cell
    // or the board sits.
    m_pressGlobal = m_lastGlobal = event->globalPosition().toPoint();
    m_grabOffset = event->position().toPoint();
    m_handle = handleAt(event->position().toPoint());
    m_recognised = m_reported = false;
    event->accept();
}

void TileCell::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) return;
    const QPoint global = event->globalPosition().toPoint();
    if (m_handle != TileViewWidget::Handle::None) {
        if (!m_recognised) {
            // The move that passes the start distance only recognises the drag; it takes a further
            // move to record a position. A release in between therefore finds m_recognised set and
            // m_reported not.
            m_recognised = (global - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance();
        } else {
            m_lastGlobal = global;
            m_reported = true;
        }
        return;
    }
    // Only the selected tile drags, and at once.
    if (!m_selected || !m_editor->isEditing() || m_tile.id == 0) return;
    TileViewState &state = m_area->state;
    if (!state.dragging) {
        // A drag has no start distance: the first real change of position begins it, and an event
        // without movement leaves the press a tap.
        if (global == m_pressGlobal) return;
        state.dragging = true;
        state.draggedTile = m_tile.id;
        // The ghost belongs to the window so that it can be drawn beyond the board's edges, where
        // a child of the area would be clipped.
        QWidget *top = window();
        m_ghost = new QLabel(top);
        m_ghost->setObjectName(QStringLiteral("kxTileDragGhost"));
        m_ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The picture is taken before setLeftBehind fades the cell, otherwise the ghost would
        // carry the fading too.
        m_ghost->setPixmap(grab());
        auto *e = new QGraphicsOpacityEffect(m_ghost);
        e->setOpacity(0.9);
        m_ghost->setGraphicsEffect(e);
        m_ghost->resize(size());
        m_ghost->show();
        m_ghost->raise();
        setLeftBehind(true);
    }
    // Where the dragged tile's upper-left corner is now: the drop probe
    // looks for the cell that corner is to go to, so a tile let go where it
    // was taken stays.
    state.position = QPointF(m_area->mapFromGlobal(global) - m_grabOffset);
    if (m_ghost) m_ghost->move(m_ghost->parentWidget()->mapFromGlobal(global) - m_grabOffset);
}

void TileCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    using H = TileViewWidget::Handle;
    // Clears the handle while keeping its value, so each way out below leaves the cell ready for
    // the next press.
    const H handle = std::exchange(m_handle, H::None);
    if (handle != H::None) {
        // One cell, by the sign of the travel, however far the pointer went.
        if (!m_recognised) return; // a tap on a handle
        // Without a recorded movement the release is dropped, except on the right handle: its
        // travel is then zero, which counts as expanding.
        if (!m_reported && handle != H::Right) return;
        const QPoint travel = m_reported ? m_lastGlobal - m_pressGlobal : QPoint();
        const int along = (handle == H::Left || handle == H::Right) ? travel.x() : travel.y();
        // Away from the tile's middle means grow. A travel of x = -30 expands on the left handle
        // and reduces on the right one; zero counts as growing for right and bottom, and as
        // shrinking for left and top.
        const bool expand = (handle == H::Bottom || handle == H::Right) ? along >= 0 : along < 0;
        // A successful resize rebuilds the cells and retires this one, so nothing may follow but
        // the return.
        m_editor->applyScale(m_tile.id, handle, expand);
        return;
    }
    TileViewState &state = m_area->state;
    if (state.dragging) {
        delete m_ghost;
        setLeftBehind(false);
        // Copied out first, because the reset below clears the position and the move may retire
        // this cell.
        const std::optional<QPointF> at = state.position;
        const qint64 id = m_tile.id;
        TileViewWidget *editor = m_editor;
        TileBoardArea *area = m_area;
        area->state.reset();
        // This cell may be rebuilt by the move: nothing of it is used after.
        if (at) {
            // The position is in the area's pixels, so the probe needs the cell side to turn it
            // into a row and column. No target means the tile stays where it was.
            const auto target = editor->tileView()->dropProbe(at->x(), at->y(), area->cellSide(), id);
            if (target) return editor->applyMove(id, target->row, target->column);
        }
        if (area->notifier()) area->notifier()->reset();
        return;
    }
    // Reached when no drag began, which includes sliding about on an unselected tile or a
    // placeholder. Letting go outside the cell cancels the tap.
    if (rect().contains(event->position().toPoint())) m_editor->cellTapped(m_tile);
}

// ---- the editor ----

TileViewWidget::TileViewWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxTileView"));
    // Accepts focus by click as well as by Tab, so the arrow and Delete keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_area = new TileBoardArea(this);
    // The layout can move or resize the area without this widget changing size, and the avatar
    // block placed by hand has to follow it.
    m_area->installEventFilter(this);
    column->addWidget(m_area);
    // Room below the board for the lower part of the avatar block, which is
    // laid over the board's foot by hand (placeHeader).
    m_headerRoom = new QWidget(this);
    m_headerRoom->setObjectName(QStringLiteral("kxTileViewHeaderRoom"));
    m_headerRoom->setFixedHeight(kHeaderRoom);
    column->addWidget(m_headerRoom);
    m_headerRoom->hide();

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("kxTileEditBar"));
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(0, kBarTopSpace, 0, 0);
    // Makes one bar button. The icon is stored as properties rather than set here, so
    // paintBarIcons can draw it again in the colour of whichever theme is current.
    auto button = [this, bar](const char *name, const IconData &icon, const QString &label, auto slot) {
        auto *b = new QToolButton(m_bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setProperty("kxIconCodePoint", uint(icon.codePoint));
        b->setProperty("kxIconFamily", int(icon.family));
        b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
        b->setText(KxLocalization::trans(this, label));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, slot);
        bar->addWidget(b, 1, Qt::AlignCenter);
        return b;
    };
    m_deleteButton = button("kxTileDelete", Icons::delete_, QStringLiteral("Delete tile"), [this] { askDelete(); });
    m_editButton = button("kxTileEdit", Icons::edit, QStringLiteral("Edit tile"), [this] {
        // The board may have lost the tile since it was selected, so its id is looked up again
        // before the signal goes out.
        if (m_selected && m_board && m_board->tile(*m_selected)) Q_EMIT editTile(*m_selected);
    });
    m_titleButton = button("kxTileEditTitle", Icons::title, QStringLiteral("Edit title"), [this] {
        if (m_selected && m_board && m_board->tile(*m_selected)) Q_EMIT editTitle(*m_selected);
    });
    button("kxTileRowAdd", IconData{0xF0A75, IconFamily::Mdi}, QStringLiteral("Size"), [this] { addRow(); });
    button("kxTileRowRemove", IconData{0xF13C7, IconFamily::Mdi}, QStringLiteral("Size"), [this] { removeRow(); });
    column->addWidget(m_bar);
    column->addStretch(1);
    paintBarIcons();
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, [this] { paintBarIcons(); });
    // Gives the widget an empty board from the start, and setTileView swaps null for one too, so
    // later code uses m_board without a check. It has to come after the area, room and bar exist,
    // as rebuild() touches all three.
    setTileView(std::make_shared<TileView>(TileView::create({})));
    setEditing(false);
}

TileViewWidget::~TileViewWidget() = default;

void TileViewWidget::paintBarIcons()
{
    const QColor colour = AppTheme::current().iconColor;
    // Searches all descendants, so it also finds the edit mark in the name group. Buttons without
    // the icon properties, which belong to other widgets, are left alone.
    for (QToolButton *b : findChildren<QToolButton *>()) {
        if (!b->property("kxIconCodePoint").isValid()) continue;
        const IconData icon{char32_t(b->property("kxIconCodePoint").toUInt()),
                            IconFamily(b->property("kxIconFamily").toInt())};
        b->setIcon(IconFont::icon(icon, colour, SizeConfig::icon));
    }
}

// Null gives an empty board. The selection survives a new board if that has a tile with the same
// id.
void TileViewWidget::setTileView(std::shared_ptr<TileView> board)
{
    m_board = board ? std::move(board) : std::make_shared<TileView>(TileView::create({}));
    // A deleted tile is no longer selected.
    if (m_selected && !m_board->tile(*m_selected)) m_selected.reset();
    rebuild();
}

void TileViewWidget::setObjectId(const QString &objectId)
{
    m_objectId = objectId;
    // The tiles take the object id when they are constructed, so a new id calls for new tiles.
    rebuild();
}

void TileViewWidget::setEditing(bool editing)
{
    m_editing = editing;
    rebuild();
}

double TileViewWidget::cellSide() const { return m_area->cellSide(); }

// The area works in its own coordinates; the shift by its position gives the rectangle in this
// widget's.
QRect TileViewWidget::cellRect(int row, int column, int width, int height) const
{
    return m_area->cellRect(row, column, width, height).translated(m_area->pos());
}

QWidget *TileViewWidget::boardArea() const { return m_area; }

// Brings everything shown in line with board, object and edit mode. The room's visibility must be
// set before placeHeader runs, because that returns early while the room is hidden.
void TileViewWidget::rebuild()
{
    m_area->setBoard(m_board, m_objectId);
    m_bar->setVisible(m_editing);
    const bool header = m_editing && m_object;
    // Under the avatar block the bar follows at once.
    m_bar->layout()->setContentsMargins(0, header ? 0 : kBarTopSpace, 0, 0);
    m_headerRoom->setVisible(header);
    for (QWidget *w : {static_cast<QWidget *>(m_avatar), m_nameGroup})
        if (w) w->setVisible(header);
    placeHeader();
    updateBar();
}

void TileViewWidget::placeHeader()
{
    // isVisibleTo asks whether the room would show if this widget did, so the block is also placed
    // before the editor first appears.
    if (!m_avatar || !m_nameGroup || !m_headerRoom->isVisibleTo(this)) return;
    // The block ends at the foot of the room below the board, so the avatar
    // lies over the board's lower edge and the name group in the room.
    const int top = m_area->geometry().bottom() + 1 + kHeaderRoom - kHeaderBlockHeight;
    const QSize avatar = m_avatar->sizeHint();
    m_avatar->setGeometry((width() - avatar.width()) / 2, top, avatar.width(), avatar.height());
    const int groupTop = top + avatar.height() + SizeConfig::gapTiny;
    // As wide as it wants to be, short of a large gap on each side. The inner qMax keeps the upper
    // bound at 1 or more in a very narrow widget, since qBound needs its limits in order.
    const int groupWidth = qBound(1, m_nameGroup->sizeHint().width(), qMax(1, width() - 2 * SizeConfig::gapLarge));
    const int groupHeight =
        m_nameGroup->hasHeightForWidth() ? m_nameGroup->heightForWidth(groupWidth) : m_nameGroup->sizeHint().height();
    m_nameGroup->setGeometry((width() - groupWidth) / 2, groupTop, groupWidth,
                             qMin(groupHeight, top + kHeaderBlockHeight - groupTop));
    m_avatar->raise();
    m_nameGroup->raise();
}

void TileViewWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeHeader();
}

bool TileViewWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeHeader();
    } else if (watched == m_nameGroup && event->type() == QEvent::MouseButtonRelease) {
        const auto *release = static_cast<QMouseEvent *>(event);
        if (release->button() == Qt::LeftButton && m_nameGroup->rect().contains(release->position().toPoint())) {
            editName();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The three buttons that act on a tile show while one is selected; the two row buttons stay, as
// they act on the whole board.
void TileViewWidget::updateBar()
{
    const bool selected = m_selected.has_value();
    m_deleteButton->setVisible(selected);
    m_editButton->setVisible(selected);
    m_titleButton->setVisible(selected);
}

// Outside edit mode a tile reports its tap and an empty cell does nothing. In edit mode an empty
// cell reports id 0 with its position, while a tile becomes the selected one; tapping the selected
// tile again changes nothing.
void TileViewWidget::cellTapped(const Tile &cell)
{
    if (!m_editing) {
        if (cell.id != 0) Q_EMIT tileTapped(cell.id, cell.top, cell.left);
        return;
    }
    if (cell.id == 0) {
        Q_EMIT tileTapped(0, cell.top, cell.left);
        return;
    }
    if (m_selected == cell.id) return;
    m_selected = cell.id;
    // The reference passed in may belong to a cell that this call retires. It stays valid here
    // because those cells are deleted later, not at once.
    m_area->buildCells();
    updateBar();
}

void TileViewWidget::applyMove(qint64 id, int row, int column)
{
    TileViewNotifier *n = m_area->notifier();
    if (!n) return;
    // Asked before the move, since afterwards the tile is already in its new place. It decides
    // whether changed() is emitted; the cells are refreshed either way.
    const bool moves = m_board->canMoveTileTo(id, row, column);
    // Column first: the notifier's order is left, then top.
    n->move(id, column, row);
    m_area->state.reset();
    // Clears the notifier's changed mark, so a later drag that ends nowhere does not rebuild for
    // this move.
    n->reset();
    if (moves) Q_EMIT changed();
}

// An edge gets a handle if the tile can grow or shrink there, even if just one of the two is
// possible; applyScale then refuses the other direction.
QList<TileViewWidget::Handle> TileViewWidget::handlesOf(qint64 id) const
{
    if (!m_board || !m_board->tile(id)) return {};
    const ScaleOption o = m_board->scaleOption(id);
    QList<Handle> shown;
    if (o.expandTop || o.reduceTop) shown << Handle::Top;
    if (o.expandBottom || o.reduceBottom) shown << Handle::Bottom;
    if (o.expandLeft || o.reduceLeft) shown << Handle::Left;
    if (o.expandRight || o.reduceRight) shown << Handle::Right;
    return shown;
}

// Resizes by one cell at the given edge, if the board's scale option permits that direction. Works
// on a copy of the rectangle, so a refused step leaves the board untouched and emits nothing.
void TileViewWidget::applyScale(qint64 id, Handle handle, bool expand)
{
    const Tile *t = m_board->tile(id);
    if (!t) return;
    const ScaleOption o = m_board->scaleOption(id);
    TileRect r = t->rect();
    bool allowed = false;
    switch (handle) {
    case Handle::Top:
        allowed = expand ? o.expandTop : o.reduceTop;
        // Top and left move the origin along with the size so that the opposite edge stays put:
        // expanding at the top turns top 2, height 1 into top 1, height 2, and the tile still ends
        // before row 3.
        r.top += expand ? -1 : 1;
        r.height += expand ? 1 : -1;
        break;
    case Handle::Bottom:
        allowed = expand ? o.expandBottom : o.reduceBottom;
        r.height += expand ? 1 : -1;
        break;
    case Handle::Left:
        allowed = expand ? o.expandLeft : o.reduceLeft;
        r.left += expand ? -1 : 1;
        r.width += expand ? 1 : -1;
        break;
    case Handle::Right:
        allowed = expand ? o.expandRight : o.reduceRight;
        r.width += expand ? 1 : -1;
        break;
    case Handle::None: return;
    }
    if (!allowed) return;
    m_area->notifier()->scale(id, r.top, r.left, r.width, r.height);
    m_area->state.dragging = false;
    Q_EMIT changed();
}

void TileViewWidget::addRow()
{
    if (!m_board->addRow()) return;
    // A full rebuild rather than new cells alone, because the number of rows sets the board's
    // height.
    rebuild();
    Q_EMIT changed();
}

void TileViewWidget::removeRow()
{
    if (!m_board->removeRow()) return;
    rebuild();
    Q_EMIT changed();
}

namespace {
// Arguments are taken by value, since they must outlive the caller while the dialog is open. The
// widget may be gone by the time of the answer, hence the QPointer, and the tile may be too, hence
// the second lookup. The tile is not removed here: deleteTile reports the wish.
QCoro::Task<> confirmDelete(QPointer<TileViewWidget> self, qint64 id, QString title, QString message)
{
    const std::optional<bool> answer = co_await AlertHelper::showDialogConfirm(self, title, message);
    // An empty answer counts as a no, just like false.
    if (!self || answer != true) co_return;
    if (self->tileView()->tile(id)) Q_EMIT self->deleteTile(id);
}
} // namespace

void TileViewWidget::askDelete()
{
    if (!m_editing || !m_selected || !m_board->tile(*m_selected)) return;
    // The id is fixed when the question is asked, so selecting another tile meanwhile does not
    // change which one is meant.
    spawn(this, confirmDelete(this, *m_selected, KxLocalization::trans(this, QStringLiteral("Delete")),
                              KxLocalization::trans(this, QStringLiteral("Are you sure to delete this tile?"))));
}

void TileViewWidget::keyPressEvent(QKeyEvent *event)
{
    if (!m_editing || !m_selected || !m_board->tile(*m_selected)) return QWidget::keyPressEvent(event);
    const Tile &t = *m_board->tile(*m_selected);
    int dy = 0, dx = 0;
    switch (event->key()) {
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Delete: askDelete(); return;
    default: return QWidget::keyPressEvent(event);
    }
    // One cell per key press. The board's edge is not checked here: Up in row 0 asks for row -1,
    // and the board decides whether such a move counts.
    applyMove(t.id, t.top + dy, t.left + dx);
}

void TileViewWidget::setObject(std::shared_ptr<ObjectModel> object)
{
    m_object = std::move(object);
    // The header has to exist before rebuild(), which shows or hides it and puts it in place.
    buildHeader();
    rebuild();
}

void TileViewWidget::buildHeader()
{
    // The old block may be handling the input that led here, so it goes
    // later; it leaves the screen and the widget tree at once.
    for (QWidget *old : {static_cast<QWidget *>(m_avatar), m_nameGroup}) {
        if (!old) continue;
        // Detaching also keeps the old edit mark out of the findChildren search in paintBarIcons.
        old->setParent(nullptr);
        old->deleteLater();
    }
    // The name label and tag line were children of the old group, so their pointers have to be
    // dropped with it.
    m_avatar = nullptr;
    m_nameGroup = nullptr;
    m_name = nullptr;
    m_tagLine = nullptr;
    if (!m_object) return;
    const ObjectModel &o = *m_object;
    auto *avatar =
        new AvatarPicker(SizeConfig::iconLarge / 2.0, DataHelper::getDisplayName(o.objectID, o.objectTypeID, o.name),
                         o.avatarID.value_or(QString()), o.avatarIcon.value_or(QString()), nullptr, this);
    avatar->setObjectName(QStringLiteral("kxTileViewAvatar"));
    // Each signal fills one half of avatarChanged and leaves the other empty: a picked file or a
    // picked icon.
    connect(avatar, &AvatarPicker::imagePicked, this,
            [this](const FilePickInfo &file) { Q_EMIT avatarChanged(file, std::nullopt); });
    connect(avatar, &AvatarPicker::iconPicked, this,
            [this](const IconDataKavo &icon) { Q_EMIT avatarChanged(std::nullopt, icon); });
    m_avatar = avatar;

    // Name and tag line with the edit mark beside them: a tap anywhere on
    // the group opens the name dialog.
    m_nameGroup = new QWidget(this);
    m_nameGroup->setObjectName(QStringLiteral("kxTileViewNameGroup"));
    m_nameGroup->setCursor(Qt::PointingHandCursor);
    m_nameGroup->installEventFilter(this);
    auto *row = new QHBoxLayout(m_nameGroup);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SizeConfig::gapSmall);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(SizeConfig::gapTiny);
    m_name = new QLabel(m_nameGroup);
    m_name->setObjectName(QStringLiteral("kxTileViewName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont bold = m_name->font();
    bold.setWeight(QFont::Bold);
    m_name->setFont(bold);
    // An empty widget that holds the tag line's place in the layout until showNames swaps the real
    // one in.
    m_tagLine = new QWidget(m_nameGroup);
    texts->addWidget(m_name);
    texts->addWidget(m_tagLine);
    row->addLayout(texts, 1);

    auto *edit = new QToolButton(m_nameGroup);
    edit->setObjectName(QStringLiteral("kxTileViewNameEdit"));
    edit->setAutoRaise(true);
    edit->setProperty("kxIconCodePoint", uint(Icons::edit.codePoint));
    edit->setProperty("kxIconFamily", int(Icons::edit.family));
    edit->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    connect(edit, &QToolButton::clicked, this, [this] { editName(); });
    row->addWidget(edit, 0, Qt::AlignVCenter);
    showNames();
    paintBarIcons();
}

// Refreshes the header's texts from the object. The name label is reused, while the tag line is a
// new widget each time, swapped into the old one's place.
void TileViewWidget::showNames()
{
    if (!m_object || !m_name) return;
    const ObjectModel &o = *m_object;
    const QString name = DataHelper::getDisplayName(o.objectID, o.objectTypeID, o.name);
    // Cut with an ellipsis at half the widget's width, but not below 80 pixels: at 600 wide the
    // name gets 300, at 100 wide it gets 80.
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideRight, qMax(80, width() / 2)));
    // The tag line with its hashtags highlighted, at most two lines.
    auto *tagLine = new HashTaggableText(o.description, Qt::AlignHCenter, SizeConfig::fontCaption, 2, m_nameGroup);
    tagLine->setObjectName(QStringLiteral("kxTileViewTagLine"));
    // The tag line sits in a nested layout, so the search has to be recursive. replaceWidget hands
    // back the old layout item for the caller to delete, and leaves the old widget alive, which is
    // why that is deleted separately.
    if (QLayoutItem *old = m_nameGroup->layout()->replaceWidget(m_tagLine, tagLine, Qt::FindChildrenRecursively))
        delete old;
    delete m_tagLine;
    m_tagLine = tagLine;
    placeHeader();
}

namespace {

// What the user has typed so far, shared by the dialog's fields and the waiting coroutine, so it
// can be read after the fields are gone.
struct NameForm {
    QString name;
    QString tagLine;
};

QCoro::Task<> askName(QPointer<TileViewWidget> self, QWidget *content, std::shared_ptr<NameForm> form,
                      std::shared_ptr<bool> done, QString title)
{
    AlertHelper::FormOptions options;
    // Submit alone sets the flag, so closing the dialog in some other way leaves the names as they
    // were.
    options.onSubmitPressed = [done] { *done = true; };
    co_await AlertHelper::showDialogForm(self, title, content, options);
    if (!self || !*done) co_return;
    self->applyNameTagLine(form->name, form->tagLine);
}

} // namespace

void TileViewWidget::editName()
{
    if (!m_object) return;
    const ObjectModel &o = *m_object;
    // Starts from the display name, which need not be the stored name.
    auto form = std::make_shared<NameForm>(
        NameForm{DataHelper::getDisplayName(o.objectID, o.objectTypeID, o.name), o.description});
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("kxTileNameForm"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    auto *nameLabel = new QLabel(KxLocalization::trans(this, QStringLiteral("Name")), content);
    auto *name = new QLineEdit(form->name, content);
    name->setObjectName(QStringLiteral("kxTileNameField"));
    name->setMaxLength(kMaxNameLength);
    auto *error = new QLabel(KxLocalization::trans(this, QStringLiteral("Please enter Name")), content);
    error->setObjectName(QStringLiteral("kxTileNameError"));
    error->setTextFormat(Qt::PlainText);
    QPalette errorPalette = error->palette();
    errorPalette.setColor(QPalette::WindowText, AppTheme::errorColor);
    error->setPalette(errorPalette);
    // Set by hand for the opening text, as textChanged fires only on later edits. The label is a
    // hint and blocks nothing; applyNameTagLine is what turns a blank name away.
    error->setVisible(form->name.trimmed().isEmpty());
    auto *tagLabel = new QLabel(KxLocalization::trans(this, QStringLiteral("Tag line")), content);
    auto *tag = new QLineEdit(form->tagLine, content);
    tag->setObjectName(QStringLiteral("kxTileTagLineField"));
    tag->setMaxLength(kMaxTagLineLength);
    QPalette tagPalette = tag->palette();
    tagPalette.setColor(QPalette::Text, AppTheme::primary);
    tag->setPalette(tagPalette);
    for (QWidget *w : {static_cast<QWidget *>(nameLabel), static_cast<QWidget *>(name), static_cast<QWidget *>(error),
                       static_cast<QWidget *>(tagLabel), static_cast<QWidget *>(tag)})
        v->addWidget(w);
    // The content widget is the context object, so the connection ends with the form. The captured
    // pointer keeps the shared values alive until then.
    connect(name, &QLineEdit::textChanged, content, [form, error](const QString &t) {
        form->name = t;
        error->setVisible(t.trimmed().isEmpty());
    });
    connect(tag, &QLineEdit::textChanged, content, [form](const QString &t) { form->tagLine = t; });
    name->setFocus();
    spawn(this, askName(this, content, form, std::make_shared<bool>(false),
                        KxLocalization::trans(this, QStringLiteral("Name & Tag line"))));
}

// Ignores a blank name and values that are already stored. Others are written into the shared
// object as typed, outer spaces included, before the signal, so listeners and other holders of the
// object see the new names.
void TileViewWidget::applyNameTagLine(const QString &name, const QString &tagLine)
{
    if (!m_object || name.trimmed().isEmpty()) return;
    if (name == m_object->name && tagLine == m_object->description) return;
    m_object->name = name;
    m_object->description = tagLine;
    showNames();
    Q_EMIT nameTagLineChanged(name, tagLine);
}

} // namespace kx
