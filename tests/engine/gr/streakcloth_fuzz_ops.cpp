/*
 * Turns a byte string into calls on a streak or a cloth object, looking for crashes and broken
 * results. A run takes creation parameters from the front of the input, then reads one operation
 * number at a time with its arguments, until the input or the operation limit is used up. Several
 * values may land just past the valid range, so the called services meet bad arguments too.
 * Drawing checks the produced indices against the vertex count, and a run that got its object
 * draws once more before closing it. The cloth follows a stub model whose transforms come from the
 * input.
 */
#include "tests/engine/gr/streakcloth_fuzz_ops.h"

#include "engine/gr/grcloth.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grstreak.h"
#include "tests/engine/gr/grfuzzbytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Sequences end after this many operations, so that one input stays quick.
constexpr u32 MAX_OPERATIONS = 64;

void Check(bool condition, const char *what) {
    GrFuzzCheck(condition, "streakcloth_fuzz", what);
}

struct Reader : GrFuzzBytes {
    // Half the time a small value in [0, 4) in steps of 1/16, else raw bits (any float, NaN included).
    f32 Float() {
        const u8 choice = Take<u8>();
        // An even choice byte gives (choice >> 1) / 32, so 64 becomes 1.0 and 254 becomes 3.96875;
        // an odd one spends four more bytes on raw bits.
        return choice & 1 ? Take<f32>() : (f32)(choice >> 1) / 32.0f;
    }
    // Braced initialisers are evaluated left to right, so x, y and z use up the input in that
    // order with any compiler.
    GrVec3 Vec3() { return {Float(), Float(), Float()}; }
    bool Done() const { return size == 0; }
};

// The draw's check: the indices name written vertices, the counts are what the services report.
void DrawAndCheck(CIGrDynGeometry *geometry, const GrMatrix *transforms) {
    const u32 vertexCount = geometry->GetVertexCount(), indexCount = geometry->GetIndexCount();
    const u32 stride = GrFvfGetCountedSize(geometry->GetFvf());
    std::vector<u8> vertices((size_t)vertexCount * stride + 1);
    std::vector<u16> indices(indexCount + 1);
    // Starts at a value outside 0 and 1, so the check below also fails when the call leaves it
    // unwritten.
    u32 pretransformed = 9;
    geometry->OutputVertices(vertexCount, vertices.data(), geometry->GetFvf(), indexCount, indices.data(),
                             transforms, nullptr, &pretransformed, 0x2000);
    Check(pretransformed <= 1, "pretransformed flag");
    for (u32 i = 0; i < indexCount; ++i) Check(indices[i] < vertexCount, "index past the vertices");
}

// The model the cloth follows: one transform per group of the cloth, from the input.
std::vector<GrMatrix> s_modelTransforms;

// Hands out the vector's own storage. The update operation only overwrites elements in place, so
// the pointer holds until the next run assigns the vector again.
void ModelTransforms(CIGrIdObject *, u32, u32 *count, const GrMatrix **transforms) {
    *count = (u32)s_modelTransforms.size();
    *transforms = s_modelTransforms.data();
}

u32 ModelDebugTag(u32) {
    return 0;
}

GrMatrix TakeMatrix(Reader *in) {
    GrMatrix m = GrMatrixIdentity();
    const u8 kind = in->Take<u8>();
    // An odd kind fills the whole matrix with anything and takes five flag bits; an even one keeps
    // the identity and sets just the translation in elements 3, 7 and 11.
    if (kind & 1) {
        for (f32 &value : m.m) value = in->Float();
        m.flags = in->Take<u8>() & 0x1F;
    } else {
        m.m[3] = in->Float();
        m.m[7] = in->Float();
        m.m[11] = in->Float() * (kind & 2 ? 100 : 1); // now and then a jump
    }
    return m;
}

} // namespace

void StreakFuzzRun(const u8 *data, size_t size) {
    Reader in{{data, size}};
    HGrStreak streak = GrStreakCreate(in.Take<u8>() % 4);
    auto *ptr = (CIGrStreak *)HandleGetObject(streak, GR_GEOMETRY_ACCESS_KEY);
    for (u32 op = 0; op < MAX_OPERATIONS && !in.Done(); ++op) {
        // The count before the operation is the index a new emitter must get; -1 is the answer for
        // a refusal.
        const u32 emitters = ptr->m_emitters.Count();
        switch (in.Take<u8>() % 5) {
        case 0: {
            const f32 lifetime = in.Float(), period = in.Float(), scale = in.Float();
            const i32 index = GrStreakAddEmitter(streak, lifetime, period, scale, in.Take<u8>() & 7);
            Check(index == -1 || (u32)index == emitters, "emitter index");
            break;
        }
        case 1:
            if (emitters) {
                // Taken in a statement of its own, since the order in which call arguments are
                // evaluated is unspecified and an input has to replay the same way.
                const u32 color = in.Take<u32>();
                GrStreakSetColor(streak, in.Take<u8>() % emitters, &color);
            }
            break;
        case 2:
            if (emitters) {
                const u32 emitter = in.Take<u8>() % emitters;
                const f32 elapsed = in.Float();
                const GrVec3 a = in.Vec3(), velocityA = in.Vec3(), b = in.Vec3(), velocityB = in.Vec3();
                GrStreakUpdateEmitter(streak, emitter, elapsed, a, velocityA, b, velocityB);
            }
            break;
        case 3: GrStreakUpdateBound(streak); break;
        default: DrawAndCheck(ptr, nullptr); break;
        }
    }
    Check(ptr->GetVertexCount() <= GR_STREAK_MAX_VERTICES, "vertex count");
    DrawAndCheck(ptr, nullptr);
    HandleClose(streak);
}

void ClothFuzzRun(const u8 *data, size_t size) {
    Reader in{{data, size}};
    const u32 texSets = in.Take<u8>() % 6;
    const u32 vertexCount = in.Take<u8>() % 48;
    const u32 flags = in.Take<u8>() & 7;
    // Modulo vertexCount + 2 reaches vertexCount + 1, one more than there are vertices to lock;
    // the indices below likewise reach past the last vertex.
    const u32 locked = in.Take<u8>() % (vertexCount + 2);
    const u32 groupCount = in.Take<u8>() % 4;
    const u32 indexCount = in.Take<u8>() % 96;
    const u8 groupChoice = in.Take<u8>();

    const u32 stride = 12 + 8 * (texSets ? texSets : 1);
    std::vector<u8> vertices((size_t)vertexCount * stride);
    for (u32 i = 0; i < vertexCount; ++i) {
        const GrVec3 p = in.Vec3();
        memcpy(&vertices[(size_t)i * stride], &p, sizeof(p));
        for (u32 k = 12; k < stride; ++k) vertices[(size_t)i * stride + k] = in.Take<u8>();
    }
    std::vector<u16> indices(indexCount + 1);
    for (u32 i = 0; i < indexCount; ++i) indices[i] = (u16)(in.Take<u8>() % (vertexCount + 2));
    // The arrays are sized for at least one group, while a groupCount of 0 still goes to the
    // create call unchanged.
    const u32 groups = groupCount ? groupCount : 1;
    std::vector<u32> vertexGroups(vertexCount + 1), groupTransformCounts(groups),
        transformIndices(4 * groups);
    for (u32 &group : vertexGroups) group = in.Take<u8>() % (groups + 1);
    for (u32 &count : groupTransformCounts) count = in.Take<u8>() % 6;
    for (u32 &index : transformIndices) index = in.Take<u8>() % 8;
    const u32 transformIndexCount = in.Take<u8>() % (4 * groups + 1);
    HGrCloth cloth = GrClothCreate(texSets, vertexCount, vertices.data(), indexCount, indices.data(), locked,
                                   groupChoice & 1 ? vertexGroups.data() : nullptr, groupCount,
                                   groupChoice & 2 ? groupTransformCounts.data() : nullptr,
                                   transformIndexCount, transformIndices.data(), flags);
    if (!cloth) return;
    auto *ptr = (CIGrCloth *)HandleGetObject(cloth, GR_GEOMETRY_ACCESS_KEY);

    // Static because the seam is given its address; the last call of the run unregisters it, so no
    // table stays behind for the next one.
    static GrModelProcs s_procs = g_grModelSeam.Defaults();
    s_procs.getTransforms = ModelTransforms;
    s_procs.getDebugTag = ModelDebugTag;
    g_grModelSeam.Register(&s_procs);
    s_modelTransforms.assign(ptr->m_groupCount, GrMatrixIdentity());
    HGrModel model = (HGrModel)HandleCreate(NEW(CIGrIdObject)(DDI_ID_MODEL), "HGrModel", GR_MODEL_ACCESS_KEY,
                                            nullptr, nullptr);

    for (u32 op = 0; op < MAX_OPERATIONS && !in.Done(); ++op) {
        const u32 positions = ptr->m_cps[0].GetPositionCount();
        switch (in.Take<u8>() % 9) {
        case 0: {
            const u32 level = in.Take<u8>() % 3, count = in.Take<u8>() % 48;
            std::vector<u16> pairs(2 * count + 1);
            std::vector<f32> lengths(count + 1);
            for (u32 i = 0; i < 2 * count; ++i) pairs[i] = (u16)(in.Take<u8>() % (positions + 1));
            for (u32 i = 0; i < count; ++i) lengths[i] = in.Float();
            GrClothAddConstraints(cloth, level, count, pairs.data(), lengths.data());
            break;
        }
        case 1: {
            const u32 count = in.Take<u8>() % (positions + 2), lodIndexCount = in.Take<u8>() % 64;
            std::vector<u16> lodIndices(lodIndexCount + 1);
            for (u32 i = 0; i < lodIndexCount; ++i) lodIndices[i] = (u16)(in.Take<u8>() % (count + 1));
            // Positions beyond count, each with three weights and three indices: 10 positions and
            // a count of 4 give 6 and 18. A count above positions would wrap the unsigned
            // difference, so it gives 0.
            const u32 expanded = positions > count ? positions - count : 0;
            std::vector<f32> weights(3 * expanded + 1);
            std::vector<u16> triples(3 * expanded + 1);
            for (u32 i = 0; i < 3 * expanded; ++i) {
                weights[i] = in.Float();
                triples[i] = (u16)(in.Take<u8>() % (count + 1));
            }
            GrClothAddLod(cloth, count, lodIndexCount, lodIndices.data(), weights.data(), triples.data());
            break;
        }
        case 2: {
            const u32 count = in.Take<u8>() % (positions + 2);
            std::vector<f32> weights(count + 1);
            for (u32 i = 0; i < count; ++i) weights[i] = in.Float();
            GrClothSetSoftLock(cloth, count, weights.data());
            break;
        }
        case 3: {
            const u32 type = in.Take<u8>() % 4, bone = in.Take<u8>() % (ptr->m_groupCount + 1);
            const GrVec3 centre = in.Vec3(), axis = in.Vec3();
            GrClothAddShape(cloth, type, bone, centre, axis, in.Float());
            break;
        }
        case 4: GrClothSetLod(cloth, in.Take<u8>() % 3); break;
        case 5: {
            for (GrMatrix &transform : s_modelTransforms) transform = TakeMatrix(&in);
            const f32 elapsed = in.Float();
            const u32 iterations = in.Take<u8>() % 6;
            const GrVec3 force = in.Vec3();
            GrClothUpdate(cloth, elapsed, iterations, model, 0, force, in.Float());
            break;
        }
        case 6: GrClothEnable(in.Take<u8>() & 1); break;
        // An ordinary frame with gravity along z, so the cloth also moves by plausible steps
        // between arbitrary updates; the transforms are the ones last set.
        case 7: GrClothUpdate(cloth, 1.0f / 30, in.Take<u8>() % 6, model, 0, {0, 0, -9.8f}, 1); break;
        default: DrawAndCheck(ptr, s_modelTransforms.data()); break;
        }
    }
    DrawAndCheck(ptr, s_modelTransforms.data());
    // The switch takes no cloth and so is shared; an input may have left it off, and the next run
    // would start that way.
    GrClothEnable(true);
    HandleClose(model);
    HandleClose(cloth);
    g_grModelSeam.Register(nullptr);
}
