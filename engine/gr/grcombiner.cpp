/*
 * Computes one matrix for each transform group of a model's submodels, averaging up to four world
 * transforms, and moves the group bounds with them. GrCombinerBuild lays out the slots and writes
 * a program of blend and copy records; callers then store world transforms by world index, and
 * GrCombinerUpdate runs the program and derives the submodel bounds. Inputs and results share the
 * slots of m_combined, so a run overwrites some of its own inputs, which have to be stored again
 * before the next run. m_combinedDirty requests that run: stores and builds set it, an update
 * clears it.
 */
#include "engine/gr/grcombiner.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr u32 NONE = 0xFFFFFFFF;
// Transforms that may be logged before the rest are replaced silently.
constexpr u32 BAD_TRANSFORMS_LOGGED = 8;

// Counts every replaced transform, logged or not, over all combiners.
u32 s_badTransforms;

// No offsets are kept per group, so readers walk the groups in order and step by each count: with
// counts {2, 1}, group 1 starts at entry 2 of transformIndices.
struct GroupLayout {
    u32 transformCount; // world indices the geometry names (1 + the largest)
    u32 groupCount;
    const u32 *groupTransformCounts;
    const u32 *transformIndices; // the groups' world indices, group after group
};

GroupLayout LayoutOf(const GrSubmodel &submodel) {
    GroupLayout layout;
    if (submodel.dynaset) {
        layout.transformCount = submodel.dynaset->m_transformCount;
        layout.groupCount = submodel.dynaset->m_groupCount;
        IGrDynGetGroupTransforms(submodel.dynaset, &layout.groupTransformCounts, &layout.transformIndices);
    } else {
        layout.transformCount = IGrGeosetGetTransformCount(submodel.geoset);
        layout.groupCount = IGrGeosetGetGroupCount(submodel.geoset);
        IGrGeosetGetGroupTransforms(submodel.geoset, &layout.groupTransformCounts, &layout.transformIndices);
    }
    return layout;
}

// The flags decide, not the elements: a zeroed slot has no flags and so counts as a translation by
// zero.
bool HasRotationOrScale(const GrMatrix &m) {
    return (m.flags & (GR_MATRIX_ROTATION | GR_MATRIX_SCALE)) != 0;
}

// The section's record size for blends of k (copies: k = 1).
void RunRecord(GrCombiner *combiner, const u32 *record, u32 sources) {
    // Indexed by the source count, so all sources weigh the same; entry 0 is a placeholder.
    static const f32 s_weights[5] = {0, 1, 0.5f, 0.33333334f, 0.25f};
    GrMatrix *slots = combiner->m_combined.Ptr();
    if (sources == 1) {
        slots[record[0]] = slots[record[1]];
        return;
    }
    // Summed in a local because the destination slot may also be one of the sources.
    GrMatrix result{};
    for (u32 e = 0; e < 12; ++e) {
        f32 sum = 0;
        for (u32 s = 0; s < sources; ++s) sum += slots[record[1 + s]].m[e];
        result.m[e] = sum * s_weights[sources];
    }
    // One rotated or scaled source marks the whole blend as such; a blend of pure translations
    // keeps the cheap path in GrCombinerUpdate.
    for (u32 s = 0; s < sources; ++s) result.flags |= slots[record[1 + s]].flags;
    slots[record[0]] = result;
}

void ReportInvalid(const GrCombiner *combiner, u32 position, u32 debugTag) {
    const u32 count = combiner->m_instructions.Count();
    LogPrintfA(2, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x", position, count,
               debugTag);
    char line[160];
    u32 used;
    u32 first, last;
    if (count < 8) {
        used = (u32)snprintf(line, sizeof(line), "GrCombiner: All instructions: ");
        first = 0;
        last = count;
    } else {
        // A longer program shows up to eight words from the failing position: failing at 10 of 12
        // prints words 10 and 11, failing at the very end prints none.
        used = (u32)snprintf(line, sizeof(line), "GrCombiner: Instructions: ");
        first = position < count ? position : count;
        last = first + 8 < count ? first + 8 : count;
    }
    // snprintf returns the length it wanted, which may exceed the buffer; testing used first keeps
    // the unsigned subtraction from wrapping.
    for (u32 i = first; i < last && used < sizeof(line); ++i)
        used += (u32)snprintf(line + used, sizeof(line) - used, "%08x ", combiner->m_instructions[i]);
    LogPrintfA(2, "%s", line);
}

// Runs the four sections; false (after the report) at a record that names a slot out of range or runs
// past the program.
bool RunInstructions(GrCombiner *combiner, u32 debugTag) {
    const u32 count = combiner->m_instructions.Count();
    const u32 slotCount = combiner->m_combined.Count();
    const u32 *words = combiner->m_instructions.Ptr();
    u32 at = 0;
    for (u32 sources = 4; sources >= 1; --sources) {
        for (;;) {
            // All four end marks must be present, so an empty program fails here at position 0.
            if (at >= count) {
                ReportInvalid(combiner, at, debugTag);
                return false;
            }
            if (words[at] == GR_COMBINER_SECTION_END) {
                ++at;
                break;
            }
            // The length is tested before any operand is read: a two-source record at word 5 of 7
            // needs words 5 to 7 and is refused.
            bool valid = at + 1 + sources <= count;
            for (u32 i = 0; valid && i <= sources; ++i) valid = words[at + i] < slotCount;
            // Records ahead of the bad one have already changed their slots, so after a failure
            // the matrices are a mix of inputs and results.
            if (!valid) {
                ReportInvalid(combiner, at, debugTag);
                return false;
            }
            RunRecord(combiner, words + at, sources);
            at += 1 + sources;
        }
    }
    return true;
}

} // namespace

void GrCombinerClear(GrCombiner *combiner) {
    combiner->m_dynasetToBound.Clear();
    combiner->m_combinedBound.Clear();
    combiner->m_combinedDirty = 0;
    combiner->m_combinedRange.Clear();
    combiner->m_combined.Clear();
    combiner->m_combinedTransformedBound.Clear();
    combiner->m_instructions.Clear();
    combiner->m_worldToCombined.Clear();
}

// dest and source must be different objects, since dest is emptied first. Dynaset pointers are
// copied as they are, so both combiners read their bounds from the same dynasets.
void GrCombinerCopy(GrCombiner *dest, const GrCombiner &source) {
    GrCombinerClear(dest);
    dest->m_dynasetToBound.AddCount(source.m_dynasetToBound.Ptr(), source.m_dynasetToBound.Count());
    dest->m_combinedBound.AddCount(source.m_combinedBound.Ptr(), source.m_combinedBound.Count());
    dest->m_combinedDirty = source.m_combinedDirty;
    dest->m_combinedRange.AddCount(source.m_combinedRange.Ptr(), source.m_combinedRange.Count());
    dest->m_combined.AddCount(source.m_combined.Ptr(), source.m_combined.Count());
    dest->m_combinedTransformedBound.AddCount(source.m_combinedTransformedBound.Ptr(),
                                              source.m_combinedTransformedBound.Count());
    dest->m_instructions.AddCount(source.m_instructions.Ptr(), source.m_instructions.Count());
    dest->m_worldToCombined.AddCount(source.m_worldToCombined.Ptr(), source.m_worldToCombined.Count());
}

void GrCombinerBuild(GrCombiner *combiner, u32 submodelCount, GrSubmodel *submodels) {
    GrCombinerClear(combiner);

    u32 worldCount = 0;
    // Running sum of group counts: submodels with 2 and 3 groups give {0, 2, 5}, so submodel k
    // owns slots [k] up to but not including [k + 1].
    combiner->m_combinedRange.SetCount(submodelCount + 1);
    combiner->m_combinedRange[0] = 0;
    for (u32 k = 0; k < submodelCount; ++k) {
        GroupLayout layout = LayoutOf(submodels[k]);
        if (layout.transformCount > worldCount) worldCount = layout.transformCount;
        combiner->m_combinedRange[k + 1] = combiner->m_combinedRange[k] + layout.groupCount;
    }
    const u32 combinedTransformRange = combiner->m_combinedRange[submodelCount];
    ASSERT(combinedTransformRange);

    // Every world index points at the group with the fewest transforms that uses it; between equals, at
    // the highest slot.
    static TArray<u32> s_best{16};
    // Scratch shared by all builds, so two builds must not overlap.
    s_best.SetCount(worldCount);
    combiner->m_worldToCombined.SetCount(worldCount);
    for (u32 w = 0; w < worldCount; ++w) s_best[w] = combiner->m_worldToCombined[w] = NONE;
    u32 totalTransformCount = 0;
    for (u32 k = 0; k < submodelCount; ++k) {
        GroupLayout layout = LayoutOf(submodels[k]);
        const u32 *indices = layout.transformIndices;
        for (u32 g = 0; g < layout.groupCount; ++g) {
            const u32 c = combiner->m_combinedRange[k] + g;
            const u32 n = layout.groupTransformCounts[g];
            // The count sits above the low 24 bits and the slot is subtracted, so a smaller key
            // means fewer transforms, then a higher slot. One transform at slot 1 gives 0xFFFFFF,
            // two at slot 0 give 0x2000000. This ordering needs slots below 0x1000000.
            const u32 key = n * 0x1000000u - c;
            for (u32 t = 0; t < n; ++t) {
                const u32 w = indices[t];
                if (key < s_best[w]) {
                    s_best[w] = key;
                    combiner->m_worldToCombined[w] = c;
                }
            }
            indices += n;
            totalTransformCount += n;
        }
    }

    // The lowest index of a blended group keeps the group's slot (the blend reads it before writing the
    // result there); the others, and indices no group uses, get extra slots of their own.
    u32 directPlacements = 0, extra = 0;
    for (u32 w = worldCount; w-- > 0;) {
        // Keys up to 0x1000000 come from groups with a single transform. Such an index is stored
        // straight into its group's slot and needs no record there.
        if (s_best[w] < 0x1000001) {
            ++directPlacements;
            continue;
        }
        const u32 slot = combiner->m_worldToCombined[w];
        bool shared = false;
        for (u32 lower = 0; lower < w && !shared; ++lower)
            shared = combiner->m_worldToCombined[lower] == slot;
        // An index no group uses still gets a slot, so that storing or saving it never goes
        // through NONE.
        if (slot == NONE || shared) combiner->m_worldToCombined[w] = combinedTransformRange + extra++;
    }
    combiner->m_combined.SetCount(combinedTransformRange + extra);
    memset(combiner->m_combined.Ptr(), 0, combiner->m_combined.Bytes());
    ASSERT(combinedTransformRange >= directPlacements);
    ASSERT(totalTransformCount >= combinedTransformRange);

    // Each group would take 1 + n words, a directly placed one takes none (2 saved), and four end
    // marks follow. Group 0 using indices 0 and 1 and group 1 using index 0 give 2 + 3 - 2 + 4 =
    // 7: one blend record of 3 words plus the marks.
    const u32 instructionCount = combinedTransformRange + totalTransformCount - 2 * directPlacements + 4;
    combiner->m_instructions.SetCount(instructionCount);
    u32 instruction = 0;
    // Larger blends must come first, and within a section lower slots first. An index lives in its
    // smallest group, at the highest slot among equals, so that group's record is the last to read
    // it and may then overwrite it. Any other order would feed results into later blends.
    for (u32 n = 4; n >= 1; --n) {
        for (u32 k = 0; k < submodelCount; ++k) {
            GroupLayout layout = LayoutOf(submodels[k]);
            const u32 *indices = layout.transformIndices;
            for (u32 g = 0; g < layout.groupCount; ++g) {
                const u32 c = combiner->m_combinedRange[k] + g;
                const u32 transformCount = layout.groupTransformCounts[g];
                ASSERT(transformCount);
                // There are sections for one to four sources only; a larger group would get no
                // record.
                ASSERT(transformCount <= 4);
                // A single-transform group is skipped when its index is stored in its own slot;
                // other groups using the same index get a copy record.
                if (transformCount == n && !(n == 1 && combiner->m_worldToCombined[indices[0]] == c)) {
                    ASSERT(instruction + 1 + n < instructionCount);
                    combiner->m_instructions[instruction++] = c;
                    for (u32 t = 0; t < n; ++t)
                        combiner->m_instructions[instruction++] = combiner->m_worldToCombined[indices[t]];
                }
                indices += transformCount;
            }
        }
        combiner->m_instructions[instruction++] = GR_COMBINER_SECTION_END;
    }
    ASSERT(instruction == instructionCount);

    combiner->m_combinedBound.SetCount(combinedTransformRange);
    combiner->m_combinedTransformedBound.SetCount(combinedTransformRange);
    memset(combiner->m_combinedTransformedBound.Ptr(), 0, combiner->m_combinedTransformedBound.Bytes());
    for (u32 k = 0; k < submodelCount; ++k) {
        const u32 first = combiner->m_combinedRange[k];
        GrBound *bounds = combiner->m_combinedBound.Ptr() + first;
        if (submodels[k].dynaset) {
            IGrDynGetGroupBounds(submodels[k].dynaset, bounds);
            combiner->m_dynasetToBound.Add({submodels[k].dynaset, first});
        } else {
            IGrGeosetComputeGroupBounds(submodels[k].geoset, bounds);
            const GrBound &b = bounds[0];
            // Untransformed sphere as a starting value; GrCombinerUpdate recomputes the spheres of
            // all group slots.
            combiner->m_combinedTransformedBound[first] = {b.m_center.x, b.m_center.y, b.m_center.z,
                                                           b.m_sphereRadius};
        }
    }
    combiner->m_combinedDirty = 1;
}

// Call after the frame's transforms are stored. The program runs only when something was stored,
// but bounds are recomputed either way, because a dynaset's bound can change without any new
// transform.
void GrCombinerUpdate(GrCombiner *combiner, u32 submodelCount, GrSubmodel *submodels, u32 debugTag) {
    if (combiner->m_combinedDirty) {
        combiner->m_combinedDirty = 0;
        if (!RunInstructions(combiner, debugTag)) {
            // The rebuild zeroes the slots and sets the dirty flag again. Submodel bounds keep
            // their previous values for this call, and the transforms must be stored anew before
            // the next one.
            GrCombinerBuild(combiner, submodelCount, submodels);
            return;
        }
    } else {
        ASSERTMSG(combiner->m_combinedDirty || combiner->m_dynasetToBound.Count(),
                  "m_combinedDirty || m_dynasetToBound.Count()");
    }
    // Has to precede the sphere loop below, which reads these bounds.
    for (u32 i = 0; i < combiner->m_dynasetToBound.Count(); ++i) {
        const GrCombinerDynasetBound &pair = combiner->m_dynasetToBound[i];
        combiner->m_combinedBound[pair.slot] = pair.dynaset->m_bound;
    }
    ASSERTMSG(combiner->m_combinedTransformedBound.Count(), "m_combinedTransformedBound.Count()");
    ASSERTMSG(combiner->m_combinedTransformedBound.Count() == combiner->m_combinedBound.Count(),
              "m_combinedTransformedBound.Count() == m_combinedBound.Count()");

    for (u32 i = combiner->m_combinedBound.Count(); i-- > 0;) {
        const GrBound &b = combiner->m_combinedBound[i];
        const GrMatrix &m = combiner->m_combined[i];
        GrVec3 centre = b.m_center;
        f32 radius = b.m_sphereRadius;
        if (!HasRotationOrScale(m)) {
            centre = {centre.x + m.m[3], centre.y + m.m[7], centre.z + m.m[11]};
        } else {
            centre = GrMatrixTransformPoint(m, centre);
            // The largest scale keeps the sphere enclosing when the axes are scaled differently.
            radius *= GrMatrixGetMaxScale(m);
        }
        combiner->m_combinedTransformedBound[i] = {centre.x, centre.y, centre.z, radius};
    }
    for (u32 k = 0; k < submodelCount; ++k) {
        const u32 first = combiner->m_combinedRange[k];
        const u32 n = combiner->m_combinedRange[k + 1] - first;
        const GrMatrix &m = combiner->m_combined[first];
        // A lone translated group keeps its whole bound with just the centre moved; otherwise the
        // bound is rebuilt from the group spheres, which loses any tighter shape.
        if (n == 1 && !HasRotationOrScale(m)) {
            GrBound bound = combiner->m_combinedBound[first];
            bound.m_center = {bound.m_center.x + m.m[3], bound.m_center.y + m.m[7],
                              bound.m_center.z + m.m[11]};
            submodels[k].bound = bound;
        } else {
            submodels[k].bound = GrBoundFromSpheres(n, combiner->m_combinedTransformedBound.Ptr() + first);
        }
    }
}

// An index beyond those the geometry names is dropped after the assert. The matrix may land in a
// blended group's slot, so it is readable there only until the program runs.
void GrCombinerStoreTransform(GrCombiner *combiner, u32 index, const GrMatrix &matrix) {
    ASSERTMSG(index < combiner->m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    if (index >= combiner->m_worldToCombined.Count()) return;
    combiner->m_combined[combiner->m_worldToCombined[index]] = matrix;
    combiner->m_combinedDirty = 1;
}

void GrCombinerSetTransform(GrCombiner *combiner, u32 index, u32 debugTag) {
    GrMatrix m = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    ASSERTMSG(!(m.flags & GR_MATRIX_SHEAR), "!(m.flags & GR_MATRIX_SHEAR)");
    f32 lengths[3];
    bool bad = false;
    for (u32 r = 0; r < 3; ++r) {
        const f32 *row = m.m + 4 * r;
        // These are squared lengths, so a finite but huge element such as 1e20 overflows to
        // infinity and is caught too. The negated comparison also rejects a NaN translation.
        lengths[r] = std::fabs(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        bad = bad || !std::isfinite(lengths[r]) || !(std::fabs(row[3]) < 1e6f);
    }
    if (bad) {
        if (s_badTransforms++ < BAD_TRANSFORMS_LOGGED) {
            LogPrintfA(2, "Bad transform (index %d) set on model 0x%x. (%f, %f, %f)", (i32)index, debugTag,
                       (double)lengths[0], (double)lengths[1], (double)lengths[2]);
            for (u32 r = 0; r < 3; ++r) {
                const f32 *row = m.m + 4 * r;
                LogPrintfA(2, "(%f, %f, %f, %f)", (double)row[0], (double)row[1], (double)row[2],
                           (double)row[3]);
            }
        }
        // Identity keeps one bad input from spreading through the blends into the bounds.
        m = GrMatrixIdentity();
    }
    GrCombinerStoreTransform(combiner, index, m);
}

// Points into m_combined, so the result lasts only until the slots are next rebuilt or cleared,
// and holds finished blends only after GrCombinerUpdate.
const GrMatrix *GrCombinerGetSubmodelTransforms(const GrCombiner *combiner, u32 submodel, u32 *count) {
    const u32 offset = combiner->m_combinedRange[submodel];
    *count = combiner->m_combinedRange[submodel + 1] - offset;
    ASSERTMSG(offset + *count <= combiner->m_combinedBound.Count(),
              "offset + count <= m_combinedBound.Count()");
    return combiner->m_combined.Ptr() + offset;
}

// Save between storing and updating: after a run, an index that lives in a blended group's slot
// reads back as the blend. Entries are ordered by world index, not by slot, so they stay usable
// when a rebuild moves the slots.
void GrCombinerSaveTransforms(const GrCombiner *combiner, TArray<GrMatrix> *scratch) {
    const u32 count = combiner->m_worldToCombined.Count();
    scratch->SetCount(count);
    for (u32 w = 0; w < count; ++w) (*scratch)[w] = combiner->m_combined[combiner->m_worldToCombined[w]];
}

// Copies as many matrices as both sides have; a shorter list leaves the remaining indices as they
// were.
void GrCombinerRestoreTransforms(GrCombiner *combiner, u32 count, const GrMatrix *saved) {
    const u32 worldCount = combiner->m_worldToCombined.Count();
    for (u32 w = 0; w < count && w < worldCount; ++w)
        combiner->m_combined[combiner->m_worldToCombined[w]] = saved[w];
    combiner->m_combinedDirty = 1;
}

u32 GrCombinerGetBadTransformCount() {
    return s_badTransforms;
}
