#pragma once
// The app's process-wide state: the signed-in identity, the user's own object
// and settings, the one WebSocket channel and the lists, maps and ids that
// several screens and services share. Members are made on first read.
// Replacing the user, the settings or the contact list is announced on
// Data::instance() (a change made inside the shared object is announced on
// the change bus by whoever makes it).
#include "platform/json_fwd.h"

#include <QList>
#include <QObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

Q_MOC_INCLUDE("models/object_model.h")
Q_MOC_INCLUDE("models/user_setting.h")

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

class Data : public QObject {
    Q_OBJECT
public:
    // Where the signals come from.
    static Data &instance();

    // The process's one channel (the registry's).
    static WsChannel *webSocket();

    static std::shared_ptr<AuthInfo> &authInfo();
    static const std::shared_ptr<ObjectModel> &user();
    static void setUser(std::shared_ptr<ObjectModel> user); // nullptr: the empty object
    static const std::shared_ptr<UserSetting> &userSettings();
    static void setUserSettings(std::shared_ptr<UserSetting> settings); // nullptr: the defaults
    static QString &currentConversation();
    static QList<CategorySearchHierarchyEntity> &searchCategories();
    static bool &appInForeground();
    static std::shared_ptr<ObjectAccessEntityList> &objectAccessEntityList();
    static std::optional<QString> &notificationConversationId();
    static std::optional<QString> &formTemplateConversationId();
    static std::optional<QString> &savedSearchConversationId();
    static std::optional<QString> &suggestionSearchConversationId();
    static ClipboardDataInfo &clipboardData();
    static const QList<std::shared_ptr<ObjectModel>> &contactList();
    static void setContactList(QList<std::shared_ptr<ObjectModel>> contacts);
    static QStringList &watchedObjectIDs();
    static QMap<QString, bool> &syncedStatus();
    static qint64 &newMoments();
    static QString &refererDeviceId();
    static Json &resources();

    // The reset at sign-out and account switch: the token (not the rest of
    // the identity), the user, categories, synced flags, remembered
    // conversation ids and the feed count. Everything else stays.
    static void clear();

    // Tests: back to the state at process start (connections stay).
    static void reset();

signals:
    void userChanged(const std::shared_ptr<kx::ObjectModel> &user);
    void settingsChanged(const std::shared_ptr<kx::UserSetting> &settings);
    void contactListChanged();

private:
    Data() = default;
};

} // namespace kx
