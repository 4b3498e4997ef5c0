/*
 * Keeps two constant tables that let a tool walk the HUD's calls into other modules: one of seams,
 * and one of the function pointers called through them. A member row holds no pointer, only its
 * seam's name and a byte offset. A reader therefore finds the seam row with the same name, takes
 * the live table from current() and the fallback table from defaults, and reads the slot at that
 * offset in both. Equal pointers mean the slot still holds its default; different ones mean it has
 * been replaced. Nothing here calls the listed functions or changes a table. Each table is reached
 * through a count and an indexed getter.
 */
#include "game/ui/game/hud/gmclient.h"

#include "base/core/assert.h"
#include "game/const/constmissioncli.h"
#include "game/seam/agentseam.h"
#include "game/seam/charseam.h"
#include "game/ui/uiseam.h"

#include <cstddef>

namespace {

// Builds one GmClientSeam row in the struct's field order: name, current, defaults. The # operator
// turns the argument's spelling into the name, so g_uiMapSeam gives "g_uiMapSeam". The lambda
// captures nothing, which is what lets it convert to the plain function pointer in current; it
// works because the seams can be named without a capture. Get() runs anew at each call of
// current(), so a table registered later is seen, while the address of Defaults() is taken once,
// when the array is initialised. Defaults() must therefore return a reference to an object that
// outlives this array.
#define GM_CLIENT_SEAM(seam)                                                                                 \
    {                                                                                                        \
#seam, [] { return (const void *)seam.Get(); }, &seam.Defaults()                                     \
    }

// The 13 seams that the member rows refer to. Rows are matched to members by the text of the name,
// not by position, so their order carries no meaning to the member table, though it does fix the
// index that GmClientSeamGet takes. A member row for a new seam also needs a row here, or a lookup
// of its seam name finds nothing and the compiler gives no warning. The tables differ in type from
// seam to seam, which is why the rows hand them out as const void pointers.
const GmClientSeam s_seams[] = {
    GM_CLIENT_SEAM(g_gameCharCliSeam), GM_CLIENT_SEAM(g_uiAccountCliSeam), GM_CLIENT_SEAM(g_missionCliSeam),
    GM_CLIENT_SEAM(g_uiChatSeam),      GM_CLIENT_SEAM(g_uiCommCliSeam),    GM_CLIENT_SEAM(g_uiAvSeam),
    GM_CLIENT_SEAM(g_uiGameViewSeam),  GM_CLIENT_SEAM(g_uiMapSeam),        GM_CLIENT_SEAM(g_uiItemCliSeam),
    GM_CLIENT_SEAM(g_gameAgentSeam),   GM_CLIENT_SEAM(g_uiGuildCliSeam),   GM_CLIENT_SEAM(g_uiGadgetCliSeam),
    GM_CLIENT_SEAM(g_uiPartyCliSeam),
};

// Builds one GmClientMember row. The seam is only turned into text here, in the same spelling
// GM_CLIENT_SEAM uses, and that is what makes the two names compare equal. offsetof needs a real
// member of procs, so a misspelled or removed member stops the build. Nothing checks that procs is
// the table type of that seam, though: a wrong pair compiles and gives an offset into the wrong
// layout. In a table made only of 8-byte pointers, the third member would get offset 16. The cast
// narrows size_t to the u32 field.
#define GM_MEMBER(seam, procs, name, member)                                                                 \
    { #seam, name, (u32)offsetof(procs, member) }
// This and the shorthands below each fix one seam together with its table type, so that the pair
// is written once and a row cannot mix the two. The name is still passed by hand, as free text for
// display: the compiler does not compare it with the member, and the two need not match. The row
// "AvGetCharComboState", for example, points at the member avGetComboState. Code that needs the
// slot must go by the offset, not by the name.
#define GM_CHAR(name, member) GM_MEMBER(g_gameCharCliSeam, GameCharCliProcs, name, member)
// Used by two rows, the unlocked skills and the classifying of template codes. The account table
// is reached through a seam of its own, so these rows must not go through GM_CHAR even though they
// stand right after the character client's skill calls.
#define GM_ACCOUNT(name, member) GM_MEMBER(g_uiAccountCliSeam, UiAccountCliProcs, name, member)
// The mission seam comes from game/const/constmissioncli.h, below the UI layer, and so its table
// type has no Ui prefix. Its rows are spread over several groups of the member table, so a change
// to MissionCliProcs can touch more than one of them.
#define GM_MISSION(name, member) GM_MEMBER(g_missionCliSeam, MissionCliProcs, name, member)
// Serves the chat log, the channels, the edit history, the message and whisper fragments and the
// filter. Sending a line is not among them: that goes through the communication table with
// GM_COMM.
#define GM_CHAT(name, member) GM_MEMBER(g_uiChatSeam, UiChatProcs, name, member)
// The outgoing side of chat, with two rows: CommCliSendChat and CommCliWriteChannel. They are kept
// apart from GM_CHAT because their pointers lie in another table, where an offset into UiChatProcs
// would mean nothing.
#define GM_COMM(name, member) GM_MEMBER(g_uiCommCliSeam, UiCommCliProcs, name, member)
// Covers what is asked of an agent through its view, such as the targets, level, allegiance and
// professions. An agent's position is not read here but through GM_AGENT, and its name through
// GM_CHAR, so check which table owns a call before adding a row.
#define GM_AV(name, member) GM_MEMBER(g_uiAvSeam, UiAvProcs, name, member)
// Besides the camera calls, this table also holds the two item tip procedures, gmTipItemProc and
// gmTipItemPlainProc. Their offsets are taken like any other member's.
#define GM_VIEW(name, member) GM_MEMBER(g_uiGameViewSeam, UiGameViewProcs, name, member)
// Used by two rows, the ray test against the map and the start point. The map's id, type and flags
// are asked of the mission client instead and go through GM_MISSION.
#define GM_MAP(name, member) GM_MEMBER(g_uiMapSeam, UiMapProcs, name, member)
// Covers item data, equipment, bags, moves and gold. Equipping and unequipping are split over two
// tables: the tests and slot lookups, such as ItemCliCanEquip, are here, while CharCliEquipItem
// and CharCliUnequipItem are rows of GM_CHAR.
#define GM_ITEM(name, member) GM_MEMBER(g_uiItemCliSeam, UiItemCliProcs, name, member)
// Serves the tabard and help guide rows as well as the guild window's. Several request names end
// in a number and a kind, such as GuildCliRequestGuild179Kind0 to Kind2; each has its own slot, so
// they must be kept as separate rows.
#define GM_GUILD(name, member) GM_MEMBER(g_uiGuildCliSeam, UiGuildCliProcs, name, member)
// Used by a single row, AgentGetPosition. The gadget and party seams have no shorthand: their rows
// spell out GM_MEMBER with the seam and the table type, so there the pair has to be kept right in
// each row by hand.
#define GM_AGENT(name, member) GM_MEMBER(g_gameAgentSeam, GameAgentProcs, name, member)

// Every call of the chat window, the chat log, skill use and the skill bar into a module (the skill texts
// they use make their own calls).
const GmClientMember s_members[] = {
    GM_CHAR("CharCliAgentGetControlled", charCliAgentGetControlled),
    GM_CHAR("CharCliHeroGetByAgent", charCliHeroGetByAgent),
    GM_CHAR("CharCliPlayerGetName", charCliPlayerGetName),
    GM_CHAR("CharCliPlayerFindByName", charCliPlayerFindByName),
    GM_CHAR("CharCliPlayerGetAgent", charCliPlayerGetAgent),
    GM_CHAR("CharCliTargetTypeTest", charCliTargetTypeTest),
    GM_CHAR("CharCliSkillHotkeyGet", charCliSkillHotkeyGet),
    GM_CHAR("CharCliSkillGetAdrenaline", charCliSkillGetAdrenaline),
    GM_CHAR("CharCliSkillIsDisabled", charCliSkillIsDisabled),
    GM_CHAR("CharCliSkillIsPending", charCliSkillIsPending),
    GM_CHAR("CharCliSkillIsActive", charCliSkillIsActive),
    GM_CHAR("CharCliSkillGetRechargeRemaining", charCliSkillGetRechargeRemaining),
    GM_CHAR("CharCliSkillUseHotkey", charCliSkillUseHotkey),
    GM_CHAR("CharCliSkillStopActive", charCliSkillStopActive),
    GM_CHAR("CharCliSkillSetHotkey", charCliSkillSetHotkey),
    GM_CHAR("CharCliSkillSwapHotkeys", charCliSkillSwapHotkeys),
    GM_CHAR("CharCliSkillInventoryGetCopies", charCliSkillInventoryGetCopies),
    GM_CHAR("CharCliUseSkill", charCliUseSkill),
    GM_CHAR("CharCliSendCommanderSkill", charCliSendCommanderSkill),
    GM_CHAR("CharCliSendTargetCall", charCliSendTargetCall),
    GM_ACCOUNT("AccountCliGetUnlockedSkills", accountCliGetUnlockedSkills),
    GM_ACCOUNT("AccountCliTemplateClassifyCode", accountCliTemplateClassifyCode),
    GM_MISSION("MissionCliGetMap", missionCliGetMap),
    GM_MISSION("MissionCliGetMapId", missionCliGetMapId),
    GM_MISSION("MissionCliIsObserver", missionCliIsObserver),
    GM_MISSION("MissionCliIsGameMaster", missionCliIsGameMaster),
    GM_MISSION("MissionCliChatTextUnrestricted", missionCliChatTextUnrestricted),
    GM_CHAT("ChatLogEnumLines", chatLogEnumLines),
    GM_CHAT("ChatLogDump", chatLogDump),
    GM_CHAT("ChatChannelGetPref", chatChannelGetPref),
    GM_CHAT("ChatChannelIsHidden", chatChannelIsHidden),
    GM_CHAT("ChatCopyCharacterName", chatCopyCharacterName),
    GM_CHAT("ChatEditAddHistory", chatEditAddHistory),
    GM_CHAT("ChatEditHistoryPrev", chatEditHistoryPrev),
    GM_CHAT("ChatEditHistoryNext", chatEditHistoryNext),
    GM_CHAT("ChatEditHistoryReset", chatEditHistoryReset),
    GM_CHAT("ChatEditGetMessageFragment", chatEditGetMessageFragment),
    GM_CHAT("ChatEditSetMessageFragment", chatEditSetMessageFragment),
    GM_CHAT("ChatEditGetWhisperFragment", chatEditGetWhisperFragment),
    GM_CHAT("ChatEditSetWhisperFragment", chatEditSetWhisperFragment),
    GM_CHAT("ChatEditGetNameSet", chatEditGetNameSet),
    GM_CHAT("ChatEditGetLastWhisperName", chatEditGetLastWhisperName),
    GM_CHAT("ChatFilterApply", chatFilterApply),
    GM_COMM("CommCliSendChat", commCliSendChat),
    GM_COMM("CommCliWriteChannel", commCliWriteChannel),
    GM_AV("AvGetManualTarget", avGetManualTarget),
    GM_AV("AvGetAutoTarget", avGetAutoTarget),
    GM_AV("AvGetTarget", avGetTarget),
    GM_AV("AvValidate", avValidate),
    GM_AV("AvSelectAgent", avSelectAgent),
    // Walking, world actions, the item helpers, gold, the doll, the caption and the status dots.
    GM_CHAR("CharCliControlledGetDirection", charCliControlledGetDirection),
    GM_CHAR("CharCliControlledSetDirection", charCliControlledSetDirection),
    GM_CHAR("CharCliControlledWalkDirection", charCliControlledWalkDirection),
    GM_CHAR("CharCliControlledWalkTo", charCliControlledWalkTo),
    GM_CHAR("CharCliControlledTurn", charCliControlledTurn),
    GM_CHAR("CharCliControlledStop", charCliControlledStop),
    GM_CHAR("CharCliControlledIsMoving", charCliControlledIsMoving),
    GM_CHAR("CharCliSendWalkToPoint", charCliSendWalkToPoint),
    GM_CHAR("CharCliSendCoreAction36", charCliSendCoreAction36),
    GM_CHAR("CharCliSendCoreAction49", charCliSendCoreAction49),
    GM_CHAR("CharCliSendCoreAction55", charCliSendCoreAction55),
    GM_CHAR("CharCliSendCoreAction61", charCliSendCoreAction61),
    GM_CHAR("CharCliSendCoreAction79", charCliSendCoreAction79),
    GM_CHAR("CharCliAgentGetBundle", charCliAgentGetBundle),
    GM_CHAR("CharCliEquipItem", charCliEquipItem),
    GM_CHAR("CharCliHeroEquipItem", charCliHeroEquipItem),
    GM_CHAR("CharCliUnequipItem", charCliUnequipItem),
    GM_CHAR("CharCliHeroUnequipItem", charCliHeroUnequipItem),
    GM_CHAR("CharCliHeroGetInventoryId", charCliHeroGetInventoryId),
    GM_CHAR("CharCliHeroEnum", charCliHeroEnum),
    GM_CHAR("CharCliAgentGetName", charCliAgentGetName),
    GM_CHAR("CharCliAgentGetTabard", charCliAgentGetTabard),
    GM_CHAR("CharCliAgentGetCostumePart", charCliAgentGetCostumePart),
    GM_CHAR("CharCliGetStatsVis", charCliGetStatsVis),
    GM_AV("AvGetAgentKind", avGetAgentKind),
    GM_AV("AvGetAgentVelocity", avGetAgentVelocity),
    GM_AV("AvGetPlayerNumber", avGetPlayerNumber),
    GM_AV("AvIsCharHenchman", avIsCharHenchman),
    GM_AV("AvHasCharData", avHasCharData),
    GM_AV("AvGetCharLevel", avGetCharLevel),
    GM_AV("AvShowTargetCursor", avShowTargetCursor),
    GM_AV("AvMakeCharDoll", avMakeCharDoll),
    GM_AV("AvGetAllegiance", avGetAllegiance),
    GM_AV("AvGetCharFlags", avGetCharFlags),
    GM_AV("AvGetCharComboState", avGetComboState),
    GM_AV("AvGetProfessions", avGetProfessions),
    GM_VIEW("GmCamGetViewDirection", gmCamGetViewDirection),
    GM_VIEW("GmCamGetKeyFlag", gmCamGetKeyFlag),
    GM_VIEW("GmCamClearMove", gmCamClearMove),
    GM_VIEW("GmCamSetMode", gmCamSetMode),
    GM_MAP("MapIntersectRay", mapIntersectRay),
    GM_MAP("MapGetStartPoint", mapGetStartPoint),
    GM_AGENT("AgentGetPosition", agentGetPosition),
    GM_GUILD("GuildCliGetTabard", guildCliGetTabard),
    GM_MEMBER(g_uiGadgetCliSeam, UiGadgetCliProcs, "GadgetCliGetName", gadgetCliGetName),
    GM_ITEM("ItemCliGetAgentItem", itemCliGetAgentItem),
    GM_ITEM("ItemCliGetName", itemCliGetName),
    GM_ITEM("ItemCliGetData", itemCliGetData),
    GM_ITEM("ItemCliValidate", itemCliValidate),
    GM_ITEM("ItemCliGetQuantity", itemCliGetQuantity),
    GM_ITEM("ItemCliGetPlayerInventoryId", itemCliGetPlayerInventoryId),
    GM_ITEM("ItemCliInventoryGetEquipped", itemCliInventoryGetEquipped),
    GM_ITEM("ItemCliGetEquipSlot", itemCliGetEquipSlot),
    GM_ITEM("ItemCliGetEquipSlotMask", itemCliGetEquipSlotMask),
    GM_ITEM("ItemCliCanEquip", itemCliCanEquip),
    GM_ITEM("ItemCliGetInventoryId", itemCliGetInventoryId),
    GM_ITEM("ItemCliGetBagItemSlot", itemCliGetBagItemSlot),
    GM_ITEM("ItemCliGetBagIdBySlot", itemCliGetBagIdBySlot),
    GM_ITEM("ItemCliMove", itemCliMove),
    GM_ITEM("ItemCliMoveQuantity", itemCliMoveQuantity),
    GM_ITEM("ItemCliMoveBag", itemCliMoveBag),
    GM_ITEM("ItemCliGetGold", itemCliGetGold),
    GM_ITEM("ItemCliGetGoldStorage", itemCliGetGoldStorage),
    // The damage monitor, the level bar, the mission's progress bars, the upkeep tip and the weapon bar.
    GM_AV("AvGetCharStatus", avGetCharStatus),
    GM_CHAR("CharCliStatGet", charCliStatGet),
    GM_CHAR("CharCliExperienceGetSkillRange", charCliExperienceGetSkillRange),
    GM_MISSION("MissionCliProgressGet", missionCliProgressGet),
    GM_ITEM("ItemCliGetEquipSet", itemCliGetEquipSet),
    GM_ITEM("ItemCliGetEquipSetItems", itemCliGetEquipSetItems),
    GM_ITEM("ItemCliGetPvpItemIndex", itemCliGetPvpItemIndex),
    GM_ITEM("ItemCliInventoryGetPvpEquip", itemCliInventoryGetPvpEquip),
    GM_ITEM("ItemCliInventoryRequestPvpEquip", itemCliInventoryRequestPvpEquip),
    GM_ITEM("ItemCliCreatePvpItem", itemCliCreatePvpItem),
    GM_CHAR("CharCliSendEquipSetSelect", charCliSendEquipSetSelect),
    GM_CHAR("CharCliDropBundle", charCliDropBundle),
    GM_CHAR("CharCliSendWeaponSetCall", charCliSendWeaponSetCall),
    // The skill monitor.
    GM_CHAR("CharCliSendSkillMonitor", charCliSendSkillMonitor),
    // The effect icons.
    GM_CHAR("BuffTargetEnum", buffTargetEnum),
    GM_CHAR("BuffSourceEnum", buffSourceEnum),
    GM_CHAR("MoraleGet", moraleGet),
    GM_CHAR("CharCliEffectGetValue", charCliEffectGetValue),
    GM_CHAR("CharCliMissionCountA", charCliMissionCountA),
    GM_CHAR("CharCliMissionCountB", charCliMissionCountB),
    GM_CHAR("CharCliSendEffectCall", charCliSendEffectCall),
    GM_CHAR("CharCliSendBuffCall", charCliSendBuffCall),
    GM_CHAR("CharCliDropBuff", charCliDropBuff),
    // The start menu.
    GM_CHAR("CharCliScoreGetHistory", charCliScoreGetHistory),
    GM_MISSION("MissionCliIsDeveloper", missionCliIsDeveloper),
    // The help guide.
    GM_CHAR("CharCliQuestEnum", charCliQuestEnum),
    GM_CHAR("CharCliQuestGetName", charCliQuestGetName),
    GM_CHAR("CharCliQuestMissionCount", charCliQuestMissionCount),
    GM_GUILD("GuildCliEnum", guildCliEnum),
    GM_GUILD("GuildCliGetName", guildCliGetName),
    GM_GUILD("GuildCliEnumAllianceNames", guildCliEnumAllianceNames),
    // The guild window (game/ui/game/panels).
    GM_GUILD("GuildCliIsInfoReceived", guildCliIsInfoReceived),
    GM_GUILD("GuildCliGetMyGuildId", guildCliGetMyGuildId),
    GM_GUILD("GuildCliGetMyRank", guildCliGetMyRank),
    GM_GUILD("GuildCliGetMyName", guildCliGetMyName),
    GM_GUILD("GuildCliGetTag", guildCliGetTag),
    GM_GUILD("GuildCliGetStatus", guildCliGetStatus),
    GM_GUILD("GuildCliGetFaction", guildCliGetFaction),
    GM_GUILD("GuildCliGetStanding", guildCliGetStanding),
    GM_GUILD("GuildCliGetStatistic1", guildCliGetStatistic1),
    GM_GUILD("GuildCliGetStatistic3", guildCliGetStatistic3),
    GM_GUILD("GuildCliGetTerritory", guildCliGetTerritory),
    GM_GUILD("GuildCliHasServerFlagA", guildCliHasServerFlagA),
    GM_GUILD("GuildCliGetMember", guildCliGetMember),
    GM_GUILD("GuildCliGetMemberNext", guildCliGetMemberNext),
    GM_GUILD("GuildCliGetOfficerCount", guildCliGetOfficerCount),
    GM_GUILD("GuildCliInviteGet", guildCliInviteGet),
    GM_GUILD("GuildCliInviteGetGuid", guildCliInviteGetGuid),
    GM_GUILD("GuildCliInviteGetCount", guildCliInviteGetCount),
    GM_GUILD("GuildCliInviteGetNext", guildCliInviteGetNext),
    GM_GUILD("GuildCliHistoryGet", guildCliHistoryGet),
    GM_GUILD("GuildCliGetMotd", guildCliGetMotd),
    GM_GUILD("GuildCliGetMotdAuthor", guildCliGetMotdAuthor),
    GM_GUILD("GuildCliGetAllianceLeaderId", guildCliGetAllianceLeaderId),
    GM_GUILD("GuildCliIsAllianceLeader", guildCliIsAllianceLeader),
    GM_GUILD("GuildCliAllianceGetGuid", guildCliAllianceGetGuid),
    GM_GUILD("GuildCliAllianceGetRank", guildCliAllianceGetRank),
    GM_GUILD("GuildCliAllianceGetNext", guildCliAllianceGetNext),
    GM_GUILD("GuildCliRequestPlayer177", guildCliRequestPlayer177),
    GM_GUILD("GuildCliRequestPlayer178", guildCliRequestPlayer178),
    GM_GUILD("GuildCliRequestGuild179Kind0", guildCliRequestGuild179Kind0),
    GM_GUILD("GuildCliRequestGuild179Kind1", guildCliRequestGuild179Kind1),
    GM_GUILD("GuildCliRequestGuild179Kind2", guildCliRequestGuild179Kind2),
    GM_GUILD("GuildCliAcceptInvite", guildCliAcceptInvite),
    GM_GUILD("GuildCliDeclineInvite", guildCliDeclineInvite),
    GM_GUILD("GuildCliRequestPlayer182", guildCliRequestPlayer182),
    GM_GUILD("GuildCliRequestValue183", guildCliRequestValue183),
    GM_GUILD("GuildCliRequestPlayer184", guildCliRequestPlayer184),
    GM_GUILD("GuildCliRequestPlain185", guildCliRequestPlain185),
    GM_GUILD("GuildCliLeaveAlliance", guildCliLeaveAlliance),
    GM_GUILD("GuildCliRequestPlayer187", guildCliRequestPlayer187),
    GM_GUILD("GuildCliSetMotd", guildCliSetMotd),
    GM_GUILD("GuildCliRequestGuild189Kind0", guildCliRequestGuild189Kind0),
    GM_GUILD("GuildCliRequestGuild189Kind2", guildCliRequestGuild189Kind2),
    GM_VIEW("GmTipItemProc", gmTipItemProc),
    GM_VIEW("GmTipItemPlainProc", gmTipItemPlainProc),
    // The mission status panel.
    GM_MISSION("MissionCliClockGetTime", missionCliClockGetTime),
    GM_MISSION("MissionCliGetMapType", missionCliGetMapType),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliGetMyPartyId", partyCliGetMyPartyId),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliIsLeader", partyCliIsLeader),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliIsReady", partyCliIsReady),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliGetPlayer", partyCliGetPlayer),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliRequestEnterMission", partyCliRequestEnterMission),
    // The party panels.
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliGetPlayerCount", partyCliGetPlayerCount),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliGetHeroCount", partyCliGetHeroCount),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliGetHenchmanCount", partyCliGetHenchmanCount),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliGetMinionCount", partyCliGetMinionCount),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliGetHero", partyCliGetHero),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliGetHenchman", partyCliGetHenchman),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliGetMinion", partyCliGetMinion),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliGetPartyValue", partyCliGetPartyValue),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliFindPlayer", partyCliFindPlayer),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliFindHenchman", partyCliFindHenchman),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliIsMembershipLocked", partyCliIsMembershipLocked),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliIsInMissionState", partyCliIsInMissionState),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliIsPlayerReady", partyCliIsPlayerReady),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliIsPlayerInvited", partyCliIsPlayerInvited),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliGetInvitesReceived", partyCliGetInvitesReceived),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliGetInvitesSent", partyCliGetInvitesSent),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliGetTargetCaller", partyCliGetTargetCaller),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliBattleGet", partyCliBattleGet),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliBattleGetNext", partyCliBattleGetNext),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliInviteName", partyCliInviteName),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliInvitePlayer", partyCliInvitePlayer),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliInviteAgent", partyCliInviteAgent),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliAcceptInvite", partyCliAcceptInvite),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliDeclineInvite", partyCliDeclineInvite),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliCancelInvite", partyCliCancelInvite),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSendLeaderValue1", partyCliSendLeaderValue1),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSendLeaderValue2", partyCliSendLeaderValue2),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliLeave", partyCliLeave),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSetHardMode", partyCliSetHardMode),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSendOption", partyCliSendOption),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSetReady", partyCliSetReady),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliClearReady", partyCliClearReady),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliRequestMission", partyCliRequestMission),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliRequestMissionDefault", partyCliRequestMissionDefault),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliJoinBattle", partyCliJoinBattle),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliJoinBattleByTournament", partyCliJoinBattleByTournament),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliRequestFormation", partyCliRequestFormation),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliAcceptRedirect", partyCliAcceptRedirect),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliIsHardMode", partyCliIsHardMode),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSearchGetOwnId", partyCliSearchGetOwnId),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSearchGetParty", partyCliSearchGetParty),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSearchGetNext", partyCliSearchGetNext),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSearchHasIncoming", partyCliSearchHasIncoming),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSearchHasOutgoing", partyCliSearchHasOutgoing),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSearchRequest", partyCliSearchRequest),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSearchCancelRequest", partyCliSearchCancelRequest),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSearchSendOwnValue", partyCliSearchSendOwnValue),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSearchSendText", partyCliSearchSendText),
    GM_MEMBER(g_uiPartyCliSeam, UiPartyCliProcs, "PartyCliSearchSendLeaderRequest", partyCliSearchSendLeaderRequest),
    GM_CHAR("CharCliHeroDataEnum", charCliHeroDataEnum),
    GM_CHAR("CharCliHeroIsDisabled", charCliHeroIsDisabled),
    GM_CHAR("CharCliHeroGetActiveCount", charCliHeroGetActiveCount),
    GM_CHAR("CharCliHeroGetMaxActive", charCliHeroGetMaxActive),
    GM_CHAR("CharCliPetGet", charCliPetGet),
    GM_CHAR("CharCliPetEnum", charCliPetEnum),
    GM_CHAR("CharCliKnownIdEnum", charCliKnownIdEnum),
    GM_CHAR("CharCliGetPartyReadyValue", charCliGetPartyReadyValue),
    GM_CHAR("CharCliAgentGetMonsterFlags", charCliAgentGetMonsterFlags),
    GM_CHAR("CharCliSendHeroAdd", charCliSendHeroAdd),
    GM_CHAR("CharCliSendHeroKick", charCliSendHeroKick),
    GM_CHAR("CharCliAgentGetSecondaryProfessionBits", charCliAgentGetSecondaryProfessionBits),
    GM_CHAR("CharCliAgentEnumAttributes", charCliAgentEnumAttributes),
    GM_CHAR("CharCliSendSecondProfession", charCliSendSecondProfession),
    GM_CHAR("CharCliAttribSendTemplate", charCliAttribSendTemplate),
    GM_CHAR("CharCliSkillSetBar", charCliSkillSetBar),
    GM_MISSION("MissionCliGetMapFlags", missionCliGetMapFlags),
    GM_MISSION("MissionCliPartyGetName", missionCliPartyGetName),
    GM_MISSION("MissionCliPartyGetColor", missionCliPartyGetColor),
    GM_MISSION("MissionCliGetPartyTag", missionCliGetPartyTag),
    GM_MISSION("MissionCliGetPlayerId", missionCliGetPlayerId),
};

} // namespace

// Gives the upper bound for a loop over GmClientSeamGet: valid indices run from 0 to the count
// less one, which is 0 to 12 for the 13 rows. The value is fixed when the program is built and
// does not depend on which modules have registered a table.
u32 GmClientSeamCount() {
    // The array's length comes from its initialiser, so a row added to or taken from s_seams
    // changes the count with no constant to keep in step.
    return arrsize(s_seams);
}

// Returns the row itself, not a copy. It lies in static storage, so the reference and the pointers
// in it stay usable for the rest of the run. What may change between two calls is the result of
// the row's current(), so a tool should call that again after a table is registered or reset
// rather than keep the old pointer.
const GmClientSeam &GmClientSeamGet(u32 index) {
    // The check has to come before the access, since reading past the array is undefined. One
    // comparison is enough because the index is unsigned: 13 fails it, and a -1 passed by mistake
    // arrives as 4294967295 and fails too.
    ASSERTMSG(index < arrsize(s_seams), "index < arrsize(s_seams)");
    // If current() of this row returns the same address as defaults, the seam as a whole runs on
    // its defaults, and no member of it needs to be compared slot by slot.
    return s_seams[index];
}

// Counts the listed members of all seams together. The rows are grouped by the part of the HUD
// that uses them, not by seam, so to gather one seam's members a caller must go through the whole
// range and compare the seam names; stopping at the first row of another seam would miss later
// ones.
u32 GmClientMemberCount() {
    // Taken from the array as well, so a new GM_ row is counted without a further edit. Only
    // listed members are counted: a pointer added to a seam's table stays unknown to tools until
    // it gets its own row.
    return arrsize(s_members);
}

// Returns a description of a slot, not the function in it. To reach the pointer, a caller finds
// the seam row with the same name, treats the table from current() as bytes and adds the offset;
// doing the same with defaults gives the pointer to compare it with. Using the offset with another
// seam's table would read an unrelated slot or run past its end.
const GmClientMember &GmClientMemberGet(u32 index) {
    // The bound is this table's own length, not the seam count: the two getters take unrelated
    // indices, and the member at index 3 has nothing to do with the seam at index 3. An index
    // equal to the count is already out of range.
    ASSERTMSG(index < arrsize(s_members), "index < arrsize(s_members)");
    // The seam and name fields point at string literals, so a caller may keep them and must not
    // free them. The seam name should be compared by its text: equal literals from the two macros
    // are not certain to share one address.
    return s_members[index];
}
