// The character client's stats and pools, target tests, character objects and the controlled character's
// walking and reports, skill bars with adrenaline and the skill inventory, heroes and pets.
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/chardata.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclibase.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclihero.h"
#include "game/char/cli/chclireq.h"
#include "game/char/cli/chcliseam.h"
#include "game/char/cli/chcliskill.h"
#include "game/clientseam.h"
#include "game/const/constcostume.h"
#include "game/const/consthero.h"
#include "game/const/constskill.h"
#include "game/const/consttitletier.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliint.h"
#include "game/party/cli/pycliseam.h"
#include "game/seam/avseam.h"
#include "tests/engine/agent/agtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace charcli_test {

// ---- recorders
// ---------------------------------------------------------------------------------------------

struct Msg {
    u32 id;
    // The leading 32-bit words of the record; how many are kept depends on the message id. Empty
    // for a message whose arrival alone matters.
    std::vector<u32> words;
};
inline std::vector<Msg> s_msgs;
inline u32 s_msgWords = 0; // how many words of the next records to keep

// SetUp registers the recorder for these ids. UI_MSG_FOLLOW_TARGET_NOTICE has no word count in
// Recorder, so tests can count it but not read it.
const u32 kWatched[] = {UI_MSG_CHAR_STAT_CHANGED,
                        UI_MSG_SKILL_BAR_CHANGED,
                        UI_MSG_SKILL_BAR_ITEM_CHANGED,
                        UI_MSG_SKILL_ADRENALINE_GAINED,
                        UI_MSG_SKILL_RECHARGE_SET,
                        UI_MSG_SKILL_COPY_REMOVED,
                        UI_MSG_SKILL_COPIED,
                        UI_MSG_SKILL_HOTKEY_STATE,
                        UI_MSG_HERO_ACTIVATED,
                        UI_MSG_HERO_DEACTIVATED,
                        UI_MSG_HERO_AI_MODE_CHANGED,
                        UI_MSG_PET_MODE_CHANGED,
                        UI_MSG_PET_RENAMED,
                        UI_MSG_HERO_DATA_ADDED,
                        UI_MSG_FOLLOW_TARGET_NOTICE};

// Keeps the first words of each watched record (the records of this client are 32-bit words).
i32 Recorder(const FrameMsgHdr &hdr, void *data, void *) {
    Msg m{hdr.msgId, {}};
    u32 words = 0;
    // Each count is how far the data pointer is read below, so it must not exceed the size of that
    // message's record.
    switch (hdr.msgId) {
    case UI_MSG_CHAR_STAT_CHANGED:
    case UI_MSG_SKILL_BAR_CHANGED:
    case UI_MSG_SKILL_BAR_ITEM_CHANGED:
    case UI_MSG_PET_RENAMED: words = 1; break;
    case UI_MSG_SKILL_ADRENALINE_GAINED:
    case UI_MSG_PET_MODE_CHANGED:
    case UI_MSG_SKILL_COPY_REMOVED: words = 2; break;
    case UI_MSG_SKILL_COPIED:
    case UI_MSG_SKILL_HOTKEY_STATE: words = 3; break;
    case UI_MSG_HERO_ACTIVATED:
    case UI_MSG_HERO_DEACTIVATED:
    case UI_MSG_HERO_AI_MODE_CHANGED:
    case UI_MSG_HERO_DATA_ADDED: words = 4; break;
    case UI_MSG_SKILL_RECHARGE_SET: words = 5; break;
    default: break;
    }
    for (u32 i = 0; i < words; ++i) m.words.push_back(((const u32 *)data)[i]);
    s_msgs.push_back(m);
    return 0;
}
// Returns copies in arrival order, so a result does not change when more messages come in later.
std::vector<Msg> MsgsOf(u32 id) {
    std::vector<Msg> out;
    for (const Msg &m : s_msgs)
        if (m.id == id) out.push_back(m);
    return out;
}

inline std::vector<std::vector<u32>> s_sent;
// Stands in for the connection to the server and keeps each outgoing record as 32-bit words. The
// message id is word 0, so a one-item drop of 12 bytes is kept as 42, 77, 1.
inline const CharMsgGcProcs s_recordingGc = {[](u32 bytes, const void *record) {
    s_sent.push_back(std::vector<u32>((const u32 *)record, (const u32 *)record + bytes / 4));
}};
std::vector<std::vector<u32>> SentOf(u32 id) {
    std::vector<std::vector<u32>> out;
    for (const auto &r : s_sent)
        if (r[0] == id) out.push_back(r);
    return out;
}

// The agent view: its queue of timed actions holds the callbacks until the test plays them.
inline std::vector<void (*)()> s_queued;
inline std::vector<std::vector<i32>> s_gains; // {agent, kind (-1 experience), gain}
// Starts from the seam's defaults and replaces three entries, so the rest of the view keeps its
// default behaviour.
GameAvProcs MakeAv() {
    GameAvProcs procs = g_gameAvSeam.Defaults();
    // Holding the callbacks instead of running them lets a test look at the state between a change
    // and the moment the view shows it.
    procs.avQueueCallback = [](void (*proc)()) { s_queued.push_back(proc); };
    procs.avShowExperienceGain = [](u32 agent, i32 gain) { s_gains.push_back({(i32)agent, -1, gain}); };
    procs.avShowCounterGain = [](u32 agent, u32 kind, i32 gain) {
        s_gains.push_back({(i32)agent, (i32)kind, gain});
    };
    return procs;
}
inline const GameAvProcs s_av = MakeAv();
// The list is swapped out before anything runs. A callback that queues another one then adds to
// the fresh list, where it waits for the next call, and does not disturb this loop.
void PlayQueued() {
    std::vector<void (*)()> queued;
    queued.swap(s_queued);
    for (auto proc : queued) proc();
}

inline std::vector<std::pair<u32, std::u16string>> s_chat;
// A null text is kept as an empty string, because a string cannot be built from a null pointer.
inline const CharCommCliProcs s_comm = {[](u32 channel, const wchar *text) {
    s_chat.push_back({channel, text ? text : u""});
}};

// The item client: items by id, the player's inventory 1 with its equip slots.
inline std::vector<std::pair<u32, ClientItemData>> s_items;
// Item ids by equip slot, 0 for an empty slot. Slots 2 to 6 hold armour in the look test, 7 the
// body costume and 8 the hat.
inline u32 s_equipped[9] = {};
// The entries are matched by position, so their order must follow the members of ClientItemProcs.
// The item lookup returns a pointer into s_items, which holds until that vector grows.
inline const ClientItemProcs s_itemProcs = {[](u32 item) -> const ClientItemData * {
                                                for (auto &entry : s_items)
                                                    if (entry.first == item) return &entry.second;
                                                return nullptr;
                                            },
                                            []() -> u32 { return 1; },
                                            [](u32 inventory, u32 slot, bool *visible) -> u32 {
                                                *visible = true;
                                                // A slot past the table, or an inventory other than
                                                // 1, reads as empty.
                                                return inventory == 1 && slot < 9 ? s_equipped[slot] : 0;
                                            },
                                            [](u32) -> u32 { return 1; }};

// Walking paths around obstacles: the path a walk to a point takes, set by the test.
inline std::vector<MapPoint> s_path;
// Copies the test's path, cut off at maxCount points. With no path set the goal itself is the
// single point, so a walk goes straight there. The start and the float are ignored.
void PathFind(const MapPoint *, const MapPoint *goal, float, u32 maxCount, u32 *count, MapPoint *path) {
    *count = 0;
    for (const MapPoint &p : s_path)
        if (*count < maxCount) path[(*count)++] = p;
    if (s_path.empty() && maxCount) path[(*count)++] = *goal;
}
inline const AgentMapProcs s_map = {agtest::StubWalkable, agtest::StubObstacle, agtest::StubDir, PathFind,
                                    agtest::StubDistance};

// Runs the character client on a world of its own, with the view, the server connection, the chat,
// the item client and the path finding replaced by the recorders above.
class CharCliObjTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        // Time comes from the context's clock and moves when a test advances it, so timers and
        // recharges do not depend on how fast the test runs.
        TimeSetContextClock(0x01D0000000000000ull, 1000);
        TimeUseContextClock();
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (u32 msg : kWatched) FrameRegisterMessage(recorder, msg);
        ASSERT_TRUE(AgentSetWorldDims(-50000, -50000, 50000, 50000));
        // Obstacles and path points are globals; left over from another test, they would bend the
        // walks of this one.
        agtest::Circles().clear();
        s_path.clear();
        g_agentMapSeam.Register(&s_map);
        g_charMsgGcSeam.Register(&s_recordingGc);
        g_gameAvSeam.Register(&s_av);
        g_charCommCliSeam.Register(&s_comm);
        g_clientItemSeam.Register(&s_itemProcs);
        s_msgs.clear();
        s_sent.clear();
        s_queued.clear();
        s_gains.clear();
        s_chat.clear();
        s_items.clear();
        memset(s_equipped, 0, sizeof(s_equipped));
        // The starting map kind for all the tests. The rules for drops and skill placement depend
        // on it, so the tests of those rules switch it themselves.
        MissionCliGetContext()->mapKind = MISSION_MAP_GAME;
    }
    // Undoes SetUp in the opposite order. The seams go back to their defaults before the frame
    // core and the context go away, so nothing reaches the recorders during shutdown.
    void TearDown() override {
        g_clientItemSeam.Register(nullptr);
        g_charCommCliSeam.Register(nullptr);
        g_gameAvSeam.Register(nullptr);
        g_charMsgGcSeam.Register(nullptr);
        g_agentMapSeam.Register(nullptr);
        FrameCoreShutdown();
        TimeUseSystemClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    static CharCliContext *Ctx() { return CharCliGetContext(); }
    // The class word says whose character it is: a base for players or monsters plus the index of
    // the player or monster record.
    static void CreateAgent(u32 agent, u32 classWord, float x = 0, float y = 0, u32 team = 0) {
        agtest::CreateMsg msg;
        msg.agent = agent;
        msg.def = TN_AGENTDEF_CHAR;
        msg.defValue = classWord;
        msg.x = x;
        msg.y = y;
        msg.team = team;
        agtest::Create(msg);
    }
    // The player 2 at agent 10, controlled.
    static CharObject *Controlled(float x = 0, float y = 0) {
        // The player ids must be in place before the agent is created, because creation is when
        // the character takes control. The function returns what the context then holds.
        Ctx()->playerId = 2;
        MissionCliGetContext()->playerId = 2;
        CharCliPlayerGrow(Ctx(), 2)->agent = 10;
        CreateAgent(10, CHAR_CLASS_PLAYER_BASE + 2, x, y);
        return Ctx()->playerControlledChar;
    }
    // The definition type is not checked before the cast, so this is meant for agents created as
    // characters.
    static CharObject *Object(u32 agent) {
        u32 def = 0;
        void *object = nullptr;
        AgentGetDef(agent, &def, &object);
        return (CharObject *)object;
    }
    // Advances just the timers of the synchronous world, where the turn reports wait. AgentAdvance
    // is the call that moves the agents.
    static void AdvanceSync(u32 ms) { AgentCtx()->world[WORLD_SYNC].timerQueue.Advance(ms); }
    PropContext *m_context = nullptr;
};

// Null and empty give the same result here, so a check against an empty string also accepts a name
// that was not set.
std::u16string Copy(const wchar *text) {
    return text ? std::u16string(text) : std::u16string();
}

// ---- stats, factions and target tests
// ----------------------------------------------------------------------

TEST_F(CharCliObjTest, StatsPublishOnceWhenTheViewReachesThem) {
    Controlled();
    CharCliStatChange(0, 50);
    CharCliStatChange(3, 2);
    CharCliStatChange(3, -1); // a loss shows no gain
    // Three changes share one queued callback. Until it runs, the stat getter still returns the
    // old value and nothing is broadcast.
    ASSERT_EQ(s_queued.size(), 1u);
    EXPECT_EQ(CharCliStatGet(0), 0);
    EXPECT_TRUE(MsgsOf(UI_MSG_CHAR_STAT_CHANGED).empty());
    // Gains are shown at once, before the flush. Experience is recorded as kind -1, and stat 3 is
    // shown as counter kind 1.
    EXPECT_EQ(s_gains, (std::vector<std::vector<i32>>{{10, -1, 50}, {10, 1, 2}}));
    PlayQueued();
    EXPECT_EQ(CharCliStatGet(0), 50);
    EXPECT_EQ(CharCliStatGet(3), 1);
    auto changed = MsgsOf(UI_MSG_CHAR_STAT_CHANGED);
    // Stat 3 changed twice, by 2 and by -1, yet it is broadcast once, with its final value of 1 in
    // place.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].words[0], 0u);
    EXPECT_EQ(changed[1].words[0], 3u);
    // The next change queues a new flush; a stat beyond the table is refused.
    CharCliStatChange(CHAR_STATS, 1);
    EXPECT_TRUE(s_queued.empty());
    CharCliStatChange(1, 1);
    EXPECT_EQ(s_queued.size(), 1u);
}

TEST_F(CharCliObjTest, StatNineAnnouncesItsStepInChat) {
    struct Case {
        i32 value;
        u32 step;
    };
    for (const Case &c : {Case{10, 5}, Case{12, 10}, Case{16, 15}}) {
        s_chat.clear();
        // The client takes differences, so the wanted value is turned into one: 10, then 2, then 4
        // reach 10, 12 and 16.
        CharCliStatChange(9, c.value - CharCliStatGet(9));
        PlayQueued();
        ASSERT_EQ(s_chat.size(), 1u) << c.value;
        EXPECT_EQ(s_chat[0].first, 10u);
        // In these cases the second number is the largest multiple of five below the value: 5 for
        // 10, 10 for 12, 15 for 16. An exact multiple names the step before it.
        EXPECT_EQ(s_chat[0].second,
                  Copy(TextEncode(84410, {TextParamNumber(1, (u32)c.value), TextParamNumber(2, c.step)})));
    }
}

TEST_F(CharCliObjTest, FactionAllegianceByTheCounters) {
    struct Case {
        i32 a, b;
        u32 allegiance;
    };
    // The larger counter decides: 0 when the first leads, 1 when the second does. A tie gives 4,
    // whether both are 0 or both are 5.
    for (const Case &c : {Case{5, 5, 4}, Case{5, 7, 1}, Case{7, 5, 0}, Case{0, 0, 4}}) {
        // Written straight into the context, so no flush has to be played before the query.
        Ctx()->stat[1][1] = c.a;
        Ctx()->stat[3][1] = c.b;
        EXPECT_EQ(CharCliGetFactionAllegiance(), c.allegiance) << c.a << " " << c.b;
    }
    CharCliSetStatsVis(0x50, 0xFF);
    CharCliSetStatsVis(0x01, 0x10);
    // The second argument says which bits to clear and the first which to set. From 0x50, clearing
    // 0x10 leaves 0x40 and setting 0x01 gives 0x41; the new bit need not be in the mask.
    EXPECT_EQ(CharCliGetStatsVis(), 0x41u);
    // The test takes a bit number, not a mask: bit 6 is 0x40, which is still set, and bit 4 is
    // 0x10, which was cleared.
    EXPECT_TRUE(CharCliStatsVisTest(6));
    EXPECT_FALSE(CharCliStatsVisTest(4));
}

TEST_F(CharCliObjTest, TargetTypesByAllegianceDeathAndSelf) {
    // No controlled character: every type is false.
    CreateAgent(20, CHAR_CLASS_MONSTER_BASE + 1, 100, 0, 7);
    EXPECT_FALSE(CharCliTargetTypeTest(1, 20));
    CharObject *self = Controlled();
    // The flags are put on monster record 1, the one agent 20's class word names, not on the agent
    // itself.
    CharCliMonsterGrow(Ctx(), 1)->data[CHAR_DATA_FLAGS] = 0x200;
    CharObject *hostile = Object(20); // team 7 against the player's 0
    struct Case {
        u32 type;
        CharObject *target;
        u32 status;
        bool result;
    };
    const Case cases[] = {
        {5, hostile, 0, true},
        {5, hostile, CHAR_STATUS_DEAD, false},
        {16, hostile, 0, true},
        {3, hostile, 0, false},
        {0, self, 0, true},
        {0, hostile, 0, false},
        {2, self, 0, false},
        {2, hostile, 0, true},
        {9, hostile, 0, true},
        {12, self, 0, true},
        {13, self, 0, false},
        {15, self, CHAR_STATUS_DEAD, false},
        {1, self, CHAR_STATUS_DEAD, false},
        {8, self, 0, false},
    };
    for (const Case &c : cases) {
        // Set directly, without the side effects of a real status change, and for every case, so a
        // death in one case does not carry over to the next.
        c.target->m_status = c.status;
        EXPECT_EQ(CharCliTargetTypeTest(c.type, c.target->m_agent), c.result)
            << "type " << c.type << " agent " << c.target->m_agent << " status " << c.status;
    }
    // Type 17 is past the last type and ends the process. The check runs in a child process, so
    // the fixture here is unharmed.
    EXPECT_DEATH(CharCliTargetTypeTest(17, 10), "");
}

TEST_F(CharCliObjTest, PoolsFollowValuesEventsAndDeath) {
    // The pools are kept by agent id and need no character: agent 30 is created only at the end of
    // the test.
    CharCliPoolOnEvent(30, 41, 200); // both first pools to 200, raised by the increase
    const CharAgentPool *record = CharCliAgentPoolGet(30);
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->pool[0].current, 200);
    CharCliPoolOnValue(30, 33, 0.25f);
    // The value is read at a given time because a pool also has a rate. A fraction of 0.25 of the
    // maximum 200 gives 50.
    EXPECT_FLOAT_EQ(CharPoolGetValue(&record->pool[0], AgentGetTime()), 50);
    CharCliPoolOnValue(30, 34, 7.0f); // a fraction above 1 from the server is taken as 1
    EXPECT_FLOAT_EQ(record->pool[2].current, record->pool[2].maximum);
    // Both numbers are fractions of pool 1's maximum of 200: 0.5 gives a current value of 100 and
    // 0.1 a rate of 20.
    CharCliPoolSetPair(30, 0.5f, 0.1f);
    EXPECT_FLOAT_EQ(record->pool[1].current, 100);
    EXPECT_FLOAT_EQ(record->pool[1].rate, 20);
    CharCliPoolOnEvent(30, 42, 0); // a maximum of 0 from the server is taken as 1
    EXPECT_FLOAT_EQ(record->pool[2].maximum, 1);
    CharCliPoolSetStatus(30, CHAR_STATUS_DEAD);
    // Death empties every pool and stops its rate; a rate left running would fill the pool again
    // as time passes.
    for (const CharPool &pool : record->pool) {
        EXPECT_FLOAT_EQ(pool.current, 0);
        EXPECT_FLOAT_EQ(pool.rate, 0);
    }
    // A character created later starts with the status its pools carry.
    CreateAgent(30, CHAR_CLASS_MONSTER_BASE + 1, 300, 0);
    EXPECT_EQ(Object(30)->m_status, CHAR_STATUS_DEAD);
}

// ---- the controlled character
// ------------------------------------------------------------------------------

TEST_F(CharCliObjTest, WalkTypesAndFactorsByAxes) {
    struct Case {
        float a, b;
        u32 type;
        float factor;
    };
    // Types 1 to 3 have a positive first axis and full speed, 7 and 8 go sideways at 0.75, and 4
    // to 6 go backwards at 0.66. Two zero axes count as type 1.
    const Case cases[] = {{1, -1, 2, 1.0f},   {1, 0, 1, 1.0f},   {1, 1, 3, 1.0f},
                          {0, -1, 7, 0.75f},  {0, 0, 1, 1.0f},   {0, 1, 8, 0.75f},
                          {-1, -1, 5, 0.66f}, {-1, 0, 4, 0.66f}, {-1, 1, 6, 0.66f}};
    for (const Case &c : cases) {
        EXPECT_EQ(CharWalkTypeFromAxes(c.a, c.b), c.type) << c.a << " " << c.b;
        EXPECT_FLOAT_EQ(CharWalkTypeFactor(c.type), c.factor);
    }
    CharObject *object = Controlled();
    MapPoint position, point;
    AgentGetPosition(&position, 10);
    // The walk direction is an offset from the position, not a point: from x 0 the offset -100
    // gives the target x -100.
    const float back[2] = {-100, 100};
    ASSERT_TRUE(CharWalkDirection(object, position, back, &point, CharWalkTypeFromAxes(-1, 1)));
    EXPECT_EQ(object->m_walkType, 6u);
    EXPECT_FLOAT_EQ(object->m_speed, 0.66f);
    EXPECT_EQ(object->m_pathFacingMode, 0u);
    EXPECT_FLOAT_EQ(point.x, -100);
    // The first step goes straight along the walk direction: the walking factor is 1.
    EXPECT_NEAR(AgentFind(AgentCtx(), WORLD_ASYNC, 10)->moveSpeed, 0.66f, 1e-4);
    // A step within one unit is no step.
    const float tiny[2] = {0.5f, 0};
    EXPECT_FALSE(CharWalkDirection(object, position, tiny, &point, 1));
    // The same limit holds for a walk to a point: a path whose only point lies half a unit away
    // starts no walk.
    s_path = {{position.x + 0.5f, position.y, 0, nullptr}};
    EXPECT_FALSE(CharWalkToPoint(object, {position.x + 0.5f, position.y, 0, nullptr}));
}

TEST_F(CharCliObjTest, AStaleSequenceClearsThePath) {
    CharObject *object = Controlled();
    s_path = {{100, 0, 0, nullptr}, {200, 0, 0, nullptr}, {300, 0, 0, nullptr}};
    ASSERT_TRUE(CharWalkToPoint(object, {300, 0, 0, nullptr}));
    EXPECT_EQ(object->m_pathSequence, 1u);
    // The first point, 100, has already been ordered as a move, so the stored path begins with the
    // second one, 200.
    EXPECT_FLOAT_EQ(object->m_path[0].x, 200);
    // The notification carries sequence 0 while the character is on sequence 1, so it does not
    // belong to the current order.
    AgentNotification note = {AGENT_NOTIFY_MOVE_ARRIVED, 10, TN_AGENTDEF_CHAR, object, 0, 0, nullptr, 0};
    CharCliCharNotify(&note); // sequence 0: an older order
    EXPECT_EQ(object->m_pathSequence, 0u);
    // An infinite coordinate marks a path with no points left, and sequence 0 means that no walk
    // is under way.
    EXPECT_TRUE(std::isinf(object->m_path[0].x));
}

TEST_F(CharCliObjTest, TurnReportsBelowATenthOfFullTurnSendNothing) {
    CharObject *object = Controlled();
    CharSetAutoFace(object, true);
    struct Case {
        float angle;
        bool sent;
        float rate;
    };
    // The reported rate is the angle spread over half a second, capped at the full rate. An angle
    // of 0.2 times the full rate gives 0.4 of it; 0.04 gives 0.08, which is below a tenth and is
    // not sent.
    const Case cases[] = {{0.04f * CHAR_TURN_RATE, false, 0},
                          {0.2f * CHAR_TURN_RATE, true, 0.4f * CHAR_TURN_RATE},
                          {2.0f, true, CHAR_TURN_RATE}};
    for (const Case &c : cases) {
        s_sent.clear();
        float facing[2];
        AgentGetDirection(facing, 10);
        // Each case turns from the current facing, because the case before it has left the
        // character turned.
        float base = std::atan2(facing[1], facing[0]);
        CharSetDirection(object, std::cos(base + c.angle), std::sin(base + c.angle));
        // The report waits 250 ms after the turn: nothing has gone out at 249, and one more
        // millisecond sends it.
        AdvanceSync(249);
        EXPECT_TRUE(SentOf(62).empty());
        AdvanceSync(1);
        auto sent = SentOf(62);
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << c.angle;
        if (!c.sent) continue;
        float rate;
        // The rate travels as the bit pattern of a float in word 2, so its bytes are copied
        // instead of converting the integer.
        memcpy(&rate, &sent[0][2], 4);
        EXPECT_NEAR(rate, c.rate, 1e-4) << c.angle;
        // Lets the turn finish, so that the next case measures its angle from a facing at rest.
        AgentAdvance(5000); // the turn completes
    }
}

TEST_F(CharCliObjTest, DropsSendTheirRecordsAndAStackCountMustFitItsByte) {
    CharObject *object = Controlled();
    // 0 means the request was sent, and a plain drop goes out with a count of 1. The refused count
    // of 256 returns 1 and leaves no record, as the check on message 42 shows.
    EXPECT_EQ(CharCliDropItem(77), 0u);
    EXPECT_EQ(CharCliDropItemQuantity(78, 255), 0u);
    // The count travels in a byte: more is refused, never cut.
    EXPECT_EQ(CharCliDropItemQuantity(79, 256), 1u);
    CharCliDropGold(1500);
    CharCliDropItemOnAgent(12, 80);
    EXPECT_EQ(SentOf(42), (std::vector<std::vector<u32>>{{42, 77, 1}, {42, 78, 255}}));
    EXPECT_EQ(SentOf(45), (std::vector<std::vector<u32>>{{45, 1500}}));
    EXPECT_EQ(SentOf(80), (std::vector<std::vector<u32>>{{80, 12, 80}}));
    // Outside game maps items stay where they are; a dead character hands nothing over.
    s_sent.clear();
    MissionCliGetContext()->mapKind = MISSION_MAP_OUTPOST;
    // Here the refusal is reported as the map kind itself, not as 0 or 1.
    EXPECT_EQ(CharCliDropItem(77), (u32)MISSION_MAP_OUTPOST);
    MissionCliGetContext()->mapKind = MISSION_MAP_GAME;
    CharSetStatus(object, CHAR_STATUS_DEAD);
    CharCliDropItemOnAgent(12, 80);
    EXPECT_TRUE(s_sent.empty());
}

// Puts back the defaults of everything CharCliRegister filled.
void UnregisterCharClient() {
    g_gameCharCliSeam.Register(nullptr);
    g_missionCharCliSeam.Register(nullptr);
    g_partyCharCliSeam.Register(nullptr);
    g_chCliApiRecvSeam.Register(nullptr);
    g_charMsgRecvSeam.Register(nullptr);
    g_chCliAttribRecvSeam.Register(nullptr);
    g_chCliBuffRecvSeam.Register(nullptr);
    g_chCliHeroRecvSeam.Register(nullptr);
    g_chCliMoraleRecvSeam.Register(nullptr);
    g_chCliScoreRecvSeam.Register(nullptr);
    g_chCliSkillRecvSeam.Register(nullptr);
    g_charDataRecvSeam.Register(nullptr);
}

// The requests the interface makes through the character client's registered table reach the server as the
// records their messages define; the controlled character stops where it stands.
TEST_F(CharCliObjTest, TheInterfacesRequestsGoOutAsTheirRecords) {
    CharObject *object = Controlled();
    CharCliRegister();
    // The table is read after CharCliRegister, which fills the seam. The test calls through it as
    // the interface would.
    const GameCharCliProcs &c = *g_gameCharCliSeam.Get();
    c.charCliEquipItem(501);
    c.charCliHeroEquipItem(31, 502);
    c.charCliUnequipItem(3, 7, 12);
    c.charCliHeroUnequipItem(31, 2, 7, 4);
    c.charCliSendEquipSetSelect(2);
    c.charCliSendWeaponSetCall(10, 601, 602);
    c.charCliSendViewMarker(5);
    EXPECT_EQ(SentOf(46), (std::vector<std::vector<u32>>{{46, 501}}));
    // The hero version takes the hero first, but the record carries the item first: the call with
    // 31 and 502 is sent as 502, 31.
    EXPECT_EQ(SentOf(47), (std::vector<std::vector<u32>>{{47, 502, 31}}));
    EXPECT_EQ(SentOf(77), (std::vector<std::vector<u32>>{{77, 3, 7, 12}}));
    EXPECT_EQ(SentOf(78), (std::vector<std::vector<u32>>{{78, 31, 2, 7, 4}}));
    EXPECT_EQ(SentOf(48), (std::vector<std::vector<u32>>{{48, 2}}));
    EXPECT_EQ(SentOf(35), (std::vector<std::vector<u32>>{{35, 10, 601, 602}}));
    EXPECT_EQ(SentOf(65), (std::vector<std::vector<u32>>{{65, 5}}));
    // Without a bundle in hand nothing is put down.
    c.charCliDropBundle();
    EXPECT_TRUE(SentOf(44).empty());

    // A walk moves the character; the stop reports where it stands once and ends the movement.
    EXPECT_EQ(c.charCliControlledIsMoving(), 0u);
    // No path is set here, so the path finder returns the goal alone and the walk is a single
    // straight leg.
    ASSERT_TRUE(CharWalkToPoint(object, {500, 0, 0, nullptr}));
    EXPECT_EQ(c.charCliControlledIsMoving(), 1u);
    c.charCliControlledStop();
    EXPECT_EQ(SentOf(69).size(), 1u);
    EXPECT_EQ(c.charCliControlledIsMoving(), 0u);
    // A stop while standing still sends nothing: there is still one record of message 69 after the
    // second call.
    c.charCliControlledStop();
    EXPECT_EQ(SentOf(69).size(), 1u);
    // CharCliRegister fills more seams than TearDown resets, so they are put back here for the
    // tests that follow.
    UnregisterCharClient();
}

// The registered table answers the interface's queries from the client's records: a title's track (the
// current tier's row and the track head's rank divisor), the completed-challenge bits as the quests done,
// a listed monster's flags word and the mission counters.
TEST_F(CharCliObjTest, TheInterfacesQueriesReadTheClientsRecords) {
    CharCliRegister();
    const GameCharCliProcs &c = *g_gameCharCliSeam.Get();
    CharCliTitleTrack track{};
    // No title record exists yet. The query then fails for four different reasons in turn: no
    // record, no points, a title that was not filled, and a tier past the table.
    EXPECT_FALSE(c.charCliTitleFind(3, &track));
    CharTitle *title = CharCliTitleGrow(3);
    ASSERT_TRUE(title);
    title->data[CHAR_TITLE_TIER] = 7;
    title->data[CHAR_TITLE_RANK_DIVISOR] = 12;
    EXPECT_FALSE(c.charCliTitleFind(3, &track)); // no points: not a track of the character
    title->data[1] = 500;
    // The rank and flags come from the constant row of tier 7, while the divisor 12 comes from the
    // title's own data.
    ASSERT_TRUE(c.charCliTitleFind(3, &track));
    EXPECT_EQ(track.tierRank, ConstTitleTierGet(7)->rank);
    EXPECT_EQ(track.tierFlags, ConstTitleTierGet(7)->flags);
    EXPECT_EQ(track.rankDivisor, 12u);
    EXPECT_FALSE(c.charCliTitleFind(2, &track));
    CharCliTitleGrow(3)->data[CHAR_TITLE_TIER] = TITLE_TIERS; // a tier the table lacks
    EXPECT_FALSE(c.charCliTitleFind(3, &track));

    const u32 *words = nullptr;
    // Starts at 5 to show that the query writes the count even when it has no words to return.
    u32 count = 5;
    c.charCliGetQuestBitSet(&words, &count);
    EXPECT_EQ(count, 0u);
    Ctx()->gateIdList.Add(0);
    // Bit 8 of the second word is bit 40 of the whole set. The words are handed out in list order,
    // so it is found in words[1].
    Ctx()->gateIdList.Add(1u << 8);
    c.charCliGetQuestBitSet(&words, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(words[1], 1u << 8);

    CharCliMonsterGrow(Ctx(), 4)->data[CHAR_DATA_FLAGS] = 0x4400;
    // The query goes from agent to class word through this list, then to the monster record for
    // the flags. No agent needs to be created for it.
    Ctx()->charDisplayArray.Add({30, 1, CHAR_CLASS_MONSTER_BASE + 4});
    Ctx()->charDisplayArray.Add({31, 1, CHAR_CLASS_PLAYER_BASE + 2});
    EXPECT_EQ(c.charCliAgentGetMonsterFlags(30), 0x4400u);
    EXPECT_EQ(c.charCliAgentGetMonsterFlags(31), 0u); // a player
    EXPECT_EQ(c.charCliAgentGetMonsterFlags(32), 0u); // not listed

    // The mission counters follow the bonus message's pair.
    EXPECT_EQ(c.charCliMissionCountA(), 0u);
    CharCliSetBonusPair(3, 7);
    EXPECT_EQ(c.charCliMissionCountA(), 3u);
    EXPECT_EQ(c.charCliMissionCountB(), 7u);
    UnregisterCharClient();
}

// A character agent's appearance word is word 3 of its class data: a player's packed appearance, a monster's
// colour shift and scale; other agents have none.
TEST_F(CharCliObjTest, AnAgentsAppearanceIsItsClassDatasFourthWord) {
    Controlled();
    // Changed after the agent was created, so the query has to read the player's record and not a
    // copy taken at creation.
    Ctx()->playerArray[2].data[CHAR_DATA_APPEARANCE] = 0x12345678;
    EXPECT_EQ(CharCliAgentGetAppearance(10), 0x12345678u);
    EXPECT_EQ(CharCliAgentGetAppearance(999), 0u);
}

TEST_F(CharCliObjTest, ADeadCharacterNeitherWalksNorReports) {
    CharObject *object = Controlled();
    CharSetAutoFace(object, true);
    // Uses the real status change, not the bare field: stopping the timers is one of its effects
    // and part of what is tested.
    CharSetStatus(object, CHAR_STATUS_DEAD);
    EXPECT_FALSE(CharWalkToPoint(object, {500, 0, 0, nullptr}));
    MapPoint position, point;
    AgentGetPosition(&position, 10);
    const float move[2] = {100, 0};
    EXPECT_FALSE(CharWalkDirection(object, position, move, &point, 1));
    CharTurn(object, 1.0f);
    // Four times the 250 ms a turn report waits, so a report that had been scheduled would have
    // gone out by now.
    AdvanceSync(1000);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(object->m_timerFlags, 0u);
    // Revived, it reports its facing again.
    CharSetStatus(object, 0);
    EXPECT_EQ(object->m_timerFlags, CHAR_TIMER_TURN);
}

TEST_F(CharCliObjTest, WalkingPastAnObstacleOrdersEveryPointAndArrives) {
    CharObject *object = Controlled();
    // The straight line to 500 runs through this circle of radius 60 around 250. The path below
    // passes it at y 120.
    agtest::Circles().push_back({250, 0, 60});
    s_path = {{180, 120, 0, nullptr}, {320, 120, 0, nullptr}, {500, 0, 0, nullptr}};
    ASSERT_TRUE(CharWalkToPoint(object, {500, 0, 0, nullptr}));
    std::vector<u32> sequences = {object->m_pathSequence};
    // The server's clock ticks with the frames (the prediction never runs far ahead of it).
    for (u32 frame = 0; frame < 400 && object->m_pathSequence; ++frame) {
        agtest::Recv(30, {50});
        AgentAdvance(50);
        if (object->m_pathSequence && object->m_pathSequence != sequences.back())
            sequences.push_back(object->m_pathSequence);
    }
    // Each of the three points is ordered under its own sequence number, recorded once when it
    // first appears.
    EXPECT_EQ(sequences, (std::vector<u32>{1, 2, 3}));
    MapPoint at;
    AgentGetPosition(&at, 10);
    EXPECT_NEAR(at.x, 500, 1);
    EXPECT_NEAR(at.y, 0, 1);
    EXPECT_EQ(object->m_pathSequence, 0u);
    // The end schedules the turn report.
    EXPECT_TRUE(object->m_timerFlags & CHAR_TIMER_TURN);
}

TEST_F(CharCliObjTest, ControlNeedsTheTeamTokenAndStopsNotify) {
    Ctx()->playerTeamToken = 5;
    Ctx()->playerId = 2;
    CreateAgent(10, CHAR_CLASS_PLAYER_BASE + 2, 0, 0, 6); // another team: control is not taken
    EXPECT_EQ(Ctx()->playerControlledChar, nullptr);
    CreateAgent(11, CHAR_CLASS_PLAYER_BASE + 2, 0, 0, 5);
    CharObject *object = Ctx()->playerControlledChar;
    // Agent 11 has the same class word as agent 10; its team of 5, which matches the token, is
    // what makes the difference.
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_agent, 11u);
    CharStopLocalMove(object);
    EXPECT_EQ(MsgsOf(UI_MSG_FOLLOW_TARGET_NOTICE).size(), 1u);
    // Held, the character turns no more.
    CharOnAgentEvent(object, 8, 0, 1);
    EXPECT_TRUE(CharCliControlledIsHolding());
    CharTurn(object, 0.5f);
    EXPECT_EQ(object->m_turnRate, 0.0f);
    EXPECT_TRUE(SentOf(62).empty());
}

// ---- skill bars
// --------------------------------------------------------------------------------------------

// Skills of the table with an adrenaline cost and without one.
u32 SkillWithAdrenaline(bool with) {
    // The search starts at 1, so 0 can mean that nothing was found. A skill with adrenaline must
    // cost at least 100, which leaves room for three gains of 30 without reaching the cost.
    for (u32 id = 1; id < SKILLS; ++id)
        if ((ConstSkillGet(id)->adrenaline != 0) == with && (!with || ConstSkillGet(id)->adrenaline >= 100))
            return id;
    return 0;
}

TEST_F(CharCliObjTest, SetAllCountsCopiesAndFollowsTheMapRule) {
    const u32 none[1] = {0};
    // The bar is created empty first. The array has one unused element because a C++ array cannot
    // have none.
    SkillBarLoad(10, 0, none, none, true);
    const u32 skills[4] = {5, 7, 5, 5};
    SkillBarSetAll(10, 4, skills); // a game map without the synthetic flag
    EXPECT_TRUE(s_sent.empty());
    MissionCliGetContext()->mapKind = MISSION_MAP_OUTPOST;
    SkillBarSetAll(10, 4, skills);
    // A copy number counts the earlier keys with the same skill: the second 5 is copy 1 and the
    // third is copy 2, while 7 starts at 0.
    const u32 copies[4] = {0, 0, 1, 2};
    for (u32 n = 0; n < 4; ++n) {
        u32 skill, copy;
        SkillBarGetSkill(10, n, &skill, &copy);
        EXPECT_EQ(skill, skills[n]);
        EXPECT_EQ(copy, copies[n]) << n;
    }
    ASSERT_EQ(SentOf(91).size(), 1u);
    // In a game map only the synthetic client places skills.
    MissionCliGetContext()->mapKind = MISSION_MAP_GAME;
    s_sent.clear();
    SkillBarSetHotKey(10, 0, 9, 0);
    u32 skill, copy;
    SkillBarGetSkill(10, 0, &skill, &copy);
    EXPECT_EQ(skill, 5u);
    EXPECT_TRUE(s_sent.empty());
    // With the synthetic flag the same call goes through in a game map: it changes the key and
    // sends message 90 with agent, key, skill and copy.
    Ctx()->clientFlags |= CHAR_CLIENT_FLAG_SYNTH;
    SkillBarSetHotKey(10, 0, 9, 0);
    SkillBarGetSkill(10, 0, &skill, &copy);
    EXPECT_EQ(skill, 9u);
    EXPECT_EQ(SentOf(90), (std::vector<std::vector<u32>>{{90, 10, 0, 9, 0}}));
}

TEST_F(CharCliObjTest, RechargeSkipsTheReservedTimes) {
    const u32 skills[2] = {5, 6}, copies[2] = {0, 0};
    SkillBarLoad(10, 2, skills, copies, true);
    struct Case {
        u32 now, seconds, stored;
    };
    // The end time wraps at 32 bits. -2000 plus 2000 would store 0 and -2001 plus 2000 the largest
    // value; both are reserved and become 1. 7 plus 3000 is stored as 3007, and zero seconds store
    // 0.
    const Case cases[] = {{(u32)-2000, 2, 1}, {(u32)-2001, 2, 1}, {7, 3, 3007}, {9, 0, 0}};
    for (const Case &c : cases) {
        // The unsigned difference moves the clock forward to any wanted value, going around
        // through 0 when the target is smaller than the present time.
        TimeAdvance(c.now - TimeGetMs());
        SkillBarRechargeStart(10, 5, 0, c.seconds);
        EXPECT_EQ(Ctx()->hotKeyStateArray[0].hotKey[0].rechargeEndMs, c.stored) << c.now;
    }
    // Passed but not cleared: 1 ms left; until further notice: the largest value.
    TimeAdvance(5000);
    SkillBarRechargeStart(10, 5, 0, 1);
    TimeAdvance(2000);
    // The end time has passed, but SkillBarRechargeDone has not been called. The remaining time
    // therefore stays at 1 and does not reach 0, the value of a skill that is ready.
    EXPECT_EQ(SkillBarGetRechargeRemaining(10, 0), 1u);
    SkillBarDisableUntilNotice(10, 6, 0);
    EXPECT_EQ(SkillBarGetRechargeRemaining(10, 1), SKILL_RECHARGE_REMAINING_UNTIL_NOTICE);
    SkillBarRechargeDone(10, 6, 0);
    EXPECT_EQ(SkillBarGetRechargeRemaining(10, 1), 0u);
}

TEST_F(CharCliObjTest, AdrenalineGainsShowOneCallbackAtATime) {
    const u32 costly = SkillWithAdrenaline(true), free = SkillWithAdrenaline(false);
    ASSERT_TRUE(costly && free);
    const u32 skills[2] = {costly, free}, copies[2] = {0, 0};
    SkillBarLoad(10, 2, skills, copies, true);
    // Each gain is broadcast and queued at once, while the shown adrenaline stays at 0 until a
    // callback runs.
    for (u32 i = 0; i < 3; ++i) SkillBarAdrenalineGain(10, 30);
    EXPECT_EQ(MsgsOf(UI_MSG_SKILL_ADRENALINE_GAINED).size(), 3u);
    ASSERT_EQ(s_queued.size(), 3u);
    EXPECT_EQ(SkillBarGetAdrenaline(10, 0), 0u);
    // The first callback already brings the display to the full sum of 90, and the later two leave
    // it there. Each still broadcasts a change of the key, which makes three.
    u32 expected[3] = {90, 90, 90};
    for (u32 i = 0; i < 3; ++i) {
        s_queued[i]();
        EXPECT_EQ(SkillBarGetAdrenaline(10, 0), expected[i] < ConstSkillGet(costly)->adrenaline
                                                    ? expected[i]
                                                    : (u32)ConstSkillGet(costly)->adrenaline);
        EXPECT_EQ(SkillBarGetAdrenaline(10, 1), 0u);
    }
    EXPECT_EQ(MsgsOf(UI_MSG_SKILL_BAR_ITEM_CHANGED).size(), 3u);
}

TEST_F(CharCliObjTest, SpendingDropsOthersByAStrike) {
    const u32 skills[3] = {5, 6, 7}, copies[3] = {0, 0, 0};
    SkillBarLoad(10, 3, skills, copies, true);
    const u32 units[3] = {100, 30, 20};
    for (u32 i = 0; i < 3; ++i) SkillBarAdrenalineSet(10, skills[i], 0, units[i]);
    SkillBarAdrenalineSpend(10, 5, 0);
    // The spent skill drops to 0 and the others lose 25: 30 becomes 5, and 20 stops at 0 instead
    // of going below it.
    const u32 left[3] = {0, 5, 0};
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(SkillBarGetAdrenaline(10, i), left[i]) << i;
}

TEST_F(CharCliObjTest, SwapMovesIntoAnEmptyKeyWithItsDisabledBit) {
    const u32 skills[2] = {5, 0}, copies[2] = {1, 0};
    SkillBarLoad(10, 2, skills, copies, true);
    SkillBarSetDisabled(10, 0, true);
    SkillBarSwap(10, 0, 1);
    // The record names the skill and its copy, not the key it came from: agent 10, skill 5, copy
    // 1, new key 1.
    EXPECT_EQ(SentOf(93), (std::vector<std::vector<u32>>{{93, 10, 5, 1, 1}}));
    EXPECT_FALSE(SkillBarIsDisabled(10, 0));
    // The disabled bit belongs to the skill and moves with it, so the emptied key 0 is enabled
    // again.
    EXPECT_TRUE(SkillBarIsDisabled(10, 1));
    u32 skill, copy;
    SkillBarGetSkill(10, 1, &skill, &copy);
    EXPECT_EQ(skill, 5u);
    SkillBarSwap(10, 2, 3); // two empty keys: nothing sent
    EXPECT_EQ(s_sent.size(), 1u);
}

TEST_F(CharCliObjTest, ReloadKeepsEachCopysRechargeAndServerValuesAreChecked) {
    const u32 skills[2] = {5, 6}, copies[2] = {0, 0};
    SkillBarLoad(10, 2, skills, copies, true);
    SkillBarRechargeStart(10, 6, 0, 10);
    const u32 swapped[2] = {6, 5};
    SkillBarLoad(10, 2, swapped, copies, false);
    // The 10-second recharge was started for skill 6 on key 1. After the reload it is found on key
    // 0, since it follows the skill and its copy, not the position.
    EXPECT_GT(SkillBarGetRechargeRemaining(10, 0), 9000u);
    EXPECT_EQ(SkillBarGetRechargeRemaining(10, 1), 0u);
    // The server's hot keys and skill ids past their ranges change nothing.
    s_msgs.clear();
    // Keys 8 and 9 are past the bar, and SKILLS is the first id past the table. Such values are
    // ignored without a broadcast, because they come from the server and not from a caller's
    // mistake.
    SkillBarSetHotKeyFromServer(10, 8, 5, 0);
    SkillBarSetHotKeyFromServer(10, 0, SKILLS, 0);
    SkillBarSetDisabled(10, 9, true);
    const u32 bad[1] = {SKILLS + 5};
    SkillBarLoad(10, 1, bad, copies, false);
    SkillInventorySetCopies(SKILLS, 3);
    EXPECT_TRUE(s_msgs.empty());
    u32 skill, copy;
    SkillBarGetSkill(10, 0, &skill, &copy);
    EXPECT_EQ(skill, 6u);
    // Pending uses count; a removal at no entry is logged and keeps the list.
    SkillBarPendingAdd(10, 6, 0);
    SkillBarPendingAdd(10, 6, 0);
    SkillBarPendingRemove(10, 6, 0);
    // Two uses were added and one removed, so the skill is still pending; the second removal
    // clears it.
    EXPECT_TRUE(SkillBarIsPending(10, 0));
    SkillBarPendingRemove(10, 6, 0);
    EXPECT_FALSE(SkillBarIsPending(10, 0));
    SkillBarPendingRemove(10, 6, 0);
}

TEST_F(CharCliObjTest, InventoryCopiesAndRemoval) {
    SkillInventorySetCopies(40, 3);
    SkillInventorySet(41, 1);
    EXPECT_EQ(SkillInventoryGetCopies(40), 3u);
    EXPECT_EQ(SkillInventoryGetCopies(41), 1u);
    EXPECT_EQ(SkillInventoryGetCopies(42), 0u);
    // A position of 0 starts the listing, and each call moves it on. Skill 42 was not set, so it
    // does not appear.
    u32 position = 0, skill = 0, copies = 0;
    std::vector<std::pair<u32, u32>> known;
    while (SkillInventoryEnum(&position, &skill, &copies)) known.push_back({skill, copies});
    EXPECT_EQ(known, (std::vector<std::pair<u32, u32>>{{40, 3}, {41, 1}}));
    s_msgs.clear();
    SkillInventoryRemove(40);
    auto removed = MsgsOf(UI_MSG_SKILL_COPY_REMOVED);
    ASSERT_EQ(removed.size(), 3u);
    // One message goes out per copy, with the number still left: 2, then 1, then 0.
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(removed[i].words, (std::vector<u32>{40, 2 - i}));
    EXPECT_EQ(SkillInventoryGetCopies(40), 0u);
}

// ---- heroes and pets
// ---------------------------------------------------------------------------------------

TEST_F(CharCliObjTest, ActivationsAreRefusedTwiceAndLeaveAsTheyWere) {
    const u32 look[5] = {};
    // The name is kept only when the second flag is set: hero 3 ends up without one, and hero 4 is
    // called "Named".
    HeroDataAdd(3, 10, 1, 2, 0, 0, 0, false, false, look, look, u"ignored");
    HeroDataAdd(4, 10, 1, 2, 0, 0, 0, false, true, look, look, u"Named");
    EXPECT_EQ(Copy(CharCliHeroDataGet(3)->name), u"");
    EXPECT_EQ(Copy(CharCliHeroDataGet(4)->name), u"Named");
    HeroActivate(3, 50, 77, 1);
    s_msgs.clear();
    HeroActivate(4, 50, 78, 2); // the agent already has an activation
    EXPECT_TRUE(s_msgs.empty());
    // The refused activation leaves the first one in place, and hero 4 is not given an agent.
    EXPECT_EQ(CharCliHeroGetByAgent(50)->hero, 3u);
    EXPECT_EQ(CharCliHeroDataGet(4)->agent, 0u);
    HeroSetAiMode(50, 2);
    HeroDeactivate(50);
    auto gone = MsgsOf(UI_MSG_HERO_DEACTIVATED);
    ASSERT_EQ(gone.size(), 1u);
    // The message carries the mode as it stood at the end: the 1 from the activation had become 2
    // through HeroSetAiMode.
    EXPECT_EQ(gone[0].words, (std::vector<u32>{3, 50, 77, 2}));
    EXPECT_EQ(CharCliHeroDataGet(3)->agent, 0u);
    EXPECT_EQ(CharCliHeroGetByAgent(50), nullptr);
    HeroDeactivate(50); // logged, nothing broadcast
    EXPECT_EQ(MsgsOf(UI_MSG_HERO_DEACTIVATED).size(), 1u);
    HeroDataAdd(0, 1, 1, 1, 0, 0, 0, false, false, look, look, nullptr); // no such hero
    EXPECT_EQ(CharCliHeroDataGetCount(), 2u);
}

TEST_F(CharCliObjTest, PlayerLookCopiesEquipmentAndShownCostumes) {
    const u32 p = 2; // the profession index of a primary profession 3
    MissionCliGetContext()->playerId = 2;
    CharPlayer *player = CharCliPlayerGrow(Ctx(), 2);
    // The profession is stored counting from 1, while the costume tables are indexed from 0, hence
    // the added 1.
    player->data[CHAR_DATA_APPEARANCE] = CharDataAppearanceEncode(CHAR_APPEARANCE_PROFESSION, p + 1);
    CharCliStrSet(&player->plainName, u"Hero Copier");
    for (u32 slot = 2; slot <= 6; ++slot) {
        s_items.push_back({100 + slot, {1000 + slot, 3, (u8)slot, (u16)(0x100 + slot), 0, 0, 0}});
        s_equipped[slot] = 100 + slot;
    }
    const u32 bodyItem = ConstCostumeGetBodyPart(1, 0, p), hatItem = ConstCostumeGetHatItem(1, p);
    // Looks the item up again to make sure that it leads back to costume 1; the expectations below
    // use that number.
    ASSERT_EQ(ConstCostumeFindBody(bodyItem, p), 1u);
    s_items.push_back({200, {bodyItem, 0, 9, 0x777, 0, 0, 0}});
    s_items.push_back({201, {hatItem, 0, 4, 0x555, 0, 0, 0}});
    s_equipped[7] = 200;
    s_equipped[8] = 201;
    const u32 look[5] = {};
    HeroDataAdd(5, 1, 1, 1, 0, 0, 0, false, false, look, look, nullptr);

    struct Case {
        u32 vis;
        bool body, hat;
    };
    // Bit 0x10 shows the body costume and 0x40 the hat, so 0x50 shows both. With neither, the
    // armour is copied although the costume slots are filled.
    for (const Case &c : {Case{0, false, false}, Case{0x10, true, false}, Case{0x50, true, true}}) {
        Ctx()->statsVis = c.vis;
        HeroSetPlayerLook(5, true);
        const CharHeroData *hero = CharCliHeroDataGet(5);
        EXPECT_EQ(Copy(hero->name), u"Hero Copier");
        for (u32 i = 0; i < 5; ++i) {
            const u32 slot = 2 + i;
            // A look word holds the item's first number in the low half and its third in the high
            // half: slot 2 gives 1002 plus 2 times 65536, which is 132074.
            u32 item = (1000 + slot) | (slot << 16), color = 0x100 + slot;
            // The costume's parts are in another order than the look words. Word 2 is the head,
            // which comes from the hat, so its entry here is not used.
            static const u32 s_piece[5] = {3, 1, 0, 0, 2};
            if (c.body && i != 2) {
                item = ConstCostumeGetBodyPart(1, s_piece[i], p) | (9u << 16);
                // All four body pieces share the colour of the one costume item, whereas each
                // armour piece has its own.
                color = 0x777;
            }
            if (c.hat && i == 2) {
                item = hatItem | (4u << 16);
                color = 0x555;
            }
            EXPECT_EQ(hero->lookItem[i], item) << c.vis << " word " << i;
            EXPECT_EQ(hero->lookColor[i], color) << c.vis << " word " << i;
        }
    }
    // Turning the look off also clears the copied words, so no old equipment is left in the hero's
    // record.
    HeroSetPlayerLook(5, false);
    EXPECT_EQ(CharCliHeroDataGet(5)->usesCustomLook, 0u);
    EXPECT_EQ(CharCliHeroDataGet(5)->lookItem[0], 0u);
}

TEST_F(CharCliObjTest, PetsRenameAndModesOnlyWhereKnown) {
    PetRename(60, u"Rex"); // unknown: logged, nothing broadcast
    EXPECT_TRUE(MsgsOf(UI_MSG_PET_RENAMED).empty());
    PetAdd(60, 10, u"Rex", 1, 2, 0);
    // The data is fetched after the rename and comes back as a copy in pet, so a later check has
    // to fetch it again.
    PetRename(60, u"Max");
    CharPetData pet;
    ASSERT_TRUE(CharCliPetGet(60, &pet));
    EXPECT_EQ(Copy(pet.name), u"Max");
    EXPECT_EQ(MsgsOf(UI_MSG_PET_RENAMED).size(), 1u);
    // The mode message names an agent that is a pet only: the pet changes, no hero message goes out.
    HeroSetAiMode(60, 2);
    PetSetAiMode(60, 2);
    EXPECT_TRUE(MsgsOf(UI_MSG_HERO_AI_MODE_CHANGED).empty());
    auto modes = MsgsOf(UI_MSG_PET_MODE_CHANGED);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].words, (std::vector<u32>{60, 2}));
    // The controlled character's dead pet is a target of type 7.
    CharObject *self = Controlled();
    CreateAgent(60, CHAR_CLASS_MONSTER_BASE + 1, 50, 0);
    // Set directly on the character: type 7 needs both the pet record and a dead agent, and the
    // record was added before the agent existed.
    Object(60)->m_status = CHAR_STATUS_DEAD;
    EXPECT_TRUE(CharCliTargetTypeTest(7, 60));
    EXPECT_FALSE(CharCliTargetTypeTest(7, self->m_agent));
    PetRemove(60);
    EXPECT_FALSE(CharCliPetGet(60, &pet));
    // The agent is still there and still dead; with its pet record gone it no longer counts for
    // type 7.
    EXPECT_FALSE(CharCliTargetTypeTest(7, 60));
}

TEST_F(CharCliObjTest, AnActivatedHeroIsNamedByItsTable) {
    Controlled();
    CreateAgent(50, CHAR_CLASS_MONSTER_BASE + 1, 100, 0);
    const u32 look[5] = {};
    // No name is passed, so the agent's name comes from the hero's row in the constant table,
    // although its class word is that of a monster.
    HeroDataAdd(3, 10, 1, 2, 0, 0, 0, false, false, look, look, nullptr);
    HeroActivate(3, 50, 77, 1);
    EXPECT_EQ(Copy(CharCliAgentGetName(50)), Copy(TextEncodeId(ConstHeroGet(3)->nameText)));
}

} // namespace charcli_test
