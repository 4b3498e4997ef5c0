// The credits: one procedure for the rolling form (child 2 of the game view: one chapter scrolls through
// once, then the frame destroys itself) and the browser form (child 3: a chapter drop list over a scrolling
// view). Class message 70 shows a chapter in either.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 CREDITS_MSG_SHOW_CHAPTER = 70;
constexpr u32 CREDITS_CHAPTERS = 5;
enum : u32 { CREDITS_CHILD_LIST = 0, CREDITS_CHILD_CHAPTERS = 1 };
// Child codes of a credits row: 0 title, 1 subtitle, 2... single-column names, 0x1000003... two columns.
constexpr u32 CREDITS_NAME_FIRST = 2, CREDITS_NAME_TERM = 0x1000002;
constexpr u32 CREDITS_COLUMNS_FIRST = 0x1000003, CREDITS_COLUMNS_TERM = 0x11000003;
// Rolling speed: UI units a second.
constexpr float CREDITS_ROLL_SPEED = 16;

i32 GmCreditsProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 CreditsCategoryProc(const FrameMsgHdr &hdr, void *data, void *out);
// The rolling form's offset and end offset (false for another frame).
bool CreditsGetRoll(u32 frame, float *offset, float *end);
