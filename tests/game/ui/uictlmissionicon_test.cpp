// The mission icon: icons by map, the empty start, map ids past the table, and its square measure.
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictlmissionicon.h"
#include "game/ui/controls/uictlskin.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace uictlmissionicon_test {

class UiCtlMissionIconTest : public UiTest {
protected:
    // The create parameter is the address of m_map, a fixture member that outlives this call; a
    // later Icon call overwrites it. The default styles leave out the caption and highlight, so
    // the centre pixel shows the picture alone.
    u32 Icon(u32 mapId, u32 styles = UI_MISSION_ICON_STYLE_NO_CAPTION | UI_MISSION_ICON_STYLE_NO_HIGHLIGHT) {
        m_map = mapId;
        return Make(0, UiCtlMissionIconProc, {100, 100, 164, 164}, styles, &m_map);
    }
    // Renders afresh on each call. The icon spans 100 to 164 both ways, so its middle is (100 +
    // 164) / 2 = 132.
    u32 Centre() {
        Render();
        return PixelAt(ReadPixels(), 132, 132);
    }
    u32 m_map = 0;
};

TEST_F(UiCtlMissionIconTest, IconsByMap) {
    // Finds the first map above 0 without an icon file. Map 0 has its own case below, so 0 can
    // mean that none was found.
    u32 noIcon = 0;
    for (u32 map = 1; map < MISSIONS && !noIcon; ++map)
        if (!ConstMissionGetClientData(map)->iconFile) noIcon = map;
    ASSERT_NE(noIcon, 0u);
    struct Case {
        u32 map, color;
    } cases[] = {{noIcon, 0xFFFF00FF}, {0, UiContentArtColor(UI_MISSION_ICON_MAP0_FILE, 0)}};
    for (const Case &c : cases) {
        const u32 id = Icon(c.map);
        const u32 pixel = Centre();
        EXPECT_TRUE(Near(pixel, c.color)) << c.map << std::hex << " " << pixel;
        FrameDestroy(id);
    }
}

TEST_F(UiCtlMissionIconTest, NoMapLeavesThePictureEmptyUntilMessage70) {
    // MISSIONS is one past the last map id and here stands for no map, which leaves the centre
    // opaque black.
    const u32 id = Icon(MISSIONS);
    EXPECT_EQ(Centre(), 0xFF000000u) << std::hex << Centre();
    FrameSendMessage(id, UI_MISSION_ICON_MSG_SET_MAP, (void *)(unsigned_ptr)0, nullptr);
    EXPECT_TRUE(Near(Centre(), UiContentArtColor(UI_MISSION_ICON_MAP0_FILE, 0)));
    FrameDestroy(id);
}

TEST_F(UiCtlMissionIconTest, MapPastTheTableIsLoggedAndKeepsThePicture) {
    TestLog log;
    const u32 id = Icon(MISSIONS);
    FrameSendMessage(id, UI_MISSION_ICON_MSG_SET_MAP, (void *)(unsigned_ptr)MISSIONS, nullptr);
    EXPECT_EQ(Centre(), 0xFF000000u) << std::hex << Centre();
    // Sets a real picture first, so that the bad id 5000 has something to leave in place.
    FrameSendMessage(id, UI_MISSION_ICON_MSG_SET_MAP, (void *)(unsigned_ptr)0, nullptr);
    FrameSendMessage(id, UI_MISSION_ICON_MSG_SET_MAP, (void *)(unsigned_ptr)5000, nullptr);
    EXPECT_TRUE(Near(Centre(), UiContentArtColor(UI_MISSION_ICON_MAP0_FILE, 0)));
    u32 lines = 0;
    for (const std::string &line : log.Lines())
        lines += line.find("is not in the mission table") != std::string::npos;
    // One line for the message with MISSIONS and one for 5000; creating the icon with MISSIONS and
    // setting map 0 log none.
    EXPECT_EQ(lines, 2u);
    FrameDestroy(id);
}

TEST_F(UiCtlMissionIconTest, MeasuresASquareAndTakesNoMouse) {
    const u32 id = Icon(0, 0);
    // The smaller side wins: 100 by 60 available gives 60 by 60.
    const FrameVec2 size = FrameMeasure(id, {100, 60});
    EXPECT_FLOAT_EQ(size.x, 60);
    EXPECT_FLOAT_EQ(size.y, 60);
    EXPECT_EQ(FrameGetMouseFlags(id), 0u);
    EXPECT_NE(FrameGetChild(id, 1), 0u);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(id, 0), UiCtlHighlightProc));
    // With both styles set, child 1 is absent and child 0 no longer has the highlight class.
    const u32 plain = Icon(0, UI_MISSION_ICON_STYLE_NO_CAPTION | UI_MISSION_ICON_STYLE_NO_HIGHLIGHT);
    EXPECT_EQ(FrameGetChild(plain, 1), 0u);
    EXPECT_FALSE(FrameHasClass(FrameGetChild(plain, 0), UiCtlHighlightProc));
    FrameDestroy(plain);
    FrameDestroy(id);
}

} // namespace uictlmissionicon_test
