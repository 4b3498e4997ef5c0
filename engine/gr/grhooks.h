// Calls from the device into graphics modules that are not part of this library yet. Each does nothing (or
// reports "none") until its module exists; the module then takes over the function. Kept in one place so
// that the remaining gaps are easy to see.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grdev.h"

class CIGrIdObject;

// End-of-frame upkeep, in the order the end of frame runs it.
void GrFontFrameUpdate();        // fonts: per-frame text model upkeep
void GrLightUpdateStats();       // lights: per-frame statistics
void GrPerfEndFrame();           // performance counters: close the frame's counters
void GrTexModResetFrameCount();  // texture modification queue: reset the per-frame budget
void GrMaterialPollLoads();      // material files: apply loaded material data
void GrTextureFrameUpdate();     // texture files: poll pending loads
void GrTextureCubeFrameUpdate(); // cube textures: poll pending loads
void FntPageCacheTrim(bool all); // glyph pages: free pages unused for 6000 calls (all with the flag)

// Render lists and lights of a device.
void GrModelRenderQueueRelease(u32 deviceId); // models: drop the render references recorded for the device
void GrLightFreeSlots(u32 deviceId);          // lights: forget the light-slot assignments
// 2D textures: queue the dirty rectangles of changed textures (through GrIdTextureChanged).
void GrTextureFlushDirty();
// 2D textures: complete a texture's pending load and modifications.
void IGrTextureApplyPending(CIGrIdObject *texture);

// Performance graphs: the device's frame-time graph. Null until graphs exist; the end of frame then skips
// its timing.
HGrPerfGraph GrDeviceHookFrameTimeGraphCreate();
void GrDeviceHookFrameTimeGraphValues(HGrPerfGraph graph, const f32 values[2]);
void GrDeviceHookFrameTimeGraphClose(HGrPerfGraph graph);

// Debug visualisation: the renderer object of a debug mode (null: none), its release, and its say on the
// colour and flags of a clear.
void *GrDeviceHookDebugRendererCreate(u32 debugMode);
void GrDeviceHookDebugRendererRelease(void *renderer);
void GrDeviceHookDebugRendererAdjustClear(void *renderer, u32 *flags, u32 *color);

// Materials: whether the material's shader is ready, and its shader id.
bool GrDeviceHookMaterialShaderReady(CRefObject *material, u32 *shaderId);

// Image conversion of a captured back buffer (the blitters of the image module): converts cx x cy pixels.
// Until the blitters exist only a copy between equal formats and packed formats converted pixel by pixel
// are done; anything else leaves the destination untouched and returns false.
bool GrDeviceHookCaptureBlt(void *dest, u32 destFormat, u32 destPitch, const void *source, u32 sourceFormat,
                            u32 sourcePitch, u32 cx, u32 cy);

// Models: a submodel's transform list, and the texture-transform list (second = the list filled from the
// second texture transform). No model exists until the model module does.
void GrModelHookGetTransforms(CIGrIdObject *model, u32 submodel, u32 *count, const GrMatrix **transforms);
void GrModelHookGetTextureTransforms(CIGrIdObject *model, bool second, u32 *count,
                                     const GrMatrix **transforms);
