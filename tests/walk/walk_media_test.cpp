// The walk through pictures and calls: photos sent from the sheet opened in
// the gallery and stepped through, and a demo contact called from the chat.
#include "walk_fixture.h"

#include "media/demo_participants.h"
#include "media/media_server.h"
#include "platform/ringtone.h"
#include "views/screens/call/participant_widget.h"
#include "views/screens/conversation/group_image_view.h"
#include "views/widgets/message/chat_message_delegate.h"

#include <QDate>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyleOptionViewItem>

namespace kxtest {
namespace {

// A point on the first photo of the open chat, oldest first; (-1, -1) when none shows.
QPoint firstPhoto(kx::ChatMessageList *list)
{
    QAbstractItemModel *model = list->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, 0);
        list->scrollTo(index);
        QCoreApplication::processEvents();
        QStyleOptionViewItem option;
        option.rect = list->visualRect(index);
        for (int y = option.rect.top(); y < option.rect.bottom(); y += 4)
            for (int x = option.rect.left(); x < option.rect.right(); x += 4) {
                QRect rect;
                if (list->rowDelegate()->entryAt(option, index, {x, y}, &rect) == 0) return rect.center();
            }
    }
    return {-1, -1};
}

TEST_F(NewUserWalkTest, ThePhotoGalleryFillsTheWindowAndStepsWithTheKeys)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    const QString sunset = savePicture(QStringLiteral("sunset.png"), QColor(0xE0, 0x80, 0x30), QSize(640, 480));
    const QString pond = savePicture(QStringLiteral("pond.png"), QColor(0x30, 0x60, 0xC0), QSize(480, 640));
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    ASSERT_NO_FATAL_FAILURE(typeAndSend(QStringLiteral("Two pictures of the lake")));
    ASSERT_TRUE(waitFor([&] { return serverMessagesWith(kTeoId).size() == 1; }));
    for (const QString &path : {sunset, pond}) {
        const size_t before = serverMessagesWith(kTeoId).size();
        ASSERT_NO_FATAL_FAILURE(attachFromSheet(QStringLiteral("Photos"), path));
        ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxComposerSend")));
        ASSERT_TRUE(waitFor([&] { return serverMessagesWith(kTeoId).size() == before + 1; }));
    }

    // The server dates files to the second: the sunset a minute before the pond.
    auto &files = kx::testserver::endpointState(*server).files;
    qint64 pondTime = 0;
    for (const auto &[id, f] : files)
        if (f.name == QLatin1String("pond.png")) pondTime = f.createdAt;
    for (auto &[id, f] : files)
        if (f.name == QLatin1String("sunset.png")) f.createdAt = pondTime - 60000;

    auto *list = qobject_cast<kx::ChatMessageList *>(messageList());
    ASSERT_NE(list, nullptr);
    QPoint at;
    ASSERT_TRUE(waitFor([&] { return (at = firstPhoto(list)) != QPoint(-1, -1); }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    QWidget *gallery = waitNamed(QStringLiteral("kxGroupImageView"));
    ASSERT_NE(gallery, nullptr);
    auto *title = waitNamed<QLabel>(QStringLiteral("kxGalleryTitle"));
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(waitFor([&] { return title->text().endsWith(QStringLiteral("1/2")); })) << title->text().toStdString();

    // The whole window, below nothing but its own bar.
    EXPECT_EQ(QRect(gallery->mapTo(window.get(), QPoint()), gallery->size()), window->rect());
    auto *page = named<kx::ZoomImageView>(QStringLiteral("kxGalleryPage"), gallery);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return page->hasImage(); }));
    EXPECT_GT(page->height(), window->height() * 2 / 3);
    // The day it was sent, in a year of this age.
    auto *date = named<QLabel>(QStringLiteral("kxGalleryDate"), gallery);
    ASSERT_NE(date, nullptr);
    const QRegularExpressionMatch year = QRegularExpression(QStringLiteral("\\b(\\d{4,})\\b")).match(date->text());
    ASSERT_TRUE(year.hasMatch()) << date->text().toStdString();
    EXPECT_NEAR(year.captured(1).toInt(), QDate::currentDate().year(), 1) << date->text().toStdString();
    shoot(QStringLiteral("15-gallery"));

    key(Qt::Key_Right);
    EXPECT_TRUE(waitFor([&] { return title->text().endsWith(QStringLiteral("2/2")); })) << title->text().toStdString();
    EXPECT_TRUE(waitFor([&] { return page->hasImage(); }));
    shoot(QStringLiteral("15-gallery-next"));
    key(Qt::Key_Left);
    EXPECT_TRUE(waitFor([&] { return title->text().endsWith(QStringLiteral("1/2")); })) << title->text().toStdString();

    QPointer<QWidget> open(gallery);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !open || !open->isVisible(); }));
    EXPECT_NE(chatScreen(), nullptr);
}

TEST_F(NewUserWalkTest, ACalledDemoContactAnswersAndTheRoomShowsThem)
{
    // The stand-in media server, the demo contacts joining its rooms as the server program has them.
    auto &state = server->state();
    kx::testserver::MediaServer media(state.mediaApiKey, state.mediaSecret);
    media.setRoomCheck(
        [this](const QString &room) { return server->state().conversations.contains(room.toLower().toStdString()); });
    ASSERT_NE(media.listen(), 0);
    kx::testserver::endpointState(*server).config["LiveKitURL"] = media.url().toStdString();
    kx::testserver::DemoParticipants callers(media, state.mediaApiKey, state.mediaSecret);
    QObject::connect(peer.get(), &kx::testserver::DemoPeer::callAnswered, &callers,
                     [&](const QString &userId, const QString &room) {
                         const kx::testserver::User *user = server->state().user(userId);
                         callers.join(userId, user ? user->name : QString(), room);
                     });
    kx::Ringtones::setInstance(std::make_shared<kx::FakeRingtones>());
    // The room's page ends before the server it talks to.
    const auto closeWindow = qScopeGuard([&] {
        window.reset();
        QCoreApplication::processEvents();
        kx::Ringtones::reset();
    });

    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    ASSERT_NO_FATAL_FAILURE(typeAndSend(QStringLiteral("Can I call you?")));
    ASSERT_TRUE(waitFor([&] { return serverBodiesWith(kTeoId).contains(QStringLiteral("Can I call you?")); }));
    // Teo's phone rings a moment before he takes the call.
    peer->setRingMs(400);
    peer->setEnabled(true);
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxChatCall")));
    ASSERT_NE(waitNamed(QStringLiteral("kxVideoCalling")), nullptr);
    shoot(QStringLiteral("16-calling"));

    QWidget *room = nullptr;
    ASSERT_TRUE(waitFor([&] { return (room = named(QStringLiteral("kxRoomPage"))) != nullptr; }, 30000));
    EXPECT_EQ(named(QStringLiteral("kxVideoCalling")), nullptr);
    // Teo's tile with his test picture (not the black of no frame), the room's controls under it.
    const auto teoShows = [&] {
        for (auto *tile : room->findChildren<kx::ParticipantWidget *>(QStringLiteral("kxParticipantTile"))) {
            if (!tile->isVisible() || tile->info().title != kTeoName) continue;
            if (tile->content() != QLatin1String("video")) return false;
            // The test picture is a ball moving over black: some light shows above the name.
            const QImage shown = tile->grab().toImage();
            for (int y = 0; y < shown.height() * 3 / 4; y += 4)
                for (int x = 0; x < shown.width(); x += 4)
                    if (shown.pixelColor(x, y).lightness() > 200) return true;
            return false;
        }
        return false;
    };
    EXPECT_TRUE(waitFor(teoShows, 30000));
    ASSERT_NE(waitNamed(QStringLiteral("kxHangUp")), nullptr);
    shoot(QStringLiteral("17-room"));

    // Hung up (and confirmed, Teo being there), the chat shows again.
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxHangUp")));
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    QAbstractButton *confirm = nullptr;
    for (auto *b : dialog()->findChildren<QAbstractButton *>())
        if (b->isVisible() && b->text() == QLatin1String("Disconnect")) confirm = b;
    ASSERT_NE(confirm, nullptr);
    click(confirm);
    ASSERT_TRUE(
        waitFor([&] { return named(QStringLiteral("kxRoomPage")) == nullptr && chatScreen() != nullptr; }, 30000));
    auto *title = named<QLabel>(QStringLiteral("kxChatTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), kTeoName);
}

} // namespace
} // namespace kxtest
