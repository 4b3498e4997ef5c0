/*
 * Keeps the lifetime and accounting that device objects share. Each object has two reference
 * counts, external and bind, and is deleted once a release finds both at zero. While its external
 * count is above zero it holds one external reference on its device, so the device outlasts the
 * objects the program still holds. Construction and destruction keep the census, the device's
 * object list and the video memory used per adapter in step. Small helpers at the end check
 * formats and rectangles.
 */
#include "platform/d3d9/pd3dint.h"

namespace {

const char *const s_kindNames[PD3D_KINDS] = {
    "d3d",         "device",      "surface",      "texture",     "cubetexture", "vertexbuffer",
    "indexbuffer", "declaration", "vertexshader", "pixelshader", "directdraw",  "dxdiag",
};

// The last serial given out per kind; numbers start at 1 and are not reused when an object goes.
u32 s_serials[PD3D_KINDS];
// Objects per kind and pool (PD3D_NO_POOL for objects without one); program-made objects only, except
// that factories and devices are always counted.
u32 s_census[PD3D_KINDS][PD3D_NO_POOL + 1];
// Indexed by adapter and grown on first use of a higher index, which can move the entries.
std::vector<u64> s_videoUsed;

} // namespace

CPd3dObject::CPd3dObject(u32 kind, CPd3dDevice *device, D3DPOOL pool, bool counted)
    : m_kind(kind), m_serial(++s_serials[kind]), m_pool(pool), m_counted(counted), m_device(device) {
    if (m_counted) ++s_census[m_kind][m_pool];
    if (m_device) {
        m_adapter = m_device->m_adapter;
        m_device->LinkObject(this);
    }
}

CPd3dObject::~CPd3dObject() {
    if (m_counted) --s_census[m_kind][m_pool];
    if (m_videoBytes) Pd3dVideoMemoryUsed(m_adapter) -= m_videoBytes;
    if (m_device) m_device->UnlinkObject(this);
}

u32 CPd3dObject::AddRefExternal() {
    // Only the step from 0 to 1 takes the device reference; further references change this count
    // alone.
    if (m_refs++ == 0 && m_device) m_device->AddRefExternal();
    return m_refs;
}

u32 CPd3dObject::ReleaseExternal() {
    // A release without a reference is the caller's fault; it changes nothing rather than freeing twice.
    if (!m_refs) return 0;
    u32 refs = --m_refs;
    if (!refs) {
        // The device pointer and the count are held in locals because the next call may delete
        // this object. The device is released last, since the destructor still unlinks from it.
        CPd3dDevice *device = m_device;
        DestroyIfUnused();
        if (device) device->ReleaseExternal();
    }
    return refs;
}

void CPd3dObject::AddBindRef() {
    ++m_bindRefs;
}

void CPd3dObject::ReleaseBindRef() {
    if (!m_bindRefs) return;
    --m_bindRefs;
    DestroyIfUnused();
}

void CPd3dObject::DestroyIfUnused() {
    // A texture released by the program while bound has counts 0 and 1, and goes only when
    // ReleaseBindRef drops the second.
    if (m_refs || m_bindRefs) return;
    // Waiting draws may still read a surface, a texture or a pixel program.
    if (m_kind == PD3D_KIND_SURFACE)
        Pd3dFlushDrawsFor(static_cast<CPd3dSurface *>(this), true);
    else if (m_kind == PD3D_KIND_TEXTURE || m_kind == PD3D_KIND_CUBE_TEXTURE)
        Pd3dFlushDrawsFor(static_cast<CPd3dTextureData *>(this));
    else if (m_kind == PD3D_KIND_PIXEL_SHADER)
        Pd3dFlushDraws(m_device);
    delete this;
}

std::string CPd3dObject::Name() const {
    return std::string(s_kindNames[m_kind]) + "#" + std::to_string(m_serial);
}

bool CPd3dObject::ChargeVideoMemory(u64 bytes) {
    u64 &used = Pd3dVideoMemoryUsed(m_adapter);
    const u64 budget = m_device ? m_device->Profile().videoMemory : 0;
    // A refused charge changes nothing. Without a device the budget is 0, so any charge above 0
    // bytes fails.
    if (used + bytes > budget) return false;
    used += bytes;
    m_videoBytes += bytes;
    return true;
}

u64 &Pd3dVideoMemoryUsed(u32 adapter) {
    // The returned reference holds only until a call with a higher adapter index resizes the
    // vector.
    if (adapter >= s_videoUsed.size()) s_videoUsed.resize(adapter + 1, 0);
    return s_videoUsed[adapter];
}

u64 Pd3dTestGetVideoMemoryUsed(u32 adapter) {
    return Pd3dVideoMemoryUsed(adapter);
}

Pd3dLiveCounts Pd3dTestGetLive() {
    Pd3dLiveCounts counts = {};
    for (u32 kind : {PD3D_KIND_SURFACE, PD3D_KIND_TEXTURE, PD3D_KIND_CUBE_TEXTURE, PD3D_KIND_VERTEX_BUFFER,
                     PD3D_KIND_INDEX_BUFFER}) {
        for (u32 pool = 0; pool < 4; ++pool) counts.pool[pool] += s_census[kind][pool];
    }
    counts.declarations = s_census[PD3D_KIND_DECLARATION][PD3D_NO_POOL];
    counts.vertexShaders = s_census[PD3D_KIND_VERTEX_SHADER][PD3D_NO_POOL];
    counts.pixelShaders = s_census[PD3D_KIND_PIXEL_SHADER][PD3D_NO_POOL];
    counts.devices = s_census[PD3D_KIND_DEVICE][PD3D_NO_POOL];
    counts.factories = s_census[PD3D_KIND_FACTORY][PD3D_NO_POOL];
    return counts;
}

bool Pd3dHasFormat(const std::vector<D3DFORMAT> &formats, D3DFORMAT format) {
    for (D3DFORMAT f : formats)
        if (f == format) return true;
    return false;
}

D3DFORMAT Pd3dDisplayFormatOf(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return D3DFMT_X8R8G8B8;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5: return D3DFMT_X1R5G5B5;
    case D3DFMT_R5G6B5: return D3DFMT_R5G6B5;
    case D3DFMT_A2R10G10B10: return D3DFMT_A2R10G10B10;
    default: return D3DFMT_UNKNOWN;
    }
}

bool Pd3dRectValid(const RECT &rect, u32 width, u32 height, const Pd3dFormatInfo *info) {
    // Right and bottom are exclusive, so an empty rectangle fails. Refusing negative values first
    // makes the unsigned casts below sound.
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom) return false;
    if ((u32)rect.right > width || (u32)rect.bottom > height) return false;
    if (info && info->block > 1) {
        const i32 b = info->block;
        if (rect.left % b || rect.top % b) return false;
        // An edge off the block grid is allowed only at the surface's own edge: with blocks of 4
        // and a width of 10, a right of 8 or 10 passes and 6 fails.
        if (rect.right % b && (u32)rect.right != width) return false;
        if (rect.bottom % b && (u32)rect.bottom != height) return false;
    }
    return true;
}
