/*
 * Works on style records and editor values without any widget: a fixed colour list, a linear
 * mapping between slider steps and font sizes, and toggles that return changed copies. The two
 * apply methods instead edit the caller's value in place, and each moves the opposite colour on a
 * clash, so the latest choice wins.
 */
#include "helpers/text_style_rules.h"

#include <cmath>

namespace kx {

// An unset field in the other style means "keep", so merging cannot clear a field; a set italic of
// false does override true.
TextStyle TextStyle::merged(const TextStyle &other) const
{
    TextStyle out = *this;
    if (other.color) out.color = other.color;
    if (other.fontSize) out.fontSize = other.fontSize;
    if (other.weight) out.weight = other.weight;
    if (other.italic) out.italic = other.italic;
    return out;
}

const QList<QColor> &TextStyleRules::palette()
{
    static const QList<QColor> colours = [] {
        const QRgb values[] = {0xFF000000, 0xFFFFFFFF, 0xff12CBC4, 0xffFDA7DF, 0xffED4C67, 0xffF79F1F, 0xffA3CB38,
                               0xff1289A7, 0xffD980FA, 0xffB53471, 0xffEE5A24, 0xff009432, 0xff0652DD, 0xff9980FA,
                               0xff833471, 0xffEA2027, 0xff006266, 0xff1B1464, 0xff5758BB, 0xff6F1E51};
        QList<QColor> list;
        for (QRgb v : values) list.append(QColor::fromRgba(v));
        return list;
    }();
    return colours;
}

double TextStyleRules::sizeOfStep(int step)
{
    step = std::clamp(step, 0, kSizeSteps);
    // The last step lands on the maximum exactly.
    if (step == kSizeSteps) return kMaxSize;
    return kMinSize + step * (kMaxSize - kMinSize) / kSizeSteps;
}

int TextStyleRules::stepOfSize(double size)
{
    // Sizes between steps are rounded: 16 gives 4 * 50 / 38, about 5.26, so step 5, which
    // sizeOfStep() turns into 15.8.
    const double k = (size - kMinSize) * kSizeSteps / (kMaxSize - kMinSize);
    return std::clamp(int(std::lround(k)), 0, kSizeSteps);
}

TextStyle TextStyleRules::toggleBold(const TextStyle &style)
{
    TextStyle out = style;
    // An unset weight counts as 400, and any weight other than 700 becomes 700.
    out.weight = style.weight.value_or(400) == 700 ? 400 : 700;
    return out;
}

TextStyle TextStyleRules::toggleItalic(const TextStyle &style)
{
    TextStyle out = style;
    out.italic = !style.italic.value_or(false);
    return out;
}

void TextStyleRules::applyStyle(TextEditorValue &value, const TextStyle &style)
{
    value.style = style;
    // Alpha takes part in the comparison, so a translucent colour does not clash with its opaque
    // twin.
    if (style.color && style.color->rgba() == value.background.rgba())
        value.background = style.color->rgba() == QColor(Qt::white).rgba() ? QColor(Qt::black) : QColor(Qt::white);
}

void TextStyleRules::applyBackground(TextEditorValue &value, const QColor &background)
{
    value.background = background;
    if (!value.style.color || value.style.color->rgba() != background.rgba()) return;
    const QColor text = background.rgba() == 0xFF000000 ? QColor(Qt::white) : QColor(Qt::black);
    value.style = TextStyle{text, value.style.fontSize, value.style.weight, value.style.italic};
}

int TextStyleRules::positionOf(Qt::Alignment placement)
{
    if (placement & Qt::AlignTop) return 0;
    if (placement & Qt::AlignVCenter) return 1;
    return 2;
}

// The side comes from the text alignment and the height from the position; positions other than 0
// and 1 mean bottom, matching the fallback of positionOf().
Qt::Alignment TextStyleRules::placementFor(int position, Qt::Alignment textAlign)
{
    Qt::Alignment h = Qt::AlignLeft; // left and justify
    if (textAlign & Qt::AlignHCenter)
        h = Qt::AlignHCenter;
    else if (textAlign & Qt::AlignRight)
        h = Qt::AlignRight;
    const Qt::Alignment v = position == 0 ? Qt::AlignTop : position == 1 ? Qt::AlignVCenter : Qt::AlignBottom;
    return h | v;
}

} // namespace kx
