// The rules every build-template window shares: whether a skill or equipment template can be applied to an
// agent (the controlled character or one of its heroes) with the reasons in error flags and words, applying
// a template by the requests that realise it, capturing an agent's skill build, the skill ids stored and
// shared, the worn PvP pieces a template may hold, and the names of the template types. No state of its
// own: it reads the character, mission and item clients through their seams and the constant tables.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/text/text.h"
#include "game/mission/account/accttemplcode.h"

// Error flags of the checks.
constexpr u32 TEMPLATES_APPLY_ERROR_LOCATION = 0x1;   // observing, or not in an outpost
constexpr u32 TEMPLATES_APPLY_ERROR_SECONDARY = 0x2;  // the secondary profession is not available
constexpr u32 TEMPLATES_APPLY_ERROR_PROFESSION = 0x10; // another primary profession
// The profession that stands for none or any.
constexpr u32 TEMPLATES_PROFESSION_ANY = 11;

// True when the template can be applied to the agent; the flags (may be null) are 0 exactly then. The
// equipment check also gives the profession the template's armour demands (11: none; may be null).
bool TemplatesSkillsCanApply(u32 agentId, const AccountTemplateSkillData &data, u32 *errorFlags);
bool TemplatesEquipmentCanApply(u32 agentId, const AccountTemplateEquipData &data, u32 *errorFlags,
                                u32 *profession);
// Sends the requests that apply a template; the matching check must hold.
void TemplatesSkillsApply(u32 agentId, const AccountTemplateSkillData &data);
void TemplatesEquipmentApply(u32 agentId, const AccountTemplateEquipData &data);
// The words of a refusal with flag 0x10 or 0x2 (professions below 11).
const TextCoded *TemplatesGetApplyErrorText(u32 agentId, u32 errorFlags, u32 primary, u32 secondary);
// The name of a template type of the local store.
const TextCoded *TemplatesGetTypeText(u32 store, u32 type);
// The agent's current professions, attributes and skill bar as a skill template.
void TemplatesSkillsCapture(u32 agentId, AccountTemplateSkillData *data);
// A skill id as templates store and share it: the PvP version of a skill stands for its ordinary skill.
u32 TemplatesSkillNormalize(u32 skillId);
// Keeps only the PvP pieces a template may hold (slot below 9, item index below 340, at most 3 upgrades each
// below 390, a value of at most 13 other than 1, at most 7 pieces); the number of pieces dropped.
u32 TemplatesPvpEquipCheck(AccountTemplateEquipData *data);

// The path a dialog saves or renames to: the list's current folder ("\\" the type's folder, "\\Sub\\" a
// folder in it) followed by the typed name, relative to the type's folder as the store names templates, in a
// buffer of ACCOUNT_TEMPLATE_PATH_CHARS characters with its terminator. False (and an empty path) when the
// two do not fit; the store decides whether the name is one it keeps under the type's folder.
bool TemplatesJoinPath(const wchar *folder, const wchar *name, wchar *path);
// The chat link of a template: "[name;code]". The name loses '[', ']' and ';', which would end the link.
void TemplatesLinkText(const wchar *name, const wchar *code, TArray<wchar> *link);
