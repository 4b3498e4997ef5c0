// Seams of the graphics core: calls from the device, the transforms and the back end's services table into
// graphics modules that register themselves at start-up. One table per providing module; each member
// names the operation that fills it and says what its default does while the module is not registered.
// A module registers from its own registration call (GrFontRegister() and so on), which the program's
// start-up makes once the module exists; tests register fakes and put the defaults back with
// Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "engine/gr/grddi.h"

class CIGrIdObject;
class CRefObject;

// Fonts and text models.
struct GrFontProcs {
    // GrFontFrameUpdate, at the end of frame and device destruction: font sheet count, build statistics,
    // font clock. Default: nothing.
    void (*frameUpdate)();
};
extern TSeam<GrFontProcs> g_grFontSeam;

// Glyph pages: the colour-ramp cache of the glyph converters (engine/gr/fnt, FntRegister).
struct FntPageProcs {
    // FntRampCacheTrim, at the end of every frame (false) and when the last device goes (true): frees the
    // cached colour ramps unused for 6001 trims, or all of them. Default: nothing.
    void (*cacheTrim)(bool all);
};
extern TSeam<FntPageProcs> g_fntPageSeam;

// Lights and light zones.
struct GrLightProcs {
    void (*updateStats)(); // GrLightUpdateStats, end of frame: the light statistics. Default: nothing.
    void (*freeSlots)();   // GrLightFreeSlots: forgets every light-slot assignment. Default: nothing.
};
extern TSeam<GrLightProcs> g_grLightSeam;

// Performance counters and graphs.
struct GrPerfProcs {
    void (*endFrame)(); // GrPerfEndFrame: closes the frame's counters. Default: nothing.
    // The internal graph creation: a graph with one reference and no handle (the device's frame-time
    // graph); null when refused. Default: null, and the end of frame then skips its timing.
    CRefObject *(*graphCreate)(const wchar *title, u32 seriesCount, const wchar *const *seriesNames,
                               const u32 *seriesColors, const u32 range[2], u32 toggleCount,
                               const wchar *const *toggleNames);
    // The graph's new values, one per series, as GrPerfGraphSetData hands them on. Default: nothing.
    void (*graphSetData)(CRefObject *graph, const f32 *values);
    GrDdiSvcPerfAddCounter addCounter; // IGrPerfAddCounter, slot 20. Default: nothing.
    GrDdiSvcPerfGraphGetInfo
        graphGetInfo; // IGrPerfGraphGetInfo, slot 21. Default: as for a graph that is gone.
    GrDdiSvcPerfGraphSetToggles graphSetToggles; // IGrPerfGraphSetToggles, slot 22. Default: nothing.
};
extern TSeam<GrPerfProcs> g_grPerfSeam;

// 2D and cube textures, their modification queue and their file loading. The services default to the
// answer for a texture id nobody handed out: the missing object is reported and asserted, except where
// noted.
struct GrTextureProcs {
    // End of frame, in this order: the texture-modification budget starts again; GrTextureFrameUpdate
    // (pending loads and modifications); GrTextureCubeFrameUpdate (pending cube loads). Default: nothing.
    void (*modResetFrameCount)();
    void (*frameUpdate)();
    void (*cubeFrameUpdate)();
    // GrTextureFlushDirty, before a flush: queues the dirty rectangles of changed textures. Default: nothing.
    void (*flushDirty)();
    // IGrTextureApplyPending: completes a texture's pending load and modifications. Default: nothing.
    void (*applyPending)(CIGrIdObject *texture);
    // IGrTextureGetId: the DDI id of the texture object's current data (the object behind an HGrTexture
    // handle). Default: the object's own id.
    u32 (*getId)(CIGrIdObject *texture);
    GrDdiSvcTextureReleaseBits releaseBits;         // IGrTextureReleaseBits, slot 30
    GrDdiSvcTextureBlt blt;                         // DdiTextureBlt, slot 31
    GrDdiSvcTextureBltRect bltRect;                 // DdiTextureBltRect, slot 32; default: nothing
    GrDdiSvcTextureCubeBlt cubeBlt;                 // DdiTextureCubeBlt, slot 33
    GrDdiSvcTextureGetDesc getDesc;                 // IGrTextureGetDesc, slot 34
    GrDdiSvcTextureGetFormatOption getFormatOption; // IGrTextureGetFormatOption, slot 35
    GrDdiSvcTextureGetTypeById getTypeById;         // IGrTextureGetTypeById, slot 36
    // IGrTextureIdIsValid, slot 37; default: whether the id table holds a texture under the id.
    GrDdiSvcTextureIdIsValid idIsValid;
    // The texture objects of texture sets (materials); their ids come from getId above.
    u32 (*getGeneration)();                 // IGrTextureGetGeneration; default: 0, ids never change
    u32 (*getType)(CIGrIdObject *texture);  // IGrTextureGetType; default: DDI_TEXTURE_2D
    bool (*isReady)(CIGrIdObject *texture); // IGrTextureIsReady; default: ready, no load can be pending
};
extern TSeam<GrTextureProcs> g_grTextureSeam;

// Materials: texture sets, material files, programs and constants, material shaders. The id services
// default to the answer for an id nobody handed out (reported and asserted).
struct GrMaterialProcs {
    // GrMaterialPollLoads, end of frame: a load step for every pending material file. Default: nothing.
    void (*pollLoads)();
    // Whether the material's shader is ready, and its shader id. Default: not ready.
    bool (*shaderReady)(CRefObject *material, u32 *shaderId);
    GrDdiSvcTextureSetGetIds textureSetGetIds;       // IGrTextureSetGetIds, slot 0
    GrDdiSvcShaderGetPassStages shaderGetPassStages; // IGrShaderGetPassStages, slot 23
    GrDdiSvcMaterialConstantRegister
        constantRegister;                            // GrMaterialConstantRegister, slot 24; default: asserts
    GrDdiSvcMaterialConstantGetName constantGetName; // IGrMaterialConstantGetName, slot 25; default: ""
    GrDdiSvcShaderGetBinary shaderGetBinary;         // IGrShaderGetBinary, slot 26
    GrDdiSvcProgramGetInfo pixelProgramGetInfo;      // IGrPixelProgramGetInfo, slot 27
    GrDdiSvcProgramGetInfo vertexProgramGetInfo;     // IGrVertexProgramGetInfo, slot 28
    GrDdiSvcShaderIsBinary shaderIsBinary;           // IGrShaderIsBinary, slot 29
};
extern TSeam<GrMaterialProcs> g_grMaterialSeam;

// Models.
struct GrModelProcs {
    // GrModelRenderQueueRelease: drops the render references recorded for the device. Default: nothing.
    void (*renderQueueRelease)(u32 deviceId);
    // A submodel's transform list. Default: none (count 0).
    void (*getTransforms)(CIGrIdObject *model, u32 submodel, u32 *count, const GrMatrix **transforms);
    // The texture-transform list (second: the list filled from the second texture transform). Default: none.
    void (*getTextureTransforms)(CIGrIdObject *model, bool second, u32 *count, const GrMatrix **transforms);
    GrDdiSvcModelGetDebugTag getDebugTag; // IGrModelGetDebugTag, slot 19; default: reported and asserted
    // IGrModelGetSpheres: the model's transformed spheres (centre, radius) after a combiner update, valid
    // until the next call. Default: none (count 0).
    void (*getSpheres)(CIGrIdObject *model, u32 *count, const GrVec4 **spheres);
};
extern TSeam<GrModelProcs> g_grModelSeam;

// Debug visualisation.
struct GrDebugProcs {
    // GrDebugCreate: the renderer of a debug mode with one reference, or null. Default: null.
    CRefObject *(*create)(u32 debugMode);
    // The renderer's forced clear: its say on the flags and colour of a clear. Default: nothing.
    void (*adjustClear)(CRefObject *renderer, u32 *flags, u32 *color);
    // The renderer's select, applied by the render queue to every draw it records: replaces the draw's
    // shader id, shader flags, texture-set id and material flags. Default: nothing.
    void (*select)(CRefObject *renderer, u32 *shaderId, u32 *shaderFlags, u32 *textureSetId,
                   u32 *materialFlags);
};
extern TSeam<GrDebugProcs> g_grDebugSeam;

// Image conversion (the blitters of the image module).
struct ImgBltProcs {
    // Converts cx x cy pixels; false when it cannot. Default: a copy between equal formats and packed
    // formats converted pixel by pixel; anything else leaves the destination untouched and fails.
    bool (*blt)(void *dest, u32 destFormat, u32 destPitch, const void *source, u32 sourceFormat,
                u32 sourcePitch, u32 cx, u32 cy);
};
extern TSeam<ImgBltProcs> g_imgBltSeam;
