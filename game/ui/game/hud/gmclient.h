// The HUD's calls into the modules that serve it: the character, account, mission and other world-state
// clients, the chat, the agent simulation and agent views, composites, the camera, the game view and sound.
// One seam per providing module (base/core/seam.h); each member is spelled as its module names the function
// and says what its default answers while that module is missing: nothing, or "none". A module fills its
// table whole from its own registration call when it lands (the clients sit below the interface, so their
// issue may instead replace a table's calls by direct calls). Tests and tools/hudbench register recording
// tables and put the defaults back with Register(nullptr).
//
// The HUD's own descriptions of these services name some of them differently; the module's name holds
// (HUD name -> module name):
//   ChatEditHistoryAdd -> ChatEditAddHistory        ChatEditHistoryOlder -> ChatEditHistoryPrev
//   ChatEditHistoryNewer -> ChatEditHistoryNext     ChatEditGetWhisperNameFragment ->
//   ChatEditGetWhisperFragment ChatEditSetWhisperNameFragment -> ChatEditSetWhisperFragment
//   ChatEditGetNameCandidates -> ChatEditGetNameSet ChatChannelGetHideFlag -> ChatChannelGetPref
//   ChatLogGetLine -> ChatLogEnumLines              MissionCliIsChatUnrestricted ->
//   MissionCliChatTextUnrestricted AccountCliTemplateCodeGetType -> AccountCliTemplateClassifyCode
//   CharCliSkillHotkeyUse -> CharCliUseSkill        CharCliHeroUseSkill -> CharCliSkillUseHotkey
//   CharCliHeroCancelSkill -> CharCliSkillStopActive CharCliSkillHotkeySet -> CharCliSkillSetHotkey
//   CharCliSkillHotkeySwap -> CharCliSkillSwapHotkeys CharCliSkillGetCopies -> CharCliSkillInventoryGetCopies
//   CharCliSkillHotkeyGetAdrenaline -> CharCliSkillGetAdrenaline
//   CharCliSkillHotkeyIsDisabled -> CharCliSkillIsDisabled CharCliSkillHotkeyIsPending ->
//   CharCliSkillIsPending CharCliSkillHotkeyIsActivating -> CharCliSkillIsActive
//   CharCliSkillHotkeyGetRechargeLeft -> CharCliSkillGetRechargeRemaining
//   CharCliSendHotkeyToggle -> CharCliSendCommanderSkill CharCliSkillCanTarget -> CharCliTargetTypeTest
//   player lookup by character name -> CharCliPlayerFindByName
//   UI_MSG_WHISPER_NAME_CANDIDATES -> UI_MSG_CHAT_NAME_SET_CHANGED
//   UI_MSG_SKILL_ADRENALINE_CHANGED -> UI_MSG_SKILL_BAR_ITEM_CHANGED UI_MSG_SKILL_PENDING_CHANGED ->
//   UI_MSG_SKILL_CASTING UI_MSG_SKILL_ACTIVATING_CHANGED -> UI_MSG_SKILL_HOTKEY_ACTIVE
//   UI_MSG_SKILL_RECHARGE_CHANGED -> UI_MSG_SKILL_RECHARGE_SET UI_MSG_SKILL_HOTKEY_CLEARED ->
//   UI_MSG_SKILL_BAR_CHANGED
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/text/text.h"

// Records the modules own; the HUD passes them on or tests them for null.
struct CharCliHero;

// Map kinds of MissionCliGetMap.
constexpr u32 MISSION_MAP_OUTPOST = 0;
constexpr u32 MISSION_MAP_GAME = 1;
constexpr u32 MISSION_MAP_NONE = 2;
// Chat channels (comm types) are below this.
constexpr u32 COMM_TYPES = 15;

// ---- The character client (game/char).
struct GmCharCliProcs {
    u32 (*charCliAgentGetControlled)(); // Default: no controlled agent (0).
    // The activated hero whose agent this is. Default: none (null), no agent is a hero.
    const CharCliHero *(*charCliHeroGetByAgent)(u32 agentId);
    const TextCoded *(*charCliPlayerGetName)(u32 playerId); // coded display name. Default: none (null).
    u32 (*charCliPlayerFindByName)(const wchar *plainName); // Default: no player (0).
    u32 (*charCliPlayerGetAgent)(u32 playerId);             // Default: no agent (0).
    // Whether an agent is a valid target of a skill's target kind. Default: no (false).
    bool (*charCliTargetTypeTest)(u32 targetType, u32 agentId);
    // Skill bars, per agent and hot key (< 8). Defaults: an empty hot key (skill and copy 0), adrenaline 0,
    // not disabled, not pending, not active, no recharge left (0).
    void (*charCliSkillHotkeyGet)(u32 agentId, u32 hotkey, u32 *skillId, u32 *copy);
    u32 (*charCliSkillGetAdrenaline)(u32 agentId, u32 hotkey);
    u32 (*charCliSkillIsDisabled)(u32 agentId, u32 hotkey);
    u32 (*charCliSkillIsPending)(u32 agentId, u32 hotkey);
    u32 (*charCliSkillIsActive)(u32 agentId, u32 hotkey);
    u32 (*charCliSkillGetRechargeRemaining)(u32 agentId, u32 hotkey); // ms; 0x7fffffff: until further notice
    // Requests on a skill bar. Defaults: nothing is sent or changed.
    void (*charCliSkillUseHotkey)(u32 agentId, u32 hotkey, u32 targetId);
    void (*charCliSkillStopActive)(u32 agentId, u32 hotkey);
    void (*charCliSkillSetHotkey)(u32 agentId, u32 hotkey, u32 skillId, u32 copy);
    void (*charCliSkillSwapHotkeys)(u32 agentId, u32 hotkey1, u32 hotkey2);
    u32 (*charCliSkillInventoryGetCopies)(u32 skillId); // Default: not known (0 copies).
    // Uses the controlled character's hot key on a target (0: none) with the party-call flag: 0 when sent,
    // else a refusal code. Default: not sent (MISSION_MAP_NONE, as with no map).
    u32 (*charCliUseSkill)(u32 agentId, u32 hotkey, u32 targetId, u32 callFlag);
    void (*charCliSendCommanderSkill)(u32 agentId, u32 hotkey); // Default: nothing is sent.
    void (*charCliSendTargetCall)(u32 callKind, u32 agentId);   // Default: nothing is sent.
};
extern TSeam<GmCharCliProcs> g_gmCharCliSeam;

// ---- The account client (game/char).
struct GmAccountCliProcs {
    // The account's bit set of unlocked skills. Default: an empty set.
    void (*accountCliGetUnlockedSkills)(const CBitArray **skills);
    // The kind of a template code text: 0 skills, 1 equipment, 2 no template. Default: no template (2).
    u32 (*accountCliTemplateClassifyCode)(const wchar *code);
};
extern TSeam<GmAccountCliProcs> g_gmAccountCliSeam;

// ---- The mission client (game/mission).
struct GmMissionCliProcs {
    u32 (*missionCliGetMap)();       // MISSION_MAP_*. Default: no map (MISSION_MAP_NONE).
    u32 (*missionCliGetMapId)();     // Default: no map (877).
    u32 (*missionCliIsObserver)();   // Default: not observing (0).
    u32 (*missionCliIsGameMaster)(); // Default: no (0).
    // Whether chat on the current map allows every character class. Default: no (0).
    u32 (*missionCliChatTextUnrestricted)();
};
extern TSeam<GmMissionCliProcs> g_gmMissionCliSeam;

// ---- The chat log, the chat edit line and the chat filter (game/world).
struct GmChatProcs {
    // The stored line at *index (counted from the oldest) and past it: its coded text, channel and arrival
    // time (100 ns units since 1601); null at the end. Default: no lines (null).
    const TextCoded *(*chatLogEnumLines)(u32 *index, u32 *channel, u64 *time);
    void (*chatLogDump)(); // Default: nothing is written.
    // The flag preference that hides a channel (< COMM_TYPES), PREF_FLAGS when it has none, and its value.
    // Defaults: by the channels' fixed table (0 -> 4, 1 and 11 -> 9, 3 -> 8, 6 -> 6, 9 -> 7, 12 -> 10), read
    // from the preference store.
    u32 (*chatChannelGetPref)(u32 channel);
    u32 (*chatChannelIsHidden)(u32 channel);
    // A character name without its suffixes. Default: the name as it is.
    void (*chatCopyCharacterName)(wchar *dest, const wchar *source, u32 destChars);
    // The history of sent lines. Defaults: nothing is kept, nothing recalled (null).
    void (*chatEditAddHistory)(const wchar *text);
    const wchar *(*chatEditHistoryPrev)();
    const wchar *(*chatEditHistoryNext)();
    void (*chatEditHistoryReset)();
    // The two edits' texts and focus kept while the chat window does not exist (the texts with their
    // terminator). Defaults: empty texts without focus; nothing is kept.
    void (*chatEditGetMessageFragment)(TArray<wchar> *text, u32 *hadFocus);
    void (*chatEditSetMessageFragment)(const wchar *text, u32 hadFocus);
    void (*chatEditGetWhisperFragment)(TArray<wchar> *text, u32 *hadFocus);
    void (*chatEditSetWhisperFragment)(const wchar *text, u32 hadFocus);
    // The whisper-name completion set (coded names, each with its terminator). Default: empty.
    void (*chatEditGetNameSet)(TArray<wchar> *names);
    const wchar *(*chatEditGetLastWhisperName)(); // Default: none (null).
    // Censors or suppresses (empties) a text in place. Default: the text stays as it is.
    void (*chatFilterApply)(wchar *text, u32 level);
};
extern TSeam<GmChatProcs> g_gmChatSeam;

// ---- The communication client (game/world).
struct GmCommCliProcs {
    // A typed line (with its channel designator or command character) to the game server, with the agent it
    // refers to (0: none). Default: nothing is sent.
    void (*commCliSendChat)(const wchar *text, u32 targetAgentId);
    // Posts a coded line on a chat channel. Default: nothing is shown.
    void (*commCliWriteChannel)(u32 channel, const TextCoded *text);
};
extern TSeam<GmCommCliProcs> g_gmCommCliSeam;

// ---- Agent views (game/agentview): targets and selection.
struct GmAvProcs {
    u32 (*avGetManualTarget)();         // Default: none (0).
    u32 (*avGetAutoTarget)();           // Default: none (0).
    u32 (*avGetTarget)();               // the manual target, else the automatic one. Default: none (0).
    u32 (*avValidate)(u32 agentId);     // whether the agent has a live view. Default: no (0).
    void (*avSelectAgent)(u32 agentId); // makes it the manual target (0 clears). Default: nothing.
};
extern TSeam<GmAvProcs> g_gmAvSeam;

// Every table of the facade, for tools that list members left at their defaults: the table's name, its
// size in pointers, the registered table and the defaults.
struct GmClientTable {
    const char *name;
    const char *const *members; // member names in order
    u32 count;
    const void *(*current)();
    const void *defaults;
};
u32 GmClientTableCount();
const GmClientTable &GmClientTableGet(u32 index);
