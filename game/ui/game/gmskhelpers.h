// Skill texts and numbers that every panel showing skills shares: the caption (type caption, description
// with its numbers scaled by attribute level, attribute or title line), type and attribute names, the
// attribute level an agent's numbers use, whether a skill may be used on the current map, and quarter
// fractions. Stateless; the coded texts are built in the calling thread's text buffer and stay valid until
// that thread builds the next one.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/text/text.h"

constexpr u32 GM_SKILL_PREF_CONCISE = 50;   // flag preference: concise skill descriptions
constexpr u32 GM_SKILL_PREF_DECK_SEED = 34; // value preference: the current sealed deck's seed

const TextCoded *GmSkillGetDescriptionText(u32 skillId, u32 lowestLevel, u32 highestLevel, u32 concise);
// The caption over levels 0..12 (0..15 for a title-linked skill) in the preferred form.
const TextCoded *GmSkillGetDescription(u32 skillId);
const TextCoded *GmSkillGetDescriptionAtLevel(u32 skillId, u32 level);
u32 GmSkillGetTypeTextId(u32 skillId, u32 plain);
u32 GmSkillGetAttackTypeTextId(u32 skillId, u32 flags);
const TextCoded *GmSkillGetTypeName(u32 skillId);
const TextCoded *GmSkillGetAttributeName(u32 skillId);
u32 GmSkillGetAttributeLevel(u32 skillId, u32 agentId);
float GmSkillGetActivationTime(u32 skillId);
bool GmSkillIsUsableHere(u32 skillId);
const TextCoded *GmSkillFormatFraction(float value);
// One scaled quantity (values a at level 0 and b at level 15) over the levels, into the emptied buffer.
void GmSkillFormatScaledValue(TArray<TextCoded> *buffer, u32 lowestLevel, u32 highestLevel, u32 a, u32 b);
