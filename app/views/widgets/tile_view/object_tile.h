#pragma once
// One tile of a board drawn: its banner (icon, picture, colour or web page)
// or the picture the server composes for it, with its title laid over it.
// What is drawn is ObjectTilePlan's decision; a banner or title that cannot
// be read falls back to the default picture or to no title, so one bad tile
// never stops the board.
#include "models/tile_title.h"
#include "platform/icon_font.h"

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace kx {

class Tile;
class TileView;

struct WebThumbnailPlan {
    QString address; // with a web scheme; "" draws the empty grey box
    QString tunnelId;
    bool live = false;
    bool large = false;
    bool tapOpens = false; // only ever with no tunnel id

    static WebThumbnailPlan decide(const QString &address, bool tapOpens, bool large, bool live,
                                   const QString &tunnelUrl, const QString &tunnelId);
    // An address without a scheme gets "https://" in front; one with any
    // other scheme stays as it is (the launcher refuses it).
    static QString detectUrl(const QString &address);
};

struct ObjectTilePlan {
    enum class Kind { DefaultPicture, Picture, Icon, Colour, WebPage };
    Kind kind = Kind::DefaultPicture;
    QString zoom;
    QString imageUrl;      // DefaultPicture, Picture
    QString imageIdentity; // banner pictures: tile id, left and top joined by "."
    QColor colour;         // Colour; the icon's background
    IconData icon;
    QColor iconColour;
    int iconMargin = 24;
    WebThumbnailPlan web;
    std::optional<TileTitle> title;
    double titleFontSize = 16;
    int titleMargin = 4;

    static ObjectTilePlan decide(const QString &objectId, const TileView &board, const Tile &tile, bool large,
                                 double availableWidth);
    // The board's view id names the pictures' object; without one, objectId.
    static ObjectTilePlan decide(const QString &objectId, const std::optional<QString> &viewId, const Tile &tile,
                                 bool large, double availableWidth);
    static QString zoomWord(bool large, double availableWidth);
};

// A web page inside a tile: the address shown plainly in a grey box (link
// previews and live views come later behind this one widget).
class ImageThumbnailWeb : public QWidget {
    Q_OBJECT
public:
    ImageThumbnailWeb(WebThumbnailPlan plan, int inset, QWidget *parent = nullptr);
    const WebThumbnailPlan &plan() const { return m_plan; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    WebThumbnailPlan m_plan;
    int m_inset;
};

class ObjectTile : public QWidget {
    Q_OBJECT
public:
    ObjectTile(QString objectId, const TileView &board, const Tile &tile, bool large, QMargins inset = {},
               QWidget *parent = nullptr);
    ~ObjectTile() override;
    const ObjectTilePlan &plan() const { return m_plan; }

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
    ObjectTilePlan m_plan;
    QWidget *m_picture = nullptr;
    QWidget *m_title = nullptr;
};

} // namespace kx
