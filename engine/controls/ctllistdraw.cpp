// The list control's geometry: measuring cells and rows, the page size, placing and drawing the drawn
// rows, hit testing, hover and drag notifications, and owner-drawn cells.
#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctllistint.h"
#include "engine/controls/ctlscroll.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Child code that finds the list's scroll bar; a list without that child gets 0 from
// FrameGetChild, which the code below checks for.
constexpr u32 SCROLL_CODE = 0;
constexpr u32 LAYER_SELECTION = 4;
constexpr u32 LAYER_CELLS = 6;
constexpr u32 WORLD_TRANSFORM = 2;
// Absorbs float rounding when summed row heights just equal the view height.
constexpr float PAGE_SLACK = 0.00001f;
// Wider than PAGE_SLACK, so painting can accept a row the page count leaves out: with a view
// height of 100, a sum of 100.2 is drawn but not counted in the page.
constexpr float PAINT_SLACK = 0.25f;

// Widths are stored as fractions of m_dims.x, from which CtlListOnSize has already taken the
// borders, column gaps and scroll bar. A fraction of 0.25 with m_dims.x at 400 gives 100. Measured
// cells go stale when m_dims.x changes.
float ColumnWidth(const CtlList *list, u32 column) {
    return list->m_widths.Ptr()[column] * list->m_dims.x;
}

// Measuring and drawing both take their flags from here, so the text is laid out the same way in
// both.
u32 LayoutFlags(const CtlListCell *cell) {
    return cell->state & CTL_LIST_ITEM_STATE_TEXT_STYLE ? FRAME_TEXT_SINGLE_LINE : 0;
}

// Gap before a row in a running sum of row heights: every row but the first scrolled row has one.
float GapBefore(const CtlList *list, i32 row, float rowGap) {
    return row == list->m_firstRow + list->Header() ? 0 : rowGap;
}

// Measures the row first, so the answer is current. After that all cells of the row hold the same
// height and the first can speak for them; a row without cells is 0 high.
float RowHeight(CtlList *list, i32 row) {
    CtlListMeasureRow(list, row);
    const CtlListRow &cells = *list->m_rowArray[(u32)row];
    return cells.Count() ? cells.Ptr()[0]->size.y : 0;
}

// Notification records carry points in the parent's coordinates, while the list works in its own.
FrameVec2 ToParent(const CtlList *list, FrameVec2 point) {
    return FrameMapPoint(list->m_frame, point, FrameGetParent(list->m_frame));
}

} // namespace

// The cell owns the model handles in its array. Close them through here before refilling the
// array, because clearing it alone is not what releases them here.
void CtlListCloseModels(CtlListCell *cell) {
    for (u32 i = 0; i < cell->models.Count(); ++i) HandleClose(cell->models[i]);
    cell->models.Clear();
}

// ---- Cells -----------------------------------------------------------------------------------------

void CtlList::CtlListMeasureCell(FrameVec2 *size, CtlListCellRef ref, FrameVec2 available) {
    const CtlListCell *cell = Cell(ref.row, ref.column);
    // A pending cell has no decoded text to measure. Its height of 3 leaves one unit below and one
    // above the line that CtlListDrawCell draws from 1 to 2.
    if (cell->Pending()) {
        *size = {0, 3};
        return;
    }
    const float textHeight = FrameGetTextHeight(m_frame);
    // Images are squares of the text height at the start of the first line, so the text starts
    // after them: two images at a text height of 16 indent it by 32. CtlListDrawText must use the
    // same indent, or the text would wrap differently from what was measured.
    FrameVec2 pen{textHeight * (float)cell->imageCount, 0};
    FrameTextParams params{FRAME_TEXT_PARAM_PEN, nullptr, nullptr, nullptr, &pen};
    *size = FrameMeasureText(m_frame, cell->Decoded(), (u32)-1, {0, 0, available.x, available.y}, LayoutFlags(cell),
                             FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    // Keeps a cell with empty text one line high, which is also the height of an image.
    size->y = std::max(size->y, textHeight);
}

void CtlList::CtlListDrawCell(CtlListCellRef ref, const FrameRect &rect, FrameVec2, TArray<HGrModel> *models) {
    CtlListCell *cell = Cell(ref.row, ref.column);
    const float width = rect.x1 - rect.x0;
    if (cell->Pending()) {
        // A separator: a one-unit black line one unit above the cell's bottom edge.
        HGrMaterial material = GrMaterialCreateSolidColorFlags(0xFF000000, 0x3E0, 0);
        // The material handle is closed here, but a model that was created goes into the array,
        // whose owner closes it through CtlListCloseModels.
        HGrModel model = nullptr;
        FrameAddTexture(m_frame, {0, 1, width, 2}, material, {1, 1}, {0, 0}, LAYER_CELLS, &model);
        HandleClose(material);
        if (model) models->Add(model);
        return;
    }
    CtlListDrawText(this, ref, cell, rect, models);
}

// The cell's decoded text, after a first-line indent that leaves room for its images, then the images.
void CtlListDrawText(CtlList *list, CtlListCellRef ref, CtlListCell *cell, const FrameRect &rect,
                     TArray<HGrModel> *models) {
    const u32 frameId = list->m_frame;
    const float width = rect.x1 - rect.x0;
    const float textHeight = FrameGetTextHeight(frameId);
    FrameVec2 pen{textHeight * (float)cell->imageCount, 0};
    FrameRect bounds{0, 0, 0, 0};
    FrameTextParams params{FRAME_TEXT_PARAM_PEN | FRAME_TEXT_PARAM_BOUNDS, &bounds, nullptr, nullptr, &pen};
    const u32 flags = LayoutFlags(cell);
    // The cell's own colours come first and bypass the skin's text messages, so neither selection
    // nor the disabled state changes how such text is drawn.
    if (cell->fieldMask & CtlListItem::FIELD_COLORS) {
        FrameAddText(frameId, cell->Decoded(), (u32)-1, rect, flags, FRAME_TEXT_STYLE_DEFAULT, cell->effect,
                     cell->color, &params, models, LAYER_CELLS);
    } else {
        // Selection outranks the disabled state: a selected disabled cell sends the selected
        // message.
        const u32 msg = ref.row == list->m_selection                         ? CTL_LIST_MSG_TEXT_SELECTED
                        : cell->state & CTL_LIST_ITEM_STATE_DISABLED ? CTL_LIST_MSG_TEXT_DISABLED
                                                                      : CTL_LIST_MSG_TEXT;
        FrameSendTextMessage(frameId, msg, cell->Decoded(), (u32)-1, rect, flags, 0, 0, &params, (void **)models);
    }
    if (!list->m_imageList || !cell->imageCount) return;
    // The images hang from the top of the text's bounds, or from the top of the cell if the bounds
    // come back inverted. The y axis points up, so y1 is the upper edge.
    const float top = bounds.y1 >= bounds.y0 ? bounds.y1 : rect.y1;
    // Stops at the first image that would not fit whole: in a column 40 wide with a text height of
    // 16, two images end at 32 and a third would end at 48.
    for (u32 i = 0; i < cell->imageCount && textHeight * (float)(i + 1) <= width; ++i) {
        HGrModel model = nullptr;
        const FrameRect square{textHeight * (float)i, top - textHeight, textHeight * (float)(i + 1), top};
        FrameAddImage(frameId, square, list->m_imageList, cell->images[i], LAYER_CELLS, &model);
        if (model) models->Add(model);
    }
}

void CtlListOwnerDraw::CtlListDrawCell(CtlListCellRef ref, const FrameRect &rect, FrameVec2 position,
                                       TArray<HGrModel> *models) {
    // The record lives on this stack frame, so the parent must be done with it before it returns.
    // Models it adds to the array become the cell's: CtlListPlaceRow moves them into place and
    // CtlListCloseModels closes them.
    CtlListDrawRequest request{ref.row, ref.column, rect, position, models};
    FrameNotifyParent(m_frame, CTL_LIST_NOTIFY_DRAW_CELL, 0, (unsigned_ptr)&request);
}

void CtlListOwnerDraw::CtlListMeasureCell(FrameVec2 *size, CtlListCellRef ref, FrameVec2 available) {
    *size = {0, 0};
    // The size is zeroed first, so a parent that does not answer leaves an empty cell.
    CtlListMeasureRequest request{ref.row, ref.column, available.x, available.y, size};
    FrameNotifyParent(m_frame, CTL_LIST_NOTIFY_MEASURE_CELL, 0, (unsigned_ptr)&request);
}

// ---- Rows and the page -----------------------------------------------------------------------------

void CtlListMeasureRow(CtlList *list, i32 row) {
    CtlListRow &cells = *list->m_rowArray[(u32)row];
    float height = 0;
    for (u32 c = 0; c < cells.Count(); ++c) {
        CtlListCell *cell = cells[c];
        if (!(cell->flags & CtlListCell::FLAG_MEASURED)) {
            FrameVec2 size{0, 0};
            list->CtlListMeasureCell(&size, {row, (i32)c}, {ColumnWidth(list, c), list->m_dims.y});
            cell->size = size;
            cell->flags |= CtlListCell::FLAG_MEASURED;
        }
        height = std::max(height, cell->size.y);
    }
    // The gap belongs to the hit area of the row below it in the default layout, so the pointer
    // does not fall between rows. With a height of 20 and a gap of 4, hitHeight is 24. Row 0 has
    // no gap before it.
    const float gap = row != 0 ? list->Metrics().rowGap : 0;
    for (u32 c = 0; c < cells.Count(); ++c) {
        cells[c]->size.y = height;
        cells[c]->hitHeight = height + gap;
    }
}

// Rows may differ in height, so the page is counted from the last row backwards, after setting
// aside the header. With a view of 100, a header of 20, rows of 30 and a gap of 5, the sum runs
// 55, 90, 125, so the page is 2 rows.
void CtlListUpdatePageRows(CtlList *list) {
    const CtlListMetrics metrics = list->Metrics();
    const i32 h = list->Header();
    float sum = h && list->RowCount() ? RowHeight(list, 0) : 0;
    i32 count = 0;
    for (i32 row = list->RowCount() - 1; row >= h; --row) {
        sum += RowHeight(list, row) + GapBefore(list, row, metrics.rowGap);
        if (sum > list->m_dims.y + PAGE_SLACK) break;
        ++count;
    }
    if (count == list->m_pageRows) return;
    // At least one row, even if the list is empty or its last row is taller than the view.
    list->m_pageRows = std::max(count, 1);
    if (u32 bar = FrameGetChild(list->m_frame, SCROLL_CODE)) CtlScrollSetPageSize(bar, (u32)list->m_pageRows);
}

// Settles a circular dependency: the bar depends on how many rows fit, and the row heights depend
// on the width the bar leaves. The page is first counted at full width, then the bar is asked, and
// if it shows, the width shrinks and the page is counted again.
void CtlListOnSize(CtlList *list, const FrameMsgSize &msg) {
    const CtlListMetrics metrics = list->Metrics();
    const FrameVec2 size{msg.clientWidth, msg.clientHeight};
    const FrameVec2 before = list->m_dims;
    if (size.x != list->m_size.x || size.y != list->m_size.y) {
        list->MarkAllUnmeasured();
        FrameInvalidate(list->m_frame);
    }
    list->m_size = size;
    // One gap per column, the last included, matching how CtlListPlaceRow advances x.
    const float columns = (float)list->m_widths.Count();
    list->m_dims = {size.x - (metrics.leftBorder + metrics.rightBorder + metrics.columnGap * columns),
                    size.y - (metrics.bottomBorder + metrics.topBorder)};
    CtlListUpdatePageRows(list);
    const u32 bar = FrameGetChild(list->m_frame, SCROLL_CODE);
    const bool shown =
        bar && (FrameTestStyles(list->m_frame, CTL_LIST_STYLE_SCROLL_ALWAYS) || CtlScrollIsNeeded(bar));
    if (bar) FrameShow(bar, shown ? 1 : 0);
    if (shown) {
        list->m_scrollWidth = FrameMeasure(bar, size).x + FrameGetTextHeight(list->m_frame) * 0.25f;
        list->m_dims.x -= list->m_scrollWidth;
        // Compared with the size from before this message, so a repeat that ends with the same
        // area and bar does not discard the measurements or repaint.
        if (list->m_dims.x != before.x || list->m_dims.y != before.y) {
            list->MarkAllUnmeasured();
            FrameInvalidate(list->m_frame);
        }
        CtlListUpdatePageRows(list);
    } else {
        list->m_scrollWidth = 0;
    }
    // Runs last because the page count and m_dims are final only here.
    list->CtlListScrollToRow(list->m_firstRow);
    list->SetScrollPos();
}

// Works out the size the list would like within the space offered. It measures cells directly and
// leaves their cached sizes alone, because the offered width need not be the current one.
void CtlListOnMeasure(CtlList *list, const FrameMsgMeasure &measure) {
    const CtlListMetrics metrics = list->Metrics();
    // Must be at least 1: the count is unsigned and columns - 1 is used below.
    const u32 columns = list->m_widths.Count();
    const float innerWidth =
        measure.availWidth - metrics.leftBorder - metrics.rightBorder - metrics.columnGap * (float)(columns - 1);
    const float innerHeight = measure.availHeight - metrics.bottomBorder - metrics.topBorder;
    float total = 0, widest = 0;
    for (i32 row = 0; row < list->RowCount(); ++row) {
        const CtlListRow &cells = *list->m_rowArray[(u32)row];
        float width = 0, height = 0;
        for (u32 c = 0; c < cells.Count(); ++c) {
            FrameVec2 size{0, 0};
            list->CtlListMeasureCell(&size, {row, (i32)c}, {list->m_widths.Ptr()[c] * innerWidth, innerHeight});
            width += size.x;
            height = std::max(height, size.y);
        }
        const float next = total + height + GapBefore(list, row, metrics.rowGap);
        // Whole rows only: with 50 available, rows of 20 and a gap of 4, the sums are 20, 44 and
        // 68, so the height asked for is 44 plus borders.
        if (next > innerHeight + PAGE_SLACK) break;
        total = next;
        widest = std::max(widest, width);
    }
    *measure.size = {widest + metrics.columnGap * (float)(columns - 1) + metrics.leftBorder + metrics.rightBorder,
                     total + metrics.bottomBorder + metrics.topBorder};
}

// ---- Paint -----------------------------------------------------------------------------------------

namespace {

void CtlListPlaceRow(CtlList *list, const CtlListMetrics &metrics, i32 row, float y, float rowHeight) {
    float x = metrics.leftBorder;
    if (FrameTestStyles(list->m_frame, CTL_LIST_STYLE_SCROLL_LEFT)) x += list->m_scrollWidth;
    // y is the distance already used by earlier rows, from the top, or from the bottom with
    // ORIGIN_BOTTOM. With m_dims.y 100, y 20, a row height of 10 and a bottom border of 2, the
    // row's lower edge is at 72, or at 22 from the bottom.
    const float rowY = (FrameTestStyles(list->m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM) ? y
                                                                                    : list->m_dims.y - y - rowHeight) +
                       metrics.bottomBorder;
    CtlListRow &cells = *list->m_rowArray[(u32)row];
    for (u32 c = 0; c < cells.Count(); ++c) {
        CtlListCell *cell = cells[c];
        const float width = ColumnWidth(list, c);
        // Rounds the stored position but not the running x, so rounding errors do not add up
        // across columns. Hit testing reads this position later.
        cell->position = FrameRoundPointToPixel({x, rowY});
        x += width + metrics.columnGap;
        CtlListCloseModels(cell);
        list->CtlListDrawCell({row, (i32)c}, {0, 0, width, rowHeight}, cell->position, &cell->models);
        if (!FrameIsValid(list->m_frame)) return;
        for (u32 i = 0; i < cell->models.Count(); ++i) {
            GrTransformPush(WORLD_TRANSFORM);
            GrTransformIdentity(WORLD_TRANSFORM);
            // Cells are drawn from their own origin at 0, 0; this translation moves their models
            // to the cell's place in the list.
            GrTransformTranslate(WORLD_TRANSFORM, {cell->position.x, cell->position.y, 0});
            GrModelSetTransform(cell->models[i], 0);
            GrTransformPop(WORLD_TRANSFORM, 1);
        }
    }
}

} // namespace

void CtlListPaint(CtlList *list, const FramePaintData &paint) {
    const CtlListMetrics metrics = list->Metrics();
    // Holds while m_dims matches the painted height and the skin's current borders. Borders that
    // change without a new CtlListOnSize would trip it.
    ASSERTMSG(std::fabs(paint.height - list->m_dims.y - metrics.bottomBorder - metrics.topBorder) < 0.001f,
              "fabs(msg.dims.y - m_dims.y - metrics.bottomBorder - metrics.topBorder) < 0.001f");
    const i32 h = list->Header();
    const i32 rows = list->RowCount();
    const float limit = list->m_dims.y + PAINT_SLACK;
    // The drawn rows: the header, then the scrolled rows while they fit.
    u32 visible = 0;
    float sum = 0;
    bool headerFits = true;
    if (h && rows) {
        sum = RowHeight(list, 0);
        // If the header does not fit, no scrolled row is tried either.
        headerFits = sum <= limit;
        if (headerFits) visible = 1;
    }
    if (headerFits) {
        for (i32 row = list->m_firstRow + h; row < rows; ++row) {
            const float next = sum + (row != list->m_firstRow + h ? metrics.rowGap : 0) + RowHeight(list, row);
            if (next > limit) break;
            sum = next;
            ++visible;
        }
    }
    // Counts the header too. CtlListHitTestPoint relies on it, so hits refer to the rows of the
    // last paint.
    list->m_visibleRows = visible;
    // Takes the header out of the count. With a header, m_firstRow 5 and 4 visible rows, 3
    // scrolled rows are drawn: 6 to 8, with endDrawn 9.
    const i32 nonHeaderDrawn = (i32)visible - (h && visible ? 1 : 0);
    const i32 firstDrawn = list->m_firstRow + h, endDrawn = firstDrawn + nonHeaderDrawn;
    // Rows scrolled out of view give up their models; the drawn ones replace theirs in
    // CtlListPlaceRow.
    for (i32 row = h; row < rows; ++row) {
        if (row >= firstDrawn && row < endDrawn) continue;
        CtlListRow &cells = *list->m_rowArray[(u32)row];
        for (u32 c = 0; c < cells.Count(); ++c) CtlListCloseModels(cells[c]);
    }
    if (!visible) return;
    float y = 0;
    if (h) {
        const float height = RowHeight(list, 0);
        CtlListPlaceRow(list, metrics, 0, 0, height);
        y = height;
    }
    for (i32 row = firstDrawn; row < endDrawn; ++row) {
        if (!FrameIsValid(list->m_frame)) return;
        // Must follow the same gap rule as the fitting loop above: no gap before the first
        // scrolled row, even below a header.
        if (row != firstDrawn) y += metrics.rowGap;
        const float height = RowHeight(list, row);
        CtlListPlaceRow(list, metrics, row, y, height);
        y += height;
    }
    if (!FrameIsValid(list->m_frame)) return;
    const i32 sel = list->m_selection;
    // Skips the highlight when the selection is scrolled out of view or is -1. The rectangle
    // starts at the first cell's position, so it must come after the rows are placed.
    if (sel >= firstDrawn && sel < endDrawn && list->m_rowArray[(u32)sel]->Count()) {
        const CtlListCell *cell = list->Cell(sel, 0);
        const FrameRect rect{cell->position.x, cell->position.y, cell->position.x + list->m_dims.x,
                             cell->position.y + cell->size.y};
        FrameAddContent(list->m_frame, 1, 0, rect, LAYER_SELECTION, nullptr);
    }
}

// ---- Hit testing, hover and drags ------------------------------------------------------------------

CtlListCellRef CtlListHitTestPoint(CtlList *list, FrameVec2 point) {
    // Nothing was drawn, so no cell has a position to test against.
    if (!list->m_visibleRows) return {-1, -1};
    const i32 h = list->Header();
    // The visible count dates from the last paint, so it can reach past the end once rows are
    // removed; indexing with it would leave the array.
    if (list->RowCount() < list->m_firstRow + (i32)list->m_visibleRows) {
        std::u16string chain;
        // Builds the path of child codes from the list up towards the root for the log: code 3
        // inside a frame of code 7 gives ",3,7".
        for (u32 frame = list->m_frame; frame && frame != FrameGetRootId(); frame = FrameGetParent(frame)) {
            char code[16];
            snprintf(code, sizeof(code), ",%d", (i32)FrameGetChildCode(frame));
            for (const char *p = code; *p; ++p) chain += (char16_t)*p;
        }
        LogPrintf(2, u"Field out of bounds %s", chain.c_str());
        ASSERTMSG(false, "Field out of bounds");
        return {-1, -1};
    }
    auto tryRow = [&](i32 row) -> i32 {
        const CtlListRow &cells = *list->m_rowArray[(u32)row];
        for (u32 c = 0; c < cells.Count(); ++c) {
            const CtlListCell *cell = cells.Ptr()[c];
            // Half-open ranges, so a point on a shared edge belongs to one cell. A point in a
            // column gap hits none.
            if (cell->position.x <= point.x && point.x < cell->position.x + ColumnWidth(list, c) &&
                cell->position.y <= point.y && point.y < cell->position.y + cell->hitHeight)
                return (i32)c;
        }
        return -1;
    };
    // The header goes first because the hit area of the first scrolled row includes a gap that is
    // not drawn there and so reaches into the header.
    if (h) {
        if (i32 c = tryRow(0); c >= 0) return {0, c};
    }
    // m_visibleRows includes the header, which cancels the header offset, so the end is the same
    // formula with or without one.
    const i32 end = list->m_firstRow + (i32)list->m_visibleRows;
    for (i32 row = list->m_firstRow + h; row < end; ++row)
        if (i32 c = tryRow(row); c >= 0) return {row, c};
    return {-1, -1};
}

void CtlListSetHover(CtlList *list, CtlListCellRef cell, FrameVec2 point) {
    if (cell.row == list->m_hover.row && cell.column == list->m_hover.column) return;
    // Copied because a notification may destroy the frame, and the list must not be read after
    // that.
    const u32 frameId = list->m_frame;
    const FrameVec2 parentPoint = ToParent(list, point);
    auto report = [&](CtlListCellRef ref, u32 code) {
        // The old hover may name a row that has since been deleted, and -1 means no cell; both are
        // passed over silently. Cast to unsigned, a column of -1 also fails the test.
        if (ref.row < 0 || ref.row >= list->RowCount() ||
            (u32)ref.column >= list->m_rowArray[(u32)ref.row]->Count())
            return;
        const CtlListCell *c = list->Cell(ref.row, ref.column);
        CtlListCellNotify note{ref.row, ref.column, c->value, parentPoint,
                               {point.x - c->position.x, point.y - c->position.y}};
        FrameNotifyParent(frameId, code, 0, (unsigned_ptr)&note);
    };
    // Leave goes out before enter, and m_hover changes after both, so during either notification
    // it still names the old cell.
    report(list->m_hover, CTL_LIST_NOTIFY_CELL_LEAVE);
    if (!FrameIsValid(frameId)) return;
    report(cell, CTL_LIST_NOTIFY_CELL_ENTER);
    if (!FrameIsValid(frameId)) return;
    list->m_hover = cell;
}

void CtlListOnDrag(CtlList *list, u32 notifyCode, const void *msgData) {
    // The message data must begin with the point in list coordinates; the whole of it is passed on
    // through msgData.
    const FrameVec2 point = *(const FrameVec2 *)msgData;
    CtlListDragNotify note{};
    const CtlListCellRef hit = CtlListHitTestPoint(list, point);
    note.row = hit.row;
    note.point = ToParent(list, point);
    note.msgData = msgData;
    // Drags are reported by row: the value and cellPoint come from column 0 whichever column was
    // hit. Without a hit the parent is still told, with row -1 and both left zero.
    if (hit.row >= 0 && list->m_rowArray[(u32)hit.row]->Count()) {
        const CtlListCell *cell = list->Cell(hit.row, 0);
        note.value = cell->value;
        note.cellPoint = {point.x - cell->position.x, point.y - cell->position.y};
    }
    FrameNotifyParent(list->m_frame, notifyCode, 0, (unsigned_ptr)&note);
}
