// The bag panel and the inventory window: the bag's grid for widths and merged views; the slots follow the
// item client's messages (a slot past the bag writes nothing); double clicks equip on the agent the
// equipment pane shows, use at once or start a targeted use; splits only for stacks; the window's open bag,
// the pin to bag 4, the bags bar's moves and the hero's pane.
#include "engine/controls/ctlview.h"
#include "game/const/tool/constitemcolor.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/trade/cli/trdcliapi.h"
#include "game/ui/game/gmviewseam.h"
#include "tests/game/ui/game/inventory/invtestutil.h"
#include "tools/hudbench/hudfaketrade.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace invbag_test {

using namespace invtest;

TEST(InvBagGrid, ColumnsRowsAndTheMergedStart) {
    struct Case {
        u32 styles;
        f32 width;
        u32 slots, before;
        u32 columns, start, rows;
        f32 height;
    } cases[] = {
        {INV_BAG_STYLE_WIDE, 205, 7, 0, 5, 0, 2, 106},
        {INV_BAG_STYLE_WIDE, 204, 7, 0, 5, 0, 2, 106}, // 4 columns fit: at least 5
        {INV_BAG_STYLE_WIDE, 400, 20, 0, 9, 0, 3, 156},
        {0, 400, 12, 0, 5, 0, 3, 156},                     // not wide: always 5
        {0, 400, 0, 0, 5, 0, 0, 1},                        // no slots: height 1
        {INV_BAG_STYLE_MERGED, 205, 10, 12, 5, 2, 2, 100}, // continues the row of the bag above
        {INV_BAG_STYLE_MERGED, 205, 3, 12, 5, 2, 0, 1},    // fits in the row above
        {INV_BAG_STYLE_MERGED, 205, 10, 10, 5, 0, 2, 100},
    };
    for (const Case &c : cases) {
        const InvBagGrid grid = InvBagComputeGrid(c.styles, c.width, c.slots, c.before);
        EXPECT_EQ(grid.columns, c.columns) << c.slots << " at " << c.width;
        EXPECT_EQ(grid.startColumn, c.start) << c.slots;
        EXPECT_EQ(grid.rows, c.rows) << c.slots;
        EXPECT_EQ(grid.height, c.height) << c.slots;
        EXPECT_EQ(grid.width, 41.0f * (f32)c.columns + 6) << c.slots;
    }
}

TEST(InvBagUse, WhatADoubleClickStarts) {
    struct Case {
        u32 type, tool, kind;
    } cases[] = {
        {8, 10, INV_DRAG_UPGRADE},
        {9, 10, 1},
        {31, 10, 1},
        {43, 10, 1},
        {10, 10, INV_DRAG_DYE},
        {21, 10, INV_DRAG_USE},
        {29, 1, INV_DRAG_TOOL},
        {29, 2, INV_DRAG_SALVAGE},
        {29, 3, INV_DRAG_SALVAGE},
        {29, 6, INV_DRAG_SALVAGE},
        {29, 7, 1},
        {29, 4, INV_DRAG_TOOL},
        {29, 10, 0},
        {2, 10, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(InvBagUseKind(c.type, c.tool), c.kind) << c.type << "/" << c.tool;
    // The drag's texture: the upgrade cursor for components and kits other than identification (which has
    // its own), the dye's and the use's own; salvage kits none. None of them is the tool cursor the slot
    // shows under a refused drag.
    struct Art {
        u32 kind, tool, art;
    } arts[] = {
        {INV_DRAG_UPGRADE, 10, 380120}, {INV_DRAG_TOOL, 1, 380117}, {INV_DRAG_TOOL, 4, 380120},
        {INV_DRAG_TOOL, 8, 380120},
        {INV_DRAG_DYE, 10, 380118},     {INV_DRAG_USE, 10, 380119}, {INV_DRAG_SALVAGE, 2, 0},
    };
    for (const Art &a : arts) EXPECT_EQ(InvBagUseArt(a.kind, a.tool), a.art) << a.kind << "/" << a.tool;
}

TEST(InvBagUse, ADyesCursorTakesItsColourUnlessItIsTheIdentity) {
    struct Case {
        u32 color, flags, material;
        bool tinted;
    } cases[] = {
        {ITEM_COLOR_IDENTITY, ITEM_FLAG_DYED, 3, false},
        {ITEM_COLOR_PLAIN_IDENTITY, 0, 3, false},
        {0x2, ITEM_FLAG_DYED, 3, true},
        {0x2, ITEM_FLAG_DYED, 999, true}, // a material past the table takes the fallback's colours
        {ITEM_COLOR_IDENTITY, 0, 3, true},
    };
    for (const Case &c : cases) {
        ConstColorShift shift{}, expected{};
        EXPECT_EQ(InvDyeTint(c.color, c.flags, c.material, &shift), c.tinted) << c.color << "/" << c.flags;
        if (!c.tinted) continue;
        ConstItemColorGetShift(c.color, c.flags, c.material, &expected);
        for (u32 i = 0; i < 5; ++i) EXPECT_EQ(shift.v[i], expected.v[i]) << c.color << " word " << i;
    }
}

class InvBagTest : public InvTest {
protected:
    u32 OpenBagPanel(u32 bagSlot, u32 styles = 0x300) {
        const u32 bag = FrameCreate(m_parent, styles, 40, InvBagProc, (void *)(unsigned_ptr)bagSlot, nullptr);
        FrameSetPosition(bag, {10, 10}, {300, 300});
        FrameUpdatePositions();
        return bag;
    }
    static u32 SlotItem(u32 bag, u32 index) {
        return SlotState(FrameGetChild(bag, INV_BAG_SLOT_CHILD_FIRST + index)).item;
    }
    static void Broadcast(u32 msg, std::vector<u32> words) {
        FrameBroadcastMessage(msg, words.data(), nullptr);
    }
    static void Notify(u32 bag, u32 index, u32 notifyId, u32 value1, const void *value2) {
        const u32 slot = FrameGetChild(bag, INV_BAG_SLOT_CHILD_FIRST + index);
        FrameNotifyData n{slot, INV_BAG_SLOT_CHILD_FIRST + index, notifyId, value1, (unsigned_ptr)value2};
        Send(bag, FRAME_MSG_NOTIFY, &n, nullptr);
    }
    static std::vector<std::string> Requests() {
        std::vector<std::string> out;
        for (const std::string &c : Calls())
            if (c.rfind("ItemCli", 0) == 0 && c.rfind("ItemCliGet", 0) != 0) out.push_back(c);
        return out;
    }
};

TEST_F(InvBagTest, TheSlotsFollowTheItemClient) {
    Item(61, 11);
    Item(62, 11);
    Item(63, 11).mask = 1; // in a weapon set
    State().items[63].itemType = 2;
    Bag(1, 30, {61, 0, 0});
    const u32 bag = OpenBagPanel(1);
    EXPECT_EQ(SlotItem(bag, 0), 61u);
    EXPECT_EQ(SlotState(FrameGetChild(bag, 2)).flags, INV_BAG_SLOT_FLAGS);
    Broadcast(UI_MSG_BAG_CHANGED, {1, 63, 1, 2});
    EXPECT_EQ(SlotItem(bag, 2), 63u);
    EXPECT_EQ(SlotState(FrameGetChild(bag, 4)).flags, INV_BAG_SLOT_FLAGS_SET);
    Broadcast(UI_MSG_BAG_CHANGED, {1, 62, 2, 1}); // another bag
    EXPECT_EQ(SlotItem(bag, 1), 0u);
    Broadcast(UI_MSG_BAG_CHANGED, {1, 62, 1, 3}); // past the bag: nothing
    Broadcast(UI_MSG_BAG_CHANGED, {1, 62, 1, 200});
    EXPECT_EQ(FrameGetChild(bag, 5), 0u);
    Broadcast(UI_MSG_ITEM_MOVED, {1, 61, 1, 0});
    EXPECT_EQ(SlotItem(bag, 0), 0u);
    Broadcast(UI_MSG_TRADE_ITEM_OFFERED, {63});
    EXPECT_TRUE(SlotState(FrameGetChild(bag, 4)).offered);
    Broadcast(UI_MSG_TRADE_ITEM_RETRACTED, {63});
    EXPECT_FALSE(SlotState(FrameGetChild(bag, 4)).offered);

    // A bag that changes size gets its slots again and tells its parent.
    State().inventory.bags[1] = {61, 62, 0, 0, 63};
    Broadcast(UI_MSG_BAG_ELEMENT_UPDATED, {1, 1, 5});
    EXPECT_EQ(SlotItem(bag, 4), 63u);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"40/7/0"}));
    // A swap of its bag slot destroys it.
    Broadcast(UI_MSG_BAGS_SWAPPED, {1, 3, 1});
    EXPECT_FALSE(FrameIsValid(bag));
}

TEST_F(InvBagTest, TheTitleShowsTheBagsKeyAndItemsOfferedInATradeShowFromTheStart) {
    // The player offered item 62 in a trade before opening the bag.
    HudFakeTrade::Start();
    HudFakeTrade::OpenedByPlayer(9);
    ASSERT_TRUE(TradeCliOfferItem(62, 1));
    HudFakeTrade::Done();
    Item(61, 11);
    Item(62, 11);
    Bag(1, 30, {61, 62, 0});
    u32 before[FRAME_KEY_COUNT], table[FRAME_KEY_COUNT];
    FrameKeyGetRemapTable(FRAME_KEY_COUNT, before);
    std::copy(before, before + FRAME_KEY_COUNT, table);
    for (u32 &action : table)
        if (action == INV_KEY_ACTION_BAG_FIRST + 1) action = 0;
    FrameKeySetRemapTable(FRAME_KEY_COUNT, table);
    const u32 bag = OpenBagPanel(1);
    EXPECT_FALSE(SlotState(FrameGetChild(bag, INV_BAG_SLOT_CHILD_FIRST)).offered);
    EXPECT_TRUE(SlotState(FrameGetChild(bag, INV_BAG_SLOT_CHILD_FIRST + 1)).offered);
    // No key bound: no hotkey text; a key bound later shows on the remap.
    EXPECT_EQ(std::u16string(FrameGetHotkey(bag)), u"");
    table[49] = INV_KEY_ACTION_BAG_FIRST + 1;
    FrameKeySetRemapTable(FRAME_KEY_COUNT, table);
    EXPECT_EQ(std::u16string(FrameGetHotkey(bag)), u"1"); // OS key 49 is the "1" key
    table[49] = 0;
    FrameKeySetRemapTable(FRAME_KEY_COUNT, table);
    EXPECT_EQ(std::u16string(FrameGetHotkey(bag)), u"");
    FrameKeySetRemapTable(FRAME_KEY_COUNT, before);
    HudFakeTrade::Stop();
}

TEST_F(InvBagTest, DoubleClicksEquipUseOrStartATargetedUse) {
    Listen();
    State().controlled = 50;
    HudFakeState::Item &sword = Item(61, 2);
    sword.canEquip = 1;
    Item(62, ITEM_TYPE_BAG);             // a spare bag
    Item(63, ITEM_TYPE_TOOL, 0x1000000); // a kit used at once
    Item(64, ITEM_TYPE_TOOL, 0x1000000); // a salvage kit
    Item(65, 9);                         // no targeted use flag: nothing
    State().inventory.tools = {{63, 7}, {64, 2}};
    Bag(0, 30, {61, 62, 63, 64, 65});
    const u32 bag = OpenBagPanel(0);
    Calls();
    Notify(bag, 0, INV_SLOT_NOTIFY_DOUBLE_CLICK, 61, nullptr);
    ASSERT_EQ(s_equips.size(), 1u);
    EXPECT_EQ(s_equips[0], std::make_pair(61u, 50u)); // no equipment pane: the controlled character
    Notify(bag, 1, INV_SLOT_NOTIFY_DOUBLE_CLICK, 62, nullptr);
    Notify(bag, 2, INV_SLOT_NOTIFY_DOUBLE_CLICK, 63, nullptr);
    Notify(bag, 4, INV_SLOT_NOTIFY_DOUBLE_CLICK, 65, nullptr);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"ItemCliEquipBag 62 -1", "ItemCliOpen 63"}));
    Notify(bag, 3, INV_SLOT_NOTIFY_DOUBLE_CLICK, 64, nullptr);
    EXPECT_NE(SlotState(FrameGetChild(bag, 5)).flags & INV_SLOT_DRAGGING, 0u);
    FrameDragCancel();
}

TEST_F(InvBagTest, MovesAskForASplitOnlyForStacks) {
    Listen();
    Item(61, 11).quantity = 1;
    Item(62, 11).quantity = 5;
    Bag(2, 30, {0, 0, 0});
    const u32 bag = OpenBagPanel(2);
    const u32 one[2] = {61, 1}, five[2] = {62, 1}, plain[2] = {62, 0};
    Notify(bag, 1, INV_SLOT_NOTIFY_MOVE, 61, one);
    Notify(bag, 2, INV_SLOT_NOTIFY_MOVE, 62, five);
    Notify(bag, 0, INV_SLOT_NOTIFY_MOVE, 62, plain);
    FrameSendMessage(bag, INV_BAG_MSG_MOVE_IN, (void *)five, nullptr);
    EXPECT_EQ(Moves(), (std::vector<std::string>{"61 2 1 0", "62 2 2 1", "62 2 0 0", "62 2 255 1"}));
    const u32 page[2] = {90, 3};
    Calls();
    Notify(bag, 1, INV_SLOT_NOTIFY_BOOK_PAGE, 0, page);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"ItemCliBookRemovePage 90 3 2 1"}));
}

TEST_F(InvBagTest, TheMergedViewContinuesTheRowAbove) {
    Bag(0, 30, std::vector<u32>(12, 0));
    Bag(1, 31, std::vector<u32>(10, 0));
    const u32 bag = FrameCreate(m_parent, 0x7000, 41, InvBagProc, (void *)(unsigned_ptr)1, nullptr);
    FrameSetPosition(bag, {0, 100}, {205, 100});
    FrameUpdatePositions();
    // The first slot sits in column 2, its row above the panel's top edge; the fourth starts the next row.
    const FrameRect panel = FrameGetFrameRect(bag);
    const FrameRect first = FrameGetFrameRect(FrameGetChild(bag, 2));
    const FrameRect fourth = FrameGetFrameRect(FrameGetChild(bag, 5));
    EXPECT_FLOAT_EQ(first.x0 - panel.x0, 4 + 41 * 2);
    EXPECT_FLOAT_EQ(fourth.x0 - panel.x0, 4);
    EXPECT_FLOAT_EQ(fourth.y0 - first.y0, first.y0 < fourth.y0 ? 50 : -50);
}

TEST_F(InvBagTest, TheAllBagsViewStacksTheCarriedBagsInItsScrollView) {
    Bag(0, 30, std::vector<u32>(12, 0));
    Bag(1, 31, std::vector<u32>(10, 0));
    Bag(3, 33, std::vector<u32>(5, 0));
    PrefSetFlag(87, 0);
    const u32 all = FrameCreate(m_parent, 0, 37, InvAggregateProc, nullptr, u"InvAggregate");
    FrameSetPosition(all, {100, 100}, {225, 300});
    FrameUpdatePositions();
    const u32 list = InvAggregateGetList(all);
    ASSERT_NE(list, 0u);
    // One panel per carried bag with a bag, top to bottom, 4 px apart; each with its own columns.
    std::vector<u32> codes;
    for (u32 b = 0; b < 4; ++b)
        if (FrameGetChild(list, b)) codes.push_back(b);
    EXPECT_EQ(codes, (std::vector<u32>{0, 1, 3}));
    const FrameRect r0 = FrameGetFrameRect(FrameGetChild(list, 0)),
                    r1 = FrameGetFrameRect(FrameGetChild(list, 1));
    const bool down = r0.y0 < r1.y0;
    EXPECT_FLOAT_EQ(down ? r1.y0 - r0.y1 : r0.y0 - r1.y1, 4);
    const FrameRect c0 = FrameGetClientRect(FrameGetChild(list, 0));
    EXPECT_FLOAT_EQ(c0.y1 - c0.y0, 3 * 50 + 6); // 12 slots in 5 columns, under the bag's title
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(list, 0), INV_BAG_STYLE_WIDE));
    // The stack (156 + 106 + 56 and the gaps) is taller than the view: the view scrolls.
    CtlViewScrollData scroll{};
    CtlViewGetVScrollData(FrameGetChild(all, 0), &scroll);
    EXPECT_GT(scroll.rangeMax - scroll.rangeMin, 0);
    // The merged view: titles off, grids continued, no gaps.
    PrefSetFlag(87, 1);
    FrameUpdatePositions();
    ASSERT_NE(FrameGetChild(list, 1), 0u);
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(list, 1), 0x7000));
    const FrameRect m0 = FrameGetFrameRect(FrameGetChild(list, 0)),
                    m1 = FrameGetFrameRect(FrameGetChild(list, 1));
    EXPECT_FLOAT_EQ(down ? m1.y0 - m0.y1 : m0.y0 - m1.y1, 0);
    // A bag that gets its slots again makes the stack again: bag 2 filled since shows now.
    Bag(2, 32, std::vector<u32>(5, 0));
    Broadcast(UI_MSG_BAG_ELEMENT_UPDATED, {1, 1, 10});
    EXPECT_NE(FrameGetChild(list, 2), 0u);
    PrefSetFlag(87, 0);
    FrameDestroy(all);
}

// ---- The window.

class InvWindowTest : public InvBagTest {
protected:
    u32 Window() {
        m_window = FrameCreate(m_parent, 0, 35, InvFrameProc, nullptr, u"Inventory");
        FrameSetPosition(m_window, {500, 60}, {400, 640});
        FrameUpdatePositions();
        return m_window;
    }
    u32 OpenBag() const {
        u32 open = 0;
        FrameSendMessage(m_window, INV_MSG_GET_OPEN, nullptr, &open);
        return open;
    }
    // What the window told its parent.
    static std::vector<std::string> WindowNotes() {
        std::vector<std::string> notes;
        for (const std::string &n : TakeNotes())
            if (n.rfind("35/", 0) == 0) notes.push_back(n);
        return notes;
    }
    void Toggle(u32 bag) const {
        FrameSendMessage(m_window, INV_MSG_TOGGLE, (void *)(unsigned_ptr)bag, nullptr);
    }
    void SetUp() override {
        InvBagTest::SetUp();
        if (HasFatalFailure()) return;
        Bag(0, 30, {0, 0, 0, 0, 0});
        Bag(1, 31, {0, 0, 0});
        Bag(4, 34, {0, 0});
        PrefSetValue(INV_PREF_OPEN_BAG, 0);
        State().controlled = 50; // the agent selector starts on the controlled character
    }
    u32 m_window = 0;
};

TEST_F(InvWindowTest, OpeningTheOpenBagClosesIt) {
    Window();
    EXPECT_EQ(OpenBag(), INV_BAG_NONE);
    Toggle(1);
    EXPECT_EQ(OpenBag(), 1u);
    EXPECT_TRUE(FrameIsValid(FrameGetChild(m_window, 1)));
    EXPECT_EQ(PrefGetValue(INV_PREF_OPEN_BAG), 2u);
    EXPECT_EQ(WindowNotes(), (std::vector<std::string>{"35/6/1"}));
    Toggle(1);
    EXPECT_EQ(OpenBag(), INV_BAG_NONE);
    EXPECT_EQ(FrameGetChild(m_window, 1), 0u);
    Toggle(0);
    Toggle(2); // no bag there: the open one closes, none opens
    EXPECT_EQ(OpenBag(), INV_BAG_NONE);
    EXPECT_EQ(FrameGetChild(m_window, 0), 0u);
}

TEST_F(InvWindowTest, TheRememberedBagAndThePin) {
    struct Case {
        u32 pref, pinned, open;
    } cases[] = {
        {2, 0, 1}, {1, 0, 0}, {0, 0, INV_BAG_NONE}, {22, 0, INV_BAG_NONE},
        {2, 1, 4}, {0, 1, 4}, {9, 0, INV_BAG_NONE}, {20, 0, INV_BAG_NONE}, // out of range: none
    };
    for (const Case &c : cases) {
        PrefSetValue(INV_PREF_OPEN_BAG, c.pref);
        s_pinned = c.pinned;
        Window();
        EXPECT_EQ(OpenBag(), c.open) << c.pref << "/" << c.pinned;
        FrameDestroy(m_window);
    }
}

TEST_F(InvWindowTest, KeysAndTheBagsBar) {
    Window();
    WindowNotes();
    FrameKeyMsg key{INV_KEY_ACTION_BAG_FIRST + 1, 0, 0};
    Send(m_window, FRAME_MSG_KEY_DOWN, &key, nullptr);
    EXPECT_EQ(OpenBag(), 1u);
    EXPECT_EQ(WindowNotes(), (std::vector<std::string>{"35/7/0", "35/6/1"}));
    // The key of the open bag only notifies.
    Send(m_window, FRAME_MSG_KEY_DOWN, &key, nullptr);
    EXPECT_EQ(OpenBag(), 1u);
    EXPECT_EQ(WindowNotes(), (std::vector<std::string>{"35/7/0"}));
    // The bar marks the open bag's slot.
    const u32 bar = FrameGetChild(m_window, INV_CHILD_BAGS_BAR);
    EXPECT_EQ(SlotState(FrameGetChild(bar, 1)).background, INV_SLOT_BACKGROUND_OPEN);
    EXPECT_EQ(SlotState(FrameGetChild(bar, 0)).background, g_invBarBackgrounds[0]);
    EXPECT_EQ(SlotState(FrameGetChild(bar, 4)).item, 34u);
    // A click on the equipment pack's slot opens it without the pick notice.
    FrameNotifyData click{FrameGetChild(bar, 4), 4, INV_SLOT_NOTIFY_CLICK, 0, 0};
    Send(bar, FRAME_MSG_NOTIFY, &click, nullptr);
    EXPECT_EQ(OpenBag(), 4u);
    EXPECT_EQ(WindowNotes(), (std::vector<std::string>{"35/6/4"}));
    // A drag held over bag 0 opens it, unless the window is pinned.
    s_pinned = 1;
    FrameNotifyData hover{FrameGetChild(bar, 0), 0, INV_SLOT_NOTIFY_HOVER, 30, 0};
    Send(bar, FRAME_MSG_NOTIFY, &hover, nullptr);
    EXPECT_EQ(OpenBag(), 4u);
    s_pinned = 0;
    Send(bar, FRAME_MSG_NOTIFY, &hover, nullptr);
    EXPECT_EQ(OpenBag(), 0u);
}

TEST_F(InvWindowTest, MovesOntoTheBagsBar) {
    Listen();
    Window();
    Item(62, ITEM_TYPE_BAG);                            // spare, fills no bag slot
    Item(63, ITEM_TYPE_BAG).bagSlot = 1;                // bag 1's bag, empty
    HudFakeState::Item &full = Item(64, ITEM_TYPE_BAG); // bag 0's bag... holding items
    full.bagSlot = 0;
    full.bagCount = 2;
    Item(65, 11).quantity = 3;
    HudFakeState::Item &worn = Item(66, 4);
    worn.equipSlot = 2;
    State().controlled = 50;
    const u32 bar = FrameGetChild(m_window, INV_CHILD_BAGS_BAR);
    auto move = [&](u32 i, u32 item, u32 split) {
        const u32 record[2] = {item, split};
        FrameNotifyData n{FrameGetChild(bar, i), i, INV_SLOT_NOTIFY_MOVE, item, (unsigned_ptr)record};
        Send(bar, FRAME_MSG_NOTIFY, &n, nullptr);
    };
    Calls();
    move(3, 62, 0); // a spare bag on an empty bar slot: equipped as that bag
    move(0, 62, 0); // on an occupied one: a plain move
    move(2, 63, 0); // an empty bag's bag onto an empty bar slot: swap
    move(0, 63, 0); // onto an occupied one: into that bag
    move(1, 64, 0); // a bag with items: swap
    move(1, 65, 1); // a stack with Shift
    EXPECT_EQ(Requests(), (std::vector<std::string>{"ItemCliEquipBag 62 3", "ItemCliSwapBags 1 2",
                                                    "ItemCliMoveBag 63 0 255", "ItemCliSwapBags 0 1"}));
    EXPECT_EQ(Moves(), (std::vector<std::string>{"62 0 255 0", "65 1 255 1"}));
}

TEST_F(InvWindowTest, AHeroHidesWhatOnlyThePlayerHas) {
    State().controlled = 50;
    State().heroes = {70};
    State().heroInventories[70] = 2;
    Window();
    const u32 pane = FrameGetChild(m_window, INV_CHILD_EQUIPMENT);
    FrameSendMessage(pane, INV_EQUIP_MSG_SHOW_AGENT, (void *)(unsigned_ptr)50, nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(pane, INV_EQUIP_CHILD_GOLD)));
    EXPECT_EQ(SlotState(FrameGetChild(pane, INV_EQUIP_CHILD_SLOT_FIRST + 2)).flags & INV_SLOT_NO_EQUIP, 0u);
    FrameSendMessage(pane, INV_EQUIP_MSG_SHOW_AGENT, (void *)(unsigned_ptr)70, nullptr);
    for (u32 code :
         {(u32)INV_EQUIP_CHILD_GOLD, (u32)INV_EQUIP_CHILD_CAPE, (u32)INV_EQUIP_CHILD_SETS,
          INV_EQUIP_CHILD_SLOT_FIRST + 7, INV_EQUIP_CHILD_SLOT_FIRST + 8, INV_EQUIP_CHILD_VIS_FIRST + 1})
        EXPECT_FALSE(FrameIsShown(FrameGetChild(pane, code))) << code;
    // Armour slots refuse equipping by drop; weapon slots do not.
    EXPECT_NE(SlotState(FrameGetChild(pane, INV_EQUIP_CHILD_SLOT_FIRST + 2)).flags & INV_SLOT_NO_EQUIP, 0u);
    EXPECT_EQ(SlotState(FrameGetChild(pane, INV_EQUIP_CHILD_SLOT_FIRST + 0)).flags & INV_SLOT_NO_EQUIP, 0u);
    // The pane answers which agent it shows, and a double click in a bag equips on it.
    u32 agent = 50;
    FrameBroadcastMessage(UI_MSG_INV_EQUIPMENT_19C, nullptr, &agent);
    EXPECT_EQ(agent, 70u);
    Listen();
    HudFakeState::Item &sword = Item(61, 2);
    sword.canEquip = 1;
    State().inventory.bags[0] = {61, 0, 0, 0, 0};
    Toggle(0);
    const u32 bag = FrameGetChild(m_window, 0);
    ASSERT_NE(bag, 0u);
    Notify(bag, 0, INV_SLOT_NOTIFY_DOUBLE_CLICK, 61, nullptr);
    ASSERT_EQ(s_equips.size(), 1u);
    EXPECT_EQ(s_equips[0], std::make_pair(61u, 70u));
}

TEST_F(InvWindowTest, TheEquipmentPaneDrawsTheHerosBackgroundAndTellsTheTemplateMenuItsAgent) {
    // The template storage menu as a recording stand-in: the messages it hears, as "message value".
    // Its class messages: 70 {agent}, 71 {template type}.
    static constexpr u32 MENU_MSG_AGENT = 70, MENU_MSG_TYPE = 71;
    static std::vector<std::string> s_menu;
    s_menu.clear();
    GmViewPanelProcs panels = *g_gmViewPanelSeam.Get();
    const GmViewPanelProcs *before = g_gmViewPanelSeam.IsRegistered() ? g_gmViewPanelSeam.Get() : nullptr;
    panels.templatesStorageMenuProc = [](const FrameMsgHdr &hdr, void *data, void *out) -> i32 {
        if (hdr.msgId == MENU_MSG_AGENT || hdr.msgId == MENU_MSG_TYPE)
            s_menu.push_back(std::to_string(hdr.msgId) + " " + std::to_string((u32)(unsigned_ptr)data));
        return FrameCallBaseProc(hdr, data, out);
    };
    g_gmViewPanelSeam.Register(&panels);
    State().controlled = 50;
    State().heroes = {70};
    State().heroInventories[70] = 2;
    Window();
    const u32 pane = FrameGetChild(m_window, INV_CHILD_EQUIPMENT);
    const u32 background = FrameGetChild(pane, INV_EQUIP_CHILD_BACKGROUND);
    ASSERT_NE(background, 0u);
    ASSERT_NE(FrameGetChild(pane, INV_EQUIP_CHILD_SAVE_LOAD), 0u);
    constexpr u32 BACKGROUND_MSG_IS_HERO = 71;
    auto hero = [&] {
        u32 shown = 9;
        FrameSendMessage(background, BACKGROUND_MSG_IS_HERO, nullptr, &shown);
        return shown;
    };
    FrameSendMessage(pane, INV_EQUIP_MSG_SHOW_AGENT, (void *)(unsigned_ptr)50, nullptr);
    EXPECT_EQ(hero(), 0u);
    FrameSendMessage(pane, INV_EQUIP_MSG_SHOW_AGENT, (void *)(unsigned_ptr)70, nullptr);
    EXPECT_EQ(hero(), 1u);
    FrameSendMessage(pane, INV_EQUIP_MSG_SHOW_AGENT, (void *)(unsigned_ptr)50, nullptr);
    EXPECT_EQ(hero(), 0u);
    // The menu is for equipment templates (type 1) and follows the agent shown.
    ASSERT_FALSE(s_menu.empty());
    EXPECT_EQ(s_menu.front(), "71 1");
    EXPECT_EQ(std::vector<std::string>(s_menu.end() - 2, s_menu.end()),
              (std::vector<std::string>{"70 70", "70 50"}));
    FrameDestroy(m_window);
    m_window = 0;
    g_gmViewPanelSeam.Register(before);
}

TEST_F(InvWindowTest, TheTrashTakesItemsAndEmptySpareBags) {
    Window();
    Item(61, 11);
    Item(62, ITEM_TYPE_BAG); // a spare bag
    HudFakeState::Item &full = Item(63, ITEM_TYPE_BAG);
    full.bagSlot = 2;
    full.bagCount = 4;                   // a bag holding items
    Item(64, ITEM_TYPE_BAG).bagSlot = 0; // the backpack
    const u32 trash = FrameGetChild(FrameGetChild(m_window, INV_CHILD_BAGS_BAR), INV_BAR_CHILD_TRASH);
    struct Case {
        u32 kind, item;
        i32 accept;
    } cases[] = {{INV_DRAG_ITEM, 61, 4},
                 {INV_DRAG_BAG_ITEM, 62, 4},
                 {INV_DRAG_BAG_ITEM, 63, 0},
                 {INV_DRAG_BAG_ITEM, 64, 0},
                 {INV_DRAG_GOLD_CHARACTER, 61, 0}};
    for (const Case &c : cases) {
        i32 accept = -1;
        FrameDragTargetMsg over{0, 0, c.kind, &c.item, &accept, 0, 0};
        Send(trash, FRAME_MSG_DRAG_OVER, &over);
        EXPECT_EQ(accept, c.accept) << c.item;
    }
    // A drop asks first; only the confirmation destroys.
    Calls();
    const u32 item = 61;
    i32 accept = 0;
    FrameDragTargetMsg drop{0, 0, INV_DRAG_ITEM, &item, &accept, 0, 0};
    Send(trash, FRAME_MSG_DROP, &drop);
    const u32 box = FrameGetChild(trash, 0);
    ASSERT_NE(box, 0u);
    EXPECT_EQ(FrameGetUserData(box), 61u);
    FrameNotifyData no{box, 0, 7, 0, 0}, yes{box, 0, 10, 0, 0};
    Send(trash, FRAME_MSG_NOTIFY, &no);
    EXPECT_TRUE(Requests().empty());
    Send(trash, FRAME_MSG_NOTIFY, &yes);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"ItemCliDestroy 61"}));
}

TEST_F(InvWindowTest, TheCapeFollowsTheOwnGuildsStatus) {
    State().controlled = 50;
    State().guild.myGuildId = 5;
    for (const auto &[status, shown] : {std::make_pair(19u, false), std::make_pair(20u, true)}) {
        State().guild.guilds[5].status = status;
        Window();
        const u32 pane = FrameGetChild(m_window, INV_CHILD_EQUIPMENT);
        FrameSendMessage(pane, INV_EQUIP_MSG_SHOW_AGENT, (void *)(unsigned_ptr)50, nullptr);
        EXPECT_EQ(FrameIsShown(FrameGetChild(pane, INV_EQUIP_CHILD_VIS_FIRST)), shown) << status;
        EXPECT_EQ(SlotState(FrameGetChild(pane, INV_EQUIP_CHILD_CAPE)).background, shown ? 18u : 17u);
        FrameDestroy(m_window);
    }
}

} // namespace invbag_test
