// The HUD's calls into the modules that serve it: the character, account and mission clients, the chat and
// communication clients and the agent views. Each module has one seam, declared in the lowest layer that
// calls it (the character client's in game/seam/charseam.h, the mission client's in
// game/const/constmissioncli.h, the others in game/ui/uiseam.h); the HUD's calls are members of those tables,
// spelled as the module names the function, and each says what its default answers while that module is
// missing: nothing, or "none". A module fills its table whole from its own registration call when it lands.
// Tests and tools/hudbench register recording tables and put the defaults back with Register(nullptr).
//
// The HUD's own descriptions of these services name some of them differently; the module's name holds:
//   ChatEditHistoryAdd                -> ChatEditAddHistory
//   ChatEditHistoryOlder              -> ChatEditHistoryPrev
//   ChatEditHistoryNewer              -> ChatEditHistoryNext
//   ChatEditGetWhisperNameFragment    -> ChatEditGetWhisperFragment
//   ChatEditSetWhisperNameFragment    -> ChatEditSetWhisperFragment
//   ChatEditGetNameCandidates         -> ChatEditGetNameSet
//   ChatChannelGetHideFlag            -> ChatChannelGetPref
//   ChatLogGetLine                    -> ChatLogEnumLines
//   MissionCliIsChatUnrestricted      -> MissionCliChatTextUnrestricted
//   AccountCliTemplateCodeGetType     -> AccountCliTemplateClassifyCode
//   CharCliSkillHotkeyUse             -> CharCliUseSkill
//   CharCliHeroUseSkill               -> CharCliSkillUseHotkey
//   CharCliHeroCancelSkill            -> CharCliSkillStopActive
//   CharCliSkillHotkeySet             -> CharCliSkillSetHotkey
//   CharCliSkillHotkeySwap            -> CharCliSkillSwapHotkeys
//   CharCliSkillGetCopies             -> CharCliSkillInventoryGetCopies
//   CharCliSkillHotkeyGetAdrenaline   -> CharCliSkillGetAdrenaline
//   CharCliSkillHotkeyIsDisabled      -> CharCliSkillIsDisabled
//   CharCliSkillHotkeyIsPending       -> CharCliSkillIsPending
//   CharCliSkillHotkeyIsActivating    -> CharCliSkillIsActive
//   CharCliSkillHotkeyGetRechargeLeft -> CharCliSkillGetRechargeRemaining
//   CharCliSendHotkeyToggle           -> CharCliSendCommanderSkill
//   CharCliSkillCanTarget             -> CharCliTargetTypeTest
//   (a player by character name)      -> CharCliPlayerFindByName
//   UI_MSG_WHISPER_NAME_CANDIDATES    -> UI_MSG_CHAT_NAME_SET_CHANGED
//   UI_MSG_SKILL_ADRENALINE_CHANGED   -> UI_MSG_SKILL_BAR_ITEM_CHANGED
//   UI_MSG_SKILL_PENDING_CHANGED      -> UI_MSG_SKILL_CASTING
//   UI_MSG_SKILL_ACTIVATING_CHANGED   -> UI_MSG_SKILL_HOTKEY_ACTIVE
//   UI_MSG_SKILL_RECHARGE_CHANGED     -> UI_MSG_SKILL_RECHARGE_SET
//   UI_MSG_SKILL_HOTKEY_CLEARED       -> UI_MSG_SKILL_BAR_CHANGED
//   ItemCliGetCurrentEquipSet         -> ItemCliGetEquipSet
//   UiIconGetItemTexture              -> UiIconGetItem
//   MissionCliGetProgressBar          -> MissionCliProgressGet
//   UI_MSG_MISSION_PROGRESS_BAR_ADDED -> UI_MSG_MISSION_OBJECTIVE_ADDED
//   UI_MSG_MISSION_PROGRESS_BAR_REMOVED -> UI_MSG_OBJECTIVE_REMOVED
//   UI_MSG_MISSION_PROGRESS_BAR_CHANGED -> UI_MSG_OBJECTIVE_UPDATED
#pragma once

#include "base/core/types.h"
#include "game/const/constmissioncli.h"
#include "game/seam/charseam.h"
#include "game/ui/uiseam.h"

// Map kinds of MissionCliGetMap.
constexpr u32 MISSION_MAP_OUTPOST = 0;
constexpr u32 MISSION_MAP_GAME = 1;
constexpr u32 MISSION_MAP_NONE = 2;

// The members of those seams that the HUD calls, for tools that list the ones no module answers yet: the
// seam's name, the member's name and where its pointer lies in the table.
struct GmClientMember {
    const char *seam;
    const char *name;
    u32 offset;
};
struct GmClientSeam {
    const char *name;
    const void *(*current)();
    const void *defaults;
};
u32 GmClientSeamCount();
const GmClientSeam &GmClientSeamGet(u32 index);
u32 GmClientMemberCount();
const GmClientMember &GmClientMemberGet(u32 index);
