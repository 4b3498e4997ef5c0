// What the merchant pages share inside the library: the clients they call, a page's instance slot, the
// outcome of a transaction, and the item element, quantity control and inventory view of vnitem.cpp and
// vninventory.cpp.
#pragma once

#include "base/core/assert.h"
#include "base/core/types.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/seam/charseam.h"
#include "game/ui/game/vendor/vendor.h"
#include "game/ui/uiseam.h"

#include <new>

// ---- The clients
inline const GameCharCliProcs &VnChar() {
    return *g_gameCharCliSeam.Get();
}
inline const UiItemCliProcs &VnItems() {
    return *g_uiItemCliSeam.Get();
}

// The create parameter a frame procedure receives (the first word of FRAME_MSG_CREATE's data).
inline void *VnCreateParam(void *data) {
    return data ? *(void **)data : nullptr;
}
// The instance a class entry keeps in its slot.
template <typename T> T *VnInstance(const FrameMsgHdr &hdr) {
    return hdr.param ? (T *)*hdr.param : nullptr;
}
template <typename T> T *VnInstanceMake(const FrameMsgHdr &hdr) {
    ASSERTMSG(hdr.param && !*hdr.param, "!*hdr.param");
    T *instance = new T;
    *hdr.param = instance;
    return instance;
}
template <typename T> void VnInstanceFree(const FrameMsgHdr &hdr) {
    if (!hdr.param) return;
    delete (T *)*hdr.param;
    *hdr.param = nullptr;
}

// The text of a profession's name; a profession outside the table (one the client does not know yet, or a
// server's value past it) reads as none.
u32 VnProfessionName(u32 profession);

// ---- The outcome of a transaction (the pages of buy, sell, trade, craft and collect): a page sets the flag
// when it sends; a refusal of its kind while the flag is set shows the error box under its child code, a
// completion plays its sound. Other kinds and messages while the flag is clear change nothing.
constexpr u32 FLAG_TRANSACTION_ISSUED = 1;
constexpr u32 VN_SOUND_TRANSACTION = 144759;
constexpr u32 VN_SOUND_SELL = 144761;
struct VnOutcome {
    u32 service;
    u32 errorCode; // the error box's child code
    u32 soundFile;
};
// Subscribes the page to both outcome messages.
void VnOutcomeSubscribe(u32 page);
// Handles an outcome message for a page with its flags word; true when the message was an outcome.
bool VnOutcomeHandle(u32 page, const VnOutcome &outcome, u32 *flags, u32 msgId, const void *data);
// Replaces the page's error box under a child code by one with the refusal text of a kind and code.
void VnShowRefusal(u32 page, u32 childCode, u32 service, u32 resultCode);


// ---- The item element (vnitem.cpp): one row of an item list or the detail view of one item.
constexpr u32 VN_ITEM_STYLE_DETAIL = 0x1000;
constexpr u32 VN_ITEM_STYLE_FORM = 0x2000;
enum : u32 {
    VN_ITEM_CHILD_IMAGE = 0,
    VN_ITEM_CHILD_SELECTION = 1,
    VN_ITEM_CHILD_DESC = 2,
    VN_ITEM_CHILD_NAME = 3,
};
enum : u32 {
    VnItemDeselect = 70,
    VnItemSelect = 71,
    VnItemClear = 72,
    VnItemGetInfo = 73,    // out: u32 item id (the info record)
    VnItemGetItemId = 74, // out: u32
    VnItemSetInfo = 75,    // data: const u32 * info record
    VnItemSetCount = 76,   // data: the display count
    VN_ITEM_MSG_GET_QUANTITY = 77, // the pages' elements: out u32, the chosen quantity
};
enum : u32 {
    VN_ITEM_NOTIFY_PRESS = 7,
    VN_ITEM_NOTIFY_ACTIVATE = 8,
};

class VnItem {
public:
    virtual ~VnItem() = default;
    // Lets a derived element change the name flags.
    virtual void GetShowFlags(u32 *flags) { (void)flags; }
    // Composes the texts again; derived elements recompute prices and quantities after it.
    virtual void Refresh(bool force);
    // Installs the item tooltip.
    virtual void SetTip();
    // Extra handling of a message before the base (true: handled; result in *result).
    virtual bool OnMessage(const FrameMsgHdr &hdr, void *data, void *out, i32 *result) {
        (void)hdr, (void)data, (void)out, (void)result;
        return false;
    }

    u32 m_frame = 0;
    u32 m_itemId = 0;
    u32 m_displayCount = 0;
    bool m_detail = false;
};
// Builds the element's children, applies the form (under VN_ITEM_STYLE_FORM) and sets the item of the create
// record when it names one.
void VnItemBuild(VnItem *item, u32 frame, const u32 *createRecord, const wchar *form, const wchar *detailForm);
void VnItemSetItem(VnItem *item, u32 itemId);
void VnItemUpdateImage(VnItem *item);
// The frame procedure of a derived element: makes the instance with make at creation (then builds it), and
// routes every message through the instance.
i32 VnItemDispatch(const FrameMsgHdr &hdr, void *data, void *out, VnItem *(*make)(), const wchar *form,
                   const wchar *detailForm);
i32 VnItemProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- The quantity control (vnitem.cpp).
enum : u32 {
    VN_QUANTITY_MSG_GET_VALUE = 70, // out: u32
    VN_QUANTITY_MSG_SET_STEP = 71,  // data: the step
    VN_QUANTITY_MSG_SET_MAX = 72,   // data: the maximum
    VN_QUANTITY_MSG_SET_VALUE = 73, // data: the value
};
constexpr u32 VN_QUANTITY_NOTIFY_CHANGED = 6;
i32 VnQuantityProc(const FrameMsgHdr &hdr, void *data, void *out);
// The clamp of a candidate value.
u32 VnQuantityClamp(u32 value, u32 step, u32 max);
u32 VnQuantityGetValue(u32 control);
void VnQuantitySetStep(u32 control, u32 step);
void VnQuantitySetMax(u32 control, u32 max);
void VnQuantitySetValue(u32 control, u32 value);

// ---- The view of the player's items (vninventory.cpp).
using VnInventoryFilter = bool (*)(u32 itemId, u32 value);
struct VnPlayerInventoryCreate {
    u32 bagSelectStyle;
    VnInventoryFilter filter;
    u32 filterValue;
    FrameProc itemProc;
};
enum : u32 {
    VnPlayerInventoryGetItemFrame = 70, // data: item id; out: u32
    VnPlayerInventoryIsItemShown = 71,  // data: item id; out: u32
};
enum : u32 {
    VN_INVENTORY_NOTIFY_ACTIVATE = 6,
    VN_INVENTORY_NOTIFY_ADDED = 7,
    VN_INVENTORY_NOTIFY_SELECTION = 8, // value2: const u32 * info record, or 0
};
constexpr u32 VN_BAG_EQUIPPED = 21;
constexpr u32 VN_BAG_SELECT_STYLE_EQUIPPED = 0x1000;
i32 VnPlayerInventoryProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnBagSelectProc(const FrameMsgHdr &hdr, void *data, void *out);
constexpr u32 VnBagSelectIsSelected = 70; // data: bag; out: u32
i32 VnBagButtonProc(const FrameMsgHdr &hdr, void *data, void *out);

// ---- The pages.
i32 VnBuyPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnSellPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnBuyItemProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnSellItemProc(const FrameMsgHdr &hdr, void *data, void *out);
// The prices: a buy unit price by value and factor, a sell unit price by value; saturating.
u32 VnBuyUnitPrice(u32 value, f32 factor);
u32 VnSellUnitPrice(u32 value);
// The trader pages and their elements: class messages 77 (data: the price; rows show 0 as unknown) and, on
// the sell element, 78 (data: the trade unit). The filter answers true for an item the sell page hides.
enum : u32 {
    VN_TRADE_ITEM_MSG_SET_PRICE = 77,
    VN_TRADE_ITEM_MSG_SET_UNIT = 78,
};
// A transaction carries at most this many items in each list.
constexpr u32 VN_TRANSACT_ITEM_MAX = 16;
i32 VnTradeBuyPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnTradeSellPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnTradeBuyItemProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnTradeSellItemProc(const FrameMsgHdr &hdr, void *data, void *out);
bool VnTradeSellFilter(u32 item, u32 traderKind);
// The account-name page, its name rows, its confirmation dialog, and the rows' order (non-zero when row
// frame a goes after row frame b: its name compares greater over the shorter length).
i32 VnAcctNameSetPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnAcctNameRowProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnAcctNameConfirmProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnAcctNameSortCompare(u32 a, u32 b);
// A name row's class message: out wchar[21], its name.
constexpr u32 VN_ACCT_NAME_ROW_MSG_GET_NAME = 72;
// The guild tabard page and its pickers. Pickers answer 70 (a random choice), 71 (out: u32[7], the tabard
// record their words are written into) and 72 (data: const u32[7], take their words from it), and notify
// their parent 6 after each change the user makes. The arrow skin's class flags pick its image.
enum : u32 {
    VN_TABARD_PICKER_MSG_RANDOM = 70,
    VN_TABARD_PICKER_MSG_WRITE = 71,
    VN_TABARD_PICKER_MSG_READ = 72,
};
i32 VnGuildTabardPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnGuildTabardColorProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnGuildTabardPatternProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnGuildTabardEmblemProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnGuildTabardEmblemItemProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnGuildTabardArrowBtnProc(const FrameMsgHdr &hdr, void *data, void *out);
// One step of the pattern picker's arrow button (child code 2 to 5) over base and pattern.
void VnTabardPatternStep(u32 *base, u32 *pattern, u32 button);
// The guild register page and its name panel.
i32 VnGuildRegisterPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnGuildRegisterNamePanelProc(const FrameMsgHdr &hdr, void *data, void *out);
// The guild adjust-faction page and its name confirmation (class messages 70, out i32: the typed name
// matches; 71, data: the character's name).
i32 VnGuildAdjustFactionPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnGuildFactionConfirmProc(const FrameMsgHdr &hdr, void *data, void *out);
// The guild add-service page and its service element (row, or the detail with style 0x1000).
i32 VnGuildAddServicePageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnGuildServiceProc(const FrameMsgHdr &hdr, void *data, void *out);
// The collector page.
i32 VnCollectPageProc(const FrameMsgHdr &hdr, void *data, void *out);
// The customize page and its item element.
i32 VnCustomizePageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnCustomizeItemProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnLearnSkillPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnUnlockSkillPageProc(const FrameMsgHdr &hdr, void *data, void *out);
// The id a skill is listed under (its pair unless it is the paired variant) and the id a selection answers
// with (the base skill of a paired variant).
u32 VnSkillDisplayId(u32 skill);
u32 VnSkillAnswerId(u32 skill);
i32 VnUnlockHeroPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnUnlockItemPageProc(const FrameMsgHdr &hdr, void *data, void *out);
// The unlock kind of an upgrade: 0 for item type 0, 1 for the other listed types, 4 for none.
u32 VnUnlockItemKind(u32 item);

// The craft page, its element (row, or the detail with VN_ITEM_STYLE_DETAIL), the element's formula display
// with its four element cells and its skill-point cost. The element hears 78 when an element's material
// total changed (VN_CRAFT_ELEMENT_ANY: any) and answers VN_ITEM_MSG_GET_QUANTITY; the detail notifies its
// parent VN_CRAFT_ITEM_NOTIFY_CRAFTABLE (value 0 or 1). The displays take VN_CRAFT_COST_MSG_SET: the formula
// display a VnCraftFormulaShow, a cell a VnCraftCellShow, the skill-point display the cost as the data.
struct ConstItemFormula;
constexpr u32 VN_CRAFT_ELEMENT_ANY = 41;
constexpr u32 VN_CRAFT_ITEM_MSG_ELEMENT_CHANGED = 78;
constexpr u32 VN_CRAFT_ITEM_NOTIFY_CRAFTABLE = 9;
constexpr u32 VN_CRAFT_COST_MSG_SET = 70;
struct VnCraftFormulaShow {
    const ConstItemFormula *formula; // null: none (every cell hidden)
    u32 multiplier, quantity;
};
struct VnCraftCellShow {
    u32 element, needed, available;
};
i32 VnCraftPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnCraftItemProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnCraftFormulaProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnCraftElementCellProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnSkillPointCostProc(const FrameMsgHdr &hdr, void *data, void *out);
// The image a cell shows for an element (-1: none).
i32 VnCraftElementImage(u32 element);

// ---- The element cache of the craft page (vnelement.cpp): the carried materials by element (0 to 40).
void VnElementCacheCreate();
void VnElementCacheDestroy();
u32 VnElementCacheGetTotal(u32 element);
// Each answers 1 when the element's list changed; adding an item already there changes nothing.
u32 VnElementCacheAddItem(u32 item);
u32 VnElementCacheUpdateItem(u32 item);
u32 VnElementCacheRemoveItem(u32 item);
// Walks an element's items: start with cursor 0; -1 after the last (then 0 is answered).
u32 VnElementCacheNextItem(u32 element, i32 *cursor);
