// Frame rectangles and positions: placements, the rect computation, the pending position queue worked
// off parents first, measuring, hit tests, pixel snapping and the projection of a frame.
#include "base/core/assert.h"
#include "base/rtl/rtlmath.h"
#include "engine/frame/frint.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <cmath>

// Until FrameRectSetScreen runs the screen is 0 by 0 and a parentless frame computes to an empty
// rect. The pixel size, in UI units, stays above zero because FrameRectSnapOut divides by it.
static float s_screenWidth;
static float s_screenHeight;
static float s_pixelSize = 1.0f;
// Pending position updates in order of queuing; a frame is in it at most once.
static TListDeclare<FrameRectPart, offsetof(FrameRectPart, m_queueLink)> s_queue;

// Unbounded measuring hands this size to the frame.
static constexpr float MEASURE_UNBOUNDED = 100000.0f;
// Edge changes below this many UI units are noise.
static constexpr float RECT_TOLERANCE = 0.1f;

// Queues nothing: frames already laid out keep their rects until positioned again, for which
// FrameRectInvalidateAll covers the whole tree.
void FrameRectSetScreen(float width, float height, float pixelSize) {
    s_screenWidth = width;
    s_screenHeight = height;
    s_pixelSize = pixelSize > 0 ? pixelSize : 1.0f;
}

FrameVec2 FrameRectGetScreen() {
    return {s_screenWidth, s_screenHeight};
}

float FrameRectGetPixel() {
    return s_pixelSize;
}

static FrameRect ScreenRect() {
    return {0, 0, s_screenWidth, s_screenHeight};
}

// Message handlers can destroy the frame they are called for, so callers save the id beforehand
// and ask here before touching the frame again.
static bool FrameAlive(u32 id, const FrameRecord *frame) {
    return FrameIdIsValid(id) && FrameFromId(id) == frame;
}

// Force marks the frame POSITION_INVALID, which makes FrameRectApply send FRAME_MSG_SIZE even when
// the client size comes out the same.
void FrameRectQueue(FrameRecord *frame, bool force) {
    if (force && !(frame->m_state & FRAME_STATE_POSITION_INVALID)) {
        FrameStateChange(frame, FRAME_STATE_POSITION_INVALID, 0, 0);
    }
    s_queue.LinkTail(&frame->m_rect);
}

bool FrameRectIsQueued(const FrameRecord *frame) {
    return frame->m_rect.m_queueLink.IsLinked();
}

void FrameRectInit(FrameRecord *frame) {
    // Must be set before queuing: the pass gets from the queued part to its frame through this
    // pointer.
    frame->m_rect.m_owner = frame;
    FrameRectQueue(frame, false);
}

// Runs when a child is created or destroyed. PARENT_UPDATE_NOW wins if both styles are set and
// goes through FrameRectUpdate at once; the other style leaves the parent to the pass.
static void FrameRectParentRules(FrameRecord *frame) {
    FrameRecord *parent = FrameParentOf(frame);
    if (!parent) return;
    if (frame->m_styles & FRAME_STYLE_PARENT_UPDATE_NOW) {
        // A parent that is going away is not worth positioning again.
        if (!(parent->m_state & FRAME_STATE_DESTROYING)) FrameRectUpdate(parent);
    } else if (frame->m_styles & FRAME_STYLE_PARENT_UPDATE) {
        FrameRectQueue(parent, true);
    }
}

void FrameRectOnCreate(FrameRecord *frame) {
    FrameRectParentRules(frame);
}

void FrameRectDestroy(FrameRecord *frame) {
    FrameRectParentRules(frame);
    // Comes last because positioning the parent just above can queue its children again, this
    // frame among them, and the pass must not meet a destroyed frame.
    frame->m_rect.m_queueLink.Unlink();
}

static FrameRect ClientOfParent(const FrameRecord *frame) {
    FrameRecord *parent = FrameParentOf(frame);
    return parent ? parent->m_rect.m_client : ScreenRect();
}

// The placement's rect relative to the parent's client x0, y0 corner, for a client of W by H.
static FrameRect PlacementRect(const FramePlacement &p, float W, float H) {
    FrameRect r;
    // The stored values are distances whose base depends on the flags. With W = 200: LEFT and
    // RIGHT with 10 and 20 give 10..180, RIGHT alone with 50 and 10 gives 150..190, and no flag
    // with 30 and 50 counts from the centre, 70..150.
    u32 h = p.flags & (FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT);
    if (h == (FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT))
        r.x0 = p.x0, r.x1 = std::max(p.x0, W - p.x1);
    else if (h == FRAME_PLACE_LEFT)
        r.x0 = p.x0, r.x1 = p.x1;
    else if (h == FRAME_PLACE_RIGHT)
        r.x0 = W - p.x0, r.x1 = W - p.x1;
    else
        r.x0 = W / 2 - p.x0, r.x1 = W / 2 + p.x1;
    // Y grows upward and TOP distances run down from H, so y0 is the larger one: with H = 300, y0
    // = 70 and y1 = 20 give 230..280.
    u32 v = p.flags & (FRAME_PLACE_BOTTOM | FRAME_PLACE_TOP);
    if (v == (FRAME_PLACE_BOTTOM | FRAME_PLACE_TOP))
        r.y0 = p.y0, r.y1 = std::max(p.y0, H - p.y1);
    else if (v == FRAME_PLACE_TOP)
        r.y0 = H - p.y0, r.y1 = H - p.y1;
    else if (v == FRAME_PLACE_BOTTOM)
        r.y0 = p.y0, r.y1 = p.y1;
    else
        r.y0 = H / 2 - p.y0, r.y1 = H / 2 + p.y1;
    // Reversed edges collapse onto x1 or y1, so sizes are never negative. Callers read a zero size
    // as an extent left open, to be filled by the form or by measuring.
    if (r.x1 < r.x0) r.x0 = r.x1;
    if (r.y1 < r.y0) r.y0 = r.y1;
    return r;
}

// Sizes set on the frame win per axis: a set width of 120, no set height and a form default of 100
// by 40 give 120 by 40. An axis without either stays 0 and imposes no minimum.
static void DefaultSize(FrameRecord *frame, float *w, float *h) {
    u32 dw = frame->m_rect.m_defWidth, dh = frame->m_rect.m_defHeight;
    if (!dw || !dh) {
        u32 fw = 0, fh = 0;
        if (g_frameFormSeam.Get()->defSize(frame, &fw, &fh)) {
            if (!dw) dw = fw;
            if (!dh) dh = fh;
        }
    }
    *w = (float)dw;
    *h = (float)dh;
}

// Computes the new frame rect; false when a message destroyed the frame meanwhile.
static bool FrameRectCompute(FrameRecord *frame, FrameRect *out) {
    FrameRecord *parent = FrameParentOf(frame);
    if (!parent) {
        *out = ScreenRect();
        return true;
    }
    const FrameRect C = parent->m_rect.m_client;
    // A filling frame takes the parent's client as it is; placement, default size and the parent's
    // child offset play no part.
    if (frame->m_styles & FRAME_STYLE_FILL_PARENT) {
        *out = C;
        return true;
    }
    float W = C.x1 - C.x0, H = C.y1 - C.y0;
    FrameRect R = PlacementRect(frame->m_rect.m_placement, W, H);
    float w = R.x1 - R.x0, h = R.y1 - R.y0;
    if (!w || !h) {
        FrameVec2 form{0, 0};
        if (g_frameFormSeam.Get()->size(frame, W, H, &form)) {
            if (!w) w = form.x;
            if (!h) h = form.y;
        }
    }
    // Measuring sends messages, so it is the last resort after placement and form. A known extent
    // is passed on as the room available: a placement 80 wide with no height is measured at width
    // 80, or at the default width if larger.
    if (!w || !h) {
        u32 id = frame->m_msg.m_id;
        FrameVec2 need = FrameRectMeasure(frame, w ? w : s_screenWidth, h ? h : s_screenHeight);
        if (!FrameAlive(id, frame)) return false;
        if (!w) w = need.x;
        if (!h) h = need.y;
    }
    float dw, dh;
    DefaultSize(frame, &dw, &dh);
    // The default size is a minimum. Outside the FORM case the origin does not move for it, so a
    // frame raised from 80 to 120 wide grows to the right.
    w = std::max(w, dw);
    h = std::max(h, dh);

    float ox = 0, oy = 0;
    const FramePlacement &p = frame->m_rect.m_placement;
    if (!(p.flags & FRAME_PLACE_FORM)) {
        ox = R.x0;
        oy = R.y0;
        // A top-anchored frame without a placement height grows downward from its anchor line.
        if ((p.flags & FRAME_PLACE_TOP) && R.y1 - R.y0 == 0) oy = R.y0 - h;
    } else {
        // The form gives y as the gap below the parent's top: H = 300, form.y = 20 and h = 50 put
        // the bottom at 230. Without an answer the frame sits in the client's lower left corner.
        FrameVec2 form{0, 0};
        if (g_frameFormSeam.Get()->position(frame, W, H, w, h, &form)) {
            ox = form.x;
            oy = H - form.y - h;
        }
    }
    FrameRect F;
    // Both styles together centre the frame on the screen and leave the offset above unused. Other
    // frames add the parent's child offset here, which is how FrameRectSetChildOffset moves them.
    if ((frame->m_styles & (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP)) ==
        (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP)) {
        F.x0 = s_screenWidth / 2 - w / 2;
        F.y0 = s_screenHeight / 2 - h / 2;
    } else {
        F.x0 = parent->m_rect.m_offsetX + C.x0 + ox;
        F.y0 = parent->m_rect.m_offsetY + C.y0 + oy;
    }
    F.x1 = F.x0 + w;
    F.y1 = F.y0 + h;
    *out = F;
    return true;
}

// FrameRectApply replaces a stored rect just when this is true, so small moves add up instead of
// getting lost: from 10.0, edges at 10.04 and 10.08 are ignored and 10.12 is taken over.
static bool Differs(const FrameRect &a, const FrameRect &b) {
    return std::fabs(a.x0 - b.x0) >= RECT_TOLERANCE || std::fabs(a.y0 - b.y0) >= RECT_TOLERANCE ||
           std::fabs(a.x1 - b.x1) >= RECT_TOLERANCE || std::fabs(a.y1 - b.y1) >= RECT_TOLERANCE;
}

static bool SizeDiffers(const FrameRect &a, const FrameRect &b) {
    return std::fabs((a.x1 - a.x0) - (b.x1 - b.x0)) >= RECT_TOLERANCE ||
           std::fabs((a.y1 - a.y0) - (b.y1 - b.y0)) >= RECT_TOLERANCE;
}

FrameRect FrameRectSnapOut(const FrameRect &r) {
    float p = s_pixelSize;
    return {std::floor(r.x0 / p + 0.01f) * p, std::floor(r.y0 / p + 0.01f) * p,
            std::ceil(r.x1 / p - 0.01f) * p, std::ceil(r.y1 / p - 0.01f) * p};
}

// A false result also means there is a parent, which callers rely on when they read its rects
// without a test.
static bool IsScreenLevel(const FrameRecord *frame) {
    return !FrameParentOf(frame) || (frame->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY));
}

// Applies a new frame rect; false when a message destroyed the frame.
static bool FrameRectApply(FrameRecord *frame, FrameRect F) {
    ASSERTMSG(MathRectIsValid(F), "MathRectIsValid(rect)");
    u32 id = frame->m_msg.m_id;
    FrameRectPart &rp = frame->m_rect;
    FrameRecord *parent = FrameParentOf(frame);
    // A popup is first shifted into the screen at full size: 700..900 on a screen 800 wide becomes
    // 600..800. The clamps then cut one that is too large: -50..900 shifts to 0..950 and ends as
    // 0..800.
    if (frame->m_styles & FRAME_STYLE_POPUP) {
        if (F.x0 < 0)
            F.x1 -= F.x0, F.x0 = 0;
        else if (F.x1 > s_screenWidth)
            F.x0 -= F.x1 - s_screenWidth, F.x1 = s_screenWidth;
        if (F.y0 < 0)
            F.y1 -= F.y0, F.y0 = 0;
        else if (F.y1 > s_screenHeight)
            F.y0 -= F.y1 - s_screenHeight, F.y1 = s_screenHeight;
        F.x0 = std::clamp(F.x0, 0.0f, s_screenWidth);
        F.x1 = std::clamp(F.x1, F.x0, s_screenWidth);
        F.y0 = std::clamp(F.y0, 0.0f, s_screenHeight);
        F.y1 = std::clamp(F.y1, F.y0, s_screenHeight);
    }
    // The size test needs the old rect, so it comes before the store. The store comes before the
    // messages, so handlers already read the new rect.
    bool frameChanged = Differs(F, rp.m_frame);
    bool sizeChanged = frameChanged && SizeDiffers(F, rp.m_frame);
    if (frameChanged) rp.m_frame = F;

    FrameRect visible = IsScreenLevel(frame) ? ScreenRect() : FrameRectSnapOut(parent->m_rect.m_view);
    bool clipped = F.x1 <= visible.x0 || F.x0 >= visible.x1 || F.y1 <= visible.y0 || F.y0 >= visible.y1;
    if (clipped != ((frame->m_state & FRAME_STATE_CLIPPED) != 0)) {
        FrameStateChange(frame, clipped ? FRAME_STATE_CLIPPED : 0, clipped ? 0 : FRAME_STATE_CLIPPED, 0);
    }

    FrameInsets in{0, 0, 0, 0};
    // The insets stay zero if no handler fills them in. If they exceed the frame, the client
    // collapses onto its x1 or y1: 0..10 with insets 8 and 6 gives 8..4, then 4..4.
    FrameMsgSend(frame, FRAME_MSG_GET_INSETS, nullptr, &in);
    if (!FrameAlive(id, frame)) return false;
    FrameRect client{F.x0 + in.x0, F.y0 + in.y0, F.x1 - in.x1, F.y1 - in.y1};
    if (client.x0 > client.x1) client.x0 = client.x1;
    if (client.y0 > client.y1) client.y0 = client.y1;
    bool clientChanged = Differs(client, rp.m_client);
    bool clientSizeChanged = clientChanged && SizeDiffers(client, rp.m_client);
    if (clientChanged) rp.m_client = client;

    FrameRect view;
    // Normalized or offset frames narrow the parent's view to their own client, and an empty
    // overlap becomes a zero-size rect. The others take the screen or the parent's view unchanged,
    // so their content can reach beyond their client.
    if (parent && ((frame->m_styles & FRAME_STYLE_NORMALIZED) || (frame->m_state & FRAME_STATE_OFFSET))) {
        const FrameRect &pv = parent->m_rect.m_view;
        view = {std::max(client.x0, pv.x0), std::max(client.y0, pv.y0), std::min(client.x1, pv.x1),
                std::min(client.y1, pv.y1)};
        if (view.x1 < view.x0) view.x1 = view.x0;
        if (view.y1 < view.y0) view.y1 = view.y0;
    } else if (IsScreenLevel(frame)) {
        view = ScreenRect();
    } else {
        view = parent->m_rect.m_view;
    }
    bool viewChanged = Differs(view, rp.m_view);
    if (viewChanged) rp.m_view = view;

    g_frameContentSeam.Get()->rectsChanged(frame, sizeChanged, clientSizeChanged, clientChanged, viewChanged);
    // Children are placed in the client and clipped by the view, so either change queues them.
    // Their own apply then passes the change on to the next level.
    if (clientChanged || viewChanged) {
        for (FrameRelation *c = frame->m_relation.m_childList.Head(); c;
             c = frame->m_relation.m_childList.Next(c)) {
            if (c->m_frame) FrameRectQueue(c->m_frame, false);
        }
    }
    if (clientSizeChanged || (frame->m_state & FRAME_STATE_POSITION_INVALID)) {
        // Cleared before the message so that a forced update requested by the handler survives.
        // The rect in the message is the frame seen from the client corner: frame 0..100 with
        // client 5..95 gives -5..95.
        FrameStateChange(frame, 0, FRAME_STATE_POSITION_INVALID, 0);
        FrameMsgSize size{client.x1 - client.x0,
                          client.y1 - client.y0,
                          {F.x0 - client.x0, F.y0 - client.y0, F.x1 - client.x0, F.y1 - client.y0}};
        FrameMsgSend(frame, FRAME_MSG_SIZE, &size, nullptr);
        if (!FrameAlive(id, frame)) return false;
    }
    // A frame not yet positioned is told its place even if its rect equals the stored one.
    if ((frameChanged || !(frame->m_state & FRAME_STATE_POSITIONED)) && parent) {
        const FrameRect &pc = parent->m_rect.m_client;
        FrameMsgMoved moved{F.x0 - pc.x0, F.y0 - pc.y0,  F.x1 - F.x0,
                            F.y1 - F.y0,  pc.x1 - pc.x0, pc.y1 - pc.y0};
        FrameMsgSend(frame, FRAME_MSG_MOVED, &moved, nullptr);
        if (!FrameAlive(id, frame)) return false;
    }
    return true;
}

// Computes, applies and lays out one frame; false when it is gone.
static bool FrameRectPosition(FrameRecord *frame) {
    u32 id = frame->m_msg.m_id;
    FrameRect F;
    if (!FrameRectCompute(frame, &F)) return false;
    if (!FrameRectApply(frame, F)) return false;
    // The anchor layout needs the final client size, so it follows the apply. POSITIONED is set
    // last, because the first FRAME_MSG_MOVED depends on it still being clear.
    if (frame->m_anchors.Count()) {
        const FrameRect &c = frame->m_rect.m_client;
        FrameAnchorLayout(frame, c.x1 - c.x0, c.y1 - c.y0);
        if (!FrameAlive(id, frame)) return false;
    }
    if (!(frame->m_state & FRAME_STATE_POSITIONED)) FrameStateChange(frame, FRAME_STATE_POSITIONED, 0, 0);
    return true;
}

// The head is read afresh each round because handlers may queue or destroy frames. Unlinking
// before positioning keeps a request made meanwhile, and such requests are worked off in this same
// pass.
void FrameRectUpdatePass() {
    while (FrameRectPart *part = s_queue.Head()) {
        s_queue.Unlink(part);
        FrameRecord *frame = part->m_owner;
        FrameRecord *parent = FrameParentOf(frame);
        // The parent's own update requeues its children.
        if (parent && !(parent->m_state & FRAME_STATE_POSITIONED)) continue;
        FrameRectPosition(frame);
    }
}

// Positions the frame at once where possible and otherwise queues it. A parentless frame skips the
// checks, as its rect is simply the screen.
void FrameRectUpdate(FrameRecord *frame) {
    u32 id = frame->m_msg.m_id;
    FrameRecord *parent = FrameParentOf(frame);
    if (parent) {
        if (frame->m_styles & FRAME_STYLE_PARENT_UPDATE_NOW) {
            FrameRectUpdate(parent);
            if (!FrameAlive(id, frame)) return;
        } else if (frame->m_styles & FRAME_STYLE_PARENT_UPDATE) {
            FrameRectQueue(parent, true);
        }
        FrameMsgNotify(frame, FRAME_NOTIFY_POSITION, 0, 0);
        if (!FrameAlive(id, frame)) return;
        parent = FrameParentOf(frame);
        const FrameRect &C = parent->m_rect.m_client;
        FrameRect R = PlacementRect(frame->m_rect.m_placement, C.x1 - C.x0, C.y1 - C.y0);
        // A frame that must be measured waits for the pass, like one whose parent is not yet positioned.
        FrameVec2 form{0, 0};
        bool hasForm = g_frameFormSeam.Get()->size(frame, C.x1 - C.x0, C.y1 - C.y0, &form);
        // An axis is open when neither placement nor form sizes it: 80 by 0 waits for the pass
        // unless the form gives a height.
        if (!(frame->m_styles & FRAME_STYLE_FILL_PARENT) &&
            ((R.x1 - R.x0 == 0 && !(hasForm && form.x)) || (R.y1 - R.y0 == 0 && !(hasForm && form.y)))) {
            FrameRectQueue(frame, false);
            return;
        }
        if (!(parent->m_state & FRAME_STATE_POSITIONED)) {
            FrameRectQueue(frame, false);
            return;
        }
    }
    // The pass need not visit the frame again; unlinking first keeps requests its handlers make
    // meanwhile.
    frame->m_rect.m_queueLink.Unlink();
    FrameRectPosition(frame);
}

void FrameRectInvalidateAll() {
    FrameRecord *root = FrameGetRoot();
    if (!root) return;
    // Pre-order, so every parent is queued before its children.
    TArray<FrameRecord *> stack{64};
    stack.Add(root);
    while (stack.Count()) {
        FrameRecord *frame = stack.Pop();
        if (frame->m_state & FRAME_STATE_POSITIONED) FrameStateChange(frame, 0, FRAME_STATE_POSITIONED, 0);
        // Zeroed rects make FrameRectApply see a change and queue the children again. The pass
        // relies on that when it drops a child whose parent is not positioned.
        frame->m_rect.m_client = frame->m_rect.m_view = frame->m_rect.m_frame = FrameRect{0, 0, 0, 0};
        FrameRectQueue(frame, false);
        TList<FrameRelation> &children = frame->m_relation.m_childList;
        // The stack returns the last entry first, so pushing from the tail queues siblings in list
        // order.
        for (FrameRelation *c = children.Tail(); c; c = children.Prev(c)) {
            if (c->m_frame) stack.Add(c->m_frame);
        }
    }
}

static float ParentClientWidth(const FrameRecord *frame) {
    FrameRect c = ClientOfParent(frame);
    return c.x1 - c.x0;
}
static float ParentClientHeight(const FrameRecord *frame) {
    FrameRect c = ClientOfParent(frame);
    return c.y1 - c.y0;
}

// The reverse of PlacementRect: offset counts from the lower left corner of the parent's client
// and is stored as distances from the flagged edges. With W = 200, offset 150 and width 40 under
// RIGHT, x0 is 50 and x1 is 10. The parent's client must be current, since its size enters the
// result.
void FrameRectPlace(FrameRecord *frame, FrameVec2 offset, FrameVec2 size, u32 flags) {
    float W = ParentClientWidth(frame), H = ParentClientHeight(frame);
    FramePlacement &p = frame->m_rect.m_placement;
    float ox = offset.x, oy = offset.y, w = size.x, h = size.y;
    u32 hf = flags & (FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT);
    if (hf == (FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT))
        p.x0 = ox, p.x1 = W - ox - w;
    else if (hf == FRAME_PLACE_LEFT)
        p.x0 = ox, p.x1 = ox + w;
    else if (hf == FRAME_PLACE_RIGHT)
        p.x1 = W - ox - w, p.x0 = W - ox;
    else
        p.x0 = W / 2 - ox, p.x1 = ox + w - W / 2;
    u32 vf = flags & (FRAME_PLACE_BOTTOM | FRAME_PLACE_TOP);
    if (vf == (FRAME_PLACE_BOTTOM | FRAME_PLACE_TOP))
        p.y0 = oy, p.y1 = H - oy - h;
    else if (vf == FRAME_PLACE_BOTTOM)
        p.y0 = oy, p.y1 = oy + h;
    else if (vf == FRAME_PLACE_TOP)
        p.y1 = H - oy - h, p.y0 = H - oy;
    else
        p.y0 = H / 2 - oy, p.y1 = oy + h - H / 2;
    p.flags = flags;
    FrameRectQueue(frame, false);
}

// The size the placement asks for, not the one on screen: an open axis comes back as 0, so moving
// a frame leaves it open.
static FrameVec2 PlacementSize(const FrameRecord *frame) {
    FrameRect r =
        PlacementRect(frame->m_rect.m_placement, ParentClientWidth(frame), ParentClientHeight(frame));
    return {r.x1 - r.x0, r.y1 - r.y0};
}

// Replaces the old anchoring, so a frame that stretched with its parent is fixed at its present
// placement size.
void FrameRectMoveTo(FrameRecord *frame, FrameVec2 offset) {
    FrameRectPlace(frame, offset, PlacementSize(frame), FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
}

// offset.y is the gap from the client's top to the frame's top. A gap of 20 and a height of 50
// store y1 = 20 and y0 = 70.
void FrameRectMoveFromTop(FrameRecord *frame, FrameVec2 offset) {
    FrameVec2 size = PlacementSize(frame);
    FramePlacement &p = frame->m_rect.m_placement;
    p.flags = FRAME_PLACE_LEFT | FRAME_PLACE_TOP;
    p.x0 = offset.x;
    p.x1 = offset.x + size.x;
    p.y1 = offset.y;
    p.y0 = offset.y + size.y;
    FrameRectQueue(frame, false);
}

// Uses the last applied rect, so a placement change still in the queue does not show yet.
float FrameRectGetTopOffset(FrameRecord *frame) {
    return ClientOfParent(frame).y1 - frame->m_rect.m_frame.y1;
}

// Keeps the anchored edge, or the middle when no flag is set: in a client 200 wide, x0 = 30 and x1
// = 50 lie at 70..150; width 100 gives d = 10, x0 = 40, x1 = 60 and so 60..160. A stretched frame
// keeps its placement. Zero leaves the width to be measured.
void FrameRectSetWidth(FrameRecord *frame, float w) {
    if (w < 0) w = 1;
    FramePlacement &p = frame->m_rect.m_placement;
    u32 hf = p.flags & (FRAME_PLACE_LEFT | FRAME_PLACE_RIGHT);
    if (hf == FRAME_PLACE_LEFT)
        p.x1 = p.x0 + w;
    else if (hf == FRAME_PLACE_RIGHT)
        p.x0 = p.x1 + w;
    else if (!hf) {
        float d = (p.x1 - p.x0) / 2;
        p.x0 = w / 2 - d;
        p.x1 = w / 2 + d;
    }
    FrameRectQueue(frame, false);
}

// As for the width: BOTTOM keeps the lower edge, and TOP keeps the upper edge by moving y0.
void FrameRectSetHeight(FrameRecord *frame, float h) {
    if (h < 0) h = 1;
    FramePlacement &p = frame->m_rect.m_placement;
    u32 vf = p.flags & (FRAME_PLACE_BOTTOM | FRAME_PLACE_TOP);
    if (vf == FRAME_PLACE_BOTTOM)
        p.y1 = p.y0 + h;
    else if (vf == FRAME_PLACE_TOP)
        p.y0 = p.y1 + h;
    else if (!vf) {
        float d = (p.y1 - p.y0) / 2;
        p.y0 = h / 2 - d;
        p.y1 = h / 2 + d;
    }
    FrameRectQueue(frame, false);
}

void FrameRectSetChildOffset(FrameRecord *frame, FrameVec2 offset) {
    i16 x = (i16)std::lround(offset.x), y = (i16)std::lround(offset.y);
    FrameRectPart &rp = frame->m_rect;
    // The state is part of the test so that a first call with 0, 0 still sets FRAME_STATE_OFFSET,
    // which clips the frame's view to its own client. Offsets are whole units and must fit 16
    // bits.
    if (x == rp.m_offsetX && y == rp.m_offsetY && (frame->m_state & FRAME_STATE_OFFSET)) return;
    rp.m_offsetX = x;
    rp.m_offsetY = y;
    if (!(frame->m_state & FRAME_STATE_OFFSET)) {
        FrameStateChange(frame, FRAME_STATE_OFFSET, 0, 0);
        FrameRectQueue(frame, false);
    }
    for (FrameRelation *c = frame->m_relation.m_childList.Head(); c;
         c = frame->m_relation.m_childList.Next(c)) {
        if (c->m_frame) FrameRectQueue(c->m_frame, false);
    }
}

// Sizes going in and out include the insets: with 200 available and insets of 5 on each side, 190
// is offered, and an answer of 80 returns 90. Zero or less means no limit. A destroyed frame also
// returns 0, 0, so callers check for that themselves.
FrameVec2 FrameRectMeasure(FrameRecord *frame, float aw, float ah) {
    float dw, dh;
    DefaultSize(frame, &dw, &dh);
    aw = aw <= 0 ? MEASURE_UNBOUNDED : std::max(aw, dw);
    ah = ah <= 0 ? MEASURE_UNBOUNDED : std::max(ah, dh);
    u32 id = frame->m_msg.m_id;
    FrameInsets in{0, 0, 0, 0};
    FrameMsgSend(frame, FRAME_MSG_GET_INSETS, nullptr, &in);
    if (!FrameAlive(id, frame)) return {0, 0};
    float iw = in.x0 + in.x1, ih = in.y0 + in.y1;
    aw = std::max(aw - iw, 0.0f);
    ah = std::max(ah - ih, 0.0f);
    FrameVec2 size{0, 0};
    FrameMsgMeasure msg{aw, ah, &size};
    FrameMsgSend(frame, FRAME_MSG_MEASURE, &msg, nullptr);
    if (!FrameAlive(id, frame)) return {0, 0};
    // Zero means the axis has no answer yet. The form comes before the anchors and is cut to the
    // room available; the anchor result is taken as it is.
    if (!size.x || !size.y) {
        FrameVec2 form{0, 0};
        FrameRect c = ClientOfParent(frame);
        if (g_frameFormSeam.Get()->size(frame, c.x1 - c.x0, c.y1 - c.y0, &form)) {
            if (!size.x) size.x = std::min(form.x, aw);
            if (!size.y) size.y = std::min(form.y, ah);
        }
    }
    if (!size.x || !size.y) {
        FrameVec2 anchors = FrameAnchorMeasure(frame, aw, ah);
        if (!FrameAlive(id, frame)) return {0, 0};
        if (!size.x) size.x = anchors.x;
        if (!size.y) size.y = anchors.y;
    }
    return {size.x + iw, size.y + ih};
}

i32 FrameRectHitTest(FrameRecord *frame, FrameVec2 pt) {
    FrameRecord *parent = FrameParentOf(frame);
    FrameRect visible = IsScreenLevel(frame) ? ScreenRect() : FrameRectSnapOut(parent->m_rect.m_view);
    // Lower edges are inside and upper edges outside, so a point on the border between two
    // neighbours hits one of them.
    if (pt.x < visible.x0 || pt.x >= visible.x1 || pt.y < visible.y0 || pt.y >= visible.y1) return 0;
    u32 id = frame->m_msg.m_id;
    const FrameRect F = frame->m_rect.m_frame;
    // The first message goes out even for a point outside the frame, and its handler may change
    // the result. The client is asked just when the result is 1 afterwards.
    i32 result = (pt.x >= F.x0 && pt.x < F.x1 && pt.y >= F.y0 && pt.y < F.y1) ? 1 : 0;
    FrameMsgHitTest nc{{pt.x - F.x0, pt.y - F.y0}, F.x1 - F.x0, F.y1 - F.y0, &result};
    FrameMsgSend(frame, FRAME_MSG_NC_HIT_TEST, &nc, nullptr);
    if (result == 1 && FrameAlive(id, frame)) {
        const FrameRect C = frame->m_rect.m_client;
        FrameMsgHitTest hit{{pt.x - C.x0, pt.y - C.y0}, C.x1 - C.x0, C.y1 - C.y0, &result};
        FrameMsgSend(frame, FRAME_MSG_HIT_TEST, &hit, nullptr);
    }
    return result;
}

void FrameRectSetPerspective(FrameRecord *frame, float fov, float zFar, u32 type) {
    if (!CHECKMSG_REPORT(fov > 0.0f, "fov > 0.0f")) return;
    if (!CHECKMSG_REPORT(zFar > 0.0f, "zFar > 0.0f")) return;
    // Rejected arguments leave the current projection alone. After this line an empty view leaves
    // the identity in place and never reaches the division by h.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const FrameRect &v = frame->m_rect.m_view;
    float w = v.x1 - v.x0, h = v.y1 - v.y0;
    if (w <= 0 || h <= 0) return;
    // Field-of-view values are authored for the 4:3 diagonal convention.
    if (type) fov = GrTransformConvertFov(fov, 1.3333334f, GR_PERSPECTIVE_DIAGONAL, type);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, zFar, w / h, type);
}
