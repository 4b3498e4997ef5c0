// The guild tabard page and its pickers on the HUD bench's stand-in of the game view with the recording
// clients: the arrow steps, the buy rule (leader, fee, a changed design), the purchase and its outcomes,
// the switch between the two views, the emblems offered and colour words from outside.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frint.h"
#include "game/const/programmer/constcolor.h"
#include "game/const/programmer/constguild.h"
#include "game/gamemsg.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uinamecreator.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vnguildtabard_test {

// Tests the guild tabard and guild register pages in dialog 54, both charging this fee. Guild and
// GuildTabard set who the player is and what the guild wears, a tab is then opened with the fee,
// and the pickers or the form are worked through frame messages. A design is seven words, and the
// pickers read and write it by message, each with its own part, so a test puts the parts together
// to predict the purchase. Broadcasts play the outcomes and the changes of guild that the pages
// must follow.
constexpr u32 FEE = 5000;

class TabardTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        m_window = m_host.OpenDialog(54, VnFrameProc, u"Vendor", nullptr);
        FrameSetPosition(m_window, {20, 20}, {560, 600});
        // Exactly the fee, so the default state can just pay; tests of the gold rule take one
        // away.
        State().gold = FEE;
    }
    u32 Open() {
        VnTabDesc desc{};
        desc.service = CHAR_TRANSACTION_GUILD_TABARD;
        desc.value = FEE;
        FrameSendMessage(m_window, VnFrameAddService, &desc, nullptr);
        FrameUpdatePositions();
        u32 page = 0;
        FrameSendMessage(FrameGetChild(m_window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME, nullptr, &page);
        return page;
    }
    // Rank 5 is the leader in these tests; rank 4 may not buy a tabard.
    static void Guild(u32 id, u32 rank) {
        State().guild.myGuildId = id;
        State().guild.myRank = rank;
    }
    // The seven 32-bit words are copied as 28 raw bytes into the guild's record, and the flag
    // marks the guild as having a tabard.
    static void GuildTabard(u32 id, const std::array<u32, 7> &words) {
        auto &record = State().guild.guilds[id];
        record.hasTabard = true;
        memcpy(record.tabard.data(), words.data(), 28);
    }
    static void Click(u32 button) { FrameSendMessage(button, CTL_BTN_MSG_PRESS, nullptr, nullptr); }
    // Filters the character client's calls and then clears the recording, so the next use starts
    // from an empty list.
    static std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const std::string &call : Calls())
            if (call.rfind("CharCli", 0) == 0) sent.push_back(call);
        Calls().clear();
        return sent;
    }
    // Starts from zeros, so words that belong to another picker stay 0 in the result unless this
    // picker writes them.
    static std::array<u32, 7> Written(u32 picker) {
        std::array<u32, 7> words{};
        FrameSendMessage(picker, VN_TABARD_PICKER_MSG_WRITE, nullptr, words.data());
        return words;
    }
    u32 m_window = 0;
};

TEST(TabardTables, ArrowsStepBaseAndPatternWithWrapping) {
    // The wrapping cases below are written with the last base 8 and the last pattern 31, so they
    // hold for these two counts alone.
    ASSERT_EQ(ConstGuildGetTabardBaseCount(), 9u);
    ASSERT_EQ(ConstGuildGetTabardPatternCount(), 32u);
    // Buttons 3 and 4 step the pattern down and up and carry into the base: base 0, pattern 0
    // steps down to base 8, pattern 31. Buttons 2 and 5 step the base alone, so base 0, pattern 5
    // goes down to base 8 and keeps pattern 5.
    struct Case {
        u32 base, pattern, button, newBase, newPattern;
    } cases[] = {{0, 0, 3, 8, 31}, {8, 31, 4, 0, 0}, {0, 5, 2, 8, 5},
                 {8, 5, 5, 0, 5},  {3, 5, 3, 3, 4},  {3, 5, 4, 3, 6}};
    for (const Case &c : cases) {
        u32 base = c.base, pattern = c.pattern;
        VnTabardPatternStep(&base, &pattern, c.button);
        EXPECT_EQ(base, c.newBase) << c.base << " " << c.pattern << " " << c.button;
        EXPECT_EQ(pattern, c.newPattern) << c.base << " " << c.pattern << " " << c.button;
    }
    // The last two emblems of the table are never offered.
    EXPECT_EQ(ConstGuildGetValidEmblemCount() + 2, ConstGuildGetEmblemCount());
}

TEST_F(TabardTest, BuyRuleNeedsLeaderFeeAndAChangedDesign) {
    const std::array<u32, 7> current{
        ConstColorPackGuild({3, 4}), ConstColorPackGuild({5, 6}), ConstColorPackGuild({7, 8}), 2, 10, 12, 77};
    GuildTabard(1, current);
    // The second row meets the whole rule. Each of the others breaks one part of it: no change to
    // the design, a rank below leader, or one gold too few.
    struct Case {
        u32 rank, gold;
        bool change, enabled;
    } cases[] = {
        {5, FEE, false, false}, {5, FEE, true, true}, {4, FEE, true, false}, {5, FEE - 1, true, false}};
    for (const Case &c : cases) {
        Guild(1, c.rank);
        State().gold = c.gold;
        // The page is built again for each case, so it takes the rank and gold just set and starts
        // from the guild's own design.
        FrameDestroy(m_window);
        m_window = m_host.OpenDialog(54, VnFrameProc, u"Vendor", nullptr);
        const u32 page = Open();
        const u32 accept = FrameGetChild(page, 6), pattern = FrameGetChild(page, 4);
        ASSERT_NE(pattern, 0u);
        // The pickers start from the guild's tabard; the pattern picker keeps its word 6.
        EXPECT_EQ(Written(pattern)[3], 2u);
        EXPECT_EQ(Written(pattern)[6], 77u);
        if (c.change) Click(FrameGetChild(pattern, 4));
        EXPECT_EQ(FrameIsEnabled(accept), c.enabled) << c.rank << " " << c.gold;
        // Stepping back to the guild's own design disables it again.
        if (c.change) {
            // Button 3 undoes the step of button 4, so the design equals the guild's again. The
            // page must compare designs and not merely remember that something was clicked.
            Click(FrameGetChild(pattern, 3));
            EXPECT_FALSE(FrameIsEnabled(accept));
        }
    }
}

TEST_F(TabardTest, PurchaseIsSentOnceAndItsOutcomeShown) {
    Guild(2, 5); // a new guild without a tabard: a random design that can be bought at once
    const u32 page = Open();
    const u32 accept = FrameGetChild(page, 6);
    ASSERT_TRUE(FrameIsEnabled(accept));
    // The design is random, so it is read from the pickers before the purchase: words 0 to 2 from
    // child 2, words 3 and 4 from child 4 and word 5 from child 3.
    std::array<u32, 7> design = Written(FrameGetChild(page, 2));
    const std::array<u32, 7> pattern = Written(FrameGetChild(page, 4)),
                             emblem = Written(FrameGetChild(page, 3));
    design[3] = pattern[3];
    design[4] = pattern[4];
    design[5] = emblem[5];
    // A guild without a tabard has no word 6 to keep, so 0 is sent, unlike the 77 carried over
    // from an existing tabard above.
    design[6] = 0;
    EXPECT_LT(design[5], ConstGuildGetValidEmblemCount());
    Sent();
    Click(accept);
    // The call holds the fee first and then the seven words in order.
    std::string expected = "CharCliSendGuildTabard " + std::to_string(FEE);
    for (u32 word : design) expected += " " + std::to_string(word);
    EXPECT_EQ(Sent(), std::vector<std::string>{expected});
    EXPECT_FALSE(FrameIsEnabled(accept));
    // Refusals replace one another in one box and allow a new try.
    for (u32 code : {4u, 5u}) {
        const GameMsgPair refusal{CHAR_TRANSACTION_GUILD_TABARD, code};
        FrameBroadcastMessage(UI_MSG_TRANSACTION_STARTED, (void *)&refusal, nullptr);
        EXPECT_NE(FrameGetChild(page, 10), 0u);
        EXPECT_TRUE(FrameIsEnabled(accept));
        Click(accept);
    }
    Sent();
    const UiMsgValue done{CHAR_TRANSACTION_GUILD_TABARD};
    FrameBroadcastMessage(UI_MSG_TRANSACTION_DONE, (void *)&done, nullptr);
    // A completed purchase closes the whole dialog, not just the tab.
    EXPECT_EQ(FrameGetChild(m_host.View(), HUD_CODE_DIALOG_FIRST + 54), 0u);
}

TEST_F(TabardTest, JoiningAndLeavingSwitchViews) {
    Guild(0, 0);
    const u32 page = Open();
    EXPECT_EQ(FrameGetChild(page, 2), 0u);
    EXPECT_NE(FrameGetChild(page, 8), 0u);
    // The message arrives with nothing changed in the state, so the page must look up the guild
    // again and not switch views because of the message alone.
    FrameBroadcastMessage(UI_MSG_GUILD_DATA_CHANGED, nullptr, nullptr); // still no guild
    EXPECT_EQ(FrameGetChild(page, 2), 0u);
    Guild(3, 5);
    const u32 changed[2] = {3, 0};
    // Joining is told by this message with the new guild's id, leaving by the general data message
    // below; either one has to switch the view.
    FrameBroadcastMessage(UI_MSG_GUILD_CHANGED, (void *)changed, nullptr);
    EXPECT_NE(FrameGetChild(page, 2), 0u);
    EXPECT_NE(FrameGetChild(page, 6), 0u);
    Guild(0, 0);
    FrameBroadcastMessage(UI_MSG_GUILD_DATA_CHANGED, nullptr, nullptr);
    EXPECT_EQ(FrameGetChild(page, 2), 0u);
    EXPECT_NE(FrameGetChild(page, 0), 0u);
}

TEST_F(TabardTest, PickersReadOutsideWordsSafelyAndNeverRepeatAnEmblem) {
    Guild(4, 5);
    const u32 page = Open();
    const u32 colors = FrameGetChild(page, 2), emblems = FrameGetChild(page, 3);
    // Colour words past the packing read the default colour; an emblem past the offered ones reads 0.
    const u32 outside[7] = {300, ConstColorPackGuild({2, 3}), 0xFFFFFFFF, 40, 99, 100000, 0};
    // Both pickers get the same seven words and take their own part: the colours from words 0 to
    // 2, the emblem from word 5.
    FrameSendMessage(colors, VN_TABARD_PICKER_MSG_READ, (void *)outside, nullptr);
    FrameSendMessage(emblems, VN_TABARD_PICKER_MSG_READ, (void *)outside, nullptr);
    const std::array<u32, 7> words = Written(colors);
    // Each colour word is judged by itself: 300 and 0xFFFFFFFF fall back to the default {0, 8},
    // while the valid word between them survives.
    EXPECT_EQ(words[0], ConstColorPackGuild({0, 8}));
    EXPECT_EQ(words[1], ConstColorPackGuild({2, 3}));
    EXPECT_EQ(words[2], ConstColorPackGuild({0, 8}));
    EXPECT_EQ(Written(emblems)[5], 0u);
    // One thumbnail per offered emblem.
    const u32 list = CtlViewGetPage(FrameGetChild(emblems, 0));
    // The list is numbered from 0, so its last thumbnail has the code count - 1 and the count
    // itself finds nothing.
    EXPECT_NE(CtlFrameListGetItemFrameId(list, ConstGuildGetValidEmblemCount() - 1), 0u);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, ConstGuildGetValidEmblemCount()), 0u);
    // The current emblem is read again before each draw. Fifty draws make it very unlikely that a
    // picker which could repeat itself passes by luck.
    for (u32 i = 0; i < 50; ++i) {
        const u32 before = Written(emblems)[5];
        FrameSendMessage(emblems, VN_TABARD_PICKER_MSG_RANDOM, nullptr, nullptr);
        const u32 after = Written(emblems)[5];
        ASSERT_NE(after, before);
        ASSERT_LT(after, ConstGuildGetValidEmblemCount());
    }
}

// The guild register page shares the guild's fixture: a member's line, the form, the fee and the outcome.
class RegisterTest : public TabardTest {
protected:
    u32 OpenRegister() {
        VnTabDesc desc{};
        desc.service = CHAR_TRANSACTION_GUILD_REGISTER;
        desc.value = FEE;
        FrameSendMessage(m_window, VnFrameAddService, &desc, nullptr);
        FrameUpdatePositions();
        u32 page = 0;
        FrameSendMessage(FrameGetChild(m_window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME, nullptr, &page);
        return page;
    }
    // Sends the text to the edit one character message at a time, so it passes through the edit's
    // own input handling. Creator 0 takes the guild's name and creator 1 its tag; the panel exists
    // only in the form shown to a player without a guild.
    static void Type(u32 page, u32 creator, const std::u16string &text) {
        const u32 panel = CtlViewGetPage(FrameGetChild(page, 2));
        const u32 edit = FrameGetChild(FrameGetChild(panel, creator), 1);
        for (char16_t ch : text) {
            FrameCharMsg msg{ch, 0, 0};
            FrameMsgSend(FrameFromId(edit), FRAME_MSG_CHAR, &msg, nullptr);
        }
    }
};

TEST_F(RegisterTest, MemberSeesTheGuildAndLeavingOpensTheForm) {
    // Rank 1 is an ordinary member, and the page then has no register button at child 0.
    Guild(6, 1);
    const u32 page = OpenRegister();
    EXPECT_NE(FrameGetChild(page, 3), 0u);
    EXPECT_NE(FrameGetChild(page, 1), 0u);
    EXPECT_EQ(FrameGetChild(page, 0), 0u);
    Guild(0, 0);
    // The page must replace the member's view with the form in place, without the tab being opened
    // again.
    FrameBroadcastMessage(UI_MSG_GUILD_DATA_CHANGED, nullptr, nullptr);
    EXPECT_EQ(FrameGetChild(page, 3), 0u);
    EXPECT_NE(FrameGetChild(page, 2), 0u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 0))); // nothing typed yet
}

TEST_F(RegisterTest, RegistrationNeedsValidEntriesAndTheFee) {
    Guild(0, 0);
    // Gold is set one short before the page opens, so that with both entries valid the fee alone
    // holds the button back.
    State().gold = FEE - 1;
    const u32 page = OpenRegister();
    const u32 reg = FrameGetChild(page, 0);
    Type(page, 0, u"Iron Wolves");
    Type(page, 1, u"IW");
    EXPECT_FALSE(FrameIsEnabled(reg)); // one gold short
    State().gold = FEE;
    const u32 gold[2] = {1, FEE};
    // The entries are not typed again: the gold message by itself has to make the page apply its
    // rule once more.
    FrameBroadcastMessage(UI_MSG_GOLD_CHARACTER_CHANGED, (void *)gold, nullptr);
    ASSERT_TRUE(FrameIsEnabled(reg));
    Sent();
    Click(reg);
    // The fee, the name and the tag go out in this order, and the button is then disabled until
    // the answer comes.
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliSendGuildRegister 5000 Iron Wolves IW"});
    EXPECT_FALSE(FrameIsEnabled(reg));
    // Code 14 names the typed guild in its text; the rule enables the button again.
    const GameMsgPair refusal{CHAR_TRANSACTION_GUILD_REGISTER, 14};
    FrameBroadcastMessage(UI_MSG_TRANSACTION_STARTED, (void *)&refusal, nullptr);
    ASSERT_NE(FrameGetChild(page, 5), 0u);
    EXPECT_TRUE(FrameIsEnabled(reg));
    // Joining a guild by any other way closes the window.
    Guild(9, 1);
    const u32 changed[2] = {9, 0};
    // This message comes after the refusal, with no registration waiting, so the page closes
    // because the player now has a guild and not because a request completed.
    FrameBroadcastMessage(UI_MSG_GUILD_CHANGED, (void *)changed, nullptr);
    EXPECT_EQ(FrameGetChild(m_host.View(), HUD_CODE_DIALOG_FIRST + 54), 0u);
}

} // namespace vnguildtabard_test
