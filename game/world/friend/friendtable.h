// The friend table: the user's friends, ignored players and two categories kept on this client only, each
// entry under an id (its index; 0 never used; freed ids reused last-freed first) and found by its friend
// name, its current character's name and its user GUID.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"

#include <cstddef>

constexpr u32 FRIEND_CATEGORY_NONE = 0; // not listed
constexpr u32 FRIEND_CATEGORY_FRIEND = 1;
constexpr u32 FRIEND_CATEGORY_IGNORED = 2;
constexpr u32 FRIEND_CATEGORY_LOCAL_A = 3; // the two categories never sent to the server as such
constexpr u32 FRIEND_CATEGORY_LOCAL_B = 4;
constexpr u32 FRIEND_CATEGORIES = 5;
constexpr u32 FRIEND_STATUSES = 4;       // 0-3 as the server reports them
constexpr u32 FRIEND_STATUS_UNKNOWN = 4; // not known yet
constexpr u32 FRIEND_NAME_CHARS = 20;    // with the terminator
constexpr u32 FRIEND_GUID_BYTES = 16;

struct FriendData {
    u32 category;
    u32 status;
    u8 guid[FRIEND_GUID_BYTES]; // all zero for local entries
    wchar friendName[FRIEND_NAME_CHARS];
    wchar characterName[FRIEND_NAME_CHARS];
    u32 friendId;
    u32 mapId; // 0 when not reported
    THashLink friendLink;
    THashLink characterLink;
    THashLink guidLink;
};

// The byte hash of a GUID's 16 bytes.
u32 HashGuid(const u8 guid[FRIEND_GUID_BYTES]);
bool FriendGuidIsZero(const u8 guid[FRIEND_GUID_BYTES]);

class FriendTable {
public:
    FriendTable();
    ~FriendTable();
    FriendTable(const FriendTable &) = delete;
    FriendTable &operator=(const FriendTable &) = delete;

    // Replaces an entry of the same friend name; an empty character name takes the friend name. Names are
    // cut to 19 units.
    FriendData *Add(u32 category, u32 status, const u8 guid[FRIEND_GUID_BYTES], const wchar *friendName,
                    const wchar *characterName);
    void Remove(u32 id);
    FriendData *Get(u32 id) const; // the id must name an entry
    FriendData *FindByFriendName(const wchar *name) const;
    FriendData *FindByCharacterName(const wchar *name) const;
    FriendData *FindByGuid(const u8 guid[FRIEND_GUID_BYTES]) const;
    void SetCategory(u32 id, u32 category);
    void SetStatus(u32 id, u32 status);
    void SetLocation(u32 id, u32 mapId);
    void SetCharacterName(u32 id, const wchar *name); // nothing for an empty or unchanged name
    void SetFriendName(u32 id, const wchar *name);
    void SetGuid(u32 id, const u8 guid[FRIEND_GUID_BYTES]); // not zero
    void Clear();                                           // also the own status back to unknown
    u32 GetCategoryCount(u32 category) const;
    u32 GetMyStatus() const { return m_myStatus; }
    void SetMyStatus(u32 status) { m_myStatus = status; }

    TArray<FriendData *> m_array{64}; // by id; slot 0 null
    TArray<u32> m_freeId{64};

private:
    u32 m_categoryCount[FRIEND_CATEGORIES] = {};
    THashDeclare<FriendData, HashKeyNone, offsetof(FriendData, friendLink)> m_friendTable;
    THashDeclare<FriendData, HashKeyNone, offsetof(FriendData, characterLink)> m_characterTable;
    THashDeclare<FriendData, HashKeyNone, offsetof(FriendData, guidLink)> m_friendUserGuidTable;
    u32 m_myStatus = FRIEND_STATUS_UNKNOWN;
};

// The first entry at or after *index, *index moved past it; null at the end.
FriendData *FriendTableNext(const FriendTable &table, u32 *index);
