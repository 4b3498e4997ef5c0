// The communication client: the sent-text ring and the server's forward requests, the chat message's cut,
// chat lines with resolved player names, and the result-code texts.
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/cli/chclicontext.h"
#include "game/comm/commcli.h"
#include "game/gamemsg.h"
#include "net/msg/msggamerecv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace commcli_test {

// One outgoing chat record as the recorder below unpacks it: its second word and its text.
struct SentChat {
    u32 target;
    std::u16string text;
};
// The recorders are plain function pointers without captures, so what they see lands in these
// file-wide lists; SetUp empties them so that no test reads another's lines.
inline std::vector<SentChat> s_sent;
inline std::vector<std::u16string> s_forwarded;
inline std::vector<std::pair<u32, std::u16string>> s_lines;

// Stands in for the game connection: the first procedure takes outgoing chat records, the second
// the lines the server asked to have forwarded.
inline const CommCliGcProcs s_recording = {
    [](u32 bytes, const void *record) {
        // The record has one fixed size whatever the line's length: two words, the message id 98
        // and the target, then the whole text room. The text is read up to its terminator.
        EXPECT_EQ(bytes, 8u + COMM_SEND_TEXT_ROOM * 2);
        u32 words[2];
        memcpy(words, record, 8);
        EXPECT_EQ(words[0], 98u);
        s_sent.push_back({words[1], std::u16string((const char16_t *)((const u8 *)record + 8))});
    },
    [](const wchar *text) {
        s_forwarded.push_back(text);
        return 1u;
    }};

// Frame procedure that keeps the channel and text of each chat message and ignores other messages.
i32 ChatRecorder(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId == UI_MSG_CHAT_MESSAGE) {
        auto *msg = (const UiMsgChatMessage *)data;
        s_lines.push_back({msg->channel, msg->text});
    }
    return 0;
}

class CommCliTest : public testing::Test {
protected:
    // The property context is made current before the client is registered and reset, and TearDown
    // resets the client before that context goes away.
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        g_commCliGcSeam.Register(&s_recording);
        CommCliRegister();
        CommCliReset();
        s_sent.clear();
        s_forwarded.clear();
        s_lines.clear();
    }
    void TearDown() override {
        CommCliReset();
        g_commRecvSeam.Register(nullptr);
        g_commCliGcSeam.Register(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // Plays the server's request 261 (0x105) for a ring slot by calling the registered handler
    // directly. The handler must return 1 even when the slot is empty or out of range.
    static void Forward(u32 slot) {
        u32 record[2] = {261, slot};
        EXPECT_EQ(g_commRecvSeam.Get()->msg0x105(record, nullptr), 1u);
    }
    PropContext *m_context = nullptr;
};

TEST_F(CommCliTest, LongLinesAreCutOnTheWireAndKeptWholeInTheRing) {
    // 200 characters, of which the first 137 go out, the leading "!" counted among them; the
    // ring's copy keeps all 200.
    std::u16string line = u"!" + std::u16string(199, u'x');
    CommCliSendChat(line.c_str(), 42);
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(s_sent[0].target, 42u);
    EXPECT_EQ(s_sent[0].text, line.substr(0, 137));
    Forward(0);
    ASSERT_EQ(s_forwarded.size(), 1u);
    EXPECT_EQ(s_forwarded[0], line);
}

TEST_F(CommCliTest, TheRingWrapsAndTheResetEmptiesIt) {
    // Lines a to q are 17 for 16 slots, so the last, q, lands in slot 16 % 16 = 0 and replaces a.
    for (u32 i = 0; i < 17; ++i)
        CommCliSendChat((u"line " + std::u16string(1, (char16_t)(u'a' + i))).c_str(), 0);
    // The 17th line took slot 0; slot 3 still holds the 4th.
    struct Case {
        u32 slot;
        std::u16string text;
    };
    for (const Case &c : {Case{0, u"line q"}, Case{3, u"line d"}, Case{15, u"line p"}}) {
        s_forwarded.clear();
        Forward(c.slot);
        ASSERT_EQ(s_forwarded.size(), 1u) << c.slot;
        EXPECT_EQ(s_forwarded[0], c.text);
    }
    s_forwarded.clear();
    // 16 is the first index past the ring; neither it nor the largest u32 may forward anything.
    Forward(16);
    Forward(0xFFFFFFFF);
    EXPECT_TRUE(s_forwarded.empty());
    // The screen's cache clear keeps the slot index; the connection's reset restarts it.
    CommCliFreeSentTexts();
    Forward(3);
    EXPECT_TRUE(s_forwarded.empty());
    // After 17 lines the next slot is 1, and freeing the texts did not move it.
    CommCliSendChat(u"after", 0);
    Forward(1);
    ASSERT_EQ(s_forwarded.size(), 1u);
    CommCliReset();
    for (u32 slot = 0; slot < COMM_SENT_TEXTS; ++slot) Forward(slot);
    // Still the one line forwarded before the reset, so every slot was empty.
    EXPECT_EQ(s_forwarded.size(), 1u);
    CommCliSendChat(u"next", 0);
    Forward(0);
    ASSERT_EQ(s_forwarded.size(), 2u);
    EXPECT_EQ(s_forwarded[1], u"next");
}

TEST_F(CommCliTest, ErrorTexts) {
    struct Case {
        u32 code, text;
    };
    for (const Case &c : {Case{2, 1646}, Case{118, 1646}, Case{1, 0}, Case{23, 501}, Case{231, 83574},
                          Case{117, 1919}, Case{0, 0}, Case{1000, 0}})
        EXPECT_EQ(CommCliGetErrorText(c.code), c.text) << c.code;
}

TEST_F(CommCliTest, ChatLinesNameTheirPlayers) {
    FrameCoreStartup(800, 600, 1);
    u32 recorder = FrameCreate(0, 0, 1, ChatRecorder, nullptr, nullptr);
    FrameRegisterMessage(recorder, UI_MSG_CHAT_MESSAGE);
    CharPlayer *player = CharCliPlayerGrow(CharCliGetContext(), 4);
    const std::u16string name = TextEncodeId(77);
    CharCliStrSet(&player->codedName, name.c_str());
    // The line carries only the player's number, 4; the recorder must receive it with that
    // parameter replaced by the player's coded name.
    std::u16string line = TextEncode(500, {TextParamNumber(TEXT_PARAM_RESOLVE1, 4)});
    CommCliWriteChannel(COMM_CHANNEL_UNRECORDED, line.c_str());
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0].first, COMM_CHANNEL_UNRECORDED);
    EXPECT_EQ(s_lines[0].second,
              std::u16string(TextEncode(500, {TextParamCoded(TEXT_PARAM_CODED1, name.c_str())})));
    FrameCoreShutdown();
}

} // namespace commcli_test
