// Stand-in of the panel messages until their module lands (replaced whole by it).
#include "game/ui/game/gmpanelmsg.h"

bool GmViewPanelMsg(const FrameMsgHdr &, void *, void *, i32 *) {
    return false;
}
