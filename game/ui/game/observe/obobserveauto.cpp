// The HUD child "ObserveAuto" while observing: the observer's automatic camera and the hide-UI switch.
#include "engine/controls/ctlbtn.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/observe/observe.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 TEXT_TITLE = 743, TEXT_AUTO_CAMERA = 828;
// Width reported when measured, whatever width is available.
constexpr float WIDTH = 130;

// Keeps the character client, the view's camera mode and the saved preference in step; a change to
// the switch has to reach all three.
void SetAuto(u32 on) {
    g_gameCharCliSeam.Get()->charCliSendOut30(on);
    g_uiGameViewSeam.Get()->gmCamSetMode(OB_CAMERA_MODE, on ? 1 : 0);
    PrefSetFlag(OB_PREF_AUTO_CAMERA, on);
}

// Stacks the toggles from the top down and returns their total height; a child not yet created is
// skipped. For heights of 20 and 24 in a frame of 44, the camera toggle lies at 24 and the other
// at 0.
float Stack(u32 frame, float width, bool place, float height) {
    float used = 0;
    for (u32 code : {OB_TOGGLE_CAMERA, OB_TOGGLE_HIDE_UI}) {
        const u32 box = FrameGetChild(frame, code);
        if (!box) continue;
        const float h = FrameMeasure(box, {width, 0}).y;
        if (place) FrameSetPosition(box, {0, height - used - h}, {width, h});
        used += h;
    }
    return used;
}

} // namespace

// Holds no state of its own: the toggles start from the preferences and the camera mode, and write
// changes back.
i32 ObObserveAutoProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetTitle(frame, TextEncodeId(TEXT_TITLE));
        FrameSubclass(frame, UiCtlHighlightProc, 4);
        FrameSubclass(frame, UiCtlFocusFadeProc, 0);
        const u32 camera =
            FrameCreate(frame, 0x8300, OB_TOGGLE_CAMERA, UiCtlBtnProc, (void *)TextEncodeId(TEXT_AUTO_CAMERA), nullptr);
        // Shown as checked only if the preference is set and the view also has the camera mode
        // requested.
        const bool cameraOn = g_uiGameViewSeam.Get()->gmCamIsModeRequested(OB_CAMERA_MODE) && PrefGetFlag(OB_PREF_AUTO_CAMERA);
        FrameSendMessage(camera, CTL_BTN_MSG_SET_CHECKED, (void *)(unsigned_ptr)(cameraOn ? 1 : 0), nullptr);
        const u32 hide = FrameCreate(frame, 0x300, OB_TOGGLE_HIDE_UI, UiCtlHideUiProc, nullptr, nullptr);
        FrameSendMessage(hide, UI_HIDEUI_MSG_SET, (void *)(unsigned_ptr)(PrefGetFlag(OB_PREF_HIDE_UI) ? 1 : 0), nullptr);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // 7 means switched on and 8 switched off; other notifications are ignored.
        if (n.notifyId != 7 && n.notifyId != 8) return 0;
        const u32 on = n.notifyId == 7 ? 1 : 0;
        // The camera needs SetAuto to take effect, while hiding the UI only writes its preference
        // here.
        if (n.childCode == OB_TOGGLE_CAMERA) SetAuto(on);
        else if (n.childCode == OB_TOGGLE_HIDE_UI) PrefSetFlag(OB_PREF_HIDE_UI, on);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Stack(frame, size.clientWidth, true, size.clientHeight);
        break;
    }
    // Measures with the same width it reports, so the heights fit the final layout.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {WIDTH, Stack(frame, WIDTH, false, 0)};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
