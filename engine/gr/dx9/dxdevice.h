// The Direct3D device of a back-end device context: creating and rebuilding it, the lost-device cycle,
// applying the settings the core marked pending, presenting frames at a capped rate, clearing, render
// targets, the viewport, user clip planes, haze constants and the small commands. The game window is
// dxwindow.h; back-buffer reads, the hardware cursor and the gamma ramp are dxbackbuf.h.
#pragma once

#include "base/core/types.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grperf.h" // the counters the end of frame adds to (services slot 20)

// Pending-change bits the device reads besides the metrics' own (see engine/gr/grdev.h).
constexpr u32 DX_CHANGE_REBUILD = 0x80;    // the back end's own request to rebuild the device
constexpr u32 DX_CHANGE_STYLE = 0x80000;   // the window style just changed
constexpr u32 DX_CHANGE_DISPLAY = 0x2005;  // a display change: size, colour bits and bit 0x4
constexpr u32 DX_CHANGES_REBUILD = 0x2b8d; // changes that rebuild the device
constexpr u32 DX_CHANGE_PLACE = 0x400;     // changes that only move the window
constexpr u32 DX_CHANGE_SHADERS = 0x1000;  // shader quality
constexpr u32 DX_CHANGE_MIP_FILTER = 0x24000;
constexpr u32 DX_CHANGE_TEXTURE_QUALITY = 0x8000;
// Window messages the device posts to the input layer: the device needs a reset, the device was reset.
constexpr u32 DX_MSG_NEEDS_RESET = 0x8000;
constexpr u32 DX_MSG_WAS_RESET = 0x8001;

// Installs the command handlers of the device, the game window, the back-buffer reads and the overlay.
void DxDeviceRegister();

// Applies the changes of the mask (the deferred mask ored in); false when it failed.
bool DxDeviceApplyChanges(DxDeviceContext *context, u32 mask);
// Whether an application of changes or a destruction is running (window messages are then deferred).
bool DxDeviceIsUpdating();
// The desktop display mode, work area and desktop refresh metric, read again.
void DxDeviceRefreshDesktopMode(DxDeviceContext *context);
// Device windows that are not hidden; the window's destruction takes its own out.
u32 DxDeviceGetShownWindowCount();
void DxDeviceCountWindow(bool shown);

// Services to the other back-end modules.
u32 IDxDeviceGetRenderTarget(DxDeviceContext *context);
D3DFORMAT DxDeviceGetDisplayFormat(DxDeviceContext *context);
u32 DxDeviceGetClipPlaneView(DxDeviceContext *context);
// Records the view and sets the planes transformed by the matrix (null: as stored, only with no view).
void DxDeviceSetClipPlaneView(DxDeviceContext *context, const f32 *matrix, u32 viewId);
// 0, or DDI_LOST when the device stays lost or the scene cannot begin.
u32 DxDeviceBeginScene(DxDeviceContext *context);
void DxDeviceEndScene(DxDeviceContext *context);
void DxDeviceMarkNeedsReset(DxDeviceContext *context);
u32 DxDeviceSetViewport(DxDeviceContext *context);
void DxScaleF32x4(f32 *dest, const f32 *source, f32 factor);

// Calls of the core's services table.
bool DxSvcGetMetric(const DxDeviceContext *context, u32 metric, u32 *value);
// The metric, 0 when unset.
u32 DxSvcMetric(const DxDeviceContext *context, u32 metric);
bool DxSvcIsMetricSet(const DxDeviceContext *context, u32 metric);
void DxSvcSetModeMetric(const DxDeviceContext *context, u32 mode, u32 metric, u32 value, bool mark);
void DxSvcSetMode(const DxDeviceContext *context, u32 mode);

// The frame limiter's sleep (null: the executive's); tests record it, the demo counts it.
void DxDeviceSetSleepProc(void (*sleep)(u32 ms));
