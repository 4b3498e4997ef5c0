/*
 * Shows the player's target in a small HUD frame: a health status, a tinted backdrop and a button
 * that drops the target. GmTargetProc creates the three children and keeps no copy of the target.
 * Creation and the selection-changed message both run GmTargetRefresh, which reads the target
 * afresh, hands it to the status child, colours the backdrop through GmTargetTint and shows or
 * hides the children together. The clear button just notifies its parent, which selects agent 0.
 * Its images live in s_imageList from class registration to unregistration.
 */
#include "game/ui/game/hud/gmtarget.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/gr/grdev.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/hud/gmagentstatus.h"
#include "game/ui/uiart.h"
#include "game/ui/uiseam.h"

#include <algorithm>

namespace {

constexpr u32 STATUS_STYLE = AGENT_STATUS_STYLE_SHOW_HEALTH | 0x100;
constexpr u32 MAP_FLAG_FOES_ONLY = 0x20000;
constexpr u32 ART_MODE = 7;

HFrameImageList s_imageList;

// Team tokens of the allegiances that take no part in fights (the allies' and the neutral ones).
bool NonCombat(u32 allegiance) {
    return allegiance == 2 || allegiance == 4 || allegiance == 5 || allegiance == 6;
}

void Create(u32 frame) {
    FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
    FrameCreate(frame, STATUS_STYLE, TARGET_CHILD_STATUS, GmAgentStatusProc, nullptr, nullptr);
    const u32 background = FrameCreate(frame, 0x80, TARGET_CHILD_BACKGROUND, UiCtlTipProc, nullptr, nullptr);
    // Layer -1 puts the backdrop behind the status, and layer 1 below puts the clear button in
    // front of it.
    FrameSetLayer(background, -1);
    const u32 clear = FrameCreate(frame, 0x100, TARGET_CHILD_CLEAR, GmTargetClearBtnProc, nullptr, nullptr);
    FrameSetLayer(clear, 1);
    // The refresh finds the children by code, so it has to follow their creation.
    GmTargetRefresh(frame);
    FrameRegisterMessage(frame, UI_MSG_AGENT_SELECTION_CHANGED);
}

} // namespace

u32 GmTargetTint(u32 target) {
    const UiAvProcs &av = *g_uiAvSeam.Get();
    const MissionCliProcs &mission = *g_missionCliSeam.Get();
    // The agent is validated before its kind is read; the order of the conditions matters.
    if (mission.missionCliGetMap() == MISSION_MAP_OUTPOST || !av.avValidate(target) ||
        av.avGetAgentKind(target) != AGENT_KIND_CHARACTER)
        return 0;
    const u32 allegiance = av.avGetAllegiance(target);
    // On such maps allegiance 3 alone keeps its tint.
    if ((mission.missionCliGetMapFlags() & MAP_FLAG_FOES_ONLY) && allegiance != 3) return 0;
    if (NonCombat(allegiance)) return 0;
    // The top byte of the colour is replaced by 0x80, so 0xFF12AB34 becomes 0x8012AB34. Even black
    // gives 0x80000000, which keeps a real tint distinct from 0, the untinted result.
    return (av.avGetCharColor(target, 0) & 0x00FFFFFF) | 0x80000000;
}

void GmTargetRefresh(u32 frame) {
    const UiAvProcs &av = *g_uiAvSeam.Get();
    const u32 target = av.avGetTarget(), manual = av.avGetManualTarget();
    const u32 status = FrameGetChild(frame, TARGET_CHILD_STATUS);
    // The status child is told of the target even when the display is about to be hidden, so it
    // drops an agent that is no longer targeted.
    if (status) FrameSendMessage(status, GM_AGENT_STATUS_MSG_SET_AGENT, (void *)(unsigned_ptr)target, nullptr);
    const bool shown = target && manual;
    if (shown) {
        if (status) {
            // This must be asked before the loop below shows the children: it tells a change of
            // target on a visible display, which fades in from 0.65, from a first appearance,
            // which starts at full opacity.
            if (FrameIsShown(status) && FrameIsShown(frame))
                FrameFadeOpacity(status, 0.65f, 1, 0.25f, 4);
            else
                FrameFadeOpacity(status, 1, 1, 0, 0);
        }
        u32 tint = GmTargetTint(target);
        if (const u32 background = FrameGetChild(frame, TARGET_CHILD_BACKGROUND))
            FrameSendMessage(background, UI_DLG_MSG_SET_BACKGROUND_COLOR, &tint, nullptr);
    }
    for (u32 code : {TARGET_CHILD_STATUS, TARGET_CHILD_BACKGROUND, TARGET_CHILD_CLEAR})
        if (const u32 child = FrameGetChild(frame, code)) FrameShow(child, shown ? 1 : 0);
}

i32 GmTargetProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // Only the target's name, bar and button draw; without a target nothing covers the scene.
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_CREATE: Create(hdr.frameId); return 0;
    case FRAME_MSG_GET_INSETS:
        ASSERTMSG(out, "clientBorder");
        *(FrameInsets *)out = {0, 1, 0, 2};
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &notify = *(const FrameNotifyData *)data;
        if (notify.childCode == TARGET_CHILD_CLEAR && notify.notifyId == FRAME_NOTIFY_EX)
            g_uiAvSeam.Get()->avSelectAgent(0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The button and the status are placed within the inset rectangle, while the backdrop
        // takes the whole client area.
        FrameRect m{0, 0, size.clientWidth, size.clientHeight};
        FrameMarginsInset(7, 0x4 | 0x8, &m);
        FrameMarginsInset(9, 0x1 | 0x10, &m);
        if (const u32 clear = FrameGetChild(hdr.frameId, TARGET_CHILD_CLEAR)) FrameMarginsPlace(clear, 0x8a, &m, nullptr);
        if (const u32 status = FrameGetChild(hdr.frameId, TARGET_CHILD_STATUS))
            FrameMarginsPlace(status, 0x60, &m, nullptr);
        if (const u32 background = FrameGetChild(hdr.frameId, TARGET_CHILD_BACKGROUND))
            FrameSetPosition(background, {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The height is a fifth of the width, capped by the room there is: 300 wide gives 60, or
        // 40 if only 40 is available.
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, std::min(measure.availWidth * 0.2f, measure.availHeight)};
        return 0;
    }
    case UI_MSG_AGENT_SELECTION_CHANGED: GmTargetRefresh(hdr.frameId); return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 GmTargetClearBtnProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlBtnProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_imageList, "!s_imageList");
        s_imageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {16, 16}, {64, 16},
                                                  UiArtFile(TARGET_CLEAR_ART), 3);
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERTMSG(s_imageList, "s_imageList");
        HandleClose(s_imageList);
        s_imageList = nullptr;
        break;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // Other layers go on to the base button.
        if (!(paint.layers & 1)) break;
        u32 pushed = 0;
        FrameSendMessage(hdr.frameId, CTL_BTN_MSG_IS_PUSHED, nullptr, &pushed);
        // Pushed wins over hovered, so a held button keeps image 2 while the mouse is on it.
        const u32 image = pushed ? 2 : FrameIsMouseOver(hdr.frameId) ? 1 : 0;
        if (s_imageList) FrameAddImage(hdr.frameId, paint.client, s_imageList, image, 0, nullptr);
        return 0;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 0}; return 0;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {16, 16}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
