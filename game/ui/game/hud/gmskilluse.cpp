/*
 * Reads the skill on a hot key from the character client, picks a target that suits the skill's
 * target kind, and hands both to charCliUseSkill, whose answer goes back to the caller.
 */
#include "game/ui/game/hud/gmskilluse.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "game/const/constdefs.h"
#include "game/const/constskill.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmclient.h"

u32 GmSkillUseHotkey(u32 agentId, u32 hotkeyIndex) {
    ASSERTMSG(agentId, "agentId");
    ASSERTMSG(hotkeyIndex < CHAR_SKILL_HOTKEYS, "hotkeyIndex < CHAR_SKILL_HOTKEYS");
    const GameCharCliProcs *character = g_gameCharCliSeam.Get();
    // The caller must pass the agent controlled at this moment; a hero's bar cannot use its skills
    // through here.
    ASSERTMSG(character->charCliAgentGetControlled() == agentId, "CharCliAgentGetControlled() == agentId");
    u32 skillId = 0, copy = 0;
    character->charCliSkillHotkeyGet(agentId, hotkeyIndex, &skillId, &copy);
    if (!skillId) return 0;
    // The skill id comes from the server: one past the table is not used.
    if (skillId >= SKILLS) {
        LogPrintfA(2, "Hot key %u holds skill %u, which is not in the skill table; it is not used.",
                   hotkeyIndex, skillId);
        return 0;
    }
    const u32 call = GmChatIsCallKeyDown();
    const u32 kind = ConstSkillGet(skillId)->target;
    if (!kind) return character->charCliUseSkill(agentId, hotkeyIndex, 0, call);

    const UiAvProcs *views = g_uiAvSeam.Get();
    const u32 manual = views->avGetManualTarget();
    const bool manualValid = manual && views->avValidate(manual);
    u32 target = 0;
    if (manualValid && character->charCliTargetTypeTest(kind, manual)) {
        target = manual;
    } else if (character->charCliTargetTypeTest(kind, agentId)) {
        target = agentId;
    } else {
        const u32 automatic = views->avGetAutoTarget();
        if (automatic && views->avValidate(automatic) && character->charCliTargetTypeTest(kind, automatic)) {
            // The skill is sent before the selection changes, and its result is kept across that
            // call.
            const u32 result = character->charCliUseSkill(agentId, hotkeyIndex, automatic, call);
            views->avSelectAgent(automatic);
            return result;
        }
        // Nothing fits: a valid manual target is still sent, otherwise 0, and the client decides.
        target = manualValid ? manual : 0;
    }
    return character->charCliUseSkill(agentId, hotkeyIndex, target, call);
}
