// The map's frames in the game view's panel table.
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/map/gmmapwindow.h"
#include "game/ui/game/map/gmmapworld.h"

void GmMapRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        procs->mapWindowProc = GmMapWindowProc;
        procs->mapWorldProc = GmMapWorldProc;
    });
}
