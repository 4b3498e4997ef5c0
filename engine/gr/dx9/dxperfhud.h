// The performance overlay: one of the core's performance graphs drawn over the finished frame as a
// sweeping line chart with a value scale, a legend and a box of toggle switches. The core sends values;
// the overlay keeps each graph's history, lays the chart out for the back-buffer size and draws with
// pre-transformed vertices. Tab cycles through the graphs, Alt with a digit or letter flips a toggle.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grddi.h"

struct DxDeviceContext;

// The overlay of a context (made by the overlay command) and its end with the device.
void DxPerfHudCreate(DxDeviceContext *context);
void DxPerfHudSetEnabled(DxDeviceContext *context, bool enabled);
void DxPerfHudDestroy(DxDeviceContext *context);
// Draws the graph shown, outside any scene (the caller has set the neutral states).
void DxPerfHudDraw(DxDeviceContext *context);
// Tab: the next (or previous) graph that exists, wrapping around.
void DxPerfHudCycle(DxDeviceContext *context, bool forward);
// Alt with a character: '0'-'9' flip toggles 0-9, 'a'-'z' toggles 10-31 and 0-3 ('w' is toggle 0).
void DxPerfHudToggleKey(DxDeviceContext *context, u32 character);

// Command 30 (values of a graph) and the release of a graph id.
u32 DxPerfGraphHandler(DxDeviceContext *context, const DdiCommand *cmd);
void DxPerfGraphRelease(DxDeviceContext *context, u32 graphId);

// Scale label k (1..10) of a range: minimum + k/10 of the span, without decimals when the span is a
// multiple of 10, else with two.
void DxPerfHudFormatLabel(f32 minimum, f32 maximum, u32 k, char *out, u32 bytes);

// Test access: the index of the graph shown (0 none), a graph's toggle word, history cursor and chart
// rectangle {left, bottom, right, top}, and a history point's y.
u32 DxPerfHudGetShown(const DxDeviceContext *context);
bool DxPerfHudGetGraph(const DxDeviceContext *context, u32 graphId, u32 *toggles, u32 *cursor, f32 chart[4],
                       u32 *historyLength);
f32 DxPerfHudGetPointY(const DxDeviceContext *context, u32 graphId, u32 series, u32 point);
