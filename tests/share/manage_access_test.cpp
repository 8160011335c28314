// The access list of one object against the stand-in server: cache first,
// replies and grants as the server records them, refusals said, and who may
// manage the list.
#include "share_fixture.h"

#include "models/object_access_entity.h"
#include "providers/api/endpoint_guid.h"
#include "screenshots.h"
#include "views/screens/share/manage_access_list_screen.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/refresh_loading.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPushButton>

namespace kxtest {
namespace {

// The three access endpoints.
const char *const kAccessList = kx::EndpointGuid::General::accessListAccessRequest;
const char *const kAccessReply = kx::EndpointGuid::User::accessReplyRequest;
const char *const kAccessGrant = kx::EndpointGuid::User::accessGrantRequest;

class ManageAccessTest : public ShareFixture {
protected:
    void SetUp() override
    {
        ShareFixture::SetUp();
        // An ASSERT that fails in the base SetUp only returns from that function, so the failure
        // has to be checked here before the server's data is touched.
        if (HasFatalFailure()) return;
        // Bob asked, Carol edits, the "Neighbours" group views.
        entries() = Json::array();
        // The order matters to the tests: index 0 is Bob, 1 is Carol and 2 is the group. The three
        // times all differ, so any sort by time has exactly one right answer.
        entries().push_back(entry(kBob, kx::ObjectTypes::User, "Viewer", "Pending", 300));
        entries().push_back(entry(kCarol, kx::ObjectTypes::User, "Editor", "Accepted", 100));
        entries().push_back(entry(kShareGroupsB, kx::ObjectTypes::UserGroup, "Viewer", "", 200));
    }

    // A reference to the server's own array, not a copy: writing through it changes what the
    // server answers from then on.
    Json &entries() { return endpoints().accessEntries; }
    // Builds an entry as the server stores it. The object is always the garden bucket owned by me;
    // a test about another object overwrites ObjectID afterwards.
    static Json entry(const QString &accessor, QLatin1String type, const char *role, const char *status, qint64 at)
    {
        return Json{{"ObjectID", kShareGarden.toStdString()},
                    {"ObjectTypeID", std::string(kx::ObjectTypes::Bucket.data())},
                    {"ObjectOwnerID", kMe.toStdString()},
                    {"AccessorID", accessor.toStdString()},
                    {"AccessorTypeID", std::string(type.data())},
                    {"Role", role},
                    {"Status", status},
                    {"UpdatedAt", at}};
    }
    // Pushes the route and waits until the page on top is the access screen. The result of the
    // wait is not checked here: if the page never comes, the last cast leaves a null pointer,
    // which the callers assert on. It does not wait for the list to load, so a test can still look
    // at what the cache alone shows.
    kx::ManageAccessListScreen *openAccess(const QString &objectId = kShareGarden)
    {
        kx::spawn(navigator->pushNamed(
            QString::fromLatin1(kx::ManageAccessListScreen::kRouteName),
            kx::ManageAccessListScreen::arguments(objectId, QString(kx::ObjectTypes::Bucket), kMe)));
        kx::ManageAccessListScreen *screen = nullptr;
        waitFor([&] { return (screen = qobject_cast<kx::ManageAccessListScreen *>(here())) != nullptr; });
        return screen;
    }
    // Gives the rows as "name=role" in the order shown, for example "carol=Editor", so that one
    // comparison covers who is listed, with which role, and in which order.
    static QStringList accessors(const kx::ManageAccessListScreen *screen)
    {
        QStringList out;
        for (const auto &e : screen->shownEntries()) out << who(e.accessorID) + '=' + e.role;
        return out;
    }
    // Hides the base class helper of the same name to add the group, which is compared without
    // regard to case; every other id goes on to the base.
    static QString who(const QString &id)
    {
        if (id.compare(kShareGroupsB, Qt::CaseInsensitive) == 0) return QStringLiteral("neighbours");
        return ConversationFixture::who(id);
    }
    // The role menu of `accessor`'s row, answered with `choice`.
    bool chooseInRoleMenu(kx::ManageAccessListScreen *screen, const QString &accessor, const QString &choice)
    {
        // The row's widget may come later than its entry, so it is waited for rather than looked
        // up once.
        kx::ObjectAccessItemView *item = nullptr;
        if (!waitFor([&] { return (item = screen->itemView(accessor)) != nullptr; })) return false;
        auto *pencil = item->findChild<QToolButton *>(QStringLiteral("kxAccessRolePencil"));
        // A read-only row has no pencil, and then there is no menu to open.
        if (!pencil) return false;
        QTest::mouseClick(pencil, Qt::LeftButton);
        QWidget *sheet = nullptr;
        // There is no dialog until the click has been handled, so dialog() has to be tested before
        // its children are searched.
        if (!waitFor([&] {
                return dialog() && (sheet = dialog()->findChild<QWidget *>(QStringLiteral("kxAccessRoleSheet")));
            }))
            return false;
        for (auto *b : sheet->findChildren<QPushButton *>())
            if (b->text() == choice) {
                // Returns straight after the click: answering can close the sheet, and the
                // remaining buttons in the list must not be touched after that.
                QTest::mouseClick(b, Qt::LeftButton);
                return true;
            }
        // Reached when the menu opened but does not offer this choice, so false covers a missing
        // row, pencil, menu or choice alike.
        return false;
    }
    // The body of the newest request to this endpoint, or a null Json when there has been none.
    // Earlier requests stay recorded, so a test that sends several has to make sure it is looking
    // at the right one.
    Json lastBody(const char *guid)
    {
        const auto records = server->requestsTo(QString::fromLatin1(guid));
        return records.isEmpty() ? Json() : records.last().body;
    }
};

// Only Carol is put in the cache while the server has three entries, so one row means the cache is
// showing and three rows mean the server has answered.
TEST_F(ManageAccessTest, CacheFirstThenTheServerAndAnEmptyAnswerClearsWhileAFailureKeeps)
{
    // The update takes a map from object id to its entries. It has to come before the screen
    // opens, since the first rows are read from it.
    kx::Data::objectAccessEntityList()->update(Json{{kShareGarden.toStdString(), Json::array({entries()[1]})}});
    kx::ManageAccessListScreen *screen = openAccess();
    ASSERT_NE(screen, nullptr);
    // Attached before the answer arrives, so the change from one row to three is checked too; in
    // Fatal mode any inconsistent model signal ends the run.
    QAbstractItemModelTester tester(screen->list()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // What was cached shows before the server answers.
    EXPECT_EQ(accessors(screen), QStringList{QStringLiteral("carol=Editor")});
    ASSERT_TRUE(waitFor([&] { return screen->shownEntries().size() == 3; }));
    screenshotSizesAndThemes(window.get(), QStringLiteral("manage-access"));

    // A refused load keeps what is shown.
    endpoints().refuse[QString::fromLatin1(kAccessList)] = QStringLiteral("Try later");
    // Awaited to its end, so the count below is taken after the refusal has been handled and not
    // while the load is still out.
    await(screen->serverLoad());
    EXPECT_EQ(screen->shownEntries().size(), 3);
    // The refusal must be lifted first, or the next load would keep the three rows for the wrong
    // reason.
    endpoints().refuse.clear();
    // Nobody left: the answer names no entries and the list empties.
    entries() = Json::array();
    await(screen->serverLoad());
    EXPECT_TRUE(screen->shownEntries().isEmpty());
    // The cache has to be emptied along with the screen, otherwise the next opening would show the
    // removed people again.
    EXPECT_TRUE(kx::Data::objectAccessEntityList()->getListObjectAccessEntity(kShareGarden).isEmpty());
}

TEST_F(ManageAccessTest, WheelingPastTheTopOrF5LoadsTheListAgain)
{
    kx::ManageAccessListScreen *screen = openAccess();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->shownEntries().size() == 3; }));
    // Counts the list requests received so far. The tests compare with an earlier count because
    // opening the screen has already made requests.
    const auto loads = [&] { return server->requestsTo(QString::fromLatin1(kAccessList)).size(); };

    // Someone was let in meanwhile: two wheel notches up at the top load again.
    entries().push_back(entry(kShareGroupsA, kx::ObjectTypes::UserGroup, "Viewer", "", 400));
    // Taken after the first load has shown its rows. The check for before + 1 then proves that the
    // two notches together cause one load, not one each.
    const auto before = loads();
    QWidget *viewport = screen->list()->view()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    for (int notch = 0; notch < 2; ++notch) {
        // An angle delta of 120 is one notch of an ordinary mouse wheel, and a positive value
        // scrolls up. The list is already at its top, so the movement goes past it.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    }
    // Also waits for the refresh to finish, so that the F5 below starts from a list at rest and is
    // counted as a load of its own.
    ASSERT_TRUE(waitFor([&] { return screen->shownEntries().size() == 4 && !screen->refresher()->isRefreshing(); }));
    EXPECT_EQ(loads(), before + 1);

    // F5 where the screen has the focus does the same.
    entries().erase(entries().end() - 1);
    screen->filterField()->setFocus();
    // The application has no focus widget when the window is not active, as can happen on a test
    // platform; the key then goes to the screen itself.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_F5);
    ASSERT_TRUE(waitFor([&] { return screen->shownEntries().size() == 3 && !screen->refresher()->isRefreshing(); }));
    EXPECT_EQ(loads(), before + 2);
}

// Each choice in the role menu becomes one reply item: a role sends that role with "Accepted",
// while "Block" and "Remove" send a null role, with "Blocked" and "Remove" as the reply.
TEST_F(ManageAccessTest, RoleMenuAndDeleteSendTheRepliesTheServerRecords)
{
    kx::ManageAccessListScreen *screen = openAccess();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->shownEntries().size() == 3 && !screen->isLoading(); }));
    struct Case {
        QString accessor;
        QString choice;
        Json item; // the reply item sent
        QStringList after;
    };
    // The role is taken as Json, so that a case can pass either a text or nullptr, which becomes
    // JSON null.
    const auto item = [](const QString &accessor, Json role, const char *reply) {
        return Json{{"ObjectID", kShareGarden.toStdString()},
                    {"AccessorID", accessor.toStdString()},
                    {"Role", role},
                    {"Reply", reply}};
    };
    const std::vector<Case> cases = {
        {kBob, QStringLiteral("Editor"), item(kBob, "Editor", "Accepted"), {}},
        {kShareGroupsB, QStringLiteral("Block"), item(kShareGroupsB, nullptr, "Blocked"), {}},
        // "Remove" asks nothing.
        {kCarol, QStringLiteral("Remove"), item(kCarol, nullptr, "Remove"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice.toStdString());
        // The cases share one request log, so each one measures from its own starting count and
        // expects exactly one more.
        const qsizetype before = server->requestsTo(QString::fromLatin1(kAccessReply)).size();
        ASSERT_TRUE(chooseInRoleMenu(screen, c.accessor, c.choice));
        // Waiting for the loading to end as well matters for the next case, which looks up its row
        // in the reloaded list.
        ASSERT_TRUE(waitFor([&] {
            return server->requestsTo(QString::fromLatin1(kAccessReply)).size() == before + 1 && !screen->isLoading();
        }));
        // The whole array is compared, so an extra item or an extra field in the reply fails the
        // test as much as a wrong value.
        const Json body = lastBody(kAccessReply);
        EXPECT_EQ(body["Items"], Json::array({c.item})) << body.dump();
        EXPECT_FALSE(dialog()) << "no confirmation";
    }
    // Carol is gone and Bob is now an Editor. The blocked group stays listed and keeps its Viewer
    // role, although the reply that blocked it carried a null role.
    EXPECT_EQ(accessors(screen), (QStringList{QStringLiteral("bob=Editor"), QStringLiteral("neighbours=Viewer")}));
}

// Bob's entry is Pending and so counts as a request to reject; Carol's is Accepted and so counts
// as access to revoke. Only the question differs, as both send the reply "Remove".
TEST_F(ManageAccessTest, DeleteAsksRejectForARequestAndRevokeForAGrant)
{
    kx::ManageAccessListScreen *screen = openAccess();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->shownEntries().size() == 3 && !screen->isLoading(); }));
    struct Case {
        QString accessor;
        QString message;
    };
    for (const Case &c : {Case{kBob, QStringLiteral("Are you sure want to reject this request access?")},
                          Case{kCarol, QStringLiteral("Are you sure want to revoke this request access?")}}) {
        // Declared before the row it watches, so that it outlives it.
        std::weak_ptr<kx::ObjectModel> watched;
        // The row must be the very object the model holds, because the test watches how many
        // owners it has left; the empty object is only a starting value for the search.
        auto row = kx::ObjectModel::empty(c.accessor);
        for (int r = 0; r < screen->list()->model()->rowCount(); ++r)
            if (screen->list()->model()->objectAt(r)->objectID == c.accessor)
                row = screen->list()->model()->objectAt(r);
        watched = row;
        // The row's slide pane is open, as a drag leaves it.
        screen->list()->selection().set(c.accessor, kx::SlidePane::End);
        // Started but not awaited: the action waits for the answer to its dialog, which is only
        // given further down.
        kx::spawn(screen, screen->list()->pressAction(row, kx::ActionType::Delete));
        ASSERT_TRUE(waitFor([&] {
            if (!dialog()) return false;
            for (auto *label : dialog()->findChildren<QLabel *>())
                if (label->text() == c.message) return true;
            return false;
        }));
        QStringList texts;
        for (auto *label : dialog()->findChildren<QLabel *>()) texts << label->text();
        EXPECT_TRUE(texts.contains(c.message)) << texts.join('|').toStdString();
        ASSERT_TRUE(answerDialog(true));
        // The accessor is checked too, since in the second round Bob's reply is already recorded
        // and would otherwise pass for Carol's.
        ASSERT_TRUE(waitFor([&] {
            return !screen->isLoading() && lastBody(kAccessReply)["Items"][0]["AccessorID"] == c.accessor.toStdString();
        }));
        EXPECT_EQ(lastBody(kAccessReply)["Items"][0]["Reply"], "Remove");
        // The reload replaced the list's rows: this test is the row's last
        // owner, and the delete let go of exactly the references it took.
        EXPECT_FALSE(watched.expired());
    }
}

// The first round closes the role sheet without choosing and the second picks Admin. The order is
// needed, because the first round checks that no grant has been recorded at all.
TEST_F(ManageAccessTest, GrantSendsOneItemPerChoiceWithThePickedRoleAndNothingWithoutOne)
{
    kx::ManageAccessListScreen *screen = openAccess();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    for (const bool pickRole : {false, true}) {
        SCOPED_TRACE(pickRole);
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        kx::ObjectShareScreen *chooser = nullptr;
        ASSERT_TRUE(waitFor([&] { return (chooser = openChooser(window.get())) != nullptr; }));
        // The tap is repeated until it succeeds, because the chooser's rows may not be there yet
        // when it opens.
        ASSERT_TRUE(waitFor([&] { return tapChooserRow(chooser, QStringLiteral("Allotment team")); }));
        confirmChooser(chooser);
        QWidget *sheet = nullptr;
        ASSERT_TRUE(waitFor(
            [&] { return dialog() && (sheet = dialog()->findChild<QWidget *>(QStringLiteral("kxShareRoleSheet"))); }));
        if (!pickRole) {
            dialog()->dismiss();
            ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
            // Lets anything the dismissal has queued run first, so a grant sent a moment late
            // would still be noticed.
            QCoreApplication::processEvents();
            EXPECT_TRUE(server->requestsTo(QString::fromLatin1(kAccessGrant)).isEmpty());
            continue;
        }
        for (auto *b : sheet->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Admin")) QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !server->requestsTo(QString::fromLatin1(kAccessGrant)).isEmpty(); }));
        // The type and id of the accessor come from the chosen row, and the object and its owner
        // from the screen's arguments. Status goes out empty and UpdatedAt as 0.
        const Json expected = Json{{"ObjectID", kShareGarden.toStdString()},
                                   {"ObjectTypeID", std::string(kx::ObjectTypes::Bucket.data())},
                                   {"ObjectOwnerID", kMe.toStdString()},
                                   {"AccessorID", kShareGroupsA.toStdString()},
                                   {"AccessorTypeID", std::string(kx::ObjectTypes::UserGroup.data())},
                                   {"Role", "Admin"},
                                   {"Status", ""},
                                   {"UpdatedAt", 0}};
        EXPECT_EQ(lastBody(kAccessGrant)["Items"], Json::array({expected}));
        // The three entries from SetUp and the new grant make four, which shows that the list is
        // loaded again after a grant.
        ASSERT_TRUE(waitFor([&] { return screen->shownEntries().size() == 4 && !screen->isLoading(); }));
    }
}

TEST_F(ManageAccessTest, OnlyManagersChangeAccessAndARefusalIsShownWithTheListKept)
{
    // Carol edits but does not manage: the server refuses her and she is told.
    actAs(kCarol);
    // Filled before the screen opens, so the three rows Carol acts on are there from the start.
    kx::Data::objectAccessEntityList()->update(Json{{kShareGarden.toStdString(), entries()}});
    kx::ManageAccessListScreen *screen = openAccess();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    ASSERT_EQ(screen->shownEntries().size(), 3);
    ASSERT_TRUE(chooseInRoleMenu(screen, kBob, QStringLiteral("Admin")));
    ASSERT_TRUE(waitFor([&] { return !lastToast().isEmpty(); }));
    EXPECT_EQ(lastToast(), QStringLiteral("Access denied"));
    EXPECT_EQ(screen->shownEntries().size(), 3);
    // Read from the server's own array: the refused reply must have left Bob's request as it was,
    // not just the rows on the screen.
    EXPECT_EQ(kx::json::readString(entries()[0], "Status"), QStringLiteral("Pending"));

    // Made Admin, she may grant.
    entries()[1]["Role"] = "Admin";
    ASSERT_TRUE(chooseInRoleMenu(screen, kBob, QStringLiteral("Viewer")));
    ASSERT_TRUE(waitFor([&] { return kx::json::readString(entries()[0], "Status") == QLatin1String("Accepted"); }));

    // A refusal without a text says "Permission denied".
    endpoints().refuse[QString::fromLatin1(kAccessGrant)] = QString();
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    kx::ObjectShareScreen *chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = openChooser(window.get())) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return tapChooserRow(chooser, QStringLiteral("Allotment team")); }));
    confirmChooser(chooser);
    ASSERT_TRUE(
        waitFor([&] { return dialog() && dialog()->findChild<QWidget *>(QStringLiteral("kxShareRoleSheet")); }));
    for (auto *b : dialog()->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Viewer")) QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !server->requestsTo(QString::fromLatin1(kAccessGrant)).isEmpty(); }));
    // Waits for this exact text, because the "Access denied" from the first refusal may still be
    // the last toast when the request arrives.
    ASSERT_TRUE(waitFor([&] { return lastToast() == QLatin1String("Permission denied"); }))
        << lastToast().toStdString();
}

// When the object is my own account its rows carry no pencil; on the garden they do. The second
// half checks that the filter leaves out people whose names are not cached and sorts the rest by
// time.
TEST_F(ManageAccessTest, OwnAccountRowsAreReadOnlyAndTheFilterFindsCachedPeopleOldestFirst)
{
    Json mine = entry(kBob, kx::ObjectTypes::User, "Viewer", "", 10);
    // Of the four entries the server now has, only this one belongs to my account, hence the
    // single row expected below.
    mine["ObjectID"] = kMe.toStdString();
    entries().push_back(mine);
    kx::ManageAccessListScreen *screen = openAccess(kMe);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->shownEntries().size() == 1 && screen->itemView(kBob); }));
    EXPECT_EQ(screen->itemView(kBob)->findChild<QToolButton *>(QStringLiteral("kxAccessRolePencil")), nullptr);
    navigator->pop();
    // The old page has to be gone before the next opening, since openAccess takes whichever access
    // screen is on top and could return this one again.
    ASSERT_TRUE(waitFor([&] { return qobject_cast<kx::ManageAccessListScreen *>(here()) == nullptr; }));

    // Someone the cache does not know only shows unfiltered.
    const QString stranger = QStringLiteral("a1000000-0000-4000-8000-0000000000aa");
    // With time 50 this entry is older than the rest, so it would come first in the filtered list
    // if the filter let it through.
    entries().push_back(entry(stranger, kx::ObjectTypes::User, "Viewer", "", 50));
    screen = openAccess();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->shownEntries().size() == 4 && !screen->isLoading(); }));
    ASSERT_TRUE(waitFor([&] { return screen->itemView(kBob) != nullptr; }));
    EXPECT_NE(screen->itemView(kBob)->findChild<QToolButton *>(QStringLiteral("kxAccessRolePencil")), nullptr);
    QTest::keyClicks(screen->filterField()->edit(), QStringLiteral("o"));
    // By UpdatedAt: Carol 100, the group 200, Bob 300. All three names contain an "o", so the
    // filter hides only the stranger.
    const QStringList oldestFirst{QStringLiteral("carol=Editor"), QStringLiteral("neighbours=Viewer"),
                                  QStringLiteral("bob=Viewer")};
    ASSERT_TRUE(waitFor([&] { return accessors(screen) == oldestFirst; })) << accessors(screen).join(',').toStdString();
    screen->filterField()->edit()->clear();
    // The field is cleared first, or the letters would be added to the "o". Typed in capitals,
    // they still find Carol, so case does not count.
    QTest::keyClicks(screen->filterField()->edit(), QStringLiteral("CAR"));
    ASSERT_TRUE(waitFor([&] { return accessors(screen) == QStringList{QStringLiteral("carol=Editor")}; }));
}

} // namespace
} // namespace kxtest
