#pragma once
// The dispatcher's screen-opening handlers against the stand-in server: a
// window whose navigator shows every named route as a label, the sheets, the
// server-event screens, the call screens and the pickers swapped for ones that
// record what was asked and answer what a test scripts.
#include "object_fixture.h"

#include "blocs/object/object_swipe_action_bloc.h"
#include "blocs/object/share_destination_data.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/location_picker.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/object_picker_seams.h"
#include "platform/toasts.h"
#include "platform/view_sheets.h"
#include "providers/call/call_provider.h"
#include "services/message_server_handler.h"
#include "spawn.h"

#include <QLabel>
#include <QVBoxLayout>
#include <functional>

namespace kxtest {

// A host that records its hooks.
class ActionHookHost : public kx::ObjectSwipeActionBloc {
public:
    // Holds "loading", "stop" and "<action>:<id>,<id>" in the order the hooks fired, so a test can
    // check order as well as content.
    QStringList hooks;
    bool pastePanel = true;
    void showLoading() override { hooks << QStringLiteral("loading"); }
    void stopLoading() override { hooks << QStringLiteral("stop"); }
    void objectChanged(kx::ActionType action, const QList<kx::ObjectModelPtr> &objects) override
    {
        QStringList ids;
        for (const auto &o : objects) ids << o->objectID;
        hooks << kx::actionTypeName(action) + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    bool showCopyPasteDialog() const override { return pastePanel; }
};

// Records each sheet asked for ("<sheet>|<detail>") and answers the script.
class ActionSheets : public kx::ViewSheets {
public:
    QStringList asked;
    // Null until a test sets it, and then null is what the chooser answers.
    std::shared_ptr<kx::ShareDestinationData> destinations;
    kx::ShareChooserOptions chooserOptions;
    // The publish page's check action: the edited bucket and the template.
    std::function<void(kx::ObjectModelPtr &bucket, kx::ObjectModelPtr &templ)> publishEdit;
    QPointer<QWidget> publishPage;
    // The outer optional says whether the sheet is answered at all. Inside it each end of the span
    // may be missing on its own, so {1000, nullopt} is an answer with a start and no end.
    std::optional<std::pair<std::optional<qint64>, std::optional<qint64>>> timeSpan;

    QCoro::Task<std::shared_ptr<kx::ShareDestinationData>> chooseDestinations(QWidget *,
                                                                              kx::ShareChooserOptions options) override
    {
        // The title has to be read here, before the next line moves the options away.
        asked << QStringLiteral("share|") + options.title;
        chooserOptions = std::move(options);
        auto out = destinations;
        co_return out;
    }
    QCoro::Task<> showLocation(QWidget *, double latitude, double longitude) override
    {
        // QString::arg writes a double with six significant digits, so 10.776889 is recorded as
        // 10.7769. Expected strings must be rounded the same way.
        asked << QStringLiteral("location|%1,%2").arg(latitude).arg(longitude);
        co_return;
    }
    QCoro::Task<> publishSettings(QWidget *context, kx::ObjectModelPtr bucket, kx::ObjectModelPtr templ,
                                  kx::PublishDone done) override
    {
        asked << QStringLiteral("publish|") + (bucket ? bucket->name : QString());
        // Without a script the request is recorded and the coroutine ends: no page opens and done
        // is not called.
        if (!publishEdit) co_return;
        // The callback gets references to this coroutine's own parameters, so it may change the
        // objects or put other ones in their place. Whatever it leaves there is what done receives
        // below.
        publishEdit(bucket, templ);
        // The page the steps run on: a dialog over the context.
        auto *page = new QLabel(QStringLiteral("publish"));
        kx::DialogOptions options;
        options.routeName = QStringLiteral("object_publish_setting");
        publishPage = page;
        // Spawned, not awaited, so that the coroutine can go on to call done while the dialog is
        // still up.
        kx::spawn(context->window(), kx::showDialog(context, page, options));
        QCoreApplication::processEvents();
        co_await done(page, bucket, templ);
    }
    QCoro::Task<> pickAvailableTime(QWidget *, qint64 startMs, qint64 endMs, bool readOnly,
                                    kx::AvailableTimeDone done) override
    {
        // A read-only request for 1000 to 2000 is recorded as "time|1000-2000|ro", an editable one
        // as "time|1000-2000".
        asked << QStringLiteral("time|%1-%2%3").arg(startMs).arg(endMs).arg(readOnly ? "|ro" : "");
        if (timeSpan) co_await done(timeSpan->first, timeSpan->second);
    }
    void openUserMoments(QWidget *, QString userID) override { asked << QStringLiteral("moments|") + userID; }
    QCoro::Task<> openObjectEdit(QWidget *, kx::ObjectModelPtr object) override
    {
        asked << QStringLiteral("edit|") + object->objectID;
        co_return;
    }
};

// Records the screens asked for by server events and by the reaction and access handlers. The live
// location switch is ignored and the sign-in prompt answers false.
class ActionEventScreens : public kx::ServerEventTargets {
public:
    QStringList opened;
    // What the last reactions screen would call on a change.
    std::function<void(std::shared_ptr<kx::ObjectModel>)> reactionsChanged;
    void openReactions(QWidget *, std::shared_ptr<kx::ObjectModel> object, int tab,
                       std::function<void(std::shared_ptr<kx::ObjectModel>)> changed) override
    {
        opened << QStringLiteral("reaction|%1|%2").arg(object->objectID).arg(tab);
        // Each opening replaces the callback kept before, so a test that opens two reaction
        // screens can only call the second one's.
        reactionsChanged = std::move(changed);
    }
    void openManageAccess(QWidget *, QString objectID, QString objectTypeID, QString ownerID,
                          std::optional<QString>) override
    {
        opened << QStringLiteral("manage_access|") + objectID + QLatin1Char('|') + objectTypeID + QLatin1Char('|')
                      + ownerID;
    }
    void switchLiveLocationTracking(bool) override {}
    QCoro::Task<bool> showExpiredSignIn(QWidget *) override { co_return false; }
};

// The window's toasts, recorded as the system's are: "<kind>: <text>".
class ActionToasts : public kx::Toasts {
public:
    std::function<void(const QString &)> sink;
    void show(const QString &text, const QColor &color, Callback, QWidget *) override
    {
        QString kind = QStringLiteral("toast");
        // The kind is worked out from the colour alone; a colour that matches none of the four is
        // recorded as "toast". Without a sink the toast is dropped.
        if (color == successColor)
            kind = QStringLiteral("success");
        else if (color == warningColor)
            kind = QStringLiteral("warning");
        else if (color == errorColor)
            kind = QStringLiteral("error");
        else if (color == infoColor)
            kind = QStringLiteral("info");
        if (sink) sink(kind + QStringLiteral(": ") + text);
    }
};

class ActionCallScreens : public kx::CallScreens {
public:
    QStringList calls; // "<conversation>|<callee>"
    // Answers true so that a call is not held back for want of a place to show its dialog.
    bool canShowDialog() override { return true; }
    void showCalling(const QString &conversationId, const QString &joinerId) override
    {
        calls << conversationId + QLatin1Char('|') + joinerId;
    }
    void showIncoming(kx::IncomingCall *) override {}
    QCoro::Task<> showRoom(kx::ConversationModelPtr, bool) override { co_return; }
};

// Tests derive from this class and use act() to run an action, cached() to get an object and
// backToList() between steps.
class ObjectActionFixture : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        auto *layout = new QVBoxLayout(window.get());
        // The window owns the navigator as its child, so resetting the window in TearDown deletes
        // it and leaves this raw pointer dangling.
        navigator = new kx::Navigator(window.get());
        layout->addWidget(navigator);
        navigator->setRouteFactory([this](const kx::RouteSettings &s) -> QWidget * {
            // Records a named route with its arguments, for example "/x|id=7" for a route "/x"
            // with the map {id: 7}.
            shownRoutes << s.name + routeDetail(s.arguments);
            return new QLabel(s.name);
        });
        registry().setNavigator(navigator);
        windowToasts.sink = [this](const QString &t) { shown << t; };
        registry().setToasts(&windowToasts);
        registry().setSheets(&sheets);
        registry().setScreens(&eventScreens);
        registry().setCategoryPicker(&categories);
        kx::CallProvider::instance().setScreens(&callScreens);
        kx::LocationPicker::setInstance(location);
        window->show();
        page = new QLabel(QStringLiteral("list"));
        kx::spawn(navigator, navigator->push(page, kx::RouteSettings{QStringLiteral("/home"), {}}));
        QCoreApplication::processEvents();
        // Drops whatever opening the first page recorded, so a test starts from an empty list.
        shownRoutes.clear();
    }

    void TearDown() override
    {
        // These setters were given addresses of fixture members, so they are cleared while the
        // members still exist. The window goes next, and the registry keeps its navigator until
        // the window's pending events have run.
        kx::CallProvider::instance().setScreens(nullptr);
        kx::LocationPicker::reset();
        registry().setSheets(nullptr);
        registry().setToasts(nullptr);
        registry().setScreens(nullptr);
        registry().setCategoryPicker(nullptr);
        window.reset();
        QCoreApplication::processEvents();
        registry().setNavigator(nullptr);
        ObjectFixture::TearDown();
    }

    static QString routeDetail(const QVariant &arguments)
    {
        if (!arguments.isValid()) return {};
        if (arguments.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = arguments.toMap();
            QStringList parts;
            // A QVariantMap iterates in key order, so the text does not depend on how the map was
            // filled: {b: 2, a: 1} gives "|a=1,b=2".
            for (auto it = map.begin(); it != map.end(); ++it) parts << it.key() + QLatin1Char('=') + it->toString();
            return QLatin1Char('|') + parts.join(QLatin1Char(','));
        }
        return QLatin1Char('|') + arguments.toString();
    }

    // Runs an action on `selection` from the list page, `picked` the row.
    void act(kx::ActionType action, QList<kx::ObjectModelPtr> selection, kx::ObjectModelPtr picked = nullptr)
    {
        // Chosen before the selection is moved from on the next line. With an empty selection and
        // no picked row this is null.
        const kx::ObjectModelPtr on = picked ? picked : selection.value(0);
        await(host.swipeAction(page, action, std::move(selection), on));
        QCoreApplication::processEvents();
    }

    kx::ObjectModelPtr cached(const QString &id)
    {
        // Asks the cache first and loads from the server only on a miss. The result is still null
        // when the load did not bring the object in, so callers should check it.
        if (auto o = objects().get(id)) return o;
        QStringList ids{id};
        await(objects().serverGetObjects(ids, false, false, false));
        return objects().get(id);
    }

    // Back to the list page; a page that took its place becomes the list.
    void backToList()
    {
        navigator->popUntil([](const kx::Route &r) { return r.name() == QLatin1String("/home"); });
        QCoreApplication::processEvents();
        // True when no "/home" route was left to pop back to. The page on top is then replaced by
        // a fresh list page, so later steps always find "/home" there.
        if (topRoute() != QLatin1String("/home")) {
            page = new QLabel(QStringLiteral("list"));
            kx::spawn(navigator, navigator->pushReplacement(page, kx::RouteSettings{QStringLiteral("/home"), {}}));
            QCoreApplication::processEvents();
        }
        // Read again on both paths, because the page held before may have been deleted along the
        // way.
        page = navigator->currentPage();
        shownRoutes.clear();
    }

    QString topRoute() const
    {
        const kx::RoutePtr top = navigator->currentRoute();
        return top ? top->name() : QString();
    }

    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
    // A QPointer turns null when the widget is deleted, so a test can tell that an action removed
    // the list page.
    QPointer<QWidget> page;
    QStringList shownRoutes;
    ActionHookHost host;
    ActionSheets sheets;
    ActionEventScreens eventScreens;
    ActionCallScreens callScreens;
    ActionToasts windowToasts;
    kx::FakeCategoryPicker categories;
    std::shared_ptr<kx::FakeLocationPicker> location = std::make_shared<kx::FakeLocationPicker>();
};

} // namespace kxtest
