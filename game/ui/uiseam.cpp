/*
 * Gives the UI seams their starting procedure tables, so UI code can call through Get() from the
 * start. Many functions here do nothing or return zero, null or a fixed value; a few do real work,
 * such as the chat channel lookup and the name copy. Some outputs are cleared and others left
 * untouched, so a caller has to go by the result before reading them. The tables are filled by
 * position: an entry added or moved must follow the member order of its struct. Some screen
 * entries are null and need a test before use.
 */
#include "game/ui/uiseam.h"

#include "base/rtl/str.h"
#include "game/const/constitem.h"
#include "game/const/constmission.h"
#include "game/const/programmer/constpref.h"
#include "game/pref/prapi.h"
#include "game/ui/uigame.h"
#include "game/ui/uipregame.h"

#include <cstring>

namespace {

// Static storage, because ZeroKey and ZeroKeyOf hand out a pointer to it that callers may keep
// after the call.
const u8 s_zeroKey[16] = {};

// Empty procedures shared by many entries. A function must match the signature of its entry
// exactly, so each parameter list in use needs its own function, and none should be given a body
// without checking the entries that share it.
void Nothing() {}
void NothingU32(u32) {}
void NothingU32U32(u32, u32) {}
void NothingFloat(float) {}
u32 Zero() {
    return 0;
}
u32 ZeroOf(u32) {
    return 0;
}
u32 ZeroOf2(u32, u32) {
    return 0;
}
u32 NothingEquipped(u32, u32, bool *visible) {
    if (visible) *visible = false;
    return 0;
}
const u8 *ZeroKey() {
    return s_zeroKey;
}
// A real lookup. The client data pointer is used without a test, so mapId must be one for which
// ConstMissionGetClientData returns a record.
u32 RowIconKind(u32 mapId) {
    return ConstMissionGetClientData(mapId)->kind;
}

// The game view.
void CameraAtStart(float x, float y, float, float eye[3], float target[3]) {
    // Eye and target land on the same point: x 10 and y 20 give (10, 20, 0) for both, and the
    // third input is not used. The view direction between them is therefore zero and cannot be
    // normalized.
    eye[0] = target[0] = x;
    eye[1] = target[1] = y;
    eye[2] = target[2] = 0;
}
void NothingPreload(u32, const u32 *) {}

// Agent views.
void NoProfessions(u32, u32 *primary, u32 *secondary) {
    *primary = *secondary = 0;
}

// The map.
u32 NoMap(const wchar *, u32, u32, u32) {
    return 0;
}
void EmptyRect(float rect[4]) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
}
void NothingMapUpdate(float, const float *, const float *, const float *, float out[3]) {
    out[0] = out[1] = out[2] = 0;
}
void NothingRender(float, TArray<HGrModel> *) {}
// Writes neither array: a caller that wants defined camera values must set them before the call.
void NoCamera(float *, float *) {}
void NoPreview(const float *, const float *, const float *) {}
// Either output may be null. The zeros are a valid position too, so the false result, not the
// point, tells that nothing was hit.
bool NoRayHit(const f32 *, const f32 *, f32 hit[3], i32 *plane) {
    if (hit) hit[0] = hit[1] = hit[2] = 0;
    if (plane) *plane = 0;
    return false;
}
// Unlike NoRayHit this leaves the position unwritten, so it may be read only after a true result.
bool NoStartPoint(u32, u32, f32 *) {
    return false;
}
void NoViewDirection(f32 direction[3], u32) {
    direction[0] = direction[1] = direction[2] = 0;
}
void NothingModeSet(u32, i32) {}
void NoVelocity(f32 velocity[2], u32) {
    velocity[0] = velocity[1] = 0;
}
void NoCursor(const f32 *) {}
// The size is 0 by 0 to go with the null cells, so a loop over the grid ends before it touches the
// pointer.
void NoVisitedGrid(u32 *width, u32 *height, const u16 **cells) {
    *width = 0;
    *height = 0;
    *cells = nullptr;
}
// Resets the whole record, so fields from an earlier agent do not linger. Serves both
// avGetCharStatus and avGetCharEnergyStatus.
void NoCharStatus(u32, AgentStatusRecord *status) {
    *status = {};
}
void NoDoll(u32, void **model, void **composite) {
    *model = nullptr;
    *composite = nullptr;
}
const wchar *NoAgentName(u32) {
    return nullptr;
}
bool No() {
    return false;
}
// Null matches the party counts, whose defaults are 0: a loop from 0 to the count does not get as
// far as asking for a player.
const PartyPlayer *NoPartyPlayer(u32, u32) {
    return nullptr;
}
const PartyHero *NoPartyHero(u32, u32) {
    return nullptr;
}
const PartyHenchman *NoHenchman(u32, u32) {
    return nullptr;
}
const u32 *NoMinion(u32, u32) {
    return nullptr;
}
// Does not write its output, so the variable the caller passed in keeps its old value; the false
// result has to be checked first. Serves the player and the henchman search alike.
bool NotInParty(u32, u32, u32 *) {
    return false;
}
bool NotReady(u32, u32) {
    return false;
}
// Also answers partyCliSearchHasIncoming and partyCliSearchHasOutgoing, so a change here reaches
// three entries.
bool NotInvited(u32) {
    return false;
}
// Clears the array rather than leaving it, so ids from an earlier query are not taken for current
// invitations.
void NoInvites(TArray<u32> *partyIds) {
    partyIds->Clear();
}
const PartyPlayer *NoCaller(u32) {
    return nullptr;
}
const PartyCliBattle *NoBattle(u32) {
    return nullptr;
}
const PartyCliBattle *NoNextBattle(u32 *) {
    return nullptr;
}
void NothingName(const wchar *) {}
void NothingMission(u32, u32, u32) {}
void NothingBattle(u32, const wchar *) {}
bool NoPvpEquip(u32, AccountTemplateEquipData *) {
    return false;
}
void NoPvpRequest(u32) {}
bool NoPvpItem(u32, u32, u32, const u32 *, u32, u32, u32) {
    return false;
}
const PartySearchEntry *NoSearchEntry(u32) {
    return nullptr;
}
const PartySearchEntry *NoNextSearchEntry(u32 *) {
    return nullptr;
}
void NothingSearchText(u32, const wchar *, u32) {}
void NothingNameRequest(const wchar *, u32) {}
// Adapts ZeroKey to entries that take an id. The result is not null and points to static storage,
// so it is not to be freed.
const u8 *ZeroKeyOf(u32) {
    return ZeroKey();
}
void NoEquipSet(u32, ItemCliEquipSet *items) {
    *items = {};
}
const wchar *NoItemName(u32, u32, u32) {
    return nullptr;
}
// 9 is returned whatever the item; the itemCliTypeGetEquipSlot entry gives the same 9, so item and
// type agree.
u32 NotEquipped(u32) {
    return 9;
}
// The 21 is shared with NoHolder and the itemCliGetBagSlot entry; change the three together. count
// is optional and gets 0.
u32 NoBagSlot(u32, u32 *count) {
    if (count) *count = 0;
    return 21;
}
u32 NoHolder(u32) {
    return 21;
}
i32 NoBag(u32) {
    return -1;
}
u32 NotMoved(u32, i32, u32) {
    return 0;
}
u32 NotMovedQuantity(u32, u32, i32, u32) {
    return 0;
}

// The chat, communication, party, guild and item clients.
void NoChatLine(const TextCoded *, u32) {}
void NoChannelWrite(u32, const TextCoded *) {}
// The null result ends the walk over the lines on the first call. channel gets COMM_TYPES rather
// than 0, since 0 is a real channel in ChannelPref.
const TextCoded *NoLines(u32 *, u32 *channel, u64 *time) {
    if (channel) *channel = COMM_TYPES;
    if (time) *time = 0;
    return nullptr;
}
// Maps a chat channel to the number of the preference flag that hides it; ChannelHidden reads that
// flag. Channels 1 and 11 share flag 9, so they are hidden together. Channel 3, for instance,
// gives 8.
u32 ChannelPref(u32 channel) {
    switch (channel) {
    case 0: return 4;
    case 1:
    case 11: return 9;
    case 3: return 8;
    case 6: return 6;
    case 9: return 7;
    case 12: return 10;
    }
    // PREF_FLAGS stands for no preference. Channel 10, where screenshots report, ends here, so
    // ChannelHidden answers 0 for it.
    return PREF_FLAGS;
}
u32 ChannelHidden(u32 channel) {
    const u32 pref = ChannelPref(channel);
    // The test comes first so that PREF_FLAGS is not passed on as a flag number. A set flag means
    // hidden: channel 12 answers with flag 10, channel 2 with 0.
    return pref == PREF_FLAGS ? 0 : PrefGetFlag(pref);
}
// Does the real copy; destChars is the capacity of dest in characters, handed on to StrCopy as its
// limit.
void CopyName(wchar *dest, const wchar *source, u32 destChars) {
    StrCopy(dest, source, destChars);
}
void NoHistory(const wchar *) {}
const wchar *NoText() {
    return nullptr;
}
// Leaves one element, the terminator, so the array reads as an empty string with a count of 1, not
// 0. Text from an earlier call is dropped first: five characters and their terminator, count 6,
// become count 1. hadFocus may be null.
void EmptyFragment(TArray<wchar> *text, u32 *hadFocus) {
    text->SetCount(0);
    text->Add(0);
    if (hadFocus) *hadFocus = 0;
}
void KeepNothing(const wchar *, u32) {}
// The count becomes 0 with no terminator, unlike EmptyFragment, so the array must not be read as a
// string before its count is checked.
void NoNames(TArray<wchar> *names) {
    names->SetCount(0);
}
void NoFilter(wchar *, u32) {}
void NotSentChat(const wchar *, u32) {}
void NoUnlockedSkills(const CBitArray **skills) {
    // Built on the first call and kept until the program ends, so the pointer stays good for
    // callers. Being local, it adds no start-up initialization to the file.
    static const CBitArray s_none;
    *skills = &s_none;
}
u32 NoTemplate(const wchar *) {
    return 2;
}
void NothingPartyMap(u32, i32, i32, i32, u32) {}
void NothingKeyU32(const u8 *, u32) {}
const u8 *NoTabard(u32) {
    return nullptr;
}
const UiItemData *NoItemData(u32) {
    return nullptr;
}

// The account screens.
void NoPasswordSubmit(u32, const wchar *) {}

// The character screens.
u32 NoSummaryRecord(UiCharSummary *summary, u32, const void *, u32) {
    *summary = UiCharSummary{};
    // The summary has been reset by now, so a caller that ignores the 0 shows default fields, not
    // those of the previous character.
    return 0;
}
u32 NoSummaryLoaded(u32, const void *, u32, UiCharSummaryHead *head) {
    // Zeroes raw bytes, which is right only while the struct holds plain data; a member with a
    // constructor would call for the assignment used in NoSummaryRecord.
    memset(head, 0, sizeof(*head));
    return 0;
}
u32 NeverChanged(const UiCharSummaryFields *) {
    return 0;
}
void NothingSerialize(TArray<u8> *) {}
// No model exists after this, and callers may pass the null on: none of the uiCharModel defaults
// below reads its model argument.
UiCharModel *NoModel() {
    return nullptr;
}
void NothingModel(UiCharModel *) {}
void NothingModelVec(UiCharModel *, const float *, const float *) {}
void NothingModelSequence(UiCharModel *, u32, u32, const u32 *) {}
void NothingModelPtr(UiCharModel *, const void *) {}
void NothingModelU32U32(UiCharModel *, u32, u32) {}
void NothingModelU32x3(UiCharModel *, u32, u32, u32) {}
void NothingModelU32(UiCharModel *, u32) {}
void NoHeights(UiCharModel *, float heights[2], float *third) {
    heights[0] = heights[1] = 0;
    if (third) *third = 0;
}
// 1 rather than 0, so a size multiplied by the scale stays as it is and a division by it works.
float UnitScale(UiCharModel *) {
    return 1;
}
u32 NoActionPoints(UiCharModel *, u32, float (*)[3], float (*)[3], u32) {
    return 0;
}
void NothingModelCollect(UiCharModel *, float, TArray<HGrModel> *) {}
void NothingModelAppend(UiCharModel *, TArray<HGrModel> *) {}

const TextCoded *NoSkillDescription(u32, u32) {
    return nullptr;
}

} // namespace

// constinit makes the compiler reject a table that needs run-time initialization, so the seams
// hold these entries before any constructor of a static object runs, and the order of source files
// does not matter. The item tip, skill tip and doll procedures are null and must be tested before
// use, while gmViewProc has a procedure. The lambdas capture nothing, which lets them convert to
// plain function pointers.
constinit TSeam<UiGameViewProcs> g_uiGameViewSeam{{
    Nothing,               // gmContextCreate
    Nothing,               // gmContextReset
    Nothing,               // gmContextDestroy
    NothingU32,            // gmApiSetCameraFov
    NothingFloat,          // gmApiSetCameraRotationSpeed
    CameraAtStart,         // gmApiComputeCameraPosition
    Nothing,               // gmApiSkillIconCacheAddRef
    Nothing,               // gmApiSkillIconCacheRelease
    Nothing,               // gmApiSkillIconCacheTrim
    NothingPreload,        // gmApiSkillIconCachePreload
    UiMissingGameViewProc, // gmViewProc
    nullptr,               // gmTipItemProc
    nullptr,               // gmTipItemRecordProc
    nullptr,               // gmTipItemProcMode1
    nullptr,               // gmTipItemProcMode2
    nullptr,               // gmTipSkillProc
    ZeroOf,                // gmItemGetAgentInventory
    RowIconKind,           // gmApiGetMissionIconKind
    NoViewDirection,       // gmCamGetViewDirection
    Zero,                  // gmCamGetKeyFlag
    Nothing,               // gmCamClearMove
    NothingModeSet,        // gmCamSetMode
    [](u32) -> i32 { return 0; }, // gmCamIsModeRequested
    nullptr,               // gmDollProc
    nullptr,               // gmTipItemPlainProc
    NoSkillDescription,    // gmApiGetSkillDescription
    [](f32 position[3]) { position[0] = position[1] = position[2] = 0; }, // gmCamGetView
}};

// With these entries avGetPref answers 0 and avSetPref drops its value, so a screenshot reads
// shadow quality 0, asks for 3 and later puts back 0 without effect. The character colour is
// 0xFFFFFFFF and the team colour 8, the two answers here that are not zero, null or empty.
constinit TSeam<UiAvProcs> g_uiAvSeam{{
    Nothing,       // avSuspendAgents
    Nothing,       // avResumeAgents
    NothingU32U32, // avSetPref
    ZeroOf,        // avGetPref
    Nothing,       // avMapInit
    Nothing,       // avMapDestroy
    ZeroOf,        // avValidate
    NoProfessions, // avGetProfessions
    Zero,          // avGetTarget
    NoVisitedGrid, // avGetVisitedGrid
    ZeroOf,        // avGetAllegiance
    ZeroOf,        // avGetComboState
    ZeroOf,        // avGetCharFlags
    Zero,          // avGetManualTarget
    Zero,          // avGetAutoTarget
    NothingU32,    // avSelectAgent
    ZeroOf,        // avGetAgentKind
    NoVelocity,    // avGetAgentVelocity
    ZeroOf,        // avGetPlayerNumber
    ZeroOf,        // avIsCharHenchman
    ZeroOf,        // avHasCharData
    ZeroOf,        // avGetCharLevel
    NoCursor,      // avShowTargetCursor
    NoDoll,        // avMakeCharDoll
    NoCharStatus,  // avGetCharStatus
    Zero,          // avGetViewAgent
    Zero,          // avGetViewMarker
    [](u32, f32 *) { return false; },          // avGetAgentPosition
    [](u32, TArray<u32> *) {},                 // avQueryAgents
    [](u32, u32) -> u32 { return 0xFFFFFFFF; }, // avGetCharColor
    [](u32) -> f32 { return 0; },               // avGetAgentHeight
    NoCharStatus,                               // avGetCharEnergyStatus
    [](u32) -> u32 { return 8; },               // avGetCharTeamColor
    ZeroOf,                                     // avIsPlayerChar
    [](u32, const wchar *, u32) {},             // avPlayCharSound
}};

// The map answers as not created throughout: mapIsCreated and mapCreate give 0, and mapDestroy has
// nothing to undo. mapIntersectRay and mapGetStartPoint report false, which their callers must
// test before using a point.
constinit TSeam<UiMapProcs> g_uiMapSeam{{
    NothingU32U32,    // mapSetPref
    Nothing,          // mapApplyTerrainPrefs
    ZeroOf,           // mapGetPref
    Zero,             // mapIsCreated
    NoMap,            // mapCreate
    NothingU32,       // mapSetId
    EmptyRect,        // mapGetRect
    NothingMapUpdate, // mapUpdate
    NothingFloat,     // mapPrepareRender
    NothingRender,    // mapRender
    Nothing,          // mapDestroy
    NoCamera,         // mapGetPreviewCamera
    NoPreview,        // mapRenderPreview
    NoRayHit,         // mapIntersectRay
    NoStartPoint,     // mapGetStartPoint
}};

// Three entries work in full here: chatChannelGetPref, chatChannelIsHidden and
// chatCopyCharacterName. The log entries keep no lines, so a line passed to chatLogAdd does not
// come back from chatLogEnumLines. The message and whisper fragments share EmptyFragment and
// KeepNothing, so text that is set is not returned.
constinit TSeam<UiChatProcs> g_uiChatSeam{{
    Nothing,       // chatLogClear
    Nothing,       // chatLogResetLines
    Nothing,       // chatLogHold
    Nothing,       // chatLogSetLive
    NoChatLine,    // chatLogAdd
    Nothing,       // chatEditRefresh
    NoLines,       // chatLogEnumLines
    Nothing,       // chatLogDump
    ChannelPref,   // chatChannelGetPref
    ChannelHidden, // chatChannelIsHidden
    CopyName,      // chatCopyCharacterName
    NoHistory,     // chatEditAddHistory
    NoText,        // chatEditHistoryPrev
    NoText,        // chatEditHistoryNext
    Nothing,       // chatEditHistoryReset
    EmptyFragment, // chatEditGetMessageFragment
    KeepNothing,   // chatEditSetMessageFragment
    EmptyFragment, // chatEditGetWhisperFragment
    KeepNothing,   // chatEditSetWhisperFragment
    NoNames,       // chatEditGetNameSet
    NoText,        // chatEditGetLastWhisperName
    NoFilter,      // chatFilterApply
}};

// A line written to a channel is dropped here. A saved screenshot is then announced by the log
// alone, because UiScreenCapture writes to both.
constinit TSeam<UiCommCliProcs> g_uiCommCliSeam{{
    NoChannelWrite, // commCliWriteChannel
    Nothing,        // commCliClearCache
    NotSentChat,    // commCliSendChat
}};

// friendGetMyStatus answers 4 whatever friendSetMyStatus was given, since the setter keeps
// nothing. The enumeration, both searches and friendAdd return null, so the result of an add has
// to be tested as well.
constinit TSeam<UiFriendCliProcs> g_uiFriendCliSeam{{
    Nothing,    // friendCliStart
    Nothing,    // friendCliStop
    NothingU32, // friendSetMyStatus
    Nothing,    // friendListReset
    [](u32 *) -> FriendData * { return nullptr; },                               // friendEnum
    [](const wchar *) -> FriendData * { return nullptr; },                       // friendFindByCharacterName
    [](const u8 *) -> FriendData * { return nullptr; },                          // friendFindByGuid
    [](const wchar *, const wchar *, u32) -> FriendData * { return nullptr; },   // friendAdd
    NothingU32,                                                                  // friendRemove
    [](u32, u32) {},                                                             // friendMove
    [](u32, const wchar *) {},                                                   // friendRename
    []() -> u32 { return 4; },                                                   // friendGetMyStatus
    [](u32) -> u32 { return 0; },                                                // friendGetCategoryCount
}};

// Entries of the same signature share a function, so the trailing name is what tells them apart;
// two neighbours swapped by mistake, such as partyCliAcceptInvite and partyCliDeclineInvite, would
// still compile. Both u32 and bool answers occur: partyCliIsHardMode uses Zero, partyCliIsLeader
// uses No.
constinit TSeam<UiPartyCliProcs> g_uiPartyCliSeam{{
    NothingPartyMap, // partyCliTravelToMap
    NothingKeyU32,   // partyCliTravelToGuildHall
    NothingU32,      // partyCliTravelDefault
    Zero,            // partyCliIsHardMode
    Zero,            // partyCliGetMyPartyId
    No,              // partyCliIsLeader
    No,              // partyCliIsReady
    NoPartyPlayer,   // partyCliGetPlayer
    Nothing,         // partyCliRequestEnterMission
    ZeroOf,          // partyCliGetPlayerCount
    ZeroOf,          // partyCliGetHeroCount
    ZeroOf,          // partyCliGetHenchmanCount
    ZeroOf,          // partyCliGetMinionCount
    NoPartyHero,     // partyCliGetHero
    NoHenchman,      // partyCliGetHenchman
    NoMinion,        // partyCliGetMinion
    ZeroOf,          // partyCliGetPartyValue
    NotInParty,      // partyCliFindPlayer
    NotInParty,      // partyCliFindHenchman
    No,              // partyCliIsMembershipLocked
    No,              // partyCliIsInMissionState
    NotReady,        // partyCliIsPlayerReady
    NotInvited,      // partyCliIsPlayerInvited
    NoInvites,       // partyCliGetInvitesReceived
    NoInvites,       // partyCliGetInvitesSent
    NoCaller,        // partyCliGetTargetCaller
    NoBattle,        // partyCliBattleGet
    NoNextBattle,    // partyCliBattleGetNext
    NothingName,     // partyCliInviteName
    NothingU32,      // partyCliInvitePlayer
    NothingU32,      // partyCliInviteAgent
    NothingU32,      // partyCliAcceptInvite
    NothingU32,      // partyCliDeclineInvite
    NothingU32,      // partyCliCancelInvite
    NothingU32,      // partyCliSendLeaderValue1
    NothingU32,      // partyCliSendLeaderValue2
    Nothing,         // partyCliLeave
    NothingU32,      // partyCliSetHardMode
    NothingU32,      // partyCliSendOption
    Nothing,         // partyCliSetReady
    Nothing,         // partyCliClearReady
    NothingMission,  // partyCliRequestMission
    NothingU32,      // partyCliRequestMissionDefault
    NothingBattle,   // partyCliJoinBattle
    NothingU32,      // partyCliJoinBattleByTournament
    Nothing,         // partyCliRequestFormation
    Nothing,           // partyCliAcceptRedirect
    Zero,              // partyCliSearchGetOwnId
    NoSearchEntry,     // partyCliSearchGetParty
    NoNextSearchEntry, // partyCliSearchGetNext
    NotInvited,        // partyCliSearchHasIncoming
    NotInvited,        // partyCliSearchHasOutgoing
    NothingU32,        // partyCliSearchRequest
    NothingU32,        // partyCliSearchCancelRequest
    NothingU32,        // partyCliSearchSendOwnValue
    NothingSearchText, // partyCliSearchSendText
    Nothing,           // partyCliSearchSendLeaderRequest
}};

// guildCliGetName returns null, while guildCliGetMyName, guildCliGetTag, guildCliGetMotd and
// guildCliGetMotdAuthor return a string pointer that is not null. The cast on MISSIONS gives the
// lambda the u32 return type its entry needs. guildCliGetFaction writes 4 and 0 through its
// pointers without a test, so neither may be null.
constinit TSeam<UiGuildCliProcs> g_uiGuildCliSeam{{
    Nothing,  // guildCliReset
    ZeroOf,   // guildCliGetStatus
    Zero,     // guildCliGetHall
    ZeroOf,   // guildCliIsHallFlagged
    ZeroKey,  // guildCliGetMyGuildKey
    NoTabard, // guildCliGetTabard
    Zero,     // guildCliTerritoryGetValue
    [](u32) -> const UiGuildTerritory * { return nullptr; }, // guildCliTerritoryFind
    [](u32 *) -> u32 { return 0; },               // guildCliEnum
    [](u32) -> const wchar * { return nullptr; }, // guildCliGetName
    [](u32 *) -> const wchar * { return nullptr; }, // guildCliEnumAllianceNames
    [] { return (u32)MISSIONS; },                   // guildCliGetHallMapId
    Zero,                                           // guildCliIsInfoReceived
    Zero,                                           // guildCliGetMyGuildId
    Zero,                                           // guildCliGetMyRank
    [] { return u""; },                             // guildCliGetMyName
    [](u32) { return u""; },                        // guildCliGetTag
    [](u32, u32 *faction, u32 *points) {
        *faction = 4;
        *points = 0;
    },                                                   // guildCliGetFaction
    ZeroOf,                                              // guildCliGetStanding
    ZeroOf,                                              // guildCliGetStatistic1
    ZeroOf,                                              // guildCliGetStatistic3
    ZeroOf,                                              // guildCliGetTerritory
    ZeroOf,                                              // guildCliHasServerFlagA
    [](u32) -> const GuildMember * { return nullptr; },  // guildCliGetMember
    [](u32 *) -> const GuildMember * { return nullptr; }, // guildCliGetMemberNext
    Zero,                                                 // guildCliGetOfficerCount
    [](u32) -> const GuildInvite * { return nullptr; },   // guildCliInviteGet
    ZeroKeyOf,                                            // guildCliInviteGetGuid
    ZeroOf,                                               // guildCliInviteGetCount
    [](u32 *) -> const GuildInvite * { return nullptr; }, // guildCliInviteGetNext
    [](u32) -> const GuildEvent * { return nullptr; },    // guildCliHistoryGet
    [] { return u""; },                                   // guildCliGetMotd
    [] { return u""; },                                   // guildCliGetMotdAuthor
    Zero,                                                 // guildCliGetAllianceLeaderId
    [] { return false; },                                 // guildCliIsAllianceLeader
    ZeroKeyOf,                                            // guildCliAllianceGetGuid
    ZeroOf,                                               // guildCliAllianceGetRank
    [](const GuildAllianceEntry *) -> const GuildAllianceEntry * { return nullptr; }, // guildCliAllianceGetNext
    NothingNameRequest, // guildCliRequestPlayer177
    NothingNameRequest, // guildCliRequestPlayer178
    NothingNameRequest, // guildCliRequestGuild179Kind0
    NothingNameRequest, // guildCliRequestGuild179Kind1
    NothingNameRequest, // guildCliRequestGuild179Kind2
    NothingU32U32,      // guildCliAcceptInvite
    NothingU32U32,      // guildCliDeclineInvite
    NothingNameRequest, // guildCliRequestPlayer182
    NothingU32U32,      // guildCliRequestValue183
    NothingNameRequest, // guildCliRequestPlayer184
    NothingU32,         // guildCliRequestPlain185
    NothingU32,         // guildCliLeaveAlliance
    NothingNameRequest, // guildCliRequestPlayer187
    NothingNameRequest, // guildCliSetMotd
    NothingNameRequest, // guildCliRequestGuild189Kind0
    NothingNameRequest, // guildCliRequestGuild189Kind2
    Zero,                                                 // guildCliGetMarkedGuildId
}};

// Fixed answers other than zero need care: 21 for bag slots and 9 for equipment slots are each
// repeated in more than one entry and have to agree. itemCliBagSlotGetItems empties its array and
// itemCliInventoryGetItems sets its count to 0, so a caller's loop does not run; that count
// pointer is required. Moves and uses answer 0, and no item changes.
constinit TSeam<UiItemCliProcs> g_uiItemCliSeam{{
    NoItemData,       // itemCliGetData
    ZeroOf,           // itemCliValidate
    ZeroOf,           // itemCliGetQuantity
    ZeroOf2,          // itemCliInventoryGetEquippedType
    Zero,             // itemCliGetPlayerInventoryId
    NothingEquipped,  // itemCliInventoryGetEquipped
    NotEquipped,      // itemCliGetEquipSlot
    ZeroOf,           // itemCliGetEquipSlotMask
    ZeroOf,           // itemCliCanEquip
    ZeroOf,           // itemCliGetInventoryId
    NoBagSlot,        // itemCliGetBagItemSlot
    NoBag,            // itemCliGetBagIdBySlot
    NoHolder,         // itemCliGetItemBagSlot
    NotMoved,         // itemCliMove
    NotMovedQuantity, // itemCliMoveQuantity
    NotMoved,         // itemCliMoveBag
    Zero,             // itemCliGetGold
    Zero,             // itemCliGetGoldStorage
    ZeroOf,           // itemCliGetAgentItem
    NoItemName,       // itemCliGetName
    Zero,             // itemCliGetEquipSet
    NoEquipSet,       // itemCliGetEquipSetItems
    ZeroOf,           // itemCliGetPvpItemIndex
    NoPvpEquip,       // itemCliInventoryGetPvpEquip
    NoPvpRequest,     // itemCliInventoryRequestPvpEquip
    NoPvpItem,        // itemCliCreatePvpItem
    [](u32, u32, u32, const wchar **name, const wchar **description) {
        // Name and description are each optional, so a caller can ask for one and pass null for
        // the other.
        if (name) *name = nullptr;
        if (description) *description = nullptr;
    },                                                                    // itemCliGetNameAndDetailBasic
    ZeroOf,                                                               // itemCliIsCustomized
    ZeroOf,                                                               // itemCliGetEquipSetMask
    [](u32) -> u32 { return 21; },                                        // itemCliGetBagSlot
    ZeroOf,                                                               // itemCliIsInInventory
    ZeroOf,                                                               // itemCliGetElement
    ZeroOf,                                                               // itemCliBagSlotGetItem
    [](u32, TArray<u32> *ids) { ids->Clear(); },                          // itemCliBagSlotGetItems
    [](u32, u32, u32 *, u32 *count) { *count = 0; },                      // itemCliInventoryGetItems
    [](u32, u32) -> const wchar * { return nullptr; },                    // itemCliFormatGold
    [](u32) -> u32 { return 46; },                                        // itemCliGetComponentTargetType
    ZeroOf,                                                               // itemCliGetUnlockId
    [](u32) -> u32 { return 11; },                                        // itemCliGetProfession
    [](u32) -> u32 { return ITEM_BOOKS; },                                // itemCliGetBook
    ZeroOf,                                                               // itemCliGetBookPageMask
    [](u32, u32, ItemBookPage *page) {
        *page = {};
        // The page is cleared before false is returned, and its pointer must not be null, unlike
        // the optional name and description outputs above.
        return false;
    },                                                                    // itemCliGetBookPage
    [](u32, u32 *) { return false; },                                     // itemCliGetItemDef
    ZeroOf2,                                                              // itemCliInventoryFindNext
    [](u32, u32, u32, u32, const wchar **name, const wchar **description) {
        if (name) *name = nullptr;
        if (description) *description = nullptr;
    },                                                                    // itemCliGetNameAndDetail
    [](u32) { return false; },                                            // itemCliBookAction
    [](u32, u32, u32) { return false; },                                  // itemCliBookInsertPage
    [](u32, u32, i32, u32) { return false; },                             // itemCliBookRemovePage
    [](u32) -> u32 { return 9; },                                         // itemCliTypeGetEquipSlot
    [](u32, u32 *second) -> u32 {
        // The two results do not share a default: the second, if wanted, is 0, and the first,
        // returned below, is 14.
        if (second) *second = 0;
        return 14;
    },                                                                    // itemCliGetDyeColors
    [](u32, u32, const u32 *) { return false; },                          // itemCliDyeMix
    [](u32) -> u32 { return 1498; },                                      // itemCliGetFormula
    [](u32) -> u32 { return 10; },                                        // itemCliGetTool
    [](u32, u32) -> u32 { return 0; },                                    // itemCliCanApplyComponent
    ZeroOf,                                                               // itemCliBagSlotGetSize
    ZeroOf,                                                               // itemCliBagSlotGetItemCount
    Zero,                                                                 // itemCliGetStoragePaneCount
    ZeroOf,                                                               // itemCliDestroy
    [](u32, i32) -> u32 { return 0; },                                    // itemCliEquipBag
    [](u32, u32) -> u32 { return 0; },                                    // itemCliUseOnItem
    [](u32, u32, u32) -> u32 { return 0; },                               // itemCliUseOnInventoryItem
    ZeroOf,                                                               // itemCliOpen
    Zero,                                                                 // itemCliAcceptAll
    [](i32, i32) -> u32 { return 0; },                                    // itemCliSwapBags
    Zero,                                                                 // itemCliSalvageCancel
    Zero,                                                                 // itemCliSalvageDefault
    ZeroOf,                                                               // itemCliSalvageChoose
    [](u32, u32) -> u32 { return 0; },                                    // itemCliMoveGold
    Zero,                                                                 // itemCliUpgradeConfirm
    Zero,                                                                 // itemCliUpgradeCancel
    [](u32, u32 *) { return false; }, // itemCliGetLootDef
    [](u32) { return false; },        // itemCliCanCustomize
    [](u32, u32) { return false; },                                       // itemCliUseSkillTome
    ZeroOf,                                                               // itemCliGetFormulaArg
}};

constinit TSeam<UiGadgetCliProcs> g_uiGadgetCliSeam{{
    NoAgentName, // gadgetCliGetName
}};

constinit TSeam<UiCinematicCliProcs> g_uiCinematicCliSeam{{
    Nothing, // cinematicCliRequestSkip
}};

constinit TSeam<UiAccountCliProcs> g_uiAccountCliSeam{{
    ZeroOf,           // accountCliFeatureGetUnused
    NoUnlockedSkills, // accountCliGetUnlockedSkills
    NoTemplate,       // accountCliTemplateClassifyCode
    ZeroOf,           // accountCliFeatureGetCount
}};

// uiConnectWaitProc is the one null here and needs a test; the other screens name a procedure, so
// a frame can be created with them.
constinit TSeam<UiAccountProcs> g_uiAccountSeam{{
    UiMissingLoginProc,          // actFrLoginProc
    NoPasswordSubmit,            // actFrLoginSubmitPassword
    UiMissingAccountCreateProc,  // actCreateProc
    UiMissingAccountEditProc,    // actEditProc
    UiMissingSkillTextOfferProc, // actConciseSkillTextOfferProc
    nullptr,                     // uiConnectWaitProc
}};

// uiCharModelAddRef and uiCharModelRelease both do nothing, so the pair stays balanced.
// uiCharModelCollectModels and uiCharModelAppendModels leave the caller's list unchanged, and
// uiCharModelGetScale is the one entry that answers with a nonzero number.
constinit TSeam<UiCharProcs> g_uiCharSeam{{
    UiMissingCharSelectProc, // uiCharSelectProc
    NoSummaryRecord,         // uiCharSummaryLoadRecord
    NoSummaryLoaded,         // uiCharSummaryLoad
    NeverChanged,            // uiCharSummaryUpdate
    NothingSerialize,        // uiCharSummarySerialize
    NoModel,                 // uiCharModelCreate
    NothingModel,            // uiCharModelAddRef
    NothingModelVec,         // uiCharModelSetPlacement
    NothingModelSequence,    // uiCharModelSetSequence
    NothingModel,            // uiCharModelUpdate
    NothingModel,            // uiCharModelMakeCurrent
    NothingModelPtr,         // uiCharModelSetAppearance
    NothingModelU32U32,      // uiCharModelSetValue
    NothingModelU32U32,      // uiCharModelSetAnimation
    NothingModelU32x3,       // uiCharModelEquip
    NothingModelU32,         // uiCharModelAttachFile
    NothingModel,            // uiCharModelClearEquipment
    NoHeights,               // uiCharModelGetHeights
    UnitScale,               // uiCharModelGetScale
    NoActionPoints,          // uiCharModelGetActionPoints
    NothingModel,            // uiCharModelUpdateFlags
    NothingModelCollect,     // uiCharModelCollectModels
    NothingModelAppend,      // uiCharModelAppendModels
    NothingModel,            // uiCharModelRelease
}};

constinit TSeam<UiCharCreateProcs> g_uiCharCreateSeam{{
    UiMissingCharCreateProc, // charCreateProc
}};

constinit TSeam<UiStoreProcs> g_uiStoreSeam{{
    UiMissingStoreProc, // storeProc
}};

// uiGameProc is null and has to be tested before a frame is created with it;
// uiCharCreatePvpPvmProc can be used at once.
constinit TSeam<UiGameProcs> g_uiGameSeam{{
    nullptr,               // uiGameProc
    UiMissingCharTypeProc, // uiCharCreatePvpPvmProc
}};

// The entry starts as null, so it must be tested before use.
constinit TSeam<UiDnStatProcs> g_uiDnStatSeam{{
    nullptr, // dnStatProc
}};
