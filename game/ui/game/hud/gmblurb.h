// The blurb notices: one panel the game view queues into its "Blurb" frame queue at creation. It shows the
// character client's list of short notices (a header line or a bulleted line each), fades in for 21 seconds
// whenever one arrives (with a sound when the list was empty), fades out, and goes on a double click.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    GM_BLURB_CHILD_LIST = 0,
};
enum : u32 {
    GM_BLURB_ENTRY_CHILD_TEXT = 0,
    GM_BLURB_ENTRY_CHILD_BULLET = 1,
};
// Entry flags: a header line; the entry starts a new list.
constexpr u32 GM_BLURB_FLAG_HEADER = 0x1;
constexpr u32 GM_BLURB_FLAG_NEW_LIST = 0x2;
// An entry's class message: show its bullet (flag) unless it is a header.
constexpr u32 GM_BLURB_ENTRY_MSG_BULLET = FRAME_MSG_EX;
// Seconds shown, seconds of each fade, and the sound of the first notice of a list.
constexpr f32 GM_BLURB_SHOW_SECONDS = 21, GM_BLURB_FADE_SECONDS = 1;
constexpr u32 GM_BLURB_SOUND = 144773;
constexpr u32 GM_BLURB_HEADER_COLOR = 0xFFFFEAB8;
constexpr f32 GM_BLURB_MAX_WIDTH = 500;

// The entry's record: the coded text and its flags.
struct GmBlurbEntry {
    const wchar *text;
    u32 flags;
};

i32 GmBlurbProc(const FrameMsgHdr &hdr, void *data, void *out);
// Create parameter: const GmBlurbEntry *.
i32 GmBlurbEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
