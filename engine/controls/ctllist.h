// The list control: rows of cells in fixed columns, an optional header row, one selected row, hover
// tracking, keyboard and wheel navigation and a vertical scroll bar child. Each cell carries a coded text
// (decoded asynchronously), a run of images of the list's image list, a caller's value, opaque data bytes,
// a state word and optional colours. Its operations are class messages (70 to 91); it tells its parent
// through the notifications below. Skins change its look through the metrics message (78) and the three
// text messages (89 to 91).
#pragma once

#include "engine/controls/ctldef.h"

constexpr u32 CTL_LIST_STYLE_HEADER = 0x2000;
constexpr u32 CTL_LIST_STYLE_SCROLL_LEFT = 0x4000;
constexpr u32 CTL_LIST_STYLE_NO_SELECT = 0x8000;
constexpr u32 CTL_LIST_STYLE_ORIGIN_BOTTOM = 0x10000;
constexpr u32 CTL_LIST_STYLE_OWNER_DRAW = 0x20000;
constexpr u32 CTL_LIST_STYLE_SCROLL_ALWAYS = 0x40000;

constexpr i32 CTL_LIST_INDEX_NULL = -1;
constexpr i32 CTL_LIST_INDEX_HEADER = 0;

constexpr u32 CTL_LIST_ITEM_STATE_DISABLED = 0x1;
constexpr u32 CTL_LIST_ITEM_STATE_TEXT_STYLE = 0x2;

// Class messages. METRICS and the TEXT messages are sent by the list to its own chain.
enum : u32 {
    CTL_LIST_MSG_ADD_ROW = 70,         // data: one CtlListItem per column
    CTL_LIST_MSG_CLEAR = 71,           // every row but the header row
    CTL_LIST_MSG_DELETE_ROW = 72,      // data: row, -1 the selection
    CTL_LIST_MSG_REFRESH = 73,         // data: const CtlListCellRef *, -1 all
    CTL_LIST_MSG_FIND_ITEM = 74,       // data: CtlListItem *
    CTL_LIST_MSG_HIT_TEST = 75,        // data: CtlListHit *
    CTL_LIST_MSG_GET_ITEM = 76,        // data: CtlListItem *
    CTL_LIST_MSG_GET_ROW_COUNT = 77,   // data: u32 * answer
    CTL_LIST_MSG_METRICS = 78,         // out: CtlListMetrics, zeroed
    CTL_LIST_MSG_GET_FIRST_ROW = 79,   // data: i32 * answer
    CTL_LIST_MSG_GET_SELECTION = 80,   // data: i32 * answer
    CTL_LIST_MSG_ACTIVATE = 81,        // data: const CtlListActivateData *
    CTL_LIST_MSG_MOVE_ROW = 82,        // data: const CtlListMove *
    CTL_LIST_MSG_CONTEXT = 83,         // data: const CtlListActivateData *
    CTL_LIST_MSG_SET_IMAGE_LIST = 84,  // data: HFrameImageList or null
    CTL_LIST_MSG_SET_ITEM = 85,        // data: const CtlListItem *
    CTL_LIST_MSG_SCROLL_TO = 86,       // data: row
    CTL_LIST_MSG_SUBCLASS_SCROLL = 87, // data: FrameProc
    CTL_LIST_MSG_SET_SELECTION = 88,   // data: row or -1
    CTL_LIST_MSG_TEXT = 89,            // data: the text record
    CTL_LIST_MSG_TEXT_DISABLED = 90,   // data: the text record
    CTL_LIST_MSG_TEXT_SELECTED = 91,   // data: the text record
};

// Notifications to the parent. Those that carry a record (6, 8 to 16, 18, 19) pass its address in value2,
// the notification's pointer-wide value, with value1 0; 7 and 17 pass their row in value1.
enum : u32 {
    CTL_LIST_NOTIFY_DOUBLE_CLICK = 6,
    CTL_LIST_NOTIFY_ROW_REMOVED = 7,
    CTL_LIST_NOTIFY_PRESS = 8,
    CTL_LIST_NOTIFY_DRAW_CELL = 9,
    CTL_LIST_NOTIFY_ACTIVATE = 10,
    CTL_LIST_NOTIFY_MEASURE_CELL = 11,
    CTL_LIST_NOTIFY_DRAG_END = 12,
    CTL_LIST_NOTIFY_DRAG_MOVE = 13,
    CTL_LIST_NOTIFY_DROP = 14,
    CTL_LIST_NOTIFY_DRAG_OVER = 15,
    CTL_LIST_NOTIFY_CONTEXT = 16,
    CTL_LIST_NOTIFY_SELECT = 17,
    CTL_LIST_NOTIFY_CELL_ENTER = 18,
    CTL_LIST_NOTIFY_CELL_LEAVE = 19,
};

// A cell's fields as given to and read from the list (CTL_LIST_MSG_ADD_ROW, _FIND_ITEM, _GET_ITEM, _SET_ITEM
// and the header items).
struct CtlListItem {
    static constexpr u32 FIELD_DATA = 0x1;
    static constexpr u32 FIELD_STATE = 0x2;
    static constexpr u32 FIELD_IMAGES = 0x4;
    static constexpr u32 FIELD_INDEX = 0x8;
    static constexpr u32 FIELD_VALUE = 0x10;
    static constexpr u32 FIELD_TEXT = 0x20;
    static constexpr u32 FIELD_COLORS = 0x40;

    u32 fieldMask;
    u32 dataBytes;
    void *data;
    u32 state;
    u32 imageCount;
    u32 *images;
    i32 index;
    u32 column;
    u32 value;
    u32 textChars;
    wchar *text; // coded text given, or the buffer of the decoded text read
    u32 color;
    u32 effect;
};

// Create parameter (optional: one column of full width without it).
struct CtlListCreate {
    u32 columns;
    const float *widths;       // columns - 1 width fractions
    CtlListItem *headerItems;  // columns records, with CTL_LIST_STYLE_HEADER
};

struct CtlListHit {
    FrameVec2 point;
    i32 row;
    i32 column;
};
struct CtlListClick {
    i32 row;
    i32 column;
    FrameVec2 point; // in the parent's coordinates
};
// Data of CtlListActivate and CtlListContext.
struct CtlListActivateData {
    i32 row; // -1 = the selection
    u32 unused;
    FrameVec2 point; // list coordinates
};
struct CtlListPress {
    i32 row;
    i32 column;
    u32 value;
    FrameVec2 point;     // parent's coordinates
    FrameVec2 cellPoint; // relative to the cell's position
    FrameVec2 cellSize;
    u32 buttonState;
    u32 modifiers;
};
struct CtlListMove {
    i32 srcIndex;
    i32 dstIndex;
};
struct CtlListCellRef {
    i32 row;
    i32 column;
};

// Answer of CTL_LIST_MSG_METRICS (zeros from a list without a skin).
struct CtlListMetrics {
    FrameProc scrollProc;
    float leftBorder;
    float bottomBorder;
    float rightBorder;
    float topBorder;
    float rowGap;
    float columnGap;
};

struct CtlListCellNotify {
    i32 row;
    i32 column;
    u32 value;
    FrameVec2 point;
    FrameVec2 cellPoint;
};
struct CtlListDragNotify {
    i32 row;
    u32 value;
    FrameVec2 point;
    FrameVec2 cellPoint;
    const void *msgData;
};
struct CtlListDrawRequest {
    i32 row;
    i32 column;
    FrameRect rect;
    FrameVec2 position;
    TArray<HGrModel> *models;
};
struct CtlListMeasureRequest {
    i32 row;
    i32 column;
    float availWidth;
    float availHeight;
    FrameVec2 *size;
};

i32 CtlListProc(const FrameMsgHdr &hdr, void *data, void *out);

// One-line wrappers of the class messages.
void CtlListAddRow(u32 frameId, CtlListItem *items);
void CtlListClear(u32 frameId);
void CtlListDeleteRow(u32 frameId, i32 row);
void CtlListRefresh(u32 frameId, i32 row, i32 column);
i32 CtlListFindItem(u32 frameId, CtlListItem *item);
CtlListCellRef CtlListHitTest(u32 frameId, FrameVec2 point);
void CtlListGetItem(u32 frameId, CtlListItem *item);
u32 CtlListGetRowCount(u32 frameId);
i32 CtlListGetFirstRow(u32 frameId);
i32 CtlListGetSelection(u32 frameId);
void CtlListActivate(u32 frameId, i32 row, FrameVec2 point);
void CtlListMoveRow(u32 frameId, i32 srcIndex, i32 dstIndex);
void CtlListContext(u32 frameId, i32 row, FrameVec2 point);
void CtlListSetImageList(u32 frameId, HFrameImageList imageList);
void CtlListSetItem(u32 frameId, CtlListItem *item);
void CtlListScrollTo(u32 frameId, i32 row);
void CtlListSubclassScroll(u32 frameId, FrameProc proc);
void CtlListSetSelection(u32 frameId, i32 row);
