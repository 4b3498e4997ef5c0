// The character client's calls into the communication client (game/comm), which stands beside it and names
// its players. The communication client registers this table from CommCliRegister. Default: no chat line
// is written (as with no communication client).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct CharCommCliProcs {
    void (*commCliWriteChannel)(u32 channel, const wchar *codedText); // CommCliWriteChannel
};
extern TSeam<CharCommCliProcs> g_charCommCliSeam;

// The character client's question to the friend list (game/world), which stands above it: whether a
// character (its exact name) is ignored. The clients' registration fills it. Default: nobody is ignored.
struct CharFriendProcs {
    bool (*friendIsIgnored)(const wchar *characterName); // FriendIsIgnored
};
extern TSeam<CharFriendProcs> g_charFriendSeam;
