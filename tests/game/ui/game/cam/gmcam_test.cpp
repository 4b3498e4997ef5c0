// The game camera over real agent views (no map): modes and the controller they select, subject and target,
// the view with look-behind and shake, fading the view agent, skill effects, and the follow, walking, death,
// skill, free and observer controllers.
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avmanager.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliint.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmcamctl.h"
#include "game/world/cinematic/cicliapi.h"
#include "game/world/cinematic/cicliseam.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/agentview/avtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace gmcam_test {

constexpr u32 SUBJECT = 1;
constexpr float DT = 0.05f;

struct View {
    MathVec3 position = {};
    MathVec3 target = {};
    float fov = 0;
};

u32 &ChatLines() {
    static u32 s_lines;
    return s_lines;
}

i32 ChatRecorder(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_CHAT_MESSAGE) {
        ++ChatLines();
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

class GmCam : public testing::Test, protected avtest::AvFixture {
protected:
    void SetUp() override {
        Start();
        TimeSetContextClock(0x1000000, 0);
        PrefInit();
        MissionCliGetContext()->mapId = 100;
        GmCamReset();
        GmCamSetFov(75);
        GmCamSetRotationSpeed(1);
        GmCamSetInvertY(0);
        ChatLines() = 0;
        const u32 frame = FrameCreate(0, 0, 2, ChatRecorder, nullptr, nullptr);
        FrameRegisterMessage(frame, UI_MSG_CHAT_MESSAGE);
    }
    void TearDown() override {
        // The camera lives for the whole process: leave no controller, request or close view behind.
        for (u32 i = 0; i < 4 && GmCamInCloseView(); ++i) {
            GmCamZoom(-3);
            Step();
        }
        GmCamReset();
        PrefTestReset();
        Stop();
    }
    // An agent with its character view at (x, y), facing (dx, dy).
    static void Char(u32 id, float x, float y, float dx = 1, float dy = 0) {
        Agent(id, x, y, dx, dy);
        AvCreateChar(id, 0);
        AvUpdate(0);
    }
    static View Step(float dt = DT) {
        View view;
        GmCamUpdate(dt, &view.position, &view.target, &view.fov);
        return view;
    }
    static View Settle(u32 frames = 200) {
        View view;
        for (u32 i = 0; i < frames; ++i) view = Step();
        return view;
    }
    static const CGmCamRig &Rig() { return GmCamGetRig(); }
    static float Distance(const MathVec3 &a, const MathVec3 &b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    }
    static u32 Opacity(u32 id) { return ((AvAgent *)ManagerFindAgent(id))->m_baseOpacity; }
};

// ---- modes -------------------------------------------------------------------------------------------------

TEST_F(GmCam, ModesSelectTheControllerByPriority) {
    Char(SUBJECT, 0, 0);
    GmCamSetSubject(SUBJECT);
    struct Case {
        const char *what;
        std::vector<std::pair<u32, i32>> requests;
        i32 kind;
    } cases[] = {
        {"nothing requested", {}, GMCAM_KIND_FOLLOW},
        {"keys and free together give the free camera", {{GMCAM_MODE_WALK_KEYS, 1}, {GMCAM_MODE_FREE, 1}}, GMCAM_KIND_FREE},
        {"releasing free gives the keys", {{GMCAM_MODE_WALK_KEYS, 1}, {GMCAM_MODE_FREE, 1}, {GMCAM_MODE_FREE, 0}},
         GMCAM_KIND_WALK_KEYS},
        {"mouse capture alone", {{GMCAM_MODE_MOUSE_CAPTURE, 1}}, GMCAM_KIND_FOLLOW},
        {"outpost alone", {{GMCAM_MODE_OUTPOST, 1}}, GMCAM_KIND_FOLLOW},
        {"automatic observer over observer", {{GMCAM_MODE_OBSERVER, 1}, {GMCAM_MODE_OBSERVER_AUTO, 1}},
         GMCAM_KIND_OBSERVER_AUTO},
        {"observer over cinematic", {{GMCAM_MODE_CINEMATIC, 1}, {GMCAM_MODE_OBSERVER, 1}}, GMCAM_KIND_OBSERVER},
        {"cinematic over death", {{GMCAM_MODE_DEATH, 1}, {GMCAM_MODE_CINEMATIC, 1}}, GMCAM_KIND_CINEMATIC},
        {"death over skill", {{GMCAM_MODE_SKILL, 1}, {GMCAM_MODE_DEATH, 1}}, GMCAM_KIND_DEATH},
        {"skill over the walks", {{GMCAM_MODE_WALK_KEYS, 1}, {GMCAM_MODE_SKILL, 1}}, GMCAM_KIND_SKILL},
        {"buttons over point", {{GMCAM_MODE_WALK_POINT, 1}, {GMCAM_MODE_WALK_BUTTONS, 1}},
         GMCAM_KIND_WALK_BUTTONS},
        {"point over keys", {{GMCAM_MODE_WALK_KEYS, 1}, {GMCAM_MODE_WALK_POINT, 1}}, GMCAM_KIND_WALK_POINT},
    };
    for (const Case &c : cases) {
        for (u32 mode = 0; mode < GMCAM_MODES; ++mode) GmCamSetMode(mode, 0);
        for (const auto &request : c.requests) GmCamSetMode(request.first, request.second);
        EXPECT_EQ(GmCamGetKind(), c.kind) << c.what;
        for (const auto &request : c.requests)
            EXPECT_EQ(GmCamIsModeRequested(request.first), GmCamGetModeRequest(request.first)) << c.what;
    }
}

TEST_F(GmCam, TheSameKindDoesNotRebuild) {
    Char(SUBJECT, 0, 0);
    GmCamSetSubject(SUBJECT);
    GmCamSetMode(GMCAM_MODE_DEATH, 1);
    // The death camera starts at 700; a zoom moves it; a rebuild would start again at 700.
    GmCamZoom(2);
    const float zoomed = Rig().m_targetDistance;
    EXPECT_FLOAT_EQ(zoomed, 700 - 2 * 93.75f);
    for (u32 mode : {GMCAM_MODE_DEATH, GMCAM_MODE_MOUSE_CAPTURE, GMCAM_MODE_OUTPOST, GMCAM_MODE_WALK_KEYS}) {
        GmCamSetMode(mode, 1);
        EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_DEATH);
        EXPECT_EQ(Rig().m_targetDistance, zoomed) << mode;
    }
    GmCamSetMode(GMCAM_MODE_DEATH, 0);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_WALK_KEYS);
    EXPECT_EQ(Rig().m_minDistance, 25) << "the death camera's detach";
}

TEST_F(GmCam, TargetAndSubjectSetters) {
    Char(SUBJECT, 0, 0);
    Char(2, 300, 0);
    Char(3, 0, 300);
    GmCamSetSubject(SUBJECT);
    Settle(5);
    // The look-at target turns the follow camera toward it (yaw 0 to agent 2, pi / 2 to agent 3).
    struct Case {
        const char *what;
        u32 target;
        float yaw;
    } cases[] = {
        {"a target", 3, 3.1415927f / 2},
        {"another target", 2, 0},
        {"the current target clears it", 2, GMCAM_UNSET},
        {"a target again", 3, 3.1415927f / 2},
        {"the subject clears it", SUBJECT, GMCAM_UNSET},
        {"a target again", 2, 0},
        {"0 clears it", 0, GMCAM_UNSET},
    };
    for (const Case &c : cases) {
        GmCamSetTarget(c.target);
        const float before = Rig().m_targetYaw;
        Step();
        if (c.yaw != GMCAM_UNSET)
            EXPECT_NEAR(Rig().m_targetYaw, c.yaw, 1e-5f) << c.what;
        else
            EXPECT_EQ(Rig().m_targetYaw, before) << c.what << ": no aim without a target";
    }
    // 0 without a target: no rebuild (the zoomed distance would survive a rebuild too, so look at the yaw the
    // follow camera's construction would take from the persistent yaw).
    GmCamSetTarget(3);
    Step();
    GmCamSetTarget(0);
    GmCamRotate(GMCAM_INPUT_DRAG, 100, 0);
    const float turned = Rig().m_targetYaw;
    GmCamSetTarget(0);
    EXPECT_EQ(Rig().m_targetYaw, turned);
}

TEST_F(GmCam, ClearSubjectKeepsTheCinematicController) {
    Char(SUBJECT, 0, 0);
    GmCamSetSubject(SUBJECT);
    GmCamSetMode(GMCAM_MODE_CINEMATIC, 1);
    ASSERT_EQ(GmCamGetKind(), GMCAM_KIND_CINEMATIC);
    const float distance = Rig().m_targetDistance;
    GmCamClearSubject(2); // not the subject: nothing
    GmCamClearSubject(SUBJECT);
    // The cinematic controller ignores zoom; the follow camera a rebuild would make does not.
    GmCamZoom(1);
    EXPECT_EQ(Rig().m_targetDistance, distance);
    GmCamSetMode(GMCAM_MODE_CINEMATIC, 0);
    GmCamZoom(1);
    EXPECT_EQ(Rig().m_targetDistance, distance - 93.75f) << "the follow camera without a subject zooms the rig";
}

TEST_F(GmCam, ResetLeavesTheViewAloneUntilAControllerExists) {
    Char(SUBJECT, 0, 0);
    GmCamReset();
    View view;
    view.position = {7, 8, 9};
    GmCamUpdate(DT, &view.position, &view.target, &view.fov);
    EXPECT_EQ(view.position.x, 7);
    EXPECT_EQ(view.fov, 0);
    // An unknown subject: the follow camera stands in and keeps the view.
    GmCamSetSubject(99);
    GmCamUpdate(DT, &view.position, &view.target, &view.fov);
    EXPECT_EQ(view.position.x, 7);
    GmCamSetSubject(SUBJECT);
    view = Step();
    EXPECT_NE(view.position.x, 7);
    EXPECT_NEAR(view.fov, 75 * 3.1415927f / 180, 0.01f);
}

TEST_F(GmCam, ModeIndexBeyondTheTableAsserts) {
    EXPECT_DEATH(GmCamSetMode(GMCAM_MODES, 1), "");
}

// ---- the view ----------------------------------------------------------------------------------------------

TEST_F(GmCam, LookBehindAndEqualPositions) {
    Char(SUBJECT, 0, 0);
    GmCamSetSubject(SUBJECT);
    Settle();
    View front, behind;
    GmCamGetView(&front.position, &front.target, &front.fov);
    EXPECT_EQ(front.position.x, Rig().m_eyePoint.current.x);
    GmCamSetLookBehind(1);
    GmCamGetView(&behind.position, &behind.target, &behind.fov);
    EXPECT_EQ(behind.position.x, Rig().m_backPoint.current.x);
    EXPECT_NEAR(behind.position.x - front.target.x, front.target.x - front.position.x, 0.01f);
    // Under the free camera a look behind is ignored; clearing always works.
    GmCamSetLookBehind(0);
    GmCamSetMode(GMCAM_MODE_FREE, 1);
    GmCamSetLookBehind(1);
    GmCamGetView(&behind.position, &behind.target, &behind.fov);
    EXPECT_EQ(behind.position.x, Rig().m_eyePoint.current.x);
    GmCamSetMode(GMCAM_MODE_FREE, 0);

    // A view straight down (equal x and y) hands out the last one.
    GmCamRotate(GMCAM_INPUT_DRAG, 0, -10000); // the pitch to its limit: not straight down
    View last = Step();
    GmCamGetView(&front.position, &front.target, &front.fov);
    EXPECT_EQ(front.position.x, last.position.x);
    MathVec3 direction;
    GmCamGetViewDirection(&direction, 0);
    EXPECT_NEAR(direction.x, last.target.x - last.position.x, 1e-3f);
}

TEST_F(GmCam, TheViewAgentFadesAsTheEyeComesClose) {
    Char(SUBJECT, 0, 0);
    AvSetViewAgent(SUBJECT);
    GmCamSetSubject(SUBJECT);
    Settle();
    ASSERT_EQ(Opacity(SUBJECT), 255u);
    struct Case {
        float distance;
        u32 opacity;
    } cases[] = {{60, 128}, {65, 255}, {54.99f, 0}, {58, 77}, {200, 255}};
    for (const Case &c : cases) {
        // Out to the far limit, then a zoom axis step in lands the distance (factor 1 from 900).
        GmCamRotate(GMCAM_INPUT_ZOOM, 0, -2);
        GmCamRotate(GMCAM_INPUT_ZOOM, 0, (900 - c.distance) / 750);
        View view = Settle(40);
        EXPECT_NEAR(Distance(view.position, view.target), c.distance, 0.01f);
        // The square root is the fast one (within 0.4 %).
        EXPECT_NEAR(Opacity(SUBJECT), c.opacity, c.opacity % 255 ? 3 : 0) << c.distance;
    }
}

TEST_F(GmCam, OrbitPlacementWithoutAMap) {
    MathVec3 position, target;
    GmCamComputeOrbitPosition({1000, -500}, 3.1415927f / 2, &position, &target);
    EXPECT_EQ(target.x, 1000);
    EXPECT_EQ(target.y, -500);
    EXPECT_EQ(target.z, -80);
    EXPECT_NEAR(position.x, 1000, 1e-3f);
    EXPECT_NEAR(position.y, -500 - 400 * std::cos(0.224f), 1e-3f);
    EXPECT_NEAR(position.z, -80 - 400 * std::sin(0.224f), 1e-3f);
}

// ---- shake and skill effects -------------------------------------------------------------------------------

TEST_F(GmCam, ShakeLastsItsDurationAndFollowsTheSpline) {
    Char(SUBJECT, 0, 0);
    GmCamSetSubject(SUBJECT);
    Settle();
    // Jitter for 0.5 s at 0.2 s a frame: two shaken frames, then calm.
    GmCamStartJitter(40, 0.5f);
    for (u32 frame = 0; frame < 4; ++frame) {
        const View view = Step(0.2f);
        const MathVec3 &eye = Rig().m_eyePoint.current;
        const float off = Distance(view.position, eye);
        if (frame < 2)
            EXPECT_GT(off, 0) << frame;
        else
            EXPECT_EQ(off, 0) << frame;
        EXPECT_LE(off, 40 * std::sqrt(3.0f) / 2) << frame;
    }
    // A spline shake of period 0.1 stepped by 0.25: two advances, phase 0.5.
    // The curve points the generator gives: three at the start, two more in the frame.
    RandSeed(11, 22);
    MathVec3 points[5] = {};
    for (MathVec3 &p : points) {
        const float r1 = RandFloat(), r2 = RandFloat(), r3 = RandFloat();
        p = {(r1 - 0.5f) * 100, (r2 - 0.5f) * 100, (r3 - 0.5f) * 100};
    }
    RandSeed(11, 22);
    GmCamShake(100, 0.1f, 1);
    const View view = Step(0.25f);
    MathVec3 expected;
    MathVec3Spline(0.5f, points[2], points[3], points[4], &expected);
    const MathVec3 &eye = Rig().m_eyePoint.current;
    EXPECT_NEAR(view.position.x - eye.x, expected.x, 1e-3f);
    EXPECT_NEAR(view.position.y - eye.y, expected.y, 1e-3f);
    EXPECT_NEAR(view.position.z - eye.z, expected.z, 1e-3f);
    EXPECT_NEAR(view.target.x - Rig().m_focusPoint.current.x, expected.x, 1e-3f);
}

TEST_F(GmCam, SkillEffectsRequestTheFramingCameraOnItsMaps) {
    Char(SUBJECT, 0, 0);
    GmCamSetSubject(SUBJECT);
    struct Case {
        u32 map, skill;
        bool framing;
    } cases[] = {{687, 2310, true}, {100, 2310, false}, {686, 2410, true}, {688, 2409, false},
                 {688, 2327, true}, {687, 2328, false}, {687, 2401, true}};
    for (const Case &c : cases) {
        MissionCliGetContext()->mapId = c.map;
        GmCamAddSkillEffect({c.skill, 0, 77});
        EXPECT_EQ(GmCamIsModeRequested(GMCAM_MODE_SKILL), c.framing ? 1 : 0) << c.map << " " << c.skill;
        EXPECT_EQ(GmCamGetKind(), c.framing ? GMCAM_KIND_SKILL : GMCAM_KIND_FOLLOW);
        GmCamRemoveSkillEffect(77);
        EXPECT_EQ(GmCamIsModeRequested(GMCAM_MODE_SKILL), 0);
    }
    // Removing one of two effects that need the framing releases it although the other remains.
    MissionCliGetContext()->mapId = 687;
    GmCamAddSkillEffect({2310, 0, 1});
    GmCamAddSkillEffect({2311, 0, 2});
    GmCamRemoveSkillEffect(1);
    EXPECT_EQ(GmCamIsModeRequested(GMCAM_MODE_SKILL), 0);
    GmCamRemoveSkillEffect(12345); // unknown: nothing
}

TEST_F(GmCam, StoredEffectsReachTheNextFollowController) {
    Char(SUBJECT, 0, 0, 0, 1);
    GmCamAddSkillEffect({GMCAM_SKILL_CLOSE_VIEW, 0, 5});
    GmCamSetSubject(SUBJECT);
    Settle();
    // The close-view skill: limits 400 to 550, the focus 180 up and 150 ahead (+y).
    EXPECT_EQ(Rig().m_minDistance, 400);
    EXPECT_EQ(Rig().m_maxDistance, 550);
    EXPECT_NEAR(Rig().m_focusPoint.current.y, 150, 0.01f);
    EXPECT_NEAR(Rig().m_focusPoint.current.z, -180, 0.01f);
    // While it is active the view agent does not fade, however close the eye.
    AvSetViewAgent(SUBJECT);
    GmCamRemoveSkillEffect(5);
    GmCamAddSkillEffect({GMCAM_SKILL_LOW_VIEW, 0, 6});
    Settle(5);
    EXPECT_NEAR(Rig().m_focusPoint.target.z, -80, 0.01f) << "the low-view skill";
    EXPECT_EQ(Rig().m_minDistance, 25);
}

// ---- follow controllers ------------------------------------------------------------------------------------

TEST_F(GmCam, FollowZoomEntersAndLeavesTheCloseView) {
    Char(SUBJECT, 0, 0);
    GmCamSetSubject(SUBJECT);
    Settle(5);
    for (u32 i = 0; i < 20 && !GmCamInCloseView(); ++i) GmCamZoom(1);
    ASSERT_TRUE(GmCamInCloseView()) << "a distance of exactly 25 enters the close view";
    Settle(20);
    EXPECT_EQ(Rig().m_minDistance, 1);
    EXPECT_EQ(Rig().m_maxDistance, 2);
    EXPECT_LE(Rig().m_targetDistance, 2);
    // Two notches out, decayed, do not leave it.
    GmCamZoom(-1);
    GmCamZoom(-1);
    Step(0.1f);
    EXPECT_TRUE(GmCamInCloseView());
    Settle(100); // five seconds: the count is gone
    GmCamZoom(-2);
    Step(0.1f);
    EXPECT_TRUE(GmCamInCloseView()) << "the two earlier notches decayed";
    // A third quick one leaves with one notch out.
    GmCamZoom(-1);
    Step(0.1f);
    EXPECT_FALSE(GmCamInCloseView());
    EXPECT_EQ(Rig().m_minDistance, 25);
    EXPECT_NEAR(Rig().m_targetDistance, 2 + 93.75f, 0.01f);
}

TEST_F(GmCam, WalkingCamerasIgnoreSomeInput) {
    Char(SUBJECT, 0, 0);
    Char(2, 500, 0);
    GmCamSetSubject(SUBJECT);
    Settle(5);
    // The walk-buttons camera ignores rotation and zoom.
    GmCamSetMode(GMCAM_MODE_WALK_BUTTONS, 1);
    const float yaw = Rig().m_targetYaw, pitch = Rig().m_targetPitch, distance = Rig().m_targetDistance;
    GmCamRotate(GMCAM_INPUT_DRAG, 300, 200);
    GmCamZoom(2);
    EXPECT_EQ(Rig().m_targetYaw, yaw);
    EXPECT_EQ(Rig().m_targetPitch, pitch);
    EXPECT_EQ(Rig().m_targetDistance, distance);
    GmCamSetMode(GMCAM_MODE_WALK_BUTTONS, 0);
    // The walk-point camera turns for any input kind, but not while a look-at target is set.
    GmCamSetMode(GMCAM_MODE_WALK_POINT, 1);
    GmCamRotate(GMCAM_INPUT_ZOOM, 100, 0);
    EXPECT_NEAR(Rig().m_targetYaw, GmCamWrapAngle(yaw - 0.13962634f), 1e-4f);
    GmCamSetTarget(2);
    const float aimed = Rig().m_targetYaw;
    GmCamRotate(GMCAM_INPUT_DRAG, 100, 100);
    EXPECT_EQ(Rig().m_targetYaw, aimed);
    GmCamZoom(1);
    EXPECT_EQ(Rig().m_targetDistance, distance);
}

TEST_F(GmCam, DeathCameraOrbitsUntilInput) {
    Char(SUBJECT, 0, 0, 0, 1);
    GmCamSetSubject(SUBJECT);
    Settle(5);
    for (u32 input = 0; input < 3; ++input) {
        GmCamSetMode(GMCAM_MODE_DEATH, 1);
        EXPECT_EQ(Rig().m_minDistance, 150);
        EXPECT_EQ(Rig().m_pitchMode, 0);
        EXPECT_EQ(Rig().m_targetDistance, 700);
        // 0.04 radians a second the shorter way toward the facing.
        float yaw = Rig().m_targetYaw;
        Step(1);
        EXPECT_NEAR(std::fabs(GmCamWrapAngle(Rig().m_targetYaw - yaw)), 0.04f, 1e-4f);
        if (input == 0) GmCamZoom(-1);
        if (input == 1) GmCamRotate(GMCAM_INPUT_DRAG, 0, 10);
        if (input == 2) GmCamRotate(GMCAM_INPUT_ZOOM, 0, 0.1f);
        EXPECT_EQ(Rig().m_pitchMode, 1) << input;
        yaw = Rig().m_targetYaw;
        Step(1);
        EXPECT_EQ(Rig().m_targetYaw, yaw) << input << ": no orbit after input";
        GmCamSetMode(GMCAM_MODE_DEATH, 0);
        EXPECT_EQ(Rig().m_minDistance, 25);
    }
}

// ---- free camera -------------------------------------------------------------------------------------------

TEST_F(GmCam, FreeCameraSpeedRampsAndFallsAtTwiceTheRate) {
    Char(SUBJECT, 0, 0);
    GmCamSetSubject(SUBJECT);
    Settle();
    GmCamSetMode(GMCAM_MODE_FREE, 1);
    EXPECT_TRUE(Rig().m_flags & GMCAM_RIG_FREE);
    Step();
    i32 handled = 0;
    GmCamHandleKeyDown(27, &handled); // Page Up: the flight point climbs by a fifth of the speed
    EXPECT_EQ(handled, 1);
    // Each frame moves the flight point by the speed before the ramp: 50, 50 + 1750 dt, ... up to 5000.
    float speed = 50;
    for (u32 frame = 0; frame < 80; ++frame) {
        const MathVec3 before = Rig().m_focusPoint.target;
        Step();
        const float climbed = before.z - Rig().m_focusPoint.target.z;
        ASSERT_NEAR(climbed, speed * DT * 0.2f, speed * DT * 1e-3f + 1e-3f) << frame;
        speed = std::fmin(speed + 1750 * DT, 5000);
    }
    EXPECT_EQ(speed, 5000);
    GmCamHandleKeyUp(27, &handled);
    for (u32 frame = 0; frame < 10; ++frame) Step();
    // Ten frames without keys: 5000 - 10 x 3500 x dt.
    GmCamHandleKeyDown(27, &handled);
    const MathVec3 before = Rig().m_focusPoint.target;
    Step();
    EXPECT_NEAR(before.z - Rig().m_focusPoint.target.z, (5000 - 10 * 3500 * DT) * DT * 0.2f, 0.1f);
    GmCamHandleKeyUp(27, &handled);
    GmCamSetMode(GMCAM_MODE_FREE, 0);
    EXPECT_FALSE(Rig().m_flags & GMCAM_RIG_FREE);
}

TEST_F(GmCam, FreeCameraKeys) {
    struct Case {
        u32 key;
        i32 downHandled, upHandled;
    } cases[] = {{87, 1, 1}, {83, 1, 1}, {65, 1, 1}, {68, 1, 1}, {27, 1, 1}, {26, 1, 1}, {0, 0, 0},
                 {81, 1, 1}, {69, 1, 1}, {50, 1, 1}, {90, 1, 1}, {7, 1, 0},  {8, 1, 0},  {91, 0, 0},
                 {1, 0, 0},  {200, 0, 0}};
    for (const Case &c : cases) {
        i32 handled = 0;
        GmCamHandleKeyDown(c.key, &handled);
        EXPECT_EQ(handled, c.downHandled) << c.key;
        handled = 0;
        GmCamHandleKeyUp(c.key, &handled);
        EXPECT_EQ(handled, c.upHandled) << c.key;
    }
    // Alt held prints the view once per press.
    Char(SUBJECT, 0, 0);
    GmCamSetSubject(SUBJECT);
    GmCamSetMode(GMCAM_MODE_FREE, 1);
    i32 handled = 0;
    for (u32 press = 0; press < 2; ++press) {
        GmCamHandleKeyDown(0, &handled);
        Settle(3);
        GmCamHandleKeyUp(0, &handled);
        Step();
    }
    EXPECT_EQ(ChatLines(), 2u);
    // A speed factor of 0.75 caps the flight at 3750.
    GmCamHandleKeyDown(7, &handled);
    GmCamHandleKeyDown(27, &handled);
    Settle(100);
    const MathVec3 before = Rig().m_focusPoint.target;
    Step();
    EXPECT_NEAR(before.z - Rig().m_focusPoint.target.z, 3750 * DT * 0.2f, 0.05f);
    GmCamHandleKeyUp(27, &handled);
    GmCamHandleKeyDown(8, &handled);
}

// ---- cinematic camera --------------------------------------------------------------------------------------

// The cut scene's neighbours stand still: no map, sound or connection behind them.
const CinematicMapProcs s_cineMap = {[] {}, [] {}, [](u32) {}, [](float, float) { return 0.0f; },
                                     [] { return 0u; }, [](u32, u32, float) {}};
const CinematicSoundProcs s_cineSound = {[](u32) { return 1.0f; },
                                         [](u32, float) {},
                                         [](u32, float, u32) {},
                                         [](u32, u32, const float *) -> unsigned_ptr { return 0; },
                                         [](unsigned_ptr, float) {},
                                         [](unsigned_ptr, u32) {},
                                         [](u32, i32) {},
                                         [](void (*)(), u32) {},
                                         [](u32) {}};
const CinematicGcProcs s_cineGc = {[](u32, const void *) {}, [](u32) {}};
const CinematicPostProcProcs s_cinePost = {[](float) {}, [](float) {}, [](float) {}, [](float, float) {},
                                           [](float, float, float, float, float) {}};

// The view the cut scene captures when it starts (the game view answers it).
i32 CaptureAnswer(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_CINEMATIC_CAMERA) {
        auto *m = (const UiMsgCinematicCamera *)data;
        m->position[0] = 1000, m->position[1] = 200, m->position[2] = -300;
        m->lookAt[0] = 100, m->lookAt[1] = 50, m->lookAt[2] = -80;
        *m->fov = 1;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

void CinematicReceive(u32 id, std::vector<u32> words) {
    words.insert(words.begin(), id);
    const CiCliApiRecvProcs *p = g_ciCliApiRecvSeam.Get();
    MsgHandler handlers[] = {p->msg0xfd,  p->msg0xfe,  p->msg0xff,  p->msg0x100,
                             p->msg0x101, p->msg0x102, p->msg0x103, p->msg0x104};
    EXPECT_EQ(handlers[id - 253](words.data(), nullptr), 1u);
}

TEST_F(GmCam, CinematicCameraTakesTheScriptsViewExactly) {
    g_cinematicMapSeam.Register(&s_cineMap);
    g_cinematicSoundSeam.Register(&s_cineSound);
    g_cinematicGcSeam.Register(&s_cineGc);
    g_cinematicPostProcSeam.Register(&s_cinePost);
    CinematicCliRegister();
    const u32 frame = FrameCreate(0, 0, 3, CaptureAnswer, nullptr, nullptr);
    FrameRegisterMessage(frame, UI_MSG_CINEMATIC_CAMERA);
    Char(SUBJECT, 0, 0);
    GmCamSetSubject(SUBJECT);
    Settle(5);
    // A script of no statements, started: its camera is the captured one.
    std::vector<u32> chunk(1 + 256, 0);
    chunk[0] = 1;
    CinematicReceive(259, chunk);
    CinematicReceive(259, std::vector<u32>(257, 0));
    CinematicReceive(258, {});
    ASSERT_TRUE(CinematicCliIsPlaying());
    GmCamSetMode(GMCAM_MODE_CINEMATIC, 1);
    const View view = Step();
    // The script stands still: its camera now is the one the frame took, to the bit.
    float eye[3], look[3], fov = 0;
    u32 flags = 0;
    CinematicCliUpdate(0, eye, look, &fov, &flags);
    EXPECT_NEAR(eye[0], 1000, 0.01f) << "the captured view";
    EXPECT_EQ(view.position.x, eye[0]);
    EXPECT_EQ(view.position.y, eye[1]);
    EXPECT_EQ(view.position.z, eye[2]);
    EXPECT_EQ(view.target.x, look[0]);
    EXPECT_EQ(view.target.y, look[1]);
    EXPECT_EQ(view.target.z, look[2]);
    EXPECT_EQ(view.fov, fov);
    EXPECT_EQ(Rig().m_backPoint.current.x, 2 * look[0] - eye[0]);
    EXPECT_EQ(Rig().m_backPoint.current.y, 2 * look[1] - eye[1]);
    EXPECT_EQ(Rig().m_backPoint.current.z, eye[2]);
    // The end of the script hands the view back.
    CinematicReceive(260, {});
    Step();
    EXPECT_EQ(GmCamIsModeRequested(GMCAM_MODE_CINEMATIC), 0);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_FOLLOW);
    CinematicCliReset();
    g_cinematicMapSeam.Register(nullptr);
    g_cinematicSoundSeam.Register(nullptr);
    g_cinematicGcSeam.Register(nullptr);
    g_cinematicPostProcSeam.Register(nullptr);
}

// ---- observers ---------------------------------------------------------------------------------------------

// An agent of a team at (x, y).
void TeamChar(u32 id, float x, float y, u32 team) {
    agtest::CreateMsg msg;
    msg.agent = id;
    msg.x = x;
    msg.y = y;
    msg.def = 2;
    msg.flags = 0;
    msg.team = team;
    agtest::Create(msg);
    AvCreateChar(id, 0);
}

TEST_F(GmCam, AutomaticObserverWaitsForTheUserThenTurnsToTheFight) {
    AvMapStart();
    TeamChar(SUBJECT, 0, 0, 1);
    TeamChar(2, 100, 0, 1);
    // The other team about 1400 away, north-north-east of the friends (50, 0): its direction rounds to the
    // north, and the camera turns toward the point 600 north of the friends.
    TeamChar(3, 600, 1400, 2);
    TeamChar(4, 500, 1300, 2);
    AvUpdate(0);
    GmCamSetSubject(SUBJECT);
    Settle(5);
    GmCamSetMode(GMCAM_MODE_OBSERVER_AUTO, 1);
    ASSERT_EQ(GmCamGetKind(), GMCAM_KIND_OBSERVER_AUTO);
    EXPECT_EQ(Rig().m_minDistance, 500);
    EXPECT_TRUE(Rig().m_flags & GMCAM_RIG_GROUND_CLAMP);
    GmCamRotate(GMCAM_INPUT_DRAG, 1000, 0);
    const float turned = Rig().m_targetYaw;
    // For two seconds after the input nothing moves on its own.
    for (u32 i = 0; i < 39; ++i) Step();
    EXPECT_EQ(Rig().m_targetYaw, turned);
    // Then the automatic motion fades in, full after seven seconds.
    Settle(400);
    const MathVec3 aim = {50, 600, 0};
    const MathVec3 &eye = Rig().m_eyePoint.current;
    // It stops turning within its dead band of 11.25 degrees.
    EXPECT_NEAR(GmCamWrapAngle(Rig().m_targetYaw - std::atan2(aim.y - eye.y, aim.x - eye.x)), 0, 0.19634955f);
    EXPECT_GT(std::fabs(GmCamWrapAngle(Rig().m_targetYaw - turned)), 0.5f);
    EXPECT_NEAR(Rig().m_targetDistance, 500, 1);
    GmCamSetMode(GMCAM_MODE_OBSERVER_AUTO, 0);
    EXPECT_FALSE(Rig().m_flags & GMCAM_RIG_GROUND_CLAMP);
    EXPECT_EQ(Rig().m_maxDistance, 900);
    AvMapStop();
}

TEST_F(GmCam, AutomaticObserverLooksAtTheFriendsWithoutAFight) {
    AvMapStart();
    TeamChar(SUBJECT, 0, 0, 1);
    TeamChar(2, 100, 0, 1);
    TeamChar(3, 300, 300, 2); // too near to count as a fight
    AvUpdate(0);
    GmCamSetSubject(SUBJECT);
    GmCamSetMode(GMCAM_MODE_OBSERVER_AUTO, 1);
    Settle(400);
    // The camera looks from its eye toward the friends' centre (50, 0), within its dead band; its focus
    // drifts toward that centre and settles once within 168 of it.
    const MathVec3 &eye = Rig().m_eyePoint.current;
    EXPECT_NEAR(GmCamWrapAngle(Rig().m_targetYaw - std::atan2(0 - eye.y, 50 - eye.x)), 0, 0.19634955f);
    const MathVec3 &focus = Rig().m_focusPoint.current;
    EXPECT_GT(focus.x, 0);
    EXPECT_LT(focus.x, 50);
    EXPECT_NEAR(focus.y, 0, 0.01f);
    EXPECT_NEAR(Rig().m_targetDistance, 500, 1);
    AvMapStop();
}

TEST_F(GmCam, ObserverOfAnUnknownMarkerKeepsTheView) {
    GmCamSetSubjectMarker(4000);
    GmCamSetMode(GMCAM_MODE_OBSERVER, 1);
    View view;
    view.position = {3, 3, 3};
    GmCamUpdate(DT, &view.position, &view.target, &view.fov);
    EXPECT_EQ(view.position.x, 3);
}

} // namespace gmcam_test
