// The skill tooltip: which stat controls a skill row shows, the hint line naming the key of the hero toggle,
// and which messages refresh the description.
#include "engine/controls/ctltextml.h"
#include "game/const/constdefs.h"
#include "game/const/constskill.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmskhelpers.h"
#include "game/ui/game/gmtipskill.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <functional>
#include <gtest/gtest.h>

namespace gmtipskill_test {

// Builds skill tooltips from real skill records and checks three things: the stat children
// present, the hint text, and how often the description is set again. Skills are picked by
// property rather than by fixed id, and an id of 0 means that none fits, since the search starts
// at 1. A fixture holds the one live tooltip, and each test sets the hero, agent or key state
// before creating it. The refresh test then counts text messages through a hooked procedure.
u32 FindSkill(const std::function<bool(const ConstSkill &)> &fits) {
    for (u32 id = 1; id < SKILLS; ++id)
        if (fits(*ConstSkillGet(id))) return id;
    return 0;
}

u32 s_descriptionSets;
// Counts the message and still passes it on to the base procedure, so the description takes its
// text as usual while being watched.
i32 CountDescriptions(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == CTLTEXTML_MSG_SET_CODED_TEXT) ++s_descriptionSets;
    return FrameCallBaseProc(hdr, data, out);
}

class GmTipSkillTest : public HudTest {
protected:
    u32 Tip(const TipSkillMsgCreate &record) {
        // Destroying the previous tooltip leaves one alive at a time; child ids fetched before a
        // second call are stale afterwards.
        if (m_tip) FrameDestroy(m_tip);
        m_tip = FrameCreate(0, 0, 0, GmTipSkillProc, (void *)&record, nullptr);
        FrameSetPosition(m_tip, {10, 10}, FrameMeasureUnbounded(m_tip));
        FrameUpdatePositions();
        return m_tip;
    }
    u32 m_tip = 0;
};

TEST_F(GmTipSkillTest, StatsShownByTheSkillRow) {
    const u32 adrenaline =
        FindSkill([](const ConstSkill &s) { return s.adrenaline && !ConstSkillGetEnergyCost(s.energyCode); });
    const u32 energy = FindSkill([](const ConstSkill &s) {
        return !s.adrenaline && ConstSkillGetEnergyCost(s.energyCode) && s.recharge == SKILL_RECHARGE_SPECIAL;
    });
    ASSERT_TRUE(adrenaline && energy);
    Tip({adrenaline, 0, 1, 0, 0});
    EXPECT_NE(FrameGetChild(m_tip, 1), 0u);
    EXPECT_EQ(FrameGetChild(m_tip, 3), 0u);
    EXPECT_NE(FrameGetChild(m_tip, GM_TIP_SKILL_CHILD_NAME), 0u);
    Tip({energy, 0, 1, 0, 0});
    EXPECT_EQ(FrameGetChild(m_tip, 1), 0u);
    EXPECT_NE(FrameGetChild(m_tip, 3), 0u);
    EXPECT_EQ(FrameGetChild(m_tip, 6), 0u); // a recharge without a number shows no recharge stat
    // The name stands at the top left, the stats along the top right.
    const FrameRect name = FrameGetFrameRect(FrameGetChild(m_tip, GM_TIP_SKILL_CHILD_NAME));
    const FrameRect stat = FrameGetFrameRect(FrameGetChild(m_tip, 3));
    EXPECT_LT(name.x0, stat.x0);
    // Screen y grows upwards here, so the larger y1 is the higher edge.
    EXPECT_GT(stat.y1, FrameGetFrameRect(FrameGetChild(m_tip, GM_TIP_SKILL_CHILD_DESCRIPTION)).y1);
}

TEST_F(GmTipSkillTest, AHeroesSkillNamesTheToggleKey) {
    u32 table[FRAME_KEY_COUNT];
    // The whole table is read first and written back with one entry changed, so the other keys
    // keep their bindings.
    FrameKeyGetRemapTable(FRAME_KEY_COUNT, table);
    table[21] = GM_TIP_SKILL_KEY_HERO_TOGGLE; // Space
    FrameKeySetRemapTable(FRAME_KEY_COUNT, table);
    const u32 skill = FindSkill([](const ConstSkill &s) { return s.title == TITLES; });
    // Hero 9 matches the agent in the record below.
    State().heroes = {9};
    for (const auto &[flags, hint] : {std::pair<u32, const char *>{1, "Hold Space and click to stop"},
                                      {2, "Hold Space and click to let"}}) {
        Tip({skill, flags, 0, 9, 0});
        for (int i = 0; i < 5; ++i) Tick(0.05f);
        TArray<wchar> text;
        CtlTextMlGetDecodedText(FrameGetChild(m_tip, GM_TIP_SKILL_CHILD_DESCRIPTION), &text);
        const std::string decoded = text.Count() ? Narrow(text.Ptr()) : "";
        EXPECT_NE(decoded.find(hint), std::string::npos) << decoded;
    }
}

TEST_F(GmTipSkillTest, RefreshesByAgentAttributeTitleAndPreference) {
    const u32 skill =
        FindSkill([](const ConstSkill &s) { return s.title == TITLES && s.attribute != CHAR_ATTRIBS; });
    ASSERT_TRUE(skill);
    const std::string attribute = std::to_string(ConstSkillGet(skill)->attribute);
    const std::string otherAttribute = std::to_string(ConstSkillGet(skill)->attribute + 1);
    State().controlled = 7;
    Tip({skill, 0, 0, 7, 0});
    // Hooked after the tooltip is built, so the text set during creation is not counted.
    FrameSubclass(FrameGetChild(m_tip, GM_TIP_SKILL_CHILD_DESCRIPTION), CountDescriptions, 0);
    // The agent cases differ from the record in one value each: agent 8 instead of 7, or the
    // attribute plus one. For preferences, 1 minus the current flag turns 0 into 1 and 1 into 0,
    // so the message carries a changed value. The literal 50 must stay the number of
    // GM_SKILL_PREF_CONCISE.
    struct Case {
        std::string message;
        u32 refreshes;
    } cases[] = {
        {"UI_MSG_ATTRIB_CHANGED agent=7 attribute=" + attribute, 1},
        {"UI_MSG_ATTRIB_CHANGED agent=8 attribute=" + attribute, 0},
        {"UI_MSG_ATTRIB_CHANGED agent=7 attribute=" + otherAttribute, 0},
        {"UI_MSG_TITLE_CHANGED title=3", 0},
        {"UI_MSG_PREF_FLAG_CHANGED pref=50 value=" + std::to_string(1 - PrefGetFlag(GM_SKILL_PREF_CONCISE)),
         1},
        {"UI_MSG_PREF_FLAG_CHANGED pref=51 value=" + std::to_string(1 - PrefGetFlag(51)), 0},
    };
    for (const Case &c : cases) {
        // Without this reset the first case's single refresh would carry into the second, which
        // expects 0.
        s_descriptionSets = 0;
        Inject(c.message);
        EXPECT_EQ(s_descriptionSets, c.refreshes) << c.message;
    }
}

} // namespace gmtipskill_test
