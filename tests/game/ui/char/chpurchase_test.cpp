// The purchase offer: the first product of the offer table that fits what the account owns (its two access
// masks and its features), walked from a new account to one that owns everything; the lines' colour.
#include "base/rtl/log.h"
#include "engine/controls/ctltext.h"
#include "game/net/cli/gcint.h"
#include "game/ui/char/chint.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

#include <map>

namespace chpurchase_test {

class CharPurchaseTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        GcAccount() = GcAccountState();
    }
    void TearDown() override {
        GcAccount() = GcAccountState();
        UiTest::TearDown();
    }
    static void Features(const std::map<u32, u32> &features) {
        std::vector<u32> pairs;
        for (const auto &[id, amount] : features) pairs.push_back(id | amount << 16);
        GcAccountSetFeatures((u32)pairs.size(), pairs.data());
    }
};

TEST_F(CharPurchaseTest, TheFirstOfferThatFitsTheAccountIsChosen) {
    constexpr u64 CAMPAIGNS = 0x7, MASK2_A = 0x20000, MASK2_B = 0x200000000ull;
    struct Case {
        u64 mask1, mask2;
        std::map<u32, u32> features;
        u32 product;
    } cases[] = {
        {0, 0, {}, 31},                               // a new account: the first campaign
        {0x1, 0, {}, 14},                             // the first owned: the third is offered
        {0x5, 0, {}, 7},                              // then the second
        {0x1, 0x3f80, {}, 14},                        // every bit of the first row's second mask held
        {CAMPAIGNS, 0, {}, 17},                       // all three: the expansion
        {CAMPAIGNS, MASK2_A, {}, 87},                 // then the storage offers by their limits
        {CAMPAIGNS, MASK2_A, {{91, 2}}, 61},          //
        {CAMPAIGNS, MASK2_A, {{91, 2}, {90, 2}}, 62}, // 58 shares 87's limit
        {CAMPAIGNS, MASK2_A, {{91, 2}, {90, 2}, {93, 1}}, 19},
        {CAMPAIGNS, MASK2_A, {{1, 5}, {91, 2}, {90, 2}, {93, 1}}, 56},
        {CAMPAIGNS, MASK2_A | MASK2_B, {{1, 5}, {91, 2}, {90, 2}, {93, 1}}, 49},
        {CAMPAIGNS, MASK2_A | MASK2_B, {{1, 5}, {15, 1}, {91, 2}, {90, 2}, {93, 1}}, 51},
        {CAMPAIGNS, MASK2_A | MASK2_B, {{1, 5}, {15, 1}, {17, 1}, {91, 2}, {90, 2}, {93, 1}}, 52},
        {CAMPAIGNS, MASK2_A | MASK2_B, {{1, 5}, {15, 1}, {17, 1}, {18, 1}, {91, 2}, {90, 2}, {93, 1}}, 53},
        {CAMPAIGNS,
         MASK2_A | MASK2_B,
         {{1, 5}, {15, 1}, {17, 1}, {18, 1}, {32, 1}, {91, 2}, {90, 2}, {93, 1}},
         100},
        // Without the first campaign a pack comes through feature 27.
        {0x6, 0x3f80 | MASK2_A | MASK2_B, {{1, 5}, {27, 1}, {28, 1}, {91, 2}, {90, 2}, {93, 1}}, 50},
        {0x6, 0x3f80 | MASK2_A | MASK2_B, {{1, 5}, {28, 1}, {91, 2}, {90, 2}, {93, 1}}, 51},
        {0x2,
         MASK2_A | MASK2_B,
         {{15, 1}, {17, 1}, {18, 1}, {27, 1}, {28, 1}, {29, 1}, {30, 1}, {31, 1}},
         31},
    };
    for (const Case &c : cases) {
        Features(c.features);
        EXPECT_EQ(UiCharPurchaseChooseProduct(c.mask1, c.mask2), c.product)
            << std::hex << c.mask1 << " " << c.mask2 << std::dec << " features " << c.features.size();
    }
}

TEST_F(CharPurchaseTest, TheLinesAreWhite) {
    const u32 panel = Make(0, UiCharPurchaseProc, {0, 0, 300, 400});
    for (u32 code : {1u, 2u}) {
        u32 color = 0;
        FrameSendMessage(FrameGetChild(panel, code), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        EXPECT_EQ(color, 0xFFFFFFFFu) << code;
    }
    FrameDestroy(panel);
}

// A new account's offer has a title and no body: the empty line is set as empty text, and nothing is
// reported as a bad coded string.
TEST_F(CharPurchaseTest, AMissingLineIsEmptyTextWithoutAComplaint) {
    ASSERT_EQ(UiCharPurchaseChooseProduct(0, 0), 31u);
    LogQueue *queue = LogQueueCreate(0);
    const u32 panel = Make(0, UiCharPurchaseProc, {0, 0, 300, 400});
    u32 severity = 0;
    while (const wchar *line = LogQueueRead(queue, &severity))
        ADD_FAILURE() << severity << " " << testing::PrintToString(std::u16string(line));
    LogQueueDestroy(queue);
    TArray<wchar> body;
    CtlTextGetCodedText(FrameGetChild(panel, 2), &body);
    EXPECT_TRUE(!body.Count() || !body[0]);
    FrameDestroy(panel);
}

} // namespace chpurchase_test
