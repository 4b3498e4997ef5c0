// The friend rename dialog: a friends window group opens it on an entry. It shows the entry's name, takes a
// new one of up to 20 characters, checks it as chat text while the player types, and asks the friend list
// client to rename; the client's answer closes it or shows the error.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

enum : u32 {
    FRIEND_RENAME_CHILD_OK = 0,
    FRIEND_RENAME_CHILD_CANCEL = 1,
    FRIEND_RENAME_CHILD_LABEL_NAME = 2,
    FRIEND_RENAME_CHILD_NAME = 3,
    FRIEND_RENAME_CHILD_LABEL_NEW = 4,
    FRIEND_RENAME_CHILD_NEW = 5,
    FRIEND_RENAME_CHILD_WARNING = 6,
};
constexpr u32 FRIEND_RENAME_WARNING_COLOR = 0xFFFC423B;
constexpr u32 FRIEND_RENAME_TEXT_INVALID = 715, FRIEND_RENAME_TEXT_FILTERED = 1275;

// Create parameter: the friend entry (FriendData *).
i32 GmFriendRenameProc(const FrameMsgHdr &hdr, void *data, void *out);
