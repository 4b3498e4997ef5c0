// The friend list client: the friend table of this program, filled from the authentication server's
// events while the game runs, and the user's edits turned into requests to that server. The friends panel,
// the chat and the character client (the ignore test) read it.
#pragma once

#include "engine/event/event.h"
#include "game/world/friend/friendtable.h"

// Entering the game: empties the list and follows the server's events. Leaving it: reports the own status
// 0, stops following and empties the list. FriendListClear empties it (before a login).
void FriendListStart();
void FriendListStop();
void FriendListClear();
// The server's events (application event codes 38, 39, 40 and 44).
void FriendOnAppEvent(const EventInfo *info, const void *data);

// Both names nonempty. Local categories (3, 4) add an entry at once (or give the entry of that friend name
// as it is); the others ask the server, whose answer adds it. Null then.
FriendData *FriendAdd(const wchar *characterName, const wchar *friendName, u32 category);
void FriendRemove(u32 id);
void FriendMove(u32 id, u32 category);
void FriendRename(u32 id, const wchar *friendName); // categories 1 and 2 only
void FriendSetMyStatus(u32 status);                 // below FRIEND_STATUSES
u32 FriendGetMyStatus();
// Whether the character (exact name) is listed as ignored.
bool FriendIsIgnored(const wchar *characterName);

FriendData *FriendEnum(u32 *index);
FriendData *FriendGet(u32 id);
FriendData *FriendFindByCharacterName(const wchar *name);
FriendData *FriendFindByFriendName(const wchar *name);
FriendData *FriendFindByGuid(const u8 guid[FRIEND_GUID_BYTES]);
u32 FriendGetCategoryCount(u32 category);
