#include "game/ui/game/hud/hudregister.h"

#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/hud/gmcinematic.h"
#include "game/ui/game/hud/gmhint.h"
#include "game/ui/game/hud/gmlabel.h"
#include "game/ui/game/hud/gmmatch.h"
#include "game/ui/game/hud/gmoverlay.h"
#include "game/ui/game/hud/gmquestcomplete.h"

void HudRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        // Each HUD panel sets its own members below.
        // Labels, the cut scenes' effects, the match introduction and the screen flash.
        procs->hudProcs[GMVIEW_HUD_CINEMATIC_EFFECTS] = GmCinematicEffectsProc;
        procs->hudProcs[GMVIEW_HUD_OVERLAY] = GmOverlayProc;
        procs->labelShowMapName = [](u32 frameId) { GmLabelShowMapName(frameId); };
        procs->labelShow = [](u32 frameId, u32 code, void *data) {
            if (data) GmLabelShow(frameId, code, *(const UiMsgShowLabel *)data);
        };
        procs->labelClearAll = GmLabelClearAll;
        procs->matchShow = GmMatchShow;
    });
    GmViewDialogAdd([](GmViewDialogProcs *procs) {
        // Hints, notices and the completion screen.
        procs->hintProc = GmHintProc;
        procs->notifyTextProc = GmNotifyTextProc;
        procs->questCompleteProc = GmQuestCompleteProc;
    });
}
