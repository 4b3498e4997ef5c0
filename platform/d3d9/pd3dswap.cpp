/*
 * Builds the back buffers and the optional automatic depth surface of a swap chain and holds them
 * by bind references until the chain is destroyed. The constructor only stores its arguments, so
 * Create has to run before there is a surface to use. Create appends to m_backBuffers, so a second
 * run would add a second set.
 */
#include "base/core/heap.h"
#include "platform/d3d9/pd3dint.h"

CPd3dSwapChain::CPd3dSwapChain(CPd3dDevice *device, const D3DPRESENT_PARAMETERS &params)
    : m_device(device), m_params(params) {}

CPd3dSwapChain::~CPd3dSwapChain() {
    for (CPd3dSurface *buffer : m_backBuffers) buffer->ReleaseBindRef();
    if (m_depth) m_depth->ReleaseBindRef();
}

HRESULT CPd3dSwapChain::Create() {
    const D3DPRESENT_PARAMETERS &p = m_params;
    const Pd3dFormatInfo *color = Pd3dFormatFind(p.BackBufferFormat);
    const Pd3dFormatInfo *depth =
        p.EnableAutoDepthStencil ? Pd3dFormatFind(p.AutoDepthStencilFormat) : nullptr;
    // Everything is charged before anything is allocated.
    const u64 colorBytes = (u64)Pd3dFormatPitch(color, p.BackBufferWidth) * p.BackBufferHeight;
    const u64 depthBytes = depth ? (u64)Pd3dFormatPitch(depth, p.BackBufferWidth) * p.BackBufferHeight : 0;
    // This tests the total only; the charge itself is made surface by surface below. At 1,228,800
    // bytes per buffer, two buffers and an equally large depth surface need 3,686,400 bytes to
    // fit.
    if (!m_device->VideoMemoryFits(colorBytes * p.BackBufferCount + depthBytes))
        return D3DERR_OUTOFVIDEOMEMORY;

    D3DSURFACE_DESC desc = {p.BackBufferFormat, D3DRTYPE_SURFACE,  D3DUSAGE_RENDERTARGET,
                            D3DPOOL_DEFAULT,    p.MultiSampleType, p.MultiSampleQuality,
                            p.BackBufferWidth,  p.BackBufferHeight};
    u32 flags = PD3D_SURFACE_BACK_BUFFER | PD3D_SURFACE_SWAP_CHAIN;
    if (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) flags |= PD3D_SURFACE_LOCKABLE;
    for (u32 i = 0; i < p.BackBufferCount; ++i) {
        auto *buffer = NEW(CPd3dSurface)(m_device, desc, flags, nullptr, 0, 0, false);
        buffer->AddBindRef();
        buffer->ChargeVideoMemory(colorBytes);
        m_backBuffers.push_back(buffer);
    }
    if (depth) {
        // The descriptor is reused, so the depth surface keeps the size and multisampling of the
        // back buffers.
        desc.Format = p.AutoDepthStencilFormat;
        desc.Usage = D3DUSAGE_DEPTHSTENCIL;
        flags = PD3D_SURFACE_SWAP_CHAIN;
        if (depth->flags & PD3D_FORMAT_LOCKABLE) flags |= PD3D_SURFACE_LOCKABLE;
        m_depth = NEW(CPd3dSurface)(m_device, desc, flags, nullptr, 0, 0, false);
        m_depth->AddBindRef();
        m_depth->ChargeVideoMemory(depthBytes);
    }
    return D3D_OK;
}

bool CPd3dSwapChain::Referenced() const {
    for (const CPd3dSurface *buffer : m_backBuffers)
        if (buffer->m_refs) return true;
    return m_depth && m_depth->m_refs;
}
