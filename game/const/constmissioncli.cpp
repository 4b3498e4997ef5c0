/*
 * Defines g_missionCliSeam, the table of functions through which code such as
 * ConstEffectGetModelFile asks the mission client for its state. The functions here are the
 * entries it starts with, and they describe a client with no connection, no map and no party.
 * Queries answer with values such as 0, null or a "none" id, and requests do nothing, so a call
 * through the table works with no client behind it. They change no state of their own and can be
 * called in any order.
 */
#include "game/const/constmissioncli.h"

#include "base/os/exe/exeaddr.h"
#include "game/const/constdefs.h"

#include <cstring>

namespace {

// For these three "none" is not 0, so Zero cannot serve their entries.
constexpr u32 DISTRICT_LANGUAGE_NONE = 18, MAP_KIND_NONE = 2, DISTRICT_NONE = 0xFFFFFFFF;
const u8 s_zeroKey[16] = {};

// With this answer ConstEffectGetModelFile stays with the row's modelFile.
bool NotAltContent() {
    return false;
}
// The empty functions differ in their parameters alone, because each entry needs a function of its
// member's exact type.
void Nothing() {}
void NothingU32(u32) {}
void NothingText(const wchar *) {}
void NothingKey(const u8 *) {}
void NothingGameById(u32, const u8 *) {}
// Shared by counts, ids, masks and yes/no questions, where 0 reads as no.
u32 Zero() {
    return 0;
}
// Ignores the text and hands back the caller's second argument, so callers decide their own
// result.
u32 DefaultValue(const wchar *, u32 value) {
    return value;
}
u32 ZeroOf(u32) {
    return 0;
}
// Null, unlike the account and character names, which come from EmptyText; callers need to test
// for it.
const wchar *NoPartyName(u32) {
    return nullptr;
}
const wchar *EmptyText() {
    return u"";
}
// Points at static storage, so the pointer stays valid after the call.
const u8 *ZeroKey() {
    return s_zeroKey;
}
u32 NoDistrictLanguage() {
    return DISTRICT_LANGUAGE_NONE;
}
u32 NoReconnect(const u8 *) {
    return 0;
}
void NothingRedirect(u32, u32, i32, i32, i32) {}
u32 GameTypeZero(u32, u32) {
    return 0;
}
u32 MapKindNone() {
    return MAP_KIND_NONE;
}
// One past the last map id. ConstMissionGetClientData asserts on it, so callers must test for it
// before a lookup.
u32 MapNone() {
    return MISSIONS;
}
u32 NoDistrict() {
    return DISTRICT_NONE;
}
u64 NoServerTime() {
    return 0;
}
// Clears the whole structure, so the caller never reads leftover bytes; address must not be null.
void NoAddress(ExeAddr *address) {
    memset(address, 0, sizeof(*address));
}

// Written as a number, so a change of WORLDS has to be repeated here.
u32 NoWorld() {
    return 9; // WORLDS: no map, so no world
}

// Sets the time even though it reports failure, so a caller that ignores the result still reads a
// defined 0.
bool NoClock(u32 *ms) {
    *ms = 0;
    return false;
}

// As with NoClock, the output is reset before false is returned.
bool NoProgress(u32, MissionCliProgress *progress) {
    *progress = {};
    return false;
}
} // namespace

// The entries are matched to the members of MissionCliProcs by position, so a new member needs its
// entry at the same place. Two entries of the same type can be swapped without a compile error;
// the name beside each entry is the guide. constinit has the table filled before any run-time
// initialiser starts, so even code in global constructors finds working functions. It also
// requires constant entries, which plain functions and lambdas without captures are.
constinit TSeam<MissionCliProcs> g_missionCliSeam{{
    NotAltContent,      // isRegionAltContent
    Nothing,            // missionCliRegisterEvents
    Nothing,            // missionCliDisconnect
    Nothing,            // missionCliResetSession
    Nothing,            // missionCliResetChapterAccessMasks
    Zero,               // missionCliIsGameMaster
    DefaultValue,       // missionCliConfigGetValue
    NothingText,        // missionCliSetAccountEmail
    EmptyText,          // missionCliGetAccountEmail
    NothingKey,         // missionCliSetCharKey
    ZeroKey,            // missionCliGetCharKey
    NothingText,        // missionCliSetCharName
    EmptyText,          // missionCliGetCharName
    Zero,               // missionCliGetSummaryValue
    Zero,               // missionCliGetPlayerId
    NothingU32,         // missionCliSetTextLanguage
    NothingU32,         // missionCliSetAudioLanguage
    NoDistrictLanguage, // missionCliGetDistrictLanguage
    Zero,               // missionCliIsConnected
    Zero,               // missionCliIsObserver
    Zero,               // missionCliIsPvpRules
    Zero,               // missionCliIsTransferPending
    NoReconnect,        // missionCliReconnectMatches
    Nothing,            // missionCliReconnectForget
    Zero,               // missionCliReconnect
    Zero,               // missionCliRetryRedirect
    Nothing,            // missionCliCancelTransfers
    Nothing,            // missionCliCancelPlay
    NothingU32,         // missionCliRequestPlay
    NothingGameById,    // missionCliRequestGameById
    NothingRedirect,    // redirectMission
    GameTypeZero,       // missionCliGetGameType
    MapKindNone,        // missionCliGetMap
    Zero,               // missionCliGetMapType
    MapNone,            // missionCliGetMapId
    MapNone,            // missionCliGetOwnMapId
    NoDistrict,         // missionCliGetDistrict
    Zero,               // missionCliIsMapDeckMode
    Zero,               // missionCliGetChapterAccessMask
    Zero,               // missionCliGetChapterAccessMaskPvp
    NoServerTime,       // missionCliGetServerTime
    NoAddress,          // missionCliGetServerAddress
    Zero,               // missionCliChatTextUnrestricted
    NoWorld,            // missionCliGetMapWorld
    NoProgress,         // missionCliProgressGet
    NoClock,            // missionCliClockGetTime
    Zero,               // missionCliIsDeveloper
    Zero,               // missionCliGetMapFlags
    NoPartyName,        // missionCliPartyGetName
    ZeroOf,             // missionCliPartyGetColor
    ZeroOf,             // missionCliGetPartyTag
    Zero,               // missionCliObserveGetCount
    [](u32) -> const MissionCliObserveGame * { return nullptr; }, // missionCliObserveGetGame
    [](u32) -> const MissionCliObserveGame * { return nullptr; }, // missionCliObserveFindGame
    Nothing,            // missionCliObserveRefresh
    [](u32) {},         // missionCliObserveRequest
    [](TArray<u32> *tokens) { tokens->Clear(); }, // missionCliTeamListTokens
    [](u32, u32) -> u32 { return 0; },            // missionCliTeamGetParty
    ZeroOf,                                       // missionCliPartyGetRank
    ZeroOf,                                       // missionCliPartyGetRating
    [](u32) -> u32 { return 7; },                 // missionCliPartyGetTerritory
    [](u32) -> const MissionTeamTabard * { return nullptr; }, // missionCliPartyGetTabard
    [](u32) -> const MissionCliTournament * { return nullptr; }, // missionCliTournamentGet
    [](u32 *) -> const MissionCliTournament * { return nullptr; }, // missionCliTournamentNext
    Zero,                                                        // missionCliTournamentGetCount
    [](u32, u32, u32) -> const MissionCliTournMatch * { return nullptr; }, // missionCliTournamentGetMatch
    ZeroOf,                                                      // missionCliTournamentGetEntryType
    [](u32, u32) -> u32 { return 0; },                           // missionCliTournamentRequestStage
    [](u32, u32) {},                                             // missionCliFeatRequest
    [](u32, u32, u32) -> const MissionCliFeat * { return nullptr; }, // missionCliFeatGet
}};
