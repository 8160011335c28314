#pragma once
// The app's process-wide state: the signed-in identity, the user's own object
// and settings, the one WebSocket channel and the lists, maps and ids that
// several screens and services share. Members are made on first read.
#include "platform/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kx {

class AuthInfo;
class ObjectModel;
class MessageModel;
class UserSetting;
class ObjectAccessEntityList;
class CategorySearchHierarchyEntity;
class WsChannel;

// The in-app clipboard.
class ClipboardDataInfo {
public:
    using Value = std::variant<std::monostate, std::shared_ptr<ObjectModel>, std::shared_ptr<MessageModel>>;

    QString type; // "Object", "Message" (the composer also knows "Forms")
    Value value;  // the copied object or message
    QString text; // what goes with it: for an object, its share link

    void clear();
    bool isEmpty() const { return type.isEmpty() && text.isEmpty() && std::holds_alternative<std::monostate>(value); }
};

class Data {
public:
    // The process's one channel, made on first read by the factory the
    // channel installs; never replaced (reset() aside). nullptr while no
    // factory is installed.
    static WsChannel *webSocket();
    static void setWebSocketFactory(std::function<std::shared_ptr<WsChannel>()> factory);

    static std::shared_ptr<AuthInfo> &authInfo();
    static std::shared_ptr<ObjectModel> &user();
    static std::shared_ptr<UserSetting> &userSettings();
    static QString &currentConversation();
    static QList<CategorySearchHierarchyEntity> &searchCategories();
    static bool &appInForeground();
    static std::shared_ptr<ObjectAccessEntityList> &objectAccessEntityList();
    static std::optional<QString> &notificationConversationId();
    static std::optional<QString> &formTemplateConversationId();
    static std::optional<QString> &savedSearchConversationId();
    static std::optional<QString> &suggestionSearchConversationId();
    static ClipboardDataInfo &clipboardData();
    static QList<std::shared_ptr<ObjectModel>> &contactList();
    static QStringList &watchedObjectIDs();
    static QMap<QString, bool> &syncedStatus();
    static qint64 &newMoments();
    static QString &refererDeviceId();
    static Json &resources();

    // The reset at sign-out and account switch: the token (not the rest of
    // the identity), the user, categories, synced flags, remembered
    // conversation ids and the feed count. Everything else stays.
    static void clear();

    // Tests: back to the state at process start (the channel factory stays).
    static void reset();
};

} // namespace kx
