/*
 * Shows the player's experience as a progress bar with a numbered label, and beside it a notice
 * button while a preference flag is set. Stat messages refresh the bar through UpdateValue and
 * UpdateLabel. The notice is driven by the flag alone: other code here sets or clears
 * LEVEL_BAR_PREF_NOTICE, and the flag's change message makes ShowNotice create or destroy the
 * button. OnMoved records where the bar lies in its parent, and OnSize uses that to place the
 * notice on the side with room.
 */
#include "game/ui/game/hud/gmlevelbar.h"

#include "base/core/assert.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlprogress.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmcoreaction.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>

namespace {

constexpr u32 BAR_STYLES = 0x10080;
constexpr u32 NOTICE_STYLES = 0x20120;
constexpr u32 BAR_SKIN = 4;
constexpr u32 TARGET_CALL_KIND = 2;

struct LevelBar {
    u32 frameId;
    // Set by OnMoved and read by OnSize. All false stands for a horizontal bar in the parent's
    // upper y half and left x half.
    bool barVertical = false, aboveFree = false, rightAligned = false;
};

LevelBar *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "obj");
    return (LevelBar *)*hdr.param;
}

u32 Bar(u32 frameId) {
    return FrameGetChild(frameId, LEVEL_BAR_CHILD_BAR);
}

// Shows the progress within the current step, not the total. With a step from 1000 to 3000 and
// 1500 experience, the bar is at 500 of 2000.
void UpdateValue(u32 frameId) {
    const GameCharCliProcs &chars = *g_gameCharCliSeam.Get();
    const i32 xp = chars.charCliStatGet(LEVEL_BAR_STAT_EXPERIENCE);
    u32 low = 0, high = 0;
    chars.charCliExperienceGetSkillRange((u32)xp, &low, &high);
    u32 value = 1, max = 1;
    // Experience outside the step the table gives (or a table that has none) shows a full bar.
    if (xp >= 0 && low <= (u32)xp && (u32)xp <= high && high > low) {
        value = (u32)xp - low;
        max = high - low;
    }
    const u32 bar = Bar(frameId);
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, (void *)(unsigned_ptr)max, nullptr);
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(unsigned_ptr)value, nullptr);
}

void UpdateLabel(u32 frameId) {
    const TextParam params[] = {
        TextParamNumber(1, (u32)g_gameCharCliSeam.Get()->charCliStatGet(LEVEL_BAR_STAT_VALUE)),
        TextParamEnd()};
    FrameSendMessage(Bar(frameId), CTL_PROGRESS_MSG_SET_TEXT,
                     (void *)TextEncode(LEVEL_BAR_LABEL_TEXT, params), nullptr);
}

// Calling it again with the same state does nothing, so a repeated flag message neither adds a
// second button nor fails on a missing one.
void ShowNotice(u32 frameId, bool show) {
    const u32 notice = FrameGetChild(frameId, LEVEL_BAR_CHILD_NOTICE);
    if (show && !notice) {
        FrameCreate(frameId, NOTICE_STYLES, LEVEL_BAR_CHILD_NOTICE, UiCtlTipBtnProc,
                    (void *)TextEncodeId(LEVEL_BAR_NOTICE_TEXT), nullptr);
        // The new button has no place yet; the layout pass this asks for lets OnSize set it.
        FrameInvalidatePosition(frameId);
    } else if (!show && notice) {
        FrameDestroy(notice);
    }
}

void OnCreate(const FrameMsgHdr &hdr) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    *hdr.param = new LevelBar{hdr.frameId};
    FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
    // The bar child must exist before UpdateValue and UpdateLabel, which look it up and send to
    // it.
    const u32 bar =
        FrameCreate(hdr.frameId, BAR_STYLES, LEVEL_BAR_CHILD_BAR, UiCtlProgressStatProc, nullptr, nullptr);
    FrameSetMouseFlags(bar, 0x11, 0);
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (void *)(unsigned_ptr)BAR_SKIN, nullptr);
    // A flag that was set before the bar existed sends no change message now, so it is read once
    // here.
    if (PrefGetFlag(LEVEL_BAR_PREF_NOTICE)) ShowNotice(hdr.frameId, true);
    UpdateValue(hdr.frameId);
    UpdateLabel(hdr.frameId);
    FrameRegisterMessage(hdr.frameId, UI_MSG_ATTRIB_POINTS_CHANGED);
    FrameRegisterMessage(hdr.frameId, UI_MSG_CHAR_STAT_CHANGED);
    FrameRegisterMessage(hdr.frameId, UI_MSG_PREF_FLAG_CHANGED);
}

void OnStat(const FrameMsgHdr &hdr, u32 stat) {
    if (stat == LEVEL_BAR_STAT_EXPERIENCE) {
        UpdateValue(hdr.frameId);
    } else if (stat == LEVEL_BAR_STAT_VALUE) {
        // The experience step is read anew together with the label, so bar and number stay in
        // agreement.
        UpdateValue(hdr.frameId);
        UpdateLabel(hdr.frameId);
        // Does not create the button itself; that happens when UI_MSG_PREF_FLAG_CHANGED arrives
        // with the new value.
        PrefSetFlag(LEVEL_BAR_PREF_NOTICE, 1);
    }
}

void OnNotify(const FrameMsgHdr &hdr, const FrameNotifyData &note) {
    if (note.childCode == LEVEL_BAR_CHILD_NOTICE && note.notifyId == FRAME_NOTIFY_EX) {
        FrameNotifyParent(hdr.frameId, LEVEL_BAR_NOTIFY_NOTICE, 0, 0);
        // As in OnStat, the button is left to the flag's change message, after the parent has been
        // told of the press.
        PrefSetFlag(LEVEL_BAR_PREF_NOTICE, 0);
        return;
    }
    if (note.childCode == LEVEL_BAR_CHILD_BAR && note.notifyId == FRAME_NOTIFY_MOUSE_DOWN) {
        const FrameMouseMsg *mouse = (const FrameMouseMsg *)note.value2;
        // Buttons other than 0 are ignored; a notification without mouse data is treated like
        // button 0.
        if (mouse && mouse->button != 0) return;
        const u32 agent = g_gameCharCliSeam.Get()->charCliAgentGetControlled();
        // There may be no controlled agent, or none the view knows, and then nothing is selected
        // or called.
        if (!agent || !g_uiAvSeam.Get()->avValidate(agent)) return;
        g_uiAvSeam.Get()->avSelectAgent(agent);
        if (GmChatIsCallKeyDown()) g_gameCharCliSeam.Get()->charCliSendTargetCall(TARGET_CALL_KIND, agent);
    }
}

// Compares the bar's middle with the parent's. A 400 by 20 bar at 0, 10 in an 800 by 600 parent
// has its middle at 200, 20: horizontal, aboveFree true, rightAligned false.
void OnMoved(const FrameMsgHdr &hdr, const FrameMsgMoved &moved) {
    LevelBar *b = Instance(hdr);
    const bool vertical = moved.height > moved.width;
    const bool above = moved.y0 + moved.height / 2 < moved.parentHeight / 2;
    const bool right = moved.x0 + moved.width / 2 >= moved.parentWidth / 2;
    // Without a change there is nothing for OnSize to place differently, so no new layout is asked
    // for.
    if (vertical == b->barVertical && above == b->aboveFree && right == b->rightAligned) return;
    b->barVertical = vertical;
    b->aboveFree = above;
    b->rightAligned = right;
    FrameInvalidatePosition(hdr.frameId);
}

// The bar fills the frame and the notice lies outside it, 1 unit away. For the 20 high bar with
// aboveFree set the notice starts at y 21; otherwise a 30 high notice starts at -31.
void OnSize(const FrameMsgHdr &hdr, f32 width, f32 height) {
    const LevelBar *b = Instance(hdr);
    FrameSetPosition(Bar(hdr.frameId), {0, 0}, {width, height});
    const u32 notice = FrameGetChild(hdr.frameId, LEVEL_BAR_CHILD_NOTICE);
    if (!notice) return;
    FrameVec2 size = FrameMeasureUnbounded(notice);
    // Beside a horizontal bar the notice is at least as wide as the bar. If it is wider,
    // rightAligned makes x negative, so the right edges meet and the rest sticks out to the left.
    if (!b->barVertical && width > size.x) size.x = width;
    f32 x;
    if (b->barVertical)
        x = (width - size.x) / 2;
    else
        x = b->rightAligned ? width - size.x : 0;
    const f32 y = b->aboveFree ? height + 1 : -1 - size.y;
    FrameSetPosition(notice, {x, y}, size);
}

} // namespace

i32 GmLevelProgressProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: OnCreate(hdr); return 0;
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        *hdr.param = nullptr;
        return 0;
    case UI_MSG_CHAR_STAT_CHANGED:
        if (data) OnStat(hdr, ((const UiMsgValue *)data)->value);
        return 0;
    case UI_MSG_ATTRIB_POINTS_CHANGED:
        // Any agent's points: the notice is about spending them.
        if (data && ((const GameMsgPair *)data)->b == 0) PrefSetFlag(LEVEL_BAR_PREF_NOTICE, 0);
        return 0;
    case UI_MSG_PREF_FLAG_CHANGED: {
        const PrefFlagChanged *change = (const PrefFlagChanged *)data;
        // Other preferences send the same message and are skipped.
        if (change && change->pref == LEVEL_BAR_PREF_NOTICE) ShowNotice(hdr.frameId, change->value != 0);
        return 0;
    }
    case FRAME_MSG_NOTIFY: OnNotify(hdr, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_MOVED: OnMoved(hdr, *(const FrameMsgMoved *)data); break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        OnSize(hdr, size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // The longer side is used in full, and a square counts as horizontal. The thickness is 8%
        // of the length, cut to what is offered but never below 4: 400 by 100 gives 32, 400 by 20
        // gives 20, 400 by 2 gives 4.
        const bool horizontal = measure.availHeight <= measure.availWidth;
        const f32 length = horizontal ? measure.availWidth : measure.availHeight;
        const f32 offered = horizontal ? measure.availHeight : measure.availWidth;
        const f32 thickness = std::max(4.0f, std::min(offered, 0.08f * length));
        *measure.size = horizontal ? FrameVec2{length, thickness} : FrameVec2{thickness, length};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
