/*
 * Hooks the observer panels and their UI context into the game view by adding callbacks that fill
 * in its procedure tables.
 */
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/observe/observe.h"

void ObRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        procs->hudProcs[GMVIEW_HUD_OBSERVE_AUTO] = ObObserveAutoProc;
        GmViewSubContext<ObContextCreate, ObContextReset, ObContextDestroy>::Chain(procs);
    });
    GmViewDialogAdd([](GmViewDialogProcs *procs) { procs->observeSelectProc = ObGameSelectProc; });
}
