// The "Searches" dialog against the stand-in server and its WebSocket: what
// is fetched at each opening, the rows listed, the notification toggle and
// the delete frames (also offline), the panes by drag and right click, and
// choosing a saved search or a suggestion.
#include "search_fixture.h"

#include "models/data.h"
#include "models/message_model.h"
#include "models/search_option.h"
#include "platform/dialogs.h"
#include "routed_window.h"
#include "screenshots.h"
#include "views/screens/search/search_saved_suggestion.h"

#include <QAction>
#include <QMenu>

using namespace kxtest;
using kx::SearchSavedListModel;
using kx::SearchSavedSuggestion;
using SavedRow = kx::SearchSavedListModel::Kind;

namespace {

const char *const kOtherReplyType = "0d6c9d1e-2f3a-4b5c-8d7e-9f0a1b2c3d4e";

class SearchSavedSuggestionTest : public SearchFixture {
public:
    // The base fixture goes first because the connection and the window build on it. A failed
    // connection returns before the window exists, and gtest still runs TearDown() after that.
    void SetUp() override
    {
        SearchFixture::SetUp();
        ASSERT_TRUE(connectLive());
        navigator = openRoutedWindow(window, false);
    }

    // Reverse order of SetUp(): the window goes while the fixture under it is still up.
    void TearDown() override
    {
        closeRoutedWindow(window, navigator, false);
        SearchFixture::TearDown();
    }

    // Waits in two stages, first for a dialog layer and then for the end of loading, so callers
    // can read the rows at once. Returns null if no layer appears or its content is another
    // widget, hence the ASSERT_TRUE(dialog) after the calls. The checks in here are EXPECT because
    // gtest's ASSERT macros need a function returning void.
    SearchSavedSuggestion *open()
    {
        // Reset before the spawn: a true left over from an earlier dialog would end the wait in
        // closeDialog() at once.
        closed = false;
        chosen.clear();
        kx::spawn(window.get(),
                  SearchSavedSuggestion::open(window.get(), [this](const kx::SearchOption &o) { chosen << o.query; }),
                  [this] { closed = true; });
        kx::DialogLayer *layer = nullptr;
        EXPECT_TRUE(waitFor([&] { return (layer = kx::topDialog(window.get())) != nullptr; }));
        if (!layer) return nullptr;
        EXPECT_EQ(layer->route()->name(), QStringLiteral("search_saved_suggestion"));
        auto *dialog = qobject_cast<SearchSavedSuggestion *>(layer->content());
        EXPECT_TRUE(dialog && waitFor([&] { return !dialog->isLoading(); }));
        return dialog;
    }

    // The ASSERT leaves this helper alone; on a timeout the calling test records the failure and
    // carries on.
    void closeDialog(SearchSavedSuggestion *dialog)
    {
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return closed; }));
    }

    // "kind:text" of every row.
    static QStringList rows(SearchSavedSuggestion *dialog)
    {
        QStringList out;
        const SearchSavedListModel *m = dialog->model();
        for (int i = 0; i < m->rowCount(); ++i) {
            const auto kind = SavedRow(m->index(i).data(SearchSavedListModel::KindRole).toInt());
            // Indexed by the numeric value of Kind, so the order must follow the enum, and a new
            // kind needs an entry here. Two kinds share the word "header". Kind 2 with the text
            // "Pots" gives "saved:Pots".
            const char *names[] = {"header", "nodata", "saved", "header", "suggestion", "loading"};
            out << QString::fromLatin1(names[int(kind)]) + QLatin1Char(':') + m->index(i).data().toString();
        }
        return out;
    }

    // First row whose text matches exactly, or -1. Headers count as rows: with one saved search
    // "Pots", "Saved searches" is row 0 and "Pots" is row 1.
    static int rowOf(SearchSavedSuggestion *dialog, const QString &text)
    {
        for (int i = 0; i < dialog->model()->rowCount(); ++i)
            if (dialog->model()->index(i).data().toString() == text) return i;
        return -1;
    }

    // The point is in viewport coordinates, which is why the mouse events below go to the viewport
    // and not to the list itself.
    QPoint centreOf(SearchSavedSuggestion *dialog, int row)
    {
        return dialog->list()->visualRect(dialog->model()->index(row)).center();
    }

    void clickAt(SearchSavedSuggestion *dialog, QPoint at)
    {
        QTest::mouseClick(dialog->list()->viewport(), Qt::LeftButton, {}, at);
    }

    // Drags a row by `dx` with real mouse moves.
    void drag(SearchSavedSuggestion *dialog, int row, int dx)
    {
        QWidget *viewport = dialog->list()->viewport();
        const QPoint start = centreOf(dialog, row);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step) {
            // Multiplying before dividing makes the last step land exactly on dx: -150 gives -37,
            // -75, -112, -150. A move names no changed button but lists the left one as held,
            // which is what makes it a drag and not a hover.
            QMouseEvent move(QEvent::MouseMove, start + QPoint(dx * step / 4, 0), viewport->mapToGlobal(start),
                             Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(dx, 0));
    }

    // The frames sent since `from`, parsed.
    QList<Json> framesSince(qsizetype from) const
    {
        QList<Json> out;
        // New frames are appended, so the count noted before an action is the index of the first
        // frame it causes. With nothing sent since, the result is empty.
        for (qsizetype i = from; i < server->wsFrames().size(); ++i)
            out << kx::json::parse(server->wsFrames()[i].text.toUtf8());
        return out;
    }

    // Returns the id of the conversation, not of the message; tests use it as the key into the
    // server's message table. Passing another type plants a message that must not be listed as a
    // saved search.
    QString seedSaved(const QString &title, const QString &query, int notify, int n,
                      const char *type = kSavedSearchType)
    {
        return seedServiceMessage(kx::Config::saveSearchMessageReceiverId, kMe, QString::fromLatin1(type), title,
                                  kx::SearchOption(query).toJson(), notify, n);
    }
    // The service's own id stands on both sides, where seedSaved() has the signed-in user as one
    // of them.
    QString seedSuggestion(const QString &title, const QString &query, int n)
    {
        return seedServiceMessage(kx::Config::suggestionSearchMessageReceiverId,
                                  kx::Config::suggestionSearchMessageReceiverId, QString::fromLatin1(kSuggestionType),
                                  title, kx::SearchOption(query).toJson(), -1, n);
    }

    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
    bool closed = false;
    QStringList chosen;
};

TEST_F(SearchSavedSuggestionTest, WithoutSavedSearchesEveryOpeningAsksAgain)
{
    seedSuggestion(QStringLiteral("Fresh bread"), QStringLiteral("bread"), 1);
    SearchSavedSuggestion *dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(rows(dialog), (QStringList{"header:Search Suggestions", "suggestion:Fresh bread"}));
    // One request for the saved searches and one for the suggestions.
    EXPECT_EQ(loadRequests(), 2);
    closeDialog(dialog);

    dialog = open();
    ASSERT_TRUE(dialog);
    // The count is a total, so this opening added one request. The suggestions were remembered
    // after the first answer, while an empty answer for the saved searches leaves their flag unset
    // and they are asked for again.
    EXPECT_EQ(loadRequests(), 3);
    EXPECT_EQ(rows(dialog), (QStringList{"header:Search Suggestions", "suggestion:Fresh bread"}));
    EXPECT_FALSE(kx::Data::syncedStatus().value(QStringLiteral("SyncedSavedSearches")));

    // Once there is one, it is remembered for the sign-in.
    seedSaved(QStringLiteral("Pots"), QStringLiteral("pot"), 1, 2);
    closeDialog(dialog);
    dialog = open();
    ASSERT_TRUE(dialog);
    // The fourth request finds "Pots" and sets the flag; the next opening therefore stays at four
    // and lists it from what is stored.
    EXPECT_EQ(loadRequests(), 4);
    closeDialog(dialog);
    dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(loadRequests(), 4);
    EXPECT_EQ(rows(dialog), (QStringList{"header:Saved searches", "saved:Pots", "header:Search Suggestions",
                                         "suggestion:Fresh bread"}));
}

TEST_F(SearchSavedSuggestionTest, OnlyMessagesOfTheirKindAreListed)
{
    // A reply of the service in the saved searches' conversation.
    seedSaved(QStringLiteral("Saved!"), QString(), -1, 1, kOtherReplyType);
    seedSuggestion(QStringLiteral("Music channels"), QStringLiteral("music"), 2);
    // The reverse case: a message of the saved search type in the suggestions' conversation. Being
    // in the right conversation is not enough, the type has to match as well.
    seedServiceMessage(kx::Config::suggestionSearchMessageReceiverId, kx::Config::suggestionSearchMessageReceiverId,
                       QString::fromLatin1(kSavedSearchType), QStringLiteral("Not a suggestion"), Json::object(), 1, 3);
    SearchSavedSuggestion *dialog = open();
    ASSERT_TRUE(dialog);
    // A conversation that holds some message, though no saved search, gets its header and a "No
    // data" row. With an empty conversation, as in the test above, the whole section is absent.
    EXPECT_EQ(rows(dialog), (QStringList{"header:Saved searches", "nodata:No data", "header:Search Suggestions",
                                         "suggestion:Music channels"}));
}

TEST_F(SearchSavedSuggestionTest, ToggleAndDeleteSendTheirFramesAndChangeRowsAtOnce)
{
    const QString cid = seedSaved(QStringLiteral("Pots"), QStringLiteral("pot"), 1, 1);
    seedSaved(QStringLiteral("Cafés near the lake"), QStringLiteral("café"), 1, 2);
    SearchSavedSuggestion *dialog = open();
    ASSERT_TRUE(dialog);
    const int pots = rowOf(dialog, QStringLiteral("Pots"));
    ASSERT_GE(pots, 0);
    // Read while the row exists, since the id is still needed after the deletion to check the
    // frame and the stored copy.
    const QString potsId = dialog->model()->index(pots).data(SearchSavedListModel::MessageIdRole).toString();

    // Drag the row open and take the toggle; twice, by drag and by right click.
    qsizetype sent = server->wsFrames().size();
    // A negative distance drags to the left, by the full width of the pane, so that the row stays
    // open and its cells can be clicked.
    drag(dialog, pots, -int(dialog->list()->paneWidth()));
    ASSERT_EQ(dialog->list()->openRow(), pots);
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("saved-searches")));
    // Cell 0 of the open pane is the toggle, cell 1 the delete.
    clickAt(dialog, dialog->list()->cellRect(pots, 0).center());
    // Checked without waiting: the row has to change before the server has answered.
    EXPECT_FALSE(dialog->model()->index(pots).data(SearchSavedListModel::NotifyRole).toBool());
    const QPoint menuPoint = centreOf(dialog, pots);
    QContextMenuEvent menuAt(QContextMenuEvent::Mouse, menuPoint, dialog->list()->viewport()->mapToGlobal(menuPoint));
    QCoreApplication::sendEvent(dialog->list()->viewport(), &menuAt);
    ASSERT_TRUE(dialog->list()->contextMenu());
    auto *toggle = dialog->list()->contextMenu()->findChild<QAction *>(QStringLiteral("kxSavedSearchToggle"));
    ASSERT_TRUE(toggle);
    // The label names what a click will do, and the first toggle has just turned the notification
    // off.
    EXPECT_EQ(toggle->text(), QStringLiteral("Turn on"));
    toggle->trigger();
    // trigger() runs the action without hiding the menu, so it is closed by hand before the next
    // drag.
    dialog->list()->contextMenu()->close();
    EXPECT_TRUE(dialog->model()->index(pots).data(SearchSavedListModel::NotifyRole).toBool());
    // Seeded with 1, the row goes to 0 and back to 1, so two frames are due, in that order.
    ASSERT_TRUE(waitFor([&] { return server->wsFrames().size() >= sent + 2; }));
    const QList<Json> toggles = framesSince(sent);
    EXPECT_EQ(toggles[0]["Notify"], 0);
    EXPECT_EQ(toggles[1]["Notify"], 1);
    EXPECT_EQ(toggles[1]["MessageID"], kx::ss(potsId));
    EXPECT_EQ(toggles[1]["SearchOption"]["Query"], "pot");
    ASSERT_TRUE(waitFor([&] { return messages().get(potsId) && messages().get(potsId)->isNotified(); }));
    for (const Json &m : server->state().messages[cid.toStdString()]) {
        if (m["MessageID"] == kx::ss(potsId)) {
            EXPECT_EQ(m["Notify"], 1);
        }
    }

    // Delete from the pane: the ordered frame, the row and the stored copy go.
    sent = server->wsFrames().size();
    drag(dialog, pots, -int(dialog->list()->paneWidth()));
    clickAt(dialog, dialog->list()->cellRect(pots, 1).center());
    EXPECT_EQ(rows(dialog), (QStringList{"header:Saved searches", "saved:Cafés near the lake"}));
    ASSERT_TRUE(waitFor([&] { return server->wsFrames().size() > sent; }));
    const Json frame = framesSince(sent).first();
    QStringList keys;
    for (auto it = frame.begin(); it != frame.end(); ++it) keys << QString::fromStdString(it.key());
    // Compares the order of the keys too, which works because Json keeps them as they were
    // written. Keys after the sixth are left open.
    EXPECT_EQ(keys.mid(0, 6),
              (QStringList{"Type", "AuthToken", "Event", "TypeID", "DeleteMessageID", "ConversationID"}));
    EXPECT_EQ(frame["Type"], "Client");
    EXPECT_EQ(frame["AuthToken"], kx::ss(token));
    EXPECT_EQ(frame["Event"], "delete_message");
    EXPECT_EQ(frame["TypeID"], "63F5A289-1F97-489B-B132-F0D8310B2808");
    EXPECT_EQ(frame["DeleteMessageID"], kx::ss(potsId));
    EXPECT_EQ(frame["ConversationID"], kx::ss(cid));
    ASSERT_TRUE(waitFor([&] { return !messages().get(potsId); }));
    // Two messages were seeded, so one must remain on the server.
    ASSERT_TRUE(waitFor([&] { return server->state().messages[cid.toStdString()].size() == 1; }));
}

TEST_F(SearchSavedSuggestionTest, OfflineTheFramesWaitAndTheRowsChangeAtOnce)
{
    seedSaved(QStringLiteral("Pots"), QStringLiteral("pot"), 1, 1);
    seedSaved(QStringLiteral("Mugs"), QStringLiteral("mug"), 0, 2);
    SearchSavedSuggestion *dialog = open();
    ASSERT_TRUE(dialog);
    // Offline only after the opening, which needs the server to fill the rows.
    setOnline(false);
    const qsizetype sent = server->wsFrames().size();
    // The dialog's methods are called directly here; the mouse paths to them are covered by the
    // test above.
    dialog->toggleNotify(dialog->model()->rowAt(rowOf(dialog, QStringLiteral("Mugs")))->message);
    dialog->deleteMessage(dialog->model()->rowAt(rowOf(dialog, QStringLiteral("Pots")))->message);
    EXPECT_EQ(rows(dialog), (QStringList{"header:Saved searches", "saved:Mugs"}));
    // With "Pots" gone, "Mugs" is row 1, right below the header. It was seeded with 0, so the
    // toggle turned it on.
    EXPECT_TRUE(dialog->model()->index(1).data(SearchSavedListModel::NotifyRole).toBool());
    EXPECT_EQ(server->wsFrames().size(), sent);
    setOnline(true);
    ASSERT_TRUE(waitFor([&] { return server->wsFrames().size() >= sent + 2; }));
    const QList<Json> frames = framesSince(sent);
    // Searched by content, so neither the order of the waiting frames nor other frames after the
    // reconnect matter. The default -1 stands in for frames without the field.
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const Json &f) { return f.value("Notify", -1) == 1; }));
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                            [](const Json &f) { return f.value("Event", std::string()) == "delete_message"; }));
}

TEST_F(SearchSavedSuggestionTest, AFailedSuggestionFetchIsAskedAgain)
{
    seedSuggestion(QStringLiteral("Fresh bread"), QStringLiteral("bread"), 1);
    // Marks the saved searches as already fetched, so the suggestions' request is the one that
    // meets the fault.
    kx::Data::syncedStatus()[QStringLiteral("SyncedSavedSearches")] = true;
    server->addFault(TestServer::Fault::httpStatus(500).on(QString::fromLatin1(kLoadMessagesGuid)));
    SearchSavedSuggestion *dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(rows(dialog).isEmpty());
    // The flag stays unset after a failure; setting it would keep the suggestions away for good.
    EXPECT_FALSE(kx::Data::syncedStatus().value(QStringLiteral("SyncedSuggestionSearches")));
    closeDialog(dialog);

    dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(rows(dialog), (QStringList{"header:Search Suggestions", "suggestion:Fresh bread"}));
    // One failed and one successful request. The third opening adds none, as the success was
    // remembered.
    EXPECT_EQ(loadRequests(), 2);
    closeDialog(dialog);
    dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(loadRequests(), 2);
    EXPECT_EQ(rows(dialog), (QStringList{"header:Search Suggestions", "suggestion:Fresh bread"}));
}

TEST_F(SearchSavedSuggestionTest, ASavedSearchClosesTheDialogASuggestionDoesNot)
{
    seedSaved(QStringLiteral("Pots"), QStringLiteral("pot"), 1, 1);
    seedSuggestion(QStringLiteral("Fresh bread"), QStringLiteral("bread"), 2);
    SearchSavedSuggestion *dialog = open();
    ASSERT_TRUE(dialog);
    clickAt(dialog, centreOf(dialog, rowOf(dialog, QStringLiteral("Fresh bread"))));
    EXPECT_EQ(chosen, QStringList{"bread"});
    // A suggestion passes on its query and leaves the dialog up, so a saved search can still be
    // picked from the same opening.
    EXPECT_TRUE(kx::topDialog(window.get()));
    clickAt(dialog, centreOf(dialog, rowOf(dialog, QStringLiteral("Pots"))));
    ASSERT_TRUE(waitFor([&] { return closed; }));
    EXPECT_EQ(chosen, (QStringList{"bread", "pot"}));
}

} // namespace
