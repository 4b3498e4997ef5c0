/*
 * Loads icon textures, keeps them in bounded caches and composes skill icons with their overlays
 * into image lists. A getter turns its id into a cache key, Lookup hands it to Touch, Touch calls
 * the derived Load on a miss, and the caller gets a duplicate handle while the cache keeps its
 * own. The caches live from UiIconStartup to UiIconStop; the overlay list and the locked-skill
 * texture are separate globals. UiIconInitOverlays has to run before skills or files are drawn,
 * because drawing asserts the overlay list. UiIconShutdown empties everything but leaves the cache
 * objects usable.
 */
#include "game/ui/uiicon.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtex.h"
#include "game/const/constitempvp.h"
#include "game/const/constskill.h"
#include "game/seam/cpsseam.h"
#include "game/ui/uiapi.h"
#include "game/ui/uimsg.h"
#include "game/ui/uitabard.h"

namespace {

constexpr u32 ICON_SIZE = 56;
constexpr u32 SKILL_TEXTURE_FLAGS = 0x50;
// At 56 pixels a tile the art has room for 4 across (224 of 256) and 2 down (112 of 128), so eight
// tiles would fit and OVERLAY_COUNT takes five.
constexpr u32 OVERLAY_ART = 104946; // 256 x 128: five overlays of 56 x 56
constexpr u32 OVERLAY_COUNT = 5;
constexpr u32 NO_SKILL_ART = 122685;
// Image-list copy flags: bit 1 writes the overlay layer, bit 0 blends.
constexpr u32 COPY_OVERLAY = 2;
// Both bits: the overlay is blended onto the overlay layer, so marks can stack, where COPY_OVERLAY
// replaces what was there.
constexpr u32 BLEND_OVERLAY = 3;

HGrTexture LoadByFileId(u32 fileId, u32 flags) {
    wchar path[3];
    MakeArchiveFilePath(fileId, path);
    return GrTextureLoad(path, flags);
}

class UiIconItemCache final : public UiIconCache {
public:
    UiIconItemCache() : UiIconCache(UI_ICON_ITEM_CACHE) {}
    HGrTexture Load(u32 itemId) override { return g_gameCompositeSeam.Get()->compositeGetItemIcon(itemId); }
    using UiIconCache::Load;
};

// Keys are index x 340 + parameter.
class UiIconPvpItemCache final : public UiIconCache {
public:
    UiIconPvpItemCache() : UiIconCache(UI_ICON_PVP_ITEM_CACHE) {}
    HGrTexture Load(u32 fileId) override { return LoadByFileId(fileId, 0); }
    // The division undoes the key made in UiIconGetPvpItem: index 2 with param 5 gives 2 x 340 + 5
    // = 685, and 685 / 340 is 2 again. This needs param below ITEM_PVP_ITEM_COUNT; a larger one
    // would run into the next index.
    HGrTexture Load(u32 key, u32 param) override {
        const ConstItemPvpItem *row = ConstItemPvpGetItem(key / ITEM_PVP_ITEM_COUNT);
        // The row's first word names its icon file, its properties word the item flags and its first
        // value the row's own dye.
        return g_gameCompositeSeam.Get()->compositeGetIconDyed(row->key, row->properties, row->value1, param);
    }
};

class UiIconPvpUnlockCache final : public UiIconCache {
public:
    UiIconPvpUnlockCache() : UiIconCache(UI_ICON_PVP_UNLOCK_CACHE) {}
    HGrTexture Load(u32 unlockIndex) override {
        const ConstItemPvpUnlock *row = ConstItemPvpGetUnlock(unlockIndex);
        return g_gameCompositeSeam.Get()->compositeGetIcon(row->imageFile, row->properties);
    }
    using UiIconCache::Load;
};

class UiIconSkillCache final : public UiIconCache {
public:
    UiIconSkillCache() : UiIconCache(UI_ICON_SKILL_CACHE) {}
    HGrTexture Load(u32 skillId) override {
        return LoadByFileId(UiSkillGetIconFileId(skillId), SKILL_TEXTURE_FLAGS);
    }
    using UiIconCache::Load;
};

struct IconCaches {
    UiIconItemCache items;
    UiIconPvpItemCache pvpItems;
    UiIconPvpUnlockCache pvpUnlocks;
    UiIconSkillCache skills;
};

IconCaches *s_caches;
HFrameImageList s_overlaysSkills;
// Loaded by the first locked skill drawn and kept until UiIconShutdown.
HGrTexture s_noSkillTexture;

IconCaches &Caches() {
    ASSERTMSG(s_caches, "s_caches");
    return *s_caches;
}

// Gives the caller a handle of its own, so an icon in use outlives its eviction from the cache.
// Null stays null.
HGrTexture Duplicate(HGrTexture texture) {
    return texture ? (HGrTexture)HandleDuplicate(texture) : nullptr;
}

} // namespace

// ---- The cache ----------------------------------------------------------------------------------------

UiIconCache::UiIconCache(u32 maxCount) : m_maxCount(maxCount) {
    ASSERTMSG(maxCount, "maxCount");
}

// Clear reaches no virtual member, so it works here although the derived part is already gone.
UiIconCache::~UiIconCache() {
    Clear();
}

// A derived cache overrides the overload that matches its Lookup; landing here means Lookup was
// called with the wrong number of keys.
HGrTexture UiIconCache::Load(u32) {
    FATAL("UiIconCache::Load");
}

HGrTexture UiIconCache::Load(u32, u32) {
    FATAL("UiIconCache::Load");
}

// param takes no part in the search and is ignored on a hit, so the key alone must tell two
// textures apart. A null result from Load is cached too and not retried until the entry is
// dropped.
UiIconCache::Entry *UiIconCache::Touch(u32 key, u32 param, bool twoKeys) {
    Entry *entry = m_hash.Find(key);
    if (!entry) {
        entry = NEW(Entry);
        entry->key = key;
        entry->texture = twoKeys ? Load(key, param) : Load(key);
        m_hash.Add(entry, HashKeyU32::Hash(key));
        // At capacity one entry came and one goes, so m_count stays. The new entry is not in the
        // use list yet, which keeps Head from being the entry just made, even with a capacity of
        // 1; linking it earlier would break that.
        if (m_count < m_maxCount)
            ++m_count;
        else
            Destroy(m_useList.Head());
    }
    m_useList.LinkTail(entry);
    return entry;
}

HGrTexture UiIconCache::Lookup(u32 key) {
    return Touch(key, 0, false)->texture;
}

HGrTexture UiIconCache::Lookup(u32 key, u32 param) {
    return Touch(key, param, true)->texture;
}

// Leaves m_count to the callers: Touch replaces one for one, Forget subtracts one, Clear sets
// zero. Both links are undone before the delete, or the table and the list would point at freed
// memory.
void UiIconCache::Destroy(Entry *entry) {
    HandleCloseSafe(entry->texture);
    m_hash.Unlink(entry);
    entry->useLink.Unlink();
    delete entry;
}

bool UiIconCache::Forget(u32 key) {
    Entry *entry = m_hash.Find(key);
    if (!entry) return false;
    Destroy(entry);
    --m_count;
    return true;
}

void UiIconCache::Clear() {
    while (Entry *entry = m_useList.Head()) Destroy(entry);
    m_count = 0;
}

// ---- Start and stop -----------------------------------------------------------------------------------

void UiIconStartup() {
    ASSERTMSG(!s_caches, "!s_caches");
    s_caches = NEW(IconCaches);
    UiTabardCacheStartup();
}

// The caches are emptied before they are deleted, so their destructors find nothing left to close.
void UiIconStop() {
    UiIconShutdown();
    UiTabardCacheStop();
    delete s_caches;
    s_caches = nullptr;
}

bool UiIconIsStarted() {
    return s_caches != nullptr;
}

UiIconCache *UiIconGetCache(u32 kind) {
    switch (kind) {
    case 0: return &Caches().items;
    case 1: return &Caches().pvpItems;
    case 2: return &Caches().pvpUnlocks;
    case 3: return &Caches().skills;
    default: FATAL("kind < 4");
    }
}

// ---- Icons --------------------------------------------------------------------------------------------

HGrTexture UiIconGetItem(u32 itemId) {
    ASSERTMSG(itemId, "itemId");
    return Duplicate(Caches().items.Lookup(itemId));
}

HGrTexture UiIconGetPvpItem(u32 pvpIndex, u32 param) {
    ASSERTMSG(pvpIndex, "pvpIndex");
    // param goes in twice: inside the key to keep the variants apart, and by itself for Load to
    // use on a miss.
    return Duplicate(Caches().pvpItems.Lookup(pvpIndex * ITEM_PVP_ITEM_COUNT + param, param));
}

HGrTexture UiIconGetPvpUnlock(u32 unlockIndex) {
    ASSERTMSG(unlockIndex, "unlockIndex");
    return Duplicate(Caches().pvpUnlocks.Lookup(unlockIndex));
}

// Drops before broadcasting, so a listener that asks for the icon during the message gets a fresh
// load. The message goes out even when the item was not cached.
void UiIconForgetItem(u32 itemId) {
    UiIconForgetItemQuiet(itemId);
    UiMsgIconUpdated msg{itemId};
    FrameBroadcastMessage(UI_MSG_ICON_UPDATED, &msg, nullptr);
}

void UiIconForgetItemQuiet(u32 itemId) {
    if (s_caches) s_caches->items.Forget(itemId);
}

// ---- Image lists and skill icons ----------------------------------------------------------------------

HFrameImageList UiIconCreateImageList(u32 imageCount, u32 flags) {
    const bool alphaTested = flags & 1;
    HFrameImageList list = alphaTested
                               ? FrameImageListCreate(GR_FORMAT_DXT1, 7, 18, {ICON_SIZE, ICON_SIZE}, 0)
                               : FrameImageListCreate(GR_FORMAT_DXTL, 0, 0x100000, {ICON_SIZE, ICON_SIZE}, 0);
    ASSERTMSG(list, "imageList");
    // The second layer is what the overlay copies write to; the skill or file texture is drawn
    // beneath it.
    FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 7, alphaTested ? 18 : 0);
    for (u32 i = 0; i < imageCount; ++i) FrameImageListAllocImage(list);
    return list;
}

void UiIconInitOverlays() {
    // UiIconShutdown sets the list back to null, so the overlays can be built again after it.
    ASSERTMSG(!s_overlaysSkills, "!s_overlaysSkills");
    wchar path[3];
    MakeArchiveFilePath(OVERLAY_ART, path);
    s_overlaysSkills = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 7, 18, {ICON_SIZE, ICON_SIZE},
                                                   {256, 128}, path, OVERLAY_COUNT);
}

HFrameImageList UiIconGetOverlays() {
    return s_overlaysSkills;
}

namespace {

void Overlay(HFrameImageList imgList, u32 index, u32 overlay, u32 copyFlags) {
    ASSERTMSG(s_overlaysSkills, "s_overlaysSkills");
    FrameImageListCopyImage(imgList, index, s_overlaysSkills, overlay, copyFlags);
}

} // namespace

// Locked wins over the skill id, and id 0 draws the empty slot. Each branch first writes overlay 0
// or 1 without blending, which replaces the marks of the previous drawing, so the blended ones
// must follow. An elite skill with flags 0x11 gets overlay 0, then 2 and 4 blended, then the
// greying.
void UiIconDrawSkill(HFrameImageList imgList, u32 index, u32 skillId, u32 flags) {
    if (flags & UI_ICON_DRAW_LOCKED) {
        if (!s_noSkillTexture) s_noSkillTexture = LoadByFileId(NO_SKILL_ART, SKILL_TEXTURE_FLAGS);
        FrameImageListDrawTexture(imgList, index, s_noSkillTexture, {0, 0}, 0, 0);
        Overlay(imgList, index, 0, COPY_OVERLAY);
    } else if (skillId) {
        // The texture is borrowed from the cache and used at once; a later Lookup that misses
        // could evict and close it.
        FrameImageListDrawTexture(imgList, index, Caches().skills.Lookup(skillId), {4, 4}, 0, 0);
        Overlay(imgList, index, 0, COPY_OVERLAY);
        if (ConstSkillGet(skillId)->flags & SKILLFLAG_ELITE) Overlay(imgList, index, 2, BLEND_OVERLAY);
    } else {
        Overlay(imgList, index, 1, COPY_OVERLAY);
    }
    if (flags & UI_ICON_DRAW_MARK_B) Overlay(imgList, index, 4, BLEND_OVERLAY);
    if (flags & UI_ICON_DRAW_MARK_A) Overlay(imgList, index, 3, BLEND_OVERLAY);
    // Runs last because it renders the image as composed so far, adjusts that copy and draws it
    // back. The rendered texture is owned here and closed.
    if (flags & UI_ICON_DRAW_GREYED) {
        FrameVec2 size, pos;
        HGrTexture composed = FrameImageListRenderImage(imgList, index, &size, &pos);
        GrTextureAdjustColor(composed, 0, 1, 0, 0.25f, 1);
        FrameImageListDrawTexture(imgList, index, composed, {0, 0}, 0, 0);
        HandleClose(composed);
    }
}

// Bypasses the caches: the file is loaded on each call and closed after drawing.
void UiIconDrawFile(HFrameImageList imgList, u32 index, const wchar *filename) {
    ASSERTMSG(filename && filename[0], "filename && filename[0]");
    HGrTexture texture = GrTextureLoad(filename, SKILL_TEXTURE_FLAGS);
    FrameImageListDrawTexture(imgList, index, texture, {0, 0}, 0, 0);
    Overlay(imgList, index, 0, COPY_OVERLAY);
    HandleClose(texture);
}

void UiIconShutdown() {
    HandleCloseSafe(s_overlaysSkills);
    s_overlaysSkills = nullptr;
    HandleCloseSafe(s_noSkillTexture);
    s_noSkillTexture = nullptr;
    // The textures above do not depend on the caches, so they are released even when UiIconStartup
    // never ran.
    if (!s_caches) return;
    s_caches->items.Clear();
    s_caches->pvpItems.Clear();
    s_caches->pvpUnlocks.Clear();
    s_caches->skills.Clear();
}
