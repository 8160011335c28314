#pragma once
// The one-line summary of an object: its reaction counters at the start
// (views, likes, dislikes, comments) and its status icons at the end (tile
// board, place, category, time span, tag, feedback off, hidden, private,
// muted, bookmarked, pinned). A counter opens the reactions screen; with
// actions given, the icons open a sheet of them.
#include "config/action_type.h"
#include "models/object_model.h"
#include "platform/icon_font.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <vector>

class QPainter;

namespace kx {

enum class CategoryIconType;

struct StatusCounter {
    enum class Kind { Views, Likes, Dislikes, Comments };
    Kind kind;
    IconData icon;
    qint64 count = 0;
    // What the reactions screen is asked to do at once.
    std::optional<ActionType> action;
    bool operator==(const StatusCounter &) const = default;
};

struct StatusIcon {
    enum class Kind {
        TileView,
        Place,
        Category,
        TimeSpan,
        Tag,
        FeedbackOff,
        Hidden,
        Private,
        Muted,
        Bookmarked,
        Pinned
    };
    Kind kind;
    IconData icon; // null for the tag, drawn as its shape
    int size = 16;
    bool spaced = false; // 2 pixels before it
    QString tag;         // Tag: the tag's id
    bool operator==(const StatusIcon &) const = default;
};

namespace ObjectStatus {

inline constexpr int kDefaultIconSize = 16;

// The counters shown, in order (reads nothing but the object).
std::vector<StatusCounter> countersFor(const ObjectModel &object);
// The status icons shown, in order, against the signed-in user and, for
// channels, the cached conversation.
std::vector<StatusIcon> iconsFor(const ObjectModel &object, int iconSize = kDefaultIconSize);

struct Layout {
    std::vector<QRectF> counters; // hit and draw box of each counter
    QRectF icons;                 // the box of all icons; empty without icons
    std::vector<QRectF> iconBoxes;
};
Layout layout(const std::vector<StatusCounter> &counters, const std::vector<StatusIcon> &icons, const QRectF &line,
              int iconSize);
// The line's height: 4 above and below the icons.
int lineHeight(int iconSize);
// Draws the line into `rect` in `ink` (the counters' and icons' colour).
void paint(QPainter &p, const QRectF &rect, const std::vector<StatusCounter> &counters,
           const std::vector<StatusIcon> &icons, int iconSize, const QColor &ink);

} // namespace ObjectStatus

class ObjectAttributesStatus : public QWidget {
    Q_OBJECT
public:
    explicit ObjectAttributesStatus(ObjectModelPtr object, int iconSize = ObjectStatus::kDefaultIconSize,
                                    QWidget *parent = nullptr);

    void setObject(ObjectModelPtr object);
    ObjectModelPtr object() const { return m_object; }
    // With actions, a tap on the icons opens a sheet of them.
    void setActionTypes(QList<ActionType> actions) { m_actions = std::move(actions); }

    const std::vector<StatusCounter> &counters() const { return m_counters; }
    const std::vector<StatusIcon> &icons() const { return m_icons; }
    ObjectStatus::Layout currentLayout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, ObjectStatus::lineHeight(m_iconSize)}; }

    // Where a counter tap goes: the reactions screen, on this route, with
    // {"ObjectID", "Action"} ("Like", "Dislike" or none).
    static constexpr const char *kReactionRoute = "reaction";

Q_SIGNALS:
    void actionPressed(kx::ActionType action);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> openSheet();

    ObjectModelPtr m_object;
    int m_iconSize;
    QList<ActionType> m_actions;
    std::vector<StatusCounter> m_counters;
    std::vector<StatusIcon> m_icons;
};

} // namespace kx
