#include "views/widgets/others/category_item.h"

#include "platform/json.h"
#include "views/paint/painters.h"

#include <QMouseEvent>
#include <QPainter>

namespace kx {
namespace {

const QRgb kColours[5] = {0xFF61BB46, 0xFFFDB827, 0xFFF0343E, 0xFF963D97, 0xFF009DDC};

struct ShapeIds {
    CategoryIconType type;
    const char *ids[5];
};

const ShapeIds kTable[] = {
    {CategoryIconType::Circle,
     {"59136550-f727-11ea-ab05-613872f4917c", "591428a0-f727-11ea-b28d-37542cfa6d87",
      "5914ebf0-f727-11ea-b91b-2de5457f4268", "5915d650-f727-11ea-8757-c783e04d983e",
      "591699a0-f727-11ea-8a46-5f53250dae87"}},
    {CategoryIconType::Square,
     {"12d92f70-f727-11ea-8cc6-01832f135034", "12db2b40-f727-11ea-bab2-7973958c76cf",
      "12dbee90-f727-11ea-aff0-4751b1bf4d58", "12dd2710-f727-11ea-a340-8fd2c5192768",
      "12ddea60-f727-11ea-968a-f9c75f68a16f"}},
    {CategoryIconType::Triangle,
     {"2899ba50-f727-11ea-97e0-ed48cfbd3c8b", "289aa4b0-f727-11ea-a206-87e0c0138f9e",
      "289c0440-f727-11ea-a81f-67c0698020bd", "289ca080-f727-11ea-9bdf-69179de0a5a6",
      "289d63d0-f727-11ea-8d00-81f6b3859f0b"}},
    {CategoryIconType::Star,
     {"4b6e0c70-f727-11ea-942d-2f1eb6fddbd0", "4b6fe130-f727-11ea-b0d4-6bdfde157c93",
      "4b70cb90-f727-11ea-bc7f-df94bc6a4321", "4b71dd00-f727-11ea-8e9a-e7121bc3d7b2",
      "4b727940-f727-11ea-87a7-1f63099e6952"}},
    {CategoryIconType::Heart,
     {"6a442ee0-f727-11ea-b967-91e8825a69af", "6a4603a0-f727-11ea-9dbc-236e6e77c2b3",
      "6a46c6f0-f727-11ea-9b5c-2bd2bb34343a", "6a47d860-f727-11ea-bd31-9d41abbbe26c",
      "6a489bb0-f727-11ea-b5f4-21b21aafb3ed"}},
};

} // namespace

QString toString(CategoryIconType type)
{
    static const char *names[] = {"Circle", "Square", "Triangle", "Star", "Heart", "Empty"};
    return QStringLiteral("CategoryIconType.") + QLatin1String(names[int(type)]);
}

Json CategoryItem::toJson() const
{
    Json j = Json::object();
    j["categoryID"] = ss(categoryID);
    j["iconType"] = ss(toString(iconType));
    j["color"] = qint64(color.rgba());
    return j;
}

CategoryItem CategoryItem::createFromID(const QString &categoryID)
{
    for (const ShapeIds &shape : kTable)
        for (int i = 0; i < 5; ++i)
            if (categoryID == QLatin1String(shape.ids[i]))
                return {QColor::fromRgba(kColours[i]), categoryID, shape.type};
    return {};
}

std::vector<std::pair<CategoryIconType, std::vector<CategoryItem>>> CategoryItem::getMapCategoryItems()
{
    std::vector<std::pair<CategoryIconType, std::vector<CategoryItem>>> map;
    map.push_back({CategoryIconType::Empty, {CategoryItem{}}});
    for (const ShapeIds &shape : kTable) {
        std::vector<CategoryItem> items;
        for (int i = 0; i < 5; ++i)
            items.push_back({QColor::fromRgba(kColours[i]), QString::fromLatin1(shape.ids[i]), shape.type});
        map.push_back({shape.type, std::move(items)});
    }
    return map;
}

CategoryIcon::CategoryIcon(CategoryIconType type, const QColor &color, int size, QWidget *parent)
    : QWidget(parent)
    , m_type(type)
    , m_color(color)
    , m_size(size)
{
    setObjectName(QStringLiteral("kxCategoryIcon"));
    setFixedSize(size, size);
}

void CategoryIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal side = std::max(0, m_size - 2);
    paint::categoryShape(p, m_type, QRectF(0, 0, side, side), m_color);
}

void CategoryIcon::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

} // namespace kx
