/*
 * Converts form field settings and option rows between records and JSON maps. Both types leave
 * their "Actions" to ResponseActionData, which skips malformed entries, so one bad action does not
 * fail the whole field or option. The two readers differ in strictness: a field throws on input of
 * the wrong shape, while an option falls back to empty text.
 */
#include "models/form/form_field_config_data.h"

#include "platform/uuid.h"

namespace kx {

FormFieldConfigData::FormFieldConfigData()
    : identity(uuid::v1())
{}

FormFieldConfigData FormFieldConfigData::fromJson(const Json &map)
{
    if (!map.is_object()) throw JsonTypeError("", "map", map);
    FormFieldConfigData out;
    out.formTypeID = json::readString(map, "FormTypeID");
    const Json *config = json::find(map, "FormTypeConfig");
    if (config && !config->is_object()) throw JsonTypeError("FormTypeConfig", "map", *config);
    // An absent configuration becomes an empty map, so a record read here writes a map back and
    // not null.
    out.formTypeConfig = config ? *config : Json::object();
    out.formReference = json::readString(map, "FormReference");
    if (const Json *actions = json::find(map, "Actions")) out.actions = ResponseActionData::fromJson(*actions);
    return out;
}

Json FormFieldConfigData::toJson() const
{
    Json out = Json::object();
    out["FormTypeID"] = ss(formTypeID);
    out["FormTypeConfig"] = formTypeConfig;
    out["FormReference"] = ss(formReference);
    out["Actions"] = actions ? actions->toJson() : Json();
    return out;
}

QString FormFieldConfigData::toString() const { return json::dump(toJson()); }

FormOption FormOption::fromJson(const Json &entry)
{
    FormOption out;
    // An entry that is not a map gives a blank option without actions.
    if (!entry.is_object()) return out;
    // The type is tested here so that a number or null under the key reads as "", where a field's
    // texts would throw.
    const auto textOf = [&](const char *key) {
        auto it = entry.find(key);
        return it != entry.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
    };
    out.text = textOf("Text");
    out.value = textOf("Value");
    if (const Json *actions = json::find(entry, "Actions")) out.actions = ResponseActionData::fromJson(*actions);
    return out;
}

Json FormOption::toJson() const
{
    Json out = Json::object();
    out["Text"] = ss(text);
    out["Value"] = ss(value);
    out["Actions"] = actions ? actions->toJson() : Json();
    return out;
}

} // namespace kx
