// Every record reader over one JSON document. A document that is not a map
// (null too) is no record: every reader refuses it. A document a reader takes
// must also come back through it once the record has written itself out: the
// caches and the store write records and read them again later.
#include "fuzz_target.h"

#include "config/config.h"
#include "models/auth_info.h"
#include "models/category_search_hierarchy.h"
#include "models/conversation_model.h"
#include "models/event_model.h"
#include "models/form/calendar_data.h"
#include "models/form/channel_data.h"
#include "models/form/file_data.h"
#include "models/form/form_data.h"
#include "models/form/response_action_data.h"
#include "models/form/web_view_data.h"
#include "models/message_model.h"
#include "models/object_access_entity.h"
#include "models/object_model.h"
#include "models/object_reaction.h"
#include "models/object_view_info.h"
#include "models/qr_code_data.h"
#include "models/search_option.h"
#include "models/user_setting.h"
#include "platform/json_input.h"

namespace {

using kx::Json;
using ReadWrite = Json (*)(const Json &);

struct Reader {
    const char *name;
    ReadWrite readWrite;          // reads the record and hands back what it writes
    ReadWrite readBack = nullptr; // the reader of what it writes, when not the same
    // Reads a value inside a record, never a document: anything but a map gives the defaults.
    bool value = false;
};

const Reader kReaders[] = {
    {"AuthInfo", [](const Json &m) { return kx::AuthInfo::fromJson(m).toJson(); }},
    {"CategorySearchHierarchyEntity",
     [](const Json &m) { return kx::CategorySearchHierarchyEntity::fromJson(m).toJson(); }},
    {"CategorySearchHierarchy", [](const Json &m) { return kx::CategorySearchHierarchy::fromJson(m).toJson(); }},
    {"Joiner", [](const Json &m) { return kx::Joiner::fromJson(m).toJson(); }},
    {"ActionMessage", [](const Json &m) { return kx::ActionMessage::fromJson(m).toJson(); }},
    {"ConversationModel", [](const Json &m) { return Json(kx::ConversationModel::fromJson(m)->toJson()); }},
    {"EventModel", [](const Json &m) { return kx::EventModel::fromJson(m).toJson(); }},
    {"MessageModel", [](const Json &m) { return Json(kx::MessageModel::fromJson(m)->toJson()); }},
    {"ObjectAccessEntity", [](const Json &m) { return kx::ObjectAccessEntity::fromJson(m).toJson(); }},
    {"ObjectModel", [](const Json &m) { return kx::ObjectModel::fromJson(m)->toJson(); }},
    {"ObjectReaction", [](const Json &m) { return kx::ObjectReaction::fromJson(m).toJson(); }},
    // The server's answer and the stored form have readers of their own.
    {"ObjectViewInfo",
     [](const Json &m) {
         return kx::ObjectViewInfo::fromJson(QStringLiteral("id"), QStringLiteral("type"), m).toJson();
     },
     [](const Json &m) { return kx::ObjectViewInfo::fromHiveJson(m).toJson(); }},
    {"ObjectViewInfo (stored)", [](const Json &m) { return kx::ObjectViewInfo::fromHiveJson(m).toJson(); }},
    {"ObjectInfoModel", [](const Json &m) { return kx::ObjectInfoModel::fromJson(m).toJson(); }},
    {"QrCodeData", [](const Json &m) { return kx::QrCodeData::fromJson(m).toJson(); }},
    {"SearchOption", [](const Json &m) { return kx::SearchOption::fromJson(m).toJson(); }},
    {"AccountFunctions", [](const Json &m) { return kx::AccountFunctions::fromJson(m).toJson(); }, nullptr, true},
    {"UserSetting", [](const Json &m) { return kx::UserSetting::fromJson(m).toJson(); }},
    {"FormContainerData", [](const Json &m) { return kx::FormContainerData::fromJson(m).toJson(); }},
    {"FormItemData", [](const Json &m) { return kx::FormItemData::fromJson(m).toJson(); }},
    {"ResponseActionData", [](const Json &m) { return kx::ResponseActionData::fromJson(m).toJson(); }, nullptr, true},
    {"FileData", [](const Json &m) { return kx::FileData::fromJson(m).toJson(); }},
    {"WebViewData", [](const Json &m) { return kx::WebViewData::fromJson(m).toJson(); }},
    {"ChannelData", [](const Json &m) { return kx::ChannelData::fromJson(m).toJson(); }},
    {"CalendarData", [](const Json &m) { return kx::CalendarData::fromJson(m).toJson(); }},
};

void readAndReadBack(const Reader &reader, const Json &input)
{
    Json written;
    try {
        written = reader.readWrite(input);
    } catch (const kx::KxException &) {
        return; // refused: the caller's failure path
    }
    if (!input.is_object() && !reader.value)
        kx::fuzz::fail(std::string(reader.name) + " took a " + input.type_name() + " for a record");
    try {
        (void)(reader.readBack ? reader.readBack : reader.readWrite)(written);
    } catch (const kx::KxException &e) {
        kx::fuzz::fail(std::string(reader.name) + " cannot read what it wrote: " + e.what()
                       + "\nwritten: " + written.dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 2000));
    }
}

// The readers that change a record in place or take part of an answer.
void readOthers(const Json &input)
{
    using namespace kx;
    try {
        auto object = ObjectModel::fromJson(Json::object());
        object->updateServerObjectChanged(input);
        (void)object->toJson();
    } catch (const KxException &) {
    }
    try {
        ObjectAccessEntityList list = ObjectAccessEntityList::fromJson(input);
        for (const QString &id : list.entities.keys()) (void)list.getListObjectAccessEntity(id);
        list.update(input);
    } catch (const KxException &) {
    }
    try {
        (void)UserSetting::parseAccountMode(input);
    } catch (const KxException &) {
    }
    try {
        const FormContainerData form = FormContainerData::fromJson(input);
        (void)form.copy().toString();
        for (const FormItemPtr &item : form.formItems) (void)item->_validateFormValue();
    } catch (const KxException &) {
    }
    try {
        (void)FileData::decode(input);
    } catch (const KxException &) {
    }
}

void fuzzRecords(const std::uint8_t *data, std::size_t size)
{
    kx::Json input;
    try {
        input = kx::jsoninput::parseText(QByteArrayView(data, qsizetype(size)));
    } catch (const kx::KxException &) {
        return;
    }
    for (const Reader &reader : kReaders) readAndReadBack(reader, input);
    readOthers(input);
    // The lenient path for a message held as text.
    (void)kx::MessageModel::fromStringJson(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
}

} // namespace

KX_FUZZ_TARGET(records, fuzzRecords)
