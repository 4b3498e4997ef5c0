// The recording stand-ins of the merchants' calls: items' values, types, bags, elements and upgrades and the
// bags' items from the state; names composed as "Item N" with its description "About item N"; transactions
// ("CharCliTransactItems 1 40 [] 0 [7x2]"), quotes ("CharCliTransactQuote 13 1 0 [5x0] 0 []"), their
// withdrawals ("CharCliTransactCancel 12"), display names ("CharCliSendNameSet 0 Name") and dialog answers
// ("CharCliSendDialogAnswer 0xA000005") are logged and change nothing.
#include "base/rtl/array.h"
#include "engine/text/text.h"
#include "game/char/cli/chclicontext.h"
#include "game/seam/charseam.h"
#include "game/ui/uiseam.h"
#include "tools/hudbench/hudfake.h"

#include <cstdio>
#include <string>

namespace {

// Returns null for an item the state doesn't hold; the callers below turn that into their fallback
// answer.
const HudFakeState::Item *Find(u32 item) {
    auto &items = HudFake::State().items;
    auto it = items.find(item);
    return it == items.end() ? nullptr : &it->second;
}

// Writes "[5x2 6x1]" for two items and "[]" for none. A null quantities pointer writes x0 behind
// each item, which is how the quote calls below log theirs, as they carry no quantities.
std::string List(u32 count, const u32 *items, const u8 *quantities) {
    std::string out = "[";
    for (u32 i = 0; i < count; ++i) {
        if (i) out += " ";
        out += std::to_string(items[i]) + "x" + std::to_string(quantities ? quantities[i] : 0);
    }
    return out + "]";
}

// Widens the plain text into *keep and encodes it from there. The caller owns keep, and a later
// call with the same buffer overwrites it, so two texts wanted at once need two buffers.
const wchar *Coded(const std::string &plain, std::u16string *keep) {
    keep->assign(plain.begin(), plain.end());
    return TextEncode(8, {TextParamText(7, keep->c_str())});
}

} // namespace

// Installs lambdas that capture nothing and read the state at the time of the call. Lookups answer
// from the state; transactions, quotes and other requests only add a line to Calls(), so gold and
// items stay put until a test changes them.
void HudFake::FillVendor(UiItemCliProcs *items, GameCharCliProcs *character) {
    items->itemCliGetNameAndDetailBasic = [](u32 item, u32, u32 count, const wchar **name, const wchar **description) {
        // Name and description have a buffer each because one call may ask for both; a shared one
        // would be overwritten by the second text.
        static std::u16string s_name, s_description;
        const bool found = Find(item) != nullptr;
        // A count of 0 leaves the suffix off: item 7 is "Item 7" with count 0 and "Item 7 x3" with
        // count 3.
        const std::string n = "Item " + std::to_string(item) + (count ? " x" + std::to_string(count) : "");
        // Either output pointer may be null when the caller wants just the other text; an unknown
        // item gives a null text, not an empty one.
        if (name) *name = found ? Coded(n, &s_name) : nullptr;
        if (description) *description = found ? Coded("About item " + std::to_string(item), &s_description) : nullptr;
    };
    items->itemCliIsCustomized = [](u32 item) -> u32 { return Find(item) ? Find(item)->customized : 0; };
    items->itemCliGetEquipSetMask = [](u32 item) -> u32 { return Find(item) ? Find(item)->mask : 0; };
    // 21 is the value for "in no bag": the inventory tests below take a bag number under 21 as
    // held.
    items->itemCliGetBagSlot = [](u32 item) -> u32 { return Find(item) ? Find(item)->inBag : 21; };
    items->itemCliIsInInventory = [](u32 item) -> u32 {
        const HudFakeState::Item *found = Find(item);
        // An item counts as in the inventory when it lies in a bag (below 21) or is worn (equip
        // slot below 9); either one is enough.
        return found && (found->inBag < 21 || found->equipSlot < 9);
    };
    items->itemCliGetElement = [](u32 item) -> u32 { return Find(item) ? Find(item)->element : 0; };
    items->itemCliBagSlotGetItem = [](u32 bag) -> u32 {
        // This answer comes from the separate bagItems table and not from the items' inBag values,
        // so a test has to fill both if it wants them to agree.
        auto &bags = State().vendor.bagItems;
        auto it = bags.find(bag);
        return it == bags.end() ? 0 : it->second;
    };
    items->itemCliBagSlotGetItems = [](u32 bag, TArray<u32> *ids) {
        // The array is emptied first, so ids from an earlier call don't remain when the bag has
        // nothing in it.
        ids->Clear();
        for (const auto &[id, item] : State().items)
            if (item.inBag == bag) ids->Add(id);
    };
    items->itemCliInventoryGetItems = [](u32, u32 limit, u32 *ids, u32 *count) {
        *count = 0;
        // Stops adding at the limit, so ids needs room for limit entries and *count tells how many
        // were written. Items outside a bag are passed over, worn ones included.
        for (const auto &[id, item] : State().items)
            if (item.inBag < 21 && *count < limit) ids[(*count)++] = id;
    };
    items->itemCliFormatGold = [](u32 amount, u32) -> const wchar * {
        static std::u16string s_text;
        return Coded(std::to_string(amount) + " gold", &s_text);
    };
    // An unknown item answers 46 here, and 11 for the profession below, where the neighbouring
    // calls answer 0.
    items->itemCliGetComponentTargetType = [](u32 item) -> u32 { return Find(item) ? Find(item)->targetType : 46; };
    items->itemCliGetUnlockId = [](u32 item) -> u32 { return Find(item) ? Find(item)->unlockId : 0; };
    items->itemCliGetProfession = [](u32 item) -> u32 { return Find(item) ? Find(item)->profession : 11; };
    character->charCliTransactItems = [](u32 kind, u32 goldGiven, u32 givenCount, const u32 *given,
                                         const u8 *givenQuantities, u32 goldReceived, u32 receivedCount,
                                         const u32 *received, const u8 *receivedQuantities) {
        // The words are kind, gold given, items given, gold received, items received. "1 40 [] 0
        // [7x2]" is thus kind 1, 40 gold handed over for two of item 7.
        Calls().push_back("CharCliTransactItems " + std::to_string(kind) + " " + std::to_string(goldGiven) + " " +
                          List(givenCount, given, givenQuantities) + " " + std::to_string(goldReceived) + " " +
                          List(receivedCount, received, receivedQuantities));
    };
    character->charCliSendDialogAnswer = [](u32 answer) {
        // The longest line is 26 characters of prefix, 8 hex digits and the terminator, 35 in all,
        // so 64 holds any answer.
        char line[64];
        snprintf(line, sizeof(line), "CharCliSendDialogAnswer 0x%X", answer);
        Calls().push_back(line);
    };
    items->itemCliGetItemDef = [](u32 item, u32 *def) {
        const HudFakeState::Item *found = Find(item);
        // An itemDef of 0 stands for none: the call then returns false and leaves *def as the
        // caller had it. The loot definition below works the same way.
        if (found && found->itemDef) *def = found->itemDef;
        return found && found->itemDef;
    };
    items->itemCliGetLootDef = [](u32 item, u32 *def) {
        const HudFakeState::Item *found = Find(item);
        if (found && found->lootDef) *def = found->lootDef;
        return found && found->lootDef;
    };
    items->itemCliGetFormulaArg = [](u32 item) -> u32 { return Find(item) ? Find(item)->formulaArg : 0; };
    items->itemCliCanCustomize = [](u32 item) {
        const HudFakeState::Item *found = Find(item);
        // Stacks of two or more are refused, as are items already customized.
        return found && found->quantity <= 1 && !found->customized;
    };
    items->itemCliGetDyeColors = [](u32 item, u32 *second) -> u32 {
        // The second colour is reported as 0 even for an unknown item, so a caller that passes the
        // pointer gets a defined value.
        if (second) *second = 0;
        return Find(item) ? Find(item)->dye : 14;
    };
    character->charCliTransactQuote = [](u32 kind, u32 priceList, u32 goldGiven, u32 givenCount, const u32 *given,
                                         u32 goldReceived, u32 receivedCount, const u32 *received) {
        // Like a transaction's line but with the price list behind the kind; null is passed for
        // the quantities, so the items show as x0.
        Calls().push_back("CharCliTransactQuote " + std::to_string(kind) + " " + std::to_string(priceList) + " " +
                          std::to_string(goldGiven) + " " + List(givenCount, given, nullptr) + " " +
                          std::to_string(goldReceived) + " " + List(receivedCount, received, nullptr));
    };
    character->charCliTransactCancel = [](u32 kind) {
        Calls().push_back("CharCliTransactCancel " + std::to_string(kind));
    };
    character->charCliSendNameSet = [](u32 value, const wchar *name) {
        std::string plain;
        // Copies up to the terminator and keeps one byte of each character, which suits ASCII
        // names; a null name logs as empty text.
        for (const wchar *c = name; c && *c; ++c) plain += (char)*c;
        Calls().push_back("CharCliSendNameSet " + std::to_string(value) + " " + plain);
    };
    character->charCliPlayerGetCharacterName = [](u32 player) -> const wchar * {
        auto it = State().players.find(player);
        // The pointer goes into the state's own string, so it holds until that player's entry is
        // changed or removed.
        return it == State().players.end() ? nullptr : it->second.c_str();
    };
    character->charCliGetAccountInfo = []() -> const CharAccountInfo * {
        // The record is static because its address is handed out; each successful call resets it,
        // so the caller shouldn't keep it across calls. The name points into the state, and
        // without an account name the answer is null.
        static CharAccountInfo s_info;
        if (State().vendor.accountName.empty()) return nullptr;
        s_info = CharAccountInfo{};
        s_info.name = State().vendor.accountName.c_str();
        return &s_info;
    };
    character->charCliSendGuildTabard = [](u32 fee, const u32 *tabard) {
        std::string line = "CharCliSendGuildTabard " + std::to_string(fee);
        // Reads seven words, so tabard must point to at least that many.
        for (u32 i = 0; i < 7; ++i) line += " " + std::to_string(tabard[i]);
        Calls().push_back(line);
    };
    character->charCliSendGuildRegister = [](u32 fee, const wchar *name, const wchar *tag) {
        std::string line = "CharCliSendGuildRegister " + std::to_string(fee) + " ";
        // Name and tag are both written without quotes, parted by a blank; a null one leaves its
        // place empty.
        for (const wchar *c = name; c && *c; ++c) line += (char)*c;
        line += " ";
        for (const wchar *c = tag; c && *c; ++c) line += (char)*c;
        Calls().push_back(line);
    };
    character->charCliGetFactionAllegiance = [] { return State().vendor.allegiance; };
    character->charCliSendGuildFaction = [](u32 value, u32 faction, u32 amount) {
        Calls().push_back("CharCliSendGuildFaction " + std::to_string(value) + " " + std::to_string(faction) + " " +
                          std::to_string(amount));
    };
    character->charCliSendOut50 = [](u32 service, u32 gold, u32 count, const u32 *items) {
        Calls().push_back("CharCliSendOut50 " + std::to_string(service) + " " + std::to_string(gold) + " " +
                          List(count, items, nullptr));
    };
    // Ignores the player asked for: one data block in the state answers for everybody.
    character->charCliPlayerGetData = [](u32) -> const u32 * { return State().vendor.playerData.data(); };
}
