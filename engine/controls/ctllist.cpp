// The list control: rows, cells, selection, keys, mouse and scrolling. Layout and drawing are in
// ctllistdraw.cpp.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllistint.h"
#include "engine/controls/ctlscroll.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <new>

namespace {

// Runs the list control through one message procedure, which unpacks each message and hands it to
// a helper working on the instance record. Rows are arrays of separately allocated cells; their
// indexes include the header, which is row 0 when the style asks for one, whereas the scroll
// offset counts from the first row after it. Cell text is kept as given and decoded on request,
// and the answer comes back as a message matched by request id. Changes to content clear the
// measured marks and ask for layout or painting, while removals, selection and clicks are reported
// to the parent. The functions at the end wrap the list's own messages for callers.
constexpr u32 SCROLL_CODE = 0;
constexpr u32 ANCHOR_RIGHT = 0xA00;
constexpr u32 ANCHOR_LEFT = 0x900;
constexpr u32 MOUSE_FLAGS = 0x24;

// Decode request ids, shared by all lists: they start at 1 and skip 0 when they wrap.
u32 s_nextTextId = 1;

// After 0xFFFFFFFF has been handed out the counter wraps to 0 and is moved on to 1 at once.
u32 NextTextId() {
    const u32 id = s_nextTextId++;
    if (!s_nextTextId) s_nextTextId = 1;
    return id;
}

CtlList *List(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<CtlList>(hdr);
}

// Looked up at each call instead of being stored; callers that may run without a bar test for 0.
u32 Bar(const CtlList *list) {
    return FrameGetChild(list->m_frame, SCROLL_CODE);
}

// The position evaluated again now, with FRAME_MSG_SIZE even when the size stays: the page size and the
// scroll bar follow the rows.
void Relayout(CtlList *list) {
    FrameInvalidatePosition(list->m_frame);
    FrameUpdatePosition(list->m_frame);
}

// The id and the pending mark must be in place before the request, because the answer may arrive
// during the call and OnString finds the cell by its id. An offsetResolved of -1 means that no
// decoded text has been added yet.
void RequestDecode(CtlList *list, CtlListCell *cell) {
    cell->textId = NextTextId();
    cell->offsetResolved = -1;
    FrameDecodeString(list->m_frame, cell->text.Ptr(), cell->textId);
}

// Cell, image ids and data share one block, in that order: two images and 10 data bytes need
// sizeof(CtlListCell) + 8 + 10. The room for images and data is therefore settled here, and
// SetItem refuses anything larger.
CtlListCell *NewCell(CtlList *list, const CtlListItem &item) {
    u32 imageCount = item.fieldMask & CtlListItem::FIELD_IMAGES ? item.imageCount : 0;
    u32 dataBytes = item.fieldMask & CtlListItem::FIELD_DATA ? item.dataBytes : 0;
    // A count without its array is reported and treated as zero, so the cell is still made.
    if (!CHECKMSG_REPORT(!imageCount || item.images, "!imageCount || images")) imageCount = 0;
    if (!CHECKMSG_REPORT(!dataBytes || item.data, "!dataBytes || data")) dataBytes = 0;
    void *block = ALLOCZERO((u32)sizeof(CtlListCell) + imageCount * 4 + dataBytes);
    // Constructed inside the block, which is why FreeCell calls the destructor itself.
    CtlListCell *cell = new (block) CtlListCell;
    cell->images = (u32 *)(cell + 1);
    cell->data = (u8 *)(cell->images + imageCount);
    cell->imageCount = imageCount;
    cell->dataBytes = dataBytes;
    if (imageCount) memcpy(cell->images, item.images, imageCount * 4);
    if (dataBytes) memcpy(cell->data, item.data, dataBytes);
    cell->fieldMask = item.fieldMask;
    if (item.fieldMask & CtlListItem::FIELD_STATE) cell->state = item.state;
    if (item.fieldMask & CtlListItem::FIELD_VALUE) cell->value = item.value;
    if (item.fieldMask & CtlListItem::FIELD_COLORS) {
        cell->color = item.color;
        cell->effect = item.effect;
    }
    cell->offsetResolved = -1;
    // The terminator is copied too, so an empty string still counts as text and the decoded form
    // can follow it in the same buffer.
    if ((item.fieldMask & CtlListItem::FIELD_TEXT) && CHECKMSG_REPORT(item.text, "text"))
        cell->text.Copy(item.text, StrLen(item.text) + 1);
    return cell;
}

// The models are closed while the cell still exists. The destructor releases the text, and FREE
// returns the images and data along with the cell.
void FreeCell(CtlListCell *cell) {
    CtlListCloseModels(cell);
    cell->~CtlListCell();
    FREE(cell);
}

// A list with a single column ignores the column the caller names.
u32 ColumnOf(const CtlList *list, u32 column) {
    return list->m_widths.Count() < 2 ? 0 : column;
}

// The first cell's state speaks for the whole row. Rows out of range or without cells count as not
// enabled, so searches pass over them without checks of their own.
bool RowEnabled(CtlList *list, i32 row) {
    if (row < 0 || row >= list->RowCount() || !list->m_rowArray[(u32)row]->Count()) return false;
    return !(list->Cell(row, 0)->state & CTL_LIST_ITEM_STATE_DISABLED);
}

// rows is the highest row index and not a count. Adding to a list of 4 passes 4 for a range of 0
// to 4; with a header it ends at 3, since the header does not scroll.
void UpdateRange(CtlList *list, i32 rows) {
    i32 max = rows;
    if (list->Header() && rows > 0) max = rows - 1;
    if (u32 bar = Bar(list)) {
        CtlScrollRange range{0, max};
        CtlScrollSetRange(bar, range);
    }
    // Counted from the bottom, the bar position depends on the number of rows and has to be sent
    // again once that changes.
    if (FrameTestStyles(list->m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM)) list->SetScrollPos();
}

// items holds one entry per column, and the index and column of each are overwritten with the
// place really used.
void AddRow(CtlList *list, CtlListItem *items) {
    const i32 r = list->RowCount();
    const bool header = list->Header();
    i32 q = r;
    // Only the first item's index counts. Without one, or with one outside the present rows, the
    // row is appended.
    if ((items[0].fieldMask & CtlListItem::FIELD_INDEX) && items[0].index >= 0 && items[0].index < r)
        q = items[0].index;
    // The header goes in only while the list is empty. A later insert at its index is reported and
    // dropped, which keeps it the top row.
    if (!CHECKMSG_REPORT(!(header && q == CTL_LIST_INDEX_HEADER) || !list->m_rowArray.Count(),
                         "!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rowArray.Count()"))
        return;
    list->m_rowArray.Insert(NEW(CtlListRow)(64), (u32)q);
    for (u32 i = 0; i < list->m_widths.Count(); ++i) {
        CtlListItem &item = items[i];
        item.index = q;
        item.column = i;
        CtlListRow &row = *list->m_rowArray[(u32)item.index];
        if (!CHECKMSG_REPORT(row.Count() < list->m_widths.Count(),
                             "m_rowArray[msg->index].Count() < m_widths.Count()"))
            break;
        // In the row before its decoding is asked: a cached text may arrive at once.
        CtlListCell *cell = NewCell(list, item);
        row.Add(cell);
        if (cell->text.Count()) RequestDecode(list, cell);
        if (!FrameIsValid(list->m_frame)) return;
    }
    // Indexes from q on now name other rows, so the remembered hover no longer holds.
    list->m_hover = {-1, -1};
    // The selection stays on the same row: with row 3 selected, an insert at 1 makes it 4.
    if (list->m_selection != CTL_LIST_INDEX_NULL && list->m_selection >= q) ++list->m_selection;
    // Zero marks the number of visible rows as unknown; CtlListSelect does not scroll while it is.
    list->m_visibleRows = 0;
    Relayout(list);
    FrameInvalidate(list->m_frame);
    // r is the count before the insert and so the highest index after it.
    UpdateRange(list, r);
}

void Clear(CtlList *list) {
    // The header survives a clear; the loop below stops above it.
    const u32 first = list->Header() ? 1 : 0;
    for (u32 row = list->m_rowArray.Count(); row > first; --row) {
        // The parent hears of each row while its cells still exist. Going from the last row down,
        // the index reported is right at that moment and no other row shifts.
        FrameNotifyParent(list->m_frame, CTL_LIST_NOTIFY_ROW_REMOVED, row - 1, 0);
        list->FreeRow(row - 1);
    }
    // Set directly, so no selection notification is sent.
    list->m_selection = CTL_LIST_INDEX_NULL;
    list->m_visibleRows = 0;
    list->m_hover = {-1, -1};
    list->MarkAllUnmeasured();
    FrameInvalidatePosition(list->m_frame);
    FrameInvalidate(list->m_frame);
    Relayout(list);
    if (u32 bar = Bar(list)) {
        CtlScrollRange range{0, 0};
        CtlScrollSetRange(bar, range);
    }
    CtlListUpdatePageRows(list);
}

void DeleteRow(CtlList *list, i32 d) {
    // -1 stands for the selected row.
    if (d == -1) d = list->m_selection;
    // The header cannot be deleted singly; it goes with the instance.
    if (!CHECKMSG_REPORT(!list->Header() || d != CTL_LIST_INDEX_HEADER, "!header || index != CTL_LIST_INDEX_HEADER"))
        return;
    if (d < 0 || d >= list->RowCount() || !list->m_widths.Count()) return;
    list->m_hover = {-1, -1};
    // Sent before the row is freed, so the parent can still read the item.
    FrameNotifyParent(list->m_frame, CTL_LIST_NOTIFY_ROW_REMOVED, (u32)d, 0);
    if (!FrameIsValid(list->m_frame)) return;
    list->FreeRow((u32)d);
    // Asks for the offset it already has, only to have it clamped to the shorter list. With 10
    // rows, a page of 4 and offset 6, one row less gives 5.
    list->CtlListScrollToRow(list->m_firstRow);
    const i32 s = list->m_selection;
    if (s != CTL_LIST_INDEX_NULL && s > d) {
        // Rows behind the deleted one moved up by one, and the selection goes with them.
        list->m_selection = s - 1;
    } else if (s == d) {
        const i32 n = list->RowCount();
        // The row that followed now has index d and is tried first; if the last row was deleted,
        // the search starts at the new last one.
        const i32 start = d == n ? d - 1 : d;
        i32 pick = CTL_LIST_INDEX_NULL;
        // From the start upwards, then downwards behind it, taking the first enabled row. Row 2
        // deleted, the new row 2 disabled and row 1 enabled: row 1 is picked. If none is enabled,
        // the selection becomes empty.
        for (i32 row = start; row >= 0 && pick == CTL_LIST_INDEX_NULL; --row)
            if (RowEnabled(list, row)) pick = row;
        for (i32 row = start + 1; row < n && pick == CTL_LIST_INDEX_NULL; ++row)
            if (RowEnabled(list, row)) pick = row;
        // m_selection still holds d here. If the pick is d as well, CtlListSelect sees no change
        // but still notifies, so the parent learns that another item is selected.
        list->CtlListSelect(pick, true);
        if (!FrameIsValid(list->m_frame)) return;
    }
    list->m_visibleRows = 0;
    Relayout(list);
    FrameInvalidate(list->m_frame);
    const i32 n = list->RowCount();
    UpdateRange(list, n > 0 ? n - 1 : 0);
}

// Both ends must be items and not the header; otherwise the move is reported and nothing changes.
void MoveRow(CtlList *list, const CtlListMove &move) {
    auto isItem = [&](i32 index) {
        return index >= 0 && index < list->RowCount() && !(list->Header() && index == CTL_LIST_INDEX_HEADER);
    };
    if (!CHECKMSG_REPORT(isItem(move.srcIndex), "IsItem(msg.srcIndex)")) return;
    if (!CHECKMSG_REPORT(isItem(move.dstIndex), "IsItem(msg.dstIndex)")) return;
    const i32 src = move.srcIndex, dst = move.dstIndex;
    if (src == dst) return;
    CtlListRow *row = list->m_rowArray[(u32)src];
    // dst is the index after the move, as the row is taken out before it is put in: moving 1 to 3
    // turns A B C D E into A C D B E.
    list->m_rowArray.DeleteOrdered((u32)src);
    list->m_rowArray.Insert(row, (u32)dst);
    // The selection follows its row. For a move from 1 to 3, a selected row 1 becomes 3 and a
    // selected row 2 becomes 1; for a move from 3 to 1, a selected row 1 becomes 2.
    i32 &s = list->m_selection;
    if (s == src)
        s = dst;
    else if (src < dst && s > src && s <= dst)
        --s;
    else if (dst < src && s >= dst && s < src)
        ++s;
    list->m_hover = {-1, -1};
    FrameInvalidate(list->m_frame);
}

// Only the fields named in the item's mask are compared, so an empty mask matches any cell.
bool CellMatches(const CtlListCell *cell, const CtlListItem &item) {
    const u32 mask = item.fieldMask;
    if (mask & CtlListItem::FIELD_TEXT) {
        // The comparison uses the text as it was given and not the decoded one, because the buffer
        // begins with the former and its terminator ends the comparison. A cell still waiting for
        // its decoding does not match.
        if (cell->Pending() || !item.text || StrCmp(cell->text.Ptr(), item.text)) return false;
    }
    if ((mask & CtlListItem::FIELD_STATE) && cell->state != item.state) return false;
    if (mask & CtlListItem::FIELD_IMAGES) {
        // The item may name fewer images than the cell holds, and then only the leading ones are
        // compared: 2 against 3 checks the first two. Data works the same way.
        if (item.imageCount > cell->imageCount) return false;
        if (item.imageCount && memcmp(cell->images, item.images, item.imageCount * 4)) return false;
    }
    if (mask & CtlListItem::FIELD_DATA) {
        if (item.dataBytes > cell->dataBytes) return false;
        if (item.dataBytes && memcmp(cell->data, item.data, item.dataBytes)) return false;
    }
    if ((mask & CtlListItem::FIELD_VALUE) && cell->value != item.value) return false;
    if ((mask & CtlListItem::FIELD_COLORS) && (cell->color != item.color || cell->effect != item.effect))
        return false;
    return true;
}

void FindItem(CtlList *list, CtlListItem &item) {
    // Set first, so a bad column or a search without a match reports no row.
    item.index = CTL_LIST_INDEX_NULL;
    const u32 column = ColumnOf(list, item.column);
    if (!CHECKMSG_REPORT(column < list->m_widths.Count(), "column < m_widths.Count()")) return;
    // Starts behind the header and returns the topmost match.
    for (i32 row = list->Header(); row < list->RowCount(); ++row) {
        const CtlListRow &cells = *list->m_rowArray[(u32)row];
        if (column < cells.Count() && CellMatches(cells[column], item)) {
            item.index = row;
            return;
        }
    }
}

void GetItem(CtlList *list, CtlListItem &item) {
    // -1 asks for the selected row. If there is no such row, the index goes back as -1 and no
    // other field is touched.
    if (item.index == -1) item.index = list->m_selection;
    if (item.index < 0 || item.index >= list->RowCount()) {
        item.index = -1;
        return;
    }
    // Missing buffers are caught before anything is copied, so a refused request leaves the fields
    // as the caller set them.
    if (!CHECKMSG_REPORT(!(item.fieldMask & CtlListItem::FIELD_IMAGES) || item.images,
                         "!(msg->fieldMask & CtlListItem::FIELD_IMAGES) || msg->images"))
        return;
    if (!CHECKMSG_REPORT(!(item.fieldMask & CtlListItem::FIELD_DATA) || item.data,
                         "!(msg->fieldMask & CtlListItem::FIELD_DATA) || msg->data"))
        return;
    const CtlListRow &cells = *list->m_rowArray[(u32)item.index];
    const u32 column = ColumnOf(list, item.column);
    if (column >= cells.Count()) return;
    const CtlListCell *cell = cells[column];
    // textChars is the size of the caller's buffer. While the decoding is pending the caller gets
    // an empty string and not the undecoded text.
    if ((item.fieldMask & CtlListItem::FIELD_TEXT) && item.text && item.textChars) {
        const wchar *decoded = cell->Decoded();
        StrCopy(item.text, decoded ? decoded : u"", item.textChars);
    }
    if (item.fieldMask & CtlListItem::FIELD_STATE) item.state = cell->state;
    if (item.fieldMask & CtlListItem::FIELD_IMAGES) {
        // In, the room in the caller's array; out, the number copied. Room for 4 with a cell
        // holding 2 gives 2.
        item.imageCount = std::min(item.imageCount, cell->imageCount);
        if (item.imageCount) memcpy(item.images, cell->images, item.imageCount * 4);
    }
    if (item.fieldMask & CtlListItem::FIELD_DATA) {
        // Copies no more than both sides hold; unlike imageCount, dataBytes is not written back.
        const u32 bytes = std::min(item.dataBytes, cell->dataBytes);
        if (bytes) memcpy(item.data, cell->data, bytes);
    }
    if (item.fieldMask & CtlListItem::FIELD_VALUE) item.value = cell->value;
    if (item.fieldMask & CtlListItem::FIELD_COLORS) {
        item.color = cell->color;
        item.effect = cell->effect;
    }
}

void SetItem(CtlList *list, const CtlListItem &item) {
    if (!CHECKMSG_REPORT(item.index >= 0 && item.index < list->RowCount(), "msg.index < m_rowArray.Count()"))
        return;
    const CtlListRow &cells = *list->m_rowArray[(u32)item.index];
    const u32 column = ColumnOf(list, item.column);
    if (column >= cells.Count()) return;
    CtlListCell *cell = cells[column];
    const u32 mask = item.fieldMask;
    // All conditions are tested before the first write, so a refused item leaves the cell as it
    // was. The size limits come from the single block that NewCell allocated, which cannot grow
    // here.
    if (!CHECKMSG_REPORT(!(mask & CtlListItem::FIELD_IMAGES) || item.images,
                         "!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.images") ||
        !CHECKMSG_REPORT(!(mask & CtlListItem::FIELD_DATA) || item.data,
                         "!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.data") ||
        !CHECKMSG_REPORT(!(mask & CtlListItem::FIELD_IMAGES) || item.imageCount <= cell->imageCount,
                         "!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.imageCount <= ptr->imageCount") ||
        !CHECKMSG_REPORT(!(mask & CtlListItem::FIELD_DATA) || item.dataBytes <= cell->dataBytes,
                         "!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.dataBytes <= ptr->dataBytes"))
        return;
    cell->fieldMask = mask;
    if ((mask & CtlListItem::FIELD_TEXT) && CHECKMSG_REPORT(item.text, "text")) {
        cell->text.Copy(item.text, StrLen(item.text) + 1);
        // A fresh id makes a late answer for the old text match no cell, so it is dropped.
        cell->textId = NextTextId();
        cell->offsetResolved = -1;
        Relayout(list);
        FrameDecodeString(list->m_frame, cell->text.Ptr(), cell->textId);
    }
    if (mask & CtlListItem::FIELD_STATE) cell->state = item.state;
    if ((mask & CtlListItem::FIELD_IMAGES) && item.imageCount)
        memcpy(cell->images, item.images, item.imageCount * 4);
    if ((mask & CtlListItem::FIELD_DATA) && item.dataBytes) memcpy(cell->data, item.data, item.dataBytes);
    if (mask & CtlListItem::FIELD_VALUE) cell->value = item.value;
    if (mask & CtlListItem::FIELD_COLORS) {
        cell->color = item.color;
        cell->effect = item.effect;
    }
    // The stored measurement may belong to the old content, so it is given up even when only the
    // state or value changed.
    cell->flags &= ~CtlListCell::FLAG_MEASURED;
    FrameInvalidate(list->m_frame);
}

// -1 is a wildcard on either axis: {-1, 2} marks column 2 of each row, the header included, and
// {-1, -1} marks all cells.
void Refresh(CtlList *list, const CtlListCellRef &ref) {
    for (i32 row = 0; row < list->RowCount(); ++row) {
        if (ref.row != -1 && row != ref.row) continue;
        CtlListRow &cells = *list->m_rowArray[(u32)row];
        for (u32 c = 0; c < cells.Count(); ++c)
            if (ref.column == -1 || (i32)c == ref.column) cells[c]->flags &= ~CtlListCell::FLAG_MEASURED;
    }
    FrameInvalidate(list->m_frame);
}

void OnString(CtlList *list, const FrameStringMsgData &msg) {
    // Request ids are unique among the pending cells, and texts mostly arrive in the order they were
    // asked for: the search starts at the row of the last arrival and wraps around.
    const u32 rows = list->m_rowArray.Count();
    // Rows may have been removed since the last arrival, so a hint past the end starts over at 0.
    const u32 start = list->m_decodeHint < rows ? list->m_decodeHint : 0;
    for (u32 step = 0; step < rows; ++step) {
        // With 5 rows and a start at 3 the order is 3, 4, 0, 1, 2.
        const u32 row = (start + step) % rows;
        CtlListRow &cells = *list->m_rowArray[row];
        for (u32 c = 0; c < cells.Count(); ++c) {
            CtlListCell *cell = cells[c];
            // An id that no cell carries any more, as after a change of text or a removed row,
            // runs through the loops without effect.
            if (cell->textId != msg.param || !cell->text.Count()) continue;
            // A second answer for the same request is reported and ignored, since it would append
            // the decoded text twice.
            if (!CHECKMSG_REPORT(cell->offsetResolved == -1, "item->offsetResolved == (unsigned)-1")) return;
            list->m_decodeHint = row;
            // Taken before the append: the decoded text starts right behind the given one and its
            // terminator. A given text of 2 characters puts it at offset 3.
            cell->offsetResolved = (i32)cell->text.Count();
            cell->text.AddCount(msg.text, StrLen(msg.text) + 1);
            cell->flags &= ~CtlListCell::FLAG_MEASURED;
            Relayout(list);
            FrameInvalidate(list->m_frame);
            return;
        }
    }
}

void OnLanguage(CtlList *list) {
    for (u32 row = 0; row < list->m_rowArray.Count(); ++row) {
        CtlListRow &cells = *list->m_rowArray[row];
        for (u32 c = 0; c < cells.Count(); ++c) {
            CtlListCell *cell = cells[c];
            if (!cell->text.Count()) continue;
            // Cuts the buffer back to the given text and its terminator. This has to come before
            // RequestDecode, which resets the offset the cut depends on.
            if (cell->offsetResolved != -1) cell->text.Truncate((u32)cell->offsetResolved);
            cell->flags &= ~CtlListCell::FLAG_MEASURED;
            // The new id also discards answers still under way in the former language.
            RequestDecode(list, cell);
        }
    }
}

// Moves to the next enabled row in the key's direction and does not wrap: from row 2 with row 3
// disabled, down goes to 4. With nothing selected, down starts at the top and up at the bottom.
void OnKey(CtlList *list, u32 key) {
    i32 n = list->m_selection;
    const i32 rows = list->RowCount();
    if (key == CTL_KEY_DOWN || key == CTL_KEY_RIGHT) {
        for (i32 row = n == CTL_LIST_INDEX_NULL ? 0 : n + 1; row < rows; ++row)
            if (RowEnabled(list, row)) {
                n = row;
                break;
            }
    } else if (key == CTL_KEY_UP || key == CTL_KEY_LEFT) {
        for (i32 row = n == CTL_LIST_INDEX_NULL ? rows - 1 : n - 1; row >= 0; --row)
            if (RowEnabled(list, row)) {
                n = row;
                break;
            }
    }
    // Runs even when no other row was found or the key is a different one; the selection then
    // stays, but the parent is still notified.
    list->CtlListSelect(n, true);
}

void SendClick(CtlList *list, u32 code, const CtlListActivateData &data) {
    // -1 stands for the selected row, and a row outside the list sends nothing.
    const i32 row = data.row == -1 ? list->m_selection : data.row;
    if (row < 0 || row >= list->RowCount()) return;
    CtlListClick click{};
    click.row = row;
    // The parent gets the point in its own coordinates, not in those of the list.
    click.point = FrameMapPoint(list->m_frame, data.point, FrameGetParent(list->m_frame));
    // The record lives on the stack, so the parent may use it only during the notification.
    FrameNotifyParent(list->m_frame, code, 0, (unsigned_ptr)&click);
}

void OnMouseDown(CtlList *list, const FrameMouseMsg &mouse) {
    const FrameVec2 point{mouse.x, mouse.y};
    const CtlListCellRef hit = CtlListHitTestPoint(list, point);
    if (hit.row < 0) return;
    CtlListCell *cell = list->Cell(hit.row, hit.column);
    // Tests the cell that was hit, whereas RowEnabled looks at the first cell of the row.
    if (cell->state & CTL_LIST_ITEM_STATE_DISABLED) return;
    // Copied because selecting notifies the parent, which may destroy the list; the check after it
    // must not read the id from the instance.
    const u32 frameId = list->m_frame;
    list->CtlListSelect(hit.row, true);
    // Any button selects the row, but only button 0 goes on to a press or a double click.
    if (!FrameIsValid(frameId) || mouse.button != 0) return;
    const FrameVec2 parentPoint = FrameMapPoint(frameId, point, FrameGetParent(frameId));
    // A double click is reported in place of the press, not in addition to it.
    if (mouse.doubleClick) {
        CtlListClick click{hit.row, hit.column, parentPoint};
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_DOUBLE_CLICK, 0, (unsigned_ptr)&click);
    } else if (mouse.buttonState == 1) {
        // Carries the point twice, in the parent's coordinates and relative to the cell: a cell at
        // 40, 10 hit at 45, 12 gives 5, 2.
        CtlListPress press{hit.row,
                           hit.column,
                           cell->value,
                           parentPoint,
                           {point.x - cell->position.x, point.y - cell->position.y},
                           cell->size,
                           mouse.buttonState,
                           mouse.modifiers};
        FrameNotifyParent(frameId, CTL_LIST_NOTIFY_PRESS, 0, (unsigned_ptr)&press);
    }
}

// Builds the instance in a fixed order: the record in its slot, the scroll bar, the columns, and
// then the header. AddRow makes one cell per column and updates the bar, so both must exist by
// then.
void Create(const FrameMsgHdr &hdr, const CtlListCreate *create) {
    ASSERTMSG(hdr.param, "hdr.param");
    ASSERTMSG(!*hdr.param, "!*hdr.param");
    const u32 frameId = hdr.frameId;
    // The style decides the instance's type once, at creation.
    CtlList *list = FrameTestStyles(frameId, CTL_LIST_STYLE_OWNER_DRAW) ? NEW(CtlListOwnerDraw)(frameId)
                                                                        : NEW(CtlList)(frameId);
    *hdr.param = list;
    FrameSetMouseFlags(frameId, MOUSE_FLAGS, 0);
    FrameRegisterMessage(frameId, FRAME_MSG_LANGUAGE);
    FrameCreate(frameId, 0, SCROLL_CODE, CtlScrollProc, nullptr, nullptr);
    FrameAddAnchor(frameId, SCROLL_CODE,
                   FrameTestStyles(frameId, CTL_LIST_STYLE_SCROLL_LEFT) ? ANCHOR_LEFT : ANCHOR_RIGHT, -1);
    ASSERTMSG(!list->m_widths.Count(), "!m_widths.Count()");
    if (create) {
        ASSERTMSG(create->columns, "create->columns");
        // Widths are shares of 1 and the last column takes the rest: three columns with 0.5 and
        // 0.3 leave 0.2.
        float remaining = 1;
        for (u32 c = 0; c + 1 < create->columns; ++c) {
            // Without a width array the leading columns get 0 and the last gets the full width.
            const float colWidth = create->widths ? create->widths[c] : 0;
            ASSERTMSG(colWidth > -FLT_EPSILON, "colWidth > -FLT_EPSILON");
            ASSERTMSG(colWidth <= remaining, "colWidth <= remainingWidth");
            list->m_widths.Add(colWidth);
            remaining -= colWidth;
        }
        list->m_widths.Add(remaining);
    } else {
        // No creation data means one column over the full width.
        list->m_widths.Add(1.0f);
    }
    if (FrameTestStyles(frameId, CTL_LIST_STYLE_HEADER)) {
        ASSERTMSG(!FrameTestStyles(frameId, CTL_LIST_STYLE_ORIGIN_BOTTOM),
                  "!FrameTestStyles(m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM)");
        ASSERTMSG(create, "create");
        ASSERTMSG(create && create->headerItems, "create->headerItems");
        if (create && create->headerItems) {
            for (u32 c = 0; c < list->m_widths.Count(); ++c) {
                // Edits the caller's own array, so the index and the disabled state are visible
                // there afterwards.
                CtlListItem &item = create->headerItems[c];
                item.fieldMask |= CtlListItem::FIELD_INDEX;
                item.index = 0;
                if (item.fieldMask & CtlListItem::FIELD_STATE) {
                    // Being disabled keeps the header out of the selection: the keys pass over it,
                    // a click on it returns early, and CtlListSelect turns it into no selection.
                    item.state |= CTL_LIST_ITEM_STATE_DISABLED;
                } else {
                    item.fieldMask |= CtlListItem::FIELD_STATE;
                    item.state = CTL_LIST_ITEM_STATE_DISABLED;
                }
            }
            // The list is still empty here, as AddRow demands for a header.
            AddRow(list, create->headerItems);
        }
    }
    CtlListUpdatePageRows(list);
}

} // namespace

// ---- The instance ----------------------------------------------------------------------------------

CtlList::~CtlList() {
    // From the last row down as in Clear, but the header goes too and is reported like the others.
    for (u32 row = m_rowArray.Count(); row > 0; --row) {
        FrameNotifyParent(m_frame, CTL_LIST_NOTIFY_ROW_REMOVED, row - 1, 0);
        FreeRow(row - 1);
    }
    // The instance owns its own duplicate of the image list handle, made when the list was set.
    HandleCloseSafe(m_imageList);
}

// A number and not a bool, because callers use it as the index of the first item and as an offset
// between row indexes and scroll offsets.
i32 CtlList::Header() const {
    return FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER) ? 1 : 0;
}

// Asked by message, so a class built on the list can supply the values. What nobody fills in stays
// zero.
CtlListMetrics CtlList::Metrics() const {
    CtlListMetrics metrics{};
    FrameSendMessage(m_frame, CTL_LIST_MSG_METRICS, nullptr, &metrics);
    return metrics;
}

void CtlList::MarkAllUnmeasured() {
    for (u32 row = 0; row < m_rowArray.Count(); ++row) {
        CtlListRow &cells = *m_rowArray[row];
        for (u32 c = 0; c < cells.Count(); ++c) cells[c]->flags &= ~CtlListCell::FLAG_MEASURED;
    }
}

// Sends no notification; callers that must report the row do so before. Deleting in order moves
// the later rows down by one index.
void CtlList::FreeRow(u32 row) {
    CtlListRow *cells = m_rowArray[row];
    for (u32 c = 0; c < cells->Count(); ++c) FreeCell((*cells)[c]);
    delete cells;
    m_rowArray.DeleteOrdered(row);
}

void CtlList::CtlListScrollToRow(i32 row) {
    // The offset does not count the header. With 21 rows including a header and a page of 5, the
    // largest offset is 15, so a request for 18 gives 15 and one for -1 gives 0. A list shorter
    // than its page also ends at 0.
    const i32 offset = std::max(0, std::min(row, RowCount() - m_pageRows - Header()));
    if (offset == m_firstRow) return;
    m_firstRow = offset;
    // Cleared because the count belongs to the old offset.
    m_visibleRows = 0;
    FrameInvalidate(m_frame);
    SetScrollPos();
}

void CtlList::SetScrollPos() {
    u32 bar = Bar(this);
    if (!bar) return;
    i32 pos = m_firstRow;
    // With the origin at the bottom the bar runs the other way: 20 rows, a page of 5 and first row
    // 3 put it at 12.
    if (FrameTestStyles(m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM)) pos = std::max(RowCount() - m_pageRows - m_firstRow, 0);
    CtlScrollSetPos(bar, pos);
}

void CtlList::CtlListSelect(i32 row, bool notify) {
    // Under this style the call neither selects nor notifies.
    if (FrameTestStyles(m_frame, CTL_LIST_STYLE_NO_SELECT)) return;
    if (row != m_selection) {
        // The cells of the row losing the selection are measured again. The range test is needed
        // because the old index may lie past the end, as after its row was deleted.
        if (m_selection >= 0 && m_selection < RowCount()) {
            CtlListRow &cells = *m_rowArray[(u32)m_selection];
            for (u32 c = 0; c < cells.Count(); ++c) cells[c]->flags &= ~CtlListCell::FLAG_MEASURED;
        }
        if (row >= 0 && row < RowCount() && !RowEnabled(this, row)) row = CTL_LIST_INDEX_NULL;
        m_selection = row;
        // Scrolls just far enough to show the row. With header 1 and first row 4, row 4 lies above
        // the view and scrolls to 3. With 5 visible rows and first row 4, row 10 lies below it and
        // scrolls to 6.
        if (row >= 0 && row < RowCount() && m_visibleRows) {
            const i32 h = Header();
            if (row < m_firstRow + h)
                CtlListScrollToRow(row - h);
            else if (row >= m_firstRow + (i32)m_visibleRows)
                CtlListScrollToRow(row - (i32)m_visibleRows + 1);
        }
        FrameInvalidate(m_frame);
    }
    // Sent even when the selection did not change. It comes last because the parent may destroy
    // the list while handling it, and nothing here reads the instance afterwards.
    if (notify) FrameNotifyParent(m_frame, CTL_LIST_NOTIFY_SELECT, (u32)m_selection, 0);
}

// ---- The procedure ---------------------------------------------------------------------------------

i32 CtlListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Kept in a local, as the final validity check needs the id after a handler may have brought
    // down the instance.
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefProc; return 0;
    // data points at the pointer to the creation data, and that pointer may be null.
    case FRAME_MSG_CREATE: Create(hdr, *(const CtlListCreate **)data); break;
    case FRAME_MSG_POST_CREATE: {
        // Not asked during FRAME_MSG_CREATE: the base class gets that first, when a class above
        // has no record yet with which to answer.
        const CtlListMetrics metrics = List(hdr)->Metrics();
        if (metrics.scrollProc) FrameSubclass(Bar(List(hdr)), metrics.scrollProc, 0);
        break;
    }
    case FRAME_MSG_DESTROY:
        delete List(hdr);
        *hdr.param = nullptr;
        // Goes on to the base directly, without the validity check that ends the other cases.
        return FrameCallBaseProc(hdr, data, out);
    case FRAME_MSG_SIZE: CtlListOnSize(List(hdr), *(const FrameMsgSize *)data); break;
    case FRAME_MSG_MEASURE: CtlListOnMeasure(List(hdr), *(const FrameMsgMeasure *)data); break;
    case FRAME_MSG_PAINT: CtlListPaint(List(hdr), *(const FramePaintData *)data); break;
    case FRAME_MSG_TEXT_STYLE:
        List(hdr)->MarkAllUnmeasured();
        FrameInvalidatePosition(frameId);
        FrameInvalidate(frameId);
        FrameUpdatePosition(frameId);
        break;
    case FRAME_MSG_STRING: OnString(List(hdr), *(const FrameStringMsgData *)data); break;
    case FRAME_MSG_LANGUAGE: OnLanguage(List(hdr)); break;
    case FRAME_MSG_KEY_DOWN: OnKey(List(hdr), ((const FrameKeyMsg *)data)->key); break;
    case FRAME_MSG_MOUSE_DOWN: OnMouseDown(List(hdr), *(const FrameMouseMsg *)data); break;
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        CtlList *list = List(hdr);
        // A release acts on the selected row and not on the row under the pointer; only the point
        // tells where the button went up.
        if (list->m_selection == CTL_LIST_INDEX_NULL) break;
        // Passed through the same messages as the wrappers use, so clicks and calls from code both
        // end in SendClick.
        CtlListActivateData click{list->m_selection, 0, {mouse.x, mouse.y}};
        if (mouse.button == 0)
            FrameSendMessage(frameId, CTL_LIST_MSG_ACTIVATE, &click, nullptr);
        else if (mouse.button == 2)
            FrameSendMessage(frameId, CTL_LIST_MSG_CONTEXT, &click, nullptr);
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // The hover stays as it is while a button is held.
        if (mouse.buttonState) break;
        const FrameVec2 point{mouse.x, mouse.y};
        CtlListSetHover(List(hdr), CtlListHitTestPoint(List(hdr), point), point);
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // Null data means that nothing is hovered any more, and -1, -1 clears the mark.
        if (!data) CtlListSetHover(List(hdr), {-1, -1}, {0, 0});
        break;
    case FRAME_MSG_MOUSE_WHEEL: {
        CtlList *list = List(hdr);
        // The button field carries the wheel amount, read as signed: a positive one goes back a
        // row, others go forward. It is one row per message, however large the amount.
        i32 step = (i32)((const FrameMouseMsg *)data)->button < 1 ? 1 : -1;
        if (FrameTestStyles(frameId, CTL_LIST_STYLE_ORIGIN_BOTTOM)) step = -step;
        list->CtlListScrollToRow(list->m_firstRow + step);
        break;
    }
    case FRAME_MSG_DRAG_END: CtlListOnDrag(List(hdr), CTL_LIST_NOTIFY_DRAG_END, data); break;
    case FRAME_MSG_DRAG_MOVE: CtlListOnDrag(List(hdr), CTL_LIST_NOTIFY_DRAG_MOVE, data); break;
    case FRAME_MSG_DROP: CtlListOnDrag(List(hdr), CTL_LIST_NOTIFY_DROP, data); break;
    case FRAME_MSG_DRAG_OVER: CtlListOnDrag(List(hdr), CTL_LIST_NOTIFY_DRAG_OVER, data); break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        CtlList *list = List(hdr);
        // Notifications from other children go on to the base unhandled.
        if (note.childId != Bar(list)) break;
        const bool bottom = FrameTestStyles(frameId, CTL_LIST_STYLE_ORIGIN_BOTTOM);
        const i32 g = bottom ? -1 : 1;
        // One row less than is visible, so a row of the old page stays in view: 10 visible rows
        // move by 9.
        const i32 page = (i32)list->m_visibleRows - 1;
        switch (note.notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_FORWARD: list->CtlListScrollToRow(list->m_firstRow + g); break;
        case CTL_SCROLL_NOTIFY_STEP_BACK: list->CtlListScrollToRow(list->m_firstRow - g); break;
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD: list->CtlListScrollToRow(list->m_firstRow + g * page); break;
        case CTL_SCROLL_NOTIFY_PAGE_BACK: list->CtlListScrollToRow(list->m_firstRow - g * page); break;
        case CTL_SCROLL_NOTIFY_POSITION:
            // Turns the bar position back into a row offset: 20 rows, 5 visible and position 12
            // give 3. CtlListScrollToRow clamps the result.
            list->CtlListScrollToRow(bottom ? list->RowCount() - (i32)list->m_visibleRows - (i32)note.value1
                                     : (i32)note.value1);
            break;
        }
        break;
    }
    case CTL_LIST_MSG_ADD_ROW: AddRow(List(hdr), (CtlListItem *)data); break;
    case CTL_LIST_MSG_CLEAR: Clear(List(hdr)); break;
    // The row travels in the pointer itself. The wrapper casts it through u32, so -1 arrives as
    // 0xFFFFFFFF and becomes -1 again here.
    case CTL_LIST_MSG_DELETE_ROW: DeleteRow(List(hdr), (i32)(unsigned_ptr)data); break;
    case CTL_LIST_MSG_REFRESH: Refresh(List(hdr), *(const CtlListCellRef *)data); break;
    case CTL_LIST_MSG_FIND_ITEM: FindItem(List(hdr), *(CtlListItem *)data); break;
    case CTL_LIST_MSG_HIT_TEST: {
        CtlListHit &hit = *(CtlListHit *)data;
        const CtlListCellRef cell = CtlListHitTestPoint(List(hdr), hit.point);
        hit.row = cell.row;
        hit.column = cell.column;
        break;
    }
    case CTL_LIST_MSG_GET_ITEM: GetItem(List(hdr), *(CtlListItem *)data); break;
    case CTL_LIST_MSG_GET_ROW_COUNT: *(u32 *)data = (u32)List(hdr)->RowCount(); break;
    case CTL_LIST_MSG_GET_FIRST_ROW: *(i32 *)data = List(hdr)->m_firstRow; break;
    case CTL_LIST_MSG_GET_SELECTION: *(i32 *)data = List(hdr)->m_selection; break;
    case CTL_LIST_MSG_ACTIVATE:
        SendClick(List(hdr), CTL_LIST_NOTIFY_ACTIVATE, *(const CtlListActivateData *)data);
        break;
    case CTL_LIST_MSG_MOVE_ROW: MoveRow(List(hdr), *(const CtlListMove *)data); break;
    case CTL_LIST_MSG_CONTEXT:
        SendClick(List(hdr), CTL_LIST_NOTIFY_CONTEXT, *(const CtlListActivateData *)data);
        break;
    case CTL_LIST_MSG_SET_IMAGE_LIST: {
        CtlList *list = List(hdr);
        // Duplicated before the old handle is closed, so setting the list that is already in use
        // does not drop it first. Null removes the image list.
        HFrameImageList next = data ? (HFrameImageList)HandleDuplicate(data) : nullptr;
        HandleCloseSafe(list->m_imageList);
        list->m_imageList = next;
        FrameInvalidate(frameId);
        break;
    }
    case CTL_LIST_MSG_SET_ITEM: SetItem(List(hdr), *(const CtlListItem *)data); break;
    case CTL_LIST_MSG_SCROLL_TO: {
        CtlList *list = List(hdr);
        const i32 row = (i32)(unsigned_ptr)data;
        // Refuses rows outside the list; a valid row near the end still stops at the last full
        // page.
        if (!CHECKMSG_REPORT(row >= 0 && row < list->RowCount(), "row < m_rowArray.Count()")) break;
        list->CtlListScrollToRow(row);
        break;
    }
    case CTL_LIST_MSG_SUBCLASS_SCROLL: {
        const u32 bar = Bar(List(hdr));
        ASSERTMSG(bar, "scroll");
        if (bar) FrameSubclass(bar, (FrameProc)data, 0);
        break;
    }
    case CTL_LIST_MSG_SET_SELECTION: {
        CtlList *list = List(hdr);
        const i32 row = (i32)(unsigned_ptr)data;
        if (!CHECKMSG_REPORT(row == CTL_LIST_INDEX_NULL || (row >= 0 && row < list->RowCount()),
                             "row == CTL_LIST_INDEX_NULL || IsItem(row)"))
            break;
        // A selection set by message does not notify the parent, unlike one made with mouse or
        // keys.
        if (row != list->m_selection) list->CtlListSelect(row, false);
        break;
    }
    case CTL_LIST_MSG_TEXT:
    case CTL_LIST_MSG_TEXT_DISABLED:
    case CTL_LIST_MSG_TEXT_SELECTED: {
        // The three kinds of text are drawn alike here. As each has its own message, a class above
        // can treat them differently.
        const FrameTextMsgData &text = *(const FrameTextMsgData *)data;
        FrameAddTextExData record{text.text,  text.textStyle,          text.rect,
                                  text.value1, text.value2, (FrameTextParams *)text.data,
                                  (TArray<HGrModel> *)text.models};
        FrameAddTextEx(frameId, record);
        break;
    }
    }
    // A handler may have led to the frame's destruction, and then the base must not see the
    // message. Otherwise the base gets it too, the list's own messages included.
    if (!FrameIsValid(frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

// ---- Wrappers --------------------------------------------------------------------------------------

void CtlListAddRow(u32 frameId, CtlListItem *items) {
    // items must hold one entry for each column; AddRow writes the final index and column into
    // them.
    FrameSendMessage(frameId, CTL_LIST_MSG_ADD_ROW, items, nullptr);
}
void CtlListClear(u32 frameId) {
    FrameSendMessage(frameId, CTL_LIST_MSG_CLEAR, nullptr, nullptr);
}
// -1 deletes the selected row.
void CtlListDeleteRow(u32 frameId, i32 row) {
    FrameSendMessage(frameId, CTL_LIST_MSG_DELETE_ROW, (void *)(unsigned_ptr)(u32)row, nullptr);
}
// -1 for the row or the column means all of them.
void CtlListRefresh(u32 frameId, i32 row, i32 column) {
    CtlListCellRef ref{row, column};
    FrameSendMessage(frameId, CTL_LIST_MSG_REFRESH, &ref, nullptr);
}
// The item is both question and answer: its mask says what to compare, and its index receives the
// row found.
i32 CtlListFindItem(u32 frameId, CtlListItem *item) {
    FrameSendMessage(frameId, CTL_LIST_MSG_FIND_ITEM, item, nullptr);
    return item->index;
}
// Starts from -1, -1, which is also the result if nobody answers the message.
CtlListCellRef CtlListHitTest(u32 frameId, FrameVec2 point) {
    CtlListHit hit{point, -1, -1};
    FrameSendMessage(frameId, CTL_LIST_MSG_HIT_TEST, &hit, nullptr);
    return {hit.row, hit.column};
}
// The caller sets the mask and supplies the buffers with their sizes; an index of -1 asks for the
// selection and is replaced by its row.
void CtlListGetItem(u32 frameId, CtlListItem *item) {
    FrameSendMessage(frameId, CTL_LIST_MSG_GET_ITEM, item, nullptr);
}
u32 CtlListGetRowCount(u32 frameId) {
    u32 count = 0;
    FrameSendMessage(frameId, CTL_LIST_MSG_GET_ROW_COUNT, &count, nullptr);
    return count;
}
i32 CtlListGetFirstRow(u32 frameId) {
    i32 row = 0;
    FrameSendMessage(frameId, CTL_LIST_MSG_GET_FIRST_ROW, &row, nullptr);
    return row;
}
// Reports no selection if the message goes unanswered.
i32 CtlListGetSelection(u32 frameId) {
    i32 row = CTL_LIST_INDEX_NULL;
    FrameSendMessage(frameId, CTL_LIST_MSG_GET_SELECTION, &row, nullptr);
    return row;
}
// -1 activates the selected row. The point is in the list's coordinates and is converted for the
// parent.
void CtlListActivate(u32 frameId, i32 row, FrameVec2 point) {
    CtlListActivateData data{row, 0, point};
    FrameSendMessage(frameId, CTL_LIST_MSG_ACTIVATE, &data, nullptr);
}
void CtlListMoveRow(u32 frameId, i32 srcIndex, i32 dstIndex) {
    CtlListMove move{srcIndex, dstIndex};
    FrameSendMessage(frameId, CTL_LIST_MSG_MOVE_ROW, &move, nullptr);
}
void CtlListContext(u32 frameId, i32 row, FrameVec2 point) {
    CtlListActivateData data{row, 0, point};
    FrameSendMessage(frameId, CTL_LIST_MSG_CONTEXT, &data, nullptr);
}
// The list keeps its own duplicate, so the caller's handle stays the caller's to close.
void CtlListSetImageList(u32 frameId, HFrameImageList imageList) {
    FrameSendMessage(frameId, CTL_LIST_MSG_SET_IMAGE_LIST, imageList, nullptr);
}
// Images and data may not exceed what the cell was created with, though smaller amounts are
// accepted.
void CtlListSetItem(u32 frameId, CtlListItem *item) {
    FrameSendMessage(frameId, CTL_LIST_MSG_SET_ITEM, item, nullptr);
}
void CtlListScrollTo(u32 frameId, i32 row) {
    FrameSendMessage(frameId, CTL_LIST_MSG_SCROLL_TO, (void *)(unsigned_ptr)(u32)row, nullptr);
}
void CtlListSubclassScroll(u32 frameId, FrameProc proc) {
    FrameSendMessage(frameId, CTL_LIST_MSG_SUBCLASS_SCROLL, (void *)proc, nullptr);
}
// Does not notify the parent. A disabled row leaves the list without a selection.
void CtlListSetSelection(u32 frameId, i32 row) {
    FrameSendMessage(frameId, CTL_LIST_MSG_SET_SELECTION, (void *)(unsigned_ptr)(u32)row, nullptr);
}
