// The walk through content shared from another application: a text goes to
// a contact and to "Garden club" at once and the newcomer is back home; a
// photo then goes to the club alone and its chat opens.
#include "walk_fixture.h"

#include "platform/link_service.h"
#include "platform/share_receiver.h"
#include "services/dynamic_links.h"
#include "services/listen_sharing_intent.h"
#include "ws_server.h"

#include <QCheckBox>

namespace kxtest {
namespace {

const QString kWalkShareClub = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d501");

class ShareIntentWalkTest : public NewUserWalkTest {
protected:
    void SetUp() override
    {
        NewUserWalkTest::SetUp();
        if (HasFatalFailure()) return;
        kx::DynamicLinks::reset();
        kx::ListenSharingIntent::reset();
        registry().setLinkService(&links);
        registry().setShareReceiver(&receiver);
    }
    void TearDown() override
    {
        kx::DynamicLinks::reset();
        kx::ListenSharingIntent::reset();
        NewUserWalkTest::TearDown();
    }

    // Ticks the shown row of `id` on the share screen.
    void tickShared(const QString &id)
    {
        QCheckBox *box = nullptr;
        waitFor([&] {
            for (auto *b : window->findChildren<QCheckBox *>(QStringLiteral("kxShareIntentSelect")))
                if (b->isVisible() && b->property("objectId").toString() == id) box = b;
            return box != nullptr;
        });
        ASSERT_NE(box, nullptr) << id.toStdString();
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QCoreApplication::processEvents();
        ASSERT_TRUE(box->isChecked());
    }
    // Messages the server accepted whose body or files carry `what`.
    QList<Json> accepted(const QString &what) const
    {
        QList<Json> out;
        for (const auto &a : wsServer->accepted())
            if (QString::fromStdString(a.message.dump()).contains(what)) out << a.message;
        return out;
    }

    kx::FakeLinkService links;
    kx::FakeShareReceiver receiver;
};

TEST_F(ShareIntentWalkTest, ATextGoesToAContactAndTheClubAndAPhotoToTheClubAlone)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    // Home asked the link service and the share receiver once on the way in.
    ASSERT_TRUE(waitFor([&] { return links.initialRequests == 1 && receiver.textReads == 1; }));

    const QString text = QStringLiteral("Tomatoes are ripe: come and pick some");
    receiver.shareText(text);
    ASSERT_TRUE(waitRoute(QStringLiteral("share_intent")));
    ASSERT_NE(waitText(text), nullptr);
    ASSERT_NO_FATAL_FAILURE(tickShared(kTeoId));
    ASSERT_NO_FATAL_FAILURE(tickShared(kWalkShareClub));
    shoot(QStringLiteral("share-intent"));
    clickName(QStringLiteral("kxShareIntentCheck"));
    ASSERT_TRUE(waitRoute(QStringLiteral("/home")));
    ASSERT_TRUE(waitFor([&] { return accepted(text).size() == 2; }));
    const QList<Json> sent = accepted(text);
    EXPECT_EQ(kx::json::readString(sent[0], "ReceiverID").toLower(), kTeoId);
    EXPECT_EQ(kx::json::readString(sent[1], "ConversationID").toLower(), kWalkShareClub);

    // A photo for the club alone opens the club's chat.
    QImage photo(120, 90, QImage::Format_RGB32);
    photo.fill(QColor(0x69, 0xA5, 0x41));
    const QString path = QDir(home).filePath(QStringLiteral("ripe-tomatoes.png"));
    ASSERT_TRUE(photo.save(path));
    receiver.shareMedia({path});
    ASSERT_TRUE(waitRoute(QStringLiteral("share_intent")));
    ASSERT_NO_FATAL_FAILURE(tickShared(kWalkShareClub));
    clickName(QStringLiteral("kxShareIntentCheck"));
    ASSERT_TRUE(waitRoute(QStringLiteral("/chat")));
    ASSERT_TRUE(waitFor([&] { return accepted(QStringLiteral("ripe-tomatoes.png")).size() == 1; }));
    EXPECT_EQ(kx::json::readString(accepted(QStringLiteral("ripe-tomatoes.png"))[0], "ConversationID").toLower(),
              kWalkShareClub);
}

} // namespace
} // namespace kxtest
