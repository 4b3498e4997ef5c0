// Zone definitions by id (ids from 1, released ids reused last in, first out), the level-0 texture table and
// the size levels every ground-cover part shares.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/map/zones/znint.h"

namespace {

// Keeps zone definitions in an array indexed by id, the texture table indexed by ordinal, and the
// distance arithmetic that ties a model's radius to a level, its reach and its fade start. Index 0
// is null in both arrays, so 0 can stand for none. Releasing a definition only lowers its count;
// ZoneDefPurge later frees the unreferenced ones and puts their ids up for reuse. References must
// therefore be dropped before the manager is destroyed.
constexpr u32 BASE_DISTANCE[ZONE_LEVEL_COUNT] = {1920, 4416, 7296, 12288, 15360};
constexpr u32 MARGIN_CHUNKS[ZONE_LEVEL_COUNT] = {4, 1, 1, 1, 1};
// Level-0 reach in the high-detail mode, per unit of scale.
constexpr u32 LEVEL0_HIGH_DETAIL_BASE = 3840;

// The name is a separate allocation; the models and variant arrays sit in the definition's own
// block and go with it.
void Destroy(ZoneDef *def) {
    FREE(def->name);
    FREE(def);
}

} // namespace

u32 ZoneLevelReach(u32 level, u32 scale) {
    if (level == 0 && scale >= 2) return scale * LEVEL0_HIGH_DETAIL_BASE;
    return scale * BASE_DISTANCE[level];
}

// Half the window in chunks: the reach divided by the level's chunk side of 96 << level, plus a
// margin. At scale 1, level 0 gives 1920 / 96 + 4 = 24; at scale 2 it gives 7680 / 96 + 4 = 84.
u32 ZoneLevelHalfSize(u32 level, u32 scale) {
    return ZoneLevelReach(level, scale) / (96u << level) + MARGIN_CHUNKS[level];
}

// The limits are a tenth of each level's chunk side: 9.6, 19.2, 38.4 and 76.8. A radius of 20
// gives level 2, one of exactly 9.6 or slightly more gives level 1, and anything from 76.8 up
// gives the last level.
u32 ZoneDefLevel(f32 radius) {
    for (u32 level = 0; level < ZONE_LEVEL_COUNT - 1; ++level)
        if (radius < (f32)(1u << level) * 96.0f * 0.1f) return level;
    return ZONE_LEVEL_COUNT - 1;
}

f32 ZoneDefFadeStart(u32 level, u32 fadeClass, u32 detailScale) {
    // Signed, because the margin can exceed the reach. At level 0 and scale 1 the reach is 1920:
    // fade class 0 starts at 1420, while class 2 would start at -80 and is held at half the reach,
    // 960.
    const i64 reach = ZoneLevelReach(level, detailScale);
    const i64 margin = fadeClass == 0 ? 500 : fadeClass == 2 ? 2000 : 1000;
    const i64 start = reach - margin > reach / 2 ? reach - margin : reach / 2;
    return (f32)start;
}

void ZoneDefManagerInit(ZoneDefManager *manager) {
    manager->m_defArray.SetCount(1);
    manager->m_defArray[0] = nullptr;
    manager->names.SetSlotCount(8);
}

void ZoneDefManagerDestroy(ZoneDefManager *manager) {
    ZoneDefPurge(manager);
    for (u32 i = 0; i < manager->m_defArray.Count(); ++i) ASSERTMSG(!manager->m_defArray[i], "!*ptr");
    manager->m_defArray.Clear();
    manager->freeIds.Clear();
}

// Stores a new definition under the given id, or picks one when id is 0. A given id must have an
// empty slot. A definition without variants is logged but still created. The variant names are
// kept as pointers, so their text must outlive the definition, while the definition's own name is
// duplicated.
ZoneDef *ZoneDefCreate(ZoneDefManager *manager, u32 id, const wchar *name, const ZoneDefSource &source,
                       u32 detailScale) {
    // 1.
    ++manager->changeCounter;
    u32 variants = 0;
    for (u32 j = 0; j < source.modelCount; ++j) variants += source.variantCounts[j];
    if (!variants) {
        if (name)
            LogPrintf(1, u"Zones: Zone definition %s has zero models", name);
        else
            LogPrintfA(1, "Zones: Zone id #%d has zero models", (int)id);
    }
    // 2.
    if (!id) {
        if (manager->freeIds.Count())
            id = manager->freeIds.Pop();
        else
            id = manager->m_defArray.Count();
    }
    if (manager->m_defArray.Count() < id + 1) {
        const u32 old = manager->m_defArray.Count();
        manager->m_defArray.SetCount(id + 1);
        // Slots skipped by a high id must read as null for ZoneDefFind and ZoneDefPurge: with one
        // slot and id 3, slots 1 to 3 are cleared.
        for (u32 i = old; i <= id; ++i) manager->m_defArray[i] = nullptr;
    }
    ASSERTMSG(!manager->m_defArray[id], "!m_defArray[id]");
    // 3. One block: the record, the models, then the per-variant slices.
    const u32 n = source.modelCount, m = variants;
    const size_t bytes = sizeof(ZoneDef) + n * sizeof(ZoneDefModel) +
                         m * (sizeof(f32) * 2 + sizeof(u32) * 2) +
                         m * (sizeof(const wchar *) + sizeof(ZoneModelData *) + sizeof(ZoneTexture *));
    u8 *block = (u8 *)ALLOC(bytes);
    MemZero(block, (u32)bytes);
    ZoneDef *def = new (block) ZoneDef{};
    def->id = id;
    def->modelCount = n;
    def->variantCount = m;
    def->models = (ZoneDefModel *)(block + sizeof(ZoneDef));
    // The pointer arrays come before the 4-byte ones, which keeps the pointers aligned without
    // padding. The order and sizes here must match the sum in bytes.
    u8 *cursor = (u8 *)(def->models + n);
    const wchar **names = (const wchar **)cursor;
    cursor += m * sizeof(const wchar *);
    ZoneModelData **modelData = (ZoneModelData **)cursor;
    cursor += m * sizeof(ZoneModelData *);
    ZoneTexture **textures = (ZoneTexture **)cursor;
    cursor += m * sizeof(ZoneTexture *);
    f32 *probability = (f32 *)cursor;
    cursor += m * sizeof(f32);
    f32 *drawDistance = (f32 *)cursor;
    cursor += m * sizeof(f32);
    u32 *flags = (u32 *)cursor;
    cursor += m * sizeof(u32);
    u32 *fetched = (u32 *)cursor;
    if (m) {
        MemCopy(probability, source.probability, m * sizeof(f32));
        MemCopy(flags, source.variantFlags, m * sizeof(u32));
        for (u32 v = 0; v < m; ++v) names[v] = source.variantNames[v];
    }
    // 4.
    u32 first = 0;
    // Each model gets the next run of the shared variant arrays: with variant counts 2 and 3, the
    // first owns entries 0 and 1, the second 2 to 4.
    for (u32 j = 0; j < n; ++j) {
        ZoneDefModel &model = def->models[j];
        model.fadeClass = source.fadeClass[j];
        model.radius = source.radius[j];
        model.clearance = source.clearance[j];
        model.density = source.density[j];
        model.scale = source.scale[j];
        model.pattern = source.pattern[j];
        model.variantCount = source.variantCounts[j];
        model.level = ZoneDefLevel(model.radius);
        model.fadeStart = ZoneDefFadeStart(model.level, model.fadeClass, detailScale);
        ASSERTMSG(model.scale >= 0 && model.scale <= 0.5f, "curr->scale >= 0 && curr->scale <= 0.5f");
        model.probability = probability + first;
        model.flags = flags + first;
        model.names = names + first;
        model.modelData = modelData + first;
        model.texture = textures + first;
        model.drawDistance = drawDistance + first;
        model.fetched = fetched + first;
        first += model.variantCount;
    }
    // 5.
    if (name) {
        def->name = StrDup(name);
        manager->names.Add(def, StrHashI(def->name));
    }
    manager->m_defArray[id] = def;
    return def;
}

void ZoneDefAddRef(ZoneDefManager *, ZoneDef *def) {
    ++def->refCount;
}

void ZoneDefRelease(ZoneDefManager *, ZoneDef *def) {
    ASSERTMSG(def->refCount, "def->refCount");
    --def->refCount;
}

// The array never shrinks here; a freed slot becomes null and its id goes on the free list. Only
// named definitions were added to the name table, so only those are unlinked.
void ZoneDefPurge(ZoneDefManager *manager) {
    for (u32 id = 1; id < manager->m_defArray.Count(); ++id) {
        ZoneDef *def = manager->m_defArray[id];
        if (!def || def->refCount) continue;
        if (def->name) manager->names.Unlink(def);
        Destroy(def);
        manager->m_defArray[id] = nullptr;
        manager->freeIds.Add(id);
        ++manager->changeCounter;
    }
}

ZoneDef *ZoneDefFind(const ZoneDefManager *manager, u32 id) {
    return id && id < manager->m_defArray.Count() ? manager->m_defArray[id] : nullptr;
}

// Sizes double in alternate directions, width first: code 3 gives 32 by 16, code 4 gives 32 by 32
// and code 15 gives 2048 by 1024.
void ZoneTextureSize(u32 sizeCode, u32 *width, u32 *height) {
    if (sizeCode >= 16) {
        *width = *height = 2048;
        return;
    }
    *width = 8u << ((sizeCode + 1) / 2);
    *height = 8u << (sizeCode / 2);
}

void ZoneModelTablesDestroy(ZoneModelTables *tables) {
    while (ZoneTexture *texture = tables->textures.Head()) {
        tables->textures.Unlink(texture);
        FREE(texture->name);
        delete texture;
    }
    tables->byOrdinal.Clear();
    while (ZoneModelData *data = tables->modelData.Head()) {
        tables->modelData.Unlink(data);
        FREE(data->name);
        delete data;
    }
}

// Replaces the whole table, so pointers to earlier textures are invalid afterwards.
void ZoneTexturesRegister(ZoneModelTables *tables, u32 count, const wchar *const *names,
                          const u8 *sizeCodes) {
    while (ZoneTexture *texture = tables->textures.Head()) {
        tables->textures.Unlink(texture);
        FREE(texture->name);
        delete texture;
    }
    tables->byOrdinal.SetCount(1);
    tables->byOrdinal[0] = nullptr;
    for (u32 i = 0; i < count; ++i) {
        // A repeated name keeps its first entry and size code and uses up no ordinal: a, b, a, c
        // get ordinals 1, 2 and 3 for a, b and c.
        if (ZoneTextureFind(tables, names[i])) continue;
        ZoneTexture *texture = NEW(ZoneTexture){};
        texture->name = StrDup(names[i]);
        texture->ordinal = tables->byOrdinal.Count();
        texture->sizeCode = sizeCodes[i];
        ZoneTextureSize(sizeCodes[i], &texture->width, &texture->height);
        tables->textures.Add(texture, StrHashI(texture->name));
        tables->byOrdinal.Add(texture);
    }
}

ZoneTexture *ZoneTextureFind(const ZoneModelTables *tables, const wchar *name) {
    return tables->textures.Find(name);
}

f32 ZoneModelDrawDistance(f32 a, f32 b) {
    const f32 size = 2 * a > b ? 2 * a : b;
    f32 distance = size * 5.2083335f / 0.767327f;
    // The negated test also turns a NaN into the minimum. With a = 300 and b = 500 the size is 600
    // and the distance about 4073; sizes below about 442 end at 3000.
    if (!(distance >= 3000.0f)) distance = 3000.0f;
    if (distance > 16000.0f) distance = 16000.0f;
    return distance;
}
