/*
 * Checks the mission clock, the objectives and the score entries that server records build up in
 * the client context. The fixture's helpers build the start and add records, move the context's
 * time and read values back through the getters. The clock and timed scores are computed from the
 * context's time, so Advance changes them without a new record, while objectives move when
 * MissionCliProgressAdvance is called. Tests call Clear before a step when they need to know
 * exactly which broadcasts it caused or that it was silent.
 */
#include "tests/game/mission/mstestutil.h"

#include "game/mission/msnscore.h"

namespace mscliclock_test {

using namespace mstest;

// The record helpers fill the fields a test does not care about with fixed, distinct numbers,
// which lets some tests check that a field ended up in the right place.
class StateTest : public ClientTest {
protected:
    // Moves the context's clock on (both its millisecond and its real time).
    static void Advance(u32 ms) {
        InContext([&] { TimeAdvance(ms); });
    }
    static u32 ClockTime(bool *present = nullptr) {
        // A value no test expects: the first clock test reads 0 without a clock, so the getter
        // must write its result even when it returns false.
        u32 ms = 0xDEAD;
        bool ok = false;
        InContext([&] { ok = MissionCliClockGetTime(&ms); });
        if (present) *present = ok;
        return ms;
    }
    static Rec ClockStart(const std::u16string &caption, u32 flags, u32 elapsed, u32 duration) {
        Rec rec(383);
        rec.Str(122, caption).U32(flags).U32(elapsed).U32(duration);
        return rec;
    }
    // The fixed numbers are read back later: 0xFF as the value, then 1 and 2 as a and b. The
    // second text is empty and has to come back as null.
    static Rec ObjectiveAdd(u32 id, float rate, float position, const std::u16string &text = u"A") {
        Rec rec(415);
        rec.U32(id).Str(122, text).Str(122, u"").U32(0xFF).F32(rate).F32(position).U32(1).U32(2);
        return rec;
    }
    // The 5 after the text is read back as value2 and the closing 8 as value5.
    static Rec ScoreAdd(u32 index, u32 flags, u32 value, const std::u16string &text = u"") {
        Rec rec(421);
        rec.U32(index).U32(flags).U32(value).Str(122, text).U32(5).Str(122, u"").U32(6).U32(7).U32(8);
        return rec;
    }
    // Expects the objective to exist. The check does not stop the test, so after a failure the
    // number returned means nothing.
    static float Position(u32 id) {
        MissionCliProgress progress;
        InContext([&] { EXPECT_TRUE(MissionCliProgressGet(id, &progress)); });
        return progress.position;
    }
    static u32 ScoreTime(u32 index) {
        u32 t = 0;
        InContext([&] { t = MissionCliScoreGetTime(index); });
        return t;
    }
};

TEST_F(StateTest, ClockCountsDownAndUp) {
    bool present = true;
    EXPECT_EQ(ClockTime(&present), 0u);
    EXPECT_FALSE(present);

    // With a duration the reading is what is left: 60000 - 10000 = 50000.
    Receive(ClockStart(u"Left", 0x3, 10000, 60000));
    EXPECT_EQ(ClockTime(&present), 50000u);
    EXPECT_TRUE(present);
    ASSERT_EQ(Broadcasts(UI_MSG_MISSION_CLOCK_CHANGED).size(), 1u);
    // The flags are broadcast as two words, the low bit first: 0x3 gives {1, 1}, and the 1 sent
    // with the later caption gives {1, 0}.
    EXPECT_EQ(Broadcasts(UI_MSG_MISSION_CLOCK_CHANGED)[0].words, (std::vector<u32>{1, 1}));
    EXPECT_EQ(Broadcasts(UI_MSG_MISSION_CLOCK_CHANGED)[0].text, u"Left");
    // There was no clock to replace, so no removal is announced.
    EXPECT_TRUE(Broadcasts(UI_MSG_MISSION_CLOCK_REMOVED).empty());
    Advance(20000);
    EXPECT_EQ(ClockTime(), 30000u);
    Advance(30000);
    EXPECT_EQ(ClockTime(), 0u);
    // Past the end the unsigned reading must stay at 0 and not wrap to a huge number.
    Advance(5000);
    EXPECT_EQ(ClockTime(), 0u);

    // A new start replaces the clock, announcing the removal first; a duration of 0 counts up.
    Clear();
    Receive(ClockStart(u"Up", 0, 1500, 0));
    ASSERT_EQ(s_broadcasts.size(), 2u);
    EXPECT_EQ(s_broadcasts[0].msg, UI_MSG_MISSION_CLOCK_REMOVED);
    EXPECT_EQ(s_broadcasts[1].msg, UI_MSG_MISSION_CLOCK_CHANGED);
    // Counting up from the elapsed time sent: 1500 + 500 = 2000.
    Advance(500);
    EXPECT_EQ(ClockTime(), 2000u);

    // Stopped, it keeps the elapsed time the server gave, silently.
    Clear();
    Receive(Rec(384).U32(4000));
    // The stopped reading is the server's 4000, not the 2000 counted locally, and time no longer
    // moves it.
    Advance(10000);
    EXPECT_EQ(ClockTime(), 4000u);
    EXPECT_TRUE(s_broadcasts.empty());
    Receive(Rec(385).Str(122, u"Caption").U32(1));
    ASSERT_EQ(Broadcasts(UI_MSG_MISSION_CLOCK_CHANGED).size(), 1u);
    EXPECT_EQ(Broadcasts(UI_MSG_MISSION_CLOCK_CHANGED)[0].words, (std::vector<u32>{1, 0}));
    EXPECT_EQ(Broadcasts(UI_MSG_MISSION_CLOCK_CHANGED)[0].text, u"Caption");

    Clear();
    Receive(Rec(381));
    // The second removal finds no clock and must stay silent, so one broadcast is expected for two
    // records.
    Receive(Rec(381));
    EXPECT_EQ(Broadcasts(UI_MSG_MISSION_CLOCK_REMOVED).size(), 1u);
    ClockTime(&present);
    EXPECT_FALSE(present);
}

TEST_F(StateTest, ClockValuesMoveARunningStartOnlyLater) {
    struct Case {
        const char *name;
        bool stopFirst;
        u32 value;
        u32 expected;
        bool broadcast;
    };
    // Each case starts a count-up clock with 1000 ms run, then sends the value.
    const Case cases[] = {
        {"a later start (less run) is taken", false, 400, 400, true},
        {"an earlier start (more run) is ignored", false, 3000, 1000, false},
        {"the same start changes nothing", false, 1000, 1000, false},
        {"stopped: a different time is taken", true, 3000, 3000, true},
        {"stopped: the same time changes nothing", true, 1000, 1000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the clock left by the previous case; Clear then drops the broadcasts this
        // causes. Time is not advanced, so the readings match the table exactly.
        Receive(ClockStart(u"", 0, 1000, 0));
        if (c.stopFirst) Receive(Rec(384).U32(1000));
        Clear();
        Receive(Rec(382).U32(c.value));
        EXPECT_EQ(ClockTime(), c.expected);
        EXPECT_EQ(Broadcasts(UI_MSG_MISSION_CLOCK_CHANGED).size(), c.broadcast ? 1u : 0u);
    }
    // Without a clock a value does nothing.
    Receive(Rec(381));
    // Drops the removal just announced, so the list must still be empty after the value.
    Clear();
    Receive(Rec(382).U32(5));
    EXPECT_TRUE(s_broadcasts.empty());
}

TEST_F(StateTest, ObjectivesFillBetweenUpdatesWithinTheirRange) {
    Receive(ObjectiveAdd(3, 0.5f, 0.8f, u"Capture"));
    Receive(ObjectiveAdd(4, -2.0f, 0.5f));
    ASSERT_EQ(Broadcasts(UI_MSG_MISSION_OBJECTIVE_ADDED).size(), 2u);
    EXPECT_EQ(Broadcasts(UI_MSG_MISSION_OBJECTIVE_ADDED)[0].words, std::vector<u32>{3});
    // Each position moves by rate times seconds: 0.8 + 0.5 * 0.2 = 0.9 and 0.5 - 2.0 * 0.2 = 0.1.
    InContext([] { MissionCliProgressAdvance(0.2f); });
    EXPECT_NEAR(Position(3), 0.9f, 1e-5);
    EXPECT_NEAR(Position(4), 0.1f, 1e-5);
    InContext([] { MissionCliProgressAdvance(0.2f); });
    EXPECT_NEAR(Position(3), 1.0f, 1e-5);
    // 0.1 - 0.4 would be negative, so the position is held at exactly 0. Objective 3 reaches 1 by
    // addition and may be off by a rounding error, hence the tolerance there until the long step
    // below pushes it against the limit.
    EXPECT_EQ(Position(4), 0.0f);
    InContext([] { MissionCliProgressAdvance(5.0f); });
    EXPECT_EQ(Position(3), 1.0f);
    EXPECT_EQ(Position(4), 0.0f);

    MissionCliProgress progress;
    InContext([&] { ASSERT_TRUE(MissionCliProgressGet(3, &progress)); });
    EXPECT_EQ(progress.id, 3u);
    EXPECT_EQ(std::u16string(progress.text), u"Capture");
    EXPECT_EQ(progress.text2, nullptr); // empty texts are none
    // The byte 0xFF is sign-extended to -1, whereas the 2 sent later stays 2.
    EXPECT_EQ((i32)progress.value, -1);
    EXPECT_EQ(progress.a, 1u);
    EXPECT_EQ(progress.b, 2u);

    Clear();
    // The fields after the id are value, rate and position, then two more numbers; the position is
    // set to 0.25 at once.
    Receive(Rec(417).U32(3).U32(2).F32(0.0f).F32(0.25f).U32(9).U32(10));
    // Both texts are replaced: the empty one clears Capture to null and the other fills text2.
    Receive(Rec(418).U32(3).Str(122, u"").Str(122, u"Hold"));
    EXPECT_EQ(Broadcasts(UI_MSG_OBJECTIVE_UPDATED).size(), 2u);
    InContext([&] { ASSERT_TRUE(MissionCliProgressGet(3, &progress)); });
    EXPECT_EQ(progress.position, 0.25f);
    EXPECT_EQ(progress.value, 2u);
    EXPECT_EQ(progress.text, nullptr);
    EXPECT_EQ(std::u16string(progress.text2), u"Hold");

    Receive(Rec(416).U32(3));
    EXPECT_EQ(Broadcasts(UI_MSG_OBJECTIVE_REMOVED).size(), 1u);
    InContext([&] {
        EXPECT_FALSE(MissionCliProgressGet(3, &progress));
        // The struct still held objective 3 before this call, so a failed lookup has to clear it
        // as well as return false.
        EXPECT_EQ(progress.id, 0u);
        EXPECT_EQ(progress.text, nullptr);
    });
}

TEST_F(StateTest, ObjectiveMessagesBreakingTheRulesChangeNothing) {
    // Occupies slot 5, which the third broken record tries to take over.
    Receive(ObjectiveAdd(5, 0.0f, 0.5f, u"First"));
    Clear();
    const Rec broken[] = {
        ObjectiveAdd(32, 0.0f, 0.1f),      // beyond the 32 slots
        ObjectiveAdd(255, 0.0f, 0.1f),     // far beyond
        ObjectiveAdd(5, 1.0f, 0.9f, u"X"), // into a used slot
        Rec(416).U32(6),                   // removal of a missing objective
        Rec(416).U32(40),
        Rec(417).U32(7).U32(0).F32(0).F32(0).U32(0).U32(0), // change of a missing one
        Rec(418).U32(33).Str(122, u"T").Str(122, u"U"),
    };
    for (const Rec &rec : broken) Receive(rec);
    EXPECT_TRUE(s_broadcasts.empty());
    // One log line for each refused record.
    EXPECT_EQ(s_log.size(), std::size(broken));
    MissionCliProgress progress;
    InContext([&] {
        ASSERT_TRUE(MissionCliProgressGet(5, &progress));
        EXPECT_EQ(std::u16string(progress.text), u"First");
        EXPECT_EQ(progress.position, 0.5f);
        // 6 and 31 are valid but empty slots, 32 and 1000 lie outside; the getter must answer
        // false for both kinds without reading past the slots.
        for (u32 id : {6u, 31u, 32u, 1000u}) EXPECT_FALSE(MissionCliProgressGet(id, &progress));
    });
}

TEST_F(StateTest, ScoreEntriesAndTheirTimers) {
    Receive(ScoreAdd(2, 0x1, 17, u"Red"));
    ASSERT_EQ(Broadcasts(UI_MSG_SCORE_CHANGED).size(), 1u);
    EXPECT_EQ(Broadcasts(UI_MSG_SCORE_CHANGED)[0].words, (std::vector<u32>{2, 0x1, 17}));
    EXPECT_EQ(Broadcasts(UI_MSG_SCORE_CHANGED)[0].text, u"Red");
    EXPECT_EQ(ScoreTime(2), 0u); // not timed
    InContext([] {
        // Storing an entry at index 2 leaves the lower indexes without one, so callers have to
        // expect null.
        EXPECT_EQ(MissionCliScoreGet(0), nullptr);
        const MissionCliScore *score = MissionCliScoreGet(2);
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(score->value2, 5u);
        EXPECT_EQ(score->text2, nullptr);
        EXPECT_EQ(score->value5, 8u);
    });

    // A timed entry counts down its duration, floored at 0; with value 0 it counts up.
    Receive(ScoreAdd(0, MISSION_SCORE_TIMED, 30000));
    Receive(ScoreAdd(1, MISSION_SCORE_TIMED, 0));
    // Adding a timed entry starts it: the running flag is set by the client and was not in the
    // record.
    InContext([] { EXPECT_EQ(MissionCliScoreGet(1)->flags, MISSION_SCORE_TIMED | MISSION_SCORE_RUNNING); });
    Advance(10000);
    EXPECT_EQ(ScoreTime(0), 20000u);
    EXPECT_EQ(ScoreTime(1), 10000u);
    // Stopped at the server's time; a run message while running changes nothing; run again from there.
    Receive(Rec(424).U32(1).U32(4000));
    Advance(3000);
    EXPECT_EQ(ScoreTime(1), 4000u);
    // Entry 1 goes on from 4000 and reaches 5000 after one second. Entry 0 was running all along:
    // 30000 - 10000 - 3000 - 1000 = 16000, so the run message did not restart it.
    Receive(Rec(423).U32(1).U32(0));
    Receive(Rec(423).U32(0).U32(0));
    Advance(1000);
    EXPECT_EQ(ScoreTime(1), 5000u);
    EXPECT_EQ(ScoreTime(0), 16000u);
    Advance(20000);
    EXPECT_EQ(ScoreTime(0), 0u);
    // Stop and run only touch timed entries; indexes outside the array are ignored.
    Receive(Rec(424).U32(2).U32(1));
    Receive(Rec(423).U32(2).U32(0));
    Receive(Rec(423).U32(200).U32(0));
    Receive(Rec(424).U32(200).U32(0));
    // Still just the flag it was added with, neither timed nor running.
    InContext([] { EXPECT_EQ(MissionCliScoreGet(2)->flags, 0x1u); });

    // A removal is announced whether or not the entry was there.
    Clear();
    Receive(Rec(422).U32(2));
    // Index 99 was not filled by this test, yet its removal is broadcast with the index as sent.
    Receive(Rec(422).U32(99));
    ASSERT_EQ(Broadcasts(UI_MSG_SCORE_REMOVED).size(), 2u);
    EXPECT_EQ(Broadcasts(UI_MSG_SCORE_REMOVED)[1].words, std::vector<u32>{99});
    InContext([] { EXPECT_EQ(MissionCliScoreGet(2), nullptr); });
    // A new entry at a used index replaces it.
    Receive(ScoreAdd(0, 0, 3));
    InContext([] { EXPECT_EQ(MissionCliScoreGet(0)->value, 3u); });
}

TEST_F(StateTest, TheResetEmptiesClockObjectivesAndScoresSilently) {
    Receive(ClockStart(u"C", 0, 0, 1000));
    Receive(ObjectiveAdd(1, 0.0f, 0.0f));
    Receive(ScoreAdd(4, 0, 1));
    // Drops the broadcasts of the three additions, so anything found at the end would come from
    // the reset.
    Clear();
    InContext([] {
        MissionCliContextReset(MissionCliGetContext());
        u32 ms;
        EXPECT_FALSE(MissionCliClockGetTime(&ms));
        MissionCliProgress progress;
        EXPECT_FALSE(MissionCliProgressGet(1, &progress));
        EXPECT_EQ(MissionCliScoreGet(4), nullptr);
    });
    EXPECT_TRUE(s_broadcasts.empty());
    // The slot is free again.
    Receive(ObjectiveAdd(1, 0.0f, 0.0f));
    // An add into a used slot is refused without a broadcast, so this one shows that the reset
    // freed slot 1.
    EXPECT_EQ(Broadcasts(UI_MSG_MISSION_OBJECTIVE_ADDED).size(), 1u);
}

} // namespace mscliclock_test
