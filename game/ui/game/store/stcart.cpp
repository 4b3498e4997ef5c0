// The shop cart: the lines the user means to buy, the promotion discount rule and the price one line
// shows. Every change announces itself with a store broadcast message.
#include "base/core/assert.h"
#include "game/ui/game/store/stapi.h"

#include <iterator>

namespace {

// Upgrade items, in the order the discount rule walks them.
constexpr u32 s_upgrades[] = {14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36};
// Catalogue entries that only inform.
constexpr u32 s_neverPurchasable[] = {20, 21, 22, 23, 24, 25, 26, 30, 84, 85, 86};
// Items checked again after a removal, in this order.
constexpr u32 s_recheck[] = {87, 88, 89, 84, 80, 85, 81, 82, 86, 83, 74, 75, 76, 77, 78, 79, 73, 71, 72,
                             70, 68, 69, 61, 58, 59, 60, 62, 19, 56, 17, 49, 50, 51, 52, 53, 55, 57};

template <size_t N> bool In(const u32 (&list)[N], u32 item) {
    for (u32 v : list)
        if (v == item) return true;
    return false;
}

bool IsUpgrade(u32 item) {
    return In(s_upgrades, item);
}

// The message data is the address of this call's own parameter, so a receiver that needs the word
// after the broadcast must copy it.
void Broadcast(u32 msg, u32 value) {
    FrameBroadcastMessage(msg, &value, nullptr);
}

// For callers that index the lines with the result: the item must already have a line, since a
// miss comes back as -1 and would index far outside the array.
u32 FindLineChecked(const StoreShopCart *cart, u32 item) {
    const u32 index = (u32)StoreShopCartFindLine(cart, item);
    ASSERTMSG(index != (unsigned)-1, "index != (unsigned)-1");
    return index;
}

// The first upgrade item, in the upgrade order, that has a line and is not skip; STORE_NO_ITEM when none.
u32 FirstUpgradeInCart(const StoreShopCart *cart, u32 skip) {
    for (u32 item : s_upgrades)
        if (item != skip && StoreShopCartFindLine(cart, item) >= 0) return item;
    return STORE_NO_ITEM;
}

u32 TotalUnits(const StoreShopCart *cart) {
    u32 total = 0;
    for (u32 k = 0; k < cart->lines.Count(); ++k) total += cart->lines[k].quantity;
    return total;
}

} // namespace

void StoreShopCartInit(StoreShopCart *cart) {
    cart->lines.Clear();
    cart->lines.m_chunkSize = 32;
    cart->phoneItem = 0;
    cart->currency = 0;
    cart->discount = 0;
    cart->promoFlags = 0;
    // Zero would read as an item id here, so the empty value is STORE_NO_ITEM.
    cart->discountedUpgrade = STORE_NO_ITEM;
    cart->keepDiscount = 0;
}

// The index holds only until a line is removed; look it up again after any call that may do that.
i32 StoreShopCartFindLine(const StoreShopCart *cart, u32 item) {
    for (u32 k = 0; k < cart->lines.Count(); ++k)
        if (cart->lines[k].row->id == item) return (i32)k;
    return -1;
}

// Returns 0 both for an item without a line and for a line whose quantity was set to 0;
// StoreShopCartFindLine tells the two apart.
u32 StoreShopCartGetQuantity(const StoreShopCart *cart, u32 item) {
    const i32 index = StoreShopCartFindLine(cart, item);
    return index < 0 ? 0 : cart->lines[(u32)index].quantity;
}

u32 StoreShopCartGetMaxMore(const StoreShopCart *cart, u32 item, bool countCart) {
    if (In(s_neverPurchasable, item)) return 0;
    const u32 most = StoreItemGetMaxQuantity(item);
    if (!countCart) return most;
    const u32 held = StoreShopCartGetQuantity(cart, item);
    // The quantities are unsigned, so the comparison comes first: with 3 held and a maximum of 1
    // the subtraction would wrap to a huge allowance instead of giving 0.
    return held >= most ? 0 : most - held;
}

u32 StoreShopCartCanAdd(const StoreShopCart *cart, u32 item) {
    // Counts units, not lines: two lines of 3 and 4 units make 7. This test comes first, so an
    // overfull cart reports STORE_ADD_CART_FULL even for an item that is also at its maximum.
    if (TotalUnits(cart) > STORE_CART_UNITS_MAX) return STORE_ADD_CART_FULL;
    return StoreShopCartGetMaxMore(cart, item, true) > 0 ? STORE_ADD_OK : STORE_ADD_AT_MAXIMUM;
}

bool StoreShopCartCanCheckOut(const StoreShopCart *cart) {
    if (!cart->lines.Count()) return false;
    // StoreShopCartSetQuantity can leave a line at 0 units, and one such line blocks the whole
    // checkout.
    for (u32 k = 0; k < cart->lines.Count(); ++k)
        if (!cart->lines[k].quantity) return false;
    return true;
}

// For upgrades, flag 0x10 discounts every one, while 0x4 alone singles out one of those in the
// cart. The other discountable items each depend on their own flag bits, whatever inCart says.
bool StoreShopCartIsDiscounted(const StoreShopCart *cart, u32 item, bool inCart) {
    const u32 flags = cart->promoFlags;
    if (IsUpgrade(item)) {
        if (flags & 0x10) return true;
        if (!(flags & 0x4)) return false;
        if (!inCart) return true;
        // With discount 2 the remembered upgrade itself gets the reduction, or whichever is asked
        // about while none is remembered.
        if (cart->discount == 2) return item == cart->discountedUpgrade || cart->discountedUpgrade == STORE_NO_ITEM;
        if (item == cart->discountedUpgrade) return false;
        const u32 first = FirstUpgradeInCart(cart, cart->discountedUpgrade);
        if (first != STORE_NO_ITEM) return first == item;
        return cart->discountedUpgrade != STORE_NO_ITEM;
    }
    switch (item) {
    case 17:
    case 63: return (flags & 0x10) != 0;
    case 19: return (flags & 0x2000) != 0;
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 87: return (flags & 0x800) != 0;
    case 61: return (flags & (0x8 | 0x2000)) != 0;
    case 70:
    case 79:
    case 98: return (flags & 0x1000) != 0;
    default: return false;
    }
}

u32 StoreShopCartTestPromo(const StoreShopCart *cart, u32 bits) {
    return cart->promoFlags & bits;
}

bool StoreShopCartIsItemOffered(const StoreShopCart *, u32) {
    return false;
}

u32 StoreShopCartGetPhoneItem(const StoreShopCart *cart) {
    return cart->phoneItem;
}

u32 StoreShopCartGetPhoneProductCode(const StoreShopCart *cart) {
    return StoreItemGetProductCode(cart->phoneItem);
}

StorePriceRecord StoreShopCartGetLinePrice(const StoreShopCart *cart, u32 item) {
    StorePriceRecord price{};
    StorePriceGet(item, price.prices);
    price.currency = cart->currency;
    price.regular = 0.0f;
    if (!StoreShopCartIsDiscounted(cart, item, true)) return price;
    // The currency indexes a four-entry array, so a value of 4 or more gives 0 instead of reading
    // past its end.
    const float current = cart->currency < NET_SHOP_CURS ? price.prices[cart->currency] : 0.0f;
    if (IsUpgrade(item) || item == 17 || item == 63) {
        // The full price must be saved before the halved prices overwrite the array it was read
        // from.
        price.regular = current;
        StorePriceGetHalf(item, price.prices);
    } else {
        // Here the table price stays as the price to pay, and the struck regular price is worked
        // out from it.
        price.regular = StoreShopCartGetRegularPrice(cart, current);
    }
    return price;
}

// Neither path checks the limits; StoreShopCartCanAdd is the separate test for that.
void StoreShopCartAdd(StoreShopCart *cart, u32 item) {
    const i32 index = StoreShopCartFindLine(cart, item);
    if (index >= 0) {
        StoreCartQuantity change{item, ++cart->lines[(u32)index].quantity};
        FrameBroadcastMessage(STORE_MSG_CART_QUANTITY_CHANGED, &change, nullptr);
        return;
    }
    cart->lines.Add({ConstStoreGet(item), 1});
    if (IsUpgrade(item)) {
        // The first upgrade is remembered as it is; any later one makes the choice anew by list
        // order, not by order of adding. Adding 9 and then 7 moves the memory from 9 to 7. The new
        // line must already be in the cart for this search to find it.
        if (cart->discountedUpgrade == STORE_NO_ITEM)
            cart->discountedUpgrade = item;
        else
            cart->discountedUpgrade = FirstUpgradeInCart(cart, STORE_NO_ITEM);
    }
    Broadcast(STORE_MSG_CART_ITEM_ADDED, item);
}

void StoreShopCartRemove(StoreShopCart *cart, u32 item) {
    const u32 index = FindLineChecked(cart, item);
    cart->lines.DeleteUnordered(index);
    // Runs after the deletion, or the search could pick the removed item again.
    if (item == cart->discountedUpgrade) cart->discountedUpgrade = FirstUpgradeInCart(cart, STORE_NO_ITEM);
    Broadcast(STORE_MSG_CART_ITEM_REMOVED, item);
    // Each removal here runs this whole pass again, so an inner call may already have taken lines
    // the outer loop has yet to reach; the lookup on every turn keeps FindLineChecked from
    // asserting. The recursion ends because each call deletes a line.
    for (u32 other : s_recheck) {
        if (StoreShopCartFindLine(cart, other) < 0) continue;
        const u32 reason = StoreShopCartCanAdd(cart, other);
        // Being at its maximum is normal for an item already held, so only a cart over its unit
        // limit drops further lines.
        if (reason != STORE_ADD_OK && reason != STORE_ADD_AT_MAXIMUM) StoreShopCartRemove(cart, other);
    }
}

void StoreShopCartSetQuantity(StoreShopCart *cart, u32 item, u32 quantity) {
    const u32 index = FindLineChecked(cart, item);
    const u32 most = StoreShopCartGetMaxMore(cart, item, false);
    // A request above the item's maximum is cut to it: 9 with a maximum of 4 stores 4. A quantity
    // of 0 keeps the line. The broadcast below carries the stored quantity, not the requested one.
    cart->lines[index].quantity = quantity < most ? quantity : most;
    StoreCartQuantity change{item, cart->lines[index].quantity};
    FrameBroadcastMessage(STORE_MSG_CART_QUANTITY_CHANGED, &change, nullptr);
}

void StoreShopCartClear(StoreShopCart *cart) {
    // The items first: a receiver may look into the cart while it still holds them.
    TArray<u32> items;
    for (u32 k = 0; k < cart->lines.Count(); ++k) items.Add(cart->lines[k].row->id);
    for (u32 k = 0; k < items.Count(); ++k) Broadcast(STORE_MSG_CART_ITEM_REMOVED, items[k]);
    cart->lines.Clear();
    Broadcast(STORE_MSG_CART_ITEM_REMOVED, (u32)-1);
    if (cart->discountedUpgrade != STORE_NO_ITEM) {
        cart->discountedUpgrade = STORE_NO_ITEM;
        // With discount 2 the next upgrade added is itself the discounted one under flag 0x4,
        // instead of being the full-price one that earns a reduction for another. A nonzero
        // keepDiscount leaves the discount value alone.
        if (!cart->keepDiscount) cart->discount = 2;
    }
}

void StoreShopCartApplyLocale(StoreShopCart *cart) {
    const u32 locale = StoreGetLocale();
    // The first line's locale stands for the whole cart. An empty cart goes on and still announces
    // STORE_MSG_LOCALE_APPLIED.
    if (cart->lines.Count() && cart->lines[0].row->value == locale) return;
    for (u32 k = 0; k < cart->lines.Count(); ++k) {
        StoreCartLine &line = cart->lines[k];
        // Both are read before the row is swapped, because the search matches on the old product
        // code and the message needs the old id.
        const u32 oldItem = line.row->id, code = StoreItemGetProductCode(oldItem);
        const ConstStoreCategory *category = ConstStoreGetCategory(line.row->category & 0xFF);
        for (const ConstStoreItem *const *row = category->first; row != category->end; ++row) {
            if (StoreItemGetProductCode((*row)->id) != code) continue;
            // Accepts a row of the wanted locale or one for every locale (0), and the first match
            // in category order wins. Without a match the line keeps its row, and the message
            // below carries the same id twice.
            if ((*row)->value != locale && (*row)->value != 0) continue;
            line.row = *row;
            break;
        }
        // The remembered upgrade follows its line to the new id; otherwise the discount rule would
        // compare against an item no longer in the cart.
        if (oldItem == cart->discountedUpgrade) cart->discountedUpgrade = line.row->id;
        StoreItemReplaced replaced{oldItem, line.row->id};
        FrameBroadcastMessage(STORE_MSG_ITEM_REPLACED, &replaced, nullptr);
    }
    FrameBroadcastMessage(STORE_MSG_LOCALE_APPLIED, nullptr, nullptr);
}

void StoreShopCartSelectPhoneItem(StoreShopCart *cart, u32 item) {
    // Stored before the broadcast, so a receiver that asks the cart already gets the new item.
    cart->phoneItem = item;
    Broadcast(STORE_MSG_PHONE_ITEM_SELECTED, item);
}
