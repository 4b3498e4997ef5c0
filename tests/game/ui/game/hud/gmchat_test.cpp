// The chat window: what a typed line sends by tab and text (designators, whispers, blanks, the local
// commands), the tab keys with Shift, tabs disabled by the guild data, the first send's stored tab, inserted
// texts, validation with its tip, and the state button, Escape and the command key.
#include "base/services/url.h"
#include "engine/controls/ctlpage.h"
#include "game/const/programmer/constpref.h"
#include "game/pref/prapi.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmclient.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmchat_test {

// Drives a chat window with key presses, frame messages and injected UI messages, then checks its
// status, the texts of its edits and what came out of it. Two records hold that output, Calls()
// for the client calls and Heard() for what other parts were told. Reading a record empties it, so
// a test reads it just before the step under test to drop older entries. OpenChat has to run
// first, because Child and Status work on the window it stores in m_chat.
constexpr u32 KEY_ENTER = 20, KEY_ESCAPE = 9, KEY_BACKSPACE = 18, KEY_2 = 50, KEY_3 = 51, KEY_QUOTE = 3;
constexpr u32 SHIFT = FRAME_MODIFIER_SHIFT;

class GmChatTest : public HudTest {
protected:
    // Overwrites m_chat without destroying an earlier window; a test that opens a second one
    // destroys the first itself.
    u32 OpenChat() {
        m_chat = Open("chat", {0, 0, 400, 260});
        return m_chat;
    }
    u32 Child(u32 code) const { return FrameGetChild(m_chat, code); }
    GmChatStatus Status() const { return GmChatGetStatus(m_chat); }
    // Chooses a tab as the user does: Shift with the tab's key.
    void ChooseTab(u32 tab) {
        // Indexed by tab and not in key order: tab 1 is key 53, while tabs 2 to 4 are keys 50 to
        // 52. The keys switch tabs only while the message edit is empty, so choose the tab before
        // setting a text.
        static const u32 keys[CHAT_TABS] = {49, 53, 50, 51, 52, KEY_QUOTE};
        Press(keys[tab], SHIFT);
    }
    // The lines sent to the server (without the recording's name).
    static std::vector<std::string> Sent(const std::vector<std::string> &calls) {
        std::vector<std::string> sent;
        // rfind from position 0 matches only at the start of the call. The prefix with its space
        // is 16 characters, so the call for "hello" on tab 0 leaves "!hello" in quotes, then 0.
        for (const std::string &call : calls)
            if (call.rfind("CommCliSendChat ", 0) == 0) sent.push_back(call.substr(16));
        return sent;
    }
    u32 m_chat = 0;
};

// Expected addresses come from the URL service itself, so the cases hold no literal address.
std::string Url(u32 urlId) {
    char url[256];
    UrlFormat(urlId, sizeof(url), url);
    return url;
}
std::string WikiSearch(const wchar *text) {
    char url[256];
    UrlFormatWikiSearch(text, sizeof(url), url);
    return url;
}

TEST_F(GmChatTest, TypedLinesByTabAndText) {
    struct Case {
        u32 tab;
        // nullptr leaves the name edit alone, while an empty string clears it. The difference
        // matters for /report on tab 5: with no name the line goes to the server, with Ann it
        // becomes a vote message and nothing is sent.
        const wchar *name; // the whisper name (tab 5)
        const wchar *typed;
        u32 gameMaster;
        // Both lists are compared whole, so an extra line or message fails a case too. In the
        // first case the inner quote mark is the whisper designator, followed by name, comma and
        // text; the outer pair belongs to the recording.
        std::vector<std::string> sent, heard;
        bool history;
    } cases[] = {
        {5, u"Ann", u"hi", 0, {"\"\"Ann,hi\" 0"}, {}, true},
        {0, nullptr, u"   ", 0, {}, {}, false}, // blanks after the designator send nothing
        {0, nullptr, u"hello", 0, {"\"!hello\" 0"}, {}, true},
        {2, nullptr, u"hello", 0, {"\"@hello\" 0"}, {}, true},
        {2, nullptr, u"!hello", 0, {"\"!hello\" 0"}, {}, true}, // its own designator: unchanged
        {3, nullptr, u"/report", 0, {"\"/report\" 0"}, {}, true},
        {5, u"", u"/report", 0, {"\"/report\" 0"}, {}, true},
        {5, u"Ann", u"/report", 0, {}, {"vote 0 Ann"}, true},
        {0, nullptr, u"/.examine", 0, {"\"/.examine\" 0"}, {}, true}, // not a game master
        {0, nullptr, u"/.toggleExamine", 1, {}, {"toggle examine mode"}, true},
        {0, nullptr, u"/WIKI foo bar", 0, {}, {"url " + WikiSearch(u"foo bar")}, true},
        {0, nullptr, u"/wiki", 0, {}, {"url " + Url(URL_ID_WIKI_SEARCH)}, true},
        {0, nullptr, u"/hilfe", 0, {}, {"help guide"}, true},
        {0, nullptr, u"/", 0, {}, {}, false},
    };
    for (const Case &c : cases) {
        // m_chat is 0 on the first pass. Later passes start from a new window, so no text or name
        // carries over from the case before.
        if (m_chat) FrameDestroy(m_chat);
        State().gameMaster = c.gameMaster;
        OpenChat();
        FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN_INPUT, nullptr, nullptr);
        ChooseTab(c.tab);
        ASSERT_EQ(Status().tab, c.tab) << c.tab;
        if (c.name) CtlEditSetText(Child(GM_CHAT_CHILD_EDIT_NAME), c.name);
        const u32 edit = Child(GM_CHAT_CHILD_EDIT_MESSAGE);
        // Enter goes to the frame with the key focus, so the message edit must have it whichever
        // tab was chosen.
        FrameSetKeyFocus(edit);
        CtlEditSetText(edit, c.typed);
        Calls();
        Heard();
        Press(KEY_ENTER);
        // Kept in a variable because a second Calls() would come back empty, and both the sent
        // lines and the history check need it.
        const std::vector<std::string> calls = Calls();
        EXPECT_EQ(Sent(calls), c.sent) << Narrow(c.typed);
        EXPECT_EQ(Heard(), c.heard) << Narrow(c.typed);
        // The history entry has to be the first call, ahead of any send. Local commands such as
        // /wiki are added too, though they send nothing.
        const bool added = !calls.empty() && calls[0].rfind("ChatEditAddHistory", 0) == 0;
        EXPECT_EQ(added, c.history) << Narrow(c.typed);
        // Holds for each case, also for the blank line and the lone "/" that are neither sent nor
        // remembered.
        EXPECT_EQ(EditText(edit), u"") << Narrow(c.typed);
    }
}

TEST_F(GmChatTest, ShiftWithATabKeySwitchesTabsOnlyOnAnEmptyEdit) {
    OpenChat();
    FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN_INPUT, nullptr, nullptr);
    const u32 edit = Child(GM_CHAT_CHILD_EDIT_MESSAGE);
    FrameSendMessage(m_chat, GM_CHAT_MSG_FOCUS, nullptr, nullptr);
    ASSERT_TRUE(FrameHasKeyFocus(edit));
    ASSERT_EQ(Status().tab, 0u);
    // The character comes along with the key, so this also shows that a tab switch swallows the
    // "@" instead of typing it.
    Press(KEY_2, SHIFT, u'@');
    EXPECT_EQ(Status().tab, 2u);
    EXPECT_EQ(EditText(edit), u"");
    EXPECT_TRUE(FrameHasKeyFocus(edit));
    Type(u"a");
    // With "a" in the edit the same kind of key press is plain typing: tab 2 stays and "#" is
    // appended.
    Press(KEY_3, SHIFT, u'#');
    EXPECT_EQ(Status().tab, 2u);
    EXPECT_EQ(EditText(edit), u"a#");
}

TEST_F(GmChatTest, GuildDataDisablesTheGuildTabs) {
    OpenChat();
    FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN_INPUT, nullptr, nullptr);
    // Standing on tab 2 first means that disabling it must also move the selection, not just grey
    // out a page.
    ChooseTab(2);
    ASSERT_EQ(Status().tab, 2u);
    Inject("UI_MSG_GUILD_DATA_CHANGED");
    const u32 tabs = Child(GM_CHAT_CHILD_TABS);
    EXPECT_FALSE(CtlPageIsPageEnabled(tabs, 1));
    EXPECT_FALSE(CtlPageIsPageEnabled(tabs, 2));
    EXPECT_TRUE(CtlPageIsPageEnabled(tabs, 3));
    EXPECT_EQ(Status().tab, 0u); // the first enabled tab
    // The key of a disabled tab is ignored, so the selection stays on tab 0.
    ChooseTab(2);
    EXPECT_EQ(Status().tab, 0u);
    Inject("UI_MSG_GUILD_CHANGED");
    EXPECT_TRUE(CtlPageIsPageEnabled(Child(GM_CHAT_CHILD_TABS), 2));
    ChooseTab(2);
    EXPECT_EQ(Status().tab, 2u);
}

TEST_F(GmChatTest, TheFirstLineSentStoresTheTab) {
    PrefSetValue(PrefValue::ChatTab, 9); // no such tab: the window takes tab 0 and stores nothing
    OpenChat();
    EXPECT_EQ(Status().tab, 0u);
    EXPECT_EQ(PrefGetValue(PrefValue::ChatTab), 9u);
    FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN_INPUT, nullptr, nullptr);
    FrameSendMessage(m_chat, GM_CHAT_MSG_FOCUS, nullptr, nullptr);
    Type(u"hi");
    Press(KEY_ENTER);
    // The earlier 9 makes the write visible: had sending stored nothing, 9 would still be here.
    EXPECT_EQ(PrefGetValue(PrefValue::ChatTab), 0u);
}

TEST_F(GmChatTest, InsertedTextOpensTheWindowOrIsRefusedWhenTooLong) {
    OpenChat();
    ASSERT_EQ(Status().state, (u32)GM_CHAT_STATE_CLOSED);
    Inject("UI_MSG_CHAT_INSERT_TEXT text=\"[Fire;abc]\"");
    // Inserting opens the full window, not the input state that the command key leads to.
    EXPECT_EQ(Status().state, (u32)GM_CHAT_STATE_FULL);
    const u32 edit = Child(GM_CHAT_CHILD_EDIT_MESSAGE);
    EXPECT_EQ(EditText(edit), u"[Fire;abc]");
    Calls();
    Inject("UI_MSG_CHAT_INSERT_TEXT text=" + std::string(111, 'x')); // 10 + 111 is not below 121
    EXPECT_EQ(EditText(edit), u"[Fire;abc]");
    // The refusal leaves the old text whole, with no partial insert, and its only call is one line
    // written to channel 7.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CommCliWriteChannel 7 63457"}));
}

TEST_F(GmChatTest, AnUnknownCharacterIsMarkedTippedAndNotSent) {
    // Set before the window opens, so that the window has the restriction from its start.
    State().chatUnrestricted = 0; // the territory's characters only: no Hangul
    OpenChat();
    FrameSendMessage(m_chat, GM_CHAT_MSG_OPEN_INPUT, nullptr, nullptr);
    FrameSendMessage(m_chat, GM_CHAT_MSG_FOCUS, nullptr, nullptr);
    const u32 edit = Child(GM_CHAT_CHILD_EDIT_MESSAGE);
    Type(u"ok \uD55C");
    // Validation runs while typing; the flags are set before Enter is pressed.
    EXPECT_NE(Status().failureFlags, 0u);
    // The tip is a child of the message edit, not of the chat window, so Child() would not find
    // it.
    EXPECT_NE(FrameGetChild(edit, GM_CHAT_CHILD_TIP), 0u);
    Calls();
    Press(KEY_ENTER);
    EXPECT_TRUE(Sent(Calls()).empty());
    EXPECT_EQ(EditText(edit), u"ok \uD55C"); // Enter did nothing
    // The Hangul syllable is one UTF-16 unit, so a single Backspace removes it whole and leaves a
    // valid "ok " behind.
    Press(KEY_BACKSPACE);
    EXPECT_EQ(Status().failureFlags, 0u);
    EXPECT_EQ(FrameGetChild(edit, GM_CHAT_CHILD_TIP), 0u);
}

TEST_F(GmChatTest, StatesByButtonEscapeAndTheCommandKey) {
    OpenChat();
    ASSERT_EQ(Status().state, (u32)GM_CHAT_STATE_CLOSED);
    const u32 button = Child(GM_CHAT_CHILD_STATE_BUTTON);
    FrameRect r = FrameGetFrameRect(button);
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    EXPECT_EQ(Status().state, (u32)GM_CHAT_STATE_FULL);
    EXPECT_TRUE(FrameIsShown(Child(GM_CHAT_CHILD_FILTERS)));
    EXPECT_EQ(PrefGetValue(PrefValue::ChatState), (u32)GM_CHAT_STATE_FULL);
    // Uses the rectangle read while the window was closed, so the button must keep its place when
    // the window opens.
    Click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    EXPECT_EQ(Status().state, (u32)GM_CHAT_STATE_CLOSED);
    EXPECT_FALSE(FrameIsShown(Child(GM_CHAT_CHILD_EDIT_MESSAGE)));
    // The command key opens for typing with "/" typed; Escape closes again.
    Press(192);
    // Typing by command key gives the input state, whereas the button gives the full one.
    EXPECT_EQ(Status().state, (u32)GM_CHAT_STATE_INPUT);
    const u32 edit = Child(GM_CHAT_CHILD_EDIT_MESSAGE);
    EXPECT_EQ(EditText(edit), u"/");
    EXPECT_TRUE(FrameHasKeyFocus(edit));
    Press(KEY_ESCAPE);
    EXPECT_EQ(Status().state, (u32)GM_CHAT_STATE_CLOSED);
    // Escape also discards the "/" that the command key typed, so it can't turn up at the next
    // opening.
    EXPECT_EQ(EditText(edit), u"");
}

} // namespace gmchat_test
