/*
 * Stores friend entries in an array indexed by id and links each into hash tables by friend name,
 * by character name and, when it has one, by GUID. Add and Remove keep the array, the free ids,
 * the category counts and the hash links in agreement, and the setters for names and GUID relink
 * an entry whose key changes. Write hashed fields through those setters, or lookups will miss the
 * entry. The table owns its entries: pointers it hands out die with Remove, Clear or an Add of the
 * same friend name.
 */
#include "game/world/friend/friendtable.h"

#include "base/core/assert.h"
#include "base/rtl/str.h"

#include <cstring>

namespace {

// A fixed-length name copied with its terminator, cut to fit.
void CopyName(wchar *dst, const wchar *src) {
    // Copies at most 19 units, so a 25-unit name keeps its first 19 and gets a terminator.
    u32 n = 0;
    while (n + 1 < FRIEND_NAME_CHARS && src[n]) {
        dst[n] = src[n];
        ++n;
    }
    // Clears the whole rest of the field, so no stale units are left behind the terminator.
    memset(dst + n, 0, (FRIEND_NAME_CHARS - n) * sizeof(wchar));
}

// Hashes and compares only the first 19 units, so a longer name still finds the entry stored under
// its cut form. Different names can share a key, hence the comparison; field is the byte offset of
// the name within FriendData.
template <typename Hash> FriendData *FindName(const Hash &hash, const wchar *name, size_t field) {
    const u32 key = StrHash(name, FRIEND_NAME_CHARS - 1);
    for (FriendData *data = hash.FindHash(key); data; data = hash.FindHashNext(data, key))
        if (!StrCmp((const wchar *)((const u8 *)data + field), name, FRIEND_NAME_CHARS - 1)) return data;
    return nullptr;
}

} // namespace

u32 HashGuid(const u8 guid[FRIEND_GUID_BYTES]) {
    return HashBytes(guid, FRIEND_GUID_BYTES, HASH_BYTES_SEED);
}

bool FriendGuidIsZero(const u8 guid[FRIEND_GUID_BYTES]) {
    for (u32 i = 0; i < FRIEND_GUID_BYTES; ++i)
        if (guid[i]) return false;
    return true;
}

FriendTable::FriendTable() {
    // Occupies slot 0, so the first id handed out is 1 and 0 can never name an entry.
    m_array.Add(nullptr);
}

FriendTable::~FriendTable() {
    Clear();
    // Once cleared, each slot but 0 must be on the free list: after five ids were ever made, 6 ==
    // 1 + 5.
    ASSERTMSG(m_array.Count() == 1 + m_freeId.Count(), "m_array.Count() == (1 + m_freeId.Count())");
    ASSERT(!m_friendTable.Head() && !m_characterTable.Head() && !m_friendUserGuidTable.Head());
}

FriendData *FriendTable::Add(u32 category, u32 status, const u8 guid[FRIEND_GUID_BYTES],
                             const wchar *friendName, const wchar *characterName) {
    ASSERT(category < FRIEND_CATEGORIES);
    // The freed id goes to the end of the free list and is taken straight back below, so a
    // replacement keeps its id. The old entry is deleted first, so the arguments must not point
    // into it.
    if (FriendData *existing = FindByFriendName(friendName)) Remove(existing->friendId);
    u32 id;
    if (m_freeId.Count()) {
        id = m_freeId[m_freeId.Count() - 1];
        m_freeId.SetCount(m_freeId.Count() - 1);
    } else {
        id = m_array.Count();
        m_array.Add(nullptr);
    }
    auto *data = new FriendData();
    data->category = category;
    data->status = status;
    memcpy(data->guid, guid, FRIEND_GUID_BYTES);
    CopyName(data->friendName, friendName);
    CopyName(data->characterName, characterName && characterName[0] ? characterName : friendName);
    data->friendId = id;
    m_array[id] = data;
    ++m_categoryCount[category];
    // Hashed from the stored, cut name rather than the argument, to match the key FindName
    // computes.
    m_friendTable.Add(data, StrHash(data->friendName));
    m_characterTable.Add(data, StrHash(data->characterName));
    // Entries without a GUID stay out of this hash, so they cannot be confused with each other in
    // it.
    if (!FriendGuidIsZero(data->guid)) m_friendUserGuidTable.Add(data, HashGuid(data->guid));
    return data;
}

void FriendTable::Remove(u32 id) {
    FriendData *data = Get(id);
    m_freeId.Add(id);
    m_array[id] = nullptr;
    --m_categoryCount[data->category];
    m_friendTable.Unlink(data);
    m_characterTable.Unlink(data);
    // Tested because an entry without a GUID was never linked here; all links must be gone before
    // the delete.
    if (data->guidLink.IsLinked()) m_friendUserGuidTable.Unlink(data);
    delete data;
}

FriendData *FriendTable::Get(u32 id) const {
    ASSERTMSG(id < m_array.Count(), "friendId < m_array.Count()");
    FriendData *data = m_array[id];
    ASSERTMSG(data, "data");
    return data;
}

FriendData *FriendTable::FindByFriendName(const wchar *name) const {
    return FindName(m_friendTable, name, offsetof(FriendData, friendName));
}

FriendData *FriendTable::FindByCharacterName(const wchar *name) const {
    return FindName(m_characterTable, name, offsetof(FriendData, characterName));
}

FriendData *FriendTable::FindByGuid(const u8 guid[FRIEND_GUID_BYTES]) const {
    const u32 key = HashGuid(guid);
    for (FriendData *data = m_friendUserGuidTable.FindHash(key); data;
         data = m_friendUserGuidTable.FindHashNext(data, key))
        if (!memcmp(data->guid, guid, FRIEND_GUID_BYTES)) return data;
    return nullptr;
}

void FriendTable::SetCategory(u32 id, u32 category) {
    ASSERT(category < FRIEND_CATEGORIES);
    FriendData *data = Get(id);
    --m_categoryCount[data->category];
    data->category = category;
    ++m_categoryCount[category];
}

void FriendTable::SetStatus(u32 id, u32 status) {
    Get(id)->status = status;
}

void FriendTable::SetLocation(u32 id, u32 mapId) {
    Get(id)->mapId = mapId;
}

void FriendTable::SetCharacterName(u32 id, const wchar *name) {
    FriendData *data = Get(id);
    // Cut first, so that the comparison is between stored forms and an overlong but equal name
    // counts as unchanged.
    wchar copy[FRIEND_NAME_CHARS];
    CopyName(copy, name);
    if (!copy[0] || !StrCmp(copy, data->characterName)) return;
    // The key comes from the name, so the entry leaves the hash before the name changes and is
    // added again under the new key.
    m_characterTable.Unlink(data);
    memcpy(data->characterName, copy, sizeof(copy));
    m_characterTable.Add(data, StrHash(data->characterName));
}

void FriendTable::SetFriendName(u32 id, const wchar *name) {
    FriendData *data = Get(id);
    wchar copy[FRIEND_NAME_CHARS];
    CopyName(copy, name);
    if (!StrCmp(copy, data->friendName)) return;
    m_friendTable.Unlink(data);
    memcpy(data->friendName, copy, sizeof(copy));
    m_friendTable.Add(data, StrHash(data->friendName));
}

void FriendTable::SetGuid(u32 id, const u8 guid[FRIEND_GUID_BYTES]) {
    ASSERTMSG(!FriendGuidIsZero(guid), "!guid.IsZero()");
    FriendData *data = Get(id);
    if (!memcmp(data->guid, guid, FRIEND_GUID_BYTES)) return;
    // An entry that had no GUID until now is not linked yet and is simply added.
    if (data->guidLink.IsLinked()) m_friendUserGuidTable.Unlink(data);
    memcpy(data->guid, guid, FRIEND_GUID_BYTES);
    m_friendUserGuidTable.Add(data, HashGuid(data->guid));
}

void FriendTable::Clear() {
    // The array keeps its length and the ids go to the free list in rising order: after clearing
    // ids 1 to 3, the next Add gets 3.
    for (u32 id = 1; id < m_array.Count(); ++id)
        if (m_array[id]) Remove(id);
    m_myStatus = FRIEND_STATUS_UNKNOWN;
}

u32 FriendTable::GetCategoryCount(u32 category) const {
    ASSERT(category < FRIEND_CATEGORIES);
    return m_categoryCount[category];
}

// Goes in id order and skips freed slots: with entries at 1 and 3, index 0 gives entry 1 and
// becomes 2, then gives entry 3 and becomes 4. Removing the entry just returned does not upset the
// walk, since the array does not shrink.
FriendData *FriendTableNext(const FriendTable &table, u32 *index) {
    for (u32 i = *index; i < table.m_array.Count(); ++i) {
        if (!table.m_array[i]) continue;
        *index = i + 1;
        return table.m_array[i];
    }
    *index = table.m_array.Count();
    return nullptr;
}
