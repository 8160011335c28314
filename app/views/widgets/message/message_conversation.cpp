/*
 * Turns the conversation entries of a message into a plan and stacks one tile per planned row,
 * with dividers between them. The plan prefers what the lookup returns and otherwise builds a
 * small model from the entry. The widget makes its plan once, while it is constructed.
 */
#include "views/widgets/message/message_conversation.h"

#include "config/size_config.h"
#include "models/conversation_model.h"
#include "platform/json.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "views/widgets/message/conversation_item_tile.h"

#include <QFrame>
#include <QVBoxLayout>

namespace kx {

namespace ConversationMessage {

namespace {

QString conversationEntryText(const Json &entry, const char *key)
{
    const Json *v = json::find(entry, key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

} // namespace

Plan plan(const MessageModel &message, const Lookup &cached)
{
    Plan p;
    // A raw that is not a map gives an empty plan, and the widget then holds no tiles.
    if (!message.raw.is_object()) return p;
    const Json *list = json::find(message.raw, "Conversations");
    if (!list) list = json::find(message.raw, "FormValue");
    if (!list || !list->is_array()) return p;
    for (const Json &entry : *list) {
        if (!entry.is_object()) continue;
        const QString id = conversationEntryText(entry, "ConversationID");
        if (id.isEmpty()) continue;
        Row row;
        row.conversation = cached ? cached(id) : nullptr;
        row.cached = row.conversation != nullptr;
        if (!row.conversation) {
            row.conversation = std::make_shared<ConversationModel>(id);
            const QString type = conversationEntryText(entry, "Type");
            row.conversation->type = type.isEmpty() ? QStringLiteral("group") : type;
        }
        row.title = row.conversation->getTitle();
        p.rows.push_back(std::move(row));
    }
    return p;
}

Plan plan(const MessageModel &message)
{
    return plan(message, [](const QString &id) { return Registry::instance().conversations().getById(id); });
}

} // namespace ConversationMessage

// `message` must not be null: it is dereferenced to build the plan.
MessageConversation::MessageConversation(MessageModelPtr message, QWidget *parent)
    : QWidget(parent)
    , m_plan(ConversationMessage::plan(*message))
{
    setObjectName(QStringLiteral("kxConversationsMessage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, SizeConfig::gapTiny, 0, SizeConfig::gapTiny);
    column->setSpacing(0);
    for (size_t i = 0; i < m_plan.rows.size(); ++i) {
        if (i > 0) {
            auto *divider = new QFrame(this);
            divider->setObjectName(QStringLiteral("kxConversationsMessageDivider"));
            divider->setFixedHeight(ConversationMessage::kDividerHeight);
            column->addWidget(divider);
        }
        column->addWidget(new ConversationItemTile(m_plan.rows[i].conversation, this));
    }
}

QList<ConversationItemTile *> MessageConversation::rows() const
{
    // Only direct children count, and they come in the order they were created, which is the
    // plan's order.
    return findChildren<ConversationItemTile *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace kx
