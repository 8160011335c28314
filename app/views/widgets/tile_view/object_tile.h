#pragma once
// One tile of a board drawn: its banner (icon, picture, colour or web page)
// or the picture the server composes for it, with its title laid over it.
// What is drawn is ObjectTilePlan's decision (object_tile_plan.h).
#include <QMargins>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace kx {

class Tile;
class TileView;
struct ObjectTilePlan;
struct WebThumbnailPlan;

// A web page inside a tile, in a grey box: the page's preview card, or the
// live web box. The live box takes the pointer only with a tunnel; a tap
// elsewhere opens the page where the plan says so.
class ImageThumbnailWeb : public QWidget {
    Q_OBJECT
public:
    ImageThumbnailWeb(const WebThumbnailPlan &plan, int inset, QWidget *parent = nullptr);
    ~ImageThumbnailWeb() override;
    const WebThumbnailPlan &plan() const { return *m_plan; }
    // The preview card or the live box; null without an address.
    QWidget *page() const { return m_page; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect box() const;

    std::unique_ptr<WebThumbnailPlan> m_plan;
    int m_inset;
    QWidget *m_page = nullptr;
};

class ObjectTile : public QWidget {
    Q_OBJECT
public:
    ObjectTile(QString objectId, const TileView &board, const Tile &tile, bool large, QMargins inset = {},
               QWidget *parent = nullptr);
    ~ObjectTile() override;
    const ObjectTilePlan &plan() const { return *m_plan; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void rebuild();

    QString m_objectId;
    std::optional<QString> m_viewId;
    std::unique_ptr<Tile> m_tile; // a copy: the board may change under a drawn tile
    QMargins m_inset;
    bool m_large;
    std::unique_ptr<ObjectTilePlan> m_plan;
    QWidget *m_picture = nullptr;
    QWidget *m_title = nullptr;
};

} // namespace kx
