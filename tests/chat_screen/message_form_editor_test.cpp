// The dialog hosting the form, web-view, channel and calendar editors: its
// title and validation per kind, the value it closes with, leaving it, and
// a pasted form edited as a copy.
#include "message_editor_fixture.h"

#include "models/form/form_data.h"
#include "platform/json.h"
#include "views/screens/chat/create_message_form.h"
#include "views/screens/form/form_builder.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/calendar/calendar_form.h"
#include "views/widgets/form/channel_form.h"
#include "views/widgets/form/web_view_form.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/kx_switch.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kxtest;
using kx::Json;

namespace {

// Runs the editor dialog on its own, with no chat screen behind it in most tests. openForm starts
// the dialog's coroutine and hands back the page while that is still pending; the fixture's
// callback later fills `answer` and sets `closed`. An empty `answer` means either still open or
// left without a value, so tests wait for `closed` before they read it.
class MessageFormEditorTest : public MessageEditorFixture {
protected:
    // A null `formData` opens a blank editor. openEditor resets `answer` and `closed`, so one test
    // can open several dialogs in turn, provided the previous one has closed. Gives nullptr when
    // no page shows within the wait, hence the ASSERT_NE after the calls.
    kx::CreateMessageForm *openForm(const QString &typeID, std::shared_ptr<const kx::FormContainerData> formData = {})
    {
        openEditor(kx::CreateMessageForm::open(window.get(), typeID, kChatTeo, std::move(formData)));
        return shownEditor<kx::CreateMessageForm>();
    }
    // Returns true once the opening coroutine has delivered its result. Don't use `page` after
    // that, as the dialog has been left.
    bool back(kx::CreateMessageForm *page)
    {
        QTest::mouseClick(page->appBar()->leading(), Qt::LeftButton);
        return waitFor([&] { return closed; });
    }
};

TEST_F(MessageFormEditorTest, InvalidContentKeepsTheDialogWithItsMessage)
{
    struct Case {
        QString typeID;
        const char *title;
        const char *message; // as a toast, or under the editor's field
        const char *screenshot;
    };
    const std::vector<Case> cases = {
        {QString(kx::MessageKinds::TypeForm), "Form Composer", "Please config items", "message-form-editor-form"},
        {QString(kx::MessageKinds::TypeChannel), "Channel", "Please select a channel", "message-form-editor-channel"},
        {QString(kx::MessageKinds::TypeCalendarMonth), "Calendar", "Please specify valid dates",
         "message-form-editor-calendar"},
        {QString(kx::MessageKinds::TypeWebView), "Web view", "Web address cannot be empty",
         "message-form-editor-web-view"},
    };
    // One dialog per turn. The asserted back() at the end matters: without it the next openForm
    // would look for its page while the old one may still be on top.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        kx::CreateMessageForm *page = openForm(c.typeID);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->appBar()->titleText(), QString::fromLatin1(c.title));
        // The channel list loads asynchronously; the picture and the check below need it settled.
        if (page->channelEditor()) {
            ASSERT_TRUE(waitFor([&] { return page->channelEditor()->isLoaded(); }));
        }
        // The previous turn's toast could still be up, covering the picture or being read as this
        // turn's message.
        clearToasts();
        screenshotSizesAndThemes(window.get(), QString::fromLatin1(c.screenshot));
        QTest::mouseClick(page->checkButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        // The web-view editor reports beneath its address field; the other three kinds report by
        // toast.
        if (page->webViewEditor()) {
            EXPECT_TRUE(page->webViewEditor()->addressError()->isVisibleTo(page));
            EXPECT_EQ(page->webViewEditor()->addressError()->text(), QString::fromLatin1(c.message));
        } else {
            EXPECT_EQ(lastToast(), QString::fromLatin1(c.message));
        }
        EXPECT_FALSE(closed);
        // The same pointer on top shows the dialog was neither closed nor replaced by a new one.
        EXPECT_EQ(topEditor<kx::CreateMessageForm>(), page);
        // Back gives no value.
        ASSERT_TRUE(back(page));
        EXPECT_FALSE(answer);
    }
}

TEST_F(MessageFormEditorTest, AValidEditorClosesWithItsValue)
{
    // A channel chosen: the channel map.
    kx::CreateMessageForm *page = openForm(QString(kx::MessageKinds::TypeChannel));
    ASSERT_NE(page, nullptr);
    kx::ChannelForm *channels = page->channelEditor();
    ASSERT_TRUE(waitFor([&] { return channels->isLoaded(); }));
    ASSERT_FALSE(channels->channels().empty());
    // The chat written in is not offered.
    for (const auto &c : channels->channels()) EXPECT_NE(c->objectID, kChatTeo);
    // Copied out before the dialog closes. Both sides are lower-cased because the comparison is
    // about the id, not its letter case.
    const QString chosen = channels->channels().front()->objectID.toLower();
    QTest::mouseClick(channels->channelRow(0), Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseClick(page->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return closed; }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(kx::json::asText((*answer)["Channel"]["ConversationID"]).toLower(), chosen);

    // A web address typed: the web-view map.
    page = openForm(QString(kx::MessageKinds::TypeWebView));
    ASSERT_NE(page, nullptr);
    QTest::keyClicks(page->webViewEditor()->addressInput(), QStringLiteral("https://example.org"));
    QTest::keyClick(page, Qt::Key_Escape); // Escape leaves too
    // `closed` with an empty `answer`: Escape drops the typed address just as the back button
    // does.
    ASSERT_TRUE(waitFor([&] { return closed; }));
    EXPECT_FALSE(answer);
}

TEST_F(MessageFormEditorTest, APastedFormIsEditedAsACopy)
{
    const Json pasted = {{"FormItems",
                          {{{"FormTypeID", kx::ss(QString(kx::FormTypes::TextBox))},
                            {"FormTypeConfig", {{"Title", "Favourite plant"}}}}}},
                         {"FormStatus", 0},
                         {"Reference", "garden-survey"},
                         {"FormSubmitButtonLabel", "Send"}};
    // The test keeps its own reference, so the object handed to the editor can still be inspected
    // after the dialog has closed.
    auto original = std::make_shared<kx::FormContainerData>(kx::FormContainerData::fromJson(pasted));
    kx::CreateMessageForm *page = openForm(QString(kx::MessageKinds::TypeForm), original);
    ASSERT_NE(page, nullptr);
    kx::FormContainerForm *form = page->formEditor();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->referenceInput()->text(), QStringLiteral("garden-survey"));
    // No template picker without the account's form switch... which is on here.
    EXPECT_NE(form->templateRow(), nullptr);
    // Selecting first makes the typing replace "garden-survey"; otherwise "spring" would be added
    // to it.
    form->referenceInput()->selectAll();
    QTest::keyClicks(form->referenceInput(), QStringLiteral("spring"));
    // Flips the status from the pasted 0 to the 1 expected below.
    QTest::mouseClick(form->statusSwitch(), Qt::LeftButton);
    QTest::mouseClick(page->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return closed; }));
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["Reference"], "spring");
    EXPECT_EQ((*answer)["FormStatus"], 1);
    // Nothing touched the item, so its title must come through the edit unchanged.
    EXPECT_EQ((*answer)["FormItems"][0]["FormTypeConfig"]["Title"], "Favourite plant");
    // The pasted form itself is as it was.
    EXPECT_EQ(original->toJson()["Reference"], "garden-survey");
    EXPECT_EQ(original->toJson()["FormStatus"], 0);
}

TEST_F(MessageFormEditorTest, LeavingFromTheSheetSendsNothing)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    // Marks where the server's accepted frames end now; acceptedSince then skips whatever came
    // earlier.
    const qsizetype from = wsServer->accepted().size();
    for (const char *entry : {"Form", "Web view", "Channel", "Calendar"}) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(tapSheetEntry(chat, QString::fromLatin1(entry)));
        kx::CreateMessageForm *page = shownEditor<kx::CreateMessageForm>();
        ASSERT_NE(page, nullptr);
        if (page->channelEditor()) {
            ASSERT_TRUE(waitFor([&] { return page->channelEditor()->isLoaded(); }));
        }
        QTest::mouseClick(page->appBar()->leading(), Qt::LeftButton);
        // These dialogs are opened by the composer and not through openEditor, so `closed` says
        // nothing about them; the page's disappearance is the sign to wait for.
        ASSERT_TRUE(waitFor([&] { return topEditor<kx::CreateMessageForm>() == nullptr; }));
    }
    // Something sent afterwards arrives first: nothing was queued before it.
    registry().channel().sendMsg(kChatTeo, std::nullopt, QStringLiteral("after the editors"));
    ASSERT_TRUE(waitFor([&] { return !acceptedSince(from, kChatTeo).isEmpty(); }));
    // Had one of the four editors sent a message to this chat, its frame would be at the front and
    // the body would differ.
    EXPECT_EQ(acceptedSince(from, kChatTeo).front()["Body"], "after the editors");
}

} // namespace
