// The camera rig: smoothing, limits, the eye below the focus, the height floor, jumps, the pitch curve, the
// terrain profile and the sphere kept clear of the terrain (against a brute-force distance), and the rig on a
// map of its own.
#include "base/rtl/prop.h"
#include "base/rtl/random.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnterrain.h"
#include "game/ui/game/gmcamrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace gmcamrig_test {

constexpr float PI = 3.14159265f;

TEST(GmCamRig, SmoothingPrimitives) {
    struct Case {
        const char *what;
        float got, expected;
    } cases[] = {
        {"value, a fifth of the way", GmCamSmoothValue(10, 20, 2, 0.1f), 12},
        {"value, a rate beyond one frame stops at the target", GmCamSmoothValue(10, 20, 50, 0.1f), 20},
        {"value, a negative time moves nothing", GmCamSmoothValue(10, 20, 2, -1), 10},
        {"wrap above pi", GmCamWrapAngle(4), 4 - 6.2831855f},
        {"wrap below -pi", GmCamWrapAngle(-4), -4 + 6.2831855f},
        {"wrap beyond 3 pi reduces first", GmCamWrapAngle(20), std::fmod(20.0f, 6.2831855f)},
        {"wrap beyond 3 pi and then once", GmCamWrapAngle(-11), std::fmod(-11.0f, 6.2831855f) + 6.2831855f},
        {"wrap inside stays", GmCamWrapAngle(1), 1},
        // 3.0 to -3.0 is 0.283 across pi: half of it lands beyond pi.
        {"angle the short way across pi", GmCamSmoothAngle(3.0f, -3.0f, 5, 0.1f),
         3.0f + (-3.0f + 6.2831855f - 3.0f) * 0.5f},
        {"angle the short way back", GmCamSmoothAngle(-3.0f, 3.0f, 5, 0.1f), (-3.0f + 6.2831855f + 3.0f) / 2},
    };
    for (const Case &c : cases) EXPECT_NEAR(c.got, c.expected, 1e-5f) << c.what;
}

TEST(GmCamRig, PointsGlideWithinTheirSpeedAndJumpFar) {
    struct Case {
        const char *what;
        MathVec3 start, target;
        float speedLimit;
        bool snapFar;
        MathVec3 expected;
    } cases[] = {
        {"glides a tenth of the way", {0, 0, 0}, {100, 0, 0}, 0, true, {10, 0, 0}},
        {"499 units away still glides", {0, 0, 0}, {499, 0, 0}, 0, true, {49.9f, 0, 0}},
        {"500 units from the previous target jumps", {0, 0, 0}, {500, 0, 0}, 0, true, {500, 0, 0}},
        {"without the snap far points glide", {0, 0, 0}, {1000, 0, 0}, 0, false, {100, 0, 0}},
        {"a speed limit caps the step", {0, 0, 0}, {0, 300, 400}, 100, false, {0, 6, 8}},
        {"an unset point jumps", {GMCAM_UNSET, GMCAM_UNSET, GMCAM_UNSET}, {7, 8, 9}, 0, true, {7, 8, 9}},
    };
    for (const Case &c : cases) {
        CGmCamPoint point;
        point.current = point.target = c.start;
        GmCamPointStep(&point, 0.1f, c.speedLimit, 1, c.target, c.snapFar);
        EXPECT_NEAR(point.current.x, c.expected.x, 1e-3f) << c.what;
        EXPECT_NEAR(point.current.y, c.expected.y, 1e-3f) << c.what;
        EXPECT_NEAR(point.current.z, c.expected.z, 1e-3f) << c.what;
        EXPECT_EQ(point.target.x, c.target.x) << c.what;
    }
}

TEST(GmCamRig, PitchCurveEnds) {
    CGmCamRig rig;
    struct Case {
        float distance, expected;
    } cases[] = {{0, rig.m_nearPitch},   {25, rig.m_nearPitch},  {-100, rig.m_nearPitch},
                 {900, rig.m_farPitch},  {5000, rig.m_farPitch}, {NAN, rig.m_nearPitch}};
    for (const Case &c : cases) EXPECT_FLOAT_EQ(GmCamRigPitchForDistance(&rig, c.distance), c.expected) << c.distance;
    const float middle = GmCamRigPitchForDistance(&rig, 300);
    EXPECT_GT(middle, rig.m_nearPitch);
    EXPECT_LT(middle, rig.m_farPitch);
    // q(d) = (d - 24)^0.35 against q(900) = 876^0.35.
    const float t = (std::pow(276.0f, 0.35f) - 1) / (std::pow(876.0f, 0.35f) - 1);
    EXPECT_NEAR(middle, rig.m_nearPitch + (rig.m_farPitch - rig.m_nearPitch) * t, 1e-5f);
}

// A rig after a reset, its yaw and pitch settled at the targets.
CGmCamRig Settled(float pitch, float distance) {
    CGmCamRig rig;
    GmCamRigReset(&rig, 1.309f);
    rig.m_targetYaw = rig.m_yaw = 0;
    rig.m_targetPitch = rig.m_pitch = pitch;
    rig.m_targetDistance = rig.m_distance = distance;
    return rig;
}

TEST(GmCamRig, StepRules) {
    // A target distance outside the limits is clamped before smoothing, and the clamp is kept.
    {
        CGmCamRig rig = Settled(0.224f, 400);
        rig.m_targetDistance = 2000;
        GmCamRigStep(&rig, 0.1f, 6, {0, 0, -100}, {1, 0}, 1.309f);
        EXPECT_EQ(rig.m_targetDistance, 900);
        EXPECT_NEAR(rig.m_distance, 400 + (900 - 400) * 0.6f, 1e-3f);
    }
    // A stiffness of 3 then 6: the used one is 3 + 3 min(dt, 1).
    for (float dt : {0.25f, 2.0f}) {
        CGmCamRig rig = Settled(0.224f, 400);
        GmCamRigStep(&rig, 0.1f, 3, {0, 0, -100}, {1, 0}, 1.309f);
        EXPECT_EQ(rig.m_stiffness, 3);
        GmCamRigStep(&rig, dt, 6, {0, 0, -100}, {1, 0}, 1.309f);
        EXPECT_FLOAT_EQ(rig.m_stiffness, 3 + 3 * std::fmin(dt, 1.0f)) << dt;
    }
    // The eye below the focus: at pitch -0.5 the distance drops to 60 / sin 0.5 unless the minimum is larger.
    for (float minimum : {25.0f, 200.0f}) {
        CGmCamRig rig = Settled(-0.5f, 400);
        rig.m_minDistance = minimum;
        GmCamRigStep(&rig, 0.1f, 6, {0, 0, -500}, {1, 0}, 1.309f);
        EXPECT_NEAR(rig.m_distance, std::fmax(60 / std::sin(0.5f), minimum), 0.01f) << minimum;
    }
    // A focus at z -10 moves to -20; an eye whose z would be -5 lifts eye, back and focus by 15.
    {
        CGmCamRig rig = Settled(0, 100);
        GmCamRigStep(&rig, 0.1f, 6, {0, 0, -10}, {1, 0}, 1.309f);
        EXPECT_FLOAT_EQ(rig.m_focusPoint.current.z, -20);
        EXPECT_FLOAT_EQ(rig.m_eyePoint.current.z, -20);
    }
    {
        CGmCamRig rig = Settled(-std::asin(15.0f / 100), 100);
        rig.m_pitchMode = 0; // the pitch stays (the curve is not asked at this distance)
        rig.m_nearPitch = rig.m_farPitch = rig.m_pitch;
        GmCamRigStep(&rig, 0.1f, 6, {0, 0, -20}, {1, 0}, 1.309f);
        EXPECT_NEAR(rig.m_focusPoint.current.z, -35, 1e-3f);
        EXPECT_NEAR(rig.m_eyePoint.current.z, -20, 1e-3f);
        EXPECT_NEAR(rig.m_backPoint.current.z, -20, 1e-3f);
    }
}

TEST(GmCamRig, FirstStepTakesTheFallbackAndTimersRun) {
    CGmCamRig rig;
    GmCamRigReset(&rig, 1.0f);
    GmCamRigStep(&rig, 0.5f, 6, {100, 200, -300}, {0, 1}, 1.309f);
    EXPECT_FLOAT_EQ(rig.m_targetYaw, PI / 2);
    EXPECT_FLOAT_EQ(rig.m_yaw, PI / 2);
    EXPECT_FLOAT_EQ(rig.m_persistentAngle, PI / 2);
    EXPECT_EQ(rig.m_sinceReset, 0.5f);
    EXPECT_EQ(rig.m_sinceMove, GMCAM_UNSET);
    EXPECT_FLOAT_EQ(rig.m_fov, 1.0f + (1.309f - 1.0f) * 1.0f);
    // The eye behind the focus along -y, above it by the pitch.
    const MathVec3 &eye = rig.m_eyePoint.current;
    EXPECT_NEAR(eye.x, 100, 1e-3f);
    EXPECT_LT(eye.y, 200);
    EXPECT_LT(eye.z, -300);
    // The back point mirrors the eye through the focus horizontally.
    EXPECT_NEAR(rig.m_backPoint.current.y - 200, 200 - eye.y, 1e-3f);
}

TEST(GmCamRig, YawPitchAndDistanceInput) {
    CGmCamRig rig = Settled(0, 400);
    rig.m_flags |= GMCAM_RIG_PERSISTENT;
    rig.m_targetYaw = 3.0f;
    rig.m_yaw = 3.0f;
    GmCamRigAddYaw(&rig, 0.5f, false);
    EXPECT_NEAR(rig.m_targetYaw, 3.5f - 6.2831855f, 1e-5f);
    EXPECT_EQ(rig.m_persistentAngle, rig.m_targetYaw);
    EXPECT_NEAR(rig.m_yaw, 3.0f - 6.2831855f, 1e-5f) << "unwrapped toward the target";
    GmCamRigAddPitch(&rig, 2, true);
    EXPECT_FLOAT_EQ(rig.m_pitch, GMCAM_PITCH_LIMIT);
    EXPECT_FLOAT_EQ(rig.m_persistentPitch, GMCAM_PITCH_LIMIT);
    GmCamRigAddDistance(&rig, -1000, true);
    EXPECT_EQ(rig.m_distance, 25);
    EXPECT_EQ(rig.m_persistentDistance, 25);
    rig.m_flags &= ~GMCAM_RIG_PERSISTENT;
    GmCamRigAddDistance(&rig, 100, false);
    EXPECT_EQ(rig.m_targetDistance, 125);
    EXPECT_EQ(rig.m_persistentDistance, 25);
    EXPECT_EQ(rig.m_distance, 25);
}

// A straight profile from the focus at (0, 0, 0) along +x: (m, z) pairs.
std::vector<MathVec3> Profile(std::initializer_list<std::pair<float, float>> points) {
    std::vector<MathVec3> out;
    for (const auto &p : points) out.push_back({p.first, 0, p.second});
    return out;
}

TEST(GmCamRig, TerrainProfileLiftsTheRay) {
    const MathVec3 focus = {0, 0, 0};
    struct Case {
        const char *what;
        std::vector<MathVec3> profile;
        float slope, r, expected;
    } cases[] = {
        // Ground 100 below the ray all along: nothing changes.
        {"flat below", Profile({{0, 100}, {100, 100}, {400, 100}}), -0.2f, 400, -0.2f},
        // A step up to z -200 at 100..200 inside the distance: the ray climbs over its near edge, lifted by
        // the clearance (40 x m / r): h = -200 - 10 at m = 100.
        {"a wall inside the distance", Profile({{0, 0}, {99.99f, 0}, {100, -200}, {200, -200}, {210, 0}}), -0.2f,
         400, -210.0f / 100},
        // Vertices nearer than 25 do not bend the ray.
        {"near the focus", Profile({{0, 0}, {20, -100}, {400, 100}}), -0.2f, 400, -0.2f},
        // A slope whose crossing lies beyond the camera: unchanged.
        {"beyond the distance", Profile({{0, 0}, {500, 0}, {600, -400}}), -0.2f, 400, -0.2f},
        {"fewer than two vertices", Profile({{0, 0}}), -0.2f, 400, -0.2f},
        {"no distance", Profile({{0, 0}, {50, -500}}), -0.2f, 0, -0.2f},
        {"a profile that turns back", Profile({{0, 0}, {500, 0}, {300, -900}}), -0.2f, 400, -0.2f},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(GmCamProfileSlope(c.profile.data(), (u32)c.profile.size(), focus, c.slope, c.r), c.expected,
                    1e-4f)
            << c.what;

    // A ridge crossing the circle: the slope to where the ridge's line meets the circle m^2 + z^2 = r^2.
    const std::vector<MathVec3> ridge = Profile({{0, 0}, {300, 0}, {500, -400}});
    const float r = 400, s = 0;
    const float got = GmCamProfileSlope(ridge.data(), (u32)ridge.size(), focus, s, r);
    // The lifted line through (300, -30) and (500, -450).
    const float c = (-450.0f - -30.0f) / 200, b0 = -450.0f - 500 * c;
    const float m = (std::sqrt(4 * c * c * b0 * b0 - 4 * (c * c + 1) * (b0 * b0 - r * r)) - 2 * c * b0) / (2 * (c * c + 1));
    EXPECT_NEAR(got, (c * m + b0) / m, 1e-4f);
    EXPECT_NEAR(m * m + (c * m + b0) * (c * m + b0), r * r, 1.0f) << "the point lies on the circle";
}

// ---- the sphere against the terrain -------------------------------------------------------------------------

struct Grid {
    u32 vertices;
    std::vector<float> heights; // row-major
    static float Height(void *context, u32 column, u32 row) {
        const Grid *grid = (const Grid *)context;
        return grid->heights[row * grid->vertices + column];
    }
    GmCamHeightGrid View() {
        const float side = GMCAM_CELL * (float)(vertices - 1);
        return {0, 0, side, side, 0, 0, vertices - 1, vertices - 1, Height, this};
    }
    MathVec3 Corner(u32 column, u32 row) const {
        const float side = GMCAM_CELL * (float)(vertices - 1);
        return {GMCAM_CELL * (float)column, side - GMCAM_CELL * (float)row, heights[row * vertices + column]};
    }
};

float Dot(const MathVec3 &a, const MathVec3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The exact distance from p to the triangle (its face, else its edges).
float TriangleDistance(const MathVec3 &p, const MathVec3 &a, const MathVec3 &b, const MathVec3 &c) {
    MathVec3 ab, ac, ap;
    MathVec3Sub(&ab, b, a);
    MathVec3Sub(&ac, c, a);
    MathVec3Sub(&ap, p, a);
    const float d00 = Dot(ab, ab), d01 = Dot(ab, ac), d11 = Dot(ac, ac), d20 = Dot(ap, ab), d21 = Dot(ap, ac);
    const float denom = d00 * d11 - d01 * d01;
    const float v = (d11 * d20 - d01 * d21) / denom, w = (d00 * d21 - d01 * d20) / denom;
    float best = HUGE_VALF;
    if (v >= 0 && w >= 0 && v + w <= 1) {
        const MathVec3 q = {a.x + v * ab.x + w * ac.x, a.y + v * ab.y + w * ac.y, a.z + v * ab.z + w * ac.z};
        MathVec3 d;
        MathVec3Sub(&d, p, q);
        best = std::sqrt(Dot(d, d));
    }
    const MathVec3 *edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    for (const auto &e : edges) {
        MathVec3 q, d;
        MathClosestPointOnSegment(&q, p, *e[0], *e[1]);
        MathVec3Sub(&d, p, q);
        best = std::fmin(best, std::sqrt(Dot(d, d)));
    }
    return best;
}

float TerrainDistance(const Grid &grid, const MathVec3 &p) {
    float best = HUGE_VALF;
    for (u32 row = 0; row + 1 < grid.vertices; ++row)
        for (u32 column = 0; column + 1 < grid.vertices; ++column) {
            const MathVec3 nw = grid.Corner(column, row), ne = grid.Corner(column + 1, row),
                           sw = grid.Corner(column, row + 1), se = grid.Corner(column + 1, row + 1);
            best = std::fmin(best, std::fmin(TriangleDistance(p, nw, ne, sw), TriangleDistance(p, sw, ne, se)));
        }
    return best;
}

TEST(GmCamRig, SphereClearanceMatchesABruteForceDistance) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> height(-150, 150), spot(96.5f, 287.5f), lift(-60, 120);
    const float radius = GMCAM_EYE_RADIUS;
    u32 raised = 0;
    for (u32 n = 0; n < 1000; ++n) {
        Grid grid{5, {}};
        for (u32 i = 0; i < 25; ++i) grid.heights.push_back(height(random));
        MathVec3 p = {spot(random), spot(random), 0};
        // Somewhere between inside the terrain and well above it.
        p.z = -lift(random) + grid.heights[2 * 5 + 2];
        const MathVec3 out = GmCamSphereClearanceOver(grid.View(), p, radius);
        ASSERT_EQ(out.x, p.x);
        ASSERT_EQ(out.y, p.y);
        ASSERT_LE(out.z, p.z) << "the point only moves up";
        const float before = TerrainDistance(grid, p);
        if (out.z == p.z) {
            // Untouched: the sphere does not cut the terrain around it (seen from above).
            EXPECT_GE(before, radius - 0.01f) << n;
            continue;
        }
        ++raised;
        // Raised: the sphere just touches the terrain.
        EXPECT_NEAR(TerrainDistance(grid, out), radius, 0.01f) << n;
    }
    EXPECT_GT(raised, 300u);
    EXPECT_LT(raised, 1000u);
}

TEST(GmCamRig, SweptSphereTouchesFaceEdgeOrNothing) {
    const MathVec3 a = {0, 0, 0}, b = {100, 0, 0}, c = {0, 100, 0};
    const MathVec3 down = {0, 0, 1};
    struct Case {
        const char *what;
        MathVec3 origin;
        float limit;
        bool hit;
        float travel;
    } cases[] = {
        {"the face", {20, 20, -100}, 1000, true, 50},
        {"an edge", {50, -30, -100}, 1000, true, 100 - 40},
        {"a corner", {-30, -40, -100}, 1000, true, 100},
        {"passes by", {200, 200, -100}, 1000, false, 0},
        {"beyond the travel", {20, 20, -100}, 50, false, 0},
        {"starting within the radius", {20, 20, -30}, 1000, false, 0},
    };
    for (const Case &k : cases) {
        float travel = -1;
        EXPECT_EQ(GmCamSweptSphereTriangle(k.origin, down, k.limit, a, b, c, 50, &travel), k.hit) << k.what;
        if (k.hit) EXPECT_NEAR(travel, k.travel, 1e-3f) << k.what;
    }
}

// ---- the rig on a map --------------------------------------------------------------------------------------

class GmCamRigMap : public testing::Test {
protected:
    void SetUp() override {
        TerrainRegister();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        const f32 dims[2] = {2 * 3072, 2 * 3072};
        m_map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
        ASSERT_TRUE(m_map && m_map->terrain);
        PropSet(PROP_SLOT_MAP, m_map);
    }
    void TearDown() override {
        PropSet(PROP_SLOT_MAP, nullptr);
        MapDataDestroy(m_map);
    }
    // Every height vertex of the world rectangle around (x, y) at z.
    void Raise(float x, float y, float halfSide, float z) {
        TrnTerrain *terrain = m_map->terrain;
        for (u32 row = 0; row <= terrain->dims.y; ++row)
            for (u32 column = 0; column <= terrain->dims.x; ++column) {
                const float vx = terrain->rect.x0 + GMCAM_CELL * (float)column;
                const float vy = terrain->rect.y1 - GMCAM_CELL * (float)row;
                if (std::fabs(vx - x) <= halfSide && std::fabs(vy - y) <= halfSide)
                    terrain->mapMgr.heights.At(column, row) = z;
            }
    }
    MapData *m_map = nullptr;
};

TEST_F(GmCamRigMap, EyeClearsTheTerrainBeyond55Units) {
    MapRect rect;
    MapGetRect(&rect);
    const float cx = (rect.minX + rect.maxX) / 2, cy = (rect.minY + rect.maxY) / 2;
    // A plateau 300 high whose flat top ends at cx - 96, where the eye comes to stand.
    Raise(cx - 300, cy, 250, -300);
    struct Case {
        float distance;
        bool lifted;
    } cases[] = {{55, false}, {60, true}};
    for (const Case &c : cases) {
        CGmCamRig rig = Settled(0, c.distance);
        rig.m_flags |= GMCAM_RIG_FREE; // no profile lift; the obstacle and sphere tests run
        rig.m_focusPoint = rig.m_eyePoint = CGmCamPoint();
        // The focus over the plateau's edge, the eye over the plateau.
        GmCamRigStep(&rig, 0.1f, 6, {cx - 300 + 200 + c.distance - 10, cy, -280}, {1, 0}, 1.309f);
        const float eyeZ = rig.m_eyePoint.current.z;
        if (c.lifted)
            EXPECT_NEAR(eyeZ, -300 - GMCAM_EYE_RADIUS, 0.01f) << c.distance;
        else
            EXPECT_NEAR(eyeZ, -280, 0.01f) << c.distance;
    }
}

TEST_F(GmCamRigMap, GroundClampKeepsTheEye100AboveTheGround) {
    MapRect rect;
    MapGetRect(&rect);
    const float cx = (rect.minX + rect.maxX) / 2, cy = (rect.minY + rect.maxY) / 2;
    Raise(cx - 400, cy, 150, -500);
    CGmCamRig rig = Settled(0.1f, 400);
    rig.m_flags |= GMCAM_RIG_GROUND_CLAMP | GMCAM_RIG_NO_OBSTACLES;
    GmCamRigStep(&rig, 0.1f, 6, {cx, cy, -100}, {1, 0}, 1.309f);
    EXPECT_NEAR(rig.m_eyePoint.current.z, -600, 0.5f);
    // The back point stands over the flat default ground.
    const MathVec3 &back = rig.m_backPoint.current;
    EXPECT_NEAR(back.z, std::fmin(-100 - 400 * std::sin(0.1f), MapGetAltitude({back.x, back.y, 0, nullptr}, 0) - 100), 0.01f);
}

} // namespace gmcamrig_test
