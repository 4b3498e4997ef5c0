// Item records, their code words, the item type table and the read-only queries about items.
#include "base/core/heap.h"
#include "engine/agent/agapi.h"
#include "engine/frame/frame.h"
#include "game/const/constitem.h"
#include "game/const/constitempvp.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliint.h"
#include "game/seam/avseam.h"
#include "game/seam/cpsseam.h"

#include <new>

using namespace ItemClient;

namespace {

// Keeps the client's item records and answers questions about them. ItemSetBasic creates or resets
// a record, ItemSetDetail then adds its names and code words, and ItemRelease unhooks and frees
// it. Records are found by id in a flat table below ITEM_DIRECT_ID_LIMIT and in a hash from there
// on, both held by the shared context. Queries hand back a neutral value when the record is
// missing, and many read one code word through FindWord. What depends on the item type alone comes
// from a table built at compile time.
constexpr u32 TEXT_NONE = 100298;

// In fitFlags, bits 0x1 to 0x20 are target families, 0x40, 0x80 and 0x100 admit one component kind
// each, and 0x200 adds a condition for the last kind. ItemCliCanApplyComponent reads them.
struct TypeRow {
    u8 equipSlot;
    u32 nameText;
    u32 fitFlags;
};

struct TypeTable {
    TypeRow rows[ITEM_TYPES];
    constexpr TypeTable() : rows() {
        // Types the list below leaves out, such as 3, 14 and 23, keep this row: slot 9, no name
        // and no fit bits.
        for (TypeRow &row : rows) row = {9, TEXT_NONE, 0};
        struct Set {
            u32 type, slot, text, fit;
        };
        // Because s_types is constexpr, a type number at or past ITEM_TYPES in this list fails to
        // build instead of writing outside rows.
        const Set sets[] = {
            {0, 2, 37284, 0},      {1, 0, TEXT_NONE, 0x400}, {2, 0, 37285, 0x1E9},     {4, 5, 37287, 0x182},
            {5, 0, 37288, 0x1E9},  {6, 0, TEXT_NONE, 0x400}, {7, 2, 37289, 0x182},     {8, 9, 37290, 0},
            {9, 9, 37291, 0},      {10, 9, 37292, 0},        {11, 9, 37293, 0},        {12, 1, 37294, 0x351},
            {13, 6, 37295, 0x182}, {15, 0, 37297, 0x1E9},    {16, 4, 37308, 0x182},    {17, 9, 37309, 0},
            {18, 9, 37310, 0},     {19, 3, 37311, 0x182},    {20, 9, 37312, 0},        {21, 9, 37313, 0},
            {22, 0, 37314, 0x365}, {24, 1, 37316, 0x351},    {25, 2, TEXT_NONE, 0x400}, {26, 0, 37317, 0x1E5},
            {27, 0, 37318, 0x1E9}, {28, 0, 37319, 0x400},    {29, 9, 37320, 0},        {30, 9, 37322, 0},
            {31, 9, 37379, 0},     {32, 0, 37380, 0x1E9},    {33, 9, TEXT_NONE, 0},    {34, 9, 37381, 0},
            {35, 0, 37382, 0x1E9}, {36, 0, 37383, 0x1E9},    {37, 9, 37395, 0x400},    {38, 9, 37384, 0x400},
            {39, 9, 37403, 0x400}, {40, 9, 37397, 0x400},    {41, 9, 56061, 0x400},    {42, 0, 57908, 0x400},
            {43, 9, 69414, 0},     {44, 7, 89031, 0x2},      {45, 8, 89032, 0x2},
        };
        for (const Set &s : sets) rows[s.type] = {(u8)s.slot, s.text, s.fit};
    }
};
constexpr TypeTable s_types;

// Modifier ids the queries read.
constexpr u32 MOD_DAMAGE = 587, MOD_DYE = 590, MOD_ELEMENT = 592, MOD_VARIANT = 598, MOD_TARGET_TYPE = 603,
              MOD_TOOL = 606, MOD_UNLOCK = 614, MOD_PVP_ITEM = 630, MOD_BOOK = 647, MOD_BOOK_PAGES = 648;


// The first modifier word of a list, or null.
const u32 *FindWord(const u32 *code, u32 count, u32 modifier) {
    // Values at or above ITEM_CODE_TERMINATOR end the scan, so words behind one are not seen. A
    // record without detail has a null list and a count of 0, and the loop does not touch it.
    for (u32 i = 0; i < count && code[i] < ITEM_CODE_TERMINATOR; ++i)
        if (ItemCodeModifier(code[i]) == modifier) return &code[i];
    return nullptr;
}

// Frees the code words and the owned texts, the custom name included, and clears
// ITEM_STATE_DETAIL. Pointers and count are reset too, so it can run again on the same record.
void FreeDetail(CItem *item) {
    FREE(item->m_code);
    FREE(item->m_customName);
    FREE(item->m_detailText);
    FREE(item->m_baseName);
    FREE(item->m_fullName);
    FREE(item->m_singleName);
    item->m_code = nullptr;
    item->m_codeCount = 0;
    item->m_customName = item->m_detailText = item->m_baseName = item->m_fullName = item->m_singleName = nullptr;
    item->m_state &= ~ITEM_STATE_DETAIL;
}

// Gives the place that holds the record pointer for an id, making it if needed. The reference is
// into the container, so use it before another id is added. A new place holds null and has to be
// filled, because ItemReleaseAll releases whatever the hash holds.
CItem *&Slot(ItemCliContext *ctx, u32 itemId) {
    if (itemId >= ITEM_DIRECT_ID_LIMIT) return ctx->itemHash[itemId];
    u32 count = ctx->itemTable.Count();
    if (itemId >= count) {
        // With 5 entries and id 8 the table grows to 9, and entries 5 to 8 are set to null so that
        // ItemFind reports the gaps as missing.
        ctx->itemTable.SetCount(itemId + 1);
        for (u32 i = count; i <= itemId; ++i) ctx->itemTable[i] = nullptr;
    }
    return ctx->itemTable[itemId];
}

} // namespace

// For callers that need what arrives after ItemSetBasic, such as code words. A record with no
// detail is logged and treated like a missing one.
const CItem *ItemGetDetailed(u32 itemId, const char *what) {
    const CItem *item = ItemGet(itemId, what);
    if (item && !item->IsDetailHigh()) {
        ItemCliLogFault("%s: item %u has no detail", what, itemId);
        return nullptr;
    }
    return item;
}

CItem *ItemFind(u32 itemId) {
    ItemCliContext *ctx = ItemCliGetContext();
    if (itemId < ITEM_DIRECT_ID_LIMIT) return itemId < ctx->itemTable.Count() ? ctx->itemTable[itemId] : nullptr;
    auto it = ctx->itemHash.find(itemId);
    return it == ctx->itemHash.end() ? nullptr : it->second;
}

CItem *ItemGet(u32 itemId, const char *what) {
    CItem *item = ItemFind(itemId);
    if (!item) ItemCliLogFault("%s: no item %u", what, itemId);
    return item;
}

u32 ItemCodeGetA(const CItem *item, u32 modifier, u32 fallback) {
    const u32 *word = FindWord(item->m_code, item->m_codeCount, modifier);
    return word ? ItemCodeArgA(*word) : fallback;
}

u32 ItemCodeGetFull(const CItem *item, u32 modifier, u32 fallback) {
    const u32 *word = FindWord(item->m_code, item->m_codeCount, modifier);
    return word ? ItemCodeArgFull(*word) : fallback;
}

// Creates the record for an id or resets the one already there, keeping the same CItem so that
// pointers to it stay valid. Afterwards it has no detail and a quantity of 1 until later calls
// fill them in. existed must not be null.
void ItemSetBasic(u32 itemId, u32 fileId, u32 type, u32 material, u32 color, u32 formulaPlusOne, u32 formulaArg,
                  u32 flags, u32 value, bool *existed) {
    ItemCliContext *ctx = ItemCliGetContext();
    CItem *&slot = Slot(ctx, itemId);
    CItem *item = slot;
    if (item) {
        if (item->IsAssigned()) ItemUnassign(itemId);
        *existed = true;
        FreeDetail(item);
        item->m_state &= ITEM_FLAG_INTERNAL_INVENTORY;
    } else {
        *existed = false;
        item = new (ALLOC(sizeof(CItem))) CItem();
        item->m_id = itemId;
        slot = item;
    }
    if (type >= ITEM_TYPES) {
        ItemCliLogFault("item %u has type %u", itemId, type);
        type = 0;
    }
    // Bit 31 is a request flag and not part of the id: 0x80000005 stores file 5, and the last step
    // registers that file.
    item->m_data.fileId = fileId & 0x7FFFFFFF;
    item->m_data.type = (u8)type;
    item->m_data.material = (u8)material;
    item->m_data.color = (u16)color;
    item->m_data.flags = flags;
    item->m_data.value = value;
    item->m_quantity = 1;
    item->m_formula = ITEM_FORMULA_NONE;
    item->m_formulaArg = 0;
    // The formula arrives plus one so that 0 can mean none: 1 stores formula 0, and 5 stores 4.
    if (formulaPlusOne) {
        item->m_formula = (u16)(formulaPlusOne - 1);
        item->m_formulaArg = (u8)formulaArg;
    }
    item->m_profession = ITEM_PROFESSION_ANY;
    // An item still in the inventory keeps its bag, slot and set mask, since the bag still points
    // back at it.
    if (!item->IsInInventory()) {
        item->m_containerBag = nullptr;
        item->m_slot = 0;
        item->m_equipSetMask = 0;
    }
    if (!item->m_data.fileId) ItemCliLogFault("FileId=0, type=%u", type); // the record is kept
    if ((fileId & 0x80000000) && !(flags & ITEM_FLAG_COMPOSITE) && item->m_data.fileId) {
        u32 file = item->m_data.fileId;
        ItemFileTableAdd(itemId, 1, &file);
    }
}

// Needs a record from ItemSetBasic; without one the call logs and does nothing. The words and the
// base name are copied. Any custom name is lost, because the old detail is freed first.
void ItemSetDetail(u32 itemId, u32 def, u32 quantity, const wchar *baseName, const u32 *code, u32 count) {
    CItem *item = ItemGet(itemId, "detail");
    if (!item) return;
    FreeDetail(item);
    item->m_data.def = def;
    item->m_quantity = (u16)quantity;
    // The words are kept with a terminator of their own (a terminator among them ends every scan).
    const u32 kept = count;
    item->m_code = (u32 *)ALLOC((kept + 1) * sizeof(u32));
    for (u32 i = 0; i < kept; ++i) item->m_code[i] = code[i];
    item->m_code[kept] = ITEM_CODE_TERMINATOR;
    item->m_codeCount = kept + 1;
    item->m_baseName = ItemCliStrDup(baseName ? baseName : u"");
    item->m_state |= ITEM_STATE_DETAIL;
    // Composing reads quantity, base name and code words, so it comes after they are all in place.
    ItemRecomposeCached(item, false);
    if (item->m_data.type == ITEM_TYPE_BOOK) {
        const u32 *word = FindWord(item->m_code, item->m_codeCount, MOD_BOOK);
        u32 book = word ? ItemCodeArgFull(*word) : ITEM_BOOKS;
        if (word && book < ITEM_BOOKS) {
            const ConstItemBook *row = ConstItemGetBook(book);
            TArray<u32> files;
            for (const ConstItemPageDef *page = row->pageStart; page < row->pageTerm; ++page)
                if (page->fileId) files.Add(page->fileId);
            if (row->coverFileId) files.Add(row->coverFileId);
            if (files.Count()) ItemFileTableAdd(itemId, files.Count(), files.Ptr());
        } else if (word && book != ITEM_BOOKS) {
            ItemCliLogFault("item %u names book %u", itemId, book);
        }
    }
}

// The price is stored even before detail arrives, and ItemSetDetail composes with it then. With
// detail present both names are rebuilt, as the quoted mark is appended to the single name too.
void ItemSetQuotedPrice(u32 itemId, u32 amount) {
    CItem *item = ItemGet(itemId, "quoted price");
    if (!item) return;
    item->m_quotedPrice = amount;
    if (item->IsDetailHigh()) ItemRecomposeCached(item, false);
}

// keepSingle is true because the single name is composed for a count of 1 and does not change with
// the quantity.
void ItemSetQuantity(CItem *item, u32 quantity) {
    item->m_quantity = (u16)quantity;
    if (item->IsDetailHigh()) ItemRecomposeCached(item, true);
}

void ItemRelease(CItem *item) {
    if (item->IsAssigned()) ItemUnassign(item->m_id);
    // Nothing keeps pointing at a freed record: its bag slot, the bag it provides, held items and sets.
    if (CBag *bag = item->m_containerBag; bag && item->m_slot < bag->m_slots.Count() &&
                                          bag->m_slots[item->m_slot] == item) {
        // The slot is cleared and the used count lowered only when the slot really holds this
        // item, so a stale slot number cannot upset another item's entry.
        bag->m_slots[item->m_slot] = nullptr;
        --bag->m_usedCount;
    }
    if (item->m_bag && item->m_bag->m_bagItem == item) item->m_bag->m_bagItem = nullptr;
    ItemInventoryForgetItem(item);
    FreeDetail(item);
    item->m_quotedPrice = 0;
    ItemCliContext *ctx = ItemCliGetContext();
    if (item->m_id >= ITEM_DIRECT_ID_LIMIT)
        ctx->itemHash.erase(item->m_id);
    else
        ctx->itemTable[item->m_id] = nullptr;
    item->~CItem();
    FREE(item);
}

// ctx has to be the current context: ItemRelease erases from ItemCliGetContext(), and the hash
// loop ends only because each release removes its own entry. begin() is taken afresh each time,
// since erasing ends the old iterator.
void ItemReleaseAll(ItemCliContext *ctx) {
    for (u32 i = 0; i < ctx->itemTable.Count(); ++i)
        if (CItem *item = ctx->itemTable[i]) ItemRelease(item);
    while (!ctx->itemHash.empty()) ItemRelease(ctx->itemHash.begin()->second);
    ctx->itemTable.Clear();
}

// Call it after the change is complete, so that the listeners read the new state. An agent id of 0
// means there is no view to refresh.
void ItemNotifyChanged(CItem *item) {
    if (item->m_agentId) g_gameAvSeam.Get()->avItemViewRefresh(item->m_agentId);
    ItemCliBroadcast(UI_MSG_ITEM_CHANGED, {item->m_id});
    g_gameCompositeSeam.Get()->compositeItemChanged(item->m_id);
}

// ---- queries

const ItemCliData *ItemCliGetData(u32 itemId) {
    const CItem *item = ItemGet(itemId, "data");
    return item ? &item->m_data : nullptr;
}

u32 ItemCliGetQuantity(u32 itemId) {
    const CItem *item = ItemGet(itemId, "quantity");
    return item ? item->m_quantity : 0;
}

u32 ItemCliGetFormula(u32 itemId) {
    const CItem *item = ItemGet(itemId, "formula");
    return item ? item->m_formula : ITEM_FORMULA_NONE;
}

u32 ItemCliGetFormulaArg(u32 itemId) {
    const CItem *item = ItemGet(itemId, "formula");
    return item && item->m_formula != ITEM_FORMULA_NONE ? item->m_formulaArg : 0;
}

u32 ItemCliGetProfession(u32 itemId) {
    const CItem *item = ItemGetDetailed(itemId, "profession");
    return item ? item->m_profession : ITEM_PROFESSION_ANY;
}

u32 ItemCliGetEquipSetMask(u32 itemId) {
    const CItem *item = ItemGet(itemId, "set mask");
    return item ? item->m_equipSetMask : 0;
}

u32 ItemCliGetBagIndex(u32 itemId) {
    const CItem *item = ItemGet(itemId, "bag index");
    return item ? item->m_slot : 0;
}

bool ItemCliIsInInventory(u32 itemId) {
    const CItem *item = ItemGet(itemId, "in inventory");
    return item && item->IsInInventory();
}

bool ItemCliIsCustomized(u32 itemId) {
    const CItem *item = ItemGetDetailed(itemId, "customized");
    return item && item->m_customName;
}

bool ItemCliCanCustomize(u32 itemId) {
    const CItem *item = ItemGet(itemId, "customize");
    return item && item->m_quantity <= 1 && !item->m_customName && !(item->m_data.flags & ITEM_FLAG_NOT_CUSTOMIZABLE);
}

// def holds either an item or a loot definition, and ITEM_FLAG_LOOT_DEF says which. This query and
// ItemCliGetLootDef split on that flag, so at most one of them succeeds for an item.
bool ItemCliGetItemDef(u32 itemId, u32 *def) {
    const CItem *item = ItemFind(itemId);
    bool ok = item && item->IsDetailHigh() && !(item->m_data.flags & ITEM_FLAG_LOOT_DEF);
    *def = ok ? item->m_data.def : 0;
    return ok;
}

bool ItemCliGetLootDef(u32 itemId, u32 *def) {
    const CItem *item = ItemFind(itemId);
    bool ok = item && item->IsDetailHigh() && (item->m_data.flags & ITEM_FLAG_LOOT_DEF);
    *def = ok ? item->m_data.def : 0;
    return ok;
}

u32 ItemCliTypeGetEquipSlot(u32 type) {
    return type < ITEM_TYPES ? s_types.rows[type].equipSlot : ITEM_EQUIP_SLOTS;
}

u32 ItemCliTypeGetNameText(u32 type) {
    return type < ITEM_TYPES ? s_types.rows[type].nameText : TEXT_NONE;
}

u32 ItemCliTypeGetFitFlags(u32 type) {
    return type < ITEM_TYPES ? s_types.rows[type].fitFlags : 0;
}

u32 ItemCliGetEquipSlotMask(u32 itemId) {
    const CItem *item = ItemGetDetailed(itemId, "equip mask");
    if (!item) return 0;
    u32 slot = ItemCliTypeGetEquipSlot(item->m_data.type);
    return slot < ITEM_EQUIP_SLOTS ? 1u << slot : 0;
}

bool ItemCliCanEquip(u32 itemId) {
    const CItem *item = ItemGetDetailed(itemId, "can equip");
    if (!item) return false;
    // An item in the ITEM_BAG_SLOT_AUX bag is refused whatever its type, and below so is type 0,
    // although the table gives it slot 2.
    if (item->m_containerBag && item->m_containerBag->m_bagSlot == ITEM_BAG_SLOT_AUX) return false;
    return item->m_data.type != 0 && ItemCliTypeGetEquipSlot(item->m_data.type) < ITEM_EQUIP_SLOTS;
}

u32 ItemCliGetDamageType(u32 itemId) {
    const CItem *item = ItemGetDetailed(itemId, "damage type");
    return item ? ItemCodeGetA(item, MOD_DAMAGE, ITEM_DAMAGE_NONE) : ITEM_DAMAGE_NONE;
}

u32 ItemCliGetDyeColors(u32 itemId, u32 *second) {
    const CItem *item = ItemGetDetailed(itemId, "dye colours");
    const u32 *word = item ? FindWord(item->m_code, item->m_codeCount, MOD_DYE) : nullptr;
    if (second) *second = word ? ItemCodeArgFull(*word) : 0;
    return word ? ItemCodeArgFull(*word) : 14;
}

u32 ItemCliGetElement(u32 itemId) {
    const CItem *item = ItemGetDetailed(itemId, "element");
    return item ? ItemCodeGetA(item, MOD_ELEMENT, ITEM_ELEMENTS) : ITEM_ELEMENTS;
}

u32 ItemCliGetWeaponVariant(u32 itemId) {
    const CItem *item = ItemGetDetailed(itemId, "weapon variant");
    return item ? ItemCodeGetFull(item, MOD_VARIANT, 0) : 0;
}

u32 ItemCliGetTool(u32 itemId) {
    const CItem *item = ItemGetDetailed(itemId, "tool");
    return item ? ItemCodeGetA(item, MOD_TOOL, ITEM_TOOLS) : ITEM_TOOLS;
}

u32 ItemCliGetUnlockId(u32 itemId) {
    const CItem *item = ItemGetDetailed(itemId, "unlock");
    return item ? ItemCodeGetFull(item, MOD_UNLOCK, 0) : 0;
}

u32 ItemCliGetBook(u32 itemId) {
    const CItem *item = ItemGetDetailed(itemId, "book");
    return item ? ItemCodeGetFull(item, MOD_BOOK, ITEM_BOOKS) : ITEM_BOOKS;
}

u32 ItemCliGetBookPageMask(u32 itemId) {
    const CItem *item = ItemGetDetailed(itemId, "book pages");
    return item ? ItemCodeGetFull(item, MOD_BOOK_PAGES, 0) : 0;
}

u32 ItemCliGetComponentTargetType(u32 itemId) {
    const CItem *item = ItemGetDetailed(itemId, "component target");
    if (!item || item->m_data.type != ITEM_TYPE_COMPONENT) return ITEM_TYPES;
    return ItemCodeGetA(item, MOD_TARGET_TYPE, ITEM_TYPES);
}

// Index 0 doubles as the answer for none: a missing word, an index out of range and a row without
// a key all give it.
u32 ItemCliGetPvpItemIndex(u32 itemId) {
    const CItem *item = ItemGetDetailed(itemId, "PvP item");
    if (!item || !(item->m_data.flags & ITEM_FLAG_PVP)) return 0;
    const u32 *word = FindWord(item->m_code, item->m_codeCount, MOD_PVP_ITEM);
    if (!word) return 0;
    u32 index = ItemCodeArgFull(*word);
    if (index >= ITEM_PVP_ITEM_COUNT) return 0;
    const ConstItemPvpItem *row = ConstItemPvpGetItem(index);
    return row && row->key ? index : 0;
}

// Decides in three steps: profession, then the component kind against the base's flags and fit
// bits, then the target words. Both items need detail. One matching target word is enough; a
// component with none fits nothing.
bool ItemCliCanApplyComponent(u32 baseItemId, u32 componentItemId) {
    const CItem *base = ItemGetDetailed(baseItemId, "component base");
    const CItem *comp = ItemGetDetailed(componentItemId, "component");
    if (!base || !comp) return false;
    if (comp->m_data.type != ITEM_TYPE_COMPONENT) return false;
    if (comp->m_profession != ITEM_PROFESSION_ANY && comp->m_profession != base->m_profession) return false;
    const u32 kind = comp->m_data.flags & (0x10000 | 0x100000 | 0x4000000);
    const u32 baseFlags = base->m_data.flags;
    const u32 fit = ItemCliTypeGetFitFlags(base->m_data.type);
    switch (kind) {
    case 0x4000000:
        if (!(baseFlags & 0x8000000) || !(fit & 0x40)) return false;
        break;
    case 0x10000:
        // 0x42 without 0x400 blocks this kind: base flags 0x42 are refused here, while 0x442 pass
        // this test.
        if ((baseFlags & 0x442) == 0x42 || (baseFlags & 0x4000) || !(fit & 0x80)) return false;
        break;
    case 0x100000:
        // 0x200 in the fit bits makes base flag 0x400 a requirement. Type 12 has fit 0x351, which
        // contains 0x200, so without that flag it takes no such component.
        if (((fit & 0x200) && !(baseFlags & 0x400)) || (baseFlags & 0x8000) || !(fit & 0x100)) return false;
        break;
    default: return false; // none or more than one kind
    }
    for (u32 i = 0; i < comp->m_codeCount && comp->m_code[i] < ITEM_CODE_TERMINATOR; ++i) {
        if (ItemCodeModifier(comp->m_code[i]) != MOD_TARGET_TYPE) continue;
        const u32 a = ItemCodeArgA(comp->m_code[i]);
        if (a == base->m_data.type) return true;
        u32 bit = 0;
        switch (a) {
        case 0: bit = 1u << 1; break;
        case 37: bit = 1u << 5; break;
        case 38: bit = 1u << 3; break;
        case 39: bit = 1u << 4; break;
        case 40: bit = 1u << 0; break;
        case 41: bit = 1u << 2; break;
        default: break;
        }
        // Type 2 has fit 0x1E9, with bits 0, 3 and 5 among the families, so targets 40, 38 and 37
        // match it and 39 does not. An unlisted target leaves bit at 0 and cannot match.
        if (fit & bit) return true;
    }
    return false;
}
