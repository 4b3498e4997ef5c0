// The skill icon texture cache: one loaded texture per icon file id, shared by every control that shows the
// icon. Holders count their references per icon; an icon nobody holds stays loaded until a trim frees it,
// least recently handed out first, so that a screen being rebuilt does not reload its icons. UI thread only.
#pragma once

#include "base/core/types.h"
#include "base/rtl/hash.h"
#include "engine/gr/grdev.h"

class GmCtlTextureCache {
public:
    GmCtlTextureCache();
    ~GmCtlTextureCache();
    GmCtlTextureCache(const GmCtlTextureCache &) = delete;
    GmCtlTextureCache &operator=(const GmCtlTextureCache &) = delete;

    // Every icon loaded from now on is copied into a texture of this format and size; null drops it.
    void SetConversion(const u32 *format, u32 width, u32 height);
    void SetConversion() { SetConversion(nullptr, 0, 0); }
    // Takes a reference on the icon, loading it first when it is not cached. With an out pointer it also
    // hands out a new handle on the texture (closed by the caller) and makes the icon the most recent one.
    void AddRef(u32 fileId, HGrTexture *texture);
    // A new handle on a referenced icon's texture; makes it the most recent one.
    void Get(u32 fileId, HGrTexture *texture);
    // Gives a reference back; the icon stays cached.
    void Release(u32 fileId);
    // Loads the icon when it is not cached, without a reference and without touching the use order.
    void Preload(u32 fileId);
    // Frees unreferenced icons, least recently handed out first, until at most keepCount remain or none is
    // left to free.
    void Trim(u32 keepCount);

    // What is cached (tests): the count, an icon's references (-1 when not cached), and the file ids from
    // the least to the most recently handed out.
    u32 GetCount() const { return m_textureCount; }
    i32 GetReferenceCount(u32 fileId) const;
    void GetUseOrder(u32 *count, u32 *fileIds, u32 capacity) const;

    struct TextureRecord {
        u32 m_fileId; // the key: first word
        THashLink m_link;
        HGrTexture m_texture;
        u32 m_referenceCount;
        u32 GetReferenceCount() const { return m_referenceCount; }
    };

private:
    TextureRecord *FindOrCreate(u32 fileId);
    void MoveToTail(TextureRecord *record);

    struct Conversion {
        u32 format, width, height;
    };
    using Table = THashDeclare<TextureRecord, HashKeyU32, offsetof(TextureRecord, m_link)>;
    Table *m_textureTable;
    u32 m_textureCount = 0;
    Conversion *m_conversion = nullptr;
};

// The program's one icon cache lives while a holder keeps a reference on it: the skill image class and the
// "Game" frame.
void GmApiSkillIconCacheAddRef();
void GmApiSkillIconCacheRelease();
// Keeps the 100 most recently handed out unreferenced icons (and every referenced one).
void GmApiSkillIconCacheTrim();
// Loads the icons of the file ids into the cache ahead of their use.
void GmApiSkillIconCachePreload(u32 count, const u32 *iconFileIdFirst);
