#include "game/ui/game/vendor/vendor.h"

#include "game/ui/game/gmviewseam.h"

void VendorRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        // Each window sets its own members below.
        (void)procs;
    });
}
