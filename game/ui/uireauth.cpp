/*
 * Runs a panel frame with a text and one button that opens a wait box. Creation allocates a record
 * into the frame's parameter slot and adds the children, each size message places them again, and
 * destruction frees the record and empties the slot. The button and the wait box both report back
 * as child notifications, and these decide when the button can be pressed.
 */
#include "game/ui/uireauth.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/uierror.h"

namespace {

constexpr u32 BUTTON_TEXT = 485;
constexpr u32 EXPLANATION_TEXT = 484;
constexpr u32 BUTTON_STYLES = 0x324000;
constexpr u32 TEXT_STYLES = 0x24000;
constexpr u32 NOTIFY_PRESSED = 6;

struct Reauth {
    u32 frameId;
};

void Create(const FrameMsgHdr &hdr) {
    ASSERTMSG(hdr.param && !*hdr.param, "!obj");
    Reauth *obj = NEW(Reauth);
    obj->frameId = hdr.frameId;
    *hdr.param = obj;
    FrameCreate(hdr.frameId, BUTTON_STYLES, UI_REAUTH_CHILD_BUTTON, UiCtlBtnProc,
                (void *)TextEncodeId(BUTTON_TEXT), nullptr);
    FrameCreate(hdr.frameId, TEXT_STYLES, UI_REAUTH_CHILD_TEXT, CtlTextProc,
                (void *)TextEncodeId(EXPLANATION_TEXT), nullptr);
}

void Destroy(const FrameMsgHdr &hdr) {
    ASSERTMSG(hdr.param && *hdr.param, "obj");
    delete (Reauth *)*hdr.param;
    *hdr.param = nullptr;
}

void Notify(const FrameMsgHdr &hdr, const FrameNotifyData &notify) {
    if (notify.notifyId != NOTIFY_PRESSED) return;
    // The button is disabled before the wait box opens, so a second press cannot open another;
    // notification 6 from the wait box enables it again.
    if (notify.childCode == UI_REAUTH_CHILD_BUTTON) {
        FrameEnable(notify.childId, 0);
        UiErrorShowWait(hdr.frameId, UI_REAUTH_CHILD_WAIT);
    } else if (notify.childCode == UI_REAUTH_CHILD_WAIT) {
        FrameEnable(FrameGetChild(hdr.frameId, UI_REAUTH_CHILD_BUTTON), 1);
    }
}

void Size(const FrameMsgHdr &hdr, const FrameMsgSize &size) {
    const float w = size.clientWidth, h = size.clientHeight;
    FrameSetPosition(FrameGetChild(hdr.frameId, UI_REAUTH_CHILD_TEXT), {0.125f * w, 0.45f * h},
                     {0.75f * w, 0.5f * h});
    const u32 button = FrameGetChild(hdr.frameId, UI_REAUTH_CHILD_BUTTON);
    // The button keeps its measured size and is centred across the panel: with w 400 and a
    // measured width of 100 it starts at x 150.
    const FrameVec2 measured = FrameMeasure(button, {w, h});
    FrameSetPosition(button, {(w - measured.x) * 0.5f, 0.25f * h}, measured);
}

} // namespace

i32 UiReauthProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: Create(hdr); return 0;
    case FRAME_MSG_DESTROY: Destroy(hdr); return 0;
    case FRAME_MSG_NOTIFY: Notify(hdr, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: Size(hdr, *(const FrameMsgSize *)data); return 0;
    default: return FrameDefProc(hdr, data, out);
    }
}
