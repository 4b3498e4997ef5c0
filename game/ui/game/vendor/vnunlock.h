// The account-unlock pages' shared controls (vnunlock.cpp): the reward-points display, the summary of the
// account's unlock credits and the picker buttons, with the rules of a pick's unlock kind.
#pragma once

#include "game/ui/game/vendor/vnint.h"

// Unlock kinds: an upgrade for item type 0, for the other item types, an ordinary skill, an elite skill,
// nothing picked.
enum : u32 {
    VN_UNLOCK_KIND_UPGRADE_TYPE0 = 0,
    VN_UNLOCK_KIND_UPGRADE = 1,
    VN_UNLOCK_KIND_SKILL = 2,
    VN_UNLOCK_KIND_ELITE = 3,
    VN_UNLOCK_KIND_NONE = 4,
};
// The account unlock type a kind pays with (5: none).
u32 VnUnlockTypeOfKind(u32 kind);
// Whether the account holds a credit of the kind's type, and whether a pick of the kind and cost can be paid.
bool VnUnlockPaidByCredit(u32 kind);
bool VnUnlockCanAfford(u32 kind, u32 cost);

constexpr u32 REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL = 0x2000;
constexpr u32 REWARD_POINTS_STYLE_WARN = 0x1000;
enum : u32 {
    VN_REWARD_MSG_CAN_AFFORD = 70, // out: i32
    VN_REWARD_MSG_SET_COST = 71,   // data: the cost
    VN_REWARD_MSG_SET_KIND = 72,   // data: the kind
};
i32 VnRewardPointsProc(const FrameMsgHdr &hdr, void *data, void *out);

constexpr u32 ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_UNLOCKS = 0x1000;
constexpr u32 ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_ALL = ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_UNLOCKS;
enum : u32 {
    VN_SUMMARY_MSG_IS_DEPLETED = 70, // out: i32
    VN_SUMMARY_MSG_SET_KIND = 71,    // data: the kind
};
i32 VnAccountFeaturesSummaryProc(const FrameMsgHdr &hdr, void *data, void *out);

// The pickers: class messages 81 (out: the value) and 82 (data: the value); radio buttons notify 7.
enum : u32 {
    VN_PICKER_MSG_GET = 81,
    VN_PICKER_MSG_SET = 82,
};
i32 VnProfessionButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 VnItemTypeButtonProc(const FrameMsgHdr &hdr, void *data, void *out);
// The background image of a picker for its value (before the pushed offset).
i32 VnPickerImage(u32 value, bool profession);
