/*
 * Keeps one friend table in step with the server and turns the user's edits into requests. Server
 * events enter through FriendOnAppEvent, which checks and copies the record and hands it to a
 * handler; the handler changes the table and tells the UI by broadcast. Adding, moving, renaming
 * or removing a server-kept entry only sends a request, and the table follows when the answering
 * event arrives. Entries of the local categories are added and removed at once, with the same
 * broadcasts. Events are followed from FriendListStart until FriendListStop.
 */
#include "game/world/friend/friendapi.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/comm/commcli.h"
#include "game/gamemsg.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcevent.h"

#include <cstring>

namespace {

constexpr u32 FRIEND_ERROR_CHANNEL = 7;
constexpr u32 FRIEND_LOCAL_STATUS = 1;
const u8 kNoGuid[FRIEND_GUID_BYTES] = {};

// Built on first use, so it does not depend on the order in which static objects are initialised.
FriendTable &Table() {
    static FriendTable s_table;
    return s_table;
}

void Broadcast(u32 msg, void *data) {
    FrameBroadcastMessage(msg, data, nullptr);
}

// Sends the id alone, because the entry has already been deleted when this is called.
void BroadcastRemoved(u32 id) {
    u32 record = id;
    Broadcast(UI_MSG_FRIEND_REMOVED, &record);
}

// OnListChange and OnPresence pass the category and status from before their change, so a receiver
// can compare them with the entry, which already holds the new values.
void BroadcastStatus(FriendData *entry, u32 category, u32 status) {
    GameMsgFriendStatus msg = {entry, category, status};
    Broadcast(UI_MSG_FRIEND_STATUS_CHANGED, &msg);
}

bool IsLocal(u32 category) {
    return category == FRIEND_CATEGORY_LOCAL_A || category == FRIEND_CATEGORY_LOCAL_B;
}

// A category as the server's list value: 0-2 as they are, anything else 3.
u32 ServerList(u32 category) {
    // Both local categories become 3, so a move to category 4 goes out as 3.
    return category <= FRIEND_CATEGORY_IGNORED ? category : 3;
}

// A fixed-length name of an event, terminated.
struct Name {
    // One unit longer than the event's field, since a name that fills all 20 units there has no
    // terminator of its own.
    wchar text[FRIEND_NAME_CHARS + 1];
    explicit Name(const wchar *units) {
        memcpy(text, units, FRIEND_NAME_CHARS * sizeof(wchar));
        text[FRIEND_NAME_CHARS] = 0;
    }
};

// Applies the server's answer to an add, move or remove request. Value 0 deletes a listed entry, 1
// or 2 moves it or adds a new one, and an error leaves the table as it was.
void OnListChange(const GcAddFriendResult &event) {
    FriendTable &table = Table();
    const Name friendName(event.friendName), characterName(event.characterName);
    if (event.error) {
        // A result without a text of its own shows no line.
        if (const u32 text = CommCliGetErrorText(event.error))
            CommCliWriteChannel(FRIEND_ERROR_CHANNEL,
                                TextEncode(text, {TextParamText(TEXT_PARAM_STR1, friendName.text)}));
        Broadcast(UI_MSG_FRIEND_REQUEST_FAILED, nullptr);
        return;
    }
    // Only 0 to 2 are lists of the server; a larger value must not reach the table, where it would
    // be taken for a local category or fail the range assertion.
    if (event.value > FRIEND_CATEGORY_IGNORED) {
        LogPrintfA(2, "FriendOnAppEvent (list %u): No such list", event.value);
        return;
    }
    FriendData *entry = table.FindByFriendName(friendName.text);
    if (entry) {
        // Read before anything changes: Remove deletes the entry, so the id must outlive it, and
        // the broadcast needs the old category and status.
        const u32 category = entry->category, status = entry->status, id = entry->friendId;
        table.SetCharacterName(id, characterName.text);
        // SetGuid asserts on a zero GUID, so a record without one keeps the GUID already known.
        if (!FriendGuidIsZero(event.id)) table.SetGuid(id, event.id);
        if (event.value == FRIEND_CATEGORY_NONE) {
            table.Remove(id);
            BroadcastRemoved(id);
            return;
        }
        table.SetCategory(id, event.value);
        BroadcastStatus(entry, category, status);
        return;
    }
    if (event.value == FRIEND_CATEGORY_NONE) return;
    // The status stays unknown until a presence event for this friend name brings one.
    entry = table.Add(event.value, FRIEND_STATUS_UNKNOWN, event.id, friendName.text, characterName.text);
    Broadcast(UI_MSG_FRIEND_ADDED, entry);
}

void OnRename(const GcFriendByIdResult &event) {
    FriendTable &table = Table();
    const Name name(event.name);
    if (!event.error) {
        // Looked up by GUID, because the friend name is the very thing that changes and the old
        // one is not used here.
        if (FriendData *entry = table.FindByGuid(event.id)) {
            table.SetFriendName(entry->friendId, name.text);
            BroadcastStatus(entry, entry->category, entry->status);
        }
    }
    // Sent on success and on failure alike, even when no entry matched; the name pointer refers to
    // a local and is good only during the broadcast.
    GameMsgFriendRename msg = {name.text, event.error};
    Broadcast(UI_MSG_FRIEND_RENAME_RESULT, &msg);
}

void OnLocation(const GcNotice32 &event) {
    FriendTable &table = Table();
    const Name name(event.name);
    FriendData *entry = table.FindByFriendName(name.text);
    if (!entry) return;
    table.SetLocation(entry->friendId, event.value);
    BroadcastStatus(entry, entry->category, entry->status);
}

void OnPresence(const GcNotice11 &event) {
    FriendTable &table = Table();
    const Name friendName(event.name1), characterName(event.name2);
    FriendData *entry = table.FindByFriendName(friendName.text);
    if (!entry) return;
    const u32 category = entry->category, status = entry->status, id = entry->friendId;
    // Statuses 0 to 3 are kept and anything larger is stored as unknown: 2 stays 2, 9 becomes 4.
    table.SetStatus(id, event.value < FRIEND_STATUSES ? event.value : FRIEND_STATUS_UNKNOWN);
    table.SetCharacterName(id, characterName.text);
    if (!FriendGuidIsZero(event.id)) table.SetGuid(id, event.id);
    BroadcastStatus(entry, category, status);
}

// The event's record when its byte count holds it; null (logged) otherwise.
template <typename Record> const Record *RecordOf(u32 code, const u8 *payload, u32 bytes, Record *copy) {
    // A longer payload is accepted and its tail ignored. Copying the record out also means the
    // payload needs no particular alignment.
    if (bytes < sizeof(Record)) {
        LogPrintfA(2, "FriendOnAppEvent (event %u): %u bytes, too short", code, bytes);
        return nullptr;
    }
    memcpy(copy, payload, sizeof(Record));
    return copy;
}

} // namespace

void FriendOnAppEvent(const EventInfo *info, const void *data) {
    u32 head[3];
    if (info->bytes < sizeof(head)) return;
    memcpy(head, data, sizeof(head));
    const u32 code = head[0];
    // The stated length is capped by what really arrived: with 40 bytes in the event, 28 follow
    // the 12-byte head, so a stated 100 counts as 28. The early return above keeps the subtraction
    // from wrapping.
    const u32 bytes = head[2] <= info->bytes - sizeof(head) ? head[2] : info->bytes - (u32)sizeof(head);
    const u8 *payload = (const u8 *)data + sizeof(head);
    switch (code) {
    case GC_EVENT_ADD_FRIEND: {
        GcAddFriendResult record;
        if (RecordOf(code, payload, bytes, &record)) OnListChange(record);
        break;
    }
    case GC_EVENT_FRIEND_BY_ID: {
        GcFriendByIdResult record;
        if (RecordOf(code, payload, bytes, &record)) OnRename(record);
        break;
    }
    case GC_EVENT_NOTICE_32: {
        GcNotice32 record;
        if (RecordOf(code, payload, bytes, &record)) OnLocation(record);
        break;
    }
    case GC_EVENT_NOTICE_11: {
        GcNotice11 record;
        if (RecordOf(code, payload, bytes, &record)) OnPresence(record);
        break;
    }
    default: break;
    }
}

void FriendListStart() {
    Table().Clear();
    EventRegisterHandler(EVENT_APP, FriendOnAppEvent, 0);
}

void FriendListStop() {
    FriendTable &table = Table();
    // The server hears status 0 here, but the Clear at the end leaves the own status in the table
    // at unknown.
    table.SetMyStatus(0);
    GcSetPlayerStatus(0);
    EventUnregisterHandler(EVENT_APP, FriendOnAppEvent);
    table.Clear();
}

void FriendListClear() {
    Table().Clear();
}

FriendData *FriendAdd(const wchar *characterName, const wchar *friendName, u32 category) {
    ASSERT(characterName && characterName[0] && friendName && friendName[0]);
    ASSERT(category < FRIEND_CATEGORIES);
    FriendTable &table = Table();
    if (IsLocal(category)) {
        // An entry of this name is returned whatever its category, with no change and no
        // broadcast; without this test Add would delete and replace it.
        if (FriendData *existing = table.FindByFriendName(friendName)) return existing;
        FriendData *entry = table.Add(category, FRIEND_LOCAL_STATUS, kNoGuid, friendName, characterName);
        Broadcast(UI_MSG_FRIEND_ADDED, entry);
        return entry;
    }
    GcRequestAddFriend(characterName, friendName, category);
    return nullptr;
}

void FriendRemove(u32 id) {
    FriendTable &table = Table();
    FriendData *entry = table.Get(id);
    if (IsLocal(entry->category)) {
        table.Remove(id);
        BroadcastRemoved(id);
        return;
    }
    // The entry stays listed until the server answers with list 0 and OnListChange removes it.
    GcRequestAddFriendById(entry->guid, entry->friendName, FRIEND_CATEGORY_NONE);
}

void FriendMove(u32 id, u32 category) {
    ASSERT(category < FRIEND_CATEGORIES);
    FriendTable &table = Table();
    FriendData *entry = table.Get(id);
    // Done at once, ahead of the server's answer and without a status broadcast.
    if (category == FRIEND_CATEGORY_IGNORED) table.SetLocation(id, 0);
    if (IsLocal(entry->category)) {
        // Local entries carry no GUID, so the request goes by names. It must come before Remove,
        // which deletes the entry those names are read from.
        GcRequestAddFriend(entry->characterName, entry->friendName, ServerList(category));
        table.Remove(id);
        BroadcastRemoved(id);
        return;
    }
    GcRequestAddFriendById(entry->guid, entry->friendName, ServerList(category));
}

void FriendRename(u32 id, const wchar *friendName) {
    FriendData *entry = Table().Get(id);
    if (entry->category != FRIEND_CATEGORY_FRIEND && entry->category != FRIEND_CATEGORY_IGNORED) return;
    wchar name[FRIEND_NAME_CHARS + 1] = {};
    // Takes at most 20 units; the zeroed 21st keeps the name terminated. The table itself changes
    // only in OnRename.
    for (u32 i = 0; i < FRIEND_NAME_CHARS && friendName[i]; ++i) name[i] = friendName[i];
    GcRequestFriendById(entry->guid, name);
}

void FriendSetMyStatus(u32 status) {
    ASSERT(status < FRIEND_STATUSES);
    Table().SetMyStatus(status);
    GcSetPlayerStatus(status);
}

u32 FriendGetMyStatus() {
    return Table().GetMyStatus();
}

bool FriendIsIgnored(const wchar *characterName) {
    const FriendData *entry = Table().FindByCharacterName(characterName);
    return entry && entry->category == FRIEND_CATEGORY_IGNORED;
}

// Start with *index at 0 and call until null comes back.
FriendData *FriendEnum(u32 *index) {
    return FriendTableNext(Table(), index);
}
FriendData *FriendGet(u32 id) {
    return Table().Get(id);
}
FriendData *FriendFindByCharacterName(const wchar *name) {
    return Table().FindByCharacterName(name);
}
FriendData *FriendFindByFriendName(const wchar *name) {
    return Table().FindByFriendName(name);
}
FriendData *FriendFindByGuid(const u8 guid[FRIEND_GUID_BYTES]) {
    return Table().FindByGuid(guid);
}
u32 FriendGetCategoryCount(u32 category) {
    return Table().GetCategoryCount(category);
}
