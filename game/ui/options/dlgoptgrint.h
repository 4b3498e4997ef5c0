// What the graphics page and its advanced panel share: the map's and the agent views' setting numbers,
// device metrics written to both display modes, and the layout of a column of labelled rows.
#pragma once

#include "base/core/types.h"
#include "engine/controls/ctllayout.h"
#include "engine/frame/frame.h"

constexpr u32 DLG_OPT_GR_MAP_PREF_REFLECTIONS = 1, DLG_OPT_GR_MAP_PREF_TERRAIN_QUALITY = 2,
              DLG_OPT_GR_MAP_PREF_NO_LOD = 3, DLG_OPT_GR_AV_PREF_SHADOW_QUALITY = 0;

// A metric of the default device in full screen and in a window alike.
void DlgOptGrSetBothModes(u32 metric, u32 value);

struct DlgOptGrRow {
    u32 label, control;
};
// Starts the frame's layout: a column with the header, then a column inset by 5 holding one row per
// {label, control}, the labels as wide as the widest plus 25 (at most 300), rowSpace apart. Both columns
// stay open for the caller to add to and close. Returns the labels' width.
float DlgOptGrBeginRows(Ui::CLayout *layout, u32 frameId, u32 header, const DlgOptGrRow *rows, u32 count,
                        float rowSpace);
// FRAME_MSG_MEASURE of a frame laid out by the layout: the base answer, then the layout's size unless it
// is 0 x 0.
i32 DlgOptGrMeasure(Ui::CLayout *layout, const FrameMsgHdr &hdr, void *data, void *out);
