/*
 * Checks the agent view through its public calls and reads the results back from record flags,
 * captured UI messages and getters. Tests built on the fixture start and stop the view around each
 * case, put plain records or simulated agents into it, act on them and compare. Several loops
 * reuse one running view for all their table rows, so they undo their changes or restart the view
 * before the next row. The captured messages are one shared list, which a test clears when it
 * wants to see only what the next call sends. The registration and sequence tests at the end use
 * no fixture, so the registration test takes its own global registrations back out.
 */
#include "engine/map/map.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avseam.h"
#include "game/agentview/avselect.h"
#include "game/agentview/avseq.h"
#include "game/agentview/avtrigger.h"
#include "game/mission/cli/mscliint.h"
#include "game/seam/avcharseam.h"
#include "game/seam/avseam.h"
#include "game/world/cinematic/cicliseam.h"
#include "game/world/gadget/gdcliapi.h"
#include "tests/game/agentview/avtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace av_test {

using avtest::Messages;
using avtest::PlainRecord;

// Gives each test a freshly started view and stops it afterwards, so ids, targets and filters do
// not carry over from one test to the next. The helpers are static and work on the one global
// manager.
class AvTest : public testing::Test, protected avtest::AvFixture {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }
    // The cast is unchecked, so pass only ids that were put in by Add. Records made by
    // AvCreateChar, AvCreateItem or AvCreateGadget are not created here as PlainRecord and must be
    // read through the public getters.
    static PlainRecord *Record(u32 id) { return (PlainRecord *)ManagerFindAgent(id); }
    // A refused record fails the test but does not stop it, and the pointer is returned either
    // way. Callers keep using it to set a position or read flags after the manager has the record.
    static PlainRecord *Add(u32 id, u32 kind) {
        auto *record = new PlainRecord(id, kind);
        EXPECT_TRUE(AvAddRecord(record));
        return record;
    }
    // Keeps the order of sending and drops the words, for tests that care only about which
    // messages went out.
    static std::vector<u32> MessageIds() {
        std::vector<u32> ids;
        for (const auto &m : Messages()) ids.push_back(m.msg);
        return ids;
    }
};

// The table count is the highest id in use plus one, so ids 3, 7 and 9 give 10. Taking out 3
// leaves a hole, taking out 9 shrinks past the empty 8 down to 7, which gives 8, and taking out 7
// then runs past the old hole at 3 to 0.
TEST_F(AvTest, RemovingTheHighestIdShrinksPastEveryTrailingEmptySlot) {
    for (u32 id : {3u, 7u, 9u}) Add(id, AV_KIND_GADGET);
    EXPECT_EQ(ManagerTableCount(), 10u);
    ManagerRemoveAgent(Record(3)); // not the last: the count stays
    EXPECT_EQ(ManagerTableCount(), 10u);
    ManagerRemoveAgent(Record(9));
    EXPECT_EQ(ManagerTableCount(), 8u);
    ManagerRemoveAgent(Record(7));
    EXPECT_EQ(ManagerTableCount(), 0u);
}

TEST_F(AvTest, SuspensionNestsAndOnlyTheOutermostLevelMarksRecords) {
    // Each step: 's' suspend, 'r' resume; then whether the view is active and the record carries 0x200.
    struct Case {
        const char *steps;
        bool active;
        bool suspendedFlag;
    };
    // Suspensions are counted: "ssr" still has one level open, and "ssrr" closes both. A resume
    // without a suspension is not saved up as credit, so "rs" must end suspended just as "s" does.
    const Case cases[] = {
        {"s", false, true},    {"ss", false, true},  {"ssr", false, true}, {"ssrr", true, false},
        {"sr", true, false},   {"r", true, false},   {"rs", true, false},  {"rss", false, true},
    };
    for (const Case &c : cases) {
        // Restarting drops the nesting level and the records of the previous row. Without it an
        // unbalanced row such as "ss" would leave the next one suspended, and id 5 would already
        // be taken.
        AvShutdown();
        AvInitialize();
        PlainRecord *record = Add(5, AV_KIND_CHAR);
        for (const char *p = c.steps; *p; ++p) (*p == 's' ? AvSuspendAgents : AvResumeAgents)();
        EXPECT_EQ(AvIsActive(), c.active) << c.steps;
        EXPECT_EQ((record->m_flags & AV_AGENT_FLAG_SUSPENDED) != 0, c.suspendedFlag) << c.steps;
        // A record made now starts suspended exactly while the view is.
        PlainRecord *late = Add(6, AV_KIND_ITEM);
        // The late record never saw a suspend call, so the flag can only come from the state of
        // the view when it was added.
        EXPECT_EQ((late->m_flags & AV_AGENT_FLAG_SUSPENDED) != 0, !c.active) << c.steps;
    }
}

TEST_F(AvTest, LabelMessagesFollowTheFlagTransitions) {
    struct Case {
        const char *name;
        u32 start;      // flags set before recording
        u32 bits;       // then switched
        bool on;
        bool labelled;
        std::vector<u32> expected;
    };
    // Each row is one switch from a known start. Hover or filter A shows a label by itself, while
    // filter B needs the near flag and is silenced by the no-near-label flag. A suspended record
    // that gains hover reports a change, not a new label, and a record without a caption stays
    // silent.
    const Case cases[] = {
        {"hover shows", 0, AV_AGENT_FLAG_HOVER, true, true, {UI_MSG_AGENT_LABEL_SHOWN}},
        {"same value sends nothing", AV_AGENT_FLAG_HOVER, AV_AGENT_FLAG_HOVER, true, true, {}},
        {"hover off removes", AV_AGENT_FLAG_HOVER, AV_AGENT_FLAG_HOVER, false, true, {UI_MSG_AGENT_LABEL_REMOVED}},
        {"target beside hover changes style", AV_AGENT_FLAG_TARGET, AV_AGENT_FLAG_HOVER, true, true,
         {UI_MSG_AGENT_LABEL_CHANGED}},
        {"filter B alone shows nothing", 0, AV_AGENT_FLAG_FILTER_B, true, true, {}},
        {"filter B near shows near-only", AV_AGENT_FLAG_NEAR, AV_AGENT_FLAG_FILTER_B, true, true,
         {UI_MSG_AGENT_LABEL_SHOWN}},
        {"no near label", AV_AGENT_FLAG_NEAR | AV_AGENT_FLAG_NO_NEAR_LABEL, AV_AGENT_FLAG_FILTER_B, true, true, {}},
        {"a style change of a suspended record", AV_AGENT_FLAG_SUSPENDED, AV_AGENT_FLAG_HOVER, true,
         true, {UI_MSG_AGENT_LABEL_CHANGED}},
        {"suspending removes", AV_AGENT_FLAG_FILTER_A, AV_AGENT_FLAG_SUSPENDED, true, true,
         {UI_MSG_AGENT_LABEL_REMOVED}},
        {"no caption sends nothing", 0, AV_AGENT_FLAG_FILTER_A, true, false, {}},
    };
    for (const Case &c : cases) {
        // The record lives on the stack and is never added to the manager, so the flag call has to
        // work from the record alone.
        PlainRecord record(0, AV_KIND_CHAR);
        record.labelled = c.labelled;
        // Written straight into the field, not through AvAgentSetFlags, so that reaching the start
        // state is not itself a transition that sends messages.
        record.m_flags = c.start;
        Messages().clear();
        AvAgentSetFlags(&record, c.bits, c.on);
        EXPECT_EQ(MessageIds(), c.expected) << c.name;
        record.m_flags = 0;
    }
}

// Four switches give three messages, because the near flag alone shows no label. The first word is
// the record's id, the second turns from 0 to 1 once the label is no longer near-only, the fourth
// is the style, the fifth the colour, and the last holds 0x100 under hover.
TEST_F(AvTest, LabelWordsCarryStyleColourAndHover) {
    PlainRecord record(4, AV_KIND_CHAR);
    AvAgentSetFlags(&record, AV_AGENT_FLAG_NEAR, true);
    AvAgentSetFlags(&record, AV_AGENT_FLAG_FILTER_B, true); // near-only: the near colour, not always
    AvAgentSetFlags(&record, AV_AGENT_FLAG_TARGET, true);   // style -5, always, the colour
    AvAgentSetFlags(&record, AV_AGENT_FLAG_HOVER, true);    // style -4, hover word
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Messages()[0].words, (std::vector<u32>{4, 0, 5, (u32)-6, 0xFF0000FF, 0}));
    EXPECT_EQ(Messages()[1].words, (std::vector<u32>{4, 1, 5, (u32)-5, 0xFF00FF00, 0}));
    EXPECT_EQ(Messages()[2].words, (std::vector<u32>{4, 1, 5, (u32)-4, 0xFF00FF00, 0x100}));
    Messages().clear();
    // Old and new flags are the same value here, so only the last argument can cause the message.
    AvAgentRefreshLabel(&record, record.m_flags, record.m_flags, true); // forced: sent although unchanged
    EXPECT_EQ(MessageIds(), (std::vector<u32>{UI_MSG_AGENT_LABEL_CHANGED}));
    record.m_flags = 0;
}

TEST_F(AvTest, TurningSnapsBelowOneDegreeAndTurnsOverTimeAbove) {
    constexpr f32 DEG = 0.017453292f;
    struct Case {
        const char *name;
        f32 from;   // facing angle
        f32 target; // simulation angle
        f32 elapsed;
        f32 expected; // angle after the step
        u32 flag;
    };
    // The rate is the remaining angle times 20/pi, but at least 5 radians per second, which wins
    // below 45 degrees. A right angle gives 10 per second, so 0.01 s turns 0.1. From 3.0 to -3.0
    // the short way is about 0.283 across pi, which would give only 1.8 per second, so the minimum
    // applies and 0.01 s reaches 3.05.
    const Case cases[] = {
        {"half a degree snaps", 0, 0.5f * DEG, 0.01f, 0.5f * DEG, AV_AGENT_FLAG_TURN_POSITIVE},
        {"a degree and a half turns at the minimum rate", 0, 1.5f * DEG, 0.001f, 0.005f, AV_AGENT_FLAG_TURN_POSITIVE},
        {"a right angle turns at 20/pi per second", 0, -1.5707964f, 0.01f, -1.5707964f * 6.3661976f * 0.01f,
         AV_AGENT_FLAG_TURN_NEGATIVE},
        {"a long step stops at the target", 0, 1.0f, 10.0f, 1.0f, AV_AGENT_FLAG_TURN_POSITIVE},
        {"across pi turns the short way at the minimum rate", 3.0f, -3.0f, 0.01f, 3.05f,
         AV_AGENT_FLAG_TURN_POSITIVE},
    };
    for (const Case &c : cases) {
        PlainRecord record(0, AV_KIND_GADGET);
        // The angle and the facing vector describe the same direction and have to be set together,
        // or the turn would start from two different facings.
        record.m_facingAngle = c.from;
        record.m_facing[0] = std::cos(c.from);
        record.m_facing[1] = std::sin(c.from);
        // A snap counts as a turn too: it returns true and leaves the direction flag set. Both
        // flags go away only on a call that finds the target already reached, as checked after the
        // loop.
        EXPECT_TRUE(AvAgentTurn(&record, std::cos(c.target), std::sin(c.target), c.elapsed)) << c.name;
        f32 angle = record.m_facingAngle;
        f32 expected = c.expected;
        // Brings the expected angle into the same range as the record's, so that a row which
        // crosses pi is not judged wrong by a full turn.
        AvWrapAngle(&expected);
        EXPECT_NEAR(angle, expected, 2e-4f) << c.name;
        EXPECT_EQ(record.m_flags & (AV_AGENT_FLAG_TURN_POSITIVE | AV_AGENT_FLAG_TURN_NEGATIVE), c.flag) << c.name;
    }
    // A zero facing is (1, 0); reaching it clears both turn flags.
    PlainRecord record(0, AV_KIND_GADGET);
    record.m_flags |= AV_AGENT_FLAG_TURN_POSITIVE | AV_AGENT_FLAG_TURN_NEGATIVE;
    EXPECT_FALSE(AvAgentTurn(&record, 0, 0, 0.1f));
    EXPECT_EQ(record.m_flags, 0u);
}

TEST_F(AvTest, DistanceFadeFromBaseOpacityToHidden) {
    struct Case {
        f32 distance;
        u32 base;
        bool cinematic;
        u32 expected;
    };
    // Opacity falls in a straight line from the base at 4750 to 0 at 5000. Halfway, at 4875, a
    // base of 255 gives 127.5, cut to 127, and a base of 80 gives 40. In a cinematic the record at
    // distance 100 shows at 255 despite its base of 80.
    const Case cases[] = {{4750, 255, false, 255}, {4875, 255, false, 127}, {5000, 255, false, 0},
                          {5001, 255, false, 0},   {100, 80, false, 80},    {100, 80, true, 255},
                          {4875, 80, false, 40}};
    for (const Case &c : cases) {
        PlainRecord record(0, AV_KIND_GADGET);
        AvAgentSetBaseOpacity(&record, c.base);
        record.m_position = {c.distance, 0, 0};
        if (c.cinematic) ManagerSetFlags(AV_MANAGER_FLAG_CINEMATIC);
        AvAgentUpdateFade(&record);
        // The flag belongs to the manager, not to the record, so it would otherwise stay on for
        // the rows that follow.
        ManagerClearFlags(AV_MANAGER_FLAG_CINEMATIC);
        EXPECT_EQ(record.m_opacity, c.expected) << c.distance << " " << c.base;
    }
}

TEST_F(AvTest, WalkersFollowTheSimulationAndThePartition) {
    // 50 walkers on a grid; each frame the view's records stand where the simulation says.
    for (u32 i = 1; i <= 50; ++i) {
        // Ids run along a grid ten wide with a spacing of 300: walker 1 stands at (300, 0), walker
        // 10 at (0, 300), walker 50 at (0, 1500). The simulated agent is made first, and the
        // view's character then takes the same id.
        Agent(i, (f32)(i % 10) * 300, (f32)(i / 10) * 300);
        AvCreateChar(i, 0);
    }
    ASSERT_EQ(ManagerTableCount(), 51u);
    for (u32 frame = 0; frame < 5; ++frame) {
        // The first frame orders every walker, the second every other one, and the fifth only 1,
        // 6, 11 and so on. Later frames therefore mix walkers with a repeated order and walkers
        // still on an older one.
        for (u32 i = 1; i <= 50; i += 1 + frame) {
            const MapPoint target{(f32)(i % 10) * 300 + 200, (f32)(i / 10) * 300 + 100, 0, nullptr};
            AgentMoveTo(i, target, 1.0f, 0, 0);
        }
        AvUpdate(0.05f);
        for (u32 i = 1; i <= 50; ++i) {
            MapPoint p{};
            AgentGetPosition(&p, i);
            GrVec3 v{};
            AvGetAgentPosition(&v, i);
            EXPECT_FLOAT_EQ(v.x, p.x) << i;
            EXPECT_FLOAT_EQ(v.y, p.y) << i;
        }
    }
    // The partition finds exactly the walkers inside a rectangle.
    const f32 rect[4] = {-10, -10, 700, 310};
    TArray<u32> found;
    AvQueryAgentsInRect(rect, AV_KIND_CHAR, &found);
    TArray<u32> all;
    AvQueryAgents(AV_KIND_CHAR, &all);
    // The reference count goes over all characters by position, without the partition. The same
    // inclusive edge test is then applied to what the rectangle query found, so both counts
    // measure the same thing and a walker missed by the query shows as a difference.
    u32 expected = 0;
    for (u32 i = 0; i < all.Count(); ++i) {
        GrVec3 v{};
        AvGetAgentPosition(&v, all[i]);
        if (v.x >= rect[0] && v.x <= rect[2] && v.y >= rect[1] && v.y <= rect[3]) ++expected;
    }
    u32 inside = 0;
    for (u32 i = 0; i < found.Count(); ++i) {
        GrVec3 v{};
        AvGetAgentPosition(&v, found[i]);
        if (v.x >= rect[0] && v.x <= rect[2] && v.y >= rect[1] && v.y <= rect[3]) ++inside;
    }
    EXPECT_EQ(inside, expected);
    // Guards against a comparison of zero with zero, which would pass without testing the query.
    EXPECT_GT(expected, 0u);
}

TEST_F(AvTest, HostileIdsLogAndLeaveTheTable) {
    Add(12, AV_KIND_CHAR);
    AvCreateChar(0xFFFFFFF0, 0);
    AvCreateItem(0x100000, 7);
    AvCreateGadget(0xFFFFFFFF, 1);
    AvCreateChar(12, 0); // a duplicate
    AvRemoveChar(999);   // unknown removals
    AvRemoveGadget(999);
    AvRemoveItem(0xFFFFFFF0);
    AvQueueCharEquip(999, 0, 5);
    AvQueueCharUnequip(0, 1);
    AvSetCharLevel(0xFFFFFFF0, 3);
    AvSetGadgetColor(12, 3); // 12 is a character, not a gadget
    // Still 12 + 1: neither the huge ids nor the calls for unknown ids have grown the table, and
    // the duplicate has not added a second record.
    EXPECT_EQ(ManagerTableCount(), 13u);
    TArray<u32> all;
    // A mask with all bits set matches every kind, so a stray record of any kind would show up
    // here.
    AvQueryAgents(0xFFFFFFFF, &all);
    ASSERT_EQ(all.Count(), 1u);
    EXPECT_EQ(all[0], 12u);
}

TEST_F(AvTest, CharacterDefaultsAndPendingTwins) {
    // Id 40 has neither a record nor pending data yet, so the getters must answer with defaults.
    // 255 is the level reported when none is known.
    EXPECT_EQ(AvGetAllegiance(40), AV_ALLEGIANCE_NONE);
    EXPECT_EQ(AvGetCharLevel(40), 255u);
    EXPECT_FALSE(AvHasCharData(40));
    AvSetCharLevel(40, 12); // before the record: the pending data keeps it
    EXPECT_EQ(AvGetCharLevel(40), 12u);
    EXPECT_TRUE(AvHasCharData(40));
    EXPECT_FALSE(AvHasCharRecord(40));
    // The record takes over the level that was stored before it existed. Resetting the data
    // afterwards brings back the default of 255 although nothing removed the record.
    AvCreateChar(40, 0);
    EXPECT_TRUE(AvHasCharRecord(40));
    EXPECT_EQ(AvGetCharLevel(40), 12u);
    AvResetCharData(40);
    EXPECT_EQ(AvGetCharLevel(40), 255u);
    // Status: the smaller of reported and applied, clamped; dead shows nothing and 1.0.
    AvSetCharStatValue(41, AV_CHAR_STAT_HEALTH, 1.5f, 0.25f);
    AvSetCharStatApplied(41, AV_CHAR_STAT_HEALTH, 0.75f);
    AvSetCharStatMaximum(41, AV_CHAR_STAT_HEALTH, 480);
    AvSetCharStatAppliedRate(41, AV_CHAR_STAT_HEALTH, 0.25f); // the status carries the applied rate
    AvCharStatus status{};
    // The reported 1.5 is clamped to 1.0, and the applied 0.75 is the smaller of the two.
    AvGetCharStatus(41, &status);
    EXPECT_FLOAT_EQ(status.fraction, 0.75f);
    EXPECT_EQ(status.maximum, 480u);
    EXPECT_FLOAT_EQ(status.rate, 0.25f);
    // Energy changes only the energy; a wrong stat is dropped.
    AvChangeCharEnergy(41, AV_CHAR_STAT_HEALTH, -0.5f);
    AvChangeCharEnergy(41, AV_CHAR_STAT_ENERGY, -0.25f);
    // Energy starts full, so 1.0 less 0.25 leaves 0.75. Had the call with the health stat been let
    // through, another 0.5 would be gone.
    AvGetCharEnergyStatus(41, &status);
    EXPECT_FLOAT_EQ(status.value, 0.75f);
    AvGetCharStatus(41, &status);
    EXPECT_FLOAT_EQ(status.fraction, 0.75f);
    AvSetCharStatus(41, AV_CHAR_STATUS_DEAD);
    AvGetCharStatus(41, &status);
    EXPECT_EQ(status.fraction, 0.0f);
    EXPECT_EQ(status.rate, 0.0f);
    EXPECT_EQ(status.value, 1.0f);
}

// Id 77 never gets a record in this test. Setters and the removal must still tell the UI, once per
// call and in call order, even when the value set is 0.
TEST_F(AvTest, TwinsBroadcastAndRemovalAlwaysReports) {
    AvRemoveChar(77); // no record: still reported
    AvSetCharComboState(77, 0);
    AvSetCharLevel(77, 9);
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Messages()[0].msg, UI_MSG_AGENT_CHAR_REMOVED);
    EXPECT_EQ(Messages()[0].words[0], 77u);
    EXPECT_EQ(Messages()[1].msg, UI_MSG_AGENT_COMBO_STATE);
    EXPECT_EQ(Messages()[1].words, (std::vector<u32>{77, 0}));
    EXPECT_EQ(Messages()[2].words, (std::vector<u32>{77, 9}));
}

// An id holds one record at a time, and creating another kind under it swaps the record instead of
// being refused. A free id reports kind 0.
TEST_F(AvTest, ItemsAndGadgetsReplaceWhatHeldTheId) {
    AvCreateGadget(20, 3);
    EXPECT_EQ(AvGetAgentKind(20), AV_KIND_GADGET);
    AvCreateItem(20, 5); // logs "Agentview type 512 replaced by item"
    EXPECT_EQ(AvGetAgentKind(20), AV_KIND_ITEM);
    AvCreateGadget(20, 4);
    EXPECT_EQ(AvGetAgentKind(20), AV_KIND_GADGET);
    AvRemoveGadget(20);
    EXPECT_EQ(AvGetAgentKind(20), 0u);
}

TEST_F(AvTest, FiltersMarkMatchingRecordsOnce) {
    PlainRecord *character = Add(1, AV_KIND_CHAR);
    PlainRecord *item = Add(2, AV_KIND_ITEM);
    // The filter is a mask of kinds and is applied at once to the records already present.
    AvSetFilterA(AV_KIND_ITEM);
    EXPECT_FALSE(character->m_flags & AV_AGENT_FLAG_FILTER_A);
    EXPECT_TRUE(item->m_flags & AV_AGENT_FLAG_FILTER_A);
    Messages().clear();
    AvSetFilterA(AV_KIND_ITEM); // the same mask sends nothing
    EXPECT_TRUE(Messages().empty());
    PlainRecord *late = Add(3, AV_KIND_ITEM); // a new record gets the flag on arrival
    EXPECT_TRUE(late->m_flags & AV_AGENT_FLAG_FILTER_A);
    // An empty mask matches no kind, so the flag has to leave the early and the late record alike.
    AvSetFilterA(0);
    EXPECT_FALSE(item->m_flags & AV_AGENT_FLAG_FILTER_A);
    EXPECT_FALSE(late->m_flags & AV_AGENT_FLAG_FILTER_A);
}

TEST_F(AvTest, UpdateOfZeroChangesNothing) {
    Agent(3, 100, 0);
    AvCreateChar(3, 0);
    const u32 before = AgentGetTime();
    const f64 clock = AvTriggerGetClock();
    AvUpdate(0);
    EXPECT_EQ(AgentGetTime(), before);
    EXPECT_EQ(AvTriggerGetClock(), clock);
    AvUpdate(0.25f);
    // The exact comparison works because 0.25 has an exact binary form, so widening it from f32 to
    // f64 adds no rounding.
    EXPECT_EQ(AvTriggerGetClock(), clock + 0.25f);
}

// ---- selection -----------------------------------------------------------------------------------------------

TEST_F(AvTest, ManualTargetHidesTheAutomaticOneWhichKeepsTheSecondMark) {
    PlainRecord *a = Add(1, AV_KIND_CHAR);
    PlainRecord *b = Add(2, AV_KIND_GADGET);
    // The arguments are the manual and then the automatic target, with 0 for none. Without a
    // manual target the automatic one carries the main mark, and once there is one it falls back
    // to the second mark.
    AvSelectSetTargets(0, 2);
    EXPECT_TRUE(b->m_flags & AV_AGENT_FLAG_TARGET);
    AvSelectSetTargets(1, 2);
    EXPECT_TRUE(a->m_flags & AV_AGENT_FLAG_TARGET);
    EXPECT_FALSE(b->m_flags & AV_AGENT_FLAG_TARGET);
    EXPECT_TRUE(b->m_flags & AV_AGENT_FLAG_SECOND_TARGET);
    ASSERT_EQ(Messages().back().msg, UI_MSG_AGENT_SELECTION_CHANGED);
    EXPECT_EQ(Messages().back().words, (std::vector<u32>{1, 1, 2, 0, 1, 1}));
    Messages().clear();
    AvSelectSetTargets(1, 2); // the same targets again: nothing
    EXPECT_TRUE(Messages().empty());
    AvSuspendAgents(); // suspension clears both marks and remembers the manual target
    EXPECT_FALSE(a->m_flags & (AV_AGENT_FLAG_TARGET | AV_AGENT_FLAG_SECOND_TARGET));
    EXPECT_FALSE(b->m_flags & AV_AGENT_FLAG_SECOND_TARGET);
    Messages().clear();
    AvSelectSetTargets(2, 1); // during a suspension nothing changes and nothing is said
    EXPECT_TRUE(Messages().empty());
    // While suspended the manual target reads as none, even though a selection was just asked for.
    EXPECT_EQ(AvGetManualTarget(), 0u);
    AvResumeAgents();
}

// The kind goes into the mission context first, so that AvMapStart already runs with it.
void ForceMapKind(u32 kind) {
    MissionCliGetContext()->mapKind = kind;
    AvMapStart();
}

TEST_F(AvTest, DestroyedManualTargetComesBackOnAGameMap) {
    struct Case {
        u32 mapKind;
        bool remember;
        u32 expected;
    };
    // The target returns only when both conditions hold: map kind 1, and a destruction reported
    // with remember set. The other two rows each break one of them.
    const Case cases[] = {{1, true, 5}, {0, true, 0}, {1, false, 0}};
    for (const Case &c : cases) {
        Add(5, AV_KIND_CHAR);
        AvSelectAgent(5);
        // The selection is told while the record still exists and is still the target. The
        // removal, the map start and the new record under the same id follow in that order.
        AvSelectOnAgentDestroyed(5, c.remember);
        ManagerRemoveAgent(Record(5));
        ForceMapKind(c.mapKind);
        Add(5, AV_KIND_CHAR);
        AvSelectOnAgentCreated(5);
        EXPECT_EQ(AvGetManualTarget(), c.expected) << c.mapKind << c.remember;
        // Frees id 5, since the next row adds it again.
        ManagerRemoveAgent(Record(5));
    }
}

TEST_F(AvTest, AutomaticTargetKeepsItsPlaceWithinTheSwitchMargin) {
    // The view looks along +x from the origin; a character straight ahead wins, a newcomer needs more than
    // the margin to take over right after a switch (gadgets are no automatic targets).
    ManagerSetViewPoint({0, 0, 0});
    AvSetCamera({-100, 0, 0}, {0, 0, 0});
    Add(1, AV_KIND_CHAR)->m_position = {600, 0, 0};
    // Switching the preference on picks a target at once, with no update call in between, and
    // starts the 0.2 s during which the margin protects the choice.
    AvSetAutoTargetPrefA(1);
    EXPECT_EQ(AvGetAutoTarget(), 1u);
    EXPECT_FLOAT_EQ(AvSelectGetSwitchTimer(), 0.2f);
    Add(2, AV_KIND_CHAR)->m_position = {580, 0, 0}; // slightly better, within the margin
    AvSelectUpdateAutoTarget();
    EXPECT_EQ(AvGetAutoTarget(), 1u);
    // 0.25 s is longer than the 0.2 s on the timer, so the better placed record at 580 now wins
    // over the one at 600.
    AvSelectUpdate(0.25f); // the margin is gone
    EXPECT_EQ(AvGetAutoTarget(), 2u);
    // Nearest mode picks within 200 units when nothing scores ahead.
    AvSetAutoTargetPrefA(0);
    // The records at 600 and 580 are both beyond 200 units, so nearest mode finds nothing at
    // first. The new record stands 150 units to the side, at a right angle to the view, so it is
    // nearness and not direction that selects it.
    AvSetAutoTargetPrefB(1);
    EXPECT_EQ(AvGetAutoTarget(), 0u);
    Add(3, AV_KIND_CHAR)->m_position = {0, 150, 0};
    AvSelectUpdateAutoTarget();
    EXPECT_EQ(AvGetAutoTarget(), 3u);
}

// ---- cycling ----------------------------------------------------------------------------------------------

TEST_F(AvTest, CyclingTiesRangeAndWrap) {
    EXPECT_EQ(AvTargetNearest(AV_KIND_GADGET), 0u); // no view agent: none
    Add(1, AV_KIND_CHAR)->m_position = {0, 0, 0};
    ManagerSetViewAgent(1);
    Add(2, AV_KIND_GADGET)->m_position = {300, 0, 0};
    Add(3, AV_KIND_GADGET)->m_position = {300, 0, 0}; // the same score
    Add(4, AV_KIND_GADGET)->m_position = {4501, 0, 0}; // out of range
    Add(5, AV_KIND_GADGET)->m_position = {0, 900, 0};
    EXPECT_EQ(AvTargetNearest(AV_KIND_GADGET), 2u);
    EXPECT_EQ(AvGetManualTarget(), 2u);
    AvTargetClear();
    EXPECT_EQ(AvTargetNext(AV_KIND_GADGET), 3u); // the last of equal scores
    EXPECT_EQ(AvTargetNext(AV_KIND_GADGET), 2u);
    EXPECT_EQ(AvTargetNext(AV_KIND_GADGET), 5u);
    EXPECT_EQ(AvTargetNext(AV_KIND_GADGET), 3u); // everything visited: from the head again
    // A penalty of 1.0 moves a record 750 units back.
    Record(2)->penalty = 1.0f;
    // Record 2 now counts as 300 + 750 = 1050, so 3 is the nearest without a tie.
    EXPECT_EQ(AvTargetNearest(AV_KIND_GADGET), 3u);
    // Removing the current record moves the cycle on.
    ManagerRemoveAgent(Record(3));
    // With 3 gone the order is 5 at 900 before 2 at 1050.
    EXPECT_EQ(AvTargetNext(AV_KIND_GADGET), 5u);
    AvTargetClear();
    EXPECT_EQ(AvGetManualTarget(), 0u);
}

// ---- triggers and sequences --------------------------------------------------------------------------------

std::vector<std::string> s_fired;
// The value pointer is never followed: it carries a small number, which is noted as text so that
// the order of firing can be compared.
void Note(AvTrigger *trigger) {
    s_fired.push_back(std::to_string((uintptr_t)trigger->value));
}
// Set by the test after the trigger is created and before the first update, because DestroyOther
// passes it on when it fires.
AvTrigger *s_other = nullptr;
// Destroys a trigger that is still waiting while a delivery is under way.
void DestroyOther(AvTrigger *trigger) {
    Note(trigger);
    AvTriggerDestroy(s_other);
}
void DestroySelf(AvTrigger *trigger) {
    Note(trigger);
    AvTriggerDestroy(trigger); // freed by the delivery, not here
}

TEST_F(AvTest, TriggersFireInDueOrderAndSurviveDestructionDuringDelivery) {
    // The list outlives a single test, so a repeated run would otherwise start with the old
    // entries.
    s_fired.clear();
    AvTriggerCreateCallback(1, 0.3f, (void *)3, nullptr, Note);
    AvTriggerCreateCallback(1, 0.1f, (void *)1, nullptr, DestroySelf);
    s_other = AvTriggerCreateCallback(1, 0.25f, (void *)9, nullptr, Note);
    AvTriggerCreateCallback(1, 0.2f, (void *)2, nullptr, DestroyOther);
    PlainRecord *record = Add(8, AV_KIND_GADGET);
    AvTriggerCreateForAgent(1, 0.1f, nullptr, nullptr, 8);
    AvTriggerCreateForAgent(1, 0.15f, nullptr, nullptr, 99); // no record: dropped
    // Only what is due by 0.12 fires: the callback at 0.1, which destroys itself, and the agent's
    // trigger at 0.1.
    AvTriggerUpdate(0.12f);
    EXPECT_EQ(s_fired, (std::vector<std::string>{"1"}));
    EXPECT_EQ(record->triggered, 1u);
    // This step passes all remaining due times at once. The trigger due at 0.2 destroys the one
    // due at 0.25, so 9 must not appear although its time has come within the same update, and 3
    // still follows.
    AvTriggerUpdate(0.5f);
    EXPECT_EQ(s_fired, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(AvTriggerPendingCount(), 0u);
}

// The registration hands the ghosts the map's one water plane: none without a map, the map's level anywhere on it.
TEST(AvRegisterTest, GhostsFindTheMapsWater) {
    // There is no fixture here, so the test registers everything itself.
    AvRegister();
    // Without a map the level is infinite, not zero, since zero could be a real height.
    EXPECT_TRUE(std::isinf(g_avMapSeam.Get()->mapGetWaterLevel(0, 0)));
    ASSERT_TRUE(MapLoad(u"(null)", nullptr, nullptr, nullptr));
    EXPECT_EQ(g_avMapSeam.Get()->mapGetWaterLevel(100, -200), MapGetWaterLevel());
    MapDestroy();
    // The seams are globals. Clearing them keeps later tests in the same binary from reaching the
    // functions registered here.
    g_avMapSeam.Register(nullptr);
    g_gameAvSeam.Register(nullptr);
    g_gameAvCharSeam.Register(nullptr);
    g_gadgetAvSeam.Register(nullptr);
    g_cinematicAvSeam.Register(nullptr);
    g_avRecordSeam.Register(nullptr);
    g_avModuleSeam.Register(nullptr);
}

TEST(AvSeqTest, FallbacksAndStanceEntries) {
    struct Case {
        u32 sequence, attempt, expected;
    };
    // Attempt 0 gives the sequence itself, and later attempts walk through its substitutes until
    // SEQ_NONE. Rows differ in how many they have: one still answers at attempt 2, another has
    // none at attempt 1, and a code outside the table has only itself.
    const Case cases[] = {{0x337C96C1, 0, 0x337C96C1}, {0x337C96C1, 1, 0x3712868A}, {0x337C96C1, 2, SEQ_NONE},
                          {0x34D2901F, 2, 0x3712868A}, {0x12345678, 0, 0x12345678}, {0x12345678, 1, SEQ_NONE},
                          {0x12345678, 2, SEQ_NONE},   {0x365BE353, 2, 0x337428C9}, {0x338019B5, 1, SEQ_NONE}};
    for (const Case &c : cases) EXPECT_EQ(AvSeqGetFallback(c.sequence, c.attempt), c.expected) << c.sequence;
    // Sized for every row with every stance letter. Fewer pairs come out, as rows without a
    // substitute are left out.
    u32 pairs[SEQ_FALLBACK_ROWS * SEQ_STANCE_LETTERS][2];
    const u32 count = AvSeqBuildStanceFallbacks(pairs, SEQ_FALLBACK_ROWS * SEQ_STANCE_LETTERS);
    EXPECT_EQ(count, 296u);
    for (u32 i = 0; i < count; ++i) {
        EXPECT_EQ(pairs[i][1], 0x9F04883Fu);
        EXPECT_NE(pairs[i][0], AvSeqStanceCode(0x33E47BF0, 'b')); // a row without substitute gives none
    }
    // The subtraction wraps in unsigned arithmetic: 43 less 0x20000000 is 0xE000002B.
    EXPECT_EQ(AvSeqStanceCode(1, 'w'), 23u + 20u - 0x20000000u);
}

TEST(AvSeqTest, RayAgainstCylinderAndWrap) {
    struct Case {
        GrVec3 origin, direction;
        f32 limit;
        bool hit;
        f32 distance;
    };
    // A cylinder of radius 10 at (100, 0) from z -50 (top) to 0 (bottom).
    const Case cases[] = {
        {{0, 0, -20}, {1, 0, 0}, 1000, true, 90},    {{0, 0, -20}, {1, 0, 0}, 50, false, 50},
        {{0, 30, -20}, {1, 0, 0}, 1000, false, 1000}, {{0, 0, -80}, {1, 0, 0}, 1000, false, 1000},
        {{0, 0, 10}, {1, 0, 0}, 1000, false, 1000},   {{0, 0, -100}, {0.8f, 0, 0.6f}, 1000, true, 90 / 0.8f}, {{0, 0, -60}, {0.8f, 0, 0.6f}, 1000, false, 1000},
    };
    // The distance goes in as the limit and comes out as the hit, and a miss must leave it as it
    // was. The slanted ray from z -100 meets the side after 90 / 0.8 = 112.5 units at z -32.5,
    // within the height. Started from z -60 it arrives at z 7.5, below the bottom, and misses.
    for (const Case &c : cases) {
        f32 distance = c.limit;
        EXPECT_EQ(AvRayHitsCylinder(c.origin, c.direction, 100, 0, 10, -50, 0, &distance), c.hit);
        EXPECT_NEAR(distance, c.distance, 1e-3f);
    }
    for (auto [in, out] : std::vector<std::pair<f32, f32>>{{4.0f, 4.0f - 6.2831853f}, {-4.0f, -4.0f + 6.2831853f},
                                                            {1.0f, 1.0f}}) {
        // Works on the loop's own copy. 4.0 lies beyond pi and comes back as about -2.283, -4.0 as
        // about 2.283, and 1.0 stays.
        AvWrapAngle(&in);
        EXPECT_NEAR(in, out, 1e-5f);
    }
}

} // namespace av_test
