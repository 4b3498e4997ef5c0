// Icon textures of the interface in four small caches that drop the least recently used icon, so that
// lists of many items, skills or unlocks do not reload textures on every redraw; and skill icons of
// 56 x 56 with their state overlays drawn into frame image lists.
#pragma once

#include "base/core/types.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/frame/frame.h"

#include <cstddef>

// One cache per icon kind: at most maxCount textures by a u32 key, the least recent evicted first.
class UiIconCache {
public:
    explicit UiIconCache(u32 maxCount);
    UiIconCache(const UiIconCache &) = delete;
    UiIconCache &operator=(const UiIconCache &) = delete;
    virtual ~UiIconCache();

    // Load operations, in this slot order: 0 for one-key caches, 1 for the two-key cache. Each returns a
    // new texture handle the cache keeps.
    virtual HGrTexture Load(u32 key);
    virtual HGrTexture Load(u32 key, u32 param);

    // The texture of the key (borrowed), loaded when absent; the entry becomes the most recent.
    HGrTexture Lookup(u32 key);
    HGrTexture Lookup(u32 key, u32 param);
    // Drops the key's entry; false when it was not cached.
    bool Forget(u32 key);
    // Drops every entry.
    void Clear();

    u32 Count() const { return m_count; }
    u32 MaxCount() const { return m_maxCount; }
    // The cached keys from the least to the most recent.
    template <typename F> void ForEachKey(F &&f) const {
        for (const Entry *e = m_useList.Head(); e; e = m_useList.Next(e)) f(e->key);
    }

private:
    struct Entry {
        u32 key; // first word: the hash table's key
        HGrTexture texture;
        THashLink hashLink;
        TLink useLink;
    };
    Entry *Touch(u32 key, u32 param, bool twoKeys);
    void Destroy(Entry *entry);

    u32 m_maxCount;
    u32 m_count = 0;
    THashDeclare<Entry, HashKeyU32, offsetof(Entry, hashLink)> m_hash;
    TListDeclare<Entry, offsetof(Entry, useLink)> m_useList; // least recent first
};

// Capacities of the four caches.
constexpr u32 UI_ICON_ITEM_CACHE = 54;
constexpr u32 UI_ICON_PVP_ITEM_CACHE = 54;
constexpr u32 UI_ICON_PVP_UNLOCK_CACHE = 54;
constexpr u32 UI_ICON_SKILL_CACHE = 64;

// The four caches (and the tabard cache) are built by this one start-up call and torn down by
// UiIconStop at exit; between the two the caches may be used.
void UiIconStartup();
void UiIconStop();
bool UiIconIsStarted();
// The caches by kind: 0 items, 1 PvP items, 2 PvP unlocks, 3 skills.
UiIconCache *UiIconGetCache(u32 kind);

// A new handle on the cached icon texture; the caller closes it. Ids and indexes are non-zero.
HGrTexture UiIconGetItem(u32 itemId);
HGrTexture UiIconGetPvpItem(u32 pvpIndex, u32 param);
HGrTexture UiIconGetPvpUnlock(u32 unlockIndex);
// Drops an item's icon and broadcasts UI_MSG_ICON_UPDATED with the item id; the quiet form only drops it.
void UiIconForgetItem(u32 itemId);
void UiIconForgetItemQuiet(u32 itemId);

// A frame image list of 56 x 56 images with one more texture layer for the overlays; flag bit 0 picks the
// alpha-tested formats.
HFrameImageList UiIconCreateImageList(u32 imageCount, u32 flags);
// Builds the five skill overlays once.
void UiIconInitOverlays();

// Flags of UiIconDrawSkill.
constexpr u32 UI_ICON_DRAW_GREYED = 0x1;
constexpr u32 UI_ICON_DRAW_LOCKED = 0x4;
constexpr u32 UI_ICON_DRAW_MARK_A = 0x8;  // overlay 3 on top
constexpr u32 UI_ICON_DRAW_MARK_B = 0x10; // overlay 4 on top
void UiIconDrawSkill(HFrameImageList imgList, u32 index, u32 skillId, u32 flags);
void UiIconDrawFile(HFrameImageList imgList, u32 index, const wchar *filename);

// Closes the overlays and the no-skill texture and drops every entry of the four caches.
void UiIconShutdown();

// The overlay list (null before UiIconInitOverlays), for tests.
HFrameImageList UiIconGetOverlays();
