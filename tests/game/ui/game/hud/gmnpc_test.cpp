// The NPC interaction window: the first answer picked is sent once, by the speaker's kind; a web answer goes
// out only when the root reports its own page opened; links in the spoken text become entries that replace
// each other; buttons answer like entries; answer 128 closes; entries are at most 250 wide and centred.
#include "base/services/url.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "game/gamemsg.h"
#include "game/ui/game/gmfloat.h"
#include "game/ui/game/hud/gmnpc.h"
#include "game/ui/uimsg.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmnpc_test {

// Plays both sides of a conversation: helpers open the window and broadcast entries as the server
// would, clicks or notifications stand for the player, and the recorded client calls show what was
// sent. Entries and links live in the page inside the window's view, while the name line and the
// buttons are children of the window itself. Calls and Heard hand over what was recorded and empty
// their lists, so a test drains them before the step it wants to measure.
constexpr u32 SPEAKER = 41;

class NpcTest : public HudTest {
protected:
    // The mode decides how an answer is sent later. Only a null text picks the default greeting;
    // an empty string is passed on as it is.
    u32 OpenWindow(u32 mode, const wchar *text = nullptr) {
        static const TextCoded *s_text = nullptr;
        s_text = text ? text : TextEncode(8, {TextParamText(7, u"Well met.")});
        // The record is a local, so the pointer given to OpenDialog is good only until this
        // function returns.
        const UiMsgOpenNpcInteract record{mode, SPEAKER, s_text};
        const u32 window =
            m_host.OpenDialog(DLG_NPC_INTERACT, NPCInteractProc, u"NPCInteract", (void *)&record);
        // A fixed place and a layout pass give the frames real rectangles, which the clicks and
        // the size checks rely on.
        FrameSetPosition(window, {10, 10}, {380, 280});
        FrameUpdatePositions();
        return window;
    }
    static u32 Page(u32 window) { return CtlViewGetPage(FrameGetChild(window, NPC_CHILD_VIEW)); }
    // The server adds an entry (or a button, kind 12).
    static void Add(u32 kind, u32 answer, u32 extra = 0, const wchar *caption = u"Tell me more") {
        // For a web entry extra is the id of the page to open; the other kinds here leave it 0.
        const UiMsgNpcDialog entry{kind, TextEncode(8, {TextParamText(7, caption)}), answer, extra};
        FrameBroadcastMessage(UI_MSG_NPC_DIALOG_CHANGED, (void *)&entry, nullptr);
        FrameUpdatePositions();
    }
    // Entries share one child code, so a lookup by code can't list them and the children are
    // walked instead. Frames already being destroyed are left out, or replaced links would still
    // be counted.
    static std::vector<u32> Entries(u32 page, u32 code = NPC_PAGE_CHILD_ENTRY) {
        std::vector<u32> ids;
        for (u32 c = FrameGetRelative(page, 1, 0); c; c = FrameGetRelative(page, 5, c))
            if (FrameGetChildCode(c) == code && !FrameIsDestroying(c)) ids.push_back(c);
        return ids;
    }
    static void Url(u32 msg, const char *url) {
        UiMsgUrl record{url};
        FrameBroadcastMessage(msg, &record, nullptr);
    }
    // The buffer starts zeroed, so an id for which nothing is written gives an empty string.
    static std::string UrlOf(u32 id) {
        char url[512] = {};
        UrlFormat(id, sizeof(url), url);
        return url;
    }
};

TEST_F(NpcTest, TheFirstPickIsSentOnceByTheSpeakersKind) {
    struct Case {
        u32 mode;
        std::vector<std::string> calls;
    };
    // Mode 1 sends a dialog answer and mode 0 an NPC interaction, both with the answer 0x51 of the
    // entry clicked first. 0x52 must not turn up in any case.
    const Case cases[] = {
        {1, {"CharCliSendDialogAnswer 0x51"}},
        {0, {"CharCliSendNpcInteract 0x51"}},
        {2, {}}, // no speaker kind the server has: nothing is sent
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const u32 window = OpenWindow(c.mode);
        ASSERT_NE(window, 0u);
        Add(0, 0x51);
        Add(3, 0x52);
        const std::vector<u32> entries = Entries(Page(window));
        ASSERT_EQ(entries.size(), 2u);
        Calls();
        // Two quick clicks on different entries: one answer.
        ClickFrame(entries[0]);
        ClickFrame(entries[1]);
        EXPECT_EQ(Calls(), c.calls);
        // The next case needs a new window, because this one has already used up its answer.
        FrameDestroy(window);
    }
}

TEST_F(NpcTest, TheSpeakersNameLineNeedsAValidAgent) {
    State().agentNames[SPEAKER] = u"Ms Ruth";
    u32 window = OpenWindow(1);
    EXPECT_NE(FrameGetChild(window, NPC_CHILD_NAME), 0u);
    FrameDestroy(window);
    // The agent has to be unknown before the window opens again, since the name line is checked
    // right after opening.
    State().agentNames.clear();
    window = OpenWindow(1);
    EXPECT_EQ(FrameGetChild(window, NPC_CHILD_NAME), 0u);
    EXPECT_NE(Page(window), 0u);
}

TEST_F(NpcTest, AWebAnswerGoesOutOnlyWhenItsOwnPageOpened) {
    const u32 id = 3;
    const std::string url = UrlOf(id);
    // With an empty address the click and the reports below would match without proving anything.
    ASSERT_FALSE(url.empty());
    struct Case {
        const char *name;
        u32 msg;
        std::string url;
        std::vector<std::string> calls;
        std::vector<std::string> later; // when the own page is reported opened afterwards
    };
    const std::vector<std::string> answer = {"CharCliSendDialogAnswer 0x77"};
    // calls is what the first report causes, later what the own page's report causes after it. A
    // decline of the own page drops the answer, so later stays empty; a report about another page,
    // opened or declined, leaves it waiting, so it goes out later.
    const Case cases[] = {
        {"opened", UI_MSG_URL_LAUNCHED, url, answer, {}},
        {"declined", UI_MSG_URL_DECLINED, url, {}, {}},
        {"another page opened", UI_MSG_URL_LAUNCHED, "https://elsewhere.example/", {}, answer},
        {"another page declined", UI_MSG_URL_DECLINED, "https://elsewhere.example/", {}, answer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const u32 window = OpenWindow(1);
        Add(NPC_KIND_WEB, 0x77, id);
        Calls();
        Heard();
        ClickFrame(Entries(Page(window))[0]);
        // The click opens the page and sends nothing yet.
        EXPECT_EQ(Heard(), std::vector<std::string>{"url " + url});
        EXPECT_TRUE(Calls().empty());
        Url(c.msg, c.url.c_str());
        EXPECT_EQ(Calls(), c.calls);
        // A result about another page leaves the answer waiting for the own page; after the own page's
        // result nothing more goes out.
        Url(UI_MSG_URL_LAUNCHED, url.c_str());
        EXPECT_EQ(Calls(), c.later);
        Url(UI_MSG_URL_LAUNCHED, url.c_str());
        EXPECT_TRUE(Calls().empty());
        FrameDestroy(window);
    }
}

// A decline gives the pick back: the web answer 0x77 is dropped and the next click still sends
// 0x10. After an answer that was really sent, that second click would do nothing.
TEST_F(NpcTest, ADeclinedPageLeavesThePlayerFreeToAnswer) {
    const u32 window = OpenWindow(1);
    Add(NPC_KIND_WEB, 0x77, 3);
    Add(0, 0x10);
    const std::vector<u32> entries = Entries(Page(window));
    ClickFrame(entries[0]);
    Url(UI_MSG_URL_DECLINED, UrlOf(3).c_str());
    Calls();
    ClickFrame(entries[1]);
    EXPECT_EQ(Calls(), std::vector<std::string>{"CharCliSendDialogAnswer 0x10"});
}

TEST_F(NpcTest, ALinkIdOutsideTheTableOpensNothing) {
    const u32 window = OpenWindow(1);
    // URL_IDS is the first id past the table and 0xFFFFFFFF the largest possible, so both ends of
    // the invalid range are tried.
    Add(NPC_KIND_WEB, 0x77, URL_IDS);
    Add(NPC_KIND_WEB, 0x78, 0xFFFFFFFF);
    Heard();
    for (u32 entry : Entries(Page(window))) ClickFrame(entry);
    EXPECT_TRUE(Heard().empty());
    // The list was not emptied after the window opened, so this covers opening and adding as well
    // as the clicks.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(NpcTest, ButtonsAnswerOnceAndAnswer128Closes) {
    const u32 window = OpenWindow(1);
    Add(NPC_KIND_BUTTON, 0x21, 0, u"Accept");
    Add(NPC_KIND_BUTTON, 0x22, 0, u"Decline");
    const u32 button = FrameGetChild(window, NPC_CHILD_BUTTON);
    ASSERT_NE(button, 0u);
    EXPECT_TRUE(Entries(Page(window)).empty()); // buttons are no entries
    Calls();
    ClickFrame(button);
    ClickFrame(button);
    // Both buttons share one child code and the lookup returns one of them, so only the number of
    // calls is checked, not which answer was sent.
    ASSERT_EQ(Calls().size(), 1u);
    // After the answer only closing still acts.
    Add(0, NPC_ANSWER_CLOSE, 0, u"Farewell");
    ClickFrame(Entries(Page(window))[0]);
    EXPECT_TRUE(Calls().empty());
    // A dialog's child code is the first dialog code plus its own id; 0 there means the window is
    // gone, although closing sent nothing.
    EXPECT_EQ(FrameGetChild(m_host.View(), (u32)HUD_CODE_DIALOG_FIRST + (u32)DLG_NPC_INTERACT), 0u);
}

TEST_F(NpcTest, LinksOfTheTextReplaceEachOtherAndKeepTheServersEntries) {
    const u32 window = OpenWindow(1);
    const u32 page = Page(window);
    Add(0, 0x30);
    Add(1, 0x31);
    wchar a[] = u"Where?", b[] = u"Farewell", c[] = u"Wiki";
    const CtlTextMlAnchor first[] = {{127, a}, {128, b}};
    // The list only points at the anchors and carries their count, so the array must live until
    // the notification returns.
    CtlTextMlAnchorList list{first, 2};
    const u32 text = FrameGetChild(page, NPC_PAGE_CHILD_TEXT);
    FrameNotifyParent(text, FRAME_NOTIFY_EX, 2, (unsigned_ptr)&list);
    FrameUpdatePositions();
    std::vector<u32> links = Entries(page, NPC_PAGE_CHILD_LINK);
    ASSERT_EQ(links.size(), 2u);
    // The answer number travels as the entry's user data.
    EXPECT_EQ(FrameGetUserData(links[0]), 127u);
    // The links sit after the server's first entry and before its second.
    const std::vector<u32> server = Entries(page);
    ASSERT_EQ(server.size(), 2u);
    // y grows upwards, so a greater y0 than the other's y1 means wholly above it. From top to
    // bottom the order is server entry, two links, server entry.
    EXPECT_GT(FrameGetFrameRect(server[0]).y0, FrameGetFrameRect(links[0]).y1);
    EXPECT_GT(FrameGetFrameRect(links[1]).y0, FrameGetFrameRect(server[1]).y1);
    // New links replace the old ones.
    const CtlTextMlAnchor second[] = {{130, c}};
    list = {second, 1};
    FrameNotifyParent(text, FRAME_NOTIFY_EX, 1, (unsigned_ptr)&list);
    FrameUpdatePositions();
    links = Entries(page, NPC_PAGE_CHILD_LINK);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(FrameGetUserData(links[0]), 130u);
    EXPECT_EQ(Entries(page).size(), 2u);
    // Link kinds by answer.
    EXPECT_EQ(NpcInteractLinkKind(127), 26u);
    EXPECT_EQ(NpcInteractLinkKind(128), 15u);
    EXPECT_EQ(NpcInteractLinkKind(130), 21u);
    EXPECT_EQ(NpcInteractLinkKind(5), 11u);
}

TEST_F(NpcTest, EntriesAreAtMost250WideAndCentred) {
    const u32 window = OpenWindow(1);
    // The caption has to need more than the limit, or the width would say nothing about it.
    Add(0, 0x40, 0, u"A rather long answer that would be wider than the column if it were allowed to be");
    const u32 page = Page(window);
    const FrameRect pageRect = FrameGetFrameRect(page);
    const FrameRect entry = FrameGetFrameRect(Entries(page)[0]);
    EXPECT_NEAR(entry.x1 - entry.x0, NPC_ENTRY_MAX_WIDTH, 1);
    EXPECT_NEAR((entry.x0 + entry.x1) / 2, (pageRect.x0 + pageRect.x1) / 2, 1);
}

TEST_F(NpcTest, AnEmptyServerTextShowsAnEmptyPage) {
    // Only the terminator: the text is empty but not null, so OpenWindow does not put its default
    // greeting in.
    const wchar empty[] = {0};
    const u32 window = OpenWindow(1, empty);
    ASSERT_NE(window, 0u);
    EXPECT_NE(FrameGetChild(Page(window), NPC_PAGE_CHILD_TEXT), 0u);
}

TEST_F(NpcTest, EntryIconsByKind) {
    struct Case {
        u32 kind, list, index;
    };
    // List 0 means no icon, as for kinds 12 and 29. The index starts at 99, so those two cases
    // also show that it is set to 0 when there is no icon.
    const Case cases[] = {{0, 1, 20},  {17, 1, 2}, {23, 1, 4}, {11, 2, 0}, {24, 2, 10},
                          {28, 2, 16}, {27, 3, 0}, {12, 0, 0}, {29, 0, 0}};
    for (const Case &c : cases) {
        u32 index = 99;
        EXPECT_EQ(NpcInteractIcon(c.kind, &index), c.list) << c.kind;
        EXPECT_EQ(index, c.index) << c.kind;
    }
}

TEST_F(NpcTest, ThePictureShowsTheEntriesIconAndBackgroundArt) {
    const u32 window = OpenWindow(1);
    Add(0, 0x51, 0, u"Trade");    // large icon 20: the art's fifth column, third row
    Add(15, 0x52, 0, u"Goodbye"); // small icon 2
    const std::vector<u32> entries = Entries(Page(window));
    ASSERT_EQ(entries.size(), 2u);
    for (int i = 0; i < 3; ++i) {
        Tick(1.0f / 60);
        Render();
    }
    // The pixels are read only after time has moved and frames were drawn, since they hold what
    // Render left behind.
    const std::vector<u32> px = ReadPixels();
    Keep(px, "hud_npc_window");
    const FrameRect large = FrameGetFrameRect(FrameGetChild(entries[0], NPC_ENTRY_CHILD_ICON));
    // The icon is drawn at the size of its cell in the art, so the centre of one falls on the
    // centre of the other. Icon 20 in rows of eight is row 2, column 4, which puts that point at
    // 144, 80.
    EXPECT_NEAR(large.x1 - large.x0, 32, 1);
    EXPECT_TRUE(Near(PixelAt(px, (u32)((large.x0 + large.x1) / 2), (u32)((large.y0 + large.y1) / 2)),
                     ArtColor(NPC_ART_ICONS_LARGE, 4 * 32 + 16, 2 * 32 + 16)));
    const FrameRect small = FrameGetFrameRect(FrameGetChild(entries[1], NPC_ENTRY_CHILD_ICON));
    // Small cells are 16 wide: icon 2 is in the first row, with its centre at 40, 8.
    EXPECT_NEAR(small.x1 - small.x0, 16, 1);
    EXPECT_TRUE(Near(PixelAt(px, (u32)((small.x0 + small.x1) / 2), (u32)((small.y0 + small.y1) / 2)),
                     ArtColor(NPC_ART_ICONS_SMALL, 2 * 16 + 8, 8)));
    // The entry's background: the plain nine-part art at its top-left corner.
    const FrameRect entry = FrameGetFrameRect(entries[0]);
    // y1 is the top edge, so this point lies a few pixels inside the top-left corner, in the first
    // cell of the nine-part art.
    EXPECT_TRUE(Near(PixelAt(px, (u32)entry.x0 + 2, (u32)entry.y1 - 3), GridColor(NPC_ART_ENTRY, 0, 0)));
}

} // namespace gmnpc_test
