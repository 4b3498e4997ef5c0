// The guild window's requests on the real guild client against tnpeer_game (guildlead.tgs: the player leads
// the guild, Bob is an officer). A member action goes out as its guild message, the peer's answer comes back
// as the request's end, and the window writes the success into the guild's chat channel once.
#include "engine/frame/frame.h"
#include "game/comm/commcli.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliseam.h"
#include "game/ui/game/panels/guild.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"
#include "game/world/guild/gucliapi.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/net/cli/gctest.h"

#include <string>
#include <vector>

namespace guild_peer_test {

using namespace gctest;

constexpr u32 CHANNEL_GUILD = 10;

// The first word of a coded text: its string id.
u32 FirstId(const wchar *text) {
    u32 id = 0;
    for (; text && *text >= WORD_VALUE_BASE; ++text) {
        id = id * WORD_NUMBER_BASE + ((*text & ~WORD_BIT_MORE) - WORD_VALUE_BASE);
        if (!(*text & WORD_BIT_MORE)) break;
    }
    return id;
}

// The chat lines the communication client writes: {channel, string id}.
std::vector<std::pair<u32, u32>> s_lines;
i32 LineRecorder(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == UI_MSG_CHAT_MESSAGE) {
        const UiMsgChatMessage &msg = *(const UiMsgChatMessage *)data;
        s_lines.emplace_back(msg.channel, FirstId(msg.text));
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// The window's view of the guild client: the real one for what the requests read and send.
UiGuildCliProcs MakeGuildProcs() {
    UiGuildCliProcs procs = g_uiGuildCliSeam.Defaults();
    procs.guildCliGetMyGuildId = GuildCliGetMyGuildId;
    procs.guildCliGetMyRank = GuildCliGetMyRank;
    procs.guildCliGetAllianceLeaderId = GuildCliGetAllianceLeaderId;
    procs.guildCliRequestPlayer177 = GuildCliRequestPlayer177;
    procs.guildCliRequestPlayer178 = GuildCliRequestPlayer178;
    return procs;
}
const UiGuildCliProcs s_guild = MakeGuildProcs();

UiCommCliProcs MakeCommProcs() {
    UiCommCliProcs procs = g_uiCommCliSeam.Defaults();
    procs.commCliWriteChannel = CommCliWriteChannel;
    return procs;
}
const UiCommCliProcs s_comm = MakeCommProcs();

class GuildPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        s_lines.clear();
        FrameCoreStartup(800, 600, 1);
        GuildCliRegister();
        g_uiGuildCliSeam.Register(&s_guild);
        g_uiCommCliSeam.Register(&s_comm);
        InContext([&] {
            m_parent = FrameCreate(0, 0, 1, LineRecorder, nullptr, nullptr);
            FrameSetPosition(m_parent, {0, 0}, {800, 600});
            FrameRegisterMessage(m_parent, UI_MSG_CHAT_MESSAGE);
        });
    }
    void TearDown() override {
        InContext([&] {
            if (m_window && FrameIsValid(m_window)) FrameDestroy(m_window);
            if (m_parent) FrameDestroy(m_parent);
            if (GuildContextGet()) GuildContextDestroy();
            FrameCoreShutdown();
        });
        g_uiGuildCliSeam.Register(nullptr);
        g_uiCommCliSeam.Register(nullptr);
        g_guildCliRecvSeam.Register(nullptr);
        g_guCliAllianceRecvSeam.Register(nullptr);
        g_guCliApiRecvSeam.Register(nullptr);
        g_missionGuildCliSeam.Register(nullptr);
        GcGamePeerTest::TearDown();
    }
    template <typename F> auto In(F f) {
        decltype(f()) result{};
        InContext([&] { result = f(); });
        return result;
    }
    u32 m_parent = 0, m_window = 0;
};

TEST_F(GuildPeerTest, AMemberActionReachesThePeerAndItsAnswerTheGuildChat) {
    JoinWith("guildlead.tgs");
    ASSERT_TRUE(Pump([&] { return In([] { return GuildCliGetMyRank() == GUILD_RANK_LEADER; }); }));
    u32 id = 0;
    InContext([&] {
        GuildContextCreate();
        m_window = FrameCreate(m_parent, 0, 32, GuildPanelProc, nullptr, u"Guild");
        // The member menu's action 1 on the officer Bob.
        id = GuildTransactionBegin(TRANSACTION_KICK_OFFICER, 0, u"Bob");
    });
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Pump([&] { return !GameMessages(177).empty(); }));
    ASSERT_TRUE(Pump([&] { return !s_lines.empty(); }));
    EXPECT_EQ(GameMessages(177).size(), 1u);
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0], (std::pair<u32, u32>{CHANNEL_GUILD, 1836}));
    EXPECT_EQ(In([] { return GuildTransactionPendingCount(); }), 0u);
}

} // namespace guild_peer_test
