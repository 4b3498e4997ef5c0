/*
 * Builds the constant table of core operations that the back end calls by slot number, and hands
 * out its address. Device, dynamic-geometry, geoset, view and transform operations sit in the
 * table directly, while material, model, perf and texture operations go through small forwarders
 * that look up the module's seam at the moment of the call. A call therefore runs from the back
 * end through a slot, converted back to its typed form, into the operation or forwarder. The table
 * erases the signatures, so compile-time checks after it compare the operations with the slot
 * types in the header. The position of an entry is its contract: it has to agree with the
 * GR_DDI_SVC_ numbers.
 */
#include "engine/gr/grddi.h"

#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtrans.h"

#include <type_traits>

namespace {

// Keeps slot 1 callable: the slot has a number but no type of its own in the header, and a call
// through it returns without effect.
void EmptyService() {}

// The cast accepts a procedure of whatever signature, so a wrong one would not be noticed here. A
// function pointer may be stored under another function type, but it must be converted back to its
// exact own type before it is called, which GrDdiService does on the caller's side.
template <typename Proc> GrDdiServiceProc Slot(Proc proc) {
    return (GrDdiServiceProc)proc;
}

// Slots of modules that register themselves at start-up: each forwards to its module's seam, where the
// module registers the operation named beside the slot below.
void SvcTextureSetGetIds(u32 id, u32 *count, const u32 **ids) {
    // Texture sets are answered by the material seam, not by the texture seam that serves the
    // single-texture slots further down.
    g_grMaterialSeam.Get()->textureSetGetIds(id, count, ids);
}
u32 SvcModelGetDebugTag(u32 id) {
    // Get() runs on every call instead of being stored in the table, so the table does not depend
    // on the model module having registered before it was built.
    return g_grModelSeam.Get()->getDebugTag(id);
}
void SvcPerfAddCounter(u32 counter, u32 amount) {
    g_grPerfSeam.Get()->addCounter(counter, amount);
}
void SvcPerfGraphGetInfo(u32 id, const wchar **title, u32 *seriesCount, const wchar *const **seriesNames,
                         const u32 **seriesColors, const u32 **range, u32 *toggleCount,
                         const wchar *const **toggleNames, u32 *toggles) {
    // The out-pointers pass through untouched, so a value the module leaves unwritten keeps what
    // the caller had in it. A caller should look at the two counts before using the arrays.
    g_grPerfSeam.Get()->graphGetInfo(id, title, seriesCount, seriesNames, seriesColors, range, toggleCount,
                                     toggleNames, toggles);
}
void SvcPerfGraphSetToggles(u32 id, u32 toggles) {
    g_grPerfSeam.Get()->graphSetToggles(id, toggles);
}
u32 SvcShaderGetPassStages(u32 id, u32 pass, u32 *counts, u32 *definitions, u32 *shaderFlags, u32 *lastPass) {
    // counts is read as well as written: the caller puts its room for pass p in counts[p]
    // beforehand. With room for 2 stages, definitions has to hold 2 x 9 = 18 words.
    return g_grMaterialSeam.Get()->shaderGetPassStages(id, pass, counts, definitions, shaderFlags, lastPass);
}
u32 SvcMaterialConstantRegister(const char *name, u32 registerCount) {
    return g_grMaterialSeam.Get()->constantRegister(name, registerCount);
}
const char *SvcMaterialConstantGetName(u32 index) {
    return g_grMaterialSeam.Get()->constantGetName(index);
}
const void *SvcShaderGetBinary(u32 id, u32 chunkId, u32 *shaderFlags, u32 *transformCount,
                               const u32 **transforms) {
    // A null answer is passed on as it is, so the caller has to test the result before reading the
    // chunk.
    return g_grMaterialSeam.Get()->shaderGetBinary(id, chunkId, shaderFlags, transformCount, transforms);
}
void SvcPixelProgramGetInfo(u32 id, u32 *bytes, const void **code, u32 *constantCount,
                            const char *const **constantNames) {
    g_grMaterialSeam.Get()->pixelProgramGetInfo(id, bytes, code, constantCount, constantNames);
}
void SvcVertexProgramGetInfo(u32 id, u32 *bytes, const void **code, u32 *constantCount,
                             const char *const **constantNames) {
    g_grMaterialSeam.Get()->vertexProgramGetInfo(id, bytes, code, constantCount, constantNames);
}
// Answers with a u32 where SvcTextureIdIsValid answers with a bool. The slot types differ in the
// same way, and a caller that mixed them up would call through the wrong function type.
u32 SvcShaderIsBinary(u32 id) {
    return g_grMaterialSeam.Get()->shaderIsBinary(id);
}
void SvcTextureReleaseBits(u32 id) {
    g_grTextureSeam.Get()->releaseBits(id);
}
void SvcTextureBlt(u32 id, void *destBits, u32 destFormat, u32 destPitch, u32 level) {
    g_grTextureSeam.Get()->blt(id, destBits, destFormat, destPitch, level);
}
// Unlike SvcTextureBlt, this takes pointers to the destination pointers and pitches, and a count
// of levels where the other takes one level number. The source rectangle is a reference in the
// slot type as well, so both sides have to keep it one.
void SvcTextureBltRect(u32 id, void *const *destBits, u32 destFormat, u32 destX, u32 destY, u32 destWidth,
                       u32 destHeight, const u32 *destPitches, const GrIdRect &source, u32 levels) {
    g_grTextureSeam.Get()->bltRect(id, destBits, destFormat, destX, destY, destWidth, destHeight, destPitches,
                                   source, levels);
}
void SvcTextureCubeBlt(u32 id, u32 face, void *destBits, u32 destFormat, u32 destPitch, u32 level) {
    g_grTextureSeam.Get()->cubeBlt(id, face, destBits, destFormat, destPitch, level);
}
void SvcTextureGetDesc(u32 id, u32 *width, u32 *height, u32 *levels, u32 *flags) {
    g_grTextureSeam.Get()->getDesc(id, width, height, levels, flags);
}
bool SvcTextureGetFormatOption(u32 id, u32 step, u32 *format, u32 *bitsPerPixel) {
    return g_grTextureSeam.Get()->getFormatOption(id, step, format, bitsPerPixel);
}
u32 SvcTextureGetTypeById(u32 id) {
    return g_grTextureSeam.Get()->getTypeById(id);
}
bool SvcTextureIdIsValid(u32 id) {
    return g_grTextureSeam.Get()->idIsValid(id);
}

// Every slot is filled; its type is checked below.
const GrDdiServices s_services = {{
    Slot(SvcTextureSetGetIds),           // 0 IGrTextureSetGetIds
    Slot(EmptyService),                  // 1
    Slot(IGrDeviceGetConstants),         // 2
    Slot(IGrDeviceGetMetric),            // 3
    Slot(IGrDeviceGetMode),              // 4
    Slot(IGrDeviceGetOwnerWindow),       // 5
    Slot(IGrDeviceGetTitle),             // 6
    Slot(IGrDeviceSetModeMetric),        // 7
    Slot(IGrDeviceSetMode),              // 8
    Slot(IGrDeviceNotifyReset),          // 9
    Slot(IGrDynGetFvf),                  // 10
    Slot(IGrDynGetIndexCount),           // 11
    Slot(IGrDynGetVertexCount),          // 12
    Slot(IGrDynOutputVertices),          // 13
    Slot(IGrVerticesPlaneDistance),      // 14
    Slot(IGrConvertFvf),                 // 15
    Slot(IGrGeosetGetIndices),           // 16
    Slot(IGrGeosetGetVertices),          // 17
    Slot(IGrDeviceAddId),                // 18
    Slot(SvcModelGetDebugTag),           // 19 IGrModelGetDebugTag
    Slot(SvcPerfAddCounter),             // 20 IGrPerfAddCounter
    Slot(SvcPerfGraphGetInfo),           // 21 IGrPerfGraphGetInfo
    Slot(SvcPerfGraphSetToggles),        // 22 IGrPerfGraphSetToggles
    Slot(SvcShaderGetPassStages),        // 23 IGrShaderGetPassStages
    Slot(SvcMaterialConstantRegister),   // 24 GrMaterialConstantRegister
    Slot(SvcMaterialConstantGetName),    // 25 IGrMaterialConstantGetName
    Slot(SvcShaderGetBinary),            // 26 IGrShaderGetBinary
    Slot(SvcPixelProgramGetInfo),        // 27 IGrPixelProgramGetInfo
    Slot(SvcVertexProgramGetInfo),       // 28 IGrVertexProgramGetInfo
    Slot(SvcShaderIsBinary),             // 29 IGrShaderIsBinary
    Slot(SvcTextureReleaseBits),         // 30 IGrTextureReleaseBits
    Slot(SvcTextureBlt),                 // 31 DdiTextureBlt
    Slot(SvcTextureBltRect),             // 32 DdiTextureBltRect
    Slot(SvcTextureCubeBlt),             // 33 DdiTextureCubeBlt
    Slot(SvcTextureGetDesc),             // 34 IGrTextureGetDesc
    Slot(SvcTextureGetFormatOption),     // 35 IGrTextureGetFormatOption
    Slot(SvcTextureGetTypeById),         // 36 IGrTextureGetTypeById
    Slot(SvcTextureIdIsValid),           // 37 IGrTextureIdIsValid
    Slot(IGrViewGetMatrices),            // 38
    Slot(IGrViewGetModelMatrices),       // 39
    Slot(IGrModelGetTransforms),         // 40
    Slot(IGrModelGetTransforms4x4),      // 41
    Slot(IGrModelMapGroupIndices),       // 42
    Slot(IGrModelGetGroupTransforms4x4), // 43
}};

// The table's slot types match the operations they hold.
static_assert(std::is_same_v<decltype(&IGrDeviceGetMetric), GrDdiSvcDeviceGetMetric>);
// The comparison is exact: return type, parameter types, inner const and noexcept all count, so a
// change to an operation's signature must be made in the header's slot type too. Taking the
// address this way also requires that the operation has no overloads.
static_assert(std::is_same_v<decltype(&IGrDeviceGetConstants), GrDdiSvcDeviceGetConstants>);
static_assert(std::is_same_v<decltype(&IGrDeviceGetMode), GrDdiSvcDeviceGetMode>);
static_assert(std::is_same_v<decltype(&IGrDeviceGetOwnerWindow), GrDdiSvcDeviceGetOwnerWindow>);
static_assert(std::is_same_v<decltype(&IGrDeviceGetTitle), GrDdiSvcDeviceGetTitle>);
static_assert(std::is_same_v<decltype(&IGrDeviceSetModeMetric), GrDdiSvcDeviceSetModeMetric>);
static_assert(std::is_same_v<decltype(&IGrDeviceSetMode), GrDdiSvcDeviceSetMode>);
static_assert(std::is_same_v<decltype(&IGrDeviceNotifyReset), GrDdiSvcDeviceNotifyReset>);
static_assert(std::is_same_v<decltype(&IGrDeviceAddId), GrDdiSvcDeviceAddId>);
// The 16 in the view and projection parameters is not compared, because array parameters decay to
// plain f32 pointers. The caller has to supply 16 floats for each by itself.
static_assert(std::is_same_v<decltype(&IGrViewGetMatrices), GrDdiSvcViewGetMatrices>);
static_assert(std::is_same_v<decltype(&IGrViewGetModelMatrices), GrDdiSvcViewGetModelMatrices>);
static_assert(std::is_same_v<decltype(&IGrModelGetTransforms), GrDdiSvcModelGetTransforms>);
static_assert(std::is_same_v<decltype(&IGrModelGetTransforms4x4), GrDdiSvcModelGetTransforms4x4>);
static_assert(std::is_same_v<decltype(&IGrModelMapGroupIndices), GrDdiSvcModelMapGroupIndices>);
// Here the array length does take part, since out is a pointer to arrays: f32 (*)[16] differs from
// the f32 (*)[4] of IGrModelMapGroupIndices, and the two cannot be exchanged unnoticed.
static_assert(std::is_same_v<decltype(&IGrModelGetGroupTransforms4x4), GrDdiSvcModelGetGroupTransforms4x4>);
// For a forwarder the check covers only its own signature. The seam's signature is met by the
// ordinary call inside the forwarder, where implicit conversions are allowed.
static_assert(std::is_same_v<decltype(&SvcTextureSetGetIds), GrDdiSvcTextureSetGetIds>);
static_assert(std::is_same_v<decltype(&IGrDynGetFvf), GrDdiSvcDynGetFvf>);
// Index count, vertex count and vertex format share the form u32 (u32), so their types cannot tell
// them apart. Only the order in the table keeps slots 10, 11 and 12 distinct.
static_assert(std::is_same_v<decltype(&IGrDynGetIndexCount), GrDdiSvcDynGetIndexCount>);
static_assert(std::is_same_v<decltype(&IGrDynGetVertexCount), GrDdiSvcDynGetVertexCount>);
static_assert(std::is_same_v<decltype(&IGrDynOutputVertices), GrDdiSvcDynOutputVertices>);
static_assert(std::is_same_v<decltype(&IGrVerticesPlaneDistance), GrDdiSvcVerticesPlaneDistance>);
static_assert(std::is_same_v<decltype(&IGrConvertFvf), GrDdiSvcConvertFvf>);
static_assert(std::is_same_v<decltype(&IGrGeosetGetIndices), GrDdiSvcGeosetGetIndices>);
static_assert(std::is_same_v<decltype(&IGrGeosetGetVertices), GrDdiSvcGeosetGetVertices>);
static_assert(std::is_same_v<decltype(&SvcModelGetDebugTag), GrDdiSvcModelGetDebugTag>);
static_assert(std::is_same_v<decltype(&SvcPerfAddCounter), GrDdiSvcPerfAddCounter>);
static_assert(std::is_same_v<decltype(&SvcPerfGraphGetInfo), GrDdiSvcPerfGraphGetInfo>);
static_assert(std::is_same_v<decltype(&SvcPerfGraphSetToggles), GrDdiSvcPerfGraphSetToggles>);
static_assert(std::is_same_v<decltype(&SvcShaderGetPassStages), GrDdiSvcShaderGetPassStages>);
static_assert(std::is_same_v<decltype(&SvcMaterialConstantRegister), GrDdiSvcMaterialConstantRegister>);
static_assert(std::is_same_v<decltype(&SvcMaterialConstantGetName), GrDdiSvcMaterialConstantGetName>);
static_assert(std::is_same_v<decltype(&SvcShaderGetBinary), GrDdiSvcShaderGetBinary>);
// Pixel and vertex programs share one slot type, so this check and the next would still hold if
// slots 27 and 28 changed places. Their order has to be kept by hand.
static_assert(std::is_same_v<decltype(&SvcPixelProgramGetInfo), GrDdiSvcProgramGetInfo>);
static_assert(std::is_same_v<decltype(&SvcVertexProgramGetInfo), GrDdiSvcProgramGetInfo>);
static_assert(std::is_same_v<decltype(&SvcShaderIsBinary), GrDdiSvcShaderIsBinary>);
static_assert(std::is_same_v<decltype(&SvcTextureReleaseBits), GrDdiSvcTextureReleaseBits>);
static_assert(std::is_same_v<decltype(&SvcTextureBlt), GrDdiSvcTextureBlt>);
static_assert(std::is_same_v<decltype(&SvcTextureBltRect), GrDdiSvcTextureBltRect>);
static_assert(std::is_same_v<decltype(&SvcTextureCubeBlt), GrDdiSvcTextureCubeBlt>);
static_assert(std::is_same_v<decltype(&SvcTextureGetDesc), GrDdiSvcTextureGetDesc>);
static_assert(std::is_same_v<decltype(&SvcTextureGetFormatOption), GrDdiSvcTextureGetFormatOption>);
static_assert(std::is_same_v<decltype(&SvcTextureGetTypeById), GrDdiSvcTextureGetTypeById>);
static_assert(std::is_same_v<decltype(&SvcTextureIdIsValid), GrDdiSvcTextureIdIsValid>);

} // namespace

// Returns the same address on every call. The table has static storage, so the pointer can travel
// inside a queued create-device record and stay valid after that record is gone; the receiver must
// neither free nor write it.
const GrDdiServices *GrDdiGetServices() {
    return &s_services;
}
