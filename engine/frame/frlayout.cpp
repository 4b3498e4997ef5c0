// Anchor layout: a frame places its children by anchors in nine regions of its client area, and measures
// the room the anchored children need.
#include "base/core/assert.h"
#include "engine/frame/frint.h"

#include <algorithm>

// Places a frame's children one after another, against the edges of the client area or against
// siblings placed earlier, and works out the room they need. FrameAnchorLayout runs Place as a
// real pass that moves and sizes the children; FrameAnchorMeasure runs the same Place without
// touching their rectangles and then adds up the regions. Both passes build a fresh state that
// Place appends to and whose regions it grows, so list order matters: an item finds its sibling
// only if that one was placed before it. A false from Place means the container is gone, and both
// loops then stop.
struct FrameAnchorState {
    TArray<u32> anchorFlags{64}; // region flags each placed item counts in
    FrameRect regions[9];        // index row * 3 + column
    float W = 0, H = 0;
    // codes, rects, siblings and anchorFlags run in parallel: Place appends to all four together,
    // so one placed index fits each of them.
    TArray<u32> codes{16};
    TArray<FrameRect> rects{16};
    TArray<i32> siblings{16}; // placed index of each item's sibling, -1 without one
};

class FrameAnchor {
public:
    FrameAnchor(u32 childCode, u32 flags, i32 siblingCode)
        : m_code(childCode), m_flags(flags), m_sibling(siblingCode) {}
    virtual ~FrameAnchor() = default;
    virtual void MinSize(const FrameAnchorState &state, u32 index, float gap, FrameVec2 *need) const;
    virtual bool Place(FrameAnchorState &state, FrameRecord *container, bool realPass) const;
    virtual bool MatchCode(u32 code) const { return code == m_code; }

    u32 m_code;
    u32 m_flags;
    i32 m_sibling;
    // The meaning depends on the flags: an offset with OFFSET_PAIR, a minimum size with MIN_PAIR,
    // a maximum with LIMIT_PAIR alone, and otherwise a fixed size in which 0 leaves that axis to
    // be measured.
    FrameVec2 m_pairA{0, 0};
    // Holds the maximum size when LIMIT_PAIR and MIN_PAIR are both set, since m_pairA is then the
    // minimum.
    FrameVec2 m_pairB{0, 0};
};

static float DefaultLineHeight() {
    return g_frameTextStyleSeam.Get()->defaultLineHeight();
}

static u32 RegionRow(u32 rf) {
    return (rf & FRAME_ANCHOR_BOTTOM) ? 0 : (rf & FRAME_ANCHOR_TOP) ? 2 : 1;
}
static u32 RegionColumn(u32 rf) {
    return (rf & FRAME_ANCHOR_LEFT) ? 1 : (rf & FRAME_ANCHOR_RIGHT) ? 2 : 0;
}
// Rows count up from the bottom (0 bottom, 1 middle, 2 top), but columns run 0 centre, 1 left, 2
// right. LEFT with TOP gives 2 * 3 + 1 = 7, and no flags at all give 3, the middle of the area.
static u32 RegionIndex(u32 rf) {
    return RegionRow(rf) * 3 + RegionColumn(rf);
}

// Each region starts as an empty rectangle on its own anchor point, so growing it by min and max
// also counts the distance from that edge. With W = 300 and H = 200 the top left region starts at
// (0, 200) and the middle one at (150, 100).
static void StateInit(FrameAnchorState *state, float W, float H) {
    state->W = W;
    state->H = H;
    const float xs[3] = {W / 2, 0, W};
    const float ys[3] = {0, H / 2, H};
    for (u32 row = 0; row < 3; ++row) {
        for (u32 col = 0; col < 3; ++col)
            state->regions[row * 3 + col] = {xs[col], ys[row], xs[col], ys[row]};
    }
}

// Width of a region (the centre column symmetric about W/2) and height (the middle row about H/2).
static float RegionWidth(const FrameAnchorState &s, u32 index) {
    const FrameRect &r = s.regions[index];
    // Takes the side that reaches further from the centre and doubles it. With W = 300, a region
    // from 100 to 180 reaches 50 left and 30 right, so it counts as 100 wide, not 80.
    if (index % 3 == 0) return 2 * std::max(r.x1 - s.W / 2, s.W / 2 - r.x0);
    return r.x1 - r.x0;
}
static float RegionHeight(const FrameAnchorState &s, u32 index) {
    const FrameRect &r = s.regions[index];
    if (index / 3 == 1) return 2 * std::max(r.y1 - s.H / 2, s.H / 2 - r.y0);
    return r.y1 - r.y0;
}

// The x band of the column (or y band of the row) of region flags.
static void BandX(const FrameAnchorState &s, u32 rf, float *x0, float *x1) {
    u32 col = RegionColumn(rf);
    float lo = s.W, hi = 0;
    for (u32 row = 0; row < 3; ++row) {
        lo = std::min(lo, s.regions[row * 3 + col].x0);
        hi = std::max(hi, s.regions[row * 3 + col].x1);
    }
    *x0 = col == 1 ? 0 : lo;
    *x1 = col == 2 ? s.W : hi;
}
static void BandY(const FrameAnchorState &s, u32 rf, float *y0, float *y1) {
    u32 row = RegionRow(rf);
    float lo = s.H, hi = 0;
    for (u32 col = 0; col < 3; ++col) {
        lo = std::min(lo, s.regions[row * 3 + col].y0);
        hi = std::max(hi, s.regions[row * 3 + col].y1);
    }
    *y0 = row == 0 ? 0 : lo;
    *y1 = row == 2 ? s.H : hi;
}

// The id is checked before the pointer is compared, and the frame itself is never dereferenced, so
// this can be asked about a frame that may already be destroyed.
static bool FrameAlive(u32 id, const FrameRecord *frame) {
    return FrameIdIsValid(id) && FrameFromId(id) == frame;
}

bool FrameAnchor::Place(FrameAnchorState &state, FrameRecord *container, bool realPass) const {
    const u32 f = m_flags;
    const float W = state.W, H = state.H;
    FrameRecord *child = FrameRelationFindByCode(container, m_code);
    bool screenChild = child && (child->m_styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY));
    // Popups and overlays take no room in their container. Returning before the arrays grow means
    // they get no placed index, which is why FrameAnchorMeasure keeps its own map.
    if (!realPass && screenChild) return true;

    float ox = 0, oy = 0;
    if (f & FRAME_ANCHOR_OFFSET_PAIR) ox = m_pairA.x, oy = m_pairA.y;
    float gap = (f & FRAME_ANCHOR_GAP) ? DefaultLineHeight() : 0;

    i32 sib = -1;
    u32 placed = state.codes.Count();
    if (m_sibling == -1) {
        sib = (i32)placed - 1;
    } else {
        // Searches backwards, so with duplicate codes the item placed last wins. A code that is
        // not found leaves sib at -1, and the item is then handled as having no sibling.
        for (u32 i = placed; i--;) {
            if (state.codes[i] == (u32)m_sibling) {
                sib = (i32)i;
                break;
            }
        }
    }
    if (sib >= 0) ASSERTMSG((u32)sib < state.anchorFlags.Count(), "siblingIndex < state.anchorFlags.Count()");
    bool hasS = sib >= 0;
    FrameRect S = hasS ? state.rects[sib] : FrameRect{0, 0, 0, 0};
    // An item placed relative to a sibling inherits that sibling's region flags, so a whole chain
    // counts in the region where its first item is anchored.
    u32 rf = (f & FRAME_ANCHOR_ABSOLUTE) ? f : hasS ? state.anchorFlags[sib] : 0;
    // Moves the sibling's facing edge out to the edge of its whole column or row, so the item
    // clears everything placed in that band and not just the sibling.
    if ((f & FRAME_ANCHOR_BAND) && hasS) {
        float b0, b1;
        BandX(state, state.anchorFlags[sib], &b0, &b1);
        if (f & FRAME_ANCHOR_RIGHT_OF) S.x1 = b1;
        if (f & FRAME_ANCHOR_LEFT_OF) S.x0 = b0;
        BandY(state, state.anchorFlags[sib], &b0, &b1);
        if (f & FRAME_ANCHOR_ABOVE) S.y1 = b1;
        if (f & FRAME_ANCHOR_BELOW) S.y0 = b0;
    }
    bool horizontalRel = (f & (FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_LEFT_OF)) != 0;
    bool verticalRel = (f & (FRAME_ANCHOR_ABOVE | FRAME_ANCHOR_BELOW)) != 0;

    float w = 0, h = 0, aw = W, ah = H;
    // An empty item keeps zero size but is still placed and recorded, so later items can use it as
    // their sibling.
    bool empty = !child || ((f & FRAME_ANCHOR_HIDDEN_EMPTY) && !FrameStateIsVisible(child));
    if (!empty) {
        if (!(f & (FRAME_ANCHOR_LIMIT_PAIR | FRAME_ANCHOR_MIN_PAIR | FRAME_ANCHOR_OFFSET_PAIR))) {
            w = m_pairA.x;
            h = m_pairA.y;
        }
        if (screenChild) {
            aw = ah = 1;
        } else if (!(f & FRAME_ANCHOR_ABSOLUTE) && hasS) {
            // The room runs from the sibling's edge to the container's edge: with W = 300, S.x1 =
            // 120 and a gap of 10, RIGHT_OF leaves 170. Centred items get twice the shorter side,
            // so cx = 100 leaves 200.
            float cx = (S.x0 + S.x1) / 2, cy = (S.y0 + S.y1) / 2;
            if (f & FRAME_ANCHOR_RIGHT_OF)
                aw = W - S.x1 - ox - gap;
            else if (f & FRAME_ANCHOR_LEFT_OF)
                aw = ox + S.x0 - gap;
            else if (f & FRAME_ANCHOR_LEFT)
                aw = W - S.x0 - ox;
            else if (f & FRAME_ANCHOR_CENTER)
                aw = 2 * std::min(W - cx - ox, cx + ox);
            else if (f & FRAME_ANCHOR_RIGHT)
                aw = ox + S.x1;
            if (f & FRAME_ANCHOR_ABOVE)
                ah = H - S.y1 - oy - gap;
            else if (f & FRAME_ANCHOR_BELOW)
                ah = oy + S.y0 - gap;
            else if (f & FRAME_ANCHOR_BOTTOM)
                ah = H - S.y0 - oy;
            else if (f & FRAME_ANCHOR_CENTER)
                ah = 2 * std::min(H - cy - oy, cy + oy);
            else if (f & FRAME_ANCHOR_TOP)
                ah = oy + S.y1;
        }
        aw = std::min(aw, W);
        ah = std::min(ah, H);

        // Filling applies only in the real pass; a measuring pass must report the child's own
        // need, not the room it was offered. The size is taken before the limits below narrow aw
        // and ah, which from there on serve only as the room passed to FrameRectMeasure.
        if (realPass && (f & FRAME_ANCHOR_FILL_WIDTH)) w = aw;
        if (realPass && (f & FRAME_ANCHOR_FILL_HEIGHT)) h = ah;
        if (f & FRAME_ANCHOR_LIMIT_PAIR) {
            FrameVec2 lim = (f & FRAME_ANCHOR_MIN_PAIR) ? m_pairB : m_pairA;
            if (lim.x) aw = std::min(aw, lim.x);
            if (lim.y) ah = std::min(ah, lim.y);
        }
        float sw = S.x1 - S.x0, sh = S.y1 - S.y0;
        if ((f & FRAME_ANCHOR_LIMIT_SIBLING) && hasS) {
            if (horizontalRel) ah = std::min(ah, sh);
            if (verticalRel) aw = std::min(aw, sw);
        }
        if (f & FRAME_ANCHOR_MIN_PAIR) aw = std::max(aw, m_pairA.x), ah = std::max(ah, m_pairA.y);
        if ((f & FRAME_ANCHOR_MIN_SIBLING) && hasS) {
            if (horizontalRel) ah = std::max(ah, sh);
            if (verticalRel) aw = std::max(aw, sw);
        }
        if ((f & FRAME_ANCHOR_SIBLING_SIZE) && hasS) {
            if (horizontalRel) h = sh;
            if (verticalRel) w = sw;
        }
        // Zero means the axis is still undecided, so only such axes take the measured size. The id
        // is read before the call because the container may not survive it, and nothing may touch
        // the container once FrameAlive fails.
        if (!w || !h) {
            u32 id = container->m_msg.m_id;
            FrameVec2 need = FrameRectMeasure(child, w ? w : aw, h ? h : ah);
            if (!FrameAlive(id, container)) return false;
            if (!w) w = need.x;
            if (!h) h = need.y;
            // Changes of the child now re-lay out this container.
            child->m_styles |= FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_PARENT_UPDATE_NOW;
        }
        if (f & FRAME_ANCHOR_MIN_PAIR) w = std::max(w, m_pairA.x), h = std::max(h, m_pairA.y);
        if ((f & FRAME_ANCHOR_MIN_SIBLING) && hasS) {
            if (horizontalRel) h = std::max(h, sh);
            if (verticalRel) w = std::max(w, sw);
        }
    }
    // The item still gets a position and an entry, but adds no extent of its own on this axis to
    // the measured need.
    if (!realPass && (f & FRAME_ANCHOR_MEASURE_NO_WIDTH)) w = 0;
    if (!realPass && (f & FRAME_ANCHOR_MEASURE_NO_HEIGHT)) h = 0;
    w = std::max(w, 0.0f);
    h = std::max(h, 0.0f);

    auto containerX = [&](u32 flags) {
        return (flags & FRAME_ANCHOR_LEFT) ? 0 : (flags & FRAME_ANCHOR_RIGHT) ? W - w : (W - w) / 2;
    };
    auto containerY = [&](u32 flags) {
        return (flags & FRAME_ANCHOR_BOTTOM) ? 0 : (flags & FRAME_ANCHOR_TOP) ? H - h : (H - h) / 2;
    };
    float x0, y0;
    if (f & FRAME_ANCHOR_ABSOLUTE) {
        x0 = containerX(f);
        y0 = containerY(f);
    } else if (hasS) {
        // The two axes are chosen independently: RIGHT_OF with TOP puts the item beside the
        // sibling with their tops level. Against a sibling from 100 to 160 with a gap of 10,
        // RIGHT_OF gives x0 = 170, and LEFT_OF with w = 50 gives 40.
        if (f & FRAME_ANCHOR_RIGHT_OF)
            x0 = S.x1 + gap;
        else if (f & FRAME_ANCHOR_LEFT_OF)
            x0 = S.x0 - w - gap;
        else if (f & FRAME_ANCHOR_LEFT)
            x0 = S.x0;
        else if (f & FRAME_ANCHOR_CENTER)
            x0 = (S.x0 + S.x1) / 2 - w / 2;
        else if (f & FRAME_ANCHOR_RIGHT)
            x0 = S.x1 - w;
        else
            x0 = containerX(rf);
        if (f & FRAME_ANCHOR_ABOVE)
            y0 = S.y1 + gap;
        else if (f & FRAME_ANCHOR_BELOW)
            y0 = S.y0 - h - gap;
        else if (f & FRAME_ANCHOR_BOTTOM)
            y0 = S.y0;
        else if (f & FRAME_ANCHOR_CENTER)
            y0 = (S.y0 + S.y1) / 2 - h / 2;
        else if (f & FRAME_ANCHOR_TOP)
            y0 = S.y1 - h;
        else
            y0 = containerY(rf);
    } else {
        x0 = (W - w) / 2;
        y0 = (H - h) / 2;
    }
    x0 += ox;
    y0 += oy;
    if (!screenChild) {
        // Keeps the item inside the area: with W = 200 and w = 80, an x0 of 150 becomes 120. An
        // item larger than the area is pinned at 0 and overhangs the far side.
        x0 = std::max(0.0f, std::min(x0, W - w));
        y0 = std::max(0.0f, std::min(y0, H - h));
    }

    FrameRect placedRect{x0, y0, x0 + w, y0 + h};
    FrameRect &region = state.regions[RegionIndex(rf)];
    region.x0 = std::min(region.x0, placedRect.x0);
    region.y0 = std::min(region.y0, placedRect.y0);
    region.x1 = std::max(region.x1, placedRect.x1);
    region.y1 = std::max(region.y1, placedRect.y1);
    state.codes.Add(m_code);
    state.rects.Add(placedRect);
    state.anchorFlags.Add(rf);
    state.siblings.Add(sib);

    if (realPass && child) {
        FrameRectMoveTo(child, {x0, y0});
        FrameRectSetWidth(child, w);
        FrameRectSetHeight(child, h);
    }
    return true;
}

// Covers items anchored to the container that also name a side of a sibling. Place ignores that
// relation for their position, so the room for both regions side by side is demanded here.
void FrameAnchor::MinSize(const FrameAnchorState &s, u32 index, float gap, FrameVec2 *need) const {
    const u32 f = m_flags;
    i32 sib = s.siblings[index];
    if (!(f & FRAME_ANCHOR_ABSOLUTE) || sib < 0) return;
    u32 sr = RegionIndex(s.anchorFlags[sib]);
    u32 dr = RegionIndex(s.anchorFlags[index]);
    if (f & (FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_LEFT_OF)) {
        float ws = RegionWidth(s, sr), wd = RegionWidth(s, dr), n;
        // A centred region needs the same free room on both sides: a centre of 100 beside a
        // sibling region of 40 with a gap of 10 needs 2 * (40 + 10) + 100 = 200.
        if (dr % 3 == 0)
            n = 2 * (ws + gap) + wd;
        else if (sr % 3 == 0)
            n = 2 * (wd + gap) + ws;
        else
            n = gap + wd + ws;
        need->x = std::max(need->x, n);
    }
    if (f & (FRAME_ANCHOR_ABOVE | FRAME_ANCHOR_BELOW)) {
        float hs = RegionHeight(s, sr), hd = RegionHeight(s, dr), n;
        if (dr / 3 == 1)
            n = 2 * (hs + gap) + hd;
        else if (sr / 3 == 1)
            n = 2 * (hd + gap) + hs;
        else
            n = gap + hd + hs;
        need->y = std::max(need->y, n);
    }
}

void FrameAnchorAdd(FrameRecord *frame, u32 childCode, u32 flags, i32 siblingCode) {
    // The first item has no earlier sibling to follow, so it is always anchored to the container.
    if (!frame->m_anchors.Count()) flags |= FRAME_ANCHOR_ABSOLUTE;
    frame->m_anchors.Add(NEW(FrameAnchor)(childCode, flags, siblingCode));
    FrameRectQueue(frame, false);
}

// The frame owns the items made by FrameAnchorAdd, so they are deleted before the list is cleared.
void FrameAnchorDeleteAll(FrameRecord *frame) {
    for (u32 i = 0; i < frame->m_anchors.Count(); ++i) delete frame->m_anchors[i];
    frame->m_anchors.Clear();
}

void FrameAnchorLayout(FrameRecord *frame, float width, float height) {
    FrameAnchorState state;
    StateInit(&state, width, height);
    u32 id = frame->m_msg.m_id;
    for (u32 i = 0; i < frame->m_anchors.Count(); ++i) {
        if (!frame->m_anchors[i]->Place(state, frame, true) || !FrameAlive(id, frame)) return;
    }
}

FrameVec2 FrameAnchorMeasure(FrameRecord *frame, float availWidth, float availHeight) {
    if (!frame->m_anchors.Count()) return {0, 0};
    FrameAnchorState state;
    StateInit(&state, availWidth, availHeight);
    u32 id = frame->m_msg.m_id;
    // Items index the placed arrays only for the items that were placed (popups are skipped).
    TArray<u32> placedItem{16};
    for (u32 i = 0; i < frame->m_anchors.Count(); ++i) {
        u32 before = state.codes.Count();
        if (!frame->m_anchors[i]->Place(state, frame, false) || !FrameAlive(id, frame)) return {0, 0};
        if (state.codes.Count() != before) placedItem.Add(i);
    }
    float gapLine = DefaultLineHeight();
    FrameVec2 need{0, 0};
    for (u32 row = 0; row < 3; ++row) {
        float lw = state.regions[row * 3 + 1].x1 - state.regions[row * 3 + 1].x0;
        float rw = state.regions[row * 3 + 2].x1 - state.regions[row * 3 + 2].x0;
        float cw = RegionWidth(state, row * 3);
        u32 nonEmpty = (lw > 0) + (rw > 0) + (cw > 0);
        // A centre stays centred only if both sides get the wider side's width: left 40, right 20,
        // centre 100 and a line of 10 give 100 + 80 + 20 = 200. Without a centre it is 40 + 20 +
        // 10 = 70.
        float n = cw > 0 ? cw + 2 * std::max(lw, rw) : lw + rw;
        // The check keeps the unsigned nonEmpty - 1 from wrapping when the row has no extent.
        if (nonEmpty) n += (float)(nonEmpty - 1) * gapLine;
        need.x = std::max(need.x, n);
    }
    for (u32 col = 0; col < 3; ++col) {
        float bh = state.regions[col].y1 - state.regions[col].y0;
        float th = state.regions[6 + col].y1 - state.regions[6 + col].y0;
        float mh = RegionHeight(state, 3 + col);
        u32 nonEmpty = (bh > 0) + (th > 0) + (mh > 0);
        float n = mh > 0 ? mh + 2 * std::max(bh, th) : bh + th;
        if (nonEmpty) n += (float)(nonEmpty - 1) * gapLine;
        need.y = std::max(need.y, n);
    }
    // p indexes the placed arrays and placedItem[p] the anchor list; the two drift apart once a
    // popup is skipped. This runs after all items are placed, because MinSize reads the finished
    // regions.
    for (u32 p = 0; p < placedItem.Count(); ++p) {
        const FrameAnchor *item = frame->m_anchors[placedItem[p]];
        float gap = (item->m_flags & FRAME_ANCHOR_GAP) ? gapLine : 0;
        item->MinSize(state, p, gap, &need);
    }
    return need;
}
