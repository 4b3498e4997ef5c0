// The item slot: the decision for every kind of drag over a slot as one table; the display flags the item
// image gets; a press that moves less than 3 px is a click, one that moves 3 px starts a drag; drops tell
// the parent to move or equip and ask the item client for tools and salvage.
#include "tests/game/ui/game/inventory/invtestutil.h"

#include <gtest/gtest.h>

namespace invslot_test {

using namespace invtest;

// The ids under which SetUp files its sample items in the fake item state. Zero is left out
// because a slot view with item 0 stands for an empty slot. Some ids differ from a neighbour in
// one property, so that a table row shows what decides: OLD and SEALED share the type, the missing
// formula and flag 0x10000, and flag 0x800000 alone turns the expected answer from 11 to 0.
enum : u32 {
    SWORD = 1,      // equippable in slot 0
    STONE = 2,      // a material
    BAG_OPEN = 3,   // the bag item of bag slot 1
    BAG_PACK = 4,   // the bag item of the equipment pack
    BAG_LOOSE = 5,  // a spare bag in no bag slot
    BAG_FULL = 6,   // the bag item of bag slot 2, holding items
    ARMOUR = 7,     // equipped chest armour
    RUNE_HI = 8,    // a component with flag 0x4000000
    BASE_HI = 9,    // a base item with flag 0x8000000
    RUNE = 10,      // a plain component
    KIT = 11,       // a salvage kit of tool kind 2
    KIT_OTHER = 12, // another kit (type 29)
    TROPHY = 13,    // type 9
    LOOT = 14,      // a crafted item: formula, no upgrade flags
    WEAPON = 15,    // formula and flag 0x10000
    JUNK = 16,      // no formula, no flags
    OLD = 17,       // no formula, flag 0x10000
    KIT_6 = 18,     // a kit of tool kind 6
    KIT_3 = 19,     // a kit of tool kind 3
    DYE = 20,
    IDKIT = 21,
    PVP = 22,    // flag 0x10000000
    SEALED = 23, // no formula, flags 0x10000 | 0x800000
};

// Holds the items that the drag decision looks up. InvSlotDragAccept is handed ids only, so type,
// flags, bag slot, tool kind and formula come from this state, and changing one entry can change
// the outcome of several table rows.
class InvSlotTest : public InvTest {
protected:
    void SetUp() override {
        InvTest::SetUp();
        // A fatal assertion inside the base SetUp returns only from that function, so the failure
        // is asked for here before any state is filled.
        if (HasFatalFailure()) return;
        HudFakeState::Item &sword = Item(SWORD, 2);
        sword.canEquip = 1;
        // An item's mask is compared with the equip mask of the slot under the drag. The sword's
        // 0x1 meets the weapon slot's 0x1 but shares no bit with the chest slot's 0x4.
        sword.mask = 0x1;
        Item(STONE, 11);
        Item(BAG_OPEN, ITEM_TYPE_BAG).bagSlot = 1;
        Item(BAG_PACK, ITEM_TYPE_BAG).bagSlot = 4;
        Item(BAG_LOOSE, ITEM_TYPE_BAG);
        HudFakeState::Item &full = Item(BAG_FULL, ITEM_TYPE_BAG);
        full.bagSlot = 2;
        // The bag's contents bar it from going into another bag (accept 0), while a drag onto the
        // bags bar is still taken (accept 3).
        full.bagCount = 3;
        HudFakeState::Item &armour = Item(ARMOUR, 4);
        armour.canEquip = 1;
        armour.mask = 0x4;
        // Marks the armour as worn: slot 2 agrees with mask 0x4, which is 1 << 2. A worn item may
        // go into an empty bag slot but not onto a filled one.
        armour.equipSlot = 2;
        Item(RUNE_HI, 8, 0x4000000).targetType = 2;
        Item(BASE_HI, 2, 0x8000000);
        Item(RUNE, 8).targetType = 2;
        Item(KIT, ITEM_TYPE_TOOL);
        Item(KIT_OTHER, ITEM_TYPE_TOOL);
        Item(TROPHY, 9);
        Item(LOOT, 2);
        Item(WEAPON, 2, 0x10000);
        Item(JUNK, 2);
        Item(OLD, 2, 0x10000);
        Item(KIT_6, ITEM_TYPE_TOOL);
        Item(KIT_3, ITEM_TYPE_TOOL);
        Item(DYE, 10);
        Item(IDKIT, ITEM_TYPE_TOOL);
        Item(PVP, 2, 0x10000000);
        Item(SEALED, 2, 0x10000 | 0x800000);
        HudFakeState::Inventory &inv = State().inventory;
        // Maps a tool item to its tool kind. KIT and KIT_OTHER share kind 2, so one can be dragged
        // over the other without the kind making a difference; IDKIT has kind 1 and is used
        // through tool drags.
        inv.tools = {{KIT, 2}, {KIT_OTHER, 2}, {KIT_6, 6}, {KIT_3, 3}, {IDKIT, 1}};
        // Maps an item to its salvage formula; an item missing here has none. TROPHY gets one on
        // purpose, so that its refusal in the table comes from type 9 and not from a missing
        // formula.
        inv.formulas = {{LOOT, 5}, {WEAPON, 6}, {STONE, 7}, {TROPHY, 8}};
        // Pairs of base item and component that fit. SWORD is listed with RUNE_HI too, so the
        // refusal of that pair in the table comes from the flag rule (0x4000000 wants a 0x8000000
        // base) and not from the fit.
        inv.fits = {{SWORD, RUNE}, {SWORD, RUNE_HI}, {BASE_HI, RUNE_HI}};
    }
};

// One row of the drag table: the slot as {item, flags, equip mask}, the drag's kind and payload
// (an item id, or 0 for pages and gold), and the two halves of the expected decision.
struct DragCase {
    const char *what;
    InvSlotView slot;
    u32 kind, payload;
    // The accept code is 0 for a refusal. The candidate is separate from it: a material over the
    // equipment pack is refused and still named as candidate.
    u32 accept, candidate;
};

// Runs the decision without creating a slot frame: the view is passed by value and the items come
// from the fake state. No controlled character is set here, which the dye row depends on.
TEST_F(InvSlotTest, TheDragDecision) {
    // BAG is the flag set of an ordinary bag slot, and BAR that of a slot on the bags bar. The
    // same drag can end differently on the two: BAG_FULL is refused by the first and accepted by
    // the second.
    constexpr u32 BAG = INV_BAG_SLOT_FLAGS, BAR = 7;
    // The salvage rows show how kit and item combine. With KIT (kind 2) a formula alone gives 12,
    // and flag 0x10000 gives 11 with or without a formula. KIT_3 on the same WEAPON gives 12
    // instead of 11, and KIT_6 on LOOT, which has only a formula, gives 0.
    const DragCase cases[] = {
        {"a page onto an empty slot", {0, BAG, 0}, INV_DRAG_BOOK_PAGE, 0, 3, 0},
        {"a page onto a filled slot", {STONE, BAG, 0}, INV_DRAG_BOOK_PAGE, 0, 0, 0},
        {"an item into an empty bag slot", {0, BAG, 0}, INV_DRAG_ITEM, STONE, 3, STONE},
        {"an item onto itself", {STONE, BAG, 0}, INV_DRAG_ITEM, STONE, 0, 0},
        {"an equipped item onto a filled bag slot", {STONE, BAG, 0}, INV_DRAG_ITEM, ARMOUR, 0, 0},
        {"an equipped item into an empty bag slot", {0, BAG, 0}, INV_DRAG_ITEM, ARMOUR, 3, ARMOUR},
        {"an item onto a slot that takes no moves", {0, 0, 0}, INV_DRAG_ITEM, STONE, 0, 0},
        {"a sword onto the weapon slot", {0, 0x80, 0x1}, INV_DRAG_ITEM, SWORD, 6, 0},
        {"a sword onto the chest slot", {0, 0, 0x4}, INV_DRAG_ITEM, SWORD, 0, 0},
        {"armour onto a hero's armour slot", {0, 0x100, 0x4}, INV_DRAG_ITEM, ARMOUR, 0, 0},
        {"an item onto a bags-bar bag", {BAG_OPEN, BAR, 0}, INV_DRAG_ITEM, STONE, 3, STONE},
        {"a sword onto the equipment pack", {BAG_PACK, BAR, 0}, INV_DRAG_ITEM, SWORD, 3, SWORD},
        {"a material onto the equipment pack", {BAG_PACK, BAR, 0}, INV_DRAG_ITEM, STONE, 0, STONE},
        {"a bags-bar bag onto itself", {BAG_OPEN, BAR, 0}, INV_DRAG_ITEM, BAG_OPEN, 8, 0},
        {"an empty bag into a bag", {0, BAG, 0}, INV_DRAG_BAG_ITEM, BAG_LOOSE, 3, BAG_LOOSE},
        {"a bag with items into a bag", {0, BAG, 0}, INV_DRAG_BAG_ITEM, BAG_FULL, 0, 0},
        {"a bag with items onto the bar", {BAG_OPEN, BAR, 0}, INV_DRAG_BAG_ITEM, BAG_FULL, 3, BAG_FULL},
        {"a spare bag onto the equipment pack",
         {BAG_PACK, BAR, 0},
         INV_DRAG_BAG_ITEM,
         BAG_LOOSE,
         0,
         BAG_LOOSE},
        {"a bag onto itself", {BAG_OPEN, BAR, 0}, INV_DRAG_BAG_ITEM, BAG_OPEN, 8, 0},
        {"a fitting component", {SWORD, BAG, 0}, INV_DRAG_UPGRADE, RUNE, 2, 0},
        {"a component onto itself", {RUNE, BAG, 0}, INV_DRAG_UPGRADE, RUNE, 0, 0},
        {"a component that does not fit", {STONE, BAG, 0}, INV_DRAG_UPGRADE, RUNE, 0, 0},
        {"a 0x4000000 component on a plain base", {SWORD, BAG, 0}, INV_DRAG_UPGRADE, RUNE_HI, 0, 0},
        {"a 0x4000000 component on a 0x8000000 base", {BASE_HI, BAG, 0}, INV_DRAG_UPGRADE, RUNE_HI, 2, 0},
        {"a dye with no controlled character", {SWORD, BAG, 0}, INV_DRAG_DYE, DYE, 0, 0},
        {"a tool on an item", {STONE, BAG, 0}, INV_DRAG_TOOL, IDKIT, 13, 0},
        {"a tool on itself", {IDKIT, BAG, 0}, INV_DRAG_TOOL, IDKIT, 0, 0},
        {"a tool on an empty slot", {0, BAG, 0}, INV_DRAG_TOOL, IDKIT, 0, 0},
        {"salvage of a crafted item", {LOOT, BAG, 0}, INV_DRAG_SALVAGE, KIT, 12, 0},
        {"salvage of an upgraded weapon", {WEAPON, BAG, 0}, INV_DRAG_SALVAGE, KIT, 11, 0},
        {"salvage of junk without formula", {JUNK, BAG, 0}, INV_DRAG_SALVAGE, KIT, 0, 0},
        {"salvage of an old upgraded item", {OLD, BAG, 0}, INV_DRAG_SALVAGE, KIT, 11, 0},
        {"salvage of a sealed item", {SEALED, BAG, 0}, INV_DRAG_SALVAGE, KIT, 0, 0},
        {"salvage with kit 6 of a crafted item", {LOOT, BAG, 0}, INV_DRAG_SALVAGE, KIT_6, 0, 0},
        {"salvage with kit 3 of an upgraded weapon", {WEAPON, BAG, 0}, INV_DRAG_SALVAGE, KIT_3, 12, 0},
        {"salvage of the kit itself", {KIT, BAG, 0}, INV_DRAG_SALVAGE, KIT, 0, 0},
        {"salvage of another kit (type 29)", {KIT_OTHER, BAG, 0}, INV_DRAG_SALVAGE, KIT, 0, 0},
        {"salvage of a trophy (type 9)", {TROPHY, BAG, 0}, INV_DRAG_SALVAGE, KIT, 0, 0},
        {"salvage of a component", {RUNE, BAG, 0}, INV_DRAG_SALVAGE, KIT, 0, 0},
        {"salvage of a PvP item", {PVP, BAG, 0}, INV_DRAG_SALVAGE, KIT, 0, 0},
        {"salvage over a bags-bar bag", {BAG_OPEN, BAR, 0}, INV_DRAG_SALVAGE, KIT, 8, 0},
        {"gold onto a slot", {0, BAG, 0}, INV_DRAG_GOLD_CHARACTER, 0, 0, 0},
        {"a use drag onto a slot", {STONE, BAG, 0}, INV_DRAG_USE, DYE, 0, 0},
    };
    for (const DragCase &c : cases) {
        const InvDragDecision d = InvSlotDragAccept(c.slot, c.kind, c.payload);
        EXPECT_EQ(d.accept, c.accept) << c.what;
        EXPECT_EQ(d.candidate, c.candidate) << c.what;
    }
}

// Continues the dye row of the table, now with a controlled character. Nothing here sets the
// sword's inventory before the first check, so that check rests on Item placing new items in the
// character's inventory.
TEST_F(InvSlotTest, ADyeNeedsAnItemTheCharacterHolds) {
    State().controlled = 50;
    // The controlled character's inventory is 1: an item there takes the dye, one elsewhere does not.
    const InvSlotView held{SWORD, INV_BAG_SLOT_FLAGS, 0};
    EXPECT_EQ(InvSlotDragAccept(held, INV_DRAG_DYE, DYE).accept, 7u);
    State().items[SWORD].inventory = 9;
    EXPECT_EQ(InvSlotDragAccept(held, INV_DRAG_DYE, DYE).accept, 0u);
    // Inventory 0 has to be refused as well, so an item that lies in no inventory is not mistaken
    // for a held one.
    State().items[SWORD].inventory = 0;
    EXPECT_EQ(InvSlotDragAccept(held, INV_DRAG_DYE, DYE).accept, 0u);
}

// InvSlotDisplayFlags depends on its arguments alone, so no fixture is needed. The rows also fix
// precedence: 0x8 replaces the 3 of background 16 with 6 rather than adding to it, and 0x1000
// beats both. A highlight gives the same 0x800 as flag 0x400, and an offered item the same 0x1000
// as flag 0x1000.
TEST(InvSlotFlags, TheDisplayFlagsTheImageGets) {
    struct Case {
        u32 flags, background;
        bool empty, highlight, offered;
        u32 display;
    } cases[] = {
        {0, 15, true, false, false, 0},
        {0, 10, true, false, false, 1},    // an empty slot with a background of its own
        {0, 10, false, false, false, 0},   // filled: the item hides it
        {0, 16, false, false, false, 3},   // the filled equipment background
        {0, 13, false, false, false, 3},   // the open bag's mark
        {0x8, 16, false, false, false, 6}, // dimmed wins
        {0x1000 | 0x8, 16, false, false, false, 0x1000},
        {0, 15, false, false, true, 0x1000}, // offered in a trade
        {0x20 | 0x40, 15, false, false, false, 0xC0},
        {0x800, 15, false, false, false, 0x20},
        {0x400, 15, false, false, false, 0x800},
        {0, 15, false, true, false, 0x800},
        {0x80, 15, false, false, false, 0x100},
    };
    // std::hex stays in force on a stream, so std::dec is put back before the background number is
    // printed.
    for (const Case &c : cases)
        EXPECT_EQ(InvSlotDisplayFlags(c.flags, c.background, c.empty, c.highlight, c.offered), c.display)
            << std::hex << c.flags << " " << std::dec << c.background;
}

// The upgrade flags are ranked: 0x10000 is looked at before 0x100000, and that before 0x4000000,
// so the first two rows, each with two bits set, give the kind of the earlier bit. No flag at all
// gives 3.
TEST(InvSlotFlags, UpgradeKindsAndTheDragDistance) {
    EXPECT_EQ(InvUpgradeKind(0x10000 | 0x100000), 0u);
    EXPECT_EQ(InvUpgradeKind(0x100000 | 0x4000000), 1u);
    EXPECT_EQ(InvUpgradeKind(0x4000000), 2u);
    EXPECT_EQ(InvUpgradeKind(0), 3u);
    EXPECT_FALSE(InvSlotMovedEnough({10, 10}, {12, 12})); // 8: a click
    EXPECT_TRUE(InvSlotMovedEnough({10, 10}, {13, 10}));  // 9: 3 px
    // The way back counts as well: 7 - 10 is -3, and its square is 9 like that of a move forward.
    EXPECT_TRUE(InvSlotMovedEnough({10, 10}, {10, 7}));
}

// Drives one slot by hand-made mouse messages and reads what it told its parent. A note reads
// child code/notification/value, so "5/7/0" is notification 7 from the slot created under code 5.
TEST_F(InvSlotTest, AShortPressIsAClickAndALongerOneADrag) {
    const u32 slot = InvSlotCreate(m_parent, 0, 5, nullptr);
    ASSERT_NE(slot, 0u);
    FrameSetPosition(slot, {100, 100}, {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
    FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, (void *)(unsigned_ptr)STONE, nullptr);
    FrameMouseMsg down{0, 0, 10, 10, 1, 1, 0};
    Send(slot, FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    // Two pixels on both axes from the press at (10, 10): 4 + 4 = 8, just under the 9 that starts
    // a drag.
    FrameMouseMsg move{0, 0, 12, 12, 1, 1, 0};
    Send(slot, FRAME_MSG_MOUSE_MOVE, &move, nullptr);
    EXPECT_EQ(SlotState(slot).flags & INV_SLOT_DRAGGING, 0u);
    FrameMouseMsg up{0, 0, 12, 12, 1, 0, 0};
    Send(slot, FRAME_MSG_MOUSE_UP, &up, nullptr);
    // The whole list is compared, so the press and the short move must not have left notes of
    // their own.
    EXPECT_EQ(TakeNotes(5), (std::vector<std::string>{"5/7/0"}));

    // The same press again; the move to (13, 10) gives 9 + 0 = 9 and reaches the limit.
    Send(slot, FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    move.x = 13;
    move.y = 10;
    Send(slot, FRAME_MSG_MOUSE_MOVE, &move, nullptr);
    EXPECT_NE(SlotState(slot).flags & INV_SLOT_DRAGGING, 0u);
    Send(slot, FRAME_MSG_DRAG_END, nullptr, nullptr);
    EXPECT_EQ(SlotState(slot).flags & INV_SLOT_DRAGGING, 0u);
    // A press that became a drag ends with notification 12 and without the click's 7.
    EXPECT_EQ(TakeNotes(5), (std::vector<std::string>{"5/12/0"}));
    // The end message above went straight to the slot, so the drag is also cancelled in the frame
    // system before the next press.
    FrameDragCancel();

    // A slot that refuses equipping starts no drag; a double click names the item.
    FrameSendMessage(slot, INV_SLOT_MSG_SET_FLAGS, (void *)(unsigned_ptr)INV_SLOT_NO_EQUIP, nullptr);
    // Repeats exactly the press and move that started a drag a moment ago, so only the new flag
    // can account for the different result.
    Send(slot, FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    Send(slot, FRAME_MSG_MOUSE_MOVE, &move, nullptr);
    EXPECT_EQ(SlotState(slot).flags & INV_SLOT_DRAGGING, 0u);
    Send(slot, FRAME_MSG_MOUSE_UP, &up, nullptr);
    // Throws away what the release told the parent, so that the next comparison sees the double
    // click alone.
    TakeNotes(5);
    // Differs from the first press only in its second field, which marks the double click. The
    // note it causes carries the item id, where those for a click and a drag's end carry 0.
    FrameMouseMsg twice{0, 1, 10, 10, 1, 1, 0};
    Send(slot, FRAME_MSG_MOUSE_DOWN, &twice, nullptr);
    EXPECT_EQ(TakeNotes(5), (std::vector<std::string>{"5/8/" + std::to_string(STONE)}));
}

// Follows a drop through the real slot: the decision from the table must turn into a note to the
// parent for moves and equipping, or into a request to the item client for tools and salvage.
TEST_F(InvSlotTest, DropsTellTheParentOrTheItemClient) {
    Listen();
    const u32 slot = InvSlotCreate(m_parent, 0, 4, nullptr);
    FrameSendMessage(slot, INV_SLOT_MSG_SET_FLAGS, (void *)(unsigned_ptr)INV_BAG_SLOT_FLAGS, nullptr);
    FrameSendMessage(slot, INV_SLOT_MSG_SET_EQUIP_MASK, (void *)(unsigned_ptr)0x1, nullptr);
    // Sends the hover and the drop with one shared message, as one drag would. The highlight is
    // read between the two because the drop must clear it, and accept starts at 0, so a slot that
    // writes no answer reads as a refusal.
    auto drop = [&](u32 kind, u32 payload, u32 modifiers = 0) {
        i32 accept = 0;
        FrameDragTargetMsg msg{0, 0, kind, &payload, &accept, modifiers, 0};
        Send(slot, FRAME_MSG_DRAG_OVER, &msg, nullptr);
        const bool highlighted = SlotState(slot).highlight;
        Send(slot, FRAME_MSG_DROP, &msg, nullptr);
        EXPECT_FALSE(SlotState(slot).highlight);
        return std::make_pair(accept, highlighted);
    };
    // The slot has the flags of a bag slot and an equip mask that matches the sword. Equipping (6)
    // is expected to win over the plain move (3) that the flags would also allow.
    EXPECT_EQ(drop(INV_DRAG_ITEM, SWORD), std::make_pair(6, true));
    EXPECT_EQ(TakeNotes(4), (std::vector<std::string>{"4/11/" + std::to_string(SWORD)}));
    EXPECT_EQ(drop(INV_DRAG_ITEM, STONE, FRAME_MODIFIER_SHIFT).first, 3);
    EXPECT_EQ(TakeNotes(4), (std::vector<std::string>{"4/10/" + std::to_string(STONE)}));
    // A refused drag leaves no trace: no highlight while it hovers and no note after the drop.
    EXPECT_EQ(drop(INV_DRAG_GOLD_STORAGE, 0), std::make_pair(0, false));
    EXPECT_TRUE(TakeNotes(4).empty());

    FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, (void *)(unsigned_ptr)LOOT, nullptr);
    // Calls hands over the recorded calls and empties the record, so what filling the slot caused
    // is dropped here.
    Calls();
    drop(INV_DRAG_TOOL, IDKIT);
    drop(INV_DRAG_SALVAGE, KIT);
    drop(INV_DRAG_SALVAGE, KIT_6); // refused: nothing asked
    const std::vector<std::string> asked = Calls();
    std::vector<std::string> requests;
    // rfind with position 0 is a starts-with test. Calls beginning with ItemCliGet are lookups
    // made while deciding and would only clutter the list of requests.
    for (const std::string &call : asked)
        if (call.rfind("ItemCli", 0) == 0 && call.rfind("ItemCliGet", 0) != 0) requests.push_back(call);
    // The ids show who acts on whom: tool 21 (IDKIT) on item 14 (LOOT), then kit 11 (KIT) on the
    // same item.
    EXPECT_EQ(requests,
              (std::vector<std::string>{"ItemCliUseOnItem 21 14", "ItemCliUseOnInventoryItem 1 11 14"}));
}

} // namespace invslot_test
