#pragma once
// The base of every screen. It owns the screen's state holder and every
// subscription the screen makes (bloc, subject, change bus): they end with the
// screen, so a screen that is gone receives nothing and nothing has to be
// undone by hand. Handlers run inside the root zone. Theme and language
// changes reach applyTheme() and retranslate(); pages open by route name.
//
//   class NotesScreen : public Screen {
//       Q_OBJECT
//   public:
//       explicit NotesScreen(QWidget *parent = nullptr)
//           : Screen(parent), m_bloc(own(std::make_unique<NotesBloc>()))
//       {
//           setObjectName("kxNotesScreen"); // the sheet's selector
//           m_title = new QLabel(this);     // layouts, sizes from SizeConfig
//           retranslate();
//           watch(*m_bloc, [this](const NotesState &s) { showState(s); });
//           onBus(&ChangeBus::objectChanged, [this](const ObjectModelPtr &o) { ... });
//           connect(m_open, &QPushButton::clicked, this, [this] { pushNamed("/settings"); });
//       }
//   protected:
//       void retranslate() override { m_title->setText(KxLocalization::trans(this, "Notes")); }
//   private:
//       NotesBloc *m_bloc;
//       QLabel *m_title;
//   };
#include "platform/behavior_subject.h"
#include "platform/bloc.h"
#include "providers/ws/change_bus.h"
#include "root_zone.h"

#include <QMetaObject>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace kx {

class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(QWidget *parent = nullptr);
    ~Screen() override;

    // Subscriptions still held (bloc, subject and bus); tests.
    int subscriptionCount() const { return int(m_unsubscribe.size() + m_connections.size()); }

protected:
    // Takes the screen's state holder; it is closed and destroyed with the
    // screen, after every subscription is gone.
    template <typename Holder>
    Holder *own(std::unique_ptr<Holder> holder)
    {
        Holder *raw = holder.get();
        std::shared_ptr<Holder> kept(std::move(holder));
        m_owned.push_back([kept]() mutable {
            if constexpr (requires { kept->close(); }) kept->close();
            kept.reset();
        });
        return raw;
    }

    // Every state of `bloc` from now on, until the screen goes (or the bloc).
    template <typename Event, typename State, typename F>
    void watch(Bloc<Event, State> &bloc, F handler)
    {
        const ListenerId id =
            bloc.listen([handler = std::move(handler)](const State &state) { RootZone::run([&] { handler(state); }); });
        m_unsubscribe.push_back([&bloc, id, alive = bloc.lifetime()] {
            if (!alive.expired()) bloc.unlisten(id);
        });
    }

    // The subject's current value at once, then every later one.
    template <typename T, typename F>
    void watch(BehaviorSubject<T> &subject, F handler)
    {
        const ListenerId id = subject.subscribe(
            [handler = std::move(handler)](const T &value) { RootZone::run([&] { handler(value); }); });
        m_unsubscribe.push_back([&subject, id, alive = subject.lifetime()] {
            if (!alive.expired()) subject.unsubscribe(id);
        });
    }

    // A signal of the change bus, e.g. &ChangeBus::objectChanged.
    template <typename... Args, typename F>
    void onBus(void (ChangeBus::*signal)(Args...), F handler)
    {
        m_connections.push_back(connect(&bus(), signal, this, [handler = std::move(handler)](Args... args) {
            RootZone::run([&] { handler(args...); });
        }));
    }

    // Route changes through this screen's navigator; an unknown name or a
    // missing navigator is reported in the root zone and changes nothing.
    void pushNamed(const QString &route, const QVariant &arguments = {});
    void replaceWithNamed(const QString &route, const QVariant &arguments = {});
    // Opens `route` and removes every route below it.
    void resetToNamed(const QString &route, const QVariant &arguments = {});

    // Called when another theme is in force (the sheet and palette already
    // are): for what the sheet cannot reach, e.g. painted colours.
    virtual void applyTheme() {}
    // Called when the language changed: set every text again.
    virtual void retranslate() {}

    void changeEvent(QEvent *event) override;

private:
    static ChangeBus &bus();
    template <typename Go>
    void navigate(const QString &route, Go go);

    std::vector<std::function<void()>> m_unsubscribe;
    std::vector<QMetaObject::Connection> m_connections;
    std::vector<std::function<void()>> m_owned;
};

} // namespace kx
