/*
 * Reads, checks and writes forms, and holds the table of field types with their default settings.
 * FormContainerData::fromJson takes in a whole form: it finds the items, has FormItemData read
 * each one, then fills in the container's own values. An answer is either JSON or a list of picked
 * files, and FormValue gives both one JSON and one text form, on which writing and validation
 * rest. Items are held by shared pointer, so an answer set through another holder shows in the
 * container; copy breaks that link.
 */
#include "models/form/form_data.h"

namespace kx {

// --- FormValue ---

bool FormValue::isNull() const
{
    // A list of picks is not null even when empty; _validateFormValue catches that case by its
    // size.
    const Json *value = std::get_if<Json>(&m_value);
    return value && value->is_null();
}

const Json &FormValue::json() const
{
    // Gives the returned reference something that outlives the call while picks are held.
    static const Json none;
    const Json *value = std::get_if<Json>(&m_value);
    return value ? *value : none;
}

Json FormValue::toJson() const
{
    const QList<FilePickInfo> *list = picks();
    if (!list) return json();
    Json out = Json::array();
    // The bytes and any server file id are left out, and reading the result back gives plain JSON,
    // not picks.
    for (const FilePickInfo &pick : *list)
        out.push_back(Json{{"FileName", ss(pick.name)}, {"FileSize", pick.size}, {"FileLocalPath", ss(pick.path)}});
    return out;
}

// Goes through toJson, so two pick lists with the same names, sizes and paths have the same text
// even if their bytes differ.
QString FormValue::text() const { return json::asText(toJson()); }

bool FormValue::isList() const { return isPicks() || json().is_array(); }

// A single value such as 5 gives 0, the same as an empty list; isList tells them apart.
qsizetype FormValue::listSize() const
{
    if (const QList<FilePickInfo> *list = picks()) return list->size();
    return json().is_array() ? qsizetype(json().size()) : 0;
}

// --- FormItemData ---

FormItemData FormItemData::create(const QString &typeId)
{
    FormItemData item;
    item.formTypeID = typeId.toLower();
    item.formTypeConfig = FormTypeHelper::getDefaultConfig(typeId);
    return item;
}

FormItemData FormItemData::fromJson(const Json &map)
{
    if (!map.is_object()) throw JsonTypeError("", "map", map);
    FormItemData item;
    const Json *type = json::find(map, "FormTypeID");
    // A missing or null type becomes the text "null", which matches no field type, so the item is
    // kept instead of refused.
    item.formTypeID = type ? json::asText(*type).toLower() : QStringLiteral("null");
    const Json *config = json::find(map, "FormTypeConfig");
    if (!config) throw JsonTypeError("FormTypeConfig", "map", Json());
    if (!config->is_object()) throw JsonTypeError("FormTypeConfig", "map", *config);
    item.formTypeConfig = *config;
    // Without the key formValue keeps its default, a null JSON value, so absent and null answers
    // read alike.
    if (auto it = map.find("FormValue"); it != map.end()) item.formValue = FormValue(*it);
    item.formRequired = json::readBool(map, "FormRequired", true);
    item.reference = json::readString(map, "Reference");
    item.actions = ResponseActionData::fromJson(map.contains("Actions") ? map.at("Actions") : Json());
    item.autoSubmit = json::readBool(map, "AutoSubmit");
    item.formStyle = json::optString(map, "FormStyle");
    return item;
}

Json FormItemData::toJson() const
{
    Json out = Json::object();
    out["FormTypeID"] = ss(formTypeID);
    out["FormTypeConfig"] = formTypeConfig;
    out["FormValue"] = formValue.toJson();
    out["FormRequired"] = formRequired;
    out["Reference"] = ss(reference);
    out["Actions"] = actions ? actions->toJson() : Json();
    out["AutoSubmit"] = autoSubmit;
    out["FormStyle"] = formStyle ? Json(ss(*formStyle)) : Json();
    return out;
}

QString FormItemData::getFormTitle() const
{
    const Json *title = json::find(formTypeConfig, "Title");
    return title ? json::asText(*title) : QString();
}

bool FormItemData::isHiddenValue() const { return formTypeID == FormTypes::HiddenValue; }

bool FormItemData::_validateFormValue() const
{
    // Text items pass even when marked required, which is the default of formRequired.
    if (formTypeID == FormTypes::Text || !formRequired) return true;
    // 0 and false have the texts "0" and "false" and so count as answers; null and "" do not.
    if (formValue.isNull() || formValue.text().isEmpty()) return false;
    // An empty list has the text "[]" and gets past the check above, so its size is tested too.
    if (formValue.isList()) return formValue.listSize() > 0;
    return true;
}

QString FormItemData::toString() const
{
    return formTypeID + QLatin1Char(',') + formValue.text() + QLatin1Char(',')
           + (formRequired ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(',') + reference
           + QStringLiteral(", ") + (autoSubmit ? QStringLiteral("true") : QStringLiteral("false"));
}

// --- FormContainerData ---

namespace {

// Items of a list value (a list of maps), read whole or not at all.
QList<FormItemPtr> formReadItems(const Json &list, std::string_view key)
{
    if (!list.is_array()) throw JsonTypeError(key, "array", list);
    QList<FormItemPtr> items;
    items.reserve(qsizetype(list.size()));
    for (const Json &entry : list) {
        if (!entry.is_object()) throw JsonTypeError(key, "array of maps", entry);
        items.append(std::make_shared<FormItemData>(FormItemData::fromJson(entry)));
    }
    return items;
}

} // namespace

FormContainerData FormContainerData::fromJson(const Json &map)
{
    if (!map.is_object()) throw JsonTypeError("", "map", map);
    FormContainerData form;
    // The first key with a value decides, even if its list is empty. A map with neither list but
    // with a "FormTypeID" is itself the single item, and its "Reference" and "Actions" are then
    // read twice, for the item and for the container.
    if (const Json *items = json::find(map, "FormItems"))
        form.formItems = formReadItems(*items, "FormItems");
    else if (const Json *others = json::find(map, "Items"))
        form.formItems = formReadItems(*others, "Items");
    else if (json::has(map, "FormTypeID"))
        form.formItems.append(std::make_shared<FormItemData>(FormItemData::fromJson(map)));
    form.receiverContactID = json::readString(map, "ReceiverContactID");
    form.receiverConversationID = json::readString(map, "ReceiverConversationID");
    form.reference = json::readString(map, "Reference");
    form.formSubmitButtonLabel = json::readString(map, "FormSubmitButtonLabel", QStringLiteral("Submit"));
    form.actions = ResponseActionData::fromJson(map.contains("Actions") ? map.at("Actions") : Json());
    form.formStatus = json::readInt(map, "FormStatus");
    form.disabledSubmitButton = json::readBool(map, "DisabledSubmitButton");
    form.pinConfirmation = json::readBool(map, "PINConfirmation");
    if (auto it = map.find("Data"); it != map.end()) form.data = *it;
    // Runs once the items are read, whichever key they came from. A hidden item with the answer
    // "A7" gets "Value": "A7" in its configuration, replacing what was there; later changes to the
    // answer do not follow.
    for (const FormItemPtr &item : form.formItems)
        if (item->isHiddenValue()) item->formTypeConfig["Value"] = item->formValue.toJson();
    return form;
}

Json FormContainerData::toJson() const
{
    Json items = Json::array();
    for (const FormItemPtr &item : formItems) items.push_back(item->toJson());
    Json out = Json::object();
    // Items go out under "FormItems" even when they were read from "Items" or from a single item
    // map.
    out["FormItems"] = std::move(items);
    out["ReceiverContactID"] = ss(receiverContactID);
    out["ReceiverConversationID"] = ss(receiverConversationID);
    out["Reference"] = ss(reference);
    out["FormSubmitButtonLabel"] = ss(formSubmitButtonLabel);
    out["Actions"] = actions ? actions->toJson() : Json();
    out["FormStatus"] = formStatus;
    out["DisabledSubmitButton"] = disabledSubmitButton;
    out["PINConfirmation"] = pinConfirmation;
    out["Data"] = data;
    return out;
}

FormContainerData FormContainerData::copy() const
{
    // Copy construction is deleted, so the members are copied one by one; a new member has to be
    // added here too, or copies lose it.
    FormContainerData out;
    out.formItems.reserve(formItems.size());
    // Makes a new object for each item; copying the pointers would let an answer in the copy
    // change the original.
    for (const FormItemPtr &item : formItems) out.formItems.append(std::make_shared<FormItemData>(*item));
    out.receiverContactID = receiverContactID;
    out.receiverConversationID = receiverConversationID;
    out.reference = reference;
    out.formSubmitButtonLabel = formSubmitButtonLabel;
    out.actions = actions;
    out.formStatus = formStatus;
    out.disabledSubmitButton = disabledSubmitButton;
    out.pinConfirmation = pinConfirmation;
    out.data = data;
    return out;
}

QString FormContainerData::toString() const { return json::dump(toJson()); }

// --- FormTypeHelper ---

const std::vector<std::pair<QString, QString>> &FormTypeHelper::formTypeItems()
{
    // Built on the first call and then shared. DropdownList, FormReply and FormAnswerMessage have
    // no row, though getDefaultConfig does know DropdownList.
    static const std::vector<std::pair<QString, QString>> items{
        {FormTypes::Text, QStringLiteral("Text")},
        {FormTypes::TextBox, QStringLiteral("Text Box")},
        {FormTypes::Buttons, QStringLiteral("Buttons")},
        {FormTypes::SingleChoice, QStringLiteral("Single Choice")},
        {FormTypes::MultiChoice, QStringLiteral("Multi Choice")},
        {FormTypes::Slider, QStringLiteral("Slider")},
        {FormTypes::Switch, QStringLiteral("Switch")},
        {FormTypes::DatePicker, QStringLiteral("Date Picker")},
        {FormTypes::TimePicker, QStringLiteral("Time Picker")},
        {FormTypes::LocationPicker, QStringLiteral("Location Picker")},
        {FormTypes::ContactPicker, QStringLiteral("Contact Picker")},
        {FormTypes::PhotoPicker, QStringLiteral("Photo Picker")},
        {FormTypes::FilePicker, QStringLiteral("File Picker")},
        {FormTypes::ConversationPicker, QStringLiteral("Conversation Picker")},
        {FormTypes::AppointmentMaker, QStringLiteral("Appointment Maker")},
        {FormTypes::HiddenValue, QStringLiteral("Hidden Value")},
        {FormTypes::NfcReader, QStringLiteral("NFC Reader")},
        {FormTypes::QrScanner, QStringLiteral("QR Scanner")},
    };
    return items;
}

Json FormTypeHelper::getDefaultConfig(const QString &typeId)
{
    // The constants are lower case and the comparisons below are exact, so an upper-case id would
    // otherwise fall through to the last line.
    const QString id = typeId.toLower();
    const auto titled = [](const char *buttonText) { return Json{{"Title", "Title"}, {"ButtonText", buttonText}}; };
    const auto choices = [] {
        return Json{{"Title", "Select your choice ?"},
                    {"Options", Json::array({Json{{"Text", "Choice 1"}, {"Value", "1"}},
                                             Json{{"Text", "Choice 2"}, {"Value", "2"}}})}};
    };
    if (id == FormTypes::Buttons)
        return Json{{"Title", "Title"}, {"Buttons", Json::array({Json{{"Text", "Button"}, {"Value", "Button"}}})}};
    if (id == FormTypes::SingleChoice || id == FormTypes::MultiChoice || id == FormTypes::DropdownList)
        return choices();
    if (id == FormTypes::Slider) return Json{{"Title", "Title"}, {"Min", 0}, {"Max", 100}, {"DivisionSteps", 5}};
    if (id == FormTypes::Switch) return Json{{"Title", "Title"}, {"SwitchText", "Switch Text"}};
    if (id == FormTypes::DatePicker) return titled("Select a date");
    if (id == FormTypes::TimePicker) return titled("Select a time");
    if (id == FormTypes::LocationPicker) {
        Json config = titled("Select location");
        config["CurrentLocationOnly"] = false;
        return config;
    }
    if (id == FormTypes::ContactPicker) return titled("Select contact");
    if (id == FormTypes::PhotoPicker) return titled("Select photos");
    if (id == FormTypes::FilePicker) return titled("Select files");
    if (id == FormTypes::ConversationPicker) return titled("Select");
    if (id == FormTypes::AppointmentMaker) return titled("Appointment maker");
    // Has no "Title", so getFormTitle gives "". "Value" is the key that
    // FormContainerData::fromJson fills from the answer.
    if (id == FormTypes::HiddenValue) return Json{{"Value", ""}};
    if (id == FormTypes::NfcReader) return titled("NFC Reader");
    if (id == FormTypes::QrScanner) return titled("QR Scanner");
    // Text and TextBox end here as well as unknown ids.
    return Json{{"Title", "Title"}};
}

} // namespace kx
