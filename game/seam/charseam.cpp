/*
 * Answers the game's calls to the character client while none is registered. Requests are dropped,
 * and queries return whatever their callers read as absent: 0, null, false, -1, infinity or an
 * empty text, depending on the member. Small functions are shared by members with the same
 * signature and the same meaning of absent, and short lambdas in the table cover the rest. The
 * functions keep no state, so the answers do not depend on the order of calls.
 */
#include "game/seam/charseam.h"

#include <limits>

namespace {

void NothingSent(u32, const void *) {}
// Returns a pointer to a static literal, so it stays valid after the call and is not null. NoName
// is the counterpart for members where absence is a null pointer.
const wchar *EmptyName(u32) {
    return u"";
}
// Null on the first call ends an enumeration at once. The cursor is left as it was, so it can't be
// used to tell that the end was reached.
const BuffTarget *NoBuffTarget(u32, u32 *) {
    return nullptr;
}
const BuffSource *NoBuffSource(u32, u32 *) {
    return nullptr;
}
// A 0 here would read as a real morale value instead of as no change.
u32 NoMorale(u32) {
    return 100;
}
// Null keeps a missing effect apart from an effect whose value is 0, so the result must be tested
// before it is read.
const u32 *NoValue(u32) {
    return nullptr;
}
// Serves both the quest and the keyed string enumerations. A 0 would be taken for an entry, and a
// loop waiting for -1 would not end.
i32 NoQuestEnum(u32) {
    return -1;
}
u32 Zero() {
    return 0;
}
u32 ZeroOf(u32) {
    return 0;
}
// 0 could be taken for the first hero's index, so absence is the largest u32, 0xFFFFFFFF. Callers
// must compare with it before using the result as an index.
u32 NoHero(u32) {
    return (u32)-1;
}
// The array is neither filled nor cleared: one that already holds 3 agents still holds 3
// afterwards, so callers should pass an empty one.
void NoHeroes(TArray<u32> *) {}
i32 NoLevel(u32, u32) {
    return 0;
}
// The track is not written, so its fields mean nothing after false.
bool NoTrack(u32, CharCliTitleTrack *) {
    return false;
}
u32 NoPlayer(const wchar *) {
    return 0;
}
bool NotTargetable(u32, u32) {
    return false;
}
// With no return value to report absence, the outs themselves must say it, so they are zeroed.
// Either may be null when the caller wants just the other.
void EmptyHotkey(u32, u32, u32 *skillId, u32 *copy) {
    if (skillId) *skillId = 0;
    if (copy) *copy = 0;
}
// Fills the five state queries of a hot key. Together with EmptyHotkey the slot reads as idle and
// recharged but without a skill, so the skill id has to be checked to know whether there is
// something to use.
u32 ZeroOf2(u32, u32) {
    return 0;
}
void NothingOf2(u32, u32) {}
void NothingOf3(u32, u32, u32) {}
void NothingOf4(u32, u32, u32, u32) {}
// 0 would tell the caller that the skill was sent, so a refusal code is returned. NotSent has the
// opposite sense: there 0 means nothing went out.
u32 UseNotSent(u32, u32, u32, u32) {
    return 2;
}
// The null pointer goes with a count of 0, so callers must check the word index against the count
// before reading. Map 40 is bit 8 of word 1, and as 1 is not below 0, it counts as not set.
void NoWords(const u32 **words, u32 *wordCount) {
    if (words) *words = nullptr;
    if (wordCount) *wordCount = 0;
}
// Agrees with NoWords, which answers for the cells' bits: 0 x 0 cells need no words.
void NoDims(u32 *columns, u32 *rows) {
    if (columns) *columns = 0;
    if (rows) *rows = 0;
}
// None of the outs is written, not even the position's infinity mark, so they may be read only
// after true.
bool NoQuest(u32 *, float *, u32 *) {
    return false;
}
// The zero vector has no length, so a caller that normalises it must test for it first or divide
// by zero.
void NoDirection(f32 *x, f32 *y) {
    if (x) *x = 0;
    if (y) *y = 0;
}
void NoFacing(f32, f32) {}
void NoWalk(const f32 *, f32, i32, i32, u32) {}
void NoPoint(const CharCliPoint *) {}
void NoTurn(f32) {}
void Nothing() {}
// The coded text of string 0: no text.
const wchar s_noText[] = {256, 0};
void NothingOf(u32) {}
bool NoMarker(u32, CharMarker *) {
    return false;
}
// The cursor does not advance, so a caller must stop on false; repeating the call gives the same
// answer.
bool NoMarkerNext(u32 *, CharMarker *) {
    return false;
}
// (0, 0) could be a real point, so infinity marks absence. Test for it before doing arithmetic,
// since infinity minus infinity is NaN. Both elements are written without a null test, so point
// must hold two floats.
void NoPingPos(f32 point[2]) {
    point[0] = point[1] = std::numeric_limits<f32>::infinity();
}
// Here the return value reports absence and the point stays unwritten, unlike NoPingPos, which can
// report it just through the point.
bool NoCommandPoint(u32, f32 *) {
    return false;
}
const wchar *NoName(u32) {
    return nullptr;
}
const void *NoCostume(u32) {
    return nullptr;
}
// False means the part is not set; value and extra keep what the caller had in them.
bool NoCostumePart(u32, u32, u32 *, u32 *) {
    return false;
}
// Sets the low eight bits, so a test of one of them succeeds. A 0 would hide everything these bits
// control.
u32 AllShown() {
    return 0xFF;
}
i32 StatZero(u32) {
    return 0;
}
// Both outs are required, as they are written without the null tests of NoDims. The bounds are
// equal, so a progress fraction such as (experience - low) / (high - low) would divide by 0 and
// needs a guard.
void NoStep(u32, u32 *low, u32 *high) {
    *low = *high = 0;
}

const CharHeroData *NoHeroData(u32 *) {
    return nullptr;
}
bool NotDisabled(u32) {
    return false;
}
// Paired with an active count of 0, this leaves 7 - 0 = 7 places open, so the limit does not block
// adding a hero.
u32 SevenHeroes() {
    return 7;
}
bool NoPet(u32, CharPetData *) {
    return false;
}
// The returned 0 is the end mark in place of a pet's agent. Neither the cursor nor the record is
// written.
u32 NoPets(u32 *, CharPetData *) {
    return 0;
}
// Ends the enumeration on its first call with cursor, attribute and rank untouched, so a caller
// collecting attributes ends up with a count of 0.
bool NoAttributes(u32, u32 *, u32 *, u32 *) {
    return false;
}
void NoAttribSet(u32, u32, const u32 *, const u32 *) {}
void NoSkillBar(u32, u32, const u32 *) {}
// Used for the hero add and kick requests, whose 0 tells the caller that nothing was sent.
u32 NotSent(u32) {
    return 0;
}

} // namespace

// Entries are matched to GameCharCliProcs by position, so a member added there needs its entry at
// the same place here. Neighbours often share a signature, and swapping them compiles without
// complaint; the trailing names are the check. Members left off the end would be null. The lambdas
// capture nothing, which lets them convert to plain function pointers. Two answers differ from the
// usual zero: charCliGetFactionAllegiance gives 4, because 0 and 1 name factions, and
// charCliFormatValue gives a coded text rather than null. charCliLabelEnum clears text and flags
// even though it returns false, so both pointers must be valid.
constinit TSeam<GameCharCliProcs> g_gameCharCliSeam{{
    NothingSent,   // charCliSendPrefBlob
    EmptyName,     // charCliPlayerGetName
    Zero,          // charCliAgentGetControlled
    ZeroOf,        // charCliGetLevel
    NoHero,        // charCliHeroIndexByAgent
    NoHeroes,      // charCliHeroEnum
    ZeroOf,        // charCliHeroGetByAgent
    ZeroOf,        // charCliAgentGetPrimaryProfession
    ZeroOf,        // charCliAgentGetProfessionSecondary
    NoLevel,       // charCliAgentGetAttribute
    NoTrack,       // charCliTitleFind
    Zero,          // charCliIsPvpCharacter
    NoPlayer,      // charCliPlayerFindByName
    ZeroOf,        // charCliPlayerGetAgent
    NotTargetable, // charCliTargetTypeTest
    EmptyHotkey,   // charCliSkillHotkeyGet
    ZeroOf2,       // charCliSkillGetAdrenaline
    ZeroOf2,       // charCliSkillIsDisabled
    ZeroOf2,       // charCliSkillIsPending
    ZeroOf2,       // charCliSkillIsActive
    ZeroOf2,       // charCliSkillGetRechargeRemaining
    NothingOf3,    // charCliSkillUseHotkey
    NothingOf2,    // charCliSkillStopActive
    NothingOf4,    // charCliSkillSetHotkey
    NothingOf3,    // charCliSkillSwapHotkeys
    ZeroOf,        // charCliSkillInventoryGetCopies
    UseNotSent,    // charCliUseSkill
    NothingOf2,    // charCliSendCommanderSkill
    NothingOf2,    // charCliSendTargetCall
    NoWords,       // charCliGetUnlockBits
    NoDims,        // charCliMapGetDims
    NoWords,       // charCliMapGetBits
    NoQuest,       // charCliQuestGetActive
    NoWords,       // charCliMissionsCompleted
    NoWords,       // charCliMissionsBonus
    NoWords,       // charCliMissionsCompletedHard
    NoWords,       // charCliMissionsBonusHard
    NoWords,       // charCliGetHardModeBitSet
    NoWords,       // charCliGetQuestBitSet
    ZeroOf,        // charCliMissionGetStatus
    ZeroOf,        // charCliMissionGetStatusHard
    NoDirection,   // charCliControlledGetDirection
    NoFacing,      // charCliControlledSetDirection
    NoWalk,        // charCliControlledWalkDirection
    NoPoint,       // charCliControlledWalkTo
    NoTurn,        // charCliControlledTurn
    Nothing,       // charCliControlledStop
    Zero,          // charCliControlledIsMoving
    NoPoint,       // charCliSendWalkToPoint
    NothingOf2,    // charCliSendCoreAction36
    NothingOf,     // charCliSendCoreAction49
    NothingOf2,    // charCliSendCoreAction55
    NothingOf2,    // charCliSendCoreAction61
    NothingOf2,    // charCliSendCoreAction79
    ZeroOf,        // charCliAgentGetBundle
    NothingOf,     // charCliEquipItem
    NothingOf2,    // charCliHeroEquipItem
    NothingOf3,    // charCliUnequipItem
    NothingOf4,    // charCliHeroUnequipItem
    ZeroOf,        // charCliHeroGetInventoryId
    NoName,        // charCliAgentGetName
    NoCostume,     // charCliAgentGetTabard
    NoCostumePart, // charCliAgentGetCostumePart
    AllShown,      // charCliGetStatsVis
    StatZero,      // charCliStatGet
    NoStep,        // charCliExperienceGetSkillRange
    NothingOf,     // charCliSendEquipSetSelect
    Nothing,       // charCliDropBundle
    NothingOf3,    // charCliSendWeaponSetCall
    NothingOf2,    // charCliSendSkillMonitor
    NoBuffTarget,  // buffTargetEnum
    NoBuffSource,  // buffSourceEnum
    NoMorale,      // moraleGet
    NoValue,       // charCliEffectGetValue
    Zero,          // charCliMissionCountA
    Zero,          // charCliMissionCountB
    NothingOf2,    // charCliSendEffectCall
    NothingOf2,    // charCliSendBuffCall
    NothingOf,     // charCliDropBuff
    Zero,          // charCliScoreGetHistory
    NoQuestEnum,   // charCliQuestEnum
    EmptyName,     // charCliQuestGetName
    Zero,          // charCliQuestMissionCount
    [](u32, const wchar **, const wchar **, u32 *) { return false; },                // charCliQuestGetInfo
    [](u32, const wchar **, const wchar **, const wchar **, u32 *) { return false; }, // charCliQuestGetDescription
    NothingOf,     // charCliQuestSetActive
    Nothing,       // charCliQuestClearActive
    NothingOf,     // charCliQuestSendChallengeAction
    NothingOf,     // charCliQuestSendLogAction
    NoQuestEnum,   // charCliKeyedStringEnum
    [](u32, const wchar **, u32 *) { return false; }, // charCliKeyedStringGet
    NoHeroData,    // charCliHeroDataEnum
    NotDisabled,   // charCliHeroIsDisabled
    Zero,          // charCliHeroGetActiveCount
    SevenHeroes,   // charCliHeroGetMaxActive
    NoPet,         // charCliPetGet
    NoPets,        // charCliPetEnum
    ZeroOf,        // charCliKnownIdEnum
    Zero,          // charCliGetPartyReadyValue
    ZeroOf,        // charCliAgentGetMonsterFlags
    NotSent,       // charCliSendHeroAdd
    NotSent,       // charCliSendHeroKick
    [](u32) {},    // charCliSendOut30
    [] {},         // charCliObserverRefresh
    ZeroOf,        // charCliAgentGetSecondaryProfessionBits
    NoAttributes,  // charCliAgentEnumAttributes
    NothingOf2,    // charCliSendSecondProfession
    NoAttribSet,   // charCliAttribSendTemplate
    NoSkillBar,    // charCliSkillSetBar
    NoMarker,      // charCliMarkerGet
    NoMarkerNext,  // charCliMarkerEnum
    NoPingPos,     // charCliGetMapPingPos
    NoCommandPoint, // charCliHeroGetCommandPoint
    NothingOf,     // charCliSendViewMarker
    [](u32, u32, const i32 *) {},           // charCliSendMinimapDraw
    [](u32, const CharCliPoint *) {},       // charCliSendCompassMarker
    [](const CharCliPoint *) {},            // charCliSendCompassPing
    [](u32) -> const CharHeroActivation * { return nullptr; }, // charCliHeroGetActivation
    [](u32, u32) {},                        // charCliSendCommanderMode
    [](u32, u32) {},                        // charCliSendCommanderTarget
    [](u32) {},                             // charCliSendCommanderClear
    [](const wchar *, u32) {},              // charCliSendVote
    NothingOf,                              // charCliSendNpcInteract
    [](u32 *, const wchar **text, u32 *flags) { return *text = nullptr, *flags = 0, false; }, // charCliLabelEnum
    NothingOf,                              // charCliSetAppearance
    EmptyName,                              // charCliPlayerGetCharacterName
    [](u32) -> const CharHeroData * { return nullptr; }, // charCliHeroDataGet
    NothingOf2,                             // charCliHeroRosterSet
    NothingOf,                              // charCliHeroRosterRemove
    [](u32, u32) -> const CharAttrib * { return nullptr; }, // charCliAgentGetAttributeRecord
    [](u32) -> i32 { return 0; },                          // charCliAgentGetAttributePoints
    NothingOf2,                                            // charCliAttribRaise
    NothingOf2,                                            // charCliAttribLower
    [](u32) -> i32 { return -1; },                         // charCliTitleEnum
    [](u32) -> const CharTitle * { return nullptr; },      // charCliTitleGet
    EmptyName,                                             // charCliTitleGetName
    EmptyName,                                             // charCliTitleGetDescription
    ZeroOf,                                                // charCliTitleGetValue
    NothingOf,                                             // charCliSendTitleOut86
    Nothing,                                               // charCliSendTitleOut87
    [](u32, u32) { return s_noText; },                     // charCliFormatValue
    ZeroOf,                                                // charCliPlayerGetValue
    Zero,                                                  // charCliGetFactionValue1
    Zero,                                                  // charCliGetFactionValue2
    Zero,                                                  // charCliGetFactionValue3
    Zero,                                                  // charCliGetFactionValue4
    [] () -> const CharAccountInfo * { return nullptr; },  // charCliGetAccountInfo
    [](u32) -> const ConstTitleTier * { return nullptr; }, // charCliTitleTierGet
    [](u32, u32, u32) { return s_noText; },                // charCliTitleTierGetName
    [](u32, u32, u32, const u32 *, const u8 *, u32, u32, const u32 *, const u8 *) {}, // charCliTransactItems
    NothingOf,                              // charCliSendDialogAnswer
    [](u32) -> const u32 * { return nullptr; }, // charCliPlayerGetData
    [](u32) -> const wchar * { return nullptr; }, // charCliPlayerGetNamePlain
    [](u32, u32, u32, u32, const u32 *, u32, u32, const u32 *) {}, // charCliTransactQuote
    NothingOf,                                                     // charCliTransactCancel
    [](u32, const wchar *) {},                                     // charCliSendNameSet
    [](u32, const u32 *) {},                                       // charCliSendGuildTabard
    [](u32, const wchar *, const wchar *) {},                      // charCliSendGuildRegister
    [](u32, u32) {},                            // charCliSendOut85
    []() -> u32 { return 4; },                                     // charCliGetFactionAllegiance
    [](u32, u32, u32) {},                                          // charCliSendGuildFaction
    [](u32, u32, u32, const u32 *) {},                             // charCliSendOut50
    [](u32 *, u32 *, u32 *) { return false; },  // charCliSkillInventoryEnum
    [](u32) -> i32 { return 0; },               // charCliAgentGetAttributePointsTotal
    NothingOf,                                  // charCliSendSkillPlace
    NothingOf,                                  // charCliSendSkillCapture
    Nothing,                                    // charCliSendSkillCaptureOut88
}};
