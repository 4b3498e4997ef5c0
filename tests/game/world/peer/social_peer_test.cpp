// The friend list and the chat log against tnpeer_auth with a social script: a friend request answered by
// the server, that friend's presence, and whispers becoming chat lines, a stranger's while the game loads
// shown once the log is ready.
#include "base/os/install/install.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/pref/prtest.h"
#include "game/world/chat/ctchatlog.h"
#include "game/world/chat/ctfilter.h"
#include "game/world/friend/friendapi.h"
#include "tests/game/net/cli/gctest.h"
#include "tests/testutil.h"

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace social_peer_test {

using namespace gctest;

struct Seen {
    u32 msg;
    u32 channel;
    std::u16string text; // a chat line's coded text, a friend's name
    u32 status;
};
inline std::vector<Seen> s_seen;

i32 Recorder(const FrameMsgHdr &hdr, void *data, void *) {
    if (hdr.msgId == UI_MSG_CHAT_MESSAGE) {
        const auto &m = *(const UiMsgChatMessage *)data;
        s_seen.push_back({hdr.msgId, m.channel, m.text, 0});
    } else if (hdr.msgId == UI_MSG_FRIEND_ADDED) {
        const auto &entry = *(const FriendData *)data;
        s_seen.push_back({hdr.msgId, entry.category, entry.friendName, entry.status});
    } else if (hdr.msgId == UI_MSG_FRIEND_STATUS_CHANGED) {
        const FriendData &entry = *((const GameMsgFriendStatus *)data)->entry;
        s_seen.push_back({hdr.msgId, entry.category, entry.friendName, entry.status});
    }
    return 0;
}

class SocialPeerTest : public GcPeerTest {
protected:
    void SetUp() override {
        setenv("XDG_DOCUMENTS_DIR", m_dir.Path().c_str(), 1);
        GcPeerTest::SetUp();
        FrameCoreStartup(800, 600, 1);
        const u32 recorder = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (u32 msg : {UI_MSG_CHAT_MESSAGE, UI_MSG_FRIEND_ADDED, UI_MSG_FRIEND_STATUS_CHANGED})
            FrameRegisterMessage(recorder, msg);
        PrefInit();
        s_seen.clear();
        m_shared->m_accounts.push_back(DemoAccount());
        InContext([] {
            ChatFilterReset();
            FriendListStart();
            ChatInit();
        });
    }
    void TearDown() override {
        InContext([] {
            ChatShutdown();
            FriendListStop();
        });
        PrefTestReset();
        FrameCoreShutdown();
        GcPeerTest::TearDown();
    }
    // The peer's social script.
    void Script(const std::string &text) {
        const std::string script = m_dir.File("social.txt");
        std::ofstream(script) << text;
        std::string error;
        ASSERT_TRUE(tnpeer::AuthLoadSocial(script, &m_shared->m_config, &error)) << error;
    }
    // Logged in and playing the account's second character.
    void Play() {
        Login(m_shared->m_accounts.back(), u"First Hero");
        ASSERT_TRUE(WaitEvent(GC_EVENT_LOGIN));
        InContext([] { GcRequestPlayCharacter(u"Second Hero"); });
        ASSERT_TRUE(WaitEvent(GC_EVENT_PLAY_CHARACTER));
    }
    size_t Lines(u32 channel) {
        size_t n = 0;
        for (const Seen &s : s_seen) n += s.msg == UI_MSG_CHAT_MESSAGE && s.channel == channel;
        return n;
    }
    // The whisper line's coded text, made in the client's context (the text engine's).
    std::u16string WhisperLine(const wchar *name, const wchar *text) {
        std::u16string line;
        InContext([&] { line = TextEncode(1645, {TextParamText(7, name), TextParamText(8, text)}); });
        return line;
    }
    TestTempDir m_dir;
};

TEST_F(SocialPeerTest, AFriendRequestPresenceAndWhispersBecomeLines) {
    Script("whisper Wanderer greetings\n"
           "on friend\n"
           "presence 1 Ada Ada Lovelace\n"
           "whisper Ada hello, friend\n");
    Start();
    Play();
    // The stranger's whisper arrives while the game loads: it waits for the log.
    ASSERT_TRUE(WaitEvent(GC_EVENT_NOTICE_12));
    EXPECT_EQ(Lines(14), 0u);
    InContext([] { ChatLogSetReady(); });
    ASSERT_EQ(Lines(14), 1u);
    EXPECT_TRUE(s_seen.back().text == WhisperLine(u"Wanderer", u"greetings"));

    InContext([] { FriendAdd(u"Ada", u"Ada", FRIEND_CATEGORY_FRIEND); });
    ASSERT_TRUE(Pump([&] { return Lines(14) == 2; }));
    // The friend comes with the answer, goes online with its presence, then whispers (the request's own
    // completion may report the entry again, in any place after its answer).
    auto first = [&](const std::function<bool(const Seen &)> &pred) {
        for (size_t i = 0; i < s_seen.size(); ++i)
            if (pred(s_seen[i])) return i;
        return s_seen.size();
    };
    const size_t added = first([](const Seen &s) { return s.msg == UI_MSG_FRIEND_ADDED; });
    const size_t online =
        first([](const Seen &s) { return s.msg == UI_MSG_FRIEND_STATUS_CHANGED && s.status == 1; });
    const size_t whisper =
        first([&](const Seen &s) { return s.msg == UI_MSG_CHAT_MESSAGE && &s != &s_seen[0]; });
    ASSERT_LT(whisper, s_seen.size());
    EXPECT_LT(added, online);
    EXPECT_LT(online, whisper);
    EXPECT_TRUE(s_seen[added].text == u"Ada");
    EXPECT_EQ(s_seen[added].channel, FRIEND_CATEGORY_FRIEND);
    EXPECT_TRUE(s_seen[whisper].text == WhisperLine(u"Ada", u"hello, friend"));
}

// The server's filter lists come as archive file 10 before the play; above level 0 they apply to whispers:
// a suppress word drops the whisper, a censored whole word is dashed out.
TEST_F(SocialPeerTest, TheServersFilterFileSuppressesAndCensorsWhispers) {
    const std::string lists = "[ChatFilter]\r\ngrook=Censor,Word\r\nhush=Suppress\r\n";
    m_shared->m_config.filterFile = std::vector<u8>(lists.begin(), lists.end());
    Script("whisper Wanderer hush now\n"
           "whisper Ada a grook. grooks\n");
    InContext([] {
        PrefSetChatFilterLevel(1);
        ChatLogSetReady();
    });
    Start();
    ASSERT_TRUE(WaitEvent(GC_EVENT_FILTER_FILE));
    InContext([] { ASSERT_EQ(GcGetFilterFileStatus(), 0u); });
    Play();
    // The peer sends the two in order: Ada's line shows once both have been handled.
    ASSERT_TRUE(Pump([&] { return Lines(14) == 1; }));
    ASSERT_TRUE(WaitEvent(GC_EVENT_NOTICE_12, 2));
    EXPECT_EQ(Lines(14), 1u);
    EXPECT_TRUE(s_seen.back().text == WhisperLine(u"Ada", u"a -----. grooks"));
}

} // namespace social_peer_test
