#pragma once
// A 1280x800 window whose only content is the global navigator with the
// app's route table, as the app root has it; and its tidy end.
#include "helpers/navigator_history.h"
#include "helpers/routes.h"
#include "platform/navigator.h"

#include <QCoreApplication>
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
    navigator->setRouteFactory(kx::Routes::onGenerateRoute);
    if (history) navigator->addObserver(&kx::NavigatorHistory::instance());
    kx::Navigator::setGlobal(navigator);
    window->show();
    return navigator;
}

inline void closeRoutedWindow(std::unique_ptr<QWidget> &window, kx::Navigator *navigator, bool history)
{
    if (history && navigator) navigator->removeObserver(&kx::NavigatorHistory::instance());
    window.reset();
    QCoreApplication::processEvents();
    kx::Navigator::reset();
    if (history) kx::NavigatorHistory::reset();
}

} // namespace kxtest
