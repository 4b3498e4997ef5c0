/*
 * Two frame procedures work together here. The first keeps a small heap record per frame, finds
 * its icon and action bar by child code whenever it needs them, and turns the owner's messages
 * into messages for those children. The second runs the pictures that fade in and out over the
 * icon. A start message gives the bar a range and a rate, an outcome message changes its skin, and
 * a move across the middle of the root requests a new layout. The create message must come first,
 * because the other handlers rely on what it builds.
 */
#include "game/ui/game/controls/gmskprogress.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlprogress.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/uiart.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr u32 CHILD_STYLE = 256;
// Width divided by height from which the bar goes beside the icon: 200 by 40 gives 5 and is side
// by side, 50 by 80 gives 0.625 and is stacked.
constexpr f32 SIDE_BY_SIDE_RATIO = 1.2f;

// Skins of the action bar.
constexpr u32 SKIN_INTERRUPTED = 0, SKIN_SUCCEEDED = 2, SKIN_RUNNING = 3;

struct SkillProgress {
    u32 m_frameId;
    u32 skillId;
    // 1 while the control's centre has a y below half the root's height; it decides on which side
    // of the icon a stacked bar and the tip go.
    u32 lowerHalf;
};

// Asserts on a message before create or after destroy, since the slot is null at both times.
SkillProgress *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(hdr.param && *hdr.param, "ptr");
    return (SkillProgress *)*hdr.param;
}

bool BarOnly(const FrameMsgHdr &hdr) {
    return hdr.styles & GM_CTL_SKPROGRESS_STYLE_BAR_ONLY;
}

// Flourishes: art, size, cell borders, fade in (seconds, opacity), fade out.
const u32 FLOURISH_ART[3] = {0x26117, 0x26119, 0x2611B};
// The success row rises to opacity 0.8 in 0.2 s, then fades for 1.1 s. The interrupted picture is
// gone after 0.9 s, while its glow peaks at 1.3 s and lasts until 3.8 s.
const f32 FLOURISH_FADES[3][3] = {{0.2f, 0.8f, 1.1f}, {0.2f, 1.0f, 0.7f}, {1.3f, 0.7f, 2.5f}};
// Together with the icon on 1 and the bar on 0, no two children share a layer.
const i32 FLOURISH_LAYERS[3] = {4, 3, 2};

// The child code must be 1 to 3, because its distance from the success code indexes the three
// tables.
void Flourish(u32 frameId, u32 child) {
    if (const u32 old = FrameGetChild(frameId, child)) FrameDestroy(old); // a new one replaces it
    const u32 i = child - GM_SKPROGRESS_CHILD_SUCCESS;
    const UiArtFile art(FLOURISH_ART[i]);
    GmCtlSkProgressArtParam param = {
        art, {16, 16}, {8, 4, 8, 4}, FLOURISH_FADES[i][0], FLOURISH_FADES[i][1], FLOURISH_FADES[i][2]};
    // The flourish copies the name at once; the parameter lives for the create only.
    const u32 id = FrameCreate(frameId, 0, child, GmCtlSkProgressArtProc, &param, nullptr);
    FrameSetLayer(id, FLOURISH_LAYERS[i]);
    // The new picture has no place until Layout gives it the icon's rectangle, so a layout is
    // requested.
    FrameInvalidatePosition(frameId);
}

// The icon is a square of the shorter side, or nothing in the bar-only style, and the bar takes
// its measured height m. With 200 by 40 and m 20, the icon side is 40 and the bar sits at (40,
// 10), sized 160 by 20.
void Layout(const FrameMsgHdr &hdr, f32 w, f32 h) {
    SkillProgress *p = Instance(hdr);
    const f32 s = BarOnly(hdr) ? 0 : std::min(w, h);
    const u32 bar = FrameGetChild(hdr.frameId, GM_SKPROGRESS_CHILD_BAR);
    const f32 m = bar ? FrameMeasureUnbounded(bar).y : 0;
    const FrameVec2 iconPos = {0, h - s};
    const u32 icon = FrameGetChild(hdr.frameId, GM_SKPROGRESS_CHILD_ICON);
    if (icon) FrameSetPosition(icon, iconPos, {s, s});
    FrameVec2 barPos, barSize;
    if (w / h < SIDE_BY_SIDE_RATIO) {
        // With 50 by 80 and m 20 the icon starts at y 30. The bar goes to y 10, or to y 80,
        // outside the client area, when lowerHalf is set.
        barPos = {0, p->lowerHalf ? h : h - s - m};
        barSize = {s, m};
    } else {
        // The bar is cut to the control's height before it is centred, so its y cannot become
        // negative.
        const f32 mm = std::min(m, h);
        barPos = {s, h / 2 - mm / 2};
        barSize = {w - s, mm};
    }
    if (bar) FrameSetPosition(bar, barPos, barSize);
    // Relies on the three flourish codes being consecutive.
    for (u32 child = GM_SKPROGRESS_CHILD_SUCCESS; child <= GM_SKPROGRESS_CHILD_INTERRUPTED_GLOW; ++child)
        if (const u32 id = FrameGetChild(hdr.frameId, child)) FrameSetPosition(id, iconPos, {s, s});
    if (icon) {
        FrameVec2 offset = {barPos.x - iconPos.x, barPos.y - iconPos.y};
        // Moves the offset to the bar's far edge, so the tip clears the bar too: in the 50 by 80
        // case y becomes 50 + 20 = 70, against -20 otherwise.
        if (p->lowerHalf) offset.y += barSize.y;
        FrameSetTipPlacement(icon, 3, p->lowerHalf ? 3 : 10, offset);
    }
}

void SetSkill(const FrameMsgHdr &hdr, u32 skillId) {
    SkillProgress *p = Instance(hdr);
    // A new record holds skill 0, so setting 0 on a fresh control changes nothing.
    if (skillId == p->skillId) return;
    p->skillId = skillId;
    if (!BarOnly(hdr)) {
        const u32 icon = FrameGetChild(hdr.frameId, GM_SKPROGRESS_CHILD_ICON);
        FrameSendMessage(icon, GM_CTL_SKIMAGE_MSG_SET_SKILL, (void *)(unsigned_ptr)skillId, nullptr);
        // The skill's tooltip, for no agent.
        const u32 tip[5] = {skillId, 0, 1, 0, 0};
        if (FrameProc tipProc = g_uiGameViewSeam.Get()->gmTipSkillProc)
            FrameSetTip(icon, 0, tipProc, tip, sizeof(tip));
    }
    const u32 bar = FrameGetChild(hdr.frameId, GM_SKPROGRESS_CHILD_BAR);
    // Skill 0 and ids from SKILLS upward are never looked up in the skill table; the bar gets a
    // null label for them.
    const bool known = skillId && skillId < SKILLS;
    if (bar) CtlSendMsg76(bar, known ? TextEncodeId(ConstSkillGet(skillId)->nameText) : nullptr);
}

void Succeeded(const FrameMsgHdr &hdr) {
    if (!BarOnly(hdr)) Flourish(hdr.frameId, GM_SKPROGRESS_CHILD_SUCCESS);
    const u32 bar = FrameGetChild(hdr.frameId, GM_SKPROGRESS_CHILD_BAR);
    if (bar)
        FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (void *)(unsigned_ptr)SKIN_SUCCEEDED, nullptr);
    if (bar) FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_FLASH_1, nullptr, nullptr);
}

} // namespace

i32 GmCtlSkProgressProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        *hdr.param = NEW(SkillProgress){hdr.frameId, 0, 0};
        if (!BarOnly(hdr)) {
            const u32 icon = FrameCreate(hdr.frameId, CHILD_STYLE, GM_SKPROGRESS_CHILD_ICON, GmCtlSkImageProc,
                                         nullptr, nullptr);
            FrameSetLayer(icon, 1);
        }
        const u32 bar = FrameCreate(hdr.frameId, CHILD_STYLE, GM_SKPROGRESS_CHILD_BAR,
                                    UiCtlProgressActionProc, nullptr, nullptr);
        FrameSetLayer(bar, 0);
        FrameSetMouseFlags(bar, 0, 0xFFFFFFFF);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Layout(hdr, size.clientWidth, size.clientHeight);
        return 0;
    }
    case FRAME_MSG_MOVED: {
        const FrameMsgMoved &moved = *(const FrameMsgMoved *)data;
        // The centre in the control's own coordinates, mapped to the root's.
        const FrameVec2 centre =
            FrameMapPoint(hdr.frameId, {moved.width / 2, moved.height / 2}, FrameGetRootId());
        const FrameRect root = FrameGetClientRect(FrameGetRootId());
        const u32 lower = (root.y1 - root.y0) / 2 > centre.y ? 1 : 0;
        SkillProgress *p = Instance(hdr);
        // Just a change of half requests a layout; other moves leave the children where they are.
        if (lower != p->lowerHalf) {
            p->lowerHalf = lower;
            FrameInvalidatePosition(hdr.frameId);
        }
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.notifyId == FRAME_NOTIFY_MOUSE_DOWN) {
            FrameNotifyParent(hdr.frameId, 7, note.value1, note.value2);
            return 0;
        }
        // Notification 6 is passed up just from the bar; the same id from another child goes to
        // the default procedure.
        if (note.childCode == GM_SKPROGRESS_CHILD_BAR && note.notifyId == 6) {
            FrameNotifyParent(hdr.frameId, 6, 0, 0);
            return 0;
        }
        break;
    }
    case GM_CTL_SKPROGRESS_MSG_SUCCEEDED: Succeeded(hdr); return 0;
    case GM_CTL_SKPROGRESS_MSG_SUCCEEDED_FULL: {
        Succeeded(hdr);
        const u32 bar = FrameGetChild(hdr.frameId, GM_SKPROGRESS_CHILD_BAR);
        // A range of 1 with a value of 1 shows a full bar, whatever duration the start message had
        // set.
        if (bar) FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, (void *)(unsigned_ptr)1, nullptr);
        if (bar) CtlSendMsg72Value(bar, 1);
        return 0;
    }
    case GM_CTL_SKPROGRESS_MSG_INTERRUPTED: {
        const u32 bar = FrameGetChild(hdr.frameId, GM_SKPROGRESS_CHILD_BAR);
        // A rate of 0 freezes the fill at the point of interruption.
        if (bar) CtlProgressSetIncrementsPerSecond(bar, 0);
        if (!BarOnly(hdr)) {
            Flourish(hdr.frameId, GM_SKPROGRESS_CHILD_INTERRUPTED);
            Flourish(hdr.frameId, GM_SKPROGRESS_CHILD_INTERRUPTED_GLOW);
        }
        if (bar)
            FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (void *)(unsigned_ptr)SKIN_INTERRUPTED,
                             nullptr);
        if (bar) FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_FLASH_0, nullptr, nullptr);
        return 0;
    }
    case GM_CTL_SKPROGRESS_MSG_GET_SKILL:
        ASSERTMSG(out, "skillId");
        *(u32 *)out = Instance(hdr)->skillId;
        return 0;
    case GM_CTL_SKPROGRESS_MSG_SET_SKILL: SetSkill(hdr, (u32)(unsigned_ptr)data); return 0;
    case GM_CTL_SKPROGRESS_MSG_START: {
        // The bar counts milliseconds: 1.5 s gives a range of 1500, filled at 1000 per second.
        // Rounding up keeps a tiny positive duration from giving a range of 0.
        const f32 seconds = *(const f32 *)data;
        const u32 bar = FrameGetChild(hdr.frameId, GM_SKPROGRESS_CHILD_BAR);
        if (bar)
            FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX,
                             (void *)(unsigned_ptr)(u32)std::ceil(seconds * 1000), nullptr);
        if (bar) CtlSendMsg72Value(bar, 0);
        if (bar) CtlProgressSetIncrementsPerSecond(bar, 1000);
        if (bar)
            FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (void *)(unsigned_ptr)SKIN_RUNNING,
                             nullptr);
        return 0;
    }
    case GM_CTL_SKPROGRESS_MSG_QUERY: *(void **)out = *hdr.param; return 0;
    }
    return FrameDefProc(hdr, data, out);
}

u32 GmCtlSkProgressIsLowerHalf(u32 frameId) {
    // Stays null if the frame does not answer the query, and the result is then 0.
    void *instance = nullptr;
    FrameSendMessage(frameId, GM_CTL_SKPROGRESS_MSG_QUERY, nullptr, &instance);
    return instance ? ((const SkillProgress *)instance)->lowerHalf : 0;
}

namespace {

// The picture's own copy of what painting and fading out need, because the create parameter is
// gone by then.
struct ProgressArt {
    wchar name[4];
    u32 artSize[2];
    f32 borders[4];
    f32 fadeOutSeconds;
};

} // namespace

i32 GmCtlSkProgressArtProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const auto *param = *(const GmCtlSkProgressArtParam *const *)data;
        ASSERTMSG(param && param->artworkStaticFilename, "createParam.artworkStaticFilename");
        auto *art = NEW(ProgressArt){};
        // Copies at most three characters; the zero-initialised fourth one ends the name.
        for (u32 i = 0; i < 3 && param->artworkStaticFilename[i]; ++i)
            art->name[i] = param->artworkStaticFilename[i];
        art->artSize[0] = param->artSize[0], art->artSize[1] = param->artSize[1];
        std::copy(param->borders, param->borders + 4, art->borders);
        *hdr.param = art;
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
        FrameFadeOpacity(hdr.frameId, 0, param->fadeInOpacity, param->fadeInSeconds, 4);
        art->fadeOutSeconds = param->fadeOutSeconds;
        // The timer fires when the fade-in ends and starts the fade-out. An infinite fade-out sets
        // no timer, so the picture keeps its fade-in opacity.
        if (!std::isinf(param->fadeOutSeconds)) FrameTimerSet(hdr.frameId, 0, param->fadeInSeconds);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete (ProgressArt *)*hdr.param;
        *hdr.param = nullptr;
        return 0;
    case FRAME_MSG_TIMER: {
        if (((const FrameMsgTimer *)data)->code != 0) break;
        const ProgressArt *art = (const ProgressArt *)*hdr.param;
        // Starts from the current opacity, so the picture does not jump if the fade-in has not
        // quite finished.
        FrameFadeOpacity(hdr.frameId, FrameGetOpacity(hdr.frameId), 0, art->fadeOutSeconds, 1);
        return 0;
    }
    case FRAME_MSG_ADD_CONTENT: return 1;
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & (1u << 5))) return 0;
        const ProgressArt *art = (const ProgressArt *)*hdr.param;
        const FrameRect grid = {art->borders[0], art->borders[1], art->borders[2], art->borders[3]};
        FrameAddArtGridEx(hdr.frameId, paint.client, grid, art->name, {art->artSize[0], art->artSize[1]}, 4,
                          0, 5, nullptr);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
