// Procedural builders: the geometry they hand to geosets and models, and the blocks, formats and layer
// operations of the solid colours.
#include "engine/gr/grbuild.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grshader.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgdxt.h"
#include "tests/engine/gr/grtestutil.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace grbuild_test {

namespace {

// Holds copies of the vertex and index data, so the values stay usable after the geoset's handle
// is closed.
struct Geometry {
    std::vector<GrBuildVertex> vertices;
    std::vector<u16> indices;
    u32 fvf;
};

// Copies the buffers out by casting the raw vertex bytes to GrBuildVertex. That cast holds only
// while the stride equals the struct's size, so the stride is checked first. The check is an
// EXPECT because an ASSERT cannot return from a function that yields a value.
Geometry Read(const CIGrGeoset *geoset) {
    const CIGrGeosetData *data = geoset->m_data;
    Geometry g;
    g.fvf = data->m_vertexFvf;
    EXPECT_EQ(data->m_stride, sizeof(GrBuildVertex));
    const auto *v = (const GrBuildVertex *)data->m_vertex.Ptr();
    g.vertices.assign(v, v + data->m_vertexCount);
    g.indices.assign(data->m_index.Ptr(), data->m_index.Ptr() + data->m_index.Count());
    return g;
}

Geometry Read(HGrGeoset geoset) {
    return Read(IGrGeosetGetObject(geoset));
}

// Reaches the geometry through the model's single submodel and checks who holds the geoset on the
// way. A count above 2 would mean that a builder kept a reference of its own.
Geometry ReadModel(HGrModel model) {
    CIGrModel *ptr = GrModelGetObject(model);
    EXPECT_EQ(ptr->m_submodel.Count(), 1u);
    // The model holds the only reference on its geoset: the builder released its own handle.
    EXPECT_EQ(ptr->m_submodel[0].geoset->GetRefCount(), 2u); // the submodel's and the draw geoset's
    return Read(ptr->m_submodel[0].geoset);
}

// Registers the material and texture services that the builders call and supplies one grey opaque
// material for the models.
class GrBuildTest : public testing::Test {
protected:
    // The services must be registered before the colour material is created, since creating it
    // builds a texture and a material.
    void SetUp() override {
        GrMaterialRegister();
        GrTextureRegister();
        m_material = GrMaterialCreateSolidColor(0xFF808080);
    }
    // The material is closed while both services are still registered. Unregistering first would
    // leave its release without them.
    void TearDown() override {
        HandleClose(m_material);
        g_grMaterialSeam.Register(nullptr);
        g_grTextureSeam.Register(nullptr);
    }
    HGrMaterial m_material = nullptr;
};

// The 26 vertices are two z faces of 5 (a centre and four corners) and four sides of 4. The 48
// indices are 2 x 4 fan triangles plus 4 x 2 side triangles, 16 triangles in all. The z faces
// start at vertices 0 and 5, the sides at 10, 14, 18 and 22.
TEST_F(GrBuildTest, BoxFacesAndDegenerateBox) {
    HGrGeoset box = GrGeosetCreateBox({0, 0, 0}, {2, 4, 6});
    ASSERT_NE(box, nullptr);
    Geometry g = Read(box);
    EXPECT_EQ(g.fvf, 0x105u);
    ASSERT_EQ(g.vertices.size(), 26u);
    ASSERT_EQ(g.indices.size(), 48u);
    // The z faces' centres, the side that faces -y and the one that faces -x.
    EXPECT_EQ(g.vertices[0].x, 1);
    EXPECT_EQ(g.vertices[0].y, 2);
    EXPECT_EQ(g.vertices[0].nz, -1);
    EXPECT_EQ(g.vertices[5].z, 6);
    EXPECT_EQ(g.vertices[5].v, 1);
    EXPECT_EQ(g.vertices[13].x, 2);
    EXPECT_EQ(g.vertices[13].z, 6);
    EXPECT_EQ(g.vertices[13].ny, -1);
    EXPECT_EQ(g.vertices[25].u, 1);
    EXPECT_EQ(g.vertices[25].v, 0.75f);
    EXPECT_EQ(g.vertices[25].nx, -1);
    // The z face is a fan round its centre, vertex 0, while the last side is two triangles sharing
    // the edge 23-24.
    const std::vector<u16> first = {0, 2, 1, 0, 3, 2};
    EXPECT_EQ(std::vector<u16>(g.indices.begin(), g.indices.begin() + 6), first);
    const std::vector<u16> last = {22, 23, 24, 24, 23, 25};
    EXPECT_EQ(std::vector<u16>(g.indices.end() - 6, g.indices.end()), last);
    HandleClose(box);

    // Equal corners are accepted and still give the full vertex layout, with no special case for a
    // box of no size.
    HGrGeoset point = GrGeosetCreateBox({1, 1, 1}, {1, 1, 1});
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(Read(point).vertices.size(), 26u);
    HandleClose(point);
}

// Vertex 0 is the centre and 1 to 3 are the rim, so the last triangle 0, 1, 3 has to wrap back to
// the first rim vertex. Unlike the cylinder, the disc has no repeated seam vertex.
TEST_F(GrBuildTest, DiscOfThreeSegments) {
    for (u32 mode : {1u, 0u}) {
        HGrModel disc = GrModelCreateDisc({1, 2, 3}, 2, 3, mode, m_material);
        ASSERT_NE(disc, nullptr);
        Geometry g = ReadModel(disc);
        ASSERT_EQ(g.vertices.size(), 4u);
        EXPECT_EQ(g.indices, (std::vector<u16>{0, 2, 1, 0, 3, 2, 0, 1, 3}));
        // Mode 1 fits the disc into the 0 to 1 texture square round 0.5, while mode 0 uses the
        // plain cosine and sine round 0. The first rim vertex has u = 1 in both: 0.5 + 0.5 and cos
        // 0.
        EXPECT_EQ(g.vertices[0].u, mode == 1 ? 0.5f : 0);
        EXPECT_EQ(g.vertices[1].x, 3);
        EXPECT_EQ(g.vertices[1].y, 2);
        EXPECT_EQ(g.vertices[1].z, 3);
        EXPECT_EQ(g.vertices[1].u, 1);
        EXPECT_EQ(g.vertices[1].v, mode == 1 ? 0.5f : 0);
        for (const GrBuildVertex &v : g.vertices) EXPECT_EQ(v.nz, -1);
        // The second rim vertex a third of a turn on.
        EXPECT_NEAR(g.vertices[2].x, 1 + 2 * cosf(6.2831855f / 3), 1e-5);
        // The sine of a third of a turn is about 0.866, so v is about 0.067 in mode 1, where it
        // runs downwards, and 0.866 in mode 0.
        EXPECT_NEAR(g.vertices[2].v, mode == 1 ? 0.5f - sinf(6.2831855f / 3) * 0.5f : sinf(6.2831855f / 3),
                    1e-6);
        HandleClose(disc);
    }
}

// The top cap is a centre and n + 1 rim vertices, the bottom cap repeats that from n + 2, and the
// side holds n + 1 pairs from 2n + 4. For n = 7 this makes 34 vertices and 84 indices.
TEST_F(GrBuildTest, CylinderSeamRepeatsTheFirstRimVertex) {
    const u32 n = 7;
    HGrGeoset cylinder = GrGeosetCreateCylinder({5, -5, 100}, 3, {-1, 3}, n);
    ASSERT_NE(cylinder, nullptr);
    Geometry g = Read(cylinder);
    ASSERT_EQ(g.vertices.size(), 4 * n + 6);
    ASSERT_EQ(g.indices.size(), 12 * n);
    // The rim's v is its angle of elevation seen from the cylinder's middle, scaled so that half a
    // turn covers 0 to 1. Half the height is 2 and the radius 3, so a is about 0.588, vTop 0.687
    // and vBottom 0.313.
    const f32 a = atan2f(2, 3), vTop = 0.5f + a / (f32)M_PI, vBottom = 0.5f - a / (f32)M_PI;
    EXPECT_EQ(g.vertices[0].z, 3);
    EXPECT_EQ(g.vertices[0].v, 1);
    EXPECT_EQ(g.vertices[n + 2].z, -1);
    EXPECT_EQ(g.vertices[n + 2].nz, -1);
    // Checks both caps and both rows of the side. The side's rows are interleaved, hence the step
    // of 2: for n = 7 the pairs are 1 and 8, 10 and 17, 18 and 32, 19 and 33. Positions are
    // compared exactly, because a rounding difference would open a crack. Only u differs, so the
    // texture goes round once.
    for (u32 first : {1u, n + 3, 2 * n + 4, 2 * n + 5}) {
        const u32 step = first >= 2 * n + 4 ? 2 : 1;
        const GrBuildVertex &start = g.vertices[first], &seam = g.vertices[first + n * step];
        EXPECT_EQ(seam.x, start.x);
        EXPECT_EQ(seam.y, start.y);
        EXPECT_EQ(seam.z, start.z);
        EXPECT_EQ(start.u, 0);
        EXPECT_EQ(seam.u, 1);
        EXPECT_EQ(start.x, 8);
    }
    EXPECT_FLOAT_EQ(g.vertices[1].v, vTop);
    EXPECT_FLOAT_EQ(g.vertices[n + 3].v, vBottom);
    EXPECT_EQ(g.vertices[2 * n + 4].nx, 1);
    EXPECT_EQ(g.vertices[2 * n + 4].nz, 0);
    // The first triangle of each fan and of the side.
    EXPECT_EQ(g.indices[0], 0);
    EXPECT_EQ(g.indices[2], 2);
    EXPECT_EQ(g.indices[3 * n], n + 2);
    // The bottom fan names its later rim vertex first, the reverse of the top fan's order, so that
    // the two caps face opposite ways.
    EXPECT_EQ(g.indices[3 * n + 1], n + 4);
    EXPECT_EQ(g.indices[3 * n + 2], n + 3);
    EXPECT_EQ(g.indices[6 * n], 2 * n + 4);
    EXPECT_EQ(g.indices[6 * n + 5], 2 * n + 7);
    HandleClose(cylinder);

    HGrModel model = GrModelCreateCylinder({0, 0, 0}, 1, {0, 1}, 3, m_material);
    ASSERT_NE(model, nullptr);
    // 4 x 3 + 6 vertices, at the smallest number of rings that is accepted.
    EXPECT_EQ(ReadModel(model).vertices.size(), 18u);
    HandleClose(model);
}

// Mode 1 spans 0 to 1 with v falling as y rises, while mode 0 spans -1 to 1 with v rising. Mode 7
// shows that a value other than 1 can take the same path as 0.
TEST_F(GrBuildTest, QuadTextureModes) {
    struct Case {
        u32 mode;
        f32 uv[4][2];
    };
    const Case cases[] = {
        {1, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
        {0, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}},
        {7, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}},
    };
    for (const Case &c : cases) {
        HGrModel quad = GrModelCreateQuad({-1, -2, 3, 4}, 0.5f, c.mode, m_material);
        ASSERT_NE(quad, nullptr);
        Geometry g = ReadModel(quad);
        ASSERT_EQ(g.vertices.size(), 4u);
        EXPECT_EQ(g.indices, (std::vector<u16>{0, 1, 2, 2, 1, 3}));
        // The rectangle is given as least x, least y, greatest x, greatest y. The corners run up
        // the left edge and then up the right one.
        const f32 corners[4][2] = {{-1, -2}, {-1, 4}, {3, -2}, {3, 4}};
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(g.vertices[i].x, corners[i][0]);
            EXPECT_EQ(g.vertices[i].y, corners[i][1]);
            EXPECT_EQ(g.vertices[i].z, 0.5f);
            EXPECT_EQ(g.vertices[i].u, c.uv[i][0]) << c.mode << " " << i;
            EXPECT_EQ(g.vertices[i].v, c.uv[i][1]) << c.mode << " " << i;
        }
        HandleClose(quad);
    }
}

// Alpha decides the outcome. A partial alpha needs DXT5's separate alpha and blending, full alpha
// fits the smaller DXT1 and is simply loaded, and zero alpha uses DXT1's transparent pixels with
// blending.
TEST_F(GrBuildTest, SolidColorsPickTheirBlockAndLayerOperation) {
    struct Case {
        u32 color;
        u32 format;
        u32 texOp;
        u32 blockBytes;
    };
    const Case cases[] = {
        {0x80FF0000, GR_FORMAT_DXT5, GR_TEXOP_BLEND_ALPHA, 16},
        {0xFF00FF00, GR_FORMAT_DXT1, GR_TEXOP_LOAD, 8},
        {0x000000FF, GR_FORMAT_DXT1, GR_TEXOP_BLEND_ALPHA, 8},
    };
    for (const Case &c : cases) {
        HGrMaterial material = GrMaterialCreateSolidColorFlags(c.color, 0, GR_TEXTURE_BLIT_SOURCE);
        ASSERT_NE(material, nullptr);
        CIGrMaterial *ptr = GrMaterialGetObject(material);
        ASSERT_EQ(ptr->m_textureSet->m_texture.Count(), 1u);
        EXPECT_EQ(ptr->m_shader->m_desc->m_texOp[0], c.texOp);
        auto *texture = (CIGrTexture *)ptr->m_textureSet->m_texture[0];
        // The material holds the only reference on its texture.
        EXPECT_EQ(texture->GetRefCount(), 1u);
        auto *data = (CIGrTexture2dData *)texture->m_data;
        EXPECT_EQ(data->m_format, c.format);
        EXPECT_EQ(data->m_dims.cx, 4u);
        EXPECT_EQ(data->m_levels, 3u);
        ASSERT_TRUE(data->m_bits);
        const u8 *top = (const u8 *)data->m_bits[0];
        // The levels are 4, 2 and 1 pixels wide, and each takes one whole 4 x 4 block, so the same
        // block serves all three.
        for (u32 level = 1; level < 3; ++level) EXPECT_EQ(memcmp(top, data->m_bits[level], c.blockBytes), 0);
        // With both end points equal, a DXT1 block is in its three-colour mode, where index 3
        // means transparent. Bytes of 0xFF give equal end points and index 3 for all 16 pixels.
        // The blue of 0x000000FF is therefore not kept, and the decoded colour is not compared.
        if (c.color >> 24 == 0) {
            for (u32 i = 0; i < 8; ++i) EXPECT_EQ(top[i], 0xFF);
        } else {
            // Every pixel decodes to the colour (DXT's 5-6-5 end points keep the pure primaries).
            u32 pixels[16];
            ImgDxtDecodeBlock(pixels, top,
                              c.format == GR_FORMAT_DXT5 ? BLT_KIND_INTERPOLATED_ALPHA : BLT_KIND_COLOR,
                              BLT_MODE_PLAIN);
            for (u32 pixel : pixels) EXPECT_EQ(pixel, c.color) << std::hex << pixel;
        }
        HandleClose(material);
    }
    HGrTextureCube cube = GrTextureCubeCreateSolidColor(0xFF123456, 0);
    ASSERT_NE(cube, nullptr);
    auto *cubeData = (CIGrTextureCubeData *)IGrTextureFromHandle(cube)->m_data;
    EXPECT_EQ(cubeData->m_format, GR_FORMAT_DXT1);
    EXPECT_EQ(cubeData->m_levels, 3u);
    HandleClose(cube);
}

// Each call breaks one precondition: a box whose z corners are swapped, a cylinder of two rings
// and a disc without a material. The expected text is the condition that fails.
TEST(GrBuildDeathTest, RefusedArguments) {
    TestExpectAssertion([] { GrGeosetCreateBox({0, 0, 1}, {1, 1, 0}); }, "maxPoint.z >= minPoint.z");
    TestExpectAssertion([] { GrGeosetCreateCylinder({0, 0, 0}, 1, {0, 1}, 2); }, "rings >= 3");
    TestExpectAssertion([] { GrModelCreateDisc({0, 0, 0}, 1, 8, 1, nullptr); }, "materialPtr");
}

} // namespace

} // namespace grbuild_test
