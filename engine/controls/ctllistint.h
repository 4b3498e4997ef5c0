// The list control's instance and cells, shared by its data half (ctllist.cpp) and its layout and drawing
// half (ctllistdraw.cpp).
#pragma once

#include "base/rtl/array.h"
#include "engine/controls/ctllist.h"

// One cell: one zero-filled block holding the record, then its image indexes, then its data bytes.
struct CtlListCell {
    static constexpr u32 FLAG_MEASURED = 0x2;

    FrameVec2 position; // frame-local, pixel-rounded, set by layout
    FrameVec2 size;     // measured
    float hitHeight;    // the row height, plus the row gap on every row but row 0
    u32 flags;
    TArray<HGrModel> models{16}; // content models of the last paint
    u32 state;
    u32 value;
    u32 color;
    u32 effect;
    u32 fieldMask;
    u32 textId;
    TArray<wchar> text{16}; // coded text and terminator, then the decoded text and terminator
    i32 offsetResolved;     // start of the decoded text, -1 while pending
    u32 dataBytes;
    u8 *data;
    u32 imageCount;
    u32 *images;

    bool Pending() const { return offsetResolved == -1; }
    const wchar *Decoded() const { return Pending() ? nullptr : text.Ptr() + offsetResolved; }
};

using CtlListRow = TArray<CtlListCell *>;

class CtlList {
public:
    explicit CtlList(u32 frameId) : m_frame(frameId) {}
    virtual void CtlListDrawCell(CtlListCellRef cell, const FrameRect &rect, FrameVec2 position,
                                 TArray<HGrModel> *models);
    virtual void CtlListMeasureCell(FrameVec2 *size, CtlListCellRef cell, FrameVec2 available);
    virtual ~CtlList();

    FrameVec2 m_size{0, 0};
    FrameVec2 m_dims{0, 0};
    HFrameImageList m_imageList = nullptr;
    i32 m_pageRows = 1;
    i32 m_firstRow = 0;
    TArray<CtlListRow *> m_rowArray{16};
    float m_scrollWidth = 0;
    i32 m_selection = CTL_LIST_INDEX_NULL;
    CtlListCellRef m_hover{-1, -1};
    u32 m_visibleRows = 0;
    TArray<float> m_widths{64};
    u32 m_frame;
    u32 m_decodeHint = 0; // row of the last decoded text to arrive

    // Helpers of both halves.
    i32 RowCount() const { return (i32)m_rowArray.Count(); }
    i32 Header() const;
    CtlListCell *Cell(i32 row, i32 column) { return (*m_rowArray[(u32)row])[(u32)column]; }
    CtlListMetrics Metrics() const;
    void MarkAllUnmeasured();
    void FreeRow(u32 row);
    void CtlListScrollToRow(i32 row);
    void SetScrollPos();
    void CtlListSelect(i32 row, bool notify);
};

class CtlListOwnerDraw : public CtlList {
public:
    using CtlList::CtlList;
    void CtlListDrawCell(CtlListCellRef cell, const FrameRect &rect, FrameVec2 position,
                         TArray<HGrModel> *models) override;
    void CtlListMeasureCell(FrameVec2 *size, CtlListCellRef cell, FrameVec2 available) override;
};

// Layout and drawing (ctllistdraw.cpp).
void CtlListMeasureRow(CtlList *list, i32 row);
CtlListCellRef CtlListHitTestPoint(CtlList *list, FrameVec2 point);
void CtlListUpdatePageRows(CtlList *list);
void CtlListOnSize(CtlList *list, const FrameMsgSize &size);
void CtlListOnMeasure(CtlList *list, const FrameMsgMeasure &measure);
void CtlListPaint(CtlList *list, const FramePaintData &paint);
void CtlListSetHover(CtlList *list, CtlListCellRef cell, FrameVec2 point);
void CtlListOnDrag(CtlList *list, u32 notifyCode, const void *msgData);
void CtlListCloseModels(CtlListCell *cell);
void CtlListDrawText(CtlList *list, CtlListCellRef ref, CtlListCell *cell, const FrameRect &rect,
                     TArray<HGrModel> *models);

