// The account client: what belongs to the user's account rather than to a character: keyed account values
// (counts of account features) and time-limited promotions with their countdown warnings. One context per
// thread (property-context slot 10), fed by the account message table of the game channel. It also holds the
// build-template store (accttemplstore.h) and the account-wide unlocks: account flags, skills and PvP
// upgrades.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"

constexpr u32 ACCOUNT_FEATURES = 132;
constexpr u32 ACCOUNT_PROMOTIONS = 10; // also the answer for none
constexpr u32 ACCOUNT_PROMOTION_WARNINGS = 6;

// The receive handlers on the game channel (g_accountCliRecvSeam); called by MissionCliRegister.
void AccountCliRegister();

u32 AccountCliFeatureGetCount(u32 key);
u32 AccountCliFeatureGetUnused(u32 key);
u32 AccountCliPromotionGetActive();
// Connection hooks of the mission client: nothing on connect; on disconnect the keyed values and the
// promotions go (the server sends them again on the next connection).
void AccountCliOnConnect();
void AccountCliOnDisconnect();

// The account-wide unlocks. The arrays are bit arrays (bit n in word n / 32); callers only read them.
constexpr u32 ACCOUNT_UNLOCK_FLAG_PVP_RECEIVED = 1; // a batch of PvP unlocks was committed at least once
const TArray<u32> &AccountCliGetUnlockedSkills();
const TArray<u32> &AccountCliGetUnlockedPvpItems();
bool AccountCliPvpUnlocksReceived();
// The display texts of a PvP upgrade: with the account's own values when it holds the unlock, else the
// table's defaults. Both outputs are cleared first.
void AccountCliPvpUnlockDescribe(u32 unlockId, u32 mode, const wchar **name, const wchar **description);

// The item client (game/item), which sits after the account client: the coded name and description of a PvP
// upgrade with its values (ItemCliGetPvpUnlockName). Registered by the item client; default: no texts.
struct AccountItemCliProcs {
    void (*itemCliGetPvpUnlockName)(u32 unlockIndex, u32 partFlags, u32 codeCount, const u32 *code,
                                    const wchar **name, const wchar **description);
};
extern TSeam<AccountItemCliProcs> g_accountItemCliSeam;
