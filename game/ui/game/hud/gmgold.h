// Money in two units, platinum (1000 gold) and gold: the gold display (GmGoldProc: an amount as a platinum
// and a gold number, each with its coin, optionally following the character's or the storage's gold, red
// when not affordable, its coins draggable) and the gold entry (GmGoldEditProc, form "GmGoldEdit": two edits
// with spinners, clamped to a minimum and a maximum that may follow the deposit and withdraw limits).
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 GOLD_CHARACTER_MAX = 100000;
constexpr u32 GOLD_STORAGE_MAX = 1000000;
constexpr u32 GOLD_COLOR_NORMAL = 0xFFFFEAB8;
constexpr u32 GOLD_COLOR_UNAFFORDABLE = 0xFFFC423B;
// The coins' art: two 32 x 32 images (platinum, gold) of a 64 x 32 file; the coins' hand cursor.
constexpr u32 GOLD_ART_COINS = 101030;
constexpr u32 GOLD_ART_CURSOR_HAND = 101034;
// The drag's cursors over a target that accepts the coins and one that does not.
constexpr u32 GOLD_ART_CURSOR_ACCEPT = 9075;
constexpr u32 GOLD_ART_CURSOR_REFUSE = 89820;

// Gold display styles.
constexpr u32 GOLD_STYLE_LEFT = 0x1000;
constexpr u32 GOLD_STYLE_ALWAYS_PLATINUM = 0x2000;
constexpr u32 GOLD_STYLE_NO_DRAG = 0x4000;
constexpr u32 GOLD_STYLE_CHARACTER = 0x8000;
constexpr u32 GOLD_STYLE_STORAGE = 0x10000;
constexpr u32 GOLD_STYLE_AFFORDABLE = 0x20000;
constexpr u32 GOLD_STYLE_AFFORDABLE_WITH_ACCOUNT = 0x40000;
constexpr u32 GOLD_STYLE_SINGLE = 0x80000;
// Coin styles: a drag source of the character's gold (drag kind 3) or of the storage's (drag kind 4).
constexpr u32 GOLD_COIN_STYLE_CHARACTER = 0x1000;
constexpr u32 GOLD_COIN_STYLE_STORAGE = 0x2000;
constexpr u32 GOLD_DRAG_KIND_CHARACTER = 3;
constexpr u32 GOLD_DRAG_KIND_STORAGE = 4;

// Children of the display.
enum : u32 {
    GOLD_CHILD_GOLD_COIN,
    GOLD_CHILD_PLATINUM_COIN,
    GOLD_CHILD_GOLD_TEXT,
    GOLD_CHILD_PLATINUM_TEXT,
    GOLD_CHILD_LABEL,
};
constexpr u32 GM_GOLD_MSG_SET_AMOUNT = FRAME_MSG_EX; // data: the amount

// Gold entry styles.
constexpr u32 GOLD_EDIT_STYLE_DEPOSIT = 0x1000;
constexpr u32 GOLD_EDIT_STYLE_WITHDRAW = 0x2000;
constexpr u32 GOLD_EDIT_STYLE_CHARACTER = 0x4000;
// Children of the entry.
enum : u32 {
    GOLD_EDIT_CHILD_EDIT_GOLD,
    GOLD_EDIT_CHILD_EDIT_PLAT,
    GOLD_EDIT_CHILD_ICON_GOLD,
    GOLD_EDIT_CHILD_ICON_PLAT,
    GOLD_EDIT_CHILD_SPIN_GOLD,
    GOLD_EDIT_CHILD_SPIN_PLAT,
};
// Class messages of the entry (data: the value, out: the value asked for).
enum : u32 {
    GM_GOLD_EDIT_MSG_SUBSCRIBE = FRAME_MSG_EX, // data non-null: follow the gold messages; null: stop
    GM_GOLD_EDIT_MSG_GET_VALUE,
    GM_GOLD_EDIT_MSG_GET_MAX,
    GM_GOLD_EDIT_MSG_SET_VALUE,
    GM_GOLD_EDIT_MSG_SET_TO_MAX,
    GM_GOLD_EDIT_MSG_SET_MAX,
    GM_GOLD_EDIT_MSG_SET_MIN,
};
// Notifications of the entry to its parent.
enum : u32 {
    GOLD_EDIT_NOTIFY_VALUE = FRAME_NOTIFY_EX,
    GOLD_EDIT_NOTIFY_MAX,
    GOLD_EDIT_NOTIFY_MAX_BELOW_MIN,
};

u32 GmGoldGetMaxDeposit();
u32 GmGoldGetMaxWithdraw();

i32 GmGoldProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmGoldCoinProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmGoldEditProc(const FrameMsgHdr &hdr, void *data, void *out);
