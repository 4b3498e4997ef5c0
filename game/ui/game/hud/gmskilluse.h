// Using a skill on a skill-bar hot key of the controlled character, with the target its skill asks for.
#pragma once

#include "base/core/types.h"

#include "game/char/charmsg.h" // CHAR_SKILL_HOTKEYS

// Uses the hot key's skill: with no target when the skill needs none; else on the manual target, the user's
// own agent or the automatic target (which then becomes the manual one), the first the skill accepts, or on
// the manual target anyway. The result is the character client's: 0 when sent, else a refusal code; 0 for
// an empty hot key. The party-call key travels with the use.
u32 GmSkillUseHotkey(u32 agentId, u32 hotkeyIndex);
