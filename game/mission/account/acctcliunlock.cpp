// The account-wide unlocks: account flags, unlocked skills and PvP upgrade unlocks with their values, one at
// a time or replaced by a batch.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/const/constdefs.h"
#include "game/const/constitempvp.h"
#include "game/gamemsg.h"
#include "game/mission/account/acctcliapi.h"
#include "game/mission/account/acctcliint.h"
#include "game/mission/msrecord.h"
#include "net/msg/msggamerecv.h"

#include <algorithm>
#include <cstring>

namespace {
// The answer until the item client registers: both texts null, the same as the cleared outputs of
// AccountCliPvpUnlockDescribe.
void NoPvpUnlockName(u32, u32, u32, const u32 *, const wchar **name, const wchar **description) {
    *name = nullptr;
    *description = nullptr;
}
} // namespace

// constinit makes the seam ready before any dynamic initializer runs, so code running during
// static initialization can already use it.
constinit TSeam<AccountItemCliProcs> g_accountItemCliSeam(AccountItemCliProcs{NoPvpUnlockName});

namespace {

constexpr u32 PVP_UNLOCK_VALUES = 64;
// Eight words hold flags 0 to 255; the 128 words below hold skills 0 to 4095.
constexpr u32 FLAG_WORDS = 8;
constexpr u32 SKILL_WORDS = 128;

// Bit 70 is bit 6 of word 2. The bound is checked first, so a number beyond the array reads as
// clear.
bool BitTest(const TArray<u32> &bits, u32 n) {
    return n / 32 < bits.Count() && (bits[n / 32] >> (n % 32) & 1);
}

// The array grows by zero words up to the one needed: setting bit 70 in an empty array adds three
// words and sets the last to 64.
void BitSet(TArray<u32> *bits, u32 n) {
    u32 word = n / 32;
    while (bits->Count() <= word) bits->Add(0);
    (*bits)[word] |= 1u << (n % 32);
}

// A bit beyond the array is already clear and needs no work. Trimming stops at the last nonzero
// word, so clearing bit 70 where nothing else is set empties the array again. Readers must not
// take the array's length as fixed.
void BitClear(TArray<u32> *bits, u32 n) {
    u32 word = n / 32;
    if (word >= bits->Count()) return;
    (*bits)[word] &= ~(1u << (n % 32));
    while (bits->Count() && !bits->Top()) bits->Pop();
}

void Broadcast(u32 msg, u32 value) {
    UiMsgValue payload = {value};
    FrameBroadcastMessage(msg, &payload, nullptr);
}

// Lower bound of the id in the ascending entries.
u32 EntryLowerBound(const TArray<PvpUnlockEntry> &entries, u32 unlockId) {
    // For an id above every entry the result is the count, so callers test the index before they
    // compare the id.
    u32 lo = 0, hi = entries.Count();
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (entries[mid].unlockId < unlockId)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The value list of a message: its count (at most 64) and the values behind it.
struct ValueList {
    u32 count;
    const u32 *values;
};
// The count is cut to 64 before anyone loops over the values. The read asks for the whole 256-byte
// field whatever the count says.
ValueList ReadValues(MsRecord *r) {
    u32 count = r->U32();
    if (count > PVP_UNLOCK_VALUES) count = PVP_UNLOCK_VALUES;
    return {count, (const u32 *)r->Bytes(PVP_UNLOCK_VALUES * 4)};
}

// The old contents go entirely: the array takes the length of the message, cut to the room of the
// field. A count of 10 with room for 8 copies 8 words. The words are copied bytewise because the
// data is a byte pointer with no promise of alignment.
void ReplaceWords(TArray<u32> *bits, MsRecord *r, u32 room) {
    u32 count = r->U32();
    if (count > room) count = room;
    const u8 *data = r->Bytes(room * 4);
    bits->SetCount(count);
    for (u32 i = 0; i < count; ++i) memcpy(&(*bits)[i], data + 4 * i, 4);
}

// Message 25: one unlock with its values.
u32 OnPvpUnlockSet(const void *record, void *) {
    MsRecord r(record);
    u32 unlockId = r.U32(), silent = r.U32();
    ValueList list = ReadValues(&r);
    // Checked before anything is stored: the id sizes the bit array and later selects a row of the
    // unlock table.
    if (unlockId >= ITEM_PVP_UNLOCK_COUNT) {
        LogPrintfA(2, "PvP unlock %u out of range", unlockId);
        return 1;
    }
    AccountUnlocks *u = AccountCliGetUnlocks();
    BitSet(&u->pvpUnlockBits, unlockId);
    u32 at = EntryLowerBound(u->pvpUnlockEntries, unlockId);
    bool exists = at < u->pvpUnlockEntries.Count() && u->pvpUnlockEntries[at].unlockId == unlockId;
    // With an unchanged number of values the old run is overwritten in place. Otherwise the new
    // values go to the end of the value array and the entry is pointed at them; the old run stays
    // there unused until a batch replaces the array.
    if (exists && u->pvpUnlockEntries[at].valueCount == list.count) {
        PvpUnlockEntry &entry = u->pvpUnlockEntries[at];
        for (u32 i = 0; i < list.count; ++i) u->pvpUnlockValues[entry.firstValue + i] = list.values[i];
    } else {
        // firstValue is the count before the append, so the entry must be built first: with 10
        // values stored and 4 arriving, it starts at 10 and the array grows to 14.
        PvpUnlockEntry entry = {unlockId, u->pvpUnlockValues.Count(), list.count};
        u->pvpUnlockValues.AddCount(list.values, list.count);
        if (exists)
            u->pvpUnlockEntries[at] = entry;
        else
            u->pvpUnlockEntries.Insert(entry, at);
    }
    // Silent suppresses the announcement alone; the unlock is already stored.
    if (silent) return 1;
    UiMsgUnlockBlurbPvp blurb = {unlockId, nullptr, nullptr, ConstItemPvpGetUnlock(unlockId)->imageFile};
    // The entry is in place by now, so the texts come out with the values just received.
    AccountCliPvpUnlockDescribe(unlockId, 1, &blurb.name, &blurb.description);
    FrameBroadcastMessage(UI_MSG_UNLOCK_BLURB_PVP, &blurb, nullptr);
    return 1;
}

// Message 17: the unlock goes.
u32 OnPvpUnlockDeleted(const void *record, void *) {
    u32 unlockId = MsRecord(record).U32();
    AccountUnlocks *u = AccountCliGetUnlocks();
    // An unlock not held ends here without a broadcast. This also covers ids beyond the array,
    // which is why no range check comes before it.
    if (!BitTest(u->pvpUnlockBits, unlockId)) return 1;
    BitClear(&u->pvpUnlockBits, unlockId);
    // A batch may leave a set bit without an entry (a server that sent the id twice); the bit goes alone.
    u32 at = EntryLowerBound(u->pvpUnlockEntries, unlockId);
    if (at < u->pvpUnlockEntries.Count() && u->pvpUnlockEntries[at].unlockId == unlockId)
        u->pvpUnlockEntries.DeleteOrdered(at);
    Broadcast(UI_MSG_UNLOCK_DELETED, unlockId);
    return 1;
}

// Message 26: one unlock of a batch.
u32 OnPvpUnlockStaged(const void *record, void *) {
    MsRecord r(record);
    u32 unlockId = r.U32();
    ValueList list = ReadValues(&r);
    if (unlockId >= ITEM_PVP_UNLOCK_COUNT) {
        LogPrintfA(2, "PvP unlock %u out of range", unlockId);
        return 1;
    }
    AccountUnlocks *u = AccountCliGetUnlocks();
    BitSet(&u->stagedBits, unlockId);
    u->stagedEntries.Add(PvpUnlockEntry{unlockId, u->stagedValues.Count(), list.count});
    u->stagedValues.AddCount(list.values, list.count);
    return 1;
}

// Message 27: the batch replaces the live unlocks. Lookups search the entries by halving, so they are put in
// ascending order; of an id sent twice the later entry stays.
u32 OnPvpUnlocksCommitted(const void *, void *) {
    AccountUnlocks *u = AccountCliGetUnlocks();
    TArray<PvpUnlockEntry> &staged = u->stagedEntries;
    // The sort must be stable: entries of one id keep their arrival order, so the last of a run is
    // the latest.
    std::stable_sort(staged.Ptr(), staged.Term(), [](const PvpUnlockEntry &a, const PvpUnlockEntry &b) {
        return a.unlockId < b.unlockId;
    });
    u->pvpUnlockEntries.SetCount(0);
    for (u32 i = 0; i < staged.Count(); ++i) {
        // An entry followed by one of the same id is skipped. Arrivals 5, 3, 5 sort to 3, 5, 5,
        // and the result is 3 and the second 5.
        if (i + 1 < staged.Count() && staged[i + 1].unlockId == staged[i].unlockId) continue;
        u->pvpUnlockEntries.Add(staged[i]);
    }
    // The values are copied whole, including those of skipped duplicates, because the firstValue
    // of the kept entries counts from the start of the staged array.
    u->pvpUnlockValues.Copy(u->stagedValues.Ptr(), u->stagedValues.Count());
    u->pvpUnlockBits.Copy(u->stagedBits.Ptr(), u->stagedBits.Count());
    // Staging must be emptied, or the next batch would carry this one along.
    u->stagedEntries.SetCount(0);
    u->stagedValues.SetCount(0);
    u->stagedBits.SetCount(0);
    u->unlockFlags |= ACCOUNT_UNLOCK_FLAG_PVP_RECEIVED;
    FrameBroadcastMessage(UI_MSG_UNLOCK_PVP_ITEMS_CHANGED, nullptr, nullptr);
    return 1;
}

// The members are numbered in hexadecimal: 0x11 is message 17, and 0x19 to 0x1b are messages 25 to
// 27.
AcctCliUnlockRecvProcs MakeRecv() {
    AcctCliUnlockRecvProcs procs = g_acctCliUnlockRecvSeam.Defaults();
    procs.msg0x11 = OnPvpUnlockDeleted;
    procs.msg0x19 = OnPvpUnlockSet;
    procs.msg0x1a = OnPvpUnlockStaged;
    procs.msg0x1b = OnPvpUnlocksCommitted;
    return procs;
}
const AcctCliUnlockRecvProcs s_recv = MakeRecv();

} // namespace

// The broadcast goes out even when the flag was not set.
u32 AccountCliOnFlagCleared(const void *record, void *) {
    u32 flag = MsRecord(record).U32();
    BitClear(&AccountCliGetUnlocks()->flagSet, flag);
    Broadcast(UI_MSG_ACCOUNT_FLAG_CLEARED, flag);
    return 1;
}

// Only the flag's bit is kept; the three other values travel to the frames in the broadcast and
// are not stored, so a silent message drops them.
u32 AccountCliOnFlagSet(const void *record, void *) {
    MsRecord r(record);
    UiMsgAccountFlagSet msg;
    msg.flag = r.U32();
    msg.value8 = r.U32();
    msg.value1 = r.U32();
    msg.value2 = r.U32();
    u32 silent = r.U32();
    BitSet(&AccountCliGetUnlocks()->flagSet, msg.flag);
    if (!silent) FrameBroadcastMessage(UI_MSG_ACCOUNT_FLAG_SET, &msg, nullptr);
    return 1;
}

u32 AccountCliOnFlagsReplaced(const void *record, void *) {
    MsRecord r(record);
    ReplaceWords(&AccountCliGetUnlocks()->flagSet, &r, FLAG_WORDS);
    FrameBroadcastMessage(UI_MSG_ACCOUNT_FLAGS_REPLACED, nullptr, nullptr);
    return 1;
}

u32 AccountCliOnSkillLocked(const void *record, void *) {
    u32 skill = MsRecord(record).U32();
    BitClear(&AccountCliGetUnlocks()->unlockedSkills, skill);
    Broadcast(UI_MSG_UNLOCK_A7, skill);
    return 1;
}

u32 AccountCliOnSkillUnlocked(const void *record, void *) {
    MsRecord r(record);
    u32 skill = r.U32(), silent = r.U32();
    // Readers of the array look the skills up in the skill table.
    if (skill >= SKILLS) {
        LogPrintfA(2, "Unlocked skill %u out of range", skill);
        return 1;
    }
    BitSet(&AccountCliGetUnlocks()->unlockedSkills, skill);
    if (silent) return 1;
    UiMsgUnlockBlurbSkill blurb = {skill, silent};
    FrameBroadcastMessage(UI_MSG_UNLOCK_BLURB_SKILL, &blurb, nullptr);
    return 1;
}

u32 AccountCliOnSkillsReplaced(const void *record, void *) {
    MsRecord r(record);
    ReplaceWords(&AccountCliGetUnlocks()->unlockedSkills, &r, SKILL_WORDS);
    FrameBroadcastMessage(UI_MSG_UNLOCKED_SKILLS_REPLACED, nullptr, nullptr);
    return 1;
}

void AccountCliUnlockRegister() {
    g_acctCliUnlockRecvSeam.Register(&s_recv);
}

// A reference to the calling thread's live array: later unlock messages change what it shows.
const TArray<u32> &AccountCliGetUnlockedSkills() {
    return AccountCliGetUnlocks()->unlockedSkills;
}

const TArray<u32> &AccountCliGetUnlockedPvpItems() {
    return AccountCliGetUnlocks()->pvpUnlockBits;
}

// Tells an account without PvP unlocks from one whose batch has not arrived yet, which an empty
// array cannot.
bool AccountCliPvpUnlocksReceived() {
    return AccountCliGetUnlocks()->unlockFlags & ACCOUNT_UNLOCK_FLAG_PVP_RECEIVED;
}

void AccountCliPvpUnlockDescribe(u32 unlockId, u32 mode, const wchar **name, const wchar **description) {
    *name = nullptr;
    *description = nullptr;
    ASSERT(unlockId < ITEM_PVP_UNLOCK_COUNT);
    AccountUnlocks *u = AccountCliGetUnlocks();
    // Counts words, not pairs. A default list of 7, 2, 9, 0, 0, 0 gives 4: the pair 9, 0 still
    // counts because one word is nonzero. A null list gives 0.
    u32 count = 0;
    const u32 *values = nullptr;
    u32 at = EntryLowerBound(u->pvpUnlockEntries, unlockId);
    // Both the bit and a matching entry are needed before the account's own values are used;
    // otherwise the defaults apply.
    if (BitTest(u->pvpUnlockBits, unlockId) && at < u->pvpUnlockEntries.Count() &&
        u->pvpUnlockEntries[at].unlockId == unlockId) {
        const PvpUnlockEntry &entry = u->pvpUnlockEntries[at];
        count = entry.valueCount;
        // Without values the run may start at the very end of the value array, so no element is
        // addressed and null is passed.
        values = count ? &u->pvpUnlockValues[entry.firstValue] : nullptr;
    } else {
        // The table's default list: pairs of words ended by a pair of zeros.
        values = ConstItemPvpGetUnlock(unlockId)->modifiers;
        while (values && (values[count] || values[count + 1])) count += 2;
    }
    g_accountItemCliSeam.Get()->itemCliGetPvpUnlockName(unlockId, mode, count, values, name, description);
}
