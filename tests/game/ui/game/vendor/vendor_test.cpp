// The merchant window on the HUD bench's stand-in of the game view with the recording clients: the window's
// tabs, page switches and closing; the refusal texts and the shared outcome; the quantity control; buying
// and selling with their prices, caps and confirmation; the skill trainer's pages and the unlock controls.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "game/char/chardata.h"
#include "game/const/constskill.h"
#include "game/gamemsg.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmviewseam.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/game/vendor/vnunlock.h"
#include "tests/game/ui/game/hud/hudtestutil.h"
#include "tools/hudbench/hudfakenpc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace vendor_test {

std::vector<std::string> s_switched;

// A class pushed on a page that records the switch message.
i32 RecordingPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == VnPageSwitched) s_switched.push_back(std::to_string(FrameGetChildCode(hdr.frameId)));
    return FrameCallBaseProc(hdr, data, out);
}

class VendorTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        s_switched.clear();
        State().playerInventory = 1;
    }
    u32 OpenWindow() {
        m_window = m_host.OpenDialog(54, VnFrameProc, u"Vendor", nullptr);
        FrameSetPosition(m_window, {20, 20}, {460, 460});
        return m_window;
    }
    u32 Add(VnTabDesc desc) {
        FrameSendMessage(m_window, VnFrameAddService, &desc, nullptr);
        FrameUpdatePositions();
        return Page(PageCount() - 1);
    }
    u32 PageControl() const { return FrameGetChild(m_window, 0); }
    u32 PageCount() const {
        u32 count = 0;
        for (u32 code = 0; code < 20; ++code) {
            u32 page = 0;
            FrameSendMessage(PageControl(), CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)(unsigned_ptr)code, &page);
            if (page) count = code + 1;
        }
        return count;
    }
    u32 Page(u32 code) const {
        u32 page = 0;
        FrameSendMessage(PageControl(), CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)(unsigned_ptr)code, &page);
        return page;
    }
    static VnTabDesc Buy(std::initializer_list<u32> ids, f32 factor = 1.0f) {
        static std::vector<u32> s_ids;
        s_ids.assign(ids);
        VnTabDesc desc{};
        desc.service = CHAR_TRANSACTION_BUY;
        desc.agent = 12;
        desc.buy.factor = factor;
        desc.buy.count = (u32)s_ids.size();
        desc.buy.ids = s_ids.data();
        return desc;
    }
    static VnTabDesc Kind(u32 service) {
        VnTabDesc desc{};
        desc.service = service;
        return desc;
    }
    static HudFakeState::Item &Item(u32 id, u32 value, u32 flags = 0) {
        HudFakeState::Item &item = State().items[id];
        item.value = value;
        item.flags = flags;
        item.inventory = 1;
        return item;
    }
    static void Click(u32 button) { FrameSendMessage(button, CTL_BTN_MSG_PRESS, nullptr, nullptr); }
    static bool Enabled(u32 frame) { return FrameIsEnabled(frame); }
    static std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const std::string &call : Calls())
            if (call.rfind("CharCli", 0) == 0) sent.push_back(call);
        return sent;
    }
    static void Broadcast(u32 msg, const void *data) { FrameBroadcastMessage(msg, (void *)data, nullptr); }
    static void Refuse(u32 kind, u32 code) {
        const GameMsgPair refusal{kind, code};
        Broadcast(UI_MSG_TRANSACTION_STARTED, &refusal);
    }
    static void Done(u32 kind) {
        const UiMsgValue done{kind};
        Broadcast(UI_MSG_TRANSACTION_DONE, &done);
    }
    static u32 Quantity(u32 control) { return VnQuantityGetValue(control); }
    static std::string ErrorText(u32 page, u32 code) {
        const u32 box = FrameGetChild(page, code);
        if (!box) return "";
        TArray<wchar> text;
        // The error frame's text: its first text child.
        for (u32 c = 0; c < 4; ++c)
            if (const u32 child = FrameGetChild(box, c)) {
                CtlTextGetCodedText(child, &text);
                if (text.Count()) break;
            }
        return std::to_string(text.Count() ? (u32)text[0] : 0);
    }

    u32 m_window = 0;
};

TEST(VendorTables, RefusalTexts) {
    struct Case {
        u32 service, code, text;
    } cases[] = {{0, 2, 58770}, {8, 2, 1033},  {1, 2, 1084},   {1, 1, 58771}, {1, 3, 1083},
                 {11, 4, 1084}, {1, 9, 1087},  {1, 7, 1088},   {1, 10, 1055}, {1, 19, 1093},
                 {1, 0, 1084},  {1, 20, 1084}, {1, 999, 1084}, {16, 14, 1034}};
    for (const Case &c : cases)
        EXPECT_EQ(VnTransactionErrorTextId(c.service, c.code), c.text) << c.service << " " << c.code;
    EXPECT_EQ(VnBagGetPrefFlag(0), 61u);
    EXPECT_EQ(VnBagGetPrefFlag(4), 79u);
    EXPECT_EQ(VnBagGetPrefFlag(21), 94u);
    // Kind 7 and kinds past the table have no page.
    EXPECT_EQ(VnServicePageProc(7), nullptr);
    EXPECT_EQ(VnServicePageProc(17), nullptr);
    EXPECT_NE(VnServicePageProc(1), nullptr);
    // A profession the client does not know (11) or a server's value past the table names none.
    EXPECT_NE(VnProfessionName(2), VnProfessionName(0));
    EXPECT_EQ(VnProfessionName(11), VnProfessionName(0));
    EXPECT_EQ(VnProfessionName(255), VnProfessionName(0));
}

TEST(VendorTables, PricesRoundAndSaturate) {
    struct Case {
        u32 value;
        f32 factor;
        u32 price;
    } cases[] = {{10, 1.0f, 20},
                 {10, 0.75f, 15},
                 {1, 0.3f, 1},
                 {0, 5.0f, 0},
                 {10, -1.0f, 0},
                 {10, std::numeric_limits<f32>::quiet_NaN(), 0xFFFFFFFFu},
                 {0xFFFFFFFFu, 4.0f, 0xFFFFFFFFu},
                 {3000000, 1.0f, 6000000}};
    for (const Case &c : cases)
        EXPECT_EQ(VnBuyUnitPrice(c.value, c.factor), c.price) << c.value << " " << c.factor;
    EXPECT_EQ(VnSellUnitPrice(37), 37u);
    EXPECT_EQ(VnSellUnitPrice(0xFFFFFFFFu), 0xFFFFFFFFu);
    // The 22nd skill bought and every later one cost 1000.
    EXPECT_EQ(CharDataGetSkillPrice(0), 50u);
    EXPECT_EQ(CharDataGetSkillPrice(21), 1000u);
    EXPECT_EQ(CharDataGetSkillPrice(40), 1000u);
}

TEST(VendorTables, QuantityClamp) {
    struct Case {
        u32 value, step, max, result;
    } cases[] = {{0, 1, 250, 1}, {999, 1, 250, 250}, {4, 2, 5, 4}, {5, 2, 5, 4}, {7, 2, 10, 6}, {4, 2, 3, 3}};
    for (const Case &c : cases)
        EXPECT_EQ(VnQuantityClamp(c.value, c.step, c.max), c.result)
            << c.value << " " << c.step << " " << c.max;
}

TEST_F(VendorTest, RecordsOfOneInteractionAreTabsInOrder) {
    OpenWindow();
    State().gold = 100;
    Item(7, 10);
    const u32 buy = Add(Buy({7}));
    Add(Kind(CHAR_TRANSACTION_SELL));
    Add(Kind(CHAR_TRANSACTION_CRAFT));
    Add(Kind(CHAR_TRANSACTION_RESERVED)); // no page
    EXPECT_EQ(PageCount(), 3u);
    EXPECT_TRUE(FrameIsShown(buy));
    EXPECT_FALSE(FrameIsShown(Page(1)));
    // A tab switch reaches every page.
    for (u32 code = 0; code < 3; ++code) FrameSubclass(Page(code), RecordingPageProc, 0);
    FrameNotifyParent(PageControl(), CTL_PAGE_NOTIFY_SELECT, 1, 0);
    EXPECT_EQ(s_switched, (std::vector<std::string>{"0", "1", "2"}));
    // The exit button of a page closes the whole window.
    Click(FrameGetChild(buy, 1));
    EXPECT_EQ(FrameGetChild(m_host.View(), HUD_CODE_DIALOG_FIRST + 54), 0u);
}

TEST_F(VendorTest, BuyingSendsTheTotalAndShowsTheOutcome) {
    OpenWindow();
    State().gold = 95;
    Item(7, 10);         // unit price 20
    Item(8, 0, 0x80000); // free, stacked: up to 250
    Item(9, 0);          // free: up to 10
    const u32 page = Add(Buy({7, 8, 9}));
    const u32 list = CtlViewGetPage(FrameGetChild(page, 2));
    const u32 detail = FrameGetChild(page, 4);
    const u32 quantity = FrameGetChild(detail, 5);
    const u32 buyButton = FrameGetChild(page, 0);
    // The first row is selected at once; 95 gold buy at most 4.
    EXPECT_TRUE(FrameIsShown(detail));
    EXPECT_TRUE(Enabled(buyButton));
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, (void *)99, nullptr);
    EXPECT_EQ(Quantity(quantity), 4u);
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, (void *)2, nullptr);
    FrameNotifyParent(quantity, VN_QUANTITY_NOTIFY_CHANGED, 2, 0);
    Calls();
    Click(buyButton);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactItems 1 40 [] 0 [7x2]"});
    // A refusal of another kind is ignored; the own kind shows its text once and ends the transaction.
    Refuse(CHAR_TRANSACTION_SELL, 4);
    EXPECT_EQ(FrameGetChild(page, 7), 0u);
    Refuse(CHAR_TRANSACTION_BUY, 4);
    EXPECT_NE(FrameGetChild(page, 7), 0u);
    const u32 sounds = State().soundsPlayed;
    Done(CHAR_TRANSACTION_BUY); // the flag is clear: no sound
    EXPECT_EQ(State().soundsPlayed, sounds);
    Click(buyButton);
    Done(CHAR_TRANSACTION_BUY);
    EXPECT_EQ(State().soundsPlayed, sounds + 1);
    // Caps: 250 for stacked items, 10 for others, whatever the gold.
    CtlFrameListSetSelection(list, 8);
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, (void *)999, nullptr);
    EXPECT_EQ(Quantity(quantity), 250u);
    CtlFrameListSetSelection(list, 9);
    FrameSendMessage(quantity, VN_QUANTITY_MSG_SET_VALUE, (void *)999, nullptr);
    EXPECT_EQ(Quantity(quantity), 10u);
    // Too little gold: the control allows 1 and the button is disabled.
    State().gold = 10;
    CtlFrameListSetSelection(list, 7);
    EXPECT_EQ(Quantity(quantity), 1u);
    EXPECT_FALSE(Enabled(buyButton));
}

TEST_F(VendorTest, PricesPastWhatATransactionCarriesDisableTheButtons) {
    OpenWindow();
    State().gold = 1000000;
    Item(7, 10);
    // A NaN factor prices everything out of reach.
    const u32 nan = Add(Buy({7}, std::numeric_limits<f32>::quiet_NaN()));
    EXPECT_FALSE(Enabled(FrameGetChild(nan, 0)));
    // Selling a stack whose total passes 2^32 - 1 is refused on the client; a part of it that fits is not.
    HudFakeState::Item &stack = Item(21, 0x7FFFFFFF);
    stack.quantity = 37;
    stack.inBag = 0;
    State().vendor.bagItems[0] = 100;
    Item(100, 0);
    const u32 sell = Add(Kind(CHAR_TRANSACTION_SELL));
    const u32 sellButton = FrameGetChild(sell, 1);
    EXPECT_FALSE(Enabled(sellButton));
    const u32 quantity = FrameGetChild(FrameGetChild(sell, 2), 6);
    VnQuantitySetValue(quantity, 2);
    FrameNotifyParent(quantity, VN_QUANTITY_NOTIFY_CHANGED, 2, 0);
    EXPECT_TRUE(Enabled(sellButton));
    Calls();
    Click(sellButton);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactItems 11 0 [21x2] 4294967294 []"});
}

TEST_F(VendorTest, ItemTipsOpenTowardsTheMiddleOfTheScreen) {
    OpenWindow();
    FrameSetPosition(m_window, {0, 0}, {WIDTH, HEIGHT});
    Item(7, 10);
    const f32 middle = FrameGetScreenSize().x / 2;
    // Elements by their centre's side of the middle: the tip below and towards the middle.
    const struct Case {
        f32 x0;
        bool right;
    } cases[] = {{0, false}, {2 * middle - 100, true}, {middle - 60, false}, {middle - 40, true}};
    for (const Case &c : cases) {
        u32 record = 7;
        const u32 element = FrameCreate(m_window, 0, 50, VnItemProc, &record, nullptr);
        FrameSetPosition(element, {c.x0, 100}, {100, 40});
        FrameUpdatePositions();
        FrameTipActivate(FrameTipPartOf(FrameFromId(element)));
        FrameUpdatePositions();
        const FrameRecord *tip = FrameRelationFindByCode(FrameGetRoot(), FRAME_TIP_CODE);
        ASSERT_NE(tip, nullptr) << c.x0;
        const FrameRect owner = FrameGetFrameRect(element), shown = FrameGetFrameRect(tip->m_msg.m_id);
        EXPECT_FLOAT_EQ(shown.y1, owner.y0) << c.x0;
        if (c.right)
            EXPECT_FLOAT_EQ(shown.x1, owner.x0) << c.x0;
        else
            EXPECT_FLOAT_EQ(shown.x0, owner.x1) << c.x0;
        FrameDestroy(element);
    }
}

TEST_F(VendorTest, TypedQuantityKeepsItsTextUntilFocusLeaves) {
    OpenWindow();
    const u32 control = FrameCreate(m_window, 0, 40, VnQuantityProc, nullptr, nullptr);
    FrameSetPosition(control, {0, 0}, {120, 26});
    FrameUpdatePositions();
    VnQuantitySetMax(control, 250);
    const u32 edit = FrameGetChild(control, 0);
    CtlEditSetText(edit, u"999");
    FrameNotifyParent(edit, 6, 0, 0);
    EXPECT_EQ(Quantity(control), 250u);
    EXPECT_EQ(EditText(edit), u"999");
    FrameNotifyParent(edit, 8, 0, 0);
    EXPECT_EQ(EditText(edit), u"250");
    CtlEditSetText(edit, u"abc");
    FrameNotifyParent(edit, 6, 0, 0);
    EXPECT_EQ(Quantity(control), 1u);
    // Spinner up at the maximum stays and does not notify; max 3 beats the step.
    VnQuantitySetValue(control, 250);
    FrameNotifyParent(FrameGetChild(control, 1), 7, 0, 0);
    EXPECT_EQ(Quantity(control), 250u);
    FrameSendMessage(control, VN_QUANTITY_MSG_SET_STEP, (void *)2, nullptr);
    VnQuantitySetMax(control, 5);
    VnQuantitySetValue(control, 4);
    VnQuantitySetMax(control, 5);
    EXPECT_EQ(Quantity(control), 4u);
    VnQuantitySetMax(control, 3);
    EXPECT_EQ(Quantity(control), 3u);
}

TEST_F(VendorTest, SellingOffersTheStackAndAsksForEquippedItems) {
    OpenWindow();
    State().vendor.bagItems[0] = 100;
    Item(100, 0);
    HudFakeState::Item &stack = Item(21, 3);
    stack.quantity = 37;
    stack.inBag = 0;
    HudFakeState::Item &worn = Item(22, 5);
    worn.equipSlot = 2;
    State().equipped[1][2] = 22;
    HudFakeState::Item &single = Item(23, 4);
    single.inBag = 0;
    const u32 page = Add(Kind(CHAR_TRANSACTION_SELL));
    const u32 detail = FrameGetChild(page, 2);
    const u32 quantity = FrameGetChild(detail, 6);
    const u32 inventory = FrameGetChild(page, 3);
    // Equipped items start hidden (bag-select style 0): the first row of bag 0 is selected.
    u32 shown = 0;
    FrameSendMessage(inventory, VnPlayerInventoryIsItemShown, (void *)21, &shown);
    EXPECT_EQ(shown, 1u);
    EXPECT_TRUE(FrameIsShown(detail));
    EXPECT_EQ(Quantity(quantity), 37u);
    EXPECT_TRUE(FrameIsShown(quantity));
    Calls();
    Click(FrameGetChild(page, 1));
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactItems 11 0 [21x37] 111 []"});
    // A purchase's completion leaves the sale pending: its refusal still goes to child 5.
    const u32 sounds = State().soundsPlayed;
    Done(CHAR_TRANSACTION_BUY);
    EXPECT_EQ(State().soundsPlayed, sounds);
    Refuse(CHAR_TRANSACTION_SELL, 3);
    EXPECT_NE(FrameGetChild(page, 5), 0u);
    // The sale's own completion plays the sell sound once.
    Click(FrameGetChild(page, 1));
    Done(CHAR_TRANSACTION_SELL);
    Done(CHAR_TRANSACTION_SELL);
    EXPECT_EQ(State().soundsPlayed, sounds + 1);
    // Selecting an equipped item asks first; changing the selection closes the question unanswered.
    const u32 bags = FrameGetChild(inventory, 0);
    Click(FrameGetChild(bags, 21));
    const u32 *info = nullptr;
    (void)info;
    const u32 equippedList = CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(inventory, 2)), 7);
    const u32 row = CtlFrameListGetItemFrameId(equippedList, 22);
    ASSERT_NE(row, 0u);
    FrameNotifyParent(row, VN_ITEM_NOTIFY_PRESS, 0, 0);
    Calls();
    Click(FrameGetChild(page, 1));
    EXPECT_TRUE(Sent().empty());
    EXPECT_NE(FrameGetChild(page, 6), 0u);
    const u32 bagList = CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(inventory, 2)), 8);
    FrameNotifyParent(CtlFrameListGetItemFrameId(bagList, 23), VN_ITEM_NOTIFY_PRESS, 0, 0);
    EXPECT_EQ(FrameGetChild(page, 6), 0u);
    // A single item hides the quantity.
    EXPECT_FALSE(FrameIsShown(quantity));
}

TEST_F(VendorTest, HidingABagMovesTheSelectionBack) {
    OpenWindow();
    for (u32 bag : {3u, 4u}) {
        State().vendor.bagItems[bag] = 100 + bag;
        Item(100 + bag, 0);
    }
    for (u32 id : {31u, 32u}) Item(id, 5).inBag = 3;
    for (u32 id : {41u, 42u}) Item(id, 5).inBag = 4;
    const u32 page = Add(Kind(CHAR_TRANSACTION_SELL));
    const u32 inventory = FrameGetChild(page, 3), bags = FrameGetChild(inventory, 0);
    const u32 detail = FrameGetChild(page, 2), sellButton = FrameGetChild(page, 1);
    const u32 groups = CtlViewGetPage(FrameGetChild(inventory, 2));
    for (u32 bag : {3u, 4u}) {
        u32 checked = 0;
        FrameSendMessage(FrameGetChild(bags, bag), CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
        if (!checked) Click(FrameGetChild(bags, bag));
    }
    auto detailItem = [&] {
        u32 item = 0;
        FrameSendMessage(detail, VnItemGetItemId, nullptr, &item);
        return item;
    };
    // The last row of bag 4, then bag 4 hidden: the last row of bag 3.
    FrameNotifyParent(CtlFrameListGetItemFrameId(CtlFrameListGetItemFrameId(groups, 8 + 4), 42),
                      VN_ITEM_NOTIFY_PRESS, 0, 0);
    EXPECT_EQ(detailItem(), 42u);
    Click(FrameGetChild(bags, 4));
    EXPECT_EQ(detailItem(), 32u);
    EXPECT_TRUE(FrameIsShown(detail));
    // With no other row shown the selection is none: no detail, nothing to sell.
    Click(FrameGetChild(bags, 3));
    EXPECT_EQ(detailItem(), 0u);
    EXPECT_FALSE(FrameIsShown(detail));
    EXPECT_FALSE(Enabled(sellButton));
}

TEST_F(VendorTest, AHeadingWithoutABagItemDecodesNothing) {
    TestLog log;
    OpenWindow();
    State().vendor.bagItems[0] = 100;
    Item(100, 0);
    Item(21, 3).inBag = 0;
    // An item the server lists in bag slot 2, whose bag item it has not (yet) named.
    Item(22, 3).inBag = 2;
    const u32 page = Add(Kind(CHAR_TRANSACTION_SELL));
    Step(0.1f);
    for (const std::string &line : log.Lines())
        EXPECT_EQ(line.find("Invalid coded string"), line.npos) << line;
    // Bag slot 2 holds no bag item: its heading has no name to show.
    const u32 groups = CtlViewGetPage(FrameGetChild(FrameGetChild(page, 3), 2));
    TArray<wchar> text;
    CtlTextGetDecodedText(CtlFrameListGetItemFrameId(groups, 1 + 2), &text);
    EXPECT_TRUE(!text.Count() || !text[0]) << Utf8(text.Ptr());
}

TEST_F(VendorTest, LearningASkill) {
    OpenWindow();
    State().controlled = 5;
    State().gold = 100;
    State().stats[13] = 1;
    State().stats[14] = 1;
    const u32 pairs[] = {1, 0, 2, 1};
    State().copies[2] = 1; // known
    VnTabDesc desc = Kind(CHAR_TRANSACTION_LEARN_SKILL);
    desc.learn.count = 2;
    desc.learn.pairs = pairs;
    const u32 page = Add(desc);
    const u32 list = FrameGetChild(page, 3), accept = FrameGetChild(page, 0);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)2, nullptr);
    EXPECT_FALSE(Enabled(accept)); // known: flag 1
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)1, nullptr);
    EXPECT_TRUE(Enabled(accept));
    Calls();
    Click(accept);
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliSendDialogAnswer 0xA000001"});
    EXPECT_FALSE(Enabled(accept));
    // The learned skill ends the transaction with the sound and is marked known.
    const u32 sounds = State().soundsPlayed;
    const u32 copied[3] = {1, 0, 0xFFFFFFFF};
    Broadcast(UI_MSG_SKILL_COPIED, copied);
    EXPECT_EQ(State().soundsPlayed, sounds + 1);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)1, nullptr);
    EXPECT_FALSE(Enabled(accept));
    // No skill points: nothing can be bought, and the cost warns.
    State().stats[13] = 0;
    const u32 stat = 13;
    Broadcast(UI_MSG_CHAR_STAT_CHANGED, &stat);
    TArray<wchar> cost;
    CtlTextMlGetDecodedText(FrameGetChild(page, 4), &cost);
    TArray<wchar> coded;
    CtlTextMlGetCodedText(FrameGetChild(page, 4), &coded);
    EXPECT_NE(std::u16string(coded.Ptr(), coded.Count()).find(u"<c=@Warning>"), std::u16string::npos)
        << Narrow(cost.Ptr());
    // A refusal shows its box under child 2.
    Refuse(CHAR_TRANSACTION_LEARN_SKILL, 3);
    EXPECT_NE(FrameGetChild(page, 2), 0u);
    // Another agent's professions change nothing; the controlled character's close the window.
    const u32 other[3] = {6, 1, 2}, own[3] = {5, 1, 2};
    Broadcast(UI_MSG_AGENT_PROFESSIONS_SET, other);
    EXPECT_TRUE(FrameIsValid(m_window));
    Broadcast(UI_MSG_AGENT_PROFESSIONS_SET, own);
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(VendorTest, VariantMapsListPairedSkills) {
    // A skill of the table with a paired variant.
    u32 base = 0, variant = 0;
    for (u32 skill = 1; skill < SKILLS && !base; ++skill) {
        const ConstSkill *row = ConstSkillGet(skill);
        if (row->linkedSkill < SKILLS && !(row->flags & 0x400000) &&
            ConstSkillGet(row->linkedSkill)->flags & 0x400000) {
            base = skill;
            variant = row->linkedSkill;
        }
    }
    ASSERT_NE(base, 0u) << "the skill table has no paired variant";
    OpenWindow();
    State().controlled = 5;
    State().gold = 1000;
    State().stats[13] = 1;
    const u32 pairs[] = {base, 0};
    VnTabDesc desc = Kind(CHAR_TRANSACTION_LEARN_SKILL);
    desc.learn.count = 1;
    desc.learn.pairs = pairs;
    struct Case {
        u32 mapFlags, mapType;
        bool variants;
    } cases[] = {{0, 0, false}, {0x40000, 0, true}, {0, 4, true}, {0x40001, 2, true}};
    for (const Case &c : cases) {
        State().party.mapFlags = c.mapFlags;
        State().mapType = c.mapType;
        const u32 page = Add(desc);
        const u32 list = FrameGetChild(page, 3);
        const u32 listed = c.variants ? variant : base;
        u32 count = 0;
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, (void *)(unsigned_ptr)listed, &count);
        EXPECT_EQ(count, 1u) << c.mapFlags << " " << c.mapType;
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)(unsigned_ptr)listed, nullptr);
        // Buying the listed skill answers with its answer id (a variant's base, which it names back) and
        // waits for that skill to be learned.
        ASSERT_EQ(ConstSkillGet(variant)->linkedSkill, base);
        const u32 answered = c.variants ? base : listed;
        Calls();
        Click(FrameGetChild(page, 0));
        char answer[48];
        snprintf(answer, sizeof(answer), "CharCliSendDialogAnswer 0x%X", 0x0A000000u | answered);
        EXPECT_EQ(Sent(), std::vector<std::string>{answer}) << c.mapFlags << " " << c.mapType;
        const u32 sounds = State().soundsPlayed;
        const u32 other[3] = {answered == base ? variant : base, 0, 0xFFFFFFFF};
        Broadcast(UI_MSG_SKILL_COPIED, other);
        EXPECT_EQ(State().soundsPlayed, sounds);
        const u32 copied[3] = {answered, 0, 0xFFFFFFFF};
        Broadcast(UI_MSG_SKILL_COPIED, copied);
        EXPECT_EQ(State().soundsPlayed, sounds + 1);
    }
}

TEST_F(VendorTest, UnlockCostsAndCredits) {
    OpenWindow();
    State().stats[11] = 0;
    const u32 cost = FrameCreate(m_window, 0x1100, 41, VnRewardPointsProc, nullptr, nullptr);
    FrameSendMessage(cost, VN_REWARD_MSG_SET_KIND, (void *)(unsigned_ptr)VN_UNLOCK_KIND_ELITE, nullptr);
    FrameSendMessage(cost, VN_REWARD_MSG_SET_COST, (void *)3000, nullptr);
    i32 affordable = 1;
    FrameSendMessage(cost, VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
    EXPECT_EQ(affordable, 0);
    State().stats[11] = 3000;
    FrameSendMessage(cost, VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
    EXPECT_EQ(affordable, 1);
    // A credit of the elite unlock type pays with no points at all, and the display offers it instead.
    State().stats[11] = 0;
    HudFake::Npc().featureUnused[3] = 1;
    FrameSendMessage(cost, VN_REWARD_MSG_SET_KIND, (void *)(unsigned_ptr)VN_UNLOCK_KIND_SKILL, nullptr);
    FrameSendMessage(cost, VN_REWARD_MSG_SET_KIND, (void *)(unsigned_ptr)VN_UNLOCK_KIND_ELITE, nullptr);
    FrameSendMessage(cost, VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
    EXPECT_EQ(affordable, 1);
    TArray<wchar> text;
    CtlTextGetCodedText(FrameGetChild(cost, 0), &text);
    ASSERT_TRUE(text.Count());
    // The credit's text (1080), not the points' (1081).
    EXPECT_EQ(text[0], TextEncode(1080, {TextParamNumber(1, 1)})[0]);
    // The credit is of another type for a plain skill: the points decide.
    FrameSendMessage(cost, VN_REWARD_MSG_SET_KIND, (void *)(unsigned_ptr)VN_UNLOCK_KIND_SKILL, nullptr);
    FrameSendMessage(cost, VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
    EXPECT_EQ(affordable, 0);
    HudFake::Npc().featureUnused.clear();
    FrameSendMessage(cost, VN_REWARD_MSG_SET_KIND, (void *)(unsigned_ptr)VN_UNLOCK_KIND_NONE, nullptr);
    FrameSendMessage(cost, VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
    EXPECT_EQ(affordable, 0);
    // Kinds and their account unlock types without credits.
    EXPECT_EQ(VnUnlockTypeOfKind(0), 1u);
    EXPECT_EQ(VnUnlockTypeOfKind(1), 1u);
    EXPECT_EQ(VnUnlockTypeOfKind(2), 3u);
    EXPECT_EQ(VnUnlockTypeOfKind(3), 4u);
    EXPECT_EQ(VnUnlockTypeOfKind(4), 5u);
    EXPECT_EQ(VnPickerImage(9, true), 18);
    EXPECT_EQ(VnPickerImage(11, true), 20);
    EXPECT_EQ(VnPickerImage(40, false), 18);
    EXPECT_EQ(VnPickerImage(7, false), 24);
}

} // namespace vendor_test
