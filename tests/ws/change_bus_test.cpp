/*
 * Exercises how the bus delivers events when listeners misbehave or change during delivery: they
 * throw, add or remove connections, announce again from inside a listener, or destroy a receiver.
 * Each test builds its own bus, attaches lambdas that append to a string list, and compares that
 * list with the exact expected order. Delivery is synchronous, so the list is complete as soon as
 * the notify call returns. The last test sets the generic key signal beside the typed ones, to
 * show which events raise both.
 */
#include "models/conversation_model.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "providers/ws/change_bus.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace kx;

namespace {

// Gives an empty string for a value of another alternative, where std::get alone would throw
// inside the listener.
QString textOf(const ChangeValue &v) { return std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString(); }

} // namespace

// The throwing listener sits between two recording ones, so the list shows both that the walk goes
// on past it and that the order holds.
TEST(ChangeBus, ThrowingListenerIsSkippedAndTheOthersStillGetTheEventInOrder)
{
    ChangeBus bus;
    QObject context;
    QStringList seen;
    bus.listen(&ChangeBus::changed, &context, [&](const QString &, const ChangeValue &v) { seen << "a:" + textOf(v); });
    bus.listen(&ChangeBus::changed, &context,
               [&](const QString &, const ChangeValue &) { throw std::runtime_error("boom"); });
    bus.listen(&ChangeBus::changed, &context, [&](const QString &, const ChangeValue &v) { seen << "c:" + textOf(v); });
    bus.listen(&ChangeBus::messageReceived, &context, [&](const MessageModel &) { throw std::runtime_error("bad"); });
    bus.listen(&ChangeBus::messageReceived, &context, [&](const MessageModel &m) { seen << "m:" + m.uuid; });
    bus.notifyListChanged(QStringLiteral("CHAT_LIST"));
    MessageModel message;
    message.uuid = QStringLiteral("u-1");
    bus.notifyMessage(message);
    EXPECT_EQ(seen, (QStringList{"a:CHAT_LIST", "c:CHAT_LIST", "m:u-1"}));
}

// Connected with QObject::connect instead of listen, so the exception leaves the slot and the
// notify call itself has to contain it.
TEST(ChangeBus, AThrowingBareConnectionDoesNotReachTheAnnouncer)
{
    ChangeBus bus;
    QObject context;
    QObject::connect(&bus, &ChangeBus::changed, &context,
                     [](const QString &, const ChangeValue &) { throw std::runtime_error("boom"); });
    EXPECT_NO_THROW(bus.notifyChanged(ObjectEventId::KeyNewMoments));
}

TEST(ChangeBus, ListenersChangingTheListDuringAWalkNeitherBreakNorRepeatIt)
{
    ChangeBus bus;
    QObject context;
    QStringList seen;
    // Declared before the first listener, which captures it by reference, and assigned further
    // down; no event may be raised before that assignment.
    QMetaObject::Connection third;
    // The first listener runs for the inner event as well; without this flag it would add a second
    // listener there.
    bool added = false;
    bus.listen(&ChangeBus::changed, &context, [&](const QString &key, const ChangeValue &) {
        seen << "first:" + key.left(4);
        if (!added) {
            added = true;
            bus.listen(&ChangeBus::changed, &context,
                       [&](const QString &k, const ChangeValue &) { seen << "added:" + k.left(4); });
        }
        // Runs before the third listener's turn, so that one is never called. The inner event
        // repeats the disconnect, which does nothing on a connection already gone.
        QObject::disconnect(third);
    });
    bus.listen(&ChangeBus::changed, &context, [&](const QString &key, const ChangeValue &) {
        seen << "second:" + key.left(4);
        // Re-entrant: the inner event is delivered in full before the walk goes on.
        if (key == ObjectEventId::KeyNewMoments)
            bus.notifyChanged(ObjectEventId::KeyScreenRefresh, QStringLiteral("x"));
    });
    third = bus.listen(&ChangeBus::changed, &context, [&](const QString &, const ChangeValue &) { seen << "third"; });

    // The outer e40f walk reaches first, which adds a listener and drops the third, then second,
    // which raises f244. That inner walk runs first, second and added in full. Back in the outer
    // walk nothing is left to call: no "third" and no "added:e40f".
    bus.notifyChanged(ObjectEventId::KeyNewMoments);
    // Added during the outer walk: waits for the next event (the inner one).
    EXPECT_EQ(seen, (QStringList{"first:e40f", "second:e40f", "first:f244", "second:f244", "added:f244"}));
}

TEST(ChangeBus, AReceiverDestroyedDuringAnEmissionGetsNothingAndLeavesNoConnection)
{
    ChangeBus bus;
    QObject first;
    // Held by pointer so that a listener can destroy it in the middle of an emission.
    auto doomed = std::make_unique<QObject>();
    QStringList seen;
    bus.listen(&ChangeBus::changed, &first, [&](const QString &, const ChangeValue &) {
        seen << "first";
        doomed.reset();
    });
    bus.listen(&ChangeBus::changed, doomed.get(), [&](const QString &, const ChangeValue &) { seen << "doomed"; });
    bus.listen(&ChangeBus::messageReceived, doomed.get(), [&](const MessageModel &) { seen << "doomed message"; });
    // This count covers the listeners of changed, the next one those of messageReceived.
    EXPECT_EQ(bus.objectListenerCount(), 2);
    EXPECT_EQ(bus.listenerCount(), 1);

    bus.notifyChanged(ObjectEventId::KeyNewMoments);
    bus.notifyMessage(MessageModel());
    EXPECT_EQ(seen, QStringList{"first"});
    // Destroying the receiver removed its connections to both signals; only the surviving
    // receiver's remains.
    EXPECT_EQ(bus.objectListenerCount(), 1);
    EXPECT_EQ(bus.listenerCount(), 0);
}

TEST(ChangeBus, TypedSignalsCarryTheEventsOfTheirKey)
{
    ChangeBus bus;
    QObject context;
    QStringList keys;
    QStringList typed;
    // Four characters of the key are enough to tell the events of this test apart.
    bus.listen(&ChangeBus::changed, &context, [&](const QString &k, const ChangeValue &) { keys << k.left(4); });
    bus.listen(&ChangeBus::objectChanged, &context,
               [&](const std::shared_ptr<ObjectModel> &o) { typed << "object:" + o->objectID; });
    bus.listen(&ChangeBus::listChanged, &context, [&](const QString &name) { typed << "list:" + name; });
    bus.listen(&ChangeBus::conversationChanged, &context, [&](const std::shared_ptr<ConversationModel> &c) {
        // A conversation event can carry a null pointer, so the listener has to check before
        // reading the id.
        typed << "conversation:" + (c ? c->id : QStringLiteral("<none>"));
    });
    bus.listen(&ChangeBus::avatarChanged, &context, [&](const ChangeValue &) { typed << "avatar"; });

    const auto object = ObjectModel::empty(QStringLiteral("o-1"));
    auto conversation = std::make_shared<ConversationModel>();
    conversation->id = QStringLiteral("c-1");
    bus.notifyChanged(ObjectEventId::KeyObjectChanged, object);
    bus.notifyListChanged(QStringLiteral("CHAT_LIST"));
    bus.notifyChanged(ObjectEventId::TypeConversationChanged, conversation);
    bus.notifyChanged(ObjectEventId::TypeConversationChanged); // not cached: none
    bus.notifyAvatarChanged(ChangeValue{});                    // nothing for none
    bus.notifyAvatarChanged(object);
    bus.notifyChanged(ObjectEventId::KeyNewMoments);    // no typed signal
    bus.notifyChanged(ObjectEventId::KeyObjectChanged); // no object: only the key

    // Eight notifications give seven keys, because the avatar call without a value is dropped
    // entirely. Five of them also raise a typed signal: the bare object change and the new-moments
    // key do not.
    EXPECT_EQ(keys, (QStringList{"30f5", "8eb5", "99fe", "99fe", "299d", "e40f", "30f5"}));
    EXPECT_EQ(typed,
              (QStringList{"object:o-1", "list:CHAT_LIST", "conversation:c-1", "conversation:<none>", "avatar"}));
}
