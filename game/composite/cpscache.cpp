// The composite's texture caches: source textures by archive file id (bit 31 for low-resolution
// requests), monster skins by character class. Entries live until the caches are cleared.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "game/char/cli/chcliapi.h"
#include "game/composite/cpscache.h"
#include "game/composite/cpsint.h"
#include "game/composite/cpstex.h"
#include "game/composite/data/cpsdata.h"
#include "game/mission/cli/mscliapi.h"

#include <cstddef>

namespace {

constexpr u32 CACHE_SLOTS = 1024;
// Keeps the two sizes of one texture apart in the same table: file 0x1234 has key 0x1234 in full
// and 0x80001234 in low resolution. File ids must therefore leave bit 31 free.
constexpr u32 LOW_RES_KEY = 0x80000000;

// An entry owns one reference to its texture. A nonzero scaled marks an enlarged placeholder,
// which is replaced once the full file exists.
struct CacheEntry {
    u32 key; // first word: the hash table's key
    u32 scaled;
    HGrTexture texture;
    THashLink link;
};

struct Cache {
    THash<CacheEntry, HashKeyU32> table;
    Cache() {
        // The table links entries through their own link member, so it must know where that member
        // lies in an entry.
        table.SetLinkOffset((i32)offsetof(CacheEntry, link));
        table.SetSlotCount(CACHE_SLOTS);
    }
    // The entry is unlinked before it is deleted, because the table's chain runs through its
    // memory.
    void Remove(CacheEntry *entry) {
        table.Unlink(entry);
        HandleClose(entry->texture);
        delete entry;
    }
    // Takes over the caller's texture reference and does not look for an existing key; callers use
    // Find first.
    void Insert(u32 key, u32 scaled, HGrTexture texture) {
        CacheEntry *entry = new CacheEntry{key, scaled, texture, {}};
        table.Add(entry, HashKeyU32::Hash(key));
    }
    void Clear() {
        while (CacheEntry *entry = table.Head()) Remove(entry);
    }
    u32 Count() const {
        u32 n = 0;
        for (CacheEntry *e = table.Head(); e; e = table.Next(e)) ++n;
        return n;
    }
};

Cache &TextureCache() {
    static Cache s_textureCache;
    return s_textureCache;
}
Cache &SkinCache() {
    static Cache s_monsterSkinCache;
    return s_monsterSkinCache;
}

// The result points into the caller's buffer, and the next call with that buffer overwrites it.
const wchar *Path(u32 fileId, wchar path[4]) {
    CompositeDataMakePath(fileId, path, 4);
    return path;
}

// The half-size file scaled up to twice its size with one level more: shown until the full file arrives.
HGrTexture CreateScaledPlaceholder(u32 fileId) {
    wchar path[4];
    void **src = nullptr;
    u32 *palette = nullptr, format = 0, levels = 0;
    ImgDims dims{};
    if (!GrImageLoad(Path(fileId + 1, path), &src, &palette, &format, &dims, &levels)) return nullptr;
    ASSERTMSG(src, "srcBits");
    const ImgDims big{dims.cx * 2, dims.cy * 2};
    void **img = GrImageAlloc(format, big, levels + 1, nullptr);
    ASSERTMSG(img, "imgBits");
    // Only level 0 has to be enlarged. The source's own levels already have the right sizes for
    // level 1 onwards, so they are copied one place down.
    GrImageScale(img[0], nullptr, format, big, src[0], palette, format, dims, 0);
    GrImageBlt(img + 1, nullptr, format, src, palette, format, dims, levels, 0);
    HGrTexture texture = GrTextureCreate(img, format, big, levels + 1, GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERTMSG(texture, "texture");
    GrImageFree(img);
    GrImageFree(src);
    return texture;
}

// Fills the seam by default, so callers can call setSwitch without a null test.
void NoSwitch(HModel, u32, u32) {}

} // namespace

constinit TSeam<CompositeCharProcs> g_compositeCharSeam{{CharCliAgentGetAppearance}};
constinit TSeam<CompositeModelProcs> g_compositeModelSeam{{NoSwitch}};

HGrTexture CompositeCacheGetTexture(u32 fileId, u32 flags, u32 *scaled) {
    ASSERTMSG(fileId, "fileId");
    const bool lowRes = flags & COMPOSITE_CACHE_LOW_RES;
    const u32 key = lowRes ? fileId | LOW_RES_KEY : fileId;
    // With the low-resolution bit alone the half-size file is read. With both low bits set the
    // full file is read, and its largest level is removed below.
    const u32 readId = (flags & 3) == COMPOSITE_CACHE_LOW_RES ? fileId + 1 : fileId;
    wchar path[4];
    const bool exists = FileExists(nullptr, Path(readId, path));
    Cache &cache = TextureCache();
    if (CacheEntry *entry = cache.table.Find(key)) {
        // A placeholder is dropped only when a full-resolution request finds that the full file
        // now exists. Until then it is returned even to a caller that did not ask for
        // placeholders, with scaled set, which CompositeComponentRefresh relies on.
        if (entry->scaled && !lowRes && exists) {
            cache.Remove(entry);
        } else {
            if (scaled) *scaled = entry->scaled;
            return GrTextureDuplicate(entry->texture);
        }
    }
    HGrTexture texture = nullptr;
    u32 isScaled = 0;
    if ((flags & 3) == 3) {
        texture = GrTextureLoad(Path(fileId, path), GR_TEXTURE_ENABLE_MODIFICATION);
        GrTextureRemoveLevel(texture, 0);
    } else if ((flags & COMPOSITE_CACHE_PLACEHOLDER_OK) && !exists) {
        texture = CreateScaledPlaceholder(fileId);
        isScaled = texture ? 1 : 0;
    }
    // Also reached when a placeholder was allowed but could not be made.
    if (!texture) texture = GrTextureLoad(Path(readId, path), GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERTMSG(texture, "texture");
    cache.Insert(key, isScaled, texture);
    if (scaled) *scaled = isScaled;
    // The cache keeps the original reference; the caller gets its own and must close it.
    return GrTextureDuplicate(texture);
}

// The destructor of CIComposite calls this when the last composite is gone.
void CompositeCacheClear() {
    TextureCache().Clear();
    SkinCache().Clear();
}

u32 CompositeCacheCount() {
    return TextureCache().Count() + SkinCache().Count();
}

HModel CompositeCacheCreateMonsterModel(u32 agentId, u32 classWord, const GrVec3 &position) {
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    const u32 appearance = g_compositeCharSeam.Get()->agentGetAppearance(agentId);
    // Only the three colour bytes count; byte 3 does not ask for a shift.
    const bool shiftWanted = (appearance & 0xFFFFFF) != 0;
    const u32 *classData = CharCliClassGetData(classWord);
    const u32 modelFileId = classData ? classData[0] : 0, skinFileId = classData ? classData[1] : 0;
    const u32 *agentClass = CharCliAgentGetClassData(agentId);
    const u32 classFlags = agentClass ? agentClass[4] : 0; // the word at byte 16
    Cache &skins = SkinCache();
    // A cached skin already carries its colour shift, which is why a hit returns below without
    // adjusting it again.
    const CacheEntry *hit = skins.table.Find(classWord);
    wchar path[4];
    if (hit) {
        textures[MODEL_TEX_BLITID_SKIN] = GrTextureDuplicate(hit->texture);
    } else if (skinFileId) {
        textures[MODEL_TEX_BLITID_SKIN] = GrTextureLoad(Path(skinFileId, path), GR_TEXTURE_ENABLE_MODIFICATION);
    }
    const u32 modelFlags = (classFlags & 0x8000) && MissionCliGetMap() == 0 ? 4 : 0;
    // A class the character client does not know (from a server) has no model file: the placeholder.
    wchar modelPath[4] = {};
    if (modelFileId) Path(modelFileId, modelPath);
    HModel model = nullptr;
    // A class built from parts starts as a bare skeleton and gets its geometry by id. With no
    // parts, or if that creation fails, the ordinary ModelCreate below takes over.
    if (classFlags & 0x4) {
        u32 ids[8];
        const u32 count = CompositeEnumMonsterParts(agentId, ids);
        if (count) {
            model = ModelCreateFromSkeleton(modelPath, position, modelFlags, textures);
            if (model) ModelSetGeometryIds(model, count, ids, nullptr);
        }
    }
    if (!model) model = ModelCreate(modelPath, position, modelFlags, textures);
    if (classFlags & 0x8000) g_compositeModelSeam.Get()->setSwitch(model, 0xD0997AE3, 1);
    ModelSetRenderGroup(model, 1);
    // Releases this function's own reference after the model has been created with the texture.
    HandleCloseSafe(textures[MODEL_TEX_BLITID_SKIN]);
    // Nothing is left to do for a cached skin, or for a class with neither a skin file nor a
    // shift.
    if (hit || (!shiftWanted && !skinFileId)) return model;
    HGrTexture skin = nullptr;
    ModelGetTexture(model, MODEL_TEX_BLITID_SKIN, &skin, nullptr);
    if (shiftWanted) {
        if (skin) {
            // The bytes are signed. For 0x05EC0A hue is 10, saturation -20 and value 5, which
            // gives 0.628, 0.8 and 1.05 in the call below.
            const i8 h = (i8)(appearance & 0xFF), s = (i8)(appearance >> 8), v = (i8)(appearance >> 16);
            GrTextureAdjustColor(skin, 0, 1, h * 0.0628f, s * 0.01f + 1, v * 0.01f + 1);
            // The adjusted texture is the handle's own copy: the model takes it back.
            ModelSetBlitTexture(model, MODEL_TEX_BLITID_SKIN, skin);
        } else {
            LogPrintfA(2,
                       "Monster class %u specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN.  "
                       "FileId=%x.",
                       classWord, modelFileId);
        }
    }
    if (skin) skins.Insert(classWord, 0, skin); // the cache keeps this reference
    return model;
}

u32 CompositeEnumMonsterParts(u32 agentId, u32 ids[8]) {
    u32 count = 0;
    u32 cursor = 0, id = 0;
    while (CharCliCharacterEnumCompositeData(agentId, &cursor, &id)) {
        // The test comes before the store, so an eighth id ends the loop and ids[7] is never
        // written.
        if (count == 7) {
            LogPrintfA(1,
                       "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the model "
                       "geometry was truncated.",
                       7u);
            break;
        }
        ids[count++] = id;
    }
    return count;
}
