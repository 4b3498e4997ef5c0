// The account client's parts among themselves: the context's template store and unlocks, and the unlock
// handlers of the account message table.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

struct AccountTemplateStore;
AccountTemplateStore *AccountCliGetTemplateStore();

struct PvpUnlockEntry {
    u32 unlockId;
    u32 firstValue; // index into the value array
    u32 valueCount; // at most 64
};

// Bit arrays hold bit n in word n / 32 at position n % 32; a bit beyond the array is clear, and clearing a
// bit drops trailing zero words.
struct AccountUnlocks {
    TArray<u32> flagSet{TArray<u32>(64)};
    TArray<u32> pvpUnlockValues{TArray<u32>(64)};
    TArray<PvpUnlockEntry> pvpUnlockEntries{TArray<PvpUnlockEntry>(21)}; // ascending unlock ids
    TArray<u32> pvpUnlockBits{TArray<u32>(64)};
    TArray<u32> stagedValues{TArray<u32>(64)};
    TArray<PvpUnlockEntry> stagedEntries{TArray<PvpUnlockEntry>(21)}; // arrival order
    TArray<u32> stagedBits{TArray<u32>(64)};
    TArray<u32> unlockedSkills{TArray<u32>(64)};
    u32 unlockFlags; // ACCOUNT_UNLOCK_FLAG_*
};
AccountUnlocks *AccountCliGetUnlocks();

// The unlock handlers of the account message table (the account client registers them).
u32 AccountCliOnFlagCleared(const void *record, void *);
u32 AccountCliOnSkillLocked(const void *record, void *);
u32 AccountCliOnFlagSet(const void *record, void *);
u32 AccountCliOnFlagsReplaced(const void *record, void *);
u32 AccountCliOnSkillUnlocked(const void *record, void *);
u32 AccountCliOnSkillsReplaced(const void *record, void *);
void AccountCliUnlockRegister();
