// What the graphics page and its advanced panel share.
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "game/ui/options/dlgoptgrint.h"

#include <algorithm>

namespace {

constexpr float LABEL_EXTRA = 25, LABEL_WIDEST = 300, INSET = 5;

} // namespace

void DlgOptGrSetBothModes(u32 metric, u32 value) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, metric, value);
}

float DlgOptGrBeginRows(Ui::CLayout *layout, u32 frameId, u32 header, const DlgOptGrRow *rows, u32 count,
                        float rowSpace) {
    using Ui::CLayout;
    float labelWidth = 0;
    // The labels are measured with at most 300 of width to fill, and the widest result sets the
    // column for all rows.
    for (u32 i = 0; i < count; ++i)
        labelWidth = std::max(labelWidth, FrameMeasure(FrameGetChild(frameId, rows[i].label), {LABEL_WIDEST, 1000}).x);
    // A widest label of 120 gives a column of 145; one of 290 would give 315 and is cut to 300.
    labelWidth = std::min(labelWidth + LABEL_EXTRA, LABEL_WIDEST);
    // Dropping the old nodes is what lets a caller build the same layout again after a language or
    // size change.
    layout->ClearNodes();
    layout->SetFrame(frameId);
    layout->BeginColumn(3, 0, false);
    layout->AddFrame(header, 0, 0, true);
    layout->BeginColumn(3, 0, true)->SetMargins({INSET, INSET, INSET, INSET});
    for (u32 i = 0; i < count; ++i) {
        layout->BeginRow(3, 0, true);
        // The fixed width lines the controls up under each other, whatever the length of each
        // label.
        layout->AddFrame(rows[i].label, 0, 1, true)->SetDims({labelWidth, 0}, CLayout::DIMS_FIXED);
        layout->AddFrame(rows[i].control, 3, 1, true);
        layout->End();
        if (rowSpace > 0) layout->AddSpace(rowSpace, 0, 0);
    }
    return labelWidth;
}

i32 DlgOptGrMeasure(Ui::CLayout *layout, const FrameMsgHdr &hdr, void *data, void *out) {
    // The base procedure answers first, so its size is already in place when the layout has
    // nothing to offer; its return value is passed on either way.
    const i32 result = FrameCallBaseProc(hdr, data, out);
    const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
    const FrameVec2 size = layout->Measure({measure.availWidth, measure.availHeight});
    if (size.x != 0 || size.y != 0) *measure.size = size;
    return result;
}
