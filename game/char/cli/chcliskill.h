// Skill bars, recharge, adrenaline, pending skill uses and the skill inventory of the character client.
// Every character agent the server sends a bar for has eight hot keys, each holding a skill copy (skill id,
// copy index). Hot keys and skill ids the server names are checked: a hot key of 8 or more or a skill id of
// SKILLS or more is refused and logged. The user's requests take hot keys below 8 (asserted).
#pragma once

#include "base/core/types.h"

// SkillBarGetRechargeRemaining for a hot key disabled until further notice.
constexpr u32 SKILL_RECHARGE_REMAINING_UNTIL_NOTICE = 0x7FFFFFFF;
// The stored recharge end of a hot key disabled until further notice.
constexpr u32 SKILL_RECHARGE_UNTIL_NOTICE = 0xFFFFFFFF;
// Adrenaline units of one strike.
constexpr u32 SKILL_ADRENALINE_STRIKE = 25;

// Queries (an agent without a bar answers 0 or false).
void SkillBarGetSkill(u32 agent, u32 hotKey, u32 *skill, u32 *copy);
u32 SkillBarGetAdrenaline(u32 agent, u32 hotKey);
u32 SkillBarGetRechargeRemaining(u32 agent, u32 hotKey);
bool SkillBarIsDisabled(u32 agent, u32 hotKey);
bool SkillBarIsActive(u32 agent, u32 hotKey);
bool SkillBarIsPending(u32 agent, u32 hotKey);
bool SkillInventoryEnum(u32 *position, u32 *skill, u32 *copies);
u32 SkillInventoryGetCopies(u32 skill);

// The user's requests.
void SkillBarUse(u32 agent, u32 hotKey, u32 target);
void SkillBarStopActive(u32 agent, u32 hotKey);
void SkillBarSetHotKey(u32 agent, u32 hotKey, u32 skill, u32 copy);
void SkillBarSetAll(u32 agent, u32 count, const u32 *skills);
void SkillBarSwap(u32 agent, u32 hotKey1, u32 hotKey2);

// What the server drives.
void SkillBarLoad(u32 agent, u32 count, const u32 *skills, const u32 *copies, bool create);
void SkillBarSetHotKeyFromServer(u32 agent, u32 hotKey, u32 skill, u32 copy);
void SkillBarRemove(u32 agent);
void SkillBarSetDisabled(u32 agent, u32 hotKey, bool on);
void SkillBarSetDisabledMask(u32 agent, u32 mask);
void SkillBarSetActive(u32 agent, u32 skill, u32 copy);
void SkillBarClearActive(u32 agent);
void SkillBarPendingAdd(u32 agent, u32 skill, u32 copy);
void SkillBarPendingRemove(u32 agent, u32 skill, u32 copy);
void SkillBarRechargeStart(u32 agent, u32 skill, u32 copy, u32 seconds);
void SkillBarRechargeStartExact(u32 agent, u32 skill, u32 copy, float total, float seconds);
void SkillBarRechargeDone(u32 agent, u32 skill, u32 copy);
void SkillBarDisableUntilNotice(u32 agent, u32 skill, u32 copy);
void SkillBarAdrenalineGain(u32 agent, u32 units);
void SkillBarAdrenalineClear(u32 agent);
void SkillBarAdrenalineSet(u32 agent, u32 skill, u32 copy, u32 units);
void SkillBarAdrenalineSpend(u32 agent, u32 skill, u32 copy);
void SkillInventorySetAll(u32 wordCount, const u32 *words);
void SkillInventorySetCopies(u32 skill, u32 copies);
void SkillInventorySet(u32 skill, u32 copies);
void SkillInventoryRemove(u32 skill);
void SkillInventoryReplace(u32 target, u32 source, u32 copy);
