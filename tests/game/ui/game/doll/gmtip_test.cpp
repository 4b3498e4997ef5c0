// The item tooltips over the item client fed its records as the item channel hands them over: the texts the
// composers give each child, the stack line, the refresh on a change notice for the shown item only, the
// width cap of the measure and the broken invariants.
#include "game/ui/game/gmtip.h"

#include "engine/controls/ctltextml.h"
#include "game/const/constitem.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/item/cli/itcliint.h"
#include "game/ui/controls/uictldlg.h"
#include "net/msg/msggamerecv.h"
#include "tests/engine/controls/ctltestutil.h"

#include <cstring>
#include <string>
#include <vector>

namespace gmtip_test {

constexpr u32 NAME_TEXT = 555;

class GmTipTest : public CtlFrameTest {
protected:
    void SetUp() override {
        CtlFrameTest::SetUp();
        ItemCliRegister();
        // Text 1 (no detail) is long: the body is wider than a tooltip may be.
        std::vector<std::u16string> texts(NAME_TEXT + 1, u"x");
        texts[GM_TIP_TEXT_EMPTY] = std::u16string(120, u'w');
        Strings(texts);
    }
    void TearDown() override {
        ItemCliReset();
        g_itCliApiRecvSeam.Register(nullptr);
        CtlFrameTest::TearDown();
    }
    static void In(u32 id, std::vector<u32> fields) {
        std::vector<u32> record = {id};
        record.insert(record.end(), fields.begin(), fields.end());
        record.resize(256, 0);
        const MsgHandler *handlers = (const MsgHandler *)g_itCliApiRecvSeam.Get();
        u32 index = 0; // the table follows the receive ids 308-364 without 316 and 329
        for (u32 i = 308; i < id; ++i)
            if (i != 316 && i != 329) ++index;
        ASSERT_EQ(handlers[index](record.data(), nullptr), 1u);
    }
    // An item of type 2 with the coded name NAME_TEXT and a quantity.
    static void Item(u32 id, u32 quantity = 1) {
        In(349, {id, 1000 + id, 2, 0, 0, 0, 0, 0, 0});
        std::vector<u32> detail = {id, 5, quantity};
        std::vector<u32> name(32, 0);
        const std::u16string base(TextEncodeId(NAME_TEXT));
        memcpy(name.data(), base.c_str(), (base.size() + 1) * 2);
        detail.insert(detail.end(), name.begin(), name.end());
        detail.push_back(0);
        In(351, detail);
    }
    u32 Tip(FrameProc proc, const void *param) {
        const u32 id = FrameCreate(0, 0, 0, proc, (void *)param, nullptr);
        FrameSetPosition(id, {10, 10}, {300, 200});
        FrameUpdatePositions();
        return id;
    }
    static std::u16string Text(u32 tip, u32 child) {
        TArray<wchar> text;
        FrameSendMessage(FrameGetChild(tip, child), CTLTEXTML_MSG_GET_CODED_TEXT, nullptr, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    static std::u16string Coded(const TextCoded *text) {
        return text ? std::u16string(text) : std::u16string();
    }
    static std::u16string Name(u32 item) { return Coded(ItemCliGetName(item, 255, 0)); }
    static std::u16string Line(u32 item, u32 quantity, u32 stack) {
        const std::u16string name = Name(item);
        return quantity / stack
                   ? Coded(TextEncode(GM_TIP_TEXT_STACKS, TextParamList{TextParamCoded(10, name.c_str()),
                                                                        TextParamNumber(1, quantity / stack),
                                                                        TextParamNumber(2, stack)}))
                   : Coded(TextEncode(GM_TIP_TEXT_PART_STACK, TextParamList{TextParamCoded(10, name.c_str()),
                                                                            TextParamNumber(1, stack)}));
    }
};

TEST_F(GmTipTest, TheItemTooltipShowsTheComposedNameAndTheEmptyTextForNoDetail) {
    Item(7);
    const GmTipItemMsgCreate create{7, 255};
    const u32 tip = Tip(GmTipItemProc, &create);
    EXPECT_TRUE(FrameHasClass(tip, UiCtlTipProc));
    const TextCoded *name = nullptr, *detail = nullptr;
    ItemCliGetNameAndDetail(7, 255, 0, 0, &name, &detail);
    EXPECT_EQ(Text(tip, GM_TIP_CHILD_TITLE), Coded(name));
    EXPECT_EQ(Text(tip, GM_TIP_CHILD_BODY), detail ? Coded(detail) : Coded(TextEncodeId(GM_TIP_TEXT_EMPTY)));
    // The content at most 400 units wide however wide the space (the skin's edges around it); narrower
    // space narrows it.
    Decode();
    const FrameInsets edges = FrameGetInsets(tip);
    // (The long body wraps at whole glyphs of 8 units.)
    const float content = FrameMeasure(tip, {600, 1000}).x - edges.x0 - edges.x1;
    EXPECT_LE(content, (float)GM_TIP_MAX_WIDTH);
    EXPECT_GE(content, GM_TIP_MAX_WIDTH - 8.0f);
    EXPECT_LE(FrameMeasure(tip, {250, 1000}).x, 250.0f);
    FrameDestroy(tip);
}

TEST_F(GmTipTest, TheElementTooltipsBodyFollowsBitZeroOfTheRowsSecondWord) {
    u32 flagged = 0;
    for (u32 e = 0; e < ITEM_ELEMENTS; ++e) {
        const u32 tip = Tip(GmTipElementProc, &e);
        const bool bit = (ConstItemGetElement(e)->value & 1) != 0;
        flagged += bit;
        EXPECT_EQ(Text(tip, GM_TIP_CHILD_TITLE), Coded(ItemCliGetElementName(e))) << e;
        EXPECT_EQ(Text(tip, GM_TIP_CHILD_BODY),
                  Coded(TextEncodeId(bit ? GM_TIP_TEXT_ELEMENT_FLAGGED : GM_TIP_TEXT_ELEMENT)))
            << e;
        FrameDestroy(tip);
    }
    // The table holds both kinds.
    EXPECT_GT(flagged, 0u);
    EXPECT_LT(flagged, ITEM_ELEMENTS);
}

TEST_F(GmTipTest, TheStackLineCountsFullStacksAndRebuildsOnlyForItsItem) {
    const struct { u32 quantity; } cases[] = {{45}, {12}, {20}};
    for (const auto &c : cases) {
        Item(9, c.quantity);
        const GmTipItemStackMsgCreate create{9, 20, 255};
        const u32 tip = Tip(GmTipItemStackProc, &create);
        EXPECT_EQ(Text(tip, GM_TIP_CHILD_STACK), Line(9, c.quantity, 20)) << c.quantity;
        FrameDestroy(tip);
    }
    Item(9, 45);
    Item(10, 3);
    const GmTipItemStackMsgCreate create{9, 20, 255};
    const u32 tip = Tip(GmTipItemStackProc, &create);
    // A new count (the item client's own notice comes with its basic record, before the detail).
    Item(9, 12);
    // A notice for another item leaves the children as they are; one for the item fills them again.
    const std::u16string marker(TextEncodeId(2));
    CtlTextMlSetCodedText(FrameGetChild(tip, GM_TIP_CHILD_STACK), marker.c_str());
    CtlTextMlSetCodedText(FrameGetChild(tip, GM_TIP_CHILD_TITLE), marker.c_str());
    u32 other = 10;
    FrameBroadcastMessage(UI_MSG_ITEM_CHANGED, &other, nullptr);
    EXPECT_EQ(Text(tip, GM_TIP_CHILD_STACK), marker);
    EXPECT_EQ(Text(tip, GM_TIP_CHILD_TITLE), marker);
    u32 shown = 9;
    FrameBroadcastMessage(UI_MSG_ITEM_CHANGED, &shown, nullptr);
    EXPECT_EQ(Text(tip, GM_TIP_CHILD_STACK), Line(9, 12, 20));
    EXPECT_EQ(Text(tip, GM_TIP_CHILD_TITLE), Name(9));
    FrameDestroy(tip);
}

TEST_F(GmTipTest, ThePairShowsBothItemsAndRefreshesEither) {
    Item(3);
    Item(4);
    const GmTipItemPlainMsgCreate create{3, 4, 255};
    const u32 tip = Tip(GmTipItemPlainProc, &create);
    for (u32 child : {GM_TIP_CHILD_TITLE, GM_TIP_CHILD_TITLE2, GM_TIP_CHILD_BODY, GM_TIP_CHILD_BODY2})
        EXPECT_NE(FrameGetChild(tip, child), 0u) << child;
    EXPECT_EQ(Text(tip, GM_TIP_CHILD_TITLE2), Name(4));
    // The second pair's space is what the first leaves; the pair's height is not capped.
    Decode();
    const FrameVec2 size = FrameMeasure(tip, {600, 30});
    const FrameInsets edges = FrameGetInsets(tip);
    EXPECT_LE(size.x - edges.x0 - edges.x1, (float)GM_TIP_MAX_WIDTH);
    EXPECT_GT(size.y, 30.0f);
    FrameDestroy(tip);
}

using GmTipDeathTest = GmTipTest;
TEST_F(GmTipDeathTest, MissingParametersAndStacksAreBrokenInvariants) {
    EXPECT_DEATH(Tip(GmTipItemProc, nullptr), "");
    Item(9, 5);
    const GmTipItemStackMsgCreate zero{9, 0, 255};
    EXPECT_DEATH(Tip(GmTipItemStackProc, &zero), "");
    const GmTipItemMsgCreate noItem{0, 255};
    EXPECT_DEATH(Tip(GmTipItemProc, &noItem), "");
}

} // namespace gmtip_test
