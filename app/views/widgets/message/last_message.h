#pragma once
// The summary of a chat's last message under the chat's row, and the line
// of a conversation tile: which prefix, which text, bold while unread, and
// the one-line form of files and photos. Decided without a widget; the
// rows draw the plan.
#include "platform/json_fwd.h"
#include "views/widgets/message/message_file.h"

#include <QString>
#include <functional>
#include <vector>

namespace kx {

class ConversationModel;

struct LastMessagePlan {
    enum class Kind {
        None,   // no message: nothing drawn
        Text,   // prefix and text
        Form,   // prefix, the form icon and the first field's title
        Files,  // the attachment icon and a name or "<n> files"
        Photos, // a strip of small thumbnails
    };
    Kind kind = Kind::None;
    bool bold = false; // unread
    QString prefix;    // "You: ", "<sender>: " or ""
    QString text;
    int maxLines = 2;
    QString body;                  // files and photos: shown above them when not empty
    std::vector<FileEntry> photos; // at most kMaxThumbnails
    QString conversationID;        // the photos' conversation

    static constexpr int kMaxThumbnails = 10;
    static constexpr int kThumbnailSide = 20;
    static constexpr int kThumbnailGap = 4;
    static constexpr int kIconSize = 16;
    // Of a long Body, this many characters are kept (and an ellipsis): more
    // than two lines of the widest row show.
    static constexpr int kMaxChars = 1024;

    // Prefix and text as one line ("" for files and photos).
    QString line() const { return kind == Kind::Text || kind == Kind::Form ? prefix + text : QString(); }
};

namespace LastMessage {

using Translate = std::function<QString(const QString &)>;

// What the line depends on besides the message.
struct Inputs {
    QString myId;
    bool read = true;
    bool groupObject = false; // the message's conversation is a group object
    QString senderName;       // "" when the sender is not cached
};

LastMessagePlan plan(const MessageModel *message, const Inputs &inputs, const Translate &translate);
// The same, read from the caches and the signed-in user.
LastMessagePlan plan(const MessageModel *message);

// The "small" address of a thumbnail.
QString thumbnailUrl(const FileEntry &entry);

// The first field's title of a form message; throws JsonTypeError for a map
// that is not a form.
QString formTitle(const Json &raw);

} // namespace LastMessage

namespace ConversationTile {
// The last-message line of a conversation tile: "" without a last message;
// "You: " for own messages, "<sender>: " in a group when the sender is cached.
QString lastMessageLine(const ConversationModel &conversation, const QString &myId, const QString &senderName,
                        const LastMessage::Translate &translate);
} // namespace ConversationTile

} // namespace kx
