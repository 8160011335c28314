// Rows that quote another message, from a chat on the stand-in server: a
// reply shows who wrote what it answers, as people are shown, and a line of
// it; a forward shows its own text, then "From" and the sender, and what it
// forwards.
#include "file_rows_fixture.h"
#include "models/object_model.h"
#include "registry.h"
#include "screenshots.h"
#include "services/object_service.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_list_model.h"

#include <QCoreApplication>

namespace kxtest {
namespace {

// Checks what the row delegate reports about the quoted part of a row, for replies, forwards and a
// message that is both. Bob's profile is saved first, then the quoting messages go onto the server
// and the list is shown. Each row is then scrolled into view, and its current rectangle is handed
// to quotedAt and bubbleRect, whose answers are compared in the same coordinates.
const char *kDeletedKind = "33cacc84-597b-4daf-855d-b0d762b807c7";
const char *kFilesKind = "1403842a-bc4f-4fda-bfb3-2da5a30833d6";

class QuotedRowsTest : public FileRowsFixture {
protected:
    Json said(const char *id, const QString &sender, qint64 at, const char *body)
    {
        Json m = chatFrame(QString::fromLatin1(id), sender, at);
        m["Body"] = body;
        return m;
    }
};

TEST_F(QuotedRowsTest, RepliesAndForwardsShowWhomAndWhatTheyQuote)
{
    await(kx::Registry::instance().objects().init());
    auto bob = kx::ObjectModel::empty(kBob);
    bob->objectTypeID = QString(kx::ObjectTypes::User);
    bob->name = QStringLiteral("Bob Stone");
    // Name and nickname differ on purpose: every case expects "Bobby", so a row falling back to
    // the full name fails.
    bob->nickName = QStringLiteral("Bobby");
    // Saved before the list is shown, so the name is already there when the rows look up the
    // sender.
    await(kx::Registry::instance().objects().save(bob, false));

    const Json question = said("q-1", kBob, kNow - 9 * 60000, "Where do we meet?");
    Json deleted = said("q-2", kBob, kNow - 8 * 60000, "This message was deleted");
    deleted["TypeID"] = kDeletedKind;
    const Json news = said("q-3", kBob, kNow - 7 * 60000, "The market opens at nine");
    // With an empty body there is no text to quote, so the quoted line has to be made from the two
    // entries in Files: "2 files".
    Json files = said("q-4", kBob, kNow - 7 * 60000, "");
    files["TypeID"] = kFilesKind;
    files["Files"] = Json::array({Json{{"FileID", "f-1"}, {"FileName", "a.pdf"}, {"FileSize", 10}},
                                  Json{{"FileID", "f-2"}, {"FileName", "b.pdf"}, {"FileSize", 20}}});

    Json &list = server->state().messages[kx::ss(kTeam)];
    list = Json::array();
    Json reply = said("m-1", kMe, kNow - 6 * 60000, "At the pond");
    // The quoted message travels whole inside the quoting one. The q- messages are never put in
    // the list themselves, which is why five rows are expected.
    reply["ReplyMessage"] = question;
    list.push_back(reply);
    Json toDeleted = said("m-2", kMe, kNow - 5 * 60000, "Why was it taken down?");
    toDeleted["ReplyMessage"] = deleted;
    list.push_back(toDeleted);
    Json forward = said("m-3", kMe, kNow - 4 * 60000, "Look at this");
    forward["ForwardMessage"] = news;
    list.push_back(forward);
    Json bare = said("m-4", kMe, kNow - 3 * 60000, "");
    bare["ForwardMessage"] = files;
    list.push_back(bare);
    // When a message carries both, the reply wins: the m-5 case expects the question with no "From
    // ", and the news is not reported.
    Json both = said("m-5", kMe, kNow - 2 * 60000, "Both");
    both["ReplyMessage"] = question;
    both["ForwardMessage"] = news;
    list.push_back(both);

    std::unique_ptr<QWidget> window;
    kx::MessageListModel *model = nullptr;
    kx::ChatMessageList *view = showList(window, model);
    ASSERT_EQ(model->rowCount(), 5);

    // The space at the end of "From " is part of the expected value. ownText is read only for
    // forwards, so its value in the reply cases has no effect.
    struct Case {
        const char *id;
        const char *from; // "" for a reply
        QStringList lines;
        bool italic;
        bool ownText; // the row's own text shows above a forward
    };
    const Case cases[] = {
        {"m-1", "", {"Where do we meet?"}, false, false},
        {"m-2", "", {"This message was deleted"}, true, false},
        {"m-3", "From ", {"The market opens at nine"}, false, true},
        {"m-4", "From ", {"2 files"}, false, false},
        {"m-5", "", {"Where do we meet?"}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const QModelIndex index = model->index(model->rowOf(QString::fromLatin1(c.id)));
        // Scrolling moves the rows, so the rectangle is read only after this and the pending
        // events.
        view->scrollTo(index);
        QCoreApplication::processEvents();
        QStyleOptionViewItem option;
        option.rect = view->visualRect(index);
        const auto quoted = view->rowDelegate()->quotedAt(option, index);
        EXPECT_EQ(quoted.from, QString::fromLatin1(c.from));
        EXPECT_EQ(quoted.sender, QStringLiteral("Bobby"));
        EXPECT_EQ(quoted.lines, c.lines);
        EXPECT_EQ(quoted.italic, c.italic);
        const QRect bubble = view->rowDelegate()->bubbleRect(option, index);
        EXPECT_TRUE(bubble.contains(quoted.rect));
        // A forward's own text goes first; a forward without one starts with "From".
        if (*c.from) {
            // More than 20 pixels below the bubble's top leaves room for a line of the row's own
            // text. "Look at this" must push the quote past that mark, while m-4, with no text,
            // must start within it.
            EXPECT_EQ(quoted.rect.top() > bubble.top() + 20, c.ownText);
        }
    }
    EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("msgrows-quotes")));
}

} // namespace
} // namespace kxtest
