// The home pages: the named object lists, and placeholder pages for the
// screens that are not part of the app yet.
#include "views/screens/home_screen.h"
#include "views/screens/chat/chat_list_page.h"
#include "views/screens/objects/links_page.h"
#include "views/screens/objects/object_list_page.h"
#include "views/screens/placeholder_screen.h"

namespace kx {

QWidget *makeChatListPage() { return new ChatListPage; }

QWidget *makeBookmarksPage() { return new ObjectListPage(SCREEN::BOOKMARK_LIST); }

QWidget *makeLinksPage() { return new LinksPage; }

QWidget *makeMomentPage() { return new ObjectListPage(SCREEN::MOMENT_LIST); }

QWidget *makeSearchPage() { return new PlaceholderScreen(QStringLiteral("/search"), QStringLiteral("SearchPage")); }

} // namespace kx
