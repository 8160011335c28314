#pragma once
// The signed-in user's cache of objects, and the one place where the objects
// of server answers are stored: every object and conversation an answer
// carries is in the store before the answer is handed on. Reads come from the
// store first. Besides single objects it keeps the server's named lists, the
// full views of objects, the contact list (Data::contactList) and creates
// objects and conversations.
//
// Four boxes per user: objects ("object_"), named lists ("object_list_"),
// full views ("object_view_info_") and nick names ("object_str_"). A box
// hands out the instance it holds: a change made in place is seen by every
// holder and reaches the disk when the object is saved again. Before init()
// reads answer absent / false / empty and writes do nothing.
//
// Failed server answers never throw: reads log and answer empty, writes show
// the server's message as an error toast and answer absent. The one exception
// is objectSaveAsTemplate, which throws KxException.
#include "services/outcome.h"
#include "models/object_list.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kx {

class ObjectModel;
class ObjectViewInfo;
class ObjectAccessEntityList;
class CacheLookup;
template <typename T>
class Box;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;
using ObjectModelList = QList<ObjectModelPtr>;
using ObjectListPtr = std::shared_ptr<ObjectList>;
using ObjectViewInfoPtr = std::shared_ptr<ObjectViewInfo>;

class ObjectService {
public:
    // Names of the lists this service loads itself.
    static const QString kChatList;
    static const QString kContactList;
    static const QString kBookmarkList;
    static const QString kTemplateList;
    static const QString kBucketTemplateList;

    // The process's one is Registry::objects().
    // The records' lookup answered from the object, conversation and nick-name caches.
    static CacheLookup &lookup();

    ObjectService();
    ~ObjectService();
    ObjectService(const ObjectService &) = delete;
    ObjectService &operator=(const ObjectService &) = delete;

    // The suffix of the box names: the signed-in user's object id, else the
    // identity's user id, else the current local date and time.
    static QString boxSuffix();

    // --- boxes ---
    QCoro::Task<> init();
    QCoro::Task<> clear();
    bool isOpen() const;

    // --- local objects ---
    ObjectModelPtr get(const QString &id);
    // Changes with every write of an object; none while closed.
    std::optional<quint64> objectsStamp() const;
    bool exist(const QString &id);
    QCoro::Task<> save(ObjectModelPtr object, bool notifyChanged = false);
    QCoro::Task<> deleteObject(QString id);
    QCoro::Task<> deleteAll(QStringList ids);
    QString getObjectDisplayName(const QString &id);
    // The first cached object (by id order) whose content conversation,
    // reaction conversation or own id is the conversation id.
    ObjectModelPtr getObjectByConversation(const QString &conversationID);
    ObjectModelPtr findByConversationID(const QString &conversationID);

    // --- objects from the server ---
    // Empty ids are removed from `ids` (the caller's list too); nothing is
    // asked when none is left. Answers the cached objects of the ids, in order.
    QCoro::Task<ObjectModelList> serverGetObjects(QStringList &ids, bool includeContentConversation, bool includeOwner,
                                                  bool includeParent);
    QCoro::Task<ObjectModelPtr> serverGet(QString id, bool includeContentConversation = false,
                                          bool includeOwner = false, bool includeParent = false);
    QCoro::Task<ObjectModelPtr> getLazyObject(QString id, bool forceRefresh = false, bool includeConversation = false);
    // The cached ones in request order, then the fetched ones in request order.
    QCoro::Task<ObjectModelList> getLazyObjects(QStringList ids);

    // --- object writes ---
    // The stored copy of the server's answer; a refusal answers its reason.
    QCoro::Task<Outcome<ObjectModelPtr>> serverCreateObject(ObjectModelPtr object, QString objectType,
                                                            bool createContentConversation = false,
                                                            std::optional<QString> templateObjectID = std::nullopt);
    QCoro::Task<Outcome<ObjectModelPtr>> serverUpdateObject(ObjectModelPtr object);
    // Throws KxException on the first refusal; templates made before stay.
    QCoro::Task<ObjectModelList> objectSaveAsTemplate(ObjectModelList objects);
    QCoro::Task<bool> serverRequestAccessView(QString objectID);
    // Applied to the object at once and announced; undone (and announced
    // again) when the server refuses. Answer the server's copy, or absent
    // with the refusal's reason.
    QCoro::Task<Outcome<ObjectModelPtr>> setLocation(ObjectModelPtr object, double latitude, double longitude,
                                                     QString address);
    QCoro::Task<Outcome<ObjectModelPtr>> setAvailableTime(ObjectModelPtr object, std::optional<qint64> startTime,
                                                          std::optional<qint64> endTime);
    QCoro::Task<Outcome<ObjectModelPtr>> setCategory(ObjectModelPtr object, QString categoryID, QString categoryTitle);

    // --- stored lists ---
    ObjectListPtr getObjectsOfList(const QString &listName);
    QCoro::Task<> saveObjectList(ObjectListPtr list);
    QCoro::Task<> clearObjectList(QString listName);
    QCoro::Task<> removeObjectInObjectList(ObjectModelList objects, QString listName);
    QCoro::Task<> removeObjectIDInObjectList(QString id);
    bool existObjectInChatList(const QString &id);
    QCoro::Task<> setBookmarkObject(ObjectModelList objects, bool add);
    QCoro::Task<> addObjectInObjectList(ObjectModelList objects, QString listName);
    QCoro::Task<> saveObjectListToLocal(QString listName, ObjectModelList objects, ObjectList::Groups groups,
                                        QString userID, QString objectListID);
    // Appends a new object to the stored list that stands for its parent.
    QCoro::Task<> saveSubObjectToParent(ObjectModelPtr object);

    // --- lists from the server ---
    // One page; a first page of an own list replaces the stored list, a later
    // page extends it; other users' lists are not stored.
    QCoro::Task<ObjectListPtr> serverGetObjectsOfList(ObjectListOption option);
    // A failed refresh keeps the stored chat list and answers its objects.
    QCoro::Task<ObjectModelList> getLazyChatList(bool refresh = false);
    QCoro::Task<ObjectModelList> getLazyContactList(bool notifyChanged = false, bool refresh = false);
    QCoro::Task<ObjectModelList> getLazyTemplateList();
    QCoro::Task<ObjectModelList> getLazyBucketTemplates();
    ObjectModelList getUserGroups();
    // True when added; a refusal answers its reason.
    QCoro::Task<Outcome<bool>> addContact(ObjectModelPtr object);

    // --- groups and access ---
    QCoro::Task<ObjectModelList> contactListGroupMemberRequest(QString groupID);
    QCoro::Task<bool> contactAddGroupMemberRequest(QString groupID, QStringList contactIDs);
    QCoro::Task<std::shared_ptr<ObjectAccessEntityList>> loadUserAccessEntityFormServer(QString objectID);

    // --- full views ---
    ObjectViewInfoPtr getObjectViewInfo(const QString &objectID);
    QCoro::Task<> saveObjectViewInfo(ObjectViewInfoPtr info);
    QCoro::Task<> deleteObjectViewInfo(ObjectViewInfoPtr info);
    QCoro::Task<ObjectViewInfoPtr> serverGetObjectFullView(QString objectID, std::optional<QString> viewTypeID);

    // --- conversations ---
    QCoro::Task<Outcome<ObjectModelPtr>> serverCreateConversation(QString name, QStringList memberIds,
                                                                  std::optional<QString> avatarFileId,
                                                                  std::optional<QString> avatarIcon,
                                                                  QString objectTypeId);

private:
    struct Boxes;
    // Stores the objects of an id -> object map without waiting for the
    // disk; answers them in map order.
    ObjectModelList storeObjectMap(const Json &map);
    ObjectModelPtr storeObject(const Json &map);
    void startSave(const ObjectModelPtr &object, bool notifyChanged);
    // Stores the conversations of an id -> conversation map without
    // announcement; their "Messages" replace (or extend) the stored ones.
    QCoro::Task<> storeConversations(Json map, bool replaceMessages);
    QCoro::Task<ObjectModelList> fetchObjects(QStringList ids, bool includeContentConversation, bool includeOwner,
                                              bool includeParent);
    QCoro::Task<ObjectModelPtr> storeCreated(Json data);
    QCoro::Task<ObjectModelList> loadNamedList(QString listName, bool sortByUpdate);

    std::unique_ptr<Boxes> m_boxes;
};

} // namespace kx
