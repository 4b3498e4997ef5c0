// The transform combiner of a model. A model's geometry is split into vertex groups, each bound to one to
// four world transforms (the bones that move it). Callers set world transforms by world index; the back
// end wants one matrix per group. The combiner maps world indices to slots of one array of combined
// matrices, keeps a short program of blend instructions that turns the stored world matrices into the
// per-group matrices (equal-weight averages), and keeps the bounds: per group in the geometry's space,
// carried into world space, and from those one world bound per submodel.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grmatrix.h"

class CIGrDynGeometry;
struct GrSubmodel;

// End of an instruction section.
constexpr u32 GR_COMBINER_SECTION_END = 0xFFFFFFFF;

struct GrCombinerDynasetBound {
    CIGrDynGeometry *dynaset;
    u32 slot; // its first group's entry of m_combinedBound
};

// Instructions: four sections, each a run of records ended by GR_COMBINER_SECTION_END: blends of four
// {destination, source x 4}, of three, of two, then copies {destination, source}.
struct GrCombiner {
    TArray<GrCombinerDynasetBound> m_dynasetToBound{4};
    TArray<GrBound> m_combinedBound{8};
    u32 m_combinedDirty = 0;
    TArray<u32> m_combinedRange{8}; // submodel k's first slot; the last entry the group total
    TArray<GrMatrix> m_combined{8}; // the group slots, then extra slots of world transforms
    TArray<GrSphere> m_combinedTransformedBound{8};
    TArray<u32> m_instructions{16};
    TArray<u32> m_worldToCombined{8};
};

// Builds everything from the submodels' geometry; every slot is a zero matrix afterwards.
void GrCombinerBuild(GrCombiner *combiner, u32 submodelCount, GrSubmodel *submodels);
// Runs the instructions when dirty, refreshes dynaset bounds, the world spheres and every submodel's
// bound. An instruction naming a slot out of range is logged and the combiner rebuilt.
void GrCombinerUpdate(GrCombiner *combiner, u32 submodelCount, GrSubmodel *submodels, u32 debugTag);
// Stores the current world transform at the world index; a bad one (non-finite, or a translation of 1e6
// or more) is logged (the first 8 of the process) and replaced by the identity.
void GrCombinerSetTransform(GrCombiner *combiner, u32 index, u32 debugTag);
// Stores a matrix at the world index as it is.
void GrCombinerStoreTransform(GrCombiner *combiner, u32 index, const GrMatrix &matrix);
const GrMatrix *GrCombinerGetSubmodelTransforms(const GrCombiner *combiner, u32 submodel, u32 *count);
// Copies the world transforms, in world-index order, into scratch (grown to fit).
void GrCombinerSaveTransforms(const GrCombiner *combiner, TArray<GrMatrix> *scratch);
void GrCombinerRestoreTransforms(GrCombiner *combiner, u32 count, const GrMatrix *saved);
void GrCombinerCopy(GrCombiner *dest, const GrCombiner &source);
void GrCombinerClear(GrCombiner *combiner);
// The number of bad transforms seen since start (for tests).
u32 GrCombinerGetBadTransformCount();
