/*
 * Edits the position and visibility of game windows straight in the window preferences. On
 * creation the page broadcasts a query for the windows, takes a snapshot of each one's preference,
 * and creates the check box list and one placement control per window. Reset and revert write to
 * the preferences too; the change message that both the page and the list register for then
 * updates buttons and boxes, so the two don't call each other. Entries must be filled before that
 * message or a click is handled.
 */
#include "game/ui/options/dlgoptcustomize.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/options/dlgoptpages.h"
#include "game/ui/uimsg.h"

#include <algorithm>

namespace {

constexpr u32 TEXT_RESET = 41930, TEXT_REVERT = 41982, TEXT_MOVE = 758, TEXT_SHOW = 760, TEXT_HEADER = 38704;
constexpr u32 TEXT_LITERAL = 8;
constexpr u32 STYLES_BUTTON = 0x20100, STYLES_VIEW = 0x20000, STYLES_CHECK = 0x8300;
constexpr u32 STYLES_PLACE = FRAME_STYLE_HIDDEN;
constexpr i32 TEXT_STYLE_HEADER_2 = 8;
constexpr u32 NOTIFY_CLICKED = 6, NOTIFY_CHECKED = 7, NOTIFY_UNCHECKED = 8;
constexpr float COLUMN_WIDTH = 210, BUTTON_WIDTH = 140;
// Margin flags as the frame system names them: 0x10 the upper edge, 0x4 the left one.
constexpr u32 EDGE_HIGH = 0x10, EDGE_LEFT = 0x4;

// One window the page looks after. The value in opened is read once while the page is created and
// is what the revert button writes back.
struct Entry {
    u32 childCode; // the window's child code in the host
    u32 pref;      // its window preference
    PrefWindow opened;
};

// Allocated in Create, held through the frame's class word and deleted when the frame is
// destroyed.
struct Page {
    u32 frameId;
    u32 firstPlaceCode;
    TArray<Entry> entries;
};

Page *Instance(const FrameMsgHdr &hdr) {
    ASSERTMSG(*hdr.param, "ptr");
    return (Page *)*hdr.param;
}

u32 Child(const Page &page, u32 code) {
    return FrameGetChild(page.frameId, code);
}

// Goes over the entries, which include windows kept out of the check box list, so the reset button
// can be enabled by a window that has no box.
bool AnyChangedFromDefault(Page &page) {
    for (u32 i = 0; i < page.entries.Count(); ++i)
        if (!PrefIsWindowDefault(page.entries[i].pref)) return true;
    return false;
}

bool AnyChangedSinceOpening(Page &page) {
    for (u32 i = 0; i < page.entries.Count(); ++i) {
        PrefWindow now{};
        PrefGetWindow(page.entries[i].pref, &now);
        if (!PrefWindowEqual(now, page.entries[i].opened)) return true;
    }
    return false;
}

void Create(const FrameMsgHdr &hdr) {
    Page *page = NEW(Page)();
    *hdr.param = page;
    page->frameId = hdr.frameId;

    // Starts zeroed, so if nobody answers the broadcast the count stays 0 and the page comes up
    // without entries. With a count, the host frame and both arrays are required.
    UiMsgCustomizeQuery query{};
    FrameBroadcastMessage(UI_MSG_CUSTOMIZE_QUERY, nullptr, &query);
    page->firstPlaceCode = query.firstPlaceChildCode;
    ASSERTMSG(!query.count || (query.hostFrameId && query.childCodes && query.prefs), "query.count");

    const u32 frameId = hdr.frameId;
    FrameCreate(frameId, STYLES_BUTTON, DLG_CUSTOMIZE_CHILD_RESET, UiCtlBtnProc,
                (void *)TextEncodeId(TEXT_RESET), nullptr);
    // Starts disabled, as nothing can differ yet from the snapshots taken below.
    FrameCreate(frameId, STYLES_BUTTON | FRAME_STYLE_DISABLED, DLG_CUSTOMIZE_CHILD_REVERT, UiCtlBtnProc,
                (void *)TextEncodeId(TEXT_REVERT), nullptr);
    FrameCreate(frameId, 0, DLG_CUSTOMIZE_CHILD_LABEL_MOVE, UiCtlTextProc, (void *)TextEncodeId(TEXT_MOVE),
                nullptr);
    FrameCreate(frameId, 0, DLG_CUSTOMIZE_CHILD_LABEL_SHOW, UiCtlTextProc, (void *)TextEncodeId(TEXT_SHOW),
                nullptr);
    const u32 header = FrameCreate(frameId, 0, DLG_CUSTOMIZE_CHILD_HEADER, UiCtlTextProc,
                                   (void *)TextEncodeId(TEXT_HEADER), nullptr);
    FrameSetTextStyle(header, TEXT_STYLE_HEADER_2);
    const u32 view =
        FrameCreate(frameId, STYLES_VIEW, DLG_CUSTOMIZE_CHILD_VIEW, UiCtlViewProc, nullptr, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    // The query is a local variable, so the list has to read what it needs while it is being
    // created and must not keep the pointer.
    CtlViewCreatePage(view, 0, DlgOptCustomizeListProc, &query);

    for (u32 i = 0; i < query.count; ++i) {
        Entry entry{query.childCodes[i], query.prefs[i], {}};
        // The snapshot is taken before the placement controls exist, so their edits can't get into
        // it.
        PrefGetWindow(entry.pref, &entry.opened);
        page->entries.Add(entry);
    }
    // The controls stay hidden until the options window says this page is the one shown.
    for (u32 i = 0; i < page->entries.Count(); ++i) {
        // These controls are children of the host frame, not of this page. Their codes follow on
        // from the number in the answer: with a first code of 100, three entries get 100, 101 and
        // 102.
        UiCtlPlaceCreate place{page->entries[i].childCode, page->entries[i].pref};
        FrameCreate(query.hostFrameId, STYLES_PLACE, page->firstPlaceCode + i, UiCtlPlaceProc, &place,
                    nullptr);
    }
    // The reset button was created enabled and is switched off if every window already stands at
    // its default.
    if (!AnyChangedFromDefault(*page)) FrameEnable(Child(*page, DLG_CUSTOMIZE_CHILD_RESET), 0);
    FrameRegisterMessage(frameId, UI_MSG_PREF_WINDOW_CHANGED);
}

void OnNotify(Page &page, const FrameNotifyData &note) {
    if (note.notifyId != NOTIFY_CLICKED) return;
    if (note.childCode == DLG_CUSTOMIZE_CHILD_RESET) {
        for (u32 i = page.entries.Count(); i-- > 0;) PrefResetWindow(page.entries[i].pref);
        // Only the pressed button is switched off here. Whether the other one applies is worked
        // out in OnWindowChanged: a reset, for instance, can leave windows different from their
        // opening state.
        FrameEnable(Child(page, DLG_CUSTOMIZE_CHILD_RESET), 0);
    } else if (note.childCode == DLG_CUSTOMIZE_CHILD_REVERT) {
        for (u32 i = 0; i < page.entries.Count(); ++i)
            PrefSetWindow(page.entries[i].pref, page.entries[i].opened);
        FrameEnable(Child(page, DLG_CUSTOMIZE_CHILD_REVERT), 0);
    }
}

void OnWindowChanged(Page &page, const PrefWindowChanged &changed) {
    bool ours = false;
    // Changes to windows outside the entries can't affect either button and are ignored.
    for (u32 i = 0; i < page.entries.Count() && !ours; ++i) ours = page.entries[i].pref == changed.pref;
    if (!ours) return;
    // Both answers need a scan of the entries, since one window going back to its default says
    // nothing about the rest.
    FrameEnable(Child(page, DLG_CUSTOMIZE_CHILD_RESET), AnyChangedFromDefault(page));
    FrameEnable(Child(page, DLG_CUSTOMIZE_CHILD_REVERT), AnyChangedSinceOpening(page));
}

void Place(u32 frameId, u32 placeFlags, FrameRect *margins, float width = 0) {
    FrameMarginsParams params{};
    params.inputMask = width ? FrameMarginsParams::INPUT_WIDTH : 0;
    params.width = width;
    FrameMarginsPlace(frameId, placeFlags, margins, width ? &params : nullptr);
}

void Layout(const Page &page, float width, float height) {
    const float h = FrameGetTextHeight(page.frameId);
    FrameRect all{0, 0, width, height};
    Place(Child(page, DLG_CUSTOMIZE_CHILD_HEADER), 0x130, &all);
    FrameMarginsInset(h / 2, EDGE_HIGH, &all);
    // On a page 600 wide with a text height of 16, the column starts at 390, its contents at 398,
    // and the list ends at 382. The clamps here and on the list keep widths from going negative
    // when the page is narrower than the column.
    const float columnLeft = std::max(all.x0, all.x1 - COLUMN_WIDTH);
    FrameRect column{columnLeft, all.y0, all.x1, all.y1};
    FrameMarginsInset(h / 2, EDGE_LEFT, &column);
    Place(Child(page, DLG_CUSTOMIZE_CHILD_LABEL_MOVE), 0x114, &column);
    FrameMarginsInset(h, EDGE_HIGH, &column);
    Place(Child(page, DLG_CUSTOMIZE_CHILD_LABEL_SHOW), 0x114, &column);
    FrameMarginsInset(h, EDGE_HIGH, &column);
    Place(Child(page, DLG_CUSTOMIZE_CHILD_RESET), 0x112, &column, BUTTON_WIDTH);
    Place(Child(page, DLG_CUSTOMIZE_CHILD_REVERT), 0x112, &column, BUTTON_WIDTH);
    FrameRect list{all.x0, all.y0, std::max(all.x0, columnLeft - h / 2), all.y1};
    Place(Child(page, DLG_CUSTOMIZE_CHILD_VIEW), 0x60, &list);
}

// The window list's children in order.
template <typename F> void ForEachBox(u32 list, F visit) {
    // The next box is looked up from the current one after the visit, so the visitor must not
    // destroy the box it is given.
    for (u32 box = FrameGetRelative(list, 1, 0); box; box = FrameGetRelative(list, 5, box)) visit(box);
}

void CreateList(u32 list, const UiMsgCustomizeQuery *query) {
    // The list listens for itself, so boxes also follow changes that don't come from a click on
    // them, such as a reset.
    FrameRegisterMessage(list, UI_MSG_PREF_WINDOW_CHANGED);
    if (!query || !query->hostFrameId) return;
    for (u32 i = 0; i < query->count; ++i) {
        const u32 window = FrameGetChild(query->hostFrameId, query->childCodes[i]);
        // Windows that don't exist at this moment get no box, nor do those flagged as unlisted.
        // The flags array is optional; without it no window counts as unlisted.
        if (!window || (query->flags && (query->flags[i] & UI_CUSTOMIZE_WINDOW_UNLISTED))) continue;
        const u32 pref = query->prefs[i];
        // The preference id doubles as the box's child code. That lets a click or a change message
        // find its counterpart without a table, but it requires the ids to be unique within the
        // list.
        ASSERTMSG(!FrameGetChild(list, pref), "!FrameGetChild(frameId, childCode)");
        const TextCoded *caption = TextEncode(TEXT_LITERAL, {TextParamText(7, FrameGetTitle(window))});
        const u32 box = FrameCreate(list, STYLES_CHECK, pref, UiCtlBtnProc, (void *)caption, nullptr);
        CtlBtnSetChecked(box, PrefIsWindowVisible(pref));
    }
}

} // namespace

i32 DlgOptCustomizeListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 list = hdr.frameId;
    switch (hdr.msgId) {
    // The message data points to the create parameter, which is itself a pointer, hence the double
    // indirection.
    case FRAME_MSG_CREATE: CreateList(list, *(const UiMsgCustomizeQuery **)data); break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        if (note.notifyId == NOTIFY_CHECKED) PrefSetWindowVisible(note.childCode, 1);
        if (note.notifyId == NOTIFY_UNCHECKED) PrefSetWindowVisible(note.childCode, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Vertical positions grow upwards, so the first box goes under the upper edge and the rest
        // below it: at height 100, two boxes 20 high are placed at 80 and 60.
        float top = size.clientHeight;
        ForEachBox(list, [&](u32 box) {
            const FrameVec2 measured = FrameMeasure(box, {size.clientWidth, 0});
            top -= measured.y;
            FrameSetPosition(box, {0, top}, {size.clientWidth, measured.y});
        });
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        // Asks for the widest box and the sum of the heights, measured the same way as in the size
        // handler so that both agree.
        FrameVec2 total{0, 0};
        ForEachBox(list, [&](u32 box) {
            const FrameVec2 measured = FrameMeasure(box, {measure.availWidth, 0});
            total.x = std::max(total.x, measured.x);
            total.y += measured.y;
        });
        *measure.size = total;
        return 1;
    }
    case UI_MSG_PREF_WINDOW_CHANGED: {
        const PrefWindowChanged &changed = *(const PrefWindowChanged *)data;
        // An unlisted window has no box and is passed over. A change that carries no window data
        // leaves the box unchecked.
        if (const u32 box = FrameGetChild(list, changed.pref))
            CtlBtnSetChecked(box, changed.window && (changed.window->flags & PREF_WINDOW_SHOWN) ? 1 : 0);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

i32 DlgOptCustomizeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: Create(hdr); break;
    case FRAME_MSG_DESTROY:
        // Sent while the page object still exists, so a message that reaches the page during the
        // broadcast can still use it.
        FrameBroadcastMessage(UI_MSG_UI_PLACE_174, nullptr, nullptr);
        if (*hdr.param) delete Instance(hdr);
        *hdr.param = nullptr;
        break;
    case FRAME_MSG_NOTIFY: OnNotify(*Instance(hdr), *(const FrameNotifyData *)data); break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // A page with no area is not laid out.
        if (size.clientWidth && size.clientHeight)
            Layout(*Instance(hdr), size.clientWidth, size.clientHeight);
        break;
    }
    case UI_MSG_PREF_WINDOW_CHANGED:
        OnWindowChanged(*Instance(hdr), *(const PrefWindowChanged *)data);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
