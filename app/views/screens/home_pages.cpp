// The home pages: the named object lists, and placeholder pages for the
// screens that are not part of the app yet.
#include "views/screens/home_screen.h"
#include "views/screens/chat/chat_list_page.h"
#include "views/screens/objects/bookmarks_page.h"
#include "views/screens/objects/links_page.h"
#include "views/screens/objects/moment_page.h"
#include "views/screens/placeholder_screen.h"
#include "views/screens/search/search_page.h"

namespace kx {

QWidget *makeChatListPage(QWidget *parent) { return new ChatListPage(parent); }

QWidget *makeBookmarksPage(QWidget *parent) { return new BookmarksPage(parent); }

QWidget *makeLinksPage(QWidget *parent) { return new LinksPage(parent); }

QWidget *makeMomentPage(QWidget *parent) { return new MomentPage(QString(), parent); }

QWidget *makeSearchPage(QWidget *parent) { return new SearchPage(parent); }

} // namespace kx
