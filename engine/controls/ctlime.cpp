// The input-method candidate and reading windows. Their records come from the input method, a third-party
// program: the strings are read within the byte count the record gives, a page is at most the ten slots
// that exist, and a page size of 0 counts as 1 where the label divides by it.
#include "engine/controls/ctlime.h"

#include "base/core/assert.h"
#include "base/os/osinput.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextsel.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"

#include <algorithm>
#include <climits>

namespace {

// The page buttons, the scroll bar and the label take codes outside the candidate range, which
// runs from CHILD_CANDIDATE_FIRST up to but not including CHILD_CANDIDATE_TERM. OnNotify tests
// that range first, so a code added here must stay clear of it.
enum : u32 {
    CHILD_NEXT_PAGE = 0,
    CHILD_PREV_PAGE = 1,
    CHILD_SCROLL = 13,
    CHILD_PAGE_LABEL = 14,
};
constexpr u32 SLOT_COUNT = CHILD_CANDIDATE_TERM - CHILD_CANDIDATE_FIRST;

constexpr u32 STYLE_PAGE_BUTTON = CTL_BTN_STYLE_NO_MARK;
constexpr u32 STYLE_CANDIDATE = 0x4300; // a single line that tells its parent when its size changes
constexpr u32 STYLE_LABEL = CTLTEXT_STYLE_SINGLE_LINE | CTLTEXT_STYLE_CENTER_V;

constexpr u32 BACKGROUND_COLOR = 0x80000000;
constexpr u32 HIGHLIGHT_COLOR = 0xC8C83232;
constexpr u32 SOLID_MATERIAL_FLAGS = 0x3E0;
// Layers are also bit positions: a paint message carries a mask, and a layer is tested as 1u <<
// layer. The numbers must therefore stay below 32.
constexpr u32 LAYER_BACK = 0;
constexpr u32 LAYER_HIGHLIGHT = 4;
constexpr u32 LAYER_TEXT = 6;

// Reading-window text layout: one line centred vertically in a row, one line in a column.
constexpr u32 ROW_TEXT_FLAGS = FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER;
constexpr u32 COLUMN_TEXT_FLAGS = FRAME_TEXT_SINGLE_LINE;
constexpr float ROW_GAP = 3;
constexpr float COLUMN_GAP = 2;
constexpr u32 COLUMN_MIN_LINES = 4;
constexpr float UNBOUNDED = 100000; // as the frame system measures without a bound

// State kept between records. CtlImeCandUpdate writes the page start and the direction at its end;
// layout, measuring and notifications read them until the next record comes.
struct CtlImeCand {
    u32 m_frame;
    u32 m_pageStart;
    // Counts slots on the current page, not candidates in the whole list.
    i32 m_highlight; // the highlighted slot, -1 none
    u32 m_vertical;
};

// The reading window's own copy of the last record, so painting and measuring do not depend on the
// sender's buffer.
struct CtlImeReading {
    u32 m_horizontal;
    u32 m_count;
    i32 m_selection;
    // Each entry holds at least a terminator, from FRAME_MSG_CREATE on. Measuring and drawing pass
    // a length of -1 and rely on that.
    TArray<wchar> m_strings[CTL_IME_READING_MAX];
};

// Packs a number into the pointer-sized data of a message; nothing may dereference the result.
void *Value(u32 value) {
    return (void *)(unsigned_ptr)value;
}

// The material made here is also closed here, so callers have no handle to release.
void AddSolid(u32 frameId, const FrameRect &rect, u32 color, u32 layer) {
    HGrMaterial material = GrMaterialCreateSolidColorFlags(color, SOLID_MATERIAL_FLAGS, 0);
    FrameAddTexture(frameId, rect, material, {1, 1}, {0, 0}, layer, nullptr);
    HandleClose(material);
}

// ---- Candidate window ----------------------------------------------------------------------------------

CtlImeCandMetrics Metrics(u32 frameId) {
    // The defaults are filled in first and then offered to the window's own message handler, so a
    // class built on this one overrides just the fields it cares about. The initialiser is
    // positional and must follow the order of the struct. Layout, measuring and updating ask
    // afresh each time, but the procs are used at creation alone: changing them later does not
    // affect children that exist.
    CtlImeCandMetrics metrics{CtlImeCandNextProc,
                              CtlImeCandPrevProc,
                              CtlImeCandItemProc,
                              CtlScrollProc,
                              CtlTextProc,
                              2,
                              0,
                              6,
                              16,
                              60,
                              24};
    FrameSendMessage(frameId, CTL_IME_CAND_MSG_METRICS, nullptr, &metrics);
    return metrics;
}

// Turns a slot index counted from 0 into its child frame. Callers treat 0 as a missing child and
// skip it.
u32 Slot(u32 frameId, u32 k) {
    return FrameGetChild(frameId, CHILD_CANDIDATE_FIRST + k);
}

void CreateChildren(u32 frameId, const CtlImeCandMetrics &metrics) {
    u32 next = FrameCreate(frameId, STYLE_PAGE_BUTTON, CHILD_NEXT_PAGE, metrics.nextProc, nullptr, nullptr);
    CtlBtnSetText(next, u">");
    u32 prev = FrameCreate(frameId, STYLE_PAGE_BUTTON, CHILD_PREV_PAGE, metrics.prevProc, nullptr, nullptr);
    CtlBtnSetText(prev, u"<");
    for (u32 k = 0; k < SLOT_COUNT; ++k)
        FrameCreate(frameId, STYLE_CANDIDATE, CHILD_CANDIDATE_FIRST + k, metrics.candidateProc, nullptr,
                    nullptr);
    FrameCreate(frameId, 0, CHILD_SCROLL, metrics.scrollProc, nullptr, nullptr);
    FrameCreate(frameId, STYLE_LABEL, CHILD_PAGE_LABEL, metrics.labelProc, nullptr, nullptr);
}

// Moves the highlight by messages to the two slots concerned: going from 2 to 5 deselects slot 2
// and selects slot 5, going from 2 to -1 only deselects. An unchanged index sends nothing.
void SetHighlight(u32 frameId, CtlImeCand *cand, i32 highlight) {
    if (highlight == cand->m_highlight) return;
    if (cand->m_highlight != -1) {
        if (u32 item = Slot(frameId, (u32)cand->m_highlight))
            FrameSendMessage(item, CTL_TEXTSELECTABLE_MSG_DESELECT, nullptr, nullptr);
    }
    // Stored before the select message goes out, so a handler that leads back here already finds
    // the new slot.
    cand->m_highlight = highlight;
    if (highlight != -1) {
        if (u32 item = Slot(frameId, (u32)highlight))
            FrameSendMessage(item, CTL_TEXTSELECTABLE_MSG_SELECT, nullptr, nullptr);
    }
}

// Applies a whole record: slots first, then the controls beside them, then the highlight, and last
// the state that later messages read. With a selection the window offers paging, by buttons in a
// row or by the scroll bar in a list; without one it shows neither.
void CtlImeCandUpdate(u32 frameId, CtlImeCand *cand, const CtlImeCandidates &record) {
    // A copy, because the page sizes may be cut below and the caller's record is const.
    CtlImeCandidates c = record;
    if (c.curPageSize > SLOT_COUNT || c.pageSize > SLOT_COUNT) {
        // The input method's page is larger than the slots: the first ten are shown.
        LogPrintfA(2, "Input-method candidate page of %u (%u present) cut to %u", c.pageSize, c.curPageSize,
                   SLOT_COUNT);
        c.curPageSize = std::min(c.curPageSize, SLOT_COUNT);
        c.pageSize = std::min(c.pageSize, SLOT_COUNT);
    }
    const CtlImeCandMetrics metrics = Metrics(frameId);
    const float numberWidth = c.vertical ? metrics.listNumberWidth : metrics.numberWidth;
    const bool selected = c.selection != -1;

    TArray<wchar> block;
    TArray<u32> starts;
    // The starts are offsets into the block, and the text pointers sent below point into it, so
    // the block has to live until the loop ends. There can be fewer starts than candidates
    // claimed.
    CtlImeSplitStrings(c.strings, c.stringBytes, c.curPageSize, &block, &starts);
    for (u32 k = 0; k < SLOT_COUNT; ++k) {
        u32 item = Slot(frameId, k);
        if (!item) continue;
        // Visibility follows the full page size and enabling follows the candidates present, so a
        // short last page keeps its room. With a page size of 9 and 4 present, slots 0 to 3 are
        // enabled, 4 to 8 are shown disabled without text, and slot 9 is hidden.
        FrameShow(item, k < c.pageSize);
        if (k < c.pageSize) FrameEnable(item, k < c.curPageSize);
        FrameSendMessage(item, CTL_TEXTSELECTABLE_MSG_SET_SELECTABLE, Value(selected ? 1 : 0), nullptr);
        const u32 number = c.firstNumber + k;
        // The tenth number is shown as 0: with a first number of 1, slot 9 gets 10 and so 0.
        CtlTextSelectableSetNumber(item, number == 10 ? 0 : (i32)number, numberWidth);
        const wchar *text = k < c.curPageSize && k < starts.Count() ? block.Ptr() + starts[k] : nullptr;
        FrameSendMessage(item, CTL_TEXTSELECTABLE_MSG_SET_TEXT, (void *)text, nullptr);
        // A message handler may have destroyed the window, and the record behind cand goes with
        // it. Nothing after this may run in that case.
        if (!FrameIsValid(frameId)) return;
    }

    const u32 next = FrameGetChild(frameId, CHILD_NEXT_PAGE);
    const u32 prev = FrameGetChild(frameId, CHILD_PREV_PAGE);
    const u32 bar = FrameGetChild(frameId, CHILD_SCROLL);
    const u32 label = FrameGetChild(frameId, CHILD_PAGE_LABEL);
    const bool buttons = selected && !c.vertical;
    if (next) {
        FrameShow(next, buttons);
        // Added in 64 bits so the sum cannot wrap. A page start of 18 with 9 present out of 27
        // gives 27 < 27, so the button is disabled on the last page.
        if (buttons) FrameEnable(next, (u64)c.pageStart + c.curPageSize < c.count);
    }
    if (prev) {
        FrameShow(prev, buttons);
        if (buttons) FrameEnable(prev, c.pageStart != 0);
    }
    if (bar) {
        const bool shown = selected && c.vertical;
        if (shown) {
            // The bar counts candidates, not pages, so its last position is the last index. An
            // empty list gives 0 instead of wrapping around, and the cut at INT_MAX keeps the
            // signed range valid.
            const i32 last = (i32)std::min<u32>(c.count ? c.count - 1 : 0, INT_MAX);
            CtlScrollSetRange(bar, {0, last});
            CtlScrollSetPageSize(bar, c.pageSize);
            CtlScrollSetPos(bar, (i32)std::min<u32>(c.pageStart, INT_MAX));
        }
        FrameShow(bar, shown);
    }
    if (label) {
        FrameShow(label, !c.vertical);
        const u32 pageSize = std::max(c.pageSize, 1u);
        u32 a, b;
        // With a selection the label counts candidates: selection 11 of 40 reads 12/40. Without
        // one it counts pages, rounding up: a page start of 18, a page size of 9 and a count of 40
        // read 3/5.
        if (selected) {
            a = (u32)c.selection + 1;
            b = c.count;
        } else {
            a = c.pageStart / pageSize + 1;
            b = (u32)(((u64)c.count + pageSize - 1) / pageSize);
        }
        // Two 32-bit numbers of ten digits, the slash and the terminator need 22 characters.
        wchar text[30];
        StrPrintf(text, 30, u"%u/%u", a, b);
        CtlTextSetText(label, text);
    }

    i32 highlight = -1;
    if (selected) {
        // Signed 64-bit, so a selection before the page start gives a negative slot and not a huge
        // one. Selection 20 on a page starting at 18 is slot 2; a selection beyond the candidates
        // present leaves no highlight.
        const i64 slot = (i64)c.selection - (i64)c.pageStart;
        if (slot >= 0 && slot < (i64)c.curPageSize) highlight = (i32)slot;
    }
    SetHighlight(frameId, cand, highlight);

    // The label and the buttons tell nobody when they change: the window lays itself out again.
    FrameInvalidatePosition(frameId);
    cand->m_pageStart = c.pageStart;
    cand->m_vertical = c.vertical;
}

// One control beside the candidates and the metric for the space on its left. A member pointer is
// stored, not a width, because the metrics are asked for anew on each use. Layout and measuring
// walk the same table and so agree on order and gaps.
struct SideControl {
    u32 code;
    float CtlImeCandMetrics::*gap;
};
// Right to left; the next-page button has no gap on its left, so the two page buttons touch.
const SideControl SIDE_CONTROLS[] = {{CHILD_PAGE_LABEL, &CtlImeCandMetrics::labelGap},
                                     {CHILD_NEXT_PAGE, nullptr},
                                     {CHILD_PREV_PAGE, &CtlImeCandMetrics::prevGap},
                                     {CHILD_SCROLL, &CtlImeCandMetrics::scrollGap}};

float Gap(const CtlImeCandMetrics &metrics, const SideControl &side) {
    return side.gap ? metrics.*side.gap : 0;
}

// Side controls take their width from the right edge first; the candidates share what remains. In
// a client width of 300, a label 40 wide with a gap of 6 sits at 260 and leaves 254.
void CtlImeCandLayout(u32 frameId, const CtlImeCand *cand, const FrameMsgSize &size) {
    const CtlImeCandMetrics metrics = Metrics(frameId);
    const float height = size.clientHeight;
    float remaining = size.clientWidth;
    for (const SideControl &side : SIDE_CONTROLS) {
        u32 child = FrameGetChild(frameId, side.code);
        // Hidden children take no room, so the visibility set by CtlImeCandUpdate decides the
        // layout.
        if (!child || !FrameIsShown(child)) continue;
        const float width = FrameMeasure(child, {remaining, height}).x;
        FrameSetPosition(child, {remaining - width, 0}, {width, height});
        remaining = std::max(remaining - width - Gap(metrics, side), 0.0f);
    }
    // Vertical coordinates grow upwards: a list starts at the full height and works down, while a
    // row starts at the left.
    float x = 0, top = height;
    for (u32 k = 0; k < SLOT_COUNT; ++k) {
        u32 item = Slot(frameId, k);
        if (!item || !FrameIsShown(item)) continue;
        if (cand->m_vertical) {
            const float h = FrameMeasure(item, {remaining, top}).y;
            // With the top at 100, an item 18 high occupies 82 to 100 and the next starts at 82.
            // When the height runs out, the bottom stops at 0 and later items get no height.
            const float bottom = std::max(top - h, 0.0f);
            FrameSetPosition(item, {0, bottom}, {remaining, top - bottom});
            top = bottom;
        } else {
            // Cut to the space left, so a long candidate cannot run under the side controls; slots
            // after it may end up with no width.
            const float w = std::min(FrameMeasure(item, {remaining - x, height}).x, remaining - x);
            FrameSetPosition(item, {x, 0}, {w, height});
            x = std::min(x + w, remaining);
        }
    }
}

// The counterpart of CtlImeCandLayout: a list takes its widest item and the sum of heights, a row
// the sum of widths and its tallest item. Side controls add width only, since the layout gives
// them the full height.
FrameVec2 CtlImeCandMeasure(u32 frameId, const CtlImeCand *cand, const FrameMsgMeasure &measure) {
    const CtlImeCandMetrics metrics = Metrics(frameId);
    const FrameVec2 available{measure.availWidth, measure.availHeight};
    FrameVec2 size{0, 0};
    for (u32 k = 0; k < SLOT_COUNT; ++k) {
        u32 item = Slot(frameId, k);
        if (!item || !FrameIsShown(item)) continue;
        const FrameVec2 s = FrameMeasure(item, available);
        if (cand->m_vertical) {
            size.x = std::max(size.x, s.x);
            size.y += s.y;
        } else {
            size.x += s.x;
            size.y = std::max(size.y, s.y);
        }
    }
    // Applied before the side controls are added, so the minimum holds for the list itself and the
    // scroll bar comes on top.
    if (cand->m_vertical) size.x = std::max(size.x, metrics.minListWidth);
    for (const SideControl &side : SIDE_CONTROLS) {
        u32 child = FrameGetChild(frameId, side.code);
        if (!child || !FrameIsShown(child)) continue;
        size.x += Gap(metrics, side);
        // The bound is what the candidates and earlier controls leave over, and never negative.
        size.x += FrameMeasure(child, {std::max(available.x - size.x, 0.0f), available.y}).x;
    }
    return size;
}

void SendOperation(u32 operation, u32 value) {
    GrDeviceImeCommand(nullptr, operation, 0, value);
}

// Turns the children's notifications into requests to the input method. The record stays untouched
// here: page and highlight change when the next set of candidates arrives.
void OnNotify(u32 frameId, const CtlImeCand *cand, const FrameNotifyData &note) {
    if (note.childCode >= CHILD_CANDIDATE_FIRST && note.childCode < CHILD_CANDIDATE_TERM) {
        if (note.notifyId != 8) return;
        // The operation takes an index into the whole list: slot 2 on a page starting at 18
        // selects candidate 20. The choice is sent before the list is closed.
        SendOperation(CTL_IME_OP_SELECT_CANDIDATE,
                      cand->m_pageStart + (note.childCode - CHILD_CANDIDATE_FIRST));
        SendOperation(CTL_IME_OP_CLOSE_CANDIDATES, 0);
        return;
    }
    switch (note.childCode) {
    case CHILD_NEXT_PAGE:
        if (note.notifyId == 6) OsInputSendPageDown();
        break;
    case CHILD_PREV_PAGE:
        if (note.notifyId == 6) OsInputSendPageUp();
        break;
    case CHILD_SCROLL: {
        const u32 bar = note.childId;
        // 64-bit, so stepping or paging near the ends of the 32-bit range cannot overflow before
        // the clamp.
        const i64 start = cand->m_pageStart;
        const i64 page = CtlScrollGetPageSize(bar);
        i64 pos;
        switch (note.notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_FORWARD: pos = start + 1; break;
        case CTL_SCROLL_NOTIFY_STEP_BACK: pos = start - 1; break;
        // Paging keeps one candidate in view. From 18 with a page of 9, forward gives 26, the last
        // one of the old page; back gives 10, whose page ends at 18.
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD: pos = start + page - 1; break;
        case CTL_SCROLL_NOTIFY_PAGE_BACK: pos = start - page + 1; break;
        // Read as signed, so a position below zero stays negative.
        case CTL_SCROLL_NOTIFY_POSITION: pos = (i32)note.value1; break;
        default: return;
        }
        CtlScrollSetPos(bar, (i32)std::clamp<i64>(pos, INT_MIN, INT_MAX));
        // The position is read back from the bar, so the input method gets what the bar holds and
        // not the raw sum, which is -1 for a step back from 0.
        SendOperation(CTL_IME_OP_SET_PAGE_START, (u32)CtlScrollGetPos(bar));
        break;
    }
    }
}

// ---- Reading window ------------------------------------------------------------------------------------

void CopyReading(CtlImeReading *reading, const CtlImeReadingData &data) {
    reading->m_horizontal = data.horizontal;
    reading->m_selection = data.selection;
    // Cut to the number of strings the record has room for before anything is split.
    const u32 count = std::min(data.count, CTL_IME_READING_MAX);
    TArray<wchar> block;
    TArray<u32> starts;
    CtlImeSplitStrings(data.strings, data.stringBytes, count, &block, &starts);
    // The count is that of the strings actually found, not the one claimed, so the drawing and
    // measuring loops stay within valid entries.
    reading->m_count = starts.Count();
    for (u32 i = 0; i < CTL_IME_READING_MAX; ++i) {
        TArray<wchar> &string = reading->m_strings[i];
        if (i < starts.Count()) {
            const wchar *s = block.Ptr() + starts[i];
            // The extra character copies the terminator as well.
            string.Copy(s, StrLen(s) + 1);
        } else {
            // Entries past the count are emptied, so no text of an earlier, longer reading
            // remains.
            string.Copy(u"", 1);
        }
    }
}

// The length of -1 means up to the terminator.
FrameVec2 MeasureString(u32 frameId, const TArray<wchar> &string, const FrameRect &bounds, u32 flags) {
    return FrameMeasureText(frameId, string.Ptr(), (u32)-1, bounds, flags, -1, 0, nullptr);
}

// Draws a row from left to right or a column from the top down, measuring each string to find
// where the next begins. All of it happens in the text layer's pass, the highlight included,
// because its rectangle is known only once the string is measured.
void CtlImeReadingDraw(u32 frameId, const CtlImeReading *reading, const FramePaintData &paint) {
    if (!(paint.layers & (1u << LAYER_TEXT))) return;
    const float width = paint.width, height = paint.height;
    if (reading->m_horizontal) {
        float x = 0;
        for (u32 i = 0; i < reading->m_count; ++i) {
            const FrameRect rect{x, 0, width, height};
            const FrameVec2 size = MeasureString(frameId, reading->m_strings[i], rect, ROW_TEXT_FLAGS);
            // Sent as a message to the window itself, so a class built on this one can change or
            // replace the drawing; CtlImeReadingProc adds the text when it arrives there.
            FrameSendTextMessage(frameId, CTL_IME_READING_MSG_DRAW_TEXT, reading->m_strings[i].Ptr(), (u32)-1,
                                 rect, ROW_TEXT_FLAGS, 0, 0, nullptr, nullptr);
            // The handler may have destroyed the frame, and the reading with it, so the loop must
            // not touch either again.
            if (!FrameIsValid(frameId)) return;
            // Strings 20 and 15 wide put the second at 23 and a third at 41.
            x += size.x + ROW_GAP;
        }
        return;
    }
    float top = height;
    for (u32 i = 0; i < reading->m_count; ++i) {
        const FrameRect rect{0, 0, width, top};
        const FrameVec2 size = MeasureString(frameId, reading->m_strings[i], rect, COLUMN_TEXT_FLAGS);
        const float bottom = top - size.y;
        // A selection of -1 matches no index. The content goes out as kind 1, which
        // CtlImeReadingProc paints in the highlight colour.
        if ((i32)i == reading->m_selection)
            FrameAddContent(frameId, 1, 0, {0, bottom, width, top}, LAYER_HIGHLIGHT, nullptr);
        FrameSendTextMessage(frameId, CTL_IME_READING_MSG_DRAW_TEXT, reading->m_strings[i].Ptr(), (u32)-1,
                             rect, COLUMN_TEXT_FLAGS, 0, 0, nullptr, nullptr);
        if (!FrameIsValid(frameId)) return;
        top = bottom - COLUMN_GAP;
    }
}

FrameVec2 CtlImeReadingMeasure(u32 frameId, const CtlImeReading *reading) {
    const float h = FrameGetTextHeight(frameId);
    // Measured without a bound, so the result is the natural size of the strings and not one
    // limited by the present window.
    const FrameRect unbounded{0, 0, UNBOUNDED, UNBOUNDED};
    FrameVec2 size{0, 0};
    for (u32 i = 0; i < reading->m_count; ++i) {
        const FrameVec2 s = MeasureString(frameId, reading->m_strings[i], unbounded, COLUMN_TEXT_FLAGS);
        if (reading->m_horizontal) {
            size.x += s.x;
            size.y = std::max(size.y, s.y);
        } else {
            size.x = std::max(size.x, s.x);
            size.y += s.y;
        }
    }
    if (reading->m_horizontal) {
        // Gaps lie between strings only: three strings add 6. The test also keeps the unsigned
        // count - 1 from wrapping when there are none.
        if (reading->m_count > 1) size.x += ROW_GAP * (float)(reading->m_count - 1);
        // A row is at least one text line high, even with no strings.
        size.y = std::max(size.y, h);
        return size;
    }
    // A column is at least as wide as a text line is high.
    size.x = std::max(size.x, h);
    if (reading->m_count < COLUMN_MIN_LINES) {
        // Padded to four lines, with the gaps of four.
        size.y += h * (float)(COLUMN_MIN_LINES - reading->m_count) + COLUMN_GAP * (COLUMN_MIN_LINES - 1);
    } else {
        // At least four strings here, so count - 1 cannot wrap.
        size.y += COLUMN_GAP * (float)(reading->m_count - 1);
    }
    return size;
}

// The record, or null before FRAME_MSG_POST_CREATE made it.
CtlImeCand *Cand(const FrameMsgHdr &hdr) {
    return hdr.param && *hdr.param ? (CtlImeCand *)*hdr.param : nullptr;
}

// New strings or a new text style change both the picture and the measured size, so the window is
// repainted and placed again.
void ReadingChanged(u32 frameId) {
    FrameInvalidate(frameId);
    FrameUpdatePosition(frameId);
}

} // namespace

// Handled messages go on to the base class afterwards, unless handling them destroyed the frame.
i32 CtlImeCandProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & (1u << LAYER_BACK)) AddSolid(frameId, paint.frame, BACKGROUND_COLOR, LAYER_BACK);
        break;
    }
    case FRAME_MSG_POST_CREATE: {
        // The record is made and filled in before the children, because messages that creating
        // them may cause reach the handlers below. Those go through Cand and do nothing while
        // there is no record.
        CtlImeCand *cand = CtlInstance<CtlImeCand>::Create(hdr);
        cand->m_frame = frameId;
        cand->m_pageStart = 0;
        cand->m_highlight = -1;
        cand->m_vertical = 0;
        CreateChildren(frameId, Metrics(frameId));
        break;
    }
    case FRAME_MSG_DESTROY:
        // The pointer is still null when the frame goes away before FRAME_MSG_POST_CREATE.
        if (*hdr.param) CtlInstance<CtlImeCand>::Destroy(hdr);
        break;
    case FRAME_MSG_NOTIFY:
        if (const CtlImeCand *cand = Cand(hdr)) OnNotify(frameId, cand, *(const FrameNotifyData *)data);
        break;
    case FRAME_MSG_SIZE:
        if (const CtlImeCand *cand = Cand(hdr)) CtlImeCandLayout(frameId, cand, *(const FrameMsgSize *)data);
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        if (const CtlImeCand *cand = Cand(hdr)) *measure.size = CtlImeCandMeasure(frameId, cand, measure);
        break;
    }
    case CTL_IME_CAND_MSG_SET_CANDIDATES:
        // Takes the record without the null test of Cand, so candidates may be set only after
        // creation has finished.
        CtlImeCandUpdate(frameId, CtlInstanceFromMsg<CtlImeCand>(hdr), *(const CtlImeCandidates *)data);
        break;
    }
    if (!FrameIsValid(frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

// This window has no children: it draws its strings itself and makes its record already in
// FRAME_MSG_CREATE. Cases that return skip the base class; those that break still reach it.
i32 CtlImeReadingProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &content = *(const FrameAddContentData *)data;
        // Kind 0 is the background and kind 1 the highlight asked for by CtlImeReadingDraw.
        // Returning without the base class keeps it from adding content of its own.
        if (content.kind == 0) AddSolid(frameId, content.rect, BACKGROUND_COLOR, content.layer);
        if (content.kind == 1) AddSolid(frameId, content.rect, HIGHLIGHT_COLOR, content.layer);
        return 0;
    }
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefProc; return 0;
    case FRAME_MSG_PAINT:
        CtlImeReadingDraw(frameId, CtlInstanceFromMsg<CtlImeReading>(hdr), *(const FramePaintData *)data);
        break;
    case FRAME_MSG_CREATE: {
        CtlImeReading *reading = CtlInstance<CtlImeReading>::Create(hdr);
        // Gives each string its terminator, so measuring works before the first data arrives.
        for (TArray<wchar> &string : reading->m_strings) string.Copy(u"", 1);
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<CtlImeReading>::Destroy(hdr); return 0;
    case FRAME_MSG_GET_INSETS:
        ASSERTMSG(out, "clientBorder");
        *(FrameInsets *)out = {3, 2, 3, 2};
        return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = CtlImeReadingMeasure(frameId, CtlInstanceFromMsg<CtlImeReading>(hdr));
        break;
    }
    // The strings are measured in the frame's text style, so a new style can change the window's
    // size.
    case FRAME_MSG_TEXT_STYLE: ReadingChanged(frameId); break;
    case CTL_IME_READING_MSG_SET_DATA:
        CopyReading(CtlInstanceFromMsg<CtlImeReading>(hdr), *(const CtlImeReadingData *)data);
        ReadingChanged(frameId);
        break;
    case CTL_IME_READING_MSG_DRAW_TEXT: {
        const FrameTextMsgData &text = *(const FrameTextMsgData *)data;
        // Repacks the message sent by CtlImeReadingDraw into the record the frame system takes.
        // The fields are passed on as they came, so changes made by a class built on this one take
        // effect.
        FrameAddTextExData record{text.text,
                                  text.textStyle,
                                  text.rect,
                                  text.value1,
                                  text.value2,
                                  (FrameTextParams *)text.data,
                                  (TArray<HGrModel> *)text.models};
        FrameAddTextEx(frameId, record);
        break;
    }
    }
    if (!FrameIsValid(frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

// Names the button class as its base and passes everything else on, so it behaves as a plain
// button; CtlImeCandMetrics can put another proc in its place.
i32 CtlImeCandNextProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *((FrameBaseClassData *)data)->baseProc = CtlBtnProc;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 CtlImeCandPrevProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        *((FrameBaseClassData *)data)->baseProc = CtlBtnProc;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// A selectable text in all but one respect: the drawing of its number.
i32 CtlImeCandItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlTextSelectableProc; return 0;
    case CTL_TEXTSELECTABLE_MSG_DRAW_NUMBER: {
        // The number is centred in its column.
        FrameTextMsgData number = *(const FrameTextMsgData *)data;
        // Value1 carries the text flags. The flag is added to a local copy, so the sender's data
        // stays as it was.
        number.value1 |= FRAME_TEXT_CENTER;
        return FrameCallBaseProc(hdr, &number, out);
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// The cast only fits the message's untyped parameter; the handler reads the record as const and
// works on its own copy.
void CtlImeCandSetCandidates(u32 frameId, const CtlImeCandidates &candidates) {
    FrameSendMessage(frameId, CTL_IME_CAND_MSG_SET_CANDIDATES, (void *)&candidates, nullptr);
}

// The strings are copied while the message is handled, so the caller's buffer need not outlive the
// call.
void CtlImeReadingSetData(u32 frameId, const CtlImeReadingData &reading) {
    FrameSendMessage(frameId, CTL_IME_READING_MSG_SET_DATA, (void *)&reading, nullptr);
}
