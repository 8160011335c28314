#pragma once
// The settings of one form field as the field editor edits them, and one
// option or button row of a choice or buttons field.
#include "models/form/response_action_data.h"
#include "platform/json.h"

#include <QString>
#include <optional>

namespace kx {

class FormFieldConfigData {
public:
    QString formTypeID;
    Json formTypeConfig = Json::object();
    QString formReference;
    std::optional<ResponseActionData> actions;
    // Made anew with every record (time-based); not serialised.
    QString identity;

    FormFieldConfigData();
    // Throws JsonTypeError for a FormTypeID or FormReference that is not
    // text, or a FormTypeConfig that is not a map.
    static FormFieldConfigData fromJson(const Json &map);
    Json toJson() const;
    QString toString() const;
    // A working copy: the JSON read back (a new map, new actions, a new identity).
    FormFieldConfigData copy() const { return fromJson(toJson()); }
};

class FormOption {
public:
    QString text;
    QString value;
    std::optional<ResponseActionData> actions;

    // A configuration list entry: "Text", "Value" ("" when absent or not
    // text) and "Actions".
    static FormOption fromJson(const Json &entry);
    Json toJson() const;
};

} // namespace kx
