// The countdown dialog that asks the user to keep a new display mode.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlinstance.h"
#include "engine/dialog/dlgmsg.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/options/dlgoptgr.h"

#include <cmath>

namespace {

constexpr u32 STYLES = DLG_MSG_STYLE_BTN_4 | DLG_MSG_STYLE_BTN_6; // revert and keep
constexpr u32 TEXT_BODY = 1416;                                    // the message, then the seconds left

// Holds the dialog's own copy of the message, terminator included, for the text that each tick
// rebuilds.
struct TimeoutRecord {
    TArray<TextCoded> message;
};

// One tick of the countdown. The timer's code carries the seconds left, so the record needs no
// counter.
void OnTimer(const FrameMsgHdr &hdr, const TimeoutRecord *record, const FrameMsgTimer &timer) {
    const u32 left = timer.code;
    u32 done = (u32)std::lround(timer.elapsed);
    // A late tick takes off the whole seconds that passed: with 10 left and 2.6 elapsed, 3 go and
    // 7 are shown. The limit keeps left - done from wrapping below zero.
    if (done > left) done = left;
    const TextCoded *message = record->message.Count() ? record->message.Ptr() : TextEncodeId(0);
    DlgMsgSetText(hdr.frameId, TextEncode(TEXT_BODY, {TextParamCoded(TEXT_PARAM_CODED1, message),
                                                      TextParamNumber(TEXT_PARAM_NUM1, left - done)}));
    if (left == done) {
        const u32 id = hdr.frameId;
        FrameNotifyParent(id, DLG_TIMEOUT_NOTIFY_REVERT, 0, 0);
        // The parent may already have destroyed the dialog while handling the notification, so the
        // frame is checked first.
        if (FrameIsValid(id) && !FrameIsDestroying(id)) FrameDestroy(id);
        return;
    }
    FrameTimerSet(hdr.frameId, left - done, 1.0f);
}

} // namespace

i32 DlgTimeoutProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlDlgMsgProc;
        *base.styles |= STYLES;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        TimeoutRecord *record = CtlInstance<TimeoutRecord>::Create(hdr);
        const TextCoded *message = *(const TextCoded **)data;
        // With the terminator copied, Count() is zero only when no message was given, and OnTimer
        // then uses text 0.
        if (message) record->message.Copy(message, StrLen(message) + 1);
        return FrameCallBaseProc(hdr, data, out);
    }
    case FRAME_MSG_DESTROY:
        CtlInstance<TimeoutRecord>::Destroy(hdr);
        return FrameCallBaseProc(hdr, data, out);
    case FRAME_MSG_TIMER:
        OnTimer(hdr, CtlInstance<TimeoutRecord>::Ptr(hdr), *(const FrameMsgTimer *)data);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// The zero delay brings up the full count without waiting a second. Zero seconds reverts on the
// first tick.
void DlgTimeoutStart(u32 dialogId, u32 seconds) {
    FrameTimerSet(dialogId, seconds, 0);
}
