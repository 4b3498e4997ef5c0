/*
 * Runs map overlays against fake terrain, prop and path procedures, so that a test sees exactly
 * which geometry an overlay asks for and when. The fixture registers the fakes before it loads an
 * empty map, and each test creates overlays, places them with an update and then runs render
 * passes. During a pass the fakes log their call and hand back a small triangle, while the pass
 * itself collects the models it drew. Texture transforms, colours and materials are read straight
 * from the overlay object and its model. Overlays must be closed before the map is destroyed, so
 * tests close their own.
 */
#include "engine/map/mapoverlay.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/map/maptestutil.h"
#include "tests/testutil.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace mapoverlay_test {

namespace {

using namespace maptest;

// Calls of the fake builders in order, as text. It is filled even when a builder then reports no
// change, so it counts requests and not rebuilds.
std::vector<std::string> s_calls;
// Whether the geometry builders report new geometry even when they already hold some.
bool s_change = true;
// Whether the prop of plane 5 has a model.
bool s_propHasModel = false;

std::string Fmt(const char *format, f32 a, f32 b, f32 c) {
    char text[96];
    snprintf(text, sizeof(text), format, (double)a, (double)b, (double)c);
    return text;
}

// Each call makes a new geoset, which belongs to the caller. The counts passed are 3, so the
// fourth index is not part of the triangle.
HGrGeoset Triangle() {
    const GrVec3 v[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    const u16 indices[4] = {0, 1, 2, 0};
    return GrGeosetCreate(3, GR_FVF_POSITION, v, 3, indices, 0);
}

// Common end of the fake builders. The first build always counts as a change because there is no
// geometry yet; later ones depend on s_change. On a change the old geoset is closed before its
// handle is overwritten, and the checksum moves on so that it differs from the one before. Without
// a change both stay as they were.
void Build(HGrGeoset *geoset, u32 *checksum, bool *changed) {
    *changed = s_change || !*geoset;
    if (!*changed) return;
    HandleCloseSafe(*geoset);
    *geoset = Triangle();
    *checksum += 1;
}

void Circle(TrnTerrain *, const MathCircle &c, HGrGeoset *geoset, u32 *checksum, bool *changed) {
    s_calls.push_back(Fmt("circle %g %g %g", c.x, c.y, c.radius));
    Build(geoset, checksum, changed);
}

void Quad(TrnTerrain *, const MathVec2 corners[4], HGrGeoset *geoset, u32 *checksum, bool *changed) {
    std::string text = "quad";
    for (u32 i = 0; i < 4; ++i) {
        char corner[48];
        snprintf(corner, sizeof(corner), " %g,%g", (double)corners[i].x, (double)corners[i].y);
        text += corner;
    }
    s_calls.push_back(text);
    Build(geoset, checksum, changed);
}

bool PropLayer(Props *, u32 index, const MathVec3 &, u32 layer, f32 radius, HGrGeoset *geoset, u32 *checksum,
               bool *changed) {
    s_calls.push_back(Fmt("prop %g layer %g radius %g", (f32)index, (f32)layer, radius));
    // Returns before the outputs are touched: the caller learns that the prop has nothing to offer
    // and keeps what it has.
    if (!s_propHasModel) return false;
    Build(geoset, checksum, changed);
    return true;
}

// Plane 5 lies on layer 0 of prop 2; for other planes both answers are -1, meaning no prop.
void PlaneProp(const PathState *, u32 plane, i32 *propIndex, i32 *propLayer) {
    *propIndex = plane == 5 ? 2 : -1;
    *propLayer = plane == 5 ? 0 : -1;
}

class MapOverlayTest : public testing::Test {
protected:
    // The switches and the call log are globals that outlive a test, so they are reset here. Each
    // procedure table starts from the defaults and replaces just what the tests observe.
    void SetUp() override {
        s_calls.clear();
        s_change = true;
        s_propHasModel = false;
        ASSERT_TRUE(m_device.Start(32, 32));
        m_terrain = g_mapTerrainSeam.Defaults();
        m_terrain.geometryCircle = Circle;
        m_terrain.geometryQuad = Quad;
        g_mapTerrainSeam.Register(&m_terrain);
        m_props = g_mapPropsSeam.Defaults();
        m_props.collectLayerGeometry = PropLayer;
        g_mapPropsSeam.Register(&m_props);
        m_path = g_mapPathSeam.Defaults();
        m_path.getProp = PlaneProp;
        g_mapPathSeam.Register(&m_path);
        ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
        // Stand-ins for the components the fakes answer for; never read through.
        MapGetCurrent()->terrain = (TrnTerrain *)&m_terrain;
        MapGetCurrent()->props = (Props *)&m_props;
        const u32 white[16] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu,
                               0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu,
                               0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
        const void *bits = white;
        for (HGrTexture &t : m_textures) t = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, {4, 4}, 1, 0);
    }
    // Also runs when SetUp stopped at a failed assertion, hence the check for a map. The terrain
    // and props pointers are really the fixture's procedure tables and must be cleared before the
    // map is destroyed, or it would treat them as its own components.
    void TearDown() override {
        for (HGrTexture t : m_textures) HandleCloseSafe(t);
        if (MapIsCreated()) {
            MapGetCurrent()->terrain = nullptr;
            MapGetCurrent()->props = nullptr;
            MapDestroy();
        }
        // The registered tables are members of the fixture, so the seams must let go of them
        // before it is gone.
        g_mapTerrainSeam.Register(nullptr);
        g_mapPropsSeam.Register(nullptr);
        g_mapPathSeam.Register(nullptr);
        m_device.Stop();
    }
    // One overlay pass; the models it drew.
    std::vector<HGrModel> Pass(f32 elapsed) {
        // Copied into a standard vector so that whole passes can be compared with ==.
        TArray<HGrModel> models;
        MapOverlaysRender(MapGetCurrent(), elapsed, &models);
        return std::vector<HGrModel>(models.Ptr(), models.Ptr() + models.Count());
    }
    // The object behind the handle, for looking at its fields. The pointer is good as long as the
    // overlay is open.
    static CMapOverlay *Object(HMapOverlay overlay) {
        return (CMapOverlay *)HandleGetObject(overlay, MAP_OVERLAY_ACCESS_KEY);
    }
    // Where the layer's texture transform takes the world point (u, v): the device hands it the point in
    // camera space.
    static GrVec2 TexCoord(HMapOverlay overlay, u32 layer, f32 x, f32 y) {
        u32 count = 0;
        const GrMatrix *m = IGrModelGetTextureTransforms(GrModelGetObject(Object(overlay)->m_model), &count);
        EXPECT_LT(layer, count);
        GrVec3 v = {x, y, 0};
        // Uses the view that is current now, so it has to be the one the pass was rendered with;
        // otherwise the camera part would not cancel out.
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &v);
        const GrVec3 p = GrMatrixTransformPoint(m[layer], v);
        return {p.x, p.y};
    }
    static u32 Color(HMapOverlay overlay) {
        return GrModelGetObject(Object(overlay)->m_model)->m_submodel[0].color;
    }

    CTestDevice m_device;
    MapTerrainProcs m_terrain;
    MapPropsProcs m_props;
    MapPathProcs m_path;
    HGrTexture m_textures[2] = {};
    LogCapture m_log;
};

TEST_F(MapOverlayTest, ShapesAndTheirTextureFactors) {
    struct Case {
        const char *name;
        bool circle;
        f32 size;     // radius
        MapRect rect; // rectangle mode
        bool setter;  // placed by the setter on a circle of radius 3 instead of a creator
        MapRect local;
        f32 radius, fx, fy;
    };
    // Half the diagonal of the widened rectangle, 1 by 5: sqrt(1 + 25) / 2. The texture factors
    // are one over the full extent: a circle of radius 40 gives 1 / 80 = 0.0125 on both axes, and
    // a rectangle of 8 by 4 gives 1 / 8 and -1 / 4, with the second axis flipped.
    const f32 half = 0.5f * std::sqrt(26.0f);
    const Case cases[] = {
        {"a small circle grows to radius 1", true, 0.25f, {}, false, {-1, -1, 1, 1}, 1, 0.5f, 0.5f},
        {"a circle", true, 40, {}, false, {-40, -40, 40, 40}, 40, 0.0125f, 0.0125f},
        {"the radius setter keeps a small radius",
         true,
         0.25f,
         {},
         true,
         {-0.25f, -0.25f, 0.25f, 0.25f},
         0.25f,
         2,
         2},
        {"a thin rectangle is widened", false, 0, {0, 0, 0.2f, 5}, false, {0, 0, 1, 5}, half, 1, -0.2f},
        {"a rectangle",
         false,
         0,
         {-4, -2, 4, 2},
         false,
         {-4, -2, 4, 2},
         0.5f * std::sqrt(80.0f),
         0.125f,
         -0.25f},
        {"the rectangle setter does not widen",
         false,
         0,
         {0, 0, 0.5f, 2},
         true,
         {0, 0, 0.5f, 2},
         0.5f * std::sqrt(4.25f),
         2,
         -0.5f},
    };
    for (const Case &c : cases) {
        HMapOverlay overlay;
        if (c.setter) {
            // Starting from a circle makes the rectangle setter prove that it also changes the
            // mode, not just the extents.
            overlay = MapOverlayCreate(3, 1, m_textures, nullptr);
            if (c.circle)
                MapOverlaySetRadius(overlay, c.size);
            else
                MapOverlaySetRect(overlay, c.rect);
        } else {
            overlay = c.circle ? MapOverlayCreate(c.size, 1, m_textures, nullptr)
                               : MapOverlayCreateRect(c.rect, 1, m_textures, nullptr);
        }
        const CMapOverlay *o = Object(overlay);
        EXPECT_EQ(o->m_flags & MAP_OVERLAY_FLAG_CIRCLE, c.circle ? MAP_OVERLAY_FLAG_CIRCLE : 0u) << c.name;
        EXPECT_TRUE(o->m_flags & MAP_OVERLAY_FLAG_DIRTY) << c.name;
        EXPECT_EQ(o->m_rect.minX, c.local.minX) << c.name;
        EXPECT_EQ(o->m_rect.minY, c.local.minY) << c.name;
        EXPECT_EQ(o->m_rect.maxX, c.local.maxX) << c.name;
        EXPECT_EQ(o->m_rect.maxY, c.local.maxY) << c.name;
        EXPECT_FLOAT_EQ(o->m_radius, c.radius) << c.name;
        EXPECT_FLOAT_EQ(o->m_fx, c.fx) << c.name;
        EXPECT_FLOAT_EQ(o->m_fy, c.fy) << c.name;
        EXPECT_EQ(o->m_color, 0xffffffffu) << c.name;
        EXPECT_EQ(o->m_scale, 1.0f) << c.name;
        HandleClose(overlay);
    }
    // Closing the handle takes the overlay out of the map's list at once, with no pass needed.
    EXPECT_FALSE(MapGetCurrent()->overlays.m_list.Head());
    TestExpectAssertion(
        [this] {
            // A width of exactly 0 is refused, while 0.2 above was widened to 1: the test for an
            // empty rectangle looks at what the caller passed, before any widening.
            MapOverlayCreateRect({0, 0, 0, 5}, 1, m_textures, nullptr);
        },
        "!MathRectIsEmpty(rect)");
    TestExpectAssertion([this] { MapOverlaySetUvScale(MapOverlayCreate(1, 1, m_textures, nullptr), 1.5f); },
                        "scale <= 1.0f");
    TestExpectAssertion(
        [this] { MapOverlaySetLayer(MapOverlayCreate(1, 1, m_textures, nullptr), 1, nullptr); },
        "layerIndex < m_layerArray.Count()");
    // Every overlay must be closed before its map goes.
    TestExpectAssertion(
        [this] {
            MapOverlayCreate(1, 1, m_textures, nullptr);
            // The fake components are cleared first, as in TearDown, so that the open overlay is
            // what the destroy trips over.
            MapGetCurrent()->terrain = nullptr;
            MapGetCurrent()->props = nullptr;
            MapDestroy();
        },
        "!m_list.Head()");
}

TEST_F(MapOverlayTest, GeometryFollowsTheOverlayAndTheCamera) {
    HMapOverlay ring = MapOverlayCreate(10, 1, m_textures, nullptr);
    HMapOverlay rect = MapOverlayCreateRect({-4, -2, 4, 2}, 1, m_textures, nullptr);
    // The last two arguments are the sine and cosine of the turn: 0, 1 leaves the shape as it is
    // and 1, 0 is a quarter turn. The third value of the position is the plane.
    MapOverlayUpdate(ring, {100, 200, 0, nullptr}, 0, 1);
    // A quarter turn: the local corner (x, y) lies at (position.x - y, position.y + x).
    MapOverlayUpdate(rect, {50, 60, 0, nullptr}, 1, 0);
    MapData *map = MapGetCurrent();
    struct Step {
        const char *name;
        std::vector<std::string> calls;
        u32 drawn;
    };
    const std::string circle = "circle 100 200 10";
    // Corners go round from (minX, minY) by way of (minX, maxY). With the overlay at (50, 60), the
    // local corner (-4, -2) lands at (50 + 2, 60 - 4) = (52, 56) and (-4, 2) at (48, 56).
    const std::string quad = "quad 52,56 48,56 48,64 52,64";
    const auto run = [&](const Step &step) {
        s_calls.clear();
        const std::vector<HGrModel> drawn = Pass(0.1f);
        // The order matters too: overlays are visited in the order they were created.
        EXPECT_EQ(s_calls, step.calls) << step.name;
        EXPECT_EQ(drawn.size(), step.drawn) << step.name;
    };
    run({"both are built once", {circle, quad}, 2});
    run({"nothing moved", {}, 2});
    MapOverlayUpdate(ring, {100, 200, 0, nullptr}, 0, 1);
    run({"the same place again", {}, 2});
    // One flag for the whole map: every visible overlay asks for its geometry again, and the pass
    // clears the flag afterwards.
    map->overlays.cameraMoved = 1;
    run({"the camera moved", {circle, quad}, 2});
    EXPECT_EQ(map->overlays.cameraMoved, 0u);
    MapOverlaySetUvScale(ring, 0.5f);
    run({"a new scale rebuilds the ring", {circle}, 2});
    // Hidden and transparent overlays are neither rebuilt nor drawn, even when the camera moves.
    MapOverlayHide(ring);
    MapOverlaySetAlpha(rect, 0);
    map->overlays.cameraMoved = 1;
    // Moves the rectangle while it cannot be seen. The request for new geometry has to be
    // remembered until it is drawn again.
    MapOverlayUpdate(rect, {51, 60, 0, nullptr}, 1, 0);
    run({"hidden and alpha 0", {}, 0});
    // The two causes behave differently here. The rectangle's own move is still pending and is
    // caught up now, but the camera flag was used up by the pass in which both were skipped, so
    // the ring comes back with its old geometry.
    MapOverlayShow(ring);
    MapOverlaySetAlpha(rect, 128);
    EXPECT_EQ(Object(rect)->m_color, 0x80ffffffu);
    run({"shown again: the moved one rebuilds", {"quad 53,56 49,56 49,64 53,64"}, 2});
    // Unchanged geometry keeps the model.
    s_change = false;
    // The camera flag forces a request, which the builder now answers with no change; the model
    // must then be the same handle and not a fresh copy.
    const HGrModel model = Object(ring)->m_model;
    map->overlays.cameraMoved = 1;
    Pass(0);
    EXPECT_EQ(Object(ring)->m_model, model);
    // The decal floats half a unit above the ground (z down).
    EXPECT_EQ(IGrModelGetTransform(GrModelGetObject(model), 0)->m[11], -0.5f);
    // Needed before TearDown, since destroying the map asserts that no overlay is left.
    HandleClose(ring);
    HandleClose(rect);
}

TEST_F(MapOverlayTest, OnAPropPlane) {
    HMapOverlay ring = MapOverlayCreate(10, 1, m_textures, nullptr);
    MapOverlayUpdate(ring, {0, 0, 0, nullptr}, 0, 1);
    ASSERT_EQ(Pass(0).size(), 1u);
    const HGrModel ground = Object(ring)->m_model;
    // The prop has no model: the overlay keeps drawing its old model.
    s_calls.clear();
    // Plane 5 resolves to prop 2, so the request goes to the prop builder instead of the terrain.
    // The path map answers layer 0 and the builder is called with layer 1.
    MapOverlayUpdate(ring, {0, 0, 5, nullptr}, 0, 1);
    EXPECT_EQ(Pass(0), std::vector<HGrModel>{ground});
    EXPECT_EQ(s_calls, std::vector<std::string>{"prop 2 layer 1 radius 10"});
    // With a model the prop's walking surface of the plane's layer is taken.
    s_propHasModel = true;
    // Makes the next pass ask again although the overlay has not moved since the refused request.
    MapGetCurrent()->overlays.cameraMoved = 1;
    const std::vector<HGrModel> drawn = Pass(0);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NE(drawn[0], ground);
    // A plane the path map does not know leaves the overlay alone.
    s_calls.clear();
    // Plane 9 has no prop, and no builder is called at all, not even the one for the terrain.
    MapOverlayUpdate(ring, {0, 0, 9, nullptr}, 0, 1);
    EXPECT_EQ(Pass(0), drawn);
    EXPECT_TRUE(s_calls.empty());
    HandleClose(ring);
}

TEST_F(MapOverlayTest, LayerParametersAreChecked) {
    // Both layers pulse in alpha, and the second in scale as well. The alpha pulse ends up in one
    // model colour, so its timing must agree between the layers, while the scale belongs to a
    // single layer.
    const u32 flags[2] = {MAP_OVERLAY_LAYER_ALPHA_PULSE,
                          MAP_OVERLAY_LAYER_ALPHA_PULSE | MAP_OVERLAY_LAYER_SCALE_PULSE};
    struct Case {
        const char *name;
        std::vector<MapOverlayParam> entries;
        bool valid;
    };
    // Entries are layer, parameter, value. Parameters 0, 1 and 2 are depth, phase and frequency of
    // the alpha pulse; 3 and 5 are depth and frequency of the scale pulse. The check runs after
    // all entries are stored: in the 3 Hz case the layers disagree once the first entry is in, and
    // that must not count. An empty list still validates the defaults.
    const Case cases[] = {
        {"the defaults", {}, true},
        {"both pulses at 3 Hz", {{0, 2, 3}, {1, 2, 3}}, true},
        {"unequal frequencies", {{0, 2, 3}, {1, 2, 4}}, false},
        {"unequal phases", {{1, 1, 0.5f}}, false},
        {"depth 1", {{0, 0, 1}, {1, 0, 1}}, true},
        {"depth 0", {{0, 0, 0}, {1, 0, 0}}, false},
        {"a negative frequency", {{0, 2, -1}, {1, 2, -1}}, false},
        {"scale depth above 1", {{1, 3, 1.5f}}, false},
        {"scale frequency 0", {{1, 5, 0}}, true},
        {"the scale of a layer without the pulse is free", {{0, 3, 7}}, true},
    };
    for (const Case &c : cases) {
        // A fresh overlay for each case, so that no value carries over from the one before.
        const auto set = [&] {
            HMapOverlay overlay = MapOverlayCreate(5, 2, m_textures, flags);
            MapOverlaySetLayerParams(overlay, (u32)c.entries.size(), c.entries.data());
            HandleClose(overlay);
        };
        if (c.valid)
            set();
        else
            TestExpectAssertion(set, "validated");
    }
    TestExpectAssertion(
        [&] {
            // The parameter count itself is the first value out of range.
            const MapOverlayParam entry = {0, MAP_OVERLAY_PARAMS, 1};
            MapOverlaySetLayerParams(MapOverlayCreate(5, 2, m_textures, flags), 1, &entry);
        },
        "ptr->param < MAP_OVERLAY_PARAMS");
    TestExpectAssertion(
        [&] {
            const MapOverlayParam entry = {2, 0, 1};
            MapOverlaySetLayerParams(MapOverlayCreate(5, 2, m_textures, flags), 1, &entry);
        },
        "ptr->layerIndex < m_layerArray.Count()");
}

TEST_F(MapOverlayTest, LayersAnimateOverTime) {
    const u32 flags[2] = {MAP_OVERLAY_LAYER_ALPHA_PULSE | MAP_OVERLAY_LAYER_SCALE_PULSE,
                          MAP_OVERLAY_LAYER_ROTATE};
    HMapOverlay ring = MapOverlayCreate(20, 2, m_textures, flags);
    MapOverlayUpdate(ring, {100, 50, 0, nullptr}, 0, 1);
    // The alpha byte 0xc8 is 200, the full strength that the pulse takes away from.
    MapOverlaySetColor(ring, 0xc8102030u);
    const f32 pi = 3.14159265f;
    struct Case {
        f32 elapsed;
        f32 time; // the clock after the pass
    };
    // Alpha pulse 0.5 Hz depth 0.5; scale pulse 2 Hz depth 0.1; rotation 0.785 rad/s.
    const Case cases[] = {{0, 0}, {0.125f, 0.125f}, {0.25f, 0.375f}, {0.625f, 1.0f}};
    for (const Case &c : cases) {
        ASSERT_EQ(Pass(c.elapsed).size(), 1u);
        // Read after the pass: the elapsed time is added first, and the pass draws with the new
        // time.
        const f64 t = MapGetCurrent()->overlays.time;
        EXPECT_NEAR(t, c.time, 1e-6);
        const f32 wave = std::sin((f32)t * 0.5f * 2 * pi);
        // The pulse only ever darkens, between full alpha and full alpha times (1 - depth). At
        // time 0 the wave is 0, so alpha is 200 * 0.75 = 150; at the crest it is 100 and in the
        // trough 200.
        const u32 alpha = (u32)std::lround(200 * (1 - (wave + 1) * 0.25f));
        EXPECT_EQ(Color(ring), (alpha << 24) | 0x102030u) << t;
        // Layer 0: the centre at (0.5, 0.5); the edge east of it at 0.5 + 0.5 times the scale pulse.
        const f32 k = 2 / (2 - (std::sin((f32)t * 2 * 2 * pi) + 1) * 0.1f);
        // At time 0.125 the scale wave is at its crest, so k = 2 / 1.8 = 1.11 and the edge lies at
        // about 1.056; at 0.375 it is in the trough and k is 1. The centre stays put throughout.
        GrVec2 uv = TexCoord(ring, 0, 100, 50);
        EXPECT_NEAR(uv.x, 0.5f, 1e-5) << t;
        EXPECT_NEAR(uv.y, 0.5f, 1e-5) << t;
        uv = TexCoord(ring, 0, 120, 50);
        EXPECT_NEAR(uv.x, 0.5f + 0.5f * k, 1e-5) << t;
        EXPECT_NEAR(uv.y, 0.5f, 1e-5) << t;
        // Layer 1 turns: the point east of the centre goes round at the rotation speed.
        const f32 a = (f32)t * 0.7853982f;
        uv = TexCoord(ring, 1, 120, 50);
        EXPECT_NEAR(uv.x, 0.5f + 0.5f * std::cos(a), 1e-5) << t;
        EXPECT_NEAR(uv.y, 0.5f + 0.5f * std::sin(a), 1e-5) << t;
    }
    // The clock restarts once the last overlay is gone.
    HandleClose(ring);
    // The reset happens in a pass that finds no overlay, and the 0.5 passed in is not added to the
    // clock.
    Pass(0.5f);
    EXPECT_EQ(MapGetCurrent()->overlays.time, 0.0);
}

TEST_F(MapOverlayTest, RectanglesTurnWithTheOverlayAndScaleTheirTexture) {
    // Seen from a camera of its own: the texture stays on the ground.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // Up is -z because z points down in the world.
    GrTransformLookAt(GR_TRANSFORM_VIEW, {0, -100, -50}, {10, 10, 0}, {0, 0, -1});
    HMapOverlay rect = MapOverlayCreateRect({0, 0, 8, 4}, 1, m_textures, nullptr);
    // A quarter turn; the texture's centre is the rectangle's centre beside the position.
    MapOverlayUpdate(rect, {10, 10, 0, nullptr}, 1, 0);
    MapOverlaySetUvScale(rect, 0.5f);
    ASSERT_EQ(Pass(0).size(), 1u);
    struct Case {
        f32 x, y, u, v;
    };
    // p - centre (14, 12) turned by (cos, -sin; sin, cos) = (0, -1; 1, 0), scaled by 2 x (1/8, -1/4).
    const Case cases[] = {
        {14, 12, 0.5f, 0.5f}, {14, 13, 0.25f, 0.5f}, {15, 12, 0.5f, 0}, {12, 12, 0.5f, 1.5f}};
    // For (14, 13) the offset (0, 1) turns into (-1, 0), so u = 0.5 - 2 / 8 = 0.25. For (12, 12)
    // the offset (-2, 0) turns into (0, -2) and v = 0.5 + 2 * 2 / 4 = 1.5; coordinates beyond the
    // texture are not clamped here.
    for (const Case &c : cases) {
        const GrVec2 uv = TexCoord(rect, 0, c.x, c.y);
        EXPECT_NEAR(uv.x, c.u, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(uv.y, c.v, 1e-5) << c.x << "," << c.y;
    }
    // The layer's texture is the overlay's own handle on it; the material follows a new texture.
    HGrTexture texture = MapOverlayGetLayerTexture(rect, 0);
    EXPECT_NE(texture, m_textures[0]);
    EXPECT_EQ(HandleGetObject(texture, GR_TEXTURE_ACCESS_KEY),
              HandleGetObject(m_textures[0], GR_TEXTURE_ACCESS_KEY));
    // The getter opened this handle for the caller, who has to close it; the overlay's own stays
    // open.
    HandleClose(texture);
    const HGrMaterial before = Object(rect)->m_material;
    // No pass follows before the checks: the new material must be in the existing model at once,
    // not at the next render.
    MapOverlaySetLayer(rect, 0, m_textures[1]);
    const CIGrMaterial *material = GrMaterialGetObject(Object(rect)->m_material);
    EXPECT_NE(Object(rect)->m_material, before);
    EXPECT_EQ(material->m_sortOrder, 4u);
    EXPECT_EQ(material->m_materialFlags & GR_MATERIAL_NO_DEPTH_WRITE, GR_MATERIAL_NO_DEPTH_WRITE);
    EXPECT_EQ(GrModelGetObject(Object(rect)->m_model)->m_submodel[0].material, material);
    HandleClose(rect);
}

} // namespace

} // namespace mapoverlay_test
