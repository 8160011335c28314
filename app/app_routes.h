#pragma once
// The app's route table: the page of every named route. The app root's
// navigator builds its pages here; code below the views opens them by name
// (helpers/routes.h holds the names and their arguments).
#include "platform/navigator.h"

namespace kx {

class AppRoutes {
public:
    // The page of a named route; nullptr for a name outside the table.
    // "/chat" built by a navigator is that navigator's one chat screen,
    // made in its frame the first time and then kept; built outside one, a
    // screen of its own, opened at once.
    static QWidget *onGenerateRoute(const RouteSettings &settings);
};

} // namespace kx
