// The tournament window's list page: the tournaments by start time with the own registrations marked, the
// detail of the selected one (also shown on the tournament page) and the view and close buttons.
#include "base/core/assert.h"
#include "base/os/osutil.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "game/const/constmissioncli.h"
#include "game/const/programmer/consttime.h"
#include "game/const/programmer/consttournament.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/panels/atn.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

// A description text id with this value means the tournament has no description; DetailRefresh
// hides that line instead of formatting it.
constexpr u32 NO_TEXT = 100298;
constexpr u32 TEXT_VIEW = 59774, TEXT_CLOSE = 40, TEXT_HEADING = 59773, TEXT_REGISTERED = 65453;
constexpr u32 TEXT_TITLE = 61756, TEXT_EXTRA = 63452, TEXT_TICKET = 69946, TEXT_TYPE_0 = 59856,
              TEXT_TYPE_1 = 61748, TEXT_STATUS = 62465, TEXT_PERIOD_0 = 59861, TEXT_PERIOD_1 = 59862,
              TEXT_PERIOD_2 = 73510, TEXT_PERIOD_4 = 73511, TEXT_PERIOD_5 = 59879, TEXT_DESC_SET = 88057;
constexpr float BUTTON_WIDTH = 120, ITEM_HEIGHT = 32;
constexpr u32 TITLE_FONT = 64;
constexpr u32 COLOR_TEXT = 0xFFF0F0F0, COLOR_SELECTED = 0xFFFFEAB8;

// The table is looked up through the seam on each call and dereferenced directly, so the seam has
// to be filled before any handler below runs.
const MissionCliProcs &Mission() {
    return *g_missionCliSeam.Get();
}
// Packs a plain number into the pointer-sized message payload. The receiver casts it back, as
// ATN_DETAIL_MSG_SET does, or only tests it for non-zero, as ATN_ITEM_MSG_MARK does; it is never
// followed as a pointer.
void *Value(unsigned_ptr value) {
    return (void *)value;
}

u64 FileTime(u32 seconds) {
    return TimeSecondsToFileTime(seconds);
}

// ---- The list page

struct ListPage {
    u32 frameId;
    // The tournament id chosen in the list, 0 for none. It follows notification 7 of the list and
    // is what the view button passes to the parent.
    u32 selected;
};

// Frame y grows upward, so the heading is placed from the client height down and the buttons sit
// at 0. With a client height of 400, a heading of 20, buttons of 24 and a text height of 16, the
// list starts at 40 and ends at 364, which leaves it 324.
void ListPageLayout(const ListPage *p, const FrameMsgSize &size) {
    const u32 frame = p->frameId;
    const float w = size.clientWidth, t = FrameGetTextHeight(frame);
    const u32 heading = FrameGetChild(frame, ATN_LIST_PAGE_HEADING);
    const float hh = FrameMeasure(heading, {w, 0}).y;
    FrameSetPosition(heading, {0, size.clientHeight - hh}, {w, hh});
    const u32 close = FrameGetChild(frame, ATN_LIST_PAGE_CLOSE),
              view = FrameGetChild(frame, ATN_LIST_PAGE_VIEW);
    const float ch = FrameMeasure(close, {BUTTON_WIDTH, 0}).y, vh = FrameMeasure(view, {BUTTON_WIDTH, 0}).y;
    // The close button takes the right edge and the view button the place to its left: in a width
    // of 500 they start at 380 and 260.
    FrameSetPosition(close, {w - BUTTON_WIDTH, 0}, {BUTTON_WIDTH, ch});
    FrameSetPosition(view, {w - 2 * BUTTON_WIDTH, 0}, {BUTTON_WIDTH, vh});
    const float bottom = std::max(ch, vh) + t, top = size.clientHeight - hh - t;
    // On a page too short for heading, buttons and both gaps the difference goes negative, so the
    // list's height is held at 0.
    FrameSetPosition(FrameGetChild(frame, ATN_LIST_PAGE_LIST), {0, bottom},
                     {w, std::max(0.0f, top - bottom)});
}

// Keeps the stored id and the view button's enabling in step; changing the id elsewhere would
// leave the button in the wrong state. It needs the view button to exist already.
void ListPageSelect(ListPage *p, u32 id) {
    p->selected = id;
    FrameEnable(FrameGetChild(p->frameId, ATN_LIST_PAGE_VIEW), id ? 1 : 0);
}

// ---- The tournament list

u32 Items(u32 list) {
    return CtlViewGetPage(FrameGetChild(list, ATN_TLIST_ITEMS));
}

// Brings the item list in line with the client's table by difference: items whose tournament is
// gone are removed, the rest are updated in place and missing ones are added. It does not touch
// the registered marks, so a new item shows none until ATN_LIST_MSG_MARK arrives.
void ListRebuild(u32 list) {
    const u32 items = Items(list);
    const u32 n = Mission().missionCliTournamentGetCount();
    // With an empty table the item list gets this one message and the function ends; neither the
    // per-item work nor the detail refresh below runs.
    if (!n) {
        CtlSendMsg70(items);
        return;
    }
    // Has to be read before items are removed or added, because it decides at the end whether the
    // first item gets selected.
    const bool wasEmpty = CtlFrameListIsEmpty(items) != 0;
    std::vector<const MissionCliTournament *> tourns;
    // The iteration state belongs to the client's Next call, which receives it by address; it
    // starts at 0. The loop stops at the count or at the first null, whichever comes first.
    u32 cursor = 0;
    for (u32 i = 0; i < n; ++i) {
        const MissionCliTournament *t = Mission().missionCliTournamentNext(&cursor);
        if (!t) break;
        // Id 0 stands for none in the window: a server record under it is not listed.
        if (!t->tournamentId) {
            LogPrintfA(2, "AtnTournamentList: a tournament with id 0");
            continue;
        }
        tourns.push_back(t);
    }
    // Fixes only the order in which items are added and updated. The order of the list itself
    // comes from AtnTournamentListSort, which goes by start time first.
    std::sort(tourns.begin(), tourns.end(), [](const MissionCliTournament *a, const MissionCliTournament *b) {
        return a->tournamentId < b->tournamentId;
    });
    std::set<u32> ids;
    for (const MissionCliTournament *t : tourns) ids.insert(t->tournamentId);
    // Items of tournaments gone leave; the others are kept (and with them the selection).
    u32 item = 0, code = 0;
    CtlFrameListGetItem(items, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
        u32 next = 0, nextCode = 0;
        // The next item is looked up by the current item's code, so this must happen before the
        // current item may be removed.
        CtlFrameListGetItem(items, CTL_FRAMELIST_AFTER, code, &next, &nextCode);
        const bool known = ids.count(code) != 0;
        if (!known) CtlSendMsg72Value(items, code);
        item = next;
        code = nextCode;
    }
    for (const MissionCliTournament *t : tourns) {
        // The tournament id doubles as the item's code, which is how an existing item is found
        // again and how the sort handler and ListMark get back to the tournament.
        u32 frame = CtlFrameListGetItemFrameId(items, t->tournamentId);
        if (!frame) frame = CtlFrameListAddItem(items, 0, t->tournamentId, AtnTournamentItemProc, nullptr);
        // Kept items get the record too, so a changed name or start time reaches their title.
        FrameSendMessage(frame, ATN_ITEM_MSG_SET, const_cast<MissionCliTournament *>(t), nullptr);
        CtlSendMsg81(items, t->tournamentId);
    }
    // Only a list that was empty before gets an automatic selection. On a later rebuild the user's
    // choice stands, and if the chosen item was removed no other is picked here.
    if (wasEmpty) {
        u32 first = 0, firstCode = 0;
        CtlFrameListGetItem(items, CTL_FRAMELIST_FIRST, 0, &first, &firstCode);
        if (first) CtlFrameListSetSelection(items, firstCode);
    }
    // The list frame is checked again after the messages and the selection above, before its child
    // is used. The refresh is needed because a kept selection sends no new selection note although
    // its tournament's data may have changed.
    if (FrameIsValid(list))
        FrameSendMessage(FrameGetChild(list, ATN_TLIST_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
}

// Walks the items and tells each whether the client reports an entry for its tournament; any
// non-zero entry type counts as registered.
void ListMark(u32 list) {
    const u32 items = Items(list);
    u32 item = 0, code = 0;
    CtlFrameListGetItem(items, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
        const u32 registered = Mission().missionCliTournamentGetEntryType(code) ? 1 : 0;
        FrameSendMessage(item, ATN_ITEM_MSG_MARK, Value(registered), nullptr);
        CtlFrameListGetItem(items, CTL_FRAMELIST_AFTER, code, &item, &code);
    }
}

// Turns the item list's notes into two notifications for the page: 7 carries the selected
// tournament id (0 for none) and 6 reports a double-clicked item.
void ListNotify(u32 list, const FrameNotifyData &n) {
    if (n.childCode != ATN_TLIST_ITEMS) return;
    switch (n.notifyId) {
    case CTL_FRAMELIST_NOTIFY_SELECTED: {
        // A selected item may outlive its tournament until the next rebuild. The id is therefore
        // checked with the client, and a missing tournament is treated as no selection.
        const u32 id = Mission().missionCliTournamentGet(n.value1) ? n.value1 : 0;
        FrameSetUserData(list, id);
        if (id) {
            const u32 detail = FrameGetChild(list, ATN_TLIST_DETAIL);
            // The order matters: the refresh reads the id that this message stores. With id 0
            // neither is sent, so the detail keeps showing its last tournament.
            FrameSendMessage(detail, ATN_DETAIL_MSG_SET, Value(id), nullptr);
            FrameSendMessage(detail, ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        }
        FrameNotifyParent(list, 7, id, 0);
        return;
    }
    case CTL_FRAMELIST_NOTIFY_DESELECTED:
        FrameSetUserData(list, 0);
        FrameNotifyParent(list, 7, 0, 0);
        return;
    case CTL_FRAMELIST_NOTIFY_ITEM: {
        const CtlFrameListItemNote *note = (const CtlFrameListItemNote *)n.value2;
        // Code 9 is what AtnTournamentItemProc sends for a double click. The page answers the
        // resulting 6 by messaging its view button, so a double click takes the same route as that
        // button.
        if (note && note->code == 9) FrameNotifyParent(list, 6, 0, 0);
        return;
    }
    }
}

// The detail lies at the bottom and the items fill the rest above a gap of one text height. With a
// height of 300, a detail of 120 and a text height of 16, the items start at 136 and get 164. A
// detail of 160 exceeds the half of 150, so it is hidden and the items get all 300.
void ListLayout(u32 list, const FrameMsgSize &size) {
    const u32 detail = FrameGetChild(list, ATN_TLIST_DETAIL), view = FrameGetChild(list, ATN_TLIST_ITEMS);
    const float w = size.clientWidth, h = size.clientHeight;
    const float dh = FrameMeasure(detail, {w, 0}).y;
    // A detail taller than half the list is hidden rather than squeezed.
    const bool fits = dh <= h / 2;
    FrameShow(detail, fits ? 1 : 0);
    float bottom = 0;
    if (fits) {
        FrameSetPosition(detail, {0, 0}, {w, dh});
        bottom = dh + FrameGetTextHeight(list);
    }
    FrameSetPosition(view, {0, bottom}, {w, std::max(0.0f, h - bottom)});
}

// ---- A tournament item

void ItemSetSelected(u32 item, bool selected) {
    const u32 color = selected ? COLOR_SELECTED : COLOR_TEXT;
    // The message takes the address of the colour, here a local, so the receiver has to read it
    // before the call returns.
    FrameSendMessage(FrameGetChild(item, ATN_ITEM_TITLE), CTLTEXT_MSG_SET_COLOR, const_cast<u32 *>(&color),
                     nullptr);
    FrameSendMessage(FrameGetChild(item, ATN_ITEM_HIGHLIGHT), GM_CTL_SELECTION_MSG_SELECTED,
                     Value(selected ? 1 : 0), nullptr);
}

// Places the title in what the optional mark leaves free. For an item of 300 by 32 the title
// starts at 4 and is 292 wide; a mark 60 wide goes to 236 and cuts the title to 230, with a gap of
// 2 between them.
void ItemLayout(u32 item, const FrameMsgSize &size) {
    const float w = size.clientWidth, h = size.clientHeight;
    FrameSetPosition(FrameGetChild(item, ATN_ITEM_HIGHLIGHT), {0, 2}, {w, std::max(0.0f, h - 4)});
    float right = w - 4;
    const float top = h - 4, bottom = 4;
    // The mark child exists only while the tournament is registered, so its absence is an ordinary
    // case and the title then runs to the right margin.
    if (const u32 mark = FrameGetChild(item, ATN_ITEM_MARK)) {
        const float mw = FrameMeasure(mark, {right - 4, 0}).x;
        FrameSetPosition(mark, {right - mw, bottom}, {mw, std::max(0.0f, top - bottom)});
        right -= mw + 2;
    }
    FrameSetPosition(FrameGetChild(item, ATN_ITEM_TITLE), {4, bottom},
                     {std::max(0.0f, right - 4), std::max(0.0f, top - bottom)});
}

// ---- The detail

u32 DetailLine(u32 detail, u32 code) {
    return FrameGetChild(detail, code);
}

void DetailSetText(u32 detail, u32 code, const TextCoded *text) {
    const u32 line = DetailLine(detail, code);
    // The title is created as a plain text control and the other lines as CtlTextMl ones. This
    // choice must match the one made in AtnTournamentDetailProc on creation.
    if (code == ATN_DETAIL_TITLE)
        CtlTextSetCodedText(line, text);
    else
        CtlTextMlSetCodedText(line, text);
}

void DetailShow(u32 detail, u32 code, bool show) {
    FrameShow(DetailLine(detail, code), show ? 1 : 0);
    // DetailStack leaves hidden lines out, so showing or hiding one moves the others and changes
    // the detail's height.
    FrameInvalidatePosition(detail);
}

const TextCoded *EntryText(const MissionCliTournament &r) {
    return ConstTournamentFormatEntryText({r.entryKind, {r.roundCount, r.round}});
}

// Builds the inner text for the tournament's period, null for a period without one. Period 0 shows
// the start's clock and date and the end's clock, period 1 the clock and date of periodTime, and 2
// to 4 the entry text.
const TextCoded *StatusLine(const MissionCliTournament &r) {
    const u32 clock = CONST_TIME_CLOCK_AM_PM;
    switch (r.period) {
    case 0:
        return TextEncode(TEXT_PERIOD_0,
                          {TextParamCoded(10, ConstTimeFormatClock(FileTime(r.startTime), clock)),
                           TextParamCoded(11, ConstTimeFormatDateNumeric(FileTime(r.startTime), 1)),
                           TextParamCoded(12, ConstTimeFormatClock(FileTime(r.endTime), clock))});
    case 1:
        return TextEncode(TEXT_PERIOD_1,
                          {TextParamCoded(10, ConstTimeFormatClock(FileTime(r.periodTime), clock)),
                           TextParamCoded(11, ConstTimeFormatDateNumeric(FileTime(r.periodTime), 1))});
    case 2:
    case 3: return TextEncode(TEXT_PERIOD_2, {TextParamCoded(10, EntryText(r))});
    case 4: return TextEncode(TEXT_PERIOD_4, {TextParamCoded(10, EntryText(r))});
    case 5: return TextEncodeId(TEXT_PERIOD_5);
    }
    return nullptr;
}

// Fills the lines from the client's current record of the tournament whose id is in the frame's
// user data. It does nothing while that id is 0, as it is from creation until the first
// ATN_DETAIL_MSG_SET.
void DetailRefresh(u32 detail) {
    const u32 id = FrameGetUserData(detail);
    if (!id) return;
    const MissionCliTournament *r = Mission().missionCliTournamentGet(id);
    // A tournament gone since it was chosen keeps the detail as it was.
    if (!r) {
        LogPrintfA(2, "AtnTournamentDetail: tournament %u is gone", id);
        return;
    }
    if (r->extraValue)
        DetailSetText(detail, ATN_DETAIL_EXTRA, TextEncode(TEXT_EXTRA, {TextParamNumber(1, r->extraValue)}));
    // Runs for a zero value as well: the line may still hold the text of the tournament shown
    // before and has to be hidden.
    DetailShow(detail, ATN_DETAIL_EXTRA, r->extraValue != 0);
    // A ticket type beyond the table names no ticket.
    if (r->ticketType < TOURNAMENT_TICKET_TYPES) {
        DetailSetText(
            detail, ATN_DETAIL_TICKET,
            TextEncode(TEXT_TICKET,
                       {TextParamNumber(1, r->ticketCount),
                        TextParamCoded(10, TextEncodeId(ConstTournamentGetTicketName(r->ticketType)))}));
    } else {
        LogPrintfA(2, "AtnTournamentDetail: tournament %u has ticket type %u beyond the table", id,
                   r->ticketType);
        // The count is still shown; only parameter 10, the ticket's name, is left out.
        DetailSetText(detail, ATN_DETAIL_TICKET,
                      TextEncode(TEXT_TICKET, {TextParamNumber(1, r->ticketCount)}));
    }
    const bool described = r->descTextId != NO_TEXT;
    if (described) DetailSetText(detail, ATN_DETAIL_DESCRIPTION, AtnDescribeTournament(*r));
    DetailShow(detail, ATN_DETAIL_DESCRIPTION, described);
    DetailSetText(detail, ATN_DETAIL_TITLE, AtnFormatTitle(*r));
    // A type other than 0 and 1 has no line of its own.
    const bool typed = r->type <= 1;
    if (typed)
        DetailSetText(detail, ATN_DETAIL_TYPE,
                      TextEncode(r->type == 0 ? TEXT_TYPE_0 : TEXT_TYPE_1,
                                 {TextParamNumber(1, r->typeValue1), TextParamNumber(2, r->typeValue2)}));
    else
        LogPrintfA(2, "AtnTournamentDetail: tournament %u has type %u", id, r->type);
    DetailShow(detail, ATN_DETAIL_TYPE, typed);
    // The server sends periods 0 to 5; any other shows no status.
    const TextCoded *status = StatusLine(*r);
    if (status)
        DetailSetText(detail, ATN_DETAIL_STATUS, TextEncode(TEXT_STATUS, {TextParamCoded(10, status)}));
    else
        LogPrintfA(2, "AtnTournamentDetail: tournament %u has period %u", id, r->period);
    DetailShow(detail, ATN_DETAIL_STATUS, status != nullptr);
}

// One walk serves both measuring and placing, so the height reported and the layout can't drift
// apart. Lines stack from the top down: in a height of 100 with a title of 20, a description of
// 30, a text height of 16 and a status of 18, they land at 80, 50 and 16, and 84 is used. Without
// place the height is ignored.
float DetailStack(u32 detail, float width, bool place, float height) {
    // Display order, which differs from the order of the child codes. A line missing here is
    // neither measured nor placed.
    static const u32 s_order[] = {ATN_DETAIL_TITLE, ATN_DETAIL_DESCRIPTION, ATN_DETAIL_STATUS,
                                  ATN_DETAIL_TYPE,  ATN_DETAIL_EXTRA,       ATN_DETAIL_TICKET};
    float used = 0;
    for (u32 code : s_order) {
        const u32 line = DetailLine(detail, code);
        if (!line || !FrameIsShown(line)) continue;
        const float lh = FrameMeasure(line, {width, 0}).y;
        if (place) FrameSetPosition(line, {0, height - used - lh}, {width, lh});
        used += lh;
        // Leaves a blank line after the description; without a shown description the gap goes too.
        if (code == ATN_DETAIL_DESCRIPTION) used += FrameGetTextHeight(detail);
    }
    return used;
}

// Subclass procedure of the detail's lines: it answers only the insets query, which gives the
// lines their spacing, and hands everything else on.
i32 LineProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_INSETS) {
        *(FrameInsets *)out = {0, 2, 0, 2};
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

} // namespace

const TextCoded *AtnFormatTitle(const MissionCliTournament &tourn) {
    return TextEncode(TEXT_TITLE,
                      {TextParamCoded(10, TextEncodeId(tourn.nameTextId)),
                       TextParamCoded(11, ConstTimeFormatDateNumeric(FileTime(tourn.startTime), 0))});
}

// Fills the three parameters of the tournament's own description text. Type 0 takes three fixed
// texts; any other type takes a set of five chosen by the month of the end time. Callers check for
// NO_TEXT first, since descTextId is used here as it is.
const TextCoded *AtnDescribeTournament(const MissionCliTournament &tourn) {
    if (tourn.type == 0)
        return TextEncode(tourn.descTextId,
                          {TextParamCoded(10, TextEncodeId(76871)), TextParamCoded(11, TextEncodeId(76873)),
                           TextParamCoded(12, TextEncodeId(76875))});
    // One row per month, January first. Column 0 becomes parameter 10, columns 1 to 3 are joined
    // through TEXT_DESC_SET into parameter 11, and column 4 becomes parameter 12. An end time in
    // March reads row 2: 10660, then 10666, 41564 and 39732 joined, then 10690.
    static const u32 s_months[12][5] = {
        {41160, 39732, 10696, 10690, 10666}, {39738, 22084, 22072, 22078, 10696},
        {10660, 10666, 41564, 39732, 10690}, {10702, 41564, 22078, 22084, 39738},
        {39738, 22078, 22072, 10690, 10666}, {22066, 22084, 10690, 22078, 39732},
        {10660, 22078, 39732, 41564, 39738}, {10702, 10690, 22072, 10666, 41160},
        {41564, 10696, 41160, 22066, 39732}, {22072, 39732, 22084, 10702, 41564},
        {41160, 22078, 10678, 22072, 22084}, {10660, 10696, 10690, 10666, 39732},
    };
    static const u32 s_none[5] = {10666, 10666, 10666, 10666, 10666};
    OsTimeDesc desc{};
    OsTimeToDesc(FileTime(tourn.endTime), &desc);
    // Months count from 1, so 1 is subtracted for the row. The description starts zeroed, and a
    // month left at 0 or otherwise out of range takes s_none instead of reading outside the table.
    const u32 *t = desc.month >= 1 && desc.month <= 12 ? s_months[desc.month - 1] : s_none;
    const TextCoded *set = TextEncode(TEXT_DESC_SET, {TextParamCoded(10, TextEncodeId(t[1])),
                                                      TextParamCoded(11, TextEncodeId(t[2])),
                                                      TextParamCoded(12, TextEncodeId(t[3]))});
    return TextEncode(tourn.descTextId, {TextParamCoded(10, TextEncodeId(t[0])), TextParamCoded(11, set),
                                         TextParamCoded(12, TextEncodeId(t[4]))});
}

// Earlier start times come first, and equal ones fall back to the id so that the order is
// definite: with the same start, item 7 sorts after item 5. An item compared with itself gives 0.
i32 AtnTournamentListSort(u32 itemA, u32 itemB) {
    const MissionCliTournament *lhsTourn = Mission().missionCliTournamentGet(FrameGetChildCode(itemA));
    const MissionCliTournament *rhsTourn = Mission().missionCliTournamentGet(FrameGetChildCode(itemB));
    // Both items must belong to tournaments the client still knows. ListRebuild keeps to this by
    // removing items of vanished tournaments before it adds new ones.
    ASSERTMSG(lhsTourn, "lhsTourn");
    ASSERTMSG(rhsTourn, "rhsTourn");
    if (lhsTourn->startTime != rhsTourn->startTime) return lhsTourn->startTime > rhsTourn->startTime ? 1 : 0;
    return lhsTourn->tournamentId > rhsTourn->tournamentId ? 1 : 0;
}

i32 AtnListPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    ListPage *p = hdr.param ? (ListPage *)*hdr.param : nullptr;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The frame owns this record through its parameter slot, from here until FRAME_MSG_DESTROY
        // deletes it and clears the slot.
        p = new ListPage{hdr.frameId, 0};
        *hdr.param = p;
        const u32 frame = hdr.frameId;
        FrameCreate(frame, 0x20100, ATN_LIST_PAGE_VIEW, UiCtlBtnProc, (void *)TextEncodeId(TEXT_VIEW),
                    nullptr);
        FrameCreate(frame, 0x20100, ATN_LIST_PAGE_CLOSE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CLOSE),
                    nullptr);
        FrameCreate(frame, 0x100, ATN_LIST_PAGE_HEADING, CtlTextProc, (void *)TextEncodeId(TEXT_HEADING),
                    nullptr);
        FrameCreate(frame, 0, ATN_LIST_PAGE_LIST, AtnTournamentListProc, nullptr, nullptr);
        // Comes after the children are created because it looks up the view button, which starts
        // disabled as nothing is selected yet.
        ListPageSelect(p, 0);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete p;
        *hdr.param = nullptr;
        return 0;
    case ATN_LIST_MSG_REBUILD:
    case ATN_LIST_MSG_MARK:
        // Both messages go on to the tournament list under their own id, which works because page
        // and list share the ATN_LIST_MSG numbers.
        FrameSendMessage(FrameGetChild(hdr.frameId, ATN_LIST_PAGE_LIST), hdr.msgId, data, out);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The same numbers mean different things by child: 6 is a press from a button but a double
        // click from the list, and 7 is a selection from the list. Towards the parent, 6 asks to
        // close and 7 to view the stored tournament.
        if (n.childCode == ATN_LIST_PAGE_CLOSE && n.notifyId == 6)
            FrameNotifyParent(hdr.frameId, 6, 0, 0);
        else if (n.childCode == ATN_LIST_PAGE_VIEW && n.notifyId == 6)
            FrameNotifyParent(hdr.frameId, 7, p->selected, 0);
        else if (n.childCode == ATN_LIST_PAGE_LIST && n.notifyId == 7)
            ListPageSelect(p, n.value1);
        else if (n.childCode == ATN_LIST_PAGE_LIST && n.notifyId == 6)
            CtlSendMsg70(FrameGetChild(hdr.frameId, ATN_LIST_PAGE_VIEW));
        return 0;
    }
    case FRAME_MSG_SIZE: ListPageLayout(p, *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}

i32 AtnTournamentListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The list's user data holds the selected tournament id, 0 for none; ListNotify keeps it
        // current.
        FrameSetUserData(hdr.frameId, 0);
        FrameCreate(hdr.frameId, 0x300, ATN_TLIST_DETAIL, AtnTournamentDetailProc, nullptr, nullptr);
        CtlViewFrameDesc page{0x18000, CtlFrameListSelectableProc, nullptr};
        const u32 view = FrameCreate(hdr.frameId, 0x20000, ATN_TLIST_ITEMS, UiCtlViewProc, &page, nullptr);
        FrameSubclass(view, UiCtlHighlightProc, 0);
        // Set while the list is still empty, so the first items added already meet the handler.
        CtlFrameListSetSortHandler(CtlViewGetPage(view), AtnTournamentListSort);
        return 0;
    }
    case ATN_LIST_MSG_REBUILD: ListRebuild(hdr.frameId); return 0;
    case ATN_LIST_MSG_MARK: ListMark(hdr.frameId); return 0;
    case FRAME_MSG_NOTIFY: ListNotify(hdr.frameId, *(const FrameNotifyData *)data); return 0;
    case FRAME_MSG_SIZE: ListLayout(hdr.frameId, *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}

i32 AtnTournamentItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 select = FrameCreate(frame, 0, ATN_ITEM_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr);
        // The highlight covers almost the whole item, so it goes a layer below the title to keep
        // the text readable.
        FrameSetLayer(select, -1);
        const u32 title = FrameCreate(frame, 0x20300, ATN_ITEM_TITLE, CtlTextProc, nullptr, nullptr);
        FrameSendMessage(title, CTLTEXT_MSG_SET_TEXT_FLAGS, Value(TITLE_FONT), nullptr);
        // Gives the title its normal colour; both children must exist by now, as each gets a
        // message.
        ItemSetSelected(frame, false);
        return 0;
    }
    case ATN_ITEM_MSG_SET: {
        const MissionCliTournament *t = (const MissionCliTournament *)data;
        if (!t) return 0;
        FrameSetUserData(frame, t->tournamentId);
        CtlTextSetCodedText(FrameGetChild(frame, ATN_ITEM_TITLE), AtnFormatTitle(*t));
        return 0;
    }
    case ATN_ITEM_MSG_MARK: {
        const u32 mark = FrameGetChild(frame, ATN_ITEM_MARK);
        // The mark is created and destroyed rather than shown and hidden, and ItemLayout relies on
        // that. Repeating the same flag changes nothing, so ListMark can send it to every item
        // each time.
        if (data && !mark) {
            const u32 created = FrameCreate(frame, 0x20300, ATN_ITEM_MARK, CtlTextProc,
                                            (void *)TextEncodeId(TEXT_REGISTERED), nullptr);
            FrameSetTextStyle(created, 2);
            FrameInvalidatePosition(frame);
        } else if (!data && mark) {
            FrameDestroy(mark);
            FrameInvalidatePosition(frame);
        }
        return 0;
    }
    case CTL_FRAMELIST_ITEM_MSG_DESELECT: ItemSetSelected(frame, false); return 0;
    case CTL_FRAMELIST_ITEM_MSG_SELECT: ItemSetSelected(frame, true); return 0;
    case FRAME_MSG_MOUSE_HOVER:
        FrameSendMessage(FrameGetChild(frame, ATN_ITEM_HIGHLIGHT), GM_CTL_SELECTION_MSG_HIGHLIGHT,
                         Value(((const FrameMouseMsg *)data)->over ? 1 : 0), nullptr);
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // Only a press of button 0 counts; releases and other buttons go to the default handling.
        if (mouse.button != 0 || !mouse.buttonState) break;
        // The lowest bit of doubleClick tells a double click (9) from a single one (7).
        FrameNotifyParent(frame, (mouse.doubleClick & 1) ? 9 : 7, 0, 0);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, ITEM_HEIGHT};
        return 1;
    }
    case FRAME_MSG_SIZE: ItemLayout(frame, *(const FrameMsgSize *)data); break;
    }
    return FrameDefProc(hdr, data, out);
}

i32 AtnTournamentDetailProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameSetUserData(frame, 0);
        // Relies on the line codes running without gaps from 0 to ATN_DETAIL_STATUS. A line added
        // after that needs this bound raised and an entry in DetailStack's order.
        for (u32 code = 0; code <= ATN_DETAIL_STATUS; ++code) {
            const u32 line = FrameCreate(
                frame, 0x300, code, code == ATN_DETAIL_TITLE ? CtlTextProc : CtlTextMlProc, nullptr, nullptr);
            FrameSubclass(line, LineProc, 0);
            if (code == ATN_DETAIL_TITLE) FrameSetTextStyle(line, 8);
        }
        return 0;
    // Only stores the id. The lines keep their old text until ATN_DETAIL_MSG_REFRESH follows.
    case ATN_DETAIL_MSG_SET: FrameSetUserData(frame, (u32)(unsigned_ptr)data); return 0;
    case ATN_DETAIL_MSG_REFRESH: DetailRefresh(frame); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // The client height is passed because placing starts at the top edge and works downward.
        DetailStack(frame, size.clientWidth, true, size.clientHeight);
        break;
    }
    case FRAME_MSG_MEASURE: {
        // Takes the whole width offered and reports the stacked height of the shown lines, which
        // ListLayout compares with half the list.
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = {m.availWidth, DetailStack(frame, m.availWidth, false, 0)};
        return 1;
    }
    }
    return FrameDefProc(hdr, data, out);
}
