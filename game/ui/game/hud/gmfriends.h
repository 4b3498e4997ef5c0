// The friends window ("Friends"): the player's friend list in five collapsible groups (friends online and
// offline, ignored players and two categories kept on this client), the own online status, lines to add a
// friend or an ignored player by name, and per entry the actions whisper, make friend, ignore, remove and
// rename. Everything comes from the friend list client, which reports its changes by game UI messages;
// requests go back through it. While the client has no account connection the window shows the
// re-authentication panel instead.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

struct FriendData;

enum : u32 {
    FRIENDS_CHILD_LIST = 0,
    FRIENDS_CHILD_REAUTH = 1,
};
// The application event that reports the account connection (first data word non-zero: connected).
constexpr u32 FRIENDS_APP_EVENT_CONNECTION = 43;

// Items of the friend list's page: the status line and the five groups.
enum : u32 {
    FRIEND_ITEM_STATUS_LINE = 1,
    FRIEND_ITEM_GROUP_FIRST = 2, // 2..6
};
enum : u32 {
    FRIEND_DISPLAY_ONLINE,
    FRIEND_DISPLAY_OFFLINE,
    FRIEND_DISPLAY_IGNORED,
    FRIEND_DISPLAY_CATEGORY3,
    FRIEND_DISPLAY_CATEGORY4,
    FRIEND_DISPLAY_STATES,
};
// Items of a group's list.
enum : u32 {
    FRIEND_GROUP_ITEM_FRIEND_ADD = 1,
    FRIEND_GROUP_ITEM_IGNORE_ADD = 2,
    FRIEND_GROUP_ITEM_ENTRIES = 3,
    FRIEND_GROUP_ITEM_HEADER = 4,
};
constexpr u32 FRIEND_GROUP_CHILD_LIST = 0;
constexpr u32 FRIEND_GROUP_CHILD_RENAME = 5;
// Class messages of a group.
enum : u32 {
    FRIEND_GROUP_MSG_ADD = 70,    // data: FriendData *
    FRIEND_GROUP_MSG_ENABLE = 71, // data: flag
    FRIEND_GROUP_MSG_REMOVE = 72, // data: entry id
    FRIEND_GROUP_MSG_CLEAR = 73,  // data: flag (also empty the lines)
};
// The friend list frame's message carrying a name typed into a group's add line.
constexpr u32 FRIEND_LIST_MSG_ADD_NAME = 70; // data: const GmFriendAddName *
struct GmFriendAddName {
    u32 group;
    const wchar *name;
};
// Entry actions (bits of a group's action mask).
enum : u32 {
    FRIEND_ACTION_WHISPER,
    FRIEND_ACTION_MAKE_FRIEND,
    FRIEND_ACTION_REMOVE,
    FRIEND_ACTION_IGNORE,
    FRIEND_ACTION_REMOVE2,
    FRIEND_ACTION_RENAME,
};
// The character action button's create parameter.
struct GmFriendActionParam {
    u32 actionMask;
    const wchar *name;
};
// Entry children.
enum : u32 {
    FRIEND_ENTRY_CHILD_ACTION = 0,
    FRIEND_ENTRY_CHILD_NAME = 1,
    FRIEND_ENTRY_CHILD_STATUS = 2,
};
// Status line children.
enum : u32 {
    FRIEND_STATUS_CHILD_NAME = 0,
    FRIEND_STATUS_CHILD_LABEL = 1,
    FRIEND_STATUS_CHILD_LIST = 2,
};
constexpr u32 FRIEND_LIMIT_FRIENDS = 100, FRIEND_LIMIT_IGNORED = 20;
constexpr u32 FRIEND_NAME_COLOR_ONLINE = 0xFFFFEAB8, FRIEND_NAME_COLOR_OFFLINE = 0xFFA0A0A0,
              FRIEND_NAME_COLOR_OTHER = 0xFFF0F0F0, FRIEND_NAME_COLOR_HOVER = 0xFFFFF5DF;

// The display state of an entry; FRIEND_DISPLAY_STATES for one not shown (category 0 or above 4).
u32 GmFriendDisplayState(const FriendData &entry);
// The groups' open bits (bit per group), kept until the program stops.
u32 GmFriendsGetOpenGroups();
void GmFriendsSetOpenGroups(u32 mask);

i32 GmFriendsProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmFriendListProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmFriendStatusLineProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmFriendGroupProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmFriendEntryProc(const FrameMsgHdr &hdr, void *data, void *out);
