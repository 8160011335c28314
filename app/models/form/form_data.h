#pragma once
// A form: a container of field items, the body of form messages, form
// templates and form answers; the table of field types.
#include "models/file_pick_info.h"
#include "models/form/response_action_data.h"
#include "platform/json.h"

#include <QLatin1String>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace kx {

// Field type identifiers ("FormTypeID", compared lower-cased) and the kinds
// of form answers.
namespace FormTypes {
inline constexpr QLatin1String Text{"590e4e6c-2c5d-47e8-8f38-311d5a299ee7"};
inline constexpr QLatin1String TextBox{"b7ecf187-e387-4b7b-9809-6eb7c7c964e2"};
inline constexpr QLatin1String Buttons{"f7b0e678-4d11-4016-8f71-224e6280f3a5"};
inline constexpr QLatin1String SingleChoice{"4db40f80-4c25-454b-bdb4-330a05285d71"};
inline constexpr QLatin1String MultiChoice{"7be4d759-fdfd-422b-bc18-582f5bee902d"};
inline constexpr QLatin1String Slider{"ac6fcee7-b165-42c1-b1e0-fdc4aba22195"};
inline constexpr QLatin1String Switch{"c23b3dc6-fa62-45fb-850b-3b2196fb0337"};
inline constexpr QLatin1String DatePicker{"242b5a3b-c1af-4663-bd97-e296e3db4d2f"};
inline constexpr QLatin1String TimePicker{"f489c072-2c8b-4bc6-ad75-946d3ca721b7"};
inline constexpr QLatin1String LocationPicker{"20a0ce4b-a236-4e96-9629-45a3af5f62ea"};
inline constexpr QLatin1String ContactPicker{"e4044aec-b7fd-406e-a043-e08e166f7434"};
inline constexpr QLatin1String PhotoPicker{"bc273581-0431-49d5-a621-22c2ad72a853"};
inline constexpr QLatin1String FilePicker{"ff3d28fa-fed1-435e-b890-8a78dd068859"};
inline constexpr QLatin1String ConversationPicker{"1387f454-e93c-465e-b883-81b288c41123"};
inline constexpr QLatin1String AppointmentMaker{"7d39e7c2-6582-4858-b773-95180cd6cf38"};
inline constexpr QLatin1String HiddenValue{"e2f024df-d1f7-4abb-b50d-c8ae9d77eebb"};
inline constexpr QLatin1String NfcReader{"c8989325-97bc-47a6-9a45-c876ad897299"};
inline constexpr QLatin1String QrScanner{"382a91a0-f3be-4191-862c-2424e257b022"};
inline constexpr QLatin1String DropdownList{"7d0f06c4-4785-4083-80db-2afbc64e6218"};
inline constexpr QLatin1String FormReply{"68c87543-27d7-49c6-a56f-ebce74ca8275"};
inline constexpr QLatin1String FormAnswerMessage{"792aded3-d814-4dfb-b8b8-92ba247871f0"};
} // namespace FormTypes

// An item's answer. While a form is filled in, the file and photo fields keep
// the picked files here (not JSON); every other answer is JSON. Both have one
// text form, by which the fill-in view tells a changed item.
class FormValue {
public:
    FormValue() = default;
    FormValue(Json value) // NOLINT(google-explicit-constructor): an answer is any JSON
        : m_value(std::move(value))
    {}
    FormValue(QList<FilePickInfo> picks) // NOLINT(google-explicit-constructor)
        : m_value(std::move(picks))
    {}

    bool isNull() const;
    bool isPicks() const { return std::holds_alternative<QList<FilePickInfo>>(m_value); }
    // The JSON answer; null while picks are held.
    const Json &json() const;
    const QList<FilePickInfo> *picks() const { return std::get_if<QList<FilePickInfo>>(&m_value); }
    // Picks as {"FileName", "FileSize", "FileLocalPath"} maps, else the JSON.
    Json toJson() const;
    // The text form: a text as it is, null as "", anything else as JSON text.
    QString text() const;
    bool isList() const;
    qsizetype listSize() const;

private:
    std::variant<Json, QList<FilePickInfo>> m_value;
};

class FormItemData {
public:
    QString formTypeID; // lower-cased
    Json formTypeConfig = Json::object();
    FormValue formValue;
    bool formRequired = true;
    QString reference;
    std::optional<ResponseActionData> actions; // none: written as null
    bool autoSubmit = false;
    std::optional<QString> formStyle;

    // A new item of `typeId` with the type's default configuration.
    static FormItemData create(const QString &typeId);
    // Throws JsonTypeError for a wrong type or a missing "FormTypeConfig".
    static FormItemData fromJson(const Json &map);
    Json toJson() const;
    QString getFormTitle() const;
    bool isHiddenValue() const;
    bool isType(QLatin1String typeId) const { return formTypeID == typeId; }
    // Whether the answer is acceptable (an item not required always is).
    bool _validateFormValue() const;
    QString toString() const;
};

using FormItemPtr = std::shared_ptr<FormItemData>;

// Not copyable by assignment: the items are shared with the fields that
// answer them; copy() gives a container that shares nothing.
class FormContainerData {
public:
    QList<FormItemPtr> formItems;
    QString receiverContactID;
    QString receiverConversationID;
    QString reference;
    QString formSubmitButtonLabel = QStringLiteral("Submit");
    std::optional<ResponseActionData> actions;
    qint64 formStatus = 0;
    bool disabledSubmitButton = false;
    bool pinConfirmation = false;
    Json data;

    FormContainerData() = default;
    FormContainerData(FormContainerData &&) = default;
    FormContainerData &operator=(FormContainerData &&) = default;
    FormContainerData(const FormContainerData &) = delete;
    FormContainerData &operator=(const FormContainerData &) = delete;

    // A form message, template or answer map; throws JsonTypeError when a
    // present value has the wrong type (nothing half-built).
    static FormContainerData fromJson(const Json &map);
    Json toJson() const;
    FormContainerData copy() const;
    QString toString() const;
};

class FormTypeHelper {
public:
    // Identifier -> label, the 18 field types in table order.
    static const std::vector<std::pair<QString, QString>> &formTypeItems();
    // A new map each call; {"Title": "Title"} for an unknown identifier.
    static Json getDefaultConfig(const QString &typeId);
};

} // namespace kx
