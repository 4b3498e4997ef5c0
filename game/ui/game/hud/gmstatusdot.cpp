/*
 * Shows an agent's conditions as small image children packed against the frame's right edge.
 * Creation and the set-agent message read the agent's present flags and combo state through the
 * agent view seam; afterwards two registered UI messages update the same children. Class
 * registration has to come first, because the children draw from two image lists shared by the
 * instances. Showing or hiding a child changes the frame's measured width, so the update helpers
 * invalidate its position.
 */
#include "game/ui/game/hud/gmstatusdot.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/gr/grdev.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

namespace {

constexpr u32 ART_MODE = 7;
constexpr f32 ICON_SIDE = 16;

HFrameImageList s_dotImageList;
HFrameImageList s_comboImageList;

// The view flag each status child shows (children 1 to 4: dot images 0 to 3).
struct Dot {
    u32 flag, child;
};
// The child order is not the flag order: 0x2 drives child 2 and 0x80 drives child 1. Together the
// flags make 0x8882, which is STATUS_DOT_FLAG_MASK, so a flag added here must join the mask or its
// updates are ignored.
const Dot DOTS[] = {{0x2, 2}, {0x80, 1}, {0x800, 3}, {0x8000, 4}};

struct Dots {
    u32 frameId;
    u32 agentId;
};

Dots *Record(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (Dots *)*hdr.param;
}

// Takes the complete flag set, not a change: 0x802 shows children 2 and 3 and hides 1 and 4.
void ApplyFlags(Dots *d, u32 flags) {
    for (const Dot &dot : DOTS) FrameShow(FrameGetChild(d->frameId, dot.child), (flags & dot.flag) ? 1 : 0);
    FrameUpdatePositions();
    FrameInvalidatePosition(d->frameId);
}

void HideCombo(Dots *d) {
    FrameShow(FrameGetChild(d->frameId, STATUS_DOT_CHILD_COMBO), 0);
    FrameInvalidatePosition(d->frameId);
}

void ApplyCombo(Dots *d, u32 state) {
    const u32 combo = FrameGetChild(d->frameId, STATUS_DOT_CHILD_COMBO);
    if (state >= CHAR_COMBO_STATES) {
        // A state the client does not know: the image is hidden rather than guessed.
        LogPrintfA(2, "Agent %u has combo state %u, which has no image; it is hidden.", d->agentId, state);
        HideCombo(d);
        return;
    }
    // State 0 means no combo and leaves the hidden child's image alone; states 1 to 3 use images 0
    // to 2.
    if (state) CtlImageListSetImage(combo, s_comboImageList, state - 1);
    FrameShow(combo, state ? 1 : 0);
    FrameInvalidatePosition(d->frameId);
}

void SetAgent(Dots *d, u32 agentId) {
    // The id is stored before validation, so an agent that fails the test below shows nothing yet
    // still matches later messages.
    d->agentId = agentId;
    const UiAvProcs &av = *g_uiAvSeam.Get();
    if (agentId && av.avValidate(agentId) && av.avGetAgentKind(agentId) == AGENT_KIND_CHARACTER) {
        ApplyFlags(d, av.avGetCharFlags(agentId));
        ApplyCombo(d, av.avGetComboState(agentId));
    } else {
        ApplyFlags(d, 0);
        HideCombo(d);
    }
}

// Places shown children from right to left in code order, with no gap for hidden ones. At 80 x 16
// with the combo and child 2 shown, they stand at x 64 and 48.
void Layout(u32 frameId, f32 width, f32 height) {
    const f32 side = height < ICON_SIDE ? height : ICON_SIDE;
    f32 x = width;
    for (u32 code = 0; code < STATUS_DOT_CHILDREN; ++code) {
        const u32 child = FrameGetChild(frameId, code);
        if (!child || !FrameIsShown(child)) continue;
        x -= side;
        FrameSetPosition(child, {x, (height - side) / 2}, {side, side});
    }
}

void OnCreate(const FrameMsgHdr &hdr, void *data) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    Dots *d = new Dots{hdr.frameId, 0};
    *hdr.param = d;
    FrameSetMouseFlags(hdr.frameId, 0, (u32)-1);
    const u32 combo = FrameCreate(hdr.frameId, 0, STATUS_DOT_CHILD_COMBO, CtlImageListProc, nullptr, nullptr);
    CtlImageListSetImage(combo, s_comboImageList, 0);
    FrameShow(combo, 0);
    for (u32 i = 0; i < 4; ++i) {
        const u32 dot = FrameCreate(hdr.frameId, 0, 1 + i, CtlImageListProc, nullptr, nullptr);
        CtlImageListSetImage(dot, s_dotImageList, i);
        FrameShow(dot, 0);
    }
    FrameRegisterMessage(hdr.frameId, UI_MSG_AGENT_STATUS_FLAGS);
    FrameRegisterMessage(hdr.frameId, UI_MSG_AGENT_COMBO_STATE);
    // At creation data points to the agent id, while GM_STATUS_DOT_MSG_SET_AGENT carries the id
    // itself. This call comes last because it looks up the children made above.
    SetAgent(d, (u32)(unsigned_ptr) * (void **)data);
}

} // namespace

i32 GmAgentStatusDotProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_dotImageList, "!s_dotImageList");
        ASSERTMSG(!s_comboImageList, "!s_comboImageList");
        s_dotImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {16, 16}, {32, 32},
                                                     UiArtFile(STATUS_DOT_ART), 4);
        s_comboImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {16, 16}, {32, 32},
                                                       UiArtFile(STATUS_COMBO_ART), 3);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_dotImageList);
        HandleCloseSafe(s_comboImageList);
        s_dotImageList = s_comboImageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE: OnCreate(hdr, data); return 0;
    case FRAME_MSG_DESTROY:
        delete (Dots *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case GM_STATUS_DOT_MSG_SET_AGENT: SetAgent(Record(hdr), (u32)(unsigned_ptr)data); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Layout(hdr.frameId, size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // An available height of zero or less sets no limit and gives side 16. Three shown
        // children then measure 48 x 16, and none gives width 0.
        const f32 side =
            measure.availHeight > 0 && measure.availHeight < ICON_SIDE ? measure.availHeight : ICON_SIDE;
        u32 shown = 0;
        for (u32 code = 0; code < STATUS_DOT_CHILDREN; ++code) {
            const u32 child = FrameGetChild(hdr.frameId, code);
            if (child && FrameIsShown(child)) ++shown;
        }
        *measure.size = {shown * side, side};
        return 1;
    }
    case UI_MSG_AGENT_STATUS_FLAGS: {
        Dots *d = Record(hdr);
        const UiMsgAgentStatusFlags *msg = (const UiMsgAgentStatusFlags *)data;
        // The mask tells which flags changed; flags must still hold the full set, since ApplyFlags
        // hides the dots of clear bits.
        if (msg && msg->agentId == d->agentId && (msg->mask & STATUS_DOT_FLAG_MASK))
            ApplyFlags(d, msg->flags);
        return 0;
    }
    case UI_MSG_AGENT_COMBO_STATE: {
        Dots *d = Record(hdr);
        const UiMsgAgentComboState *msg = (const UiMsgAgentComboState *)data;
        if (!msg) return 0;
        if (msg->agentId == d->agentId)
            ApplyCombo(d, msg->state);
        else
            HideCombo(d);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
