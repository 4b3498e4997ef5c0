// Frame timers and tooltips.
#include "tests/engine/frame/frtestutil.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace frtimer_test {

namespace {

using frtest::FrameDrawTest;

class FrameTimerTest : public FrameDrawTest {
protected:
    // The id, code and elapsed time are copied out while the message is being handled, so entries
    // stay readable after the frame that got them is destroyed.
    struct Fired {
        u32 frameId, code;
        float elapsed;
    };
    std::vector<Fired> m_fired;
    // Makes a frame whose procedure appends each timer message to m_fired in order of arrival. The
    // entry is added before onTimer runs, so a callback that destroys the frame or sets another
    // timer still leaves its record. Other messages return 0 and are not recorded.
    u32 MakeTimed(u32 code, std::function<void(u32 id, const FrameMsgTimer &)> onTimer = nullptr) {
        frtest::Behaviour b;
        b.other = [this, onTimer](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
            if (hdr.msgId != FRAME_MSG_TIMER) return 0;
            const FrameMsgTimer &t = *(const FrameMsgTimer *)data;
            m_fired.push_back({hdr.frameId, t.code, t.elapsed});
            if (onTimer) onTimer(hdr.frameId, t);
            return 1;
        };
        return Make(0, code, {0, 0, 10, 10}, 0, b);
    }
};

TEST_F(FrameTimerTest, ZeroSecondTimerFiresAtTheNextPassWithThatPassesTime) {
    u32 f = MakeTimed(1);
    FrameTimerSet(f, 7, 0);
    FrameTimerAdvanceAll(0.02f);
    ASSERT_EQ(m_fired.size(), 1u);
    EXPECT_EQ(m_fired[0].code, 7u);
    EXPECT_FLOAT_EQ(m_fired[0].elapsed, 0.02f);
    FrameTimerAdvanceAll(0.02f);
    EXPECT_EQ(m_fired.size(), 1u); // one-shot
    EXPECT_EQ(FrameTimerGetFrameCount(), 0u);
    // A timer fires once its accumulated time reaches its seconds.
    FrameTimerSet(f, 8, 0.05f);
    FrameTimerAdvanceAll(0.02f);
    FrameTimerAdvanceAll(0.02f);
    EXPECT_EQ(m_fired.size(), 1u);
    // After two passes the timer holds 0.04, below its 0.05 seconds. The third brings it to 0.06,
    // and the message carries that whole sum, not the 0.05 asked for or the last 0.02.
    FrameTimerAdvanceAll(0.02f);
    ASSERT_EQ(m_fired.size(), 2u);
    EXPECT_NEAR(m_fired[1].elapsed, 0.06f, 1e-6f);
}

TEST_F(FrameTimerTest, TimersOfOneCodeCoexistAndAreKilledTogether) {
    u32 f = MakeTimed(1);
    FrameTimerSet(f, 1, 0.01f);
    FrameTimerSet(f, 1, 0.01f);
    FrameTimerSet(f, 2, 0.01f);
    FrameTimerAdvanceAll(0.02f);
    EXPECT_EQ(m_fired.size(), 3u);
    m_fired.clear();
    // The three timers above have fired and are gone, so only these two are pending. One kill by
    // code must remove both for the count to reach 0.
    FrameTimerSet(f, 1, 0.01f);
    FrameTimerSet(f, 1, 0.01f);
    FrameTimerKill(f, 1);
    EXPECT_EQ(FrameTimerGetFrameCount(), 0u);
    FrameTimerAdvanceAll(0.02f);
    EXPECT_TRUE(m_fired.empty());
}

TEST_F(FrameTimerTest, DestroyingTheFrameStopsItsWalkOnly) {
    u32 doomed = MakeTimed(1, [](u32 id, const FrameMsgTimer &) { FrameDestroy(id); });
    u32 other = MakeTimed(2);
    FrameTimerSet(doomed, 1, 0);
    // The first message destroys the frame, so this second timer must never be delivered: two
    // entries are expected, not three, and the other frame still gets its turn.
    FrameTimerSet(doomed, 2, 0);
    FrameTimerSet(other, 3, 0);
    FrameTimerAdvanceAll(0.01f);
    ASSERT_EQ(m_fired.size(), 2u);
    EXPECT_EQ(m_fired[0].frameId, doomed);
    EXPECT_EQ(m_fired[1].frameId, other);
    EXPECT_FALSE(FrameIsValid(doomed));
}

TEST_F(FrameTimerTest, TimerReArmedFromItsOwnMessageWaitsForTheNextPass) {
    // A zero-second timer is due at once. If a pass also took up timers set during it, this
    // callback would keep feeding it and the pass would not end.
    u32 f = MakeTimed(1, [](u32 id, const FrameMsgTimer &t) { FrameTimerSet(id, t.code, 0); });
    FrameTimerSet(f, 5, 0);
    FrameTimerAdvanceAll(0.01f);
    EXPECT_EQ(m_fired.size(), 1u);
    FrameTimerAdvanceAll(0.01f);
    EXPECT_EQ(m_fired.size(), 2u);
}

TEST_F(FrameTimerTest, BadSecondsAreRefused) {
    u32 f = MakeTimed(1);
    // Negative seconds, infinite seconds and frame id 0 are each dropped without leaving a pending
    // timer.
    FrameTimerSet(f, 1, -1);
    FrameTimerSet(f, 1, (float)HUGE_VAL);
    FrameTimerSet(0, 1, 1);
    EXPECT_EQ(FrameTimerGetFrameCount(), 0u);
}

// Tooltips: a tooltip procedure measuring 100 x 20 that keeps its create parameter.
std::vector<std::string> g_tipParams;
// The parameter is read for at most 16 characters, the size the first test stores, so a block
// without a terminator is not overrun. A null parameter is recorded as an empty string, which
// still counts as one creation.
i32 TipProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const char *param = *(const char *const *)data; // data: the address of the create parameter
        g_tipParams.push_back(param ? std::string(param, strnlen(param, 16)) : "");
    }
    if (hdr.msgId == FRAME_MSG_MEASURE) *((FrameMsgMeasure *)data)->size = {100, 20};
    return FrameDefProc(hdr, data, out);
}

class FrameTipTest : public FrameDrawTest {
protected:
    // g_tipParams is a global that outlives the fixture, so it is emptied here, or the next test
    // would count creations that are not its own.
    void TearDown() override {
        FrameTipActivate(nullptr);
        g_tipParams.clear();
        FrameDrawTest::TearDown();
    }
    // Searches under the root by the tooltip's code. Null means that no tooltip is showing, and
    // the tests rely on that.
    FrameRecord *Tip() { return FrameRelationFindByCode(FrameGetRoot(), FRAME_TIP_CODE); }
};

TEST_F(FrameTipTest, DefaultPlacementPutsTheLowerLeftOnTheOwnersUpperRight) {
    u32 owner = Make(0, 1, {10, 10, 50, 30});
    FrameRectUpdatePass();
    char param[16];
    memcpy(param, "first tip text!", 16);
    FrameSetTip(owner, 0, TipProc, param, 16);
    // Overwriting the buffer after FrameSetTip shows that the 16 bytes were copied: the tooltip is
    // created later and must still get the first text.
    memcpy(param, "changed", 8);
    EXPECT_TRUE(FrameHasTip(owner));
    FrameTipActivate(FrameTipPartOf(FrameFromId(owner)));
    FrameRectUpdatePass();
    ASSERT_NE(Tip(), nullptr);
    ASSERT_EQ(g_tipParams.size(), 1u);
    EXPECT_EQ(g_tipParams[0], "first tip text!");
    FrameRect r = FrameGetFrameRect(Tip()->m_msg.m_id);
    EXPECT_FLOAT_EQ(r.x0, 50);
    EXPECT_FLOAT_EQ(r.y0, 30);
    EXPECT_TRUE(Tip()->m_styles & FRAME_STYLE_POPUP);
    EXPECT_EQ(Tip()->m_mouse.m_flags, 0u);
    EXPECT_TRUE(FrameIsTipFrame(Tip()));

    // Centred below another owner, with an offset.
    u32 other = Make(0, 2, {110, 40, 150, 60});
    FrameRectUpdatePass();
    FrameSetTipPlacement(other, 0x1, 0x8, {0, -2});
    FrameSetTip(other, 0, TipProc, nullptr, 0);
    FrameTipActivate(FrameTipPartOf(FrameFromId(other)));
    FrameRectUpdatePass();
    r = FrameGetFrameRect(Tip()->m_msg.m_id);
    // The owner's centre is x = (110 + 150) / 2 = 130, and half the tooltip's width of 100 puts
    // its left edge at 80. Its top meets the owner's bottom at 40, so its height of 20 and the
    // offset of -2 give y0 = 18.
    EXPECT_FLOAT_EQ(r.x0, 130 - 50);
    EXPECT_FLOAT_EQ(r.y0, 40 - 20 - 2);
}

TEST_F(FrameTipTest, ClearingTheShownTipClosesItAndAnotherOwnerShowsItsOwn) {
    u32 a = Make(0, 1, {10, 10, 50, 30});
    u32 b = Make(0, 2, {60, 10, 90, 30});
    FrameRectUpdatePass();
    FrameSetTip(a, 0, TipProc, nullptr, 0);
    FrameSetTip(b, 0, TipProc, nullptr, 0);
    FrameTipActivate(FrameTipPartOf(FrameFromId(a)));
    ASSERT_NE(Tip(), nullptr);
    FrameClearTip(a);
    EXPECT_EQ(Tip(), nullptr);
    EXPECT_FALSE(FrameHasTip(a));
    EXPECT_EQ(FrameTipGetActive(), FrameTipPartOf(FrameFromId(a))); // still active: nothing shows
    FrameTipActivate(FrameTipPartOf(FrameFromId(b)));
    ASSERT_NE(Tip(), nullptr);
    FrameRectUpdatePass();
    EXPECT_FLOAT_EQ(FrameGetFrameRect(Tip()->m_msg.m_id).x0, 90);
    // Moving onto the tooltip itself keeps it.
    FrameRecord *tip = Tip();
    // The pointer comparison below shows that the tooltip is neither closed nor built again when
    // its own part becomes the active one.
    FrameTipActivate(FrameTipPartOf(tip));
    EXPECT_EQ(Tip(), tip);
    // The owner's destruction closes it.
    FrameDestroy(b);
    EXPECT_EQ(Tip(), nullptr);
    EXPECT_EQ(FrameTipGetActive(), nullptr);
}

} // namespace

} // namespace frtimer_test
