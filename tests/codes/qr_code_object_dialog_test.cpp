// The offer of a scanned object, opened directly over a page: which actions
// it offers, and what each does against the stand-in server.
#include "codes_fixture.h"

#include "views/screens/codes/qr_code_object_dialog.h"

namespace kxtest {
namespace {

using kx::QrCodeObjectDialog;
using Action = kx::QrCodeObjectDialog::Action;

class QrCodeObjectDialogTest : public CodesFixture {
protected:
    // Opens the offer of `id` (as the server has it); its answer lands in `answer`.
    QrCodeObjectDialog *offer(const QString &id, bool tunnel)
    {
        // Tests open several offers in turn, so the outcome of the previous one is cleared before
        // the next is shown.
        answered = false;
        answer.reset();
        // The object comes from the server first, because the dialog is given a loaded object and
        // the code below takes its type from it.
        kx::ObjectModelPtr object = await(objects().getLazyObject(id));
        EXPECT_NE(object, nullptr);
        if (!object) return nullptr;
        // A tunnel's code carries the sign-in token and not the object's ID, so code and object
        // differ; for other objects the code is their own ID and type.
        const kx::QrCodeData code = tunnel ? kx::QrCodeData(kCodesTunnelToken, QString(kx::QrTypes::QrTypeTunnelLogin))
                                           : kx::QrCodeData(id, object->objectTypeID);
        // The callback sets both fields, as an empty answer is a valid outcome and cannot by
        // itself show that the dialog has closed.
        kx::spawn(window.get(), QrCodeObjectDialog::show(here(), code, object, tunnel), [this](std::optional<bool> a) {
            answer = a;
            answered = true;
        });
        return waitForDialog<QrCodeObjectDialog>();
    }
    // Probes the actions in a fixed order, so expected lists have to be written as Chat, Add,
    // View, Login. A null button means the action is not offered.
    static QList<Action> offered(QrCodeObjectDialog *d)
    {
        QList<Action> out;
        for (Action a : {Action::Chat, Action::Add, Action::View, Action::Login})
            if (d->actionButton(a)) out << a;
        return out;
    }
    // Looks the button up at the time of the click, since the dialog takes its actions away while
    // busy. A missing button ends this helper but not the calling test.
    void click(QrCodeObjectDialog *d, Action a)
    {
        QToolButton *b = d->actionButton(a);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Tells that the dialog has closed, whatever it answered; tests wait on this and then compare
    // the answer.
    bool answered = false;
    std::optional<bool> answer;
};

TEST_F(QrCodeObjectDialogTest, ActionsFollowWhoTheObjectIs)
{
    struct Case {
        const char *name;
        QString id;
        bool tunnel;
        QList<Action> actions;
        bool confirm;
        int minHeight;
        const char *screenshot; // "" for none
    };
    // Chat is offered for other users, Add only for one who is not yet a contact, and Login only
    // for a tunnel. The tunnel is also the one case without a confirm button, and it has its own
    // minimum height.
    const Case cases[] = {
        {"my own account", kMe, false, {Action::View}, true, QrCodeObjectDialog::kMinHeight, ""},
        {"a contact", kBob, false, {Action::Chat, Action::View}, true, QrCodeObjectDialog::kMinHeight, ""},
        {"someone else",
         kCarol,
         false,
         {Action::Chat, Action::Add, Action::View},
         true,
         QrCodeObjectDialog::kMinHeight,
         "qr-object-dialog-user"},
        {"a bucket", kCodesBucket, false, {Action::View}, true, QrCodeObjectDialog::kMinHeight, ""},
        {"a tunnel",
         kCodesTunnel,
         true,
         {Action::View, Action::Login},
         false,
         QrCodeObjectDialog::kTunnelMinHeight,
         "qr-object-dialog-tunnel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QrCodeObjectDialog *d = offer(c.id, c.tunnel);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(offered(d), c.actions);
        // The button is absent for a tunnel, not just disabled, so code that uses it has to check
        // for null.
        EXPECT_EQ(d->confirmButton() != nullptr, c.confirm);
        EXPECT_TRUE(labelTexts(d).contains(c.tunnel ? QStringLiteral("Tunnel") : QStringLiteral("Open with")));
        EXPECT_GE(d->height(), c.minHeight);
        EXPECT_LE(d->height(), QrCodeObjectDialog::kMaxHeight);
        if (*c.screenshot) {
            EXPECT_TRUE(screenshotThemes(window.get(), QString::fromLatin1(c.screenshot)));
        }
        // Escape answers nothing, as a click outside does.
        QTest::keyClick(dialog(), Qt::Key_Escape);
        // The offer has to be gone before the next pass opens its own.
        ASSERT_TRUE(waitFor([&] { return answered; }));
        EXPECT_EQ(answer, std::nullopt);
    }
}

TEST_F(QrCodeObjectDialogTest, HeaderButtonsAndClicksOutsideAnswer)
{
    struct Case {
        const char *name;
        std::function<void(QrCodeObjectDialog *)> act;
        std::optional<bool> answer;
    };
    // Three ways out with three answers: close says false, confirm says true, and a click outside
    // says nothing. Callers can therefore tell a refusal from a dismissal.
    const Case cases[] = {
        {"close", [](QrCodeObjectDialog *d) { QTest::mouseClick(d->closeButton(), Qt::LeftButton); }, false},
        {"confirm", [](QrCodeObjectDialog *d) { QTest::mouseClick(d->confirmButton(), Qt::LeftButton); }, true},
        {"outside",
         [](QrCodeObjectDialog *d) {
             // The layer lies around the dialog, so a point near its corner misses the dialog
             // itself.
             auto *layer = kx::DialogLayer::of(d);
             QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(2, 2));
         },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A bucket and not a tunnel, because a tunnel's offer has no confirm button to click.
        QrCodeObjectDialog *d = offer(kCodesBucket, false);
        ASSERT_NE(d, nullptr);
        c.act(d);
        ASSERT_TRUE(waitFor([&] { return answered; }));
        EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(QrCodeObjectDialogTest, AddMakesAContactAndOpensThem)
{
    QStringList refreshes;
    // Keeps the refresh requests that carry a text and leaves out other changes on the bus, so the
    // list can be compared whole.
    registry().bus().listen(&kx::ChangeBus::changed, &listening, [&](const QString &key, const kx::ChangeValue &v) {
        if (key == kx::ObjectEventId::KeyScreenRefresh)
            if (const auto *s = std::get_if<QString>(&v)) refreshes << *s;
    });
    // Refused first: the reason is said and the offer stays usable.
    endpoints().refuse[QStringLiteral("DF23900E-BBFA-4387-82E4-72B7FB4AB7F2")] = QStringLiteral("Contacts are full");
    QrCodeObjectDialog *d = offer(kCarol, false);
    ASSERT_NE(d, nullptr);
    click(d, Action::Add);
    // Busy: both header buttons are off and the actions wait.
    EXPECT_TRUE(d->isBusy());
    EXPECT_FALSE(d->closeButton()->isEnabled());
    EXPECT_FALSE(d->confirmButton()->isEnabled());
    // While the request runs the action buttons are gone, whereas the header buttons remain and
    // are disabled.
    EXPECT_EQ(d->actionButton(Action::View), nullptr);
    ASSERT_TRUE(waitFor([&] { return !d->isBusy(); }));
    // Leaves the second check of toasts below with just the success message.
    EXPECT_EQ(toastsSince(), QStringList{"Contacts are full"});
    EXPECT_FALSE(answered);
    EXPECT_TRUE(d->closeButton()->isEnabled());
    // The contact list is told to refresh only after the server has accepted, so a refusal must
    // leave this empty.
    EXPECT_TRUE(refreshes.isEmpty());

    // The same dialog is used again without being reopened, which shows that the refusal really
    // gave its actions back.
    endpoints().refuse.clear();
    click(d, Action::Add);
    ASSERT_TRUE(waitFor([&] { return answered; }));
    // Empty although adding worked: the dialog leads on to the contact's page itself and leaves
    // its caller nothing to do.
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_TRUE(endpoints().contacts[kMe].contains(kCarol));
    // The model holds no more than an ID, so the answer has to come from the contacts known on the
    // client. The line before checks the server's side.
    EXPECT_TRUE(kx::DataHelper::isContact(*kx::ObjectModel::empty(kCarol)));
    EXPECT_EQ(refreshes, QStringList{"SCREEN.CONTACT_LIST"});
    EXPECT_EQ(toastsSince(), QStringList{"Add contact success"});
    ASSERT_TRUE(waitFor([&] { return top() && top()->name() == QLatin1String(kx::Routes::kObjectViewRoute); }));
    EXPECT_EQ(topArguments().value(QStringLiteral("ObjectID")).toString(), kCarol);
}

TEST_F(QrCodeObjectDialogTest, ViewAndChatCloseWithoutAnswerAndOpenInPlace)
{
    QrCodeObjectDialog *d = offer(kCodesBucket, false);
    ASSERT_NE(d, nullptr);
    // The row itself opens the object too.
    QTest::mouseClick(d->objectRow(), Qt::LeftButton);
    // The row acts like the View button: the offer closes with an empty answer and the object's
    // page follows.
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_EQ(answer, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return top() && top()->name() == QLatin1String(kx::Routes::kObjectViewRoute); }));
    EXPECT_EQ(topArguments().value(QStringLiteral("ObjectID")).toString(), kCodesBucket);
    // In place of the page it was offered over.
    EXPECT_EQ(stack().size(), 1);

    // Offered over the object page that the first half opened, so the chat now takes that page's
    // place.
    d = offer(kBob, false);
    ASSERT_NE(d, nullptr);
    click(d, Action::Chat);
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_EQ(answer, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return top() && top()->name() == QLatin1String(kx::Routes::kChatRoute); }));
    EXPECT_EQ(kx::Routes::chatArgs(top()->arguments()).receiverID.value_or(QString()), kBob);
}

TEST_F(QrCodeObjectDialogTest, LoginApprovesTheTunnelOrSaysWhyNot)
{
    struct Case {
        const char *name;
        QString refusal; // set on the approval endpoint; "" approves
        std::optional<bool> answer;
        QStringList toasts;
    };
    // A refused sign-in closes the offer with false, unlike a refused Add, which keeps it open for
    // another try.
    const Case cases[] = {
        {"approved", {}, true, {"Approve login success"}},
        {"refused", QStringLiteral("Tunnel is offline"), false, {"Tunnel is offline"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one server. The token approved in the first would otherwise still be
        // listed and fail the last check of the second.
        endpoints().refuse.clear();
        endpoints().approvedTunnels.clear();
        if (!c.refusal.isEmpty())
            endpoints().refuse[QStringLiteral("50E49333-5670-49DD-A1B8-F21440297841")] = c.refusal;
        QrCodeObjectDialog *d = offer(kCodesTunnel, true);
        ASSERT_NE(d, nullptr);
        click(d, Action::Login);
        // Read straight after the click, before events are processed and the server's reply can
        // end the busy state.
        EXPECT_TRUE(d->isBusy());
        EXPECT_FALSE(d->closeButton()->isEnabled());
        ASSERT_TRUE(waitFor([&] { return answered; }));
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(toastsSince(), c.toasts);
        // The token is what gets approved, not the tunnel's ID, and it must be missing after a
        // refusal.
        EXPECT_EQ(endpoints().approvedTunnels.contains(kCodesTunnelToken), c.refusal.isEmpty());
    }
}

} // namespace
} // namespace kxtest
