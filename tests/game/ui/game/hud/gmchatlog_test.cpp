// The chat log: the rewrite of decoded lines (quotes, channel 11's runs, template links, the filter), the
// 513th line recycling the first item without moving the expanded view, hidden channels, lines from the
// history, channel 7, the fade of a line, and clicks on a sender's name and on a template link.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "game/pref/prapi.h"
#include "game/ui/game/hud/gmchat.h"
#include "game/ui/game/hud/gmchatlog.h"
#include "game/ui/game/hud/gmclient.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmchatlog_test {

constexpr u32 PREF_HIDE_ALL_CHANNEL = 8; // hides channel 3

class GmChatLogTest : public HudTest {
protected:
    u32 OpenLog(FrameRect rect = {0, 0, 400, 200}) {
        m_log = FrameCreate(m_host.View(), 0, 4, GmChatLogProc, nullptr, nullptr);
        FrameSetPosition(m_log, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameUpdatePositions();
        return m_log;
    }
    std::vector<u32> Items() const {
        TArray<u32> items;
        GmChatLogGetItems(m_log, &items);
        return std::vector<u32>(items.Ptr(), items.Ptr() + items.Count());
    }
    static u32 LineText(u32 item) { return FrameGetChild(item, 0); }
    static std::u16string Decoded(u32 item) {
        TArray<wchar> text;
        CtlTextMlGetDecodedText(LineText(item), &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    static void Line(u32 channel, const std::string &text) {
        Inject("UI_MSG_CHAT_MESSAGE channel=" + std::to_string(channel) + " text=\"" + text + "\"");
    }
    u32 m_log = 0;
};

// ---- The rewrite of decoded lines.

void Disclaimer(u32 type, TArray<wchar> *text, void *) {
    const std::u16string s = type ? u"E: " : u"S: ";
    text->Copy(s.c_str(), (u32)s.size() + 1);
}

TEST_F(GmChatLogTest, DecodedLinesAreRewrittenByChannel) {
    State().templateCodes = {{u"abc", 0}, {u"xyz", 1}};
    State().censored = {u"bad"};
    State().suppressed = {u"spam"};
    const std::u16string white = u"4292927712"; // 0xFFE0E0E0, channel 0's text colour
    struct Case {
        u32 channel;
        std::u16string text, rewritten;
        std::vector<std::pair<u32, std::u16string>> links; // number, code
    } cases[] = {
        {0, u"plain line", u"plain line", {}},
        {0, u"A: <quote>", u"A: ", {}}, // a marker with nothing behind it goes
        {0,
         u"A: <quote>hi [Fire;abc] there",
         u"A: <quote=3>hi <a=2 color=@Quest>[S: </a><a=2 color=" + white +
             u"><quote=4>Fire</a><a=2 color=@Quest>]</a><quote=6> there",
         {{2, u"abc"}}},
        {0,
         u"A: <quote>[B;abc][C;xyz]",
         u"A: <a=2 color=@Quest>[S: </a><a=2 color=" + white + u"><quote=1>B</a><a=2 color=@Quest>]</a>" +
             u"<a=3 color=@Quest>[E: </a><a=3 color=" + white + u"><quote=1>C</a><a=3 color=@Quest>]</a>",
         {{2, u"abc"}, {3, u"xyz"}}},
        {3, u"A: <quote>[Fire;abc]", u"A: <quote=10>[Fire;abc]", {}}, // shown as typed
        {12, u"A: <quote>[Fire;abc]", u"A: <quote=10>[Fire;abc]", {}},
        {0, u"A: <quote>[;x] ok", u"A: <quote=7>[;x] ok", {}},        // malformed: the rest is quoted
        {0, u"A: <quote>[Fire;zzz]", u"A: <quote=10>[Fire;zzz]", {}}, // not a template code
        {11, u"A: <quote>one<p>two<p>three", u"A: <quote=3>one<quote=3>two<quote=5>three", {}},
        {0, u"A: <quote>one<p>two", u"A: <quote=9>one<p>two", {}},
        {0, u"A: <quote>a bad word", u"A: <quote=10>a --- word", {}},
        {0, u"A: <quote>buy spam", u"", {}},
    };
    for (const Case &c : cases) {
        TArray<wchar> text;
        text.Copy(c.text.c_str(), (u32)c.text.size() + 1);
        TArray<GmChatLink> links;
        GmChatLineRewrite(c.channel, &text, &links, Disclaimer, nullptr);
        EXPECT_EQ(std::u16string(text.Ptr()), c.rewritten) << Narrow(c.text.c_str());
        ASSERT_EQ(links.Count(), c.links.size()) << Narrow(c.text.c_str());
        for (u32 i = 0; i < links.Count(); ++i) {
            EXPECT_EQ(links[i].number, c.links[i].first);
            EXPECT_EQ(std::u16string(links[i].code.Ptr()), c.links[i].second);
        }
    }
}

// ---- The live log.

TEST_F(GmChatLogTest, TheLineAfterTheLastRecyclesTheFirstAndTheExpandedViewKeepsStill) {
    OpenLog();
    for (u32 i = 0; i < CHAT_LOG_SIZE; ++i) Line(0, "line " + std::to_string(i));
    Tick(0.1f);
    Tick(0.1f);
    std::vector<u32> items = Items();
    ASSERT_EQ(items.size(), (size_t)CHAT_LOG_SIZE);
    const u32 first = items[0];
    FrameSendMessage(m_log, GM_CHAT_LOG_MSG_EXPAND, (void *)(unsigned_ptr)1, nullptr);
    const u32 view = FrameGetChild(m_log, 0);
    CtlViewSetVScrollPos(view, 2000); // well up from the end
    Tick(0.1f);
    const u32 watched = items[300];
    const float before = FrameGetFrameRect(watched).y0;
    Line(0, "line 512");
    Tick(0.1f);
    Tick(0.1f);
    items = Items();
    ASSERT_EQ(items.size(), (size_t)CHAT_LOG_SIZE);
    EXPECT_EQ(items.back(), first);          // the oldest item now holds the newest line
    EXPECT_EQ(Decoded(first), u" line 512"); // after the empty prefix (text 1)
    EXPECT_NEAR(FrameGetFrameRect(watched).y0, before, 0.5f);
}

TEST_F(GmChatLogTest, HiddenChannelsHistoryLinesChannelSevenAndTheFade) {
    State().chatLog = {{0, TextEncode(8, {TextParamText(7, u"old one")}), 0},
                       {0, TextEncode(8, {TextParamText(7, u"old two")}), 0}};
    OpenLog();
    Tick(0);
    std::vector<u32> items = Items();
    ASSERT_EQ(items.size(), 2u);
    for (u32 item : items) EXPECT_EQ(FrameGetOpacity(item), 0.0f); // history lines wait unseen
    FrameSendMessage(m_log, GM_CHAT_LOG_MSG_EXPAND, (void *)(unsigned_ptr)1, nullptr);
    for (u32 item : items) {
        EXPECT_EQ(FrameGetOpacity(item), 1.0f);
        EXPECT_TRUE(FrameIsShown(item));
    }
    // A line of a hidden channel stays hidden until the channel is shown again.
    PrefSetFlag(PREF_HIDE_ALL_CHANNEL, 1);
    Line(3, "hidden");
    items = Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(FrameIsShown(items[2]));
    PrefSetFlag(PREF_HIDE_ALL_CHANNEL, 0);
    EXPECT_TRUE(FrameIsShown(items[2]));
    EXPECT_EQ(FrameGetOpacity(items[2]), 1.0f);
    // Channel 7 is never logged.
    Line(7, "not logged");
    EXPECT_EQ(Items().size(), 3u);
    // Collapsed, a new line fades out after its time.
    FrameSendMessage(m_log, GM_CHAT_LOG_MSG_EXPAND, nullptr, nullptr);
    Line(0, "fading");
    const u32 fading = Items().back();
    Tick(GM_CHAT_LINE_SECONDS - 0.5f);
    EXPECT_EQ(FrameGetOpacity(fading), 1.0f);
    Tick(0.5f);
    Tick(GM_CHAT_LINE_FADE_SECONDS);
    EXPECT_EQ(FrameGetOpacity(fading), 0.0f);
}

TEST_F(GmChatLogTest, ClicksOnASenderAndOnATemplateLink) {
    State().players = {{3, u"Ann Reed"}};
    State().playerAgents = {{3, 23}};
    State().liveAgents = {23};
    State().templateCodes = {{u"abc", 0}};
    const u32 chat = Open("chat", {0, 0, 400, 260});
    const u32 log = FrameGetChild(chat, GM_CHAT_CHILD_LOG);
    m_log = log;
    Inject("UI_MSG_CHAT_MESSAGE_NAMED channel=0 name=\"Ann Reed (2)\" text=\"see [Fire;abc]\"");
    for (int i = 0; i < 5; ++i) Tick(0.1f);
    const u32 line = LineText(Items().back());
    // The name with value 0: a whisper to that player through the chat window.
    FrameNotifyParent(line, 7, 1, 0);
    const GmChatStatus status = GmChatGetStatus(chat);
    EXPECT_EQ(status.tab, GM_CHAT_TAB_WHISPER);
    EXPECT_EQ(EditText(FrameGetChild(chat, GM_CHAT_CHILD_EDIT_NAME)), u"Ann Reed");
    // With another value: the player's agent becomes the target.
    Calls();
    FrameNotifyParent(line, 7, 1, 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"AvSelectAgent 23"}));
    // The template link's anchor opens the template-code dialog.
    Heard();
    FrameNotifyParent(line, 7, 2, 0);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"templates 0 abc Fire"}));
}

} // namespace gmchatlog_test
