// The craft page on the HUD bench's stand-in of the game view with the recording clients: the maximum of an
// item by gold, skill points, materials and item flags; the smallest stacks given first; a craft needing more
// than a transaction's stacks; the bags followed without reselecting; a formula naming one element twice;
// two craft pages sharing the material index.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "game/const/constitem.h"
#include "game/gamemsg.h"
#include "game/ui/game/vendor/vnint.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <functional>

namespace vncraft_test {

// Runs the craft page through its own frame messages against fake client state. A test puts
// materials and offered items into State(), opens dialog 54 and adds a craft page, then reads the
// quantity control, the craft button and the recorded CharCli calls. State set before the page is
// added is found when the page is built, while later changes reach it through a broadcast such as
// Bag sends. The formulas come from the real table and are searched by shape, so the arithmetic
// rests on the costs and amounts the search demands and not on fixed formula numbers.
constexpr u32 ITEM = 50;

// The first formula of the table that fits, or ITEM_FORMULAS.
u32 FindFormula(const std::function<bool(const ConstItemFormula &)> &fits) {
    // The search stops at the first fit, so a predicate may store what it found in captured
    // variables, as the test of an element named twice does. Callers must check the result against
    // ITEM_FORMULAS before looking the formula up.
    for (u32 f = 0; f < ITEM_FORMULAS; ++f)
        if (fits(*ConstItemGetFormula(f))) return f;
    return ITEM_FORMULAS;
}

// A formula of one material of an amount, with a gold cost and no skill points.
u32 OneMaterial(u32 cost, u32 amountLow, u32 amountHigh) {
    // Equal bounds pin the amount exactly: OneMaterial(100, 5, 5) gives a formula where each craft
    // takes 100 gold and 5 of one material. The count is tested before materials[0] is read.
    return FindFormula([&](const ConstItemFormula &f) {
        return f.cost == cost && !f.flags && f.count == 1 && f.materials[0].amount >= amountLow &&
               f.materials[0].amount <= amountHigh;
    });
}

class CraftTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        // A fatal failure inside the base SetUp returns from that function alone, so it has to be
        // asked for here before the state is touched.
        if (HasFatalFailure()) return;
        State().playerInventory = 1;
    }
    // Adds or overwrites a stack of type 11 in inventory 1, the same number SetUp gives as the
    // player's inventory. The bag decides whether the stack counts: the tests expect bags 0, 1 and
    // 2 to count and bag 9, used as storage, not to.
    static HudFakeState::Item &Material(u32 id, u32 element, u32 quantity, u32 bag = 1) {
        HudFakeState::Item &item = State().items[id];
        item.itemType = 11;
        item.element = element;
        item.quantity = quantity;
        item.inventory = 1;
        item.inBag = bag;
        return item;
    }
    // Sets the formula, its multiplier and the flags of the item on sale. It writes into
    // State().items, so it has to come after any clearing of that map.
    static void Offer(u32 id, u32 formula, u32 multiplier, u32 flags = 0) {
        State().inventory.formulas[id] = formula;
        HudFakeState::Item &item = State().items[id];
        item.formulaArg = multiplier;
        item.flags = flags;
    }
    u32 OpenWindow() {
        const u32 window = m_host.OpenDialog(54, VnFrameProc, u"Vendor", nullptr);
        FrameSetPosition(window, {20, 20}, {460, 460});
        return window;
    }
    static u32 AddPage(u32 window, std::initializer_list<u32> ids) {
        // The static list keeps the ids readable after the function returns. Each call overwrites
        // it, so it holds the ids of the latest page.
        static std::vector<u32> s_ids;
        s_ids.assign(ids);
        VnTabDesc desc{};
        desc.service = CHAR_TRANSACTION_CRAFT;
        desc.buy.count = (u32)s_ids.size();
        desc.buy.ids = s_ids.data();
        FrameSendMessage(window, VnFrameAddService, &desc, nullptr);
        FrameUpdatePositions();
        u32 count = 0, page = 0;
        // Asks the tab control for the codes 0 to 7 and keeps the last frame found, so with two
        // tabs open the second call returns the newer page and not the first. The code itself
        // travels in the pointer argument.
        for (u32 code = 0; code < 8; ++code) {
            u32 frame = 0;
            FrameSendMessage(FrameGetChild(window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME,
                             (void *)(unsigned_ptr)code, &frame);
            if (frame) page = frame, ++count;
        }
        return page;
    }
    // The detail's maximum: what the quantity control keeps of a huge value.
    static u32 Max(u32 page) {
        // Child 4 of the page is the detail and its child 6 the quantity control. The value is put
        // back to 1 afterwards, so reading the maximum does not leave a large order behind for a
        // later Press.
        const u32 quantity = FrameGetChild(FrameGetChild(page, 4), 6);
        VnQuantitySetValue(quantity, 0xFFFFFFF);
        const u32 max = VnQuantityGetValue(quantity);
        VnQuantitySetValue(quantity, 1);
        return max;
    }
    // Sets the quantity and then sends the change notice to the control's parent, as an entry by
    // the player would. Max sends no such notice.
    static void Choose(u32 page, u32 quantity) {
        const u32 control = FrameGetChild(FrameGetChild(page, 4), 6);
        VnQuantitySetValue(control, quantity);
        FrameNotifyParent(control, VN_QUANTITY_NOTIFY_CHANGED, quantity, 0);
    }
    static bool CanCraft(u32 page) { return FrameIsEnabled(FrameGetChild(page, 0)); }
    // Sends the press straight to the button whether or not it is enabled, which lets a test check
    // that the page itself refuses an impossible craft.
    static void Press(u32 page) {
        FrameSendMessage(FrameGetChild(page, 0), CTL_BTN_MSG_PRESS, nullptr, nullptr);
    }
    // Keeps the calls whose text begins with CharCli, since rfind with position 0 can match at the
    // start alone. Other recorded clients are left out of the comparison.
    static std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const std::string &call : Calls())
            if (call.rfind("CharCli", 0) == 0) sent.push_back(call);
        return sent;
    }
    // The message carries four words: 1, equal to the player's inventory number from SetUp, then
    // the item, the bag and 0. The same layout serves both the arrival and the departure of a
    // stack.
    static void Bag(u32 msg, u32 item, u32 bag) {
        const u32 words[4] = {1, item, bag, 0};
        FrameBroadcastMessage(msg, (void *)words, nullptr);
    }
    // The colour of a row's first formula cell's count.
    static u32 RowCountColor(u32 page, u32 item) {
        // Goes from the list's row for the item to its child 4, the first cell in it and that
        // cell's count text. The colour starts at 0, which differs from both colours the tests
        // expect, so a missing answer fails.
        const u32 row = CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(page, 2)), item);
        const u32 count = FrameGetChild(FrameGetChild(FrameGetChild(row, 4), 0), 0);
        u32 color = 0;
        FrameSendMessage(count, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        return color;
    }
};

TEST(CraftTables, ElementImages) {
    const struct {
        u32 element;
        i32 image;
    } cases[] = {{0, 0}, {7, 7}, {37, 37}, {38, 40}, {39, 39}, {40, 38}, {41, -1}, {1000, -1}};
    // Elements map to the image of the same number except that 38 and 40 trade places around 39.
    // Element 41 is the first past the table and gives -1, as does anything far beyond it.
    for (const auto &c : cases) EXPECT_EQ(VnCraftElementImage(c.element), c.image) << c.element;
}

TEST_F(CraftTest, TheMaximumFollowsGoldSkillPointsMaterialsAndFlags) {
    const u32 five = OneMaterial(100, 5, 5);
    // The limits on cost and amount leave skill points as the tightest bound. With 1000000 gold
    // and 8 stacks of 250, at least 1000 crafts can be paid for and 2000 / 50 = 40 supplied, so 2
    // skill points give a maximum of 2.
    const u32 skilled = FindFormula([](const ConstItemFormula &f) {
        return f.flags == 1 && f.count == 1 && f.cost <= 1000 && f.materials[0].amount <= 50;
    });
    ASSERT_LT(five, ITEM_FORMULAS);
    ASSERT_LT(skilled, ITEM_FORMULAS);
    // A case with 0 stacks uses the three default stacks of 3, 4 and 10. In the first case gold is
    // the bound, 250 / 100 = 2, although the 17 materials would do for 3.
    const struct Case {
        const char *name;
        u32 formula, multiplier, flags, gold, skillPoints, stackSize, stacks, max;
    } cases[] = {
        {"gold 250 of 100", five, 1, 0, 250, 0, 0, 0, 2},           // stacks 3, 4, 10: 17 / 5 = 3
        {"materials", five, 1, 0, 1000, 0, 0, 0, 3},                // 17 / 5
        {"multiplier 2", five, 2, 0, 1000, 0, 0, 0, 1},             // 17 / 10
        {"single item", five, 1, 2, 0, 0, 0, 0, 1},                 // flag 2: always one
        {"stacked cap", five, 1, 0x80000, 1000000, 0, 250, 8, 250}, // 2000 / 5 = 400
        {"ten at most", five, 1, 0, 1000000, 0, 250, 8, 10},
        {"no multiplier", five, 0, 0, 1000, 0, 0, 0, 0},
        {"no formula", ITEM_FORMULAS, 1, 0, 1000, 0, 0, 0, 0},
        {"skill points", skilled, 1, 0, 1000000, 2, 250, 8, 2},
        {"no skill points", skilled, 1, 0, 1000000, 0, 250, 8, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so stacks left from an earlier case would raise the next
        // maximum.
        State().items.clear();
        State().gold = c.gold;
        State().stats[13] = (i32)c.skillPoints;
        // ITEM_FORMULAS is one past the table and must not be looked up; element 0 stands in,
        // because the case expects a maximum of 0 whatever the materials are.
        const u32 element =
            c.formula < ITEM_FORMULAS ? ConstItemGetFormula(c.formula)->materials[0].element : 0;
        if (c.stacks) {
            for (u32 i = 0; i < c.stacks; ++i) Material(10 + i, element, c.stackSize);
        } else {
            Material(10, element, 3);
            Material(11, element, 4);
            Material(12, element, 10);
        }
        Offer(ITEM, c.formula, c.multiplier, c.flags);
        const u32 window = OpenWindow();
        const u32 page = AddPage(window, {ITEM});
        ASSERT_TRUE(FrameIsShown(FrameGetChild(page, 4)));
        EXPECT_EQ(Max(page), c.max);
        EXPECT_EQ(CanCraft(page), c.max != 0);
        // The quantity control shows when there is a choice to make, so a maximum of 1 hides it
        // while the craft button stays enabled.
        EXPECT_EQ(FrameIsShown(FrameGetChild(FrameGetChild(page, 4), 6)), c.max > 1);
        // The skill-point cost shows only for a formula that has one.
        EXPECT_EQ(FrameIsShown(FrameGetChild(FrameGetChild(page, 4), 7)),
                  c.formula < ITEM_FORMULAS && ConstItemGetFormula(c.formula)->flags != 0);
        // Nothing goes out for an item that cannot be crafted, even when pressed.
        Calls();
        Press(page);
        if (!c.max) EXPECT_TRUE(Sent().empty());
        FrameDestroy(window);
    }
}

TEST_F(CraftTest, TheSmallestStacksGoFirst) {
    const u32 formula = OneMaterial(100, 5, 5);
    ASSERT_LT(formula, ITEM_FORMULAS);
    const u32 element = ConstItemGetFormula(formula)->materials[0].element;
    State().gold = 250;
    Material(12, element, 10);
    Material(10, element, 3);
    Material(11, element, 4);
    // With a quantity of 1 this is the smallest stack of all, so it would be the first one given
    // if the page did not keep elements apart. Element 40 wraps to 0 to stay inside the table.
    Material(13, element + 1 < 41 ? element + 1 : 0, 1); // another element
    Offer(ITEM, formula, 1);
    const u32 page = AddPage(OpenWindow(), {ITEM});
    Calls();
    Choose(page, 2);
    Press(page);
    // Two crafts need 10 materials. The stacks of 3 and 4 give 7, so the stack of 10 is opened as
    // well, and the gold is 2 * 100 = 200.
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactItems 3 200 [10x0 11x0 12x0] 0 [50x2]"});
    // The outcome: a refusal under child 7, a completion sounds once.
    const GameMsgPair refusal{CHAR_TRANSACTION_CRAFT, 3};
    FrameBroadcastMessage(UI_MSG_TRANSACTION_STARTED, (void *)&refusal, nullptr);
    EXPECT_NE(FrameGetChild(page, 7), 0u);
    Choose(page, 1);
    Press(page);
    // One craft needs 5: the stack of 3 falls short and 3 + 4 = 7 covers it, so stack 12 stays
    // out. The refusal has to free the page for this second order.
    EXPECT_EQ(Sent(), std::vector<std::string>{"CharCliTransactItems 3 100 [10x0 11x0] 0 [50x1]"});
    const u32 sounds = State().soundsPlayed;
    const UiMsgValue done{CHAR_TRANSACTION_CRAFT};
    FrameBroadcastMessage(UI_MSG_TRANSACTION_DONE, (void *)&done, nullptr);
    // The second notice finds no craft waiting for an answer, so the sound count may rise by one
    // and no more.
    FrameBroadcastMessage(UI_MSG_TRANSACTION_DONE, (void *)&done, nullptr);
    EXPECT_EQ(State().soundsPlayed, sounds + 1);
}

TEST_F(CraftTest, MoreThanSixteenStacksSendNothing) {
    const u32 formula = OneMaterial(100, 17, 40);
    ASSERT_LT(formula, ITEM_FORMULAS);
    const ConstItemMaterial &m = ConstItemGetFormula(formula)->materials[0];
    State().gold = 1000;
    // Stacks of a single unit make the number of stacks equal to the amount, which is 17 or more,
    // so even one craft cannot fit.
    for (u32 i = 0; i < m.amount; ++i) Material(100 + i, m.element, 1);
    Offer(ITEM, formula, 1);
    const u32 page = AddPage(OpenWindow(), {ITEM});
    // The maximum counts units and not stacks, so the button is enabled here and the limit on
    // stacks shows itself at the press.
    ASSERT_TRUE(CanCraft(page));
    Calls();
    Press(page);
    EXPECT_TRUE(Sent().empty());
    const u32 box = FrameGetChild(page, 7);
    ASSERT_NE(box, 0u);
    // A second attempt replaces the box.
    Press(page);
    EXPECT_NE(FrameGetChild(page, 7), 0u);
    EXPECT_FALSE(FrameIsValid(box));
}

TEST_F(CraftTest, TheBagsAreFollowedWithoutReselecting) {
    const u32 formula = OneMaterial(100, 5, 5);
    ASSERT_LT(formula, ITEM_FORMULAS);
    const u32 element = ConstItemGetFormula(formula)->materials[0].element;
    State().gold = 1000;
    Material(10, element, 3);
    Offer(ITEM, formula, 1);
    Offer(ITEM + 1, formula, 1);
    const u32 page = AddPage(OpenWindow(), {ITEM, ITEM + 1});
    EXPECT_FALSE(CanCraft(page));
    // The first colour marks a count the bags cannot meet, here 3 of 5. The later check expects
    // the other colour once 13 are held.
    EXPECT_EQ(RowCountColor(page, ITEM + 1), 0xFFFC423Bu);
    // A stack picked up into bag 2, told twice, counts once: 13 / 5.
    Material(11, element, 10, 2);
    Bag(UI_MSG_BAG_CHANGED, 11, 2);
    Bag(UI_MSG_BAG_CHANGED, 11, 2);
    EXPECT_TRUE(CanCraft(page));
    // Counting stack 11 twice would make 3 + 10 + 10 = 23 and a maximum of 4.
    EXPECT_EQ(Max(page), 2u);
    EXPECT_EQ(RowCountColor(page, ITEM + 1), 0xFFFFEAB8u);
    // More in the stack raises the maximum; a stack of storage coming or going changes nothing.
    State().items[11].quantity = 12;
    const u32 changed = 11;
    FrameBroadcastMessage(UI_MSG_ITEM_CHANGED, (void *)&changed, nullptr);
    // The changed stack makes 3 + 12 = 15, enough for 3 crafts.
    EXPECT_EQ(Max(page), 3u);
    Material(12, element, 50, 9);
    Bag(UI_MSG_BAG_CHANGED, 12, 9);
    // If the 50 units in bag 9 counted, 65 materials and 1000 gold would allow 10 crafts.
    EXPECT_EQ(Max(page), 3u);
    Bag(UI_MSG_ITEM_MOVED, 11, 9);
    EXPECT_EQ(Max(page), 3u);
    // The stack leaving bag 2 takes the craft away again, though the client no longer knows it.
    State().items.erase(11);
    // The item is already gone from the client, so its element and quantity cannot be asked for;
    // the page has to remove it by id. The 3 units left are below the 5 needed.
    Bag(UI_MSG_ITEM_MOVED, 11, 2);
    EXPECT_FALSE(CanCraft(page));
    EXPECT_EQ(RowCountColor(page, ITEM + 1), 0xFFFC423Bu);
}

TEST_F(CraftTest, AnElementNamedTwiceNeedsBothAmounts) {
    u32 element = 0, total = 0;
    const u32 formula = FindFormula([&](const ConstItemFormula &f) {
        for (u32 i = 0; i < f.count; ++i)
            for (u32 j = i + 1; j < f.count; ++j)
                if (f.materials[i].element == f.materials[j].element) {
                    element = f.materials[i].element;
                    total = f.materials[i].amount + f.materials[j].amount;
                    return true;
                }
        return false;
    });
    ASSERT_LT(formula, ITEM_FORMULAS);
    const ConstItemFormula &f = *ConstItemGetFormula(formula);
    // Gold, skill points and the other materials are plentiful, so the doubled element alone
    // decides whether the craft is possible.
    State().gold = 1000000;
    State().stats[13] = 1000;
    u32 id = 10;
    for (u32 i = 0; i < f.count; ++i)
        if (f.materials[i].element != element) Material(id++, f.materials[i].element, 250);
    // One short of both amounts together, though more than either alone.
    Material(id, element, total - 1);
    Offer(ITEM, formula, 1);
    const u32 page = AddPage(OpenWindow(), {ITEM});
    EXPECT_FALSE(CanCraft(page));
    State().items[id].quantity = total;
    FrameBroadcastMessage(UI_MSG_ITEM_CHANGED, (void *)&id, nullptr);
    EXPECT_TRUE(CanCraft(page));
    Calls();
    Press(page);
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // The stack goes once.
    const std::string stack = " " + std::to_string(id) + "x0";
    EXPECT_EQ(sent[0].find(stack), sent[0].rfind(stack)) << sent[0];
}

TEST_F(CraftTest, TwoCraftPagesShareTheMaterials) {
    const u32 formula = OneMaterial(100, 5, 5);
    ASSERT_LT(formula, ITEM_FORMULAS);
    const u32 element = ConstItemGetFormula(formula)->materials[0].element;
    State().gold = 1000;
    Offer(ITEM, formula, 1);
    const u32 window = OpenWindow();
    AddPage(window, {ITEM});
    const u32 second = AddPage(window, {ITEM});
    u32 first = 0;
    // The null argument is tab code 0, the page added first.
    FrameSendMessage(FrameGetChild(window, 0), CTL_PAGE_MSG_GET_PAGE_FRAME, nullptr, &first);
    ASSERT_NE(first, second);
    Material(11, element, 10, 0);
    Bag(UI_MSG_BAG_CHANGED, 11, 0);
    EXPECT_TRUE(CanCraft(first));
    EXPECT_TRUE(CanCraft(second));
    EXPECT_EQ(Max(first), 2u);
    EXPECT_EQ(Max(second), 2u);
    // The last page to go ends the index; a new page starts one again.
    FrameDestroy(window);
    // Stack 11 is still in the client's state but no message announces it again, so the new index
    // must find it by itself: 10 / 5 = 2.
    const u32 again = AddPage(OpenWindow(), {ITEM});
    EXPECT_EQ(Max(again), 2u);
}

} // namespace vncraft_test
