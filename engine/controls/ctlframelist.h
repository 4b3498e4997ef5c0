// The frame list: a container whose items are its child frames, created by the list and addressed by their
// child code (the item code). It keeps them in order (sorted by a caller's handler when there is one),
// stacks them from the top down or lets a layout handler place them, measures its content, shows and
// hides items and hands their notifications to its parent as notification 6 with a CtlFrameListItemNote
// (value2 points at it). The selectable list adds one selected item.
//
// Messages without a function of their own go through the shared wrappers: 70 (destroy all items,
// CtlSendMsg70), 72 (destroy one item, CtlSendMsg72Value), 81 (one item to its sorted place, the value
// form of CtlSendMsg81 below) and 82 (the layout handler, CtlSendMsg82).
#pragma once

#include "base/rtl/array.h"
#include "engine/controls/ctldef.h"

constexpr u32 CTL_FRAMELIST_STYLE_KEEP_HIDDEN = 0x2000;      // hidden items keep their place
constexpr u32 CTL_FRAMELIST_STYLE_FIT_WIDTH = 0x4000;        // measure the widest item, not the width given
constexpr u32 CTL_FRAMELIST_STYLE_SELECT_NEIGHBOUR = 0x8000; // selection moves to a neighbour, not away
constexpr u32 CTL_FRAMELIST_STYLE_AUTO_SELECT = 0x10000;     // the first item added is selected

// Relations of CtlFrameListGetItem and CtlFrameListMoveItem.
enum : u32 {
    CTL_FRAMELIST_AFTER = 0,
    CTL_FRAMELIST_BEFORE = 1,
    CTL_FRAMELIST_FIRST = 2,
    CTL_FRAMELIST_LAST = 3,
};

// Handlers. The item frames are those taken into account: the shown items in order, or all items with
// CTL_FRAMELIST_STYLE_KEEP_HIDDEN. The sort handler answers non-zero when item a belongs after item b.
using CtlFrameListLayoutHandler = void (*)(const TArray<u32> &items, const FrameMsgSize &size);
using CtlFrameListMeasureHandler = void (*)(const TArray<u32> &items, const FrameMsgMeasure &measure);
using CtlFrameListSortHandler = i32 (*)(u32 itemA, u32 itemB);

// Class messages.
enum : u32 {
    CTL_FRAMELIST_MSG_CLEAR = 70,               // destroys every item
    CTL_FRAMELIST_MSG_ADD_ITEM = 71,            // data: CtlFrameListAddData; out: u32 item frame
    CTL_FRAMELIST_MSG_REMOVE_ITEM = 72,         // data: item code
    CTL_FRAMELIST_MSG_GET_ITEM = 73,            // data: CtlFrameListRelationData
    CTL_FRAMELIST_MSG_GET_SHOWN_ITEM = 74,      // data: CtlFrameListRelationData
    CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID = 75,   // data: item code; out: u32
    CTL_FRAMELIST_MSG_GET_ITEM_RECT = 76,       // data: item code; out: FrameRect
    CTL_FRAMELIST_MSG_IS_EMPTY = 77,            // out: u32
    CTL_FRAMELIST_MSG_IS_ITEM_SHOWN = 78,       // data: item code; out: u32
    CTL_FRAMELIST_MSG_MOVE_ITEM = 79,           // data: CtlFrameListMoveData
    CTL_FRAMELIST_MSG_SORT = 80,                // every item by the sort handler
    CTL_FRAMELIST_MSG_SORT_ITEM = 81,           // data: item code
    CTL_FRAMELIST_MSG_SET_LAYOUT_HANDLER = 82,  // data: CtlFrameListLayoutHandler
    CTL_FRAMELIST_MSG_SET_MEASURE_HANDLER = 83, // data: CtlFrameListMeasureHandler
    CTL_FRAMELIST_MSG_SET_SORT_HANDLER = 84,    // data: CtlFrameListSortHandler
    CTL_FRAMELIST_MSG_SHOW_ITEM = 85,           // data: CtlFrameListShowData
    // The selectable list's.
    CTL_FRAMELIST_MSG_CLEAR_SELECTION = 86,
    CTL_FRAMELIST_MSG_GET_SELECTION = 87, // out: CtlFrameListSelection
    CTL_FRAMELIST_MSG_SET_SELECTION = 88, // data: item code
};
// What the selectable list sends its items (their own class messages by these numbers): each item of a
// selectable list answers them.
enum : u32 {
    CTL_FRAMELIST_ITEM_MSG_DESELECT = 70,
    CTL_FRAMELIST_ITEM_MSG_SELECT = 71,
};

// Data of CTL_FRAMELIST_MSG_ADD_ITEM, _GET_ITEM and _GET_SHOWN_ITEM, _MOVE_ITEM and _SHOW_ITEM.
struct CtlFrameListAddData {
    u32 styles, code;
    FrameProc proc;
    void *createParam;
};
struct CtlFrameListRelationData {
    u32 relation, siblingCode;
    u32 *frameId, *code; // optional
};
struct CtlFrameListMoveData {
    u32 code, relation, siblingCode;
};
struct CtlFrameListShowData {
    u32 code, show;
};
// Answer of CTL_FRAMELIST_MSG_GET_SELECTION.
struct CtlFrameListSelection {
    u32 selected, code;
};
// An item's notification, passed to the list's parent.
struct CtlFrameListItemNote {
    u32 itemId, itemCode, code, value1;
    unsigned_ptr value2;
};

// Notifications of the selectable list (value1: the item code).
enum : u32 {
    CTL_FRAMELIST_NOTIFY_ITEM = 6,
    CTL_FRAMELIST_NOTIFY_DESELECTED = 7,
    CTL_FRAMELIST_NOTIFY_SELECTED = 8,
};

// The shared wrapper of message 81 in its one-value shape (as CtlSendMsg72Value is to CtlSendMsg72): the
// frame list's CTL_FRAMELIST_MSG_SORT_ITEM names the item to move.
void CtlSendMsg81(u32 frameId, u32 value);

i32 CtlFrameListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CtlFrameListSelectableProc(const FrameMsgHdr &hdr, void *data, void *out);

u32 CtlFrameListAddItem(u32 listId, u32 styles, u32 code, FrameProc proc, void *createParam);
void CtlFrameListGetItem(u32 listId, u32 relation, u32 siblingCode, u32 *frameId, u32 *code);
void CtlFrameListGetShownItem(u32 listId, u32 relation, u32 siblingCode, u32 *frameId, u32 *code);
u32 CtlFrameListGetItemFrameId(u32 listId, u32 code);
void CtlFrameListGetItemRect(u32 listId, u32 code, FrameRect *itemRect);
u32 CtlFrameListIsEmpty(u32 listId);
u32 CtlFrameListIsItemShown(u32 listId, u32 code);
void CtlFrameListMoveItem(u32 listId, u32 code, u32 relation, u32 siblingCode);
void CtlFrameListSort(u32 listId);
void CtlFrameListSetMeasureHandler(u32 listId, CtlFrameListMeasureHandler handler);
void CtlFrameListSetSortHandler(u32 listId, CtlFrameListSortHandler handler);
void CtlFrameListShowItem(u32 listId, u32 code, u32 show);
void CtlFrameListClearSelection(u32 listId);
// The selection flag; the selected code in *selectedCode.
u32 CtlFrameListGetSelection(u32 listId, u32 *selectedCode);
void CtlFrameListSetSelection(u32 listId, u32 code);
