// The network-wait dialog.
#include "game/ui/dialog/dlgnetcancel.h"

#include "base/core/assert.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"

namespace {

constexpr u32 STYLES = 0x101001; // hidden, button 2, kept open after a press
constexpr u32 TEXT_BUTTON = 24, TEXT_BODY = 342;

} // namespace

i32 DlgNetCancelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        // The styles are or-ed in, which keeps bits already set, while the base proc is replaced.
        // This message returns here and never reaches FrameCallBaseProc.
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.styles |= STYLES;
        *base.baseProc = UiCtlDlgMsgProc;
        return 0;
    }
    case FRAME_MSG_CREATE:
        DlgMsgSetButtonText(hdr.frameId, DLG_MSG_CHILD_BTN_2, TextEncodeId(TEXT_BUTTON));
        DlgMsgSetText(hdr.frameId, TextEncodeId(TEXT_BODY));
        // Timer code 0 is the one the timer case asserts, so another timer on this frame would
        // need that assert changed. The create message still goes on to the base proc, after the
        // texts are set.
        FrameTimerSet(hdr.frameId, 0, DLG_NET_CANCEL_DELAY);
        FrameSubclass(hdr.frameId, UiCtlDlgProc, 0);
        break;
    case FRAME_MSG_TIMER:
        ASSERTMSG(((const FrameMsgTimer *)data)->code == 0, "((FrameMsgTimer const *)msg)->code == 0");
        FrameShow(hdr.frameId, 1);
        FrameSetKeyFocus(hdr.frameId);
        break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
