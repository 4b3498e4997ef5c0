// The character client's chat lines, hints, labels and merchant pages, driven through its handlers: what
// each broadcasts, what it drops, and what it leaves in the collections.
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/chardata.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chcliseam.h"
#include "game/gamemsg.h"
#include "game/ui/uimsg.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/char/charrec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace charchat_test {

// What one broadcast carried, flattened: numbers, and texts as their characters ("null" for none).
struct Seen {
    u32 id;
    // Values are widened to 64 bits so that a negative number keeps its sign: a label time of -1
    // second is stored as the 64-bit pattern of -10.
    std::vector<u64> words;
    std::vector<std::u16string> texts;
};
// Broadcasts in the order they arrive. The tests index it by position, so one extra or missing
// broadcast shifts every later check; that is why they assert the size first.
inline std::vector<Seen> s_seen;
inline std::vector<std::string> s_log;

// Copies the characters, so a result can still be compared once the handler has returned. A null
// pointer becomes the word "null", which keeps it apart from an empty string.
std::u16string TextOf(const wchar *text) {
    return text ? std::u16string(text) : u"null";
}

// SetUp registers the recorder for these ids. An id without a case in Recorder, such as
// UI_MSG_OPEN_PROMOTION, is still recorded, with no words or texts.
const u32 kWatched[] = {UI_MSG_CHAT_MESSAGE,
                        UI_MSG_CHAT_MESSAGE_NAMED,
                        UI_MSG_CHAT_MESSAGE_TAGGED,
                        UI_MSG_CHAT_MESSAGE_PLAYER,
                        UI_MSG_HINT,
                        UI_MSG_SHOW_LABEL,
                        UI_MSG_MERCHANT_ITEMS,
                        UI_MSG_TRADER_QUOTE,
                        UI_MSG_KVIM_AGENT_CHANGED,
                        UI_MSG_OPEN_NPC_INTERACT,
                        UI_MSG_SCREEN_EFFECT_LEVEL,
                        UI_MSG_OPEN_INV_ACCOUNT,
                        UI_MSG_OPEN_PROMOTION};

// The message id alone decides which record type the untyped data pointer is read as, so each cast
// must match the record its sender passes. The order in which the words are stored here is the
// order the expectations use.
i32 Recorder(const FrameMsgHdr &hdr, void *data, void *) {
    Seen seen{hdr.msgId, {}, {}};
    switch (hdr.msgId) {
    case UI_MSG_CHAT_MESSAGE:
    case UI_MSG_CHAT_MESSAGE_NAMED:
    case UI_MSG_CHAT_MESSAGE_TAGGED:
    case UI_MSG_CHAT_MESSAGE_PLAYER: {
        auto &m = *(const UiMsgChatMessage *)data;
        seen.words = {m.channel, m.playerId};
        seen.texts = {TextOf(m.text), TextOf(m.name), TextOf(m.tag)};
        break;
    }
    case UI_MSG_HINT: {
        auto &m = *(const GameMsgHint *)data;
        seen.words = {m.hintId, m.a, m.milliseconds, m.b};
        seen.texts = {TextOf(m.text)};
        break;
    }
    case UI_MSG_SHOW_LABEL: {
        auto &m = *(const UiMsgShowLabel *)data;
        // Tenths of a second, cast through a signed integer first: converting a negative float
        // straight to an unsigned type would be undefined.
        seen.words = {m.zero2, (u64)(i64)(m.seconds * 10), m.colour};
        seen.texts = {TextOf(m.text), TextOf(m.secondLine)};
        break;
    }
    case UI_MSG_MERCHANT_ITEMS: {
        auto &m = *(const VnTabDesc *)data;
        // The words are service, agent, value and the new-window flag. A page of service 10 adds
        // two words per entry of its list after these four.
        seen.words = {m.service, m.agent, m.value, m.newWindow};
        // The paired page: its count and pairs.
        if (m.service == 10)
            for (u32 i = 0; i < m.learn.count * 2; ++i) seen.words.push_back(m.learn.pairs[i]);
        break;
    }
    case UI_MSG_TRADER_QUOTE: {
        auto &m = *(const GameMsgLists *)data;
        seen.words = {m.kind, m.count};
        break;
    }
    case UI_MSG_KVIM_AGENT_CHANGED: {
        auto &m = *(const GameMsgLabel *)data;
        seen.words = {m.value};
        seen.texts = {TextOf(m.text)};
        break;
    }
    case UI_MSG_OPEN_NPC_INTERACT: {
        auto &m = *(const UiMsgOpenNpcInteract *)data;
        seen.words = {m.source, m.value};
        seen.texts = {TextOf(m.text)};
        break;
    }
    case UI_MSG_SCREEN_EFFECT_LEVEL: {
        auto &m = *(const GameMsgScreenEffect *)data;
        // The level is a fraction, so it is kept in tenths: level 3 arrives as 3 / 5 = 0.6 and is
        // stored as 6.
        seen.words = {m.value, (u64)(m.level * 10)};
        break;
    }
    case UI_MSG_OPEN_INV_ACCOUNT: {
        auto &m = *(const GameMsgWords *)data;
        seen.words = {m.word[0], m.word[1], m.word[2]};
        break;
    }
    default: break;
    }
    s_seen.push_back(seen);
    return 0;
}

// Narrows each character to one byte, which is enough to search for an ASCII phrase in the line.
void LogSink(u32, const wchar *text) {
    std::string line;
    for (const wchar *c = text; *c; ++c) line += (char)*c;
    s_log.push_back(line);
}

// The ignore list the friend list would answer from.
inline std::vector<std::u16string> s_ignored;
// Answers by exact name. The chat cases that ignore nobody put a single empty string in the list,
// which matches no player who has a name.
inline const CharFriendProcs s_friends = {[](const wchar *name) {
    for (const std::u16string &ignored : s_ignored)
        if (ignored == name) return true;
    return false;
}};

using chartest::Rec;

// Handlers are called directly with built records, and their effects are read from the recorder,
// the log sink and the client context. The context and the frame core are built anew for each
// test.
class CharChatTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (u32 id : kWatched) FrameRegisterMessage(recorder, id);
        g_charFriendSeam.Register(&s_friends);
        LogSinkAdd(LogSink);
        CharMsgRegister();
        // These lists are globals and outlive a test, so they are emptied here. It happens after
        // the registrations, which drops anything those may have broadcast or logged.
        s_seen.clear();
        s_log.clear();
        s_ignored.clear();
        // Player 3 is a woman named Ada; player 5, the controlled one, a man named Bo.
        AddPlayer(3, u"Ada", 1);
        AddPlayer(5, u"Bo", 0);
        CharCliGetContext()->playerId = 5;
    }
    void TearDown() override {
        LogSinkRemove(LogSink);
        g_charFriendSeam.Register(nullptr);
        FrameCoreShutdown();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Makes the player's record and gives it its own copy of the name. The appearance word is
    // overwritten whole, with just the sex encoded in it.
    static void AddPlayer(u32 id, const std::u16string &name, u32 sex) {
        CharPlayer *player = CharCliPlayerGrow(CharCliGetContext(), id);
        player->plainName = CharCliStrDup(name.c_str());
        player->data[CHAR_DATA_APPEARANCE] = CharDataAppearanceEncode(CHAR_APPEARANCE_SEX, sex);
    }
    static const ChCliApiRecvProcs *Api() { return g_chCliApiRecvSeam.Get(); }
    // Sends one piece of text ahead of the message that uses it. The pieces gather in the
    // context's chatTextAccum until a chat line takes or drops them.
    static void Chunk(const std::u16string &text) { Rec(92).Text(text, 122).To(Api()->msg0x5c); }
    // The coded form of a text id, copied out so that several results can be held and compared at
    // once.
    static std::u16string Coded(u32 id) { return TextOf(TextEncodeId(id)); }
    PropContext *m_context = nullptr;
};

// A chat line's text, the gender text and what the line drops, message by message.
TEST_F(CharChatTest, ChatLinesTakeTheCollectedTextOrDropTheLine) {
    const std::u16string line = Coded(900);
    const std::u16string invalid = u"\x0001";
    struct Case {
        const char *what;
        std::vector<std::u16string> chunks;
        u32 id, player;
        std::u16string ignored;
        u32 uiMsg;           // 0: nothing broadcast
        std::u16string text; // the broadcast text
        bool logsInvalid;
    };
    // The speaker's gender text is appended to the line: text 10 for a woman, 11 for a man. With
    // no chunks at all the man's line is text 11 on its own.
    const std::u16string woman = TextOf(TextConcatId(line.c_str(), 10));
    const Case cases[] = {
        {"no chunks: null text, the local man's gender",
         {},
         93,
         0,
         u"",
         UI_MSG_CHAT_MESSAGE,
         Coded(11),
         false},
        {"a woman's line", {line}, 93, 3, u"", UI_MSG_CHAT_MESSAGE, woman, false},
        {"an unknown speaker has no gender text", {line}, 93, 40, u"", UI_MSG_CHAT_MESSAGE, line, false},
        {"an ignored player", {line}, 93, 3, u"Ada", 0, u"", false},
        {"a player id with class bits", {line}, 93, 0x10000003, u"", 0, u"", false},
        {"invalid text", {invalid}, 93, 3, u"", 0, u"", true},
        {"no chunks, by player", {}, 96, 3, u"", UI_MSG_CHAT_MESSAGE_PLAYER, u"null", false},
        {"by an ignored player", {line}, 96, 3, u"Ada", 0, u"", false},
        {"no chunks, named", {}, 94, 7, u"", UI_MSG_CHAT_MESSAGE_NAMED, u"null", false},
        {"no chunks, tagged", {}, 95, 0, u"", 0, u"", true},
        {"tagged by an ignored name", {line}, 95, 0, u"Cy", 0, u"", false},
        {"tagged", {line}, 95, 0, u"", UI_MSG_CHAT_MESSAGE_TAGGED, line, false},
    };
    // The four messages treat missing or unwanted input differently. Without chunks, 94 and 96
    // broadcast a null text while 95 logs an invalid string and broadcasts nothing. An ignored
    // speaker, or a player id with class bits, drops the line without that log entry.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s_seen.clear();
        s_log.clear();
        s_ignored = {c.ignored};
        // The chunks must go first, since the line's handler uses whatever has been collected by
        // the time it runs.
        for (const std::u16string &chunk : c.chunks) Chunk(chunk);
        // Each message has its own layout. Message 95 names its speaker by text instead of by id,
        // so its ignore test uses "Cy". All four send channel 4, which the check on word 0 relies
        // on.
        switch (c.id) {
        case 93: Rec(93).U32(c.player).U32(4).To(Api()->msg0x5d); break;
        case 96: Rec(96).U32(c.player).U32(4).To(Api()->msg0x60); break;
        case 94: Rec(94).U32(c.player).U32(4).Text(u"Ed", 8).To(Api()->msg0x5e); break;
        case 95: Rec(95).U32(4).Text(u"Cy", 32).Text(u"TAG", 6).To(Api()->msg0x5f); break;
        }
        if (c.uiMsg) {
            ASSERT_EQ(s_seen.size(), 1u);
            EXPECT_EQ(s_seen[0].id, c.uiMsg);
            EXPECT_EQ(s_seen[0].words[0], 4u);
            EXPECT_TRUE(s_seen[0].texts[0] == c.text);
        } else {
            EXPECT_TRUE(s_seen.empty());
        }
        bool logged = false;
        for (const std::string &l : s_log)
            logged |= l.find("Invalid coded string received from server") != l.npos;
        EXPECT_EQ(logged, c.logsInvalid);
        // The next line starts from an empty collection.
        EXPECT_EQ(CharCliGetContext()->chatTextAccum.Count(), 0u);
    }
}

TEST_F(CharChatTest, HintsLabelsAndScreenCues) {
    // The hint's 4 is broadcast as 4500 milliseconds, and the 1 and 2 after it become the second
    // and fourth words. The same message with the client bit in its id is dropped, so five
    // messages give four broadcasts.
    Rec(121).U32(77).Text(u"", 8).U32(4).U32(1).U32(2).To(Api()->msg0x79);
    Rec(121).U32(HINT_ID_BIT_CLIENT | 1).Text(u"", 8).U32(4).U32(1).U32(2).To(Api()->msg0x79);
    // An empty text on the wire reaches the label as a null pointer, and the label's time is -1
    // second, recorded as -10.
    Rec(60).Text(u"", 8).Text(u"", 128).U32(3).U32(0xFF00FF00).To(Api()->msg0x3c);
    Rec(106).U32(3).U32(9).To(Api()->msg0x6a);
    Rec(184).Text(u"Gate", 128).U32(6).To(Api()->msg0xb8);
    ASSERT_EQ(s_seen.size(), 4u);
    EXPECT_EQ(s_seen[0].id, UI_MSG_HINT);
    EXPECT_EQ(s_seen[0].words, (std::vector<u64>{77, 1, 4500, 2}));
    EXPECT_TRUE(s_seen[0].texts[0] == u"null");
    EXPECT_EQ(s_seen[1].id, UI_MSG_SHOW_LABEL);
    EXPECT_TRUE(s_seen[1].texts == (std::vector<std::u16string>{u"null", u"null"}));
    EXPECT_EQ(s_seen[1].words, (std::vector<u64>{3, (u64)(i64)-10, 0xFF00FF00}));
    EXPECT_EQ(s_seen[2].words, (std::vector<u64>{9, 6})); // level 3 / 5
    EXPECT_TRUE(s_seen[3].texts[0] == u"Gate");
    // Message 184 both broadcasts the label and keeps it in the context's list; message 185
    // empties that list.
    ASSERT_EQ(CharCliGetContext()->labelList.Count(), 1u);
    EXPECT_EQ(CharCliGetContext()->labelList[0].value, 6u);
    Rec(185).To(Api()->msg0xb9);
    EXPECT_EQ(CharCliGetContext()->labelList.Count(), 0u);
}

TEST_F(CharChatTest, DialogsOpenByKindAndTheNpcTakesTheCollectedText) {
    // The second number picks the dialog: 0 opens the account window with the words 8, 1 and 2 for
    // the 8 and 3 sent, and 5 opens the promotion.
    Rec(130).U32(8).U32(0).U32(3).To(Api()->msg0x82);
    Rec(130).U32(8).U32(5).U32(0).To(Api()->msg0x82);
    Rec(130).U32(8).U32(9).U32(0).To(Api()->msg0x82); // no such dialog
    // The text is collected first and used up by the first message 128, so the second one opens
    // with a null text.
    Rec(127).Text(Coded(901), 122).To(Api()->msg0x7f);
    Rec(128).U32(12).To(Api()->msg0x80);
    Rec(128).U32(13).To(Api()->msg0x80);
    ASSERT_EQ(s_seen.size(), 4u);
    EXPECT_EQ(s_seen[0].words, (std::vector<u64>{8, 1, 2}));
    EXPECT_EQ(s_seen[1].id, UI_MSG_OPEN_PROMOTION);
    EXPECT_EQ(s_seen[2].words, (std::vector<u64>{1, 12}));
    EXPECT_TRUE(s_seen[2].texts[0] == Coded(901));
    EXPECT_TRUE(s_seen[3].texts[0] == u"null");
}

// The pending merchant flag goes with the next page only; the lists empty whatever the page shows.
TEST_F(CharChatTest, MerchantPagesCarryThePendingPairAndEmptyTheLists) {
    // Both helpers read the live context on each call, so they show the lists as the last handler
    // left them.
    auto first = [] { return CharCliGetContext()->accumIntList[0].Count(); };
    auto second = [] { return CharCliGetContext()->accumIntList[1].Count(); };
    // Agent 44 stays for every later page, but the new-window flag goes out with the first one:
    // the pages show 44, 1 and then 44, 0.
    Rec(195).U32(44).To(Api()->msg0xc3);
    Rec(194).U32(2).U32(7).To(Api()->msg0xc2);
    Rec(200).U32(3).U32(1).To(Api()->msg0xc8);
    Rec(131).List({5, 0x80000006}, 16).To(Api()->msg0x83_0xd6);
    Rec(202).U32(3).To(Api()->msg0xca); // nothing shown, the list emptied
    EXPECT_EQ(first(), 0u);
    // The top bit of an entry is split off into the second number of its pair: 5 becomes 5, 0 and
    // 0x80000006 becomes 6, 1.
    Rec(131).List({5, 0x80000006}, 16).To(Api()->msg0x83_0xd6);
    Rec(202).U32(10).To(Api()->msg0xca);
    Rec(196).U32(4).Text(u"", 122).To(Api()->msg0xc4);        // an empty first list: dropped
    Rec(204).U32(11).U32(1).U32(2).U32(3).To(Api()->msg0xcc); // no such kind
    Rec(131).List({1, 2}, 16).To(Api()->msg0x83_0xd6);
    Rec(248).List({1}, 16).To(Api()->msg0xd7_0xf8);
    Rec(133).U32(6).To(Api()->msg0x85); // unequal lists: dropped, both emptied
    EXPECT_EQ(first() + second(), 0u);
    // A quote needs two lists of equal length. With two entries in each it is broadcast as kind 6,
    // count 2, where the lengths 2 and 1 just before gave nothing.
    Rec(131).List({1, 2}, 16).To(Api()->msg0x83_0xd6);
    Rec(248).List({3, 4}, 16).To(Api()->msg0xd7_0xf8);
    Rec(133).U32(6).To(Api()->msg0x85);
    ASSERT_EQ(s_seen.size(), 4u);
    EXPECT_EQ(s_seen[0].words, (std::vector<u64>{2, 44, 7, 1}));
    EXPECT_EQ(s_seen[1].words, (std::vector<u64>{3, 44, 0, 0}));
    EXPECT_EQ(s_seen[2].words, (std::vector<u64>{10, 44, 0, 0, 5, 0, 6, 1}));
    EXPECT_EQ(s_seen[3].id, UI_MSG_TRADER_QUOTE);
    EXPECT_EQ(s_seen[3].words, (std::vector<u64>{6, 2}));
}

} // namespace charchat_test
