// The command stream between the graphics core and its back end. The core never calls the device: it
// builds command records into three byte queues per device and hands them, queue by queue, to the back
// end's single entry point. The back end answers with result codes, through out-pointers carried inside
// commands, and through the services table whose address it receives when a device is created.
//
// Records are little-endian; every record starts with the 8-byte header {size, type} (DdiCommand), which
// each record structure repeats so that all of them stay plain standard-layout records. Pointers carried in
// payloads are process addresses and take 8 bytes here. Records are 4-byte aligned inside the queues, so
// the payload structures are packed to 4 bytes; their sizes on this platform are checked below.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grmatrix.h"

// Queues, flushed in this order. 0 holds id releases, 1 resource upkeep, 2 frame, state and draw commands.
constexpr u32 GR_QUEUE_RELEASE = 0;
constexpr u32 GR_QUEUE_UPKEEP = 1;
constexpr u32 GR_QUEUE_FRAME = 2;
constexpr u32 GR_QUEUES = 3;
constexpr u32 GR_QUEUE_GROWTH = 65536; // bytes

// Back-end interfaces.
constexpr u32 GR_INTERFACE_DX9 = 1;
constexpr u32 GR_INTERFACE_NULL = 2;

// DDI id types. An object whose type is DDI_IDS holds no id.
enum : u32 {
    DDI_ID_TEXTURE_SET,
    DDI_ID_DEVICE,
    DDI_ID_DYNAMIC,
    DDI_ID_VIEW,
    DDI_ID_GEOSET,
    DDI_ID_MODEL,
    DDI_ID_PERF_GRAPH,
    DDI_ID_SHADER,
    DDI_ID_PIXEL_PROGRAM,
    DDI_ID_VERTEX_PROGRAM,
    DDI_ID_TEXTURE,
    DDI_IDS,
};
constexpr u32 DDI_INVALID_ID = 0xFFFFFFFF;

// Result codes of the back end.
enum : u32 {
    DDI_OK = 0,
    DDI_FAIL = 1,         // applying pending changes failed
    DDI_LOST = 2,         // the device is lost; the command was skipped
    DDI_DRIVER_ERROR = 3, // the driver reported an internal error; the device is flagged for a reset
    DDI_NO_DEVICE = 4,    // no device, or no such adapter
    DDI_NO_API = 5,       // the graphics API is not available
    DDI_BAD_INDEX = 6,    // display-mode index out of range
    DDI_UNAVAILABLE = 7,  // the interface or operation is not available (the null interface's answer)
    DDI_NO_MEMORY = 8,    // out of video memory for a depth buffer, or no device surface
    DDI_ERROR = 9,        // unknown command type, or reading the back buffer failed
};

// Command types.
enum : u32 {
    DDI_CMD_CLEAR = 0,
    DDI_CMD_SET_CLIP_PLANES = 1,
    DDI_CMD_DESTROY_WINDOW = 2,
    DDI_CMD_COPY_BACK_BUFFER = 3,
    DDI_CMD_SET_CURSOR = 4,
    DDI_CMD_DESTROY_DEVICE = 5,
    DDI_CMD_DISABLE_CAPS = 6,
    DDI_CMD_GET_DEVICE_TEXT = 7,
    DDI_CMD_GET_WINDOW = 8,
    DDI_CMD_SET_HAZE = 9,
    DDI_CMD_SET_HAZE_HEIGHT = 10,
    DDI_CMD_IME = 11,
    DDI_CMD_CREATE_DEVICE = 12,
    DDI_CMD_RESET_DEVICE = 13,
    DDI_CMD_PERF_HUD = 14,
    DDI_CMD_END_FRAME = 15,
    DDI_CMD_CAPTURE_BACK_BUFFER = 16,
    DDI_CMD_APPLY_CHANGES = 17,
    DDI_CMD_SET_RENDER_TARGET = 18,
    DDI_CMD_SET_VIEWPORT = 20,
    DDI_CMD_DRAW_BATCH = 21,
    DDI_CMD_DRAW_TEXTURE_SET = 22,
    DDI_CMD_DRAW_DYNAMIC = 23,
    DDI_CMD_DRAW_GEOSET = 24,
    DDI_CMD_DRAW_SHADER = 25,
    DDI_CMD_GET_ADAPTER_INFO = 26,
    DDI_CMD_GET_DISPLAY_MODE = 27,
    DDI_CMD_RELEASE_ID = 28,
    DDI_CMD_SET_LIGHT = 29,
    DDI_CMD_PERF_GRAPH = 30,
    DDI_CMD_PREPARE_MATERIAL = 32,
    DDI_CMD_TOUCH_IDS = 33,
    DDI_CMD_TEXTURE_BITS = 34,
    DDI_CMDS = 35,
};

// DDI_CMD_CLEAR flags.
constexpr u32 DDI_CLEAR_COLOR = 1;
constexpr u32 DDI_CLEAR_DEPTH = 2;
constexpr u32 DDI_CLEAR_STENCIL = 4;

#pragma pack(push, 4)

struct DdiCommand {
    u32 size; // bytes of this record including the header
    u32 type;
};

struct DdiCmdClear {
    u32 size;
    u32 type;
    u32 flags;
    u32 color; // ARGB
};
// Followed by planeCount planes of four f32.
struct DdiCmdSetClipPlanes {
    u32 size;
    u32 type;
    u32 applyNow; // 1 when queued inside a frame
    u32 planeCount;
};
struct DdiCmdTexture { // DDI_CMD_COPY_BACK_BUFFER
    u32 size;
    u32 type;
    u32 textureId;
};
struct DdiCmdSetCursor {
    u32 size;
    u32 type;
    u32 textureId; // DDI_INVALID_ID: no cursor
    i32 hotSpotX;
    i32 hotSpotY;
};
struct DdiCmdDisableCaps {
    u32 size;
    u32 type;
    u32 caps; // only bits of 0xC08000
};
struct DdiCmdGetDeviceText {
    u32 size;
    u32 type;
    u32 *outFlag;
    u32 capacity; // UTF-16 units
    wchar *buffer;
};
struct DdiCmdGetWindow {
    u32 size;
    u32 type;
    void **outWindow;
};
struct DdiCmdSetHaze {
    u32 size;
    u32 type;
    u32 color; // ARGB
    f32 start;
    f32 end; // 0 turns haze off
    u32 inFrame;
};
struct DdiCmdSetHazeHeight {
    u32 size;
    u32 type;
    f32 start;
    f32 end; // not above start: the second ramp is off
    u32 inFrame;
};
struct DdiCmdIme {
    u32 size;
    u32 type;
    u32 operation; // 0..6
    u32 first;
    u32 second;
};
struct GrDdiServices;
struct DdiCmdCreateDevice {
    u32 size;
    u32 type;
    u32 adapter;
    const GrDdiServices *services;
};
struct DdiCmdPerfHud {
    u32 size;
    u32 type;
    u32 show;
};
struct DdiCmdEndFrame {
    u32 size;
    u32 type;
    u32 skipPresent;
};
// Called by the back end with the back buffer's pixels (null source bits: nothing could be read).
using GrCapturePixelProc = void (*)(void *destBits, u32 destFormat, u32 destCx, u32 destCy,
                                    const void *sourceBits, u32 sourceFormat, u32 sourceCx, u32 sourceCy,
                                    u32 sourcePitch);
struct DdiCmdCaptureBackBuffer {
    u32 size;
    u32 type;
    GrCapturePixelProc pixelProc;
    u32 destFormat;
    u32 destCx;
    u32 destCy;
    void *destBits;
};
struct DdiCmdApplyChanges {
    u32 size;
    u32 type;
    u32 pendingMask;
};
struct DdiCmdSetRenderTarget {
    u32 size;
    u32 type;
    u32 textureId; // DDI_INVALID_ID: the back buffer
    u32 useDepthBuffer;
};
struct DdiCmdSetViewport {
    u32 size;
    u32 type;
    f32 x0, y0, x1, y1; // fractions of the target
    u32 inFrame;
};
// Header of a draw batch; its items follow directly and the back end advances by batchBytes.
struct DdiCmdDrawBatch {
    u32 size;
    u32 type;
    u32 ambientColor;
    u32 batchBytes; // header and all items
};
struct DdiCmdDrawTextureSet {
    u32 size;
    u32 type;
    u32 textureSetId;
    f32 depth;
};
struct DdiCmdDrawGeometry { // DDI_CMD_DRAW_DYNAMIC and DDI_CMD_DRAW_GEOSET
    u32 size;
    u32 type;
    u32 modelId;
    u32 submodel;
    u32 geometryId;
    u32 viewId;
    u32 materialFlags;
    u32 color;
    u32 run;
    u32 lightMask;
    const void *params; // entries {u32 key, four f32}
    u32 paramCount;
};
struct DdiCmdDrawShader {
    u32 size;
    u32 type;
    u32 shaderId;
    u32 shaderFlags;
};
struct DdiCmdGetAdapterInfo {
    u32 size;
    u32 type;
    u32 adapter;
    u32 nameCapacity; // UTF-16 units; 0: no name wanted
    wchar *name;
    u32 *outCaps;
    u32 *outVideoMemory;
};
struct DdiCmdGetDisplayMode {
    u32 size;
    u32 type;
    u32 adapter;
    u32 modeIndex;
    u32 *outWidth;
    u32 *outHeight;
    u32 *outColorBits;
    u32 *outRefreshRate;
};
struct DdiCmdReleaseId {
    u32 size;
    u32 type;
    u32 idType;
    u32 id;
};
struct DdiCmdSetLight {
    u32 size;
    u32 type;
    u32 slot; // 0..31
    u32 lightType;
    f32 diffuse[3]; // blue, green, red
    f32 ambient[3];
    f32 position[3]; // direction of a directional light, position of an omni light
    f32 nearDistance;
    f32 farDistance;
};
struct DdiCmdPerfGraph {
    u32 size;
    u32 type;
    u32 graphId;
    const f32 *values; // one per series
};
struct DdiCmdPrepareMaterial {
    u32 size;
    u32 type;
    u32 shaderId;
};
// Followed by wordCount words of the texture touch set: bit k of word w names texture id 32w + k.
struct DdiCmdTouchIds {
    u32 size;
    u32 type;
    u32 wordCount;
};
struct DdiCmdTextureBits {
    u32 size;
    u32 type;
    u32 textureId;
    u32 x0, y0, x1, y1; // dirty rectangle in level-0 texels, ends exclusive
};

#pragma pack(pop)

// Record sizes on this platform.
static_assert(sizeof(DdiCmdClear) == 16);
static_assert(sizeof(DdiCmdSetClipPlanes) == 16);
static_assert(sizeof(DdiCommand) == 8); // DDI_CMD_DESTROY_WINDOW, _DESTROY_DEVICE, _RESET_DEVICE
static_assert(sizeof(DdiCmdTexture) == 12);
static_assert(sizeof(DdiCmdSetCursor) == 20);
static_assert(sizeof(DdiCmdDisableCaps) == 12);
static_assert(sizeof(DdiCmdGetDeviceText) == 28);
static_assert(sizeof(DdiCmdGetWindow) == 16);
static_assert(sizeof(DdiCmdSetHaze) == 24);
static_assert(sizeof(DdiCmdSetHazeHeight) == 20);
static_assert(sizeof(DdiCmdIme) == 20);
static_assert(sizeof(DdiCmdCreateDevice) == 20);
static_assert(sizeof(DdiCmdPerfHud) == 12);
static_assert(sizeof(DdiCmdEndFrame) == 12);
static_assert(sizeof(DdiCmdCaptureBackBuffer) == 36);
static_assert(sizeof(DdiCmdApplyChanges) == 12);
static_assert(sizeof(DdiCmdSetRenderTarget) == 16);
static_assert(sizeof(DdiCmdSetViewport) == 28);
static_assert(sizeof(DdiCmdDrawBatch) == 16);
static_assert(sizeof(DdiCmdDrawTextureSet) == 16);
static_assert(sizeof(DdiCmdDrawGeometry) == 52);
static_assert(sizeof(DdiCmdDrawShader) == 16);
static_assert(sizeof(DdiCmdGetAdapterInfo) == 40);
static_assert(sizeof(DdiCmdGetDisplayMode) == 48);
static_assert(sizeof(DdiCmdReleaseId) == 16);
static_assert(sizeof(DdiCmdSetLight) == 60);
static_assert(sizeof(DdiCmdPerfGraph) == 20);
static_assert(sizeof(DdiCmdPrepareMaterial) == 12);
static_assert(sizeof(DdiCmdTouchIds) == 12);
static_assert(sizeof(DdiCmdTextureBits) == 28);

// The services table: the 44 core operations the back end may call, in this fixed order. Slots are kept as
// untyped procedures of the types below, and a caller converts to the slot's type. Every slot is filled:
// operations of modules that register themselves at start-up forward to their seam (engine/gr/grhooks.h),
// whose defaults answer as the operation does for an id nobody handed out.
using GrDdiServiceProc = void (*)();
enum : u32 {
    GR_DDI_SVC_TEXTURE_SET_GET_IDS = 0,
    GR_DDI_SVC_EMPTY = 1,
    GR_DDI_SVC_DEVICE_GET_CONSTANTS = 2,
    GR_DDI_SVC_DEVICE_GET_METRIC = 3,
    GR_DDI_SVC_DEVICE_GET_MODE = 4,
    GR_DDI_SVC_DEVICE_GET_OWNER_WINDOW = 5,
    GR_DDI_SVC_DEVICE_GET_TITLE = 6,
    GR_DDI_SVC_DEVICE_SET_MODE_METRIC = 7,
    GR_DDI_SVC_DEVICE_SET_MODE = 8,
    GR_DDI_SVC_DEVICE_NOTIFY_RESET = 9,
    GR_DDI_SVC_DYN_GET_FVF = 10,
    GR_DDI_SVC_DYN_GET_INDEX_COUNT = 11,
    GR_DDI_SVC_DYN_GET_VERTEX_COUNT = 12,
    GR_DDI_SVC_DYN_OUTPUT_VERTICES = 13,
    GR_DDI_SVC_VERTICES_PLANE_DISTANCE = 14,
    GR_DDI_SVC_CONVERT_FVF = 15,
    GR_DDI_SVC_GEOSET_GET_INDICES = 16,
    GR_DDI_SVC_GEOSET_GET_VERTICES = 17,
    GR_DDI_SVC_DEVICE_ADD_ID = 18,
    GR_DDI_SVC_MODEL_GET_DEBUG_TAG = 19,
    GR_DDI_SVC_PERF_ADD_COUNTER = 20,
    GR_DDI_SVC_PERF_GRAPH_GET_INFO = 21,
    GR_DDI_SVC_PERF_GRAPH_SET_TOGGLES = 22,
    GR_DDI_SVC_SHADER_GET_PASS_STAGES = 23,
    GR_DDI_SVC_MATERIAL_CONSTANT_REGISTER = 24,
    GR_DDI_SVC_MATERIAL_CONSTANT_GET_NAME = 25,
    GR_DDI_SVC_SHADER_GET_BINARY = 26,
    GR_DDI_SVC_PIXEL_PROGRAM_GET_INFO = 27,
    GR_DDI_SVC_VERTEX_PROGRAM_GET_INFO = 28,
    GR_DDI_SVC_SHADER_IS_BINARY = 29,
    GR_DDI_SVC_TEXTURE_RELEASE_BITS = 30,
    GR_DDI_SVC_TEXTURE_BLT = 31,
    GR_DDI_SVC_TEXTURE_BLT_RECT = 32,
    GR_DDI_SVC_TEXTURE_CUBE_BLT = 33,
    GR_DDI_SVC_TEXTURE_GET_DESC = 34,
    GR_DDI_SVC_TEXTURE_GET_FORMAT_OPTION = 35,
    GR_DDI_SVC_TEXTURE_GET_TYPE_BY_ID = 36,
    GR_DDI_SVC_TEXTURE_ID_IS_VALID = 37,
    GR_DDI_SVC_VIEW_GET_MATRICES = 38,
    GR_DDI_SVC_VIEW_GET_MODEL_MATRICES = 39,
    GR_DDI_SVC_MODEL_GET_TRANSFORMS = 40,
    GR_DDI_SVC_MODEL_GET_TRANSFORMS_4X4 = 41,
    GR_DDI_SVC_MODEL_MAP_GROUP_INDICES = 42,
    GR_DDI_SVC_MODEL_GET_GROUP_TRANSFORMS_4X4 = 43,
    GR_DDI_SERVICES = 44,
};
struct GrDdiServices {
    GrDdiServiceProc slot[GR_DDI_SERVICES];
};

struct GrIdRect;

// Texture types (slot 36).
constexpr u32 DDI_TEXTURE_2D = 0;
constexpr u32 DDI_TEXTURE_CUBE = 2;

// Types of the slots, in slot order. Vertex formats are GR_FVF flag words; texture formats GR_FORMATS
// numbers; ids are DDI ids of the type the slot names.
using GrDdiSvcTextureSetGetIds = void (*)(u32 textureSetId, u32 *count, const u32 **textureIds);
using GrDdiSvcDeviceGetConstants = void (*)(u32 deviceId, u32 *count, const GrVec4 **constants);
using GrDdiSvcDeviceGetMetric = bool (*)(u32 deviceId, u32 metric, u32 *value);
using GrDdiSvcDeviceGetMode = bool (*)(u32 deviceId, u32 *mode);
using GrDdiSvcDeviceGetOwnerWindow = void *(*)(u32 deviceId);
using GrDdiSvcDeviceGetTitle = const char *(*)(u32 deviceId);
using GrDdiSvcDeviceSetModeMetric = void (*)(u32 deviceId, u32 mode, u32 metric, u32 value, bool markPending);
using GrDdiSvcDeviceSetMode = void (*)(u32 deviceId, u32 mode, bool markAll);
using GrDdiSvcDeviceNotifyReset = void (*)(u32 deviceId);
using GrDdiSvcDynGetFvf = u32 (*)(u32 dynId);
using GrDdiSvcDynGetIndexCount = u32 (*)(u32 dynId);
using GrDdiSvcDynGetVertexCount = u32 (*)(u32 dynId);
// Writes the vertices in the asked format and the u16 indices; *pretransformed tells whether the vertices
// are already in their final space.
using GrDdiSvcDynOutputVertices = void (*)(u32 vertexCount, void *vertices, u32 fvf, u32 indexCount,
                                           u16 *indices, u32 dynId, u32 viewId, const GrMatrix *transforms,
                                           u32 *pretransformed, u32 drawParam);
// One signed distance per vertex; with GR_FVF_GROUP the vertex's group picks its plane, else planes[0].
using GrDdiSvcVerticesPlaneDistance = void (*)(f32 *distances, const void *vertices, u32 fvf, u32 count,
                                               const GrPlane *planes);
using GrDdiSvcConvertFvf = void (*)(void *dest, u32 destFvf, const void *source, u32 sourceFvf, u32 count,
                                    const GrMatrix *transforms);
using GrDdiSvcGeosetGetIndices = void (*)(u32 geosetId, u32 *indexCount, const u16 **indices,
                                          u32 *activeVertexCount);
using GrDdiSvcGeosetGetVertices = void (*)(u32 geosetId, u32 *vertexCount, const void **vertices, u32 *fvf);
using GrDdiSvcDeviceAddId = void (*)(u32 deviceId, u32 type, u32 id);
using GrDdiSvcModelGetDebugTag = u32 (*)(u32 modelId);
using GrDdiSvcPerfAddCounter = void (*)(u32 counter, u32 amount);
// A graph's description and toggle word; for a graph that is gone only the two counts are written, 0.
using GrDdiSvcPerfGraphGetInfo = void (*)(u32 graphId, const wchar **title, u32 *seriesCount,
                                          const wchar *const **seriesNames, const u32 **seriesColors,
                                          const u32 **range, u32 *toggleCount,
                                          const wchar *const **toggleNames, u32 *toggles);
using GrDdiSvcPerfGraphSetToggles = void (*)(u32 graphId, u32 toggles);
// counts[pass] is the room for stage definitions (nine u32 words each) and becomes their count; 1 when the
// pass was written.
using GrDdiSvcShaderGetPassStages = u32 (*)(u32 shaderId, u32 pass, u32 *counts, u32 *definitions,
                                            u32 *shaderFlags, u32 *lastPass);
using GrDdiSvcMaterialConstantRegister = u32 (*)(const char *name, u32 registerCount);
using GrDdiSvcMaterialConstantGetName = const char *(*)(u32 index);
// The chunk within the binary material data, or null.
using GrDdiSvcShaderGetBinary = const void *(*)(u32 shaderId, u32 chunkId, u32 *shaderFlags,
                                                u32 *transformCount, const u32 **transforms);
using GrDdiSvcProgramGetInfo = void (*)(u32 programId, u32 *bytes, const void **code, u32 *constantCount,
                                        const char *const **constantNames);
using GrDdiSvcShaderIsBinary = u32 (*)(u32 shaderId);
using GrDdiSvcTextureReleaseBits = void (*)(u32 textureId);
using GrDdiSvcTextureBlt = void (*)(u32 textureId, void *destBits, u32 destFormat, u32 destPitch, u32 level);
using GrDdiSvcTextureBltRect = void (*)(u32 textureId, void *const *destBits, u32 destFormat, u32 destX,
                                        u32 destY, u32 destWidth, u32 destHeight, const u32 *destPitches,
                                        const GrIdRect &source, u32 levels);
using GrDdiSvcTextureCubeBlt = void (*)(u32 textureId, u32 face, void *destBits, u32 destFormat,
                                        u32 destPitch, u32 level);
using GrDdiSvcTextureGetDesc = void (*)(u32 textureId, u32 *width, u32 *height, u32 *levels, u32 *flags);
using GrDdiSvcTextureGetFormatOption = bool (*)(u32 textureId, u32 step, u32 *format, u32 *bitsPerPixel);
using GrDdiSvcTextureGetTypeById = u32 (*)(u32 textureId);
using GrDdiSvcTextureIdIsValid = bool (*)(u32 textureId);
using GrDdiSvcViewGetMatrices = void (*)(u32 viewId, f32 view[16], f32 projection[16], GrVec3 *eye);
using GrDdiSvcViewGetModelMatrices = void (*)(u32 viewId, u32 modelId, u32 submodel, u32 *count,
                                              const GrVec4 **rows);
using GrDdiSvcModelGetTransforms = void (*)(u32 modelId, u32 submodel, u32 *count,
                                            const GrMatrix **transforms);
using GrDdiSvcModelGetTransforms4x4 = void (*)(u32 modelId, u32 submodel, u32 *count, const f32 **matrices);
using GrDdiSvcModelMapGroupIndices = void (*)(u32 modelId, u32 count, const i32 *groups, f32 (*out)[4]);
using GrDdiSvcModelGetGroupTransforms4x4 = void (*)(u32 modelId, u32 count, const i32 *groups,
                                                    const i32 *fullFlags, f32 (*out)[16]);

// The table handed to the back end with every device creation.
const GrDdiServices *GrDdiGetServices();
// Calls a slot with its type: GrDdiCall<GrDdiSvcDeviceGetMode>(services, GR_DDI_SVC_DEVICE_GET_MODE)(...).
template <typename Proc> Proc GrDdiService(const GrDdiServices *services, u32 slot) {
    return (Proc)services->slot[slot];
}

// Back-end entry points: (device id, byte count, command bytes) -> result of the last record executed.
using GrDdiEntryProc = u32 (*)(u32 deviceId, u32 bytes, void *commands);
