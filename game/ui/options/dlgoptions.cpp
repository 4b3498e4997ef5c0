/*
 * Runs the options window: a version line above a tabbed page control whose pages come from one
 * table. Creation adds the pages, picks the one to show and restores the saved placement; later a
 * page selection is remembered and broadcast, and the end of a move or resize stores the placement
 * again. The table index doubles as the page number throughout, in the page control, in the
 * remembered page and in content lookups. Windows with the pregame style use their own placement
 * preference and have the in-game pages disabled.
 */
#include "game/ui/options/dlgoptions.h"

#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/options/dlgoptpages.h"
#include "game/ui/uimsg.h"

namespace {

constexpr u32 TEXT_VERSION = 1346;
constexpr u32 VERSION_FONT = 16;
constexpr u32 PAGES_STYLES = CTL_PAGE_STYLE_WRAP_TABS;
constexpr u32 VIEW_STYLES = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
// Window preference flags of a placed window: anchored at its left and top edges.
constexpr u32 PREF_WINDOW_PLACED = PREF_WINDOW_ANCHOR_X1 | PREF_WINDOW_ANCHOR_Y1;

struct PageEntry {
    u32 tabText;
    FrameProc proc;
    bool inView; // held by a scroll view with a frame list; otherwise the page frame is the content
    bool inGameOnly;
};
// The position in this table is the page number, so an entry can't be moved without changing the
// page constants as well.
const PageEntry s_pages[DLG_OPTIONS_PAGES] = {
    {38697, DlgOptGeneralProc, true, false},   {38700, DlgOptGrProc, true, false},
    {38701, DlgOptSoundProc, true, false},     {38699, DlgKeyProc, false, true},
    {38698, DlgOptCustomizeProc, false, true},
};

// The page shown last, kept while the program runs.
u32 s_lastPage;

void BroadcastCustomizeMode(u32 page) {
    UiMsgFlag on{page == DLG_OPTIONS_PAGE_CUSTOMIZE ? 1u : 0u};
    FrameBroadcastMessage(UI_MSG_CUSTOMIZE_MODE, &on, nullptr);
}

u32 WindowPref(u32 windowId) {
    return FrameTestStyles(windowId, DLG_OPTIONS_STYLE_PREGAME) ? DLG_OPTIONS_PREF_WINDOW_PREGAME
                                                                : DLG_OPTIONS_PREF_WINDOW_GAME;
}

// Every entry gets a page, even one that isn't available before the game. That page has no
// procedure and is disabled, which keeps the page numbers equal to the table indices.
void AddPages(u32 pagesId, bool pregame) {
    for (u32 index = 0; index < DLG_OPTIONS_PAGES; ++index) {
        const PageEntry &entry = s_pages[index];
        const bool absent = pregame && entry.inGameOnly;
        CtlPageItem item{TextEncodeId(entry.tabText), entry.inView ? VIEW_STYLES : 0, (i32)index, nullptr,
                         nullptr};
        if (!absent) item.proc = entry.inView ? UiCtlViewProc : entry.proc;
        const u32 page = CtlPageAddPage(pagesId, item);
        if (absent) {
            CtlPageDisablePage(pagesId, (i32)index);
            continue;
        }
        if (!entry.inView) continue;
        // The content sits three levels down: the view holds a frame list, and the list's item 0
        // runs the page's own procedure. DlgOptionsGetPageContent walks the same chain and must be
        // changed along with it.
        CtlViewCreatePage(page, 0, CtlFrameListProc, nullptr);
        CtlFrameListAddItem(CtlViewGetPage(page), 0, 0, entry.proc, nullptr);
    }
}

void RestoreWindowPref(u32 windowId) {
    PrefWindow window;
    PrefGetWindow(WindowPref(windowId), &window);
    // The shown flag is ignored in the comparison. A preference with any other set of anchors is
    // not one that DlgOptionsSaveWindowPref writes, and the window keeps the placement it has.
    if ((window.flags & ~PREF_WINDOW_SHOWN) != PREF_WINDOW_PLACED) return;
    // The preference keeps the vertical edges from the parent's bottom; the placement anchors the window
    // at its top, counted from the parent's top.
    const FrameRect client = FrameGetClientRect(FrameGetParent(windowId));
    const float parentHeight = client.y1 - client.y0;
    // With a parent 1000 high, a saved bottom edge of 200 and top edge of 700 become 800 and 300
    // from the top.
    const FramePlacement placement{FRAME_PLACE_LEFT | FRAME_PLACE_TOP, window.x1, parentHeight - window.y1,
                                   window.x2, parentHeight - window.y2};
    FrameSetPlacement(windowId, &placement);
}

void OnSize(u32 windowId, const FrameMsgSize &size) {
    // A window without area has nothing to lay out, and its children keep their positions.
    if (!size.clientWidth || !size.clientHeight) return;
    FrameRect rect{0, 0, size.clientWidth, size.clientHeight};
    // The version line goes first because placing it takes its height out of rect; the pages then
    // fill what remains.
    if (const u32 version = FrameGetChild(windowId, DLG_OPTIONS_CHILD_VERSION))
        FrameMarginsPlace(version, Ui::CLayout::TOP | Ui::CLayout::LEFT | Ui::CLayout::CONSUME_V, &rect,
                          nullptr);
    if (const u32 pages = FrameGetChild(windowId, DLG_OPTIONS_CHILD_PAGES))
        FrameSetPosition(pages, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
}

void OnNotify(u32 windowId, const FrameNotifyData &notify) {
    if (notify.childCode != DLG_OPTIONS_CHILD_PAGES || notify.notifyId != CTL_PAGE_NOTIFY_SELECT) return;
    // A window opened for customizing doesn't record its page, so the ordinary options window
    // still reopens where the user left it.
    if (!FrameTestStyles(windowId, DLG_OPTIONS_STYLE_CUSTOMIZE))
        s_lastPage = (u32)CtlPageGetCurrent(FrameGetChild(windowId, DLG_OPTIONS_CHILD_PAGES));
    BroadcastCustomizeMode(notify.value1);
}

} // namespace

void DlgOptionsCreate(u32 windowId) {
    FrameSetGamepadFlags(windowId, FRAME_GAMEPAD_ENABLE_FOCUS, 0);
    const TextCoded *version = TextEncode(
        TEXT_VERSION, {TextParamNumber(1, ProgramGetBuild()), TextParamText(7, ProgramGetShortName())});
    const u32 label =
        FrameCreate(windowId, 0, DLG_OPTIONS_CHILD_VERSION, UiCtlTextProc, (void *)version, nullptr);
    FrameSendMessage(label, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)VERSION_FONT, nullptr);
    const u32 pages =
        FrameCreate(windowId, PAGES_STYLES, DLG_OPTIONS_CHILD_PAGES, UiCtlPageProc, nullptr, nullptr);
    AddPages(pages, FrameTestStyles(windowId, DLG_OPTIONS_STYLE_PREGAME) != 0);
    // The customize style wins over the remembered page. If the remembered page is disabled, as an
    // in-game page is in a pregame window, nothing is selected or broadcast here and the page
    // control keeps its own choice.
    if (FrameTestStyles(windowId, DLG_OPTIONS_STYLE_CUSTOMIZE)) {
        CtlPageSelect(pages, DLG_OPTIONS_PAGE_CUSTOMIZE);
        BroadcastCustomizeMode(DLG_OPTIONS_PAGE_CUSTOMIZE);
    } else if (CtlPageIsPageEnabled(pages, (i32)s_lastPage)) {
        CtlPageSelect(pages, (i32)s_lastPage);
        BroadcastCustomizeMode(s_lastPage);
    }
    RestoreWindowPref(windowId);
}

// Stores the window's edges under the given preference. The shown flag is carried over from the
// preference's present state, so moving a window doesn't change whether it counts as visible.
void DlgOptionsSaveWindowPref(u32 windowId, u32 pref) {
    FrameVec2 position{0, 0}, size{0, 0};
    FrameGetLayout(windowId, &position, &size, nullptr, nullptr);
    // Our y grows upwards, so the position's y is already the bottom edge's distance from the parent's
    // bottom.
    PrefWindow window{PREF_WINDOW_PLACED | (PrefIsWindowVisible(pref) ? PREF_WINDOW_SHOWN : 0), position.x,
                      position.y, position.x + size.x, position.y + size.y};
    PrefSetWindow(pref, window);
}

u32 DlgOptionsGetPageContent(u32 windowId, u32 page) {
    const u32 pages = FrameGetChild(windowId, DLG_OPTIONS_CHILD_PAGES);
    if (!pages || page >= DLG_OPTIONS_PAGES) return 0;
    const u32 frame = CtlPageGetPageFrame(pages, (i32)page);
    // The class test accepts a page only if it runs the procedure AddPages gives to an available
    // page; otherwise the caller gets 0, as for a page number out of range.
    if (!frame || !FrameHasClass(frame, s_pages[page].inView ? UiCtlViewProc : s_pages[page].proc)) return 0;
    if (!s_pages[page].inView) return frame;
    return CtlFrameListGetItemFrameId(CtlViewGetPage(frame), 0);
}

// The remembered page outlives the window, so a test has to reset it to start from page 0.
void DlgOptionsTestReset() {
    s_lastPage = 0;
}

i32 DlgOptionsProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 windowId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: DlgOptionsCreate(windowId); return 0;
    case FRAME_MSG_NOTIFY: OnNotify(windowId, *(const FrameNotifyData *)data); return 1;
    case FRAME_MSG_SIZE: OnSize(windowId, *(const FrameMsgSize *)data); return 1;
    // Saving waits for the end of the move or resize, so the steps in between don't write the
    // preference.
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_RESIZE_END: DlgOptionsSaveWindowPref(windowId, WindowPref(windowId)); return 1;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
