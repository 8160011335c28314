/*
 * Names the endpoint identifiers so that the endpoint classes need not spell out the values. The
 * constants are pointers to string literals, valid for the whole run, and being inline they are
 * one object per name across all source files that include the header. ChatAPI widens a constant
 * to a QString and hands it to createHttpPost, which builds the address. All constants have the
 * same type, so a name used in the wrong place still compiles and posts to another operation. Two
 * values stand under two names each, and changing one of such a pair separates them.
 */
#pragma once
// Endpoint identifiers of the REST interface: the upper-case GUID of each
// operation, grouped by the endpoint class that posts to it. The request
// layer posts to Config::restUrl + identifier + "?format=json".

namespace kx::EndpointGuid {

namespace Chat {
// ChatAPI posts here only when it has a non-empty conversation id or a user id, even an empty one.
inline constexpr const char *getConversation = "69AF9286-2DDE-4971-BA52-4AFD5C4E5BA6";
// ChatAPI expects a "Documents" list from this endpoint, where getConversation expects a single
// "Document" map.
inline constexpr const char *loadMessages = "BC090A68-383F-4424-82B0-A373698A8585";
// Same value as sendMessages: the two requests share an endpoint and differ in the body key,
// "Message" or "Messages".
inline constexpr const char *sendMessage = "3A01CE9E-F850-4049-AD45-DA372E44B89B";
// Must be kept equal to sendMessage for as long as both forms go to one endpoint.
inline constexpr const char *sendMessages = "3A01CE9E-F850-4049-AD45-DA372E44B89B";
// Same value as Object::createRequest, so a new conversation is posted to the same endpoint as
// that operation.
inline constexpr const char *createConversation = "6DC171BB-0D56-4B83-837D-CE4612C9A094";
inline constexpr const char *inviteToConversation = "03D34C9A-7F18-4BAA-9CDD-ADCD0076C19F";
inline constexpr const char *removeConversationMember = "53616C33-B8AD-4C2A-9D7D-5562D6536F49";
inline constexpr const char *leaveConversation = "3EFD2285-38A5-49DC-820C-361A7440881A";
inline constexpr const char *conversationUpdateJoin = "703478D6-E6C9-4ABD-A77C-D253B3E377A8";
// Answers with the "ShareCode" text; the operation below takes a text under the same key.
inline constexpr const char *conversationJoinCodeRequest = "3FBF80B5-3A4A-4309-86BA-F0E428B789C1";
inline constexpr const char *conversationJoinQRCodeRequest = "5AB50437-19B3-4440-AF94-55F5A8499A85";
inline constexpr const char *conversationTriggerTemplateRequest = "4B197C0F-FF66-447B-9846-3B91378AAFAD";
inline constexpr const char *getActionMessages = "37B5166C-4DC0-4A6C-B7DB-6A113084DE51";
// The body of this request names its subject by "ObjectID".
inline constexpr const char *getConversationFiles = "BF8B9BB7-0249-4EF5-BB13-D8D567314213";
inline constexpr const char *callLiveKitCallRequest = "9ABE6182-CE95-4D2D-92FE-106774BAC408";
// ChatAPI also writes this identifier into its log line when the answer has no token text, so that
// line can be searched for by this value.
inline constexpr const char *callGenerateLiveKitTokenRequest = "89AFFFC8-0567-470F-88C6-690C35B6E5D5";
} // namespace Chat

namespace File {
// Posted directly, outside the request layer.
inline constexpr const char *getListFileRequest = "A1814057-C17D-4409-B529-3E59CEA76F34";
// Also outside createHttpPost, which therefore does not add "RequestID" and "Token" to this
// request.
inline constexpr const char *deleteFileRequest = "BE20CFEA-72E6-496D-879F-CB68677C4099";
// Download addresses (GET).
inline constexpr const char *file = "456C413E-CB7C-4FFA-83B7-5B7D766099DE";
// Not for createHttpPost, which always posts JSON, while this address is fetched with GET.
inline constexpr const char *video = "6C550A41-EE92-4D4C-AC13-B2FC67B15371";
// Fetched with GET like the two above, each under its own identifier.
inline constexpr const char *dynamicShareImage = "A35DDB02-1629-4143-B282-4B3BC18E1C11";
} // namespace File

namespace General {
// No value of this group occurs a second time, in it or in another group, so each can be changed
// without touching a second name.
inline constexpr const char *loadServerConfig = "2C84A7CE-19DD-4753-A3DC-56F561EBC0D7";
// Reading and saving have separate identifiers. Swapping the two is not caught by the compiler, so
// check the pair when editing.
inline constexpr const char *getUserSettingsRequest = "F4202449-83BF-496F-B5F8-3ED730174142";
inline constexpr const char *saveUserSettingsRequest = "59F02ED9-064A-46D5-9292-E498238BD720";
inline constexpr const char *accountSetInterestRequest = "514C5C0E-0B37-4627-9A3B-4DB6A1F54233";
inline constexpr const char *accountRegisterRecoveryEmailRequest = "382DBBB0-FC3E-45A5-8085-45648BAD4541";
inline constexpr const char *createBusinessRequest = "A7C6B1CC-6682-456D-B3C8-D113FD4723C3";
inline constexpr const char *getSubAccountsRequest = "8A80006E-0D49-426D-A514-3601A17EFA9F";
inline constexpr const char *applicationCreateAppConnectRequest = "F25FABFA-C325-426A-8CBB-EFF89B1533EF";
inline constexpr const char *saveDeviceInfo = "96C8C8F0-15B0-4FB9-B30C-8D621E578D4C";
// Separate from updateAppleApnToken: the two kinds of push token go to different endpoints, so
// code handling both must choose by kind.
inline constexpr const char *updateFCMToken = "0E3E33D8-112F-48F8-A25D-F923EC8B2C0D";
inline constexpr const char *updateAppleApnToken = "A90B13E6-D354-43AC-A9D7-A319D2813DF6";
inline constexpr const char *searchObjectRequest = "7A58A46F-2558-45D6-B67A-3B8C261311F0";
inline constexpr const char *categorySearchHierarchy = "D1D27B24-4E6B-4D70-A269-3EB9C2DAF2B1";
// Starting and stopping a watch are two endpoints, not one endpoint with a flag in the body.
inline constexpr const char *objectWatchRequest = "4FA7D3D1-E2B7-4F8F-9F6E-A2387E80E101";
inline constexpr const char *objectStopWatchRequest = "4EABBB78-5D46-40D1-BD32-AB0F328061E9";
inline constexpr const char *accessListAccessRequest = "E4302686-1888-45E0-95F2-7DD0E6E6EA15";
inline constexpr const char *accessObjectRequest = "D338B8C5-698F-4798-9657-6D09118013E3";
// Differs from the next name by one word, yet the values are unrelated; take care with completion
// in an editor.
inline constexpr const char *accessGetShareCodeRequest = "882F7AA4-59E2-49F1-A665-03FBB7FF5251";
inline constexpr const char *accessGetShareAccessRequest = "989ECC33-F92F-414B-8F5A-B24806854FA6";
inline constexpr const char *accountApproveSignInRequest = "CABE8CBA-B461-40D4-8DFF-D1E6E4A93319";
// The login and the tunnel variants each have their own details and approval identifiers, so the
// details of one do not go with the approval of the other.
inline constexpr const char *getLoginTokenDetailsRequest = "73E5B56A-55BD-499F-8A79-A8028D4484C5";
inline constexpr const char *approveLoginWebExtRequest = "C5CBD045-F57C-41A1-BBEC-188A956C6904";
inline constexpr const char *getTunnelTokenDetailsRequest = "C0E34B9D-3D9B-4FB5-87D0-025EC508D335";
inline constexpr const char *approveTunnelTokenRequest = "50E49333-5670-49DD-A1B8-F21440297841";
inline constexpr const char *accountLoginTunnelWebRequest = "1237FD2C-BE20-47BA-A927-95022FF610F6";
inline constexpr const char *getListWebResourceRequest = "9C791332-8A5E-4D9C-B7B0-6A677ED64639";
inline constexpr const char *notificationDeleteRequest = "CEF3ECF6-B269-4079-AA21-3E46E156353D";
inline constexpr const char *getLanguageRequest = "16128DBD-4A61-4CEE-BE0D-E1A4FFF2494F";
} // namespace General

namespace Object {
// This name, the plural and the list form below are three endpoints. A plural name does not imply
// a shared value, as it does for sendMessage and sendMessages.
inline constexpr const char *getObjectRequest = "4D1136B8-1C9C-410D-AF2E-3E154D318E11";
inline constexpr const char *getObjectsRequest = "09B8DE61-7450-4B7A-9320-C43A637E70E0";
inline constexpr const char *getObjectsOfListRequest = "68123E4E-00CF-4766-887E-D73148DB2060";
// Same value as Chat::createConversation. If this endpoint is replaced, decide for both names,
// since nothing in the code ties them together.
inline constexpr const char *createRequest = "6DC171BB-0D56-4B83-837D-CE4612C9A094";
inline constexpr const char *objectUpdateRequest = "2E7F6D30-4824-4BF8-BA63-6E141FD34D90";
inline constexpr const char *deleteRequest = "F857ABC8-ADCC-430C-9C5B-464F72E11B28";
inline constexpr const char *objectCopyRequest = "6B9231B1-A647-40D5-9E1F-250697522A5D";
inline constexpr const char *shareObjects = "D987BC93-7671-4847-B178-BBD4FFB1B9EC";
inline constexpr const char *setName = "A0B36815-84D0-432F-BD74-36FF22943766";
inline constexpr const char *setNickName = "F1A58270-08CB-4229-8E89-1BE4EAB1B40E";
// Has its own identifier, distinct from setName, so setting both texts is one request here and not
// a combination of two.
inline constexpr const char *setNameAndTagLine = "8DE031C1-D1FE-43FF-AB23-C6862BDBCBAF";
inline constexpr const char *setAvatar = "ED576675-0D3A-4C6D-86A0-F2006D96CF6F";
inline constexpr const char *setLocationRequest = "7E2CD7F0-450A-4466-9D56-75D88F919A5F";
inline constexpr const char *setCategoryRequest = "C94440E4-6A1C-4AD5-BE64-775C93389A3A";
inline constexpr const char *setAvailableTimeRequest = "E9F30FB1-6E14-479B-8796-712BC2046A83";
// Not interchangeable with setViewRequest below, which has another value.
inline constexpr const char *changeDefaultViewRequest = "78CD15C6-733C-4C97-A391-1BEA7A5B023B";
inline constexpr const char *setViewRequest = "C2AE057E-6DAE-4DB1-9FE0-72492BCB6A99";
inline constexpr const char *subscribeRequest = "143DC936-79EC-43A1-916A-C2D80867CF23";
inline constexpr const char *setLikeDislikeRequest = "9E743872-57B8-4673-942A-E006614EC53B";
inline constexpr const char *getListReactionRequest = "B9D5332D-9952-4918-85F3-9108EFE135F5";
inline constexpr const char *checkNewMomentRequest = "4BDC1AE1-47DA-473D-AAD5-897982E49CF4";
inline constexpr const char *objectRequestAccess = "9AB5334E-FB25-4126-BB67-15A146CAA4A8";
inline constexpr const char *triggerTileViewActionRequest = "968610E5-C1AA-4A9F-AAEE-D5D5871EEE3A";
// Listing, adding and removing group members are three separate endpoints.
inline constexpr const char *contactListGroupMemberRequest = "C0CACCC9-1FFF-48A2-B4CD-0BEBED822ADB";
inline constexpr const char *contactAddGroupMemberRequest = "A783F29F-A44F-4C8D-9F9B-A84ACF02EA83";
inline constexpr const char *contactRemoveGroupMemberRequest = "1626F081-BA54-47C9-B8A4-91E5149D12DE";
inline constexpr const char *objectSetVisibleRequest = "FF635344-736B-46D4-9C07-65366D5483F9";
inline constexpr const char *setEnableFeedbackRequest = "B380E0EC-8C2D-42A9-BB9E-7213D52C0684";
inline constexpr const char *setOrderRequest = "3140F284-6DC7-4A47-9CBA-BEB4A2DB08EC";
inline constexpr const char *setCategorizeRequest = "7D2D1044-3100-4BD2-BD0A-E3B0EA345764";
inline constexpr const char *setBookmarkRequest = "45851A99-4197-4F97-AD8F-BF72E511B99B";
inline constexpr const char *setMuteRequest = "D4E902CB-BBB2-4BBF-84A6-DEA860D7EDCF";
inline constexpr const char *setSecurityRequest = "2EC0C358-FDA8-405E-B829-E4DD6E5F80F9";
} // namespace Object

namespace User {
// The sending and the verifying of a code are separate endpoints; the secondary phone further down
// has its own pair and does not reuse these.
inline constexpr const char *sendPhoneActivationCode = "CC1DACB7-B9CD-43B4-8FD2-291383A4190F";
inline constexpr const char *verifyPhoneActivationCode = "D148991C-3C83-407B-93BB-6A70E677C08C";
// Creating and changing share this one identifier, while verifying has another.
inline constexpr const char *createOrChangePIN = "727ED9FA-FC42-43F9-BA18-EF186D39775B";
inline constexpr const char *verifyPIN = "10A883C3-37A5-441D-8D82-DCF0D7F76426";
inline constexpr const char *signOut = "261630C1-5B20-4B90-9DB9-F69407044BA8";
inline constexpr const char *switchAccountRequest = "F85DF6B5-21EF-41C4-A8B2-5BC77C1C0307";
inline constexpr const char *removeAccountRequest = "DA0AAA45-46E1-470C-89CE-750E9AF3C99D";
inline constexpr const char *accountRegisterSecondaryPhoneRequest = "D6265832-B4B3-487A-93B7-764944A73A52";
inline constexpr const char *accountVerifySecondaryPhoneCodeRequest = "9B003C74-6C9B-4432-BBFB-D744C3DB3DF7";
inline constexpr const char *accountRemovePhoneRequest = "F1A69B73-BE39-42FC-B790-9FE1B6F8AC81";
inline constexpr const char *savePhoneContactsEncrypt = "DB9630EC-7411-4419-B13E-21288E6EE196";
inline constexpr const char *addContact = "DF23900E-BBFA-4387-82E4-72B7FB4AB7F2";
// Granting and replying have different identifiers, and both differ from the access operations in
// the General and Object groups.
inline constexpr const char *accessGrantRequest = "3B2D8F74-B893-4E79-890E-52D0815D6844";
inline constexpr const char *accessReplyRequest = "4C082BDE-E623-4387-9458-B9E3854C5253";
} // namespace User

} // namespace kx::EndpointGuid
