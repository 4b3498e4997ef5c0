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
// The party panels' names (game/ui/game/party), the party client's where they differ:
//   PartyCliAccept/Cancel/DeclineInvitation -> PartyCliAcceptInvite/CancelInvite/DeclineInvite
//   PartyCliAddHenchman               -> PartyCliInviteAgent
//   PartyCliInviteByName              -> PartyCliInviteName
//   PartyCliEnterBattle               -> PartyCliJoinBattle
//   PartyCliEnterTournamentBattle     -> PartyCliJoinBattleByTournament
//   PartyCliCancelEnter               -> PartyCliRequestEnterMission
//   PartyCliEnterMap / EnterMission   -> PartyCliRequestMission / PartyCliRequestMissionDefault
//   PartyCliKickHenchman / KickPlayer -> PartyCliSendLeaderValue1 / PartyCliSendLeaderValue2
//   PartyCliSetPlayerReady            -> PartyCliSendOption
//   PartyCliRequestTournamentFormation -> PartyCliRequestFormation
//   PartyCliIsEntering                -> PartyCliIsInMissionState
//   PartyCliIsInvitedPlayer           -> PartyCliIsPlayerInvited
//   PartyCliGetInvitationsIn / Out    -> PartyCliGetInvitesReceived / PartyCliGetInvitesSent
//   PartyCliGetTargetCall             -> PartyCliGetTargetCaller
//   PartyCliGetExtraCount             -> PartyCliGetPartyValue
//   PartyCliBattleEnum                -> PartyCliBattleGetNext
//   CharCliHeroAdd / CharCliHeroRemove -> CharCliSendHeroAdd / CharCliSendHeroKick
//   CharCliHenchmanEnum               -> CharCliKnownIdEnum
//   CharCliHasHardMode                -> CharCliGetPartyReadyValue (non-zero)
//   CharCliAgentGetMonsterData        -> CharCliAgentGetMonsterFlags (the flags word is all the panels read)
//   MissionCliGetPartyName            -> MissionCliPartyGetName
//   AvIsHenchmanAgent                 -> AvIsCharHenchman
//   MissionCliObserveCount / GetByIndex / Find -> MissionCliObserveGetCount / GetGame / FindGame
//   MissionCliTeamEnum                -> MissionCliTeamListTokens
//   CharCliObserverSetAuto            -> CharCliSendOut30
//   PartyCliSearchEnum                -> PartyCliSearchGetNext
//   PartyCliSearchHasRequestFrom / To -> PartyCliSearchHasIncoming / PartyCliSearchHasOutgoing
//   PartyCliSearchPublish             -> PartyCliSearchSendText
//   PartyCliSearchWithdraw            -> PartyCliSearchSendLeaderRequest
//   PartyCliSearchSetCategory         -> PartyCliSearchSendOwnValue
//   PartyCliSearchReject              -> PartyCliSearchCancelRequest
//   UI_MSG_HENCHMAN_CHANGED           -> UI_MSG_AGENT_KNOWN_REMOVED
//   (a search entry's category, flags, party size and second count, description, leader name and order
//   key)                              -> searchType, value2, value5, value6, message, name, sortValue
// and the party client's messages by number: UI_MSG_PARTY_MEMBERSHIP_CHANGED -> UI_MSG_PARTY_READY_STATE_CHANGED,
// UI_MSG_PARTY_LEADER_CHANGED -> UI_MSG_PARTY_HARD_MODE_CHANGED, UI_MSG_PARTY_HENCHMEN_CLEARED ->
// UI_MSG_PARTY_MEMBER_CHANGED, UI_MSG_PARTY_PLAYER_ARRIVED / DEPARTED -> UI_MSG_PARTY_PLAYER_FOUND / UPDATED,
// UI_MSG_PARTY_INVITE_ENDED -> UI_MSG_PARTY_LIST_CHANGED, UI_MSG_PARTY_EXTRA_COUNT_CHANGED ->
// UI_MSG_TOURNAMENT_PARTY_NOTICE, UI_MSG_HARD_MODE_AVAILABLE_CHANGED -> UI_MSG_PARTY_READY_CHANGED;
// UI_MSG_SHOW/HIDE_AGENT_COMMANDER (0x10000198, 0x10000197) -> UI_MSG_CLOSE/OPEN_AGENT_COMMANDER;
// UI_MSG_PARTY_SEARCH_OWN_LISTING / LISTING_REMOVED / LISTING_CHANGED -> UI_MSG_PARTY_SEARCH_STARTED /
// ENTRY_REMOVED / ENTRY_CHANGED, UI_MSG_PARTY_SEARCH_REQUESTS_CLEARED / REQUEST_ACKED ->
// UI_MSG_PARTY_SEARCH_REQUEST_ENDED / REQUEST_SENT.
#pragma once

#include "base/core/types.h"
#include "game/const/constmissioncli.h"
#include "game/mission/cli/mscliapi.h"
#include "game/seam/charseam.h"
#include "game/ui/uiseam.h"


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
