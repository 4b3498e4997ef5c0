// The drop list: shows the text of one selected item and, on demand, opens a list control (child code
// CTL_LIST) under or over itself in which the user picks another item. Items are coded texts decoded
// asynchronously, each with a caller's value and an enabled flag. Notifications to the parent: 6 the user
// changed the selection (value1 the new index), 7 the opened list closed, 8 a click or a key opened it.
// Skins answer message 75 (where and with which procedure the list opens) and 84 (the caption).
#pragma once

#include "engine/controls/ctldef.h"

constexpr u32 CTL_DROPLIST_STYLE_SINGLE_LINE = 0x2000;
constexpr i32 CTL_DROPLIST_INDEX_NULL = -1;
constexpr u32 CTL_LIST = 0; // child code of the opened list

// Non-zero when item A must come after item B (decoded texts and the items' values).
using CtlDropListSortFunc = i32 (*)(const wchar *textA, u32 valueA, const wchar *textB, u32 valueB);

// Answer of message 75 (zero-filled before it is sent).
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
