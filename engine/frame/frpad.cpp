// Gamepad layer: registered frames get the analog state and the buttons; in focus mode one focusable
// frame holds the gamepad focus, marked by a marker image, and the pad moves it, enters frames and backs
// out of them; buttons nobody consumes become key presses through three user mapping tables.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/frame/frint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Turns pad input into messages, focus moves and key presses. Each state or button event first
// switches gamepad mode on. A press is tried as a focus toggle or modifier, then as a focus action
// while focus mode runs, and otherwise goes to the registered frames and the mapping tables. What
// a press did is kept in s_buttonKey, and the release reads it back to undo just that. s_focus and
// s_scope are plain pointers, so the destroy hook must clear them before a frame goes away.
constexpr i32 CONSUMED = -1;
// Focus action of each button: 1 enter, 2 back, 3 left, 4 right, 5 up, 6 down.
constexpr u32 ACTION_MAPPING[GAMEPAD_BUTTON_COUNT] = {0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 3, 5, 4};
constexpr u32 BUTTON_FOCUS_TOGGLE = 6;
constexpr u32 BUTTON_MODIFIER_A = 9;
constexpr u32 BUTTON_MODIFIER_B = 10;

// Links frames through a member inside each of them, so registering allocates nothing and a
// destroyed frame must unlink itself.
TListDeclare<FrameRecord, offsetof(FrameRecord, m_gamepad) + offsetof(FrameGamepadPart, m_link)> s_registered;
bool s_gamepadMode;
bool s_focusMode;
FrameRecord *s_focus;
// The frame below which focus mode works; moving and backing out stop at it.
FrameRecord *s_scope;
u32 s_markerId;
FrameVec2 s_markerOffset;
FrameVec2 s_markerSize;
u32 s_mapping[3][GAMEPAD_BUTTON_COUNT];
i32 s_buttonKey[GAMEPAD_BUTTON_COUNT]; // key sent by each press, or CONSUMED; 9 and 10: held flags

// Starts with a table of null procs, so FrameGamepadSetMarker can test the procs before anything
// is registered.
constinit TSeam<FrameMarkerImageProcs> s_markerSeam{{nullptr, nullptr}};

u32 IdOf(const FrameRecord *frame) {
    return frame ? frame->m_msg.m_id : 0;
}

// Takes an id read while the frame was known to exist; the pointer is only compared, never
// followed.
bool Alive(u32 id, const FrameRecord *frame) {
    return id && FrameIdIsValid(id) && FrameFromId(id) == frame;
}

bool Focusable(const FrameRecord *frame) {
    return (frame->m_gamepad.m_flags & FRAME_GAMEPAD_ENABLE_FOCUS) != 0;
}

FrameVec2 Centre(const FrameRecord *frame) {
    const FrameRect &r = frame->m_rect.m_frame;
    return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
}

FrameVec2 FocusPoint(const FrameRecord *frame) {
    const FrameGamepadPart &part = frame->m_gamepad;
    // Two negative coordinates mean no own point. For a frame at 100..200 by 40..80, the point
    // {10, 5} gives {110, 45}, while {-1, -1} gives the centre {150, 60}.
    if (part.m_point.x >= 0 || part.m_point.y >= 0) {
        const FrameRect &r = frame->m_rect.m_frame;
        return {r.x0 + part.m_point.x, r.y0 + part.m_point.y};
    }
    return Centre(frame);
}

template <typename Fn> void ForEachChild(FrameRecord *frame, Fn fn) {
    TList<FrameRelation> &children = frame->m_relation.m_childList;
    // The next link is read after fn returns, so fn must not remove the child from the list.
    for (FrameRelation *child = children.Head(); child; child = children.Next(child)) {
        if (child->m_frame) fn(child->m_frame);
    }
}

// The next registered frame with every bit of flags after prev (none: the first): highest layer first,
// registration order within a layer.
FrameRecord *FrameGamepadNext(u32 flags, FrameRecord *prev) {
    auto has = [flags](const FrameRecord *frame) { return (frame->m_gamepad.m_flags & flags) == flags; };
    // First finishes the layer of prev. Frames registered as A0, B5, C5, D2, the digit being the
    // layer, are visited as B, C, D, A.
    if (prev) {
        for (FrameRecord *frame = s_registered.Next(prev); frame; frame = s_registered.Next(frame)) {
            if (has(frame) && frame->m_relation.m_layer == prev->m_relation.m_layer) return frame;
        }
    }
    // The next lower layer present.
    bool found = false;
    i32 maxLayer = INT_MIN;
    for (FrameRecord *frame = s_registered.Head(); frame; frame = s_registered.Next(frame)) {
        i32 layer = frame->m_relation.m_layer;
        // Layers at or above that of prev are already done.
        if (!has(frame) || (prev && layer >= prev->m_relation.m_layer)) continue;
        // found is separate from maxLayer because INT_MIN could itself be a layer.
        if (!found || layer > maxLayer) maxLayer = layer, found = true;
    }
    if (!found) return nullptr;
    for (FrameRecord *frame = s_registered.Head(); frame; frame = s_registered.Next(frame)) {
        if (has(frame) && frame->m_relation.m_layer == maxLayer) return frame;
    }
    return nullptr;
}

// Sends the message to the registered frames with the flags, in walking order, until one handles it; a
// frame that goes away while it hears the message ends the walk.
void SendWalk(u32 flags, u32 msgId, void *data) {
    for (FrameRecord *frame = FrameGamepadNext(flags, nullptr); frame;
         frame = FrameGamepadNext(flags, frame)) {
        // Read before sending, since the handler may destroy the frame.
        u32 id = IdOf(frame);
        i32 handled = 0;
        FrameMsgSend(frame, msgId, data, &handled);
        // Going on from a frame that is gone or no longer linked would follow a dead link.
        if (handled || !Alive(id, frame) || !frame->m_gamepad.m_link.IsLinked()) return;
    }
}

void PlaceMarker(FrameVec2 point) {
    if (!s_markerId || !FrameIdIsValid(s_markerId)) return;
    FrameRectPlace(FrameFromId(s_markerId), {point.x + s_markerOffset.x, point.y + s_markerOffset.y},
                   s_markerSize, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
}

void ShowMarker(bool show) {
    if (s_markerId && FrameIdIsValid(s_markerId)) FrameShow(s_markerId, show ? 1 : 0);
}

void FrameGamepadSetFocus(FrameRecord *frame) {
    FrameRecord *old = s_focus;
    u32 oldId = IdOf(old);
    // Set before the hover messages, so handlers asking for the focus get the new frame.
    s_focus = frame;
    if (old && old != frame) FrameMsgSend(old, FRAME_MSG_MOUSE_HOVER, (void *)(unsigned_ptr)0, nullptr);
    if (frame && Alive(IdOf(frame), frame) && old != frame)
        FrameMsgSend(frame, FRAME_MSG_MOUSE_HOVER, (void *)(unsigned_ptr)1, nullptr);
    // Reads s_focus afresh from here on, because a hover handler may have moved or ended the
    // focus.
    if (s_focus) PlaceMarker(FocusPoint(s_focus));
    FrameTipActivate(s_focus ? FrameTipPartOf(s_focus) : nullptr);
    // The old id is sent as 0 if that frame died during the messages.
    FrameGamepadFocusMsg msg{IdOf(s_focus), Alive(oldId, old) ? oldId : 0};
    FrameMsgBroadcast(FRAME_MSG_GAMEPAD_FOCUS, &msg, nullptr);
}

void FrameGamepadFocusEnd() {
    FrameRecord *old = s_focus;
    u32 oldId = IdOf(old);
    // All focus state is cleared before anything is sent, so handlers see focus mode as already
    // over.
    s_focus = nullptr;
    s_scope = nullptr;
    s_focusMode = false;
    if (old) FrameMsgSend(old, FRAME_MSG_MOUSE_HOVER, (void *)(unsigned_ptr)0, nullptr);
    FrameTipActivate(nullptr);
    FrameGamepadFocusMsg msg{0, Alive(oldId, old) ? oldId : 0};
    FrameMsgBroadcast(FRAME_MSG_GAMEPAD_FOCUS, &msg, nullptr);
    ShowMarker(false);
}

// The focusable frame below frame nearest to the screen's top-left corner (first found on ties).
FrameRecord *FrameGamepadFirst(FrameRecord *frame, float *bestDistance) {
    FrameRecord *best = nullptr;
    float screenHeight = FrameRectGetScreen().y;
    ForEachChild(frame, [&](FrameRecord *child) {
        FrameRecord *candidate;
        float distance;
        // A focusable child stands for everything below it; only other children are searched
        // deeper.
        if (Focusable(child)) {
            const FrameRect &r = child->m_rect.m_frame;
            candidate = child;
            // Squared distance from the top-left corner, y growing upwards. On a screen 600 high,
            // a frame at (30, 560) gives 900 + 1600 = 2500 and beats one at (100, 590) with 10100.
            distance = r.x0 * r.x0 + (screenHeight - r.y0) * (screenHeight - r.y0);
        } else {
            candidate = FrameGamepadFirst(child, &distance);
        }
        // The order of tests matters: distance is unset when there is no candidate, and
        // *bestDistance is unset until there is a best.
        if (candidate && (!best || distance < *bestDistance)) {
            best = candidate;
            *bestDistance = distance;
        }
    });
    return best;
}

FrameRecord *FrameGamepadFirst(FrameRecord *frame) {
    float distance;
    return FrameGamepadFirst(frame, &distance);
}

void FrameGamepadSearch(FrameRecord *container, const FrameRecord *from, FrameVec2 p, FrameVec2 d,
                        float *bestScore, FrameRecord **best) {
    FrameVec2 screen = FrameRectGetScreen();
    ForEachChild(container, [&](FrameRecord *child) {
        // Skips the whole subtree as well: frames inside the focus are reached by the enter
        // action, and nothing under a hidden frame is offered.
        if (child == from || !FrameStateIsVisible(child)) return;
        // Containers that cannot take the focus are looked through, so their children compete with
        // the frames beside them.
        if (!Focusable(child)) {
            FrameGamepadSearch(child, from, p, d, bestScore, best);
            return;
        }
        FrameVec2 c = FocusPoint(child);
        FrameVec2 v{c.x - p.x, c.y - p.y};
        float length = std::sqrt(v.x * v.x + v.y * v.y);
        // A frame at the very same point has no direction, and dividing by its length would fail.
        if (length <= 0) return;
        float dot = (v.x / length) * d.x + (v.y / length) * d.y;
        // Only frames in the half-plane ahead count.
        if (dot <= 0) return;
        // Adds alignment to closeness on both axes. On an 800 by 600 screen, moving right, a frame
        // at offset (200, 0) scores 1 + 0.75 + 1 = 2.75 and beats a nearer one at (80, 60) with
        // 0.8 + 0.9 + 0.9 = 2.6.
        float score = dot + (1 - std::fabs(v.x) / screen.x) + (1 - std::fabs(v.y) / screen.y);
        if (score > *bestScore) {
            *bestScore = score;
            *best = child;
        }
    });
}

FrameRecord *FrameGamepadMove(FrameRecord *from, FrameVec2 d) {
    // The scope bounds the search, so there is nothing beside it to move to.
    if (from == s_scope) return nullptr;
    FrameRecord *container = FrameParentOf(from);
    while (container && container != s_scope && !Focusable(container)) container = FrameParentOf(container);
    // The climb left the tree without meeting a focusable ancestor or the scope.
    if (!container) return nullptr;
    float bestScore = -1;
    FrameRecord *best = nullptr;
    FrameGamepadSearch(container, from, FocusPoint(from), d, &bestScore, &best);
    return bestScore < 0 ? nullptr : best;
}

bool FrameGamepadAction(u32 action) {
    // Indexed by action - 3, in the order left, right, up, down.
    static const FrameVec2 DIRECTIONS[4] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    switch (action) {
    case 1:
        // With nothing focusable below, the focus stays where it is and the button still counts as
        // handled.
        if (FrameRecord *target = s_focus ? FrameGamepadFirst(s_focus) : nullptr)
            FrameGamepadSetFocus(target);
        return true;
    case 2: {
        FrameRecord *up = s_focus ? FrameParentOf(s_focus) : nullptr;
        while (up && up != s_scope && !Focusable(up)) up = FrameParentOf(up);
        // Backing out as far as the scope ends focus mode, even if the scope itself could take the
        // focus.
        if (up && up != s_scope)
            FrameGamepadSetFocus(up);
        else
            FrameGamepadFocusEnd();
        return true;
    }
    case 3:
    case 4:
    case 5:
    case 6:
        if (FrameRecord *target = s_focus ? FrameGamepadMove(s_focus, DIRECTIONS[action - 3]) : nullptr) {
            ASSERTMSG(Focusable(target), "target.frame->gamepad.TestFlags(FRAME_GAMEPAD_ENABLE_FOCUS)");
            FrameGamepadSetFocus(target);
        }
        return true;
    default: return false;
    }
}

bool FocusBegin(FrameRecord *scope) {
    s_scope = scope;
    FrameRecord *target = Focusable(scope) ? scope : FrameGamepadFirst(scope);
    if (!target) {
        // Also ends a focus that was already running, and clears the scope set above.
        FrameGamepadFocusEnd();
        return false;
    }
    s_focusMode = true;
    FrameGamepadSetFocus(target);
    ShowMarker(true);
    return true;
}

void FrameGamepadOnFrameState(FrameRecord *frame, u32 newState, u32 changed) {
    if (!s_focus || !FrameRelationContains(s_focus, frame)) return;
    bool positioned = newState & FRAME_STATE_POSITIONED;
    // Only the change from positioned to not positioned ends the focus; a frame that was never
    // positioned does not.
    bool lost = !positioned && (changed & FRAME_STATE_POSITIONED);
    if (lost) {
        FrameGamepadFocusEnd();
    } else if (positioned) {
        FrameVec2 c = Centre(s_focus);
        PlaceMarker(c);
    }
}

void FrameGamepadOnDestroy(FrameRecord *frame) {
    if (frame == s_focus) FrameGamepadFocusEnd();
    if (frame == s_scope) s_scope = nullptr;
    if (IdOf(frame) == s_markerId) s_markerId = 0;
    frame->m_gamepad.m_link.Unlink();
}

const FrameGamepadProcs s_gamepadProcs{FrameGamepadOnFrameState, FrameGamepadOnDestroy};

// Entry check for ids coming from outside: a zero or dead id is reported and gives null, on which
// the callers do nothing.
FrameRecord *ApiFrame(u32 id) {
    if (!CHECKMSG_REPORT(id, "frameId")) return nullptr;
    if (!CHECKMSG_REPORT(FrameIdIsValid(id), "Validate(id)")) return nullptr;
    return FrameFromId(id);
}

void DestroyMarker() {
    u32 id = s_markerId;
    // Cleared first, so the destroy hook no longer takes this frame for the current marker.
    s_markerId = 0;
    if (id && FrameIdIsValid(id)) FrameDestroyRecord(FrameFromId(id));
}

} // namespace

void FrameGamepadRegisterHooks() {
    g_frameGamepadSeam.Register(&s_gamepadProcs);
}

// Drops all state at once and sends no messages to the frames.
void FrameGamepadReset() {
    s_registered.UnlinkAll();
    s_gamepadMode = s_focusMode = false;
    s_focus = s_scope = nullptr;
    s_markerId = 0;
    s_markerOffset = s_markerSize = {0, 0};
    for (auto &table : s_mapping)
        for (u32 &key : table) key = 0;
    for (i32 &key : s_buttonKey) key = 0;
}

void FrameRegisterMarkerImage(const FrameMarkerImageProcs *procs) {
    s_markerSeam.Register(procs);
}

void FrameSetGamepadMode(bool on) {
    // Every pad event calls this, so the usual case has to be cheap and free of side effects.
    if (on == s_gamepadMode) return;
    s_gamepadMode = on;
    const FrameCursorProcs *cursor = g_frameCursorSeam.Get();
    if (on) {
        cursor->show(0);
        FrameMouseSetGamepadMode(true);
        FrameTipActivate(nullptr);
    } else {
        cursor->show(1);
        // The focus is given up before the mouse takes over again, so its hover and marker are
        // gone by then.
        if (s_focusMode) FrameGamepadFocusEnd();
        FrameMouseSetGamepadMode(false);
        FrameMouseInvalidate();
    }
}

bool FrameGamepadIsMode() {
    return s_gamepadMode;
}

FrameRecord *FrameGamepadGetFocus() {
    return s_focus;
}

void FrameGamepadOnConnect(u32 pad) {
    FrameMsgBroadcast(FRAME_MSG_GAMEPAD_CONNECT, (void *)(unsigned_ptr)pad, nullptr);
}

void FrameGamepadOnDisconnect(u32 pad) {
    FrameMsgBroadcast(FRAME_MSG_GAMEPAD_DISCONNECT, (void *)(unsigned_ptr)pad, nullptr);
}

void FrameGamepadOnState(const void *record28) {
    FrameSetGamepadMode(true);
    SendWalk(FRAME_GAMEPAD_STATE, FRAME_MSG_GAMEPAD_STATE, const_cast<void *>(record28));
}

// Button 6 switches focus mode, 9 and 10 are held modifiers; true when the button was one of them.
bool FrameGamepadToggle(u32 button) {
    if (button == BUTTON_FOCUS_TOGGLE) {
        if (s_focusMode)
            FrameGamepadFocusEnd();
        else
            FocusBegin(FrameGetRoot());
    } else if (button != BUTTON_MODIFIER_A && button != BUTTON_MODIFIER_B) {
        return false;
    }
    // For the modifiers this slot is the held flag that selects the mapping table; their release
    // sets it back to 0.
    s_buttonKey[button] = CONSUMED;
    return true;
}

void FrameGamepadOnButtonDown(u32 pad, u32 button) {
    FrameSetGamepadMode(true);
    // Comes before the focus actions, so these three buttons never reach frames or mapping tables.
    if (FrameGamepadToggle(button)) return;
    ASSERTMSG(button < GAMEPAD_BUTTON_COUNT, "button < arrsize(ACTION_MAPPING)");
    if (s_focusMode && ACTION_MAPPING[button]) {
        // Focus mode implies a focused frame: FocusBegin sets both, and FrameGamepadFocusEnd
        // clears both.
        ASSERTMSG(s_focus != nullptr, "s_focus != NULL");
        u32 action = ACTION_MAPPING[button];
        i32 handled = 0;
        // Such a frame gets the action first and can replace the default by handling it.
        if (s_focus->m_gamepad.m_flags & FRAME_GAMEPAD_FOCUS_BUTTONS) {
            FrameGamepadFocusButtonMsg msg{pad, action};
            FrameMsgSend(s_focus, FRAME_MSG_GAMEPAD_FOCUS_BUTTON, &msg, &handled);
        }
        if (!handled) handled = FrameGamepadAction(action) ? 1 : 0;
        if (handled) {
            // Marks the press so that its release is swallowed too; no frame sees a release
            // without its press.
            s_buttonKey[button] = CONSUMED;
            return;
        }
    }
    FrameGamepadButtonMsg msg{pad, button};
    SendWalk(FRAME_GAMEPAD_BUTTONS, FRAME_MSG_GAMEPAD_BUTTON_DOWN, &msg);
    // Modifier 10 wins when both are held.
    u32 table = s_buttonKey[BUTTON_MODIFIER_B] == CONSUMED   ? 2
                : s_buttonKey[BUTTON_MODIFIER_A] == CONSUMED ? 1
                                                             : 0;
    u32 key = s_mapping[table][button];
    // The release sends this stored key, not a new lookup. If 9 is held while 4 goes down and is
    // let go first, releasing 4 still lifts the key from table 1.
    s_buttonKey[button] = (i32)key;
    if (key) FrameKeyOnDown(key, 0, 0);
}

void FrameGamepadOnButtonUp(u32 pad, u32 button) {
    FrameSetGamepadMode(true);
    if (button == BUTTON_FOCUS_TOGGLE) return;
    if (button == BUTTON_MODIFIER_A || button == BUTTON_MODIFIER_B) {
        s_buttonKey[button] = 0;
        return;
    }
    ASSERTMSG(button < GAMEPAD_BUTTON_COUNT, "button < arrsize(ACTION_MAPPING)");
    // The press went to focus handling, so neither a message nor a key may follow.
    if (s_buttonKey[button] == CONSUMED) {
        s_buttonKey[button] = 0;
        return;
    }
    FrameGamepadButtonMsg msg{pad, button};
    SendWalk(FRAME_GAMEPAD_BUTTONS, FRAME_MSG_GAMEPAD_BUTTON_UP, &msg);
    u32 key = (u32)s_buttonKey[button];
    s_buttonKey[button] = 0;
    if (key) FrameKeyOnUp(key, 0, 0);
}

// Frame API.
void FrameSetGamepadFlags(u32 frameId, u32 setMask, u32 clearMask) {
    // Clearing comes before setting, so a bit in both masks ends up set: flags 6 with set 1 and
    // clear 3 become 5.
    if (FrameRecord *frame = ApiFrame(frameId))
        frame->m_gamepad.m_flags = setMask | (frame->m_gamepad.m_flags & ~clearMask);
}

void FrameGamepadRegister(u32 frameId) {
    // Linking at the tail gives the registration order that FrameGamepadNext keeps within a layer.
    if (FrameRecord *frame = ApiFrame(frameId)) s_registered.LinkTail(frame);
}

i32 FrameGamepadFocusBegin(u32 frameId) {
    // Id 0 stands for the root frame, which makes the whole tree the scope.
    FrameRecord *frame = frameId ? ApiFrame(frameId) : FrameGetRoot();
    if (!frame || !s_gamepadMode) return 0;
    return FocusBegin(frame) ? 1 : 0;
}

void FrameSetGamepadPoint(u32 frameId, FrameVec2 point) {
    if (FrameRecord *frame = ApiFrame(frameId)) frame->m_gamepad.m_point = point;
}

void FrameSetGamepadFocusArt(const wchar *artFilename, FrameVec2 artSize, FrameVec2 hotSpot) {
    FrameGamepadSetMarker(artFilename, artSize, hotSpot);
}

void FrameGamepadSetMarker(const wchar *artFilename, FrameVec2 artSize, FrameVec2 hotSpot) {
    // The old marker goes first in every case, so a null file name or a failed load leaves no
    // marker.
    DestroyMarker();
    if (!artFilename) {
        s_markerOffset = s_markerSize = {0, 0};
        return;
    }
    // The marker is placed by its lower-left corner, while the hot spot counts down from the top
    // of the art. Art of 32 by 32 with hot spot {4, 6} gives {-4, -26}: for a focus at (100, 200)
    // the corner lies at (96, 174), the top at 206 and the hot spot 6 below it.
    s_markerOffset = {-hotSpot.x, hotSpot.y - artSize.y};
    s_markerSize = artSize;
    const FrameMarkerImageProcs *image = s_markerSeam.Get();
    if (!image->imageProc || !image->setImage) return;
    HGrTexture texture = GrTextureLoad(artFilename, 0x30);
    if (!texture) return;
    const u32 op = 7, argument = 18;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &argument, nullptr, nullptr, 992, 0);
    // Closed before the material is tested, so the failing path does not leak the texture handle.
    HandleClose(texture);
    if (!material) return;
    u32 id = FrameCreate(0, FRAME_STYLE_OVERLAY, 0, image->imageProc, nullptr, nullptr);
    if (id && FrameIdIsValid(id)) {
        s_markerId = id;
        image->setImage(id, material, artSize, {1, 1}, {0, 0});
        FrameSetLayer(id, INT_MAX);
        FrameRectPlace(FrameFromId(id), {0, 0}, artSize, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
        // The marker may be replaced while focus mode runs; the new one must then appear at once,
        // on the current focus.
        FrameShow(id, s_focusMode ? 1 : 0);
        if (s_focus) PlaceMarker(FocusPoint(s_focus));
    }
    // Reached whether or not the frame was created, so the handle is released either way.
    HandleClose(material);
}

void FrameSetGamepadMapping(u32 modifier, u32 buttonsCount, const u32 *mapping) {
    if (!CHECKMSG_REPORT(modifier == 0 || modifier == BUTTON_MODIFIER_A || modifier == BUTTON_MODIFIER_B,
                         "IsValidModifier(modifier)"))
        return;
    // The loop below reads a full table from mapping, so a caller with another count is turned
    // away.
    if (!CHECKMSG_REPORT(buttonsCount == GAMEPAD_BUTTON_COUNT, "buttonsCount == GAMEPAD_BUTTON_COUNT"))
        return;
    // Modifier 0 fills table 0, 9 fills table 1 and 10 fills table 2, matching the choice made in
    // FrameGamepadOnButtonDown.
    u32 table = modifier == BUTTON_MODIFIER_B ? 2 : modifier == BUTTON_MODIFIER_A ? 1 : 0;
    for (u32 i = 0; i < GAMEPAD_BUTTON_COUNT; ++i) s_mapping[table][i] = mapping[i];
}
