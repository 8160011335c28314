/*
 * Checks the process-wide state behind the static Data accessors: its defaults, its change signals
 * and what survives sign-out. Many accessors return references or shared pointers, so the tests
 * compare addresses as well as values to tell an object emptied in place from one that was
 * replaced. Data::clear resets the signed-in part and announces the empty user, while Data::reset
 * announces nothing. Since this state outlives a single call, the order of steps within a test
 * matters.
 */
#include "models/auth_info.h"
#include "models/category_search_hierarchy.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_access_entity.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "registry.h"
#include "models_test_util.h"

using namespace kx;

namespace {
class DataTest : public kxtest::ModelsTest {};
} // namespace

TEST_F(DataTest, MembersAreMadeOnFirstReadAndKept)
{
    EXPECT_EQ(Data::user()->objectID, "");
    // Both reads must give the same pointer; a new empty user on each read would lose changes made
    // through the first.
    EXPECT_EQ(Data::user(), Data::user());
    EXPECT_EQ(Data::authInfo()->toString(), AuthInfo().toString());
    EXPECT_EQ(Data::userSettings()->accountMode, AccountMode::ANONYMOUS);
    EXPECT_EQ(Data::userSettings()->enableTouchPinLock, 1);
    EXPECT_TRUE(Data::objectAccessEntityList()->entities.isEmpty());
    EXPECT_TRUE(Data::clipboardData().isEmpty());
    EXPECT_TRUE(Data::appInForeground());
    EXPECT_TRUE(Data::resources().is_object());
    EXPECT_FALSE(Data::notificationConversationId());
}

// The channel belongs to Registry and Data only hands it out, so neither clear nor reset may
// replace it. Code that holds the pointer can go on using it across a sign-out.
TEST_F(DataTest, OneChannelForTheProcess)
{
    WsChannel *first = Data::webSocket();
    EXPECT_EQ(first, &Registry::instance().channel());
    EXPECT_EQ(Data::webSocket(), first);
    Data::clear();
    EXPECT_EQ(Data::webSocket(), first); // sign-out keeps the channel
    Data::reset();
    EXPECT_EQ(Data::webSocket(), first);
}

TEST_F(DataTest, ReplacingTheUserSettingsOrContactsIsAnnounced)
{
    QStringList heard;
    // Used as the context object of the connections, so destroying it cuts them. It is declared
    // after the list the lambdas write to and is therefore destroyed first, which means no signal
    // can reach a list that is gone.
    auto listener = std::make_unique<QObject>();
    QObject::connect(&Data::instance(), &Data::userChanged, listener.get(),
                     [&](const std::shared_ptr<ObjectModel> &u) { heard << "user:" + u->objectID; });
    QObject::connect(&Data::instance(), &Data::settingsChanged, listener.get(),
                     [&](const std::shared_ptr<UserSetting> &s) { heard << "settings:" + s->language; });
    QObject::connect(&Data::instance(), &Data::contactListChanged, listener.get(),
                     [&] { heard << QStringLiteral("contacts:%1").arg(Data::contactList().size()); });

    Data::setUser(ObjectModel::empty("u-1"));
    auto settings = std::make_shared<UserSetting>();
    settings->language = "de";
    Data::setUserSettings(settings);
    Data::setContactList({ObjectModel::empty("c-1"), ObjectModel::empty("c-2")});
    Data::clear(); // the user goes back to the empty one
    // A null user is replaced by an empty object before it is announced, so receivers can
    // dereference the pointer, as the lambda above does. Together with the clear before it, this
    // makes two "user:" entries and five in all.
    Data::setUser(nullptr);
    EXPECT_EQ(heard, (QStringList{"user:u-1", "settings:de", "contacts:2", "user:", "user:"}));
    EXPECT_TRUE(Data::user());
    // Reset is quiet.
    Data::reset();
    EXPECT_EQ(heard.size(), 5);

    // A receiver that is gone hears nothing more.
    listener.reset();
    Data::setUser(ObjectModel::empty("u-2"));
    EXPECT_EQ(heard.size(), 5);
}

TEST_F(DataTest, ClearResetsExactlyTheSignedInState)
{
    *Data::authInfo() = AuthInfo::fromJson(Json::parse(R"({"AUTH_UID":"u-me","AUTH_NAME":"Mira","AUTH_TOKEN":"t"})"));
    // Kept to compare after the clear: the settings must be the very same object, not an equal new
    // one.
    auto settings = Data::userSettings();
    settings->language = "fr";
    auto oldUser = signIn();
    Data::currentConversation() = "c-open";
    Data::searchCategories().append(CategorySearchHierarchyEntity());
    // The address is taken before the clear because code may hold a reference to this list, which
    // has to stay valid.
    QList<CategorySearchHierarchyEntity> *categories = &Data::searchCategories();
    Data::appInForeground() = false;
    auto access = Data::objectAccessEntityList();
    Data::notificationConversationId() = "n";
    Data::formTemplateConversationId() = "f";
    Data::savedSearchConversationId() = "s";
    Data::suggestionSearchConversationId() = "g";
    Data::clipboardData().type = "Object";
    Data::clipboardData().value = oldUser;
    Data::setContactList({oldUser});
    Data::watchedObjectIDs() << "w";
    Data::syncedStatus().insert("SCREEN.CHAT_LIST", true);
    Data::newMoments() = 4;
    Data::refererDeviceId() = "device";
    Data::resources()["WebSources"] = Json::array({"x"});

    Data::clear();

    EXPECT_EQ(Data::user()->objectID, "");
    // The user is replaced and the old object is not blanked, so the contact list and clipboard
    // that still share it keep their data.
    EXPECT_NE(Data::user(), oldUser);
    EXPECT_EQ(Data::authInfo()->token, "");
    // Only the token is dropped from the sign-in data. The id and name stay and still tell who was
    // signed in last.
    EXPECT_EQ(Data::authInfo()->uid, "u-me");
    EXPECT_EQ(Data::authInfo()->name, "Mira");
    EXPECT_TRUE(Data::searchCategories().isEmpty());
    EXPECT_EQ(&Data::searchCategories(), categories); // emptied in place
    EXPECT_TRUE(Data::syncedStatus().isEmpty());
    // The ids are optional values, so a single false result proves that all four are unset, not
    // merely empty.
    EXPECT_FALSE(Data::notificationConversationId() || Data::formTemplateConversationId()
                 || Data::savedSearchConversationId() || Data::suggestionSearchConversationId());
    EXPECT_EQ(Data::newMoments(), 0);
    // Left as they were.
    EXPECT_EQ(Data::userSettings(), settings);
    EXPECT_EQ(Data::userSettings()->language, "fr");
    EXPECT_EQ(Data::currentConversation(), "c-open");
    EXPECT_FALSE(Data::appInForeground());
    EXPECT_EQ(Data::objectAccessEntityList(), access);
    EXPECT_EQ(Data::clipboardData().type, "Object");
    // Contacts outlive the clear, which fits the signal test, where clearing announced a user but
    // no contact change.
    EXPECT_EQ(Data::contactList().size(), 1);
    EXPECT_EQ(Data::watchedObjectIDs(), QStringList{"w"});
    EXPECT_EQ(Data::refererDeviceId(), "device");
    EXPECT_EQ(Data::resources().at("WebSources").size(), 1u);
}

TEST_F(DataTest, ClipboardClear)
{
    ClipboardDataInfo &clip = Data::clipboardData();
    // Clearing an already empty clipboard must do no harm.
    clip.clear();
    EXPECT_TRUE(clip.isEmpty());
    clip.type = "Message";
    clip.value = std::make_shared<MessageModel>();
    clip.text = "x";
    // Type, value and text must all go, and the value's share in the message is released. The
    // entry is emptied in place, so the reference taken at the start still refers to the shared
    // clipboard.
    clip.clear();
    EXPECT_TRUE(clip.isEmpty());
    EXPECT_EQ(&clip, &Data::clipboardData());
}
