// The help guide's memory: maps visited and skills met, newest first, bounded, broadcasting once per change.
#include "game/ui/game/hud/gmhelpguide.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmhelpguide_test {

u32 s_broadcasts194, s_broadcasts195;

i32 ListenerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameRegisterMessage(hdr.frameId, UI_MSG_HELP_GUIDE_194);
        FrameRegisterMessage(hdr.frameId, UI_MSG_HELP_GUIDE_195);
        return 0;
    case UI_MSG_HELP_GUIDE_194: ++s_broadcasts194; return 0;
    case UI_MSG_HELP_GUIDE_195: ++s_broadcasts195; return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class HelpGuideTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        s_broadcasts194 = s_broadcasts195 = 0;
        FrameCreate(m_host.View(), 0, 150, ListenerProc, nullptr, nullptr);
    }
    static std::vector<std::pair<u32, u32>> Maps() {
        HelpGuideMission maps[8];
        const u32 n = HelpGuideGetMissions(maps, 8);
        std::vector<std::pair<u32, u32>> out;
        for (u32 i = 0; i < n; ++i) out.push_back({maps[i].missionId, maps[i].missionMap});
        return out;
    }
    static std::vector<u32> Skills() {
        u32 skills[32];
        return std::vector<u32>(skills, skills + HelpGuideGetSkills(skills, 32));
    }
};

TEST_F(HelpGuideTest, MapsAreNotedNewestFirstAndOnlyChangesBroadcast) {
    HelpGuideFindEntry(10, 1);
    HelpGuideFindEntry(10, 1); // the newest already: nothing
    EXPECT_EQ(s_broadcasts194, 1u);
    HelpGuideFindEntry(10, 0); // the same map as an outpost is another node
    HelpGuideFindEntry(11, 1);
    HelpGuideFindEntry(10, 1); // moves to the front
    EXPECT_EQ(Maps(), (std::vector<std::pair<u32, u32>>{{10, 1}, {11, 1}, {10, 0}}));
    EXPECT_EQ(s_broadcasts194, 4u);
    for (u32 map = 20; map < 26; ++map) HelpGuideFindEntry(map, 1);
    EXPECT_EQ(Maps(), (std::vector<std::pair<u32, u32>>{{25, 1}, {24, 1}, {23, 1}, {22, 1}, {21, 1}}));
    EXPECT_EQ(s_broadcasts195, 0u);
}

TEST_F(HelpGuideTest, SkillsKeepEighteenAndIdsFromOutsideAreIgnored) {
    for (u32 skill = 1; skill <= 20; ++skill) HelpGuideFindSkillEntry(skill);
    const std::vector<u32> skills = Skills();
    ASSERT_EQ(skills.size(), 18u);
    EXPECT_EQ(skills.front(), 20u);
    EXPECT_EQ(skills.back(), 3u);
    EXPECT_EQ(s_broadcasts195, 20u);
    HelpGuideFindSkillEntry(3433);
    HelpGuideFindSkillEntry(0xFFFFFFFF);
    HelpGuideFindEntry(877, 1);
    HelpGuideFindEntry(5, 2);
    EXPECT_EQ(s_broadcasts195, 20u);
    EXPECT_EQ(s_broadcasts194, 0u);
    HelpGuideContextReset();
    EXPECT_TRUE(Skills().empty());
    EXPECT_TRUE(Maps().empty());
}

} // namespace gmhelpguide_test
