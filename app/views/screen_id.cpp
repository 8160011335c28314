/*
 * Turns a screen identifier into the text that stands for it outside the program, by a plain
 * switch that gives each enumerator's own spelling.
 */
#include "views/screen_id.h"

namespace kx {

QString parseScreenId(SCREEN screen)
{
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point at one added to the enum but not here.
    switch (screen) {
    case SCREEN::APP_CONNECTS: return QStringLiteral("APP_CONNECTS");
    case SCREEN::BOOKMARK_LIST: return QStringLiteral("BOOKMARK_LIST");
    case SCREEN::BUCKET_TEMPLATE_LIST: return QStringLiteral("BUCKET_TEMPLATE_LIST");
    case SCREEN::CHAT_LIST: return QStringLiteral("CHAT_LIST");
    case SCREEN::CONTACT_LIST: return QStringLiteral("CONTACT_LIST");
    case SCREEN::FILES: return QStringLiteral("FILES");
    case SCREEN::FORM_LIST: return QStringLiteral("FORM_LIST");
    case SCREEN::LOGS: return QStringLiteral("LOGS");
    case SCREEN::MOMENT_LIST: return QStringLiteral("MOMENT_LIST");
    case SCREEN::OBJECT_VIEW: return QStringLiteral("OBJECT_VIEW");
    case SCREEN::SEARCH: return QStringLiteral("SEARCH");
    case SCREEN::SHARED_ITEM: return QStringLiteral("SHARED_ITEM");
    case SCREEN::SHARED_WITH_ME: return QStringLiteral("SHARED_WITH_ME");
    case SCREEN::TEMPLATE_LIST: return QStringLiteral("TEMPLATE_LIST");
    case SCREEN::TUNNEL_LIST: return QStringLiteral("TUNNEL_LIST");
    case SCREEN::UN_KNOWN: return QStringLiteral("UN_KNOWN");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; it gets the same
    // name as UN_KNOWN.
    return QStringLiteral("UN_KNOWN");
}

} // namespace kx
