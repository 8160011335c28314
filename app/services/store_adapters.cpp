/*
 * Turns cached records into numbered fields and back, and registers the adapters with the store.
 * Images, reactions and files share two generic functions driven by a table of field numbers and
 * members. Object lists have their own code, since their id lists, group map and optional fields
 * do not fit such a table. Both ways of reading first collect the fields by number and then fill a
 * new record, so a value of the wrong type ends the read before a half-filled record can be
 * returned.
 */
#include "services/store_adapters.h"

#include "platform/box_store.h"

#include <type_traits>
#include <variant>

namespace kx {

using namespace boxfield;

namespace {

// One field of a numbered-field record: its number and the member it holds.
// Every field is required; an optional text without a value is stored as empty text.
template <typename T>
struct NumberedField {
    // Part of the stored format: with a changed number, records already written would load into
    // another member or fail to read.
    int number;
    // The member's type selects the alternative, and with it whether the value is stored as an
    // integer or as text.
    std::variant<QString T::*, qint64 T::*, std::optional<QString> T::*> member;
};

// The table is taken by reference to an array, so its length N is deduced and a new row needs no
// change here.
template <typename T, std::size_t N>
std::shared_ptr<T> readNumbered(BoxReader &reader, const NumberedField<T> (&fields)[N])
{
    const auto f = reader.readFields();
    auto record = std::make_shared<T>();
    for (const NumberedField<T> &field : fields)
        std::visit(
            [&](auto member) {
                auto &value = (*record).*member;
                // What is not qint64 is read as text, optional texts included. An optional written
                // without a value therefore comes back holding empty text, not as nullopt.
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, qint64>)
                    value = requireInt(f, field.number);
                else
                    value = requireString(f, field.number);
            },
            field.member);
    return record;
}

// Collects the values under their numbers and writes them in one call. A file "f1" at "a/b" with
// size 10, dates 1 and 2 and no parent becomes 0: "f1", 1: "a/b", 2: 10, 3: 1, 4: 2, 5: "".
template <typename T, std::size_t N>
void writeNumbered(BoxWriter &writer, const T &record, const NumberedField<T> (&fields)[N])
{
    std::map<int, Json> out;
    for (const NumberedField<T> &field : fields)
        std::visit(
            [&](auto member) {
                const auto &value = record.*member;
                using V = std::remove_cvref_t<decltype(value)>;
                // A member type added to the variant needs its own branch here and in
                // readNumbered, because the last branch takes it for an optional text.
                if constexpr (std::is_same_v<V, qint64>)
                    out[field.number] = value;
                else if constexpr (std::is_same_v<V, QString>)
                    out[field.number] = ss(value);
                else
                    out[field.number] = ss(value.value_or(QString()));
            },
            field.member);
    writer.writeFields(out);
}

constexpr NumberedField<CachedImageEntity> cachedImageFields[] = {
    {0, &CachedImageEntity::imageUrl},
    {1, &CachedImageEntity::localPath},
    {2, &CachedImageEntity::description},
    {3, &CachedImageEntity::updatedAt},
};

constexpr NumberedField<ObjectReaction> reactionFields[] = {
    {0, &ObjectReaction::reactionID},     {1, &ObjectReaction::objectID},     {2, &ObjectReaction::reactionUserID},
    {3, &ObjectReaction::reactionTypeID}, {4, &ObjectReaction::reactionTime},
};

constexpr NumberedField<FileModel> fileFields[] = {
    {0, &FileModel::fileID},      {1, &FileModel::filePath},     {2, &FileModel::size},
    {3, &FileModel::createdDate}, {4, &FileModel::modifiedDate}, {5, &FileModel::parentID},
};

} // namespace

std::shared_ptr<CachedImageEntity> CachedImageAdapter::read(BoxReader &reader) const
{
    return readNumbered(reader, cachedImageFields);
}

void CachedImageAdapter::write(BoxWriter &writer, CachedImageEntity &r) const
{
    writeNumbered(writer, r, cachedImageFields);
}

std::shared_ptr<ObjectReaction> ObjectReactionAdapter::read(BoxReader &reader) const
{
    return readNumbered(reader, reactionFields);
}

void ObjectReactionAdapter::write(BoxWriter &writer, ObjectReaction &r) const
{
    writeNumbered(writer, r, reactionFields);
}

std::shared_ptr<FileModel> FileEntityAdapter::read(BoxReader &reader) const { return readNumbered(reader, fileFields); }

void FileEntityAdapter::write(BoxWriter &writer, FileModel &file) const { writeNumbered(writer, file, fileFields); }

namespace {

QStringList textList(const Json &list, std::string_view what)
{
    QStringList out;
    out.reserve(qsizetype(list.size()));
    for (const Json &id : list) {
        // One wrong entry fails the whole list, and so the record, instead of quietly losing an
        // id. The text in what names the field in the error.
        if (!id.is_string()) throw JsonTypeError(what, "string", id);
        out << qs(id.get_ref<const std::string &>());
    }
    return out;
}

Json jsonList(const QStringList &ids)
{
    // Starts as an array so that an empty list is stored as [] and not as null, which a default
    // Json would be.
    Json list = Json::array();
    for (const QString &id : ids) list.push_back(ss(id));
    return list;
}

QString optionalText(const std::map<int, Json> &fields, int number)
{
    const Json *v = find(fields, number);
    // A missing field gives empty text, while a present one of another type is an error: no field
    // 3 reads as empty, 3: "u1" as "u1", and 3: 7 throws.
    if (!v) return {};
    if (!v->is_string()) throw JsonTypeError("field " + std::to_string(number), "string", *v);
    return qs(v->get_ref<const std::string &>());
}

} // namespace

std::shared_ptr<ObjectList> ObjectListAdapter::read(BoxReader &reader) const
{
    const auto f = reader.readFields();
    auto list = std::make_shared<ObjectList>();
    list->listName = requireString(f, 0);
    list->objectIDs = textList(requireList(f, 1), "field 1");
    // A record without groups leaves the list empty. When they are there, the map and the ids
    // under every name must have the right type, or the read fails.
    if (const Json *groups = find(f, 2)) {
        if (!groups->is_object()) throw JsonTypeError("field 2", "map", *groups);
        for (auto it = groups->begin(); it != groups->end(); ++it) {
            if (!it.value().is_array()) throw JsonTypeError("field 2", "list", it.value());
            list->groups.append({qs(it.key()), textList(it.value(), "field 2")});
        }
    }
    list->userID = optionalText(f, 3);
    list->objectListID = optionalText(f, 4);
    return list;
}

void ObjectListAdapter::write(BoxWriter &writer, ObjectList &list) const
{
    Json groups = Json::object();
    // Names are the keys of the map, so of two groups with the same name the later one replaces
    // the earlier: A with [x], then A with [y], is stored as A with [y].
    for (const auto &[name, ids] : list.groups) groups[ss(name)] = jsonList(ids);
    // All five fields are written even when empty, although the reader can do without 2, 3 and 4.
    writer.writeFields({{0, ss(list.listName)},
                        {1, jsonList(list.objectIDs)},
                        {2, std::move(groups)},
                        {3, ss(list.userID)},
                        {4, ss(list.objectListID)}});
}

void registerStoreAdapters(BoxStore &store)
{
    // The type number comes from the adapter, not from its place here: 45, 49, 51, 25, 101, 103,
    // 102, 100, 120, 47, 48 and 50 in this order. They are all different, and a new adapter needs
    // a number of its own. Changing one would cut the link to records already stored under it.
    store.registerAdapter(std::make_shared<CachedImageAdapter>());
    store.registerAdapter(std::make_shared<ConversationAdapter>());
    store.registerAdapter(std::make_shared<ObjectReactionAdapter>());
    store.registerAdapter(std::make_shared<FileEntityAdapter>());
    store.registerAdapter(std::make_shared<MessageStatusAdapter>());
    store.registerAdapter(std::make_shared<MessageEventAdapter>());
    store.registerAdapter(std::make_shared<MessageTypeAdapter>());
    store.registerAdapter(std::make_shared<MessageAdapter>());
    store.registerAdapter(std::make_shared<ObjectGeneralAdapter>());
    store.registerAdapter(std::make_shared<ObjectModelAdapter>());
    store.registerAdapter(std::make_shared<ObjectListAdapter>());
    store.registerAdapter(std::make_shared<ObjectViewInfoAdapter>());
}

} // namespace kx
