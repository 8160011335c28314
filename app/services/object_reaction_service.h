#pragma once
// The signed-in user's cached reactions to objects ("object_reactions_" +
// user id), the file entries of the objects' file panels ("object_file_" +
// user id, keyed file id + "-" + object id) and the box of object links
// ("object_links_" + user id, opened and emptied with the others). Also the
// like, dislike and feedback switches of an object on the server.
//
// Reads of a box that is not open are empty; writes to it are skipped.
#include "services/outcome.h"
#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace kx {

class FileModel;
class ObjectModel;
class ObjectReaction;
class ObjectInfoModel;
template <typename T>
class Box;

class ObjectReactionService {
public:
    // The process's one is Registry::reactions(). The object cache it writes
    // through is Registry::objectCache(); the cached object of an id is the
    // records' lookup (CacheLookup).
    ObjectReactionService() = default;
    ObjectReactionService(const ObjectReactionService &) = delete;
    ObjectReactionService &operator=(const ObjectReactionService &) = delete;

    // Opens the file, reaction and link boxes of the signed-in user; throws
    // KxException when nobody is signed in.
    QCoro::Task<> init();
    bool isOpen() const;
    QCoro::Task<> clear();

    // --- files of objects ---
    static QString fileKey(const QString &fileId, const QString &objectId);
    QList<FileModel> getFiles(const QString &objectId);
    // Each entry takes the object as its parent.
    QCoro::Task<> addFileEntityList(QString objectId, QList<FileModel> files);
    QCoro::Task<> clearFileEntity(QString objectId);

    // --- reactions ---
    std::vector<ObjectReaction> getObjectReactionList(const QString &objectId, const QString &reactionTypeId);
    QCoro::Task<> clearReactions(QString objectId, QString reactionTypeId);
    // One page of 20 from the server, in its order; the first page (skip 0)
    // replaces what is stored for that object and type. Empty on failure,
    // with the server's message.
    QCoro::Task<Outcome<std::vector<ObjectReaction>>> serverGetListReactionRequest(QString objectId,
                                                                                   QString reactionTypeId, qint64 skip);

    // --- switches ---
    // On success the cached object takes EnableFeedback 1 / 0 and is saved
    // with notification; on failure the server's message.
    QCoro::Task<Outcome<bool>> setEnableFeedback(QString objectId, bool enable);
    // The cached object, updated from the server's answer; nullptr when it
    // is not cached, whatever the server said. A refusal also carries the
    // server's message.
    QCoro::Task<Outcome<std::shared_ptr<ObjectModel>>> setLikeDislike(QString objectId, bool like);

private:
    std::shared_ptr<Box<FileModel>> m_files;
    std::shared_ptr<Box<ObjectReaction>> m_reactions;
    std::shared_ptr<Box<ObjectInfoModel>> m_links;
};

} // namespace kx
