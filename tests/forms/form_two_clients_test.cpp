// A form from one person to another over the stand-in server: I build it in
// the builder and send it to Team; Bob, on a socket of his own, fills it in a
// view made from the message he received, with a file; my chat gets his
// answer with the uploaded file and Bob as its submitter.
#include "form_fixture.h"

#include "helpers/form_answer.h"
#include "models/message_model.h"
#include "screenshots.h"
#include "views/screens/form/form_builder.h"
#include "views/widgets/form/form_container_view.h"
#include "views/widgets/form/form_file_fields.h"
#include "views/widgets/form/form_input_fields.h"
#include "views/widgets/message/message_kinds.h"

#include <QPlainTextEdit>
#include <QWebSocket>

namespace {

using kx::Json;
namespace FormTypes = kx::FormTypes;

// Bob's client: says who it is once, keeps the chat frames it is sent, and
// sends what it is given.
class FormPeer {
public:
    FormPeer(const QString &url, const QString &token)
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString &text) {
            const Json frame = Json::parse(text.toStdString(), nullptr, false);
            if (frame.is_object() && frame.value("Type", "") == "Chat") frames.append(frame);
        });
        QObject::connect(&m_socket, &QWebSocket::connected, &m_socket, [this, token] {
            m_socket.sendTextMessage(QString::fromStdString(Json{
                {"Type", "Client"}, {"AuthToken", kx::ss(token)}, {"TypeID", "a2a9468d-92ab-4176-b883-233ff53ddafd"}}
                                                                .dump()));
        });
        m_socket.open(QUrl(url));
    }
    void send(const Json &map) { m_socket.sendTextMessage(QString::fromStdString(map.dump())); }
    QList<Json> frames;

private:
    QWebSocket m_socket;
};

using FormTwoClientsTest = kxtest::FormFixture;

TEST_F(FormTwoClientsTest, IBuildAFormBobFillsItWithAFileAndMyChatGetsHisAnswer)
{
    ASSERT_TRUE(connectAndWait());
    FormPeer bob(server->wsUrl(), server->state().issueToken(kxtest::kBob));
    ASSERT_TRUE(waitFor([&] { return wsServer->connectionCount() == 2 && wsServer->welcomes().size() == 1; }));

    // I: a text box and a file field, built in the builder.
    host->hide();
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *builder = new kx::FormContainerForm(nullptr, false, page);
    layout->addWidget(builder);
    kx::spawn(navigator->push(page, kx::RouteSettings{QStringLiteral("form_host"), {}}));
    QCoreApplication::processEvents();
    QTest::mouseClick(builder->itemsRow(), Qt::LeftButton);
    kx::FormItemsSelection *add = nullptr;
    ASSERT_TRUE(waitFor([&] { return (add = window->findChild<kx::FormItemsSelection *>()); }));
    add->toggle(QString(FormTypes::TextBox));
    add->toggle(QString(FormTypes::FilePicker));
    QTest::mouseClick(add->checkAction(), Qt::LeftButton);
    kx::FormContainerConfig *items = nullptr;
    ASSERT_TRUE(waitFor([&] { return (items = window->findChild<kx::FormContainerConfig *>()); }));
    QTest::keyClicks(items->editor(0)->titleInput(), QStringLiteral(" name"));
    QTest::mouseClick(items->checkAction(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()) == nullptr; }));
    ASSERT_TRUE(builder->validate());
    Json form = builder->formValue();
    form["Type"] = "Chat";
    form["TypeID"] = kx::ss(QString(kx::ContentKinds::TypeForm));
    form["Body"] = "Form";
    form["ConversationID"] = kx::ss(kxtest::kTeam);
    ASSERT_TRUE(channel().send(form));

    // Bob: the view of the message he received.
    ASSERT_TRUE(waitFor([&] { return !bob.frames.isEmpty(); }));
    const Json received = bob.frames.front();
    const QString formMessageId = kx::json::readString(received, "MessageID");
    auto container = std::make_shared<kx::FormContainerData>(kx::FormContainerData::fromJson(received));
    navigator->pop();
    host->show();
    auto *view = new kx::FormContainerView(container, false);
    auto *column = static_cast<QVBoxLayout *>(host->layout());
    column->addWidget(view);
    column->addStretch();
    QList<Json> answers;
    QObject::connect(view, &kx::FormContainerView::submitted, view, [&](const Json &a) { answers.append(a); });
    QCoreApplication::processEvents();
    auto *text = qobject_cast<kx::FormTextField *>(view->fields()[0]->field());
    auto *files = qobject_cast<kx::FormFilePickerField *>(view->fields()[1]->field());
    ASSERT_TRUE(text && files);
    EXPECT_EQ(text->titleLabel()->text(), "Title name");
    QTest::keyClicks(text->input(), "Bob Builder");
    const QString path = dir.filePath(QStringLiteral("plot-plan.pdf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(300, 'p'));
    }
    fileDialogs->answers = {{{path, QStringLiteral("plot-plan.pdf"), 300}}};
    QTest::mouseClick(files->chip(), Qt::LeftButton);
    QCoreApplication::processEvents();
    navigator->hide(); // the fill-in view alone in the pictures
    kxtest::screenshotSizesAndThemes(window.get(), "form-filled");
    actAs(kxtest::kBob); // Bob's uploads go up under his token
    QTest::mouseClick(view->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return answers.size() == 1; }));
    Json answer = answers.front();
    kx::FormAnswer::complete(answer, formMessageId);
    answer["SubmitUserID"] = kx::ss(kxtest::kBob);
    bob.send(answer);

    // My chat: the answer, Bob as submitter, the file uploaded.
    kx::MessageModelPtr mine;
    ASSERT_TRUE(waitFor([&] {
        for (const auto &m : messages().getListMessage(kxtest::kTeam))
            if (m->raw.contains("SubmitUserID")) mine = m;
        return mine != nullptr;
    }));
    EXPECT_EQ(kx::json::readString(mine->raw, "SubmitUserID"), kxtest::kBob);
    EXPECT_EQ(mine->senderID.toLower(), kxtest::kBob);
    EXPECT_EQ(kx::json::readString(mine->raw, "ReplyTo"), formMessageId);
    const Json &answered = mine->raw["FormItems"];
    ASSERT_EQ(answered.size(), 2u);
    EXPECT_EQ(answered[0]["FormValue"], "Bob Builder");
    ASSERT_EQ(answered[1]["FormValue"].size(), 1u);
    EXPECT_EQ(answered[1]["FormValue"][0]["FileName"], "plot-plan.pdf");
    const QString fileId = kx::json::readString(answered[1]["FormValue"][0], "FileID");
    EXPECT_FALSE(fileId.isEmpty());
    EXPECT_FALSE(bob.frames.size() < 2); // the answer echoed to Bob

    // How my chat shows the answer, item by item.
    delete view;
    for (const Json &item : answered)
        column->insertWidget(column->count() - 1, new kx::FormItemValue(item, kxtest::kTeam));
    QCoreApplication::processEvents();
    kxtest::screenshotSizesAndThemes(window.get(), "form-answers");
}

} // namespace
