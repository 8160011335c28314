#include "providers/ws/change_bus.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kx;

namespace {

QString textOf(const ChangeValue &v) { return std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString(); }

} // namespace

TEST(ChangeBus, SameOwnerRegistersOnceAndOneRemovalRemovesIt)
{
    ChangeBus bus;
    int calls = 0;
    int owner = 0;
    const auto t1 = bus.addObjectListener([&](const QString &, const ChangeValue &) { ++calls; }, &owner);
    const auto t2 = bus.addObjectListener([&](const QString &, const ChangeValue &) { calls += 100; }, &owner);
    EXPECT_EQ(t1, t2);
    bus.notifyChanged(ObjectEventId::KeyNewMoments);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(bus.removeObjectListener(t1));
    bus.notifyChanged(ObjectEventId::KeyNewMoments);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(bus.objectListenerCount(), 0);
}

TEST(ChangeBus, RemoveListenerFallsBackToChangeListenersAndTokensNeverClash)
{
    ChangeBus bus;
    const auto m = bus.addListener([](const MessageModel &) {});
    const auto c = bus.addObjectListener([](const QString &, const ChangeValue &) {});
    EXPECT_NE(m, c);
    EXPECT_TRUE(bus.removeListener(c));
    EXPECT_EQ(bus.objectListenerCount(), 0);
    EXPECT_EQ(bus.listenerCount(), 1);
    EXPECT_FALSE(bus.removeObjectListener(m)); // not a change listener
    EXPECT_TRUE(bus.removeListener(m));
    EXPECT_FALSE(bus.removeListener(m));
}

TEST(ChangeBus, ThrowingListenerIsSkippedAndTheOthersStillGetTheEventInOrder)
{
    ChangeBus bus;
    QStringList seen;
    bus.addObjectListener([&](const QString &k, const ChangeValue &v) { seen << "a:" + textOf(v); });
    bus.addObjectListener([&](const QString &, const ChangeValue &) { throw std::runtime_error("boom"); });
    bus.addObjectListener([&](const QString &k, const ChangeValue &v) { seen << "c:" + textOf(v); });
    bus.notifyListChanged(QStringLiteral("CHAT_LIST"));
    EXPECT_EQ(seen, (QStringList{"a:CHAT_LIST", "c:CHAT_LIST"}));
}

TEST(ChangeBus, ListenersChangingTheListDuringAWalkNeitherBreakNorRepeatIt)
{
    ChangeBus bus;
    QStringList seen;
    ListenerToken third = 0;
    ListenerToken added = 0;
    bus.addObjectListener([&](const QString &key, const ChangeValue &) {
        seen << "first:" + key.left(4);
        if (!added)
            added = bus.addObjectListener([&](const QString &k, const ChangeValue &) { seen << "added:" + k.left(4); });
        bus.removeObjectListener(third);
    });
    bus.addObjectListener([&](const QString &key, const ChangeValue &) {
        seen << "second:" + key.left(4);
        // Re-entrant: the inner event is delivered in full before the walk goes on.
        if (key == ObjectEventId::KeyNewMoments)
            bus.notifyChanged(ObjectEventId::KeyScreenRefresh, QStringLiteral("x"));
    });
    third = bus.addObjectListener([&](const QString &, const ChangeValue &) { seen << "third"; });

    bus.notifyChanged(ObjectEventId::KeyNewMoments);
    // Added during the outer walk: waits for the next event (the inner one).
    EXPECT_EQ(seen, (QStringList{"first:e40f", "second:e40f", "first:f244", "second:f244", "added:f244"}));
}

TEST(ChangeBus, AvatarChangedWithoutValueRaisesNothingAndNoneValuesArrive)
{
    ChangeBus bus;
    QStringList keys;
    int noneValues = 0;
    bus.addObjectListener([&](const QString &k, const ChangeValue &v) {
        keys << k;
        if (std::holds_alternative<std::monostate>(v)) ++noneValues;
    });
    bus.notifyAvatarChanged(ChangeValue{});
    EXPECT_TRUE(keys.isEmpty());
    bus.notifyChanged(ObjectEventId::TypeConversationChanged, std::shared_ptr<ConversationModel>());
    bus.notifyChanged(ObjectEventId::TypeConversationChanged);
    EXPECT_EQ(keys.size(), 2);
    EXPECT_EQ(noneValues, 1);
}
