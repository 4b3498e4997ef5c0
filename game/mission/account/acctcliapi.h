// The account client: what belongs to the user's account rather than to a character: keyed account values
// (counts of account features) and time-limited promotions with their countdown warnings. One context per
// thread (property-context slot 10), fed by the account message table of the game channel. The build-template
// store and the account-wide unlocks join it later.
#pragma once

#include "base/core/types.h"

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
