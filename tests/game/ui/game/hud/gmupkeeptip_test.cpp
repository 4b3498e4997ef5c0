// The upkeep tip: the skill's name, the carrier's name for a character (else the fixed text) and the note,
// stacked from the top.
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/seam/charseam.h"
#include "game/ui/game/hud/gmupkeeptip.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmupkeeptip_test {

class UpkeepTipTest : public HudTest {
protected:
    static std::u16string Coded(u32 tip, u32 code) {
        TArray<wchar> text;
        CtlTextGetCodedText(FrameGetChild(tip, code), &text);
        return text.Count() ? std::u16string(text.Ptr()) : u"";
    }
};

TEST_F(UpkeepTipTest, NamesTheSkillTheCharacterOrNoOneAndTheNote) {
    State().kinds = {{7, 219}, {8, 512}};
    State().agentNames[7] = u"Ann";
    const std::u16string ann = g_gameCharCliSeam.Get()->charCliAgentGetName(7);
    struct Case {
        u32 skill, agent;
        std::u16string skillText, targetText;
    };
    const Case cases[] = {
        {5, 7, TextEncodeId(ConstSkillGet(5)->nameText), ann},
        {5, 8, TextEncodeId(ConstSkillGet(5)->nameText), TextEncodeId(UPKEEP_TIP_NO_NAME_TEXT)},
        {9999, 9, TextEncodeId(ConstSkillGet(0)->nameText), TextEncodeId(UPKEEP_TIP_NO_NAME_TEXT)},
    };
    for (const Case &c : cases) {
        const GmUpkeepInfo info{3, c.skill, c.agent};
        const u32 tip = FrameCreate(m_host.View(), 0, 150, GmUpkeepInfoProc, (void *)&info, nullptr);
        Tick(0.1f); // the texts decode
        const FrameVec2 size = FrameMeasure(tip, {400, 400});
        FrameSetPosition(tip, {10, 10}, size);
        FrameUpdatePositions();
        EXPECT_EQ(Coded(tip, UPKEEP_TIP_CHILD_SKILL), c.skillText) << c.skill;
        EXPECT_EQ(Coded(tip, UPKEEP_TIP_CHILD_TARGET), c.targetText) << c.agent;
        EXPECT_EQ(Coded(tip, UPKEEP_TIP_CHILD_NOTE), std::u16string(TextEncodeId(UPKEEP_TIP_NOTE_TEXT)));
        // Each label starts where the one above it ends (the kit has no names for these skills: the first
        // label is empty and takes no height).
        const FrameRect r0 = FrameGetFrameRect(FrameGetChild(tip, 0));
        const FrameRect r1 = FrameGetFrameRect(FrameGetChild(tip, 1));
        const FrameRect r2 = FrameGetFrameRect(FrameGetChild(tip, 2));
        EXPECT_FLOAT_EQ(r1.y1, r0.y0);
        EXPECT_FLOAT_EQ(r2.y1, r1.y0);
        EXPECT_GT(r1.y1, r2.y1);
        EXPECT_GT(size.y, 0);
        FrameDestroy(tip);
    }
}

} // namespace gmupkeeptip_test
