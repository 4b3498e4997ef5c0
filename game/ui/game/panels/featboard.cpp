// The feat board and its list pages: the shown feat's description, a page per list type, each page filled
// from the mission client's list when it announces it, and the 30-second refresh of the current page.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "game/const/constfeat.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/panels/feat.h"

namespace {

// Keeps one Board per frame, holding the shown feat, and moves data in a loop of request and
// answer. Opening a feat, selecting a page or the timer running out leads to Request, which asks
// the mission client for the shown page's list. The answer comes back as UI_MSG_FEAT_CHANGED, and
// Fill copies the client's entries into the page of that list type. The pages keep no state beyond
// their child frames, and their rows are keyed by rank. A feat must be opened before anything is
// requested.
constexpr u32 TEXT_TABS[FEAT_LIST_TYPES] = {31715, 31843, 58890};
constexpr u32 TEXT_HEADERS[FEAT_LIST_TYPES] = {32232, 32233, 58891};
// Private message through which FeatBoardGetFeat reads the board's state, so callers need the
// frame id and not the Board.
constexpr u32 MSG_GET_FEAT = FRAME_MSG_EX + 0x7ffe;

const MissionCliProcs &Mission() {
    return *g_missionCliSeam.Get();
}

// Allocated on FRAME_MSG_CREATE, kept in the frame's param slot and deleted on FRAME_MSG_DESTROY.
// The feat is FEAT_NONE until Open stores an index it has checked against FEATS.
struct Board {
    u32 frameId;
    u32 feat;
};

u32 Pages(const Board *b) {
    return FrameGetChild(b->frameId, FEAT_CHILD_PAGES);
}

// The result serves directly as a list type, because the pages are added in list type order and
// numbered by it. No answer, a negative page or one past the last list gives list 0.
u32 CurrentPage(const Board *b) {
    i32 page = 0;
    FrameSendMessage(Pages(b), CTL_PAGE_MSG_GET_CURRENT, nullptr, &page);
    return page >= 0 && (u32)page < FEAT_LIST_TYPES ? (u32)page : 0;
}

// Killing the timer before setting it restarts the wait: a page selected 20 seconds after the last
// request is refreshed 30 seconds after the selection, not 10. The timer runs even while no feat
// is shown; the request itself is then skipped.
void Request(const Board *b) {
    FrameTimerKill(b->frameId, FEAT_TIMER_REFRESH);
    if (b->feat < FEAT_NONE) Mission().missionCliFeatRequest(b->feat, CurrentPage(b));
    FrameTimerSet(b->frameId, FEAT_TIMER_REFRESH, FEAT_REFRESH_SECONDS);
}

void Open(Board *b, const GameMsgPair &open) {
    const u32 agent = open.a, feat = open.b;
    // Only the program's feats open; another index leaves the board as it is.
    if (feat >= FEATS) {
        LogPrintfA(2, "FeatBoard: feat %u is not one of the %u feats", feat, FEATS);
        return;
    }
    // Stored before Request, which reads it, and before the answer arrives, which Fill compares
    // with it.
    b->feat = feat;
    // An agent of 0, one that does not exist or one without a name leaves the title as it was.
    if (agent && AgentExists(agent))
        if (const wchar *name = g_gameCharCliSeam.Get()->charCliAgentGetName(agent))
            FrameSetTitle(b->frameId, name);
    CtlTextMlSetCodedText(FrameGetChild(b->frameId, FEAT_CHILD_DESCRIPTION),
                          TextEncodeId(ConstFeatGet(feat)->nameText));
    Request(b);
}

// An answer can arrive after the board has moved on: with feat 5 shown, a late list for feat 3 is
// dropped here. The answer's own list type picks the page, so a page that is not in front can be
// filled too.
void Fill(const Board *b, const UiMsgFeatChanged &changed) {
    if (changed.group != b->feat || changed.set >= FEAT_LIST_TYPES) return;
    const u32 cycleListFrame = FeatBoardGetListPage(b->frameId, changed.set);
    ASSERTMSG(cycleListFrame, "cycleListFrame");
    // Clearing first keeps old rows from staying behind when the new list is shorter.
    FrameSendMessage(cycleListFrame, FEAT_PAGE_MSG_CLEAR, nullptr, nullptr);
    // The list gives no count here; the first index without an entry ends it, and an empty list
    // leaves the page without rows.
    for (u32 i = 0;; ++i) {
        const MissionCliFeat *entry = Mission().missionCliFeatGet(changed.group, changed.set, i);
        if (!entry) break;
        FrameSendMessage(cycleListFrame, FEAT_PAGE_MSG_ADD, const_cast<MissionCliFeat *>(entry), nullptr);
    }
}

// Positions count from the bottom edge up. With a height of 400, a description 60 high and a text
// height of 16, the description takes 340 to 400 and the pages 0 to 332, leaving a gap of 8.
void Layout(const Board *b, const FrameMsgSize &size) {
    const u32 text = FrameGetChild(b->frameId, FEAT_CHILD_DESCRIPTION);
    const float w = size.clientWidth, th = FrameMeasure(text, {w, 0}).y;
    FrameSetPosition(text, {0, size.clientHeight - th}, {w, th});
    const float rest = size.clientHeight - th - FrameGetTextHeight(b->frameId) / 2;
    FrameSetPosition(Pages(b), {0, 0}, {w, rest > 0 ? rest : 0});
}

} // namespace

u32 FeatBoardGetFeat(u32 frameId) {
    u32 feat = FEAT_NONE;
    FrameSendMessage(frameId, MSG_GET_FEAT, nullptr, &feat);
    return feat;
}

// Goes down two levels: the page control gives the view added for the list type, and the view
// gives the FeatListPageProc frame inside it. Without a view the result is 0.
u32 FeatBoardGetListPage(u32 frameId, u32 listType) {
    u32 view = 0;
    FrameSendMessage(FrameGetChild(frameId, FEAT_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE_FRAME,
                     (void *)(unsigned_ptr)listType, &view);
    return view ? CtlViewGetPage(view) : 0;
}

i32 FeatBoardProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Board *b = hdr.param ? (Board *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        b = new Board{hdr.frameId, FEAT_NONE};
        *hdr.param = b;
        FrameCreate(hdr.frameId, 0x300, FEAT_CHILD_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
        const u32 pages = FrameCreate(hdr.frameId, 0, FEAT_CHILD_PAGES, UiCtlPageProc, nullptr, nullptr);
        // Each page is handed the address of its list type, not the number, so the array is static
        // and the addresses outlive this call.
        static const u32 s_types[FEAT_LIST_TYPES] = {0, 1, 2};
        for (u32 type = 0; type < FEAT_LIST_TYPES; ++type) {
            CtlViewFrameDesc page{0x300, FeatListPageProc, const_cast<u32 *>(&s_types[type])};
            CtlPageAddPage(pages, {TextEncodeId(TEXT_TABS[type]), 0x20000, (i32)type, UiCtlViewProc, &page});
        }
        FrameRegisterMessage(hdr.frameId, UI_MSG_OPEN_FEAT_BOARD);
        FrameRegisterMessage(hdr.frameId, UI_MSG_FEAT_CHANGED);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete b;
        *hdr.param = nullptr;
        return 0;
    case MSG_GET_FEAT:
        if (out) *(u32 *)out = b->feat;
        return 0;
    case UI_MSG_OPEN_FEAT_BOARD:
        if (data) Open(b, *(const GameMsgPair *)data);
        return 0;
    case UI_MSG_FEAT_CHANGED:
        if (data) Fill(b, *(const UiMsgFeatChanged *)data);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // A newly selected page asks for its list at once instead of waiting for the timer.
        if (n.childCode == FEAT_CHILD_PAGES && n.notifyId == CTL_PAGE_NOTIFY_SELECT) Request(b);
        return 0;
    }
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code != FEAT_TIMER_REFRESH) break;
        Request(b);
        return 0;
    case FRAME_MSG_SIZE: Layout(b, *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}

i32 FeatListPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The create data begins with a pointer to the creator's parameter, here the address of
        // the list type. A missing or out of range type falls back to list 0.
        const u32 *type = data ? (const u32 *)*(void *const *)data : nullptr;
        const u32 t = type && *type < FEAT_LIST_TYPES ? *type : 0;
        FrameCreate(frame, 0x24300, FEAT_PAGE_HEADER, UiCtlTextProc, (void *)TextEncodeId(TEXT_HEADERS[t]),
                    nullptr);
        FrameCreate(frame, 0x4300, FEAT_PAGE_ROWS, CtlFrameListProc, nullptr, nullptr);
        return 0;
    }
    case FEAT_PAGE_MSG_CLEAR: CtlSendMsg70(FrameGetChild(frame, FEAT_PAGE_ROWS)); return 0;
    case FEAT_PAGE_MSG_ADD: {
        const MissionCliFeat *entry = (const MissionCliFeat *)data;
        const u32 rows = FrameGetChild(frame, FEAT_PAGE_ROWS);
        // Ranks are the item codes; a rank sent twice replaces the row it had.
        if (!entry) return 0;
        if (CtlFrameListGetItemFrameId(rows, entry->index)) CtlSendMsg72Value(rows, entry->index);
        CtlFrameListAddItem(rows, 0x300, entry->index, FeatEntryProc, const_cast<MissionCliFeat *>(entry));
        // The page's height is the sum of its header and rows, so a new row calls for a new
        // layout.
        FrameInvalidatePosition(frame);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const u32 header = FrameGetChild(frame, FEAT_PAGE_HEADER),
                  rows = FrameGetChild(frame, FEAT_PAGE_ROWS);
        const float hh = FrameMeasure(header, {size.clientWidth, 0}).y;
        const float rh = FrameMeasure(rows, {size.clientWidth, 0}).y;
        FrameSetPosition(header, {0, size.clientHeight - hh}, {size.clientWidth, hh});
        // The rows hang directly below the header: at height 300 with a header of 20 and rows of
        // 160, they start at 120. Rows taller than the space left get a negative start and run
        // past the bottom edge.
        FrameSetPosition(rows, {0, size.clientHeight - hh - rh}, {size.clientWidth, rh});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        const float hh = FrameMeasure(FrameGetChild(frame, FEAT_PAGE_HEADER), {m.availWidth, 0}).y;
        const float rh = FrameMeasure(FrameGetChild(frame, FEAT_PAGE_ROWS), {m.availWidth, 0}).y;
        *m.size = {m.availWidth, hh + rh};
        // The height asked for is the same header plus rows that FRAME_MSG_SIZE stacks, so the two
        // cases must change together.
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
