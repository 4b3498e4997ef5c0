/*
 * Holds the device's life cycle, its scenes and presents, its targets and viewport, and the
 * clearing of surfaces. Init and Reset both build a swap chain and then call ResetState, which
 * puts all state back to defaults and binds the chain's first back buffer and depth buffer.
 * Drawing may be held back, so code that destroys or overwrites surfaces first flushes the waiting
 * draws. The lost state decides which calls go through: a lost device must first become
 * resettable, and then a successful Reset makes it usable again. Clear checks everything before it
 * writes a pixel.
 */
#include "base/core/heap.h"
#include "platform/d3d9/pd3dint.h"
#include "platform/window/pwindow.h"

#include <algorithm>
#include <cstring>

namespace {

// Counts registers of four floats by major shader version, 0 meaning no pixel shaders.
u32 PixelShaderConstantCount(u32 version) {
    if (!version) return 0;
    const u32 major = D3DSHADER_VERSION_MAJOR(version);
    return major < 2 ? 8 : major < 3 ? 32 : 224;
}

// Intersection of two rectangles; false when empty.
bool Intersect(const RECT &a, const RECT &b, RECT *out) {
    *out = {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
            a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    // Rectangles that only touch count as empty, and `out` then holds an inverted rectangle that
    // must not be used. The result is complete before it is stored, so `out` may be one of the
    // inputs, as it is in Clear.
    return out->left < out->right && out->top < out->bottom;
}

} // namespace

CPd3dDevice::CPd3dDevice(CPd3dFactory *factory, u32 adapter, HWND focusWindow, u32 behaviorFlags)
    : CPd3dObject(PD3D_KIND_DEVICE, nullptr, PD3D_NO_POOL, true), m_factory(factory),
      m_focusWindow(focusWindow), m_behaviorFlags(behaviorFlags) {
    m_adapter = adapter;
    // The device holds the factory alive until the end of its destructor.
    m_factory->AddRefExternal();
    const D3DCAPS9 &caps = Profile().caps;
    // Software vertex processing runs every vertex shader version with the runtime's 8192 constants.
    const u32 vsConstants =
        (behaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? 8192 : caps.MaxVertexShaderConst;
    // Each constant is four floats, so 256 constants take 1024 entries.
    m_vsConstants.assign((size_t)vsConstants * 4, 0.0f);
    m_psConstants.assign((size_t)PixelShaderConstantCount(caps.PixelShaderVersion) * 4, 0.0f);
    // The starting ramp changes nothing: multiplying by 257 stretches 0..255 over the full 16
    // bits, with 255 giving 65535.
    for (u32 i = 0; i < 256; ++i)
        m_gammaRamp.red[i] = m_gammaRamp.green[i] = m_gammaRamp.blue[i] = (u16)(i * 257);
}

CPd3dDevice::~CPd3dDevice() {
    m_destroying = true;
    // Nobody can read what waiting draws would draw any more.
    m_pending.reset();
    // Bindings go before the swap chain, because the chain's own buffers may be among the bound
    // targets.
    DropBindings();
    m_swapChain.reset();
    if (m_presentBitmap) PwDeleteBitmap(m_presentBitmap);
    // Comes last, matching the reference taken in the constructor.
    m_factory->ReleaseExternal();
}

// The chain becomes the device's only once its buffers exist. On failure it is freed on return and
// the device has no chain, so it can't be used for drawing.
HRESULT CPd3dDevice::Init(const D3DPRESENT_PARAMETERS &params) {
    std::unique_ptr<CPd3dSwapChain> chain(NEW(CPd3dSwapChain)(this, params));
    HRESULT result = chain->Create();
    if (FAILED(result)) return result;
    m_swapChain = std::move(chain);
    ResetState();
    return D3D_OK;
}

// Puts the object at the head of a doubly linked list that Reset walks. The list takes no
// reference. The object's `m_prev` must be null already, since it is not set here.
void CPd3dDevice::LinkObject(CPd3dObject *object) {
    object->m_next = m_objects;
    if (m_objects) m_objects->m_prev = object;
    m_objects = object;
}

// An object that is not in the list has null links and is not the head, so nothing changes.
// Clearing both links at the end makes a repeated call do nothing.
void CPd3dDevice::UnlinkObject(CPd3dObject *object) {
    if (object->m_prev)
        object->m_prev->m_next = object->m_next;
    else if (m_objects == object)
        m_objects = object->m_next;
    if (object->m_next) object->m_next->m_prev = object->m_prev;
    object->m_prev = object->m_next = nullptr;
}

// Unbinds every object the device refers to and forgets the FVF and stream layout. Render, stage
// and sampler states stay as they are; ResetState handles those.
void CPd3dDevice::DropBindings() {
    for (CPd3dSurface *&target : m_renderTargets) Pd3dBind(target, (CPd3dSurface *)nullptr);
    Pd3dBind(m_depthStencil, (CPd3dSurface *)nullptr);
    for (CPd3dTextureData *&texture : m_textures) Pd3dBind(texture, (CPd3dTextureData *)nullptr);
    for (Stream &stream : m_streams) {
        Pd3dBind(stream.buffer, (CPd3dBuffer *)nullptr);
        stream.offset = stream.stride = 0;
    }
    Pd3dBind(m_indices, (CPd3dBuffer *)nullptr);
    Pd3dBind(m_declaration, (CPd3dDeclaration *)nullptr);
    Pd3dBind(m_vertexShader, (CPd3dShaderData *)nullptr);
    Pd3dBind(m_pixelShader, (CPd3dShaderData *)nullptr);
    m_fvf = 0;
}

// Needs a swap chain with at least one back buffer, so Init and Reset call it only after storing
// the new chain. The gamma ramp and the statistics are left alone.
void CPd3dDevice::ResetState() {
    DropBindings();
    for (u32 state = 0; state < PD3D_RENDER_STATES; ++state) {
        // A state number without a default is set to 0, so no entry keeps a value from before the
        // reset.
        if (!Pd3dRenderStateDefault(state, &m_renderStates[state])) m_renderStates[state] = 0;
    }
    // This default depends on the chain, so it must follow the loop that fills in the table's
    // defaults.
    m_renderStates[D3DRS_ZENABLE] = m_swapChain->m_depth ? D3DZB_TRUE : D3DZB_FALSE;
    for (u32 stage = 0; stage < PD3D_STAGES; ++stage)
        for (u32 type = 0; type < PD3D_STAGE_STATES; ++type)
            if (!Pd3dStageStateDefault(stage, type, &m_stageStates[stage][type]))
                m_stageStates[stage][type] = 0;
    for (u32 sampler = 0; sampler < PD3D_SAMPLERS; ++sampler)
        for (u32 type = 0; type < PD3D_SAMPLER_STATES; ++type)
            if (!Pd3dSamplerStateDefault(type, &m_samplerStates[sampler][type]))
                m_samplerStates[sampler][type] = 0;
    m_material = {};
    memset(m_clipPlanes, 0, sizeof(m_clipPlanes));
    std::fill(m_vsConstants.begin(), m_vsConstants.end(), 0.0f);
    std::fill(m_psConstants.begin(), m_psConstants.end(), 0.0f);
    // DropBindings emptied these slots above; the new chain's buffers take their place.
    Pd3dBind(m_renderTargets[0], m_swapChain->m_backBuffers[0]);
    Pd3dBind(m_depthStencil, m_swapChain->m_depth);
    const D3DSURFACE_DESC &back = m_swapChain->m_backBuffers[0]->m_desc;
    // Covers the whole first back buffer with the full depth range.
    m_viewport = {0, 0, back.Width, back.Height, 0.0f, 1.0f};
    m_inScene = false;
    m_dialogBoxMode = false;
}

HRESULT CPd3dDevice::TestCooperativeLevel() {
    PD3D_ENTER("IDirect3DDevice9::TestCooperativeLevel");
    // A program polls this: while the device is lost it can only wait, and once this says "not
    // reset" it may call Reset.
    switch (m_lostState) {
    case PD3D_DEVICE_LOST: PD3D_RETURN(D3DERR_DEVICELOST);
    case PD3D_DEVICE_NOT_RESET: PD3D_RETURN(D3DERR_DEVICENOTRESET);
    default: PD3D_RETURN(D3D_OK);
    }
}

// Order matters throughout. The checks come first and leave the old swap chain in place when they
// fail; after that the old chain is destroyed, and only a fully built new one ends the lost state.
HRESULT CPd3dDevice::Reset(D3DPRESENT_PARAMETERS *params) {
    PD3D_ENTER("IDirect3DDevice9::Reset", params);
    // A device still lost can't be reset; it must first reach PD3D_DEVICE_NOT_RESET.
    if (m_lostState == PD3D_DEVICE_LOST) PD3D_RETURN(D3DERR_DEVICELOST);
    // A failed reset leaves the device lost until a reset succeeds.
    m_lostState = PD3D_DEVICE_NOT_RESET;
    if (!params) PD3D_RETURN(D3DERR_INVALIDCALL);
    // The program must have released every default-pool object, the swap chain's buffers included.
    for (CPd3dObject *object = m_objects; object; object = object->m_next)
        if (object->m_pool == D3DPOOL_DEFAULT && object->m_refs) PD3D_RETURN(D3DERR_INVALIDCALL);
    D3DPRESENT_PARAMETERS checked;
    // The accepted parameters go to a local and are copied to the caller only after the new chain
    // works.
    HRESULT result = m_factory->CheckPresentParams(m_adapter, *params, m_focusWindow, &checked);
    if (FAILED(result)) PD3D_RETURN(result);
    // Waiting draws need the current bindings and buffers, so they are drawn before either is
    // dropped.
    Pd3dFlushDraws(this);
    DropBindings();
    // The old chain is freed before the new one is created, so the new buffers need not fit beside
    // the old ones.
    m_swapChain.reset();
    std::unique_ptr<CPd3dSwapChain> chain(NEW(CPd3dSwapChain)(this, checked));
    result = chain->Create();
    // From here on m_swapChain is null, which is why Present, GetBackBuffer and others test for
    // it.
    if (FAILED(result)) {
        // The old buffers are gone: a later reset with smaller buffers brings the device back.
        PD3D_RETURN(result);
    }
    m_swapChain = std::move(chain);
    ResetState();
    *params = checked;
    // Set only now, so that every earlier return leaves the device waiting for another reset.
    m_lostState = PD3D_DEVICE_OK;
    ++m_stats.resets;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::Present(const RECT *sourceRect, const RECT *destRect, HWND destWindow,
                             const void *dirtyRegion) {
    PD3D_ENTER("IDirect3DDevice9::Present", sourceRect, destRect, destWindow, dirtyRegion);
    if (Lost()) PD3D_RETURN(D3DERR_DEVICELOST);
    // Presenting between BeginScene and EndScene is refused, as is presenting after a failed reset
    // left no chain.
    if (m_inScene || !m_swapChain) PD3D_RETURN(D3DERR_INVALIDCALL);
    // Partial presents need the copy swap effect.
    if ((sourceRect || destRect) && m_swapChain->m_params.SwapEffect != D3DSWAPEFFECT_COPY)
        PD3D_RETURN(D3DERR_INVALIDCALL);
    const RECT bounds = m_swapChain->m_backBuffers[0]->Bounds();
    // The source must lie within the back buffer. The destination only has to be non-empty and is
    // not held to any bounds here.
    if ((sourceRect && !Pd3dRectValid(*sourceRect, bounds.right, bounds.bottom, nullptr)) ||
        (destRect && (destRect->left >= destRect->right || destRect->top >= destRect->bottom)))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    Pd3dPresentFrame(this, sourceRect, destRect, destWindow);
    ++m_stats.presents;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetBackBuffer(u32 swapChain, u32 index, D3DBACKBUFFER_TYPE type,
                                   IDirect3DSurface9 **surface) {
    if (surface) *surface = nullptr;
    PD3D_ENTER("IDirect3DDevice9::GetBackBuffer", swapChain, index, type, surface);
    // There is one swap chain, number 0, and no stereo. After a failed reset there are no buffers
    // to give.
    if (!surface || swapChain || type != D3DBACKBUFFER_TYPE_MONO || !m_swapChain ||
        index >= m_swapChain->m_backBuffers.size())
        PD3D_RETURN(D3DERR_INVALIDCALL);
    CPd3dSurface *buffer = m_swapChain->m_backBuffers[index];
    // This reference is the caller's, and Reset fails while it is held if the buffer is in the
    // default pool.
    buffer->AddRefExternal();
    *surface = buffer;
    PD3D_RETURN(D3D_OK);
}

// In a window the mode is the profile's desktop; in full screen it is derived from the present
// parameters.
HRESULT CPd3dDevice::GetDisplayMode(u32 swapChain, D3DDISPLAYMODE *mode) {
    PD3D_ENTER("IDirect3DDevice9::GetDisplayMode", swapChain, mode);
    if (swapChain || !mode || !m_swapChain) PD3D_RETURN(D3DERR_INVALIDCALL);
    const D3DPRESENT_PARAMETERS &p = m_swapChain->m_params;
    if (p.Windowed) {
        const Pd3dMode &desktop = Profile().desktop;
        *mode = {desktop.width, desktop.height, desktop.refreshRate, desktop.format};
    } else {
        u32 refresh = p.FullScreen_RefreshRateInHz;
        if (!refresh) {
            // The default rate: the first the adapter lists for the size.
            for (const Pd3dMode &m : Profile().modes) {
                // With modes of the same size and format listed at 60 and then 75 Hz, the answer
                // is 60. If none matches, the rate stays 0.
                if (m.width == p.BackBufferWidth && m.height == p.BackBufferHeight &&
                    m.format == Pd3dDisplayFormatOf(p.BackBufferFormat)) {
                    refresh = m.refreshRate;
                    break;
                }
            }
        }
        *mode = {p.BackBufferWidth, p.BackBufferHeight, refresh, Pd3dDisplayFormatOf(p.BackBufferFormat)};
    }
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::SetDialogBoxMode(i32 enable) {
    PD3D_ENTER("IDirect3DDevice9::SetDialogBoxMode", enable);
    if (!m_swapChain) PD3D_RETURN(D3DERR_INVALIDCALL);
    const D3DPRESENT_PARAMETERS &p = m_swapChain->m_params;
    // Turning the mode on needs a full-screen, lockable chain without multisampling that discards
    // its buffers. Turning it off skips these conditions.
    if (enable && (p.Windowed || !(p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) ||
                   p.MultiSampleType != D3DMULTISAMPLE_NONE || p.SwapEffect != D3DSWAPEFFECT_DISCARD))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    m_dialogBoxMode = enable != 0;
    PD3D_RETURN(D3D_OK);
}

void CPd3dDevice::SetGammaRamp(u32 swapChain, u32 flags, const D3DGAMMARAMP *ramp) {
    PD3D_TRACE("IDirect3DDevice9::SetGammaRamp", swapChain, flags, ramp);
    // There is no result to report an error with, so another chain number or a null ramp is
    // silently ignored. The stored ramp is what GetGammaRamp returns.
    if (!swapChain && ramp) m_gammaRamp = *ramp;
}

void CPd3dDevice::GetGammaRamp(u32 swapChain, D3DGAMMARAMP *ramp) {
    PD3D_TRACE("IDirect3DDevice9::GetGammaRamp", swapChain, ramp);
    if (!swapChain && ramp) *ramp = m_gammaRamp;
}

// Succeeds without doing anything.
HRESULT CPd3dDevice::EvictManagedResources() {
    PD3D_ENTER("IDirect3DDevice9::EvictManagedResources");
    PD3D_RETURN(D3D_OK);
}

// Scenes don't nest: a second begin fails until EndScene clears the flag, and Present fails in the
// meantime.
HRESULT CPd3dDevice::BeginScene() {
    PD3D_ENTER("IDirect3DDevice9::BeginScene");
    if (m_inScene) PD3D_RETURN(D3DERR_INVALIDCALL);
    m_inScene = true;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::EndScene() {
    PD3D_ENTER("IDirect3DDevice9::EndScene");
    if (!m_inScene) PD3D_RETURN(D3DERR_INVALIDCALL);
    m_inScene = false;
    // A scene is counted when it ends, so one left open is not in the statistics.
    ++m_stats.scenes;
    PD3D_RETURN(D3D_OK);
}

// The depth buffer may be larger than the target but not smaller in either direction, and both
// must have the same multisample type. If either is missing there is nothing to compare and the
// check passes.
HRESULT CPd3dDevice::CheckDepthFits(const CPd3dSurface *target) const {
    if (!m_depthStencil || !target) return D3D_OK;
    const D3DSURFACE_DESC &d = m_depthStencil->m_desc, &t = target->m_desc;
    if (d.Width < t.Width || d.Height < t.Height || d.MultiSampleType != t.MultiSampleType)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

namespace {

// Every pixel of an area of a surface set to one packed value (whole words where the format has them).
void FillArea(CPd3dSurface *surface, const RECT &area, const u8 *pixel) {
    // The format must have whole bytes per pixel, and `area` must already be clipped to the
    // surface, as nothing here checks it.
    const u32 bytes = surface->m_info->bits / 8;
    for (i32 y = area.top; y < area.bottom; ++y) {
        u8 *row = surface->Pixel((u32)area.left, (u32)y);
        const u32 width = (u32)(area.right - area.left);
        if (bytes == 4) {
            u32 word;
            // Copied into a word because `pixel` is a byte array with no promise of alignment.
            memcpy(&word, pixel, 4);
            std::fill_n((u32 *)row, width, word);
        } else {
            for (u32 x = 0; x < width; ++x) memcpy(row + (size_t)x * bytes, pixel, bytes);
        }
    }
}

// Writes some bits of every pixel in `area`: each byte keeps the bits set in `keep` and takes those of `set`.
void MaskArea(CPd3dSurface *surface, const RECT &area, const u8 *keep, const u8 *set) {
    // `set` must have no bits where `keep` has them, or kept bits would be changed. Clear builds
    // the pair that way.
    const u32 bytes = surface->m_info->bits / 8;
    const u32 width = (u32)(area.right - area.left);
    for (i32 y = area.top; y < area.bottom; ++y) {
        u8 *row = surface->Pixel((u32)area.left, (u32)y);
        if (bytes == 4) {
            u32 keepWord, setWord;
            memcpy(&keepWord, keep, 4);
            memcpy(&setWord, set, 4);
            for (u32 x = 0; x < width; ++x) {
                u32 word;
                memcpy(&word, row + 4 * (size_t)x, 4);
                // With keep 0xFF000000 and set 0x00FFFFFF, a pixel 0x12345678 becomes 0x12FFFFFF.
                word = (word & keepWord) | setWord;
                memcpy(row + 4 * (size_t)x, &word, 4);
            }
        } else {
            for (u32 x = 0; x < width; ++x)
                for (u32 b = 0; b < bytes; ++b) {
                    u8 &byte = row[(size_t)x * bytes + b];
                    byte = (u8)((byte & keep[b]) | set[b]);
                }
        }
    }
}

} // namespace

// Works in three stages: check the arguments and pack the values, flush the waiting draws that
// touch the surfaces, then fill each clipped area. A failed check leaves every surface unchanged.
HRESULT CPd3dDevice::Clear(u32 count, const RECT *rects, u32 flags, D3DCOLOR color, f32 z, u32 stencil) {
    PD3D_ENTER("IDirect3DDevice9::Clear", count, rects, flags, color, z, stencil);
    // A count and a rectangle list must come together or not at all, and at least one known flag
    // is needed.
    if ((count && !rects) || (!count && rects) || !flags ||
        (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    CPd3dSurface *target = m_renderTargets[0];
    CPd3dSurface *depth = m_depthStencil;
    if ((flags & D3DCLEAR_TARGET) && !target) PD3D_RETURN(D3DERR_INVALIDCALL);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth) PD3D_RETURN(D3DERR_INVALIDCALL);
    // `depth` can be used here because the line before has refused a stencil clear without a depth
    // surface.
    if ((flags & D3DCLEAR_STENCIL) && !(depth->m_info->flags & PD3D_FORMAT_STENCIL))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    // Written as a negated range test so that a NaN, which fails every comparison, is refused too.
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) PD3D_RETURN(D3DERR_INVALIDCALL);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && FAILED(CheckDepthFits(target)))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    u8 colorPixel[16] = {}, depthPixel[4] = {};
    // Packed before anything is written, so a format that can't take a colour fails the whole
    // call.
    if ((flags & D3DCLEAR_TARGET) && !Pd3dFormatPackColor(target->m_info, color, colorPixel))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    const bool writeDepth = flags & D3DCLEAR_ZBUFFER, writeStencil = flags & D3DCLEAR_STENCIL;
    if ((writeDepth || writeStencil) &&
        !Pd3dFormatPackDepth(depth->m_info, writeDepth, z, writeStencil, stencil, depthPixel))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    // A lost device still reports bad arguments, but a valid clear then succeeds without writing
    // or being counted.
    if (Lost()) PD3D_RETURN(D3D_OK);
    // The waiting draws that write or sample what is cleared are drawn first.
    if (flags & D3DCLEAR_TARGET) Pd3dFlushDrawsFor(target, true);
    if (writeDepth || writeStencil) Pd3dFlushDrawsFor(depth, true);

    RECT viewport = {(i32)m_viewport.X, (i32)m_viewport.Y, (i32)(m_viewport.X + m_viewport.Width),
                     (i32)(m_viewport.Y + m_viewport.Height)};
    // Never past the surfaces written, whatever the viewport says.
    if (target && !Intersect(viewport, target->Bounds(), &viewport)) viewport = {};
    // One rectangle serves both surfaces, so a depth clear also narrows the colour clear to the
    // depth surface. An empty overlap becomes an all-zero rectangle, which makes every area below
    // empty.
    if ((writeDepth || writeStencil) && !Intersect(viewport, depth->Bounds(), &viewport)) viewport = {};
    // The stamps go up even when clipping leaves no pixels to write.
    if (flags & D3DCLEAR_TARGET) ++target->m_stamp;
    if (writeDepth || writeStencil) ++depth->m_stamp;
    const Pd3dFormatInfo *depthInfo = depth ? depth->m_info : nullptr;
    // True when the clear writes every bit of a depth pixel; `rBits` counts depth bits and `aBits`
    // stencil bits. With 24 + 8 = 32 bits, clearing both is whole, while clearing depth alone must
    // keep the stencil. With 24 bits of depth and 8 unused, the sum falls short of 32, so the
    // unused bits are kept.
    const bool wholeDepth = (writeDepth || writeStencil) &&
                            ((writeDepth && depthInfo->format == D3DFMT_D32F_LOCKABLE) ||
                             ((writeDepth || !depthInfo->rBits) && (writeStencil || !depthInfo->aBits) &&
                              depthInfo->rBits + depthInfo->aBits == depthInfo->bits));
    // Where some bits are kept (the other of depth and stencil, unused bits), the value packed over a pixel of
    // zeros and over one of ones tells which bits the clear writes and what it writes there.
    u8 depthKeep[4] = {}, depthSet[4] = {};
    if ((writeDepth || writeStencil) && !wholeDepth) {
        u8 ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        Pd3dFormatPackDepth(depthInfo, writeDepth, z, writeStencil, stencil, depthSet);
        Pd3dFormatPackDepth(depthInfo, writeDepth, z, writeStencil, stencil, ones);
        // A bit that differs between the two results was not written and is kept; one that agrees
        // was. If the clear wrote 0101 to the low half of a byte, the results would be 0x05 and
        // 0xF5, giving keep 0xF0 and set 0x05.
        for (u32 b = 0; b < 4; ++b) depthKeep[b] = ones[b] ^ depthSet[b];
    }
    // Without rectangles there is one area, the clipped viewport itself.
    const u32 areas = count ? count : 1;
    for (u32 i = 0; i < areas; ++i) {
        RECT area;
        // Rectangles are cut to the viewport: 0..100 across a viewport of 50..200 clears 50..100.
        // Those wholly outside are skipped without an error.
        if (!Intersect(count ? rects[i] : viewport, viewport, &area)) continue;
        if (flags & D3DCLEAR_TARGET) FillArea(target, area, colorPixel);
        // Depth pixels written in all their bits take one packed value everywhere; the others keep their
        // unwritten bits.
        if (wholeDepth) {
            FillArea(depth, area, depthPixel);
        } else if (writeDepth || writeStencil) {
            MaskArea(depth, area, depthKeep, depthSet);
        }
    }
    ++m_stats.clears;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::SetRenderTarget(u32 index, IDirect3DSurface9 *surface) {
    PD3D_ENTER("IDirect3DDevice9::SetRenderTarget", index, surface);
    CPd3dSurface *target = Pd3dFrom<CPd3dSurface>(surface);
    // A profile that reports no simultaneous targets still has target 0.
    const u32 count = Profile().caps.NumSimultaneousRTs ? Profile().caps.NumSimultaneousRTs : 1;
    // Target 0 can be replaced but not unbound; the others accept null.
    if (index >= count || index >= PD3D_RENDER_TARGETS || (!target && index == 0))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    // The surface must have been made as a render target by this same device.
    if (target && (!target->IsRenderTarget() || target->m_device != this)) PD3D_RETURN(D3DERR_INVALIDCALL);
    Pd3dBind(m_renderTargets[index], target);
    // A new target 0 resets the viewport to its full size, so a program that wants a smaller one
    // must set it afterwards.
    if (index == 0) m_viewport = {0, 0, target->m_desc.Width, target->m_desc.Height, 0.0f, 1.0f};
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetRenderTarget(u32 index, IDirect3DSurface9 **surface) {
    if (surface) *surface = nullptr;
    PD3D_ENTER("IDirect3DDevice9::GetRenderTarget", index, surface);
    if (!surface || index >= PD3D_RENDER_TARGETS) PD3D_RETURN(D3DERR_INVALIDCALL);
    // An empty slot is reported differently from a bad index, so a caller can tell that nothing is
    // bound.
    if (!m_renderTargets[index]) PD3D_RETURN(D3DERR_NOTFOUND);
    m_renderTargets[index]->AddRefExternal();
    *surface = m_renderTargets[index];
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::SetDepthStencilSurface(IDirect3DSurface9 *surface) {
    PD3D_ENTER("IDirect3DDevice9::SetDepthStencilSurface", surface);
    CPd3dSurface *depth = Pd3dFrom<CPd3dSurface>(surface);
    // Null unbinds the depth buffer. Its size is not compared with the target here; CheckDepthFits
    // does that when it is used.
    if (depth && (!depth->IsDepthStencil() || depth->m_device != this)) PD3D_RETURN(D3DERR_INVALIDCALL);
    Pd3dBind(m_depthStencil, depth);
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetDepthStencilSurface(IDirect3DSurface9 **surface) {
    if (surface) *surface = nullptr;
    PD3D_ENTER("IDirect3DDevice9::GetDepthStencilSurface", surface);
    if (!surface) PD3D_RETURN(D3DERR_INVALIDCALL);
    if (!m_depthStencil) PD3D_RETURN(D3DERR_NOTFOUND);
    m_depthStencil->AddRefExternal();
    *surface = m_depthStencil;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::SetViewport(const D3DVIEWPORT9 *viewport) {
    PD3D_ENTER("IDirect3DDevice9::SetViewport", viewport);
    if (!viewport || !m_renderTargets[0]) PD3D_RETURN(D3DERR_INVALIDCALL);
    const D3DSURFACE_DESC &target = m_renderTargets[0]->m_desc;
    const D3DVIEWPORT9 &v = *viewport;
    // The 64-bit sums stop a wrap: X 4 with width 0xFFFFFFFE would come to 2 in 32 bits. The
    // negated depth tests also refuse NaN.
    if ((u64)v.X + v.Width > target.Width || (u64)v.Y + v.Height > target.Height || !(v.MinZ >= 0.0f) ||
        !(v.MinZ <= 1.0f) || !(v.MaxZ >= 0.0f) || !(v.MaxZ <= 1.0f))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    m_viewport = v;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dDevice::GetViewport(D3DVIEWPORT9 *viewport) {
    PD3D_ENTER("IDirect3DDevice9::GetViewport", viewport);
    if (!viewport) PD3D_RETURN(D3DERR_INVALIDCALL);
    *viewport = m_viewport;
    PD3D_RETURN(D3D_OK);
}

// Lets a test put the device in the lost state, in which Reset fails until Pd3dTestRegainDevice is
// called.
void Pd3dTestLoseDevice(IDirect3DDevice9 *device) {
    if (CPd3dDevice *d = Pd3dFrom<CPd3dDevice>(device)) d->m_lostState = PD3D_DEVICE_LOST;
}

void Pd3dTestRegainDevice(IDirect3DDevice9 *device) {
    CPd3dDevice *d = Pd3dFrom<CPd3dDevice>(device);
    // Only a lost device moves on, and only as far as needing a reset; a working one is not
    // disturbed.
    if (d && d->m_lostState == PD3D_DEVICE_LOST) d->m_lostState = PD3D_DEVICE_NOT_RESET;
}

Pd3dDeviceStats Pd3dTestGetStats(IDirect3DDevice9 *device) {
    CPd3dDevice *d = Pd3dFrom<CPd3dDevice>(device);
    // Returns a copy, so later calls don't alter it. Without a device, a default-constructed set
    // of statistics comes back.
    return d ? d->m_stats : Pd3dDeviceStats{};
}
