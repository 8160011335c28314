#include "services/store_adapters.h"

#include "platform/box_store.h"

namespace kx {

using namespace boxfield;

std::shared_ptr<CachedImageEntity> CachedImageAdapter::read(BoxReader &reader) const
{
    const auto f = reader.readFields();
    return std::make_shared<CachedImageEntity>(
        CachedImageEntity{requireString(f, 0), requireString(f, 1), requireString(f, 2), requireInt(f, 3)});
}

void CachedImageAdapter::write(BoxWriter &writer, CachedImageEntity &r) const
{
    writer.writeFields({{0, ss(r.imageUrl)}, {1, ss(r.localPath)}, {2, ss(r.description)}, {3, r.updatedAt}});
}

std::shared_ptr<ObjectReaction> ObjectReactionAdapter::read(BoxReader &reader) const
{
    const auto f = reader.readFields();
    auto r = std::make_shared<ObjectReaction>();
    r->reactionID = requireString(f, 0);
    r->objectID = requireString(f, 1);
    r->reactionUserID = requireString(f, 2);
    r->reactionTypeID = requireString(f, 3);
    r->reactionTime = requireInt(f, 4);
    return r;
}

void ObjectReactionAdapter::write(BoxWriter &writer, ObjectReaction &r) const
{
    writer.writeFields({{0, ss(r.reactionID)},
                        {1, ss(r.objectID)},
                        {2, ss(r.reactionUserID)},
                        {3, ss(r.reactionTypeID)},
                        {4, r.reactionTime}});
}

std::shared_ptr<FileModel> FileEntityAdapter::read(BoxReader &reader) const
{
    const auto f = reader.readFields();
    auto file = std::make_shared<FileModel>();
    file->fileID = requireString(f, 0);
    file->filePath = requireString(f, 1);
    file->size = requireInt(f, 2);
    file->createdDate = requireInt(f, 3);
    file->modifiedDate = requireInt(f, 4);
    file->parentID = requireString(f, 5);
    return file;
}

void FileEntityAdapter::write(BoxWriter &writer, FileModel &file) const
{
    writer.writeFields({{0, ss(file.fileID)},
                        {1, ss(file.filePath)},
                        {2, file.size},
                        {3, file.createdDate},
                        {4, file.modifiedDate},
                        {5, ss(file.parentID.value_or(QString()))}});
}

namespace {

QStringList textList(const Json &list, std::string_view what)
{
    QStringList out;
    out.reserve(qsizetype(list.size()));
    for (const Json &id : list) {
        if (!id.is_string()) throw JsonTypeError(what, "string", id);
        out << qs(id.get_ref<const std::string &>());
    }
    return out;
}

Json jsonList(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids) list.push_back(ss(id));
    return list;
}

QString optionalText(const std::map<int, Json> &fields, int number)
{
    const Json *v = find(fields, number);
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
    for (const auto &[name, ids] : list.groups) groups[ss(name)] = jsonList(ids);
    writer.writeFields({{0, ss(list.listName)},
                        {1, jsonList(list.objectIDs)},
                        {2, std::move(groups)},
                        {3, ss(list.userID)},
                        {4, ss(list.objectListID)}});
}

void registerStoreAdapters(BoxStore &store)
{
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
