#include "game/ui/game/hud/hudregister.h"

#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/atbase.h"
#include "game/ui/game/hud/gmagentcmd.h"
#include "game/ui/game/hud/gmagentstatus.h"
#include "game/ui/game/hud/gmannouncement.h"
#include "game/ui/game/hud/gmbundle.h"
#include "game/ui/game/hud/gmfriends.h"
#include "game/ui/game/hud/gmherocmd.h"
#include "game/ui/game/hud/gmnpcbubble.h"
#include "game/ui/game/hud/gmperson.h"
#include "game/ui/game/hud/gmpetcmd.h"
#include "game/ui/game/hud/gmtarget.h"
#include "game/ui/game/hud/gmvote.h"

namespace {

// The hero of a commander slot (0: free), and the hero of the commander with a roster index (38: none).
u32 HeroOfSlot(u32 slot) {
    const GmHeroCommanderRecord *record = GmHeroCommanderGetSlot(slot);
    return record ? record->heroId : 0;
}
u32 HeroOfRosterIndex(u32 heroIndex) {
    u32 index = 0;
    while (const GmHeroCommanderRecord *record = GmHeroCommanderEnum(&index))
        if (record->heroIndex == heroIndex) return record->heroId;
    return 38;
}

} // namespace

void HudRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        // Each HUD panel sets its own members below.
        // The texts over agents, the agent status bars, the target display, the bundle button and the NPC
        // dialogue bubbles.
        procs->atInitialize = AtInitialize;
        procs->atShutdown = AtShutdown;
        procs->atAvoidUpdate = AtAvoidUpdate;
        procs->hudProcs[GMVIEW_HUD_AGENT_FLOAT] = AtFloatProc;
        procs->hudProcs[GMVIEW_HUD_AGENT_FLOAT_TEXT] = AtModelNumberProc;
        procs->hudProcs[GMVIEW_HUD_AGENT_FLOAT_IMAGE] = AtModelTextProc;
        procs->hudProcs[GMVIEW_HUD_SPEECH] = AtMonologProc;
        procs->hudProcs[GMVIEW_HUD_NAME_TAG] = AtNameProc;
        procs->hudProcs[GMVIEW_HUD_PARTY_TAG] = AtPartyProc;
        procs->hudProcs[GMVIEW_HUD_AGENT_STATUS] = GmAgentStatusProc;
        procs->agentStatusProc = GmAgentStatusProc;
        procs->hudProcs[GMVIEW_HUD_TARGET] = GmTargetProc;
        procs->hudProcs[GMVIEW_HUD_BUNDLE] = GmBundleProc;
        procs->hudProcs[GMVIEW_HUD_AGENT_DIALOGUE] = GmAgentDialogueProc;
    });
    // The friends window, the presence notices, the hero commander slots, the vote and the announcement.
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        procs->heroCommanderGetSlot = HeroOfSlot;
        procs->heroCommanderFindHero = HeroOfRosterIndex;
        procs->heroCommanderAdd = [](u32 heroId) { GmHeroCommanderAdd(heroId); };
        procs->heroCommanderRemove = GmHeroCommanderRemove;
        procs->heroCommanderRefresh = GmHeroCommanderRefresh;
        procs->personContextUpdate = PersonContextUpdate;
        procs->personSetFriendName = PersonSetFriendName;
        procs->personSetFriendNameAlt = PersonSetFriendNameAlt;
        // The sub-contexts of the game UI context are shared: the person notices join those set before.
        static void (*s_create)() = procs->subContextsCreate;
        static void (*s_reset)() = procs->subContextsReset;
        static void (*s_destroy)() = procs->subContextsDestroy;
        procs->subContextsCreate = [] { s_create(), PersonContextCreate(); };
        procs->subContextsReset = [] { s_reset(), PersonContextReset(); };
        procs->subContextsDestroy = [] { PersonContextDestroy(), s_destroy(); };
    });
    GmViewDialogAdd([](GmViewDialogProcs *procs) {
        procs->friendsListProc = GmFriendsProc;
        procs->announcementProc = GmAnnouncementProc;
        procs->voteProc = VoteProc;
        procs->agentCommanderProc = GmAgentCommanderProc;
        procs->petCommanderProc = PetCommanderProc;
    });
}
