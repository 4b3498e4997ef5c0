// The game view's frame (being built): its state and the functions the panels call.
#include "game/ui/game/gmview.h"

namespace {
GmViewState s_view;
}

GmViewState &GmViewGetState() {
    return s_view;
}
i32 GmViewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameDefProc(hdr, data, out);
}
void GmViewGetSize(f32 size[2]) {
    size[0] = s_view.size[0];
    size[1] = s_view.size[1];
}
void GmViewSetCamera(u32, const MathVec3 &, const MathVec3 &, f32) {}
u32 GmViewAgentCode(u32 rangeBegin, u32 agentId) {
    return rangeBegin + agentId;
}
void GmViewSetControlHidden(u32, u32, bool, u32) {}
void GmViewHideControls(u32, u32, bool) {}
void GmViewGetCustomizeInfo(u32, GmViewCustomizeInfo *) {}
void GmViewRestoreHudElement(u32, u32) {}
u32 GmViewDestroyChild(u32, u32) {
    return 0;
}
void GmViewDestroyChildren(u32, u32) {}
void GmViewShowWorldMap(u32, bool) {}
void GmViewToggleWorldMap(u32) {}
bool GmViewIsWorldMapOpen(u32) {
    return false;
}
void GmViewShowSpeech(u32, const GmViewSpeech &) {}
void GmViewShowPartyTag(u32, u32) {}
void GmViewInteract(u32, u32, u32) {}
void GmViewSelectPlayer(u32, u32) {}
void GmViewActivateStartMenuItem(u32, u32) {}
void GmViewConfirmLeave(u32) {}
void GmViewShowPartyWindow(u32, bool) {}
void GmViewTogglePartyWindow(u32) {}
void GmViewDestroyItemPrompt(u32, u32) {}
void GmViewSplitItemPrompt(u32, u32, u32, u32) {}
void GmViewDropItemOnBag(u32, const GmViewBagDrop &) {}
bool GmViewCanTradeWith(u32) {
    return false;
}
