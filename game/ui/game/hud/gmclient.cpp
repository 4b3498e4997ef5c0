#include "game/ui/game/hud/gmclient.h"

#include "base/core/assert.h"
#include "game/const/constmissioncli.h"
#include "game/seam/charseam.h"
#include "game/ui/uiseam.h"

#include <cstddef>

namespace {

#define GM_CLIENT_SEAM(seam)                                                                                 \
    {                                                                                                        \
#seam, [] { return (const void *)seam.Get(); }, &seam.Defaults()                                     \
    }

const GmClientSeam s_seams[] = {
    GM_CLIENT_SEAM(g_gameCharCliSeam), GM_CLIENT_SEAM(g_uiAccountCliSeam), GM_CLIENT_SEAM(g_missionCliSeam),
    GM_CLIENT_SEAM(g_uiChatSeam),      GM_CLIENT_SEAM(g_uiCommCliSeam),    GM_CLIENT_SEAM(g_uiAvSeam),
};

#define GM_MEMBER(seam, procs, name, member)                                                                 \
    { #seam, name, (u32)offsetof(procs, member) }
#define GM_CHAR(name, member) GM_MEMBER(g_gameCharCliSeam, GameCharCliProcs, name, member)
#define GM_ACCOUNT(name, member) GM_MEMBER(g_uiAccountCliSeam, UiAccountCliProcs, name, member)
#define GM_MISSION(name, member) GM_MEMBER(g_missionCliSeam, MissionCliProcs, name, member)
#define GM_CHAT(name, member) GM_MEMBER(g_uiChatSeam, UiChatProcs, name, member)
#define GM_COMM(name, member) GM_MEMBER(g_uiCommCliSeam, UiCommCliProcs, name, member)
#define GM_AV(name, member) GM_MEMBER(g_uiAvSeam, UiAvProcs, name, member)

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
};

} // namespace

u32 GmClientSeamCount() {
    return arrsize(s_seams);
}

const GmClientSeam &GmClientSeamGet(u32 index) {
    ASSERTMSG(index < arrsize(s_seams), "index < arrsize(s_seams)");
    return s_seams[index];
}

u32 GmClientMemberCount() {
    return arrsize(s_members);
}

const GmClientMember &GmClientMemberGet(u32 index) {
    ASSERTMSG(index < arrsize(s_members), "index < arrsize(s_members)");
    return s_members[index];
}
