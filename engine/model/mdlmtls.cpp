/*
 * Keeps sets of built materials on their geometry, so that requests with the same key, build
 * flags, blit textures and effect table share one set. An acquire finds such a set or builds one,
 * swaps it into the caller's holder and merges its result flags into the instance flags. When the
 * last reference goes, the set stays on the geometry but also joins a global idle list, stamped
 * with a clock that the ageing call advances. From there it can be acquired again until it ages
 * out or is flushed.
 */
#include "engine/model/mdlmtls.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/model/amet/ametformat.h"
#include "engine/model/mdlbuild.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdlmtlseam.h"
#include "engine/model/mdltex.h"

#include <cstddef>
#include <cstdint>

namespace {

// The links lead the record; its growable array makes it non-standard-layout, which offsetof tolerates.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr i32 GEOM_LINK_OFFSET = (i32)offsetof(CModelMtls, m_geomLink);
constexpr i32 IDLE_LINK_OFFSET = (i32)offsetof(CModelMtls, m_idleLink);
#pragma GCC diagnostic pop

// The link offset is set while the static is initialised, so no caller can reach the list before
// it knows which link to use.
TList<CModelMtls> &IdleList() {
    static TList<CModelMtls> s_idleMtls = [] {
        TList<CModelMtls> list;
        list.SetLinkOffset(IDLE_LINK_OFFSET);
        return list;
    }();
    return s_idleMtls;
}

i32 s_mtlClock;
i32 s_forceReadyCount;
u32 s_mtlsAlive;

// The offset is set only while the list is empty, so it never changes under linked sets. Acquire
// calls this before it walks or links.
void LinkOffsets(CModelGeom *geom) {
    if (!geom->m_lMtls.Head()) geom->m_lMtls.SetLinkOffset(GEOM_LINK_OFFSET);
}

// Sets are compared by the object behind a handle, so two different handles to one texture still
// match.
CRefObject *BlitObject(HGrTexture texture) {
    return texture ? HandleGetObject(texture, GR_TEXTURE_ACCESS_KEY) : nullptr;
}

// A set built with a table that has since been replaced matches no request: its bytes are held, so a new
// table never lies at the same address.
bool Matches(const CModelMtls *m, u32 key, const HGrTexture *blitTexs, u32 buildFlags, const u8 *tableHeader) {
    if (m->m_key != key || m->m_buildFlags != buildFlags) return false;
    // Build stores no table for these two views, so comparing it would refuse a usable set.
    if (key != MDL_KEY_MIP_VIEW && key != MDL_KEY_WHITE_VIEW && m->m_tableHeader != tableHeader) return false;
    for (u32 i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i)
        if (m->m_blitObjects[i] != BlitObject(blitTexs[i])) return false;
    return true;
}

// The found set must already carry its new reference: if the holder has the same set, the release
// then cannot make it idle. Old result flags are cleared before the new ones are merged, so a bit
// that both sets have survives.
void Swap(CModelGeom *geom, CModelMtls *found, CModelMtls **holder, u32 *instanceFlags) {
    if (*holder) {
        *instanceFlags &= ~(*holder)->m_resultFlags;
        ModelMtlsRelease(geom, *holder);
    }
    *holder = found;
    *instanceFlags |= found->m_resultFlags;
}

CModelMtls *ModelMtlsCreate() {
    ++s_mtlsAlive;
    return NEW(CModelMtls)();
}

// A set owns its material handles, one reference on each blit object and a hold on its table. It
// leaves both lists here, so loops that take the idle head until none is left come to an end.
void ModelMtlsDestroy(CModelMtls *m) {
    ASSERTMSG(!m->m_refCount, "!refCount");
    for (u32 i = 0; i < m->m_count; ++i)
        if (m->m_mtls[i].mtl) HandleClose(m->m_mtls[i].mtl);
    for (CRefObject *object : m->m_blitObjects)
        if (object) object->Release();
    if (m->m_tableHeader) ModelEffectsDrop(m->m_tableHeader);
    FREE(m->m_mtls);
    m->m_geomLink.Unlink();
    m->m_idleLink.Unlink();
    --s_mtlsAlive;
    delete m;
}

// The range of animated constants a binary material takes: per parameter of kind 4 of its entry, its
// first constant + the value (limited to the geometry's constants: dropped with dropPast, else 0); without
// an entry, every constant of the material when allWithoutEntry.
void AddConstants(CModelMtls *m, const CModelGeom *geom, u32 material, const u8 *entry, bool dropPast,
                  bool allWithoutEntry) {
    const MdlGeomContents &c = geom->m_contents;
    const auto &record = ((const MdlMaterial2Record *)c.materials2)[material];
    if (entry) {
        for (u32 p = 0; p < ModelEffectEntryParamCount(entry); ++p) {
            if (ModelEffectEntryParamKind(entry, p) != AMET_PARAM_ANIMATED) continue;
            // The sum is taken in 64 bits so that it cannot wrap and pass the limit. With first
            // constant 10, value 3 and 12 constants, index 13 is dropped or replaced by 0; the 0
            // keeps one entry per animated parameter.
            const u64 index = (u64)record.firstConst + ModelEffectEntryParamValue(entry, p);
            if (index < c.constCount)
                m->m_animConsts.Add((u32)index);
            else if (!dropPast)
                m->m_animConsts.Add(0);
        }
    } else if (allWithoutEntry) {
        for (u32 i = 0; i < record.constCount; ++i) m->m_animConsts.Add(record.firstConst + i);
    }
}

// Fills the slots with the first table's materials, then the second's. The key and build flags
// must already be in the set, and its constant list must be empty.
void Build(CModelMtls *m, CModelGeom *geom, u32 key, const HGrTexture *blitTexs, i32 transformSlot) {
    MdlGeomContents &c = geom->m_contents;
    const u32 layered = c.materialCount, binary = c.materialCount2;
    m->m_count = layered + binary;
    m->m_mtls = (MdlMtlSlot *)ALLOCZERO(sizeof(MdlMtlSlot) * (m->m_count ? m->m_count : 1));
    const u32 table = ModelEffectsTableOf(geom);
    const u32 flags = m->m_buildFlags;
    const bool effectKey = key != MDL_KEY_FADE && key != MDL_KEY_IMPOSTOR && key != MDL_KEY_MIP_VIEW &&
                           key != MDL_KEY_WHITE_VIEW;
    if (key != MDL_KEY_MIP_VIEW && key != MDL_KEY_WHITE_VIEW) m->m_tableHeader = ModelEffectsHeader(table);
    if (m->m_tableHeader) ModelEffectsHold(m->m_tableHeader);
    // The mip textures belong to the geometry, not the set: they are loaded for its first mip view
    // and used again by later ones.
    if (key == MDL_KEY_MIP_VIEW && c.texPathCount && !c.mipTexs) {
        c.mipTexs = (HGrTexture *)ALLOCZERO(sizeof(HGrTexture) * c.texPathCount);
        for (u32 i = 0; i < c.texPathCount; ++i)
            c.mipTexs[i] = ModelMipTextureLoad(geom->FileName(), c.texPaths[i]);
    }
    // Each slot gets its own duplicate of this handle, because destroying the set closes every
    // slot's handle.
    const HGrMaterial whiteView = key == MDL_KEY_WHITE_VIEW ? ModelTexGetBuiltins().mtlWhiteView : nullptr;
    const auto *records = (const MdlMaterialRecord *)c.materials;
    // Index of the current material's first texture, counted over the whole table: texture counts
    // 2, 3 and 1 give bases 0, 2 and 5.
    u32 layerBase = 0;
    for (u32 i = 0; i < layered; ++i) {
        MdlMtlSlot &slot = m->m_mtls[i];
        switch (key) {
        case MDL_KEY_FADE:
            slot.mtl =
                ModelBuildFadeMaterial(geom, i, layerBase, blitTexs, transformSlot, flags, &m->m_resultFlags);
            break;
        case MDL_KEY_IMPOSTOR:
            slot.mtl = ModelBuildImpostorMaterial(geom, i, layerBase, blitTexs, flags);
            break;
        case MDL_KEY_MIP_VIEW: slot.mtl = ModelBuildMipMaterial(geom, i, layerBase); break;
        case MDL_KEY_WHITE_VIEW: slot.mtl = (HGrMaterial)HandleDuplicate(whiteView); break;
        default:
            slot.mtl = ModelBuildLayeredMaterial(geom, i, layerBase, key, blitTexs, transformSlot, flags,
                                                 &m->m_resultFlags);
        }
        ASSERTMSG(slot.mtl, "newMtls->mtls[i]");
        // These materials take no animated constants, so their range is empty.
        slot.start = slot.end = m->m_animConsts.Count();
        layerBase += records[i].textureCount;
    }
    MdlBinaryRun run = {0, 0};
    for (u32 i = 0; i < binary; ++i) {
        MdlMtlSlot &slot = m->m_mtls[layered + i];
        // Start and end bound a half-open range of the set's constant list: materials adding 2, 0
        // and 1 constants get 0 to 2, 2 to 2 and 2 to 3.
        slot.start = m->m_animConsts.Count();
        switch (key) {
        case MDL_KEY_MIP_VIEW:
            slot.mtl = ModelBuildMipBinaryMaterial(geom, i, run);
            AddConstants(m, geom, i, nullptr, false, true);
            break;
        case MDL_KEY_WHITE_VIEW: slot.mtl = (HGrMaterial)HandleDuplicate(whiteView); break;
        case MDL_KEY_IMPOSTOR:
            slot.mtl = ModelBuildBinaryMaterial(geom, i, run, blitTexs, flags, key, &slot.entry);
            break;
        case MDL_KEY_FADE:
            slot.mtl = ModelBuildBinaryMaterial(geom, i, run, blitTexs, flags, key, &slot.entry);
            // The fade form drops indices past the limit and takes nothing without an entry; the
            // default form below puts 0 for them and then takes every constant.
            AddConstants(m, geom, i, slot.entry, true, false);
            break;
        default:
            slot.mtl = ModelBuildBinaryMaterial(geom, i, run, blitTexs, flags, key, &slot.entry);
            AddConstants(m, geom, i, slot.entry, false, true);
        }
        ASSERTMSG(slot.mtl, "newMtls->mtls[m_layeredMtls.mtlCount + i]");
        slot.end = m->m_animConsts.Count();
        // Both bases advance whatever the key, since the next material's textures and transforms
        // follow this one's.
        run.textureBase += ModelBinaryMaterialTexCount(geom, i);
        run.transformBase += ModelBinaryMaterialTransformCount(geom, i);
    }
    if (key == MDL_KEY_FADE) m->m_resultFlags |= MDL_MTLS_RESULT_RESEND_COLORS;
    // Only a non-zero effect key can tint, and only when the geometry has second-table materials.
    // A negative index means that the table has no record for the key.
    if (effectKey && key && binary) {
        const i32 effect = ModelEffectFind(m->m_tableHeader, key);
        if (effect >= 0 && (ModelEffectRecordFlags(ModelEffectRecord(m->m_tableHeader, (u32)effect)) &
                            AMET_RECORD_FLAG_TINT))
            m->m_resultFlags |= MDL_MTLS_RESULT_TINT;
    }
}

const MdlMaterialSetProcs s_materialSetProcs = {ModelEffectsDestroyAll, ModelMtlsFlushIdle};

} // namespace

u32 ModelMtlsBuildFlags(u32 instanceFlags) {
    u32 flags = 0;
    // These flags are part of the match, so a set that waits for its textures is not shared with a
    // request that does not wait.
    if (!(instanceFlags & MDL_MTLS_INSTANCE_SYNC) && !s_forceReadyCount) flags |= GR_MATERIAL_WAIT_TEXTURES;
    if (instanceFlags & 0x40) flags |= 0x1000;
    if (instanceFlags & 0x80) flags |= 0x100;
    if (instanceFlags & 0x100) flags |= 0x800;
    return flags;
}

// The holder must be empty or hold a set of this same geometry, because the old set is released
// against it. The blit array needs MODEL_NUM_TEX_BLITIDS entries, which may be null.
void ModelMtlsAcquire(CModelGeom *geom, u32 key, const HGrTexture *blitTexs, i32 transformSlot,
                      CModelMtls **holder, u32 *instanceFlags) {
    if (!ModelTexIsInitialized()) ModelTexInitialize();
    ASSERTMSG(blitTexs, "blitTexs");
    const u32 buildFlags = ModelMtlsBuildFlags(*instanceFlags);
    LinkOffsets(geom);
    for (CModelMtls *m = geom->m_lMtls.Head(); m; m = geom->m_lMtls.Next(m)) {
        if (!Matches(m, key, blitTexs, buildFlags, ModelEffectsHeader(ModelEffectsTableOf(geom)))) continue;
        // An unreferenced set is on the idle list and must leave it, or ageing would destroy it
        // while in use.
        if (!m->m_refCount) IdleList().Unlink(m);
        ++m->m_refCount;
        Swap(geom, m, holder, instanceFlags);
        return;
    }
    CModelMtls *m = ModelMtlsCreate();
    m->m_key = key;
    m->m_buildFlags = buildFlags;
    for (u32 i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i) {
        m->m_blitTexs[i] = blitTexs[i];
        // The reference keeps the object's address from being reused by another texture, which
        // would then match this set wrongly.
        if ((m->m_blitObjects[i] = BlitObject(blitTexs[i]))) m->m_blitObjects[i]->AddRef();
    }
    Build(m, geom, key, blitTexs, transformSlot);
    m->m_refCount = 1;
    geom->m_lMtls.LinkTail(m);
    Swap(geom, m, holder, instanceFlags);
}

void ModelMtlsRelease(CModelGeom *geom, CModelMtls *mtls) {
    ASSERTMSG(mtls->m_refCount, "mtl->refCount");
    ASSERTMSG(mtls->m_geomLink.IsLinked(), "m_lMtls.IsLinked(mtl)");
    --mtls->m_refCount;
    // Moves the set to the front, so that the next search meets recently released sets first.
    geom->m_lMtls.LinkHead(mtls);
    if (!mtls->m_refCount) {
        // Sets join at the tail with the current clock, so the longest idle one is at the head.
        mtls->m_stamp = s_mtlClock;
        IdleList().LinkTail(mtls);
    }
}

void ModelMtlsAge(i32 ticks) {
    // The sum is taken wide: past 2^31 - 1 ticks the clock starts again at 0 and every idle set goes.
    const i64 sum = (i64)s_mtlClock + ticks;
    const bool all = sum < 0 || sum > INT32_MAX;
    s_mtlClock = all ? 0 : (i32)sum;
    TList<CModelMtls> &idle = IdleList();
    while (CModelMtls *head = idle.Head()) {
        // The head has been idle longest, so the first set that is too young ends the loop. A set
        // stamped 100 goes once the clock reaches 100 + MDL_MTLS_IDLE_TICKS, not one tick earlier.
        if (!all && (i64)s_mtlClock - head->m_stamp < MDL_MTLS_IDLE_TICKS) break;
        ModelMtlsDestroy(head);
    }
}

void ModelMtlsFlushIdle() {
    while (CModelMtls *head = IdleList().Head()) ModelMtlsDestroy(head);
}

void ModelMtlsFlushIdleOf(CModelGeom *geom) {
    for (CModelMtls *m = geom->m_lMtls.Head(); m;) {
        // The next set is read first because destroying this one frees its links. Sets still
        // referenced stay.
        CModelMtls *next = geom->m_lMtls.Next(m);
        if (!m->m_refCount) ModelMtlsDestroy(m);
        m = next;
    }
}

i32 ModelMtlsClock() {
    return s_mtlClock;
}

u32 ModelMtlsCount() {
    return s_mtlsAlive;
}

u32 ModelMtlsIdleCount() {
    u32 n = 0;
    for (CModelMtls *m = IdleList().Head(); m; m = IdleList().Next(m)) ++n;
    return n;
}

// Without a material list the count is ignored and the whole set is checked; an empty list counts
// as ready. While readiness is forced, nothing is checked.
bool ModelMtlsReady(const CModelMtls *mtls, u32 count, const u32 *materials) {
    if (s_forceReadyCount) return true;
    const u32 n = materials ? count : mtls->m_count;
    for (u32 i = 0; i < n; ++i) {
        const u32 index = materials ? materials[i] : i;
        ASSERT(index < mtls->m_count);
        ASSERTMSG(mtls->m_mtls[index].mtl, "mtls[mtlIndex]");
        if (!GrMaterialIsReady(mtls->m_mtls[index].mtl)) return false;
    }
    return true;
}

void ModelSetMaterialMode(u32 mode) {
    // The mode is not part of the match, so idle sets made under the old mode would otherwise be
    // handed out again. Going from 1 to 2 is no change.
    if ((mode != 0) != (ModelMaterialModeGet() != 0)) ModelMtlsFlushIdle();
    ModelMaterialModeSet(mode);
}

u32 ModelGetMaterialMode() {
    return ModelMaterialModeGet();
}

// Calls nest: after two with on set, it takes two with 0 to end the forcing. Meanwhile new build
// flags also leave out the texture wait.
void ModelForceMaterialsReady(u32 on) {
    s_forceReadyCount += on ? 1 : -1;
}

void ModelMtlsRegister() {
    g_mdlMaterialSetSeam.Register(&s_materialSetProcs);
}
