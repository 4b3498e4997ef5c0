// The item client's records and context, shared by its source files and its tests.
#pragma once

#include "base/core/seam.h"
#include "game/item/cli/itcliapi.h"

#include <unordered_map>

// Item ids up to this one live in the direct table; higher ones in a hash beside it.
constexpr u32 ITEM_DIRECT_ID_LIMIT = 65536;
// State bits of an item.
constexpr u32 ITEM_STATE_ASSIGNED = 0x1;
constexpr u32 ITEM_STATE_DETAIL = 0x2;
constexpr u32 ITEM_FLAG_INTERNAL_INVENTORY = 0x4;
// Bag kinds.
constexpr u32 ITEM_BAG_KIND_CARRIED = 1;
constexpr u32 ITEM_BAG_KIND_EQUIP = 2;
constexpr u32 ITEM_BAG_KIND_AUX = 3;
constexpr u32 ITEM_BAG_KIND_STORAGE = 4;
constexpr u32 ITEM_BAG_KIND_SINGLE = 5;
constexpr u32 ITEM_BAG_KIND_NEW = 7;
constexpr u32 ITEM_BAG_SLOT_AUX = 6;
constexpr u32 ITEM_BAG_SLOT_SINGLE = 5;
// The agent definition of items lying in the world.
constexpr u32 TN_AGENTDEF_ITEM = 4;

namespace ItemClient {

struct CBag;
struct CInventory;

struct CItem {
    u32 m_id = 0;
    u32 m_agentId = 0;
    CBag *m_bag = nullptr;
    CBag *m_containerBag = nullptr;
    u32 *m_code = nullptr;
    u32 m_codeCount = 0;
    wchar *m_customName = nullptr;
    ItemCliData m_data{};
    wchar *m_detailText = nullptr;
    wchar *m_baseName = nullptr;
    wchar *m_fullName = nullptr;
    wchar *m_singleName = nullptr;
    u32 m_state = 0;
    u32 m_quotedPrice = 0;
    u16 m_formula = ITEM_FORMULA_NONE;
    u8 m_formulaArg = 0;
    u16 m_quantity = 0;
    u8 m_equipSetMask = 0;
    u8 m_profession = ITEM_PROFESSION_ANY;
    u8 m_slot = 0;

    bool IsAssigned() const { return m_state & ITEM_STATE_ASSIGNED; }
    bool IsDetailHigh() const { return m_state & ITEM_STATE_DETAIL; }
    bool IsInInventory() const { return m_state & ITEM_FLAG_INTERNAL_INVENTORY; }
    CBag *GetBag() const { return m_bag; }
};

struct CBag {
    u32 m_kind = ITEM_BAG_KIND_NEW;
    u32 m_bagSlot = 0;
    u32 m_bagId = 0;
    CItem *m_bagItem = nullptr;
    u32 m_usedCount = 0;
    CInventory *m_inventory = nullptr;
    TArray<CItem *> m_slots;
    u32 m_index = 0; // its index in the bag table
};

struct CInventory {
    u32 m_id = 0;
    CBag *m_bag[ITEM_BAG_SLOTS] = {};
    CBag *m_bagEquip = nullptr;
    CItem *m_heldItem = nullptr;
    u32 m_storageBagCount = 0;
    CItem *m_equipSet[ITEM_PLAYER_EQUIP_SETS][2] = {};
    u32 m_equipSetCurr = 0;
    struct EquipSpec {
        AccountTemplateEquipData data;
        u32 valid;
    } *m_equipSpec = nullptr;
    u8 m_foreign = 0;
    u32 m_gold = 0;
    u32 m_goldStorage = 0;
};

// The item model file table.
struct CFileTable {
    struct FileDef {
        u32 fileId;
    };
    std::unordered_map<u32, FileDef> m_defs; // by file id
    TArray<u32> m_files{64};
    TArray<u32> m_pendingItems{64};
    bool m_doneProcSet = false;
    bool m_iconRefresh = false;
};

class ItemTimer;

struct MarketList {
    TArray<ItemMarketEntry> entries{16};
    u32 value = 0;
};

struct BookCell {
    wchar *texts[ITEM_BOOK_TEXTS] = {};
};
struct BookRow {
    TArray<BookCell> cells{16};
};

} // namespace ItemClient

struct ItemNameComposer;

struct ItemCliContext {
    std::unordered_map<u32, ItemClient::ItemTimer *> assignTimers;
    TArray<ItemClient::CBag *> bagTable{64};
    TArray<u32> bagFree{64};
    TArray<ItemClient::BookRow *> bookTexts{16};
    ItemClient::CFileTable fileTable;
    TArray<ItemClient::CItem *> itemTable{64};
    std::unordered_map<u32, ItemClient::CItem *> itemHash; // ids of ITEM_DIRECT_ID_LIMIT and above
    std::unordered_map<u32, ItemClient::CInventory *> inventoryTable;
    ItemClient::CInventory *playerInventory = nullptr;
    TArray<ItemMarketEntry> marketPending{16};
    ItemClient::MarketList *market[ITEM_MARKET_LISTS] = {};
    ItemNameComposer *nameComposer = nullptr;
    std::unordered_map<void *, bool> agentLinks; // the links of live item agents, freed with the record
    bool reset = false;
};

ItemCliContext *ItemCliGetContext();
void ItemCliContextDestroy(void *record);

// The game connection and the download layer, direct by default; tests record through them.
struct ItemCliGcProcs {
    void (*send)(u32 bytes, const void *record);
};
extern TSeam<ItemCliGcProcs> g_itemCliGcSeam;
struct ItemCliDownloadProcs {
    u32 (*request)(u32 count, const u32 *fileIds, u32 flags);
    void (*addDoneProc)(void (*proc)(), u32 allStored);
    void (*removeDoneProc)(void (*proc)());
};
extern TSeam<ItemCliDownloadProcs> g_itemCliDownloadSeam;

// Logs a server-order fault (severity 2).
void ItemCliLogFault(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ItemCliBroadcast(u32 msg, std::initializer_list<u32> words);

// The fields of a code word.
inline u32 ItemCodeModifier(u32 word) {
    return (word >> 20) & 0x3FF;
}
inline u32 ItemCodeArgA(u32 word) {
    return (word >> 8) & 0x3FF;
}
inline u32 ItemCodeArgB(u32 word) {
    return word & 0xFF;
}
inline u32 ItemCodeArgFull(u32 word) {
    return word & 0x3FFFF;
}

// Items (itcliitem.cpp).
// The item of a query that needs its detail; null (logged) when the item or its detail is missing.
const ItemClient::CItem *ItemGetDetailed(u32 itemId, const char *what);
ItemClient::CItem *ItemFind(u32 itemId);              // null when missing, silently
ItemClient::CItem *ItemGet(u32 itemId, const char *); // null when missing, logged
void ItemSetBasic(u32 itemId, u32 fileId, u32 type, u32 material, u32 color, u32 formulaPlusOne, u32 formulaArg,
                  u32 flags, u32 value, bool *existed);
void ItemSetDetail(u32 itemId, u32 def, u32 quantity, const wchar *baseName, const u32 *code, u32 count);
void ItemSetQuotedPrice(u32 itemId, u32 amount);
void ItemSetQuantity(ItemClient::CItem *item, u32 quantity);
void ItemRelease(ItemClient::CItem *item);
void ItemNotifyChanged(ItemClient::CItem *item);
void ItemReleaseAll(ItemCliContext *ctx);
u32 ItemCodeGetA(const ItemClient::CItem *item, u32 modifier, u32 fallback);
u32 ItemCodeGetFull(const ItemClient::CItem *item, u32 modifier, u32 fallback);
wchar *ItemCliStrDup(const wchar *text);

// Bags and inventories (itclibag.cpp).
ItemClient::CInventory *ItemInventoryFind(u32 inventoryId);
ItemClient::CInventory *ItemInventoryCreate(u32 inventoryId, bool foreign);
void ItemInventoryDestroy(ItemClient::CInventory *inv);
ItemClient::CBag *ItemBagFindById(u32 bagId);
ItemClient::CBag *ItemBagCreate();
void ItemBagInit(ItemClient::CBag *bag, u32 kind, u32 bagSlot, u32 bagId, u32 size, ItemClient::CItem *bagItem);
void ItemBagRelease(ItemClient::CBag *bag);
void ItemBagDetachItems(ItemClient::CBag *bag);
void ItemBagReleaseAll(ItemCliContext *ctx);
void ItemInventoryAttachBag(ItemClient::CInventory *inv, ItemClient::CBag *bag);
void ItemInventoryEquipBagItem(ItemClient::CInventory *inv, u32 bagSlot, u32 bagId, u32 size,
                               ItemClient::CItem *item);
void ItemInventoryDetachBag(ItemClient::CInventory *inv, ItemClient::CBag *bag);
void ItemInventoryAddItem(ItemClient::CBag *bag, u32 slot, ItemClient::CItem *item);
void ItemInventoryRemoveItem(ItemClient::CItem *item);
void ItemInventoryMoveItem(ItemClient::CItem *item, ItemClient::CBag *bag, u32 slot);
void ItemInventoryRemoveFromInventory(ItemClient::CItem *item);
void ItemInventorySwapItems(ItemClient::CItem *a, ItemClient::CItem *b);
void ItemInventorySetEquipSet(ItemClient::CInventory *inv, u32 set, ItemClient::CItem *weapon,
                              ItemClient::CItem *offHand);
void ItemInventoryDropFromSets(ItemClient::CItem *item);
void ItemInventorySetHeldItem(ItemClient::CInventory *inv, ItemClient::CItem *item);
void ItemInventorySelectSet(ItemClient::CInventory *inv, u32 set);
void ItemInventoryChangeGold(ItemClient::CInventory *inv, bool storage, bool decrease, u32 amount);
void ItemInventorySwapBasicBags(ItemClient::CInventory *inv, u32 first, u32 second);
void ItemInventoryCompactBag(ItemClient::CBag *bag);
void ItemInventoryResizeBag(ItemClient::CBag *bag, u32 size);
bool ItemEquippedVisible(const ItemClient::CItem *item);
void ItemInventoryForgetItem(ItemClient::CItem *item);

// The model file table (itclifile.cpp).
void ItemFileTableAdd(u32 itemId, u32 count, const u32 *fileIds);
void ItemFileTableRequestComposite(u32 compositeFileId);
void ItemFileTableOnDownloadsDone();
void ItemFileTableReset();

// Market lists and books (itclimarket.cpp).
void ItemMarketAddEntry(u32 itemId, u32 a, u32 b, u32 ageSeconds);
void ItemMarketCommitList(u32 list, u32 value);
void ItemMarketRemoveItem(u32 itemId);
void ItemMarketClear();
void ItemBookTextSet(u32 row, u32 column, const wchar *const texts[ITEM_BOOK_TEXTS]);
void ItemBookTextsFree(ItemCliContext *ctx);

// Ground items and assignments (itcliground.cpp).
void ItemAgentRegister();
void ItemAssign(u32 delayMs, u32 owner, u32 itemId);
void ItemUnassign(u32 itemId);
void ItemTimersDestroyAll(ItemCliContext *ctx);
void ItemAgentLinksFree(ItemCliContext *ctx);

// The name composer (itcliname.cpp).
ItemNameComposer *ItemNameComposerCreate();
void ItemNameComposerDestroy(ItemNameComposer *composer);
// Recomposes an item's cached texts; with keepSingle its single name stays.
void ItemRecomposeCached(ItemClient::CItem *item, bool keepSingle);
