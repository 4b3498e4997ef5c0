// The chat log panel inside the chat window: the last 512 chat lines as items of a scrolling frame list,
// one marked-up text a line, coloured by channel, optionally time-stamped. New lines fade out after 18.5
// seconds unless the chat window is open in full, when every line stays and the log takes the mouse. A
// click on a sender's name starts a whisper (through the chat window) or selects the sender's agent; a
// click on a build-template link opens the template-code dialog.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

constexpr u32 CHAT_LOG_SIZE = 512;

// Class messages of the log: the expanded flag (data: 1 or 0).
enum : u32 {
    GM_CHAT_LOG_MSG_EXPAND = FRAME_MSG_EX + 0,
};
// Class messages of a line item.
enum : u32 {
    GM_CHAT_LINE_MSG_DECODE = FRAME_MSG_EX + 0,      // decode the text again
    GM_CHAT_LINE_MSG_IS_EXPIRED = FRAME_MSG_EX + 1,  // out: u32
    GM_CHAT_LINE_MSG_SET_EXPIRED = FRAME_MSG_EX + 2, // data: flag
    GM_CHAT_LINE_MSG_SET_LINE = FRAME_MSG_EX + 3,    // data: const GmChatLine *
    GM_CHAT_LINE_MSG_HAS_TEXT = FRAME_MSG_EX + 4,    // out: u32
};
struct GmChatLine {
    const wchar *text; // coded
    u32 channel;
    u64 time; // 100 ns units since 1601
};
// Notifications: the log tells the chat window a sender's name was clicked (value2: the name); the line
// items ask the log for a template disclaimer (value1 the template type, value2 a TArray<wchar> * to fill),
// pass a clicked name (value2) and ask to be hidden (value1: the item code).
enum : u32 {
    GM_CHAT_LOG_NOTIFY_NAME = 6,
    GM_CHAT_LINE_NOTIFY_DISCLAIMER = 46,
    GM_CHAT_LINE_NOTIFY_NAME = 47,
    GM_CHAT_LINE_NOTIFY_EMPTY = 48,
};

// Seconds a new line stays, and its fade.
constexpr float GM_CHAT_LINE_SECONDS = 18.5f;
constexpr float GM_CHAT_LINE_FADE_SECONDS = 2.5f;

i32 GmChatLogProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmChatLogPageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmChatLineProc(const FrameMsgHdr &hdr, void *data, void *out);

// The colours of a channel's text and links (ARGB).
u32 GmChatLineColor(u32 channel);
u32 GmChatLinkColor(u32 channel);

// The line's decoded text rewritten for the channel: the quoted part's paragraphs as runs (channel 11), and
// with the template links of the quoted part made anchors from link number 2 up. links receives {number,
// code, name, type} per link. The disclaimer of a template type is asked of getDisclaimer. The result is
// filtered with the chat filter at the preferred level.
struct GmChatLink {
    u32 number;
    TArray<wchar> code, name;
    u32 templateType;
};
void GmChatLineRewrite(u32 channel, TArray<wchar> *text, TArray<GmChatLink> *links,
                       void (*getDisclaimer)(u32 templateType, TArray<wchar> *text, void *context),
                       void *context);

// The log's items (tests and the bench): the item frame ids from the first (oldest) to the last.
void GmChatLogGetItems(u32 logFrameId, TArray<u32> *items);
