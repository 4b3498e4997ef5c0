// The page-turning book: two facing pages whose pages turn by dragging or clicking a corner or an edge, a
// close tab and a contents tab, and a pager that carries the fold with a critically damped spring. Two
// sheets draw it: the resting spread behind and the turning one in front, cut at the fold.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/img/imgfmt.h"
#include "game/ui/game/panels/bk.h"
#include "game/ui/uiart.h"

#include <algorithm>
#include <cmath>

// ---- The pager.
namespace {

// The corners come first because the first hit wins and the two halves at index 4 and 5 cover them
// as well. Even indices lie on the left and turn back, odd ones lie on the right and turn forward;
// BkPagerPress and BkPagerRelease depend on this numbering.
constexpr FrameRect s_zones[PAGE_ELEMENTS] = {
    {0, 0, 64, 64},       {448, 0, 512, 64}, {0, 386, 64, 450},
    {448, 386, 512, 450}, {0, 0, 256, 450},  {256, 0, 512, 450},
};
// Smoothing times of the spring, in the same unit as the tick's elapsed time: a smaller value
// gives a stiffer spring, so a jump settles faster than a drag follows the pointer.
constexpr float SMOOTH_DRAG = 0.15f, SMOOTH_JUMP = 0.1f;
constexpr float COMPLETE_BACK_X = 179.2f, COMPLETE_FORWARD_X = 332.8f; // 35 % and 65 % of the width
constexpr u32 QUICK_TURN_MS = 1000;
constexpr u32 FLAG_PAGE_SOUND = 0x1;

float ClampX(float x) {
    return std::clamp(x, 0.0f, BK_BOOK_WIDTH);
}

} // namespace

u32 BkPagerHotZone(FrameVec2 p) {
    for (u32 z = 0; z < PAGE_ELEMENTS; ++z) {
        const FrameRect &r = s_zones[z];
        // Left and top edges count as inside, right and bottom ones do not, so x = 256 belongs to
        // the right half alone.
        if (p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1) return z;
    }
    return BK_DRAG_NONE;
}

// Leaves the pager at rest on page 0 with no turn pending. A backPage of -1 means that no second
// spread is needed.
void BkPagerOpen(BkPager *pager, u32 pageCount) {
    pager->m_pageCount = pageCount;
    pager->angle = pager->target = 0;
    pager->velocity = 0;
    pager->smoothing = SMOOTH_JUMP;
    pager->m_pageTarget = pager->m_pageFront = 0;
    pager->backPage = -1;
    pager->direction = BK_DIR_NONE;
    pager->dragZone = BK_DRAG_NONE;
    pager->flags &= ~FLAG_PAGE_SOUND;
}

// Advances the spring by t, then, once the fold rests and no drag holds it, commits one page of a
// pending turn. A jump over several pages is a chain of single turns: from 2 to 5, the first
// landing makes 3 the front page and starts the fold again with 4 behind it.
void BkPagerTick(BkPager *pager, float t) {
    BkPager &p = *pager;
    if (p.angle != p.target) {
        const float omega = 2 / p.smoothing, e = omega * t;
        // The cubic polynomial stands in for exp(omega * t), which keeps the step stable for long
        // frames. With smoothing 0.1 and t 0.05, omega is 20, e is 1 and k is 0.375; a fold at 512
        // at rest with target 0 moves to (512 + 512) * 0.375 = 384.
        const float k = 1 / (1 + e + e * e / 2 + e * e * e / 6);
        const float d = p.angle - p.target, g = (p.velocity + omega * d) * t;
        p.angle = p.target + (d + g) * k;
        p.velocity = (p.velocity - omega * g) * k;
        // Within one unit the fold snaps to its target. The exact equality matters, since the
        // commit below and the test for a moving fold in BkPagerGoTo both compare angle with
        // target directly.
        if (std::fabs(p.angle - p.target) < 1) {
            p.angle = p.target;
            p.velocity = 0;
        }
    }
    // A turn that was let go too early also ends here: its target page equals the front page, so
    // the fold springs back and no page changes.
    if (p.dragZone != BK_DRAG_NONE || p.m_pageTarget == p.m_pageFront || p.angle != p.target) return;
    const bool forward = p.m_pageTarget > p.m_pageFront;
    p.m_pageFront += forward ? 1 : -1;
    ASSERTMSG(p.m_pageFront >= 0 && (u32)p.m_pageFront < p.m_pageCount, "m_pageFront < m_pageCount");
    if (p.m_pageFront == p.m_pageTarget) {
        p.backPage = -1;
        return;
    }
    // More pages remain, so the fold goes back to its starting edge for the next leaf: 512 down to
    // 0 going forward, 0 up to 512 going back.
    if (forward) {
        p.angle = BK_BOOK_WIDTH;
        p.target = 0;
        p.backPage = p.m_pageFront + 1;
    } else {
        p.angle = 0;
        p.target = BK_BOOK_WIDTH;
        p.backPage = p.m_pageFront - 1;
    }
    // The first turn's sound was played by BkPagerGoTo; this one serves the later turns of a short
    // jump.
    if (p.flags & FLAG_PAGE_SOUND) BkPlaySound(BK_SOUND_TURN);
}

// Starts a drag if the point lies in a zone and there is a page to turn to. A refused press leaves
// dragZone at BK_DRAG_NONE, which is how the caller tells the two apart.
void BkPagerPress(BkPager *pager, FrameVec2 point, u32 nowMs) {
    BkPager &p = *pager;
    if (p.m_pageFront != p.m_pageTarget) return; // a click during a running turn
    const u32 zone = BkPagerHotZone(point);
    if (zone == BK_DRAG_NONE) return;
    const u32 direction = zone % 2 ? BK_DIR_FORWARD : BK_DIR_BACK;
    // The last page cannot turn forward and the first cannot turn back, which keeps the page
    // chosen in BkPagerRelease within range.
    if (direction == BK_DIR_FORWARD && (u32)(p.m_pageFront + 1) >= p.m_pageCount) return;
    if (direction == BK_DIR_BACK && p.m_pageFront <= 0) return;
    p.direction = direction;
    p.backPage = p.m_pageFront + (direction == BK_DIR_FORWARD ? 1 : -1);
    // The fold starts at the outer edge of the page being turned while its target is the pointer,
    // so the page springs towards the hand instead of jumping there.
    p.angle = direction == BK_DIR_FORWARD ? BK_BOOK_WIDTH : 0;
    p.velocity = 0;
    p.smoothing = SMOOTH_DRAG;
    p.target = ClampX(point.x);
    p.dragZone = zone;
    p.dragStart = point;
    p.pressMs = nowMs;
}

void BkPagerMove(BkPager *pager, FrameVec2 point) {
    if (pager->dragZone != BK_DRAG_NONE) pager->target = ClampX(point.x);
}

// Ends a drag by choosing the edge the fold springs to. m_pageFront stays unchanged here;
// BkPagerTick moves it when the fold arrives.
void BkPagerRelease(BkPager *pager, FrameVec2 point, u32 nowMs) {
    BkPager &p = *pager;
    if (p.dragZone == BK_DRAG_NONE) return;
    u32 release = BkPagerHotZone(point);
    // A release outside the zones, for instance beyond the book's border, counts as the half on
    // that side.
    if (release == BK_DRAG_NONE) release = point.x < BK_BOOK_WIDTH / 2 ? 4 : 5;
    const bool forward = p.direction == BK_DIR_FORWARD;
    // Pressing and releasing in the same corner turns the page wherever the pointer stands.
    // Otherwise the pointer must have crossed its threshold: a forward drag let go at x = 300
    // completes, since 300 < 332.8, while one let go at 400 springs back.
    const bool complete = (p.dragZone <= 3 && release == p.dragZone) ||
                          (!forward && point.x > COMPLETE_BACK_X) ||
                          (forward && point.x < COMPLETE_FORWARD_X);
    if (complete) {
        p.m_pageTarget = p.m_pageFront + (forward ? 1 : -1);
        p.target = forward ? 0 : BK_BOOK_WIDTH;
    } else {
        p.m_pageTarget = p.m_pageFront;
        p.target = forward ? BK_BOOK_WIDTH : 0;
    }
    ASSERTMSG(p.m_pageTarget >= 0 && (u32)p.m_pageTarget < p.m_pageCount, "m_pageTarget < m_pageCount");
    // The unsigned subtraction stays correct when the millisecond counter wraps between press and
    // release. A cancelled turn gets the slow sound however short it was.
    BkPlaySound(complete && nowMs - p.pressMs <= QUICK_TURN_MS ? BK_SOUND_TURN : BK_SOUND_TURN_SLOW);
    p.dragZone = BK_DRAG_NONE;
}

// Heads for a page, either at once or by turning leaf after leaf through BkPagerTick. It drops a
// running drag, and the page must lie within the open book.
void BkPagerGoTo(BkPager *pager, i32 page, bool animated) {
    BkPager &p = *pager;
    ASSERTMSG(page >= 0 && (u32)page < p.m_pageCount, "pageIndex < m_pageCount");
    p.flags &= ~FLAG_PAGE_SOUND;
    p.m_pageTarget = page;
    p.dragZone = BK_DRAG_NONE;
    p.smoothing = SMOOTH_JUMP;
    // Taken before the target changes: a fold already under way keeps its angle and is steered on
    // from there, while a resting one is set to its starting edge.
    const bool moving = p.angle != p.target;
    if (!animated) {
        p.angle = p.target = 0;
        p.velocity = 0;
        p.m_pageFront = page;
        p.backPage = -1;
        p.direction = BK_DIR_NONE;
        return;
    }
    if (page > p.m_pageFront) {
        p.target = 0;
        if (!moving) p.angle = BK_BOOK_WIDTH;
        p.direction = BK_DIR_FORWARD;
        p.backPage = p.m_pageFront + 1;
    } else if (page < p.m_pageFront) {
        p.target = BK_BOOK_WIDTH;
        if (!moving) p.angle = 0;
        p.direction = BK_DIR_BACK;
        p.backPage = p.m_pageFront - 1;
    }
    // A jump of one or two pages sounds each turn, so the flag asks BkPagerTick for the later
    // ones. From three pages on, a single riffle covers the whole run.
    if (std::abs(page - p.m_pageFront) < 3) {
        p.flags |= FLAG_PAGE_SOUND;
        BkPlaySound(BK_SOUND_TURN);
    } else {
        BkPlaySound(BK_SOUND_RIFFLE);
    }
}

// Limits a long jump to three visible turns by first cutting to a page three short of the goal.
// From 0 to 10 the book cuts to 7 and then turns to 8, 9 and 10; a distance of three or less is
// turned in full.
void BkPagerFarJump(BkPager *pager, i32 page) {
    const i32 front = pager->m_pageFront;
    if (std::abs(page - front) >= 4) BkPagerGoTo(pager, page > front ? page - 3 : page + 3, false);
    BkPagerGoTo(pager, page, true);
}

// ---- The buttons of the book and the tome.
namespace {

// Shared by all buttons of the class: created when the class registers and closed when it
// unregisters, so a button must not close them.
HFrameImageList s_imgListClose, s_imgListToc;
constexpr u32 BUTTON_STYLE_CLOSE = 0x800000;
constexpr u32 ART_CLOSE_TAB = 329767, ART_CONTENTS_TAB = 332772;
constexpr u32 ART_MODE = 7;

HFrameImageList TabList(u32 art) {
    return FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ART_MODE, 0, {64, 36}, {64, 128}, UiArtFile(art),
                                       3);
}

} // namespace

// Draws a tab as one picture chosen by state and passes what it does not answer to CtlBtnProc,
// named as its base class, which supplies the button behaviour.
i32 BkButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlBtnProc; return 0;
    case FRAME_MSG_CLASS_REGISTER:
        ASSERTMSG(!s_imgListClose, "!s_imgListClose");
        ASSERTMSG(!s_imgListToc, "!s_imgListToc");
        s_imgListClose = TabList(ART_CLOSE_TAB);
        s_imgListToc = TabList(ART_CONTENTS_TAB);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseSafe(s_imgListClose);
        HandleCloseSafe(s_imgListToc);
        s_imgListClose = s_imgListToc = nullptr;
        return 0;
    case FRAME_MSG_CREATE: FrameSetSize(hdr.frameId, {64, 36}); break;
    case FRAME_MSG_MEASURE: {
        *((const FrameMsgMeasure *)data)->size = {64, 36};
        return 1;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1)) break;
        // Image 2 serves both the disabled and the pushed state and wins over hover, image 1 is
        // hover and image 0 is the idle tab.
        const u32 index = !FrameIsEnabled(hdr.frameId) || CtlBtnIsPushed(hdr.frameId) ? 2
                          : FrameIsMouseOver(hdr.frameId)                             ? 1
                                                                                      : 0;
        const HFrameImageList list =
            FrameTestStyles(hdr.frameId, BUTTON_STYLE_CLOSE) ? s_imgListClose : s_imgListToc;
        if (list) FrameAddImage(hdr.frameId, paint.client, list, index, 0, nullptr);
        break;
    }
    case FRAME_MSG_ADD_CONTENT:
        // The tab's art is its whole face: no caption, frame or mark of the base button.
        return 1;
    // The picture depends on hover and enabled state, so a change of either needs a repaint before
    // the base class handles the message.
    case FRAME_MSG_MOUSE_HOVER:
    case FRAME_MSG_ENABLE: FrameInvalidate(hdr.frameId); break;
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, 0, 0}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Fold shadows.
namespace {

// Held per kind of shadow, not per frame, so both sheets share the two values. That works because
// SheetFold hides the shadows of the resting sheet and sends the mirror flag for the turning one.
u32 s_shadowMirror[2];

i32 ShadowProc(u32 which, u32 art, const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case BK_SHADOW_MSG_MIRROR: {
        const u32 mirror = data ? *(const u32 *)data : 0;
        if (mirror != s_shadowMirror[which]) {
            s_shadowMirror[which] = mirror;
            FrameInvalidate(hdr.frameId);
        }
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1) || !BkArtIsLoaded(art)) break;
        HGrMaterial material = BkArtGetMaterial(art);
        const bool mirror = s_shadowMirror[which] != 0;
        // A scale of -1 with an offset of 1 maps a texture coordinate u to 1 - u, which flips the
        // shadow left to right: 0.25 reads from 0.75.
        FrameAddTexture(hdr.frameId, paint.client, material, {mirror ? -1.0f : 1.0f, 1},
                        {mirror ? 1.0f : 0, 0}, 0, nullptr);
        HandleClose(material);
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

} // namespace

i32 BkFoldShadowProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return ShadowProc(0, 8, hdr, data, out);
}
i32 BkFoldShadowProc2(const FrameMsgHdr &hdr, void *data, void *out) {
    return ShadowProc(1, 9, hdr, data, out);
}

// ---- Sheets.
namespace {

constexpr u32 SHEET_HALF_STYLE = 0;
constexpr float HALF_WIDTH = 256;

struct Sheet {
    i32 page;
};

// Returns the child under this code, creating it on first use. An existing child is kept whatever
// inner is passed, so a code must stand for one kind of page; that is why contents and ordinary
// pages have separate codes.
u32 MakeHalf(u32 sheet, u32 code, FrameProc inner) {
    if (const u32 existing = FrameGetChild(sheet, code)) return existing;
    BkHolderReplace content{0, inner, nullptr};
    return FrameCreate(sheet, SHEET_HALF_STYLE, code, BkPageHolderProc, &content, nullptr);
}

void DestroyChild(u32 frame, u32 code) {
    if (const u32 child = FrameGetChild(frame, code)) FrameDestroy(child);
}

// Gives the sheet the pair of halves its page needs and fills them. The other pair is destroyed
// first, so the sheet holds either contents halves or page halves, and a negative page leaves it
// with neither.
void SheetShowPage(u32 sheet, Sheet &s, i32 page) {
    s.page = page;
    if (page < 0) {
        for (u32 code : {BK_SHEET_LEFT, BK_SHEET_RIGHT, BK_SHEET_TOC_LEFT, BK_SHEET_TOC_RIGHT})
            DestroyChild(sheet, code);
        return;
    }
    const u32 pageCount = BkContextGet()->bookDef.pageCount;
    if (page == PAGE_INDEX_TOC) {
        DestroyChild(sheet, BK_SHEET_LEFT);
        DestroyChild(sheet, BK_SHEET_RIGHT);
        // The left range ends where the right one begins, and both are clipped to the page count.
        // With 6 pages the left gets 1 to 6 and the right 6 to 6, which is empty.
        BkTocRange left{std::min(1u, pageCount), std::min(10u, pageCount), 0};
        BkTocRange right{std::min(10u, pageCount), std::min(19u, pageCount), 1};
        FrameSendMessage(MakeHalf(sheet, BK_SHEET_TOC_LEFT, BkTocProc), BK_PAGE_MSG_FILL, &left, nullptr);
        FrameSendMessage(MakeHalf(sheet, BK_SHEET_TOC_RIGHT, BkTocProc), BK_PAGE_MSG_FILL, &right, nullptr);
        return;
    }
    DestroyChild(sheet, BK_SHEET_TOC_LEFT);
    DestroyChild(sheet, BK_SHEET_TOC_RIGHT);
    u32 p = (u32)page;
    FrameSendMessage(MakeHalf(sheet, BK_SHEET_LEFT, BkLeftPageProc), BK_PAGE_MSG_FILL, &p, nullptr);
    FrameSendMessage(MakeHalf(sheet, BK_SHEET_RIGHT, BkRightPageProc), BK_PAGE_MSG_FILL, &p, nullptr);
}

void Place(u32 frame, float x, float width) {
    FrameSetPosition(frame, {x, 0}, {width, BK_BOOK_HEIGHT});
}

// A half shows its 256-unit page through its own rectangle: an offset (none for the left half) makes the
// frame clip what its page draws, so that a narrowed half ends at the fold.
void PlaceHalf(u32 frame, float x, float width, float offset) {
    Place(frame, x, width);
    FrameSetScrollOffset(frame, {offset, 0});
}

// Lays out the halves and shadows for one fold position. The resting sheet shows its full spread;
// the turning one is narrowed to the part that the fold has uncovered. A sheet without halves is
// left as it is.
void SheetFold(u32 sheet, const BkFold &fold) {
    u32 left = FrameGetChild(sheet, BK_SHEET_LEFT), right = FrameGetChild(sheet, BK_SHEET_RIGHT);
    if (!left || !right) {
        left = FrameGetChild(sheet, BK_SHEET_TOC_LEFT);
        right = FrameGetChild(sheet, BK_SHEET_TOC_RIGHT);
    }
    if (!left || !right) return;
    u32 shadow = FrameGetChild(sheet, BK_SHEET_SHADOW), shadow2 = FrameGetChild(sheet, BK_SHEET_SHADOW2);
    if (fold.front) {
        PlaceHalf(left, 0, HALF_WIDTH, 0);
        PlaceHalf(right, HALF_WIDTH, HALF_WIDTH, 0);
        FrameShow(left, 1);
        FrameShow(right, 1);
        FrameShow(shadow, 0);
        FrameShow(shadow2, 0);
        return;
    }
    // No turn has a direction yet, so the sheet in front must not cover the resting spread.
    if (fold.direction == BK_DIR_NONE) {
        for (u32 f : {left, right, shadow, shadow2}) FrameShow(f, 0);
        return;
    }
    const float x = fold.angle;
    float c, lx;
    // The value c is the visible width of each half. Forward at x = 312 it is 100: the left half
    // spans 312 to 412 and the right one 412 to 512. Back at x = 200 it is 100 too, with the
    // halves at 0 to 100 and 100 to 200. At the end of either turn c is 256, a full spread.
    if (fold.direction == BK_DIR_FORWARD) {
        c = (BK_BOOK_WIDTH - x) / 2;
        lx = x;
    } else {
        c = x / 2;
        lx = 0;
    }
    // Whole units keep the page contents from landing between pixels as the fold moves.
    const float leftX = std::floor(lx + 0.5f), rightX = std::round(lx + c), width = std::round(c);
    PlaceHalf(left, leftX, width, 0);
    // The left half shows the first c units of its page, the right half the last c: with c = 100
    // the offset is -156, which skips the first 156 units.
    PlaceHalf(right, rightX, width, -(HALF_WIDTH - c));
    // A sliver of 8 units or less is hidden, so a forward turn appears once x drops below 496 and
    // a backward one once x passes 16.
    const u32 shown = c > 8 ? 1 : 0;
    FrameShow(left, shown);
    FrameShow(right, shown);
    // The shadows follow the halves; going back they swap roles.
    if (fold.direction == BK_DIR_BACK) std::swap(shadow, shadow2);
    float a = 1;
    // The shadows fade near both outer edges: full strength from x = 84 to 428, half at 52 and
    // 460, and gone from 20 and 492 outwards.
    if (x + 20 > 448)
        a = (BK_BOOK_WIDTH - (x + 20)) / 64;
    else if (x - 20 < 64)
        a = (x - 20) / 64;
    a = std::clamp(a, 0.0f, 1.0f);
    const float shadowWidth = std::min(c, 128.0f), f = rightX;
    u32 mirror = fold.direction == BK_DIR_FORWARD ? 1 : 0;
    for (u32 s : {shadow, shadow2}) {
        if (!s) continue;
        FrameSendMessage(s, BK_SHADOW_MSG_MIRROR, &mirror, nullptr);
        FrameSetOpacity(s, a);
        FrameShow(s, shown);
        FrameInvalidate(s);
    }
    // One shadow ends at the fold and the other begins there. Each reaches half a unit across, so
    // the two overlap by one unit and leave no gap along the crease.
    if (shadow) FrameSetPosition(shadow, {f - shadowWidth + 0.5f, 0}, {shadowWidth, BK_BOOK_HEIGHT});
    if (shadow2) FrameSetPosition(shadow2, {f - 0.5f, 0}, {shadowWidth, BK_BOOK_HEIGHT});
}

} // namespace

// Reads the copy of the page number that BkSheetProc keeps in the frame's user data. The result is
// -1 for an empty sheet and for a frame that is not a sheet.
i32 BkSheetGetPage(u32 sheetFrame) {
    if (!FrameIsValid(sheetFrame) || !FrameHasClass(sheetFrame, BkSheetProc)) return -1;
    return (i32)FrameGetUserData(sheetFrame);
}

i32 BkSheetProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 sheet = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        Sheet *s = CtlInstance<Sheet>::Create(hdr);
        s->page = -1;
        FrameSetUserData(sheet, (u32)-1);
        FrameSetMouseFlags(sheet, 0, 0xFFFFFFFF);
        // The shadows start hidden, one layer above the halves, and stay for the sheet's whole
        // life, while the halves come and go with the page.
        for (u32 code : {BK_SHEET_SHADOW, BK_SHEET_SHADOW2}) {
            const u32 shadow =
                FrameCreate(sheet, FRAME_STYLE_HIDDEN, code,
                            code == BK_SHEET_SHADOW ? BkFoldShadowProc : BkFoldShadowProc2, nullptr, nullptr);
            FrameSetLayer(shadow, 1);
            FrameSetMouseFlags(shadow, 0, 0xFFFFFFFF);
        }
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Sheet>::Destroy(hdr); break;
    case BK_SHEET_MSG_PAGE: {
        Sheet *s = CtlInstance<Sheet>::Ptr(hdr);
        SheetShowPage(sheet, *s, data ? *(const i32 *)data : -1);
        // Keeps the user data in step with the instance, since BkSheetGetPage reads from there.
        FrameSetUserData(sheet, (u32)s->page);
        return 0;
    }
    case BK_SHEET_MSG_FOLD:
        if (data) SheetFold(sheet, *(const BkFold *)data);
        return 0;
    case FRAME_MSG_ADD_CONTENT:
        // A sheet has no background of its own: lying above the resting spread, the turning one shows only
        // its halves and shadows.
        if (((const FrameAddContentData *)data)->kind == 0) return 1;
        break;
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure *)data)->size = {BK_BOOK_WIDTH, BK_BOOK_HEIGHT};
        return 1;
    // Renumbers what the halves report so that the book can tell the sources apart: 6 from a page
    // half becomes 9, but from a contents half 12. OnNotify expects exactly these numbers, so both
    // places must change together.
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        const bool pageHalf = n.childCode == BK_SHEET_LEFT || n.childCode == BK_SHEET_RIGHT;
        const bool tocHalf = n.childCode == BK_SHEET_TOC_LEFT || n.childCode == BK_SHEET_TOC_RIGHT;
        if (pageHalf) {
            if (n.notifyId == 6) FrameNotifyParent(sheet, 9, n.value1, 0);
            if (n.notifyId == 7) FrameNotifyParent(sheet, 6, 0, 0);
            if (n.notifyId == 8) FrameNotifyParent(sheet, 10, 0, 0);
        } else if (tocHalf) {
            if (n.notifyId == 6) FrameNotifyParent(sheet, 12, n.value1, 0);
            if (n.notifyId == 7) FrameNotifyParent(sheet, 13, n.value1, 0);
        }
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The book.
namespace {

constexpr u32 CURSOR_ART = 134684;
// The resting spread lies in the layer under the turning one.
constexpr i32 LAYER_RESTING = -1, LAYER_TURNING = 0;
constexpr u32 BK_BOOK_MSG_GET_PAGER = 73;
// What the book last assigned to a sheet: front is 1 for the resting spread, and page is -1 while
// the sheet is empty.
struct SheetState {
    u32 front;
    i32 page;
};
struct Book {
    BkPager pager;
    SheetState sheets[2];
};

u32 SheetFrame(u32 book, u32 index) {
    return FrameGetChild(book, index == 0 ? BK_BOOK_SHEET0 : BK_BOOK_SHEET1);
}

void SendPage(u32 sheet, i32 page) {
    FrameSendMessage(sheet, BK_SHEET_MSG_PAGE, &page, nullptr);
}

// Assigns the pager's front and back page to the two sheets, then sends each its page and fold. A
// page already loaded stays on its sheet, so when a turn lands, the turned sheet becomes the
// resting one by a change of layer, without being filled again.
void UpdateSheets(u32 frame, Book &b) {
    const BkPager &p = b.pager;
    auto find = [&](i32 page) -> i32 {
        // An empty sheet also has page -1, so a missing back page must not be looked up or it
        // would match one.
        if (page < 0) return -1;
        for (u32 i = 0; i < 2; ++i)
            if (b.sheets[i].page == page) return (i32)i;
        return -1;
    };
    i32 sheetCodeFront = find(p.m_pageFront), sheetCodeBack = find(p.backPage);
    // A page found on neither sheet takes the one left over. With sheets holding 4 and 5, and the
    // pager now at front 5 and back 6, sheet 1 keeps 5 and sheet 0 is filled with 6.
    if (sheetCodeFront < 0 && sheetCodeBack < 0) {
        sheetCodeBack = 0;
        sheetCodeFront = 1;
    } else if (sheetCodeFront < 0) {
        sheetCodeFront = 1 - sheetCodeBack;
    } else if (sheetCodeBack < 0) {
        sheetCodeBack = 1 - sheetCodeFront;
    }
    ASSERTMSG(sheetCodeFront != sheetCodeBack, "sheetCodeFront != sheetCodeBack");
    const i32 pages[2] = {sheetCodeFront == 0 ? p.m_pageFront : p.backPage,
                          sheetCodeFront == 1 ? p.m_pageFront : p.backPage};
    for (u32 i = 0; i < 2; ++i) {
        const u32 sheet = SheetFrame(frame, i);
        SheetState &s = b.sheets[i];
        s.front = (i32)i == sheetCodeFront ? 1 : 0;
        FrameSetLayer(sheet, s.front ? LAYER_RESTING : LAYER_TURNING);
        // The page is sent before the fold because filling may create new halves, which the fold
        // message then places. Unchanged pages are skipped, as this runs on every tick of an open
        // book.
        if (s.page != pages[i]) {
            s.page = pages[i];
            SendPage(sheet, s.page);
        }
        BkFold fold{p.angle, s.front, p.direction};
        FrameSendMessage(sheet, BK_SHEET_MSG_FOLD, &fold, nullptr);
    }
}

// Empties the sheets and forgets their pages. A newly opened book needs this: its page numbers may
// equal the old ones, and UpdateSheets would then keep the old contents.
void ClearSheets(u32 frame, Book &b) {
    for (u32 i = 0; i < 2; ++i) {
        b.sheets[i].page = -1;
        SendPage(SheetFrame(frame, i), -1);
    }
}

// Sends the same pages once more so that the halves refill from current data, which UpdateSheets
// alone would skip.
void RefreshSheets(u32 frame, Book &b) {
    for (u32 i = 0; i < 2; ++i) SendPage(SheetFrame(frame, i), b.sheets[i].page);
    UpdateSheets(frame, b);
}

// Passes the sheets' notifications on to the book's parent, but handles page jumps itself: the
// contents tab and an entry chosen in the contents (13) both go through BkPagerFarJump.
void OnNotify(u32 frame, Book &b, const FrameNotifyData &n) {
    if (n.childCode == BK_BOOK_CLOSE && n.notifyId == 6) {
        FrameNotifyParent(frame, BK_NOTIFY_CLOSE, 0, 0);
        return;
    }
    if (n.childCode == BK_BOOK_CONTENTS && n.notifyId == 6) {
        BkPagerFarJump(&b.pager, PAGE_INDEX_TOC);
        UpdateSheets(frame, b);
        return;
    }
    if (n.childCode != BK_BOOK_SHEET0 && n.childCode != BK_BOOK_SHEET1) return;
    switch (n.notifyId) {
    case 6: FrameNotifyParent(frame, BK_NOTIFY_ACTION, 0, 0); break;
    case 9:
    case 12: FrameNotifyParent(frame, BK_NOTIFY_BIND_PAGE, n.value1, 0); break;
    case 10: FrameNotifyParent(frame, BK_NOTIFY_TAKE_PAGE, (u32)BkSheetGetPage(n.childId), 0); break;
    case 13:
        BkPagerFarJump(&b.pager, (i32)n.value1);
        UpdateSheets(frame, b);
        break;
    }
}

} // namespace

// Returns null unless the frame is a living book. The pointer leads into the book's instance, so
// it must not be used after the frame is destroyed.
BkPager *BkBookGetPager(u32 bookFrame) {
    if (!FrameIsValid(bookFrame) || !FrameHasClass(bookFrame, BkBookProc)) return nullptr;
    Book *b = (Book *)(unsigned_ptr)0;
    FrameSendMessage(bookFrame, BK_BOOK_MSG_GET_PAGER, nullptr, &b);
    return b ? &b->pager : nullptr;
}

i32 BkBookProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        Book *b = CtlInstance<Book>::Create(hdr);
        b->sheets[0] = {1, -1};
        b->sheets[1] = {0, -1};
        FrameSetSize(frame, {BK_BOOK_WIDTH, BK_BOOK_HEIGHT});
        for (u32 i = 0; i < 2; ++i) {
            // The loop index doubles as the child code, so BK_BOOK_SHEET0 and BK_BOOK_SHEET1 must
            // be 0 and 1 for SheetFrame to find the sheets.
            const u32 sheet = FrameCreate(frame, 0, i, BkSheetProc, nullptr, nullptr);
            FrameSetLayer(sheet, b->sheets[i].front ? LAYER_RESTING : LAYER_TURNING);
            Place(sheet, 0, BK_BOOK_WIDTH);
        }
        const u32 close =
            FrameCreate(frame, BUTTON_STYLE_CLOSE, BK_BOOK_CLOSE, BkButtonProc, nullptr, nullptr);
        const u32 contents = FrameCreate(frame, 0x1000000, BK_BOOK_CONTENTS, BkButtonProc, nullptr, nullptr);
        FrameSetLayer(close, 1);
        FrameSetLayer(contents, 1);
        // The tabs stick out at the sides: close spans 506 to 570 and contents -58 to 6, each
        // overlapping the 512-unit book by 6.
        FrameSetPosition(close, {506, 380}, {64, 36});
        FrameSetPosition(contents, {-58, 380}, {64, 36});
        FrameRegisterMessage(frame, FRAME_MSG_TICK);
        FrameSetCursorArt(frame, UiArtFile(CURSOR_ART), {7, 14});
        BkArtCreate(0);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Book>::Destroy(hdr); break;
    case BK_BOOK_MSG_GET_PAGER:
        if (out) *(Book **)out = CtlInstance<Book>::Ptr(hdr);
        return 0;
    case BK_MSG_OPEN: {
        Book *b = CtlInstance<Book>::Ptr(hdr);
        BkPagerOpen(&b->pager, BkContextGet()->bookDef.pageCount);
        BkPagerTick(&b->pager, 0);
        ClearSheets(frame, *b);
        UpdateSheets(frame, *b);
        return 0;
    }
    case BK_MSG_RELOAD: {
        Book *b = CtlInstance<Book>::Ptr(hdr);
        const u32 count = BkContextGet()->bookDef.pageCount;
        BkPager &p = b->pager;
        // A reloaded book with fewer pages than the one lying open starts again at its contents.
        if ((u32)std::max({p.m_pageFront, p.m_pageTarget, p.backPage}) >= count) {
            BkPagerOpen(&p, count);
            ClearSheets(frame, *b);
        }
        p.m_pageCount = count;
        RefreshSheets(frame, *b);
        return 0;
    }
    case BK_MSG_INVENTORY: RefreshSheets(frame, *CtlInstance<Book>::Ptr(hdr)); return 0;
    case FRAME_MSG_TICK: {
        if (!BkContextExists() || BkContextGet()->book == BK_NO_BOOK) return 0;
        Book *b = CtlInstance<Book>::Ptr(hdr);
        // Without tick data the elapsed time is 0, which leaves the spring where it is.
        BkPagerTick(&b->pager, data ? ((const FrameTickData *)data)->elapsed : 0);
        UpdateSheets(frame, *b);
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        if (m.button != 0) break;
        Book *b = CtlInstance<Book>::Ptr(hdr);
        BkPagerPress(&b->pager, {m.x, m.y}, TimeGetMs());
        // The mouse is captured for an accepted drag, so that the move and the release still
        // arrive when the pointer leaves the book.
        if (b->pager.dragZone != BK_DRAG_NONE) {
            FrameCaptureMouse(0);
            UpdateSheets(frame, *b);
        }
        return 0;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        // This sets just the spring's target; the next tick moves the fold and lays out the
        // sheets.
        if (m.buttonState & 1) BkPagerMove(&CtlInstance<Book>::Ptr(hdr)->pager, {m.x, m.y});
        return 0;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        if (m.button != 0) break;
        Book *b = CtlInstance<Book>::Ptr(hdr);
        BkPagerRelease(&b->pager, {m.x, m.y}, TimeGetMs());
        UpdateSheets(frame, *b);
        return 0;
    }
    case FRAME_MSG_NOTIFY:
        OnNotify(frame, *CtlInstance<Book>::Ptr(hdr), *(const FrameNotifyData *)data);
        return 0;
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure *)data)->size = {BK_BOOK_WIDTH, BK_BOOK_HEIGHT};
        return 1;
    case FRAME_MSG_SIZE:
        for (u32 i = 0; i < 2; ++i) Place(SheetFrame(frame, i), 0, BK_BOOK_WIDTH);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}
