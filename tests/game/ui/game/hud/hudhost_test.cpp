// The HUD bench: a UI message written as text reaches a live panel and the panel's request is recorded;
// the injector's refusals; the facade's members at their defaults with and without the bench's stand-ins;
// the game view's panels, queue hosts and queries.
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmclient.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace hudhost_test {

class HudHostTest : public HudTest {};

TEST_F(HudHostTest, AnInjectedMessageReachesAPanelAndItsRequestIsRecorded) {
    const u32 chat = Open("chat", {0, 0, 400, 260});
    Inject("UI_MSG_CHAT_INSERT_TEXT text=\"hello there\"");
    EXPECT_EQ(GmChatGetStatus(chat).state, (u32)GM_CHAT_STATE_FULL);
    FrameSendMessage(chat, GM_CHAT_MSG_FOCUS, nullptr, nullptr);
    Calls();
    Press(20);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ChatEditAddHistory \"hello there\"",
                                                 "CommCliSendChat \"!hello there\" 0"}));
    // Refusals name what is wrong.
    std::string error;
    EXPECT_FALSE(HudHost::Inject("UI_MSG_NOTHING", &error));
    EXPECT_EQ(error, "unknown message: UI_MSG_NOTHING");
    EXPECT_FALSE(HudHost::Inject("UI_MSG_SKILL_BAR_CHANGED agent=seven", &error));
    EXPECT_EQ(error, "not a number: agent=seven");
    EXPECT_FALSE(HudHost::Inject("UI_MSG_SKILL_BAR_CHANGED agent", &error));
    EXPECT_EQ(error, "not a field: agent");
}

TEST_F(HudHostTest, MembersAtTheirDefaults) {
    // The bench answers every member but the channels' hide flags, whose module's table stands, and the
    // game view's item tooltips, which stay without a tip.
    EXPECT_EQ(
        HudFake::MembersAtDefaults(),
        (std::vector<std::string>{"g_uiChatSeam ChatChannelGetPref", "g_uiChatSeam ChatChannelIsHidden",
                                  "g_uiGameViewSeam GmTipItemProc", "g_uiGameViewSeam GmTipItemPlainProc"}));
    m_host.Stop();
    EXPECT_EQ(HudFake::MembersAtDefaults(), HudFake::Members());
    m_host.Start();
}

TEST_F(HudHostTest, TheGameViewsChildrenAndAnswers) {
    for (u32 code : {HUD_CODE_NPC_DIALOGUE1, HUD_CODE_NPC_DIALOGUE2, HUD_CODE_BLURB, HUD_CODE_HINT,
                     HUD_CODE_NOTIFY_TEXT})
        EXPECT_NE(FrameGetChild(m_host.View(), code), 0u) << code;
    for (const HudPanel &panel : HudPanelTable()) {
        const u32 id = m_host.Open(panel.name);
        EXPECT_EQ(id, FrameGetChild(m_host.View(), panel.code)) << panel.name;
        EXPECT_EQ(m_host.Panel(panel.name), id) << panel.name;
    }
    HudHost::s_suppressing = 1;
    HudHost::s_deckAgent = 9;
    i32 suppressing = 0;
    u32 deck = 0;
    FrameBroadcastMessage(UI_MSG_QUERY_SUPPRESSING_ACTIONS, nullptr, &suppressing);
    FrameBroadcastMessage(UI_MSG_DECK_BUILDER_18C, nullptr, &deck);
    EXPECT_EQ(suppressing, 1);
    EXPECT_EQ(deck, 9u);
    HudHost::s_suppressing = 0;
    HudHost::s_deckAgent = 0;
}

} // namespace hudhost_test
