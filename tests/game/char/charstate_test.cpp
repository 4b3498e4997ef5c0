// The character client's state from the server's messages: agent events, values and equipment, attributes,
// buffs, the quest log, markers, the explored map and the mission bits, each driven through its handler.
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chcliagentmsg.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chcliattrib.h"
#include "game/char/cli/chclibuff.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclimorale.h"
#include "game/char/cli/chcliprof.h"
#include "game/char/cli/chcliquest.h"
#include "game/char/cli/chclireq.h"
#include "game/char/cli/chcliskill.h"
#include "game/mission/cli/mscliint.h"
#include "game/clientseam.h"
#include "game/const/constattrib.h"
#include "game/const/constaura.h"
#include "game/const/constcostume.h"
#include "game/const/constdefs.h"
#include "game/gamemsg.h"
#include "game/seam/avcharseam.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/char/charrec.h"
#include "tests/engine/agent/agtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace charstate_test {

// ---- recorders
// ---------------------------------------------------------------------------------------------

struct Msg {
    u32 id;
    std::vector<u32> words;
};
inline std::vector<Msg> s_msgs;

struct Watched {
    u32 id, words; // words copied from the record; ~0u: the message parameter itself
};
const Watched kWatched[] = {
    {UI_MSG_ATTRIB_CHANGED, 2},          {UI_MSG_ATTRIB_POINTS_CHANGED, 2}, {UI_MSG_ATTRIB_REMOVED, 2},
    {UI_MSG_BUFF_TARGET_REMOVED, ~0u},   {UI_MSG_BUFF_SOURCE_REMOVED, 2},   {UI_MSG_QUEST_REMOVED, 1},
    {UI_MSG_EXPLORED_MAP_CHANGED, 0},    {UI_MSG_MAP_MARKER_CHANGED, ~0u},  {UI_MSG_QUEST_COMPLETE, 2},
    {UI_MSG_CHAR_PROP_CHANGED, 2},       {UI_MSG_CHAR_PROP_REMOVED, 1},     {UI_MSG_AGENT_PROFESSIONS_SET, 3},
    {UI_MSG_CHALLENGE_DESC_CHANGED, 1},  {UI_MSG_QUEST_POSITION_CHANGED, 1},  {UI_MSG_OBSERVER_CHAR_CHANGED, ~0u},
    {UI_MSG_OBSERVER_PARTY_CHANGED, ~0u}, {UI_MSG_SCORE_HISTORY_SLICE_ADDED, 1}, {UI_MSG_AGENT_KNOWN_REMOVED, 1},
    {UI_MSG_ACCOUNT_NAME_SET, 0},        {UI_MSG_ACCOUNT_NAME_CHANGED, 0},     {UI_MSG_MINION_NAME_CHANGED, 1},
};

i32 Recorder(const FrameMsgHdr &hdr, void *data, void *) {
    for (const Watched &w : kWatched) {
        if (w.id != hdr.msgId) continue;
        Msg m{hdr.msgId, {}};
        if (hdr.msgId == UI_MSG_OBSERVER_PARTY_CHANGED) {
            const GameMsgObserverParty &party = *(const GameMsgObserverParty *)data;
            m.words.assign(party.teamTokens, party.teamTokens + party.count);
            s_msgs.push_back(m);
            continue;
        }
        if (w.words == ~0u) m.words.push_back((u32)(unsigned_ptr)data);
        else
            for (u32 i = 0; i < w.words; ++i) m.words.push_back(((const u32 *)data)[i]);
        s_msgs.push_back(m);
    }
    return 0;
}
std::vector<std::vector<u32>> MsgsOf(u32 id) {
    std::vector<std::vector<u32>> out;
    for (const Msg &m : s_msgs)
        if (m.id == id) out.push_back(m.words);
    return out;
}

inline std::vector<std::vector<u32>> s_sent;
inline const CharMsgGcProcs s_recordingGc = {[](u32 bytes, const void *record) {
    s_sent.push_back(std::vector<u32>((const u32 *)record, (const u32 *)record + bytes / 4));
}};

// The agent view: each call as a line of text.
inline std::vector<std::string> s_av;
std::string Line(const char *name, std::initializer_list<long long> values) {
    std::string line = name;
    for (long long v : values) line += " " + std::to_string(v);
    return line;
}
GameAvCharProcs MakeAv() {
    GameAvCharProcs p = g_gameAvCharSeam.Defaults();
    p.avCharQueueAction = [](u32 agent, u32 code, u32 a, u32 b, u32 c) {
        s_av.push_back(Line("action", {agent, code, a, b, c}));
    };
    p.avCharSetLevel = [](u32 agent, u32 level) { s_av.push_back(Line("level", {agent, level})); };
    p.avCharSetAura = [](u32 agent, u32 aura, u32 on) { s_av.push_back(Line("aura", {agent, aura, on})); };
    p.avCharSetPart = [](u32 agent, u32 part, u32 item) { s_av.push_back(Line("part", {agent, part, item})); };
    p.avCharClearPart = [](u32 agent, u32 part) { s_av.push_back(Line("clear", {agent, part})); };
    p.avCharQueueValueChange = [](u32 agent, u32 a, float value, u32 pending, u32 kind) {
        s_av.push_back(Line("value", {agent, a, (long long)value, pending, kind}));
    };
    p.avCharSetBaseModifier = [](u32 agent, float, float) { s_av.push_back(Line("modifier", {agent})); };
    p.avCharHasView = [](u32 agent) { return agent == 5; };
    return p;
}
inline const GameAvCharProcs s_avProcs = MakeAv();

// Items by id for the equipment props.
inline std::vector<std::pair<u32, ClientItemData>> s_items;
inline const ClientItemProcs s_itemProcs = {[](u32 item) -> const ClientItemData * {
                                                for (auto &entry : s_items)
                                                    if (entry.first == item) return &entry.second;
                                                return nullptr;
                                            },
                                            []() -> u32 { return 0; },
                                            [](u32, u32, bool *visible) -> u32 {
                                                *visible = false;
                                                return 0;
                                            },
                                            [](u32) -> u32 { return 0; }};

using chartest::Rec;

class CharStateTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        TimeSetContextClock(0x01D0000000000000ull, 1000);
        TimeUseContextClock();
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (const Watched &w : kWatched) FrameRegisterMessage(recorder, w.id);
        ASSERT_TRUE(AgentSetWorldDims(-50000, -50000, 50000, 50000));
        g_agentMapSeam.Register(&agtest::s_stubMap);
        g_charMsgGcSeam.Register(&s_recordingGc);
        g_gameAvCharSeam.Register(&s_avProcs);
        g_clientItemSeam.Register(&s_itemProcs);
        CharMsgRegister();
        CharCliGetContext();
        s_msgs.clear();
        s_sent.clear();
        s_av.clear();
        s_items.clear();
    }
    void TearDown() override {
        g_clientItemSeam.Register(nullptr);
        g_gameAvCharSeam.Register(nullptr);
        g_charMsgGcSeam.Register(nullptr);
        g_agentMapSeam.Register(nullptr);
        FrameCoreShutdown();
        TimeUseSystemClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    static CharCliContext *Ctx() { return CharCliGetContext(); }
    static const ChCliApiRecvProcs *Api() { return g_chCliApiRecvSeam.Get(); }
    static void CreateChar(u32 agent, u32 classWord = CHAR_CLASS_MONSTER_BASE + 1) {
        CreateAt(agent, classWord, (float)agent * 100, 0, 0);
    }
    static void CreateAt(u32 agent, u32 classWord, float x, float y, u32 team) {
        agtest::CreateMsg msg;
        msg.agent = agent;
        msg.def = TN_AGENTDEF_CHAR;
        msg.defValue = classWord;
        msg.x = x;
        msg.y = y;
        msg.team = team;
        agtest::Create(msg);
    }
    PropContext *m_context = nullptr;
};

// ---- agent events, values and equipment
// ------------------------------------------------------------------------------------

TEST_F(CharStateTest, CombinedEventsQueueOneActionAndClearTheirWords) {
    const u32 agent = 3;
    Rec(158).U32(23).U32(agent).U32(0xA).To(Api()->msg0x9e);
    Rec(158).U32(24).U32(agent).U32(0xB).To(Api()->msg0x9e);
    Rec(158).U32(22).U32(agent).U32(77).To(Api()->msg0x9e);
    Rec(158).U32(22).U32(agent).U32(78).To(Api()->msg0x9e);
    // Word C outranks A and B; type 28 sets bit 4 of A.
    Rec(158).U32(25).U32(agent).U32(0xC).To(Api()->msg0x9e);
    Rec(159).U32(22).U32(agent).U32(0).U32(79).To(Api()->msg0x9f);
    Rec(158).U32(23).U32(agent).U32(1).To(Api()->msg0x9e);
    Rec(158).U32(28).U32(agent).U32(80).To(Api()->msg0x9e);
    EXPECT_EQ(s_av, (std::vector<std::string>{"action 3 5 77 11 10", "action 3 5 78 0 0", "action 3 6 79 12 0",
                                              "action 3 5 80 0 17"}));
    for (u32 word : Ctx()->pendingEventParams) EXPECT_EQ(word, 0u);
}

TEST_F(CharStateTest, SyntheticClientsKeepTheBookkeepingAwayFromTheView) {
    const u32 agent = 4;
    CreateChar(agent);
    Ctx()->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
    Rec(158).U32(36).U32(agent).U32(9).To(Api()->msg0x9e);
    Rec(158).U32(10).U32(agent).U32(55).To(Api()->msg0x9e); // steps before the view still run
    Rec(158).U32(64).U32(agent).U32(0).To(Api()->msg0x9e);
    EXPECT_TRUE(s_av.empty());
    EXPECT_EQ(CharCliAgentGetLevel(agent), 0u);
    EXPECT_EQ(Ctx()->pendingValueParam, 55u);
    EXPECT_EQ(Ctx()->eventAgent, agent);
    ASSERT_GT(Ctx()->agentPoolArray.Count(), agent);

    Ctx()->clientFlags = 0;
    Rec(158).U32(36).U32(agent).U32(9).To(Api()->msg0x9e);
    Rec(158).U32(67).U32(agent).U32(1).To(Api()->msg0x9e); // past the view's types
    // A value change of kind 16 takes the word of type 10 and clears it.
    Rec(161).U32(16).U32(agent).F32(-12).To(Api()->msg0xa1);
    Rec(161).U32(17).U32(agent).F32(3).To(Api()->msg0xa1);
    EXPECT_EQ(s_av, (std::vector<std::string>{"level 4 9", "value 4 0 -12 55 0", "value 4 0 3 0 1"}));
    EXPECT_EQ(CharCliAgentGetLevel(agent), 9u);
}

TEST_F(CharStateTest, BrokenAgentReportsAreDropped) {
    CreateChar(5);
    // Sources past the record's five, a prop past eight, a class value for no character, a viewless or
    // non-finite modifier.
    Rec(159).U32(14).U32(5).U32(5).U32(1).To(Api()->msg0x9f);
    Rec(110).U32(5).U32(9).U32(1).To(Api()->msg0x6e);
    Rec(173).U32(99).U32(3).To(Api()->msg0xad);
    Rec(53).U32(6).F32(1).F32(1).To(Api()->msg0x35);
    Rec(53).U32(5).F32(NAN).F32(1).To(Api()->msg0x35);
    EXPECT_TRUE(s_av.empty());
    EXPECT_EQ(CharCliAgentGetGroupA(5, 0) | CharCliAgentGetGroupA(5, 4), 0u);
    Rec(53).U32(5).F32(1).F32(2).To(Api()->msg0x35);
    Rec(159).U32(14).U32(5).U32(4).U32(7).To(Api()->msg0x9f);
    EXPECT_EQ(CharCliAgentGetGroupA(5, 4), 7u);
    EXPECT_EQ(s_av.front(), "modifier 5");
}

TEST_F(CharStateTest, EquipmentSwitchesCostumeAurasAndBundles) {
    // A costume body set with an aura, its item, and a bundle.
    u32 set = 1;
    while (set <= COSTUME_BODY_COUNT && ConstCostumeGetBody(set)->entry >= AURAS) ++set;
    ASSERT_LE(set, COSTUME_BODY_COUNT);
    const u32 aura = ConstCostumeGetBody(set)->entry;
    s_items.push_back({100, ClientItemData{ConstCostumeGetBody(set)->items[0][0], 1, 0, 0, 0, 0, 0}});
    s_items.push_back({200, ClientItemData{1, CLIENT_ITEM_TYPE_BUNDLE, 0, 0, 0, 0, 0}});
    const u32 agent = 6;
    CreateChar(agent);
    Rec(110).U32(agent).U32(7).U32(100).To(Api()->msg0x6e);
    Rec(110).U32(agent).U32(0).U32(200).To(Api()->msg0x6e);
    EXPECT_EQ(s_av, (std::vector<std::string>{"aura 6 " + std::to_string(aura) + " 1", "part 6 7 100",
                                              "part 6 0 200"}));
    EXPECT_EQ(MsgsOf(UI_MSG_CHAR_PROP_CHANGED), (std::vector<std::vector<u32>>{{agent, 200}}));
    s_av.clear();
    // All nine props at once, prop 7 now empty: the body part goes and its aura with it.
    Rec(109).U32(agent).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).To(Api()->msg0x6d);
    EXPECT_EQ(s_av[0], "clear 6 0");
    EXPECT_EQ(s_av[7], "aura 6 " + std::to_string(aura) + " 0");
    EXPECT_EQ(s_av[8], "clear 6 7");
    EXPECT_EQ(s_av[4], "clear 6 3"); // prop 4 is part 3
    EXPECT_EQ(MsgsOf(UI_MSG_CHAR_PROP_REMOVED), (std::vector<std::vector<u32>>{{agent}}));
}

// ---- attributes
// ----------------------------------------------------------------------------------------------

class CharAttribTest : public CharStateTest {
protected:
    void SetUp() override {
        CharStateTest::SetUp();
        // An attribute of the primary profession 1.
        u32 cursor = 0;
        m_attrib = ConstAttribEnumProfession(1, &cursor);
        ASSERT_LT(m_attrib, CHAR_ATTRIBS);
        ProfessionSet(kAgent, 1, 0, false);
        Rec(55).U32(kAgent).U32(9).U32(100).To(g_chCliAttribRecvSeam.Get()->msg0x37);
        Rec(59).U32(kAgent).U32(m_attrib).U32(7).U32(7).To(g_chCliAttribRecvSeam.Get()->msg0x3b);
        s_sent.clear();
        s_msgs.clear();
    }
    static constexpr u32 kAgent = 8;
    u32 m_attrib = 0;
};

TEST_F(CharAttribTest, RaisingSpendsTheNextLevelsPoints) {
    const CharAttrib *a = CharCliAgentGetAttribute(kAgent, m_attrib);
    EXPECT_EQ(a->nextCost, 9);
    CharCliAttribRaise(kAgent, m_attrib);
    EXPECT_EQ(a->baseValue, 8);
    EXPECT_EQ(a->nextCost, 11);
    EXPECT_EQ(CharCliAgentGetAttributePoints(kAgent), 0);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0], (std::vector<u32>{13, kAgent, 0, m_attrib}));
    // With too few points nothing happens.
    CharCliAttribSetPoints(kAgent, 8);
    EXPECT_EQ(CharCliAgentGetAttributePoints(kAgent), 0); // the pending raise still holds its points
    CharCliAttribRaise(kAgent, m_attrib);
    EXPECT_EQ(s_sent.size(), 1u);
    // Lowering refunds the current level's cost; at level 0 nothing is sent.
    CharCliAttribLower(kAgent, m_attrib);
    EXPECT_EQ(CharCliAgentGetAttributePoints(kAgent), 9);
    EXPECT_EQ(s_sent.back(), (std::vector<u32>{12, kAgent, 1, m_attrib}));
}

TEST_F(CharAttribTest, AnswersTakeTheOldestChangeBackAndFreeItsSequence) {
    CharCliAttribSetPoints(kAgent, 40);
    CharCliAttribRaise(kAgent, m_attrib); // sequence 0, 9 points
    CharCliAttribRaise(kAgent, m_attrib); // sequence 1, 11 points
    const CharAttrib *a = CharCliAgentGetAttribute(kAgent, m_attrib);
    EXPECT_EQ(a->baseValue, 9);
    // An answer that is not the oldest leaves everything pending.
    Rec(54).U32(kAgent).U32(1).To(g_chCliAttribRecvSeam.Get()->msg0x36);
    EXPECT_EQ(a->baseValue, 9);
    EXPECT_EQ(CharCliAgentGetAttributePoints(kAgent), 20);
    // The server's values after the first answer already hold the first raise.
    Rec(54).U32(kAgent).U32(0).To(g_chCliAttribRecvSeam.Get()->msg0x36);
    EXPECT_EQ(a->baseValue, 8);
    Rec(59).U32(kAgent).U32(m_attrib).U32(8).U32(8).To(g_chCliAttribRecvSeam.Get()->msg0x3b);
    Rec(56).U32(kAgent).U32(31).To(g_chCliAttribRecvSeam.Get()->msg0x38);
    EXPECT_EQ(a->baseValue, 9); // the second raise stays applied
    EXPECT_EQ(CharCliAgentGetAttributePoints(kAgent), 20);
    Rec(54).U32(kAgent).U32(1).To(g_chCliAttribRecvSeam.Get()->msg0x36);
    // Sequences come back last freed first.
    CharCliAttribLower(kAgent, m_attrib);
    CharCliAttribLower(kAgent, m_attrib);
    CharCliAttribLower(kAgent, m_attrib);
    ASSERT_EQ(s_sent.size(), 5u);
    EXPECT_EQ(s_sent[2][2], 1u);
    EXPECT_EQ(s_sent[3][2], 0u);
    EXPECT_EQ(s_sent[4][2], 2u);
}

TEST_F(CharAttribTest, VisibleListFollowsTheProfessions) {
    // Every attribute of the primary profession shows; a secondary's primary attribute never does.
    u32 secondary = 2, secondaryPrimary = CHAR_ATTRIBS, secondaryOther = CHAR_ATTRIBS;
    u32 cursor = 0;
    for (u32 id; (id = ConstAttribEnumProfession(secondary, &cursor)) < CHAR_ATTRIBS;)
        (ConstAttribIsPrimary(id) ? secondaryPrimary : secondaryOther) = id;
    ASSERT_LT(secondaryPrimary, CHAR_ATTRIBS);
    ASSERT_LT(secondaryOther, CHAR_ATTRIBS);
    Rec(182).U32(kAgent).U32(1).U32(secondary).U32(0).To(g_chCliAttribRecvSeam.Get()->msg0xb6);
    std::vector<u32> listed;
    cursor = 0;
    while (const CharAttrib *a = CharCliAgentEnumAttributes(kAgent, &cursor)) listed.push_back(a->id);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    EXPECT_NE(std::find(listed.begin(), listed.end(), secondaryOther), listed.end());
    EXPECT_EQ(std::find(listed.begin(), listed.end(), secondaryPrimary), listed.end());
    EXPECT_EQ(CharCliAgentGetAttribute(kAgent, secondaryPrimary)->nextCost, -1);
    // Dropping the secondary profession removes its untouched attributes.
    Rec(182).U32(kAgent).U32(1).U32(0).U32(0).To(g_chCliAttribRecvSeam.Get()->msg0xb6);
    auto removed = MsgsOf(UI_MSG_ATTRIB_REMOVED);
    EXPECT_NE(std::find(removed.begin(), removed.end(), std::vector<u32>{kAgent, secondaryOther}), removed.end());
    EXPECT_EQ(MsgsOf(UI_MSG_AGENT_PROFESSIONS_SET).back(), (std::vector<u32>{kAgent, 1, 0}));
    // Ids and levels past the tables are refused.
    Rec(59).U32(kAgent).U32(CHAR_ATTRIBS).U32(1).U32(1).To(g_chCliAttribRecvSeam.Get()->msg0x3b);
    Rec(59).U32(kAgent).U32(m_attrib).U32(13).U32(13).To(g_chCliAttribRecvSeam.Get()->msg0x3b);
    EXPECT_EQ(CharCliAgentGetAttribute(kAgent, m_attrib)->baseValue, 7);
}

// ---- buffs
// ---------------------------------------------------------------------------------------------------

TEST_F(CharStateTest, BuffListsStaySortedAndRefuseRepeats) {
    for (u32 buff : {7u, 3u, 5u, 3u}) Rec(64).U32(2).U32(9).U32(40).U32(1).U32(buff).To(Api()->msg0x40);
    std::vector<u32> ids;
    u32 cursor = 0;
    while (const BuffTarget *b = BuffTargetEnum(2, &cursor)) ids.push_back(b->buffId);
    EXPECT_EQ(ids, (std::vector<u32>{3, 5, 7}));
    Rec(67).U32(2).U32(5).To(Api()->msg0x43);
    Rec(67).U32(2).U32(5).To(Api()->msg0x43);
    EXPECT_EQ(MsgsOf(UI_MSG_BUFF_TARGET_REMOVED), (std::vector<std::vector<u32>>{{5}}));
    cursor = 0;
    EXPECT_EQ(BuffTargetEnum(2, &cursor)->buffId, 3u);
    EXPECT_EQ(BuffTargetEnum(2, &cursor)->buffId, 7u);

    // Sources belong to the source agent; the last one's removal leaves an empty state.
    Rec(62).U32(2).U32(9).U32(40).U32(1).U32(11).To(Api()->msg0x3e);
    Rec(63).U32(9).U32(11).To(Api()->msg0x3f);
    cursor = 0;
    EXPECT_EQ(BuffSourceEnum(9, &cursor), nullptr);
    EXPECT_EQ(MsgsOf(UI_MSG_BUFF_SOURCE_REMOVED), (std::vector<std::vector<u32>>{{9, 11}}));
    Rec(63).U32(12).U32(1).To(Api()->msg0x3f); // no state: logged, nothing else

    // A timed buff's extension restarts its clock.
    Rec(65).U32(2).U32(40).U32(1).U32(20).F32(10).To(Api()->msg0x41);
    Rec(66).U32(2).U32(3).U32(20).F32(4).To(g_chCliBuffRecvSeam.Get()->msg0x42);
    cursor = 2;
    const BuffTarget *timed = BuffTargetEnum(2, &cursor);
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->buffId, 20u);
    EXPECT_EQ(timed->duration, 4.0f);
    EXPECT_EQ(timed->startMs, TimeGetMs());
    EXPECT_EQ(timed->value, 1u); // the value stays
}

// ---- quest log and markers
// -----------------------------------------------------------------------------------

TEST_F(CharStateTest, QuestLogKeepsItsRulesForMissingQuests) {
    // A gate for a quest that is not in the log still sets its bit and reports the removal.
    Rec(73).U32(40).To(Api()->msg0x49);
    EXPECT_EQ(Ctx()->gateIdList.Count(), 2u);
    EXPECT_EQ(Ctx()->gateIdList[1], 1u << 8);
    EXPECT_EQ(MsgsOf(UI_MSG_QUEST_REMOVED), (std::vector<std::vector<u32>>{{40}}));
    // A second description before the first stores nothing.
    Rec(79).U32(41).U32(0).Text(u"n", 8).Text(u"t", 8).Text(u"", 8).U32(3).To(Api()->msg0x4f);
    Rec(83).U32(41).Text(u"late", 128).To(Api()->msg0x53);
    CharQuestDescription d;
    EXPECT_FALSE(CharCliQuestGetDescription(41, &d));
    EXPECT_TRUE(MsgsOf(UI_MSG_CHALLENGE_DESC_CHANGED).empty());
    // Listed quests may not claim their descriptions.
    Rec(79).U32(42).U32(1).Text(u"n", 8).Text(u"t", 8).Text(u"", 8).U32(3).To(Api()->msg0x4f);
    EXPECT_EQ(CharCliQuestEnum(1), -1);
    // A position for a quest that is not active is kept silently.
    Rec(80).U32(41).F32(5).F32(6).U32(1).U32(20).To(Api()->msg0x50);
    EXPECT_TRUE(MsgsOf(UI_MSG_QUEST_POSITION_CHANGED).empty());
    u32 active = 99, mapId = 0;
    CharPos pos;
    EXPECT_FALSE(CharCliQuestGetActive(&active, &pos, &mapId));
    EXPECT_EQ(active, 0u);
    EXPECT_TRUE(std::isinf(pos.x));
    EXPECT_EQ(mapId, MISSIONS);
    Rec(82).U32(41).F32(7).F32(8).U32(1).U32(21).To(Api()->msg0x52);
    EXPECT_TRUE(CharCliQuestGetActive(&active, &pos, &mapId));
    EXPECT_EQ(active, 41u);
    EXPECT_EQ(mapId, 21u);
    // Completion with three zeros publishes no entry.
    Rec(77).U32(0).U32(0).U32(0).To(Api()->msg0x4d);
    Rec(77).U32(1).U32(0).U32(0).To(Api()->msg0x4d);
    EXPECT_EQ(MsgsOf(UI_MSG_QUEST_COMPLETE), (std::vector<std::vector<u32>>{{0, 0}, {0, 1}}));
}

TEST_F(CharStateTest, MarkersIgnoreSlotsThatAreNotTheirs) {
    Rec(140).U32(3).F32(1).F32(2).U32(0).U32(4).U32(5).U32(6).Text(u"m", 8).To(Api()->msg0x8c);
    Rec(142).U32(2).U32(9).To(Api()->msg0x8e);
    Rec(143).U32(3).U32(8).To(Api()->msg0x8f);
    Rec(140).U32(CHAR_MARKER_ID_LIMIT).F32(1).F32(2).U32(0).U32(4).U32(5).U32(6).Text(u"m", 8).To(Api()->msg0x8c);
    EXPECT_EQ(MsgsOf(UI_MSG_MAP_MARKER_CHANGED), (std::vector<std::vector<u32>>{{3}, {3}}));
    CharMarker m;
    ASSERT_TRUE(CharCliMarkerGet(3, &m));
    EXPECT_EQ(m.valueC, 8u);
    EXPECT_EQ(std::u16string(m.label), u"m");
    EXPECT_FALSE(CharCliMarkerGet(2, &m));
    EXPECT_EQ(m.id | m.valueA | m.valueC, 0u);
    Rec(141).U32(3).To(Api()->msg0x8d);
    EXPECT_FALSE(CharCliMarkerGet(3, &m));
}

// ---- explored map and mission bits
// ---------------------------------------------------------------------------

// A run-length image of strips, each {length, run bytes}.
std::vector<u8> Strips(const std::vector<std::vector<u8>> &strips) {
    std::vector<u8> out;
    for (const auto &runs : strips) {
        out.push_back((u8)runs.size());
        out.push_back((u8)(runs.size() >> 8));
        out.insert(out.end(), runs.begin(), runs.end());
    }
    return out;
}
bool Cell(const TArray<u32> &bits, u32 width, u32 x, u32 y) {
    u64 i = x + (u64)y * width;
    return bits[(u32)(i / 32)] >> (i % 32) & 1;
}

TEST(CharMapDecode, RunsFillStripsOfSixteenRows) {
    struct Case {
        const char *what;
        u32 width, height;
        std::vector<std::vector<u8>> strips;
        std::vector<std::pair<u32, bool>> cells; // cell index in the first row set, set or not
    };
    const Case cases[] = {
        // Clear 255 + 3, then set 1 + 255 + 3: cells 258 to 516; a clear run closes the word.
        {"long runs", 64, 16, {{255, 3, 255, 3, 26}}, {{257, false}, {258, true}, {516, true}, {517, false}}},
        {"first run 0", 32, 16, {{0, 31, 0}}, {{0, true}, {31, true}, {32, false}, {33, false}}},
        // The runs end inside word 1: it stays clear though cells 32..35 were set.
        {"word left open", 32, 16, {{0, 35}}, {{31, true}, {32, false}, {35, false}}},
    };
    for (const Case &c : cases) {
        TArray<u32> bits;
        std::vector<u8> image = Strips(c.strips);
        ASSERT_TRUE(CharMapDecode(image.data(), (u32)image.size(), c.width, c.height, &bits)) << c.what;
        ASSERT_EQ(bits.Count(), c.width * c.height / 32) << c.what;
        for (auto [cell, set] : c.cells)
            EXPECT_EQ(Cell(bits, c.width, cell % c.width, cell / c.width), set) << c.what << " " << cell;
    }
    // Widths not a multiple of 32 and sides past the limit are refused.
    TArray<u32> bits;
    EXPECT_FALSE(CharMapDecode(nullptr, 0, 48, 16, &bits));
    EXPECT_FALSE(CharMapDecode(nullptr, 0, 32, CHAR_MAP_SIDE_MAX + 1, &bits));
}

TEST_F(CharStateTest, ExploredMapArrivesInChunksAndIsMarked) {
    // 40 rows: two strips of all-set cells; rows 32 to 39 stay unexplored.
    std::vector<u8> image = Strips({{0, 255, 255, 1}, {0, 255, 255, 1}, {0, 255, 255, 1}});
    image.resize((image.size() + 3) / 4 * 4);
    Rec(138).U32(32).U32(40).U32((u32)image.size()).To(Api()->msg0x8a);
    for (size_t at = 0; at < image.size(); at += 8) {
        std::vector<u32> words(2);
        memcpy(words.data(), image.data() + at, std::min<size_t>(8, image.size() - at));
        Rec(137).List(words, 64).To(Api()->msg0x89);
    }
    EXPECT_EQ(CharCliMapGetDims()[1], 40u);
    const TArray<u32> &bits = *CharCliMapGetBits();
    EXPECT_TRUE(Cell(bits, 32, 31, 31));
    EXPECT_FALSE(Cell(bits, 32, 0, 32));
    EXPECT_EQ(Ctx()->accumMapInitData.Count(), 0u);
    // A chunk with nothing started is dropped.
    Rec(137).List({1}, 64).To(Api()->msg0x89);
    // Exploring (0, 39) marks rows 38 and 39, columns 0 and 1.
    Rec(139).U32(0).U32(39).To(Api()->msg0x8b);
    EXPECT_TRUE(Cell(bits, 32, 1, 38) && Cell(bits, 32, 0, 39) && Cell(bits, 32, 1, 39));
    EXPECT_FALSE(Cell(bits, 32, 2, 39) || Cell(bits, 32, 0, 37));
    EXPECT_EQ(MsgsOf(UI_MSG_EXPLORED_MAP_CHANGED).size(), 1u);
    // An empty image builds an empty map at once; a cell outside it marks nothing.
    Rec(138).U32(64).U32(16).U32(0).To(Api()->msg0x8a);
    EXPECT_EQ(CharCliMapGetDims()[0], 64u);
    EXPECT_EQ(CharCliMapGetBits()->Count(), 32u);
    Rec(139).U32(0).U32(0).To(Api()->msg0x8b);
    EXPECT_EQ(CharCliMapGetBits()->Ptr()[0], 0x3u);
    EXPECT_EQ(CharCliMapGetBits()->Ptr()[2], 0x3u);
    Rec(139).U32(64).U32(0).To(Api()->msg0x8b);
    // Sizes past the limits are refused before anything is allocated.
    Rec(138).U32(CHAR_MAP_SIDE_MAX * 2).U32(16).U32(4).To(Api()->msg0x8a);
    Rec(138).U32(32).U32(16).U32(CHAR_MAP_IMAGE_MAX + 1).To(Api()->msg0x8a);
    EXPECT_EQ(Ctx()->accumMapInitData.Count(), 0u);
    EXPECT_EQ(CharCliMapGetDims()[0], 64u);
}

TEST_F(CharStateTest, MissionStatusReadsBothSets) {
    Rec(148).U32(40).U32(1 | 2).To(Api()->msg0x94);
    Rec(148).U32(41).U32(4 | 1).To(Api()->msg0x94);
    EXPECT_EQ(CharCliMissionGetStatus(40), 3u);
    EXPECT_EQ(CharCliMissionGetStatus(41), 0u);
    EXPECT_EQ(CharCliMissionGetStatusHard(41), 2u);
    EXPECT_EQ(CharCliMissionGetStatus(100000), 0u);
    Rec(148).U32(40).U32(2).To(Api()->msg0x94);
    EXPECT_EQ(CharCliMissionGetStatus(40), 1u);
}

// ---- professions, observer, watch lists, score history
// ------------------------------------------------------------------------

TEST_F(CharStateTest, ProfessionsAnswerUnknownForMissingAgents) {
    EXPECT_EQ(ProfessionGetPrimary(3), CHAR_PROFESSION_ANY);
    EXPECT_FALSE(ProfessionHas(3, CHAR_PROFESSION_ANY));
    ProfessionSet(3, 2, 4, true);
    OnProfessionSecondaryBits(3, 0x30);
    OnProfessionSecondaryBits(9, 0x30); // no entry: logged
    ProfessionSet(3, 2, 5, false);
    EXPECT_EQ(ProfessionGetSecondaryBits(3), 0x30u);
    EXPECT_EQ(ProfessionGetFlags(3), 0u);
    EXPECT_TRUE(ProfessionHas(3, 5));
    EXPECT_FALSE(ProfessionHas(3, 4));
}

TEST_F(CharStateTest, ObserverRanksTheFollowedTeamFirst) {
    // Team 1: the followed player far away; team 2: three players within 1250 units of the focus.
    const u32 player = CHAR_CLASS_PLAYER_BASE;
    CreateAt(10, player + 1, 0, 0, 1);
    CreateAt(20, player + 2, 5000, 0, 2);
    CreateAt(21, player + 3, 5100, 0, 2);
    CreateAt(22, player + 4, 5200, 0, 2);
    for (u32 id : {1u, 2u}) CharCliPlayerGrow(Ctx(), id)->agent = id == 1 ? 10 : 20;
    ObserverFollowAgent(10);
    ObserverRanking *o = Ctx()->observerRanking;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(MsgsOf(UI_MSG_OBSERVER_PARTY_CHANGED).back(), (std::vector<u32>{1, 2}));
    EXPECT_TRUE(o->scheduled);
    EXPECT_EQ(o->teamScores[0].score, 100.0f);
    EXPECT_EQ(o->teamScores[1].score, 0.75f); // all three beyond 2000 units
    // A marker among team 2: 1 each within 1250, 0.5 at 1500, 0.25 at 3000.
    CreateAt(23, player + 5, 6500, 0, 2);
    CreateAt(24, player + 6, 8100, 0, 2);
    Rec(140).U32(7).F32(5100).F32(0).U32(0).U32(0).U32(0).U32(0).Text(u"", 8).To(Api()->msg0x8c);
    ObserverFollowMarker(7);
    EXPECT_EQ(MsgsOf(UI_MSG_OBSERVER_PARTY_CHANGED).back(), (std::vector<u32>{2, 1}));
    EXPECT_EQ(o->teamScores[1].score, 3.75f);
    // Without a follow target the ranking stops and is not scheduled again.
    ObserverClear();
    size_t broadcasts = MsgsOf(UI_MSG_OBSERVER_PARTY_CHANGED).size();
    ObserverRank();
    EXPECT_EQ(MsgsOf(UI_MSG_OBSERVER_PARTY_CHANGED).size(), broadcasts);
    EXPECT_FALSE(o->scheduled);
}

TEST_F(CharStateTest, WatchListsTellEveryWatcher) {
    WatchList list;
    for (u32 id : {4u, 5u, 6u}) WatchListAdd(&list, id);
    WatchListRemove(&list, 4);
    EXPECT_EQ(list.watchers[0], 6u);
    WatchListNotify(&list, 9, 1);
    EXPECT_EQ(MsgsOf(UI_MSG_OBSERVER_CHAR_CHANGED), (std::vector<std::vector<u32>>{{6}, {5}}));
}

TEST_F(CharStateTest, ScoreHistoryFillsTheMaskedColumns) {
    std::vector<u32> values(12);
    for (u32 i = 0; i < 12; ++i) values[i] = i + 1;
    Rec(190).List(values, 64).To(Api()->msg0xbe);
    Rec(192).U32(2).U32(0b101).To(g_chCliScoreRecvSeam.Get()->msg0xc0);
    u32 cursor = 1;
    EXPECT_EQ(ScoreTableNextColumn(&cursor), 2u);
    EXPECT_EQ(cursor, 3u);
    TArray<u32> column;
    ScoreTableGetColumn(2, 1, &column);
    ASSERT_EQ(column.Count(), 2u);
    EXPECT_EQ(column[0], 8u);
    EXPECT_EQ(column[1], 11u);
    EXPECT_EQ(Ctx()->scoreValueAccum.Count(), 0u);
    // The next slice; one out of order and one whose values do not fit are dropped.
    Rec(190).List({20, 21, 22}, 64).To(Api()->msg0xbe);
    Rec(193).U32(3).U32(0b10).To(g_chCliScoreRecvSeam.Get()->msg0xc1);
    Rec(190).List({20, 21, 22}, 64).To(Api()->msg0xbe);
    Rec(193).U32(2).U32(0b11).To(g_chCliScoreRecvSeam.Get()->msg0xc1);
    EXPECT_EQ(ScoreTableGetSliceCount(), 2u);
    Rec(190).List({20, 21, 22}, 64).To(Api()->msg0xbe);
    Rec(193).U32(2).U32(0b10).To(g_chCliScoreRecvSeam.Get()->msg0xc1);
    EXPECT_EQ(MsgsOf(UI_MSG_SCORE_HISTORY_SLICE_ADDED), (std::vector<std::vector<u32>>{{3}}));
    column.Clear();
    ScoreTableGetColumn(1, 0, &column);
    ASSERT_EQ(column.Count(), 3u); // slices 0 and 1 of the new column are zeros
    EXPECT_EQ(column[0] + column[1], 0u);
    EXPECT_EQ(column[2], 20u);
}

// ---- account, players and agents
// -----------------------------------------------------------------------------

TEST_F(CharStateTest, AccountInfoKeepsItsOrder) {
    Rec(49).Text(u"early", 32).To(Api()->msg0x31); // before the record: dropped
    Rec(48).Text(u"acct", 32).U32(1).U32(2).U32(3).U32(4).U32(5).U32(6).To(Api()->msg0x30);
    Rec(48).Text(u"again", 32).U32(9).U32(9).U32(9).U32(9).U32(9).U32(9).To(Api()->msg0x30);
    ASSERT_NE(CharCliGetAccountInfo(), nullptr);
    EXPECT_EQ(std::u16string(CharCliGetAccountInfo()->name), u"acct");
    EXPECT_EQ(CharCliGetAccountInfo()->values[5], 6u);
    Rec(49).Text(u"renamed", 32).To(Api()->msg0x31);
    EXPECT_EQ(std::u16string(CharCliGetAccountInfo()->name), u"renamed");
    EXPECT_EQ(MsgsOf(UI_MSG_ACCOUNT_NAME_SET).size(), 1u);
    EXPECT_EQ(MsgsOf(UI_MSG_ACCOUNT_NAME_CHANGED).size(), 1u);
}

TEST_F(CharStateTest, PlayersAgentsAndWatchers) {
    Rec(87).U32(40).Text(u"Forty", 32).To(Api()->msg0x57);
    EXPECT_EQ(Ctx()->playerArray.Count(), 41u);
    EXPECT_EQ(std::u16string(CharCliPlayerGetNamePlain(40)), u"Forty");
    EXPECT_EQ(CharCliPlayerGetName(39), nullptr);
    // Removing an agent that is neither a minion nor a henchman zeroes its record and tells nobody.
    Rec(153).U32(12).U32(5).To(Api()->msg0x99);
    Rec(61).U32(12).To(Api()->msg0x3d);
    EXPECT_EQ(Ctx()->agentCharArray[12].compositeFlags, 0u);
    EXPECT_TRUE(MsgsOf(UI_MSG_AGENT_KNOWN_REMOVED).empty());
    Rec(112).U32(12).To(Api()->msg0x70);
    Rec(61).U32(12).To(Api()->msg0x3d);
    EXPECT_EQ(MsgsOf(UI_MSG_AGENT_KNOWN_REMOVED), (std::vector<std::vector<u32>>{{12}}));
    // A minion's new name is told once; an agent without a minion entry keeps its name silently.
    Rec(169).U32(13).U32(1).U32(0).To(Api()->msg0xa9);
    Rec(154).U32(13).Text(u"m", 32).To(Api()->msg0x9a);
    Rec(154).U32(13).Text(u"m", 32).To(Api()->msg0x9a);
    Rec(154).U32(14).Text(u"n", 32).To(Api()->msg0x9a);
    EXPECT_EQ(MsgsOf(UI_MSG_MINION_NAME_CHANGED), (std::vector<std::vector<u32>>{{13}}));
    // Watching the same player twice tells once; an observed player past the table is refused.
    Rec(176).U32(2).U32(40).To(Api()->msg0xb0);
    Rec(176).U32(2).U32(40).To(Api()->msg0xb0);
    Rec(176).U32(3).U32(500).To(Api()->msg0xb0);
    EXPECT_EQ(MsgsOf(UI_MSG_OBSERVER_CHAR_CHANGED), (std::vector<std::vector<u32>>{{2}}));
    Rec(175).U32(40).U32(7).To(Api()->msg0xaf);
    EXPECT_EQ(MsgsOf(UI_MSG_OBSERVER_CHAR_CHANGED).back(), (std::vector<u32>{2}));
    EXPECT_EQ(CharCliPlayerGetLinkedData(2), 7u);
    // A player whose agent is 0 is only emptied.
    Rec(89).U32(40).To(Api()->msg0x59);
    EXPECT_EQ(CharCliPlayerGetNamePlain(40), nullptr);
}

// ---- requests
// ----------------------------------------------------------------------------------------------

class CharRequestTest : public CharStateTest {
protected:
    void SetUp() override {
        CharStateTest::SetUp();
        Ctx()->playerId = 2;
        MissionCliGetContext()->playerId = 2;
        MissionCliGetContext()->mapKind = MISSION_MAP_GAME;
        CharCliPlayerGrow(Ctx(), 2)->agent = 10;
        CreateAt(10, CHAR_CLASS_PLAYER_BASE + 2, 0, 0, 0);
        ASSERT_NE(Ctx()->playerControlledChar, nullptr);
        s_sent.clear();
    }
    static std::vector<u32> Ids() {
        std::vector<u32> ids;
        for (const auto &r : s_sent) ids.push_back(r[0]);
        return ids;
    }
};

TEST_F(CharRequestTest, DeadCharactersSendNothing) {
    Ctx()->playerControlledChar->m_status |= CHAR_STATUS_DEAD;
    CharCliSendOut38();
    CharCliSendCoreAction49(5);
    CharCliSendCoreAction55(5, 1);
    CharCliSendDialogAnswer(1);
    CharCliTransactCancel(1);
    CharCliSendNpcInteract(1);
    CharCliControlledReportPosition();
    EXPECT_NE(CharCliUseSkill(10, 0, 0, 0), 0u);
    EXPECT_TRUE(s_sent.empty());
    // Requests that need only a character still go.
    CharCliSendOut39(4);
    EXPECT_EQ(Ids(), (std::vector<u32>{39}));
}

TEST_F(CharRequestTest, MapKindsGateSkillsAndHeroes) {
    MissionCliGetContext()->mapKind = 0; // an outpost
    EXPECT_EQ(CharCliUseSkill(10, 0, 0, 0), 0u);
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(CharCliSendHeroAdd(3), 0u);
    MissionCliGetContext()->mapKind = MISSION_MAP_GAME;
    EXPECT_EQ(CharCliSendHeroAdd(3), 1u);
    EXPECT_EQ(Ids(), (std::vector<u32>{28}));
    // An empty hot key in a game map is refused without a message.
    EXPECT_EQ(CharCliUseSkill(10, 0, 0, 0), 1u);
    EXPECT_EQ(s_sent.size(), 1u);
}

TEST_F(CharRequestTest, PositionReportsOnlyWhenMoved) {
    CharCliControlledReportPosition();
    CharCliControlledReportPosition();
    EXPECT_EQ(Ids(), (std::vector<u32>{69}));
}

TEST_F(CharRequestTest, TransactionsLeaveOutWholeStacks) {
    const u32 items[2] = {7, 8};
    const u8 whole[2] = {0, 0}; // the stack counts the item client does not know
    CharCliTransactItems(1, 2, 2, items, whole, 3, 0, nullptr, nullptr);
    const u8 part[2] = {1, 0};
    CharCliTransactItems(1, 2, 2, items, part, 3, 0, nullptr, nullptr);
    EXPECT_EQ(Ids(), (std::vector<u32>{72, 75}));
}

TEST_F(CharRequestTest, WalkTargetsNeedAMap) {
    // Without a map no point lies inside its rectangle.
    CharCliControlledWalkTo(CharCliPoint{0, 0, 0, 0});
    CharCliSendWalkToPoint(CharCliPoint{10, 0, 0, 0});
    EXPECT_TRUE(s_sent.empty());
}

} // namespace charstate_test
