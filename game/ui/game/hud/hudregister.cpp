#include "game/ui/game/hud/hudregister.h"

#include "game/ui/game/gmviewseam.h"

void HudRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        // Each HUD panel sets its own members below.
        (void)procs;
    });
}
