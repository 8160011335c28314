#pragma once
// The conversations a form answer names: one conversation row per entry,
// the cached conversation when there is one, else a stand-in with the
// entry's id and type.
#include "models/message_model.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace kx {

class ConversationModel;
class ConversationItemTile;

namespace ConversationMessage {

inline constexpr int kDividerHeight = 2;

enum class Tap { OpenConversation };

struct Row {
    std::shared_ptr<ConversationModel> conversation;
    bool cached = false;
    QString title;
    Tap tap = Tap::OpenConversation;
};

struct Plan {
    std::vector<Row> rows; // none for a missing or non-list payload
};

using Lookup = std::function<std::shared_ptr<ConversationModel>(const QString &id)>;

// "Conversations", else "FormValue", a list; an entry without a text
// "ConversationID" is skipped; "Type" is "group" when missing.
Plan plan(const MessageModel &message, const Lookup &cached);
Plan plan(const MessageModel &message); // against the conversation cache

} // namespace ConversationMessage

class MessageConversation : public QWidget {
    Q_OBJECT
public:
    explicit MessageConversation(MessageModelPtr message, QWidget *parent = nullptr);

    const ConversationMessage::Plan &plan() const { return m_plan; }
    QList<ConversationItemTile *> rows() const;

private:
    ConversationMessage::Plan m_plan;
};

} // namespace kx
