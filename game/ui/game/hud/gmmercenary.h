// The mercenary roster "MercenaryRoster": the account's mercenary slots, each able to hold a copy of one of
// the player's characters that then serves as a hero. Slots show as figures with a large preview of the
// chosen one; the played character goes into an empty slot with one of 14 chatter settings, and a mercenary
// is dismissed after its name is typed to confirm.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    MERC_CHILD_APPLY = 0,
    MERC_CHILD_CANCEL = 1,
    MERC_CHILD_RANDOM = 2,
    MERC_CHILD_PREVIEW = 3,
    MERC_CHILD_CHATTER = 4,
    MERC_CHILD_COST = 5,
    MERC_CHILD_INFO = 6,
    MERC_CHILD_PICKER = 7,
    MERC_CHILD_CONFIRM = 8,
};
constexpr u32 MERC_SLOTS = 8;
constexpr u32 MERC_CHATTERS = 14;
constexpr u32 MERC_FEATURES[] = {119, 120, 121};
// Texts: the slot shows the played character already serving elsewhere, or an empty slot it may take; the
// confirmation's question.
constexpr u32 MERC_TEXT_ALREADY = 93733, MERC_TEXT_EMPTY = 93734, MERC_TEXT_CONFIRM = 93646;
// The chatter texts by index.
u32 MercenaryChatterText(u32 chatter);
// The number of slots the account's features give (at most 8).
u32 MercenarySlotCount();

// Class messages: the roster's query (tests), the picker's and the preview's.
constexpr u32 MERC_MSG_QUERY = 99; // out: MercenaryState
struct MercenaryState {
    i32 slot;
    u32 chatter, slotCount;
};
enum : u32 {
    MERC_PICKER_MSG_REFRESH_IF = 84, // data: a value; refreshes when it changed
    MERC_PICKER_MSG_HIGHLIGHT = 85,  // data: the slot
    MERC_PICKER_MSG_COUNT = 86,      // data: the icon count
    MERC_PICKER_MSG_REFRESH = 87,
};
constexpr u32 MERC_PREVIEW_MSG_SLOT = 85;
constexpr u32 MERC_NOTIFY_SLOT = FRAME_NOTIFY_EX + 2; // value1: the slot

i32 GmMercenaryRosterProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 MercenaryPickerProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 MercenaryPreviewProc(const FrameMsgHdr &hdr, void *data, void *out);
// Create parameter: the slot (by value). The stylist's icon (gmstylist.h) without its zoom setting: class
// message 84 highlights it.
i32 MercenaryIconProc(const FrameMsgHdr &hdr, void *data, void *out);
// Create parameter: const wchar * the name to type.
i32 MercenaryConfirmProc(const FrameMsgHdr &hdr, void *data, void *out);
