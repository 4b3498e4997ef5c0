// The effect floater: its key tracks, the end of the animation and its one notification.
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/hud/gmeffectfloater.h"
#include "game/ui/uiicon.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gmeffectfloater_test {

// Checks effect floater animation at two levels. The track test loads keys straight into a track
// and samples it, without any frame. The fixture test builds a floater under a parent frame,
// advances time with Step and reads the floater's state back by message. The end of the animation
// reaches the parent as a notification, which ParentProc counts in the shared s_done, so SetUp
// zeroes that counter before the floater exists.
u32 s_done;

// Counts the done notification but still hands it on to FrameDefProc, as with other messages.
i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_NOTIFY &&
        ((const FrameNotifyData *)data)->notifyId == GM_EFFECT_FLOATER_NOTIFY_DONE)
        ++s_done;
    return FrameDefProc(hdr, data, out);
}

TEST(GmFloaterTrackTest, KeysBecomeStartTimesAndInterpolateByTheNextKeysType) {
    struct Case {
        i32 type;
        f32 at, expected;
    };
    // The loaded keys start at 0, 1 and 2 with values 2, 2 and 4, so time 1.5 is halfway through
    // the last segment and the third key's type shapes it: cubic gives 2 + 2 * 0.5^3 = 2.25. The
    // unknown type 99 holds the earlier value like a step, and time 9 stays at the last value, 4.
    const Case cases[] = {
        {GM_FLOATER_STEP, 1.5f, 2},
        {GM_FLOATER_LINEAR, 1.5f, 3},
        {GM_FLOATER_CUBIC, 1.5f, 2.25f},
        {GM_FLOATER_CUBE_ROOT, 1.5f, 2 + 2 * std::cbrt(0.5f)},
        {99, 1.5f, 2},
        {GM_FLOATER_LINEAR, 0.5f, 2},
        {GM_FLOATER_LINEAR, 9.0f, 4},
    };
    for (const Case &c : cases) {
        // The first key's duration and type do not count: it starts at 0 as a step.
        const GmFloaterScalarKey keys[] = {
            {5, GM_FLOATER_LINEAR, 2}, {1, GM_FLOATER_STEP, 2}, {1, c.type, 4}};
        GmFloaterTrack track;
        track.Load(keys, 3);
        EXPECT_FLOAT_EQ(track.Length(), 2);
        EXPECT_NEAR(track.Evaluate(c.at), c.expected, 1e-5) << c.type << " at " << c.at;
    }
    // A lone key's duration of 3 is ignored as well, leaving length 0 and the value 7 even at time
    // 100.
    const GmFloaterScalarKey one[] = {{3, GM_FLOATER_LINEAR, 7}};
    GmFloaterTrack track;
    track.Load(one, 1);
    EXPECT_EQ(track.Length(), 0);
    EXPECT_EQ(track.Evaluate(100), 7);
}

class GmEffectFloaterTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // TearDown still runs after a fatal failure here, and then meets the handles' null initial
        // values.
        if (HasFatalFailure()) return;
        s_done = 0;
        m_parent = FrameCreate(m_host.View(), 0, 150, ParentProc, nullptr, nullptr);
        FrameSetPosition(m_parent, {100, 100}, {64, 64});
        m_images = UiIconCreateImageList(1, 0);
        FrameVec2 dims{}, pos{};
        HGrMaterial material = FrameImageListGetImage(m_images, 0, &dims, &pos);
        m_model = GmCtlSkImageCreateQuadModel({0, 0, 1, 1}, material, pos, dims);
        HandleClose(material);
    }
    void TearDown() override {
        HandleCloseSafe(m_model);
        HandleCloseSafe(m_images);
        HudTest::TearDown();
    }
    static GmEffectFloaterState State(u32 floater) {
        GmEffectFloaterState state{};
        FrameSendMessage(floater, GM_EFFECT_FLOATER_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    u32 m_parent = 0;
    HFrameImageList m_images = nullptr;
    HGrModel m_model = nullptr;
};

TEST_F(GmEffectFloaterTest, ATickPastTheEndStopsAtTheLastKeysAndNotifiesOnce) {
    const GmFloaterScalarKey opacity[] = {{0, GM_FLOATER_STEP, 0.5f}}; // one key: length 0
    const GmFloaterPointKey position[] = {{0, GM_FLOATER_STEP, 0.5f, 0.5f}, {0.3f, GM_FLOATER_LINEAR, 1, 0}};
    // The longest track sets the floater's length: scale ends at 0.2 + 0.3 = 0.5, position already
    // at 0.3.
    const GmFloaterScalarKey scale[] = {
        {0, GM_FLOATER_STEP, 0.25f}, {0.2f, GM_FLOATER_CUBE_ROOT, 1.6f}, {0.3f, GM_FLOATER_CUBIC, 1}};
    const GmEffectFloaterCreate create{m_model, {0, 0, 1, 1}, 1, 1, opacity, 1, position, 2, scale, 3};
    const u32 floater = FrameCreate(m_parent, GM_EFFECT_FLOATER_STYLE_RELATIVE, 1, GmEffectFloaterProc,
                                    (void *)&create, nullptr);
    FrameSetPosition(floater, {0, 0}, {64, 64});
    GmEffectFloaterState s = State(floater);
    EXPECT_FLOAT_EQ(s.length, 0.5f);
    EXPECT_FLOAT_EQ(s.scale, 0.25f);
    EXPECT_FLOAT_EQ(s.opacity, 0.5f);

    Step(0.2f);
    s = State(floater);
    EXPECT_NEAR(s.scale, 1.6f, 1e-5);
    EXPECT_EQ(s_done, 0u);
    Step(0.2f);
    // The steps add up to 0.6, yet the reported time stops at 0.5.
    Step(0.2f); // past the end
    s = State(floater);
    EXPECT_FLOAT_EQ(s.time, 0.5f);
    EXPECT_FLOAT_EQ(s.scale, 1);
    EXPECT_FLOAT_EQ(s.x, 1);
    EXPECT_FLOAT_EQ(s.y, 0);
    EXPECT_EQ(s_done, 1u);
    Step(0.5f);
    Render();
    EXPECT_EQ(s_done, 1u);
}

} // namespace gmeffectfloater_test
