// The trade client: requests one at a time, the server's results by pending request, the offers, the end of
// a trade, and the partner's offer cap.
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/trade/cli/trdcliapi.h"
#include "net/msg/msggamerecv.h"

#include <gtest/gtest.h>

#include <vector>

namespace trdcli_test {

// Drives the trade client without a network and checks the messages and state that follow. Recv
// passes hand-built records to the handlers the client registered, the recorder frame appends what
// it hears to s_seen, and Messages drains that list for comparison. An accepted request stays
// pending until message 1 brings its result or the trade ends, so tests must deliver one of these
// before the next request.
struct Seen {
    u32 msg;
    u32 value;
};
inline std::vector<Seen> s_seen;

i32 Recorder(const FrameMsgHdr &hdr, void *data, void *) {
    u32 value = 0;
    if (hdr.msgId == UI_MSG_TRADE_REQUEST) {
        // Folds both fields into one number: record {0, 9} arrives with fromPartner 1 and gives
        // 1009, while {5, 77} gives 77. The two stay distinct while value is below 1000.
        value =
            ((const UiMsgTradeRequest *)data)->fromPartner * 1000 + ((const UiMsgTradeRequest *)data)->value;
    } else if (data) {
        value = ((const UiMsgValue *)data)->value;
    }
    s_seen.push_back({hdr.msgId, value});
    return 0;
}

constexpr u32 kMessages[] = {
    UI_MSG_TRADE_CLOSED,       UI_MSG_TRADE_PARTNER_OFFER, UI_MSG_TRADE_CANCELLED,
    UI_MSG_TRADE_REQUEST,      UI_MSG_TRADE_GOLD_CHANGED,  UI_MSG_TRADE_STATE_CHANGED,
    UI_MSG_TRADE_ITEM_CHANGED, UI_MSG_TRADE_STATUS,        UI_MSG_TRADE_REQUEST_REFUSED,
    UI_MSG_TRADE_REQUEST_DONE, UI_MSG_TRADE_ITEM_OFFERED,  UI_MSG_TRADE_ITEM_RETRACTED};

class TradeCliTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(0);
        PropContextSet(m_context);
        FrameCoreStartup(800, 600, 1);
        u32 recorder = FrameCreate(0, 0, 1, Recorder, nullptr, nullptr);
        for (u32 msg : kMessages) FrameRegisterMessage(recorder, msg);
        TradeCliRegister();
        s_seen.clear();
    }
    void TearDown() override {
        FrameCoreShutdown();
        g_tradeCliRecvSeam.Register(nullptr);
        g_trdCliSessRecvSeam.Register(nullptr);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    static void Recv(std::vector<u32> record) {
        const TradeCliRecvProcs *p = g_tradeCliRecvSeam.Get();
        // Indexed by message number, so the order matters; number 2 comes from the session seam.
        // record[0] has to be 0 to 9, as nothing checks it.
        MsgHandler handlers[10] = {p->msg0x00, p->msg0x01, g_trdCliSessRecvSeam.Get()->msg0x02,
                                   p->msg0x03, p->msg0x04, p->msg0x05,
                                   p->msg0x06, p->msg0x07, p->msg0x08,
                                   p->msg0x09};
        // Pads short records with zeros, so {7} becomes {7, 0, 0, 0} and a handler can read four
        // words. Anything beyond the fourth is cut.
        record.resize(4);
        EXPECT_EQ(handlers[record[0]](record.data(), nullptr), 1u);
    }
    static std::vector<u32> Messages() {
        std::vector<u32> out;
        for (const Seen &s : s_seen) out.push_back(s.msg);
        // Draining here lets a bare Messages() call discard what came so far.
        s_seen.clear();
        return out;
    }
    PropContext *m_context = nullptr;
};

TEST_F(TradeCliTest, OneRequestAtATimeAndItsResult) {
    EXPECT_TRUE(TradeCliCancel()); // no trade: nothing to cancel
    EXPECT_FALSE(TradeCliIsRequestPending());
    Recv({1, 0}); // a result without a trade is ignored
    EXPECT_TRUE(Messages().empty());

    Recv({5, 77});
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].value, 77u);
    s_seen.clear();
    EXPECT_TRUE(TradeCliOfferItem(400, 3));
    // The offer of 400 is still pending, so another offer, an accept and a remove are all turned
    // down.
    EXPECT_FALSE(TradeCliOfferItem(401, 1));
    EXPECT_FALSE(TradeCliAccept());
    EXPECT_FALSE(TradeCliRemoveItem(400));
    Recv({1, 0});
    // The result names no item: the client takes 400 from the pending request and announces it
    // before the request's end.
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_TRADE_ITEM_OFFERED);
    EXPECT_EQ(s_seen[0].value, 400u);
    EXPECT_EQ(s_seen[1].msg, UI_MSG_TRADE_REQUEST_DONE);
    s_seen.clear();

    EXPECT_FALSE(TradeCliRemoveItem(999)); // never offered
    // A refused submit clears the submitted bit: the offer can be submitted again.
    EXPECT_TRUE(TradeCliSubmitOffer(500));
    EXPECT_TRUE(TradeCliGetFlags() & TRADE_FLAG_SUBMITTED);
    Recv({1, 1});
    EXPECT_EQ(Messages(), std::vector<u32>({UI_MSG_TRADE_REQUEST_REFUSED}));
    EXPECT_FALSE(TradeCliGetFlags() & TRADE_FLAG_SUBMITTED);
    EXPECT_FALSE(TradeCliModifyOffer());
    EXPECT_TRUE(TradeCliSubmitOffer(600));
    EXPECT_FALSE(TradeCliSubmitOffer(700));
    Recv({1, 0});
    u32 gold, count;
    const TradeOfferEntry *entries;
    TradeCliGetPlayerOffer(&gold, &count, &entries);
    // The refused 500 and the 700 turned down while 600 was pending leave no trace, and the item
    // entry survives the refusal.
    EXPECT_EQ(gold, 600u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(entries[0].quantity, 3u);
    Messages();

    // The remove's entry went meanwhile (a refused accept, a confirm before accepting are no-ops here):
    // the result announces only the request's end.
    EXPECT_FALSE(TradeCliConfirm());
    EXPECT_TRUE(TradeCliRemoveItem(400));
    // The reset drops the pending remove along with the trade; otherwise the next offer of 400
    // would be turned down.
    TradeCliReset();
    Recv({5, 1});
    Messages();
    EXPECT_TRUE(TradeCliOfferItem(400, 2));
    Recv({1, 0});
    Messages();
    EXPECT_TRUE(TradeCliRemoveItem(400));
    Recv({1, 0});
    EXPECT_EQ(Messages(), std::vector<u32>({UI_MSG_TRADE_ITEM_RETRACTED, UI_MSG_TRADE_REQUEST_DONE}));
}

TEST_F(TradeCliTest, TheTradeEndsAndThePartnerOfferIsCapped) {
    Recv({0, 9}); // the partner asks; the value goes back to the server
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].value, 1009u);
    s_seen.clear();
    // Sends ten entries more than the cap, and the count stops at the cap. One partner offer
    // message is expected for all the entries and the gold together.
    for (u32 i = 0; i < TRADE_PARTNER_OFFER_MAX + 10; ++i) Recv({4, 1000 + i, 1});
    Recv({3, 250});
    u32 gold, count;
    const TradeOfferEntry *entries;
    TradeCliGetPartnerOffer(&gold, &count, &entries);
    EXPECT_EQ(gold, 250u);
    EXPECT_EQ(count, TRADE_PARTNER_OFFER_MAX);
    Recv({2, 0, 4});
    Recv({2, 1, 4}); // no such status
    // Empties the partner's offer but leaves the trade open: the offers that follow are still
    // accepted.
    Recv({7});
    TradeCliGetPartnerOffer(&gold, &count, &entries);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Messages(), std::vector<u32>(
                              {UI_MSG_TRADE_PARTNER_OFFER, UI_MSG_TRADE_STATUS, UI_MSG_TRADE_STATE_CHANGED}));

    EXPECT_TRUE(TradeCliOfferItem(1, 1));
    Recv({1, 0});
    EXPECT_TRUE(TradeCliOfferItem(2, 1));
    Recv({1, 0});
    // No result follows, so message 9 has to end a pending request too. It retracts each own item,
    // then announces the cancel, with no done or refused message for the accept.
    EXPECT_TRUE(TradeCliAccept());
    Messages();
    Recv({9});
    EXPECT_EQ(Messages(), std::vector<u32>({UI_MSG_TRADE_ITEM_RETRACTED, UI_MSG_TRADE_ITEM_RETRACTED,
                                            UI_MSG_TRADE_CANCELLED}));
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    EXPECT_FALSE(TradeCliIsRequestPending());
    TradeCliGetPlayerOffer(&gold, &count, &entries);
    EXPECT_EQ(count, 0u);

    // The comparison is case-sensitive and null does not match a set name; setting null drops the
    // old name.
    TradeCliSetPartnerName(u"Partner");
    EXPECT_TRUE(TradeCliIsPartnerName(u"Partner"));
    EXPECT_FALSE(TradeCliIsPartnerName(u"partner"));
    EXPECT_FALSE(TradeCliIsPartnerName(nullptr));
    TradeCliSetPartnerName(nullptr);
    EXPECT_FALSE(TradeCliIsPartnerName(u"Partner"));
}

} // namespace trdcli_test
