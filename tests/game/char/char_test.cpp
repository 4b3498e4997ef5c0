// The character client: its data tables and pools, its context and tables of players, monsters and agents,
// the channel's senders (every record against its definition) and the chunk collections.
#include "base/rtl/prop.h"
#include "engine/agent/agapi.h"
#include "engine/text/text.h"
#include "game/char/chardata.h"
#include "game/char/charmsg.h"
#include "game/char/charpool.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/mission/cli/mscliint.h"
#include "net/msg/msggame.h"
#include "net/msg/msggamerecv.h"
#include "tests/engine/agent/agtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace char_test {

// ---- data tables
// -------------------------------------------------------------------------------------------

TEST(CharData, AppearanceFieldsPackAndUnpack) {
    struct Case {
        u32 slot, value, packed;
    };
    // Encoding cuts the value to the slot's width and shifts it into place: profession 10 goes to
    // bit 20 (10 << 20 = 0x00A00000) and race 3 fills the top two bits. Hair style 100 is binary
    // 1100100, whose low six bits are 36. Height -3 keeps its low four bits, 1101 or 13, starting
    // at bit 1.
    const Case cases[] = {
        {CHAR_APPEARANCE_SEX, 1, 1},
        {CHAR_APPEARANCE_PROFESSION, 10, 0x00A00000},
        {CHAR_APPEARANCE_HAIR_STYLE, 100, 36u << 24}, // only the low six bits
        {CHAR_APPEARANCE_RACE, 3, 0xC0000000},
        {CHAR_APPEARANCE_HEIGHT, (u32)-3, 13u << 1},
        {CHAR_APPEARANCE_FACE, 31, 31u << 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(CharDataAppearanceEncode(c.slot, c.value), c.packed);
    }
    // The height comes back as 13, which sign-extends from four bits to -3.
    u32 height = CharDataAppearanceDecode(CHAR_APPEARANCE_HEIGHT,
                                          CharDataAppearanceEncode(CHAR_APPEARANCE_HEIGHT, -3));
    EXPECT_EQ(height, 13u);
    // 13 << 28 is 0xD0000000, whose top bit is set, so the signed shift back by 28 fills with ones
    // and gives -3.
    EXPECT_EQ((i32)(height << 28) >> 28, -3);
    // The slots cover the word exactly once.
    u32 all = 0;
    // Encoding all ones yields the slot's mask. An empty intersection with the masks before it
    // shows that no two slots overlap, and a full union at the end shows that no bit is left over.
    // The round trip in between takes each field at its largest value.
    for (u32 slot = 0; slot < CHAR_APPEARANCES; ++slot) {
        u32 bits = CharDataAppearanceEncode(slot, (u32)-1);
        EXPECT_EQ(all & bits, 0u) << slot;
        all |= bits;
        EXPECT_EQ(CharDataAppearanceEncode(slot, CharDataAppearanceDecode(slot, 0xFFFFFFFF)), bits);
    }
    EXPECT_EQ(all, 0xFFFFFFFFu);
}

TEST(CharData, SkillRangeFindsTheReachedPoint) {
    struct Case {
        u32 experience, current, next;
    };
    // The current value is the highest requirement already reached, the next one the first still
    // ahead. A requirement belongs to the range it opens: 1999 still lies in 0 to 2000, while 2000
    // starts 2000 to 4600.
    const Case cases[] = {{0, 0, 2000},
                          {1999, 0, 2000},
                          {2000, 2000, 4600},
                          {182599, 168000, 182600},
                          {182600, 182600, 197600},
                          {197599, 182600, 197600}};
    for (const Case &c : cases) {
        // Both start at 1, which no case expects, so the 0 of the first rows has to be written by
        // the call.
        u32 current = 1, next = 1;
        CharDataExperienceGetSkillRange(c.experience, &current, &next);
        EXPECT_EQ(current, c.current) << c.experience;
        EXPECT_EQ(next, c.next) << c.experience;
    }
    // Every requirement and the experience just below it land on their own side of the boundary.
    for (u32 n = 1; n < 60; ++n) {
        u32 req = CharDataExperienceGetSkillRequirement(n);
        u32 current, next;
        CharDataExperienceGetSkillRange(req, &current, &next);
        EXPECT_EQ(current, req) << n;
        EXPECT_EQ(next, CharDataExperienceGetSkillRequirement(n + 1)) << n;
        CharDataExperienceGetSkillRange(req - 1, &current, &next);
        EXPECT_EQ(next, req) << n;
    }
}

TEST(CharData, PointCostsAndPrices) {
    EXPECT_EQ(CharDataAttribGetPointCost(0), 0u);
    EXPECT_EQ(CharDataAttribGetPointCost(8), 9u);
    // The next cost for 7 is the cost of 8, so both answer 9. At 12 nothing follows, and the
    // answer is the largest u32 rather than 0, which would read as free.
    EXPECT_EQ(CharDataAttribGetNextPointCost(7), 9u);
    EXPECT_EQ(CharDataAttribGetNextPointCost(12), 0xFFFFFFFFu);
    EXPECT_EQ(CharDataGetSkillPrice(0), 50u);
    EXPECT_EQ(CharDataGetSkillPrice(20), 1000u);
    // The same price as at 20: it does not go on rising with the count.
    EXPECT_EQ(CharDataGetSkillPrice(25), 1000u);
}

// ---- pools
// -------------------------------------------------------------------------------------------------

TEST(CharPoolTest, ExtrapolatesWithinItsBounds) {
    struct Case {
        float current, maximum, rate;
        u32 elapsedMs;
        float value;
    };
    // The value is current + rate * seconds, held between 0 and the maximum: 50 + 10 * 3 = 80, 50
    // + 10 * 10 stops at 100, and 20 - 10 * 5 stops at 0. A pool that is already below 0 is not
    // lifted to 0: a falling rate leaves it at -5, and a rising one climbs from there, -5 + 2 * 1
    // = -3.
    const Case cases[] = {
        {50, 100, 10, 3000, 80}, {50, 100, 10, 10000, 100}, {20, 100, -10, 5000, 0},
        {-5, 100, -1, 9000, -5}, {-5, 100, 2, 1000, -3},    {100, 100, 0, 1000, 100},
    };
    // The clock reaches 0 after 4096 ms, so the cases of 5000, 9000 and 10000 ms cross the wrap.
    // Elapsed time has to be the unsigned difference of the two times.
    const u32 start = 0xFFFFF000; // the clock wraps on the way
    for (const Case &c : cases) {
        CharPool pool = {c.current, c.maximum, c.rate, start};
        EXPECT_FLOAT_EQ(CharPoolGetValue(&pool, start + c.elapsedMs), c.value) << c.current << " " << c.rate;
        // Advancing gives the same value as the plain read but also moves the pool's time to now,
        // so the read comes first, while the pool still has its start time.
        EXPECT_FLOAT_EQ(CharPoolAdvance(&pool, start + c.elapsedMs), c.value);
        EXPECT_EQ(pool.time, start + c.elapsedMs);
    }
}

TEST(CharPoolTest, MaximumRateAndServerValues) {
    CharPool pool = {90, 100, 0, 0};
    // With the last argument true the current value moves along with the maximum: 90 + (150 - 100)
    // = 140. Setting the same maximum again changes nothing and returns false. With false, below,
    // the current value stays at 90.
    EXPECT_TRUE(CharPoolSetMaximum(&pool, 10, 150, true));
    EXPECT_FLOAT_EQ(pool.current, 140);
    EXPECT_FALSE(CharPoolSetMaximum(&pool, 20, 150, true));
    pool = {90, 100, 0, 0};
    EXPECT_TRUE(CharPoolSetMaximum(&pool, 10, 150, false));
    EXPECT_FLOAT_EQ(pool.current, 90);
    pool = {90, 100, 0, 0};
    EXPECT_TRUE(CharPoolSetMaximum(&pool, 10, 60, true)); // falls by the decrease, clamped at the next read
    EXPECT_FLOAT_EQ(pool.current, 50);

    pool = {50, 100, 5, 1000};
    // The rate is already 5, so the call returns false and leaves the time at 1000.
    EXPECT_FALSE(CharPoolSetRate(&pool, 3000, 5));
    EXPECT_EQ(pool.time, 1000u);
    // A new rate first settles the old one: 2 seconds at 5 make 50 + 10 = 60, stored with time
    // 3000. Without that, the time already passed would be counted again at the new rate.
    EXPECT_TRUE(CharPoolSetRate(&pool, 3000, -5));
    EXPECT_FLOAT_EQ(pool.current, 60);
    EXPECT_EQ(pool.time, 3000u);

    // What the server may send: a fraction above 1 and a maximum of 0 are clamped.
    pool = {50, 100, 0, 0};
    CharPoolSetFraction(&pool, 5, 1.5f);
    EXPECT_FLOAT_EQ(pool.current, 100);
    // NaN compares false with every number, so a plain pair of limit comparisons would let it
    // through. The pool has to stay at a usable value.
    CharPoolSetFraction(&pool, 5, NAN);
    EXPECT_FLOAT_EQ(pool.current, 100);
    EXPECT_TRUE(CharPoolSetMaximum(&pool, 5, 0, false));
    EXPECT_FLOAT_EQ(pool.maximum, 1);

    pool = {0, 100, 0, 0};
    // The two amounts add up: 0 + 20 - 50 = -30, which the flag holds at 0 when true and lets
    // stand when false. From -30, another 20 and 500 would make 490, and the maximum stops it at
    // 100.
    EXPECT_FLOAT_EQ(CharPoolApplyChange(&pool, 7, 20, -50, true), 0);
    EXPECT_FLOAT_EQ(CharPoolApplyChange(&pool, 7, 20, -50, false), -30);
    EXPECT_FLOAT_EQ(CharPoolApplyChange(&pool, 7, 20, 500, false), 100);
    CharPoolInit(&pool);
    EXPECT_FLOAT_EQ(CharPoolGetValue(&pool, 12345), 1);
}

TEST(CharPoolTest, EarliestTimeAcrossTheWrap) {
    // 0xFFFFFF00 is 256 ms before the clock wraps and 1000 comes after it, so the larger number is
    // the earlier time. Mask 3 picks both entries and mask 1 only the first; mask 4 names index 2,
    // beyond the two entries, so nothing is found.
    const u32 times[] = {1000, 0xFFFFFF00};
    u32 earliest = 0;
    ASSERT_TRUE(CharTimerFindEarliest(3, 2, times, &earliest));
    EXPECT_EQ(earliest, 0xFFFFFF00u);
    ASSERT_TRUE(CharTimerFindEarliest(1, 2, times, &earliest));
    EXPECT_EQ(earliest, 1000u);
    EXPECT_FALSE(CharTimerFindEarliest(4, 2, times, &earliest));
    // Bit i is taken cyclically: bit 0 selects index 32 too.
    std::vector<u32> many(33, 5000);
    many[32] = 200;
    ASSERT_TRUE(CharTimerFindEarliest(1, 33, many.data(), &earliest));
    EXPECT_EQ(earliest, 200u);
}

// ---- context, players and agents
// ----------------------------------------------------------------------------

struct Sent {
    std::vector<u8> bytes;
    u32 Word(size_t index) const {
        u32 w;
        memcpy(&w, bytes.data() + index * 4, 4);
        return w;
    }
};
inline std::vector<Sent> s_sent;
// Stands in for the game connection: each send is copied into s_sent, so a test can read the
// record after the sender has returned.
inline const CharMsgGcProcs s_recordingGc = {[](u32 bytes, const void *record) {
    s_sent.push_back({std::vector<u8>((const u8 *)record, (const u8 *)record + bytes)});
}};

// Gives each test a fresh property context, with the connection and the agent map replaced by test
// doubles. The context is made current before the registrations.
class CharCliTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        ASSERT_TRUE(AgentSetWorldDims(-50000, -50000, 50000, 50000));
        AgentRegisterDef(2, agtest::Factory); // agents that are not characters
        g_agentMapSeam.Register(&agtest::s_stubMap);
        g_charMsgGcSeam.Register(&s_recordingGc);
        CharMsgRegister();
        s_sent.clear();
    }
    void TearDown() override {
        // The seams are cleared first; then the context is unset before it is destroyed, so the
        // current context never points at a freed one.
        g_chCliApiRecvSeam.Register(nullptr);
        g_charMsgGcSeam.Register(nullptr);
        g_agentMapSeam.Register(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    static CharCliContext *Ctx() { return CharCliGetContext(); }
    // Growing makes room up to the id, so player 1 leaves two records, 0 and 1. The record pointer
    // is used at once and not kept, because a later growth may move the table.
    static void SetPlayer(u32 id, const std::u16string &coded, const std::u16string &plain, u32 agent = 0) {
        CharPlayer *p = CharCliPlayerGrow(Ctx(), id);
        CharCliStrSet(&p->codedName, coded.c_str());
        CharCliStrSet(&p->plainName, plain.c_str());
        p->agent = agent;
    }
    // The class word tells what the agent is: a class base plus the player's or monster's id. The
    // position follows from the agent's id, so agent 12 stands at x = 1200, apart from the others
    // and inside the world set in SetUp.
    static void CreateAgent(u32 agent, u32 def, u32 classWord) {
        agtest::CreateMsg msg;
        msg.agent = agent;
        msg.def = def;
        msg.defValue = classWord;
        msg.x = (float)agent * 100;
        agtest::Create(msg);
    }
    PropContext *m_context = nullptr;
};

// Null becomes a visible text, so a missing name fails the comparison with a readable message
// instead of being dereferenced.
std::u16string Str(const wchar *text) {
    return text ? std::u16string(text) : std::u16string(u"<null>");
}

TEST_F(CharCliTest, PlayerTableGrowsOnlyForQueriesThatGrow) {
    SetPlayer(1, u"c1", u"One");
    ASSERT_EQ(Ctx()->playerArray.Count(), 2u);
    EXPECT_EQ(CharCliPlayerGetName(5), nullptr);
    EXPECT_EQ(Ctx()->playerArray.Count(), 2u);
    // Asking for the agent grows the table to hold id 5, six records in all, although the name
    // query just before did not. The new records must come zeroed, since their fields are answered
    // as they stand.
    EXPECT_EQ(CharCliPlayerGetAgent(5), 0u);
    ASSERT_EQ(Ctx()->playerArray.Count(), 6u);
    for (u32 id = 2; id < 6; ++id) {
        const CharPlayer &p = Ctx()->playerArray[id];
        EXPECT_EQ(p.agent | p.data[0] | p.data[7] | p.value, 0u);
        EXPECT_EQ(p.codedName, nullptr);
    }
    EXPECT_EQ(CharCliPlayerGetAgent(5), 0u);
    EXPECT_EQ(Ctx()->playerArray.Count(), 6u);
    // Ids the server may name beyond the table's limit, or with class bits, are answered without growth.
    for (u32 id : {0x10000000u, 0x30000005u, CHAR_TABLE_ID_LIMIT, 0xFFFFFFFFu}) {
        EXPECT_EQ(CharCliPlayerGetAgent(id), 0u) << id;
        EXPECT_EQ(CharCliPlayerGetData(id), nullptr) << id;
        EXPECT_EQ(CharCliPlayerGetName(id), nullptr) << id;
        EXPECT_EQ(CharCliPlayerGetValue(id), 0u) << id;
    }
    EXPECT_EQ(Ctx()->playerArray.Count(), 6u);
    // The limit itself was refused above; the id just below it is valid, and asking for its data
    // grows the table that far.
    EXPECT_NE(CharCliPlayerGetData(CHAR_TABLE_ID_LIMIT - 1), nullptr);
}

TEST_F(CharCliTest, NamesFollowRenameAndNeverFindPlayerZero) {
    // Makes player 2 the own player: the controlled agent and the name override below both go by
    // this id.
    MissionCliGetContext()->playerId = 2;
    SetPlayer(0, u"c0", u"Ghost");
    SetPlayer(2, u"c2", u"Me", 12);
    SetPlayer(3, u"c3", u"Other", 13);
    CreateAgent(12, 1, CHAR_CLASS_PLAYER_BASE + 2);
    CreateAgent(13, 1, CHAR_CLASS_PLAYER_BASE + 3);
    // Its class word names player 3, but its definition is not a character's, so every query on
    // agent 14 has to answer as it would for an unknown agent.
    CreateAgent(14, 2, CHAR_CLASS_PLAYER_BASE + 3); // not a character
    EXPECT_EQ(CharCliAgentGetControlled(), 12u);
    EXPECT_EQ(Str(CharCliAgentGetName(12)), u"c2");
    EXPECT_EQ(Str(CharCliAgentGetName(13)), u"c3");
    // The fallback name is the coded form of a text id. Agent 99 does not exist and gets it too,
    // so this 3 has nothing to do with player 3.
    const std::u16string unknown = TextEncodeId(3);
    EXPECT_EQ(Str(CharCliAgentGetName(14)), unknown);
    EXPECT_EQ(Str(CharCliAgentGetName(99)), unknown);
    EXPECT_EQ(CharCliAgentGetLevel(14), 0u);
    EXPECT_EQ(CharCliAgentGetClassData(14), nullptr);
    EXPECT_EQ(CharCliAgentGetEquipProp(99, 3), 0u);

    // The override replaces only the own player's name, whether asked by player 2 or by agent 12;
    // player 3 keeps its coded name.
    CharCliStrSet(&Ctx()->playerNameOverride, u"renamed");
    EXPECT_EQ(Str(CharCliPlayerGetName(2)), u"renamed");
    EXPECT_EQ(Str(CharCliAgentGetName(12)), u"renamed");
    EXPECT_EQ(Str(CharCliPlayerGetName(3)), u"c3");
    EXPECT_EQ(Str(CharCliAgentGetName(13)), u"c3");

    // The search compares the plain name, not the coded one, and minds upper and lower case. 0 is
    // the answer for no match, so record 0 can never be told from a miss.
    EXPECT_EQ(CharCliPlayerFindByName(u"Other"), 3u);
    EXPECT_EQ(CharCliPlayerFindByName(u"Ghost"), 0u);
    EXPECT_EQ(CharCliPlayerFindByName(u"other"), 0u);
    // A per-agent name overrides the class's.
    CharCliStrSet(&CharCliAgentRecordGrow(Ctx(), 13)->name, u"cached");
    EXPECT_EQ(Str(CharCliAgentGetName(13)), u"cached");
}

TEST_F(CharCliTest, ClassDataLevelAndFlags) {
    // This pointer holds only until the monster table grows; it is fetched again further down.
    CharMonster *monster = CharCliMonsterGrow(Ctx(), 4);
    monster->data[CHAR_DATA_LEVEL] = 20;
    monster->data[CHAR_DATA_COMPOSITE_FLAGS] = 0x55;
    CharCliStrSet(&monster->codedName, u"beast");
    CreateAgent(20, 1, CHAR_CLASS_MONSTER_BASE + 4);
    CreateAgent(21, 1, CHAR_CLASS_MONSTER_BASE + 900); // a monster the client has no record of
    EXPECT_EQ(Str(CharCliAgentGetName(20)), u"beast");
    EXPECT_EQ(CharCliAgentGetLevel(20), 20u);
    EXPECT_EQ(CharCliAgentGetCompositeFlags(20), 0x55u);
    CharAgentRecord *record = CharCliAgentRecordGrow(Ctx(), 20);
    // A level in the agent's own record goes before the class's 20. The composite flags do so only
    // when their top byte is set: 0x77 is passed over for the class's 0x55, while 0x01000077 is
    // taken whole.
    record->level = 3;
    record->compositeFlags = 0x77; // no top byte: does not count
    EXPECT_EQ(CharCliAgentGetLevel(20), 3u);
    EXPECT_EQ(CharCliAgentGetCompositeFlags(20), 0x55u);
    record->compositeFlags = 0x01000077;
    EXPECT_EQ(CharCliAgentGetCompositeFlags(20), 0x01000077u);
    EXPECT_EQ(CharCliAgentGetLevel(21), 0u);
    // Neither id may reach the table: the first lies outside the known classes, the second is one
    // past the last monster id. Both answer null without growth.
    EXPECT_EQ(CharCliClassGetData(0x40000001), nullptr);
    EXPECT_EQ(CharCliClassGetData(CHAR_CLASS_MONSTER_BASE + CHAR_TABLE_ID_LIMIT), nullptr);
    // Monster 900 needs records 0 to 900, hence 901. The refused ids above added none.
    EXPECT_EQ(Ctx()->monsterArray.Count(), 901u);
    monster = &Ctx()->monsterArray[4]; // the table moved as it grew
    // Allegiance on the own side by the monster's flags.
    struct Case {
        u32 flags, allegiance;
    };
    // 0x100 and 0x200 each pick a value of their own. 0x220 also holds 0x20, and the answer is 1
    // instead of the 6 that 0x200 alone gives, so the 0x20 bit is looked at first.
    for (const Case &c : {Case{0, 4}, Case{0x100, 5}, Case{0x200, 6}, Case{0x10, 1}, Case{0x220, 1}}) {
        monster->data[CHAR_DATA_FLAGS] = c.flags;
        EXPECT_EQ(CharCliAgentGetAllegiance(20), c.allegiance) << c.flags;
    }
    Ctx()->playerTeamToken = 5; // another side now
    // The monster still has 0x220 from the last case, which gave 1 on the own side. Once the team
    // token differs, the side decides and the flags no longer count.
    EXPECT_EQ(CharCliAgentGetAllegiance(20), 3u);
}

TEST_F(CharCliTest, ResetEmptiesThePlayersAndKeepsTheMapBits) {
    // The mission client and the character client each hold a player id, and the test sets both.
    // The lines up to the reset then fill one field of each kind, so that what is cleared can be
    // told from what stays.
    MissionCliGetContext()->playerId = 1;
    SetPlayer(1, u"c1", u"One", 7);
    CharCliPlayerGrow(Ctx(), 1)->data[CHAR_DATA_FLAGS] = CHAR_PLAYER_FLAG_PVP;
    Ctx()->playerId = 1;
    EXPECT_TRUE(CharCliIsPvpCharacter());
    Ctx()->mapBits.Add(0xF0F0);
    Ctx()->missionBits[2].Add(9);
    Ctx()->gateIdList.Add(4);
    Ctx()->stat[3][1] = 8;
    CharCliStrSet(&Ctx()->playerNameOverride, u"renamed");
    CharMsgAccumText(&Ctx()->chatTextAccum, u"ab");
    CharCliContextReset();
    EXPECT_EQ(Ctx()->playerArray.Count(), 0u);
    // The order of these checks matters: the count and the name leave the table empty, while
    // asking for the controlled agent grows record 1 again.
    EXPECT_EQ(CharCliPlayerGetName(1), nullptr);
    EXPECT_EQ(CharCliAgentGetControlled(), 0u); // the record grew back empty
    EXPECT_FALSE(CharCliIsPvpCharacter());
    EXPECT_EQ(Ctx()->playerNameOverride, nullptr);
    EXPECT_EQ(Ctx()->chatTextAccum.Count(), 0u);
    EXPECT_EQ(Ctx()->stat[3][1], 0);
    // Infinity equals no real position, so whatever is sent first after a reset differs from it.
    EXPECT_TRUE(std::isinf(Ctx()->lastSentPos.x));
    // The map bits, mission bits and gate ids are kept, with their contents.
    ASSERT_EQ(Ctx()->mapBits.Count(), 1u);
    EXPECT_EQ(Ctx()->mapBits[0], 0xF0F0u);
    EXPECT_EQ(Ctx()->missionBits[2].Count(), 1u);
    EXPECT_EQ(Ctx()->gateIdList.Count(), 1u);
}

TEST_F(CharCliTest, ControlledObjectFollowsItsAgent) {
    // Set before the agent is created, because the controlled object is expected as soon as
    // CreateAgent returns.
    Ctx()->playerId = 2;
    CreateAgent(30, 1, CHAR_CLASS_PLAYER_BASE + 2);
    ASSERT_NE(Ctx()->playerControlledChar, nullptr);
    EXPECT_EQ(Ctx()->playerControlledChar->m_agent, 30u);
    agtest::Recv(33, {30}); // the agent leaves
    // The pointer has to be cleared along with the agent, or it would point at a destroyed object.
    // The list of characters is empty as well.
    EXPECT_EQ(Ctx()->playerControlledChar, nullptr);
    EXPECT_EQ(Ctx()->charList.Head(), nullptr);
}

// ---- the channel
// -------------------------------------------------------------------------------------------

TEST_F(CharCliTest, EverySenderWritesItsDefinitionsRecord) {
    // A message id and a call that must produce it. The arguments are mostly zeros, since only the
    // id and the size of the record are checked.
    struct Row {
        u32 id;
        std::function<void()> send;
    };
    const Row rows[] = {
        {12, [] { CharMsgSendOut12(0, 0, 0); }},
        {13, [] { CharMsgSendOut13(0, 0, 0); }},
        {15, [] { CharMsgSendOut15(0); }},
        {16, [] { CharMsgSendOut16(0); }},
        {17, [] { CharMsgSendOut17(); }},
        {18, [] { CharMsgSendOut18(0, 0); }},
        {19, [] { CharMsgSendOut19(0, 0); }},
        {20, [] { CharMsgSendOut20(0, 0); }},
        {21, [] { CharMsgSendOut21(0); }},
        {22, [] { CharMsgSendOut22(0); }},
        {23, [] { CharMsgSendOut23(0, 0); }},
        {24, [] { CharMsgSendOut24(0, 0.0f, 0.0f, 0); }},
        {25, [] { CharMsgSendOut25(0.0f, 0.0f, 0); }},
        {26, [] { CharMsgSendOut26(0, 0, 0, 0); }},
        {27, [] { CharMsgSendOut27(0, 0, 0); }},
        {28, [] { CharMsgSendOut28(0); }},
        {29, [] { CharMsgSendOut29(0); }},
        {30, [] { CharMsgSendOut30(0); }},
        {31, [] { CharMsgSendOut31(0, 0); }},
        {32, [] { CharMsgSendOut32(0, 0); }},
        {33, [] { CharMsgSendOut33(0, 0); }},
        {34, [] { CharMsgSendOut34(0, 0); }},
        {35, [] { CharMsgSendOut35(0, 0, 0); }},
        {36, [] { CharMsgSendOut36(0, 0); }},
        {37, [] { CharMsgSendOut37(0, 0, 0, 0); }},
        {38, [] { CharMsgSendOut38(); }},
        {39, [] { CharMsgSendOut39(0); }},
        {40, [] { CharMsgSendOut40(0); }},
        {42, [] { CharMsgSendOut42(0, 0); }},
        {44, [] { CharMsgSendOut44(); }},
        {45, [] { CharMsgSendOut45(0); }},
        {46, [] { CharMsgSendOut46(0); }},
        {47, [] { CharMsgSendOut47(0, 0); }},
        {48, [] { CharMsgSendOut48(0); }},
        {49, [] { CharMsgSendOut49(0); }},
        {51, [] { CharMsgSendOut51(0, 0, 0); }},
        {53, [] { CharMsgSendOut53(0, 0, nullptr); }},
        {54, [] { CharMsgSendOut54(0, 0, 0, 0, 0, 0, 0, 0); }},
        {55, [] { CharMsgSendOut55(0, 0); }},
        {56, [] { CharMsgSendOut56(0, 0, nullptr); }},
        {57, [] { CharMsgSendOut57(0); }},
        {58, [] { CharMsgSendOut58(0); }},
        {59, [] { CharMsgSendOut59(0.0f, 0.0f, 0, 0.0f, 0.0f, 0); }},
        {60, [] { CharMsgSendOut60(0.0f, 0.0f, 0); }},
        {61, [] { CharMsgSendOut61(0, 0); }},
        {62, [] { CharMsgSendOut62(0, 0); }},
        {63, [] { CharMsgSendOut63(0, 0); }},
        {64, [] { CharMsgSendOut64(0); }},
        {65, [] { CharMsgSendOut65(0); }},
        {66, [] { CharMsgSendOut66(0); }},
        {68, [] { CharMsgSendOut68(0, 0, 0, 0); }},
        {69, [] { CharMsgSendOut69(0.0f, 0.0f, 0); }},
        {70, [] { CharMsgSendOut70(0.0f, 0.0f, 0); }},
        {71, [] { CharMsgSendOut71(0); }},
        {73, [] { CharMsgSendOut73(0); }},
        {76, [] { CharMsgSendOut76(0, u""); }},
        {77, [] { CharMsgSendOut77(0, 0, 0); }},
        {78, [] { CharMsgSendOut78(0, 0, 0, 0); }},
        {79, [] { CharMsgSendOut79(0, 0); }},
        {80, [] { CharMsgSendOut80(0, 0); }},
        {81, [] { CharMsgSendOut81(0); }},
        {82, [] { CharMsgSendOut82(0, 0, 0, 0, 0, 0, 0); }},
        {83, [] { CharMsgSendOut83(0); }},
        {84, [] { CharMsgSendOut84(0, 0); }},
        {85, [] { CharMsgSendOut85(0, 0); }},
        {86, [] { CharMsgSendOut86(0); }},
        {87, [] { CharMsgSendOut87(); }},
        {88, [] { CharMsgSendOut88(); }},
        {89, [] { CharMsgSendOut89(0); }},
        {90, [] { CharMsgSendOut90(0, 0, 0, 0); }},
        {92, [] { CharMsgSendOut92(0, 0, 0, 0, 0); }},
        {93, [] { CharMsgSendOut93(0, 0, 0, 0); }},
        {94, [] { CharMsgSendOut94(0, 0); }},
        {95, [] { CharMsgSendOut95(u""); }},
        {96, [] { CharMsgSendOut96(u"", 0); }},
        {190, [] { CharMsgSendOut190(u"", 0); }},
        {191, [] { CharMsgSendOut191(0, 0); }},
        {14, [] { CharMsgSendOut14(0, 0, nullptr, nullptr); }},
        {41, [] { CharMsgSendOut41(0, 0, nullptr); }},
        {50, [] { CharMsgSendOut50(0, 0, 0, nullptr); }},
        {52, [] { CharMsgSendOut52(0, u"", u""); }},
        {67, [] { CharMsgSendPrefBlob(0, nullptr); }},
        {72, [] { CharMsgSendTransact(0, 0, 0, nullptr, nullptr, 0, 0, nullptr, nullptr); }},
        {74, [] { CharMsgSendOut74(0, 0, 0, 0, nullptr, 0, 0, nullptr); }},
        {75,
         [] {
             // The mere presence of a quantity list makes CharMsgSendTransact choose 75; without
             // one, as in the row for 72, it sends 72. The quantity of 1 plays no part in that
             // choice.
             u8 q = 1;
             u32 item = 7;
             CharMsgSendTransact(0, 0, 1, &item, &q, 0, 0, nullptr, nullptr);
         }},
        {91, [] { CharMsgSendOut91(0, 0, nullptr); }},
    };
    std::vector<u32> seen;
    for (const Row &row : rows) {
        s_sent.clear();
        row.send();
        // Exactly one record per call: a sender that sends nothing or twice stops the test here,
        // before s_sent[0] is read.
        ASSERT_EQ(s_sent.size(), 1u) << row.id;
        EXPECT_EQ(s_sent[0].Word(0), row.id);
        const MsgSendDef *def = nullptr;
        // Definitions are found by the id in their first word, not by their place in the table,
        // because the ids have gaps.
        for (u32 i = 0; i < MsgTableChar.sendCount; ++i)
            if (MsgTableChar.sendDefs[i].msg[0] == row.id) def = &MsgTableChar.sendDefs[i];
        ASSERT_NE(def, nullptr) << row.id;
        // The size worked out from the definition must match the bytes the sender passed, so a
        // field added to only one of the two shows up here.
        EXPECT_EQ(s_sent[0].bytes.size(), MsgDefGetRecordBytes(def->msg, def->count, 512)) << row.id;
        seen.push_back(row.id);
    }
    // Sorting puts equal ids side by side, which std::unique needs to find them. Each id was found
    // in the table, so no duplicates and an equal count together mean that every definition has
    // its row.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), (size_t)MsgTableChar.sendCount);
}

TEST_F(CharCliTest, SendersClampPackAndCopyLists) {
    // A transaction without quantities goes as 72, with give quantities as 75 (receive side all 1).
    const u32 give[3] = {101, 102, 103};
    const u32 receive[2] = {201, 202};
    CharMsgSendTransact(1, 5, 3, give, nullptr, 6, 0, nullptr, nullptr);
    const u8 quantities[3] = {2, 1, 5};
    CharMsgSendTransact(1, 5, 3, give, quantities, 6, 2, receive, nullptr);
    ASSERT_EQ(s_sent.size(), 2u);
    const Sent &m72 = s_sent[0];
    // The layout in words: the id at 0, the give count at 3, sixteen item slots from 4 to 19, the
    // second value at 20 and the receive count at 21. The slots are always sixteen, so what
    // follows does not move with the count.
    EXPECT_EQ(m72.Word(0), 72u);
    EXPECT_EQ(m72.Word(3), 3u);
    EXPECT_EQ(m72.Word(4), 101u);
    EXPECT_EQ(m72.Word(6), 103u);
    EXPECT_EQ(m72.Word(4 + 16), 6u);
    EXPECT_EQ(m72.Word(5 + 16), 0u);
    const Sent &m75 = s_sent[1];
    EXPECT_EQ(m75.Word(0), 75u);
    EXPECT_EQ(m75.Word(3), 3u);
    // Byte 80, just after the sixteen give slots, holds the count of quantities, followed by
    // sixteen bytes of room for them. The receive side therefore starts at 80 + 4 + 16 = 100.
    size_t q = 4 * (4 + 16);
    EXPECT_EQ(m75.Word(q / 4), 3u);
    EXPECT_EQ(std::vector<u8>(m75.bytes.begin() + q + 4, m75.bytes.begin() + q + 7),
              std::vector<u8>({2, 1, 5}));
    size_t afterGive = q + 4 + 16;
    u32 value2, receiveCount, receiveFirst, receiveQuantityCount;
    memcpy(&value2, &m75.bytes[afterGive], 4);
    memcpy(&receiveCount, &m75.bytes[afterGive + 4], 4);
    memcpy(&receiveFirst, &m75.bytes[afterGive + 8], 4);
    // From byte 100 come the value, the receive count at 104, sixteen slots of 4 bytes from 108
    // and the quantity count at 172.
    memcpy(&receiveQuantityCount, &m75.bytes[afterGive + 8 + 64], 4);
    EXPECT_EQ(value2, 6u);
    EXPECT_EQ(receiveCount, 2u);
    EXPECT_EQ(receiveFirst, 201u);
    EXPECT_EQ(receiveQuantityCount, 2u);
    // No receive quantities were given, so the sender fills in a 1 for each of the two items.
    EXPECT_EQ(m75.bytes[afterGive + 8 + 64 + 4], 1u);
    EXPECT_EQ(m75.bytes[afterGive + 8 + 64 + 5], 1u);

    s_sent.clear();
    // Ten skills are cut to the eight the record holds. The count is at word 2 and the skills at 3
    // to 10, so word 10 is the eighth and last.
    u32 skills[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CharMsgSendOut91(4, 10, skills);
    EXPECT_EQ(s_sent[0].Word(2), 8u);
    EXPECT_EQ(s_sent[0].Word(10), 8u);
    // Twenty entries are cut to sixteen in both lists. The attributes take words 3 to 18, the
    // second count is at 19 and the levels follow from 20, so levels[15] lands at word 35.
    u32 attribs[20] = {}, levels[20] = {};
    levels[15] = 12;
    CharMsgSendOut14(4, 20, attribs, levels);
    EXPECT_EQ(s_sent[1].Word(2), 16u);
    EXPECT_EQ(s_sent[1].Word(3 + 16), 16u);
    EXPECT_EQ(s_sent[1].Word(3 + 16 + 1 + 15), 12u);
    // A point takes one word, x in the low half and y in the high half: (3, -2) gives 0xFFFE0003
    // and (-1, 4) gives 0x0004FFFF. x has to be cut to 16 bits, or the sign bits of -1 would
    // overwrite y.
    const CharMinimapPoint points[2] = {{3, -2}, {-1, 4}};
    CharMsgSendOut41(9, 2, points);
    EXPECT_EQ(s_sent[2].Word(3), 0xFFFE0003u);
    EXPECT_EQ(s_sent[2].Word(4), 0x0004FFFFu);
    CharMsgSendOut74(1, 7, 2, 2, give, 3, 0, nullptr);
    EXPECT_EQ(s_sent[3].Word(2), 1u); // the flag as 0 or 1
    // Texts are cut to their room, terminator included.
    CharMsgSendOut52(1, u"A name far longer than thirty-one characters", u"TAGTAGTAG");
    // The name starts at byte 8 and has 64 bytes, 32 characters with the terminator, so 31 remain;
    // the tag after it keeps five. Both strings are read up to their terminator, so a sender that
    // left it out would give a longer text.
    std::u16string name((const char16_t *)(s_sent[4].bytes.data() + 8));
    std::u16string tag((const char16_t *)(s_sent[4].bytes.data() + 8 + 64));
    EXPECT_EQ(name.size(), 31u);
    EXPECT_EQ(tag, u"TAGTA");
}

// Record forms of the chunk messages.
std::vector<u8> TextRecord(u32 id, const std::u16string &text) {
    std::vector<u8> rec(4 + 122 * 2, 0);
    memcpy(rec.data(), &id, 4);
    memcpy(rec.data() + 4, text.data(), text.size() * 2);
    return rec;
}
std::vector<u8> ListRecord(u32 id, std::vector<u32> values, u32 room, int selector = -1) {
    std::vector<u32> words = {id};
    if (selector >= 0) words.push_back((u32)selector);
    // The count is taken before the values are padded to the room, so the record tells how many
    // are real. The list must not be longer than the room. A negative selector leaves that word
    // out.
    words.push_back((u32)values.size());
    values.resize(room);
    words.insert(words.end(), values.begin(), values.end());
    std::vector<u8> rec(words.size() * 4);
    memcpy(rec.data(), words.data(), rec.size());
    return rec;
}
// Calls the handler directly, without a connection, so the record must already have the form that
// decoding would give it.
u32 Deliver(MsgHandler handler, const std::vector<u8> &record) {
    return handler(record.data(), nullptr);
}

TEST_F(CharCliTest, ChunksCollectUntilTheirCap) {
    const ChCliApiRecvProcs *api = g_chCliApiRecvSeam.Get();
    EXPECT_EQ(Deliver(api->msg0x5c, TextRecord(92, u"ab")), 1u);
    EXPECT_EQ(Deliver(api->msg0x5c, TextRecord(92, u"cd")), 1u);
    EXPECT_EQ(Str(CharMsgAccumTextGet(&Ctx()->chatTextAccum)), u"abcd");
    // Emptying ends one collection: the text reads as null until the next chunk, which starts a
    // new one instead of following "abcd".
    CharMsgAccumEmpty(&Ctx()->chatTextAccum);
    EXPECT_EQ(CharMsgAccumTextGet(&Ctx()->chatTextAccum), nullptr);
    Deliver(api->msg0x5c, TextRecord(92, u"x"));
    EXPECT_EQ(Str(CharMsgAccumTextGet(&Ctx()->chatTextAccum)), u"x");

    std::vector<u32> sixteen(16), eight(8);
    for (u32 i = 0; i < 16; ++i) sixteen[i] = i;
    for (u32 i = 0; i < 8; ++i) eight[i] = 100 + i;
    // Both messages go through one handler and add to the same list although their room differs:
    // 16 + 8 = 24 values, with the second record's 100 right behind the 15.
    Deliver(api->msg0x83_0xd6, ListRecord(131, sixteen, 16));
    Deliver(api->msg0x83_0xd6, ListRecord(214, eight, 8));
    const TArray<u32> &first = Ctx()->accumIntList[0];
    ASSERT_EQ(first.Count(), 24u);
    EXPECT_EQ(first[15], 15u);
    EXPECT_EQ(first[16], 100u);
    // The selector picks the list: 2 goes to list 1, and 0 to list 0, which grows to 24 + 1 = 25.
    Deliver(api->msg0xdf, ListRecord(223, {7, 8}, 16, 2));
    Deliver(api->msg0xdf, ListRecord(223, {9}, 16, 0));
    EXPECT_EQ(Ctx()->accumIntList[1].Count(), 2u);
    EXPECT_EQ(first.Count(), 25u);

    // A server that never closes a collection stops it at the cap instead of growing without end.
    std::u16string chunk(121, u'w');
    u32 chunks = 0;
    // Fills up to the last chunk that still fits, counting the "x" left from above. The next chunk
    // would pass the cap, and it empties the whole collection rather than being cut.
    while (Ctx()->chatTextAccum.Count() + 121 <= CHAR_ACCUM_TEXT_MAX) {
        Deliver(api->msg0x5c, TextRecord(92, chunk));
        ++chunks;
    }
    // Guards against a cap so small that long texts would be lost: more than 500 chunks of 121
    // characters have to fit.
    EXPECT_GT(chunks, 500u);
    Deliver(api->msg0x5c, TextRecord(92, chunk));
    EXPECT_EQ(Ctx()->chatTextAccum.Count(), 0u);
    std::vector<u32> full(64, 1);
    // Records of 64 values fill the list exactly to its cap, which is still allowed. Only the
    // record after that goes past it and empties the list.
    for (u32 i = 0; i < CHAR_ACCUM_LIST_MAX / 64; ++i) Deliver(api->msg0xbe, ListRecord(190, full, 64));
    EXPECT_EQ(Ctx()->scoreValueAccum.Count(), CHAR_ACCUM_LIST_MAX);
    Deliver(api->msg0xbe, ListRecord(190, full, 64));
    EXPECT_EQ(Ctx()->scoreValueAccum.Count(), 0u);
}

} // namespace char_test
