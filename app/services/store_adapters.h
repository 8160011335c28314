#pragma once
// The record adapters of the local store and their type numbers.
//
// Map form: the record's JSON map is one stored value; reading copies it into
// a new map and builds the record with the record's JSON reader.
// Numbered-field form: one byte with the field count, then for each field its
// number and value; reading collects every pair first, so order does not matter.
#include "helpers/utils.h"
#include "models/conversation_model.h"
#include "models/file_model.h"
#include "models/message_model.h"
#include "models/object_list.h"
#include "models/object_model.h"
#include "models/object_reaction.h"
#include "models/object_view_info.h"
#include "platform/box_adapter.h"
#include "services/cached_image_entity.h"

namespace kx {

class BoxStore;

// Registers every adapter, in the order the store expects.
void registerStoreAdapters(BoxStore &store);

// An adapter whose failed writes log two SEVERE lines: the error, then the
// record's JSON with its secrets masked.
template <typename T>
class LoggedAdapter : public BoxAdapter<T> {
public:
    void writeFailed(const QString &error, T &record) const override
    {
        Utils::logError(errorLabel() + error);
        QString data;
        try {
            data = json::dump(Utils::maskSecrets(logJson(record)));
        } catch (const std::exception &e) {
            data = QStringLiteral("(no JSON: %1)").arg(QString::fromUtf8(e.what()));
        }
        Utils::logError(dataLabel() + data);
    }

protected:
    virtual QString errorLabel() const = 0;
    virtual QString dataLabel() const = 0;
    virtual Json logJson(T &record) const = 0;
};

// Map form over the record's JSON writer and reader.
template <typename T>
class MapFormAdapter : public LoggedAdapter<T> {
public:
    std::shared_ptr<T> read(BoxReader &reader) const override
    {
        Json map = reader.read();
        if (!map.is_object()) throw JsonTypeError("record", "map", map);
        return fromMap(std::move(map));
    }
    void write(BoxWriter &writer, T &record) const override { writeMap(writer, record); }

protected:
    virtual std::shared_ptr<T> fromMap(Json map) const = 0;
    virtual Json toMap(T &record) const = 0;
    // Records that keep their map write it without a copy.
    virtual void writeMap(BoxWriter &writer, T &record) const { writer.write(toMap(record)); }
    Json logJson(T &record) const override { return toMap(record); }
};

class CachedImageAdapter final : public LoggedAdapter<CachedImageEntity> {
public:
    static constexpr int kTypeId = 45;
    int typeId() const override { return kTypeId; }
    std::shared_ptr<CachedImageEntity> read(BoxReader &reader) const override;
    void write(BoxWriter &writer, CachedImageEntity &record) const override;

protected:
    QString errorLabel() const override { return QStringLiteral(">>>>>>>> CachedImageAdapter.error: "); }
    QString dataLabel() const override { return QStringLiteral(">>>>>>>> CachedImageAdapter.data: "); }
    Json logJson(CachedImageEntity &record) const override { return record.toJson(); }
};

// A number of its own, in the gap between the other record types.
class ConversationAdapter final : public MapFormAdapter<ConversationModel> {
public:
    static constexpr int kTypeId = 49;
    int typeId() const override { return kTypeId; }

protected:
    // The title is taken again from the object cache by the reader.
    std::shared_ptr<ConversationModel> fromMap(Json map) const override
    {
        return ConversationModel::fromJson(std::move(map));
    }
    Json toMap(ConversationModel &record) const override { return record.toJson(); }
    void writeMap(BoxWriter &writer, ConversationModel &record) const override { writer.write(record.toJson()); }
    QString errorLabel() const override { return QStringLiteral(">>>>>>>> ConversationAdapter.error: "); }
    QString dataLabel() const override { return QStringLiteral(">>>>>>>> ConversationAdapter.data: "); }
};

// Messages are indexed by conversation and time, so a chat page reads only
// its own newest messages.
class MessageAdapter final : public MapFormAdapter<MessageModel> {
public:
    static constexpr int kTypeId = 100;
    int typeId() const override { return kTypeId; }
    std::optional<BoxIndex> index(const MessageModel &m) const override
    {
        if (m.conversationID.isEmpty()) return std::nullopt;
        return BoxIndex{m.conversationID, m.unixTime};
    }

protected:
    std::shared_ptr<MessageModel> fromMap(Json map) const override { return MessageModel::fromJson(std::move(map)); }
    Json toMap(MessageModel &record) const override { return record.toJson(); }
    void writeMap(BoxWriter &writer, MessageModel &record) const override { writer.write(record.toJson()); }
    QString errorLabel() const override { return QStringLiteral("MessageAdapter.write.error: "); }
    QString dataLabel() const override { return QStringLiteral("MessageAdapter.write.data: "); }
};

class ObjectModelAdapter final : public MapFormAdapter<ObjectModel> {
public:
    static constexpr int kTypeId = 47;
    int typeId() const override { return kTypeId; }

protected:
    std::shared_ptr<ObjectModel> fromMap(Json map) const override { return ObjectModel::fromJson(std::move(map)); }
    Json toMap(ObjectModel &record) const override { return record.toJson(); }
    QString errorLabel() const override { return QStringLiteral(">>>>>>>> ObjectModelAdapter.error: "); }
    QString dataLabel() const override { return QStringLiteral(">>>>>>>> ObjectModelAdapter.data: "); }
};

class ObjectGeneralAdapter final : public MapFormAdapter<ObjectInfoModel> {
public:
    static constexpr int kTypeId = 120;
    int typeId() const override { return kTypeId; }

protected:
    std::shared_ptr<ObjectInfoModel> fromMap(Json map) const override
    {
        return std::make_shared<ObjectInfoModel>(ObjectInfoModel::fromJson(map));
    }
    Json toMap(ObjectInfoModel &record) const override { return record.toJson(); }
    QString errorLabel() const override { return QStringLiteral(">>>>>>>> ObjectGeneralAdapter.error: "); }
    QString dataLabel() const override { return QStringLiteral(">>>>>>>> ObjectGeneralAdapter.data: "); }
};

// Read with the reader of the stored form, which takes the objects back from
// the object cache.
class ObjectViewInfoAdapter final : public MapFormAdapter<ObjectViewInfo> {
public:
    static constexpr int kTypeId = 50;
    int typeId() const override { return kTypeId; }

protected:
    std::shared_ptr<ObjectViewInfo> fromMap(Json map) const override
    {
        return std::make_shared<ObjectViewInfo>(ObjectViewInfo::fromHiveJson(map));
    }
    Json toMap(ObjectViewInfo &record) const override { return record.toJson(); }
    QString errorLabel() const override { return QStringLiteral(">>>>>>>> ObjectViewInfoAdapter.error: "); }
    QString dataLabel() const override { return QStringLiteral(">>>>>>>> ObjectViewInfoAdapter.data: "); }
};

// Fields: 0 reactionID, 1 objectID, 2 reactionUserID, 3 reactionTypeID, 4 reactionTime; all required.
class ObjectReactionAdapter final : public LoggedAdapter<ObjectReaction> {
public:
    static constexpr int kTypeId = 51;
    int typeId() const override { return kTypeId; }
    std::shared_ptr<ObjectReaction> read(BoxReader &reader) const override;
    void write(BoxWriter &writer, ObjectReaction &record) const override;

protected:
    QString errorLabel() const override { return QStringLiteral(">>>>>>>> ObjectReactionAdapter.error: "); }
    QString dataLabel() const override { return QStringLiteral(">>>>>>>> ObjectReactionAdapter.data: "); }
    Json logJson(ObjectReaction &record) const override { return record.toJson(); }
};

// Fields: 0 fileID, 1 filePath (texts), 2 size, 3 createdDate, 4 modifiedDate
// (integers), 5 parentID (text; empty when the file has none); all required.
class FileEntityAdapter final : public LoggedAdapter<FileModel> {
public:
    static constexpr int kTypeId = 25;
    int typeId() const override { return kTypeId; }
    std::shared_ptr<FileModel> read(BoxReader &reader) const override;
    void write(BoxWriter &writer, FileModel &record) const override;

protected:
    QString errorLabel() const override { return QStringLiteral(">>>>>>>> FileEntityAdapter.error: "); }
    QString dataLabel() const override { return QStringLiteral(">>>>>>>> FileEntityAdapter.data: "); }
    Json logJson(FileModel &record) const override { return record.toJson(); }
};

// Fields: 0 listName (required), 1 objectIDs (required list of texts),
// 2 groups (map of name to ids; missing or null: none), 3 userID and
// 4 objectListID (missing or null: empty, so records written with fewer
// fields still read).
class ObjectListAdapter final : public LoggedAdapter<ObjectList> {
public:
    static constexpr int kTypeId = 48;
    int typeId() const override { return kTypeId; }
    std::shared_ptr<ObjectList> read(BoxReader &reader) const override;
    void write(BoxWriter &writer, ObjectList &record) const override;

protected:
    QString errorLabel() const override { return QStringLiteral(">>>>>>>> ObjectListAdapter.error: "); }
    QString dataLabel() const override { return QStringLiteral(">>>>>>>> ObjectListAdapter.data: "); }
    Json logJson(ObjectList &record) const override { return record.toJson(); }
};

// An enumeration stored as its index in field 0. Any failure to read gives
// the fallback value.
template <typename E, int TypeId, int Count, E Fallback>
class EnumAdapter final : public BoxAdapter<E> {
public:
    static constexpr int kTypeId = TypeId;
    int typeId() const override { return TypeId; }
    std::shared_ptr<E> read(BoxReader &reader) const override
    {
        try {
            const auto fields = reader.readFields();
            const qint64 index = boxfield::requireInt(fields, 0);
            if (index >= 0 && index < Count) return std::make_shared<E>(E(index));
        } catch (const std::exception &) {
        }
        return std::make_shared<E>(Fallback);
    }
    void write(BoxWriter &writer, E &value) const override { writer.writeFields({{0, int(value)}}); }
};

using MessageStatusAdapter = EnumAdapter<MessageStatus, 101, MessageStatusCount, MessageStatus::Unknown>;
using MessageTypeAdapter = EnumAdapter<MessageType, 102, MessageTypeCount, MessageType::Chat>;
using MessageEventAdapter = EnumAdapter<MessageEvent, 103, MessageEventCount, MessageEvent::Other>;

} // namespace kx
