// The drop list: shows the text of one selected item and, on demand, opens a list control (child code
// CTL_LIST) under or over itself in which the user picks another item. Items are coded texts decoded
// asynchronously, each with a caller's value and an enabled flag. Skins answer CTL_DROPLIST_MSG_METRICS
// (where and with which procedure the list opens) and CTL_DROPLIST_MSG_DRAW_CAPTION (the caption).
#pragma once

#include "engine/controls/ctldef.h"

constexpr u32 CTL_DROPLIST_STYLE_SINGLE_LINE = 0x2000;
constexpr i32 CTL_DROPLIST_INDEX_NULL = -1;
constexpr u32 CTL_LIST = 0; // child code of the opened list

// Class messages.
enum : u32 {
    CTL_DROPLIST_MSG_ADD_ITEM = 70,           // data: {coded text, value}
    CTL_DROPLIST_MSG_ADD_ITEM_UNFLAGGED = 71, // as ADD_ITEM, the item disabled
    CTL_DROPLIST_MSG_CLEAR = 72,              // removes every item
    CTL_DROPLIST_MSG_CLOSE = 73,              // closes the opened list
    CTL_DROPLIST_MSG_GET_COUNT = 74,          // data: u32 * answer
    CTL_DROPLIST_MSG_METRICS = 75,            // sent to itself; out: CtlDropListMetrics, zero-filled
    CTL_DROPLIST_MSG_GET_SELECTION = 76,      // data: i32 * answer
    CTL_DROPLIST_MSG_GET_ITEM_TEXT = 77,      // data: {index, chars, buffer}
    CTL_DROPLIST_MSG_GET_ITEM_VALUE = 78,     // data: {index, out value}
    CTL_DROPLIST_MSG_OPEN = 79,               // opens the list
    CTL_DROPLIST_MSG_SET_LIST_HEIGHT = 80,    // data: const float *
    CTL_DROPLIST_MSG_SET_SELECTION = 81,      // data: the index (-1 the last item)
    CTL_DROPLIST_MSG_SET_SORT_FUNC = 82,      // data: CtlDropListSortFunc or null
    CTL_DROPLIST_MSG_SET_ITEM_VALUE = 83,     // data: {index (-1 the last item), value}
    CTL_DROPLIST_MSG_DRAW_CAPTION = 84,       // sent to itself; data: FrameTextMsgData
};

// Notifications to the parent.
enum : u32 {
    CTL_DROPLIST_NOTIFY_SELECT = FRAME_NOTIFY_EX, // the user changed the selection; value1 the new index
    CTL_DROPLIST_NOTIFY_CLOSED = 7,               // the opened list closed
    CTL_DROPLIST_NOTIFY_OPENED = 8,               // a click or a key opened it
};

// Non-zero when item A must come after item B (decoded texts and the items' values).
using CtlDropListSortFunc = i32 (*)(const wchar *textA, u32 valueA, const wchar *textB, u32 valueB);

// Answer of CTL_DROPLIST_MSG_METRICS (zero-filled before it is sent).
struct CtlDropListMetrics {
    FrameProc listProc; // 0 = the default list procedure
    float listOffsetX;
    float listWidthAdd;
    float listOffsetBelow;
    float listOffsetAbove;
};

// Create parameter: null, or coded texts each ended by a NUL, the list ended by an empty text.
i32 CtlDropListProc(const FrameMsgHdr &hdr, void *data, void *out);

void CtlDropListAddItem(u32 frameId, const wchar *text, u32 value);
void CtlDropListAddItemUnflagged(u32 frameId, const wchar *text, u32 value);
void CtlDropListClose(u32 frameId);
u32 CtlDropListGetCount(u32 frameId);
i32 CtlDropListGetSelection(u32 frameId);
void CtlDropListGetItemText(u32 frameId, u32 index, u32 chars, wchar *buffer);
u32 CtlDropListGetItemValue(u32 frameId, u32 index);
void CtlDropListOpen(u32 frameId);
void CtlDropListSetListHeight(u32 frameId, float height);
void CtlDropListSetSelection(u32 frameId, i32 index);
void CtlDropListSetItemValue(u32 frameId, i32 index, u32 value);
bool CtlDropListIsOpen(u32 frameId);
