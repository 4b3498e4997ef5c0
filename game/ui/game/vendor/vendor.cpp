#include "game/ui/game/vendor/vendor.h"

#include "game/ui/game/gmfloat.h"
#include "game/ui/game/gmviewseam.h"

void VendorRegister() {
    GmViewPanelAdd([](GmViewPanelProcs *procs) { procs->vnBagGetPrefFlag = VnBagGetPrefFlag; });
    // The merchant window of dialogs 54 ("Vendor") and 55 ("NPCInteract").
    GmViewDialogAdd([](GmViewDialogProcs *procs) { procs->vendorProc = VnFrameProc; });
}
