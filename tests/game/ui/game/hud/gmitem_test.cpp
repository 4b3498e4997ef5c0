// Item moves and equipment through the recording item and character clients: a whole stack moves, part of
// one splits, a bag moves only while it allows it, an equipped item goes off into a bag of the player's
// inventory by its bag id, for the player and for a hero; equipping plays its sound.
#include "game/ui/game/gmitem.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmitem_test {

class GmItemTest : public HudTest {
protected:
    static constexpr u32 PLAYER_AGENT = 7, HERO_AGENT = 8, PLAYER_INVENTORY = 100, HERO_INVENTORY = 200;

    void SetUp() override {
        HudTest::SetUp();
        if (HasFatalFailure()) return;
        State().controlled = PLAYER_AGENT;
        State().heroes = {HERO_AGENT};
        State().playerInventory = PLAYER_INVENTORY;
        State().heroInventories[HERO_AGENT] = HERO_INVENTORY;
        State().bagIds = {{0, 50}, {2, 52}};
    }
    static HudFakeState::Item &Item(u32 id) { return State().items[id]; }
};

TEST_F(GmItemTest, InventoriesAndTheirAgents) {
    EXPECT_EQ(GmItemGetAgentInventory(PLAYER_AGENT), PLAYER_INVENTORY);
    EXPECT_EQ(GmItemGetAgentInventory(HERO_AGENT), HERO_INVENTORY);
    EXPECT_EQ(GmItemGetAgentInventory(9), 0u);
    EXPECT_EQ(GmItemGetInventoryAgent(PLAYER_INVENTORY), PLAYER_AGENT);
    EXPECT_EQ(GmItemGetInventoryAgent(HERO_INVENTORY), HERO_AGENT);
    EXPECT_EQ(GmItemGetInventoryAgent(300), 0u);
    // Masks: weapons are bits 0 and 1, armour bits 2 to 8.
    EXPECT_TRUE(GmItemMaskHasWeapon(0x1));
    EXPECT_FALSE(GmItemMaskHasWeapon(0x4));
    EXPECT_TRUE(GmItemMaskHasArmor(0x100));
    EXPECT_FALSE(GmItemMaskHasArmor(0x3));
}

TEST_F(GmItemTest, MovesByKind) {
    Item(1).quantity = 5;                                        // a stack of 5
    Item(2).bagSlot = 3;                                         // a bag in bag slot 3, empty
    Item(3).bagSlot = 4, Item(3).bagCount = 2;                   // a bag that still holds items
    Item(4).equipSlot = 0, Item(4).inventory = HERO_INVENTORY;   // a hero's weapon
    Item(5).equipSlot = 4, Item(5).inventory = PLAYER_INVENTORY; // the player's chest armour
    struct Case {
        u32 item, quantity, bag, slot;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {1, 5, 1, 3, {"ItemCliMove 1 1 3"}},
        {1, 3, 1, 3, {"ItemCliMoveQuantity 1 3 1 3"}},
        {2, 1, 0, 9, {"ItemCliMoveBag 2 0 9"}},
        {3, 1, 0, 9, {}},
        {4, 1, 2, 7, {"SndPlay 91625 0x2042", "CharCliHeroUnequipItem 8 0 52 7"}},
        {5, 1, 5, 0, {"SndPlay 91625 0x2042", "CharCliUnequipItem 4 0 0"}}, // bag slot 5 has no bag: id 0
    };
    for (const Case &c : cases) {
        GmItemMoveToBag(c.item, c.quantity, c.bag, c.slot);
        EXPECT_EQ(Calls(), c.calls) << c.item << " " << c.quantity;
    }
}

TEST_F(GmItemTest, EquipOnThePlayerOrAHero) {
    GmItemEquip(11, PLAYER_AGENT);
    GmItemEquip(12, HERO_AGENT);
    GmItemGiveToAgent(PLAYER_AGENT, 1, 0, 4);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SndPlay 91608 0x2042", "CharCliEquipItem 11",
                                                 "SndPlay 91608 0x2042", "CharCliHeroEquipItem 8 12",
                                                 "SndPlay 91625 0x2042", "CharCliUnequipItem 1 50 4"}));
}

} // namespace gmitem_test
