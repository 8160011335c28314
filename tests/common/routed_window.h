#pragma once
// A 1280x800 window whose only content is the global navigator with the
// app's route table and the window's frame, as the app root has them; and
// its tidy end.
#include "helpers/navigator_history.h"
#include "app_routes.h"
#include "helpers/routes.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "views/window_frame.h"
#include "registry.h"

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace kxtest {

// With `history`, the navigation history follows the navigator.
inline kx::Navigator *openRoutedWindow(std::unique_ptr<QWidget> &window, bool history)
{
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new kx::Navigator(window.get());
    layout->addWidget(navigator);
    navigator->setRouteFactory(kx::AppRoutes::onGenerateRoute);
    kx::WindowFrame::install(navigator);
    if (history) navigator->addObserver(&kx::NavigatorHistory::instance());
    kx::Registry::instance().setNavigator(navigator);
    window->show();
    return navigator;
}

inline void closeRoutedWindow(std::unique_ptr<QWidget> &window, kx::Navigator *navigator, bool history)
{
    if (history && navigator) navigator->removeObserver(&kx::NavigatorHistory::instance());
    window.reset();
    QCoreApplication::processEvents();
    kx::Registry::instance().setNavigator(nullptr);
    if (history) kx::NavigatorHistory::reset();
}

// Answers the confirm dialog open on `window`: yes or close; false when none is open.
inline bool answerTopDialog(QWidget *window, bool yes)
{
    kx::DialogLayer *open = kx::topDialog(window);
    auto *button =
        open ? open->findChild<QWidget *>(yes ? QStringLiteral("kxDialogConfirm") : QStringLiteral("kxDialogClose"))
             : nullptr;
    if (!button) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// The toast shown on `window` now, if any.
inline QString shownToast(QWidget *window)
{
    kx::Overlay *o = kx::Overlay::of(window);
    return o && o->currentToast() ? o->currentToast()->text() : QString();
}

} // namespace kxtest
