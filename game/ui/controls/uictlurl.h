// Text buttons that open web pages in the player's browser (through the interface core, which asks for
// confirmation as the preferences say and opens only http and https addresses). UiCtlUrlProc is bound to
// one of 26 fixed site links, each with its own caption. UiCtlWebLinkProc is a caption that links to the
// page about a game object (a site link, a quest, a guild, a map, a skill or a profession); its tooltip
// shows where it leads.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

constexpr u32 UI_URL_LINKS = 26;
// UiCtlUrlProc: create parameter the link index (< 26); UI_URL_MSG_SET_LINK (data: index) rebinds it.
constexpr u32 UI_URL_MSG_SET_LINK = 81;
i32 UiCtlUrlProc(const FrameMsgHdr &hdr, void *data, void *out);

// UiCtlWebLinkProc class messages.
enum : u32 {
    UI_WEBLINK_MSG_SET_URL = 70,        // data: URL id 1..51
    UI_WEBLINK_MSG_SET_QUEST = 71,      // data: quest id < 1440
    UI_WEBLINK_MSG_SET_GUILD = 72,      // data: the guild's name (wide, not empty)
    UI_WEBLINK_MSG_SET_MAP = 73,        // data: const UiWebLinkMap *
    UI_WEBLINK_MSG_SET_SKILL = 74,      // data: skill id < 3433
    UI_WEBLINK_MSG_SET_PROFESSION = 75, // data: profession id < 11
    UI_WEBLINK_MSG_GET_TEXT = 76,       // out: TArray<wchar> *, the caption's decoded text
    UI_WEBLINK_MSG_IS_AVAILABLE = 77,   // out: int, 1
    UI_WEBLINK_MSG_SET_CAPTION = 78,    // data: coded text
};
struct UiWebLinkMap {
    u32 mapId; // < 877
    u32 kind;  // 0 outpost, 1 mission or explorable area
};
// Notifications to the parent: 7 when the caption's decoded text arrived (value1 as the caption's).
constexpr u32 UI_WEBLINK_NOTIFY_DECODED = 7;
i32 UiCtlWebLinkProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 UiCtlWebLinkInstanceProc(const FrameMsgHdr &hdr, void *data, void *out);
// The tooltip text of a web link's address: without a leading "http://" (any case), and only the host of
// a wiki address.
void UiCtlWebLinkGetTip(const char *url, char *tip, u32 chars);
