// The home pages still to come, each a placeholder page until its screen is
// part of the app; filling one of these is all a page's screen needs here.
#include "views/screens/home_screen.h"
#include "views/screens/placeholder_screen.h"

namespace kx {

QWidget *makeChatListPage() { return new PlaceholderScreen(QStringLiteral("/home"), QStringLiteral("ChatListPage")); }

QWidget *makeBookmarksPage()
{
    return new PlaceholderScreen(QStringLiteral("/bookmark"), QStringLiteral("BookmarksPage"));
}

QWidget *makeLinksPage() { return new PlaceholderScreen(QStringLiteral("/links"), QStringLiteral("LinksPage")); }

QWidget *makeMomentPage() { return new PlaceholderScreen(QStringLiteral("/moments"), QStringLiteral("MomentPage")); }

QWidget *makeSearchPage() { return new PlaceholderScreen(QStringLiteral("/search"), QStringLiteral("SearchPage")); }

} // namespace kx
