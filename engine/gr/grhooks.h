// Seams of the graphics core: calls from the device, the transforms and the back end's services table into
// graphics modules that register themselves at start-up. One table per providing module; each member
// says what its default does while the module is not registered. A module registers from its own
// registration call (GrFontRegister() and so on), which the program's start-up makes once the module
// exists; tests register fakes and put the defaults back with Register(nullptr).
#pragma once

#include "base/core/seam.h"
#include "base/rtl/types.h"
#include "engine/gr/grddi.h"

class CIGrIdObject;
class CRefObject;

// Fonts and text models.
struct GrFontProcs {
    // End of frame and device destruction: font sheet count, build statistics, font clock. Default: nothing.
    void (*frameUpdate)();
};
extern TSeam<GrFontProcs> g_grFontSeam;

// Glyph pages.
struct FntPageProcs {
    // Frees cached glyph pages unused for 6000 calls, or all of them with the flag. Default: nothing.
    void (*cacheTrim)(bool all);
};
extern TSeam<FntPageProcs> g_fntPageSeam;

// Lights and light zones.
struct GrLightProcs {
    void (*updateStats)(); // end of frame: the per-frame light statistics. Default: nothing.
    void (*freeSlots)();   // forgets every light-slot assignment. Default: nothing.
};
extern TSeam<GrLightProcs> g_grLightSeam;

// Performance counters and graphs.
struct GrPerfProcs {
    void (*endFrame)(); // closes the frame's counters. Default: nothing.
    // A graph with one reference and no handle (the device's frame-time graph); null when refused.
    // Default: null, and the end of frame then skips its timing.
    CRefObject *(*graphCreate)(const wchar *title, u32 seriesCount, const wchar *const *seriesNames,
                               const u32 *seriesColors, const u32 range[2], u32 toggleCount,
                               const wchar *const *toggleNames);
    void (*graphSetData)(CRefObject *graph, const f32 *values); // one value per series. Default: nothing.
    GrDdiSvcPerfAddCounter addCounter;                          // services slot 20. Default: nothing.
    GrDdiSvcPerfGraphGetInfo graphGetInfo;       // slot 21. Default: answers as for a graph that is gone.
    GrDdiSvcPerfGraphSetToggles graphSetToggles; // slot 22. Default: nothing (no graph is alive).
};
extern TSeam<GrPerfProcs> g_grPerfSeam;

// 2D and cube textures, their modification queue and their file loading. The services default to the
// answer for a texture id nobody handed out: the missing object is reported and asserted, except where
// noted.
struct GrTextureProcs {
    void (*modResetFrameCount)(); // end of frame: the modification budget starts again. Default: nothing.
    void (*frameUpdate)();        // end of frame: pending loads and modifications. Default: nothing.
    void (*cubeFrameUpdate)();    // end of frame: pending cube loads. Default: nothing.
    // Before a flush: queues the dirty rectangles of changed textures. Default: nothing.
    void (*flushDirty)();
    // Completes a texture's pending load and modifications. Default: nothing.
    void (*applyPending)(CIGrIdObject *texture);
    GrDdiSvcTextureReleaseBits releaseBits;         // slot 30
    GrDdiSvcTextureBlt blt;                         // slot 31
    GrDdiSvcTextureBltRect bltRect;                 // slot 32; default: nothing (an invalid id is ignored)
    GrDdiSvcTextureCubeBlt cubeBlt;                 // slot 33
    GrDdiSvcTextureGetDesc getDesc;                 // slot 34
    GrDdiSvcTextureGetFormatOption getFormatOption; // slot 35
    GrDdiSvcTextureGetTypeById getTypeById;         // slot 36
    GrDdiSvcTextureIdIsValid idIsValid;             // slot 37; default: whether the id names a texture
};
extern TSeam<GrTextureProcs> g_grTextureSeam;

// Materials: texture sets, material files, programs and constants, material shaders. The id services
// default to the answer for an id nobody handed out (reported and asserted).
struct GrMaterialProcs {
    void (*pollLoads)(); // end of frame: one load step for pending material files. Default: nothing.
    // Whether the material's shader is ready, and its shader id. Default: not ready.
    bool (*shaderReady)(CRefObject *material, u32 *shaderId);
    GrDdiSvcTextureSetGetIds textureSetGetIds;         // slot 0
    GrDdiSvcShaderGetPassStages shaderGetPassStages;   // slot 23
    GrDdiSvcMaterialConstantRegister constantRegister; // slot 24; default: asserts (no constants yet)
    GrDdiSvcMaterialConstantGetName constantGetName;   // slot 25; default: "" (never registered)
    GrDdiSvcShaderGetBinary shaderGetBinary;           // slot 26
    GrDdiSvcProgramGetInfo pixelProgramGetInfo;        // slot 27
    GrDdiSvcProgramGetInfo vertexProgramGetInfo;       // slot 28
    GrDdiSvcShaderIsBinary shaderIsBinary;             // slot 29
};
extern TSeam<GrMaterialProcs> g_grMaterialSeam;

// Geometry: vertex formats and their conversion, geosets and dynamic geometry. The id services default to
// the answer for an id nobody handed out (reported and asserted).
struct GrGeometryProcs {
    GrDdiSvcDynGetFvf dynGetFvf;                         // slot 10
    GrDdiSvcDynGetIndexCount dynGetIndexCount;           // slot 11
    GrDdiSvcDynGetVertexCount dynGetVertexCount;         // slot 12
    GrDdiSvcDynOutputVertices dynOutputVertices;         // slot 13
    GrDdiSvcVerticesPlaneDistance verticesPlaneDistance; // slot 14; default: asserts (no vertex formats yet)
    GrDdiSvcConvertFvf convertFvf;                       // slot 15; default: asserts (no vertex formats yet)
    GrDdiSvcGeosetGetIndices geosetGetIndices;           // slot 16
    GrDdiSvcGeosetGetVertices geosetGetVertices;         // slot 17
};
extern TSeam<GrGeometryProcs> g_grGeometrySeam;

// Models.
struct GrModelProcs {
    // Drops the render references recorded for the device. Default: nothing.
    void (*renderQueueRelease)(u32 deviceId);
    // A submodel's transform list. Default: none (count 0).
    void (*getTransforms)(CIGrIdObject *model, u32 submodel, u32 *count, const GrMatrix **transforms);
    // The texture-transform list (second: the list filled from the second texture transform). Default: none.
    void (*getTextureTransforms)(CIGrIdObject *model, bool second, u32 *count, const GrMatrix **transforms);
    GrDdiSvcModelGetDebugTag getDebugTag; // slot 19; default: reported and asserted (no model exists)
};
extern TSeam<GrModelProcs> g_grModelSeam;

// Debug visualisation.
struct GrDebugProcs {
    // The renderer of a debug mode with one reference, or null. Default: null.
    CRefObject *(*create)(u32 debugMode);
    // The renderer's say on the flags and colour of a clear. Default: nothing.
    void (*adjustClear)(CRefObject *renderer, u32 *flags, u32 *color);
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
