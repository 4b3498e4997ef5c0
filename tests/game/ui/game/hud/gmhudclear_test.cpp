// The HUD's panels that draw only their icons, lines and bars leave the rest of their rectangle to what is
// below them: opened empty over a cleared screen, their middle shows the clear colour. So does the closed
// chat window's.
#include "game/ui/game/hud/gmbundle.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmdamagemon.h"
#include "game/ui/game/hud/gmeffects.h"
#include "game/ui/game/hud/gmmissionprogress.h"
#include "game/ui/game/hud/gmmissionstatus.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/game/hud/gmskillmon.h"
#include "game/ui/game/hud/gmtarget.h"
#include "game/ui/game/hud/gmweaponbar.h"
#include "tests/game/ui/game/hud/hudtestutil.h"
#include "tools/uicontent/uicontent.h"

#include <gtest/gtest.h>

namespace gmhudclear_test {

class HudClearTest : public HudTest {};

// The empty skill's icon (one colour in the sample content).
constexpr u32 EMPTY_SKILL_ICON = 0x40D57;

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
        // Closed, with no lines yet: only its state button draws, at a corner.
        {"chat", GmChatProc, 0},
        {"mission status", GmMissionStatusProc, 0},
        {"mission progress", GmMissionProgressProc, 0},
        {"target without one", GmTargetProc, 0},
        {"weapon bar without weapons", GmWeaponBarProc, 0},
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

TEST_F(HudClearTest, AnEmptySkillBarShowsItsEmptySlotsIcons) {
    // Without its background style and without an agent: eight empty slots in a grid of four by two, each
    // the empty skill's icon where a default quad drew black.
    FrameShow(m_host.View(), 0);
    const u32 bar = FrameCreate(0, 0, 1, GmSkillBarProc, nullptr, nullptr);
    ASSERT_NE(bar, 0u);
    FrameSetPosition(bar, {100, 100}, {200, 100});
    FrameUpdatePositions();
    for (int i = 0; i < 3; ++i) {
        Step(1.0f / 60);
        Render(0xFF3060A0);
    }
    const std::vector<u32> px = ReadPixels();
    for (u32 slot = 0; slot < 8; ++slot) {
        const u32 x = 100 + 25 + 50 * (slot % 4), y = 100 + 25 + 50 * (slot / 4);
        EXPECT_TRUE(Near(PixelAt(px, x, y), UiContentArtColor(EMPTY_SKILL_ICON, 0)))
            << slot << " " << std::hex << PixelAt(px, x, y);
    }
    FrameDestroy(bar);
}

} // namespace gmhudclear_test
