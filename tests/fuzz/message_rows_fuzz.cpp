// Messages from anyone as the app draws them. Whatever a peer puts in a
// message's fields and its "Data", the chat list plans, measures and paints
// its rows (making the widgets of hosted rows), the chat's message body and
// the content pane build and draw it, and the conversation list words it as
// a last message: a value of the wrong type shows the Body, never a crash.
//
// The input is one message (a map) or a list of them, all put into one chat
// of a real store. Requests to the server fail at once (nothing listens).
#include "fuzz_app.h"
#include "fuzz_target.h"

#include "models/conversation_model.h"
#include "models/message_model.h"
#include "services/conversation_service.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/last_message.h"
#include "views/widgets/message/message_body.h"
#include "views/widgets/message/message_list_model.h"

#include <memory>

namespace {

using kx::Json;
using QCoro::waitFor;

const QString kRowsPeer = QStringLiteral("a1000000-0000-4000-8000-000000000002");
const QString kRowsChat = QStringLiteral("c3000000-0000-4000-8000-000000000011");
constexpr int kRowsMaxMessages = 6;

// The chat and its list, made once for the run.
struct Chat {
    kx::fuzz::SignedInStore store;
    std::shared_ptr<kx::ConversationModel> conversation;
    std::unique_ptr<kx::MessageListModel> model;
    std::unique_ptr<kx::ChatMessageList> list;

    Chat()
    {
        kx::Registry &registry = kx::Registry::instance();
        waitFor(registry.messages().init());
        waitFor(registry.conversations().init());
        waitFor(registry.objects().init());
        const Json joins = Json::array({{{"JoinerID", kx::ss(kx::fuzz::kSignedIn)}, {"Role", "Admin"}, {"SeenTime", 0}},
                                        {{"JoinerID", kx::ss(kRowsPeer)}, {"Role", "Editor"}, {"SeenTime", 0}}});
        conversation = kx::ConversationModel::fromJson(
            Json{{"ConversationID", kx::ss(kRowsChat)}, {"Title", "Chat"}, {"Type", "group"}, {"Joins", joins}});
        waitFor(registry.conversations().save(conversation, false));
        waitFor(registry.objects().save(
            kx::ObjectModel::fromJson(Json{{"ObjectID", kx::ss(kRowsPeer)},
                                           {"ObjectTypeID", "d3dcc4c3-45e9-4160-bed4-a36be214471d"},
                                           {"ObjectOwnerID", kx::ss(kRowsPeer)},
                                           {"Name", "Peer"}})));
        model = std::make_unique<kx::MessageListModel>(kRowsChat);
        list = std::make_unique<kx::ChatMessageList>(model.get());
        kx::ChatRowContext context;
        context.conversation = conversation;
        list->rowDelegate()->setContext(context);
        list->resize(720, 600);
        list->show();
    }

    ~Chat()
    {
        list.reset();
        model.reset();
    }
};

using KeptChat = kx::fuzz::Kept<Chat>;

std::vector<kx::MessageModelPtr> readMessages(const Json &input)
{
    std::vector<kx::MessageModelPtr> out;
    std::vector<const Json *> items;
    if (input.is_object()) items.push_back(&input);
    if (input.is_array())
        for (const Json &item : input)
            if (items.size() < kRowsMaxMessages) items.push_back(&item);
    for (const Json *item : items) {
        if (!item->is_object()) continue;
        Json message = *item;
        message["ConversationID"] = kx::ss(kRowsChat);
        try {
            out.push_back(kx::MessageModel::fromJson(std::move(message)));
        } catch (const kx::KxException &) {
            // refused by the reader: the channel drops it
        }
    }
    return out;
}

void drawAlone(QWidget *widget)
{
    widget->adjustSize();
    (void)widget->grab();
}

void fuzzMessageRows(const std::uint8_t *data, std::size_t size)
{
    const std::optional<Json> input = kx::fuzz::readInput(data, size);
    if (!input) return;
    const std::vector<kx::MessageModelPtr> messages = readMessages(*input);
    if (messages.empty()) return;
    Chat &c = KeptChat::get();

    c.model->setConversation(kRowsChat);
    c.list->rowDelegate()->conversationChanged();
    for (const kx::MessageModelPtr &m : messages) c.model->upsert(m);
    // Narrow, middling and wide rows.
    c.list->resize(320 + int(size % 3) * 400, 600);
    (void)c.list->grab();
    // What the rows asked for (objects, images, previews) fails meanwhile.
    kx::fuzz::turn(5);
    (void)c.list->grab();

    for (const kx::MessageModelPtr &m : messages) {
        for (bool compact : {false, true}) {
            kx::MessageBody body(m, nullptr, QColor(Qt::black), compact);
            drawAlone(&body);
        }
        kx::MessageContentView pane(m, nullptr, 300);
        drawAlone(&pane);
        (void)kx::LastMessage::plan(m.get());
        kx::ConversationModel withLast = *c.conversation;
        withLast.lastMessage = m;
        (void)kx::ConversationTile::lastMessageLine(withLast, kx::fuzz::kSignedIn, QStringLiteral("Peer"),
                                                    [](const QString &s) { return s; });
    }
    kx::fuzz::turn(5);
}

} // namespace

KX_FUZZ_TARGET_ENDING(message_rows, fuzzMessageRows, KeptChat::end)
