// placeholder until the page lands; removed at merge
#include "game/ui/options/dlgoptpages.h"

i32 DlgOptGrProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameCallBaseProc(hdr, data, out);
}
