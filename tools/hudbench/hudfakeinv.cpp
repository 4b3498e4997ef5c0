// The recording stand-ins of the inventory windows' calls: the bags' item arrays, formulas, tools, fits and
// the storage's panes from the state; every request is logged as one line ("ItemCliDestroy 7",
// "ItemCliMoveGold 90 10") and changes nothing.
#include "base/rtl/array.h"
#include "game/seam/charseam.h"
#include "game/ui/uiseam.h"
#include "tools/hudbench/hudfake.h"

#include <string>

namespace {

HudFakeState::Inventory &Inv() {
    return HudFake::State().inventory;
}

void Log(const std::string &line) {
    HudFake::Calls().push_back(line);
}

// The wide signed parameter takes both the u32 ids and the i32 bag numbers without changing them:
// bag -1 is logged as "-1", and a u32 above the i32 range stays positive.
std::string Num(i64 value) {
    return std::to_string(value);
}

// A key stored with the value 0 returns 0; the missing value is used only when the key is absent.
u32 Of(const std::map<u32, u32> &table, u32 key, u32 missing) {
    auto it = table.find(key);
    return it == table.end() ? missing : it->second;
}

} // namespace

void HudFake::FillInventory(UiItemCliProcs *items, GameCharCliProcs *character) {
    character->charCliSendOut85 = [](u32 bits, u32 mask) {
        Log("CharCliSendOut85 " + Num(bits) + " " + Num(mask));
    };
    const auto vendorItems = items->itemCliBagSlotGetItems;
    static void (*s_vendorItems)(u32, TArray<u32> *) = nullptr;
    // Kept in a static because the lambda below cannot capture. It must be read before the table
    // entry is overwritten.
    s_vendorItems = vendorItems;
    items->itemCliBagSlotGetItems = [](u32 bag, TArray<u32> *ids) {
        auto it = Inv().bags.find(bag);
        // A bag listed in the state answers from it even when its list is empty. Other bags go to
        // the earlier procedure without a null check, so one has to be installed before
        // FillInventory runs.
        if (it == Inv().bags.end()) {
            s_vendorItems(bag, ids);
            return;
        }
        ids->Clear();
        // Zero ids are copied too, so an item's position in the array remains its slot in the bag.
        for (u32 id : it->second) ids->Add(id);
    };
    // Counts slots, empty ones included, while itemCliBagSlotGetItemCount counts nonzero ids: a
    // bag of {7, 0, 9} has size 3 and item count 2. Both answer 0 for a bag the state lacks, even
    // if the earlier procedure would list items for it.
    items->itemCliBagSlotGetSize = [](u32 bag) -> u32 {
        auto it = Inv().bags.find(bag);
        return it == Inv().bags.end() ? 0 : (u32)it->second.size();
    };
    items->itemCliBagSlotGetItemCount = [](u32 bag) -> u32 {
        auto it = Inv().bags.find(bag);
        u32 count = 0;
        if (it != Inv().bags.end())
            for (u32 id : it->second) count += id != 0;
        return count;
    };
    items->itemCliGetStoragePaneCount = []() -> u32 { return Inv().panes; };
    items->itemCliGetFormula = [](u32 item) -> u32 { return Of(Inv().formulas, item, 1498); };
    items->itemCliGetTool = [](u32 item) -> u32 { return Of(Inv().tools, item, 10); };
    // FillNpc sets the same entry from its own typeSlots, so when both fill one table the later
    // call decides which map answers.
    items->itemCliTypeGetEquipSlot = [](u32 type) -> u32 { return Of(Inv().typeSlots, type, 9); };
    items->itemCliCanApplyComponent = [](u32 base, u32 component) -> u32 {
        // The pair is ordered: a fit entered as {base, component} does not answer for the two
        // swapped.
        return Inv().fits.count({base, component}) ? 1 : 0;
    };
    // Like the requests below, it reports success with 1 while the item stays in its bag, so a
    // test has to change the bags itself to show the result.
    items->itemCliDestroy = [](u32 item) -> u32 {
        Log("ItemCliDestroy " + Num(item));
        return 1;
    };
    items->itemCliEquipBag = [](u32 item, i32 bag) -> u32 {
        Log("ItemCliEquipBag " + Num(item) + " " + Num(bag));
        return 1;
    };
    items->itemCliUseOnItem = [](u32 source, u32 target) -> u32 {
        Log("ItemCliUseOnItem " + Num(source) + " " + Num(target));
        return 1;
    };
    items->itemCliUseOnInventoryItem = [](u32 inventory, u32 source, u32 target) -> u32 {
        Log("ItemCliUseOnInventoryItem " + Num(inventory) + " " + Num(source) + " " + Num(target));
        return 1;
    };
    items->itemCliOpen = [](u32 item) -> u32 {
        Log("ItemCliOpen " + Num(item));
        return 1;
    };
    items->itemCliAcceptAll = []() -> u32 {
        Log("ItemCliAcceptAll");
        return 1;
    };
    items->itemCliSwapBags = [](i32 from, i32 to) -> u32 {
        Log("ItemCliSwapBags " + Num(from) + " " + Num(to));
        return 1;
    };
    items->itemCliSalvageCancel = []() -> u32 {
        Log("ItemCliSalvageCancel");
        return 1;
    };
    items->itemCliSalvageDefault = []() -> u32 {
        Log("ItemCliSalvageDefault");
        return 1;
    };
    items->itemCliSalvageChoose = [](u32 choice) -> u32 {
        Log("ItemCliSalvageChoose " + Num(choice));
        return 1;
    };
    items->itemCliMoveGold = [](u32 gold, u32 storage) -> u32 {
        Log("ItemCliMoveGold " + Num(gold) + " " + Num(storage));
        return 1;
    };
    items->itemCliUpgradeConfirm = []() -> u32 {
        Log("ItemCliUpgradeConfirm");
        return 1;
    };
    items->itemCliUpgradeCancel = []() -> u32 {
        Log("ItemCliUpgradeCancel");
        return 1;
    };
}
