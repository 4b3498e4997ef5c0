// The item client: every item, bag and inventory the game server announced, the names and descriptions of
// items, the items lying in the world and their assignments, the market lists, the books' texts and the
// archive files items need; its message handlers and senders on the item channel. All of it runs on the
// game thread, in the calling thread's context (property slot PROP_SLOT_ITEM).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/text/text.h"
#include "game/mission/account/accttemplcode.h"

constexpr u32 ITEM_TYPES = 46;
constexpr u32 ITEM_TYPE_BAG = 3;
constexpr u32 ITEM_TYPE_COMPONENT = 8;
constexpr u32 ITEM_TYPE_TOOL = 29;
constexpr u32 ITEM_TYPE_GOLD = 20;
constexpr u32 ITEM_TYPE_BOOK = 43;
constexpr u32 ITEM_TYPE_HELD = 6;
constexpr u32 ITEM_EQUIP_SLOTS = 9; // equip slots 0-8; 9 = none
constexpr u32 ITEM_BAG_SLOTS = 21;  // bag slots 0-20; 21 = none
constexpr u32 ITEM_BAG_SLOT_BASIC_FIRST = 0;
constexpr u32 ITEM_BAG_SLOT_BASIC_LAST = 4;
constexpr u32 ITEM_PLAYER_EQUIP_SETS = 4;
constexpr u32 ITEM_TOOLS = 10;
constexpr u32 ITEM_DAMAGE_NONE = 14;
constexpr u32 ITEM_DYE_MIX_MAX = 4;
constexpr u32 ITEM_UPGRADE_SLOTS = 3;
constexpr u32 ITEM_CODE_TERMINATOR = 0xC0000000;
constexpr u32 ITEM_FORMULA_NONE = 1498;
constexpr u32 ITEM_PROFESSION_ANY = 11;
constexpr u32 ITEM_BOOK_PAGES = 18;
constexpr u32 ITEM_MARKET_LISTS = 6;
constexpr u32 ITEM_BOOK_TEXTS = 4;

// Item flags the client reads.
constexpr u32 ITEM_FLAG_VALUE_SHOWN = 0x1;
constexpr u32 ITEM_FLAG_COMPOSITE = 0x4;
constexpr u32 ITEM_FLAG_LOOT_DEF = 0x40;
constexpr u32 ITEM_FLAG_NOT_CUSTOMIZABLE = 0x80;
constexpr u32 ITEM_FLAG_ASSIGNABLE = 0x2000;
constexpr u32 ITEM_FLAG_TWO_HANDED = 0x200000;
constexpr u32 ITEM_FLAG_PVP = 0x10000000;
constexpr u32 ITEM_FLAG_EXTRA_LINE = 0x40000000;

// The item data block.
struct ItemCliData {
    u32 fileId; // model file; 0 is never valid
    u8 type;    // below ITEM_TYPES
    u8 material;
    u16 color; // packed dye colours
    u32 value; // gold value of one item
    u32 flags;
    u32 def; // item definition, or loot definition with ITEM_FLAG_LOOT_DEF
};

// A weapon set: its weapon and off-hand item ids (0: none).
struct ItemCliEquipSet {
    u32 weapon;
    u32 offHand;
};

// The PvP equipment record of an inventory (AccountTemplateEquipData): up to seven items.
constexpr u32 ITEM_PVP_EQUIP_ITEMS = ACCOUNT_TEMPLATE_ITEMS;

// The four texts of a book page cell.
struct ItemBookPage {
    const wchar *texts[ITEM_BOOK_TEXTS];
};

// Registration: the message handlers and the mission client's reset and icon refresh calls.
void ItemCliRegister();

// ---- The context
void ItemCliReset();
bool ItemCliValidate(u32 itemId);
bool ItemCliHasPlayerInventory();
void ItemCliEnableIconRefresh();

// ---- Items
const ItemCliData *ItemCliGetData(u32 itemId); // null for a missing item
u32 ItemCliGetQuantity(u32 itemId);
u32 ItemCliGetFormula(u32 itemId);
u32 ItemCliGetFormulaArg(u32 itemId);
u32 ItemCliGetProfession(u32 itemId);
u32 ItemCliGetEquipSetMask(u32 itemId);
u32 ItemCliGetBagIndex(u32 itemId);
bool ItemCliIsInInventory(u32 itemId);
bool ItemCliIsCustomized(u32 itemId);
bool ItemCliCanCustomize(u32 itemId);
bool ItemCliGetItemDef(u32 itemId, u32 *def);
bool ItemCliGetLootDef(u32 itemId, u32 *def);
u32 ItemCliTypeGetEquipSlot(u32 type);
u32 ItemCliGetEquipSlotMask(u32 itemId);
bool ItemCliCanEquip(u32 itemId);
u32 ItemCliGetDamageType(u32 itemId);
u32 ItemCliGetDyeColors(u32 itemId, u32 *second);
u32 ItemCliGetElement(u32 itemId);
u32 ItemCliGetWeaponVariant(u32 itemId);
u32 ItemCliGetTool(u32 itemId);
u32 ItemCliGetUnlockId(u32 itemId);
u32 ItemCliGetBook(u32 itemId);
u32 ItemCliGetBookPageMask(u32 itemId);
u32 ItemCliGetComponentTargetType(u32 itemId);
u32 ItemCliGetPvpItemIndex(u32 itemId);
bool ItemCliCanApplyComponent(u32 baseItemId, u32 componentItemId);
// The item an item agent shows; 0 when the agent is no item agent.
u32 ItemCliGetAgentItem(u32 agentId);

// The type table: a type's equip slot, name text and component fit flags (type below ITEM_TYPES).
u32 ItemCliTypeGetNameText(u32 type);
u32 ItemCliTypeGetFitFlags(u32 type);

// ---- Bags and inventories
u32 ItemCliGetPlayerInventoryId();
u32 ItemCliGetInventoryId(u32 itemId);
u32 ItemCliGetBagSlot(u32 itemId);
void ItemCliGetBagItemSlot(u32 itemId, u32 *slot, u32 *count);
u32 ItemCliGetEquipSlot(u32 itemId);
bool ItemCliIsBagSlotBasic(u32 bagSlot);
u32 ItemCliBagSlotGetBagId(i32 bagSlot);
u32 ItemCliBagSlotGetItem(u32 bagSlot);
void ItemCliBagSlotGetItems(u32 bagSlot, TArray<u32> *ids);
u32 ItemCliBagSlotGetSize(u32 bagSlot);
u32 ItemCliBagSlotGetItemCount(u32 bagSlot);
u32 ItemCliGetStoragePaneCount();
u32 ItemCliGetGold();
u32 ItemCliGetGoldStorage();
u32 ItemCliInventoryGetEquipped(u32 inventoryId, u32 equipSlot, bool *visible);
u32 ItemCliGetEquipSet();
void ItemCliGetEquipSetItems(u32 set, ItemCliEquipSet *items);
u32 ItemCliInventoryFindNext(u32 def, u32 previousItemId);
void ItemCliInventoryGetItems(u32 inventoryId, u32 limit, u32 *ids, u32 *count);
bool ItemCliInventoryGetPvpEquip(u32 inventoryId, AccountTemplateEquipData *data);
bool ItemCliInventoryHasPvpEquip(u32 inventoryId);
void ItemCliInventoryRequestPvpEquip(u32 inventoryId);

// ---- Names and descriptions (coded strings in the composer's buffers: valid until the next composition)
const TextCoded *ItemCliGetName(u32 itemId, u32 partFlags, u32 count);
void ItemCliGetNameAndDetail(u32 itemId, u32 partFlags, u32 count, u32 level, const TextCoded **name,
                             const TextCoded **description);
void ItemCliGetNameAndDetailBasic(u32 itemId, u32 partFlags, u32 count, const TextCoded **name,
                                  const TextCoded **description);
const TextCoded *ItemCliGetDetail(u32 itemId, u32 partFlags, u32 level);
const TextCoded *ItemCliFormatGold(u32 amount, u32 flag);
const TextCoded *ItemCliGetElementName(u32 element);
void ItemCliGetPvpItemName(u32 pvpItemIndex, u32 partFlags, const TextCoded **name,
                           const TextCoded **description);
void ItemCliGetPvpUnlockName(u32 unlockIndex, u32 partFlags, u32 codeCount, const u32 *code,
                             const TextCoded **name, const TextCoded **description);
bool ItemCliPvpItemGetAttribute(u32 pvpItemIndex, u32 *attribute, u32 *rank);
// The composer itself: any output may be null. Out of range indices in the code words give no text.
void ItemNameCompose(const TextCoded *baseName, u32 count, u32 type, u32 level, u32 partFlags, u32 itemFlags,
                     u32 value, u32 quotedPrice, u32 codeCount, const u32 *code, const TextCoded **fullName,
                     const TextCoded **singleName, const TextCoded **description);

// ---- Market lists and books
bool ItemCliGetBookPage(u32 itemId, u32 column, ItemBookPage *page);
// The entries of a market list (null and 0 when the slot holds no list) and its value.
struct ItemMarketEntry {
    u32 itemId, a, b, time;
};
const ItemMarketEntry *ItemCliMarketGetList(u32 list, u32 *count, u32 *value);

// ---- Senders: each checks its arguments and returns whether it sent.
bool ItemCliBookAction(u32 bookItemId);
bool ItemCliBookInsertPage(u32 bookItemId, u32 pageItemId, u32 pageIndex);
bool ItemCliBookRemovePage(u32 bookItemId, u32 page, i32 bagSlot, u32 slot);
bool ItemCliDestroy(u32 itemId);
bool ItemCliDyeMix(u32 targetItemId, u32 count, const u32 *dyeItemIds);
bool ItemCliEquipBag(u32 bagItemId, u32 bagSlot);
bool ItemCliUseOnItem(u32 sourceItemId, u32 targetItemId);
bool ItemCliUseSkillTome(u32 tomeItemId, u32 skillId);
bool ItemCliUse(u32 itemId);
bool ItemCliMove(u32 itemId, i32 bagSlot, u32 slot);
bool ItemCliAcceptAll();
bool ItemCliSwapBags(i32 fromBagSlot, i32 toBagSlot);
bool ItemCliMoveQuantity(u32 itemId, u32 quantity, i32 bagSlot, u32 slot);
bool ItemCliUseOnInventoryItem(u32 targetInventoryId, u32 sourceItemId, u32 targetItemId);
bool ItemCliSalvageCancel();
bool ItemCliSalvageConfirm();
bool ItemCliSalvageDefault();
bool ItemCliSalvageChoose(u32 choice);
bool ItemCliMoveGold(u32 characterGold, u32 storageGold);
bool ItemCliUnequipBag(u32 bagItemId, i32 bagSlot, u32 slot);
bool ItemCliOpen(u32 itemId);
bool ItemCliUpgradeApply(u32 value, u32 upgradeItemId);
bool ItemCliUpgradeSelectTarget(u32 targetInventoryId, u32 targetItemId);
bool ItemCliUpgradeCancel();
bool ItemCliUpgradeConfirm();
bool ItemCliSetCreationColor(u32 equipSlot, u32 color);
bool ItemCliCreatePvpItem(u32 inventoryId, u32 pvpItemIndex, u32 unlockCount, const u32 *unlocks, u32 extra,
                          u32 equipSlot, u32 flag);
