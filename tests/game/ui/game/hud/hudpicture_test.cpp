// Pictures of the HUD panels on the software device with the sample art: the open chat window (its state
// button's open image and its background), the skill bar's art at the bottom edge and mirrored at the
// right edge, the weapon bar and the effects row, the friends window and an agent commander. TN_UI_PICTURES=folder keeps them to look at.
#include "game/pref/prapi.h"
#include "game/ui/game/hud/gmchat.h"
#include "base/rtl/time.h"
#include "game/gamemsg.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/game/controls/gmskimage.h"
#include "game/ui/game/hud/gmeffects.h"
#include "game/ui/game/hud/gmskillbar.h"
#include "game/ui/game/hud/gmstartmenu.h"
#include "game/ui/game/hud/gmweaponbar.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frint.h"
#include "game/char/cli/chclicontext.h"
#include "game/mission/cli/mscliapi.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/hud/gmagentcmd.h"
#include "game/ui/game/hud/gmfriends.h"
#include "game/ui/game/hud/gmherocmd.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace hudpicture_test {

class HudPictureTest : public HudTest {
protected:
    std::vector<u32> Draw(const char *name) {
        for (int i = 0; i < 3; ++i) {
            Tick(1.0f / 60);
            Render();
        }
        std::vector<u32> pixels = ReadPixels();
        Keep(pixels, name);
        return pixels;
    }
};

TEST_F(HudPictureTest, TheOpenChatWindow) {
    const u32 chat = Open("chat", {0, 20, 400, 280});
    FrameSendMessage(chat, GM_CHAT_MSG_OPEN_FULL, nullptr, nullptr);
    const std::vector<u32> px = Draw("hud_chat_open");
    // The state button shows its open image (the art's second 40 x 32 image) over its rectangle.
    const FrameRect button = FrameGetFrameRect(FrameGetChild(chat, GM_CHAT_CHILD_STATE_BUTTON));
    EXPECT_TRUE(Near(PixelAt(px, (u32)((button.x0 + button.x1) / 2), (u32)((button.y0 + button.y1) / 2)),
                     ArtColor(143025, 20, 48)));
    // The window's background art (the highlight class's) at its top-left corner part.
    const FrameRect window = FrameGetFrameRect(chat);
    EXPECT_TRUE(Near(PixelAt(px, (u32)window.x0 + 2, (u32)window.y1 - 3), GridColor(134697, 0, 0)));
}

TEST_F(HudPictureTest, TheSkillBarsArtAtTheBottomAndMirroredAtTheRight) {
    HudFake::State().controlled = 7;
    const u32 bar = Open("skillbar", {40, 20, 360, 60});
    std::vector<u32> px = Draw("hud_skillbar_bottom");
    GmSkillBarStatus status{};
    FrameSendMessage(bar, GM_SKILL_BAR_MSG_QUERY, nullptr, &status);
    ASSERT_EQ(status.modeEdge, (u32)MODE_EDGE_BOTTOM);
    // The locked horizontal art reaches 16 units past either end: its left column left, its right column
    // right.
    EXPECT_TRUE(Near(PixelAt(px, 30, 40), GridColor(143021, 0, 1)));
    EXPECT_TRUE(Near(PixelAt(px, 370, 40), GridColor(143021, 2, 1)));
    // Tall in the right half: the vertical art, mirrored left for right.
    FrameSetPosition(bar, {340, 30}, {40, 240});
    FrameUpdatePositions();
    px = Draw("hud_skillbar_right");
    FrameSendMessage(bar, GM_SKILL_BAR_MSG_QUERY, nullptr, &status);
    ASSERT_EQ(status.modeEdge, (u32)MODE_EDGE_RIGHT);
    EXPECT_TRUE(Near(PixelAt(px, 386, 150), GridColor(143022, 0, 1)));
    EXPECT_TRUE(Near(PixelAt(px, 336, 150), GridColor(143022, 2, 1)));
}

TEST_F(HudPictureTest, TheWeaponBarShowsTheChosenSetGrownOverItsBackground) {
    for (u32 set = 0; set < 4; ++set) PrefSetFlag(WEAPON_BAR_PREF_FIRST + set, 1);
    const u32 bar = Open("weaponbar", {100, 90, 300, 140}); // one row of 50-unit slots, 37.5 apart
    const std::vector<u32> px = Draw("hud_weaponbar");
    ASSERT_NE(FrameGetChild(bar, WEAPON_SLOT_CHILD_FIRST + 3), 0u);
    // Set 0 is chosen: its slot at full size shows the background's left half above the others.
    EXPECT_TRUE(Near(PixelAt(px, 125, 125), ArtColor(WEAPON_BAR_BACKGROUND_ART, 32, 16)));
    // Set 3 rests at three quarters without its background; its unbound key's glyph (cell 24, the last of
    // 5 x 5) sits in its lower left corner.
    EXPECT_TRUE(Near(PixelAt(px, 245, 125), 0xFF000000));
    EXPECT_TRUE(Near(PixelAt(px, 227, 103), ArtColor(WEAPON_BAR_GLYPH_ART, 108, 108)));
}

TEST_F(HudPictureTest, TheFriendsWindowWithItsStatusLine) {
    HudFake::FriendAdded(1, 1, u"Ann", u"Ann Char");
    HudFake::FriendAdded(2, 0, u"Pest", u"");
    const u32 friends = Open("friends", {40, 10, 360, 290});
    const u32 record[4] = {FRIENDS_APP_EVENT_CONNECTION, 0, sizeof(u32), 1};
    EventInfo info{};
    info.bytes = sizeof(record);
    FrameOnAppEvent(&info, record);
    FrameUpdatePositions();
    const std::vector<u32> px = Draw("hud_friends");
    const u32 view = FrameGetChild(FrameGetChild(friends, FRIENDS_CHILD_LIST), 0);
    const u32 status = CtlFrameListGetItemFrameId(CtlViewGetPage(view), FRIEND_ITEM_STATUS_LINE);
    const u32 list = FrameGetChild(status, FRIEND_STATUS_CHILD_LIST);
    ASSERT_NE(list, 0u);
    // The status choice wears the drop list's art: its left part's lower left corner.
    const FrameRect r = FrameGetFrameRect(list);
    const FrameVec2 screen = FrameGetScreenSize();
    ASSERT_GT(r.x1 - r.x0, 10.0f);
    ASSERT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= screen.x && r.y1 <= screen.y)
        << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1;
    EXPECT_TRUE(Near(PixelAt(px, (u32)r.x0 + 2, (u32)r.y0 + 2), GridColor(134713, 0, 2)));
}

TEST_F(HudPictureTest, AnAgentCommanderWithItsBehaviourButtons) {
    constexpr u32 PLAYER = 1, HERO = 7, HERO_AGENT = 107;
    HudFakeState &state = HudFake::State();
    state.party.playerId = PLAYER;
    state.mapKind = MISSION_MAP_GAME;
    state.party.heroes[0] = {PartyHero{HERO_AGENT, PLAYER, HERO, {0, 0}, 0}};
    CharHeroActivation hero{};
    hero.hero = HERO;
    hero.agent = HERO_AGENT;
    hero.aiMode = 1;
    state.heroActivations[HERO_AGENT] = hero;
    state.kinds[HERO_AGENT] = state.kinds[300] = 219;
    state.allegiances[300] = 3;
    state.liveAgents = {HERO_AGENT, 300};
    state.manualTarget = 300; // a foe: the target button is free to lock
    GmContextCreate();
    GmHeroCommanderRefresh();
    const u32 commander = Open("commander", {40, 150, 360, 270});
    FrameSendMessage(commander, AGENT_COMMANDER_MSG_SET_AGENT, (void *)(unsigned_ptr)HERO_AGENT, nullptr);
    FrameUpdatePositions();
    const std::vector<u32> px = Draw("hud_commander");
    // The active behaviour (1) shows its lit image (3: the art's fourth 32 x 32 cell), the others idle.
    for (u32 mode = 0; mode < 3; ++mode) {
        const FrameRect b = FrameGetFrameRect(FrameGetChild(commander, mode));
        const u32 image = 2 * mode + (mode == 1);
        EXPECT_TRUE(Near(PixelAt(px, (u32)((b.x0 + b.x1) / 2), (u32)((b.y0 + b.y1) / 2)),
                         ArtColor(AGENT_COMMANDER_AI_ART, 32 * (image % 4) + 16, 32 * (image / 4) + 16)))
            << mode;
    }
    // The target button is free: the target art's first image.
    const FrameRect t = FrameGetFrameRect(FrameGetChild(commander, AGENT_COMMANDER_CHILD_TARGET));
    EXPECT_TRUE(Near(PixelAt(px, (u32)((t.x0 + t.x1) / 2), (u32)((t.y0 + t.y1) / 2)),
                     ArtColor(AGENT_COMMANDER_TARGET_ART, 16, 16)));
    GmContextDestroy();
}

TEST_F(HudPictureTest, TheOpenStartMenuAboveItsBar) {
    const u32 bar = Open("startmenu", {300, 8, 384, 29});
    FrameSendMessage(bar, GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
    FrameUpdatePositions();
    const u32 popup = FrameGetChild(bar, 0);
    ASSERT_NE(popup, 0u);
    const std::vector<u32> px = Draw("hud_startmenu_open");
    // The lowest row is item 3's: its icon shows the icon art's image 36 (row 9 of four images each: the
    // 24 x 24 cell in column 6, row 3).
    const u32 row = FrameGetChild(popup, 3);
    ASSERT_NE(row, 0u);
    const FrameRect icon = FrameGetFrameRect(FrameGetChild(row, 0));
    EXPECT_TRUE(Near(PixelAt(px, (u32)((icon.x0 + icon.x1) / 2), (u32)((icon.y0 + icon.y1) / 2)),
                     ArtColor(143781, 6 * 24 + 12, 3 * 24 + 12)));
    // A separator's border between items 6 and 16.
    EXPECT_NE(FrameGetChild(popup, (u32)-16), 0u);
}

} // namespace hudpicture_test

namespace hudpicture_test {

TEST_F(HudPictureTest, TheEffectsRowWithALiveABlinkingAndAnExpiredIcon) {
    HudFakeState &state = HudFake::State();
    state.controlled = 7;
    state.morale[7] = 120;
    const u32 skill = UiContentSkillImageSkill();
    const u32 other = skill + 1;
    // Two effects of 10 s and one of 4 s started 1 s apart.
    state.buffTargets[7] = {BuffTarget{skill, 1, 1, 0, 10, TimeGetMs()}};
    const u32 panel = Open("effects", {20, 20, 380, 72});
    Step(1);
    for (u32 id : {2u, 3u}) {
        state.buffTargets[7].push_back(BuffTarget{id == 2 ? other : skill + 2, 1, id, 0, id == 2 ? 4.0f : 10.0f,
                                                  TimeGetMs()});
        BuffTargetAdded added{7, &state.buffTargets[7].back()};
        FrameBroadcastMessage(UI_MSG_BUFF_TARGET_ADDED, &added, nullptr);
    }
    for (int i = 0; i < 9; ++i) Step(0.5f); // 5.5 s: the first blinks, the 4-second one expired
    const std::vector<u32> px = Draw("hud_effects");
    const FrameRect live = FrameGetFrameRect(FrameGetChild(panel, CTL_EFFECT_SKILL_FIRST + skill + 2));
    const FrameRect expired = FrameGetFrameRect(FrameGetChild(panel, CTL_EFFECT_SKILL_FIRST + other));
    const FrameRect morale = FrameGetFrameRect(FrameGetChild(panel, CTL_EFFECT_MORALE));
    // The panel lies in the lower half, its centre on the middle line: the row runs from the right, the
    // morale icon first.
    EXPECT_EQ(morale.x1, 380);
    EXPECT_EQ(live.x1, morale.x0);
    // The morale icon shows its up image inside the icon frame.
    const u32 inside = PixelAt(px, (u32)(morale.x0 + 12), (u32)(morale.y1 - 12));
    EXPECT_FALSE(Near(inside, 0xFF000000)) << std::hex << inside;
    // The live and the expired effect show the same placeholder icon (their skills' icons are not in the
    // sample art): the expired one at a quarter of its opacity over the black screen.
    const u32 bright = PixelAt(px, (u32)(live.x0 + 26), (u32)(live.y0 + 30));
    const u32 dim = PixelAt(px, (u32)(expired.x0 + 26), (u32)(expired.y0 + 30));
    EXPECT_FALSE(Near(bright, 0xFF000000)) << std::hex << bright;
    for (u32 shift = 0; shift < 24; shift += 8) {
        const int b = (int)((bright >> shift) & 0xFF), d = (int)((dim >> shift) & 0xFF);
        EXPECT_NEAR(d, b / 4, 3) << std::hex << bright << " " << dim;
    }
    // The live effect's countdown bar runs along its foot, over the icon's lower edge.
    u32 barPixels = 0;
    for (u32 x = (u32)live.x0; x < (u32)live.x1; ++x)
        barPixels += !Near(PixelAt(px, x, (u32)live.y0 + 3), PixelAt(px, (u32)(live.x0 + 26), (u32)(live.y0 + 30)));
    EXPECT_GT(barPixels, 20u);
}

} // namespace hudpicture_test
