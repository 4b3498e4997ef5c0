// The list of character slots: the account's characters in name order with empty slots up to the slot
// count, each character's slot kept in the account preference SlotOrder, and the three sort orders.
#include "game/ui/char/chapi.h"

#include "base/core/assert.h"
#include "base/rtl/str.h"
#include "game/const/programmer/constpref.h"
#include "game/net/cli/gcapi.h"
#include "game/pref/prapi.h"

#include <algorithm>
#include <cstring>

namespace {

// Builds the slot list and translates between it and the stored order. A stored byte carries no
// name: byte i belongs to the i-th character in name order, so the order has to be applied or
// stored while the list is still sorted by name. CharListBuild therefore comes first, and
// CharListSort rearranges the entries only afterwards. The preference is the only state kept
// between calls.
constexpr u32 FEATURE_EXTRA_SLOTS = 1;

bool EmptyName(const CharListEntry &e) {
    return !e.record.name[0];
}

i32 NameCompare(const CharListEntry &a, const CharListEntry &b) {
    return StrCmp(a.record.name, b.record.name, GC_NAME_CHARS);
}

void SortByName(TArray<CharListEntry> *list) {
    std::stable_sort(list->Ptr(), list->Term(),
                     [](const CharListEntry &a, const CharListEntry &b) { return NameCompare(a, b) < 0; });
}

// The PvP-first order as one total key: characters before empty slots, summaries that decode before those
// that do not, PvP before roleplaying, then the name; equal keys keep their order.
struct PvpKey {
    u32 empty, invalid, notPvp;
};
// A valid PvP character gives {0, 0, 0}, a valid roleplaying one {0, 0, 1} and one whose summary
// fails {0, 1, 1}. A converted summary counts as failed.
PvpKey KeyOf(const CharListEntry &e) {
    if (EmptyName(e)) return {1, 0, 0};
    UiChSummary summary;
    bool converted = false;
    const bool valid = UiChSummaryDecodeRecord(e.record, &summary, &converted) && !converted;
    return {0, valid ? 0u : 1u, valid && summary.isPvp ? 0u : 1u};
}

} // namespace

u32 CharListGetSlotCount() {
    // Two slots are the base, so a feature value of 3 gives 5, up to the maximum.
    const u32 count = GcGetAccountFeature(FEATURE_EXTRA_SLOTS) + 2;
    return count < CHAR_SLOT_COUNT_MAX ? count : CHAR_SLOT_COUNT_MAX;
}

// Returns the number of characters, not the length of the list. Entries already in the list are
// kept, counted and sorted with the rest, which CharListRemoveFromSlotOrder relies on.
u32 CharListBuild(TArray<CharListEntry> *list, u32 *slotCount) {
    list->Reserve(CHAR_LIST_ROOM);
    CharListEntry entry;
    entry.slot = -1;
    for (u32 i = 0; GcGetCharacter(i, &entry.record); ++i)
        if (!entry.record.state) list->Add(entry);
    const u32 count = list->Count();
    if (count >= 2) SortByName(list);
    const u32 slots = CharListGetSlotCount();
    // The entry still holds the last record read and must be cleared to serve as an empty slot.
    // Three characters and five slots add two of these; six characters add none.
    memset(&entry, 0, sizeof(entry));
    entry.slot = -1;
    while (list->Count() < slots) list->Add(entry);
    if (slotCount) *slotCount = slots;
    return count;
}

void CharListReadSlotOrder(TArray<u8> *bytes) {
    bytes->SetCount(0);
    const wchar *text = PrefGetString((u32)PrefString::SlotOrder);
    if (!text) return;
    // Two bytes to a character, low byte first; the first zero byte ends the order.
    for (u32 i = 0; i < PREF_STRING_CHARS; ++i) {
        const u8 low = (u8)(text[i] & 0xFF), high = (u8)(text[i] >> 8);
        if (!low) return;
        bytes->Add(low);
        if (!high) return;
        bytes->Add(high);
    }
}

// The bytes 3, 1, 2 become the characters 0x0103 and 0x0002 and a closing zero. A zero byte among
// them would end the order when it is read back.
void CharListWriteSlotOrder(const u8 *bytes, u32 count) {
    const u32 maxBytes = (PREF_STRING_CHARS - 1) * 2;
    if (count > maxBytes) count = maxBytes;
    // count + (count & 1) + 2 zeroed bytes: the string always ends in a zero character.
    TArray<wchar> text;
    text.SetCount((count + 1) / 2 + 1);
    memset(text.Ptr(), 0, text.Bytes());
    for (u32 i = 0; i < count; ++i) text[i / 2] |= (wchar)(bytes[i] << ((i & 1) * 8));
    PrefSetString((u32)PrefString::SlotOrder, text.Ptr());
}

// Expects name order and gives each entry its own slot. With three entries and the bytes 2, 2, 9,
// the first gets slot 1, the other two bytes are refused, and those entries take the free slots 0
// and 2. Refused bytes make the result false; missing bytes alone do not.
bool CharListApplySlotOrder(TArray<CharListEntry> *list) {
    TArray<u8> order;
    CharListReadSlotOrder(&order);
    const u32 count = list->Count();
    const u32 n = std::min(order.Count(), count);
    TArray<u8> used;
    used.SetCount(count);
    if (count) memset(used.Ptr(), 0, count);
    bool consistent = true;
    for (u32 i = 0; i < count; ++i) (*list)[i].slot = -1;
    for (u32 i = 0; i < n; ++i) {
        // Slot bytes are read unsigned: a zero ends the order, so 1..255 name slots 0..254.
        const i32 s = (i32)order[i] - 1;
        if (s >= 0 && (u32)s < count && !used[(u32)s]) {
            (*list)[i].slot = s;
            used[(u32)s] = 1;
        } else {
            consistent = false;
        }
    }
    u32 next = 0;
    for (u32 i = 0; i < count; ++i) {
        if ((*list)[i].slot >= 0) continue;
        while (next < count && used[next]) ++next;
        // There are as many slots as entries and each entry takes one, so a free slot must remain
        // for this one.
        ASSERT(next < count);
        (*list)[i].slot = (i32)next;
        used[next] = 1;
    }
    return consistent;
}

void CharListStoreSlotOrder(const TArray<CharListEntry> &list) {
    TArray<u8> bytes;
    // Stops at the first empty entry, so the characters must stand before the empty slots and
    // still be in name order.
    for (u32 i = 0; i < list.Count() && !EmptyName(list[i]); ++i) {
        ASSERT(list[i].slot >= 0 && list[i].slot < (i32)CHAR_SLOT_COUNT_MAX);
        bytes.Add((u8)(list[i].slot + 1));
    }
    CharListWriteSlotOrder(bytes.Ptr(), bytes.Count());
}

i32 CharListCompareForPvpSort(const CharListEntry &a, const CharListEntry &b) {
    const PvpKey ka = KeyOf(a), kb = KeyOf(b);
    if (ka.empty != kb.empty) return ka.empty ? 1 : -1;
    // Empty slots compare equal, so the stable sort leaves them in their present order.
    if (ka.empty) return 0;
    if (ka.invalid != kb.invalid) return ka.invalid ? 1 : -1;
    if (ka.notPvp != kb.notPvp) return ka.notPvp ? 1 : -1;
    return NameCompare(a, b);
}

void CharListSort(TArray<CharListEntry> *list, u32 order) {
    switch (order) {
    // Nothing to do, as CharListBuild already leaves the list in name order.
    case CHAR_SORT_NAME: break;
    case CHAR_SORT_PVP:
        std::stable_sort(list->Ptr(), list->Term(), [](const CharListEntry &a, const CharListEntry &b) {
            return CharListCompareForPvpSort(a, b) < 0;
        });
        break;
    default:
        // A repaired order is saved before the sort, because sorting by slot loses the name order
        // the bytes depend on.
        if (!CharListApplySlotOrder(list)) CharListStoreSlotOrder(*list);
        std::stable_sort(list->Ptr(), list->Term(),
                         [](const CharListEntry &a, const CharListEntry &b) { return a.slot < b.slot; });
        break;
    }
}

// The name is put back as a placeholder so that the stored bytes line up again. If B has gone from
// A, B, C, the placeholder restores the three positions, each gets its own slot, and after the
// deletion A and C are stored with the slots they had.
void CharListRemoveFromSlotOrder(const wchar *name) {
    TArray<CharListEntry> list;
    CharListEntry placeholder;
    memset(&placeholder, 0, sizeof(placeholder));
    placeholder.slot = -1;
    StrCopy(placeholder.record.name, name, GC_NAME_CHARS);
    list.Add(placeholder);
    CharListBuild(&list, nullptr);
    CharListApplySlotOrder(&list);
    for (u32 i = 0; i < list.Count(); ++i) {
        if (StrCmp(list[i].record.name, placeholder.record.name, GC_NAME_CHARS)) continue;
        list.DeleteOrdered(i);
        break;
    }
    CharListStoreSlotOrder(list);
}
