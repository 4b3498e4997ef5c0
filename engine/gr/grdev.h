// Graphics devices. A device is one rendering window with one back-end interface behind it: it owns the
// three command queues, the per-mode settings ("metrics") with a mask of what changed since the back end
// last applied them, the frame and sub-frame brackets, the haze stack, the material constants, the title,
// the cursor and render-target textures and a reset counter. Nearly every call records one command and
// decides when to flush. A null device handle names the default device (the first one created).
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "engine/gr/grddi.h"
#include "engine/gr/img/imgfmt.h"

HANDLE_DECLARE(HGrDevice);
HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrPerfGraph);

// Handle access keys: four characters, the first in the top byte.
constexpr u32 GrTag(const char (&text)[5]) {
    return ((u32)(u8)text[0] << 24) | ((u32)(u8)text[1] << 16) | ((u32)(u8)text[2] << 8) | (u32)(u8)text[3];
}
constexpr u32 GR_DEVICE_ACCESS_KEY = GrTag("grdv");
constexpr u32 GR_TEXTURE_ACCESS_KEY = GrTag("grtx");
constexpr u32 GR_MATERIAL_ACCESS_KEY = GrTag("grmt");
constexpr u32 GR_MODEL_ACCESS_KEY = GrTag("grmd");
// Geosets, dynasets and cloth share one key; their DDI id type tells them apart.
constexpr u32 GR_GEOMETRY_ACCESS_KEY = GrTag("grgm");

// Modes.
constexpr u32 GR_MODE_FULLSCREEN = 0;
constexpr u32 GR_MODE_HIDDEN = 1; // no visible window
constexpr u32 GR_MODE_WINDOWED = 2;
constexpr u32 GR_MODES = 3; // also "no mode chosen yet"

// Metrics, one set per mode; a metric reads 0 until set.
enum : u32 {
    GR_METRIC_COLOR_BITS = 0,
    GR_METRIC_DIALOG_MODE = 2,
    GR_METRIC_FRAME_RATE_LIMIT = 3,
    GR_METRIC_GAMMA = 4, // 16.16 fixed point; 0 means 1.0
    GR_METRIC_MULTISAMPLE = 5,
    GR_METRIC_WINDOW_X = 6,
    GR_METRIC_WINDOW_Y = 7,
    GR_METRIC_REFRESH_RATE = 8,
    GR_METRIC_SHADER_QUALITY = 9,
    GR_METRIC_WIDTH = 10,
    GR_METRIC_HEIGHT = 11,
    GR_METRIC_TEXTURE_FILTER = 12,
    GR_METRIC_TEXTURE_QUALITY = 13,
    GR_METRIC_MIP_FILTER = 14, // not 0: linear filtering between mip levels where the adapter allows
    GR_METRIC_VSYNC = 15,
    GR_METRIC_WINDOW_STYLE = 16,
    GR_METRIC_PCI_DEVICE = 17,
    GR_METRIC_PCI_VENDOR = 18,
    GR_METRIC_CAPS = 19,
    GR_METRIC_QUALITY_1 = 20,
    GR_METRIC_QUALITY_2 = 21,
    GR_METRIC_DESKTOP_REFRESH = 22,
    GR_METRIC_TEXTURE_MAX_CX = 23,
    GR_METRIC_TEXTURE_MAX_CY = 24,
    GR_METRIC_VIDEO_MEMORY = 25,
    GR_METRICS = 26,
};

// Pending-change bits set outside the metric table.
constexpr u32 GR_PENDING_CLIP_PLANES = 0x2;
constexpr u32 GR_PENDING_HAZE = 0x40;
constexpr u32 GR_PENDING_TITLE = 0x10000;
constexpr u32 GR_PENDING_VIEWPORT = 0x40000;
constexpr u32 GR_PENDING_ALL = 0xFFF7FFFF; // a new device or a new mode: everything but 0x80000

constexpr u32 GR_DEBUGS = 6;
constexpr u32 GR_DEVICE_LAYERS = 9;

struct GrHaze {
    u32 color; // ARGB
    f32 start;
    f32 end;
    f32 heightEnd;
    f32 heightStart;
};

struct GrViewport {
    f32 x0, y0, x1, y1; // fractions 0..1 of the target
};

HGrDevice GrDeviceCreate(u32 interfaceId, u32 adapter, HGrDevice templateDevice);
u32 GrDeviceChooseInterface();
void GrDeviceSetDefault(HGrDevice device);
bool GrDeviceExists();
u32 GrDeviceGetDefaultId();
u32 IGrDeviceGetCount();
u32 GrDeviceGetInterface(HGrDevice device);
bool GrDeviceGetAdapterInfo(u32 interfaceId, u32 adapter, u32 nameCapacity, wchar *name, u32 *caps,
                            u32 *videoMemory);
bool GrDeviceGetDisplayMode(u32 interfaceId, u32 adapter, u32 modeIndex, u32 *width, u32 *height,
                            u32 *colorBits, u32 *refreshRate);

u32 GrDeviceGetMode(HGrDevice device);
void GrDeviceSetMode(HGrDevice device, u32 mode);
u32 GrDeviceGetMetric(HGrDevice device, u32 metric);
u32 GrDeviceGetModeMetric(HGrDevice device, u32 mode, u32 metric);
void GrDeviceSetModeMetric(HGrDevice device, u32 mode, u32 metric, u32 value);
void GrDeviceSetTitle(HGrDevice device, const wchar *title);
void GrDeviceDisableCaps(HGrDevice device, u32 caps);
u32 GrDeviceGetDebugMode(HGrDevice device);
void GrDeviceSetDebugMode(HGrDevice device, u32 debugMode);
void GrDeviceSetMaterialConstant(HGrDevice device, u32 index, const GrVec4 &value);

void GrDeviceClear(HGrDevice device, u32 flags, const u32 &color);
bool GrDeviceFlush(HGrDevice device);
void GrDeviceEndFrame(HGrDevice device);
bool GrDeviceValidate(HGrDevice device);
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer);
void GrDeviceSetViewport(HGrDevice device, const GrViewport &viewport);
void GrDeviceSetClipPlanes(HGrDevice device, u32 count, const GrPlane *planes);

void GrDeviceSetHaze(HGrDevice device, u32 color, f32 start, f32 end);
void GrDeviceSetHazeHeight(HGrDevice device, f32 start, f32 end);
void GrDeviceHazePush(HGrDevice device);
void GrDeviceHazePop(HGrDevice device);
// The current haze record (top of the stack).
GrHaze GrDeviceGetHaze(HGrDevice device);

void *GrDeviceGetWindow(HGrDevice device);
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, i32 hotSpotX, i32 hotSpotY);
void GrDeviceImeCommand(HGrDevice device, u32 operation, u32 first, u32 second);

bool GrDeviceCopyBackBuffer(HGrDevice device, HGrTexture texture);
void GrDeviceCaptureBackBuffer(HGrDevice device, u32 format, const ImgDims &dims, void *bits);
void GrDevicePreloadTextures(HGrDevice device, u32 count, const HGrTexture *textures);

u32 GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material);
u32 GrDeviceReset(HGrDevice device);
u32 GrDeviceGetResetCount(HGrDevice device);

// Pending-change mask and frame state, for the modules that record into a device and for tests.
u32 GrDeviceGetPendingMask(HGrDevice device);
bool GrDeviceInFrame(HGrDevice device);
bool GrDeviceInSubFrame(HGrDevice device);
// Opens the device's frame and sub-frame for drawing (applying pending changes) and returns its id;
// *debugRenderer tells whether a debug visualisation renders on it.
u32 IGrDeviceBeginDraw(HGrDevice device, bool *debugRenderer);
// The debug renderer of the device with the id, or null (no reference added).
CRefObject *IGrDeviceGetDebugRenderer(u32 deviceId);
// Triangle counters per render layer, added to by model enqueueing.
f32 *GrDeviceGetLayerTriangles(u32 deviceId);

// Core side of the command stream: a new record of exactly bytes at the end of the queue, its size word
// written. Valid until the next allocation in the same queue. While the queue asked for is being flushed,
// the record goes to the next queue.
void *GrDdiCommandAlloc(u32 deviceId, u32 queue, u32 bytes);
bool GrDeviceFlushQueues(u32 deviceId);
// Bytes waiting in a queue.
u32 GrDeviceGetQueueBytes(u32 deviceId, u32 queue);

// Services slots of the device.
void IGrDeviceGetConstants(u32 deviceId, u32 *count, const GrVec4 **constants);
bool IGrDeviceGetMetric(u32 deviceId, u32 metric, u32 *value);
bool IGrDeviceGetMode(u32 deviceId, u32 *mode);
void *IGrDeviceGetOwnerWindow(u32 deviceId);
const char *IGrDeviceGetTitle(u32 deviceId);
void IGrDeviceSetModeMetric(u32 deviceId, u32 mode, u32 metric, u32 value, bool markPending);
void IGrDeviceSetMode(u32 deviceId, u32 mode, bool markAll);
void IGrDeviceNotifyReset(u32 deviceId);
u32 IGrDeviceGetShaderQuality(u32 deviceId);

// The frame-time filter of the end of frame: takes the frame's seconds and returns the value shown;
// frames of 0.25 s and more are shown as they are (plus the carry) and leave the average alone.
struct GrFrameTimeFilter {
    f32 average = 0.03f;
    f32 carry = 0;
};
f32 GrFrameTimeFilterStep(GrFrameTimeFilter *filter, f32 seconds);
