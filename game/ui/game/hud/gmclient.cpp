#include "game/ui/game/hud/gmclient.h"

#include "base/rtl/str.h"
#include "game/const/programmer/constpref.h"
#include "game/pref/prapi.h"

namespace {

u32 Zero() {
    return 0;
}
u32 ZeroOf(u32) {
    return 0;
}
u32 ZeroOf2(u32, u32) {
    return 0;
}
void Nothing() {}
void NothingOf(u32) {}
void NothingOf2(u32, u32) {}
void NothingOf3(u32, u32, u32) {}
void NothingOf4(u32, u32, u32, u32) {}

// ---- Character client.
const CharCliHero *NoHero(u32) {
    return nullptr;
}
const TextCoded *NoName(u32) {
    return nullptr;
}
u32 NoPlayer(const wchar *) {
    return 0;
}
bool NoTarget(u32, u32) {
    return false;
}
void EmptyHotkey(u32, u32, u32 *skillId, u32 *copy) {
    if (skillId) *skillId = 0;
    if (copy) *copy = 0;
}
u32 NotSent(u32, u32, u32, u32) {
    return MISSION_MAP_NONE;
}

// ---- Account client.
void NoUnlockedSkills(const CBitArray **skills) {
    static const CBitArray s_none;
    *skills = &s_none;
}
u32 NoTemplate(const wchar *) {
    return 2;
}

// ---- Mission client.
u32 NoMap() {
    return MISSION_MAP_NONE;
}
u32 NoMapId() {
    return 877;
}

// ---- Chat.
const TextCoded *NoLines(u32 *, u32 *channel, u64 *time) {
    if (channel) *channel = COMM_TYPES;
    if (time) *time = 0;
    return nullptr;
}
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
    return PREF_FLAGS;
}
u32 ChannelHidden(u32 channel) {
    const u32 pref = ChannelPref(channel);
    return pref == PREF_FLAGS ? 0 : PrefGetFlag(pref);
}
void CopyName(wchar *dest, const wchar *source, u32 destChars) {
    StrCopy(dest, source, destChars);
}
void NoHistory(const wchar *) {}
const wchar *NoText() {
    return nullptr;
}
void EmptyFragment(TArray<wchar> *text, u32 *hadFocus) {
    text->SetCount(0);
    text->Add(0);
    if (hadFocus) *hadFocus = 0;
}
void KeepNothing(const wchar *, u32) {}
void NoNames(TArray<wchar> *names) {
    names->SetCount(0);
}
void NoFilter(wchar *, u32) {}

// ---- Communication client.
void NotSentChat(const wchar *, u32) {}
void NotShown(u32, const TextCoded *) {}

} // namespace

constinit TSeam<GmCharCliProcs> g_gmCharCliSeam{{
    Zero,        // charCliAgentGetControlled
    NoHero,      // charCliHeroGetByAgent
    NoName,      // charCliPlayerGetName
    NoPlayer,    // charCliPlayerFindByName
    ZeroOf,      // charCliPlayerGetAgent
    NoTarget,    // charCliTargetTypeTest
    EmptyHotkey, // charCliSkillHotkeyGet
    ZeroOf2,     // charCliSkillGetAdrenaline
    ZeroOf2,     // charCliSkillIsDisabled
    ZeroOf2,     // charCliSkillIsPending
    ZeroOf2,     // charCliSkillIsActive
    ZeroOf2,     // charCliSkillGetRechargeRemaining
    NothingOf3,  // charCliSkillUseHotkey
    NothingOf2,  // charCliSkillStopActive
    NothingOf4,  // charCliSkillSetHotkey
    NothingOf3,  // charCliSkillSwapHotkeys
    ZeroOf,      // charCliSkillInventoryGetCopies
    NotSent,     // charCliUseSkill
    NothingOf2,  // charCliSendCommanderSkill
    NothingOf2,  // charCliSendTargetCall
}};

constinit TSeam<GmAccountCliProcs> g_gmAccountCliSeam{{
    NoUnlockedSkills, // accountCliGetUnlockedSkills
    NoTemplate,       // accountCliTemplateClassifyCode
}};

constinit TSeam<GmMissionCliProcs> g_gmMissionCliSeam{{
    NoMap,   // missionCliGetMap
    NoMapId, // missionCliGetMapId
    Zero,    // missionCliIsObserver
    Zero,    // missionCliIsGameMaster
    Zero,    // missionCliChatTextUnrestricted
}};

constinit TSeam<GmChatProcs> g_gmChatSeam{{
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

constinit TSeam<GmCommCliProcs> g_gmCommCliSeam{{
    NotSentChat, // commCliSendChat
    NotShown,    // commCliWriteChannel
}};

constinit TSeam<GmAvProcs> g_gmAvSeam{{
    Zero,      // avGetManualTarget
    Zero,      // avGetAutoTarget
    Zero,      // avGetTarget
    ZeroOf,    // avValidate
    NothingOf, // avSelectAgent
}};

// ---- The list of tables.
namespace {

#define GM_CLIENT_TABLE(name, seam, ...)                                                                     \
    {                                                                                                        \
        name, s_##seam##Names, arrsize(s_##seam##Names), [] { return (const void *)seam.Get(); },            \
            &seam.Defaults()                                                                                 \
    }

const char *const s_g_gmCharCliSeamNames[] = {
    "CharCliAgentGetControlled", "CharCliHeroGetByAgent",          "CharCliPlayerGetName",
    "CharCliPlayerFindByName",   "CharCliPlayerGetAgent",          "CharCliTargetTypeTest",
    "CharCliSkillHotkeyGet",     "CharCliSkillGetAdrenaline",      "CharCliSkillIsDisabled",
    "CharCliSkillIsPending",     "CharCliSkillIsActive",           "CharCliSkillGetRechargeRemaining",
    "CharCliSkillUseHotkey",     "CharCliSkillStopActive",         "CharCliSkillSetHotkey",
    "CharCliSkillSwapHotkeys",   "CharCliSkillInventoryGetCopies", "CharCliUseSkill",
    "CharCliSendCommanderSkill", "CharCliSendTargetCall",
};
const char *const s_g_gmAccountCliSeamNames[] = {"AccountCliGetUnlockedSkills",
                                                 "AccountCliTemplateClassifyCode"};
const char *const s_g_gmMissionCliSeamNames[] = {"MissionCliGetMap", "MissionCliGetMapId",
                                                 "MissionCliIsObserver", "MissionCliIsGameMaster",
                                                 "MissionCliChatTextUnrestricted"};
const char *const s_g_gmChatSeamNames[] = {
    "ChatLogEnumLines",           "ChatLogDump",
    "ChatChannelGetPref",         "ChatChannelIsHidden",
    "ChatCopyCharacterName",      "ChatEditAddHistory",
    "ChatEditHistoryPrev",        "ChatEditHistoryNext",
    "ChatEditHistoryReset",       "ChatEditGetMessageFragment",
    "ChatEditSetMessageFragment", "ChatEditGetWhisperFragment",
    "ChatEditSetWhisperFragment", "ChatEditGetNameSet",
    "ChatEditGetLastWhisperName", "ChatFilterApply",
};
const char *const s_g_gmCommCliSeamNames[] = {"CommCliSendChat", "CommCliWriteChannel"};
const char *const s_g_gmAvSeamNames[] = {"AvGetManualTarget", "AvGetAutoTarget", "AvGetTarget", "AvValidate",
                                         "AvSelectAgent"};

static_assert(sizeof(GmCharCliProcs) == sizeof(s_g_gmCharCliSeamNames));
static_assert(sizeof(GmAccountCliProcs) == sizeof(s_g_gmAccountCliSeamNames));
static_assert(sizeof(GmMissionCliProcs) == sizeof(s_g_gmMissionCliSeamNames));
static_assert(sizeof(GmChatProcs) == sizeof(s_g_gmChatSeamNames));
static_assert(sizeof(GmCommCliProcs) == sizeof(s_g_gmCommCliSeamNames));
static_assert(sizeof(GmAvProcs) == sizeof(s_g_gmAvSeamNames));

const GmClientTable s_tables[] = {
    GM_CLIENT_TABLE("g_gmCharCliSeam", g_gmCharCliSeam),
    GM_CLIENT_TABLE("g_gmAccountCliSeam", g_gmAccountCliSeam),
    GM_CLIENT_TABLE("g_gmMissionCliSeam", g_gmMissionCliSeam),
    GM_CLIENT_TABLE("g_gmChatSeam", g_gmChatSeam),
    GM_CLIENT_TABLE("g_gmCommCliSeam", g_gmCommCliSeam),
    GM_CLIENT_TABLE("g_gmAvSeam", g_gmAvSeam),
};

} // namespace

u32 GmClientTableCount() {
    return arrsize(s_tables);
}

const GmClientTable &GmClientTableGet(u32 index) {
    ASSERTMSG(index < arrsize(s_tables), "index < arrsize(s_tables)");
    return s_tables[index];
}
