#pragma once
// The fixed table of tags (a shape in a colour, known to the server by its
// identifier) and the view that draws one.
#include "platform/json_fwd.h"

#include <QColor>
#include <QWidget>
#include <utility>
#include <vector>

namespace kx {

enum class CategoryIconType { Circle, Square, Triangle, Star, Heart, Empty };
QString toString(CategoryIconType type); // "CategoryIconType.Star"

struct CategoryItem {
    QColor color = Qt::white;
    QString categoryID;
    CategoryIconType iconType = CategoryIconType::Empty;

    Json toJson() const;
    bool operator==(const CategoryItem &other) const
    {
        return color == other.color && categoryID == other.categoryID && iconType == other.iconType;
    }
    // The tag with exactly this identifier; anything else gives the Empty tag.
    static CategoryItem createFromID(const QString &categoryID);
    // Empty, Circle, Square, Triangle, Star, Heart, each with its tags.
    static std::vector<std::pair<CategoryIconType, std::vector<CategoryItem>>> getMapCategoryItems();
};

class CategoryIcon : public QWidget {
    Q_OBJECT
public:
    CategoryIcon(CategoryIconType type, const QColor &color, int size, QWidget *parent = nullptr);
    CategoryIconType type() const { return m_type; }
    QColor color() const { return m_color; }

Q_SIGNALS:
    // Draws in a square of side size - 2 at the top left; the star's points
    // use the rest. A left click released inside.
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CategoryIconType m_type;
    QColor m_color;
    int m_size;
};

} // namespace kx

Q_DECLARE_METATYPE(kx::CategoryItem)
