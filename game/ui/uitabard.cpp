/*
 * Draws a tabard in a UI frame, sharing finished materials between controls through one
 * reference-counted cache. Setting a tabard turns the picture bytes, team colour and style flags
 * into a key and swaps the control's cache id; the material is built at the first paint that needs
 * it and then stays in the entry. The cache must be started before a control sets a tabard and
 * stopped only after controls holding an id are destroyed, because both steps assert that it
 * exists.
 */
#include "game/ui/uitabard.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "game/seam/cpsseam.h"
#include "game/ui/uimsg.h"
#include "game/ui/uiseam.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr u32 OVERLAY_ART = 107270;
constexpr u32 OVERLAY_TEXTURE_FLAGS = 0x10;
constexpr u32 MATERIAL_FLAGS = 0x3E0;
constexpr u32 CONTENT_LAYER = 5;
constexpr u32 MAX_WIDTH = 64;
// Both layers follow the model's texture transform 0 (the quarter turn).
constexpr i32 TEXTURE_TRANSFORMS[2] = {0, 0};

UiTabardCache *s_cache;

} // namespace

// Hashes the raw bytes of the key, padding included, so a key must be zeroed as a whole before its
// fields are filled.
u32 UiTabardKeyHash(const UiTabardKey &key) {
    return HashBytes(&key, sizeof(key), HASH_BYTES_SEED);
}

// ---- The cache ----------------------------------------------------------------------------------------

UiTabardCache::UiTabardCache() {
    m_hash.SetLinkOffset((i32)offsetof(UiTabardEntry, link));
    // Takes up slot 0 with null, so that id 0 can mean "no tabard".
    m_idMgr.m_refArray.Add(nullptr);
}

UiTabardCache::~UiTabardCache() {
    // Frees what is left whatever its reference count; ids still held after this are dead.
    for (u32 id = 1; id < m_idMgr.Count(); ++id) {
        UiTabardEntry *entry = m_idMgr.m_refArray[id];
        if (!entry) continue;
        HandleCloseSafe(entry->material);
        m_hash.Unlink(entry);
        delete entry;
    }
}

// Equal keys get the same id, and each call must be paired with one Release.
u32 UiTabardCache::Acquire(const UiTabardKey &key) {
    const u32 hash = UiTabardKeyHash(key);
    // Different keys can share a hash, so the walk goes on until the key bytes match as well.
    UiTabardEntry *entry = m_hash.FindHash(hash);
    while (entry && memcmp(&entry->key, &key, sizeof(key))) entry = m_hash.FindHashNext(entry, hash);
    if (!entry) {
        entry = NEW(UiTabardEntry);
        entry->key = key;
        entry->refCount = 0;
        // Null marks an entry that has not been painted yet; GetMaterial fills it.
        entry->material = nullptr;
        m_hash.Add(entry, hash);
        entry->tabardId = m_idMgr.New(entry);
    }
    ++entry->refCount;
    return entry->tabardId;
}

// Adds no reference: the pointer is good only until the last Release of this id.
UiTabardEntry *UiTabardCache::Get(u32 tabardId) {
    ASSERTMSG(tabardId && tabardId < m_idMgr.Count() && m_idMgr.m_refArray[tabardId],
              "m_idMgr.Validate(tabardId)");
    return m_idMgr.Get(tabardId);
}

void UiTabardCache::Release(u32 tabardId) {
    UiTabardEntry *entry = Get(tabardId);
    ASSERTMSG(entry->refCount, "m_refCount");
    // With two controls on one key the count is 2: the first Release leaves 1 and keeps the
    // material, the second tears the entry down.
    if (--entry->refCount) return;
    m_idMgr.Delete(tabardId);
    HandleCloseSafe(entry->material);
    m_hash.Unlink(entry);
    delete entry;
}

// Walks the whole list, so the cost grows with the number of entries.
u32 UiTabardCache::EntryCount() const {
    u32 count = 0;
    for (const UiTabardEntry *e = m_hash.Head(); e; e = m_hash.Next(e)) ++count;
    return count;
}

void UiTabardCacheStartup() {
    ASSERTMSG(!s_cache, "!s_cache");
    s_cache = NEW(UiTabardCache);
}

void UiTabardCacheStop() {
    delete s_cache;
    s_cache = nullptr;
}

UiTabardCache *UiTabardGetCache() {
    ASSERTMSG(s_cache, "s_cache");
    return s_cache;
}

// ---- The control --------------------------------------------------------------------------------------

void UiCtlTabard::SetTabard(const UiCtlTabardData &data) {
    UiTabardKey key;
    // Clears padding and the picture bytes too, so that keys without a tabard compare equal when
    // colour and flags agree.
    memset(&key, 0, sizeof(key));
    key.teamColorId = data.teamColorId;
    if (data.tabard)
        memcpy(key.tabard, data.tabard, sizeof(key.tabard));
    else
        key.flags |= UI_TABARD_KEY_NONE;
    // Styles are read only here; a later style change has no effect on the key until the tabard is
    // set again.
    if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_OVERLAY)) key.flags |= UI_TABARD_KEY_OVERLAY;
    if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_FULL)) key.flags |= UI_TABARD_KEY_FULL;
    // The new entry is taken before the old one goes, so that the same tabard set again stays alive.
    const u32 tabardId = UiTabardGetCache()->Acquire(key);
    if (m_tabardId) UiTabardGetCache()->Release(m_tabardId);
    m_tabardId = tabardId;
    FrameInvalidate(m_frameId);
}

// The caller owns the returned handle and must close it, while the entry keeps a duplicate of its
// own.
HGrMaterial UiCtlTabard::GetMaterial() {
    ASSERTMSG(m_tabardId, "m_tabardId");
    UiTabardEntry *entry = UiTabardGetCache()->Get(m_tabardId);
    // If duplicating the cached handle fails, the material is built anew below.
    if (entry->material) {
        if (HGrMaterial material = (HGrMaterial)HandleDuplicate(entry->material)) return material;
    }
    const u32 resolution = entry->key.flags & UI_TABARD_KEY_FULL ? 0 : 1;
    HGrTexture textures[2] = {g_gameCompositeSeam.Get()->compositeTabardTextureCreate(resolution), nullptr};
    g_gameCompositeSeam.Get()->compositeTabardTextureRender(
        textures[0], resolution, entry->key.teamColorId,
        entry->key.flags & UI_TABARD_KEY_NONE ? nullptr : entry->key.tabard);
    GrTextureUnpack(textures[0], 1);

    HGrMaterial material = nullptr;
    const bool overlay = entry->key.flags & UI_TABARD_KEY_OVERLAY;
    if (overlay) {
        wchar path[3];
        MakeArchiveFilePath(OVERLAY_ART, path);
        textures[1] = GrTextureLoad(path, OVERLAY_TEXTURE_FLAGS);
        // First choice for the overlay: a single pass with two stages that combines both textures.
        const u32 bufferOp[1] = {7}, stageCount[1] = {2}, argFlags[2] = {3, 3};
        const u32 colorOps[2] = {0, 13}, alphaOps[2] = {0, 13}, stageFlags[2] = {0x800, 0x800};
        material =
            GrMaterialCreateFromPasses(1, bufferOp, stageCount, 2, argFlags, textures, colorOps, alphaOps,
                                       stageFlags, nullptr, TEXTURE_TRANSFORMS, MATERIAL_FLAGS, 0);
        // Without a device, or if the device rejects the pass material, it is dropped and the
        // layered one below takes its place.
        HGrDevice device = FrameCacheGetDevice();
        if (material && (!device || !GrDeviceValidateMaterial(device, material))) {
            HandleClose(material);
            material = nullptr;
        }
    }
    // Reached with one layer when there is no overlay, or with two as the overlay's fallback.
    if (!material) {
        const u32 ops[2] = {7, 13}, layerFlags[2] = {0x800, 0x800};
        material = GrMaterialCreate(overlay ? 2 : 1, textures, ops, layerFlags, nullptr, TEXTURE_TRANSFORMS,
                                    MATERIAL_FLAGS, 0);
    }
    HandleCloseSafe(textures[1]);
    HandleCloseSafe(textures[0]);
    ASSERTMSG(material, "material");
    // Still set only when the duplicate at the top failed; closing it first keeps the old handle
    // from leaking.
    HandleCloseSafe(entry->material);
    entry->material = (HGrMaterial)HandleDuplicate(material);
    return material;
}

void UiCtlTabard::OnPaint(void *data) {
    const FramePaintData &paint = *(const FramePaintData *)data;
    // Paints only when bit 5 (0x20) of the layer mask is set.
    if (!m_tabardId || !(paint.layers & (1u << CONTENT_LAYER))) return;
    const float w = paint.width, h = paint.height;
    if (w <= 0 || h <= 0) return;
    // A picture of 1 : 2 (width : height) fitted and centred.
    const float r = w / h;
    // A 100 x 100 frame has r = 1, giving 50 x 100 at x0 = 25; a 30 x 100 frame has r = 0.3,
    // giving 30 x 60 at y0 = 20.
    const float cw = r > 0.5f ? w * (0.5f / r) : w;
    const float ch = r > 0.5f ? h : h * (2 * r);
    const float x0 = (w - cw) / 2, y0 = (h - ch) / 2;
    HGrMaterial material = GetMaterial();
    HGrModel model = nullptr;
    FrameAddTexture(m_frameId, {x0, y0, x0 + cw, y0 + ch}, material, {1, 1}, {0, 0}, CONTENT_LAYER, &model);
    HandleClose(material);
    if (!model) return;
    // A quarter turn of the texture coordinates.
    static const f32 rows[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    // The turn is built in the shared texture transform, reset first so nothing earlier mixes in,
    // then stored in the model's slot 0, which both layers name.
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMultiply(GR_TRANSFORM_TEXTURE, rows[0], rows[1], rows[2]);
    GrModelSetTextureTransform(model, 0);
    HandleClose(model);
}

void UiCtlTabard::OnCreate(void *data) {
    // The message data points to a pointer, which may be null; the control then keeps id 0 and
    // paints nothing.
    const UiCtlTabardData *param = *(const UiCtlTabardData *const *)data;
    if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_OWN_GUILD)) {
        FrameRegisterMessage(m_frameId, UI_MSG_GUILD_TABARD_CHANGED);
        if (const u8 *tabard = g_uiGuildCliSeam.Get()->guildCliGetTabard(0)) SetTabard({0, tabard});
    } else if (param) {
        SetTabard(*param);
    }
    FrameSetMouseFlags(m_frameId, 0, ~0u);
}

// With 100 x 100 available, width is capped at 64 and height would be 128, so both shrink by
// 100/128 to 50 x 100.
void UiCtlTabard::OnMeasure(void *data) {
    const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
    const float width = std::min(measure.availWidth, (float)MAX_WIDTH);
    const float height = 2 * width;
    if (height > measure.availHeight)
        *measure.size = {measure.availHeight / height * width, measure.availHeight};
    else
        *measure.size = {width, height};
}

void UiCtlTabard::OnDestroy() {
    if (m_tabardId) UiTabardGetCache()->Release(m_tabardId);
    // Cleared so that the reference cannot be released twice.
    m_tabardId = 0;
}

i32 UiCtlTabardInstanceProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return UiCtlInstanceFrameProc<UiCtlTabard>(hdr, data, out);
}

i32 UiCtlTabardProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER: return 0;
    case UI_TABARD_MSG_SET:
        UiCtlInstanceFromMsg<UiCtlTabard>(hdr)->SetTabard(*(const UiCtlTabardData *)data);
        return 0;
    case UI_MSG_GUILD_TABARD_CHANGED:
        // When the guild has no tabard to give, the control keeps showing its previous one.
        if (const u8 *tabard = g_uiGuildCliSeam.Get()->guildCliGetTabard(0))
            UiCtlInstanceFromMsg<UiCtlTabard>(hdr)->SetTabard({0, tabard});
        return 0;
    default: return UiCtlTabardInstanceProc(hdr, data, out);
    }
}
