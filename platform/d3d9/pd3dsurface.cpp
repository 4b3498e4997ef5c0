/*
 * Implements surfaces whose pixels live in ordinary memory, and the device calls that create,
 * stretch and read them back. A surface is either on its own or a level of a texture; a level
 * passes reference counts, priority and locking on to its container. Before pixels are lent out or
 * copied, the pending draws that concern them are flushed, and a write also raises the surface's
 * m_stamp. The create calls check their arguments and then share NewSurface, while StretchRect and
 * GetRenderTargetData share Pd3dCopyRect.
 */
#include "base/core/heap.h"
#include "platform/d3d9/pd3dint.h"

#include <cmath>
#include <cstring>

namespace {

// Largest surface edge the device makes.
constexpr u32 MAX_SURFACE_EDGE = 16384;

// Size of the pixels in bytes, multiplied in 64 bits: 16384 x 16384 pixels of 16 bytes make 2^32,
// which would wrap to 0 in a u32.
u64 SurfaceBytes(const Pd3dFormatInfo *info, u32 width, u32 height) {
    return (u64)Pd3dFormatPitch(info, width) * Pd3dFormatRows(info, height);
}

// Blends two packed colours one 8-bit channel at a time. t must lie in 0..1, or a channel could
// leave 0..255 and spill into its neighbour.
D3DCOLOR Lerp(D3DCOLOR a, D3DCOLOR b, f32 t) {
    D3DCOLOR out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const f32 ca = (f32)((a >> shift) & 0xFF), cb = (f32)((b >> shift) & 0xFF);
        // Adding 0.5 makes the truncating cast round: from 10 to 20 with t = 0.25 gives 12.5 + 0.5
        // = 13. The top case, 255.5, still truncates to 255.
        out |= (u32)(ca + (cb - ca) * t + 0.5f) << shift;
    }
    return out;
}

} // namespace

// Builds the surface with its pixels set to zero. The format must be a known one, since m_info is
// used at once for pitch and rows. The container is kept as a plain pointer and no reference is
// taken on it here.
CPd3dSurface::CPd3dSurface(CPd3dDevice *device, const D3DSURFACE_DESC &desc, u32 flags,
                           CPd3dTextureData *container, u32 face, u32 level, bool counted)
    : CPd3dObject(PD3D_KIND_SURFACE, device, desc.Pool, counted), m_desc(desc),
      m_info(Pd3dFormatFind(desc.Format)), m_flags(flags), m_container(container), m_face(face),
      m_level(level) {
    m_pitch = Pd3dFormatPitch(m_info, desc.Width);
    m_bits.assign((size_t)m_pitch * Pd3dFormatRows(m_info, desc.Height), 0);
}

CPd3dSurface::~CPd3dSurface() = default;

// A texture level has no count of its own: a reference to it counts for the whole texture, so a
// held level keeps its texture alive. The number returned is then the texture's.
u32 CPd3dSurface::AddRefExternal() {
    return m_container ? m_container->AddRefExternal() : CPd3dObject::AddRefExternal();
}

// Must choose the same target as AddRefExternal, or the counts of surface and texture would drift
// apart.
u32 CPd3dSurface::ReleaseExternal() {
    return m_container ? m_container->ReleaseExternal() : CPd3dObject::ReleaseExternal();
}

// Bindings follow the same rule: binding a level, for instance as a render target, holds its
// texture.
void CPd3dSurface::AddBindRef() {
    if (m_container)
        m_container->AddBindRef();
    else
        CPd3dObject::AddBindRef();
}

// Undoes AddBindRef on the same object, container or self.
void CPd3dSurface::ReleaseBindRef() {
    if (m_container)
        m_container->ReleaseBindRef();
    else
        CPd3dObject::ReleaseBindRef();
}

// Priority belongs to the texture. A surface on its own stores nothing and reports 0.
u32 CPd3dSurface::SetPriority(u32 priority) {
    PD3D_TRACE("IDirect3DSurface9::SetPriority", priority);
    return m_container ? m_container->SetPriorityValue(priority) : 0;
}

u32 CPd3dSurface::GetPriority() {
    PD3D_TRACE("IDirect3DSurface9::GetPriority");
    return m_container ? m_container->m_priority : 0;
}

void CPd3dSurface::PreLoad() {
    PD3D_TRACE("IDirect3DSurface9::PreLoad");
}

D3DRESOURCETYPE CPd3dSurface::GetType() {
    return D3DRTYPE_SURFACE;
}

HRESULT CPd3dSurface::GetDesc(D3DSURFACE_DESC *desc) {
    PD3D_ENTER("IDirect3DSurface9::GetDesc", desc);
    if (!desc) PD3D_RETURN(D3DERR_INVALIDCALL);
    *desc = m_desc;
    PD3D_RETURN(D3D_OK);
}

// A level is locked through its texture, which is told the face and level. The lockable flag is
// tested only for a surface on its own.
HRESULT CPd3dSurface::LockRect(D3DLOCKED_RECT *locked, const RECT *rect, u32 flags) {
    PD3D_ENTER("IDirect3DSurface9::LockRect", locked, rect, flags);
    if (m_container) PD3D_RETURN(m_container->LockLevel(m_face, m_level, locked, rect, flags));
    if (!(m_flags & PD3D_SURFACE_LOCKABLE)) PD3D_RETURN(D3DERR_INVALIDCALL);
    PD3D_RETURN(Lock(locked, rect, flags));
}

// Goes straight to Unlock for both sorts of surface, because the locked flag is a member of the
// surface itself.
HRESULT CPd3dSurface::UnlockRect() {
    PD3D_ENTER("IDirect3DSurface9::UnlockRect");
    PD3D_RETURN(Unlock());
}

// Lends the pixels to the program: it flushes draws, checks the request, records the lock and
// returns a pointer into m_bits. No copy is made, so writes land in the surface directly.
HRESULT CPd3dSurface::Lock(D3DLOCKED_RECT *locked, const RECT *rect, u32 flags) {
    const u32 known =
        D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_DISCARD | D3DLOCK_DONOTWAIT | D3DLOCK_NO_DIRTY_UPDATE;
    // One lock at a time. A flag bit outside the known set is refused, not ignored.
    if (!locked || m_locked || (flags & ~known)) return D3DERR_INVALIDCALL;
    // The program reads or writes the bits itself: the earlier draws that write them are drawn first, and
    // for a write also those that sample them.
    Pd3dFlushDrawsFor(this, !(flags & D3DLOCK_READONLY));
    // Discard promises that the old contents aren't needed, so it is accepted only for a dynamic
    // surface and not together with read-only.
    if ((flags & D3DLOCK_DISCARD) && (!(m_desc.Usage & D3DUSAGE_DYNAMIC) || (flags & D3DLOCK_READONLY)))
        return D3DERR_INVALIDCALL;
    const RECT area = rect ? *rect : Bounds();
    // The format info is passed along so that the rectangle can be judged by the format's blocks
    // as well as by the surface size.
    if (!Pd3dRectValid(area, m_desc.Width, m_desc.Height, m_info)) return D3DERR_INVALIDCALL;
    m_locked = true;
    m_lockFlags = flags;
    // Marks the contents as changed. It happens when the lock is taken, not at Unlock, and a
    // read-only lock leaves the stamp alone.
    if (!(flags & D3DLOCK_READONLY)) ++m_stamp;
    m_lockRect = area;
    // In blocks for the compressed formats: bits is then the size of one block.
    const u32 block = m_info->block, unit = m_info->bits / 8;
    locked->Pitch = (i32)m_pitch;
    // With 4x4 blocks of 64 bits, left 8 and top 4 give one pitch plus 2 * 8 = 16 bytes. With
    // 32-bit pixels the block is 1, so left 3 and top 2 give two pitches plus 12 bytes.
    locked->pBits = m_bits.data() + (size_t)(area.top / block) * m_pitch + (size_t)(area.left / block) * unit;
    return D3D_OK;
}

// Fails when nothing is locked. The lock's flags and rectangle keep their values until the next
// lock.
HRESULT CPd3dSurface::Unlock() {
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

// Copies a rectangle, as raw bytes when format and size agree and otherwise pixel by pixel through
// D3DCOLOR. The caller must have checked both rectangles. False means that one of the formats
// can't be converted.
bool Pd3dCopyRect(CPd3dSurface *source, const RECT &sourceRect, CPd3dSurface *dest, const RECT &destRect,
                  D3DTEXTUREFILTERTYPE filter) {
    const i32 sw = sourceRect.right - sourceRect.left, sh = sourceRect.bottom - sourceRect.top;
    const i32 dw = destRect.right - destRect.left, dh = destRect.bottom - destRect.top;
    // The flag says whether the surface is about to be written, as in Lock: the source needs only
    // its pending writers drawn, the destination also the draws that still sample its old pixels.
    Pd3dFlushDrawsFor(source, false);
    Pd3dFlushDrawsFor(dest, true);
    ++dest->m_stamp;
    // No pixel is interpreted on this path, so it also serves formats that have no colour
    // conversion.
    if (source->m_desc.Format == dest->m_desc.Format && sw == dw && sh == dh) {
        // Row by row, in blocks for the compressed formats.
        const Pd3dFormatInfo *info = source->m_info;
        const u32 block = info->block, unit = info->bits / 8;
        // Rounds up to whole blocks: a width of 10 with 4-pixel blocks gives (10 + 3) / 4 = 3
        // blocks, which at 8 bytes each is 24 bytes per row.
        const u32 rows = (u32)(sh + block - 1) / block, bytes = (u32)(sw + block - 1) / block * unit;
        for (u32 row = 0; row < rows; ++row) {
            const u8 *from = source->m_bits.data() +
                             (size_t)(sourceRect.top / block + row) * source->m_pitch +
                             (size_t)(sourceRect.left / block) * unit;
            u8 *to = dest->m_bits.data() + (size_t)(destRect.top / block + row) * dest->m_pitch +
                     (size_t)(destRect.left / block) * unit;
            // Only the bytes of the rectangle are moved; the rest of the destination row stays as
            // it is. The pitches may differ, hence one move per row.
            memmove(to, from, bytes);
        }
        return true;
    }
    D3DCOLOR probe;
    u8 scratch[16] = {};
    // Tries both conversions on a dummy pixel. The loops below can then ignore the results of
    // unpacking and packing, and no destination pixel is touched if either fails.
    if (!Pd3dFormatUnpackColor(source->m_info, scratch, &probe) ||
        !Pd3dFormatPackColor(dest->m_info, 0, scratch))
        return false;
    // Reads a source pixel with its position clamped to the source rectangle. Linear filtering
    // asks for neighbours outside it: with left 0 and right 4, x = -1 reads 0 and x = 4 reads 3.
    auto read = [&](i32 x, i32 y) {
        x = x < sourceRect.left ? sourceRect.left : x >= sourceRect.right ? sourceRect.right - 1 : x;
        y = y < sourceRect.top ? sourceRect.top : y >= sourceRect.bottom ? sourceRect.bottom - 1 : y;
        D3DCOLOR color;
        Pd3dFormatUnpackColor(source->m_info, source->Pixel(x, y), &color);
        return color;
    };
    // Works backwards from the destination, so each of its pixels is written once. Shrinking 4
    // pixels to 2 puts the centres at 1.0 and 3.0 in the source.
    for (i32 y = 0; y < dh; ++y) {
        for (i32 x = 0; x < dw; ++x) {
            // The source position of the destination pixel's centre.
            const f32 fx = sourceRect.left + (x + 0.5f) * sw / dw, fy = sourceRect.top + (y + 0.5f) * sh / dh;
            D3DCOLOR color;
            if (filter == D3DTEXF_LINEAR) {
                // Pixel centres lie at halves, so 0.5 is taken off to count from centre to centre.
                // A position of 1.0 becomes 0.5, an even mix of pixels 0 and 1.
                const f32 gx = fx - 0.5f, gy = fy - 0.5f;
                // floorf is needed because a plain cast rounds towards zero. Enlarging 2 pixels to
                // 4 starts at gx = -0.25, which must give x0 = -1 and tx = 0.75, not 0 and -0.25.
                const i32 x0 = (i32)floorf(gx), y0 = (i32)floorf(gy);
                const f32 tx = gx - x0, ty = gy - y0;
                // Blends the upper and lower pair across, then the two results down.
                color = Lerp(Lerp(read(x0, y0), read(x0 + 1, y0), tx),
                             Lerp(read(x0, y0 + 1), read(x0 + 1, y0 + 1), tx), ty);
            } else {
                // Any filter other than linear takes the pixel that contains the position.
                color = read((i32)fx, (i32)fy);
            }
            Pd3dFormatPackColor(dest->m_info, color, dest->Pixel(destRect.left + x, destRect.top + y));
        }
    }
    return true;
}

namespace {

// A surface of its own, its default-pool bytes charged before its pixels are made.
HRESULT NewSurface(CPd3dDevice *device, const D3DSURFACE_DESC &desc, u32 flags, IDirect3DSurface9 **surface) {
    // The format is looked up without a null test, so callers must have matched it against the
    // profile's lists first.
    const u64 bytes = SurfaceBytes(Pd3dFormatFind(desc.Format), desc.Width, desc.Height);
    const bool video = desc.Pool == D3DPOOL_DEFAULT;
    // Tested before anything is allocated, so a refusal leaves nothing to undo. The other pools
    // are not charged.
    if (video && !device->VideoMemoryFits(bytes)) return D3DERR_OUTOFVIDEOMEMORY;
    // No container, so the surface keeps its own reference counts.
    auto *made = NEW(CPd3dSurface)(device, desc, flags, nullptr, 0, 0, true);
    if (video) made->ChargeVideoMemory(bytes);
    // This reference belongs to the caller, who gives it up with Release.
    made->AddRefExternal();
    *surface = made;
    return D3D_OK;
}

// Zero is refused, and the limit itself is allowed: 16384 passes, 16385 fails.
bool EdgesValid(u32 width, u32 height) {
    return width && height && width <= MAX_SURFACE_EDGE && height <= MAX_SURFACE_EDGE;
}

} // namespace

HRESULT CPd3dDevice::CreateRenderTarget(u32 width, u32 height, D3DFORMAT format,
                                        D3DMULTISAMPLE_TYPE multiSample, u32 multiSampleQuality, i32 lockable,
                                        IDirect3DSurface9 **surface, void **sharedHandle) {
    // Cleared first so that each failure below leaves the caller with null.
    if (surface) *surface = nullptr;
    PD3D_ENTER("IDirect3DDevice9::CreateRenderTarget", width, height, format, multiSample, multiSampleQuality,
               lockable, surface, sharedHandle);
    // Shared handles aren't supported, so a non-null one is refused. A multisampled target can't
    // be lockable either.
    if (!surface || sharedHandle || !EdgesValid(width, height) ||
        !Pd3dHasFormat(Profile().renderTargetFormats, format) ||
        !m_factory->MultiSampleUsable(m_adapter, format, multiSample, multiSampleQuality) ||
        (lockable && multiSample != D3DMULTISAMPLE_NONE))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    const D3DSURFACE_DESC desc = {format,
                                  D3DRTYPE_SURFACE,
                                  D3DUSAGE_RENDERTARGET,
                                  D3DPOOL_DEFAULT,
                                  multiSample,
                                  multiSampleQuality,
                                  width,
                                  height};
    // The lockable flag is what LockRect later tests.
    PD3D_RETURN(NewSurface(this, desc, lockable ? PD3D_SURFACE_LOCKABLE : 0, surface));
}

HRESULT CPd3dDevice::CreateDepthStencilSurface(u32 width, u32 height, D3DFORMAT format,
                                               D3DMULTISAMPLE_TYPE multiSample, u32 multiSampleQuality,
                                               i32 discard, IDirect3DSurface9 **surface,
                                               void **sharedHandle) {
    if (surface) *surface = nullptr;
    PD3D_ENTER("IDirect3DDevice9::CreateDepthStencilSurface", width, height, format, multiSample,
               multiSampleQuality, discard, surface, sharedHandle);
    // The format must be one of the profile's depth formats, which also means that the lookup
    // below has something to find.
    if (!surface || sharedHandle || !EdgesValid(width, height) ||
        !Pd3dHasFormat(Profile().depthFormats, format) ||
        !m_factory->MultiSampleUsable(m_adapter, format, multiSample, multiSampleQuality))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    const D3DSURFACE_DESC desc = {format,
                                  D3DRTYPE_SURFACE,
                                  D3DUSAGE_DEPTHSTENCIL,
                                  D3DPOOL_DEFAULT,
                                  multiSample,
                                  multiSampleQuality,
                                  width,
                                  height};
    // The caller has no say in locking here; the format decides it. The discard argument is traced
    // and otherwise has no effect.
    const bool lockable = Pd3dFormatFind(format)->flags & PD3D_FORMAT_LOCKABLE;
    PD3D_RETURN(NewSurface(this, desc, lockable ? PD3D_SURFACE_LOCKABLE : 0, surface));
}

HRESULT CPd3dDevice::CreateOffscreenPlainSurface(u32 width, u32 height, D3DFORMAT format, D3DPOOL pool,
                                                 IDirect3DSurface9 **surface, void **sharedHandle) {
    if (surface) *surface = nullptr;
    PD3D_ENTER("IDirect3DDevice9::CreateOffscreenPlainSurface", width, height, format, pool, surface,
               sharedHandle);
    const Pd3dAdapterProfile &a = Profile();
    // The managed pool is refused. The format may come from either the texture or the render
    // target list.
    if (!surface || sharedHandle || !EdgesValid(width, height) ||
        (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH) ||
        (!Pd3dHasFormat(a.textureFormats, format) && !Pd3dHasFormat(a.renderTargetFormats, format)))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    // Block-compressed surfaces need edges that are multiples of 4: 12 passes, 10 fails.
    if (Pd3dFormatFind(format)->block > 1 && (width % 4 || height % 4)) PD3D_RETURN(D3DERR_INVALIDCALL);
    const D3DSURFACE_DESC desc = {format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    // Plain surfaces can be locked in whichever pool they are, and the offscreen flag lets
    // StretchRect recognise them.
    PD3D_RETURN(NewSurface(this, desc, PD3D_SURFACE_LOCKABLE | PD3D_SURFACE_OFFSCREEN, surface));
}

// Checks in steps who owns the surfaces, their pool and locks, their kinds, formats and
// rectangles, and only then copies. Both surfaces stay unchanged if a check fails.
HRESULT CPd3dDevice::StretchRect(IDirect3DSurface9 *source, const RECT *sourceRect, IDirect3DSurface9 *dest,
                                 const RECT *destRect, D3DTEXTUREFILTERTYPE filter) {
    PD3D_ENTER("IDirect3DDevice9::StretchRect", source, sourceRect, dest, destRect, filter);
    CPd3dSurface *s = Pd3dFrom<CPd3dSurface>(source), *d = Pd3dFrom<CPd3dSurface>(dest);
    // The enum order makes the filter test admit none, point and linear. A surface can't be
    // stretched onto itself.
    if (!s || !d || s == d || s->m_device != this || d->m_device != this || filter > D3DTEXF_LINEAR)
        PD3D_RETURN(D3DERR_INVALIDCALL);
    if (s->m_desc.Pool != D3DPOOL_DEFAULT || d->m_desc.Pool != D3DPOOL_DEFAULT || s->IsDepthStencil() ||
        d->IsDepthStencil() || s->m_locked || d->m_locked)
        PD3D_RETURN(D3DERR_INVALIDCALL);
    const bool sourcePlain = s->m_flags & PD3D_SURFACE_OFFSCREEN,
               destPlain = d->m_flags & PD3D_SURFACE_OFFSCREEN;
    // The source is a render target or a plain surface. The destination is a render target, or a
    // plain surface if the source is plain too; render target to plain is refused.
    if ((!s->IsRenderTarget() && !sourcePlain) || (!d->IsRenderTarget() && !(destPlain && sourcePlain)))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    if (d->m_desc.MultiSampleType != D3DMULTISAMPLE_NONE || s->m_info->block > 1 || d->m_info->block > 1)
        PD3D_RETURN(D3DERR_INVALIDCALL);
    // A missing rectangle means the whole surface.
    const RECT sr = sourceRect ? *sourceRect : s->Bounds(), dr = destRect ? *destRect : d->Bounds();
    // No format info is passed, as compressed formats were refused above and there are no blocks
    // to align to.
    if (!Pd3dRectValid(sr, s->m_desc.Width, s->m_desc.Height, nullptr) ||
        !Pd3dRectValid(dr, d->m_desc.Width, d->m_desc.Height, nullptr))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    // A multisampled source is resolved, never stretched.
    if (s->m_desc.MultiSampleType != D3DMULTISAMPLE_NONE &&
        (sr.right - sr.left != dr.right - dr.left || sr.bottom - sr.top != dr.bottom - dr.top))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    // On a lost device the call reports success and copies nothing.
    if (Lost()) PD3D_RETURN(D3D_OK);
    if (!Pd3dCopyRect(s, sr, d, dr, filter)) PD3D_RETURN(D3DERR_INVALIDCALL);
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetRenderTargetData(IDirect3DSurface9 *renderTarget, IDirect3DSurface9 *dest) {
    PD3D_ENTER("IDirect3DDevice9::GetRenderTargetData", renderTarget, dest);
    CPd3dSurface *s = Pd3dFrom<CPd3dSurface>(renderTarget), *d = Pd3dFrom<CPd3dSurface>(dest);
    // Requires a render target without multisampling and a system-memory destination of the same
    // format and size, neither of them locked.
    if (!s || !d || s->m_device != this || d->m_device != this || !s->IsRenderTarget() ||
        s->m_desc.MultiSampleType != D3DMULTISAMPLE_NONE || d->m_desc.Pool != D3DPOOL_SYSTEMMEM ||
        s->m_desc.Format != d->m_desc.Format || s->m_desc.Width != d->m_desc.Width ||
        s->m_desc.Height != d->m_desc.Height || s->m_locked || d->m_locked)
        PD3D_RETURN(D3DERR_INVALIDCALL);
    // Here the loss is reported, unlike in StretchRect, because the caller is about to read the
    // pixels and would get old ones.
    if (Lost()) PD3D_RETURN(D3DERR_DEVICELOST);
    // Equal format and size always take the raw path of Pd3dCopyRect, which returns true, so the
    // result needs no test and the filter plays no part.
    Pd3dCopyRect(s, s->Bounds(), d, d->Bounds(), D3DTEXF_NONE);
    PD3D_RETURN(D3D_OK);
}
