// The model system's interface: model instances reached through HModel handles (build, placement, links
// and action points, opacity and materials, effects, collision queries and the readers of a model file's
// collision and sight data) and the model views. The handle holds one reference; closing it with
// HandleClose drops it. All calls come from the game-logic thread.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmatrix.h"
#include "engine/model/mdlcollide.h"
#include "engine/model/mdlinstseam.h"
#include "engine/model/mdlrecord.h"

// Depth of the view stack that is refused.
constexpr u32 MODEL_VIEW_ABUSE = 10;
// The action point ModelGetFocusPoint looks for.
constexpr u32 MODEL_FOCUS_ACTION_POINT = 0x64B0B3FA;

// ---- build ------------------------------------------------------------------------------------------------
// blitTexs: null or MODEL_NUM_TEX_BLITIDS textures (each null or duplicated by the instance).
HModel ModelCreate(const wchar *fileName, const GrVec3 &position, u32 createFlags,
                   const HGrTexture *blitTexs);
HModel ModelCreateBasic(const wchar *fileName, const GrVec3 &position);
HModel ModelCreateFromSkeleton(const wchar *skelFileName, const GrVec3 &position, u32 createFlags,
                               const HGrTexture *blitTexs);
void ModelSetGeometry(HModel iModel, u32 geomCount, const wchar *const *geomFileNames, u32 *results);
void ModelSetGeometryIds(HModel iModel, u32 count, const u32 *fileIds, u32 *results);
HFile ModelOpenCollisionFile(const wchar *fileName, u32 *error);

// ---- views and placement ----------------------------------------------------------------------------------
void ModelSetView(f32 eyeX, f32 eyeY, f32 eyeZ, f32 dirX, f32 dirY, f32 dirZ);
void ModelPushView();
void ModelPopView();
// The current view: eye, camera rotation and vertical-axis rotation (three rows of four each).
struct ModelView {
    GrVec3 eye;
    f32 camera[3][4];
    f32 vertical[3][4];
};
const ModelView &ModelGetView();
u32 ModelGetViewDepth();
void ModelSetPosition(HModel model, const GrVec3 &position, const GrVec3 &forward);
void ModelSetPositionUp(HModel model, const GrVec3 &position, const GrVec3 &forward, const GrVec3 &up);
void ModelSetPositionOnly(HModel model, const GrVec3 &position);
void ModelSetScale(HModel model, f32 scale);
f32 ModelGetScale(HModel model);
void ModelDisableImpostors(bool on);
void ModelForceFullDetail(bool on);
void ModelToggleDebug();

// ---- links and action points ----------------------------------------------------------------------------
void ModelLink(HModel iModel, u32 actionPointId, HModel iLink, u32 linkOptions);
void ModelUnlink(HModel iModel, u32 actionPointId, HModel iLink);
// Appends the positions (and directions, when given) of every action point with the id.
void ModelGetActionPoint(HModel iModel, u32 actionPointId, TArray<GrVec3> *positions,
                         TArray<GrVec3> *directions);
u32 ModelGetFocusPoint(HModel iModel, u32 kind, GrVec3 *position, f32 *radius);
void ModelGetActionPointIds(HModel iModel, TArray<u32> *ids);
u32 ModelGetLinkActionPoint(HModel iModel);

// ---- reading the records ----------------------------------------------------------------------------------
void ModelGetBoundingCylinder(HModel iModel, u32 index, f32 *radius, f32 *top, f32 *bottom);
u32 ModelGetClassFlags(HModel iModel);
u32 ModelGetSkeletonClassFlags(HModel iModel);
f32 ModelGetBaseScale(HModel iModel);
void ModelGetFileName(HModel iModel, u32 chars, wchar *filename);
u32 ModelHasGeometry(HModel iModel);
u32 ModelHasBeenAnimated(HModel iModel);
void ModelGetSequenceSoundFiles(HModel iModel, u32 sequenceKey, TArray<const wchar *> *files);

// ---- the clock and the render step ---------------------------------------------------------------------
// Render flags of ModelRender, passed on to linked models.
constexpr u32 MODEL_RENDER_IMPOSTOR_NO_FADE = 0x1; // an impostor is drawn without its opacity step
constexpr u32 MODEL_RENDER_NO_DETAIL = 0x2;        // no distance detail selection, no cloth detail switch
constexpr u32 MODEL_RENDER_NO_CLOUDS = 0x4;        // the cloud submodels are hidden
constexpr u32 MODEL_RENDER_EVALUATE_ONLY = 0x8;    // evaluated, nothing queued
constexpr u32 MODEL_RENDER_NO_GEOSETS = 0x10;      // only the effects remain
// Advances the model clock by the frame's seconds and runs the model system's housekeeping.
void ModelSystemUpdate(f32 seconds);
// Advances the instance by the seconds and appends what it draws to the queue (with a null queue only the
// sequences advance).
void ModelRender(HModel iModel, f32 seconds, TArray<HGrModel> *grModels, u32 renderFlags);
// The placement rows with the rotation part multiplied by the scale.
// The wind the cloths and clouds of every instance feel (direction times strength); (0, 0, 0) at start.
void ModelSetWind(const GrVec3 &wind);
// Answers the longest particle time left, in seconds, of the instance and everything linked to it; with
// stop, the emitters stop first (from the next render on only the particles remain).
f32 ModelStopEmitters(HModel iModel, bool stop);
void ModelGetPlacementMatrix(const GrVec3 &position, const GrVec3 &forward, const GrVec3 &up, f32 scale,
                             f32 row0[4], f32 row1[4], f32 row2[4]);

// ---- sequences -----------------------------------------------------------------------------------------
// Play flags: MODEL_PLAY_* (mdlanim.h).
struct ModelSequenceInfo {
    u32 id;
    f32 duration; // seconds
    u32 value;    // the sequence's auxiliary 32-bit value, passed on unchanged
};
void ModelPlaySequence(HModel iModel, u32 sequenceId, u32 flags);
void ModelPlaySequenceIndex(HModel iModel, u32 seqIndex, u32 flags);
// Times in seconds; blendRatio in (0, 1].
void ModelBlendSequence(HModel iModel, u32 seqIndex, f32 offset, f32 blendTime, f32 rampInTime,
                        f32 rampOutTime, f32 blendRatio);
void ModelGetSequenceRange(HModel iModel, u32 sequenceId, u32 *seqCount, u32 *seqStartIndex);
void ModelGetSequenceInfo(HModel iModel, u32 index, ModelSequenceInfo *data);
const MdlMarkerRecord *ModelGetSequenceMarkers(HModel iModel, u32 index, u32 *count);
void ModelGetSequenceIds(HModel iModel, TArray<u32> *sequenceArray);
// Once per run: pairs of {sequence id, fallback id} (0xFFFFFFFF: none).
void ModelSetSequenceFallbacks(u32 pairCount, const u32 (*pairs)[2]);
void ModelPlayDeformers(HModel iModel, u32 sequenceId, f32 weight, u32 flags);
void ModelSetDeformerPosition(HModel iModel, u32 sequenceId, f32 fraction);
void ModelStopDeformers(HModel iModel, u32 sequenceId);
void ModelSetSoundVariable(HModel iModel, u32 variableId, i32 value);

// ---- opacity, materials, effects --------------------------------------------------------------------------
void ModelSetOpacity(HModel iModel, u32 opacity);
void ModelEffectAdd(HModel iModel, u32 effectId);
void ModelEffectRemove(HModel iModel, u32 effectId);
void ModelSetParam(HModel iModel, u32 param, f32 a, f32 b, f32 c, f32 d);
void ModelSetMaterialType(HModel iModel, u32 type);
void ModelSetEffectModelKind(HModel iModel, u32 kind);

// ---- textures -------------------------------------------------------------------------------------------
void ModelGetTexture(HModel iModel, u32 blitTexId, HGrTexture *instanceTexture, HGrTexture *fileTexture);
void ModelSetBlitTexture(HModel iModel, u32 blitTexId, HGrTexture texture);
void ModelRestoreBlitTexture(HModel iModel, u32 blitTexId);

// ---- drawing ------------------------------------------------------------------------------------------
void ModelSetRenderGroup(HModel iModel, u32 layer);
void ModelSetImpostorDistance(HModel iModel, f32 distance);
// The instance's graphics model (no new reference), for the render step and tests.
HGrModel ModelGetGrModel(HModel iModel);

// ---- collision --------------------------------------------------------------------------------------------
u32 ModelGetCollisionGeoset(HModel iModel, const GrVec3 &point, u32 layer, f32 radius, HGrGeoset *geoset,
                            u32 *checksum, u32 *geosetChanged);
u32 ModelIntersectRay(HModel iModel, const GrVec3 &start, const GrVec3 &direction, f32 radius, f32 *dist,
                      u32 *layer);
u32 ModelQueryAltitude(HModel iModel, const GrVec3 &point, u32 layer, f32 radius, f32 *height);

void ModelReadCollisionInfo(HFile file, u32 *skelClassFlags, u32 *geomClassFlags,
                            TArray<ModelCollisionRecord> *planes, TArray<ModelCollisionRecord> *cylinders);
void ModelReadSightPlanes(HFile file, TArray<u8> *flags, TArray<u32> *planeCounts, TArray<GrPlane> *planes);

// ---- ground-cover clusters ----------------------------------------------------------------------------
// Cluster bits of GetClusterInfo: the geometry's class flags have 0x1000; the submodel's vertices carry
// texture set 0 or 1.
constexpr u32 MODEL_CLUSTER_FLAG_CLASS_1000 = 0x1;
constexpr u32 MODEL_CLUSTER_FLAG_TEXCOORDS = 0x2;
// For each file: a new reference to the geoset of a model simple enough to be drawn in ground-cover batches
// (one submodel, one material), the index of its texture among the distinct textures (each loaded once, a
// new reference) and its cluster bits. The outputs come zero-filled; a rejected file (logged) leaves its
// geoset and bits untouched, a file without geometry gets a null geoset; textures past *textureCount are
// null. The geometries are released again.
void GetClusterInfo(u32 fileNameCount, const wchar *const *fileNames, HGrGeoset *geosets, u32 *textureCount,
                    u32 *textureIndices, HGrTexture *textures, u32 *clusterFlags);

// ---- start-up ---------------------------------------------------------------------------------------------
// Registers the instances with the loader's preload and the sound seam's defaults stay until the sound
// system registers.
void ModelSystemRegister();
