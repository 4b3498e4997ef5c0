// The craft page's element cache against the recording item client: the order of equal quantities, an
// update that moves a node, removal and reuse of nodes, and a long deterministic run against a model of
// per-element lists ordered by quantity.
#include "game/ui/game/vendor/vnint.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace vnelement_test {

class ElementCacheTest : public HudTest {
protected:
    void TearDown() override {
        VnElementCacheDestroy();
        HudTest::TearDown();
    }
    static void Material(u32 id, u32 element, u32 quantity, u32 inBag = 1) {
        HudFakeState::Item &item = State().items[id];
        item.itemType = 11;
        item.element = element;
        item.quantity = quantity;
        item.inBag = inBag;
    }
    static std::vector<u32> Items(u32 element) {
        std::vector<u32> items;
        i32 cursor = 0;
        while (const u32 item = VnElementCacheNextItem(element, &cursor)) items.push_back(item);
        EXPECT_EQ(cursor, -1);
        return items;
    }
};

TEST_F(ElementCacheTest, EqualQuantitiesKeepTheirOrderAndUpdatesMove) {
    State().playerInventory = 1;
    Material(1, 3, 5);
    Material(2, 3, 5);
    Material(3, 3, 2);
    Material(4, 50, 9); // an element past the table: skipped
    State().items[5].itemType = 6; // no material
    VnElementCacheCreate();
    EXPECT_EQ(Items(3), (std::vector<u32>{3, 1, 2}));
    EXPECT_EQ(VnElementCacheGetTotal(3), 12u);
    EXPECT_EQ(VnElementCacheAddItem(5), 0u);
    EXPECT_EQ(VnElementCacheUpdateItem(1), 0u); // unchanged
    State().items[1].quantity = 7;
    EXPECT_EQ(VnElementCacheUpdateItem(1), 1u);
    EXPECT_EQ(Items(3), (std::vector<u32>{3, 2, 1}));
    EXPECT_EQ(VnElementCacheGetTotal(3), 14u);
    EXPECT_EQ(VnElementCacheRemoveItem(2), 1u);
    EXPECT_EQ(VnElementCacheRemoveItem(2), 0u);
    EXPECT_EQ(Items(3), (std::vector<u32>{3, 1}));
    // The freed node is taken again.
    Material(6, 3, 1);
    EXPECT_EQ(VnElementCacheAddItem(6), 1u);
    EXPECT_EQ(VnElementCacheAddItem(6), 0u); // told twice, counted once
    EXPECT_EQ(Items(3), (std::vector<u32>{6, 3, 1}));
    EXPECT_EQ(VnElementCacheGetTotal(3), 10u);
    i32 done = -1;
    EXPECT_EQ(VnElementCacheNextItem(3, &done), 0u);
}

TEST_F(ElementCacheTest, ALongRunAgreesWithAModel) {
    VnElementCacheCreate();
    std::mt19937 random(7);
    // The model: per element, {quantity, arrival} pairs; the cache orders by quantity, then arrival.
    std::map<u32, std::pair<u32, u32>> model; // item -> {element, arrival}
    u32 arrival = 0;
    for (u32 step = 0; step < 2000; ++step) {
        const u32 id = 1 + random() % 60, action = random() % 3;
        if (action == 0 && !model.count(id)) {
            Material(id, random() % 4, random() % 6);
            ASSERT_EQ(VnElementCacheAddItem(id), 1u);
            model[id] = {State().items[id].element, arrival++};
        } else if (action == 1 && model.count(id)) {
            const u32 before = State().items[id].quantity;
            State().items[id].quantity = random() % 6;
            const u32 moved = VnElementCacheUpdateItem(id);
            ASSERT_EQ(moved, before != State().items[id].quantity ? 1u : 0u);
            if (moved) model[id].second = arrival++; // a moved node goes behind its equals
        } else if (action == 2 && model.count(id)) {
            ASSERT_EQ(VnElementCacheRemoveItem(id), 1u);
            model.erase(id);
        }
    }
    for (u32 element = 0; element < 4; ++element) {
        std::vector<std::pair<std::pair<u32, u32>, u32>> sorted;
        u32 total = 0;
        for (const auto &[id, where] : model)
            if (where.first == element) {
                sorted.push_back({{State().items[id].quantity, where.second}, id});
                total += State().items[id].quantity;
            }
        std::sort(sorted.begin(), sorted.end());
        std::vector<u32> expected;
        for (const auto &entry : sorted) expected.push_back(entry.second);
        EXPECT_EQ(Items(element), expected) << element;
        EXPECT_EQ(VnElementCacheGetTotal(element), total) << element;
    }
}

} // namespace vnelement_test
