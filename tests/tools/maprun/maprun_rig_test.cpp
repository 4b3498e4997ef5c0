// The game camera's rig on maps of tools/mapgen made for it, loaded through the map API: a wall of props
// stops the eye on its near face unless the ray passes over it or obstacles are off, and the bridge's deck
// (the map's second walking plane) stops an eye that would rise through it from the river below.
#include "engine/map/map.h"
#include "game/ui/game/gmcamrig.h"
#include "tests/tools/maprun/maprun_testutil.h"
#include "tools/maprun/maprun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace maprun_rig_test {

using maprun_test::WriteKitArchive;

MapGenWorld ReadWorld(const std::string &name) {
    MapGenWorld world;
    std::string error;
    EXPECT_TRUE(MapGenReadWorld(std::string(TN_MAP_WORLDS_DIR) + "/" + name + ".txt", &world, &error)) << error;
    return world;
}

// Loads the world from a kit archive and runs the checks while its map is up.
void WithMap(const MapGenWorld &world, const std::function<void()> &checks) {
    TestTempDir dir;
    MapRunOptions o;
    o.map = std::to_string(world.id);
    o.archive = WriteKitArchive(dir, world);
    o.device = false;
    o.frames = 1;
    o.fixed = true;
    o.eye = {0, 0, -2000};
    o.target = {10, 0, 0};
    bool ran = false;
    o.onStart = [&](std::string *) {
        checks();
        ran = true;
        return true;
    };
    const MapRunResult r = MapRun(o, nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(ran);
}

// A rig at rest looking along +x (the eye on the -x side of the focus), stepped once from unset points: the
// eye lands where the rig puts it.
MathVec3 EyeAfterOneStep(const MathVec3 &focus, float yaw, float pitch, float distance, u32 flags) {
    CGmCamRig rig;
    GmCamRigReset(&rig, 1.309f);
    rig.m_targetYaw = rig.m_yaw = yaw;
    rig.m_targetPitch = rig.m_pitch = pitch;
    rig.m_targetDistance = rig.m_distance = distance;
    rig.m_flags |= flags;
    GmCamRigStep(&rig, 0.1f, 6, focus, {std::cos(yaw), std::sin(yaw)}, 1.309f);
    return rig.m_eyePoint.current;
}

TEST(MapRunRig, APropWallStopsTheEyeOnItsNearFace) {
    // The meadow's flat ground with a wall of stumps across the x axis: seven at scale 1.501953125 (scale
    // code 192, exact), each 60 units from its centre to a face, so the wall's faces stand at x = +-90.117
    // and it rises 120.16 above the ground; y from -630 to 630.
    MapGenWorld world = ReadWorld("meadow");
    const float scale = 1.501953125f, face = 60 * scale;
    for (int i = -3; i <= 3; ++i) world.props.push_back({"stump", 0, 180.0f * (float)i, 0, scale, -1, 0});
    WithMap(world, [&] {
        const MathVec3 focus = {700, 0, -50};
        struct Case {
            const char *what;
            float pitch;
            u32 flags;
            bool stopped;
        } cases[] = {
            {"low: the ray meets the wall", 0.05f, 0, true},
            {"low, obstacles off", 0.05f, GMCAM_RIG_NO_OBSTACLES, false},
            {"high: the ray passes over the wall", 0.5f, 0, false},
            {"low, free camera (no profile lift): still stopped", 0.05f, GMCAM_RIG_FREE, true},
        };
        for (const Case &c : cases) {
            const MathVec3 eye = EyeAfterOneStep(focus, 0, c.pitch, 900, c.flags);
            const MathVec3 wanted = {focus.x - 900 * std::cos(c.pitch), 0, focus.z - 900 * std::sin(c.pitch)};
            if (c.stopped) {
                // On the segment from the focus to the wanted eye, where it meets the wall's east face.
                const float t = (focus.x - face) / (focus.x - wanted.x);
                EXPECT_NEAR(eye.x, face, 0.5f) << c.what;
                EXPECT_NEAR(eye.z, focus.z + t * (wanted.z - focus.z), 0.5f) << c.what;
            } else {
                EXPECT_NEAR(eye.x, wanted.x, 0.01f) << c.what;
                EXPECT_NEAR(eye.z, wanted.z, 0.01f) << c.what;
            }
            EXPECT_NEAR(eye.y, 0, 0.01f) << c.what;
        }
    });
}

TEST(MapRunRig, TheBridgesDeckStopsAnEyeRisingFromTheRiverBelow) {
    // The bridge world lifted 2000 units (the banks at z -2000, the river's bed 700 below them at its axis)
    // with the bridge at the banks' height: its deck, the map's second walking plane, spans x from -900 to
    // 900 and y from -200 to 200 between z -2060 and -2000, high over the river bed.
    std::ifstream in(std::string(TN_MAP_WORLDS_DIR) + "/bridge.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string river = "recipe river axis y width 1400 depth 700\n",
                      prop = "prop bridge at 0 0 facing 0 scale 1 key 1 z 0\n";
    ASSERT_NE(text.find(river), std::string::npos);
    ASSERT_NE(text.find(prop), std::string::npos);
    text.replace(text.find(river), river.size(), river + "recipe flat -2000\n");
    text.replace(text.find(prop), prop.size(), "prop bridge at 0 0 facing 0 scale 1 key 1 z -2000\n");
    TestTempDir dir;
    std::ofstream(dir.File("high_bridge.txt")) << text;
    MapGenWorld world;
    std::string error;
    ASSERT_TRUE(MapGenReadWorld(dir.File("high_bridge.txt"), &world, &error)) << error;
    ASSERT_EQ(world.props.size(), 1u);
    EXPECT_TRUE(world.props[0].hasZ);
    EXPECT_EQ(world.props[0].z, -2000);
    WithMap(world, [] {
        // Someone on the river bank under the deck, the camera looking along the deck from the east.
        const float ground = MapGetTerrainAltitude({600, 0}, 0);
        ASSERT_GT(ground, -1900) << "the bed lies under the deck";
        const MathVec3 focus = {600, 0, ground - 101};
        struct Case {
            const char *what;
            float pitch;
            u32 flags;
            bool stopped;
        } cases[] = {
            {"steep: the ray meets the deck's underside", 0.9f, 0, true},
            {"less steep, still through the deck", 0.3f, 0, true},
            {"steep, obstacles off: through the deck", 0.9f, GMCAM_RIG_NO_OBSTACLES, false},
            {"flat: under the deck all the way", 0.05f, 0, false},
        };
        for (const Case &c : cases) {
            const MathVec3 eye = EyeAfterOneStep(focus, 0, c.pitch, 900, c.flags);
            const MathVec3 wanted = {focus.x - 900 * std::cos(c.pitch), 0, focus.z - 900 * std::sin(c.pitch)};
            if (c.stopped) {
                const float t = (focus.z - -2000) / (focus.z - wanted.z);
                EXPECT_NEAR(eye.z, -2000, 0.5f) << c.what;
                EXPECT_NEAR(eye.x, focus.x + t * (wanted.x - focus.x), 0.5f) << c.what;
            } else {
                EXPECT_NEAR(eye.x, wanted.x, 0.01f) << c.what;
                EXPECT_NEAR(eye.z, wanted.z, 0.01f) << c.what;
            }
            // Never inside the deck (beyond the contact's tolerance), and over the ground.
            EXPECT_FALSE(eye.z < -2001 && eye.z > -2059 && std::fabs(eye.x) < 899) << c.what;
            EXPECT_LT(eye.z, MapGetTerrainAltitude({eye.x, eye.y}, 0)) << c.what;
        }
    });
}

} // namespace maprun_rig_test
