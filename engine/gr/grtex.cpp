// 2D texture data, texture objects, the dirty list, the back end's texture services and the module's
// registration.
#include "engine/gr/grtex.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

#include <cstdarg>

// Holds texture pixels in system memory and serves them to the back end, which names each data
// object by id. Texture objects are owners of a data object: data without the modification flag
// takes one owner, modifiable data may be shared until a texture is made private. SetBits installs
// pixels and marks the device's version stale; GetDesc clears that mark when the back end asks
// again, and from then on changes gather as dirty rectangles until the flush. Data that has no
// pixels and is no render target is presented as one 4x4 DXT1 block, this array.
const u8 g_grTexturePlaceholder[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

namespace {

u32 s_textureCount;
// Rises when a texture object switches to other data, so whoever keeps an id from IGrTextureGetId
// can tell that it may be out of date.
u32 s_generation;
// Plain pointers without a reference. An entry is here exactly while its m_inDirtyList is set, and
// the destructor takes the data out before the memory goes.
TArray<CIGrTexture2dData *> s_dirty;

void CheckFormat(u32 format) {
    ASSERT(format < GR_FORMATS);
    // The range is tested again so that ImgFmtClassify is called only with a format inside the
    // table, even where the assert does not stop execution.
    if (format < GR_FORMATS)
        ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED),
                  "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
}

void CheckDims(const ImgDims &dims) {
    ASSERTMSG(!CIGrTexture2dData::CheckDimsError(dims), "!CIGrTexture2dData::CheckDimsError(dims)");
}

// Each side halves per level and stops at 1: a 16x4 texture at level 3 gives 2x1, since 4 >> 3 is
// 0.
ImgDims LevelDims(const ImgDims &dims, u32 level) {
    return {dims.cx >> level ? dims.cx >> level : 1, dims.cy >> level ? dims.cy >> level : 1};
}

CIGrTextureData *DerefData(u32 id) {
    return (CIGrTextureData *)GrIdDeref(DDI_ID_TEXTURE, id);
}

CIGrTexture2dData *Deref2d(u32 id) {
    CIGrTextureData *data = DerefData(id);
    ASSERTMSG(data->GetType() == DDI_TEXTURE_2D, "data.GetType() == DDI_TEXTURE_2D");
    return (CIGrTexture2dData *)data;
}

// Builds levels provided .. count - 1: by the format's mip filter, or through ARGB 8888 where it has none.
void BuildMissingLevels(void **bits, u32 format, const ImgDims &dims, u32 provided, u32 count) {
    // With no level provided there is nothing to filter from, and with enough of them nothing is
    // missing.
    if (!provided || provided >= count) return;
    if (ImgMipFind(format))
        ImgBuildMips(bits, format, dims, nullptr, provided, count);
    else
        GrImageBuildMips(bits, nullptr, format, dims, provided, count, 0);
}

// Together with ApplyPendingOf, adapts a texture function to the procedure table's CIGrIdObject
// signature. The cast is unchecked, so the object passed must be a CIGrTexture.
u32 TextureIdOf(CIGrIdObject *texture) {
    return IGrTextureGetId((CIGrTexture *)texture);
}

void ApplyPendingOf(CIGrIdObject *texture) {
    IGrTextureApplyPending((CIGrTexture *)texture);
}

} // namespace

void GrTextureTrace(const char *format, ...) {}

// Data ----------------------------------------------------------------------------------------------------

CIGrTextureData::CIGrTextureData(u32 flags) : CIGrIdObject(DDI_ID_TEXTURE), m_flags(BuildFlags(flags)) {}

CIGrTextureData::~CIGrTextureData() = default;

// Settles the flags that imply others, in an order that matters: a cursor or render target gets no
// mip levels, and the next line then turns that into full detail. The ownership flag is dropped
// because it speaks of one call's memory, not of the data; Create therefore reads it from its own
// argument.
u32 CIGrTextureData::BuildFlags(u32 flags) {
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    if (flags & (DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_CURSOR)) flags |= GR_TEXTURE_NO_MIP_LEVELS;
    if (flags & GR_TEXTURE_NO_MIP_LEVELS) flags |= GR_TEXTURE_FULL_DETAIL;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION) flags |= GR_TEXTURE_BLIT_SOURCE;
    return flags;
}

// Returns true for bad dimensions. 4x256 passes; 2x256 fails for a side under 4, and 96x64 for a
// side that is not a power of two.
bool CIGrTextureData::CheckDimsError(const ImgDims &dims) {
    return dims.cx < 4 || dims.cy < 4 || !MathIsPow2(dims.cx) || !MathIsPow2(dims.cy);
}

// A forced count wins even over the no-mip flag, but a request of 0 is never forced. Without the
// force flag the request is ignored: the result is 1 or the full chain for the dimensions.
u32 CIGrTextureData::CalcLevels(const ImgDims &dims, u32 requested) const {
    if (requested && (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS)) return requested;
    if (m_flags & GR_TEXTURE_NO_MIP_LEVELS) return 1;
    return ImgCalcLevelCount(dims);
}

void CIGrTextureData::AddOwner(CIGrTexture *texture, bool readOnly) {
    // Only modifiable data may be shared by several texture objects; other data must have no owner
    // yet.
    if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION)) ASSERT(!m_ownerCount);
    AddRef();
    ++m_ownerCount;
    if (readOnly) {
        ASSERT(!m_readOnlyTexture);
        m_readOnlyTexture = texture;
    }
}

// Undoes AddOwner. The back pointer and the count are settled first, because Release may destroy
// this object.
void CIGrTextureData::ReleaseOwner(CIGrTexture *texture) {
    if (m_readOnlyTexture == texture) m_readOnlyTexture = nullptr;
    ASSERT(m_ownerCount);
    --m_ownerCount;
    Release();
}

// Makes the back end give up its object for this id, so that it asks for the description and all
// levels afresh. The flag keeps this to one release until GetDesc clears it. Pending dirty
// rectangles are dropped, as the whole texture will be fetched anyway.
void CIGrTextureData::MarkDeviceStale() {
    if (m_deviceStale) return;
    m_deviceStale = true;
    if (GetType() == DDI_TEXTURE_2D) GrTextureLeaveDirtyList((CIGrTexture2dData *)this);
    GrIdRelease(DDI_ID_TEXTURE, m_id);
}

CIGrTexture2dData::CIGrTexture2dData(u32 flags) : CIGrTextureData(flags) {
    ++s_textureCount;
}

// Besides freeing the pixels and the file record, takes the data out of the pending and dirty
// lists; a dirty entry left behind would have GrTextureFlushDirty read freed memory.
CIGrTexture2dData::~CIGrTexture2dData() {
    GrTexModDeleteChain(this);
    if (m_bits) MemFree(m_bits);
    delete m_file;
    ASSERT(s_textureCount);
    --s_textureCount;
    GrTexModLeavePending(this);
    GrTextureLeaveDirtyList(this);
}

void CIGrTexture2dData::ReleaseOwner(CIGrTexture *texture) {
    if (m_readOnlyTexture == texture) m_readOnlyTexture = nullptr;
    ASSERT(m_ownerCount);
    --m_ownerCount;
    // The last owner's departure changes the modification chain, which must happen while the
    // reference is still held: the Release below may destroy this object.
    if (!m_ownerCount) GrTexModDropTail(this);
    Release();
}

// Frees the pixels once the device has them. The asserts state when that is allowed: no
// modification is waiting, nothing blits from or modifies the data, and a file exists from which
// ReloadIfDropped can bring the pixels back.
void CIGrTexture2dData::ReleaseBits() {
    ASSERT(!m_modHead);
    ASSERT(m_flags & DDI_TEXTURE_TRANSFER_DEVICE);
    ASSERT(!(m_flags & GR_TEXTURE_BLIT_SOURCE));
    ASSERT(!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION));
    ASSERT(m_file);
    if (m_bits) MemFree(m_bits);
    m_bits = nullptr;
}

// Copies at once when the parent is loaded and has no queued modifications. Otherwise the copy is
// queued, so the clone receives the pixels as they are after the work already ahead of it.
// Device-transfer data is excluded, since its pixels may have been released.
CIGrTextureData *CIGrTexture2dData::Clone(u32 flags) {
    ASSERT(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE));
    auto *clone = NEW(CIGrTexture2dData)(flags);
    clone->m_contentValid = m_contentValid;
    if (m_modHead || !m_ready)
        GrTexModQueueCopy(this, clone);
    else
        clone->CopyFrom(*this);
    return clone;
}

void CIGrTexture2dData::CopyFrom(const CIGrTexture2dData &parent) {
    if (m_bits) MemFree(m_bits);
    m_bits = nullptr;
    m_format = parent.m_format;
    m_dims = parent.m_dims;
    m_contentValid = parent.m_contentValid;
    // The level count follows the clone's own flags, so it can differ from the parent's.
    m_levels = (m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : ImgCalcLevelCount(m_dims);
    if (parent.m_bits) {
        m_bits = ImgAlloc(m_format, m_dims, m_levels, nullptr);
        // Only levels both sides have are copied and the rest are filtered down: from a parent
        // with 1 level to a clone with 5, level 0 is copied and levels 1 to 4 are built.
        u32 count = parent.m_levels < m_levels ? parent.m_levels : m_levels;
        ImgBlt(m_bits, nullptr, m_format, nullptr, parent.m_bits, nullptr, m_format, nullptr, m_dims, count,
               0, nullptr);
        BuildMissingLevels(m_bits, m_format, m_dims, count, m_levels);
    }
    m_ready = true;
    MarkDeviceStale();
}

// Blocks until the data is up to date. The open file is loaded first, because the modifications in
// the chain apply to the pixels it delivers.
void CIGrTexture2dData::ApplyPending() {
    if (!m_ready && m_file && GrTextureFileIsOpen(m_file)) {
        u32 bytes = 0;
        GrTextureFileLoadStep(m_file, true, &bytes);
    }
    ProcessChain(this, true);
}

// Answers the back end's question about size, levels and flags, finishing an open load and the
// modification chain first so that the answer describes current content.
void CIGrTexture2dData::GetDesc(u32 *width, u32 *height, u32 *levels, u32 *flags) {
    if (m_modHead || !m_ready) {
        if (m_file && GrTextureFileIsOpen(m_file)) {
            u32 bytes = 0;
            GrTextureFileLoadStep(m_file, true, &bytes);
        }
        ProcessChain(this, true);
    }
    // Has to follow the pending work, which may itself mark the data stale. From here the back end
    // counts as up to date: AddDirtyRect starts recording again, and the next MarkDeviceStale
    // releases the id again instead of returning early.
    m_deviceStale = false;
    ReloadIfDropped();
    // Without pixels the answer matches the placeholder block that GrTextureBltLevel hands out and
    // the DXT1 that GetFormat returns. Render targets have no pixels here by design and report
    // their real size.
    if (!m_bits && !IsRenderTarget()) {
        *width = 4;
        *height = 4;
        *levels = 1;
    } else {
        *width = m_dims.cx;
        *height = m_dims.cy;
        *levels = m_levels;
    }
    *flags = m_flags;
}

u32 CIGrTexture2dData::GetFormat() {
    ReloadIfDropped();
    if (!m_bits && !IsRenderTarget()) return GR_FORMAT_DXT1;
    return m_format;
}

// Returns false when the data is shared, upon which IGrTextureMakePrivate clones it. A sole owner
// keeps the data, which is cut loose from its file so that changes do not reach others who load
// the same name.
bool CIGrTexture2dData::MakeExclusive() {
    if (m_ownerCount > 1) return false;
    if (m_file) {
        if (GrTextureFileIsOpen(m_file) || m_file->m_pending) {
            // Still loading: it finishes into this data but later loads of the name do not find it.
            GrTextureFileUntable(m_file);
        } else {
            // No load is outstanding, so the record can go. With m_file null, ReloadIfDropped and
            // ApplyPending no longer turn to a file.
            delete m_file;
            m_file = nullptr;
        }
    }
    return true;
}

bool CIGrTexture2dData::Save(const wchar *fileName) {
    ASSERT(m_bits);
    if (!m_bits) return false;
    return GrImageSave(fileName, m_bits, nullptr, m_format, m_dims, m_levels);
}

// Starts a reload only for pixels that were once valid and have been released. Reload clears
// m_ready, so repeated calls do not request it again, and content that failed to load is not
// retried because m_contentValid is false.
void CIGrTexture2dData::ReloadIfDropped() {
    if (!m_bits && m_ready && m_contentValid && (m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && m_file)
        Reload(false);
}

void CIGrTexture2dData::Reload(bool finishNow) {
    ASSERT(m_file);
    if (!m_file) return;
    m_ready = false;
    // The reload normally completes later; until then the data has no pixels and the placeholder
    // is served. SetBits then marks the device stale, so the back end fetches the real image.
    GrTextureFilePendTail(m_file);
    if (finishNow && GrTextureFileIsOpen(m_file)) {
        u32 bytes = 0;
        GrTextureFileLoadStep(m_file, true, &bytes);
    }
    GrTextureTrace("CIGrTexture2dData::Reload() Forcing reload of texture data from file '%s'", m_file);
}

// Installs the first or reloaded pixels, adopting the caller's memory or copying it. Any earlier
// pixels must have been freed. *rejected tells that memory offered for transfer could not be
// adopted; it was copied and freed instead, so the caller must not free it in either case.
void CIGrTexture2dData::SetBits(void **bits, u32 format, const ImgDims &dims, u32 levelsProvided,
                                u32 levelsRequested, bool transfer, bool *rejected) {
    ASSERT(!m_bits);
    *rejected = false;
    if ((m_flags & GR_TEXTURE_CURSOR) && (dims.cx != 32 || dims.cy != 32)) {
        LogPrintfA(2, "Cursor dimensions must be %ux%u", 32u, 32u);
        // Transferred memory is never the caller's to free again.
        if (transfer && bits) MemFree(bits);
        return;
    }
    u32 count = CalcLevels(dims, levelsRequested);
    // Adopted memory must be laid out for the full level count, not just for the levels provided,
    // since missing levels are built into it in place.
    bool adoptable = transfer && bits && ImgValidate(bits, format, dims, count, false);
    *rejected = transfer && bits && !adoptable;
    m_format = format;
    m_dims = dims;
    m_levels = count;
    if (adoptable) {
        m_bits = bits;
    } else if (bits && !IsRenderTarget()) {
        m_bits = ImgAlloc(format, dims, count, nullptr);
        // Copies no more than the caller has or the data keeps: with 1 level provided and 5
        // wanted, level 0 is copied and BuildMissingLevels fills 1 to 4.
        u32 copied = levelsProvided < count ? levelsProvided : count;
        ImgBlt(m_bits, nullptr, format, nullptr, bits, nullptr, format, nullptr, dims, copied, 0, nullptr);
    }
    if (transfer && bits && !adoptable) MemFree(bits);
    if (bits && m_bits) BuildMissingLevels(m_bits, format, dims, levelsProvided, count);
    m_ready = true;
    MarkDeviceStale();
    // Modifications may have been queued while the pixels were missing, so the chain is run now
    // that there is something to apply them to.
    ProcessChain(this, false);
}

// Grows one bounding box per texture: (0,0)-(8,8) followed by (16,4)-(32,12) becomes
// (0,0)-(32,12), including area that did not change. Stale data needs no record, because the back
// end will read all of it.
void CIGrTexture2dData::AddDirtyRect(u32 x0, u32 y0, u32 x1, u32 y1) {
    if (m_deviceStale) return;
    if (!m_inDirtyList) {
        m_dirty = {x0, y0, x1, y1};
        m_inDirtyList = true;
        s_dirty.Add(this);
        return;
    }
    if (x0 < m_dirty.x0) m_dirty.x0 = x0;
    if (y0 < m_dirty.y0) m_dirty.y0 = y0;
    if (x1 > m_dirty.x1) m_dirty.x1 = x1;
    if (y1 > m_dirty.y1) m_dirty.y1 = y1;
}

// Replaces the content with the placeholder after a failed load. Clearing m_contentValid stops
// later reload attempts, and the old pixels are freed because SetBits requires that there are
// none. The placeholder is static memory, so it is passed without transfer and copied.
void CIGrTexture2dData::FailureReport(const char *message, const CIGrTextureFile *file) {
    GrTextureLogFileMessage(message, file);
    m_contentValid = false;
    if (m_bits) MemFree(m_bits);
    m_bits = nullptr;
    void *placeholder[1] = {(void *)g_grTexturePlaceholder};
    bool rejected;
    SetBits(placeholder, GR_FORMAT_DXT1, {4, 4}, 1, 1, false, &rejected);
}

// Texture objects -----------------------------------------------------------------------------------------

CIGrTexture::CIGrTexture(CIGrTextureData *data, bool readOnly) : CIGrIdObject(DDI_IDS), m_data(data) {
    data->AddOwner(this, readOnly);
}

CIGrTexture::~CIGrTexture() {
    // The callback runs while the texture still holds its data, so it can use the object's id or
    // type; ReleaseOwner may destroy that data.
    if (m_releaseCallback) m_releaseCallback(this, m_releaseParam);
    m_data->ReleaseOwner(this);
}

HGrTexture GrTextureRegisterHandle(CIGrTexture *texture) {
    ASSERT(PropIsInteractive());
    return (HGrTexture)HandleCreate(texture, "HGrTexture", GR_TEXTURE_ACCESS_KEY, nullptr, nullptr);
}

CIGrTexture *IGrTextureFromHandle(const void *texture) {
    return (CIGrTexture *)HandleGetObject(texture, GR_TEXTURE_ACCESS_KEY);
}

CIGrTexture2dData *GrTextureData2d(CIGrTexture *texture) {
    ASSERTMSG(texture->m_data->GetType() == DDI_TEXTURE_2D,
              "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    return (CIGrTexture2dData *)texture->m_data;
}

u32 GrTextureGetCount() {
    return s_textureCount;
}

// Creation ------------------------------------------------------------------------------------------------

namespace {

CIGrTexture *Create(const void *const *bits, u32 format, const ImgDims &dims, u32 levels, u32 flags,
                    const char *rejectTrace) {
    ASSERT(bits);
    CheckFormat(format);
    CheckDims(dims);
    ASSERT(levels);
    auto *data = NEW(CIGrTexture2dData)(flags);
    // The texture becomes the data's read-only owner unless the data may be modified. This reads
    // the data's final flags, not the argument.
    auto *texture = NEW(CIGrTexture)(data, !(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION));
    bool rejected;
    data->SetBits((void **)bits, format, dims, levels, levels, flags & GR_TEXTURE_TRANSFER_OWNERSHIP,
                  &rejected);
    if (rejected) GrTextureTrace(rejectTrace, dims.cx, dims.cy, levels);
    return texture;
}

// The device produces the content, so there are no pixels and one level. The dimensions do not
// pass CheckDims and need not be powers of two here.
HGrTexture CreateRenderTarget(const ImgDims &dims, u32 format, u32 flags) {
    auto *data = NEW(CIGrTexture2dData)(flags);
    auto *texture = NEW(CIGrTexture)(data, true);
    data->m_format = format;
    data->m_dims = dims;
    data->m_levels = 1;
    data->m_ready = true;
    data->MarkDeviceStale();
    return GrTextureRegisterHandle(texture);
}

} // namespace

HGrTexture GrTextureCreate(const void *const *bits, u32 format, const ImgDims &dims, u32 levels, u32 flags) {
    return GrTextureRegisterHandle(
        Create(bits, format, dims, levels, flags,
               "GrTextureCreate(): Transfer of texture ownership rejected (%ux%u, %u "
               "levels)"));
}

CIGrTexture *IGrTextureCreate(const void *const *bits, u32 format, const ImgDims &dims, u32 levels,
                              u32 flags) {
    CIGrTexture *texture =
        Create(bits, format, dims, levels, flags,
               "IGrTextureCreate(): Transfer of texture ownership rejected (%ux%u, %u levels)");
    // This reference belongs to the caller, who holds the object itself instead of a handle and
    // has to release it.
    texture->AddRef();
    return texture;
}

// Creates modifiable data without allocating pixels; the back end sees the placeholder until some
// arrive. A level count may be given only together with the force flag, because CalcLevels would
// ignore it otherwise.
HGrTexture GrTextureCreateEmpty(u32 format, const ImgDims &dims, u32 levels, u32 flags) {
    CheckFormat(format);
    CheckDims(dims);
    ASSERT(!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS));
    auto *data = NEW(CIGrTexture2dData)(flags | GR_TEXTURE_ENABLE_MODIFICATION);
    auto *texture = NEW(CIGrTexture)(data, false);
    data->m_format = format;
    data->m_dims = dims;
    data->m_levels = data->CalcLevels(dims, levels);
    data->m_ready = true;
    return GrTextureRegisterHandle(texture);
}

HGrTexture GrTextureCreateRenderTarget(const ImgDims &dims, u32 alpha) {
    return CreateRenderTarget(dims, alpha ? GR_FORMAT_ARGB8888 : GR_FORMAT_XRGB8888, 0x10110);
}

HGrTexture GrTextureCreateRenderTargetFormat(const ImgDims &dims, u32 format, u32 resident) {
    // A nonzero resident adds bit 0x200 to the flags that GrTextureCreateRenderTarget passes; the
    // other bits are the same.
    return CreateRenderTarget(dims, format, resident ? 0x10310 : 0x10110);
}

void GrTextureResizeRenderTarget(HGrTexture texture, const ImgDims &dims, u32 format) {
    CIGrTexture *texturePtr = IGrTextureFromHandle(texture);
    ASSERT(texturePtr);
    CIGrTextureData *data = texturePtr->m_data;
    ASSERTMSG(data->GetFlags() & DDI_TEXTURE_RENDER_TARGET, "data->GetFlags() & DDI_TEXTURE_RENDER_TARGET");
    data->m_dims = dims;
    data->m_format = format;
    // Releases the id directly, not through MarkDeviceStale, which would do nothing if the data
    // were already marked. The back end then asks for the new size and format.
    GrIdRelease(DDI_ID_TEXTURE, data->m_id);
}

// Modifiable data gets a second texture object, so that one duplicate can later be made private
// without affecting the other. Data that cannot be modified needs no such separation, and the new
// handle refers to the same object.
HGrTexture GrTextureDuplicate(const void *texture) {
    CIGrTexture *texturePtr = IGrTextureFromHandle(texture);
    ASSERT(texturePtr);
    if (texturePtr->m_data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION)
        texturePtr = NEW(CIGrTexture)(texturePtr->m_data, false);
    return GrTextureRegisterHandle(texturePtr);
}

u32 GrTextureSampleAlpha(HGrTexture texture, const ImgUv &uv, u32 level) {
    CIGrTexture *texturePtr = IGrTextureFromHandle(texture);
    ASSERT(texturePtr);
    CIGrTexture2dData *data = GrTextureData2d(texturePtr);
    // Must precede the readiness test: for released pixels it clears m_ready, which makes the
    // block below wait for the reload instead of sampling nothing.
    data->ReloadIfDropped();
    if (data->m_modHead || !data->m_ready) {
        GrTextureTrace("GrTextureSampleAlpha blocking on texture data.");
        data->ApplyPending();
    }
    if (!data->m_bits) return ImgSample(nullptr, data->m_format, data->m_dims, uv);
    u32 last = data->m_levels - 1;
    // A level past the chain uses the smallest one: level 9 of a 5-level texture samples level 4.
    if (level > last) level = last;
    return ImgSample(data->m_bits[level], data->m_format, LevelDims(data->m_dims, level), uv);
}

// Texture-object operations -------------------------------------------------------------------------------

void IGrTextureApplyPending(CIGrTexture *texture) {
    texture->m_data->ApplyPending();
}

u32 IGrTextureGetId(const CIGrTexture *texture) {
    return texture->m_data->m_id;
}

u32 IGrTextureGetGeneration() {
    return s_generation;
}

u32 IGrTextureGetType(const CIGrTexture *texture) {
    return texture->m_data->GetType();
}

bool IGrTextureIsReady(const CIGrTexture *texture) {
    return texture->m_data->IsReady();
}

// Gives the texture data that no other texture shares, ready to be modified. Only shared data is
// cloned; the other owners keep the original.
void IGrTextureMakePrivate(CIGrTexture *texture) {
    CIGrTextureData *data = texture->m_data;
    if (data->MakeExclusive()) return;
    data->AddRef(); // it has other owners; held across the switch all the same
    data->ReleaseOwner(texture);
    // The clone gets the same flags and may be filled later if the original still has work queued.
    // The extra reference keeps the original alive during the switch.
    CIGrTextureData *clone = data->Clone(data->GetFlags());
    texture->m_data = clone;
    clone->AddOwner(texture, false);
    // The texture now answers with another data object's id, which holders of the old id learn
    // from the generation.
    ++s_generation;
    data->Release();
}

void IGrTextureSetReleaseCallback(CIGrTexture *texture, GrTextureReleaseProc callback, void *param) {
    texture->m_releaseCallback = callback;
    texture->m_releaseParam = param;
}

// Dirty list ----------------------------------------------------------------------------------------------

void GrTextureLeaveDirtyList(CIGrTexture2dData *data) {
    if (!data->m_inDirtyList) return;
    // The flag spares the search for data that is not listed, so it and the list must change
    // together.
    data->m_inDirtyList = false;
    for (u32 i = 0; i < s_dirty.Count(); ++i) {
        if (s_dirty[i] == data) {
            s_dirty.DeleteOrdered(i);
            break;
        }
    }
}

// Reports each gathered box to the back end under the data's id. Clearing the flags along with the
// list lets the next AddDirtyRect start a new box instead of growing an old one.
void GrTextureFlushDirty() {
    for (u32 i = 0; i < s_dirty.Count(); ++i) {
        CIGrTexture2dData *data = s_dirty[i];
        data->m_inDirtyList = false;
        GrIdTextureChanged(data->m_id, data->m_dirty);
    }
    s_dirty.Truncate(0);
}

// Services ------------------------------------------------------------------------------------------------

void IGrTextureReleaseBits(u32 id) {
    DerefData(id)->ReleaseBits();
}

// Converts one level into the caller's buffer. Null bits stand for missing pixels and select the
// placeholder, whose level sizes shrink to 1x1, in agreement with what GetDesc reported.
void GrTextureBltLevel(void *const *bits, u32 levels, u32 format, const ImgDims &dims, u32 level,
                       void *destBits, u32 destFormat, u32 destPitch, const char *caller) {
    const void *source;
    u32 sourceFormat;
    ImgDims levelDims;
    if (bits) {
        ASSERT(level < levels);
        if (level >= levels) return;
        source = bits[level];
        sourceFormat = format;
        levelDims = LevelDims(dims, level);
    } else {
        source = g_grTexturePlaceholder;
        sourceFormat = GR_FORMAT_DXT1;
        levelDims = LevelDims({4, 4}, level);
    }
    u32 passes = 1;
    ImgBlt(&destBits, nullptr, destFormat, &destPitch, &source, nullptr, sourceFormat, nullptr, levelDims, 1,
           0, &passes);
    // More than one pass means the conversion had no direct route, which is reported as slow with
    // both formats.
    if (passes > 1) GrPerfReportSlowConversion(caller, destFormat, sourceFormat, 0);
}

void DdiTextureBlt(u32 id, void *destBits, u32 destFormat, u32 destPitch, u32 level) {
    CIGrTexture2dData *data = Deref2d(id);
    ASSERT(!(data->m_flags & DDI_TEXTURE_RENDER_TARGET));
    // The reload does not finish here, so released pixels are still null at the next line and the
    // placeholder is delivered this time.
    data->ReloadIfDropped();
    GrTextureBltLevel(data->m_bits, data->m_levels, data->m_format, data->m_dims, level, destBits, destFormat,
                      destPitch, "DdiTextureBlt()");
}

void DdiTextureBltRect(u32 id, void *const *destBits, u32 destFormat, u32 destX, u32 destY, u32 destWidth,
                       u32 destHeight, const u32 *destPitches, const GrIdRect &source, u32 levels) {
    // An unknown id is skipped quietly here, whereas DdiTextureBlt requires a valid one.
    if (!IGrTextureIdIsValid(id)) return;
    CIGrTexture2dData *data = Deref2d(id);
    ASSERT(!(data->m_flags & DDI_TEXTURE_RENDER_TARGET));
    data->ReloadIfDropped();
    // A partial update has no placeholder to fall back on, so without pixels the destination is
    // left untouched.
    if (!data->m_bits) return;
    u32 passes = 1;
    ImgBltRect(destBits, nullptr, destFormat, {destX, destY}, {destWidth, destHeight}, destPitches,
               data->m_bits, nullptr, data->m_format, {source.x0, source.y0, source.x1, source.y1},
               data->m_dims, nullptr, levels, 0, &passes);
    if (passes > 1) GrPerfReportSlowConversion("DdiTextureBlt()", destFormat, data->m_format, 0);
}

void IGrTextureGetDesc(u32 id, u32 *width, u32 *height, u32 *levels, u32 *flags) {
    DerefData(id)->GetDesc(width, height, levels, flags);
}

// Lists substitute formats in order of preference for a device that lacks the texture's own, and
// returns how many. RGB888 yields ARGB8888, RGB565, RGB555, ARGB1555, ARGB4444; ARGB8888 yields
// only ARGB4444. VU formats have no substitute. The caller's array needs room for the whole list.
u32 GrTextureGetFallbacks(u32 format, u32 *fallbacks) {
    u32 count = 0;
    u32 cls = ImgFmtClassify(format);
    auto add = [&](u32 candidate) {
        if (candidate != format || format == GR_FORMAT_AL88) fallbacks[count++] = candidate;
    };
    if (cls & IMG_FMT_VU) return 0;
    if (cls & IMG_FMT_PACKED_LUMINANCE) add(GR_FORMAT_AL88);
    switch (format) {
    case GR_FORMAT_RGB888: add(GR_FORMAT_ARGB8888); break;
    case GR_FORMAT_RGB555: add(GR_FORMAT_ARGB1555); break;
    case GR_FORMAT_DXTA: add(GR_FORMAT_DXT5); break;
    case GR_FORMAT_DXT1: add(GR_FORMAT_DXT3); break;
    default: break;
    }
    bool alpha = cls & IMG_FMT_ALPHA;
    if (!alpha) {
        add(GR_FORMAT_RGB565);
        add(GR_FORMAT_RGB555);
    }
    // One bit of alpha is offered only to formats that have no more than that to lose. The two 555
    // formats are left out, as RGB555 already got this entry from the switch.
    if (!(cls & IMG_FMT_ALPHA_MULTIBIT) && format != GR_FORMAT_RGB555 && format != GR_FORMAT_ARGB1555)
        add(GR_FORMAT_ARGB1555);
    add(GR_FORMAT_ARGB4444);
    if (!alpha) {
        // RGB888 already listed ARGB8888 first, so it stops before the 32-bit formats below.
        if (format == GR_FORMAT_RGB888) return count;
        add(GR_FORMAT_RGB888);
        add(GR_FORMAT_XRGB8888);
    }
    if (format != GR_FORMAT_RGB888 && format != GR_FORMAT_ARGB8888) add(GR_FORMAT_ARGB8888);
    return count;
}

// Step 0 is the texture's own format and step n is entry n - 1 of the fallbacks, so the back end
// can count up until it finds a format it supports. False, with GR_FORMATS and 0 bits, ends the
// search.
bool IGrTextureGetFormatOption(u32 id, u32 step, u32 *format, u32 *bitsPerPixel) {
    u32 own = DerefData(id)->GetFormat();
    u32 candidate = own;
    if (step) {
        u32 fallbacks[GR_FORMATS];
        u32 count = own < GR_FORMATS ? GrTextureGetFallbacks(own, fallbacks) : 0;
        if (step - 1 >= count) {
            *format = GR_FORMATS;
            *bitsPerPixel = 0;
            return false;
        }
        candidate = fallbacks[step - 1];
    }
    if (candidate >= GR_FORMATS) {
        *format = GR_FORMATS;
        *bitsPerPixel = 0;
        return false;
    }
    *format = candidate;
    *bitsPerPixel = ImgFmtGetBitCount(candidate);
    return true;
}

u32 IGrTextureGetTypeById(u32 id) {
    return DerefData(id)->GetType();
}

bool IGrTextureIdIsValid(u32 id) {
    return GrIdLookup(DDI_ID_TEXTURE, id) != nullptr;
}

// Registration --------------------------------------------------------------------------------------------

void GrTextureRegister() {
    // Static because Register is given its address, so the table must outlive this call. It is
    // filled once, on the first call.
    static GrTextureProcs s_procs = [] {
        // Starting from the defaults keeps a usable entry for each procedure that is not replaced
        // below.
        GrTextureProcs procs = g_grTextureSeam.Defaults();
        procs.modResetFrameCount = GrTexModResetFrameCount;
        procs.frameUpdate = GrTextureFrameUpdate;
        procs.cubeFrameUpdate = GrTextureCubeFrameUpdate;
        procs.flushDirty = GrTextureFlushDirty;
        procs.applyPending = ApplyPendingOf;
        procs.getId = TextureIdOf;
        procs.getGeneration = IGrTextureGetGeneration;
        procs.getType = [](CIGrIdObject *texture) { return IGrTextureGetType((CIGrTexture *)texture); };
        procs.isReady = [](CIGrIdObject *texture) { return IGrTextureIsReady((CIGrTexture *)texture); };
        procs.releaseBits = IGrTextureReleaseBits;
        procs.blt = DdiTextureBlt;
        procs.bltRect = DdiTextureBltRect;
        procs.cubeBlt = DdiTextureCubeBlt;
        procs.getDesc = IGrTextureGetDesc;
        procs.getFormatOption = IGrTextureGetFormatOption;
        procs.getTypeById = IGrTextureGetTypeById;
        procs.idIsValid = IGrTextureIdIsValid;
        return procs;
    }();
    g_grTextureSeam.Register(&s_procs);
}
