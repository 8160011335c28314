/*
 * Turns avatar layers into painter calls in the order given, so later layers cover earlier ones.
 * avatarLayers chooses by the kind of each layer: blanks, count circles and faces end in
 * avatarCircle, except faces with an icon plan, which go to iconAvatar. personFace wraps one
 * person in a single face layer and sends it down the same path.
 */
#include "views/paint/avatar_painter.h"

#include "config/app_theme.h"
#include "platform/icon_font.h"
#include "views/paint/painters.h"
#include "views/widgets/avatar/avatar_images.h"
#include "views/widgets/avatar/avatar_scene.h"
#include "views/widgets/avatar/icon_data_kavo.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace kx::paint {
namespace {

const QColor kFaceGrey(0xEE, 0xEE, 0xEE);
const QColor kFaceRim(0, 0, 0, 0x1F);
constexpr qreal kSpinnerSide = 20;
constexpr qreal kSpinnerStroke = 4;

void glyphAt(QPainter &p, const QRectF &box, const IconData &icon, const QColor &color, qreal size)
{
    p.save();
    // The truncation to int would turn a size below 1 into 0, which QFont does not accept as a
    // pixel size.
    p.setFont(IconFont::font(icon.family, std::max(1, int(size))));
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, IconFont::text(icon));
    p.restore();
}

void frame(QPainter &p, const QRectF &square)
{
    AvatarLook look;
    look.background = kFaceGrey;
    look.border = kFaceRim;
    avatarCircle(p, square, look);
}

void face(QPainter &p, const AvatarLayer &l, const std::function<QImage(const QString &)> &imageOf)
{
    if (l.plan.kind == AvatarPlan::Kind::Icon) {
        iconAvatar(p, l.rect, l.plan.iconText);
        return;
    }
    AvatarLook look;
    look.background = kFaceGrey;
    look.border = kFaceRim;
    look.foreground = Qt::black;
    look.fontPixelSize = l.plan.fontSize;
    look.cover = true;
    if (l.plan.kind == AvatarPlan::Kind::Picture && imageOf) look.image = imageOf(l.plan.address);
    // The initials stand in when the plan has no picture, when imageOf is empty and when it
    // returned a null image.
    if (look.image.isNull()) look.initials = l.plan.initials;
    avatarCircle(p, l.rect, look);
}

} // namespace

void iconAvatar(QPainter &p, const QRectF &r, const QString &iconText)
{
    const IconDataKavo icon = IconDataKavo::fromJsonString(iconText);
    const qreal side = std::min(r.width(), r.height());
    const QRectF circle(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor rim = AppTheme::primary;
    rim.setAlphaF(0.4);
    p.setPen(QPen(rim, 1));
    p.setBrush(icon.iconBgColor().value_or(QColor(Qt::transparent)));
    // Half the pen width is taken off each side so that the outline stays inside the circle: a
    // disc of 40 is drawn 39 wide and its stroke reaches out to 40.
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
    // The code point is read from text, so it is held within the Unicode range before it is
    // narrowed to char32_t; a negative one becomes 0.
    const IconData glyph{char32_t(std::clamp<qint64>(icon.codePoint, 0, 0x10FFFF)), IconFamily::Material};
    glyphAt(p, circle, glyph, icon.iconColor().value_or(AppTheme::current().iconColor), side / 1.25);
}

void personFace(QPainter &p, const QRectF &r, const ObjectModel &person)
{
    AvatarLayer l;
    l.kind = AvatarLayer::Kind::Face;
    l.rect = r;
    l.plan = AvatarPlan::user(person, r.width() / 2);
    avatarLayers(p, {l}, [](const QString &address) { return AvatarImages::instance().image(address); });
}

void avatarLayers(QPainter &p, const std::vector<AvatarLayer> &layers,
                  const std::function<QImage(const QString &)> &imageOf, int spinnerAngle)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const AvatarLayer &l : layers) {
        switch (l.kind) {
        case AvatarLayer::Kind::Face: face(p, l, imageOf); break;
        case AvatarLayer::Kind::Blank: frame(p, l.rect); break;
        case AvatarLayer::Kind::Spinner: {
            frame(p, l.rect);
            // Small faces get a smaller ring: a face 24 wide has a ring of 12 with a stroke of 12
            // / 5 = 2.4, while from 40 upwards it stays at 20 with a stroke of 4.
            const qreal side = std::min(kSpinnerSide, l.rect.width() / 2);
            const QRectF ring(l.rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
            spinnerRing(p, ring, AppTheme::placeholderGrey, std::min(kSpinnerStroke, side / 5), spinnerAngle);
            break;
        }
        case AvatarLayer::Kind::Count: {
            AvatarLook look;
            look.background = kFaceGrey;
            look.border = kFaceRim;
            look.foreground = Qt::black;
            look.initials = l.text;
            look.boldInitials = true;
            look.fontPixelSize = l.rect.width() / 3;
            avatarCircle(p, l.rect, look);
            break;
        }
        case AvatarLayer::Kind::Badge:
            // The inner save keeps the white brush and the missing pen from reaching the layers
            // after this one. The disc comes first because the glyph is drawn on top of it.
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(l.rect);
            p.restore();
            glyphAt(p, l.rect, l.glyph, l.color, l.rect.width());
            break;
        case AvatarLayer::Kind::Dot: glyphAt(p, l.rect, l.glyph, l.color, l.rect.width()); break;
        }
    }
    p.restore();
}

} // namespace kx::paint
