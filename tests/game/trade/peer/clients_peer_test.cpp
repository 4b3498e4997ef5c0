// The trade and communication clients against tnpeer_game (and tnpeer_auth for the chat forward): a trade
// from the partner's request to its close and a cancelled second trade, every trade out-message on the wire;
// the server's forward request of a recent chat line, forwarded once and not after the reset.
#include "engine/frame/frame.h"
#include "game/comm/commcli.h"
#include "game/gamemsg.h"
#include "game/trade/cli/trdcliapi.h"
#include "net/msg/msggamerecv.h"
#include "tests/game/net/cli/gctest.h"
#include "tools/peers/game/peergamesrv.h"
#include "tools/peers/game/peerscript.h"

#include <algorithm>

namespace clients_peer_test {

using namespace gctest;

inline std::vector<u32> s_messages;

i32 Recorder(const FrameMsgHdr &hdr, void *, void *) {
    s_messages.push_back(hdr.msgId);
    return 0;
}

constexpr u32 kRecorded[] = {UI_MSG_TRADE_REQUEST,         UI_MSG_TRADE_REQUEST_DONE,
                             UI_MSG_TRADE_REQUEST_REFUSED, UI_MSG_TRADE_PARTNER_OFFER,
                             UI_MSG_TRADE_CLOSED,          UI_MSG_TRADE_CANCELLED};

class ClientsPeerTest : public GcGamePeerTest {
protected:
    void SetUp() override {
        GcGamePeerTest::SetUp();
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (u32 msg : kRecorded) FrameRegisterMessage(recorder, msg);
        s_messages.clear();
        TradeCliRegister();
        CommCliRegister();
    }
    void TearDown() override {
        InContext([] {
            TradeCliReset();
            CommCliReset();
        });
        g_tradeCliRecvSeam.Register(nullptr);
        g_trdCliSessRecvSeam.Register(nullptr);
        g_commRecvSeam.Register(nullptr);
        FrameCoreShutdown();
        GcGamePeerTest::TearDown();
    }
    size_t Count(u32 msg) { return std::count(s_messages.begin(), s_messages.end(), msg); }
    // Makes a request in the client's context and pumps until the message has come count times.
    void RequestUntil(const std::function<bool()> &request, u32 msg, size_t count) {
        bool sent = false;
        InContext([&] { sent = request(); });
        ASSERT_TRUE(sent);
        ASSERT_TRUE(Pump([&] { return Count(msg) >= count; })) << std::hex << msg;
    }
};

TEST_F(ClientsPeerTest, ATradeRunsToItsCloseAndASecondIsCancelled) {
    JoinWith("trade.tgs");
    ASSERT_TRUE(Pump([&] { return Count(UI_MSG_TRADE_REQUEST) == 1; }));
    // The answer is the one message the peer does not answer: wait for its log.
    ASSERT_TRUE(Pump([&] { return GameMessages(0).size() == 1; }));
    EXPECT_EQ(GameMessages(0)[0].fields[0].ints[0], 55u); // the partner's value went back

    RequestUntil([] { return TradeCliOfferItem(400, 3); }, UI_MSG_TRADE_PARTNER_OFFER, 1);
    ASSERT_TRUE(Pump([&] { return Count(UI_MSG_TRADE_REQUEST_DONE) == 1; }));
    InContext([] {
        u32 gold, count;
        const TradeOfferEntry *entries;
        TradeCliGetPartnerOffer(&gold, &count, &entries);
        EXPECT_EQ(gold, 300u);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(entries[0].item, 700u);
        TradeCliGetPlayerOffer(&gold, &count, &entries);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(entries[0].quantity, 3u);
    });
    RequestUntil([] { return TradeCliRemoveItem(400); }, UI_MSG_TRADE_REQUEST_DONE, 2);
    RequestUntil([] { return TradeCliSubmitOffer(250); }, UI_MSG_TRADE_REQUEST_DONE, 3);
    RequestUntil([] { return TradeCliModifyOffer(); }, UI_MSG_TRADE_REQUEST_REFUSED, 1);
    RequestUntil([] { return TradeCliAccept(); }, UI_MSG_TRADE_REQUEST_DONE, 4);
    RequestUntil([] { return TradeCliConfirm(); }, UI_MSG_TRADE_CLOSED, 1);
    ASSERT_TRUE(Pump([&] { return Count(UI_MSG_TRADE_REQUEST) == 2; }));
    RequestUntil([] { return TradeCliCancel(); }, UI_MSG_TRADE_CANCELLED, 1);
    InContext([] {
        EXPECT_EQ(TradeCliGetFlags(), 0u);
        EXPECT_FALSE(TradeCliIsRequestPending());
    });
    // Every trade out-message went out and decoded on the peer's side.
    for (u32 id = 0; id < 8; ++id) EXPECT_EQ(GameMessages(id).size(), 1u) << id;
    EXPECT_EQ(GameMessages(2)[0].fields[0].ints[0], 400u);
    EXPECT_EQ(GameMessages(2)[0].fields[1].ints[0], 3u);
    EXPECT_EQ(GameMessages(3)[0].fields[0].ints[0], 250u);
}

TEST_F(ClientsPeerTest, AForwardRequestSendsTheRingsLineOnce) {
    JoinWith("comm.tgs");
    const std::u16string lines[] = {u"!one", u"!two", u"!three", u"!four"};
    for (size_t i = 0; i < 4; ++i) {
        InContext([&] { CommCliSendChat(lines[i].c_str(), 0); });
        ASSERT_TRUE(Pump([&] { return Count(UI_MSG_TRADE_REQUEST) == i + 1; }));
    }
    // Slot 3 was empty for the first three requests; the fourth forwarded the fourth line.
    ASSERT_TRUE(WaitPeerMessages(17, 1));
    EXPECT_EQ(PeerMessages(17)[0].fields[0].text, lines[3]);
    ASSERT_EQ(GameMessages(98).size(), 4u);
    EXPECT_EQ(GameMessages(98)[3].fields[1].text, lines[3]);
    // After the reset the slots are empty: the next request forwards nothing.
    InContext([&] {
        CommCliReset();
        CommCliSendChat(u"!five", 0);
    });
    ASSERT_TRUE(Pump([&] { return Count(UI_MSG_TRADE_REQUEST) == 5; }));
    EXPECT_EQ(PeerMessages(17).size(), 1u);
}

} // namespace clients_peer_test
