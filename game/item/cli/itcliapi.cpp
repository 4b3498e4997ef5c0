// The item channel: the handlers of the server's item messages and the senders of the client's, and the
// item client's registration.
#include "game/item/cli/itcliapi.h"

#include "base/core/heap.h"
#include "engine/frame/frame.h"
#include "game/const/constitempvp.h"
#include "game/clientseam.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliint.h"
#include "game/mission/account/acctcliapi.h"
#include "game/mission/cli/mscliseam.h"
#include "game/seam/avseam.h"
#include "net/msg/msggamerecv.h"

#include <cmath>
#include <cstddef>
#include <cstring>

using namespace ItemClient;

namespace {

// ---- records (every integer field arrives as a u32)

struct RecIdValue {
    // The handlers here do not read id. The payload starts at a, and its meaning depends on the
    // message, so each handler sets its own reading of a, b, c and so on.
    u32 id, a;
};
struct RecIdTwo {
    u32 id, a, b;
};
struct RecIdThree {
    u32 id, a, b, c;
};
struct RecIdFour {
    u32 id, a, b, c, d;
};
struct RecIdFive {
    u32 id, a, b, c, d, e;
};
struct RecIdSix {
    u32 id, a, b, c, d, e, f;
};
// A text of exactly 8 characters fills its place and has no terminator, so these arrays must go
// through TextOf before anything treats them as strings.
struct RecBookText {
    u32 id, row, column;
    wchar texts[ITEM_BOOK_TEXTS][8];
};
struct RecCustomName {
    u32 id, item;
    wchar text[32];
};
struct RecBasic {
    u32 id, item, fileId, type, material, color, formulaPlusOne, formulaArg, flags, value;
};
constexpr u32 ITEM_CODE_WORDS_MAX = 64;
// Kept as its own struct because it sits at two offsets: after two words in RecDetail and after a
// whole RecBasic in RecBasicDetail. Detail() serves both.
struct RecDetailPart {
    u32 def, quantity;
    wchar name[64];
    u32 count;
    u32 code[ITEM_CODE_WORDS_MAX];
};
struct RecDetail {
    u32 id, item;
    RecDetailPart detail;
};
struct RecBasicDetail {
    RecBasic basic;
    RecDetailPart detail;
};
// Values3 passes on all three values whatever count says, and does not read count.
struct RecValues3 {
    u32 id, item, value, count;
    u32 values[3];
};
// The arrays have a fixed size in the record, and the counts say how many entries are meant. The
// counts come from the message, so they must be bounded before they drive a loop.
struct RecPvpEquip {
    u32 id, inventory, count;
    struct {
        u32 equipSlot, pvpItemIndex, unlockCount, unlocks[ITEM_UPGRADE_SLOTS], extra;
    } items[ITEM_PVP_EQUIP_ITEMS];
};

// A text field as its own bounded copy.
template <u32 N> void TextOf(const wchar (&field)[N], wchar (&out)[N + 1]) {
    // The bound is tested before the character is read, so a field without a terminator is not
    // read past its end. With N = 8 and eight characters set, i stops at 8 and the terminator
    // lands in out[8], which is why out has N + 1 places.
    u32 i = 0;
    for (; i < N && field[i]; ++i) out[i] = field[i];
    out[i] = 0;
}

// The cast checks neither size nor message number. A handler must name the struct that belongs to
// the number it is entered under in MakeRecvProcs.
template <typename T> const T &Rec(const void *record) {
    return *(const T *)record;
}

// Logs the failed lookup under the name of the message being handled and returns null, so callers
// need only test the pointer. Handlers for which a missing inventory is no fault call
// ItemInventoryFind directly.
CInventory *Inventory(u32 inventoryId, const char *what) {
    CInventory *inv = ItemInventoryFind(inventoryId);
    if (!inv) ItemCliLogFault("%s: no inventory %u", what, inventoryId);
    return inv;
}

CBag *Bag(u32 bagId, const char *what) {
    CBag *bag = ItemBagFindById(bagId);
    if (!bag) ItemCliLogFault("%s: no bag %u", what, bagId);
    return bag;
}

// ---- handlers

u32 RecvAssign(const void *record, void *) {
    const auto &r = Rec<RecIdThree>(record);
    CItem *item = ItemGet(r.a, "assign");
    if (!item) return 1;
    if (!item->IsDetailHigh()) {
        ItemCliLogFault("assign: item %u has no detail", r.a);
        return 1;
    }
    float seconds;
    // The third value holds the bits of a float inside a u32, so it is copied bitwise; a numeric
    // conversion would give nonsense. The bits 0x3F800000 are 1.0 seconds, which the next step
    // turns into 1000 ms.
    memcpy(&seconds, &r.c, 4);
    // A duration that is not a number or lies below 0 ends the assignment at once.
    double ms = std::isfinite(seconds) && seconds > 0 ? std::floor((double)seconds * 1000.0 + 0.5) : 0.0;
    // Keeps the conversion to an integer in range: a huge but finite duration is cut to 2147483647
    // ms, a little under 25 days.
    if (ms > 0x7FFFFFFF) ms = 0x7FFFFFFF;
    // Any earlier assignment of the item is dropped before the new one is set up. It works by item
    // id, so running it after ItemAssign would hit the new assignment.
    ItemUnassign(r.a);
    item->m_state |= ITEM_STATE_ASSIGNED;
    ItemAssign((u32)ms, r.b, r.a);
    return 1;
}

u32 RecvBookChanged(const void *record, void *) {
    ItemCliBroadcast(UI_MSG_BOOK_CHANGED, {Rec<RecIdValue>(record).a});
    return 1;
}

u32 RecvOpenBook(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    ItemCliBroadcast(UI_MSG_OPEN_BOOK, {r.a, r.b});
    return 1;
}

u32 RecvBookText(const void *record, void *) {
    const auto &r = Rec<RecBookText>(record);
    // The terminated copies live in this stack frame, so the pointers handed to ItemBookTextSet
    // are good only during that call.
    wchar texts[ITEM_BOOK_TEXTS][9];
    const wchar *pointers[ITEM_BOOK_TEXTS];
    for (u32 i = 0; i < ITEM_BOOK_TEXTS; ++i) {
        TextOf(r.texts[i], texts[i]);
        pointers[i] = texts[i];
    }
    ItemBookTextSet(r.row, r.column, pointers);
    return 1;
}

u32 RecvQuantity(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    CItem *item = ItemGet(r.a, "quantity");
    if (!item) return 1;
    ItemSetQuantity(item, r.b);
    // Sent after the quantity is stored, so that listeners reading the item see the new number.
    ItemNotifyChanged(item);
    return 1;
}

u32 RecvCustomName(const void *record, void *) {
    const auto &r = Rec<RecCustomName>(record);
    CItem *item = ItemGet(r.item, "custom name");
    if (!item) return 1;
    wchar text[33];
    TextOf(r.text, text);
    // The item owns its name as a heap string, so the old one is freed before the pointer is
    // overwritten. The new text comes from the record and not from the old name, so freeing first
    // loses nothing.
    FREE(item->m_customName);
    item->m_customName = ItemCliStrDup(text);
    ItemNotifyChanged(item);
    return 1;
}

u32 RecvModelFile(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    // File id 0 is logged and dropped. Other ids go on as a list of one, hence the count of 1 and
    // the address of r.b.
    if (!r.b) {
        ItemCliLogFault("model file 0 for item %u", r.a);
        return 1;
    }
    ItemFileTableAdd(r.a, 1, &r.b);
    return 1;
}

u32 RecvEquipSetReady(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    // Other values of the first field are ignored without a log entry, and the broadcast carries 0
    // in its place.
    if (r.a == 3) ItemCliBroadcast(UI_MSG_EQUIP_SET_READY, {0, r.b});
    return 1;
}

u32 RecvAddToBag(const void *record, void *) {
    const auto &r = Rec<RecIdFour>(record);
    CItem *item = ItemGet(r.b, "add to bag");
    CBag *bag = Bag(r.c, "add to bag");
    // Tested after both lookups, so a message with a bad item and a bad bag logs both.
    if (!item || !bag) return 1;
    ItemInventoryAddItem(bag, r.d, item);
    // A composite item's fileId is requested as a composite once the item lies in its bag; other
    // items need no such request here.
    if (item->m_data.flags & ITEM_FLAG_COMPOSITE) ItemFileTableRequestComposite(item->m_data.fileId);
    return 1;
}

// The fields are a inventory, b kind, c bag slot, d bag id, e a value passed to ItemBagInit, and f
// the item that provides the bag, or 0 for none.
u32 RecvCreateBag(const void *record, void *) {
    const auto &r = Rec<RecIdSix>(record);
    const u32 kind = r.b;
    CInventory *inv = Inventory(r.a, "create bag");
    if (!inv) return 1;
    // A bag that already has this id is released first, so that ItemBagFindById cannot meet two
    // bags with one id. This comes after the inventory check, so a message for an unknown
    // inventory leaves the old bag alone.
    if (CBag *old = ItemBagFindById(r.d)) ItemBagRelease(old);
    u32 bagSlot;
    // The message's slot counts only for carried and storage bags; the auxiliary and single kinds
    // have a fixed slot. Any other kind gets ITEM_BAG_SLOTS, one past the last valid index, so it
    // names no real slot.
    switch (kind) {
    case ITEM_BAG_KIND_CARRIED:
    case ITEM_BAG_KIND_STORAGE: bagSlot = r.c; break;
    case ITEM_BAG_KIND_AUX: bagSlot = ITEM_BAG_SLOT_AUX; break;
    case ITEM_BAG_KIND_SINGLE: bagSlot = ITEM_BAG_SLOT_SINGLE; break;
    default: bagSlot = ITEM_BAG_SLOTS; break;
    }
    CItem *bagItem = r.f ? ItemFind(r.f) : nullptr;
    CBag *bag = ItemBagCreate();
    ItemBagInit(bag, kind, bagSlot, r.d, r.e, bagItem);
    if (bagItem) bagItem->m_state |= ITEM_FLAG_INTERNAL_INVENTORY;
    // Attached last, when the bag already has its kind, slot and id from ItemBagInit.
    ItemInventoryAttachBag(inv, bag);
    return 1;
}

// Shared body of the four gold handlers below. The amount is unsigned, so the direction travels in
// decrease and the choice of carried or stored gold in storage.
u32 Gold(const void *record, bool storage, bool decrease) {
    const auto &r = Rec<RecIdTwo>(record);
    if (CInventory *inv = Inventory(r.a, "gold")) ItemInventoryChangeGold(inv, storage, decrease, r.b);
    return 1;
}
u32 RecvGoldAdd(const void *record, void *) {
    return Gold(record, false, false);
}
u32 RecvGoldStorageAdd(const void *record, void *) {
    return Gold(record, true, false);
}
u32 RecvGoldTake(const void *record, void *) {
    return Gold(record, false, true);
}
u32 RecvGoldStorageTake(const void *record, void *) {
    return Gold(record, true, true);
}

u32 RecvInventoryDrop(const void *record, void *) {
    // An unknown inventory is passed over without a log entry, unlike in RecvInventoryDestroy,
    // which otherwise does the same.
    if (CInventory *inv = ItemInventoryFind(Rec<RecIdValue>(record).a)) ItemInventoryDestroy(inv);
    return 1;
}

u32 RecvCompact(const void *record, void *) {
    // The bag is found by its id alone; the inventory named in the first field is not looked up.
    if (CBag *bag = Bag(Rec<RecIdTwo>(record).b, "compact")) ItemInventoryCompactBag(bag);
    return 1;
}

u32 RecvInventoryCreate(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    // An inventory that exists is kept as it is, with its bags, and the message is dropped.
    if (ItemInventoryFind(r.a)) {
        ItemCliLogFault("inventory %u exists already", r.a);
        return 1;
    }
    ItemInventoryCreate(r.a, r.b != 0);
    return 1;
}

u32 RecvInventoryDestroy(const void *record, void *) {
    if (CInventory *inv = Inventory(Rec<RecIdValue>(record).a, "destroy")) ItemInventoryDestroy(inv);
    return 1;
}

u32 RecvEquipBag(const void *record, void *) {
    const auto &r = Rec<RecIdFive>(record);
    CInventory *inv = Inventory(r.a, "equip bag");
    CItem *item = ItemGet(r.e, "equip bag");
    if (!inv || !item) return 1;
    // This is only logged; the bag item is still equipped. A missing inventory or item, by
    // contrast, ends the handler above.
    if (!item->m_containerBag) ItemCliLogFault("bag item %u lies in no bag", r.e);
    ItemInventoryEquipBagItem(inv, r.b, r.c, r.d, item);
    return 1;
}

u32 RecvSetEquipSet(const void *record, void *) {
    const auto &r = Rec<RecIdFour>(record);
    if (CInventory *inv = Inventory(r.a, "weapon set"))
        ItemInventorySetEquipSet(inv, r.b, r.c ? ItemFind(r.c) : nullptr, r.d ? ItemFind(r.d) : nullptr);
    return 1;
}

u32 RecvSelectSet(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    if (CInventory *inv = Inventory(r.a, "select set")) ItemInventorySelectSet(inv, r.b);
    return 1;
}

u32 RecvResize(const void *record, void *) {
    const auto &r = Rec<RecIdThree>(record);
    if (CBag *bag = Bag(r.b, "resize")) ItemInventoryResizeBag(bag, r.c);
    return 1;
}

u32 RecvMove(const void *record, void *) {
    const auto &r = Rec<RecIdFour>(record);
    CItem *item = ItemGet(r.b, "move");
    CBag *bag = Bag(r.c, "move");
    if (item && bag) ItemInventoryMoveItem(item, bag, r.d);
    return 1;
}

u32 RecvSwapBags(const void *record, void *) {
    const auto &r = Rec<RecIdThree>(record);
    // Swapping a slot with itself changes nothing, so it ends here, even before the inventory is
    // looked up.
    if (r.b == r.c) return 1;
    if (CInventory *inv = Inventory(r.a, "swap bags")) ItemInventorySwapBasicBags(inv, r.b, r.c);
    return 1;
}

u32 RecvRemove(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    // The unlogged lookup makes removal of an item that is already gone a plain no-op.
    if (CItem *item = ItemFind(r.b)) ItemInventoryRemoveFromInventory(item);
    return 1;
}

u32 RecvDetachBag(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    CInventory *inv = Inventory(r.a, "detach bag");
    CBag *bag = Bag(r.b, "detach bag");
    if (!inv || !bag) return 1;
    // Remembered before the detach, because the link from the item back to the bag still has to be
    // cut afterwards.
    CItem *bagItem = bag->m_bagItem;
    ItemInventoryDetachBag(inv, bag);
    // The item's link is cleared only while it still points at this bag; if the item provides
    // another bag by now, that link must survive. The bag's own link is cleared in either case.
    if (bagItem && bagItem->m_bag == bag) bagItem->m_bag = nullptr;
    bag->m_bagItem = nullptr;
    return 1;
}

u32 RecvHeldItem(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    // Item id 0 passes null, meaning that nothing is held.
    if (CInventory *inv = Inventory(r.a, "held item")) ItemInventorySetHeldItem(inv, r.b ? ItemFind(r.b) : nullptr);
    return 1;
}

u32 RecvSwapItems(const void *record, void *) {
    const auto &r = Rec<RecIdThree>(record);
    CItem *a = ItemGet(r.b, "swap"), *b = ItemGet(r.c, "swap");
    if (a && b) ItemInventorySwapItems(a, b);
    return 1;
}

u32 RecvUnequipBag(const void *record, void *) {
    const auto &r = Rec<RecIdFour>(record);
    CInventory *inv = Inventory(r.a, "unequip bag");
    CItem *item = ItemGet(r.b, "unequip bag");
    CBag *target = Bag(r.c, "unequip bag");
    if (!inv || !item || !target) return 1;
    CBag *provided = item->m_bag;
    // The item must provide a bag, that bag must sit in one of the basic slots, and this inventory
    // must hold that same bag in that slot. The order matters: the slot is range-checked before it
    // indexes m_bag.
    if (!provided || provided->m_bagSlot > ITEM_BAG_SLOT_BASIC_LAST || inv->m_bag[provided->m_bagSlot] != provided) {
        ItemCliLogFault("bag item %u provides no carried bag", r.b);
        return 1;
    }
    // Putting the item into the bag it provides would leave it inside a bag that has just been
    // detached, so nothing is changed.
    if (provided == target) {
        ItemCliLogFault("bag item %u into its own bag", r.b);
        return 1;
    }
    // The bag leaves the inventory and both links between bag and item are cut before the item is
    // stored. From then on it is an ordinary item lying in the target bag.
    ItemInventoryDetachBag(inv, provided);
    provided->m_bagItem = nullptr;
    item->m_bag = nullptr;
    ItemInventoryAddItem(target, r.d, item);
    return 1;
}

u32 RecvSkillTome(const void *record, void *) {
    const auto &r = Rec<RecIdThree>(record);
    ItemCliBroadcast(UI_MSG_OPEN_SKILL_TOME, {r.a, r.b, r.c});
    return 1;
}

u32 RecvQuotedPrice(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    CItem *item = ItemGet(r.a, "quoted price");
    if (!item) return 1;
    ItemSetQuotedPrice(r.a, r.b);
    ItemNotifyChanged(item);
    return 1;
}

u32 RecvQuotedPriceClear(const void *record, void *) {
    const u32 itemId = Rec<RecIdValue>(record).a;
    CItem *item = ItemGet(itemId, "quoted price");
    if (!item) return 1;
    // A price of 0 stands for no quote; this is how a quote set by RecvQuotedPrice is withdrawn.
    ItemSetQuotedPrice(itemId, 0);
    ItemNotifyChanged(item);
    return 1;
}

u32 RecvMarketEntry(const void *record, void *) {
    const auto &r = Rec<RecIdFour>(record);
    ItemMarketAddEntry(r.a, r.b, r.c, r.d);
    return 1;
}

u32 RecvMarketCommit(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    ItemMarketCommitList(r.a, r.b);
    return 1;
}

u32 RecvAssignEnd(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    CItem *item = ItemGet(r.a, "assignment end");
    if (!item) return 1;
    ItemUnassign(r.a);
    // After this message the item no longer counts as assignable. The flag is cleared in the
    // item's data, whereas RecvAssign marks an assignment in m_state.
    item->m_data.flags &= ~ITEM_FLAG_ASSIGNABLE;
    // An item with agent id 0 has no view to hand over.
    if (item->m_agentId) g_gameAvSeam.Get()->avItemViewHandOver(item->m_agentId, r.b);
    return 1;
}

u32 RecvProfession(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    // Only the low byte is kept, so 259 would be stored as 3. No change notice is sent from here.
    if (CItem *item = ItemGet(r.a, "profession")) item->m_profession = (u8)r.b;
    return 1;
}

u32 RecvCreationF5(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    // Broadcast only when both ids are the same and not 0; any other pair is ignored.
    if (r.a && r.a == r.b) ItemCliBroadcast(UI_MSG_ITEM_CREATION_F5, {r.a});
    return 1;
}

u32 RecvPvpEquip(const void *record, void *) {
    const auto &r = Rec<RecPvpEquip>(record);
    CInventory *inv = ItemInventoryFind(r.inventory);
    // The answer is kept only if ItemCliInventoryRequestPvpEquip has already made the m_equipSpec
    // block for this inventory. Without one the message is dropped without a log entry.
    if (!inv || !inv->m_equipSpec) return 1;
    AccountTemplateEquipData &data = inv->m_equipSpec->data;
    // The count is cut to the number of entries the record really has, since it bounds the loop
    // below.
    const u32 count = r.count < ITEM_PVP_EQUIP_ITEMS ? r.count : ITEM_PVP_EQUIP_ITEMS;
    data.itemCount = count;
    for (u32 i = 0; i < count; ++i) {
        AccountTemplateEquipItem &out = data.item[i];
        out.equipSlot = r.items[i].equipSlot;
        out.pvpItemIndex = r.items[i].pvpItemIndex;
        out.unlockCount = r.items[i].unlockCount;
        const u32 unlocks = out.unlockCount < ITEM_UPGRADE_SLOTS ? out.unlockCount : ITEM_UPGRADE_SLOTS;
        for (u32 u = 0; u < unlocks; ++u) out.unlockId[u] = r.items[i].unlocks[u];
        // The record's last word of each entry is stored as the dye colour.
        out.dyeColor = r.items[i].extra;
    }
    // Set once the entries are filled and before the broadcast, so a listener that checks valid
    // finds complete data.
    inv->m_equipSpec->valid = 1;
    ItemCliBroadcast(UI_MSG_EQUIP_SPEC_CHANGED, {inv->m_id});
    return 1;
}

u32 RecvCreationReplace(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    const u32 newItem = r.a, oldItem = r.b;
    // The pair selects the outcome. With new 9 and old 9, only F9 goes out. With new 9 and old 7,
    // item 7 is released, then F7 with 7 and F6 with 9 follow. With new 0 and old 7, only the F7
    // part runs, and with new 9 and old 0, only F6.
    if (newItem && newItem == oldItem) {
        ItemCliBroadcast(UI_MSG_ITEM_CREATION_F9, {newItem});
        return 1;
    }
    if (oldItem) {
        if (CItem *item = ItemGet(oldItem, "replaced item")) {
            // The item must leave its bag before it is released, or the bag would keep a pointer
            // to it.
            if (item->m_containerBag) ItemInventoryRemoveFromInventory(item);
            ItemRelease(item);
        }
        // Sent even if the old item was not found. It comes after the release, so listeners should
        // use the number and not expect to find the item.
        ItemCliBroadcast(UI_MSG_ITEM_CREATION_F7, {oldItem});
    }
    if (newItem) ItemCliBroadcast(UI_MSG_ITEM_CREATION_F6, {newItem});
    return 1;
}

// The record of an item that comes anew: out of its bag, off the market lists, released.
void Replace(u32 itemId) {
    CItem *item = ItemFind(itemId);
    // An unknown id is the normal case for a brand-new item, so it is not logged.
    if (!item) return;
    ItemMarketRemoveItem(itemId);
    if (item->m_containerBag) ItemInventoryRemoveItem(item);
    // Equip sets refer to items apart from the bags, so they are cleaned separately. The release
    // comes last because the steps before it still work on the item.
    if (item->m_equipSetMask) ItemInventoryDropFromSets(item);
    ItemRelease(item);
}

// Stores the record and returns whether the item was already known. Callers send a change notice
// only in that case.
bool Basic(const RecBasic &r) {
    bool existed = false;
    ItemSetBasic(r.item, r.fileId, r.type, r.material, r.color, r.formulaPlusOne, r.formulaArg, r.flags, r.value,
                 &existed);
    return existed;
}

void Detail(u32 itemId, const RecDetailPart &d) {
    wchar name[65];
    TextOf(d.name, name);
    // The number of code words is cut to the size of the array, so ItemSetDetail is not told to
    // read past the record: a count of 70 becomes 64.
    const u32 count = d.count < ITEM_CODE_WORDS_MAX ? d.count : ITEM_CODE_WORDS_MAX;
    ItemSetDetail(itemId, d.def, d.quantity, name, d.code, count);
}

u32 RecvBasic(const void *record, void *) {
    const auto &r = Rec<RecBasic>(record);
    // A newly made item gets no change notice here; an updated one is looked up again by id for
    // the notice.
    if (Basic(r))
        if (CItem *item = ItemFind(r.item)) ItemNotifyChanged(item);
    return 1;
}

u32 RecvBasicNew(const void *record, void *) {
    const auto &r = Rec<RecBasic>(record);
    // The old item is cleared away first, so that RecvBasic builds a fresh one and does not write
    // over leftovers such as its bag place or set membership.
    Replace(r.item);
    return RecvBasic(record, nullptr);
}

u32 RecvDetail(const void *record, void *) {
    const auto &r = Rec<RecDetail>(record);
    Detail(r.item, r.detail);
    return 1;
}

u32 RecvBasicDetail(const void *record, void *) {
    const auto &r = Rec<RecBasicDetail>(record);
    // Remembered from before the detail is stored. The single notice goes out after both halves
    // are in place, so listeners do not see new basic data beside old detail.
    const bool existed = Basic(r.basic);
    Detail(r.basic.item, r.detail);
    if (existed)
        if (CItem *item = ItemFind(r.basic.item)) ItemNotifyChanged(item);
    return 1;
}

u32 RecvBasicDetailNew(const void *record, void *) {
    Replace(Rec<RecBasicDetail>(record).basic.item);
    return RecvBasicDetail(record, nullptr);
}

// Shared by the salvage and upgrade handlers, whose records are alike; only the UI message
// differs.
u32 Values3(const void *record, u32 msg) {
    const auto &r = Rec<RecValues3>(record);
    ItemCliBroadcast(msg, {r.item, r.value, r.values[0], r.values[1], r.values[2]});
    return 1;
}
u32 RecvSalvage(const void *record, void *) {
    return Values3(record, UI_MSG_ITEM_SALVAGE);
}
u32 RecvUpgradeApply(const void *record, void *) {
    return Values3(record, UI_MSG_ITEM_UPGRADE_APPLY);
}

// The handler table holds plain function pointers, so the UI message is fixed as a template
// argument, giving one function for each message. The record is not read here, because these
// messages carry nothing to pass on.
template <u32 Msg> u32 RecvBare(const void *, void *) {
    FrameBroadcastMessage(Msg, nullptr, nullptr);
    return 1;
}
template <u32 Msg> u32 RecvValue(const void *record, void *) {
    ItemCliBroadcast(Msg, {Rec<RecIdValue>(record).a});
    return 1;
}
template <u32 Msg> u32 RecvPair(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    ItemCliBroadcast(Msg, {r.a, r.b});
    return 1;
}

u32 RecvAgentValue(const void *record, void *) {
    const auto &r = Rec<RecIdTwo>(record);
    // The arguments swap places: the call takes the record's second field first.
    g_gameAvSeam.Get()->avAgentQueueValue(r.b, r.a);
    return 1;
}

ItCliApiRecvProcs MakeRecvProcs() {
    // Starting from the defaults keeps a valid handler for the numbers not set below, such as
    // 0x13c and 0x149.
    ItCliApiRecvProcs p = g_itCliApiRecvSeam.Defaults();
    p.msg0x134 = RecvAssign;
    p.msg0x135 = RecvBookChanged;
    p.msg0x136 = RecvOpenBook;
    p.msg0x137 = RecvBookText;
    p.msg0x138 = RecvQuantity;
    p.msg0x139 = RecvCustomName;
    p.msg0x13a = RecvModelFile;
    p.msg0x13b = RecvEquipSetReady;
    p.msg0x13d = RecvAddToBag;
    p.msg0x13e = RecvCreateBag;
    p.msg0x13f = RecvGoldAdd;
    p.msg0x140 = RecvGoldStorageAdd;
    p.msg0x141 = RecvInventoryDrop;
    p.msg0x142 = RecvCompact;
    p.msg0x143 = RecvInventoryCreate;
    p.msg0x144 = RecvInventoryDestroy;
    p.msg0x145 = RecvEquipBag;
    p.msg0x146 = RecvSetEquipSet;
    p.msg0x147 = RecvSelectSet;
    p.msg0x148 = RecvResize;
    p.msg0x14a = RecvMove;
    p.msg0x14b = RecvSwapBags;
    p.msg0x14c = RecvRemove;
    p.msg0x14d = RecvDetachBag;
    p.msg0x14e = RecvGoldTake;
    p.msg0x14f = RecvGoldStorageTake;
    p.msg0x150 = RecvHeldItem;
    p.msg0x151 = RecvSwapItems;
    p.msg0x152 = RecvUnequipBag;
    p.msg0x153 = RecvSkillTome;
    p.msg0x154 = RecvQuotedPrice;
    p.msg0x155 = RecvQuotedPriceClear;
    p.msg0x156 = RecvMarketEntry;
    p.msg0x157 = RecvMarketCommit;
    p.msg0x158 = RecvAssignEnd;
    p.msg0x159 = RecvProfession;
    p.msg0x15a = RecvCreationF5;
    p.msg0x15b = RecvPvpEquip;
    p.msg0x15c = RecvCreationReplace;
    p.msg0x15d = RecvBasic;
    p.msg0x15e = RecvBasicNew;
    p.msg0x15f = RecvDetail;
    p.msg0x160 = RecvBasicDetail;
    p.msg0x161 = RecvBasicDetailNew;
    p.msg0x162 = RecvSalvage;
    p.msg0x163 = RecvBare<UI_MSG_CLOSE_SALVAGE>;
    p.msg0x164 = RecvBare<UI_MSG_ITEM_FD>;
    p.msg0x165 = RecvBare<UI_MSG_ITEM_ACK_REQUEST>;
    p.msg0x166 = RecvValue<UI_MSG_ITEM_ACK_REQUEST_NEXT>;
    p.msg0x167 = RecvAgentValue;
    p.msg0x168 = RecvPair<UI_MSG_OPEN_INV_UPGRADE>;
    p.msg0x169 = RecvUpgradeApply;
    p.msg0x16a = RecvBare<UI_MSG_CLOSE_INV_UPGRADE>;
    p.msg0x16b = RecvBare<UI_MSG_ITEM_109>;
    p.msg0x16c = RecvValue<UI_MSG_ITEM_10A>;
    return p;
}
// The tables have static lifetime because ItemCliRegister hands out their addresses. This one is
// filled during static initialization, so Defaults() must already work at that point.
const ItCliApiRecvProcs s_recvProcs = MakeRecvProcs();
const MissionItemCliProcs s_missionProcs = {ItemCliEnableIconRefresh, ItemCliReset};
const AccountItemCliProcs s_accountProcs = {ItemCliGetPvpUnlockName};

// ---- senders

// The record of an out-message: its id, then each field as a u32 (byte runs as they stand).
class Out {
public:
    // The message number is written first, so it becomes the first word of every record. The calls
    // after it append in order, and that order is the wire layout.
    explicit Out(u32 id) { U32(id); }
    Out &U32(u32 value) {
        // Copying bytewise works at any offset, even where 16-bit values have left m_size off a
        // 4-byte boundary. Nothing here checks the room: the fields of a message must fit in the
        // 128 bytes.
        memcpy(m_bytes + m_size, &value, 4);
        m_size += 4;
        return *this;
    }
    // Writes the count as a u32, then exactly room 16-bit values, with zeros after the used ones,
    // so later fields keep a fixed offset. With count 2 and room 4 that is 4 + 8 = 12 bytes.
    // Values lose their upper 16 bits, and the caller must keep count within room, since the count
    // is written as given.
    Out &U16s(u32 count, const u32 *values, u32 room) {
        U32(count);
        for (u32 i = 0; i < room; ++i) {
            const u16 v = i < count ? (u16)values[i] : 0;
            memcpy(m_bytes + m_size, &v, 2);
            m_size += 2;
        }
        return *this;
    }
    // The same padding with full 32-bit values: unused places are sent as 0 and the array is not
    // read beyond count.
    Out &U32s(u32 count, const u32 *values, u32 room) {
        U32(count);
        for (u32 i = 0; i < room; ++i) U32(i < count ? values[i] : 0);
        return *this;
    }
    // True means that the record was handed to the seam, not that the server accepted the request.
    // The senders return it as their result, so their false means that nothing was sent.
    bool Send() {
        g_itemCliGcSeam.Get()->send(m_size, m_bytes);
        return true;
    }

private:
    alignas(4) u8 m_bytes[128];
    u32 m_size = 0;
};

// A check for the log alone in practice: the senders below ignore the result and still send,
// leaving the decision to the server.
bool Exists(u32 itemId, const char *what) {
    if (itemId && ItemFind(itemId)) return true;
    ItemCliLogFault("%s: no item %u", what, itemId);
    return false;
}

// The bag id a bag slot of the player's inventory names for a request: 0 for -1 and 21; false when the slot
// holds no bag.
bool TargetBagId(i32 bagSlot, u32 *bagId) {
    *bagId = 0;
    if (bagSlot == -1 || bagSlot == (i32)ITEM_BAG_SLOTS) return true;
    // The range is checked before the slot indexes m_bag. A missing player inventory is treated
    // like an empty slot further down and also gives false.
    if (bagSlot < 0 || bagSlot >= (i32)ITEM_BAG_SLOTS) return false;
    const CInventory *inv = ItemCliGetContext()->playerInventory;
    const CBag *bag = inv ? inv->m_bag[bagSlot] : nullptr;
    if (!bag) return false;
    *bagId = bag->m_bagId;
    return true;
}

// The move rule: the bag a move goes to, or null when nothing is to be sent.
const CBag *MoveTarget(u32 itemId, i32 bagSlot, u32 slot) {
    const CInventory *inv = ItemCliGetContext()->playerInventory;
    if (!inv) {
        ItemCliLogFault("move: no player inventory");
        return nullptr;
    }
    // A slot of -1 asks for the first basic bag, from the lowest slot up, that has a free place.
    // If all are full or absent, no move is sent. The slot within the bag is not chosen here; the
    // caller's value is sent as it stands.
    if (bagSlot == -1) {
        for (u32 s = ITEM_BAG_SLOT_BASIC_FIRST; s <= ITEM_BAG_SLOT_BASIC_LAST; ++s)
            if (const CBag *bag = inv->m_bag[s]; bag && bag->m_usedCount < bag->m_slots.Count()) {
                bagSlot = (i32)s;
                break;
            }
        if (bagSlot == -1) return nullptr;
    }
    // ITEM_BAG_SLOTS is refused here, whereas TargetBagId accepts it as bag id 0.
    if (bagSlot < 0 || bagSlot >= (i32)ITEM_BAG_SLOTS) return nullptr;
    const CBag *bag = inv->m_bag[bagSlot];
    if (!bag) return nullptr;
    const CItem *item = ItemFind(itemId);
    // The item already lies exactly there, so a request would change nothing. A different slot in
    // the same bag is a real move, and an item that is not known is let through.
    if (item && item->m_containerBag == bag && item->m_slot == slot) return nullptr;
    return bag;
}

// The other world clients' view of items (game/clientseam.h): the same data block under the clients' name.
#define SAME_FIELD(f) (offsetof(ClientItemData, f) == offsetof(ItemCliData, f))
// ClientItemGetData casts one struct to the other, so the sizes and the offsets of the listed
// fields must agree. A change to one struct alone then stops the build instead of giving clients
// wrong fields.
static_assert(sizeof(ClientItemData) == sizeof(ItemCliData) && SAME_FIELD(fileId) && SAME_FIELD(type) &&
              SAME_FIELD(material) && SAME_FIELD(color) && SAME_FIELD(value) && SAME_FIELD(flags) &&
              SAME_FIELD(def));
#undef SAME_FIELD
const ClientItemData *ClientItemGetData(u32 itemId) {
    return (const ClientItemData *)ItemCliGetData(itemId);
}
const ClientItemProcs s_clientProcs = {ClientItemGetData, ItemCliGetPlayerInventoryId, ItemCliInventoryGetEquipped,
                                       ItemCliGetQuantity};

} // namespace

// Until this has run, the seams do not reach the tables of this module, so it must come before
// item messages are expected.
void ItemCliRegister() {
    g_itCliApiRecvSeam.Register(&s_recvProcs);
    g_missionItemCliSeam.Register(&s_missionProcs);
    g_accountItemCliSeam.Register(&s_accountProcs);
    g_clientItemSeam.Register(&s_clientProcs);
}

void ItemCliInventoryRequestPvpEquip(u32 inventoryId) {
    CInventory *inv = Inventory(inventoryId, "PvP equipment");
    if (inv) {
        if (!inv->m_equipSpec) {
            inv->m_equipSpec = (CInventory::EquipSpec *)ALLOC(sizeof(CInventory::EquipSpec));
            *inv->m_equipSpec = {};
        }
        // Marks the data as stale until RecvPvpEquip sets it to 1. It is done before the request
        // goes out, so it cannot wipe the mark set by the answer.
        inv->m_equipSpec->valid = 0;
    }
    // Sent even when the inventory is unknown; in that case there is no block to receive the
    // answer.
    Out(131).U32(inventoryId).Send();
}

bool ItemCliBookAction(u32 bookItemId) {
    Exists(bookItemId, "book");
    return Out(99).U32(bookItemId).Send();
}

bool ItemCliBookInsertPage(u32 bookItemId, u32 pageItemId, u32 pageIndex) {
    Exists(bookItemId, "book");
    Exists(pageItemId, "book page");
    return Out(100).U32(bookItemId).U32(pageItemId).U32(pageIndex).Send();
}

bool ItemCliBookRemovePage(u32 bookItemId, u32 page, i32 bagSlot, u32 slot) {
    Exists(bookItemId, "book");
    if (page >= ITEM_BOOK_PAGES) ItemCliLogFault("book page %u", page);
    u32 bagId;
    // Unlike the checks above, which only log, a slot that holds no bag stops the request.
    if (!TargetBagId(bagSlot, &bagId)) return false;
    return Out(101).U32(bookItemId).U32(page).U32(bagId).U32(slot).Send();
}

bool ItemCliDestroy(u32 itemId) {
    Exists(itemId, "destroy");
    return Out(103).U32(itemId).Send();
}

bool ItemCliDyeMix(u32 targetItemId, u32 count, const u32 *dyeItemIds) {
    Exists(targetItemId, "dye target");
    // An empty mix is logged but still sent, with a count of 0. Too many dyes are cut to the
    // maximum, which keeps the count within the places that U32s writes.
    if (!count || count > ITEM_DYE_MIX_MAX) {
        ItemCliLogFault("dye mix of %u dyes", count);
        if (count > ITEM_DYE_MIX_MAX) count = ITEM_DYE_MIX_MAX;
    }
    for (u32 i = 0; i < count; ++i) Exists(dyeItemIds[i], "dye");
    return Out(104).U32(targetItemId).U32s(count, dyeItemIds, ITEM_DYE_MIX_MAX).Send();
}

bool ItemCliEquipBag(u32 bagItemId, u32 bagSlot) {
    const CItem *item = ItemFind(bagItemId);
    // The item must be of the bag type and must not already provide a bag. A miss is logged and
    // the request still goes out.
    if (!item || item->m_data.type != ITEM_TYPE_BAG || item->m_bag)
        ItemCliLogFault("equip bag: item %u is no free bag", bagItemId);
    // Slots travel one higher than they are counted here: slot 0 is sent as 1.
    return Out(105).U32(bagItemId).U32(bagSlot + 1).Send();
}

bool ItemCliUseOnItem(u32 sourceItemId, u32 targetItemId) {
    Exists(sourceItemId, "use on");
    Exists(targetItemId, "use on");
    return Out(106).U32(sourceItemId).U32(targetItemId).Send();
}

bool ItemCliUseSkillTome(u32 tomeItemId, u32 skillId) {
    Exists(tomeItemId, "skill tome");
    return Out(107).U32(tomeItemId).U32(skillId).Send();
}

bool ItemCliUse(u32 itemId) {
    Exists(itemId, "use");
    return Out(110).U32(itemId).Send();
}

bool ItemCliMove(u32 itemId, i32 bagSlot, u32 slot) {
    const CBag *bag = MoveTarget(itemId, bagSlot, slot);
    if (!bag) return false;
    return Out(112).U32(itemId).U32(bag->m_bagId).U32(slot).Send();
}

bool ItemCliMoveQuantity(u32 itemId, u32 quantity, i32 bagSlot, u32 slot) {
    const CItem *item = ItemFind(itemId);
    // More than the stack holds is refused, while the whole stack is allowed. An item that is not
    // known cannot be checked and passes.
    if (item && item->m_quantity < quantity) return false;
    const CBag *bag = MoveTarget(itemId, bagSlot, slot);
    if (!bag) return false;
    return Out(115).U32(itemId).U32(quantity).U32(bag->m_bagId).U32(slot).Send();
}

bool ItemCliAcceptAll() {
    const CInventory *inv = ItemCliGetContext()->playerInventory;
    const CBag *bag = inv ? inv->m_bag[ITEM_BAG_SLOT_AUX] : nullptr;
    if (!bag) return false;
    return Out(113).U32(bag->m_bagId).Send();
}

bool ItemCliSwapBags(i32 fromBagSlot, i32 toBagSlot) {
    const CInventory *inv = ItemCliGetContext()->playerInventory;
    // The range tests stand before the lookup in m_bag, which relies on them. The source slot must
    // hold a bag; the target slot is not looked up, so it may be empty.
    if (fromBagSlot < 0 || toBagSlot < 0 || fromBagSlot >= (i32)ITEM_BAG_SLOTS || !inv || !inv->m_bag[fromBagSlot]) {
        ItemCliLogFault("swap bags %d and %d", fromBagSlot, toBagSlot);
        return false;
    }
    return Out(114).U32((u32)fromBagSlot).U32((u32)toBagSlot).Send();
}

bool ItemCliUseOnInventoryItem(u32 targetInventoryId, u32 sourceItemId, u32 targetItemId) {
    if (!targetInventoryId || !ItemInventoryFind(targetInventoryId))
        ItemCliLogFault("use on inventory item: no inventory %u", targetInventoryId);
    Exists(sourceItemId, "use on inventory item");
    Exists(targetItemId, "use on inventory item");
    return Out(117).U32(targetInventoryId).U32(sourceItemId).U32(targetItemId).Send();
}

bool ItemCliSalvageCancel() {
    return Out(118).Send();
}
bool ItemCliSalvageConfirm() {
    return Out(119).Send();
}
bool ItemCliSalvageDefault() {
    return Out(120).Send();
}
bool ItemCliSalvageChoose(u32 choice) {
    return Out(121).U32(choice).Send();
}

bool ItemCliMoveGold(u32 characterGold, u32 storageGold) {
    return Out(122).U32(characterGold).U32(storageGold).Send();
}

bool ItemCliUnequipBag(u32 bagItemId, i32 bagSlot, u32 slot) {
    const CItem *item = ItemFind(bagItemId);
    if (!item || !item->m_bag) ItemCliLogFault("unequip bag: item %u provides no bag", bagItemId);
    u32 bagId = 0;
    // A slot without a bag falls back to bag id 0, the same value as for -1, so the request is
    // still sent. ItemCliBookRemovePage refuses in the same case.
    if (!TargetBagId(bagSlot, &bagId)) bagId = 0;
    // The slot is sent one higher, as in ItemCliEquipBag. The sum is unsigned, so a slot of
    // 0xFFFFFFFF wraps to 0.
    return Out(123).U32(bagItemId).U32(bagId).U32(slot + 1).Send();
}

bool ItemCliOpen(u32 itemId) {
    Exists(itemId, "open");
    return Out(124).U32(itemId).Send();
}

bool ItemCliUpgradeApply(u32 value, u32 upgradeItemId) {
    Exists(upgradeItemId, "upgrade");
    return Out(125).U32(value).U32(upgradeItemId).Send();
}

bool ItemCliUpgradeSelectTarget(u32 targetInventoryId, u32 targetItemId) {
    if (!targetInventoryId || !ItemInventoryFind(targetInventoryId))
        ItemCliLogFault("upgrade target: no inventory %u", targetInventoryId);
    Exists(targetItemId, "upgrade target");
    return Out(126).U32(targetInventoryId).U32(targetItemId).Send();
}

bool ItemCliUpgradeCancel() {
    return Out(127).Send();
}
bool ItemCliUpgradeConfirm() {
    return Out(128).Send();
}

bool ItemCliSetCreationColor(u32 equipSlot, u32 color) {
    // Colours 0 to 13 are expected. A value outside the ranges is logged and sent unchanged.
    if (equipSlot >= ITEM_EQUIP_SLOTS || color >= 14)
        ItemCliLogFault("creation colour %u for equip slot %u", color, equipSlot);
    return Out(130).U32(equipSlot).U32(color).Send();
}

bool ItemCliCreatePvpItem(u32 inventoryId, u32 pvpItemIndex, u32 unlockCount, const u32 *unlocks, u32 extra,
                          u32 equipSlot, u32 flag) {
    if (!ItemInventoryFind(inventoryId)) ItemCliLogFault("PvP item: no inventory %u", inventoryId);
    // Cut before the loop below and before U16s, since both read unlocks up to this count. The
    // other checks in this function only log.
    if (unlockCount > ITEM_UPGRADE_SLOTS) {
        ItemCliLogFault("PvP item with %u unlocks", unlockCount);
        unlockCount = ITEM_UPGRADE_SLOTS;
    }
    for (u32 i = 0; i < unlockCount; ++i)
        if (unlocks[i] >= ITEM_PVP_UNLOCK_COUNT) ItemCliLogFault("PvP unlock %u", unlocks[i]);
    if (pvpItemIndex >= ITEM_PVP_ITEM_COUNT) ItemCliLogFault("PvP item %u", pvpItemIndex);
    // A slot equal to ITEM_EQUIP_SLOTS passes without a log entry, unlike in
    // ItemCliSetCreationColor, where the limit itself is already out of range.
    if (equipSlot > ITEM_EQUIP_SLOTS) ItemCliLogFault("PvP item equip slot %u", equipSlot);
    // The unlocks take four 16-bit places whatever their number, so the record is 36 bytes long:
    // three words, the count, 8 bytes of unlocks and three more words. With two unlocks, the last
    // two places are 0.
    return Out(132)
        .U32(inventoryId)
        .U32(pvpItemIndex)
        .U16s(unlockCount, unlocks, 4)
        .U32(extra)
        .U32(equipSlot)
        .U32(flag)
        .Send();
}
