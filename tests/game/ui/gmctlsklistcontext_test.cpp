// The skill list group states: defaults by key, toggles and their broadcasts, attributes that open and
// close their groups, users by agent (an agent out of control has none), and the reset.
#include "base/rtl/log.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/game/ui/uiseamtestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace gmctlsklistcontext_test {

constexpr u32 PLAYER = 100, HERO_AGENT = 200, STRANGER = 300;

std::map<std::pair<u32, u32>, u32> s_levels; // (agent, attribute) → level
std::vector<UiMsgSkillListContext> s_broadcasts;
u32 s_localPlayer = 7;

const UiSeamFakes &Fakes() {
    static UiSeamFakes s_fakes = [] {
        UiSeamFakes f;
        f.character.charCliAgentGetControlled = [] { return PLAYER; };
        f.character.charCliAgentGetAttribute = [](u32 agent, u32 attribute) {
            auto it = s_levels.find({agent, attribute});
            return it == s_levels.end() ? 0 : (i32)it->second;
        };
        // Agents 200 to 238 are the heroes 0 to 38.
        f.character.charCliHeroIndexByAgent = [](u32 agent) {
            return agent >= HERO_AGENT && agent <= HERO_AGENT + 38 ? agent - HERO_AGENT : (u32)-1;
        };
        f.character.charCliHeroEnum = [](TArray<u32> *agents) {
            agents->Add(HERO_AGENT);
            agents->Add(HERO_AGENT + 38);
        };
        f.mission.missionCliGetPlayerId = [] { return s_localPlayer; };
        return f;
    }();
    return s_fakes;
}

std::vector<std::string> s_log;
void LogRecorder(u32, const wchar *text) {
    std::string line;
    for (const wchar *c = text; *c; ++c) line += (char)*c;
    s_log.push_back(line);
}

i32 Recorder(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_SKILL_LIST_CONTEXT) {
        s_broadcasts.push_back(*(const UiMsgSkillListContext *)data);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class GmCtlSkListContextTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        Fakes().Register();
        s_levels.clear();
        s_broadcasts.clear();
        const u32 recorder = FrameCreate(0, 0, 0, Recorder, nullptr, nullptr);
        FrameRegisterMessage(recorder, UI_MSG_SKILL_LIST_CONTEXT);
        GmCtlSkListContextReset();
    }
    void TearDown() override {
        GmCtlSkListContextReset();
        UiSeamFakes::Reset();
        CtlTest::TearDown();
    }
    static SkillListContext &Context() { return GmCtlSkListContext(); }
};

TEST_F(GmCtlSkListContextTest, DefaultsByKeyAndAgent) {
    struct Case {
        u32 agent, prefType, sortMethod, key, state;
    } cases[] = {
        {0, 1, 0, 7, 1},           // no agent: always open
        {PLAYER, 5, 0, 7, 1},      // no namespace: always open
        {PLAYER, 1, 0, 7, 0},      // attribute groups start closed in namespace 1
        {PLAYER, 1, 0, 50, 0},
        {PLAYER, 1, 0, 51, 1},     // the no-attribute group is not an attribute group
        {PLAYER, 1, 0, 60, 1},     // a title group
        {PLAYER, 2, 0, 7, 1},      // another namespace
        {PLAYER, 1, 1, 3, 1},      // another sort method
        {HERO_AGENT + 3, 1, 0, 7, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Context().GetGroupState(c.agent, c.prefType, c.sortMethod, c.key), c.state)
            << c.agent << " " << c.prefType << " " << c.sortMethod << " " << c.key;
}

// A list keeps its agent when the server hands control to another character: that agent is no user, so
// its groups take the defaults and a toggle stores nothing, says nothing and leaves a log line.
TEST_F(GmCtlSkListContextTest, AnAgentOutOfControlReadsDefaultsAndTogglesNothing) {
    std::vector<std::string> &log = s_log;
    log.clear();
    LogSinkAdd(LogRecorder);
    Context().ToggleGroupState(PLAYER, 1, 0, 7);
    Context().ToggleGroupState(PLAYER, 2, 0, 7);
    s_broadcasts.clear();
    for (u32 agent : {STRANGER, HERO_AGENT + 38}) {
        EXPECT_EQ(Context().GetGroupState(agent, 1, 0, 7), 0u) << agent;
        EXPECT_EQ(Context().GetGroupState(agent, 2, 0, 7), 1u) << agent;
        Context().ToggleGroupState(agent, 1, 0, 7);
        EXPECT_EQ(Context().GetGroupState(agent, 1, 0, 7), 0u) << agent;
    }
    LogSinkRemove(LogRecorder);
    EXPECT_TRUE(s_broadcasts.empty());
    EXPECT_EQ(Context().GetGroupState(PLAYER, 1, 0, 7), 1u);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("agent 300 is neither the controlled character nor a hero"), std::string::npos)
        << log[0];
}

TEST_F(GmCtlSkListContextTest, ToggleInvertsAndBroadcastsPerUser) {
    Context().ToggleGroupState(PLAYER, 1, 0, 7);
    EXPECT_EQ(Context().GetGroupState(PLAYER, 1, 0, 7), 1u);
    EXPECT_EQ(Context().GetGroupState(HERO_AGENT, 1, 0, 7), 0u); // another user keeps its own
    Context().ToggleGroupState(PLAYER, 1, 0, 7);
    EXPECT_EQ(Context().GetGroupState(PLAYER, 1, 0, 7), 0u);
    Context().ToggleGroupState(HERO_AGENT + 37, 2, 3, 1);
    ASSERT_EQ(s_broadcasts.size(), 3u);
    EXPECT_EQ(s_broadcasts[0].state, 1u);
    EXPECT_EQ(s_broadcasts[1].state, 0u);
    EXPECT_EQ(s_broadcasts[2].agentId, HERO_AGENT + 37);
    EXPECT_EQ(s_broadcasts[2].prefType, 2u);
    EXPECT_EQ(s_broadcasts[2].sortMethod, 3u);
    EXPECT_EQ(s_broadcasts[2].groupKey, 1u);
    EXPECT_EQ(s_broadcasts[2].state, 0u);
    TestExpectAssertion([] { Context().ToggleGroupState(PLAYER, 5, 0, 7); },
                        "m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
    TestExpectAssertion([] { Context().ToggleGroupState(PLAYER, 1, 8, 7); }, "m_sortMethod < SKILL_LIST_SORT_METHODS");
}

TEST_F(GmCtlSkListContextTest, FirstPointOpensTheAttributeGroupAndZeroClosesIt) {
    s_levels[{PLAYER, 7}] = 1;
    GmCtlSkListContextOnAttribute(PLAYER, 7);
    ASSERT_EQ(s_broadcasts.size(), 1u);
    EXPECT_EQ(s_broadcasts[0].agentId, PLAYER);
    EXPECT_EQ(s_broadcasts[0].prefType, 1u);
    EXPECT_EQ(s_broadcasts[0].sortMethod, 0u);
    EXPECT_EQ(s_broadcasts[0].groupKey, 7u);
    EXPECT_EQ(s_broadcasts[0].state, 1u);
    EXPECT_EQ(Context().GetGroupState(PLAYER, 1, 0, 7), 1u);
    s_levels[{PLAYER, 7}] = 5; // more points: nothing
    GmCtlSkListContextOnAttribute(PLAYER, 7);
    EXPECT_EQ(s_broadcasts.size(), 1u);
    s_levels[{PLAYER, 7}] = 0;
    GmCtlSkListContextOnAttribute(PLAYER, 7);
    ASSERT_EQ(s_broadcasts.size(), 2u);
    EXPECT_EQ(s_broadcasts[1].state, 0u);
    // The word count of the bit set shrinks back.
    EXPECT_EQ(Context().GetUser(0)->attributeBits.Count(), 0u);
}

TEST_F(GmCtlSkListContextTest, ManualClosingStaysUntilThePointsStateChanges) {
    s_levels[{PLAYER, 40}] = 3;
    GmCtlSkListContextOnAttribute(PLAYER, 40);
    EXPECT_EQ(Context().GetUser(0)->attributeBits.Count(), 2u); // bit 40 lives in word 1
    Context().ToggleGroupState(PLAYER, 1, 0, 40);
    EXPECT_EQ(Context().GetGroupState(PLAYER, 1, 0, 40), 0u);
    s_levels[{PLAYER, 40}] = 4;
    GmCtlSkListContextOnAttribute(PLAYER, 40);
    EXPECT_EQ(Context().GetGroupState(PLAYER, 1, 0, 40), 0u);
}

TEST_F(GmCtlSkListContextTest, SettingTheDefaultCreatesNoRecordAndSaysNothing) {
    SkillListContext::User *user = Context().GetUser(0);
    Context().SetGroupState(user, 1, 0, 7, 0, PLAYER);
    Context().SetGroupState(user, 2, 4, 9, 1, PLAYER);
    EXPECT_EQ(user->states.Head(), nullptr);
    EXPECT_TRUE(s_broadcasts.empty());
    Context().SetGroupState(user, 2, 4, 9, 0, PLAYER);
    EXPECT_NE(user->states.Head(), nullptr);
    EXPECT_EQ(s_broadcasts.size(), 1u);
}

TEST_F(GmCtlSkListContextTest, HooksPickTheirUsersAndResetForgetsEverything) {
    // Another agent and hero index 38 have no user: nothing happens.
    s_levels[{STRANGER, 3}] = 1;
    s_levels[{HERO_AGENT + 38, 3}] = 1;
    GmCtlSkListContextOnAttribute(STRANGER, 3);
    GmCtlSkListContextOnAttribute(HERO_AGENT + 38, 3);
    EXPECT_TRUE(s_broadcasts.empty());
    // The local player's agent refreshes every attribute, 50 down to 0.
    s_levels[{PLAYER, 3}] = 2;
    s_levels[{PLAYER, 9}] = 1;
    GmCtlSkListPlayerAgent other{PLAYER, s_localPlayer + 1};
    GmCtlSkListContextOnPlayerAgent(&other);
    EXPECT_TRUE(s_broadcasts.empty());
    GmCtlSkListPlayerAgent mine{PLAYER, s_localPlayer};
    GmCtlSkListContextOnPlayerAgent(&mine);
    ASSERT_EQ(s_broadcasts.size(), 2u);
    EXPECT_EQ(s_broadcasts[0].groupKey, 9u);
    EXPECT_EQ(s_broadcasts[1].groupKey, 3u);
    // The party: the controlled character and each activated hero with a user.
    s_levels[{HERO_AGENT, 12}] = 1;
    GmCtlSkListContextRefreshParty();
    ASSERT_EQ(s_broadcasts.size(), 3u);
    EXPECT_EQ(s_broadcasts[2].agentId, HERO_AGENT);
    Context().ToggleGroupState(PLAYER, 3, 2, 0x20005);
    GmCtlSkListContextReset();
    EXPECT_EQ(Context().GetGroupState(PLAYER, 3, 2, 0x20005), 1u);
    EXPECT_EQ(Context().GetGroupState(PLAYER, 1, 0, 3), 0u);
    EXPECT_EQ(Context().GetUser(0)->attributeBits.Count(), 0u);
    EXPECT_EQ(Context().GetUser(1)->attributeBits.Count(), 0u);
}

} // namespace gmctlsklistcontext_test
