// Cloth: a piece of a model's geometry (capes, banners, skirts) simulated as particles joined by distance
// constraints instead of being skinned rigidly. The first vertices of every level are locked to the
// model's bones; the others swing under gravity, wind and the model's own motion and are pushed out of
// collision shapes attached to bones. The simulation steps at a fixed 30 per second in world space and the
// output interpolates between the last two steps. A cloth has one or two levels of detail; level 1 holds
// the first vertices of level 0, and level 0's others are rebuilt from it by weights when refining.
// Cloths come from model files: creation and the setters check what they are given and refuse, with one
// log line, what would index outside an array.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmatrix.h"

HANDLE_DECLARE(HGrCloth);

// Creation flags and the cloth's own flags.
constexpr u32 GR_CLOTH_DOUBLE_SIDED = 0x1; // every vertex output twice, the second with its normal negated
constexpr u32 GR_CLOTH_NORMALIZE_NORMALS = 0x2;
constexpr u32 GR_CLOTH_SOFT_LOCK = 0x4; // at creation: vertex groups for every vertex, not only the locked
// Collision shape types.
constexpr u32 GR_CLOTH_SHAPE_CYLINDER = 0; // half-infinite, from the centre along the axis
constexpr u32 GR_CLOTH_SHAPE_PLANE = 1;    // particles stay on the side the axis points to
constexpr u32 GR_CLOTH_SHAPE_SPHERE = 2;
constexpr u32 GR_CLOTH_MAX_TEXTURE_SETS = 4;
// Steps per second of the simulation.
constexpr f32 GR_CLOTH_STEP_RATE = 30.0f;

struct GrClothConstraint {
    u32 index[2];
    f32 restLength;
};

// Centre, axis and radius are in the bone's space. 36 bytes.
struct GrClothShape {
    u32 type;
    u32 bone; // index into the cloth's transforms, as vertex groups are
    GrVec3 centre;
    GrVec3 axis;
    f32 radius;
};

// The particles of one level. The current and previous position arrays trade roles at every step.
class CIGrClothParticles {
public:
    u32 GetPositionCount() const { return m_positionArray[0].Count(); }
    GrVec3 *Current() { return m_positionArray[m_currentArray].Ptr(); }
    GrVec3 *Previous() { return m_positionArray[m_currentArray ^ 1].Ptr(); }
    const GrVec3 *Current() const { return m_positionArray[m_currentArray].Ptr(); }
    const GrVec3 *Previous() const { return m_positionArray[m_currentArray ^ 1].Ptr(); }

    TArray<GrVec3> m_positionArray[2]{TArray<GrVec3>{64}, TArray<GrVec3>{64}};
    u32 m_currentArray = 0;
    TArray<GrClothConstraint> m_constraints{64}; // sorted by index[0], then index[1]
    TArray<GrVec3> m_lockedRest{8};              // the first locked positions at creation, model space
    TArray<GrVec3> m_lockedTarget{8};            // where the locked vertices go at the current step
};

// Writes count vertices of the cloth's format: position, normal (negated by the negating packers), then
// the vertex's texture sets. One packer per texture-set count and sign, registered at start-up.
class CIGrClothVertexPacker {
public:
    CIGrClothVertexPacker(u32 texSetCount, bool negated);
    virtual ~CIGrClothVertexPacker();
    virtual void Pack(void *dest, const GrVec3 *positions, const GrVec3 *normals, const f32 *texCoords,
                      u32 count) const = 0;

    u32 m_texSetCount;
    bool m_negated;
    THashLink m_link;
};
// The packer for the count and sign, or null (counts outside 1 to 4).
const CIGrClothVertexPacker *GrClothFindPacker(u32 texSetCount, bool negated);

class CIGrCloth : public CIGrDynGeometry {
public:
    CIGrCloth(u32 groupCount, const u32 *groupTransformCounts, u32 transformIndexCount,
              const u32 *transformIndices)
        : CIGrDynGeometry(groupCount, groupTransformCounts, transformIndexCount, transformIndices) {}

    u32 GetDebugTag() const override { return m_debugTag; }
    u32 GetFvf() const override { return m_fvf; }
    void OutputVertices(u32 vertexCount, void *vertices, u32 vertexFvf, u32 indexCount, u16 *indices,
                        const GrMatrix *transforms, const CIGrView *view, u32 *pretransformed,
                        u32 drawParam) override;
    u32 GetIndexCount() const override;
    u32 GetVertexCount() const override;

    u32 m_debugTag = 0;
    bool m_doubleSided = false;
    bool m_resetPending = true;
    u32 m_flags = 0;
    u32 m_fvf = 0;
    u32 m_stride = 0;
    TArray<u16> m_ib[2]{TArray<u16>{128}, TArray<u16>{128}};
    GrMatrix m_anchor = GrMatrixIdentity();     // the current saved anchor
    GrMatrix m_anchorPrev = GrMatrixIdentity(); // the previous one
    f32 m_scale = 1;                            // the current anchor's
    u32 m_lodLevel = 0;
    u32 m_numLodLevels = 1;
    f32 m_timeToNextStep = 0; // seconds
    TArray<GrVec3> m_normalArray[2]{TArray<GrVec3>{64}, TArray<GrVec3>{64}};
    TArray<GrVec3> *m_normals = &m_normalArray[0]; // one per vertex of the current level
    TArray<GrVec3> *m_normalsPrev = &m_normalArray[1];
    u32 m_numLockedVerts = 0; // the first that many vertices of every level
    TArray<GrClothShape> m_shapes{7};
    TArray<f32> m_texCoords{64}; // texture-set count x 2 per vertex of level 0
    u32 m_texSetCount = 1;
    // Per vertex of level 0 beyond level 1: three weights and three level-1 indices.
    struct Expansion {
        f32 weight[3];
        u16 index[3];
    };
    TArray<Expansion> m_expansion{64};
    u32 m_vertexCount[2] = {0, 0};
    TArray<u32> m_vertGroups{64};       // transform index per locked vertex (per vertex with soft lock)
    TArray<GrVec3> m_restPositions{64}; // level 0 at creation, model space
    TArray<f32> m_softLock{64};         // per unlocked vertex of level 0
    CIGrClothParticles m_cps[2];
    u32 m_transformsNeeded = 1; // 1 + the largest transform index of the vertex groups and shapes
};

// vertices: vertexCount records of 12 + 8 x texSetCount bytes (position, then the sets); vertexGroups:
// lockedCount entries (vertexCount with GR_CLOTH_SOFT_LOCK), or null for zeros. Null when refused.
HGrCloth GrClothCreate(u32 texSetCount, u32 vertexCount, const void *vertices, u32 indexCount,
                       const u16 *indices, u32 lockedCount, const u32 *vertexGroups, u32 groupCount,
                       const u32 *groupTransformCounts, u32 transformIndexCount, const u32 *transformIndices,
                       u32 flags);
// Replaces the level's constraints by count pairs and rest lengths, sorted.
void GrClothAddConstraints(HGrCloth cloth, u32 level, u32 count, const u16 *indexPairs,
                           const f32 *restLengths);
// Level 1 from the first vertexCount vertices; weights and indexTriples hold three entries per further
// vertex of level 0.
void GrClothAddLod(HGrCloth cloth, u32 vertexCount, u32 indexCount, const u16 *indices, const f32 *weights,
                   const u16 *indexTriples);
// One weight per unlocked vertex of level 0: how far its output moves towards its skinned position.
void GrClothSetSoftLock(HGrCloth cloth, u32 count, const f32 *weights);
void GrClothAddShape(HGrCloth cloth, u32 type, u32 bone, const GrVec3 &centre, const GrVec3 &axis,
                     f32 radius);
void GrClothSetLod(HGrCloth cloth, u32 level);
// Steps the cloth at most once, when a step is due, following the model's transforms for the submodel;
// force is an acceleration in world units per second squared.
void GrClothUpdate(HGrCloth cloth, f32 elapsed, u32 iterations, HGrModel model, u32 submodel,
                   const GrVec3 &force, f32 mass);
// The global switch: while off, cloths neither step nor output anything.
void GrClothEnable(bool enable);
