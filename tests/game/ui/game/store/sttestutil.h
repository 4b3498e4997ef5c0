// What the store's tests share: the interface fixture with a recorder of the store's broadcast messages,
// English decoding of coded texts, and price-list replies built from a table of products.
#pragma once

#include "game/net/cli/gcint.h"
#include "game/ui/game/store/stapi.h"
#include "game/ui/game/store/stint.h"
#include "tests/engine/text/txtestutil.h"
#include "tests/game/ui/uitestutil.h"

#include <cstring>
#include <string>
#include <vector>

namespace sttest {

// One heard broadcast: its id and up to two leading words of its payload, with zero where
// RecorderProc read nothing.
struct Heard {
    u32 msg;
    u32 a;
    u32 b;
};

// The static inside an inline function gives all test sources one shared log. It outlives each
// test, so SetUp has to empty it.
inline std::vector<Heard> &HeardLog() {
    static std::vector<Heard> s_heard;
    return s_heard;
}

// Records every store broadcast except the queries.
inline i32 RecorderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // This range test does not pick out the queries; they stay out of the log because SetUp never
    // registers the recorder for them.
    if (hdr.msgId >= STORE_MSG_CART_ITEM_ADDED && hdr.msgId <= STORE_MSG_LINK_PAGE_SHOWN) {
        Heard h{hdr.msgId, 0, 0};
        // These two messages are read as a pair of u32. Any other non-null payload is read as one,
        // so it must hold at least four bytes.
        if (data && (hdr.msgId == STORE_MSG_CART_QUANTITY_CHANGED || hdr.msgId == STORE_MSG_ITEM_REPLACED)) {
            h.a = ((const u32 *)data)[0];
            h.b = ((const u32 *)data)[1];
        } else if (data) {
            h.a = *(const u32 *)data;
        }
        HeardLog().push_back(h);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

class StoreTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before frames are created.
        if (HasFatalFailure()) return;
        GcAccount() = GcAccountState();
        GcAccount().homeTerritory = 1;
        StorePriceTablesClear();
        HeardLog().clear();
        m_recorder = FrameCreate(0, 0, 0x7000, RecorderProc, nullptr, nullptr);
        for (u32 msg = STORE_MSG_CART_ITEM_ADDED; msg <= STORE_MSG_LINK_PAGE_SHOWN; ++msg)
            if (msg != STORE_MSG_GET_SHOP_CART && msg != STORE_MSG_GET_CATEGORY) FrameRegisterMessage(m_recorder, msg);
    }
    void TearDown() override {
        // The recorder goes first, while the base fixture is still up.
        FrameDestroy(m_recorder);
        StoreFileCacheClear();
        StorePriceTablesClear();
        GcAccount() = GcAccountState();
        UiTest::TearDown();
    }
    static std::vector<u32> Msgs() {
        std::vector<u32> out;
        for (const Heard &h : HeardLog()) out.push_back(h.msg);
        return out;
    }
    // The English text of a coded text, the euro and pound signs as they stand.
    static std::u16string Decode(const TextCoded *coded) {
        // The extra element copies the terminator along with the text.
        std::vector<TextCoded> words(coded, coded + StrLen(coded) + 1);
        TestResult result;
        TextDecode(words.data(), TestResultFunc, &result);
        // The callback may run at once or during a later cache update. After 50 rounds without it,
        // "<pending>" comes back, so a comparison fails instead of hanging.
        for (int i = 0; i < 50 && !result.calls; ++i) TextCacheUpdate(1000);
        return result.calls ? result.text : u"<pending>";
    }

    u32 m_recorder = 0;
};

struct Product {
    u32 code;
    float regular[4];
    float phone2[4] = {};
    float phone1[4] = {};
};

// Prices switch from per-product rows to per-column arrays: products[2].regular[1] lands in
// reply.regular[1][2]. The table must fit the reply's arrays.
inline StorePriceListReply PriceList(u32 currency, u32 discount, const std::vector<Product> &products) {
    StorePriceListReply reply;
    // Slots past count stay zero.
    memset(&reply, 0, sizeof(reply));
    reply.currency = currency;
    reply.discount = discount;
    reply.count = (u32)products.size();
    for (u32 i = 0; i < products.size(); ++i) {
        reply.codes[i] = products[i].code;
        for (u32 k = 0; k < 4; ++k) {
            reply.regular[k][i] = products[i].regular[k];
            reply.phone2[k][i] = products[i].phone2[k];
            reply.phone1[k][i] = products[i].phone1[k];
        }
    }
    return reply;
}

} // namespace sttest
