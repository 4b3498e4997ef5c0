/*
 * Lays a movable outline over another frame, the target, so that dragging or nudging the outline
 * moves the target and saves its place as a window preference. Synchronise copies the target's
 * layout to the control, Follow carries a drag the other way, and StorePreference saves the
 * target's placement once the move ends. The target is a sibling, looked up by its child code at
 * each use, so it may be absent. While it is absent or has no size the control waits, trying again
 * on each tick, and its own moves are not passed on.
 */
#include "game/ui/controls/uictlplace.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "game/pref/prapi.h"
#include "game/ui/uiapi.h"
#include "game/ui/uimsg.h"

namespace {

constexpr u32 KEY_DOWN_ARROW = 28, KEY_LEFT_ARROW = 29, KEY_RIGHT_ARROW = 30, KEY_UP_ARROW = 31;
constexpr u32 TITLE_FONT_FLAGS = 64;
// Layers are bit numbers in the paint and invalidate masks: the outline is bit 0 (value 1), the
// title bit 3 (value 8).
constexpr u32 LAYER_OUTLINE = 0, LAYER_TITLE = 3;
constexpr u32 PATTERN_SOLID = 0xFFFFFFFF;
// A size difference above this squared length shows the control's own outline beside the target's.
constexpr float SIZE_DIFFERENCE_SQUARED = 64.0f;

// The record behind one control, held in the frame's instance word from FRAME_MSG_CREATE to
// FRAME_MSG_DESTROY.
struct Place {
    u32 frameId;
    // The target's child code under the control's own parent.
    u32 targetCode;
    u32 pref;
    PrefWindow opened; // the window preference as it was when the control was made
    // The element last pressed; Follow reads it to know which edges must stay put.
    u32 dragElement;
    // True exactly while the control is registered for FRAME_MSG_TICK. Change it through Wait,
    // which keeps the two in step.
    bool waitingForClientPosition;
};

Place *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (Place *)*hdr.param;
}

// Looked up each time rather than kept, so a target that is destroyed or made anew leaves no stale
// id behind. Callers take 0 to mean there is no target.
u32 Target(const Place &place) {
    const u32 parent = FrameGetParent(place.frameId);
    return parent ? FrameGetChild(parent, place.targetCode) : 0;
}

// The anchor is picked anew from the given position, so it can change as the target moves about
// its parent.
u32 NearestAnchor(u32 target, FrameVec2 position, FrameVec2 size, FrameVec2 parentSize) {
    const u32 keep = FrameTestStyles(target, UI_CTL_PLACE_TARGET_CENTERABLE) ? 0 : 1;
    return UiGetNearestAnchor(position, size, parentSize, keep);
}

void Wait(Place *place, bool wait) {
    // Keeps the tick from being registered or unregistered twice in a row.
    if (wait == place->waitingForClientPosition) return;
    place->waitingForClientPosition = wait;
    if (wait)
        FrameRegisterMessage(place->frameId, FRAME_MSG_TICK);
    else
        FrameUnregisterMessage(place->frameId, FRAME_MSG_TICK);
}

// Lays the control over its target, or waits for a target that has a size.
void Synchronise(Place *place) {
    const u32 target = Target(*place);
    FrameVec2 position{}, size{}, parentSize{};
    if (target) FrameGetLayout(target, &position, &size, &parentSize, nullptr);
    // Only a target with both sizes zero counts as not laid out yet; one of 0 by 50 is accepted.
    if (!target || (size.x == 0 && size.y == 0)) {
        Wait(place, true);
        return;
    }
    FrameSetPositionFlags(place->frameId, position, size, NearestAnchor(target, position, size, parentSize));
    // Cleared last, so that when the control was waiting, a FRAME_MSG_MOVED arriving during the
    // placement above is not taken for a drag and sent back to the target.
    Wait(place, false);
}

// Saves the placement of the target, not of the control, because the target may have settled on
// another size than the one dragged.
void StorePreference(const Place &place) {
    const u32 target = Target(place);
    if (!target) return;
    FramePlacement placement{};
    FrameGetPlacement(target, &placement);
    PrefWindow window{};
    PrefWindowFromPosition(place.pref, placement, &window);
    PrefSetWindow(place.pref, window);
}

// The target follows a drag of the control: it takes the size it accepts for the new one, keeping the
// edges opposite the handle being dragged.
void Follow(Place *place, const FrameMsgMoved &moved) {
    const u32 target = Target(*place);
    if (!target) return;
    FrameVec2 size = FrameMeasure(target, {moved.width, moved.height});
    // A zero from the measurement means the target states no size in that direction, so the
    // dragged one is used.
    if (size.x == 0) size.x = moved.width;
    if (size.y == 0) size.y = moved.height;
    const u32 e = place->dragElement;
    const bool left = e == FRAME_NC_TOP_LEFT || e == FRAME_NC_BOTTOM_LEFT || e == FRAME_NC_LEFT;
    const bool top = e == FRAME_NC_TOP_LEFT || e == FRAME_NC_TOP_RIGHT || e == FRAME_NC_TOP;
    // With a left handle the right edge stays. For x0 100, width 200 and an accepted width of 180,
    // x becomes 120 and the right edge remains at 300.
    const float x = left ? moved.x0 + moved.width - size.x : moved.x0;
    // Y grows upwards, so y0 is the bottom edge, and a top handle keeps it. Otherwise the top edge
    // stays: y0 50, height 100 and an accepted height of 80 give y 70, with the top still at 150.
    const float y = top ? moved.y0 : moved.y0 + moved.height - size.y;
    const FrameVec2 parentSize{moved.parentWidth, moved.parentHeight};
    FrameSetPositionFlags(target, {x, y}, size, NearestAnchor(target, {x, y}, size, parentSize));
    // The target's outline is painted relative to the control, so it must be drawn again when the
    // target takes a different size.
    FrameInvalidateLayers(place->frameId, 1u << LAYER_OUTLINE);
}

// Moves target and control together by the same step and saves at once, as a key press has no
// end-of-drag message to do it.
void Nudge(Place *place, float dx, float dy) {
    const u32 target = Target(*place);
    if (!target) return;
    FrameVec2 position{}, size{}, parentSize{};
    FrameGetLayout(target, &position, &size, &parentSize, nullptr);
    position.x += dx;
    position.y += dy;
    const u32 anchor = NearestAnchor(target, position, size, parentSize);
    FrameSetPositionFlags(target, position, size, anchor);
    FrameSetPositionFlags(place->frameId, position, size, anchor);
    StorePreference(*place);
}

// The handles' centres in the order of their elements 4..11: the corners top-left, top-right,
// bottom-right, bottom-left, then the midpoints of the top, right, bottom and left edges.
void HandleCentres(float w, float h, FrameVec2 centres[8]) {
    // The order is fixed by the element numbers: HitTest adds an index to FRAME_NC_TOP_LEFT, so
    // index 2, the bottom-right corner, becomes element 6.
    const FrameVec2 all[8] = {{0, h}, {w, h}, {w, 0}, {0, 0}, {w / 2, h}, {w, h / 2}, {w / 2, 0}, {0, h / 2}};
    for (u32 i = 0; i < 8; ++i) centres[i] = all[i];
}

i32 HitTest(const FrameMsgHitTest &hit) {
    FrameVec2 centres[8];
    HandleCentres(hit.width, hit.height, centres);
    const float half = UI_CTL_PLACE_HANDLE / 2;
    // Handles are tested before the body because their inner halves lie over it, and their outer
    // halves reach past the frame. Corners come first, so they win where they overlap an edge
    // handle on a small frame.
    for (u32 i = 0; i < 8; ++i) {
        if (hit.point.x >= centres[i].x - half && hit.point.x < centres[i].x + half &&
            hit.point.y >= centres[i].y - half && hit.point.y < centres[i].y + half)
            return (i32)(FRAME_NC_TOP_LEFT + i);
    }
    if (hit.point.x >= 0 && hit.point.x < hit.width && hit.point.y >= 0 && hit.point.y < hit.height)
        return FRAME_NC_TITLE;
    return FRAME_NC_NONE;
}

void OnNonclient(Place *place, const FrameNonclientMsg &msg) {
    // Without a pressed element there is nothing to record, but the outline is still repainted, as
    // its colour depends on hovering.
    if (msg.track) {
        FrameSetKeyFocus(place->frameId);
        place->dragElement = msg.track;
        // A double click on the body puts the window back where it was when customisation began.
        if ((msg.value & 1) && msg.track == FRAME_NC_TITLE) {
            PrefWindow window = place->opened;
            // Only the placement goes back. The shown flag is taken from the present state, so a
            // window shown or hidden since then stays that way.
            window.flags = (window.flags & ~PREF_WINDOW_SHOWN) |
                           (PrefIsWindowVisible(place->pref) ? PREF_WINDOW_SHOWN : 0);
            PrefSetWindow(place->pref, window);
        }
    }
    FrameInvalidateLayers(place->frameId, 1u << LAYER_OUTLINE);
}

void PaintOutline(const Place &place, const FramePaintData &paint) {
    const u32 frameId = place.frameId;
    u32 color = UI_CTL_PLACE_COLOR;
    // Focus takes precedence over hovering in the choice of colour.
    const bool focus = FrameHasKeyFocus(frameId);
    if (focus)
        color = UI_CTL_PLACE_COLOR_FOCUS;
    else if (paint.nonClientTrack)
        color = UI_CTL_PLACE_COLOR_HOVER;
    const u32 target = Target(place);
    if (target) {
        const FrameRect t = FrameGetFrameRect(target), c = FrameGetClientRect(frameId);
        // Brings the target's rectangle into the control's own coordinates by taking off the
        // client origin: a target edge at 120 with the origin at 100 is drawn at 20.
        const FrameRect mapped{t.x0 - c.x0, t.y0 - c.y0, t.x1 - c.x0, t.y1 - c.y0};
        FrameAddColorRect({frameId, mapped, color, PATTERN_SOLID, LAYER_OUTLINE, nullptr});
        // Differences of 6 and 6 give 72, above 64, and add the dashed outline; 8 and 0 give
        // exactly 64 and do not.
        const float dw = (t.x1 - t.x0) - paint.width, dh = (t.y1 - t.y0) - paint.height;
        if (dw * dw + dh * dh > SIZE_DIFFERENCE_SQUARED)
            FrameAddColorRect(
                {frameId, paint.client, color, UI_CTL_PLACE_PATTERN_DASHED, LAYER_OUTLINE, nullptr});
    }
    // Handles are drawn only with the key focus, though HitTest finds them without it.
    if (!focus) return;
    FrameVec2 centres[8];
    HandleCentres(paint.width, paint.height, centres);
    const float half = UI_CTL_PLACE_HANDLE / 2;
    for (const FrameVec2 &at : centres)
        FrameAddColorRect({frameId,
                           {at.x - half, at.y - half, at.x + half, at.y + half},
                           color,
                           PATTERN_SOLID,
                           LAYER_OUTLINE,
                           nullptr});
}

// Each layer is painted only when its bit is set, so redrawing the outline during a drag leaves
// the title alone.
void Paint(const Place &place, const FramePaintData &paint) {
    if (paint.layers & (1u << LAYER_OUTLINE)) PaintOutline(place, paint);
    if (!(paint.layers & (1u << LAYER_TITLE))) return;
    const u32 target = Target(place);
    const wchar *title = target ? FrameGetTitle(target) : nullptr;
    if (!title || !*title) return;
    const FrameRect &c = paint.client;
    FrameAddText(place.frameId, title, (u32)-1, {c.x0 + 1, c.y0 + 1, c.x1 - 1, c.y1 - 1}, 0,
                 FRAME_TEXT_STYLE_DEFAULT, TITLE_FONT_FLAGS, UI_CTL_PLACE_COLOR_TITLE, nullptr, nullptr,
                 LAYER_TITLE);
}

void OnCreate(const FrameMsgHdr &hdr, const UiCtlPlaceCreate *create) {
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    ASSERTMSG(create, "createParam");
    Place *place = NEWZERO(Place);
    *hdr.param = place;
    place->frameId = hdr.frameId;
    place->targetCode = create->targetCode;
    place->pref = create->pref;
    // Read once and not refreshed later, as a double click on the body returns to this state.
    PrefGetWindow(place->pref, &place->opened);
    for (u32 msg : {UI_MSG_UI_PLACE_174, UI_MSG_CUSTOMIZE_MODE, UI_MSG_PREF_WINDOW_CHANGED})
        FrameRegisterMessage(hdr.frameId, msg);
    // Needs the fields above filled in. If the target does not exist yet, this starts the waiting.
    Synchronise(place);
}

} // namespace

i32 UiCtlPlaceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->styles |= UI_CTL_PLACE_STYLES; return 0;
    case FRAME_MSG_CREATE: OnCreate(hdr, *(const UiCtlPlaceCreate **)data); return 0;
    case FRAME_MSG_DESTROY:
        if (*hdr.param) {
            delete Instance(hdr);
            *hdr.param = nullptr;
        }
        return 0;
    case FRAME_MSG_TICK: {
        Place *place = Instance(hdr);
        // Ticks are registered only while waiting, so one at another time means the flag and the
        // registration have come apart.
        ASSERTMSG(place->waitingForClientPosition, "m_waitingForClientPosition");
        Synchronise(place);
        return 0;
    }
    case FRAME_MSG_NC_HIT_TEST: {
        const FrameMsgHitTest &hit = *(const FrameMsgHitTest *)data;
        *hit.result = HitTest(hit);
        return 0;
    }
    case FRAME_MSG_MOVED: {
        Place *place = Instance(hdr);
        // While waiting, a move is not the user's drag and must not push the target. The default
        // procedure gets the message either way.
        if (!place->waitingForClientPosition) Follow(place, *(const FrameMsgMoved *)data);
        break;
    }
    case FRAME_MSG_NONCLIENT: OnNonclient(Instance(hdr), *(const FrameNonclientMsg *)data); break;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_RESIZE_END: {
        Place *place = Instance(hdr);
        // First brings the control to the size and place the target accepted, then saves.
        Synchronise(place);
        StorePreference(*place);
        break;
    }
    case FRAME_MSG_KEY_DOWN: {
        const FrameKeyMsg &key = *(const FrameKeyMsg *)data;
        // One step is one pixel in frame units; down is negative because y grows upwards.
        const float pixel = FrameGetPixelSize();
        switch (key.key) {
        case KEY_DOWN_ARROW: Nudge(Instance(hdr), 0, -pixel); return 1;
        case KEY_LEFT_ARROW: Nudge(Instance(hdr), -pixel, 0); return 1;
        case KEY_RIGHT_ARROW: Nudge(Instance(hdr), pixel, 0); return 1;
        case KEY_UP_ARROW: Nudge(Instance(hdr), 0, pixel); return 1;
        }
        break;
    }
    case FRAME_MSG_KEY_FOCUS: FrameInvalidate(frameId); break;
    case FRAME_MSG_PAINT: Paint(*Instance(hdr), *(const FramePaintData *)data); break;
    case UI_MSG_UI_PLACE_174: FrameDestroy(frameId); return 0;
    case UI_MSG_CUSTOMIZE_MODE: {
        const UiMsgFlag *mode = (const UiMsgFlag *)data;
        // Missing data counts as mode off and hides the control.
        FrameShow(frameId, mode && mode->flag ? 1 : 0);
        return 0;
    }
    case UI_MSG_PREF_WINDOW_CHANGED: {
        Place *place = Instance(hdr);
        const PrefWindowChanged *changed = (const PrefWindowChanged *)data;
        // The new position is picked up on a later tick rather than now, so this does not depend
        // on the target having already applied the change.
        if (changed && changed->pref == place->pref && !place->waitingForClientPosition) Wait(place, true);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
