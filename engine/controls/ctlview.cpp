// The scroll view and its client frame.
#include "engine/controls/ctlview.h"

#include "base/core/assert.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlscroll.h"

#include <cmath>

namespace {

// Scrolls a page frame that may be larger than its view. The view owns a client frame holding the
// page, an optional header and up to two scroll bars, and Layout measures the page, makes or
// removes the bars and places everything whenever the view is sized. The bars hold the scroll
// positions, and ScrollPage copies them into the client's scroll offset after a change. A page
// that changes size by itself comes back through the client's position notification, a timer and
// FollowPageSize, which asks for a new layout. The functions at the end wrap the view's messages.
constexpr u32 CHILD_CLIENT = 0;
constexpr u32 CHILD_HEADER = 1;
constexpr u32 CHILD_HBAR = 2;
constexpr u32 CHILD_VBAR = 3;
// The page is a child of the client, not of the view, so sharing code 0 with CHILD_CLIENT causes
// no clash.
constexpr u32 CHILD_PAGE = 0;
constexpr u32 STYLES_CHILD = FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_PARENT_UPDATE_NOW;
// How far the page may exceed the room before a bar appears: a page 200.05 high in a room of 200
// gets none, one 201 high does.
constexpr float FIT_TOLERANCE = 0.1f;
constexpr float BAR_GAP = 4;
// The view's own timer: the page's size is checked at the next frame time, outside the positioning pass
// (where the page's items may still be half made).
constexpr u32 TIMER_PAGE_SIZE = 0x7fff5a6e;

// State of one view. Scroll positions are not kept here but in the bars, and showBars only hides
// bars: a hidden one is still made, placed and given its room.
struct ViewRecord {
    u32 step;
    u32 frameId;
    u32 showBars;
    // The size the last layout gave the page (the frame's own rectangle follows only at its update) and
    // the room it was measured in.
    FrameVec2 pageSize;
    // An axis that scrolls is stored as 0, just as it was passed to FrameMeasure, so that a
    // repeated measurement can be compared with pageSize.
    FrameVec2 measureRoom;
    // A new layout is asked for and has not run yet: until it runs, further moves of the page change nothing.
    bool layoutAsked;
};

ViewRecord *Record(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<ViewRecord>(hdr);
}

u32 Client(u32 viewId) {
    return FrameGetChild(viewId, CHILD_CLIENT);
}

// Answers 0 while the client or the page is missing; callers test for it.
u32 Page(u32 viewId) {
    u32 client = Client(viewId);
    return client ? FrameGetChild(client, CHILD_PAGE) : 0;
}

// A missing bar reads as zeros, which lets the layout notification describe bars that come and go.
CtlViewScrollData ScrollData(u32 barId) {
    if (!barId) return {0, 0, 0, 0};
    CtlScrollRange range;
    CtlScrollGetRange(&range, barId);
    return {CtlScrollGetPageSize(barId), range.min, range.max, CtlScrollGetPos(barId)};
}

// The client's scroll offset follows the bars' positions (a missing bar counts 0).
void ScrollPage(u32 viewId) {
    u32 client = Client(viewId);
    if (!client) return;
    u32 hbar = FrameGetChild(viewId, CHILD_HBAR), vbar = FrameGetChild(viewId, CHILD_VBAR);
    const float x = hbar ? (float)CtlScrollGetPos(hbar) : 0;
    const float y = vbar ? (float)CtlScrollGetPos(vbar) : 0;
    // The signs differ because y grows upward: positions of 10 and 30 give {-10, 30}, which moves
    // the page left and up.
    FrameSetScrollOffset(client, {-x, y});
}

// Makes, shows and places the bar with the child code, or destroys it when it is not needed.
u32 PlaceBar(const ViewRecord *view, bool needed, u32 code, u32 styles, FrameProc barProc, u32 edge,
             u32 placeFlags, FrameRect *margins) {
    // An existing bar is reused, so its position survives a new layout.
    u32 bar = FrameGetChild(view->frameId, code);
    if (!needed) {
        if (bar) FrameDestroy(bar);
        return 0;
    }
    if (!bar) {
        bar = FrameCreate(view->frameId, styles, code, CtlScrollProc, nullptr, nullptr);
        // The subclass is put on once, at creation; doing it for a reused bar would stack the
        // procedure again at each layout.
        if (barProc) FrameSubclass(bar, barProc, 0);
    }
    FrameShow(bar, view->showBars);
    FrameMarginsPlace(bar, edge | placeFlags, margins, nullptr);
    // Takes the gap from the same edge, after the bar has taken its own strip, so it lies between
    // the bar and what is placed next.
    FrameMarginsInset(BAR_GAP, edge, margins);
    return bar;
}

// Works in two passes: the page is measured as if there were no bars, the bars it needs are
// placed, and the page is measured again if they took any room. Does nothing without a page.
void Layout(ViewRecord *view, float width, float height) {
    const u32 viewId = view->frameId;
    const u32 page = Page(viewId);
    if (!page) return;
    const bool vertical = FrameTestStyles(viewId, CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    const bool horizontal = FrameTestStyles(viewId, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP);
    const bool always = FrameTestStyles(viewId, CTL_VIEW_STYLE_SCROLL_ALWAYS);
    const u32 header = FrameGetChild(viewId, CHILD_HEADER);
    const bool headerShown = header && FrameIsShown(header);

    FrameRect first{0, 0, width, height};
    if (headerShown) {
        FrameVec2 occupied{0, 0};
        // Takes the header's strip off first, so the room compared with the page's size is what
        // the header leaves.
        FrameMarginsMeasure(header, 0x130, &first, &occupied, nullptr);
    }
    const float availWidth = first.x1 - first.x0, availHeight = first.y1 - first.y0;
    // A scrolling axis is passed as 0 instead of a limit; the other axis gets the room the page
    // has to fit into.
    FrameVec2 size = FrameMeasure(page, {horizontal ? 0 : availWidth, vertical ? 0 : availHeight});

    // The old bar data must be read before PlaceBar, which can destroy a bar or make a new one.
    CtlViewLayoutChange change;
    change.before = {0, 0, ScrollData(FrameGetChild(viewId, CHILD_HBAR)),
                     ScrollData(FrameGetChild(viewId, CHILD_VBAR))};
    const FrameVec2 oldSize = view->pageSize;
    change.before.pageWidth = oldSize.x;
    change.before.pageHeight = oldSize.y;

    FrameProc barProc = nullptr;
    // Sent to the view itself, so a procedure layered over it can supply one for the bars;
    // otherwise barProc stays null and the bars are plain.
    FrameSendMessage(viewId, CTL_VIEW_MSG_BAR_PROC, nullptr, &barProc);
    // The handler may have destroyed the view and its record.
    if (!FrameIsValid(viewId)) return;

    // The margins start as the whole view and shrink with each placement, so the order decides who
    // gets the corners: the vertical bar, the horizontal bar, the header, then the client.
    FrameRect margins{0, 0, width, height};
    const bool vNeeded = vertical && (always || size.y > availHeight + FIT_TOLERANCE);
    const u32 vEdge = FrameTestStyles(viewId, CTL_VIEW_STYLE_SCROLL_ON_LEFT) ? 0x4 : 0x8;
    const u32 vbar =
        PlaceBar(view, vNeeded, CHILD_VBAR, FRAME_STYLE_PARENT_UPDATE, barProc, vEdge, 0xc0, &margins);
    // Compared with the width before the vertical bar took its strip. A page 195 wide in a room of
    // 200 gets no horizontal bar even if the vertical one leaves 180; it is measured again for 180
    // instead.
    const bool hNeeded = horizontal && (always || size.x > availWidth + FIT_TOLERANCE);
    const u32 hEdge = FrameTestStyles(viewId, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) ? 0x1 : 0x10;
    const u32 hbar = PlaceBar(view, hNeeded, CHILD_HBAR, CTL_SCROLL_STYLE_HORIZONTAL | FRAME_STYLE_PARENT_UPDATE,
                              barProc, hEdge, 0x120, &margins);
    if (headerShown) FrameMarginsPlace(header, 0x130, &margins, nullptr);

    const float restWidth = margins.x1 - margins.x0, restHeight = margins.y1 - margins.y0;
    FrameVec2 room{horizontal ? 0 : availWidth, vertical ? 0 : availHeight};
    if (restWidth != availWidth || restHeight != availHeight) {
        // Now the bars that exist decide, not the styles: an axis without a bar is limited to the
        // remaining room even if its style allows scrolling.
        room = {hbar ? 0 : restWidth, vbar ? 0 : restHeight};
        size = FrameMeasure(page, room);
    }
    if (vbar) {
        // In a very small view the bars can take more than there is, and a negative rest must not
        // reach the unsigned cast.
        CtlScrollSetPageSize(vbar, (u32)std::lround(std::max(restHeight, 0.0f)));
        // Rounded up so that the page's last fraction can be reached: a height of 300.2 gives a
        // range of 0 to 301.
        CtlScrollSetRange(vbar, {0, (i32)std::ceil(size.y)});
    }
    if (hbar) {
        CtlScrollSetPageSize(hbar, (u32)std::lround(std::max(restWidth, 0.0f)));
        CtlScrollSetRange(hbar, {0, (i32)std::ceil(size.x)});
    }

    FrameMarginsPlace(Client(viewId), 0x60, &margins, nullptr);
    // A page narrower than the client moves to its right edge with PAGE_RIGHT: 100 in 180 gives x
    // = 80.
    const float x = FrameTestStyles(viewId, CTL_VIEW_STYLE_PAGE_RIGHT) && size.x < restWidth ? restWidth - size.x : 0;
    // y is the page's bottom edge. Normally the tops are aligned: a page of 300 in a client of 100
    // gets -200, one of 40 gets 60. With PAGE_BOTTOM the page of 40 sits at 0.
    const float y =
        FrameTestStyles(viewId, CTL_VIEW_STYLE_PAGE_BOTTOM) && size.y < restHeight ? 0 : restHeight - size.y;
    FrameSetPosition(page, {x, y}, size);
    // Kept for FollowPageSize, which measures in the same room and compares; clearing layoutAsked
    // lets it ask for a layout again.
    view->pageSize = size;
    view->measureRoom = room;
    view->layoutAsked = false;
    // A bar may have gone, which counts as position 0, so the offset is set anew after the bars
    // are settled.
    ScrollPage(viewId);
    const bool barShown = (vbar && FrameIsShown(vbar)) || (hbar && FrameIsShown(hbar));
    // The view takes the wheel only while a bar is visible and gives the flag up otherwise.
    FrameSetMouseFlags(viewId, barShown ? FRAME_MOUSE_WHEEL : 0, barShown ? 0 : FRAME_MOUSE_WHEEL);

    if (size.x != oldSize.x || size.y != oldSize.y) {
        change.after = {size.x, size.y, ScrollData(hbar), ScrollData(vbar)};
        // The last step, since the parent may destroy the view here. The record it receives is a
        // local and is gone once the notification returns.
        FrameNotifyParent(viewId, CTL_VIEW_NOTIFY_PAGE_SIZE, 0, (unsigned_ptr)&change);
    }
}

// The page was positioned again (which updates the client's rectangle), perhaps with a new size while the
// view's own size stays: the view lays out again by itself when the page's size changed; otherwise the page
// keeps the place its old size gave it and may sit outside the client.
void FollowPageSize(ViewRecord *view) {
    const u32 page = Page(view->frameId);
    // With a layout already pending a measurement would be wasted, as Layout measures the page
    // itself.
    if (!page || view->layoutAsked) return;
    const FrameVec2 size = FrameMeasure(page, view->measureRoom);
    if (size.x == view->pageSize.x && size.y == view->pageSize.y) return;
    // Layout clears this when it completes; until then further position notifications ask for
    // nothing more.
    view->layoutAsked = true;
    FrameInvalidatePosition(view->frameId);
}

// Without a bar there is nothing to scroll, and an unchanged position leaves the page alone.
void SetBarPos(u32 viewId, u32 code, i32 pos) {
    u32 bar = FrameGetChild(viewId, code);
    if (!bar || CtlScrollGetPos(bar) == pos) return;
    CtlScrollSetPos(bar, pos);
    ScrollPage(viewId);
}

// Turns a bar's request into movement: steps and pages glide, while a position is set at once and
// the page follows it.
void BarNotify(const ViewRecord *view, u32 barId, const FrameNotifyData &note) {
    const i32 step = (i32)view->step;
    const i32 page = (i32)CtlScrollGetPageSize(barId);
    switch (note.notifyId) {
    case CTL_SCROLL_NOTIFY_STEP_FORWARD: CtlScrollGlide(barId, step); break;
    case CTL_SCROLL_NOTIFY_STEP_BACK: CtlScrollGlide(barId, -step); break;
    // One step less than a page, so some of the old content stays in sight: a page of 200 with a
    // step of 32 moves 168.
    case CTL_SCROLL_NOTIFY_PAGE_FORWARD: CtlScrollGlide(barId, page - step); break;
    case CTL_SCROLL_NOTIFY_PAGE_BACK: CtlScrollGlide(barId, -(page - step)); break;
    case CTL_SCROLL_NOTIFY_POSITION:
        CtlScrollSetPos(barId, (i32)note.value1);
        ScrollPage(view->frameId);
        break;
    }
}

void ShowRect(u32 viewId, const FrameRect &rect) {
    ASSERTMSG(MathRectIsValid(rect), "MathRectIsValid(data)");
    // Rounded outward on both sides, so that the rectangle's fractions are shown too.
    if (u32 hbar = FrameGetChild(viewId, CHILD_HBAR))
        CtlScrollShowRange(hbar, {(i32)std::floor(rect.x0), (i32)std::ceil(rect.x1)});
    if (u32 vbar = FrameGetChild(viewId, CHILD_VBAR)) {
        // Bar positions count downward from the page's top edge, at the range's maximum.
        CtlScrollRange range;
        const i32 max = CtlScrollGetRange(&range, vbar)->max;
        // The flip swaps the ends: with a maximum of 300, a rectangle from y 250 to 280 becomes
        // the range 20 to 50.
        CtlScrollShowRange(vbar, {max - (i32)std::ceil(rect.y1), max - (i32)std::floor(rect.y0)});
    }
}

void ReplacePage(ViewRecord *view, const CtlViewFrameDesc &desc) {
    const u32 viewId = view->frameId;
    // Makes the next layout report the new page's size even if it equals the old page's.
    view->pageSize = {0, 0};
    u32 client = Client(viewId);
    FrameDestroyChildren(client);
    FrameCreate(client, desc.styles | STYLES_CHILD, CHILD_PAGE, desc.proc, desc.createParam, nullptr);
    FrameInvalidatePosition(viewId);
}

} // namespace

// Passes the page's own notifications up to the view, which hands them on to its parent; those
// below FRAME_NOTIFY_EX end here.
i32 CtlViewClientProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameSetScrollOffset(hdr.frameId, {0, 0});
        FrameSetMouseFlags(hdr.frameId, 0, ~0u);
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.notifyId >= FRAME_NOTIFY_EX)
            FrameNotifyParent(hdr.frameId, note.notifyId, note.value1, note.value2);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 CtlViewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 viewId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ViewRecord *view = CtlInstance<ViewRecord>::Create(hdr);
        view->step = 32;
        view->frameId = viewId;
        view->showBars = 1;
        ASSERTMSG(!(FrameTestStyles(viewId, CTL_VIEW_STYLE_SCROLL_ON_LEFT) &&
                    FrameTestStyles(viewId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT)),
                  "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_LEFT) && FrameTestStyles(m_frame, "
                  "CTL_VIEW_STYLE_SCROLL_ON_RIGHT))");
        ASSERTMSG(!(FrameTestStyles(viewId, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) &&
                    FrameTestStyles(viewId, CTL_VIEW_STYLE_SCROLL_ON_TOP)),
                  "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && FrameTestStyles(m_frame, "
                  "CTL_VIEW_STYLE_SCROLL_ON_TOP))");
        // The client must exist before ReplacePage, which creates the page inside it.
        FrameCreate(viewId, STYLES_CHILD, CHILD_CLIENT, CtlViewClientProc, nullptr, nullptr);
        if (const CtlViewFrameDesc *desc = *(const CtlViewFrameDesc **)data) ReplacePage(view, *desc);
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<ViewRecord>::Destroy(hdr); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        Layout(Record(hdr), size.clientWidth, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // Asks for the page's size but no more than the room offered: a page of 300 in 200 asks
        // for 200 and leaves the rest to scrolling.
        if (u32 page = Page(viewId)) {
            FrameVec2 size = FrameMeasure(page, {measure.availWidth, measure.availHeight});
            *measure.size = {std::min(size.x, measure.availWidth), std::min(size.y, measure.availHeight)};
        }
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // The id is compared as well as the code, so a frame that is not the current client is
        // ignored.
        if (note.childCode == CHILD_CLIENT && FrameGetChild(viewId, CHILD_CLIENT) == note.childId) {
            if (note.notifyId == FRAME_NOTIFY_POSITION)
                FrameTimerSet(viewId, TIMER_PAGE_SIZE, 0);
            else if (note.notifyId >= FRAME_NOTIFY_EX)
                FrameNotifyParent(viewId, note.notifyId, note.value1, note.value2);
        } else if (note.childCode == CHILD_HBAR || note.childCode == CHILD_VBAR) {
            BarNotify(Record(hdr), note.childId, note);
        }
        // Notifications of the header, and the client's remaining ones, are not passed on to the
        // parent.
        return 0;
    }
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code != TIMER_PAGE_SIZE) break;
        FollowPageSize(Record(hdr));
        return 0;
    case FRAME_MSG_MOUSE_WHEEL: {
        // The wheel movement arrives in the button field: a value below 1 scrolls forward, a
        // positive one back. The vertical bar has precedence over the horizontal one.
        const i32 delta = (i32)((const FrameMouseMsg *)data)->button;
        u32 bar = FrameGetChild(viewId, CHILD_VBAR);
        if (!bar) bar = FrameGetChild(viewId, CHILD_HBAR);
        const i32 step = (i32)Record(hdr)->step;
        if (bar) CtlScrollGlide(bar, delta < 1 ? step : -step);
        break;
    }
    case CTL_VIEW_MSG_SHOW_HEADER: {
        u32 header = FrameGetChild(viewId, CHILD_HEADER);
        ASSERTMSG(header, "headerId");
        FrameShow(header, (u32)(unsigned_ptr)data);
        // Layout reserves room for the header only while it is shown, so showing or hiding it
        // needs a new layout.
        FrameInvalidatePosition(viewId);
        return 0;
    }
    case CTL_VIEW_MSG_SET_VPOS: SetBarPos(viewId, CHILD_VBAR, (i32)(std::intptr_t)data); return 0;
    case CTL_VIEW_MSG_SET_HPOS: SetBarPos(viewId, CHILD_HBAR, (i32)(std::intptr_t)data); return 0;
    case CTL_VIEW_MSG_CREATE_PAGE: ReplacePage(Record(hdr), *(const CtlViewFrameDesc *)data); return 0;
    case CTL_VIEW_MSG_SET_STEP: Record(hdr)->step = (u32)(unsigned_ptr)data; return 0;
    case CTL_VIEW_MSG_CREATE_HEADER: {
        const CtlViewFrameDesc &desc = *(const CtlViewFrameDesc *)data;
        // A view has at most one header; the old one must free its child code before the new one
        // takes it.
        if (u32 header = FrameGetChild(viewId, CHILD_HEADER)) FrameDestroy(header);
        FrameCreate(viewId, desc.styles, CHILD_HEADER, desc.proc, desc.createParam, nullptr);
        FrameInvalidatePosition(viewId);
        return 0;
    }
    case CTL_VIEW_MSG_SHOW_RECT: ShowRect(viewId, *(const FrameRect *)data); return 0;
    case CTL_VIEW_MSG_SHOW_BARS:
        Record(hdr)->showBars = (u32)(unsigned_ptr)data;
        // The flag is applied to the bars by PlaceBar, so it takes effect with the layout asked
        // for here.
        FrameInvalidatePosition(viewId);
        return 0;
    case CTL_VIEW_MSG_GET_VDATA:
    case CTL_VIEW_MSG_GET_HDATA:
        ASSERTMSG(out, "scrollData");
        *(CtlViewScrollData *)out =
            ScrollData(FrameGetChild(viewId, hdr.msgId == CTL_VIEW_MSG_GET_VDATA ? CHILD_VBAR : CHILD_HBAR));
        return 0;
    case CTL_VIEW_MSG_GET_PAGE:
        ASSERTMSG(out, "pageId");
        *(u32 *)out = Page(viewId);
        return 0;
    // Leaves the null that Layout passed in untouched.
    case CTL_VIEW_MSG_BAR_PROC: return 0;
    case CTL_VIEW_MSG_GET_HEADER:
        ASSERTMSG(out, "headerId");
        *(u32 *)out = FrameGetChild(viewId, CHILD_HEADER);
        return 0;
    default:
        // Class messages the view does not know go to its page, so a caller can address the page
        // through the view. Ids handled above do not reach it, and without a page the answer is 0.
        if (hdr.msgId >= FRAME_MSG_EX) {
            u32 page = Page(viewId);
            return page ? FrameSendMessage(page, hdr.msgId, data, out) : 0;
        }
    }
    // Notifications sent above can end in the view's destruction.
    if (!FrameIsValid(viewId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

void CtlViewShowHeader(u32 viewId, u32 show) {
    FrameSendMessage(viewId, CTL_VIEW_MSG_SHOW_HEADER, (void *)(unsigned_ptr)show, nullptr);
}

void CtlViewSetVScrollPos(u32 viewId, i32 pos) {
    // The position travels in the pointer itself; the signed cast keeps a negative one intact on
    // the way there and back.
    FrameSendMessage(viewId, CTL_VIEW_MSG_SET_VPOS, (void *)(std::intptr_t)pos, nullptr);
}

void CtlViewCreatePage(u32 viewId, u32 styles, FrameProc proc, void *createParam) {
    // A local is enough, because the handler creates the page before the send returns; createParam
    // is handed on as it is.
    CtlViewFrameDesc desc{styles, proc, createParam};
    FrameSendMessage(viewId, CTL_VIEW_MSG_CREATE_PAGE, &desc, nullptr);
}

void CtlViewSetScrollStep(u32 viewId, u32 step) {
    FrameSendMessage(viewId, CTL_VIEW_MSG_SET_STEP, (void *)(unsigned_ptr)step, nullptr);
}

void CtlViewSetHScrollPos(u32 viewId, i32 pos) {
    FrameSendMessage(viewId, CTL_VIEW_MSG_SET_HPOS, (void *)(std::intptr_t)pos, nullptr);
}

void CtlViewCreateHeader(u32 viewId, u32 styles, FrameProc proc, void *createParam) {
    CtlViewFrameDesc desc{styles, proc, createParam};
    FrameSendMessage(viewId, CTL_VIEW_MSG_CREATE_HEADER, &desc, nullptr);
}

void CtlViewShowRect(u32 viewId, const FrameRect &rect) {
    FrameSendMessage(viewId, CTL_VIEW_MSG_SHOW_RECT, (void *)&rect, nullptr);
}

void CtlViewShowScrollBars(u32 viewId, u32 show) {
    FrameSendMessage(viewId, CTL_VIEW_MSG_SHOW_BARS, (void *)(unsigned_ptr)show, nullptr);
}

void CtlViewGetVScrollData(u32 viewId, CtlViewScrollData *data) {
    *data = {0, 0, 0, 0};
    FrameSendMessage(viewId, CTL_VIEW_MSG_GET_VDATA, nullptr, data);
}

u32 CtlViewGetPage(u32 viewId) {
    u32 page = 0;
    FrameSendMessage(viewId, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    return page;
}

void CtlViewGetHScrollData(u32 viewId, CtlViewScrollData *data) {
    *data = {0, 0, 0, 0};
    FrameSendMessage(viewId, CTL_VIEW_MSG_GET_HDATA, nullptr, data);
}

u32 CtlViewGetHeader(u32 viewId) {
    u32 header = 0;
    FrameSendMessage(viewId, CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
    return header;
}
