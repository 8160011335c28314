// Every bus event also arrives as its typed signal.
#include "models/conversation_model.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "providers/ws/change_bus.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kx;

// Each row raises one event on its own bus and compares the whole sequence of signals heard, so a
// missing signal, an extra one or a changed order fails. "changed" is expected ahead of the typed
// signal.
TEST(ChangeBusSignals, EachEventRaisesItsTypedSignal)
{
    const auto object = ObjectModel::empty(QStringLiteral("o1"));
    const auto conversation = std::make_shared<ConversationModel>();
    struct Case {
        const char *what;
        // Takes the bus as a parameter because the loop builds a new one per row; the rows capture
        // only the shared payloads.
        std::function<void(ChangeBus &)> raise;
        // Signals in order of arrival. Without a value an object event still raises "changed",
        // while an avatar event raises nothing.
        QStringList heard;
    } cases[] = {
        {"object",
         [&](ChangeBus &b) { b.notifyChanged(ObjectEventId::KeyObjectChanged, object); },
         {"changed", "object"}},
        {"object without a value", [](ChangeBus &b) { b.notifyChanged(ObjectEventId::KeyObjectChanged); }, {"changed"}},
        {"list", [](ChangeBus &b) { b.notifyListChanged(QStringLiteral("CHAT_LIST")); }, {"changed", "list"}},
        {"conversation",
         [&](ChangeBus &b) { b.notifyChanged(ObjectEventId::TypeConversationChanged, conversation); },
         {"changed", "conversation"}},
        {"avatar", [&](ChangeBus &b) { b.notifyAvatarChanged(object); }, {"changed", "avatar"}},
        {"avatar without a value", [](ChangeBus &b) { b.notifyAvatarChanged({}); }, {}},
        {"other key",
         [](ChangeBus &b) { b.notifyChanged(ObjectEventId::KeyScreenRefresh, QStringLiteral("X")); },
         {"changed"}},
        {"message", [](ChangeBus &b) { b.notifyMessage(MessageModel{}); }, {"message"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new bus per row keeps the previous row's connections, whose lambdas refer to that
        // row's list, out of this one.
        ChangeBus bus;
        QStringList heard;
        QObject::connect(&bus, &ChangeBus::changed, [&](const QString &, const ChangeValue &) { heard << "changed"; });
        QObject::connect(&bus, &ChangeBus::objectChanged, [&](const std::shared_ptr<ObjectModel> &o) {
            // Compares shared pointers, so the listener must get the very instance that was
            // announced; an equal copy would fail.
            EXPECT_EQ(o, object);
            heard << "object";
        });
        QObject::connect(&bus, &ChangeBus::listChanged, [&](const QString &name) {
            EXPECT_EQ(name, QStringLiteral("CHAT_LIST"));
            heard << "list";
        });
        QObject::connect(&bus, &ChangeBus::conversationChanged, [&](const std::shared_ptr<ConversationModel> &cv) {
            EXPECT_EQ(cv, conversation);
            heard << "conversation";
        });
        QObject::connect(&bus, &ChangeBus::avatarChanged, [&](const ChangeValue &) { heard << "avatar"; });
        QObject::connect(&bus, &ChangeBus::messageReceived, [&](const MessageModel &) { heard << "message"; });
        c.raise(bus);
        // No event loop runs in between, so the signals must have been delivered before raise
        // returned.
        EXPECT_EQ(heard, c.heard);
    }
}
