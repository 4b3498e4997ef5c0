/*
 * Checks the map's water from its chunk payload to rendered pixels. The plain tests compare sizes,
 * technique choice, disc geometry and generated texels with values worked out by hand. The device
 * tests share a fixture that starts a picture device; each creates a water record, runs an update
 * with chosen parameters and then looks at the textures, the model or a captured frame. The wave
 * animation is state outside the records, so it is reset before each device test. Capabilities
 * belong to the device, so a test that removes some puts them back before its next case.
 */
#include "engine/map/environment/mapwater.h"

#include "engine/gr/dx9/dxadapter.h"
#include "tests/engine/map/environment/envpicture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mapwater_test {

using namespace envtest;

namespace {

// The built-in environment record's water, radius 33941.
WaterParams DefaultParams() {
    // Colours carry their alpha in the top byte: absorption has 0xC0, surface 0x60. Neither is 0
    // or 255, so the water is visible and asks for a reflection until a test changes them.
    WaterParams p = {};
    p.level = 0, p.radius = 33941.0f, p.amplitude = 1, p.noiseDetail = 1, p.perturbStrength = 1;
    p.perturbScroll = 1, p.patternScale = 1, p.patternScroll = 1, p.fresnel = 0.5f, p.specular = 0;
    p.glintSize = 0.5f, p.windX = 1, p.windY = 0;
    p.absorption = 0xC080B0D0, p.surface = 0x60808080;
    return p;
}

const u8 SUN[3] = {200, 220, 240};

u32 Update(MapWater *water, const WaterParams &params, f32 elapsed = 0) {
    // 7 is a value no test expects, so an update that leaves the output unwritten shows up as a
    // failure.
    u32 wanted = 7;
    MapWaterUpdate(water, elapsed, {0, 0, 0}, {0.5f, 0.5f, 0.7071f}, SUN, params, &wanted);
    return wanted;
}

// Each name is six characters and a NUL, so 32 names give 32 * 7 + 1 = 225 characters. A count of
// 0 gives just the closing NUL.
std::u16string NameBlock(u32 count) {
    std::u16string block;
    for (u32 i = 0; i < count; ++i) block += u"noise" + std::u16string(1, (char16_t)(u'A' + i)) + u'\0';
    return block + u'\0';
}

} // namespace

TEST(MapWaterChunk, PayloadPicksTheReflectionQualityAndNoiseNeedsAllNames) {
    // The first four bytes are the version, low byte first, and the fifth is the quality, where 9
    // counts as 1. An empty payload means high quality, but one that is cut short or has version 2
    // means low.
    struct Case {
        const char *what;
        std::vector<u8> payload;
        u32 quality;
    } cases[] = {
        {"empty", {}, 1},
        {"version 1, low", {1, 0, 0, 0, 0}, 0},
        {"version 1, high", {1, 0, 0, 0, 9}, 1},
        {"version 2", {2, 0, 0, 0, 1}, 0},
        {"too short", {1, 0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        MapWater *water = MapWaterCreate((u32)c.payload.size(), c.payload.data(), nullptr);
        EXPECT_EQ(water->m_reflectQuality, c.quality) << c.what;
        EXPECT_EQ(water->m_technique, WATER_TECHNIQUE_NONE) << c.what;
        MapWaterDestroy(water);
    }
    MapWater *defaulted = MapWaterCreateDefault();
    EXPECT_EQ(defaulted->m_reflectQuality, 0u);
    MapWaterDestroy(defaulted);
    // Destroying null has to be accepted; the call only needs to return.
    MapWaterDestroy(nullptr);

    // The block is kept for exactly 32 names; one fewer or one more drops it whole.
    struct Names {
        u32 count;
        bool kept;
    } names[] = {{32, true}, {31, false}, {33, false}, {0, false}};
    for (const Names &n : names) {
        const std::u16string block = NameBlock(n.count);
        MapWater *water = MapWaterCreate(0, nullptr, block.c_str());
        // Element 0 is read for refused blocks too, so the array must hold at least a NUL even
        // then.
        EXPECT_EQ(water->noiseNames[0] != 0, n.kept) << n.count;
        // The stored count includes the NUL after each name and the closing one, 225 in all.
        if (n.kept) EXPECT_EQ(water->noiseNames.Count(), block.size()) << n.count;
        MapWaterDestroy(water);
    }
}

TEST(MapWaterTarget, SizeFollowsTheBackBufferAndQuality) {
    // Results are powers of two no larger than the back buffer: 600 x 400 gives 512 x 256, and
    // half of each at quality 0. A very wide or tall buffer gets less than its long side allows,
    // and a side of one pixel makes both results 0.
    struct Case {
        u32 w, h, quality, outW, outH;
    } cases[] = {
        {600, 400, 1, 512, 256}, {600, 400, 0, 256, 128}, {4000, 100, 1, 512, 64}, {2048, 2048, 1, 1024, 512},
        {300, 1000, 1, 256, 256}, {1, 400, 1, 0, 0},     {640, 1, 0, 0, 0},        {2, 2, 0, 1, 1},
    };
    for (const Case &c : cases) {
        // 9 is no expected size, so the rows that expect 0 also prove that both outputs are
        // written.
        u32 w = 9, h = 9;
        MapWaterReflectionSize(c.w, c.h, c.quality, &w, &h);
        EXPECT_EQ(w, c.outW) << c.w << " x " << c.h << " q" << c.quality;
        EXPECT_EQ(h, c.outH) << c.w << " x " << c.h << " q" << c.quality;
    }
}

TEST(MapWaterTechnique, DesiredFromTheParameters) {
    // Perturbation alone asks for 2, fresnel for 3, and fresnel with specular for 4. Negative
    // strengths count as off, and specular without fresnel stays at 1.
    struct Case {
        f32 perturb, fresnel, specular;
        u32 technique;
    } cases[] = {
        {0, 0, 0, 1}, {0.5f, 0, 0, 2}, {0, 0.5f, 0, 3}, {0.5f, 0.5f, 1, 4}, {0, -1, 1, 1}, {-1, 0, 0, 1},
    };
    for (const Case &c : cases) {
        WaterParams p = DefaultParams();
        p.perturbStrength = c.perturb, p.fresnel = c.fresnel, p.specular = c.specular;
        EXPECT_EQ(MapWaterDesiredTechnique(p), c.technique) << c.perturb << " " << c.fresnel << " " << c.specular;
    }
}

TEST(MapWaterGeometry, DiscRingsAndGeneratedTextures) {
    TArray<f32> vertices;
    TArray<u16> indices;
    MapWaterDiscGeometry(1000, &vertices, &indices);
    // Six floats make a vertex, hence the factor 6 in the offsets below.
    ASSERT_EQ(vertices.Count(), WATER_DISC_VERTICES * 6);
    ASSERT_EQ(indices.Count(), WATER_DISC_INDICES);
    for (u32 i = 0; i < indices.Count(); ++i) ASSERT_LT(indices[i], WATER_DISC_VERTICES) << i;
    // Ring a lies at (a / 15)^2 of the radius; the first and last vertex of a ring coincide.
    struct Ring {
        u32 a;
        f32 r;
    } rings[] = {{1, 1000.0f / 225}, {8, 64000.0f / 225}, {15, 1000}};
    for (const Ring &ring : rings) {
        // Vertex 0 is the centre and each ring takes 24 vertices, so ring 1 covers 25 to 48 and
        // ring 15 covers 361 to 384.
        const u32 first = 1 + 24 * ring.a, last = first + 23;
        EXPECT_NEAR(vertices[first * 6], ring.r, 0.01f) << ring.a;
        EXPECT_NEAR(vertices[last * 6], ring.r, 0.05f) << ring.a;
        EXPECT_NEAR(vertices[last * 6 + 1], 0, 0.05f) << ring.a;
        EXPECT_EQ(vertices[first * 6 + 5], -1.0f);
    }
    // The fan ends with (0, 1, 24); the first gap starts (1, 2, 26).
    const u16 expected[6] = {0, 1, 24, 1, 2, 26};
    // The fan's 24 triangles fill indices 0 to 71, so 69 starts its last one and 72 the first gap.
    // Vertex 26 is the second of ring 1.
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(indices[69 + i], expected[i]) << i;

    // Fresnel falls from 255 at the left edge as (1 + j/w)^-8.
    EXPECT_EQ(MapWaterFresnelTexel(0, 256), 255);
    // 1.5^8 is about 25.63 and 255 / 25.63 about 9.95, so the texel is 9: the value is cut, not
    // rounded.
    EXPECT_EQ(MapWaterFresnelTexel(128, 256), (u8)std::floor(255 / std::pow(1.5, 8)));
    EXPECT_EQ(MapWaterFresnelTexel(255, 256), 1);
    // The glint is bright in the middle and dark beyond 0.6 of the half-width.
    EXPECT_EQ(MapWaterSpecularTexel(128, 128, 256, 256), 255);
    EXPECT_EQ(MapWaterSpecularTexel(0, 0, 256, 256), 0);
    EXPECT_EQ(MapWaterSpecularTexel(128, 0, 256, 256), 0);
    // The perturbation sums four waves of amplitude 32, 32, 24, 24 at the centre: all angles 0.
    i8 du, dv;
    // At strength 1 the sum is 112, which still fits a signed byte; strength 0.75 scales it to 84.
    MapWaterPerturbTexel(128, 128, 256, 256, 1, &du, &dv);
    EXPECT_EQ(du, 112);
    EXPECT_EQ(dv, 0);
    MapWaterPerturbTexel(128, 128, 256, 256, 0.75f, &du, &dv);
    EXPECT_EQ(du, 84);
}

class MapWaterDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // Phases outlive a water record, so without the reset the levels and pictures would depend
        // on the tests run before.
        MapWaterResetAnimation();
        m_device = m_picture.Start();
        ASSERT_NE(m_device, nullptr);
        // Up is toward -z: the camera sits at height 400 and looks down on water at level 1.
        EnvPicture::Camera({0, -2000, -400}, -0.3f);
    }
    // Runs even when the assertion in SetUp fails, because gtest still tears the fixture down.
    void TearDown() override { m_picture.Stop(); }
    // Clears bits in the current metric, so removals add up until the caller writes back the value
    // it saved. Removing 0 changes nothing.
    void Caps(u32 remove) {
            GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_CAPS,
                              GrDeviceGetMetric(m_device, GR_METRIC_CAPS) & ~remove);
    }
    // The models capture the view after the camera is set and before they are drawn, and the
    // pixels are read before the frame ends. With no models the result is just the clear colour.
    std::vector<u32> Frame(MapWater *water, u32 clear = 0xFF203040) {
        TArray<HGrModel> models;
        MapWaterAddRenderModel(water, &models);
        m_drawn = models.Count();
            GrModelCaptureViewArray(models.Count(), models.Ptr());
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, clear);
        if (models.Count()) GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0);
        std::vector<u32> pixels(EnvPicture::WIDTH * EnvPicture::HEIGHT);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{EnvPicture::WIDTH, EnvPicture::HEIGHT},
                                  pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    }

    EnvPicture m_picture;
    HGrDevice m_device = nullptr;
    u32 m_drawn = 0;
};

TEST_F(MapWaterDevice, TechniqueFallsBackByCapabilityAndValidation) {
    struct Case {
        const char *what;
        u32 removeCaps;
        f32 perturb, fresnel;
        u32 technique;
        bool reflection;
    } cases[] = {
        {"no render-target textures", DX_CAPS_RENDER_TARGET_TEXTURES, 1, 0.5f, 0, false},
        {"noise asked", 0, 0, 0, 1, true},
        {"no pixel shaders, fresnel asked", DX_CAPS_PIXEL_SHADER_11, 0, 0.5f, 2, true},
        {"perturbation asked", 0, 1, 0, 2, true},
        {"fresnel asked", 0, 0, 0.5f, 3, true},
    };
    for (const Case &c : cases) {
        // Saved per case: a capability left out would push the later cases down to a lower
        // technique as well.
        const u32 before = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
        Caps(c.removeCaps);
        // Each case needs a new record, since refusals are remembered in the record.
        MapWater *water = MapWaterCreateDefault();
        WaterParams p = DefaultParams();
        p.perturbStrength = c.perturb, p.fresnel = c.fresnel;
        Update(water, p);
        EXPECT_EQ(water->m_technique, c.technique) << c.what;
        EXPECT_EQ(water->m_textureReflection != nullptr, c.reflection) << c.what;
        // The pattern texture is made for every technique, even where there is no reflection.
        EXPECT_EQ(water->m_texturePattern != nullptr, true) << c.what;
        ASSERT_NE(water->m_model, nullptr) << c.what;
        if (c.technique == 1) {
            for (u32 i = 0; i < WATER_NOISE_LAYERS; ++i) EXPECT_NE(water->m_material[i], nullptr) << c.what << i;
            EXPECT_NE(water->m_textureAbsorption, nullptr);
            EXPECT_EQ(water->m_texturePerturbation, nullptr);
        }
        // The perturbation texture is there although this case has strength 0: technique 3 needs
        // it regardless.
        if (c.technique == 3) {
            EXPECT_NE(water->m_textureFresnel, nullptr);
            EXPECT_NE(water->m_texturePerturbation, nullptr);
            EXPECT_EQ(water->m_textureAbsorption, nullptr);
            EXPECT_EQ(water->m_textureSpecular, nullptr);
        }
        // A technique refused once is never tried again by this record.
        if (c.fresnel > 0 && c.technique < 3)
            for (u32 t = 3; t < WATER_TECHNIQUES; ++t) EXPECT_EQ(water->allowed[t], 0u) << c.what << " " << t;
        MapWaterDestroy(water);
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_CAPS, before);
    }
}

TEST_F(MapWaterDevice, VisibilityAndReflectionRequest) {
    // One nonzero alpha is enough to draw. A reflection is wanted only if the absorption alpha is
    // above 0 and the surface is not opaque.
    struct Case {
        const char *what;
        u32 absorption, surface;
        bool visible;
        u32 wanted;
    } cases[] = {
        {"default colours", 0xC080B0D0, 0x60808080, true, 1},
        {"both alphas 0", 0x0080B0D0, 0x00808080, false, 0},
        {"opaque surface", 0xC080B0D0, 0xFF808080, true, 0},
        {"no absorption", 0x0080B0D0, 0x60808080, true, 0},
    };
    for (const Case &c : cases) {
        MapWater *water = MapWaterCreateDefault();
        WaterParams p = DefaultParams();
        p.perturbStrength = 0, p.fresnel = 0;
        p.absorption = c.absorption, p.surface = c.surface;
        EXPECT_EQ(Update(water, p), c.wanted) << c.what;
        TArray<HGrModel> models;
        MapWaterAddRenderModel(water, &models);
        EXPECT_EQ(models.Count(), c.visible ? 1u : 0u) << c.what;
        MapWaterDestroy(water);
    }
}

TEST_F(MapWaterDevice, WavesMoveTheSurfaceAndRadiusRebuilds) {
    MapWater *water = MapWaterCreateDefault();
    WaterParams p = DefaultParams();
    p.level = 100, p.amplitude = 10;
    // No time has passed since the reset, so the waves add nothing and level 100 reads as z -100.
    Update(water, p);
    EXPECT_FLOAT_EQ(MapWaterGetLevel(water), -100);
    HGrModel first = water->m_model;
    // One second: phases advance by the wave speeds; weights 0.75, 0.5, 0.25 for waves 3, 2, 1.
    Update(water, p, 1);
    const f32 sum = std::sin(0.2861196f) * 0.75f + std::sin(0.9336085f) * 0.5f + std::sin(2.3271058f) * 0.25f;
    // The sum is about 0.795, so the surface moves by 2 * 0.795 * 10 = 15.9 to about -84.1.
    EXPECT_NEAR(MapWaterGetLevel(water), 2 * sum * 10 - 100, 1e-3f);
    // Waves move the existing model; they must not rebuild it.
    EXPECT_EQ(water->m_model, first);
    p.radius = 20000;
    Update(water, p);
    EXPECT_FLOAT_EQ(water->radius, 20000);
    // Only non-null is checked, as a rebuilt model may be given the old handle value.
    EXPECT_NE(water->m_model, nullptr);
    // A new pattern name rebuilds everything on the next update.
    MapWaterSetPatternTexture(water, u"");
    // The setter itself drops the model and the technique, before any update runs.
    EXPECT_EQ(water->m_model, nullptr);
    EXPECT_EQ(water->m_technique, WATER_TECHNIQUE_NONE);
    Update(water, p);
    EXPECT_NE(water->m_model, nullptr);
    MapWaterDestroy(water);
}

TEST_F(MapWaterDevice, PicturesOfEachRoad) {
    // White squares of four texels, alternating between alpha 0x40 and 0xFF, starting with 0x40 at
    // the corner.
    const std::u16string pattern = m_picture.Texture("pattern", 16, 16, [](u32 x, u32 y) {
        return ((x / 4) + (y / 4)) % 2 ? 0xFFFFFFFFu : 0x40FFFFFFu;
    });
    struct Case {
        const char *golden; // null: not compared
        u32 removeCaps;
        u32 technique;
    } cases[] = {
        {"water_pattern", DX_CAPS_RENDER_TARGET_TEXTURES, 0},
        {"water_noise", 0, 1},
        {"water_perturb", 0, 2},
        {"water_fresnel", 0, 3},
        {"water_glint", 0, 4},
    };
    for (const Case &c : cases) {
        const u32 before = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
        Caps(c.removeCaps);
        // Every picture starts from the same wave phases, whatever was drawn before it.
        MapWaterResetAnimation();
        MapWater *water = MapWaterCreateDefault();
        MapWaterSetPatternTexture(water, pattern.c_str());
        WaterParams p = DefaultParams();
        // Only the strengths that lead to the wanted technique are set. Case 0 sets none, which
        // would ask for 1, and gets 0 because render-target textures are removed.
        p.perturbStrength = c.technique == 2 ? 1.0f : 0.0f, p.patternScale = 20;
        p.fresnel = c.technique >= 3 ? 0.5f : 0.0f, p.specular = c.technique == 4 ? 2.0f : 0.0f;
        p.surface = 0xC040A0E0;
        Update(water, p);
        EXPECT_EQ(water->m_technique, c.technique) << c.technique;
        const std::vector<u32> pixels = Frame(water);
        EXPECT_EQ(m_drawn, 1u);
        if (c.golden) EnvPicture::Golden(pixels, c.golden);
        // The surface lies below the horizon only: the top row keeps the clear colour.
        EXPECT_EQ(EnvPicture::At(pixels, 32, 0), 0x203040u) << c.technique;
        // Near the bottom of the view the water must have changed the clear colour.
        EXPECT_NE(EnvPicture::At(pixels, 32, 47), 0x203040u) << c.technique;
        MapWaterDestroy(water);
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_CAPS, before);
    }
}

} // namespace mapwater_test
