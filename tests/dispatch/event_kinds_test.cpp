// The kinds that double as change keys are written twice: once for the
// dispatch and once for the listeners of the change bus. A slip in either
// would leave the listeners deaf to what the server announces.
#include "providers/ws/change_bus.h"
#include "services/message_server_handler.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerEventKinds, DoubleAsTheChangeKeysOfTheBus)
{
    namespace S = kx::ServerEventKinds;
    namespace B = kx::ObjectEventId;
    const struct {
        const char *name;
        QLatin1String dispatch;
        QString bus;
    } cases[] = {
        {"KeyObjectChanged", S::KeyObjectChanged, B::KeyObjectChanged},
        {"KeyListChanged", S::KeyListChanged, B::KeyListChanged},
        {"TypeAvatarChanged", S::TypeAvatarChanged, B::TypeAvatarChanged},
        {"TypeConversationChanged", S::TypeConversationChanged, B::TypeConversationChanged},
        {"TypeObjectAddedToList", S::TypeObjectAddedToList, B::TypeObjectAddedToList},
        {"TypeSubObjectCreated", S::TypeSubObjectCreated, B::TypeSubObjectCreated},
        {"TypeObjectDeleted", S::TypeObjectDeleted, B::TypeObjectDeleted},
        {"TypeContactOnline", S::TypeContactOnline, B::TypeContactOnline},
        {"TypeContactOffline", S::TypeContactOffline, B::TypeContactOffline},
    };
    for (const auto &c : cases) EXPECT_EQ(QString(c.dispatch), c.bus) << c.name;

    ASSERT_EQ(std::size(S::AccessEventTypes), size_t(B::AccessEventTypes.size()));
    for (size_t i = 0; i < std::size(S::AccessEventTypes); ++i)
        EXPECT_EQ(QString(S::AccessEventTypes[i]), B::AccessEventTypes.at(qsizetype(i)));
}

} // namespace
