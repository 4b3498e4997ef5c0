#include "game/ui/game/hud/hudregister.h"

#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/atbase.h"
#include "game/ui/game/hud/gmagentstatus.h"
#include "game/ui/game/hud/gmbundle.h"
#include "game/ui/game/hud/gmnpcbubble.h"
#include "game/ui/game/hud/gmtarget.h"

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
}
