// The page control.
#include "engine/controls/ctlpage.h"

#include "base/core/assert.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlinstance.h"

#include <algorithm>
#include <vector>

namespace {

// A page control that keeps two child frames per page: the page itself under its code, and a tab
// button under the bitwise complement of that code. Adding a page creates both and selects the
// first one; a click on a tab comes back as a child notification and leads to the same selection
// routine as the select message. Layout stacks tab rows from the top edge down and gives the
// remaining area to the pages, and measuring does the reverse sum. Sizes and subclass procedures
// are requested by a message to the control's own frame, so a derived class can supply them. The
// current page code is the state shared by selection and measuring.
constexpr u32 RELATION_FIRST_CHILD = 1;
constexpr u32 RELATION_NEXT = 5;
constexpr u32 PAGE_STYLE_ADDED = 0x200;
constexpr u32 TAB_STYLES = 0x10100;
constexpr float UNBOUNDED = 3.0e38f;

struct CtlPage {
    u32 m_frame;
    i32 m_current; // page code, -1 = none
};

CtlPage *Obj(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<CtlPage>(hdr);
}

// Complementing maps both ways: page 3 has tab -4, and ~-4 is 3 again. No further table links a
// page to its tab.
u32 TabOf(u32 frameId, i32 pageCode) {
    return FrameGetChild(frameId, (u32)~pageCode);
}

// Returns a copy of the child list, so callers can change the frames while they walk it.
std::vector<u32> Children(u32 frameId) {
    std::vector<u32> out;
    for (u32 child = FrameGetRelative(frameId, RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelative(frameId, RELATION_NEXT, child))
        out.push_back(child);
    return out;
}

std::vector<u32> Tabs(u32 frameId) {
    std::vector<u32> out;
    for (u32 child : Children(frameId))
        if (IsBtnCode((i32)FrameGetChildCode(child))) out.push_back(child);
    return out;
}

// Counts existing tabs, hidden ones included. Counting shown tabs would keep the mode on, because
// the mode itself hides the first tab.
bool SingleTabMode(u32 frameId) {
    return FrameTestStyles(frameId, CTL_PAGE_STYLE_HIDE_SINGLE_TAB) && Tabs(frameId).size() < 2;
}

// The data value is 1 in single-tab mode, so the answering class can return different metrics for
// it. The struct starts zeroed in case nothing answers.
CtlPageMetrics Metrics(u32 frameId) {
    CtlPageMetrics metrics{};
    FrameSendMessage(frameId, CTL_PAGE_MSG_METRICS, (void *)(unsigned_ptr)(SingleTabMode(frameId) ? 1 : 0),
                     &metrics);
    return metrics;
}

bool HasFitStyle(u32 frameId) {
    return FrameTestStyles(frameId, CTL_PAGE_STYLE_FIT_PAGE_HEIGHT | CTL_PAGE_STYLE_FIT_PAGE_WIDTH);
}

void SelectImpl(u32 frameId, CtlPage *obj, i32 code, bool notify) {
    // Selecting the current page again does nothing, so a repeated click on its tab sends no
    // notification.
    if (code == obj->m_current) return;
    // Nothing is current before the first selection, so there is no page to hide. Page and tab are
    // looked up separately, and either may be absent.
    if (obj->m_current != -1) {
        if (u32 page = FrameGetChild(frameId, (u32)obj->m_current)) FrameShow(page, 0);
        if (u32 tab = TabOf(frameId, obj->m_current)) {
            CtlBtnSetChecked(tab, 0);
            FrameSetLayer(tab, -1);
        }
    }
    u32 page = FrameGetChild(frameId, (u32)code);
    if (page) FrameShow(page, 1);
    if (u32 tab = TabOf(frameId, code)) {
        CtlBtnSetChecked(tab, 1);
        FrameSetLayer(tab, 1);
    }
    FrameInvalidate(frameId);
    FrameInvalidatePosition(frameId);
    if (HasFitStyle(frameId)) FrameUpdatePosition(frameId);
    obj->m_current = code;
    // Activation waits until the page is shown and recorded as current, so code it triggers reads
    // the new page from the control.
    if (page) FrameActivate(page);
    // Sent last, when the switch is complete. Only a click on a tab asks for it; the select
    // message and the first added page switch silently.
    if (notify) FrameNotifyParent(frameId, CTL_PAGE_NOTIFY_SELECT, (u32)code, 0);
}

u32 AddPage(u32 frameId, CtlPage *obj, const CtlPageItem &item) {
    ASSERTMSG(!IsBtnCode(item.code), "!IsBtnCode(item.code)");
    // Must be read before the two FrameCreate calls, after which the control always has children.
    const bool first = FrameGetRelative(frameId, RELATION_FIRST_CHILD, 0) == 0;
    u32 page = FrameCreate(frameId, item.styles | PAGE_STYLE_ADDED, (u32)item.code, item.proc, item.param, nullptr);
    // The page stays hidden until SelectImpl shows it; otherwise it would overlap the current
    // page, as all pages share one rectangle.
    FrameShow(page, 0);
    u32 tab = FrameCreate(frameId, TAB_STYLES, (u32)~item.code, CtlBtnProc, (void *)item.text, nullptr);
    FrameSetLayer(tab, -1);
    // Asked after the tab exists, so it is counted: with the hide style the first page gets
    // single-tab metrics and the second already gets the normal ones.
    const CtlPageMetrics metrics = Metrics(frameId);
    // What FrameSubclass returns is stored in the frame's user data, because the loop below needs
    // it to exchange the procedure later.
    FrameSetUserData(tab, FrameSubclass(tab, metrics.tabProc, 0));
    FrameSetUserData(page, FrameSubclass(page, metrics.pageProc, 0));
    const bool hideSingle = FrameTestStyles(frameId, CTL_PAGE_STYLE_HIDE_SINGLE_TAB);
    if (first) {
        SelectImpl(frameId, obj, item.code, false);
        if (hideSingle) FrameShow(tab, 0);
    } else if (hideSingle) {
        // The first page and tab were set up with single-tab procedures and the tab was hidden.
        // Once another page arrives, the older children switch to the normal procedures and their
        // tabs appear. The two new frames are skipped since they already have them.
        for (u32 child : Children(frameId)) {
            if (child == page || child == tab) continue;
            const bool isTab = IsBtnCode((i32)FrameGetChildCode(child));
            FrameSetClass(child, FrameGetUserData(child), isTab ? metrics.tabProc : metrics.pageProc, 0);
            if (isTab) FrameShow(child, 1);
        }
    }
    FrameInvalidate(frameId);
    FrameInvalidatePosition(frameId);
    return page;
}

void Layout(u32 frameId, const FrameMsgSize &size) {
    const CtlPageMetrics metrics = Metrics(frameId);
    const float width = size.clientWidth, height = size.clientHeight;
    // Height runs upward from the bottom edge. y is the lower edge of the tab area and stays at
    // the full height when no tab row is laid out.
    float y = height;
    if (!SingleTabMode(frameId)) {
        std::vector<u32> tabs;
        for (u32 tab : Tabs(frameId))
            if (FrameIsShown(tab)) tabs.push_back(tab);
        std::vector<float> natural;
        for (u32 tab : tabs) natural.push_back(FrameMeasure(tab, {0, 0}).x);
        const bool wrap = FrameTestStyles(frameId, CTL_PAGE_STYLE_WRAP_TABS);
        float cap = UNBOUNDED;
        // Wrapped tabs keep their natural width and start new rows instead. The test for an empty
        // list also keeps the division by the tab count valid.
        if (!wrap && !tabs.empty()) {
            const float avail = std::max(width - metrics.tabInset, 0.0f);
            // Looks for a common width limit that shortens the widest tabs first. While the row is
            // too wide, the cap drops to the next smaller natural width, or to the average share
            // once that width is below it. With 100 available, no gap and widths 20, 50, 60, the
            // cap goes to 60, then 50, then 33.3, because 20 is below the average. The narrow tab
            // keeps its 20.
            for (;;) {
                float sum = 0;
                for (float w : natural) sum += std::min(w, cap) + metrics.tabGap;
                if (sum <= avail) break;
                float below = 0;
                for (float w : natural)
                    if (std::min(w, cap) < cap) below = std::max(below, std::min(w, cap));
                const float average = avail / (float)tabs.size();
                if (below < average) {
                    cap = average;
                    break;
                }
                cap = below;
            }
        }
        float x = metrics.tabInset;
        y = height - metrics.tabHeight;
        for (size_t i = 0; i < tabs.size(); ++i) {
            // The minimum is applied last and wins over the cap: a cap of 33 with a minimum of 40
            // gives 40.
            const float w = std::max(std::min(natural[i], cap), metrics.tabMinWidth);
            // A tab that would pass the right edge, its gap included, starts a row one tab height
            // lower. With width 100, no inset and gap 2, a tab of 60 moves x to 62; a following 50
            // would need 114, so it wraps.
            if (wrap && x + w + metrics.tabGap > width) {
                x = metrics.tabInset;
                y -= metrics.tabHeight;
            }
            FrameSetPosition(tabs[i], {x, y}, {w, metrics.tabHeight});
            x += w + metrics.tabGap;
        }
    }
    // The pages get what lies under the lowest row, never less than 0. Height 300 with one row of
    // 20 and a gap of 2 leaves 278.
    const float pageHeight = std::max(y - metrics.pageGap, 0.0f);
    for (u32 child : Children(frameId)) {
        if (IsBtnCode((i32)FrameGetChildCode(child))) continue;
        // Hidden pages get the same rectangle as the shown one, so a later selection finds them
        // already sized.
        FrameSetPosition(child, {0, 0}, {width, pageHeight});
        if (FrameTestStyles(frameId, CTL_PAGE_STYLE_WRAP_TABS)) FrameUpdatePosition(frameId);
    }
}

FrameVec2 Measure(u32 frameId, const CtlPage *obj, const FrameMsgMeasure &measure) {
    // current stays 0 by 0 when no page is selected, and a fit style then takes its dimension from
    // that.
    FrameVec2 size{0, 0}, current{0, 0};
    for (u32 child : Children(frameId)) {
        const i32 code = (i32)FrameGetChildCode(child);
        if (IsBtnCode(code)) continue;
        FrameVec2 page = FrameMeasure(child, {measure.availWidth, measure.availHeight});
        size.x = std::max(size.x, page.x);
        size.y = std::max(size.y, page.y);
        if (code == obj->m_current) current = page;
    }
    // Normally the control is as large as the largest page in each direction; a fit style replaces
    // that direction with the current page's size alone.
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_FIT_PAGE_HEIGHT)) size.y = current.y;
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_FIT_PAGE_WIDTH)) size.x = current.x;
    const CtlPageMetrics metrics = Metrics(frameId);
    if (FrameTestStyles(frameId, CTL_PAGE_STYLE_WRAP_TABS)) {
        // The number of extra rows is read from the tabs' present positions. Shown tabs at y 280
        // and 260 with height 20 give (280 - 260) / 20 = 1 extra row. The first row is added
        // separately below.
        bool any = false;
        i32 highest = 0, lowest = 0, tallest = 0;
        for (u32 tab : Tabs(frameId)) {
            if (!FrameIsShown(tab)) continue;
            FrameVec2 position, tabSize;
            FrameGetLayout(tab, &position, &tabSize, nullptr, nullptr);
            const i32 y = (i32)position.y, h = (i32)tabSize.y;
            highest = any ? std::max(highest, y) : y;
            lowest = any ? std::min(lowest, y) : y;
            tallest = std::max(tallest, h);
            any = true;
        }
        // Tabs without a height yet would mean a division by zero, so no extra rows are counted
        // for them.
        if (any && tallest) size.y += (float)((highest - lowest) / tallest) * metrics.tabHeight;
    }
    if (!SingleTabMode(frameId)) size.y += metrics.tabHeight;
    return size;
}

} // namespace

i32 CtlPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefProc; return 0;
    case FRAME_MSG_CREATE: {
        // The instance slot must be empty on creation and filled on destruction.
        ASSERTMSG(hdr.param && !*hdr.param, "!obj");
        CtlPage *obj = CtlInstance<CtlPage>::Create(hdr);
        obj->m_frame = frameId;
        obj->m_current = -1;
        break;
    }
    case FRAME_MSG_DESTROY:
        ASSERTMSG(hdr.param && *hdr.param, "obj");
        CtlInstance<CtlPage>::Destroy(hdr);
        // Returns straight from the base call, as the instance no longer exists and the common
        // exit is not needed.
        return FrameCallBaseProc(hdr, data, out);
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        const i32 code = (i32)note.childCode;
        // Lower notification ids are not handled here and go on to the base procedure.
        if (note.notifyId < FRAME_NOTIFY_EX) break;
        if (IsBtnCode(code)) {
            // The button's code is complemented back to the page code. This is the one call that
            // tells the parent about the selection.
            if (note.notifyId == FRAME_NOTIFY_EX) SelectImpl(frameId, Obj(hdr), ~code, true);
        } else {
            // A page's notification reaches the parent wrapped with the page's code. The wrapper
            // is a local variable, so the parent must read it during the call.
            CtlPageForward forward{code, note.notifyId, note.value1};
            FrameNotifyParent(frameId, CTL_PAGE_NOTIFY_FORWARD, 0, (unsigned_ptr)&forward);
        }
        break;
    }
    case FRAME_MSG_SIZE: Layout(frameId, *(const FrameMsgSize *)data); break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = Measure(frameId, Obj(hdr), measure);
        break;
    }
    case CTL_PAGE_MSG_ADD_PAGE: {
        u32 page = AddPage(frameId, Obj(hdr), *(const CtlPageItem *)data);
        if (out) *(u32 *)out = page;
        break;
    }
    case CTL_PAGE_MSG_DISABLE_PAGE:
    case CTL_PAGE_MSG_ENABLE_PAGE:
        // Only the tab is enabled or disabled. The page itself is untouched, and a select message
        // can still switch to it.
        if (u32 tab = TabOf(frameId, (i32)(unsigned_ptr)data))
            FrameEnable(tab, hdr.msgId == CTL_PAGE_MSG_ENABLE_PAGE ? 1 : 0);
        break;
    case CTL_PAGE_MSG_GET_CURRENT:
        ASSERTMSG(out, "code");
        *(i32 *)out = Obj(hdr)->m_current;
        break;
    case CTL_PAGE_MSG_GET_PAGE_FRAME: {
        const i32 code = (i32)(unsigned_ptr)data;
        ASSERTMSG(out, "itemFrame");
        ASSERTMSG(!IsBtnCode(code), "!IsBtnCode(pageCode)");
        *(u32 *)out = FrameGetChild(frameId, (u32)code);
        break;
    }
    case CTL_PAGE_MSG_GET_PAGE_CODE: {
        const i32 code = (i32)(unsigned_ptr)data;
        ASSERTMSG(out, "pageCode");
        ASSERTMSG(IsBtnCode(code), "IsBtnCode(btnCode)");
        *(i32 *)out = ~code;
        break;
    }
    case CTL_PAGE_MSG_IS_PAGE_ENABLED: {
        const i32 code = (i32)(unsigned_ptr)data;
        ASSERTMSG(out, "isEnabled");
        ASSERTMSG(!IsBtnCode(code), "!IsBtnCode(pageCode)");
        u32 tab = TabOf(frameId, code);
        ASSERTMSG(tab, "btnFrame");
        *(u32 *)out = tab && FrameIsEnabled(tab) ? 1 : 0;
        break;
    }
    case CTL_PAGE_MSG_SELECT: {
        const i32 code = (i32)(unsigned_ptr)data;
        ASSERTMSG(!IsBtnCode(code), "!IsBtnCode(code)");
        SelectImpl(frameId, Obj(hdr), code, false);
        break;
    }
    // The fallback metrics, without subclass procedures; a class that answers this message itself
    // replaces them. It returns at once, without asking the base procedure.
    case CTL_PAGE_MSG_METRICS:
        if (out) *(CtlPageMetrics *)out = {nullptr, nullptr, 0, 1, 0, 20, 0};
        return 0;
    }
    if (!FrameIsValid(frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

u32 CtlPageAddPage(u32 frameId, const CtlPageItem &item) {
    u32 page = 0;
    FrameSendMessage(frameId, CTL_PAGE_MSG_ADD_PAGE, (void *)&item, &page);
    return page;
}

void CtlPageDisablePage(u32 frameId, i32 pageCode) {
    // The code passes through u32, so a negative one is not sign-extended in a 64-bit pointer; the
    // receiver's casts restore it.
    FrameSendMessage(frameId, CTL_PAGE_MSG_DISABLE_PAGE, (void *)(unsigned_ptr)(u32)pageCode, nullptr);
}

void CtlPageEnablePage(u32 frameId, i32 pageCode) {
    FrameSendMessage(frameId, CTL_PAGE_MSG_ENABLE_PAGE, (void *)(unsigned_ptr)(u32)pageCode, nullptr);
}

// Gives -1 while no page is selected, and 0 if the frame does not answer the message.
i32 CtlPageGetCurrent(u32 frameId) {
    i32 code = 0;
    FrameSendMessage(frameId, CTL_PAGE_MSG_GET_CURRENT, nullptr, &code);
    return code;
}

u32 CtlPageGetPageFrame(u32 frameId, i32 pageCode) {
    u32 page = 0;
    FrameSendMessage(frameId, CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)(unsigned_ptr)(u32)pageCode, &page);
    return page;
}

i32 CtlPageGetPageCode(u32 frameId, i32 btnCode) {
    i32 code = 0;
    FrameSendMessage(frameId, CTL_PAGE_MSG_GET_PAGE_CODE, (void *)(unsigned_ptr)(u32)btnCode, &code);
    return code;
}

bool CtlPageIsPageEnabled(u32 frameId, i32 pageCode) {
    u32 enabled = 0;
    FrameSendMessage(frameId, CTL_PAGE_MSG_IS_PAGE_ENABLED, (void *)(unsigned_ptr)(u32)pageCode, &enabled);
    return enabled != 0;
}

void CtlPageSelect(u32 frameId, i32 pageCode) {
    FrameSendMessage(frameId, CTL_PAGE_MSG_SELECT, (void *)(unsigned_ptr)(u32)pageCode, nullptr);
}
