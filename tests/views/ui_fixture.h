/*
 * Gives each test a 420 x 720 window whose navigator has opened "/home", under a clock set to a
 * fixed time. SetUp registers the navigator globally before pushing the page and showing the
 * window; TearDown destroys the window and then clears the global services and the clock, so
 * nothing leaks into the next test. The helpers look up the dialog on top and send real mouse
 * clicks.
 */
#pragma once
// A shown root window with the global navigator on its first page, a fake
// clock, and fake device services; everything reset afterwards.
#include "spawn.h"
#include "locale/kx_localization.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "platform/permissions.h"
#include "platform/system_toast.h"
#include "registry.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kx::Clock::useFake(QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate));
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("root"));
        window->resize(420, 720);
        window->setStyleSheet(QStringLiteral("#root { background: white; }"));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new kx::Navigator(window.get());
        layout->addWidget(navigator);
        kx::Registry::instance().setNavigator(navigator);
        navigator->setRouteFactory([](const kx::RouteSettings &s) -> QWidget * {
            // The one name without a page, for trying out a route that cannot be built.
            if (s.name == QLatin1String("/nowhere")) return nullptr;
            auto *page = new QLabel(QStringLiteral("page ") + s.name);
            page->setObjectName(s.name);
            page->setAlignment(Qt::AlignCenter);
            return page;
        });
        kx::spawn(navigator->pushNamed(QStringLiteral("/home")));
        window->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
        kx::Registry::instance().setNavigator(nullptr);
        kx::KxLocalization::reset();
        kx::Registry::instance().setPermissions(nullptr);
        kx::Registry::instance().setSystemToast(nullptr);
        kx::Clock::useReal();
    }

    kx::DialogLayer *dialog() const { return kx::topDialog(window.get()); }

    template <typename T = QWidget>
    T *inDialog(const char *name) const
    {
        kx::DialogLayer *d = dialog();
        return d ? d->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }

    void click(QWidget *w) const
    {
        // A failed ASSERT leaves this helper but not the test calling it, which goes on with its
        // next line.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window through its parent, so it must not be used once the window is reset.
    kx::Navigator *navigator = nullptr;
};
