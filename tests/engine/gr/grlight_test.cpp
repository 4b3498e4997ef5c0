/*
 * Exercises light slots, zones and partitions against a back end that records the commands it
 * receives. A test creates lights through the fixture, collects those that reach a bound into a
 * mask of 32 slots, then flushes the device queues to see which lights were sent. The used mask
 * carries the slots taken so far through one batch, and setting it to 0 begins the next. Slots,
 * statistics, the current zone and the transforms are shared state outside the fixture, so setup
 * and teardown have to bring them back to a known start.
 */
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"
#include "tests/engine/gr/grrecord.h"
#include "tests/engine/gr/grtestutil.h"

#include <bit>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Builds a cube of half side r with the sphere around it. The sphere has to reach the corners,
// hence the factor of the square root of 3: r = 20 gives a radius of about 34.6.
GrBound BoundAt(f32 x, f32 y, f32 z, f32 r) {
    return {{x, y, z}, r * 1.7320508f, {r, r, r}};
}

// Keeps the handles that Light and Zone create and closes them in TearDown, so a test must not
// close them itself.
class GrLightTest : public testing::Test {
protected:
    // The last two calls drop what came before the test: updating the statistics uses up a light
    // maximum left by an earlier test, and clearing the back end removes commands recorded while
    // the device was set up.
    void SetUp() override {
        GrTransformInit();
        m_device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        m_id = GrDeviceGetDefaultId();
        GrDeviceValidate(m_device);
        GrLightTestResetSlots(); // lights of earlier tests leave the slots in another order
        GrLightUpdateStats();
        m_backEnd.Clear();
    }
    // Lights are closed before zones, and the device last. The check in between holds only if no
    // light is left to keep the default zone alive. The final transform reset undoes changes to
    // the world matrix, such as the rotation in the direction test.
    void TearDown() override {
        for (HGrLight light : m_lights) HandleClose(light);
        for (HGrLightZone zone : m_zones) HandleClose(zone);
        EXPECT_EQ(GrLightZoneGetCurrent(), nullptr); // the default zone went with its last light
        HandleClose(m_device);
        GrTransformInit();
    }
    // Without a zone the light goes to the default zone, which exists as long as it has lights.
    HGrLight Light(u32 type, u32 color = 0xFFFFFFFF, f32 intensity = 1, HGrLightZone zone = nullptr) {
        HGrLight light =
            zone ? GrLightCreateInZone(zone, type, color, intensity) : GrLightCreate(type, color, intensity);
        m_lights.push_back(light);
        return light;
    }
    HGrLightZone Zone(u32 flags) {
        m_zones.push_back(GrLightZoneCreate(flags));
        return m_zones.back();
    }
    // The light commands queued since the last call, in order.
    std::vector<DdiCmdSetLight> Sent() {
        // Clearing before the flush drops records from before this call, so the result holds just
        // what the flush delivers.
        m_backEnd.Clear();
        GrDeviceFlushQueues(m_id);
        std::vector<DdiCmdSetLight> sent;
        for (const RecordedCommand &c : m_backEnd.m_log)
            if (c.m_type == DDI_CMD_SET_LIGHT) sent.push_back(c.As<DdiCmdSetLight>());
        return sent;
    }
    // Wraps GrLightCollect for one draw. The mask starts as a junk value, so a test that expects
    // an exact mask also proves that the call sets it instead of adding bits to it. used is read
    // and updated: pass the same variable again to stay in the batch.
    u32 Collect(CIGrLightZone *zone, const GrBound &bound, u32 *used, bool *ok = nullptr) {
        u32 mask = 0xDEAD;
        bool result = GrLightCollect(m_id, zone, nullptr, bound, true, &mask, used);
        if (ok) *ok = result;
        return mask;
    }

    RecordingBackEnd m_backEnd;
    HGrDevice m_device = nullptr;
    u32 m_id = 0;
    std::vector<HGrLight> m_lights;
    std::vector<HGrLightZone> m_zones;
};

TEST_F(GrLightTest, ANewLightReachesEveryDrawOfItsZoneAndIsSentOnce) {
    HGrLight light = Light(GR_LIGHT_OMNI, 0x00FF8040, 0.5f);
    CIGrLight *ptr = GrLightGetObject(light);
    EXPECT_EQ(ptr->m_enabled, 1u);
    EXPECT_EQ(ptr->m_nearDist, UNATTENUATING_NEAR_DIST);
    EXPECT_EQ(ptr->m_farDist, UNATTENUATING_NEAR_DIST);
    EXPECT_NE(GrLightZoneGetCurrent(), nullptr);

    u32 used = 0;
    // The draw is very far from the light, yet is lit: near and far distance are equal at the
    // unattenuating value, so a new omni light has no range limit.
    u32 mask = Collect(nullptr, BoundAt(1e5f, -1e5f, 3, 1), &used);
    EXPECT_EQ(mask, 1u); // slot 0, the hint of a new light
    EXPECT_EQ(used, 1u);
    std::vector<DdiCmdSetLight> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const DdiCmdSetLight &cmd = sent[0];
    EXPECT_EQ(cmd.size, 60u);
    EXPECT_EQ(cmd.slot, 0u);
    EXPECT_EQ(cmd.lightType, GR_LIGHT_OMNI);
    // Each channel is colour x intensity / 255, so 0x40 at intensity 0.5 gives 64 x 0.5 / 255,
    // about 0.125.
    EXPECT_FLOAT_EQ(cmd.diffuse[0], 0x40 * 0.5f / 255); // blue first
    EXPECT_FLOAT_EQ(cmd.diffuse[1], 0x80 * 0.5f / 255);
    EXPECT_FLOAT_EQ(cmd.diffuse[2], 0xFF * 0.5f / 255);
    EXPECT_EQ(cmd.ambient[0] + cmd.ambient[1] + cmd.ambient[2], 0);
    EXPECT_EQ(cmd.position[0] + cmd.position[1] + cmd.position[2], 0);

    // Still holding the slot: nothing is sent again.
    EXPECT_EQ(Collect(nullptr, BoundAt(0, 0, 0, 1), &used), 1u);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GrLightTest, OnlyChangesSendTheLightAgain) {
    HGrLight light = Light(GR_LIGHT_OMNI);
    u32 used = 0;
    Collect(nullptr, BoundAt(0, 0, 0, 1), &used);
    // Takes the first transmission out of the queue, so that the first step counts only its own.
    Sent();
    struct Step {
        std::function<void()> change;
        bool resent;
    } const steps[] = {
        {[&] { GrLightSetRange(light, 10, 100); }, true},
        {[&] { GrLightSetRange(light, 10, 100); }, false}, // the same range
        {[&] {
             GrLightSetPosition(light, {1, 2, 3}, false);
         },
         true},
        {[&] {
             GrLightSetPosition(light, {1, 2, 3}, false);
         },
         false}, // the same position
        {[&] { GrLightSetDiffuse(light, 0xFF0000, 1); }, true},
        {[&] { GrLightSetAmbient(light, 0x0000FF, 2); }, true},
    };
    // The steps build on each other: a repeated value is a repeat only because the step before it
    // set the same one. Reordering them changes the expected results.
    for (const Step &step : steps) {
        step.change();
        used = 0;
        EXPECT_EQ(Collect(nullptr, BoundAt(0, 0, 0, 1), &used), 1u); // the same slot every time
        EXPECT_EQ(Sent().size(), step.resent ? 1u : 0u);
    }
}

TEST_F(GrLightTest, SlotsRunOutWithinABatch) {
    // One light more than the 32 bits of the slot mask.
    for (u32 i = 0; i < 33; ++i) Light(GR_LIGHT_DIRECTIONAL);
    u32 used = 0;
    bool ok = true;
    u32 mask = Collect(nullptr, BoundAt(0, 0, 0, 1), &used, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(mask, 0xFFFFFFFFu); // the bits collected before the failure stay
    // The light that found no slot is not sent.
    EXPECT_EQ(Sent().size(), 32u);
    // A new batch starts with an empty used mask: the 32 lights met first still hold their slots.
    used = 0;
    mask = Collect(nullptr, BoundAt(0, 0, 0, 1), &used, &ok);
    EXPECT_FALSE(ok);
}

// Each zone leaves out the default zone and has one light, so a collect shows the slot of exactly
// that light. B first wants slot 0, finds it taken and gets slot 1, which becomes its new hint.
// After the slots are freed B is collected first and still gets 1, although 0 is free.
TEST_F(GrLightTest, AfterFreeingSlotsALightGetsItsHintBack) {
    HGrLightZone zoneA = Zone(GR_LIGHT_ZONE_SELF_CONTAINED), zoneB = Zone(GR_LIGHT_ZONE_SELF_CONTAINED);
    Light(GR_LIGHT_OMNI, 0xFFFFFFFF, 1, zoneA);
    Light(GR_LIGHT_OMNI, 0xFFFFFFFF, 1, zoneB);
    CIGrLightZone *a = GrLightZoneGetObject(zoneA), *b = GrLightZoneGetObject(zoneB);
    u32 used = 0;
    EXPECT_EQ(Collect(a, BoundAt(0, 0, 0, 1), &used), 1u << 0);
    used = 0;
    EXPECT_EQ(Collect(b, BoundAt(0, 0, 0, 1), &used), 1u << 1); // slot 0 is A's: the oldest free one
    EXPECT_EQ(Sent().size(), 2u);
    GrLightFreeSlots();
    used = 0;
    EXPECT_EQ(Collect(b, BoundAt(0, 0, 0, 1), &used), 1u << 1);
    // used is not reset here: both zones belong to one batch and need different slots.
    EXPECT_EQ(Collect(a, BoundAt(0, 0, 0, 1), &used), 1u << 0);
    EXPECT_EQ(Sent().size(), 2u); // new assignments, so sent again
}

TEST_F(GrLightTest, SelfContainedZonesLeaveOutTheDefaultZone) {
    Light(GR_LIGHT_DIRECTIONAL); // the default zone's
    struct Case {
        u32 flags;
        u32 lights;
    } const cases[] = {{GR_LIGHT_ZONE_SELF_CONTAINED, 1}, {0, 2}};
    for (const Case &c : cases) {
        HGrLightZone zone = Zone(c.flags);
        Light(GR_LIGHT_DIRECTIONAL, 0xFFFFFFFF, 1, zone);
        u32 used = 0;
        u32 mask = Collect(GrLightZoneGetObject(zone), BoundAt(0, 0, 0, 1), &used);
        EXPECT_EQ((u32)std::popcount(mask), c.lights) << c.flags;
    }
    // Selecting a zone makes it the one draws without a zone use.
    GrLightZoneSelect(m_zones[0]);
    EXPECT_EQ(GrLightZoneGetCurrent(), GrLightZoneGetObject(m_zones[0]));
    GrLightZoneSelectDefault();
    EXPECT_NE(GrLightZoneGetCurrent(), GrLightZoneGetObject(m_zones[0]));
}

// The first draw is about 71 units from the near light (50 in x and in y), inside its range of
// 200. The second is about 2828 units from both omni lights, outside either range. The sun has no
// position and reaches both draws.
TEST_F(GrLightTest, RangedOmniLightsOfAPartitionedZoneAreFoundNearTheDraw) {
    HGrLightZone zone = Zone(GR_LIGHT_ZONE_SELF_CONTAINED);
    CIGrLightZone *ptr = GrLightZoneGetObject(zone);
    HGrLight near = Light(GR_LIGHT_OMNI, 0xFFFFFFFF, 1, zone);
    HGrLight far = Light(GR_LIGHT_OMNI, 0xFFFFFFFF, 1, zone);
    HGrLight sun = Light(GR_LIGHT_DIRECTIONAL, 0xFFFFFFFF, 1, zone);
    GrLightSetPosition(near, {1000, 1000, 0}, false);
    GrLightSetRange(near, 10, 200);
    GrLightSetPosition(far, {5000, 5000, 0}, false);
    GrLightSetRange(far, 10, 200);
    // The partition is set after the lights are placed, so it has to move the lights the zone
    // already has, not just later ones.
    GrLightZoneSetPartition(zone, {0, 0, 6144, 6144}, 8);
    ASSERT_NE(ptr->m_partition, nullptr);
    // Only the directional light stays in the list.
    EXPECT_EQ(ptr->m_lights.Head(), GrLightGetObject(sun));
    EXPECT_EQ(ptr->m_lights.Next(GrLightGetObject(sun)), nullptr);

    u32 used = 0;
    u32 mask = Collect(ptr, BoundAt(1050, 1050, 0, 20), &used);
    EXPECT_EQ(std::popcount(mask), 2); // the sun and the near light
    used = 0;
    mask = Collect(ptr, BoundAt(3000, 3000, 0, 20), &used);
    EXPECT_EQ(std::popcount(mask), 1); // the sun alone

    // Disabling takes the light out of the partition; enabling puts it back.
    GrLightDisable(near);
    EXPECT_FALSE(GrLightGetObject(near)->m_partitionEntry.tags.Head());
    used = 0;
    EXPECT_EQ(std::popcount(Collect(ptr, BoundAt(1050, 1050, 0, 20), &used)), 1);
    GrLightEnable(near);
    EXPECT_TRUE(GrLightGetObject(near)->m_partitionEntry.tags.Head());
    used = 0;
    EXPECT_EQ(std::popcount(Collect(ptr, BoundAt(1050, 1050, 0, 20), &used)), 2);

    // A clone has the same lights, placed the same way.
    CIGrLightZone *copy = GrLightZoneClone(ptr);
    // The test takes its own reference to the clone; the Release at the end gives it back.
    copy->AddRef();
    EXPECT_EQ(copy->m_flags, ptr->m_flags);
    ASSERT_NE(copy->m_partition, nullptr);
    EXPECT_EQ(copy->m_ownedLights.Count(), 3u);
    used = 0;
    EXPECT_EQ(std::popcount(Collect(copy, BoundAt(1050, 1050, 0, 20), &used)), 2);
    copy->Release();
}

// Follows one omni light between the two places a zone keeps lights, its partition and its list.
// The number collected stays 2 throughout, so a wrong place shows only in the partition entry and
// in the list links.
TEST_F(GrLightTest, AGlobalLightSitsInItsZonesListAndALocalOneGoesBackToThePartition) {
    HGrLightZone zone = Zone(GR_LIGHT_ZONE_SELF_CONTAINED);
    CIGrLightZone *ptr = GrLightZoneGetObject(zone);
    HGrLight omni = Light(GR_LIGHT_OMNI, 0xFFFFFFFF, 1, zone);
    HGrLight sun = Light(GR_LIGHT_DIRECTIONAL, 0xFFFFFFFF, 1, zone);
    GrLightSetPosition(omni, {1000, 1000, 0}, false);
    GrLightSetRange(omni, 10, 200);
    GrLightZoneSetPartition(zone, {0, 0, 6144, 6144}, 8);
    CIGrLight *omniPtr = GrLightGetObject(omni);
    ASSERT_TRUE(omniPtr->m_partitionEntry.tags.Head());

    GrLightMakeGlobal(omni);
    EXPECT_FALSE(omniPtr->m_partitionEntry.tags.Head());
    EXPECT_EQ(ptr->m_lights.Head(), GrLightGetObject(sun));
    // The light joins the list behind the sun rather than at its head.
    EXPECT_EQ(ptr->m_lights.Next(GrLightGetObject(sun)), omniPtr);
    u32 used = 0;
    EXPECT_EQ(std::popcount(Collect(ptr, BoundAt(1050, 1050, 0, 20), &used)), 2);
    // Moving it keeps it global.
    GrLightSetPosition(omni, {1100, 1000, 0}, false);
    EXPECT_FALSE(omniPtr->m_partitionEntry.tags.Head());

    GrLightMakeLocal(omni);
    EXPECT_TRUE(omniPtr->m_partitionEntry.tags.Head());
    EXPECT_EQ(ptr->m_lights.Next(GrLightGetObject(sun)), nullptr);
    used = 0;
    EXPECT_EQ(std::popcount(Collect(ptr, BoundAt(1050, 1050, 0, 20), &used)), 2);

    // A directional light stays in the list either way.
    GrLightMakeGlobal(sun);
    GrLightMakeLocal(sun);
    EXPECT_EQ(ptr->m_lights.Head(), GrLightGetObject(sun));
}

TEST_F(GrLightTest, TheFrameMaximumGoesToTheLightCounter) {
    for (u32 i = 0; i < 3; ++i) Light(GR_LIGHT_DIRECTIONAL);
    u32 used = 0;
    Collect(nullptr, BoundAt(0, 0, 0, 1), &used);
    // The counter keeps its total from earlier tests, so the checks compare differences. The first
    // update adds the maximum of 3 and resets it; the second therefore adds nothing.
    const u32 before = g_grCounter[GR_COUNTER_LIGHTS];
    GrLightUpdateStats();
    EXPECT_EQ(g_grCounter[GR_COUNTER_LIGHTS], before + 3);
    GrLightUpdateStats();
    EXPECT_EQ(g_grCounter[GR_COUNTER_LIGHTS], before + 3);
}

// For a directional light m_position holds the unit direction. With the last argument true the
// world matrix turns it: a quarter turn about z takes (2, 0, 0) to the y axis at length 1. The
// sign depends on the sense of rotation, so it is left open. With false, (0, 0, -4) is just
// normalized.
TEST_F(GrLightTest, DirectionsAreNormalizedAndTurnedByTheWorld) {
    HGrLight sun = Light(GR_LIGHT_DIRECTIONAL);
    GrTransformRotate(GR_TRANSFORM_WORLD, 3.14159265f / 2, {0, 0, 1});
    GrLightSetDirection(sun, {2, 0, 0}, true);
    const GrVec3 &d = GrLightGetObject(sun)->m_position;
    EXPECT_NEAR(d.x, 0, 1e-6);
    EXPECT_NEAR(std::fabs(d.y), 1, 1e-6);
    GrLightSetDirection(sun, {0, 0, -4}, false);
    EXPECT_EQ(GrLightGetObject(sun)->m_position.z, -1);
}

// GR_LIGHTTYPES is the first value past the valid types. Range and direction exclude each other: a
// directional light has no range, and an omni light has no direction.
TEST(GrLightAssertTest, MisuseIsAsserted) {
    TestExpectAssertion([] { GrLightCreate(GR_LIGHTTYPES, 0, 1); }, "type < GR_LIGHTTYPES");
    TestExpectAssertion(
        [] {
            HGrLight sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, 0, 1);
            GrLightSetRange(sun, 1, 2);
        },
        "m_type != GR_LIGHT_DIRECTIONAL");
    TestExpectAssertion(
        [] {
            HGrLight lamp = GrLightCreate(GR_LIGHT_OMNI, 0, 1);
            GrLightSetDirection(lamp, {1, 0, 0}, false);
        },
        "m_type == GR_LIGHT_DIRECTIONAL");
}

} // namespace
