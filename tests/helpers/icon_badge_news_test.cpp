// The navigation badges count from the real caches and recount when the
// change bus announces something that can change their count.
#include "helper_fixture.h"

#include "models/conversation_model.h"
#include "models/object_list.h"
#include "platform/first_frame.h"
#include "providers/ws/change_bus.h"
#include "views/widgets/others/icon_badge_news.h"

#include <QSignalSpy>

using namespace kx;
using namespace kxtest;

namespace {

class IconBadgeNewsTest : public HelperFixture {
protected:
    void storeChat(const QString &id, qint64 unread, const QString &type, QLatin1String objectType)
    {
        auto c = ConversationModel::fromJson(Json{{"ConversationID", ss(id)},
                                                  {"Title", "T"},
                                                  {"Type", ss(type)},
                                                  {"UnreadCount", unread},
                                                  {"Joins", Json::array({{{"JoinerID", ss(kMe)}, {"SeenTime", 0}}})}});
        await(conversations().save(c, false));
        auto o = ObjectModel::empty(id);
        o->objectTypeID = QString(objectType);
        await(objects().save(o));
    }
    // The cache changes without telling the bus.
    void setUnread(const QString &id, qint64 unread)
    {
        auto c = conversations().getById(id);
        ASSERT_TRUE(c);
        c->unreadCount = unread;
        await(conversations().save(c, false));
    }
    void storeChatList(const QStringList &ids)
    {
        auto list = std::make_shared<ObjectList>();
        list->listName = QStringLiteral("CHAT_LIST");
        list->addAll(ids);
        await(objects().saveObjectList(list));
    }
    ChangeBus &bus() { return registry().bus(); }
};

} // namespace

TEST_F(IconBadgeNewsTest, CountsByRoute)
{
    storeChat(QStringLiteral("g1"), 3, QStringLiteral("group"), ObjectTypes::Group);
    storeChat(QStringLiteral("p1"), 1, QStringLiteral("p2p"), ObjectTypes::ChatP2P);
    storeChatList({QStringLiteral("g1"), QStringLiteral("p1")});
    Data::newMoments() = 2;
    IconBadgeNews home("/home", IconsOutlined::chat);
    IconBadgeNews notes("/chat_notification", IconsOutlined::notifications);
    IconBadgeNews moments("/moments", IconsOutlined::rss_feed);
    IconBadgeNews other("/search", IconsOutlined::search);
    EXPECT_EQ(home.badgeText(), "4");
    EXPECT_EQ(notes.badgeText(), ""); // no notification conversation known
    EXPECT_EQ(moments.badgeText(), "N");
    EXPECT_EQ(other.badgeText(), "");
    // Without a badge the icon takes the given colour, else the theme's, else
    // black at 38 %.
    IconBadgeNews plain("/search", IconsOutlined::search, false);
    EXPECT_EQ(plain.iconColor(), QColor(0, 0, 0, 97));
    IconBadgeNews given("/search", IconsOutlined::search, true, Qt::red);
    EXPECT_EQ(given.iconColor(), QColor(Qt::red));
}

TEST_F(IconBadgeNewsTest, TheChatCountWaitsForTheFirstFrame)
{
    storeChat(QStringLiteral("g1"), 3, QStringLiteral("group"), ObjectTypes::Group);
    storeChatList({QStringLiteral("g1")});
    FirstFrame::arm({}, 600000);
    IconBadgeNews home("/home", IconsOutlined::chat);
    EXPECT_EQ(home.count(), 0);
    FirstFrame::open();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(home.badgeText(), "3");
}

TEST_F(IconBadgeNewsTest, RecountsOnBusEventsOneTurnLater)
{
    storeChat(QStringLiteral("g1"), 3, QStringLiteral("group"), ObjectTypes::Group);
    storeChat(QStringLiteral("p1"), 0, QStringLiteral("p2p"), ObjectTypes::ChatP2P);
    storeChat(QStringLiteral("n1"), 0, QStringLiteral("p2p"), ObjectTypes::ChatP2P);
    storeChatList({QStringLiteral("g1"), QStringLiteral("p1")});
    Data::notificationConversationId() = QStringLiteral("n1");
    QCoreApplication::processEvents();
    IconBadgeNews home("/home", IconsOutlined::chat);
    IconBadgeNews notes("/chat_notification", IconsOutlined::notifications);
    IconBadgeNews moments("/moments", IconsOutlined::rss_feed);
    QSignalSpy homeNotified(&home.counter(), &CounterNotifier::changed);
    QSignalSpy notesNotified(&notes.counter(), &CounterNotifier::changed);
    QSignalSpy momentsNotified(&moments.counter(), &CounterNotifier::changed);
    EXPECT_EQ(home.count(), 3);

    // Twelve unread: the number with no upper limit.
    setUnread(QStringLiteral("p1"), 9);
    homeNotified.clear();
    struct Case {
        const char *name;
        QString key;
        ChangeValue value;
        bool recounts;
    };
    const Case cases[] = {
        {"a plain value changes nothing", ObjectEventId::KeyListChanged, ChangeValue{}, false},
        {"another text changes nothing", ObjectEventId::KeyListChanged, ChangeValue{QStringLiteral("BOOKMARK_LIST")},
         false},
        {"the chat list recounts", ObjectEventId::KeyListChanged, ChangeValue{QStringLiteral("CHAT_LIST")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bus().notifyChanged(c.key, c.value);
        EXPECT_EQ(home.count(), c.recounts ? 12 : 3);
        // Announced on the next turn of the loop, not during the event.
        EXPECT_EQ(homeNotified.size(), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(homeNotified.size(), c.recounts ? 1 : 0);
    }
    EXPECT_EQ(home.badgeText(), "12");
    // The same count again announces nothing.
    bus().notifyChanged(ObjectEventId::KeyObjectChanged, ObjectModel::empty(QStringLiteral("g1")));
    QCoreApplication::processEvents();
    EXPECT_EQ(homeNotified.size(), 1);

    // A conversation change recounts the notifications.
    setUnread(QStringLiteral("n1"), 5);
    bus().notifyChanged(ObjectEventId::TypeConversationChanged, conversations().getById(QStringLiteral("n1")));
    QCoreApplication::processEvents();
    EXPECT_EQ(notes.badgeText(), "5");
    EXPECT_GE(notesNotified.size(), 1);

    // New moments: only the feed entry follows them.
    Data::newMoments() = 7;
    bus().notifyChanged(ObjectEventId::KeyNewMoments);
    QCoreApplication::processEvents();
    EXPECT_EQ(moments.badgeText(), "N");
    EXPECT_EQ(home.count(), 12);
    EXPECT_EQ(momentsNotified.size(), 1);
    Data::newMoments() = 0;
    bus().notifyChanged(ObjectEventId::KeyNewMoments);
    QCoreApplication::processEvents();
    EXPECT_EQ(moments.badgeText(), "");
}
