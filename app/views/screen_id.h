#pragma once
// Screen identifiers: the screen id of a view report and the name of a server
// object list. Only the names travel.
#include <QString>

namespace kx {

enum class SCREEN {
    APP_CONNECTS,
    BOOKMARK_LIST,
    BUCKET_TEMPLATE_LIST,
    CHAT_LIST,
    CONTACT_LIST,
    FILES,
    FORM_LIST,
    LOGS,
    MOMENT_LIST,
    OBJECT_VIEW,
    SEARCH,
    SHARED_ITEM,
    SHARED_WITH_ME,
    TEMPLATE_LIST,
    TUNNEL_LIST,
    UN_KNOWN,
};

// The value's name: SCREEN::CHAT_LIST gives "CHAT_LIST".
QString parseScreenId(SCREEN screen);

} // namespace kx
