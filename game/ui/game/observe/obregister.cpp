#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/observe/observe.h"

namespace {

// The sub-contexts registered before this module's, which the observer context follows.
void (*s_nextCreate)() = nullptr;
void (*s_nextReset)() = nullptr;
void (*s_nextDestroy)() = nullptr;

} // namespace

void ObRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        procs->hudProcs[GMVIEW_HUD_OBSERVE_AUTO] = ObObserveAutoProc;
        s_nextCreate = procs->subContextsCreate;
        s_nextReset = procs->subContextsReset;
        s_nextDestroy = procs->subContextsDestroy;
        procs->subContextsCreate = [] {
            if (s_nextCreate) s_nextCreate();
            ObContextCreate();
        };
        procs->subContextsReset = [] {
            if (s_nextReset) s_nextReset();
            ObContextReset();
        };
        procs->subContextsDestroy = [] {
            if (s_nextDestroy) s_nextDestroy();
            ObContextDestroy();
        };
    });
    GmViewDialogAdd([](GmViewDialogProcs *procs) { procs->observeSelectProc = ObGameSelectProc; });
}
