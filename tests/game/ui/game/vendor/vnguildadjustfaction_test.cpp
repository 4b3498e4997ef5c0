// The guild service pages on the HUD bench's stand-in of the game view with the recording clients: who may
// donate faction points and what the status says, the typed name that confirms, the donation and its
// outcomes; the services offered, owned and bought.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frint.h"
#include "engine/text/text.h"
#include "game/const/programmer/constguild.h"
#include "game/gamemsg.h"
#include "game/ui/game/vendor/vnint.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace vnguildadjustfaction_test {

// Exercises two guild services in dialog 55: giving faction points and buying guild services. The
// fixture opens the window, Situation sets the guild and the player, and Open adds the tab and
// returns its page. The guild's state must be set before the tab is added; a later change in
// State() is followed by the broadcast that tells the page. Presses and notices then go in through
// the frames, and Sent shows what reached the character client. The add-service tests build on the
// same window and recorder.
class FactionTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // The base SetUp may have failed fatally and returned early; opening a dialog on an
        // unfinished host would hide the real failure.
        if (HasFatalFailure()) return;
        m_window = m_host.OpenDialog(55, VnFrameProc, u"NPCInteract", nullptr);
        FrameSetPosition(m_window, {20, 20}, {400, 400});
    }
    // Returns the page at tab code 0, or 0 when no tab was made. The first word of the descriptor
    // picks the faction.
    u32 Open(u32 faction) {
        VnTabDesc desc{};
        desc.service = CHAR_TRANSACTION_GUILD_ADJUST_FACTION;
        desc.words[0] = faction;
        FrameSendMessage(m_window, VnFrameAddService, &desc, nullptr);
        FrameUpdatePositions();
        u32 page = 0;
        FrameSendMessage(FrameGetChild(m_window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME, nullptr, &page);
        return page;
    }
    // The points go to stats[1], which is what faction 0 is judged by. A test of faction 1 has to
    // fill stats[3] itself.
    static void Situation(u32 guild, u32 guildFaction, u32 allegiance, i32 points) {
        State().guild.myGuildId = guild;
        State().guild.guilds[guild].faction = guildFaction;
        State().vendor.allegiance = allegiance;
        State().stats[1] = points;
    }
    // Reads the first character of the coded text, which the tests compare with the first
    // character of the encoded text id. An empty status gives 0.
    static u16 StatusId(u32 page) {
        TArray<wchar> text;
        FrameSendMessage(FrameGetChild(page, 0), CTLTEXTML_MSG_GET_CODED_TEXT, nullptr, &text);
        return text.Count() ? text[0] : 0;
    }
    // Delivers a string message straight to the page, in place of the character's name arriving
    // from the client.
    static void Name(u32 page, const wchar *name) {
        const FrameStringMsgData arrived{0, name};
        FrameMsgSend(FrameFromId(page), FRAME_MSG_STRING, (void *)&arrived, nullptr);
    }
    // Sets the text and then sends the edit's change notice to its parent, so the page compares
    // the name again as it would after typing.
    static void Type(u32 page, const wchar *text) {
        const u32 edit = FrameGetChild(FrameGetChild(page, 4), 2);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
    }
    // Empties the recording after reading it, so each use sees just the calls made since the last
    // one. A bare Sent() therefore discards what came before.
    static std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const std::string &call : Calls())
            if (call.rfind("CharCli", 0) == 0) sent.push_back(call);
        Calls().clear();
        return sent;
    }
    u32 m_window = 0;
};

TEST_F(FactionTest, EligibilityDecidesWhatShowsAndTheStatus) {
    // The first row is the one that may donate, with exactly 5000 points. The last three have
    // 9000, more than a donation takes, so their refusal must come from allegiance, the guild's
    // faction or the lack of a guild, and the cost is hidden as well.
    struct Case {
        u32 guild, guildFaction, allegiance;
        i32 points;
        bool cost, panel;
        u32 status;
    } cases[] = {
        {1, 0, 4, 5000, true, true, 1011},   {1, 0, 0, 4999, true, false, 1016},
        {1, 0, 4, 2499, true, false, 1014},  {1, 0, 1, 9000, false, false, 1013},
        {1, 1, 4, 9000, false, false, 1015}, {0, 4, 4, 9000, false, false, 1017},
    };
    for (const Case &c : cases) {
        Situation(c.guild, c.guildFaction, c.allegiance, c.points);
        // The window from SetUp or the previous case has to go first, so that the new page is
        // built from this case's state and sits at tab code 0.
        FrameDestroy(m_window);
        m_window = m_host.OpenDialog(55, VnFrameProc, u"NPCInteract", nullptr);
        const u32 page = Open(0);
        ASSERT_NE(page, 0u);
        EXPECT_EQ(FrameIsShown(FrameGetChild(page, 1)), c.cost) << c.points;
        EXPECT_EQ(FrameIsShown(FrameGetChild(page, 4)), c.panel) << c.points;
        EXPECT_EQ(FrameIsShown(FrameGetChild(page, 2)), c.panel) << c.points;
        EXPECT_EQ(StatusId(page), TextEncodeId(c.status)[0]) << c.points;
    }
    // Faction 1 reads its own texts; a faction word past 1 opens no tab.
    Situation(1, 1, 4, 0);
    // Situation left stats[1] at 0, so a page that looked at the points of faction 0 would not
    // find enough here.
    State().stats[3] = 6000;
    FrameDestroy(m_window);
    m_window = m_host.OpenDialog(55, VnFrameProc, u"NPCInteract", nullptr);
    EXPECT_EQ(StatusId(Open(1)), TextEncodeId(31190)[0]);
    VnTabDesc bad{};
    bad.service = CHAR_TRANSACTION_GUILD_ADJUST_FACTION;
    bad.words[0] = 2;
    FrameSendMessage(m_window, VnFrameAddService, &bad, nullptr);
    u32 second = 0;
    // Code 1 would be the second tab, next to the valid page at code 0.
    FrameSendMessage(FrameGetChild(m_window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)1, &second);
    EXPECT_EQ(second, 0u);
}

TEST_F(FactionTest, TheTypedNameConfirmsTheDonation) {
    Situation(1, 0, 4, 5000);
    const u32 page = Open(0);
    const u32 donate = FrameGetChild(page, 2);
    Name(page, u"Anna [Wolves]"); // the suffix is not typed
    EXPECT_FALSE(FrameIsEnabled(donate));
    // Same length as the right name and wrong in the last letter, so comparing lengths or
    // beginnings would not catch it.
    Type(page, u"Annb");
    EXPECT_FALSE(FrameIsEnabled(donate));
    Type(page, u"Anna");
    ASSERT_TRUE(FrameIsEnabled(donate));
    // Enter with the matching name donates once.
    Sent();
    FrameNotifyParent(FrameGetChild(FrameGetChild(page, 4), 2), CTL_EDIT_NOTIFY_ENTER, 0, 0);
    // The recorded call ends in the 5000 points donated. The button and the panel are then
    // disabled until an answer arrives, which prevents a second donation.
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliSendGuildFaction 0 0 5000"});
    EXPECT_FALSE(FrameIsEnabled(donate));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 4)));
    const GameMsgPair refusal{CHAR_TRANSACTION_GUILD_ADJUST_FACTION, 3};
    FrameBroadcastMessage(UI_MSG_TRANSACTION_STARTED, (void *)&refusal, nullptr);
    EXPECT_NE(FrameGetChild(page, 5), 0u);
    // The refusal enables Donate without the name being typed again, so the press below starts a
    // second donation for the success case.
    EXPECT_TRUE(FrameIsEnabled(donate));
    FrameSendMessage(donate, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    Sent();
    // Success keeps the window open with fewer points: the panel and Donate go.
    State().stats[1] = 0;
    const UiMsgValue done{CHAR_TRANSACTION_GUILD_ADJUST_FACTION};
    FrameBroadcastMessage(UI_MSG_TRANSACTION_DONE, (void *)&done, nullptr);
    const u32 stat = 1;
    // Changing State() tells the page nothing; this broadcast for stat 1 makes it judge the points
    // again, and 0 points give status 1014.
    FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, (void *)&stat, nullptr);
    EXPECT_NE(FrameGetChild(m_host.View(), HUD_CODE_DIALOG_FIRST + 55), 0u);
    EXPECT_FALSE(FrameIsShown(donate));
    EXPECT_EQ(StatusId(page), TextEncodeId(1014)[0]);
}

} // namespace vnguildadjustfaction_test

namespace vnguildaddservice_test {

// The guild add-service page shares the faction page's fixture.
class AddServiceTest : public vnguildadjustfaction_test::FactionTest {
protected:
    // Both words are bit masks in which bit n stands for service n: the first holds what is
    // offered, the second what the guild owns.
    u32 OpenServices(u32 offered, u32 owned) {
        VnTabDesc desc{};
        desc.service = CHAR_TRANSACTION_GUILD_ADD_SERVICE;
        desc.words[0] = offered;
        desc.words[1] = owned;
        FrameSendMessage(m_window, VnFrameAddService, &desc, nullptr);
        FrameUpdatePositions();
        u32 page = 0;
        FrameSendMessage(FrameGetChild(m_window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME, nullptr, &page);
        return page;
    }
    static std::vector<u32> Rows(u32 list) {
        std::vector<u32> rows;
        u32 frame = 0, code = 0;
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &frame, &code);
        while (frame) {
            rows.push_back(code);
            const u32 sibling = code;
            // Cleared before each step, so that a call which finds no further row leaves 0 and
            // ends the loop.
            frame = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, sibling, &frame, &code);
        }
        return rows;
    }
};

TEST_F(AddServiceTest, OwnedAndUnaffordableServicesCannotBeBought) {
    u32 price = 0, second = 0;
    ConstGuildGetServiceCost(2, &price, &second);
    // Leaves the player 300 gold short, or with none when the price is 300 or less, without
    // letting the unsigned subtraction wrap.
    State().gold = price > 300 ? price - 300 : 0;
    // Bit 0 and the bits past the table name no service.
    const u32 page = OpenServices(1u << 0 | 1u << 5 | 1u << 2 | 1u << 15 | 1u << 20, 1u << 5);
    const u32 list = CtlViewGetPage(FrameGetChild(page, 3)), buy = FrameGetChild(page, 1);
    // Of the five bits offered only 2 and 5 become rows, in rising order, and the owned service 5
    // stays listed.
    EXPECT_EQ(Rows(list), (std::vector<u32>{2, 5}));
    const u32 owned = CtlFrameListGetItemFrameId(list, 5);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(owned, 1)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(owned, 4)));
    CtlFrameListSetSelection(list, 5);
    EXPECT_FALSE(FrameIsEnabled(buy));
    CtlFrameListSetSelection(list, 2);
    // With less gold than the price, the button can be enabled only if the service is free.
    EXPECT_EQ(FrameIsEnabled(buy), price == 0);
    State().gold = price;
    const u32 gold[2] = {1, price};
    // The page learns of the new gold from this message. Holding exactly the price must be enough.
    FrameBroadcastMessage(UI_MSG_GOLD_CHARACTER_CHANGED, (void *)gold, nullptr);
    ASSERT_TRUE(FrameIsEnabled(buy));
    Sent();
    FrameSendMessage(buy, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliSendOut50 2 " + std::to_string(price) + " []"});
    EXPECT_FALSE(FrameIsEnabled(buy));
    const GameMsgPair refusal{CHAR_TRANSACTION_GUILD_ADD_SERVICE, 3};
    FrameBroadcastMessage(UI_MSG_TRANSACTION_STARTED, (void *)&refusal, nullptr);
    EXPECT_NE(FrameGetChild(page, 5), 0u);
    EXPECT_TRUE(FrameIsEnabled(buy));
    // A purchase turns the row owned in place and is announced.
    FrameSendMessage(buy, CTL_BTN_MSG_PRESS, nullptr, nullptr);
    // Drops the calls made by the press, so the announcement found below must come from the
    // completion.
    Calls().clear();
    const UiMsgValue done{CHAR_TRANSACTION_GUILD_ADD_SERVICE};
    FrameBroadcastMessage(UI_MSG_TRANSACTION_DONE, (void *)&done, nullptr);
    bool announced = false;
    for (const std::string &call : Calls()) announced |= call == "CommCliWriteChannel 10 1834";
    EXPECT_TRUE(announced);
    const u32 bought = CtlFrameListGetItemFrameId(list, 2);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(bought, 1)));
    // Service 2 is still selected and the gold still covers it, so it is ownership that disables
    // the button now.
    EXPECT_FALSE(FrameIsEnabled(buy));
}

} // namespace vnguildaddservice_test
