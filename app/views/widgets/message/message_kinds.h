/*
 * Gives each message kind a name for a fixed identifier text, so that routing code can compare a
 * message's type with a constant and not with a literal. The constants are compile-time views onto
 * literals: using them allocates nothing and depends on no start-up order, and inline keeps one
 * definition however many sources include the header. The activity kinds sit in one array that can
 * be searched as a group, while the others are matched one by one by name.
 */
#pragma once
// Message kinds the content renderers route on, as the lower-case texts the
// router compares with. The record's own kinds are in models/message_model.h.
#include <QLatin1String>

namespace kx::ContentKinds {

// QLatin1String equality is case-sensitive, so an identifier in upper-case hex matches none of
// these constants. Lower the incoming text before comparing, and write new entries in lower case
// too.
inline constexpr QLatin1String TypeDeletedMessage{"33cacc84-597b-4daf-855d-b0d762b807c7"};
inline constexpr QLatin1String TypeCalendarDay{"c426b6a6-8f24-4e20-b84d-38630b682179"};
inline constexpr QLatin1String TypeCalendarMonth{"2dd36694-2455-4023-8fbc-c293f2bba86c"};
inline constexpr QLatin1String TypeChannel{"f206be59-45b6-434b-afb4-863951c014a6"};
inline constexpr QLatin1String TypeWebView{"d4fc2714-de91-4067-8a33-2ce1fd42a71f"};
inline constexpr QLatin1String TypeForm{"457d1d4f-c982-4caf-bcc4-4b435860efa3"};
// The choice fields and the choice answers further down have separate identifiers. A test for
// TypeSingleChoiceField does not match TypeSingleChoiceAnswer, so code meant to handle both must
// name both.
inline constexpr QLatin1String TypeSingleChoiceField{"4db40f80-4c25-454b-bdb4-330a05285d71"};
inline constexpr QLatin1String TypeMultiChoiceField{"7be4d759-fdfd-422b-bc18-582f5bee902d"};
inline constexpr QLatin1String TypeFiles{"1403842a-bc4f-4fda-bfb3-2da5a30833d6"};
inline constexpr QLatin1String TypePhotos{"969b986d-37c5-4e2e-bc59-944a3bc77cbc"};
inline constexpr QLatin1String TypeLocation{"4bdd5f50-dc68-11ea-9fce-5302a705e738"};
inline constexpr QLatin1String TypeLocationTrace{"c8f44168-0765-4171-9aee-ca711b3ca62c"};
inline constexpr QLatin1String TypeContact{"22f2f2a0-dc6b-11ea-b0dc-15ace38c5d15"};
inline constexpr QLatin1String TypeFilePickerField{"ff3d28fa-fed1-435e-b890-8a78dd068859"};
inline constexpr QLatin1String TypePhotoPickerField{"bc273581-0431-49d5-a621-22c2ad72a853"};
inline constexpr QLatin1String TypeDatePickerField{"242b5a3b-c1af-4663-bd97-e296e3db4d2f"};
inline constexpr QLatin1String TypeTimePickerField{"f489c072-2c8b-4bc6-ad75-946d3ca721b7"};
inline constexpr QLatin1String TypeLocationPickerField{"20a0ce4b-a236-4e96-9629-45a3af5f62ea"};
inline constexpr QLatin1String TypeContactPickerField{"e4044aec-b7fd-406e-a043-e08e166f7434"};
inline constexpr QLatin1String TypeHtml{"38199f47-504c-4c73-97e5-8076c8cfaa21"};
inline constexpr QLatin1String TypeAppointmentMakerField{"7d39e7c2-6582-4858-b773-95180cd6cf38"};
inline constexpr QLatin1String TypeAppointment{"edaca541-7ec2-438e-9e32-ba4bb9e84517"};
// Three near-identical names, three unrelated identifiers: TypeAppointment, TypeAppointmentMaker
// and TypeAppointmentMakerField never match one another, so a mix-up compiles and simply routes to
// the wrong branch.
inline constexpr QLatin1String TypeAppointmentMaker{"00382061-a698-421e-911f-da41f43c1341"};
inline constexpr QLatin1String TypeObjects{"b8665b91-aec8-4dd9-8f43-7310de456f1b"};
inline constexpr QLatin1String TypeDropdownListField{"7d0f06c4-4785-4083-80db-2afbc64e6218"};
inline constexpr QLatin1String TypeConversationPickerField{"1387f454-e93c-465e-b883-81b288c41123"};
inline constexpr QLatin1String TypeConversations{"372b7c1d-6a14-4c4d-a571-d3babfa9d3a1"};
inline constexpr QLatin1String TypeSingleChoiceAnswer{"a254f70c-8acc-4b89-9436-1962f955ff80"};
inline constexpr QLatin1String TypeMultiChoiceAnswer{"a873b695-4023-4377-8c35-f2f14c08b957"};

// The activity notifications, in the order the chat row tests them.
inline constexpr QLatin1String kNotifyKinds[] = {
    QLatin1String("20d91d2c-f139-4a6b-8491-d78366325ea6"), // tagged
    QLatin1String("a6436289-b438-4a31-8942-097d4ab7f196"), // commented
    QLatin1String("bbd7228c-0dc9-4e87-b624-c0132d93a5e6"), // liked
    QLatin1String("4d2c743d-2ea7-4452-8ba7-4ad229156999"), // disliked
    QLatin1String("029ced97-11f9-4bfd-958f-b8dc9d5d2257"), // muted
    QLatin1String("db83f50c-5df7-46cb-8f4a-18dae518292c"), // pinned
    QLatin1String("1ecd8cdc-5a8c-43a9-a1df-aa611437d528"), // blocked
    QLatin1String("06cbfa66-c7f6-4a61-bd8f-1114cb2fa220"), // access, owner
    QLatin1String("82e28801-8983-47c0-b42e-40aa1b0ae703"), // access request
    QLatin1String("004bdc41-9bff-4312-8801-da48ab1b13d6"), // access, owner
    QLatin1String("770e7691-ed24-4e69-b404-7becf2d9a63f"), // viewed
    QLatin1String("1fbe5579-60c0-4b4f-8c59-cea3b4b07028"), // category
};

// Conversation notices: centred, and an empty Body shows a fixed text.
inline constexpr QLatin1String TypeNoticeConversationCreated{"28639c8d-0e09-4a43-9dde-c604d4648871"};
// None of the notice kinds is in kNotifyKinds, so a search of that array does not find them. They
// form no array of their own either: code that treats notices alike has to list each constant, and
// a new one has to be added to that list.
inline constexpr QLatin1String TypeNoticeConversationLeft{"5af20c55-c8c0-4894-a2b1-628ae1823fb4"};
inline constexpr QLatin1String TypeNoticeRemovedFromConversation{"e9a8ab88-bfbb-4c42-b077-39cc61ee6041"};
inline constexpr QLatin1String TypeNoticeInvitedToConversation{"5951b979-5a79-48cf-bbdc-b9dee3372006"};
inline constexpr QLatin1String TypeNoticeMissedCall{"95c51b44-7dc6-4938-ac1f-a790fc9f8e48"};

} // namespace kx::ContentKinds
