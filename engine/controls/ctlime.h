// The input-method windows an edit shows next to its caret while the user composes: the candidate window
// (the candidates of the current page with their selection numbers, page buttons or a scroll bar, and a
// page label) and the reading window (the reading strings of the composition). The edit creates them as
// its children when the input method opens its list or reading, feeds them with their set message and
// destroys them when the list or reading closes. The candidate window drives the input method back through
// the graphics device's input-method command and injected Page Up / Page Down keys.
#pragma once

#include "base/rtl/array.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frame.h"

#include <cstddef>

// Child codes of the candidate window's ten candidate slots (0 and 1 are the next-page and previous-page
// buttons, 13 the scroll bar, 14 the page label).
enum : u32 {
    CHILD_CANDIDATE_FIRST = 2,
    CHILD_CANDIDATE_TERM = 12, // one past the last slot
};

// Operations of the graphics device's input-method command that the candidate window sends (value: a
// candidate index in the whole list).
enum : u32 {
    CTL_IME_OP_CLOSE_CANDIDATES = 2,
    CTL_IME_OP_SELECT_CANDIDATE = 3,
    CTL_IME_OP_SET_PAGE_START = 4, // the candidate becomes selected and starts the page
};

// Class messages of the candidate window.
enum : u32 {
    CTL_IME_CAND_MSG_SET_CANDIDATES = 70, // data: const CtlImeCandidates *
    CTL_IME_CAND_MSG_METRICS = 71,        // sent to itself; out: CtlImeCandMetrics, the defaults filled in
};
// Class messages of the reading window.
enum : u32 {
    CTL_IME_READING_MSG_SET_DATA = 70,  // data: const CtlImeReadingData *
    CTL_IME_READING_MSG_DRAW_TEXT = 71, // sent to itself; data: FrameTextMsgData
};

// Data of CTL_IME_CAND_MSG_SET_CANDIDATES: the record of the frame system's candidate messages, which
// the edit forwards as it stands.
struct CtlImeCandidates {
    u32 vertical;    // 0: a row with page buttons and page label; else a list, one a row, with a scroll bar
    u32 count;       // candidates in the whole list
    u32 firstNumber; // number shown beside the page's first candidate
    i32 selection;   // index of the selected candidate in the whole list, -1 none
    u32 pageStart;
    u32 pageSize;         // candidate slots shown
    u32 curPageSize;      // candidates present on this page
    u32 stringBytes;      // bytes of the strings block
    const wchar *strings; // curPageSize zero-terminated strings, one after the other
};
static_assert(sizeof(CtlImeCandidates) == sizeof(FrameImeCandidatesMsg) &&
                  offsetof(CtlImeCandidates, strings) == offsetof(FrameImeCandidatesMsg, strings),
              "the edit forwards the frame system's record");

// Answer of CTL_IME_CAND_MSG_METRICS, which the candidate window sends to its own frame with the defaults
// filled in; a skin overwrites what it wants.
struct CtlImeCandMetrics {
    FrameProc nextProc, prevProc, candidateProc, scrollProc, labelProc;
    float prevGap;         // left of the previous-page button
    float scrollGap;       // left of the scroll bar
    float labelGap;        // left of the page label
    float numberWidth;     // a candidate's number column in the row
    float minListWidth;    // of the list
    float listNumberWidth; // a candidate's number column in the list
};

// Data of CTL_IME_READING_MSG_SET_DATA: the record of the frame system's reading message.
struct CtlImeReadingData {
    u32 horizontal; // non-zero: the strings in one row
    u32 count;      // more than 20 are cut to 20
    i32 selection;  // the string highlighted in the column
    u32 stringBytes;
    const wchar *strings; // count zero-terminated strings, one after the other
};
static_assert(sizeof(CtlImeReadingData) == sizeof(FrameImeReadingMsg) &&
                  offsetof(CtlImeReadingData, strings) == offsetof(FrameImeReadingMsg, text),
              "the edit forwards the frame system's record");

constexpr u32 CTL_IME_READING_MAX = 20;

// The strings of an input-method record: splits a block of zero-terminated strings into at most count
// strings, reading no more than bytes bytes (the block need not be aligned). copy receives the block with a
// terminator after it and starts the index of each string found; a string cut by the end of the block ends
// there, and strings the block does not hold are absent.
void CtlImeSplitStrings(const void *block, u32 bytes, u32 count, TArray<wchar> *copy, TArray<u32> *starts);

i32 CtlImeCandProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CtlImeReadingProc(const FrameMsgHdr &hdr, void *data, void *out);
// The default procedures of the candidate window's children: the page buttons are push buttons, the
// candidates selectable text lines whose number is centred in its column.
i32 CtlImeCandNextProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CtlImeCandPrevProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CtlImeCandItemProc(const FrameMsgHdr &hdr, void *data, void *out);

void CtlImeCandSetCandidates(u32 frameId, const CtlImeCandidates &candidates);
void CtlImeReadingSetData(u32 frameId, const CtlImeReadingData &reading);
