// A long stored chat in the message list: pages come from the store one at a
// time, the list follows the cache for the rows it holds only, and each row
// is laid out once for its height.
#include "../caches/cache_fixture.h"
#include "providers/api/endpoint_guid.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_list_model.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>

namespace kxtest {
namespace {

using kx::MessageModel;
using kx::MessageModelPtr;
namespace G = kx::EndpointGuid::Chat;

constexpr int kStored = 2000;
constexpr int kPage = kx::MessageService::kPageSize;

QString idOf(int i) { return QStringLiteral("m-%1").arg(i, 5, 10, QLatin1Char('0')); }

class MessageListPagingTest : public CacheFixture {
protected:
    // `kStored` messages of Bob and me in the store, one a minute, the
    // newest a minute ago; the server holds none of them.
    void storeHistory()
    {
        kx::MessageList all;
        for (int i = 0; i < kStored; ++i)
            all.push_back(MessageModel::fromJson(chatFrame(idOf(i), i % 3 ? kBob : kMe, timeOf(i))));
        await(messages().addAll(std::move(all)));
    }
    static qint64 timeOf(int i) { return kNow - (kStored - i) * 60000LL; }
    int serverLoads() const { return int(server->requestsTo(QString::fromLatin1(G::loadMessages)).size()); }

    // The model's rows are the `n` newest stored messages, oldest first.
    static void expectNewest(const kx::MessageListModel &model, int n)
    {
        ASSERT_EQ(model.rowCount(), n);
        for (int row = 0; row < n; ++row)
            ASSERT_EQ(model.message(row)->messageID, idOf(kStored - n + row)) << "row " << row;
    }
};

TEST_F(MessageListPagingTest, PagesComeFromTheStoreAndTheListFollowsOnlyWhatItHolds)
{
    storeHistory();
    kx::MessageListModel model(kTeam);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    await(model.open());
    expectNewest(model, kPage);
    for (int page = 2; page <= 6; ++page) {
        model.loadOlderPage();
        ASSERT_TRUE(waitFor([&] { return !model.isLoading() && model.rowCount() == page * kPage; }));
        expectNewest(model, page * kPage);
    }
    // Deep in the history and still nothing asked of the server.
    EXPECT_EQ(serverLoads(), 0);
    EXPECT_TRUE(model.hasOlder());

    // What the list re-reads on a change: the held rows' span, newest first.
    const auto span = messages().getListMessageSince(kTeam, model.message(0)->unixTime);
    ASSERT_EQ(span.size(), size_t(6 * kPage));
    EXPECT_EQ(span.front()->messageID, idOf(kStored - 1));
    EXPECT_EQ(span.back()->messageID, model.message(0)->messageID);

    // A change of the cache reaches the held rows, and nothing older comes in.
    await(messages().add(MessageModel::fromJson(chatFrame(QStringLiteral("m-new"), kBob, kNow))));
    const QString removed = model.message(100)->messageID;
    await(messages().remove(*model.message(100)));
    model.refresh();
    ASSERT_EQ(model.rowCount(), 6 * kPage);
    EXPECT_EQ(model.message(6 * kPage - 1)->messageID, QStringLiteral("m-new"));
    EXPECT_EQ(model.message(0)->messageID, idOf(kStored - 6 * kPage));
    EXPECT_LT(model.rowOf(removed), 0);

    // An empty list takes the newest page from the cache.
    kx::MessageListModel fresh(kTeam);
    fresh.refresh();
    ASSERT_EQ(fresh.rowCount(), kPage);
    EXPECT_EQ(fresh.message(kPage - 1)->messageID, QStringLiteral("m-new"));
}

TEST_F(MessageListPagingTest, EachRowIsLaidOutOnceForItsHeight)
{
    storeHistory();
    kx::MessageListModel model(kTeam);
    kx::ChatMessageList view(&model);
    kx::ChatMessageDelegate *rows = view.rowDelegate();
    view.resize(800, 600);
    view.show();
    await(model.open());
    // The newest row is in view: that alone asks for nothing older.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), kPage);
    // Settled: the scroll bar has come and the rows are laid out at the width left.
    view.doItemsLayout();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const int atOpen = rows->measuredRows();
    EXPECT_GE(atOpen, kPage);

    // A page on top lays out its own rows and the one row it meets, not the
    // rows held before.
    view.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(waitFor([&] { return model.rowCount() == 2 * kPage; }));
    QCoreApplication::processEvents();
    EXPECT_LE(rows->measuredRows() - atOpen, kPage + 2);
    EXPECT_EQ(rows->cachedHeights(), 2 * kPage);

    // The screen hands the delegate its context on every event: the same
    // context keeps every height.
    const int afterPage = rows->measuredRows();
    rows->setContext(rows->context());
    view.doItemsLayout();
    EXPECT_EQ(rows->measuredRows(), afterPage);
    // A context that changes the rows' shape lays them out again.
    kx::ChatRowContext noDays = rows->context();
    noDays.showDayDifference = false;
    rows->setContext(noDays);
    view.doItemsLayout();
    EXPECT_EQ(rows->measuredRows(), afterPage + 2 * kPage);
}

} // namespace
} // namespace kxtest
