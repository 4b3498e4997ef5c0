// Weapon streaks, projectiles and the combat, status and emote visuals of characters: the streak's segments
// and their reuse, the projectile's arc over a terrain profile and its refusals, attacks timed to their hit
// moments, casts, knock-downs, emotes under attack, and pictures of a fading streak and of an arrow's arc
// over hills on the software device.
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grshader.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfile.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdltex.h"
#include "engine/model/model.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avitem.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avproj.h"
#include "game/agentview/avseq.h"
#include "game/agentview/avshadow.h"
#include "game/agentview/avstreak.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/const/constdefs.h"
#include "tests/engine/gr/grtestdevice.h"
#include "tests/engine/model/mdlbloattest.h"
#include "tests/game/agentview/avtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr f32 INF = std::numeric_limits<f32>::infinity();

// Trail points the tests move by hand.
GrVec3 s_trail[2];
bool s_hasTrail = true;
bool Sample(HModel, GrVec3 points[2]) {
    points[0] = s_trail[0];
    points[1] = s_trail[1];
    return s_hasTrail;
}

// A terrain profile the tests draw: heights (world z) at evenly spaced points along the line.
std::vector<f32> s_heights;
bool Terrain(const MathVec3 &from, const MathVec3 &to, TArray<MathVec3> *out) {
    if (s_heights.empty()) return false;
    const u32 n = (u32)s_heights.size();
    for (u32 i = 0; i < n; ++i) {
        const f32 t = n == 1 ? 1.0f : (f32)i / (f32)(n - 1);
        out->Add({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, s_heights[i]});
    }
    return true;
}

u32 s_nonZeroLogs = 0;
void CountNonZero(u32, const wchar *text) {
    const std::u16string line(text);
    if (line.find(u"Health non-zero on resurrect") != std::u16string::npos) ++s_nonZeroLogs;
}

struct Vertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};
const Vertex *Vertices(HStreak h, AvStreakState *state) {
    EXPECT_TRUE(AvStreakGetState(h, state));
    return (const Vertex *)state->vertices;
}
u32 Alpha(const Vertex &v) {
    return v.color >> 24;
}
GrVec3 Pos(const Vertex &v) {
    return {v.x, v.y, v.z};
}
void ExpectNear(const GrVec3 &a, const GrVec3 &b, const char *what) {
    EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}
GrVec3 Spline(f32 t, const GrVec3 &p0, const GrVec3 &p1, const GrVec3 &p2) {
    MathVec3 out;
    MathVec3Spline(t, {p0.x, p0.y, p0.z}, {p1.x, p1.y, p1.z}, {p2.x, p2.y, p2.z}, &out);
    return {out.x, out.y, out.z};
}

// The agent view with its character records on the software device, the arrow and the hero of mdlgen's
// presets in the archive.
class AvFxTest : public MdlArchiveTest, protected avtest::AvFixture {
protected:
    static constexpr u32 WIDTH = 64, HEIGHT = 64;
    static constexpr u32 HERO_FILE = 0x7300, ARROW_FILE = 0x7301;
    static constexpr u32 MONSTER = CHAR_CLASS_MONSTER_BASE | 5;
    static constexpr u32 SKY = 0xFF305070;
    void SetUp() override {
        StartContext(PROP_CONTEXT_INTERACTIVE);
        TimeSetContextClock(TimeSecondsToFileTime(1000000000), 1000);
        RandSeed(0, 0);
        MdlArchiveTest::SetUp();
        m_device = m_testDevice.Start(WIDTH, HEIGHT);
        ASSERT_NE(m_device, nullptr);
        GrMaterialFileRegister();
        ModelSystemRegister();
        ASSERT_TRUE(Ship(HERO_FILE, MdlTestBuild(MdlTestPreset("char/hero"))));
        ASSERT_TRUE(Ship(ARROW_FILE, MdlTestBuild(MdlTestPreset("fx/arrow"))));
        StartView();
        g_avRecordSeam.Register(&AvViewRecordProcs());
        g_avModuleSeam.Register(&AvCharModuleProcs());
        CharMonster *monster = CharCliMonsterGrow(CharCliGetContext(), 5);
        monster->data[0] = HERO_FILE;
        monster->data[CHAR_DATA_LEVEL] = 7;
        ModelPreload(ArrowName());
        ModelPreloadTestWait();
        ModelPreloadUpdate();
        s_trail[0] = {0, 0, 0};
        s_trail[1] = {0, 0, -10};
        s_hasTrail = true;
        s_heights.clear();
        AvProjSetTerrainQuery(Terrain);
    }
    void TearDown() override {
        AvStreakSetSampler(nullptr);
        AvProjSetTerrainQuery(nullptr);
        if (m_carrier) HandleClose(m_carrier);
        StopView();
        g_avModuleSeam.Register(nullptr);
        g_avRecordSeam.Register(nullptr);
        CharCliContextReset();
        ModelPreloadShutdown();
        MdlFlushUnusedFiles();
        ModelMtlsFlushIdle();
        if (ModelTexIsInitialized()) ModelTexShutdown();
        m_testDevice.Close();
        g_mdlInstanceSeam.Register(nullptr);
        g_mdlAnimationSeam.Register(nullptr);
        g_grMaterialDataSeam.Register(nullptr);
        m_testDevice.Unregister();
        MdlArchiveTest::TearDown();
        StopContext();
    }
    static const wchar *ArrowName() {
        static wchar path[3];
        MakeArchiveFilePath(ARROW_FILE, path);
        return path;
    }
    HModel Carrier() {
        if (!m_carrier) m_carrier = ModelCreate(ArrowName(), {0, 0, 0}, 2, nullptr);
        EXPECT_NE(m_carrier, nullptr);
        return m_carrier;
    }
    // Updates the streaks and closes what they appended.
    static bool StreakFrame(f32 dt) {
        TArray<HGrModel> models;
        const bool any = AvStreakUpdateAll(dt, &models);
        for (u32 i = 0; i < models.Count(); ++i) HandleClose(models[i]);
        return any;
    }
    static void ProjFrame(f32 dt) {
        TArray<HGrModel> models;
        AvProjUpdateAll(dt, &models);
        for (u32 i = 0; i < models.Count(); ++i) HandleClose(models[i]);
    }
    // The frame drawn from eye toward target over the sky colour with the streaks' and projectiles' models.
    std::vector<u32> Frame(const GrVec3 &eye, const GrVec3 &target, f32 dt, bool streaks, bool projectiles) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0471976f, 10000, 1.0f, GR_PERSPECTIVE_VERTICAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, {0, 0, -1});
        TArray<HGrModel> models;
        if (projectiles) AvProjUpdateAll(dt, &models);
        if (streaks) AvStreakUpdateAll(dt, &models);
        GrModelCaptureViewArray(models.Count(), models.Ptr());
        GrDeviceClear(m_device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, SKY);
        if (models.Count()) GrDeviceRenderModels(m_device, models.Count(), models.Ptr(), 0);
        std::vector<u32> pixels(WIDTH * HEIGHT);
        GrDeviceCaptureBackBuffer(m_device, GR_FORMAT_ARGB8888, ImgDims{WIDTH, HEIGHT}, pixels.data());
        GrDeviceEndFrame(m_device);
        for (u32 i = 0; i < models.Count(); ++i) HandleClose(models[i]);
        return pixels;
    }
    static u32 Covered(const std::vector<u32> &pixels) {
        u32 n = 0;
        for (u32 p : pixels) n += (p & 0xFFFFFF) != (SKY & 0xFFFFFF);
        return n;
    }
    AvChar *Make(u32 agentId) {
        avtest::AvFixture::Agent(agentId, (f32)agentId * 50, 0);
        AvCreateChar(agentId, MONSTER);
        AvChar *c = AvCharFind(agentId);
        EXPECT_NE(c, nullptr);
        return c;
    }

    CTestDevice m_testDevice{TEST_DEVICE_LIGHT};
    HGrDevice m_device = nullptr;
    HModel m_carrier = nullptr;
};

// ---- streaks ----------------------------------------------------------------------------------------------

TEST_F(AvFxTest, StreaksAreRefusedWithoutCarrierTimeOrTrailPoints) {
    AvStreakSetSampler(Sample);
    const struct {
        const char *name;
        bool model;
        f32 duration;
        bool trail;
        bool infiniteSecond;
    } cases[] = {
        {"no model", false, 1, true, false},
        {"no time", true, 0, true, false},
        {"negative", true, -1, true, false},
        {"a minute", true, 60, true, false},
        {"longer", true, 3600, true, false},
        {"not a number", true, NAN, true, false},
        {"infinite", true, INF, true, false},
        {"one trail point", true, 1, false, false},
        {"second point at infinity", true, 1, true, true},
    };
    for (const auto &c : cases) {
        s_hasTrail = c.trail;
        s_trail[1] = c.infiniteSecond ? GrVec3{INF, 0, 0} : GrVec3{0, 0, -10};
        EXPECT_EQ(AvStreakCreate(1, c.model ? Carrier() : nullptr, c.duration, 0), nullptr) << c.name;
        EXPECT_EQ(AvStreakListCount(), 0u) << c.name;
    }
    TestExpectAssertion([] { AvStreakCreate(STREAK_CLASSES, nullptr, 1, 0); },
                        "streakClass < STREAK_CLASSES");
}

TEST_F(AvFxTest, AFrameOfThreeDueSegmentsLaysThemAlongTheSpline) {
    AvStreakSetSampler(Sample);
    const AvStreakClassInfo info = AvStreakGetClassInfo(1);
    ASSERT_EQ(info.maxSegments, 128u);
    ASSERT_GT(info.alpha, 0u);
    // Four segments a second: a frame of 0.75 s makes three due.
    HStreak h = AvStreakCreate(1, Carrier(), 32, 0);
    ASSERT_NE(h, nullptr);
    const GrVec3 start[2] = {s_trail[0], s_trail[1]};
    s_trail[0] = {30, 0, 0};
    s_trail[1] = {30, 0, -10};
    EXPECT_TRUE(StreakFrame(0.75f));
    AvStreakState state;
    const Vertex *v = Vertices(h, &state);
    ASSERT_EQ(state.slots, 3u);
    ASSERT_EQ(state.created, 3u);
    EXPECT_EQ(state.lastSegment, 2);
    const f32 ts[3] = {1.0f / 3, 2.0f / 3, 1.0f};
    for (u32 k = 0; k < 3; ++k) {
        const Vertex *s = v + 6 * k;
        // The history's older and last positions are both the creation sample.
        const GrVec3 n0 = k == 2 ? s_trail[0] : Spline(ts[k], start[0], start[0], s_trail[0]);
        const GrVec3 n1 = k == 2 ? s_trail[1] : Spline(ts[k], start[1], start[1], s_trail[1]);
        ExpectNear(Pos(s[2]), n0, "N0");
        ExpectNear(Pos(s[5]), n1, "N1");
        ExpectNear(Pos(s[4]), n0, "N0 again");
        // Each segment starts where the one before ended.
        ExpectNear(Pos(s[1]), k ? Pos(v[6 * (k - 1) + 4]) : start[0], "O0");
        ExpectNear(Pos(s[0]), k ? Pos(v[6 * (k - 1) + 5]) : start[1], "O1");
        EXPECT_FLOAT_EQ(s[0].u, 0.1f * (f32)k);
        EXPECT_FLOAT_EQ(s[2].u, 0.1f * (f32)k + 0.1f);
        EXPECT_EQ(Alpha(s[2]), info.alpha);
    }
    // The last one lands exactly on the sampled points.
    EXPECT_EQ(Pos(v[6 * 2 + 2]).x, 30.0f);
    EXPECT_EQ(Pos(v[6 * 2 + 5]).z, -10.0f);
    HandleClose(h);
}

TEST_F(AvFxTest, FadedSlotsAreReusedAndTheNextSegmentStartsFromTheHistory) {
    AvStreakSetSampler(Sample);
    const AvStreakClassInfo info = AvStreakGetClassInfo(1);
    // 256 segments a second: frames of 1/128 s make two due each.
    HStreak h = AvStreakCreate(1, Carrier(), 0.5f, 0);
    ASSERT_NE(h, nullptr);
    s_trail[0] = {10, 0, 0};
    s_trail[1] = {10, 0, -10};
    StreakFrame(1.0f / 128);
    AvStreakState state;
    Vertices(h, &state);
    ASSERT_EQ(state.slots, 2u);
    // A frame far shorter than the fade time fades a little: no slot is free, the new segments take new ones.
    s_trail[0] = {20, 0, 0};
    s_trail[1] = {20, 0, -10};
    StreakFrame(1.0f / 128);
    Vertices(h, &state);
    EXPECT_EQ(state.slots, 4u);
    // A frame longer than the fade time leaves every slot dead: the next segment takes slot 0 and starts from
    // the history positions with full alpha.
    s_trail[0] = {40, 0, 0};
    s_trail[1] = {40, 0, -10};
    StreakFrame(info.fadeTime * 1.5f);
    const Vertex *v = Vertices(h, &state);
    EXPECT_GT(state.slots, 4u);
    EXPECT_EQ(Alpha(v[0]), info.alpha);
    EXPECT_EQ(Alpha(v[1]), info.alpha);
    ExpectNear(Pos(v[1]), {20, 0, 0}, "history 0");
    ExpectNear(Pos(v[0]), {20, 0, -10}, "history 1");
    // The newest segment ends on the sampled points.
    const Vertex *last = v + 6 * (u32)state.lastSegment;
    ExpectNear(Pos(last[2]), {40, 0, 0}, "new edge");
    HandleClose(h);
}

TEST_F(AvFxTest, StreaksEndWhenTheCarrierLosesItsPointsAndLeaveWhenFaded) {
    AvStreakSetSampler(Sample);
    const AvStreakClassInfo info = AvStreakGetClassInfo(1);
    // Losing the trail points while no segment is due: the segments fade on.
    AvStreakCreate(1, Carrier(), 32, AV_STREAK_FLAG_NO_HANDLE);
    StreakFrame(0.25f);
    ASSERT_EQ(AvStreakListCount(), 1u);
    s_trail[1] = {INF, 0, 0};
    StreakFrame(info.fadeTime / 8);
    EXPECT_EQ(AvStreakListCount(), 1u);
    // ... and while one is due, the streak leaves at once, fading segments and all.
    StreakFrame(0.25f);
    EXPECT_EQ(AvStreakListCount(), 0u);
    // Without losing them, a streak leaves once its last quad has faded after its duration.
    s_trail[1] = {0, 0, -10};
    AvStreakCreate(1, Carrier(), 1.28f, AV_STREAK_FLAG_NO_HANDLE);
    for (u32 i = 0; i < 10; ++i) StreakFrame(0.1f);
    EXPECT_EQ(AvStreakListCount(), 1u);
    for (u32 i = 0; i < 10 && AvStreakListCount(); ++i) StreakFrame(0.1f + info.fadeTime);
    EXPECT_EQ(AvStreakListCount(), 0u);
    // The class that draws nothing leaves on its first update.
    AvStreakCreate(0, Carrier(), 5, AV_STREAK_FLAG_NO_HANDLE);
    EXPECT_EQ(AvStreakListCount(), 1u);
    EXPECT_FALSE(StreakFrame(0.01f));
    EXPECT_EQ(AvStreakListCount(), 0u);
}

TEST_F(AvFxTest, AnOpenHandleKeepsAStreakAfterItLeavesTheList) {
    AvStreakSetSampler(Sample);
    HModel carrier = Carrier();
    const u32 handles = HandleGetAllocCount();
    HStreak h = AvStreakCreate(0, carrier, 1, 0);
    ASSERT_NE(h, nullptr);
    StreakFrame(0.1f);
    EXPECT_EQ(AvStreakListCount(), 0u);
    AvStreakState state;
    EXPECT_TRUE(AvStreakGetState(h, &state));
    EXPECT_FLOAT_EQ(state.age, 0.1f);
    HandleClose(h);
    EXPECT_EQ(HandleGetAllocCount(), handles);
}

TEST_F(AvFxTest, PictureOfAFadingStreak) {
    AvStreakSetSampler(Sample);
    const AvStreakClassInfo info = AvStreakGetClassInfo(1);
    AvStreakCreate(1, Carrier(), 0.18f, AV_STREAK_FLAG_NO_HANDLE);
    // A blade sweeping sideways in front of the camera, 100 units away.
    const GrVec3 eye{0, -100, -20}, target{0, 0, -20};
    for (u32 i = 0; i <= 8; ++i) {
        const f32 x = -30.0f + 7.5f * (f32)i;
        s_trail[0] = {x, 0, -5};
        s_trail[1] = {x, 0, -35};
        StreakFrame(0.02f);
    }
    const std::vector<u32> fresh = Frame(eye, target, 0.001f, true, false);
    const u32 bright = Covered(fresh);
    EXPECT_GT(bright, 150u);
    // Half the fade time later the quads are fainter but still there; after it, gone.
    const std::vector<u32> fading = Frame(eye, target, info.fadeTime / 2, true, false);
    u32 changed = 0;
    for (u32 i = 0; i < fresh.size(); ++i) changed += fresh[i] != fading[i];
    EXPECT_GT(changed, bright / 2);
    EXPECT_GT(Covered(fading), 0u);
    Frame(eye, target, info.fadeTime, true, false);
    EXPECT_EQ(AvStreakListCount(), 0u);
    EXPECT_EQ(Covered(Frame(eye, target, 0.01f, true, false)), 0u);
}

// ---- projectiles ------------------------------------------------------------------------------------------

AvProj Fitted(const GrVec3 &start, const GrVec3 &end, f32 T, const std::vector<f32> &heights, bool *ok) {
    AvProj p{};
    p.start = start;
    p.end = end;
    p.flightTime = T;
    TArray<MathVec3> profile;
    s_heights = heights;
    Terrain({start.x, start.y, start.z}, {end.x, end.y, end.z}, &profile);
    for (u32 i = 0; i < profile.Count(); ++i) {
        const f32 dx = profile[i].x - start.x, dy = profile[i].y - start.y;
        profile[i] = {std::sqrt(dx * dx + dy * dy), 0, profile[i].z - start.z};
    }
    *ok = AvProjFitPath(&p, profile);
    return p;
}

TEST_F(AvFxTest, ArcsKeepGravityOverFlatGroundAndSteepenOverAHill) {
    bool ok = false;
    // Flat ground 100 below the start, the target on it.
    AvProj flat = Fitted({0, 0, -100}, {1000, 0, 0}, 2, {0, 0, 0, 0, 0}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(flat.a, AV_PROJ_GRAVITY);
    EXPECT_FLOAT_EQ(flat.vz, 100.0f / 2 - 720.0f * 2);
    EXPECT_FLOAT_EQ(flat.vx, 500.0f);
    // A hill in the middle above the flat arc: the arc is steepened to pass exactly over its top.
    const f32 top = -100 - 2000; // world z of the hill top: 2000 above the start
    AvProj hill = Fitted({0, 0, -100}, {1000, 0, 0}, 2, {0, 0, top, 0, 0}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_GT(hill.a, AV_PROJ_GRAVITY);
    const f32 t = 500.0f / hill.vx;
    EXPECT_NEAR(t * (hill.vz + hill.a * t), top + 100, 0.5f);
    // A wall so high the acceleration is cut to the cap; the flight is still given while the vertical speed
    // stays within bounds, and refused beyond them.
    AvProj capped = Fitted({0, 0, -100}, {1000, 0, 0}, 2, {0, 0, -100000, 0, 0}, &ok);
    EXPECT_FLOAT_EQ(capped.a, AV_PROJ_MAX_GRAVITY);
    EXPECT_EQ(ok, std::fabs(capped.vz) <= AV_PROJ_MAX_VERTICAL_SPEED);
    EXPECT_FALSE(ok); // 50 - 2 x 7200
    AvProj steep = Fitted({0, 0, -100}, {100, 0, 0}, 0.5f, {0, 0, -100000, 0, 0}, &ok);
    EXPECT_FLOAT_EQ(steep.a, AV_PROJ_MAX_GRAVITY);
    EXPECT_TRUE(ok); // 200 - 0.5 x 7200
    // Flights of a quarter second or less are never steepened.
    AvProj quick = Fitted({0, 0, -100}, {100, 0, 0}, 0.25f, {0, 0, top, 0, 0}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_FLOAT_EQ(quick.a, AV_PROJ_GRAVITY);
}

TEST_F(AvFxTest, LaunchesAreRefusedOutsideTheirLimits) {
    s_heights = {0, 0};
    const struct {
        const char *name;
        GrVec3 start, end;
        f32 T;
        bool preloaded;
        bool made;
    } cases[] = {
        {"normal", {0, 0, -50}, {400, 0, 0}, 1, true, true},
        {"12 units", {0, 0, -50}, {12, 0, 0}, 1, true, true},
        {"closer than 12", {0, 0, -50}, {11.9f, 0, 0}, 1, true, false},
        {"5000 units", {0, 0, -50}, {3000, 4000, 0}, 5, true, true},
        {"farther than 5000", {0, 0, -50}, {3000, 4001, 0}, 5, true, false},
        {"too steep", {0, 0, -50}, {3000, 4000, 0}, 10, true, false}, // vz = 5 - 7200
        {"start is end", {5, 5, -50}, {5, 5, -50}, 1, true, false},
        {"no time", {0, 0, -50}, {400, 0, 0}, 0, true, false},
        {"negative time", {0, 0, -50}, {400, 0, 0}, -1, true, false},
        {"time not a number", {0, 0, -50}, {400, 0, 0}, NAN, true, false},
        {"tiny time", {0, 0, -50}, {400, 0, 0}, 1e-30f, true, false},
        {"infinite start", {INF, 0, -50}, {400, 0, 0}, 1, true, false},
        {"infinite end", {0, 0, -50}, {INF, 0, 0}, 1, true, false},
    };
    for (const auto &c : cases) {
        const u32 before = AvProjActiveCount();
        AvProj *p = AvProjCreate(c.preloaded ? ArrowName() : u"\x7F00\x0100", c.start, c.end, c.T, 0);
        EXPECT_EQ(p != nullptr, c.made) << c.name;
        EXPECT_EQ(AvProjActiveCount(), before + (c.made ? 1 : 0)) << c.name;
    }
    // A broken profile refuses too, and its record goes back to the free list.
    s_heights.clear();
    const u32 free = AvProjFreeCount();
    EXPECT_EQ(AvProjCreate(ArrowName(), {0, 0, -50}, {400, 0, 0}, 1, 0), nullptr);
    EXPECT_EQ(AvProjFreeCount(), free);
}

TEST_F(AvFxTest, ArrivalsSoundOnlyWhenNoticedInTimeAndRecycleTheRecord) {
    s_heights = {0, 0};
    const u32 impacts = AvProjImpactCount();
    ASSERT_NE(AvProjCreate(ArrowName(), {0, 0, -50}, {400, 0, 0}, 1, 0), nullptr);
    ProjFrame(0.5f);
    EXPECT_EQ(AvProjActiveCount(), 1u);
    ProjFrame(0.6f);
    EXPECT_EQ(AvProjActiveCount(), 0u);
    EXPECT_EQ(AvProjImpactCount(), impacts + 1);
    // Noticed more than a second late: silent.
    const u32 free = AvProjFreeCount();
    ASSERT_NE(AvProjCreate(ArrowName(), {0, 0, -50}, {400, 0, 0}, 1, 0), nullptr);
    EXPECT_EQ(AvProjFreeCount(), free - 1); // the record came from the free list
    ProjFrame(2.5f);
    EXPECT_EQ(AvProjActiveCount(), 0u);
    EXPECT_EQ(AvProjImpactCount(), impacts + 1);
}

TEST_F(AvFxTest, AProjectilesStreakStartsOnItsFirstUpdateWithTheTimeLeft) {
    s_heights = {0, 0};
    AvProj *p = AvProjCreate(ArrowName(), {0, 0, -50}, {400, 0, 0}, 1, 0);
    ASSERT_NE(p, nullptr);
    AvProjSetStreakClass(p, 1);
    ProjFrame(0.25f);
    EXPECT_EQ(AvStreakListCount(), 1u);
    ProjFrame(0.25f);
    EXPECT_EQ(AvStreakListCount(), 1u);
    TestExpectAssertion([] { AvProjSetStreakClass(AvProjFirstActive(), STREAK_CLASSES); },
                        "streakClass < STREAK_CLASSES");
}

TEST_F(AvFxTest, PictureOfAnArrowsArcOverHills) {
    // Hills between archer and target: the arc clears the highest one.
    s_heights = {0, -40, -120, -60, -160, -30, 0};
    AvProj *p = AvProjCreate(ArrowName(), {-300, 0, -20}, {300, 0, 0}, 1.5f, 0);
    ASSERT_NE(p, nullptr);
    AvProjSetStreakClass(p, 1);
    const GrVec3 eye{0, -700, -150}, target{0, 0, -150};
    // The arrow's track over the flight, drawn as the union of what each frame covers.
    std::vector<u32> track(WIDTH * HEIGHT, SKY);
    u32 frames = 0;
    f32 highest = 0;
    while (AvProjActiveCount()) {
        GrVec3 at, forward;
        AvProjPlace(p, p->age, &at, &forward);
        highest = std::fmin(highest, at.z);
        const std::vector<u32> frame = Frame(eye, target, 0.1f, true, true);
        for (u32 i = 0; i < frame.size(); ++i)
            if ((frame[i] & 0xFFFFFF) != (SKY & 0xFFFFFF)) track[i] = frame[i];
        ++frames;
    }
    EXPECT_GE(frames, 14u);
    EXPECT_LT(highest, -160.0f);
    // The covered pixels rise to the left half's top and come down to the right.
    i32 leftTop = HEIGHT, rightTop = HEIGHT, middleTop = HEIGHT;
    for (u32 y = 0; y < HEIGHT; ++y)
        for (u32 x = 0; x < WIDTH; ++x) {
            if ((track[y * WIDTH + x] & 0xFFFFFF) == (SKY & 0xFFFFFF)) continue;
            i32 &top = x < WIDTH / 4 ? leftTop : x >= 3 * WIDTH / 4 ? rightTop : middleTop;
            top = std::min(top, (i32)y);
        }
    EXPECT_LT(middleTop, leftTop);
    EXPECT_LT(middleTop, rightTop);
    EXPECT_GT(Covered(track), 20u);
}

// ---- combat and status visuals
// ------------------------------------------------------------------------------

TEST_F(AvFxTest, AnAttackThatWouldHitEarlyWaitsInKind35) {
    AvChar *c = Make(21);
    // The hero's attack hits at its event-1 time; a slow attack (4 s: hit at 2 s) waits first.
    const AvCharResolved r = CharAnimResolve(AvCharAnimTable(c), c->m_stance, 41);
    ASSERT_TRUE(r.found);
    const f32 h = AvSeqGetEventTime(c->m_model, (u32)r.seqIndex, 1);
    const f32 event = std::isfinite(h) && h > 0 ? h : 0.001f;
    const struct {
        f32 interval;
        bool waits;
    } cases[] = {{4.0f, true}, {2 * event, false}};
    for (const auto &k : cases) {
        c->FlushPending();
        AvCharSetAttackSpeed(c, k.interval, 1);
        AvCharPlayTimedAttack(c, 41, r.animationId, r.seqIndex, false, k.interval, 0, 2, nullptr);
        EXPECT_EQ(c->m_animation, k.waits ? 35 : 41) << k.interval;
        AvTrigger *waited = AvCharFindTrigger(c, AV_CHAR_TRIGGER_WAITED_ATTACK);
        AvTrigger *hit = AvCharFindTrigger(c, AV_CHAR_TRIGGER_PROJECTILE);
        ASSERT_NE(hit, nullptr);
        EXPECT_NEAR(hit->due - (f32)AvTriggerGetClock(), k.interval * 0.5f, 1e-4f);
        EXPECT_EQ(waited != nullptr, k.waits);
        if (!waited) continue;
        // The swing starts so that its hit event lands on the hit moment.
        EXPECT_NEAR(waited->due - (f32)AvTriggerGetClock(), k.interval * 0.5f - event, 1e-4f);
        EXPECT_TRUE(c->m_animState & AV_CHAR_STATE_TRIGGER_4);
        AvTriggerUpdate(k.interval * 0.5f - event + 0.001f);
        EXPECT_EQ(c->m_animation, 41);
        EXPECT_FALSE(c->m_animState & AV_CHAR_STATE_TRIGGER_4);
    }
}

// The hero's model carries the point projectiles leave from, beside its hand: its animation table lists it,
// so a launch starts there rather than at the hand (where the pose puts it: the model's pose test).
TEST_F(AvFxTest, TheHeroHasADedicatedLaunchPoint) {
    constexpr u32 LAUNCH_POINT = 0xAFF10225;
    AvChar *c = Make(24);
    AvUpdate(0.01f);
    ASSERT_NE(AvCharAnimTable(c), nullptr);
    EXPECT_TRUE(CharAnimHasActionPoint(AvCharAnimTable(c), LAUNCH_POINT));
    GrVec3 launch{};
    EXPECT_TRUE(AvGetActionPoint(c->m_model, LAUNCH_POINT, &launch));
}

TEST_F(AvFxTest, CastsShorterThanATenthShowOnlyTheirHitTimer) {
    AvChar *c = Make(22);
    AvUpdate(0.01f);
    const i32 before = c->m_animation;
    // An override of the activation time: 0.05 s.
    AvQueueCharNextActivation(22, 0.05f);
    AvQueueCharCast(22, 0, 22);
    AvUpdate(0.001f);
    EXPECT_EQ(c->m_animation, before);
    AvTrigger *hit = AvCharFindTrigger(c, AV_CHAR_TRIGGER_PROJECTILE);
    ASSERT_NE(hit, nullptr);
    EXPECT_NEAR(hit->due - (f32)AvTriggerGetClock(), 0.05f, 0.002f);
    // A longer one plays a cast kind.
    c->FlushPending();
    AvQueueCharNextActivation(22, 2.0f);
    AvQueueCharCast(22, 0, 22);
    AvUpdate(0.001f);
    EXPECT_TRUE(c->m_animation == 36 || c->m_animation == 48) << c->m_animation;
}

TEST_F(AvFxTest, KnockDownsAndEmotesFollowPriorities) {
    AvChar *c = Make(23);
    AvUpdate(0.01f);
    // An emote while an attack plays (priority above 0x20) is dropped.
    AvCharPlayKind(c, 41);
    ASSERT_GT(AvCharKindPriority(41), 0x20u);
    AvActionChar *emote = AvCharQueueAction(c, 5);
    emote->words[0] = AvCharAnimationId(0x33E46F23, 'u');
    emote->words[1] = 0;
    AvCharRunActions(c);
    EXPECT_EQ(c->m_animation, 41);
    // A knock-down shorter than the fall and the get-up (half a second each) plays both faster: the fall now,
    // the get-up from the time that leaves for it.
    AvCharPlayKind(c, AvCharChooseIdleKind(c));
    AvKnockDownChar(23, 0.5f);
    AvUpdate(0.001f);
    EXPECT_EQ(c->m_animation, 56);
    EXPECT_NEAR(c->m_animRate, 2.0f, 1e-3f);
    AvTrigger *up = AvCharFindTrigger(c, AV_CHAR_TRIGGER_GET_UP);
    ASSERT_NE(up, nullptr);
    EXPECT_NEAR(up->due - (f32)AvTriggerGetClock(), 0.25f, 1e-3f);
    AvTriggerUpdate(0.26f);
    EXPECT_EQ(c->m_animation, 58);
    EXPECT_NEAR(c->m_animRate, 2.0f, 1e-3f);
    // Knock-downs do not cut what weighs more.
    AvCharPlayKind(c, 62);
    AvKnockDownChar(23, 1.0f);
    AvUpdate(0.001f);
    EXPECT_EQ(c->m_animation, 62);
}

TEST_F(AvFxTest, ALoopingEmoteAskedAgainWithTheKeepFlagDoesNotRestart) {
    AvChar *c = Make(25);
    AvUpdate(0.01f);
    const u32 id = AvCharAnimationId(0x33E46F23, 'u'); // the hero's idle, as an emote
    const auto emote = [&](u32 flags) {
        AvActionChar *a = AvCharQueueAction(c, 5);
        a->words[0] = id;
        a->words[1] = flags;
        a->words[2] = 1;
        AvCharRunActions(c);
    };
    emote(0x10);
    EXPECT_EQ(c->m_animation, 13);
    EXPECT_EQ(c->m_seqId, (i32)id);
    AvCharApplySequence(c);
    ASSERT_FALSE(c->m_viewFlags & AV_CHAR_VIEW_RESTART);
    emote(0x18);
    EXPECT_FALSE(c->m_viewFlags & (AV_CHAR_VIEW_RESTART | AV_CHAR_VIEW_SEQ_CHANGED));
    // Without the keep flag it starts again.
    emote(0x10);
    EXPECT_TRUE(c->m_viewFlags & AV_CHAR_VIEW_RESTART);
}

TEST_F(AvFxTest, DamageAboveZeroShowsNothingAndResurrectionLogsNonZeroHealth) {
    AvChar *c = Make(24);
    AvUpdate(0.01f);
    const f32 health = c->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].appliedValue;
    AvEffectChar *e = AvCharQueueEffect(c, 2);
    const f32 gain = 0.5f;
    std::memcpy(&e->words[1], &gain, 4);
    std::memcpy(&e->words[2], &gain, 4);
    AvCharApplyEffects(c);
    EXPECT_FALSE(c->m_viewFlags & AV_CHAR_VIEW_HIT_FLASH);
    EXPECT_FALSE(c->m_viewFlags & AV_CHAR_VIEW_COMBAT);
    EXPECT_EQ(c->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].appliedValue, health);
    // A blow flashes and takes the combat stance, which ends 4 s after.
    AvDamageChar(24, 0, -0.25f, 0, 0);
    AvUpdate(0.001f);
    EXPECT_TRUE(c->m_viewFlags & AV_CHAR_VIEW_HIT_FLASH);
    EXPECT_TRUE(c->m_viewFlags & AV_CHAR_VIEW_COMBAT);
    AvTriggerUpdate(0.2f);
    EXPECT_FALSE(c->m_viewFlags & AV_CHAR_VIEW_HIT_FLASH);
    AvTriggerUpdate(4.0f);
    EXPECT_FALSE(c->m_viewFlags & AV_CHAR_VIEW_COMBAT);
    // Death, then resurrection while the reported health is not zero: it plays kind 34 all the same.
    AvSetCharStatus(24, CHAR_STATUS_DEAD);
    AvUpdate(0.01f);
    EXPECT_TRUE(c->m_viewFlags & AV_CHAR_VIEW_DEAD);
    c->m_data->stats[AV_CHAR_STAT_HEALTH].reportedValue = 0.5f;
    c->m_data->stats[AV_CHAR_STAT_HEALTH].appliedValue = 0.5f;
    s_nonZeroLogs = 0;
    LogSinkAdd(CountNonZero);
    AvSetCharStatus(24, 0);
    AvUpdate(0.001f);
    LogSinkRemove(CountNonZero);
    EXPECT_EQ(s_nonZeroLogs, 1u);
    EXPECT_FALSE(c->m_viewFlags & AV_CHAR_VIEW_DEAD);
    EXPECT_EQ(c->m_animation, 34);
}

TEST_F(AvFxTest, ItemsDroppedByACharacterFallWhenItDiesAndItsShadowReturnsOnResurrection) {
    AvChar *c = Make(26);
    Make(27);
    AvUpdate(0.01f);
    // Items 40 and 41 drop from 26, 42 from 27; only 40 and 42 have views (waiting, unseen).
    for (const auto &[item, source] : {std::pair<u32, u32>{40, 26}, {41, 26}, {42, 27}}) {
        avtest::AvFixture::Agent(item, 1300, 0);
        AvDropItemFrom(item, source);
    }
    EXPECT_EQ(AvCharPendingDropCount(), 3u);
    AvCreateItem(40, 77);
    AvCreateItem(42, 77);
    AvItem *forty = AvItemFromAgent(ManagerFindItemAgent(40));
    AvItem *fortyTwo = AvItemFromAgent(ManagerFindItemAgent(42));
    ASSERT_NE(forty, nullptr);
    ASSERT_NE(fortyTwo, nullptr);
    EXPECT_FALSE(forty->m_flags & AV_ITEM_FLAG_VISIBLE);
    // The shadow fades out over 5 s with the dying kind and stays out.
    c->m_shadow = AvShadowCreate(nullptr, c->m_position, false);
    AvSetCharStatus(26, CHAR_STATUS_DEAD);
    AvUpdate(0.01f);
    EXPECT_TRUE(forty->m_flags & AV_ITEM_FLAG_VISIBLE);
    EXPECT_FALSE(fortyTwo->m_flags & AV_ITEM_FLAG_VISIBLE);
    EXPECT_EQ(AvCharPendingDropCount(), 1u);
    AvShadow *shadow = AvShadowGet((HShadow)c->m_shadow);
    ASSERT_NE(shadow, nullptr);
    // The fade starts when the dying animation ends (the hero has none of its own: it ends here by hand).
    EXPECT_EQ(c->m_animation, 62);
    EXPECT_EQ(shadow->m_fadeRate, 0.0f);
    AvCharAnimEnded(c, 62);
    EXPECT_NEAR(shadow->m_fadeRate, 0.2f, 1e-6f);
    AvShadowTone(shadow, 6.0f, 0);
    EXPECT_FALSE(AvShadowTone(shadow, 0.1f, 0));
    // Back to life: the shadow shows at once.
    AvSetCharStatus(26, 0);
    AvUpdate(0.001f);
    EXPECT_EQ(shadow->m_fade, 1.0f);
    EXPECT_EQ(shadow->m_fadeRate, 0.0f);
    EXPECT_TRUE(AvShadowTone(shadow, 0.1f, 0));
    // A character removed while shown dead lets its items fall too.
    AvSetCharStatus(27, CHAR_STATUS_DEAD);
    AvUpdate(0.01f);
    EXPECT_TRUE(fortyTwo->m_flags & AV_ITEM_FLAG_VISIBLE);
    EXPECT_EQ(AvCharPendingDropCount(), 0u);
    avtest::AvFixture::Agent(43, 1300, 0);
    AvDropItemFrom(43, 27);
    AvCreateItem(43, 77);
    AvRemoveChar(27);
    AvItem *fortyThree = AvItemFromAgent(ManagerFindItemAgent(43));
    ASSERT_NE(fortyThree, nullptr);
    EXPECT_TRUE(fortyThree->m_flags & AV_ITEM_FLAG_VISIBLE);
    EXPECT_EQ(AvCharPendingDropCount(), 0u);
}

} // namespace
