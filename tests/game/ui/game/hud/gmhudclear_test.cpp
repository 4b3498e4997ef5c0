// The HUD's panels that draw only their icons, lines and bars leave the rest of their rectangle to what is
// below them: opened empty over a cleared screen, their middle shows the clear colour.
#include "game/ui/game/hud/gmbundle.h"
#include "game/ui/game/hud/gmdamagemon.h"
#include "game/ui/game/hud/gmeffects.h"
#include "game/ui/game/hud/gmskillmon.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmhudclear_test {

class HudClearTest : public HudTest {};

TEST_F(HudClearTest, EmptyPanelsShowWhatIsBelowThem) {
    // Each stands on the root here, with the host's view hidden, so that only the cleared screen is below.
    FrameShow(m_host.View(), 0);
    struct Case {
        const char *name;
        FrameProc proc;
        u32 styles;
    };
    const Case cases[] = {
        {"damage monitor", GmDamageMonitorProc, 0},
        {"skill monitor", GmSkillMonitorProc, 0},
        {"skill warm-up", GmSkillWarmupProc, 0},
        {"effects", GmEffectsProc, GM_EFFECTS_STYLE_HUD},
        {"skill upkeep", GmEffectsProc, GM_EFFECTS_STYLE_HUD | GM_EFFECTS_STYLE_UPKEEP},
        {"bundle without one", GmBundleProc, 0},
    };
    constexpr u32 BELOW = 0xFF3060A0;
    for (const Case &c : cases) {
        const u32 id = FrameCreate(0, c.styles, 1, c.proc, nullptr, nullptr);
        ASSERT_NE(id, 0u) << c.name;
        FrameSetPosition(id, {100, 100}, {200, 100});
        FrameUpdatePositions();
        for (int i = 0; i < 3; ++i) {
            Step(1.0f / 60);
            Render(BELOW);
        }
        const std::vector<u32> px = ReadPixels();
        EXPECT_TRUE(Near(PixelAt(px, 200, 150), BELOW)) << c.name << " " << std::hex << PixelAt(px, 200, 150);
        FrameDestroy(id);
    }
}

} // namespace gmhudclear_test
