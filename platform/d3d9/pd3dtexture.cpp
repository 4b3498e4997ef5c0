/*
 * Implements 2-D and cube textures over a shared base that owns one surface per face and level,
 * together with the device calls that create them and copy one into another. Creation checks the
 * arguments against the adapter profile, sizes the whole chain, tests video memory, and only then
 * constructs, charges and references the object. The interface methods forward to the base, the
 * 2-D ones with face 0. Each face has a dirty rectangle in top-level pixels: writing locks outside
 * the default pool and the dirty-rectangle calls grow it, and UpdateTexture copies what it covers
 * and empties it.
 */
#include "base/core/heap.h"
#include "platform/d3d9/pd3dint.h"

#include <algorithm>

namespace {

// Subtracting 1 flips the lowest set bit and those below it: 8 & 7 is 0, while 6 & 5 is 4. Zero is
// refused separately because it would pass that test.
bool IsPow2(u32 value) {
    return value && !(value & (value - 1));
}

bool Empty(const RECT &rect) {
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

// Grows into to the bounding box of both, so two distant rectangles also take in the area between
// them. An empty target is replaced, not extended; otherwise joining 4,4..8,8 to a zero rectangle
// would give 0,0..8,8.
void Unite(RECT *into, const RECT &rect) {
    if (Empty(rect)) return;
    if (Empty(*into)) {
        *into = rect;
        return;
    }
    if (rect.left < into->left) into->left = rect.left;
    if (rect.top < into->top) into->top = rect.top;
    if (rect.right > into->right) into->right = rect.right;
    if (rect.bottom > into->bottom) into->bottom = rect.bottom;
}

// An edge halves per level, rounding down, and stays at 1: 5 gives 5, 2, 1, 1.
u32 LevelEdge(u32 edge, u32 level) {
    edge >>= level;
    return edge ? edge : 1;
}

// Checks the arguments of a texture (faces 1) or cube texture (faces 6); fills in the level count.
HRESULT CheckTexture(const Pd3dAdapterProfile &a, u32 faces, u32 width, u32 height, u32 *levels, u32 usage,
                     D3DFORMAT format, D3DPOOL pool) {
    const D3DCAPS9 &caps = a.caps;
    const Pd3dFormatInfo *info = Pd3dFormatFind(format);
    if (!info || info->kind != PD3D_FORMAT_COLOR || !Pd3dHasFormat(a.textureFormats, format))
        return D3DERR_INVALIDCALL;
    if (!width || !height || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    if (pool > D3DPOOL_SCRATCH || (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)))
        return D3DERR_INVALIDCALL;
    // A render target has to be in the default pool, in a format the profile lists for it, and not
    // block-compressed.
    if ((usage & D3DUSAGE_RENDERTARGET) &&
        (pool != D3DPOOL_DEFAULT || !Pd3dHasFormat(a.renderTargetFormats, format) || info->block > 1))
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && (pool == D3DPOOL_MANAGED || !(caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES)))
        return D3DERR_INVALIDCALL;
    const u32 full = Pd3dFullLevelCount(width, height);
    // Zero asks for the full chain. The count is written back because the callers size and
    // construct the texture with it.
    if (!*levels) *levels = full;
    if (*levels > full) return D3DERR_INVALIDCALL;
    // Only the top level has to be a multiple of 4; the smaller levels of a compressed texture may
    // end inside a block.
    if (info->block > 1 && (width % 4 || height % 4)) return D3DERR_INVALIDCALL;
    // Scratch textures skip the shape and mipmap capabilities below, but not the size limits and
    // format checks above.
    if (pool == D3DPOOL_SCRATCH) return D3D_OK;
    if (faces == 6) {
        if (!(caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) || width != height) return D3DERR_INVALIDCALL;
        if ((caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP_POW2) && !IsPow2(width)) return D3DERR_INVALIDCALL;
        if (*levels > 1 && !(caps.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP)) return D3DERR_INVALIDCALL;
        return D3D_OK;
    }
    if ((caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && width != height) return D3DERR_INVALIDCALL;
    if (*levels > 1 && !(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP)) return D3DERR_INVALIDCALL;
    // With the conditional capability an uncompressed 300 by 200 texture passes if one level was
    // asked for. Asking for 0 levels fails, since the count has already become the full chain
    // here.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) && (!IsPow2(width) || !IsPow2(height))) {
        // Textures of other sizes only as the conditional form allows them: one level, not compressed.
        if (!(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || *levels != 1 || info->block > 1)
            return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Adds pitch times rows for each level, then multiplies by the faces. A 4 by 4 texture with
// pitches of 16, 8 and 4 bytes takes 64 + 16 + 4 = 84 bytes, and a cube of that size 504.
u64 TextureBytes(const Pd3dFormatInfo *info, u32 faces, u32 width, u32 height, u32 levels) {
    u64 bytes = 0;
    for (u32 level = 0; level < levels; ++level) {
        bytes += (u64)Pd3dFormatPitch(info, LevelEdge(width, level)) *
                 Pd3dFormatRows(info, LevelEdge(height, level));
    }
    return bytes * faces;
}

} // namespace

CPd3dTextureData::CPd3dTextureData(u32 kind, CPd3dDevice *device, u32 faces, u32 width, u32 height,
                                   u32 levels, u32 usage, D3DFORMAT format, D3DPOOL pool)
    : CPd3dObject(kind, device, pool, true), m_faces(faces), m_width(width), m_height(height),
      m_levels(levels), m_usage(usage), m_format(format) {
    for (u32 face = 0; face < faces; ++face) {
        // A new texture is dirty all over, so its first use as an UpdateTexture source copies
        // everything.
        m_dirty[face] = {0, 0, (i32)width, (i32)height};
        for (u32 level = 0; level < levels; ++level) {
            const D3DSURFACE_DESC desc = {format,
                                          D3DRTYPE_SURFACE,
                                          usage,
                                          pool,
                                          D3DMULTISAMPLE_NONE,
                                          0,
                                          LevelEdge(width, level),
                                          LevelEdge(height, level)};
            // Surfaces are stored face by face, each face from level 0 down: with 3 levels, level
            // 2 of face 1 is at index 5. Lookups by face and level depend on this order.
            m_surfaces.emplace_back(NEW(CPd3dSurface)(device, desc, 0, this, face, level, false));
        }
    }
}

CPd3dTextureData::~CPd3dTextureData() = default;

u64 CPd3dTextureData::Bytes() const {
    return TextureBytes(Pd3dFormatFind(m_format), m_faces, m_width, m_height, m_levels);
}

// In the default pool only dynamic textures can be locked. The render target bit is tested too
// because CheckTexture lets both usages stand together.
bool CPd3dTextureData::Lockable() const {
    if (m_pool != D3DPOOL_DEFAULT) return true;
    return (m_usage & D3DUSAGE_DYNAMIC) && !(m_usage & D3DUSAGE_RENDERTARGET);
}

// Face 0 answers for every face, since the constructor gives all faces the same description at a
// given level.
HRESULT CPd3dTextureData::LevelDesc(u32 level, D3DSURFACE_DESC *desc) {
    if (!desc || level >= m_levels) return D3DERR_INVALIDCALL;
    *desc = Surface(0, level)->m_desc;
    return D3D_OK;
}

HRESULT CPd3dTextureData::GetSurface(u32 face, u32 level, IDirect3DSurface9 **surface) {
    if (!surface || face >= m_faces || level >= m_levels) return D3DERR_INVALIDCALL;
    CPd3dSurface *s = Surface(face, level);
    s->AddRefExternal();
    *surface = s;
    return D3D_OK;
}

HRESULT CPd3dTextureData::LockLevel(u32 face, u32 level, D3DLOCKED_RECT *locked, const RECT *rect,
                                    u32 flags) {
    if (face >= m_faces || level >= m_levels || !Lockable()) return D3DERR_INVALIDCALL;
    CPd3dSurface *s = Surface(face, level);
    HRESULT result = s->Lock(locked, rect, flags);
    // The area is marked when the lock is taken, not at the unlock. UpdateTexture refuses a source
    // with a locked surface, so the mark cannot be used up before the program has finished
    // writing. The area comes from the surface's m_lockRect because rect may be null for a whole
    // level.
    if (SUCCEEDED(result) && m_pool != D3DPOOL_DEFAULT &&
        !(flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE)))
        MarkDirty(face, level, s->m_lockRect);
    return result;
}

HRESULT CPd3dTextureData::UnlockLevel(u32 face, u32 level) {
    if (face >= m_faces || level >= m_levels) return D3DERR_INVALIDCALL;
    return Surface(face, level)->Unlock();
}

// Scales a rectangle of one level up to the top level: 1,1..3,2 on level 2 becomes 4,4..12,8. The
// clamp matters where an edge has already stopped at 1: level 2 of an 8 by 2 texture is 2 by 1,
// and its bottom of 1 would scale to 4. The far edges are shifted in 64 bits so that they cannot
// wrap before the clamp.
void CPd3dTextureData::MarkDirty(u32 face, u32 level, const RECT &rect) {
    const RECT scaled = {rect.left << level, rect.top << level,
                         (i32)std::min<u64>((u64)rect.right << level, m_width),
                         (i32)std::min<u64>((u64)rect.bottom << level, m_height)};
    Unite(&m_dirty[face], scaled);
}

// The rectangle is already in top-level pixels, so it is not scaled; null means the whole face. An
// invalid one leaves the dirty area as it was.
HRESULT CPd3dTextureData::AddDirty(u32 face, const RECT *rect) {
    if (face >= m_faces) return D3DERR_INVALIDCALL;
    const RECT area = rect ? *rect : RECT{0, 0, (i32)m_width, (i32)m_height};
    if (!Pd3dRectValid(area, m_width, m_height, nullptr)) return D3DERR_INVALIDCALL;
    Unite(&m_dirty[face], area);
    return D3D_OK;
}

u32 CPd3dTextureData::SetLodValue(u32 lod) {
    if (m_pool != D3DPOOL_MANAGED) return 0;
    // Waiting draws sample from the level of detail they were given.
    Pd3dFlushDrawsFor(this);
    const u32 previous = m_lod;
    // A value past the chain selects the smallest level: 9 on a texture of 4 levels is stored as
    // 3.
    m_lod = lod < m_levels ? lod : m_levels - 1;
    return previous;
}

u32 CPd3dTextureData::SetPriorityValue(u32 priority) {
    if (m_pool != D3DPOOL_MANAGED) return 0;
    const u32 previous = m_priority;
    m_priority = priority;
    return previous;
}

// The 2-D texture.

u32 CPd3dTexture::SetPriority(u32 priority) {
    PD3D_TRACE("IDirect3DTexture9::SetPriority", priority);
    return SetPriorityValue(priority);
}

u32 CPd3dTexture::GetPriority() {
    PD3D_TRACE("IDirect3DTexture9::GetPriority");
    return m_priority;
}

void CPd3dTexture::PreLoad() {
    PD3D_TRACE("IDirect3DTexture9::PreLoad");
}

D3DRESOURCETYPE CPd3dTexture::GetType() {
    return D3DRTYPE_TEXTURE;
}

u32 CPd3dTexture::SetLOD(u32 lod) {
    PD3D_TRACE("IDirect3DTexture9::SetLOD", lod);
    return SetLodValue(lod);
}

u32 CPd3dTexture::GetLOD() {
    PD3D_TRACE("IDirect3DTexture9::GetLOD");
    return m_lod;
}

u32 CPd3dTexture::GetLevelCount() {
    PD3D_TRACE("IDirect3DTexture9::GetLevelCount");
    return m_levels;
}

HRESULT CPd3dTexture::GetLevelDesc(u32 level, D3DSURFACE_DESC *desc) {
    PD3D_ENTER("IDirect3DTexture9::GetLevelDesc", level, desc);
    PD3D_RETURN(LevelDesc(level, desc));
}

HRESULT CPd3dTexture::GetSurfaceLevel(u32 level, IDirect3DSurface9 **surface) {
    // Cleared before anything can fail, so a failed call leaves null and not a stale pointer.
    if (surface) *surface = nullptr;
    PD3D_ENTER("IDirect3DTexture9::GetSurfaceLevel", level, surface);
    PD3D_RETURN(GetSurface(0, level, surface));
}

HRESULT CPd3dTexture::LockRect(u32 level, D3DLOCKED_RECT *locked, const RECT *rect, u32 flags) {
    PD3D_ENTER("IDirect3DTexture9::LockRect", level, locked, rect, flags);
    PD3D_RETURN(LockLevel(0, level, locked, rect, flags));
}

HRESULT CPd3dTexture::UnlockRect(u32 level) {
    PD3D_ENTER("IDirect3DTexture9::UnlockRect", level);
    PD3D_RETURN(UnlockLevel(0, level));
}

HRESULT CPd3dTexture::AddDirtyRect(const RECT *rect) {
    PD3D_ENTER("IDirect3DTexture9::AddDirtyRect", rect);
    PD3D_RETURN(AddDirty(0, rect));
}

// The cube texture.

u32 CPd3dCubeTexture::SetPriority(u32 priority) {
    PD3D_TRACE("IDirect3DCubeTexture9::SetPriority", priority);
    return SetPriorityValue(priority);
}

u32 CPd3dCubeTexture::GetPriority() {
    PD3D_TRACE("IDirect3DCubeTexture9::GetPriority");
    return m_priority;
}

void CPd3dCubeTexture::PreLoad() {
    PD3D_TRACE("IDirect3DCubeTexture9::PreLoad");
}

D3DRESOURCETYPE CPd3dCubeTexture::GetType() {
    return D3DRTYPE_CUBETEXTURE;
}

u32 CPd3dCubeTexture::SetLOD(u32 lod) {
    PD3D_TRACE("IDirect3DCubeTexture9::SetLOD", lod);
    return SetLodValue(lod);
}

u32 CPd3dCubeTexture::GetLOD() {
    PD3D_TRACE("IDirect3DCubeTexture9::GetLOD");
    return m_lod;
}

u32 CPd3dCubeTexture::GetLevelCount() {
    PD3D_TRACE("IDirect3DCubeTexture9::GetLevelCount");
    return m_levels;
}

HRESULT CPd3dCubeTexture::GetLevelDesc(u32 level, D3DSURFACE_DESC *desc) {
    PD3D_ENTER("IDirect3DCubeTexture9::GetLevelDesc", level, desc);
    PD3D_RETURN(LevelDesc(level, desc));
}

HRESULT CPd3dCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, u32 level, IDirect3DSurface9 **surface) {
    if (surface) *surface = nullptr;
    PD3D_ENTER("IDirect3DCubeTexture9::GetCubeMapSurface", face, level, surface);
    PD3D_RETURN(GetSurface(face, level, surface));
}

HRESULT CPd3dCubeTexture::LockRect(D3DCUBEMAP_FACES face, u32 level, D3DLOCKED_RECT *locked, const RECT *rect,
                                   u32 flags) {
    PD3D_ENTER("IDirect3DCubeTexture9::LockRect", face, level, locked, rect, flags);
    PD3D_RETURN(LockLevel(face, level, locked, rect, flags));
}

HRESULT CPd3dCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, u32 level) {
    PD3D_ENTER("IDirect3DCubeTexture9::UnlockRect", face, level);
    PD3D_RETURN(UnlockLevel(face, level));
}

HRESULT CPd3dCubeTexture::AddDirtyRect(D3DCUBEMAP_FACES face, const RECT *rect) {
    PD3D_ENTER("IDirect3DCubeTexture9::AddDirtyRect", face, rect);
    PD3D_RETURN(AddDirty(face, rect));
}

// Creation and copies on the device.

HRESULT CPd3dDevice::CreateTexture(u32 width, u32 height, u32 levels, u32 usage, D3DFORMAT format,
                                   D3DPOOL pool, IDirect3DTexture9 **texture, void **sharedHandle) {
    if (texture) *texture = nullptr;
    PD3D_ENTER("IDirect3DDevice9::CreateTexture", width, height, levels, usage, format, pool, texture,
               sharedHandle);
    if (!texture || sharedHandle) PD3D_RETURN(D3DERR_INVALIDCALL);
    HRESULT result = CheckTexture(Profile(), 1, width, height, &levels, usage, format, pool);
    if (FAILED(result)) PD3D_RETURN(result);
    // CheckTexture has replaced a level count of 0 by now, so the size covers the real chain.
    const u64 bytes = TextureBytes(Pd3dFormatFind(format), 1, width, height, levels);
    if (pool == D3DPOOL_DEFAULT && !VideoMemoryFits(bytes)) PD3D_RETURN(D3DERR_OUTOFVIDEOMEMORY);
    auto *made = NEW(CPd3dTexture)(PD3D_KIND_TEXTURE, this, 1, width, height, levels, usage, format, pool);
    // The charge follows the same pool condition and byte count as the test above; the two must
    // stay in step.
    if (pool == D3DPOOL_DEFAULT) made->ChargeVideoMemory(bytes);
    made->AddRefExternal();
    *texture = made;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::CreateCubeTexture(u32 edgeLength, u32 levels, u32 usage, D3DFORMAT format, D3DPOOL pool,
                                       IDirect3DCubeTexture9 **texture, void **sharedHandle) {
    if (texture) *texture = nullptr;
    PD3D_ENTER("IDirect3DDevice9::CreateCubeTexture", edgeLength, levels, usage, format, pool, texture,
               sharedHandle);
    if (!texture || sharedHandle) PD3D_RETURN(D3DERR_INVALIDCALL);
    // The edge is passed as both width and height, so the square test for cubes holds by
    // construction.
    HRESULT result = CheckTexture(Profile(), 6, edgeLength, edgeLength, &levels, usage, format, pool);
    if (FAILED(result)) PD3D_RETURN(result);
    const u64 bytes = TextureBytes(Pd3dFormatFind(format), 6, edgeLength, edgeLength, levels);
    if (pool == D3DPOOL_DEFAULT && !VideoMemoryFits(bytes)) PD3D_RETURN(D3DERR_OUTOFVIDEOMEMORY);
    auto *made = NEW(CPd3dCubeTexture)(PD3D_KIND_CUBE_TEXTURE, this, 6, edgeLength, edgeLength, levels, usage,
                                       format, pool);
    if (pool == D3DPOOL_DEFAULT) made->ChargeVideoMemory(bytes);
    made->AddRefExternal();
    *texture = made;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::UpdateTexture(IDirect3DBaseTexture9 *source, IDirect3DBaseTexture9 *dest) {
    PD3D_ENTER("IDirect3DDevice9::UpdateTexture", source, dest);
    CPd3dTextureData *s = Pd3dFrom<CPd3dTextureData>(source), *d = Pd3dFrom<CPd3dTextureData>(dest);
    // Equal kinds also mean equal face counts, which the copy loop relies on when it uses the
    // source's faces to index the destination.
    if (!s || !d || s->m_device != this || d->m_device != this || s->m_pool != D3DPOOL_SYSTEMMEM ||
        d->m_pool != D3DPOOL_DEFAULT || s->m_kind != d->m_kind || s->m_format != d->m_format ||
        s->m_levels < d->m_levels)
        PD3D_RETURN(D3DERR_INVALIDCALL);
    // Extra top levels of the source are skipped; the rest must match level by level.
    const u32 skip = s->m_levels - d->m_levels;
    // A 16 by 16 source with 5 levels fits an 8 by 8 destination with 4: skip is 1, and 16 halved
    // once is 8.
    if (LevelEdge(s->m_width, skip) != d->m_width || LevelEdge(s->m_height, skip) != d->m_height)
        PD3D_RETURN(D3DERR_INVALIDCALL);
    for (const auto &surface : s->m_surfaces)
        if (surface->m_locked) PD3D_RETURN(D3DERR_INVALIDCALL);
    for (const auto &surface : d->m_surfaces)
        if (surface->m_locked) PD3D_RETURN(D3DERR_INVALIDCALL);
    const u32 block = Pd3dFormatFind(s->m_format)->block;
    for (u32 face = 0; face < s->m_faces; ++face) {
        const RECT dirty = s->m_dirty[face];
        if (Empty(dirty)) continue;
        for (u32 level = 0; level < d->m_levels; ++level) {
            CPd3dSurface *from = s->Surface(face, skip + level), *to = d->Surface(face, level);
            // The dirty area is in top-level pixels of the source, so the shift counts the skipped
            // levels too. The near edges round down and the far edges up, so that partly touched
            // pixels are included: 5..9 at shift 1 becomes 2..5.
            const u32 shift = skip + level, round = (1u << shift) - 1;
            const u32 w = from->m_desc.Width, h = from->m_desc.Height;
            RECT area = {dirty.left >> shift, dirty.top >> shift, (i32)((dirty.right + round) >> shift),
                         (i32)((dirty.bottom + round) >> shift)};
            // Whole blocks of the compressed formats.
            area.left -= area.left % block;
            area.top -= area.top % block;
            // With blocks of 4, the span 2..5 widens to 0..8. The clamp then cuts it to the level,
            // which may be smaller than a block. A block of 1 changes nothing.
            area.right = (i32)std::min<u32>((area.right + block - 1) / block * block, w);
            area.bottom = (i32)std::min<u32>((area.bottom + block - 1) / block * block, h);
            // The clamp can leave nothing: column 4 of a texture 5 wide maps to 2..3 on level 1,
            // which is only 2 wide.
            if (!Empty(area)) Pd3dCopyRect(from, area, to, area, D3DTEXF_NONE);
        }
        // The source's dirty area is used up once all levels are copied. Another update from an
        // unchanged source copies nothing, even into a different destination.
        s->m_dirty[face] = {};
    }
    PD3D_RETURN(D3D_OK);
}
