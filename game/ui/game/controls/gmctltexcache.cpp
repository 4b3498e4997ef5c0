/*
 * Keeps loaded icon textures in a hash table whose record list doubles as the use order, with the
 * longest unused at the head. FindOrCreate does the loading and inserting for both AddRef and
 * Preload, while Get and Release expect a record that already exists. Giving back a reference
 * frees nothing: textures go in Trim or in the destructor. The free functions at the end manage
 * one shared instance through a separate count of holders, which must be above zero before a trim
 * or preload.
 */
#include "game/ui/game/controls/gmctltexcache.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "engine/gr/grtex.h"
#include "game/ui/game/controls/gmskimage.h"

namespace {

// Icons load at full detail with one level: they are drawn at about their own size.
constexpr u32 ICON_TEXTURE_FLAGS = GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIP_LEVELS;
constexpr u32 ICON_CACHE_KEEP = 100;

} // namespace

GmCtlTextureCache *Controls::SkillImage::s_iconTextureCache = nullptr;
u32 Controls::SkillImage::s_iconTextureCacheReferenceCount = 0;

GmCtlTextureCache::GmCtlTextureCache() : m_textureTable(NEW(Table)()) {
    m_textureTable->m_maxSlotCount = HASH_MAX_SLOTS;
}

GmCtlTextureCache::~GmCtlTextureCache() {
    while (TextureRecord *imageRecord = m_textureTable->Head()) {
        // Holders must have released their icons by now. Handles given out by AddRef and Get are
        // separate from the record's own, which is closed here.
        ASSERTMSG(!imageRecord->GetReferenceCount(), "!imageRecord->GetReferenceCount()");
        HandleClose(imageRecord->m_texture);
        m_textureTable->Unlink(imageRecord);
        delete imageRecord;
        ASSERTMSG(m_textureCount, "m_textureCount");
        --m_textureCount;
    }
    ASSERTMSG(!m_textureCount, "!m_textureCount");
    delete m_conversion;
    ASSERTMSG(m_textureTable, "m_textureTable");
    delete m_textureTable;
}

void GmCtlTextureCache::SetConversion(const u32 *format, u32 width, u32 height) {
    delete m_conversion;
    // The format is copied, so the caller's variable may go out of scope. Records already in the
    // table keep the texture they were loaded with.
    m_conversion = format ? NEW(Conversion){*format, width, height} : nullptr;
}

GmCtlTextureCache::TextureRecord *GmCtlTextureCache::FindOrCreate(u32 fileId) {
    if (TextureRecord *record = m_textureTable->Find(fileId)) return record;
    wchar path[4];
    MakeArchiveStreamPath(fileId, 0, path);
    HGrTexture texture = GrTextureLoad(path, ICON_TEXTURE_FLAGS);
    // With a conversion the loaded texture is only a source: the copy goes into the record and the
    // source handle is closed, so a record owns one handle either way.
    if (m_conversion) {
        HGrTexture converted = GrTextureCreateEmpty(
            m_conversion->format, ImgDims{m_conversion->width, m_conversion->height}, 0, ICON_TEXTURE_FLAGS);
        GrTextureBlt(converted, ImgPoint{0, 0}, texture, 0);
        HandleClose(texture);
        texture = converted;
    }
    // The count starts at 0, so Trim may take a preloaded icon until AddRef raises it.
    auto *record = NEW(TextureRecord){fileId, {}, texture, 0};
    m_textureTable->Add(record, HashU32(fileId));
    ++m_textureCount;
    return record;
}

void GmCtlTextureCache::MoveToTail(TextureRecord *record) {
    m_textureTable->Link(record, LIST_LINK_BEFORE, nullptr);
}

void GmCtlTextureCache::AddRef(u32 fileId, HGrTexture *texture) {
    TextureRecord *record = FindOrCreate(fileId);
    ++record->m_referenceCount;
    // Without an out pointer the order stays as it is: holding an icon does not count as using it.
    if (texture) {
        *texture = (HGrTexture)HandleDuplicate(record->m_texture);
        MoveToTail(record);
    }
}

void GmCtlTextureCache::Get(u32 fileId, HGrTexture *texture) {
    TextureRecord *textureRecord = m_textureTable->Find(fileId);
    ASSERTMSG(textureRecord, "textureRecord");
    ASSERTMSG(textureRecord->GetReferenceCount(), "textureRecord->GetReferenceCount()");
    ASSERTMSG(texture, "texture");
    *texture = (HGrTexture)HandleDuplicate(textureRecord->m_texture);
    MoveToTail(textureRecord);
}

void GmCtlTextureCache::Release(u32 fileId) {
    TextureRecord *textureRecord = m_textureTable->Find(fileId);
    ASSERTMSG(textureRecord, "textureRecord");
    ASSERTMSG(textureRecord->m_referenceCount, "m_referenceCount");
    --textureRecord->m_referenceCount;
}

void GmCtlTextureCache::Preload(u32 fileId) {
    FindOrCreate(fileId);
}

void GmCtlTextureCache::Trim(u32 keepCount) {
    if (m_textureCount <= keepCount) return;
    // Referenced icons count towards the total but are skipped below. With 130 cached and
    // keepCount 100, n is 30; if only 10 have no references, those 10 go and 120 stay.
    u32 n = m_textureCount - keepCount;
    for (TextureRecord *record = m_textureTable->Head(); record && n;) {
        // Read now, because the record may be deleted before the loop moves on.
        TextureRecord *next = m_textureTable->Next(record);
        if (!record->m_referenceCount) {
            HandleClose(record->m_texture);
            m_textureTable->Unlink(record);
            delete record;
            --m_textureCount;
            --n;
        }
        record = next;
    }
}

i32 GmCtlTextureCache::GetReferenceCount(u32 fileId) const {
    const TextureRecord *record = m_textureTable->Find(fileId);
    // -1 keeps "not cached" apart from 0, which is cached without a holder.
    return record ? (i32)record->m_referenceCount : -1;
}

void GmCtlTextureCache::GetUseOrder(u32 *count, u32 *fileIds, u32 capacity) const {
    u32 n = 0;
    for (const TextureRecord *record = m_textureTable->Head(); record;
         record = m_textureTable->Next(record)) {
        // n counts on past capacity, so *count is the full number of records and may exceed the
        // ids written.
        if (n < capacity) fileIds[n] = record->m_fileId;
        ++n;
    }
    *count = n;
}

void GmApiSkillIconCacheAddRef() {
    using Controls::SkillImage;
    if (!SkillImage::s_iconTextureCacheReferenceCount) {
        ASSERTMSG(!SkillImage::s_iconTextureCache, "!Controls::SkillImage::s_iconTextureCache");
        SkillImage::s_iconTextureCache = NEW(GmCtlTextureCache)();
    }
    ++SkillImage::s_iconTextureCacheReferenceCount;
}

void GmApiSkillIconCacheRelease() {
    using Controls::SkillImage;
    ASSERTMSG(SkillImage::s_iconTextureCacheReferenceCount,
              "Controls::SkillImage::s_iconTextureCacheReferenceCount");
    if (--SkillImage::s_iconTextureCacheReferenceCount) return;
    ASSERTMSG(SkillImage::s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    // The destructor asserts that no icon is still referenced, so icon references have to be given
    // back before the last holder calls this.
    delete SkillImage::s_iconTextureCache;
    SkillImage::s_iconTextureCache = nullptr;
}

void GmApiSkillIconCacheTrim() {
    ASSERTMSG(Controls::SkillImage::s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    Controls::SkillImage::s_iconTextureCache->Trim(ICON_CACHE_KEEP);
}

void GmApiSkillIconCachePreload(u32 count, const u32 *iconFileIdFirst) {
    ASSERTMSG(Controls::SkillImage::s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
    // An empty list may come with a null pointer.
    if (!count) return;
    ASSERTMSG(iconFileIdFirst, "iconFileIdFirst");
    for (u32 i = 0; i < count; ++i) Controls::SkillImage::s_iconTextureCache->Preload(iconFileIdFirst[i]);
}
