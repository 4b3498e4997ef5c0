// The agent caption: the professions and level as text (with and without a secondary profession, without
// the level), the name by the agent's kind or the player, a fixed name, the updates it follows.
#include "engine/controls/ctltextml.h"
#include "game/ui/game/hud/gmagentcaption.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmagentcaption_test {

class GmAgentCaptionTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        State().liveAgents = {7, 8, 9, 10};
        State().kinds = {{7, AGENT_KIND_CHARACTER}, {8, AGENT_KIND_GADGET}, {9, AGENT_KIND_ITEM}, {10, 77}};
        State().agentNames[7] = u"Ann Reed";
        State().gadgetNames[8] = u"Lever";
        State().agentItems[9] = 501;
        State().professions[7] = {1, 3};
        State().levels[7] = 20;
        State().players[4] = u"Bo Lane";
        State().playerAgents[4] = 7;
    }
    u32 Caption(u32 styles) {
        const u32 id = FrameCreate(m_host.View(), styles, 180, GmAgentCaptionProc, nullptr, nullptr);
        FrameSetPosition(id, {10, 10}, {300, 24});
        return id;
    }
    static std::string Text(u32 caption, u32 code) {
        const u32 child = FrameGetChild(caption, code);
        if (!child) return "-";
        TArray<wchar> text;
        CtlTextMlGetDecodedText(child, &text);
        return Narrow(text.Ptr());
    }
    // A coded text as a text control shows it.
    std::string Decoded(const TextCoded *coded) {
        const u32 text = FrameCreate(m_host.View(), 0, 181, CtlTextMlProc, nullptr, nullptr);
        CtlTextMlSetCodedText(text, coded);
        Tick(0); // a string file read the first time
        TArray<wchar> decoded;
        CtlTextMlGetDecodedText(text, &decoded);
        FrameDestroy(text);
        return Narrow(decoded.Ptr());
    }
};

TEST_F(GmAgentCaptionTest, ProfessionsAndLevel) {
    struct Case {
        u32 primary, secondary;
        i32 level;
        const char *text;
    };
    const Case cases[] = {
        {1, 3, 20, "W/Mo 20"},  {1, 3, -1, "W/Mo "}, {1, 0, 20, "W 20"},
        {0, 0, 20, "Level 20"}, {0, 0, -1, " "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Decoded(GmEncodeProfessionLevel(c.primary, c.secondary, c.level)), c.text) << c.text;
}

TEST_F(GmAgentCaptionTest, NamesByKindAndTheUpdatesTheyFollow) {
    const u32 caption = Caption(0);
    struct Case {
        u32 agent;
        const char *name, *profession;
    };
    const Case cases[] = {
        {7, "Ann Reed", "W/Mo 20"}, {8, "Lever", " "}, {9, "Item 501", " "}, {10, "Item 501", " "}};
    for (const Case &c : cases) {
        FrameSendMessage(caption, GM_AGENT_CAPTION_MSG_SET_AGENT, (void *)(unsigned_ptr)c.agent, nullptr);
        EXPECT_EQ(Text(caption, AGENT_CAPTION_CHILD_NAME), c.name) << c.agent; // no name: the text stays
        EXPECT_EQ(Text(caption, AGENT_CAPTION_CHILD_PROFESSION), c.profession) << c.agent;
    }
    // A player: the player's name, the agent's professions; a level change for the agent.
    FrameSendMessage(caption, GM_AGENT_CAPTION_MSG_SET_PLAYER, (void *)(unsigned_ptr)4, nullptr);
    EXPECT_EQ(Text(caption, AGENT_CAPTION_CHILD_NAME), "Bo Lane");
    State().levels[7] = 21;
    u32 agent = 8;
    FrameBroadcastMessage(UI_MSG_AGENT_LEVEL_CHANGED, &agent, nullptr);
    EXPECT_EQ(Text(caption, AGENT_CAPTION_CHILD_PROFESSION), "W/Mo 20");
    agent = 7;
    FrameBroadcastMessage(UI_MSG_AGENT_LEVEL_CHANGED, &agent, nullptr);
    EXPECT_EQ(Text(caption, AGENT_CAPTION_CHILD_PROFESSION), "W/Mo 21");
    // A fixed name follows nothing until it is let go.
    FrameSendMessage(caption, GM_AGENT_CAPTION_MSG_FOLLOW, nullptr, nullptr);
    FrameSendMessage(caption, GM_AGENT_CAPTION_MSG_SET_NAME,
                     (void *)TextEncode(8, {TextParamText(7, u"Fixed")}), nullptr);
    State().levels[7] = 22;
    FrameBroadcastMessage(UI_MSG_AGENT_LEVEL_CHANGED, &agent, nullptr);
    EXPECT_EQ(Text(caption, AGENT_CAPTION_CHILD_NAME), "Fixed");
    EXPECT_EQ(Text(caption, AGENT_CAPTION_CHILD_PROFESSION), "W/Mo 21");
    FrameSendMessage(caption, GM_AGENT_CAPTION_MSG_FOLLOW, (void *)1, nullptr);
    EXPECT_EQ(Text(caption, AGENT_CAPTION_CHILD_NAME), "Bo Lane");
    EXPECT_EQ(Text(caption, AGENT_CAPTION_CHILD_PROFESSION), "W/Mo 22");
    // Styles: no level; only the professions; never a character's name.
    const u32 noLevel = Caption(AGENT_CAPTION_STYLE_NO_LEVEL | AGENT_CAPTION_STYLE_PROFESSION_ONLY);
    FrameSendMessage(noLevel, GM_AGENT_CAPTION_MSG_SET_AGENT, (void *)(unsigned_ptr)7, nullptr);
    EXPECT_EQ(Text(noLevel, AGENT_CAPTION_CHILD_PROFESSION), "W/Mo ");
    EXPECT_EQ(Text(noLevel, AGENT_CAPTION_CHILD_NAME), "-");
    const u32 noName = Caption(AGENT_CAPTION_STYLE_NO_CHAR_NAME);
    FrameSendMessage(noName, GM_AGENT_CAPTION_MSG_SET_AGENT, (void *)(unsigned_ptr)7, nullptr);
    EXPECT_EQ(Text(noName, AGENT_CAPTION_CHILD_NAME), "");
    // Laid out: the professions, 6 units, the name.
    FrameUpdatePositions();
    const FrameRect p = FrameGetFrameRect(FrameGetChild(caption, AGENT_CAPTION_CHILD_PROFESSION));
    const FrameRect n = FrameGetFrameRect(FrameGetChild(caption, AGENT_CAPTION_CHILD_NAME));
    EXPECT_EQ(n.x0 - p.x1, 6.0f);
}

} // namespace gmagentcaption_test
