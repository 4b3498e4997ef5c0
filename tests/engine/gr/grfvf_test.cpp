/*
 * Checks vertex format conversion, from the registered fast paths down to packing, sizes and
 * texture matrices. One table of format pairs drives two tests: the first compares it with the
 * converter list, the second runs each row on random vertices and holds the result against the
 * generic path. The other tests use small vertices worked out by hand, laid out as floats with
 * indices and packed words copied into their slots. Two service slots are then called through the
 * driver interface, and misuse is expected to assert. Each random generator has a fixed seed, so a
 * failure repeats.
 */
#include "engine/gr/grddi.h"
#include "engine/gr/grfvf.h"
#include "tests/engine/gr/grtestutil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace grfvf_test {

namespace {

// The three values together are the lookup key of a converter. A format pair alone is not enough:
// 0x0105 from 0x0305 stands in the table twice, once for each value of transform.
struct Triple {
    u32 dest, source, transform;
};

// The fast paths, in their order of registration.
const Triple s_fastPaths[44] = {
    {0x0001, 0x0005, 0}, {0x0005, 0x0001, 0}, {0x0005, 0x0007, 1}, {0x0101, 0x0105, 0}, {0x0105, 0x0101, 0},
    {0x0105, 0x0105, 1}, {0x0101, 0x0103, 1}, {0x0105, 0x0107, 1}, {0x0301, 0x0305, 0}, {0x0305, 0x0301, 0},
    {0x0305, 0x0305, 1}, {0x0305, 0x0307, 1}, {0x0701, 0x0705, 0}, {0x0705, 0x0701, 0}, {0x0705, 0x0705, 1},
    {0x0705, 0x0707, 1}, {0x0f01, 0x0f05, 0}, {0x0f05, 0x0f01, 0}, {0x0f05, 0x0f05, 1}, {0x0f05, 0x0f07, 1},
    {0x0005, 0x0105, 0}, {0x0005, 0x0305, 0}, {0x0005, 0x0705, 0}, {0x0005, 0x0f05, 0}, {0x0005, 0x0107, 1},
    {0x0005, 0x0307, 1}, {0x0005, 0x0707, 1}, {0x0005, 0x0f07, 1}, {0x0705, 0x0105, 0}, {0x0705, 0x0305, 0},
    {0x0105, 0x0305, 0}, {0x0705, 0x0105, 1}, {0x0705, 0x0305, 1}, {0x0105, 0x0305, 1}, {0x0141, 0x0135, 0},
    {0x0341, 0x0335, 0}, {0x0341, 0x0337, 1}, {0x0343, 0x0337, 0}, {0x0741, 0x0735, 0}, {0x0741, 0x0737, 1},
    {0x0743, 0x0737, 0}, {0x0f41, 0x0f37, 1}, {0x0f43, 0x0f37, 0}, {0x0f41, 0x0f35, 0},
};

// Ties the two helpers below together: RandomTransforms makes this many matrices and
// RandomVertices draws indices below it, so a converter that follows a group index stays inside
// the array.
constexpr u32 GROUPS = 4;

// Random vertices of a format: floats in [-1, 1] and group indices below GROUPS.
std::vector<u8> RandomVertices(u32 fvf, u32 count, std::mt19937 &random) {
    std::vector<u8> bytes((size_t)count * GrFvfGetSize(fvf));
    std::uniform_real_distribution<f32> value(-1, 1);
    u8 *p = bytes.data();
    for (u32 v = 0; v < count; ++v) {
        // Fields lie in a vertex in ascending bit order, so walking the low 16 bits upwards visits
        // them as they are stored. For 0x0107 that is position, group, normal and texture set 0.
        for (u32 bit = 1; bit & 0xFFFF; bit <<= 1) {
            if (!(fvf & bit)) continue;
            u32 size = GrFvfGetSize(bit);
            if (bit == GR_FVF_GROUP || bit == GR_FVF_DIFFUSE) {
                // A group index selects a matrix and has to be bounded; a diffuse colour is only
                // carried along, so it may be any 32-bit word.
                u32 word = bit == GR_FVF_GROUP ? random() % GROUPS : (u32)random();
                memcpy(p, &word, 4);
            } else {
                for (u32 i = 0; i < size; i += 4) {
                    f32 f = value(random);
                    memcpy(p + i, &f, 4);
                }
            }
            p += size;
        }
    }
    return bytes;
}

std::vector<GrMatrix> RandomTransforms(std::mt19937 &random) {
    std::uniform_real_distribution<f32> value(-2, 2);
    std::vector<GrMatrix> transforms(GROUPS);
    for (GrMatrix &m : transforms) {
        for (f32 &f : m.m) f = value(random);
        // The random entries form no true rotation, which is fine because the paths are compared
        // only with each other. Both flags mark the matrix as more than a translation.
        m.flags = GR_MATRIX_ROTATION | GR_MATRIX_SCALE;
    }
    return transforms;
}

TEST(GrFvfTest, TheFastPathsAreRegisteredInOrder) {
    u32 i = 0;
    for (const CIGrFvfConverter *c = GrFvfFirstConverter(); c; c = GrFvfNextConverter(c), ++i) {
        // Stops the test before a 45th converter would read past the table; a list that is too
        // short is caught by the count after the loop.
        ASSERT_LT(i, 44u);
        EXPECT_EQ(c->m_destFvf, s_fastPaths[i].dest) << i;
        EXPECT_EQ(c->m_sourceFvf, s_fastPaths[i].source) << i;
        EXPECT_EQ(c->m_transform, s_fastPaths[i].transform) << i;
        // The lookup has to lead back to this very entry, so a second converter registered under
        // the same key would show up here.
        EXPECT_EQ(GrFvfFindConverter(c->m_destFvf, c->m_sourceFvf, c->m_transform), c);
    }
    EXPECT_EQ(i, 44u);
    // This pair is registered only with transform 0, so finding nothing shows that the lookup
    // takes the transform into account.
    EXPECT_EQ(GrFvfFindConverter(0x0105, 0x0101, 1), nullptr);
}

TEST(GrFvfTest, EveryFastPathWritesTheGenericPathsBytes) {
    std::mt19937 random(27);
    const std::vector<GrMatrix> transforms = RandomTransforms(random);
    for (const Triple &t : s_fastPaths) {
        // The destination holds 40 vertices and writing starts at the fourth. For 0x0105, at 32
        // bytes a vertex, the first 96 of 1280 bytes must stay as filled.
        constexpr u32 count = 37, first = 3;
        const std::vector<u8> source = RandomVertices(t.source, count, random);
        const size_t bytes = (size_t)(count + first) * GrFvfGetSize(t.dest);
        // Both buffers start with the same filler, so a byte that only one path writes makes them
        // differ. The comparison is exact, without a tolerance: a fast path must round its floats
        // just as the generic one does.
        std::vector<u8> fast(bytes, 0xCD), generic(bytes, 0xCD);
        ConvertFvf(fast.data(), first, t.dest, source.data(), t.source, count, transforms.data(),
                   t.transform);
        ConvertFvfGeneric(generic.data(), first, t.dest, source.data(), t.source, count, transforms.data(),
                          t.transform);
        EXPECT_EQ(fast, generic) << std::hex << t.source << " -> " << t.dest << " transform " << t.transform;
        // The leading vertices are not written.
        EXPECT_EQ(fast[0], 0xCD);
    }
}

TEST(GrFvfTest, AGroupedSourceIsTransformedByItsGroupWithoutTheFlag) {
    // P G N 1 tex into P N 1 tex: each vertex by its group's matrix.
    f32 source[2][9] = {{1, 2, 3, 0, 0, 0, 1, 0.25f, 0.5f}, {1, 2, 3, 0, 0, 0, 1, 0.75f, 1}};
    u32 groups[2] = {0, 1};
    // The index is stored as an integer in the fourth float's place, so its bits are copied
    // instead of converting the value.
    for (int v = 0; v < 2; ++v) memcpy(&source[v][3], &groups[v], 4);
    GrMatrix transforms[2] = {GrMatrixIdentity(), GrMatrixIdentity()};
    transforms[1].m[3] = 10; // a translation along x
    transforms[1].m[0] = 2;  // and a scale of x
    f32 dest[2][8];
    ConvertFvf(dest, 0, 0x0105, source, 0x0107, 2, transforms, false);
    EXPECT_EQ(dest[0][0], 1);
    EXPECT_EQ(dest[1][0], 12); // 2 x 1 + 10
    // Dropping the group moves later fields down by one float: the texture set starts at index 7
    // in the source and at index 6 here.
    EXPECT_EQ(dest[1][6], 0.75f);
    EXPECT_EQ(dest[1][5], 1); // the normal is rotated, never translated
}

TEST(GrFvfTest, FieldsAreCopiedZeroedOrMatchedByBit) {
    // A format with no fast path copies byte for byte when equal.
    const u32 fvf = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(3);
    std::mt19937 random(1);
    std::vector<u8> source = RandomVertices(fvf, 5, random), dest(source.size());
    ConvertFvf(dest.data(), 0, fvf, source.data(), fvf, 5, nullptr, false);
    EXPECT_EQ(dest, source);

    // Count 0 writes nothing.
    std::vector<u8> untouched(64, 0xAB);
    ConvertFvf(untouched.data(), 0, 0x0305, source.data(), 0x0009, 0, nullptr, false);
    EXPECT_EQ(untouched, std::vector<u8>(64, 0xAB));

    // P 2 tex into P N D 1 tex: zeros for normal and diffuse, set 0 kept, set 1 skipped.
    const f32 twoSets[7] = {1, 2, 3, 4, 5, 6, 7};
    f32 out[9];
    // Filling with 0xFF makes the zeros below prove that the fields were written, not just left
    // alone.
    memset(out, 0xFF, sizeof(out));
    ConvertFvf(out, 0, 0x010D, twoSets, 0x0301, 1, nullptr, false);
    const f32 expected[9] = {1, 2, 3, 0, 0, 0, 0, 4, 5};
    EXPECT_EQ(memcmp(out, expected, sizeof(out)), 0);
}

TEST(GrFvfTest, TangentFramesAreCopiedUnchangedOrPacked) {
    // Both with a tangent frame: the packed bytes pass through any transform.
    u8 source[24] = {}, dest[24] = {};
    // A 0x0041 vertex is 24 bytes: 12 of position, then these three packed words. Scaling by 3
    // would alter them if they were treated as vectors.
    const u32 packed[3] = {0x00123456, 0x00ABCDEF, 0x00010203};
    memcpy(source + 12, packed, 12);
    GrMatrix scale = GrMatrixIdentity();
    scale.m[0] = scale.m[5] = scale.m[10] = 3;
    ConvertFvf(dest, 0, 0x0041, source, 0x0041, 1, &scale, true);
    EXPECT_EQ(memcmp(dest + 12, packed, 12), 0);
    // A source frame is never unpacked: a destination normal gets zeros.
    f32 normal[6] = {9, 9, 9, 9, 9, 9};
    ConvertFvf(normal, 0, 0x0005, source, 0x0041, 1, nullptr, false);
    EXPECT_EQ(normal[3], 0);
    EXPECT_EQ(normal[5], 0);

    // Fast path 38: the group index is copied and the frame packed, without any transform.
    f32 grouped[17] = {1, 2, 3, 0, 0, 0, 1, 1, 0, 0, -1, -1, -1, 0.5f, 0.5f, 0.25f, 0.25f};
    // No matrices are passed, so 7 serves purely as a value to be copied and need not be a valid
    // index.
    u32 group = 7;
    memcpy(&grouped[3], &group, 4);
    u8 out[44];
    ConvertFvf(out, 0, 0x0343, grouped, 0x0337, 1, nullptr, false);
    u32 words[3];
    memcpy(&group, out + 12, 4);
    memcpy(words, out + 16, 12);
    EXPECT_EQ(group, 7u);
    // Each vector becomes one word with x in bits 16 to 23, y in bits 8 to 15 and z in the low
    // byte. The normal (0, 0, 1) thus gives 80, 80, FF.
    EXPECT_EQ(words[0], 0x008080FFu);
    EXPECT_EQ(words[1], 0x00FF8080u);
    EXPECT_EQ(words[2], 0x00000000u);
}

TEST(GrFvfTest, PackingSizesAndModelFormats) {
    struct Pack {
        GrVec3 v;
        u32 packed;
    } const packs[] = {{{0, 0, 1}, 0x008080FF},
                       {{-1, -1, -1}, 0},
                       {{1, 1, 1}, 0x00FFFFFF},
                       {{0.5f, 0, 0}, 0x00BF8080}}; // 191, not 192: the scale lies just below a half
    for (const Pack &p : packs) EXPECT_EQ(GrFvfPackVector(p.v), p.packed) << p.v.x << p.v.y << p.v.z;

    // The group field appears only with more than one group. Two sets and three groups with a
    // normal give 0x0307: 12 + 4 + 12 + 2 x 8 = 44 bytes.
    struct Make {
        bool normal;
        u32 sets, groups, fvf, size;
    } const makes[] = {{false, 1, 1, 0x0101, 20}, {true, 2, 3, 0x0307, 44}, {true, 0, 0, 0x0005, 24}};
    for (const Make &m : makes) {
        u32 fvf = 0, size = 0;
        GrFvfMake(m.normal, m.sets, m.groups, &fvf, &size);
        EXPECT_EQ(fvf, m.fvf);
        EXPECT_EQ(size, m.size);
    }
    EXPECT_EQ(GrFvfGetSize(0x0109), 24u);
    EXPECT_EQ(GrFvfGetSize(0x00FF), 68u);
    EXPECT_EQ(GrFvfGetSize(0xFF00), 64u);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x0f00), 4u);
    EXPECT_EQ(GrFvfGetCountedSize(0x0501), GrFvfGetSize(0x0701)); // a gap counts up to the highest set
}

TEST(GrFvfTest, TextureMatricesByTheirFlags) {
    struct Case {
        u32 flags;
        // With u = 1 and v = 2 the full map is u' = m0 u + m1 v + m3 and v' = m4 u + m5 v + m7.
        // The nines sit in entries that the flags say to ignore, so using one spoils the result.
        // Scale alone gives 2 x 1 + 1 = 3 and 3 x 2 + 0 = 6.
        f32 m0, m1, m3, m4, m5, m7;
        f32 u, v;
    } const cases[] = {
        {0, 9, 9, 0.5f, 9, 9, 0.25f, 1.5f, 2.25f},      // translation only
        {GR_MATRIX_SCALE, 2, 9, 1, 9, 3, 0, 3, 6},      // scale alone
        {GR_MATRIX_ROTATION, 0, -1, 0, 1, 0, 0, -2, 1}, // the full 2-D map
        {0, 9, 9, 0, 9, 9, 0, 1, 2},                    // nothing to do
    };
    for (const Case &c : cases) {
        GrMatrix m = GrMatrixIdentity();
        m.flags = c.flags;
        m.m[0] = c.m0, m.m[1] = c.m1, m.m[3] = c.m3, m.m[4] = c.m4, m.m[5] = c.m5, m.m[7] = c.m7;
        // Two vertices of P 2 tex; the second one's set 1 changes.
        f32 vertices[2][7] = {{0, 0, 0, 7, 7, 7, 7}, {0, 0, 0, 7, 7, 1, 2}};
        GrFvfTransformTexCoords(vertices, 1, 0x0301, 1, 1, m);
        EXPECT_EQ(vertices[1][5], c.u) << c.flags;
        EXPECT_EQ(vertices[1][6], c.v) << c.flags;
        EXPECT_EQ(vertices[0][5], 7); // before the first vertex
        EXPECT_EQ(vertices[1][3], 7); // set 0
    }
    // Format 0x0101 has only set 0, so asking for set 1 must assert.
    TestExpectAssertion(
        [] {
            f32 vertex[5] = {};
            GrFvfTransformTexCoords(vertex, 0, 0x0101, 1, 1, GrMatrixIdentity());
        },
        "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
}

TEST(GrFvfTest, ServicesConvertAndMeasurePlaneDistances) {
    const GrDdiServices *services = GrDdiGetServices();
    // Slot 14: grouped vertices pick their plane by the full 32-bit group index.
    f32 vertices[2][4] = {{1, 2, 3, 0}, {1, 2, 3, 0}};
    u32 group = 1;
    memcpy(&vertices[1][3], &group, 4);
    const GrPlane planes[2] = {{1, 0, 0, 0}, {0, 0, 1, -1}};
    f32 distances[2];
    GrDdiService<GrDdiSvcVerticesPlaneDistance>(services, GR_DDI_SVC_VERTICES_PLANE_DISTANCE)(
        distances, vertices, GR_FVF_POSITION | GR_FVF_GROUP, 2, planes);
    EXPECT_EQ(distances[0], 1);
    EXPECT_EQ(distances[1], 2);
    // The same bytes read as position and diffuse have the same stride but no group, so both
    // vertices are measured against the first plane: x = 1.
    GrDdiService<GrDdiSvcVerticesPlaneDistance>(services, GR_DDI_SVC_VERTICES_PLANE_DISTANCE)(
        distances, vertices, GR_FVF_POSITION | GR_FVF_DIFFUSE, 2, planes);
    EXPECT_EQ(distances[1], 1);

    // Slot 15: a grouped source into an ungrouped destination still transforms.
    GrMatrix transforms[2] = {GrMatrixIdentity(), GrMatrixIdentity()};
    // Entry 11 is the translation along z, so only the vertex of group 1 moves, from 3 to 8.
    transforms[1].m[11] = 5;
    f32 out[2][3];
    GrDdiService<GrDdiSvcConvertFvf>(services, GR_DDI_SVC_CONVERT_FVF)(
        out, GR_FVF_POSITION, vertices, GR_FVF_POSITION | GR_FVF_GROUP, 2, transforms);
    EXPECT_EQ(out[0][2], 3);
    EXPECT_EQ(out[1][2], 8);
}

// The matrix is the identity, so the refusal must come from the flag and the destination format,
// whatever the transform would do.
TEST(GrFvfTest, TransformingIntoAGroupedFormatIsMisuse) {
    TestExpectAssertion(
        [] {
            f32 vertex[4] = {};
            GrMatrix identity = GrMatrixIdentity();
            ConvertFvf(vertex, 0, 0x0003, vertex, 0x0003, 1, &identity, true);
        },
        "!transform || !(destFvf & GR_FVF_GROUP)");
}

} // namespace

} // namespace grfvf_test
