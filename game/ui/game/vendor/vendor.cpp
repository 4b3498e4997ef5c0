#include "game/ui/game/vendor/vendor.h"

#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmviewseam.h"

void VendorRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) {
        // Each window sets its own members below.
        (void)procs;
    });
    // The merchant window of dialogs 54 ("Vendor") and 55 ("NPCInteract").
    GmViewDialogAdd([](GmViewDialogProcs *procs) { procs->vendorProc = VnFrameProc; });
}
