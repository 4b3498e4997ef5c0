/*
 * Checks how the model file's vertex formats become graphics formats, how separate attribute
 * arrays are packed into one vertex buffer, and when two vertices count as having the same texture
 * coordinates; the default impostor distance and the triangle area come last. The tests share no
 * state and can run in any order. Expected format words are written out, but most sizes come from
 * GrFvfGetSize itself, which is held to a hand-added stride in the interleave test alone.
 */
#include "engine/gr/grfvf.h"
#include "engine/model/mdlfvf.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mdlfvf_test {

// Bits 0 to 3 keep their places, bits 4 to 11 (the texture sets) move up to 8 to 15, and bits 12
// and 13 drop to 4 and 5: 0x1001 gives 0x0011.
TEST(MdlFvf, ModelFormatToGraphicsFormat) {
    const struct {
        u32 model, graphics;
    } cases[] = {
        {0x3FFF, 0xFF3F}, // bits 14 and 15 vanish
        {0x0015, 0x0105}, // position, normal, one texture set
        {0x0017, 0x0107}, {0x1001, 0x0011}, {0x2001, 0x0021}, {0xC001, 0x0001}, {0x0FF0, 0xFF00},
    };
    for (const auto &c : cases) EXPECT_EQ(MdlFvfToGrFvf(c.model), c.graphics) << std::hex << c.model;
}

// Position (0x1) is present even when nothing is asked for; the group bit (0x2) comes from a
// second group or from forceGroup. In the last row eight sets fill 0xFF0, tangent and bitangent
// add 0x3000 and the low 7 is position, group and normal.
TEST(MdlFvf, BuildFormats) {
    const struct {
        bool normal, tangent, bitangent, forceGroup;
        u32 sets, groups, format;
    } cases[] = {
        {true, false, false, false, 1, 1, 0x15}, {true, false, false, false, 1, 2, 0x17},
        {true, false, false, true, 1, 1, 0x17},  {false, false, false, false, 0, 0, 0x01},
        {true, true, true, false, 8, 3, 0x3FF7},
    };
    for (const auto &c : cases) {
        u32 format = 0, size = 0;
        const u32 returned =
            MdlFvfBuild(c.normal, c.tangent, c.bitangent, c.forceGroup, c.sets, c.groups, &format, &size);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(size, GrFvfGetSize(MdlFvfToGrFvf(c.format)));
        EXPECT_EQ(returned, size);
    }
    // Nine sets would run into the tangent bit: refused.
    u32 format = 1, size = 1;
    EXPECT_EQ(MdlFvfBuild(true, false, false, false, 9, 1, &format, &size), 0u);
    // Both outputs started at 1, so the zeros prove that a refusal writes them.
    EXPECT_EQ(format, 0u);
    EXPECT_EQ(size, 0u);
}

TEST(MdlFvf, InterleaveWritesEachAttributeAtItsOffset) {
    const u32 fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_TEXCOORDS(2);
    const u32 stride = GrFvfGetSize(fvf);
    // The stride is 56, with position at 0, group at 12, normal at 16, tangent at 28 and the two
    // sets at 40 and 48; the reads below use these offsets.
    ASSERT_EQ(stride, 12u + 4 + 12 + 12 + 16);
    const u32 count = 5;
    std::vector<f32> positions, normals, tangents, uv0, uv1;
    for (u32 i = 0; i < count; ++i) {
        positions.insert(positions.end(), {(f32)i, 10.0f + i, 20.0f + i});
        normals.insert(normals.end(), {0.5f, 0.25f, (f32)i});
        tangents.insert(tangents.end(), {-1.0f, (f32)i, 2});
        uv0.insert(uv0.end(), {0.1f * i, 0.2f});
        uv1.insert(uv1.end(), {0.3f, 0.4f * i});
    }
    const f32 *sets[2] = {uv0.data(), uv1.data()};
    // Run lengths, not indices: vertices 0 and 1 get group 0, vertices 2 to 4 group 1.
    const u16 groups[2] = {2, 3};
    // The filler is not zero, so a group 0 that was never written cannot pass.
    std::vector<u8> out(stride * count, 0xAB);
    MdlFvfInterleave(out.data(), fvf, stride, count, positions.data(), normals.data(), tangents.data(),
                     nullptr, sets, 2, groups);
    for (u32 i = 0; i < count; ++i) {
        const u8 *v = out.data() + i * stride;
        f32 f[3];
        u32 group;
        memcpy(f, v, 12);
        EXPECT_EQ(f[1], 10.0f + i);
        memcpy(&group, v + 12, 4);
        EXPECT_EQ(group, i < 2 ? 0u : 1u);
        memcpy(f, v + 16, 12);
        EXPECT_EQ(f[2], (f32)i);
        memcpy(f, v + 28, 12);
        EXPECT_EQ(f[1], (f32)i);
        memcpy(f, v + 40, 8);
        EXPECT_EQ(f[0], 0.1f * i);
        memcpy(f, v + 48, 8);
        EXPECT_EQ(f[1], 0.4f * i);
    }
    // Group runs longer than the vertices are the caller's fault.
    const u16 tooMany[1] = {6};
    TestExpectAssertion(
        [&] {
            MdlFvfInterleave(out.data(), fvf, stride, count, positions.data(), normals.data(),
                             tangents.data(), nullptr, sets, 1, tooMany);
        },
        "index < vertexCount");
}

TEST(MdlFvf, TextureCoordinatesEqualWithinAQuarterOfAPixelOf256) {
    const u32 fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2);
    const u32 size = GrFvfGetSize(fvf);
    std::vector<u8> a(size, 0), b(size, 0);
    auto setUv = [&](std::vector<u8> &v, u32 set, f32 u, f32 w) {
        memcpy(v.data() + 24 + 8 * set, &u, 4);
        memcpy(v.data() + 28 + 8 * set, &w, 4);
    };
    setUv(a, 0, 0.5f, 0.5f);
    setUv(a, 1, 0.25f, 0.75f);
    // 1/256 and these sums are exact in binary, so both differences lie right on the limit and
    // still count as equal. Going 1e-5 further in one set is enough to make the vertices differ.
    setUv(b, 0, 0.5f + 1.0f / 256, 0.5f);
    setUv(b, 1, 0.25f, 0.75f - 1.0f / 256);
    EXPECT_EQ(MdlFvfTexCoordsEqual(fvf, size, a.data(), b.data()), 1u);
    setUv(b, 1, 0.25f, 0.75f - 1.0f / 256 - 1e-5f);
    EXPECT_EQ(MdlFvfTexCoordsEqual(fvf, size, a.data(), b.data()), 0u);
    // Positions and normals do not count.
    setUv(b, 1, 0.25f, 0.75f);
    b[0] = 0x40;
    EXPECT_EQ(MdlFvfTexCoordsEqual(fvf, size, a.data(), b.data()), 1u);
}

TEST(MdlFvf, ImpostorDistanceAndTriangleArea) {
    // The round 3000 and 16000 are the ends of the range. 1000 as first argument gives the same
    // distance as 2000 as second, so the second weighs half as much.
    EXPECT_EQ(MdlImpostorDefaultDistance(1, 1), 3000.0f);
    EXPECT_NEAR(MdlImpostorDefaultDistance(1000, 0), 13575.26f, 0.01f);
    EXPECT_NEAR(MdlImpostorDefaultDistance(0, 2000), 13575.26f, 0.01f);
    EXPECT_EQ(MdlImpostorDefaultDistance(2000, 0), 16000.0f);
    EXPECT_EQ(MathTriangleArea({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 0.5f);
    // Legs of 2 and 4 at a right angle, so half of 8.
    EXPECT_EQ(MathTriangleArea({1, 1, 1}, {3, 1, 1}, {1, 1, 5}), 4.0f);
    EXPECT_EQ(MathTriangleArea({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), 0.0f);
}

} // namespace mdlfvf_test
