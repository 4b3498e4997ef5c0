// What the skill texts and the skill image ask of the character, mission, agent-view and item clients,
// none of which is built yet. Each member says what its default answers while its client is missing.
// Tests register a fake table and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "engine/frame/frame.h"

// A title track of the controlled character: its current tier's rank and flags, and the track's rank
// divisor (the seventh word of the track head the server sends).
struct GmSkillTitleTrack {
    u32 tierRank;
    u32 tierFlags;
    u32 rankDivisor;
};

struct GmSkillClientProcs {
    // Character client. Defaults: no controlled agent (0), no hero, attribute level 0, no track with
    // points, not a PvP character, profession 0.
    u32 (*charCliAgentGetControlled)();
    u32 (*charCliHeroGetByAgent)(u32 agentId); // non-zero when the agent is a hero
    i32 (*charCliAgentGetAttribute)(u32 agentId, u32 attribute);
    // The track of the title among the controlled character's tracks that have points; false when none.
    bool (*charCliTitleFind)(u32 title, GmSkillTitleTrack *track);
    u32 (*charCliIsPvpCharacter)();
    u32 (*charCliAgentGetPrimaryProfession)(u32 agentId);
    // Mission client. Defaults: map 0, map type 0, no deck mode, no chapter open (masks 0), no PvP rules,
    // not observing.
    u32 (*missionCliGetMapId)();
    u32 (*missionCliGetMapType)();
    u32 (*missionCliIsMapDeckMode)();
    u32 (*missionCliGetChapterAccessMask)();
    u32 (*missionCliGetChapterAccessMaskPvp)();
    u32 (*missionCliIsPvpRules)();
    u32 (*missionCliIsObserver)();
    // Agent views. Defaults: no target (0), no agent valid, allegiance 0, combo state 0, flags 0.
    u32 (*avGetTarget)();
    u32 (*avValidate)(u32 agentId);
    u32 (*avGetAllegiance)(u32 agentId);
    u32 (*avGetComboState)(u32 agentId);
    u32 (*avGetCharFlags)(u32 agentId);
    // Items. Defaults: no inventory (0), nothing equipped (item type 0).
    u32 (*gmItemGetAgentInventory)(u32 agentId);
    u32 (*itemCliInventoryGetEquippedType)(u32 inventory, u32 slot); // 0: no item
    // The skill tooltip's frame procedure (create parameter {skill, 0, no-agent flag, agent, 0}). Default:
    // none, so no tooltip is set.
    FrameProc gmTipSkillProc;
    // The game's progress bars (rect bar: 80 highlight, 81 colour; action bar: 80 and 81 flashes, 82 skin).
    // Defaults: none, so the skill image's countdown bar and the skill progress control's bar are not made.
    FrameProc uiCtlProgressRectProc;
    FrameProc uiCtlProgressActionProc;
};
extern TSeam<GmSkillClientProcs> g_gmSkillClientSeam;

inline const GmSkillClientProcs *GmSkillClient() {
    return g_gmSkillClientSeam.Get();
}
