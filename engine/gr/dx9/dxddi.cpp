#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxtexture.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"

#include <pthread.h>

namespace {

// Contexts indexed by device id, grown zero-filled to the highest id seen; trailing empty slots are
// removed when contexts go away.
TArray<DxDeviceContext *> s_contexts;
// The thread allowed to call the back end; 0 when none is bound. Kept by pthread identity, which a forked
// child keeps for its one thread.
u64 s_threadId;

DxDdiHandler s_handlers[DDI_CMDS];
DxDdiReleaseHandler s_releaseHandlers[DDI_IDS];

u32 RunHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    DxDdiHandler handler = s_handlers[cmd->type];
    return handler ? handler(context, cmd) : DDI_NO_API;
}

void TrimContexts() {
    u32 count = s_contexts.Count();
    while (count && !s_contexts[count - 1]) --count;
    s_contexts.Truncate(count);
    if (!count) s_threadId = 0;
}

// On this platform float arithmetic runs in SSE registers at its own precision; there is no x87 precision
// control to switch to single precision around the commands.
u32 FpuSetSinglePrecision() {
    return 0;
}
void FpuRestorePrecision(u32 previous) {}

} // namespace

DxDdiHandler DxDdiSetHandler(u32 type, DxDdiHandler handler) {
    ASSERT(type < DDI_CMDS);
    DxDdiHandler previous = s_handlers[type];
    s_handlers[type] = handler;
    return previous;
}

DxDdiReleaseHandler DxDdiSetReleaseHandler(u32 idType, DxDdiReleaseHandler handler) {
    ASSERT(idType < DDI_IDS);
    DxDdiReleaseHandler previous = s_releaseHandlers[idType];
    s_releaseHandlers[idType] = handler;
    return previous;
}

DxDeviceContext *DxDdiGetContext(u32 deviceId) {
    return deviceId < s_contexts.Count() ? s_contexts[deviceId] : nullptr;
}

u32 DxDdiGetContextSlotCount() {
    return s_contexts.Count();
}

bool DxDdiIsBound() {
    return s_threadId != 0;
}

u32 DxDdiExecute(u32 deviceId, u32 bytes, void *commands) {
    u64 threadId = (u64)pthread_self();
    if (!s_threadId) s_threadId = threadId;
    ASSERT(s_threadId == threadId);

    if (deviceId >= s_contexts.Count()) {
        u32 old = s_contexts.Count();
        s_contexts.SetCount(deviceId + 1);
        for (u32 i = old; i <= deviceId; ++i) s_contexts[i] = nullptr;
    }
    DxDeviceContext *context = s_contexts[deviceId];

    u32 previous = FpuSetSinglePrecision();
    u32 result = DDI_OK;
    auto *at = (const u8 *)commands;
    while (bytes) {
        u32 step = 0;
        result = DxDdiDispatch(deviceId, context, (const DdiCommand *)at, &step);
        if (result == DDI_LOST || result == DDI_DRIVER_ERROR) result = DDI_OK;
        // A record may have created or destroyed the context.
        context = DxDdiGetContext(deviceId);
        ASSERT(step);
        if (step > bytes) step = bytes;
        at += step;
        bytes -= step;
    }
    FpuRestorePrecision(previous);
    return result;
}

u32 DxDdiDispatch(u32 deviceId, DxDeviceContext *context, const DdiCommand *cmd, u32 *step) {
    *step = cmd->type == DDI_CMD_DRAW_BATCH ? ((const DdiCmdDrawBatch *)cmd)->batchBytes : cmd->size;
    switch (cmd->type) {
    case DDI_CMD_CLEAR:
    case DDI_CMD_SET_CLIP_PLANES:
    case DDI_CMD_DESTROY_WINDOW:
    case DDI_CMD_COPY_BACK_BUFFER:
    case DDI_CMD_SET_CURSOR:
    case DDI_CMD_DISABLE_CAPS:
    case DDI_CMD_GET_DEVICE_TEXT:
    case DDI_CMD_GET_WINDOW:
    case DDI_CMD_SET_HAZE:
    case DDI_CMD_SET_HAZE_HEIGHT:
    case DDI_CMD_IME:
    case DDI_CMD_RESET_DEVICE:
    case DDI_CMD_PERF_HUD:
    case DDI_CMD_END_FRAME:
    case DDI_CMD_CAPTURE_BACK_BUFFER:
    case DDI_CMD_APPLY_CHANGES:
    case DDI_CMD_SET_RENDER_TARGET:
    case DDI_CMD_SET_VIEWPORT:
    case DDI_CMD_GET_DISPLAY_MODE:
    case DDI_CMD_SET_LIGHT:
    case DDI_CMD_PERF_GRAPH: return RunHandler(context, cmd);

    case DDI_CMD_DESTROY_DEVICE: {
        u32 result = RunHandler(context, cmd);
        if (context) {
            // Whatever the device's destruction left of the texture records goes with the context.
            if (context->textures) DxTextureReleaseAll(context, true);
            delete context;
            s_contexts[deviceId] = nullptr;
        }
        TrimContexts();
        return result;
    }
    case DDI_CMD_CREATE_DEVICE: {
        auto *created = NEWZERO(DxDeviceContext);
        created->deviceId = deviceId;
        created->devRenderTarget = DDI_INVALID_ID;
        delete s_contexts[deviceId];
        s_contexts[deviceId] = created;
        return RunHandler(created, cmd);
    }
    case DDI_CMD_DRAW_BATCH:
        if (context && (context->devLost || context->needsReset) && context->inScene) return DDI_OK;
        return RunHandler(context, cmd);
    case DDI_CMD_DRAW_TEXTURE_SET:
    case DDI_CMD_DRAW_DYNAMIC:
    case DDI_CMD_DRAW_GEOSET: FATAL("Encountered draw command outside of draw batch"); return DDI_OK;
    case DDI_CMD_GET_ADAPTER_INFO: {
        u32 result = RunHandler(context, cmd);
        // A query made before any device exists leaves no binding behind.
        TrimContexts();
        return result;
    }
    case DDI_CMD_RELEASE_ID: {
        auto *release = (const DdiCmdReleaseId *)cmd;
        switch (release->idType) {
        case DDI_ID_GEOSET:
        case DDI_ID_PERF_GRAPH:
        case DDI_ID_SHADER:
        case DDI_ID_TEXTURE:
            if (s_releaseHandlers[release->idType]) s_releaseHandlers[release->idType](context, release->id);
            break;
        default: FATAL("No valid case for switch variable 'cmd.type'");
        }
        return DDI_OK;
    }
    case DDI_CMD_PREPARE_MATERIAL:
        if (!context || !context->device) return DDI_NO_DEVICE;
        if (context->devLost) return DDI_LOST;
        return RunHandler(context, cmd);
    case DDI_CMD_TOUCH_IDS:
        if (context && context->device && !context->devLost) RunHandler(context, cmd);
        return DDI_OK;
    case DDI_CMD_TEXTURE_BITS:
        if (context && context->devLost) {
            // The device texture goes; it is made again from the core's bits later.
            if (s_releaseHandlers[DDI_ID_TEXTURE]) {
                s_releaseHandlers[DDI_ID_TEXTURE](context, ((const DdiCmdTextureBits *)cmd)->textureId);
            }
        } else {
            RunHandler(context, cmd);
        }
        return DDI_OK;
    default: return DDI_ERROR; // 19, 25 outside a batch, 31 and anything unknown
    }
}

u32 NullDdiExecute(u32 deviceId, u32 bytes, void *commands) {
    return DDI_UNAVAILABLE;
}
