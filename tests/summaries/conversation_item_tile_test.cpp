// The conversation tile follows its own conversation's change events only.
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "views/widgets/message/conversation_item_tile.h"

#include <gtest/gtest.h>

namespace kxtest {
namespace {

// Builds a conversation with one message from "someone", for a test that two tiles on the shared
// change bus keep apart. The test notes each tile's refresh count, publishes a changed model and
// compares the counts again: the tile with the same id goes up by one and the other keeps its
// count and texts.
std::shared_ptr<kx::ConversationModel> conversation(const char *id, const char *title, const char *body)
{
    auto c = std::make_shared<kx::ConversationModel>(QString::fromLatin1(id));
    c->title = QString::fromLatin1(title);
    c->lastMessage = kx::MessageModel::fromJson({{"SenderID", "someone"}, {"Body", body}, {"ConversationID", id}});
    return c;
}

TEST(ConversationItemTileEvents, AChangeRedrawsOnlyItsOwnTile)
{
    kx::Data::reset();
    kx::Data::setUser(kx::ObjectModel::empty(QStringLiteral("me")));
    kx::ConversationItemTile first(conversation("c1", "Plot", "water the beans"));
    kx::ConversationItemTile second(conversation("c2", "Shed", "key under the pot"));
    EXPECT_EQ(first.titleText(), QStringLiteral("Plot"));
    const int firstBefore = first.refreshCount();
    const int secondBefore = second.refreshCount();

    // A separate object with the id c1, so the tile has to match by id and not by pointer, and
    // take its text from the model in the event.
    auto changed = conversation("c1", "Plot", "beans are up");
    // The sender now equals the user set above, which brings in the "You: " prefix.
    changed->lastMessage->senderID = QStringLiteral("me");
    kx::Registry::instance().bus().notifyChanged(kx::ObjectEventId::TypeConversationChanged, changed);
    EXPECT_EQ(first.refreshCount(), firstBefore + 1);
    EXPECT_EQ(first.lastMessageText(), QStringLiteral("You: beans are up"));
    EXPECT_EQ(second.refreshCount(), secondBefore);
    EXPECT_EQ(second.titleText(), QStringLiteral("Shed"));
    EXPECT_EQ(second.lastMessageText(), QStringLiteral("key under the pot"));

    // Other keys and values are ignored.
    kx::Registry::instance().bus().notifyChanged(kx::ObjectEventId::TypeConversationChanged, QStringLiteral("c1"));
    kx::Registry::instance().bus().notifyChanged(QStringLiteral("another-key"), changed);
    EXPECT_EQ(first.refreshCount(), firstBefore + 1);
    kx::Data::reset();
}

} // namespace
} // namespace kxtest
