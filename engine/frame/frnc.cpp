// Non-client tracking: the pressed and hovered part (title, close button, edges, corners) of the frame
// under the mouse, the resize cursors, moving a frame by its title, resizing it by its edges, and closing
// it through its close button. The mouse layer hands its presses, moves and releases here.
#include "base/core/assert.h"
#include "engine/frame/frint.h"

#include <algorithm>

namespace {

// Runs one drag at a time from values kept at file level. A press records the frame, the element,
// the mouse position and the frame's offsets and size; later moves compute the new place and size
// from those press values, and the release ends the drag or closes the frame. Changes of the
// pressed or hovered element reach the tracked frame through FrameNonclientSetElements. Messages
// sent on the way may destroy the frame or reset the tracking, so its id is taken beforehand and
// looked up again after them.
constexpr float MOVE_THRESHOLD_SQUARED = 16.0f; // 4 UI units
constexpr float MIN_SIZE = 10.0f;

FrameRecord *s_tracked; // the non-client focus frame being tracked, or none
u32 s_click;            // the element pressed
u32 s_track;            // the element under the mouse
bool s_moving;          // the drag went beyond the threshold
float s_pressX, s_pressY;
float s_offsetX, s_offsetTop; // from the parent's client left and top edges, at the press
float s_width, s_height;      // at the press; 0 keeps a dimension automatic
u32 s_cursorKind = (u32)-1;

u32 IdOf(const FrameRecord *frame) {
    return frame ? frame->m_msg.m_id : 0;
}

// Needs the edge and corner values to form one unbroken run; a value inserted between the two
// bounds would count as a resize part.
bool IsResize(u32 element) {
    return element >= FRAME_NC_TOP_LEFT && element <= FRAME_NC_LEFT;
}

void FrameNonclientSetCursor(u32 element) {
    u32 kind;
    switch (element) {
    case FRAME_NC_TOP_LEFT:
    case FRAME_NC_BOTTOM_RIGHT: kind = 5; break;
    case FRAME_NC_TOP_RIGHT:
    case FRAME_NC_BOTTOM_LEFT: kind = 4; break;
    case FRAME_NC_RIGHT:
    case FRAME_NC_LEFT: kind = 2; break;
    case FRAME_NC_TOP:
    case FRAME_NC_BOTTOM: kind = 3; break;
    default: kind = 0; break;
    }
    // Moves arrive constantly, so the system cursor is selected only on a change. The initial -1
    // equals no kind and lets the first call through.
    if (kind == s_cursorKind) return;
    s_cursorKind = kind;
    FrameCursorSelectSystem(kind);
}

void FrameNonclientSetElements(u32 click, u32 track, u32 value) {
    if (click == s_click && track == s_track) return;
    // One bit for each element whose look may have changed, old and new alike: a hover going from
    // element 3 to 5 gives 8 | 32 = 40.
    u32 mask = 0;
    if (click != s_click) mask |= (1u << s_click) | (1u << click);
    if (track != s_track) mask |= (1u << s_track) | (1u << track);
    // Stored before the message goes out, so a handler asking for the state already sees the new
    // elements.
    s_click = click;
    s_track = track;
    if (!s_tracked) return;
    FrameNonclientMsg msg{value, mask, click, track};
    FrameMsgSend(s_tracked, FRAME_MSG_NONCLIENT, &msg, nullptr);
}

void Motion(const FrameMouseEvent &evt, float *dx, float *dy) {
    // Clamping stops the drag at the screen's edge. The fractions become UI units: from 0.25 to
    // 0.5 on a screen 800 wide gives dx = 200. y grows upwards.
    float x = std::clamp(evt.x, 0.0f, 1.0f), y = std::clamp(evt.y, 0.0f, 1.0f);
    FrameVec2 screen = FrameRectGetScreen();
    *dx = (x - s_pressX) * screen.x;
    *dy = (y - s_pressY) * screen.y;
}

void FrameNonclientResize(FrameRecord *frame, float dx, float dy) {
    // The threshold only guards the start; once s_moving is set, the frame can also be dragged
    // back to its first size.
    if (!s_moving && dx * dx + dy * dy <= MOVE_THRESHOLD_SQUARED) return;
    u32 e = s_click;
    bool left = e == FRAME_NC_TOP_LEFT || e == FRAME_NC_BOTTOM_LEFT || e == FRAME_NC_LEFT;
    bool right = e == FRAME_NC_TOP_RIGHT || e == FRAME_NC_BOTTOM_RIGHT || e == FRAME_NC_RIGHT;
    bool bottom = e == FRAME_NC_BOTTOM_RIGHT || e == FRAME_NC_BOTTOM_LEFT || e == FRAME_NC_BOTTOM;
    bool top = e == FRAME_NC_TOP_LEFT || e == FRAME_NC_TOP_RIGHT || e == FRAME_NC_TOP;
    // Each move starts again from the size at the press, so rounding and limits never add up over
    // a drag.
    float w = s_width, h = s_height;
    if (left) w = std::max(s_width - dx, MIN_SIZE);
    if (right) w = std::max(s_width + dx, MIN_SIZE);
    if (bottom) h = std::max(s_height - dy, MIN_SIZE);
    if (top) h = std::max(s_height + dy, MIN_SIZE);
    const FrameRectPart &rect = frame->m_rect;
    // By effect, m_defWidth and m_defHeight are lower bounds and m_minWidth and m_minHeight upper
    // bounds. Zero means no bound, and the upper one is applied last, so it wins.
    if (rect.m_defWidth) w = std::max(w, (float)rect.m_defWidth);
    if (rect.m_defHeight) h = std::max(h, (float)rect.m_defHeight);
    if (rect.m_minWidth) w = std::min(w, (float)rect.m_minWidth);
    if (rect.m_minHeight) h = std::min(h, (float)rect.m_minHeight);
    float x = s_offsetX, fromTop = s_offsetTop;
    // Uses the limited width, not dx, to hold the right edge still: offset 100, width 200 and dx
    // -30 give w 230 and x 70, with the right edge still at 300.
    if (left) x = s_offsetX - (w - s_width);
    // Likewise holds the bottom edge: offset 50, height 100 and dy 20 give h 120 and fromTop 30,
    // both ending at 150.
    if (top) fromTop = s_offsetTop + s_height - h;
    if (!s_moving) {
        s_moving = true;
        u32 id = IdOf(frame);
        FrameStateChange(frame, FRAME_STATE_RESIZING, 0, 0);
        FrameMsgSend(frame, FRAME_MSG_RESIZE_BEGIN, nullptr, nullptr);
        // A handler may have destroyed the frame; comparing pointers does not touch its memory.
        if (!FrameIdIsValid(id) || FrameFromId(id) != frame) return;
    }
    FrameRectMoveFromTop(frame, {x, fromTop});
    FrameRectSetWidth(frame, w);
    FrameRectSetHeight(frame, h);
}

void OnDestroy(FrameRecord *frame) {
    // Tracking must have moved on or been reset before the frame is destroyed, or s_tracked would
    // dangle.
    ASSERTMSG(frame != s_tracked, "this != s_focus");
    FrameNonclientRemoveText(frame);
}

const FrameNonClientProcs s_nonClientProcs{OnDestroy};

} // namespace

void FrameNonclientRegisterHooks() {
    g_frameNonClientSeam.Register(&s_nonClientProcs);
}

void FrameNonclientOnDown(FrameRecord *frame, const FrameMouseEvent &evt, u32 element) {
    if (evt.buttonState != 1) return;                                    // the left button alone
    if (!(evt.x >= 0 && evt.x <= 1 && evt.y >= 0 && evt.y <= 1)) return; // position unknown (captured)
    s_tracked = frame;
    s_pressX = evt.x;
    s_pressY = evt.y;
    s_moving = false;
    FrameRecord *parent = FrameParentOf(frame);
    const FrameRect &f = frame->m_rect.m_frame;
    if (IsResize(element) || element == FRAME_NC_TITLE) {
        s_offsetX = f.x0 - (parent ? parent->m_rect.m_client.x0 : 0);
        s_offsetTop = FrameRectGetTopOffset(frame);
    }
    if (IsResize(element)) {
        s_width = f.x1 - f.x0;
        s_height = f.y1 - f.y0;
        const FramePlacement &p = frame->m_rect.m_placement;
        // A drag of a single edge leaves the other dimension automatic when the placement has
        // equal anchors there; corners set both.
        if ((element == FRAME_NC_TOP || element == FRAME_NC_BOTTOM) && p.x0 == p.x1) s_width = 0;
        if ((element == FRAME_NC_RIGHT || element == FRAME_NC_LEFT) && p.y0 == p.y1) s_height = 0;
    }
    // Other elements take no press: s_click keeps its value and no message is sent.
    if (element != FRAME_NC_CLOSE && !IsResize(element) && element != FRAME_NC_TITLE) return;
    FrameNonclientSetCursor(element);
    FrameNonclientSetElements(element, element, evt.doubleClick & 1);
}

void FrameNonclientOnMove(FrameRecord *frame, const FrameMouseEvent &evt, u32 element) {
    s_tracked = frame;
    u32 track = s_track;
    u32 id = IdOf(frame);
    float dx, dy;
    if (IsResize(s_click)) {
        Motion(evt, &dx, &dy);
        FrameNonclientResize(frame, dx, dy);
    } else if (s_click == FRAME_NC_TITLE) {
        Motion(evt, &dx, &dy);
        // Until the threshold is passed the hover still follows the mouse; afterwards it stays
        // frozen on the last element.
        if (!s_moving && dx * dx + dy * dy <= MOVE_THRESHOLD_SQUARED) {
            track = element;
        } else {
            if (!s_moving) {
                s_moving = true;
                FrameStateChange(frame, FRAME_STATE_MOVING, 0, 0);
                FrameMsgSend(frame, FRAME_MSG_MOVE_BEGIN, nullptr, nullptr);
            }
            if (FrameIdIsValid(id) && FrameFromId(id) == frame)
                FrameRectMoveFromTop(frame, {s_offsetX + dx, s_offsetTop - dy});
        }
    } else if (s_click == FRAME_NC_CLOSE) {
        // The press stays on the close button while the hover follows the mouse, so the frame can
        // tell whether a release would close it.
        track = element;
    } else {
        FrameNonclientSetCursor(element);
        track = element;
    }
    // A begin handler may have called FrameNonclientReset, which leaves nothing to report to.
    if (s_tracked) FrameNonclientSetElements(s_click, track, evt.doubleClick & 1);
}

void FrameNonclientOnUp(FrameRecord *frame, const FrameMouseEvent &evt, u32 element) {
    s_tracked = frame;
    u32 id = IdOf(frame);
    auto alive = [&] { return FrameIdIsValid(id) && FrameFromId(id) == frame; };
    if (IsResize(s_click) && s_moving) {
        s_moving = false;
        FrameStateChange(frame, 0, FRAME_STATE_RESIZING, 0);
        FrameMsgSend(frame, FRAME_MSG_RESIZE_END, nullptr, nullptr);
    } else if (s_click == FRAME_NC_TITLE && s_moving) {
        s_moving = false;
        FrameStateChange(frame, 0, FRAME_STATE_MOVING, 0);
        FrameMsgSend(frame, FRAME_MSG_MOVE_END, nullptr, nullptr);
    } else if (s_click == FRAME_NC_CLOSE && element == FRAME_NC_CLOSE) {
        FrameClose(id);
        if (!alive()) return;
    }
    s_moving = false;
    if (!alive() || !s_tracked) return;
    FrameNonclientSetCursor(element);
    FrameNonclientSetElements(0, element, evt.doubleClick & 1);
}

void FrameNonclientReset() {
    // Must run before s_tracked is cleared, or the frame would never hear that its press and hover
    // ended.
    FrameNonclientSetElements(0, 0, 0);
    s_tracked = nullptr;
    s_moving = false;
}

void FrameNonclientResetState() {
    s_tracked = nullptr;
    s_click = s_track = 0;
    s_moving = false;
    // Makes the next cursor request go through even if it asks for the same kind as before.
    s_cursorKind = (u32)-1;
}

u32 FrameNonclientGetCursorKind() {
    return s_cursorKind;
}

void FrameNonclientGetStateOf(FrameRecord *frame, u32 *click, u32 *track) {
    // The null test matters: with nothing tracked, a null frame would otherwise match s_tracked.
    bool tracked = frame && frame == s_tracked;
    if (click) *click = tracked ? s_click : 0;
    if (track) *track = tracked ? s_track : 0;
}

void FrameNonclientGetState(u32 frameId, u32 *click, u32 *track) {
    FrameNonclientGetStateOf(FrameIdIsValid(frameId) ? FrameFromId(frameId) : nullptr, click, track);
}
