/*
 * Builds the call button, whose icon and kxCall property both follow from the one flag.
 */
#include "views/screens/call/call_widgets.h"

#include "config/size_config.h"
#include "platform/icon_font.h"

namespace kx {

QPushButton *callButton(bool answer, QWidget *parent)
{
    // Material "call" and "call_end".
    const IconData icon{answer ? char32_t(0xe0b0) : char32_t(0xe0b1), IconFamily::Material};
    auto *b = new QPushButton(parent);
    // Only the property tells the two kinds apart for a style sheet; no background is set here.
    b->setProperty("kxCall", answer ? "answer" : "end");
    b->setIcon(IconFont::icon(icon, Qt::white, SizeConfig::icon));
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace kx
