#pragma once
// The few cache reads the records make (a conversation's title from its
// object, display names, the feedback-action test). The cache services
// install an implementation once they exist; until then every answer is
// "absent".
#include <QString>
#include <memory>
#include <optional>

namespace kx {

class ObjectModel;
class ConversationModel;

class CacheLookup {
public:
    virtual ~CacheLookup();

    // The cached object / conversation of that id, or nullptr.
    virtual std::shared_ptr<ObjectModel> object(const QString &id);
    virtual std::shared_ptr<ConversationModel> conversation(const QString &id);
    // The stored nick name of an object, empty when none.
    virtual QString nickName(const QString &id);
    // While this stays the same, object() gives the same answers (an
    // instance let go of since may come back anew); none: no such promise.
    virtual std::optional<quint64> objectsStamp() { return std::nullopt; }

    // The installed lookup (a do-nothing one when none is installed).
    static CacheLookup &current();
    // Installs `lookup` (not owned; nullptr goes back to the do-nothing one).
    static void install(CacheLookup *lookup);
    static void reset() { install(nullptr); }
};

// The name to show for an object: for P2P chats and groups the title of the
// cached conversation of that id; for any other kind the stored nick name;
// `fallback` when that is missing or empty.
QString lookupDisplayName(const QString &id, const QString &typeId, const QString &fallback);

} // namespace kx
