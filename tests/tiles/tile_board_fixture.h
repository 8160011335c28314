/*
 * Runs a real board widget inside a live window, so that tests can drive it with synthetic mouse
 * input and then read the model. The constructor pushes the board as a route and shows the window;
 * a test then hands in a model through show(), turns rows and columns into points with centre(),
 * and sends those to tap() or gesture(). The model is shared, so layoutOf() on the test's own
 * pointer tells what the input changed. Setup, show() and the input helpers end by running pending
 * events, so later positions come from settled geometry.
 */
#pragma once
// A shown window holding one tile board editor, with the navigator that
// dialogs open on, and pointer input sent at computed cell positions.
#include "locale/kx_localization.h"
#include "models/tile_board/tile_view.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "spawn.h"
#include "views/widgets/tile_view/tile_view_widget.h"
#include "registry.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace kxtest {

// Keep only one alive at a time: the constructor puts its navigator into the process-wide Registry
// and the destructor clears that entry.
class TileBoardFixture {
public:
    explicit TileBoardFixture(int width = 400)
    {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("root"));
        window->resize(width, 640);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new kx::Navigator(window.get());
        layout->addWidget(navigator);
        kx::Registry::instance().setNavigator(navigator);
        // Has no parent until page() puts it into a layout, and must exist before the push below,
        // whose factory uses it.
        board = new kx::TileViewWidget();
        navigator->setRouteFactory([this](const kx::RouteSettings &) -> QWidget * { return page(); });
        kx::spawn(navigator->pushNamed(QStringLiteral("/board")));
        window->show();
        QCoreApplication::processEvents();
    }

    ~TileBoardFixture()
    {
        // Deletes the navigator too, as a child of the window; the raw pointers must not be used
        // from here on.
        window.reset();
        QCoreApplication::processEvents();
        kx::Registry::instance().setNavigator(nullptr);
        kx::KxLocalization::reset();
    }

    // A board of `columns` x `rows` with tiles {id, top, left, width, height}.
    static std::shared_ptr<kx::TileView> makeBoard(int columns, int rows,
                                                   std::initializer_list<std::array<int, 5>> tiles)
    {
        kx::Json j = kx::Json::object();
        j["Width"] = columns;
        j["Height"] = rows;
        j["ViewID"] = "b0a4d000-0000-4000-8000-000000000001";
        j["Tiles"] = kx::Json::array();
        for (const auto &[id, top, left, width, height] : tiles)
            j["Tiles"].push_back({{"Id", id},
                                  {"Top", top},
                                  {"Left", left},
                                  {"Width", width},
                                  {"Height", height},
                                  {"Banner", {{"Type", "3"}, {"BackgroundColor", std::to_string(0xFF5C6BC0u)}}}});
        return std::make_shared<kx::TileView>(kx::TileView::fromJson(j));
    }

    void show(std::shared_ptr<kx::TileView> b, bool editing)
    {
        board->setTileView(std::move(b));
        board->setEditing(editing);
        QCoreApplication::processEvents();
    }

    QWidget *area() const { return board->boardArea(); }

    // The centre of cell (row, column), in the board area's coordinates.
    QPoint centre(int row, int column) const
    {
        // With a cell side of 100, row 1 and column 3 give the point (350, 150): the column sets
        // x, the row y.
        const double a = board->cellSide();
        return QPoint(int((column + 0.5) * a), int((row + 0.5) * a));
    }

    // The cell widget under a board position.
    QWidget *cellAt(QPoint pos) const
    {
        // childAt gives the deepest widget, which may be something inside a cell, so the loop
        // climbs until an object name matches. A point outside the area yields null.
        for (QWidget *w = area()->childAt(pos); w; w = w->parentWidget()) {
            if (w->objectName() == QLatin1String("kxTileCell") || w->objectName() == QLatin1String("kxTilePlaceholder"))
                return w;
            if (w == area()) break;
        }
        return nullptr;
    }

    // One gesture: press at `from`, move through `via`, release at the last
    // point; all in board coordinates, delivered to the pressed cell as a
    // grabbing pointer delivers them.
    void gesture(QPoint from, std::initializer_list<QPoint> via)
    {
        QWidget *cell = cellAt(from);
        // A failure leaves only this helper; the calling test goes on.
        ASSERT_NE(cell, nullptr);
        // If a handler deletes the pressed cell, this pointer turns null and send() drops the rest
        // of the gesture.
        QPointer<QWidget> target = cell;
        auto send = [&](QEvent::Type type, QPoint boardPos, Qt::MouseButtons buttons) {
            if (!target) return;
            const QPoint global = area()->mapToGlobal(boardPos);
            // The local position is worked out afresh for each event, so it stays right when the
            // cell itself moves during the drag.
            QMouseEvent e(type, target->mapFromGlobal(QPointF(global)), QPointF(global), Qt::LeftButton, buttons,
                          Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        QPoint last = from;
        for (QPoint p : via) {
            send(QEvent::MouseMove, p, Qt::LeftButton);
            last = p;
        }
        send(QEvent::MouseButtonRelease, last, Qt::NoButton);
        QCoreApplication::processEvents();
    }

    void tap(QPoint pos) { gesture(pos, {}); }

    template <typename T = QWidget>
    T *find(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    void click(const char *name)
    {
        QWidget *w = find(name);
        ASSERT_NE(w, nullptr) << name;
        QTest::mouseClick(w, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Owns the whole widget tree; the two pointers below only refer into it.
    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
    kx::TileViewWidget *board = nullptr;

private:
    QWidget *page()
    {
        auto *p = new QWidget;
        auto *l = new QVBoxLayout(p);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(board);
        return p;
    }
};

// "id@top,left wxh" of every tile in board order.
inline std::string layoutOf(const kx::TileView &v)
{
    std::string s;
    for (const kx::Tile &t : v.getTiles()) {
        if (!s.empty()) s += ' ';
        s += std::to_string(t.id) + '@' + std::to_string(t.top) + ',' + std::to_string(t.left) + ' '
             + std::to_string(t.width) + 'x' + std::to_string(t.height);
    }
    return s;
}

} // namespace kxtest
