/*
 * Answers adapter queries and creates devices from a profile of adapters held in m_profile.
 * Direct3DCreate9 takes that profile from Pd3dProfileCurrent when it builds the factory, and the
 * methods look up their adapter through Adapter(), which gives null for a bad index. CreateDevice
 * tests the behavior flags against the caps, passes the presentation parameters through
 * CheckPresentParams and initializes the device with the checked copy. MultiSampleUsable serves
 * both the public multisample query and the parameter check, so the two agree on what is
 * supported.
 */
#include "base/core/heap.h"
#include "platform/d3d9/pd3dint.h"

#include <cstring>

namespace {

// Cuts text to fit and ends it with a zero: "abcdef" in a capacity of 4 becomes "abc". capacity
// must be at least 1, or capacity - 1 wraps to a huge size.
void CopyText(char *dest, size_t capacity, const std::string &text) {
    size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    memcpy(dest, text.data(), length);
    dest[length] = 0;
}

bool IsDisplayFormat(D3DFORMAT format) {
    const Pd3dFormatInfo *info = Pd3dFormatFind(format);
    return info && (info->flags & PD3D_FORMAT_DISPLAY);
}

} // namespace

// Another SDK version gets null, so callers must test the result. A successful call hands over one
// external reference.
IDirect3D9 *Direct3DCreate9(u32 sdkVersion) {
    PD3D_TRACE("Direct3DCreate9", sdkVersion);
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    auto *factory = NEW(CPd3dFactory)(Pd3dProfileCurrent());
    factory->AddRefExternal();
    return factory;
}

CPd3dFactory::CPd3dFactory(Pd3dProfile profile)
    : CPd3dObject(PD3D_KIND_FACTORY, nullptr, PD3D_NO_POOL, true), m_profile(std::move(profile)) {}

// The pointer refers into m_profile, so it is valid no longer than the factory.
const Pd3dAdapterProfile *CPd3dFactory::Adapter(u32 adapter) const {
    return adapter < m_profile.adapters.size() ? &m_profile.adapters[adapter] : nullptr;
}

u32 CPd3dFactory::GetAdapterCount() {
    PD3D_TRACE("IDirect3D9::GetAdapterCount");
    return (u32)m_profile.adapters.size();
}

HRESULT CPd3dFactory::GetAdapterIdentifier(u32 adapter, u32 flags, D3DADAPTER_IDENTIFIER9 *identifier) {
    PD3D_ENTER("IDirect3D9::GetAdapterIdentifier", adapter, flags, identifier);
    const Pd3dAdapterProfile *a = Adapter(adapter);
    if (!a || !identifier || (flags & ~D3DENUM_WHQL_LEVEL)) PD3D_RETURN(D3DERR_INVALIDCALL);
    *identifier = {};
    CopyText(identifier->Driver, sizeof(identifier->Driver), a->driver);
    CopyText(identifier->Description, sizeof(identifier->Description), a->description);
    CopyText(identifier->DeviceName, sizeof(identifier->DeviceName), a->deviceName);
    identifier->DriverVersion = a->driverVersion;
    identifier->VendorId = a->vendorId;
    identifier->DeviceId = a->deviceId;
    identifier->SubSysId = a->subSysId;
    identifier->Revision = a->revision;
    // The first GUID field joins the two ids: vendor 0x1234 and device 0x5678 give 0x12345678. The
    // adapter index in the second field tells identical cards in one profile apart.
    identifier->DeviceIdentifier = {
        a->vendorId << 16 | a->deviceId, (u16)adapter, 0, {0x7A, 0x68, 0, 0, 0, 0, 0, 0}};
    identifier->WHQLLevel = (flags & D3DENUM_WHQL_LEVEL) ? 1 : 0;
    PD3D_RETURN(D3D_OK);
}

u32 CPd3dFactory::GetAdapterModeCount(u32 adapter, D3DFORMAT format) {
    PD3D_TRACE("IDirect3D9::GetAdapterModeCount", adapter, format);
    const Pd3dAdapterProfile *a = Adapter(adapter);
    u32 count = 0;
    // A bad adapter reports 0 modes, as this method has no error code to return.
    if (a)
        for (const Pd3dMode &mode : a->modes) count += mode.format == format;
    return count;
}

HRESULT CPd3dFactory::EnumAdapterModes(u32 adapter, D3DFORMAT format, u32 mode, D3DDISPLAYMODE *displayMode) {
    PD3D_ENTER("IDirect3D9::EnumAdapterModes", adapter, format, mode, displayMode);
    const Pd3dAdapterProfile *a = Adapter(adapter);
    if (!a || !displayMode) PD3D_RETURN(D3DERR_INVALIDCALL);
    u32 index = 0;
    for (const Pd3dMode &m : a->modes) {
        if (m.format != format) continue;
        // mode counts just the entries of the wanted format, in step with GetAdapterModeCount. If
        // the list holds X8R8G8B8, R5G6B5, X8R8G8B8, mode 1 of X8R8G8B8 is the third entry, and
        // mode 2 runs off the end into D3DERR_INVALIDCALL.
        if (index++ == mode) {
            *displayMode = {m.width, m.height, m.refreshRate, m.format};
            PD3D_RETURN(D3D_OK);
        }
    }
    PD3D_RETURN(D3DERR_INVALIDCALL);
}

HRESULT CPd3dFactory::GetAdapterDisplayMode(u32 adapter, D3DDISPLAYMODE *displayMode) {
    PD3D_ENTER("IDirect3D9::GetAdapterDisplayMode", adapter, displayMode);
    const Pd3dAdapterProfile *a = Adapter(adapter);
    if (!a || !displayMode) PD3D_RETURN(D3DERR_INVALIDCALL);
    *displayMode = {a->desktop.width, a->desktop.height, a->desktop.refreshRate, a->desktop.format};
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dFactory::CheckDeviceFormat(u32 adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, u32 usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    PD3D_ENTER("IDirect3D9::CheckDeviceFormat", adapter, type, adapterFormat, usage, resourceType,
               checkFormat);
    const Pd3dAdapterProfile *a = Adapter(adapter);
    const u32 knownUsage = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_WRITEONLY |
                           D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS |
                           D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
    if (!a || !IsDisplayFormat(adapterFormat) || (usage & ~knownUsage)) PD3D_RETURN(D3DERR_INVALIDCALL);
    if (type != D3DDEVTYPE_HAL) PD3D_RETURN(D3DERR_NOTAVAILABLE);
    bool displayed = false;
    for (const Pd3dMode &mode : a->modes) displayed |= mode.format == adapterFormat;
    // The desktop format counts even if no listed mode uses it.
    if (!displayed && a->desktop.format != adapterFormat) PD3D_RETURN(D3DERR_NOTAVAILABLE);
    const bool target = usage & D3DUSAGE_RENDERTARGET, depth = usage & D3DUSAGE_DEPTHSTENCIL;
    // One resource cannot be both kinds of target. Automatic mipmaps are turned down although the
    // flag itself is known, hence not available rather than an invalid call.
    if ((target && depth) || (usage & D3DUSAGE_AUTOGENMIPMAP)) PD3D_RETURN(D3DERR_NOTAVAILABLE);
    bool available = false;
    switch (resourceType) {
    case D3DRTYPE_SURFACE:
        // A plain surface may use a texture or a render target format; with a usage flag, just the
        // matching list counts.
        available = depth    ? Pd3dHasFormat(a->depthFormats, checkFormat)
                    : target ? Pd3dHasFormat(a->renderTargetFormats, checkFormat)
                             : Pd3dHasFormat(a->textureFormats, checkFormat) ||
                                   Pd3dHasFormat(a->renderTargetFormats, checkFormat);
        break;
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE:
        // Depth textures are refused, and a texture that is also a render target needs its format
        // in both lists.
        available = !depth && Pd3dHasFormat(a->textureFormats, checkFormat) &&
                    (!target || Pd3dHasFormat(a->renderTargetFormats, checkFormat));
        if (resourceType == D3DRTYPE_CUBETEXTURE)
            available &= (a->caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) != 0;
        break;
    case D3DRTYPE_VERTEXBUFFER: available = checkFormat == D3DFMT_VERTEXDATA; break;
    case D3DRTYPE_INDEXBUFFER:
        // 32-bit indices are offered when the adapter can address vertices beyond 0xFFFF, the most
        // a 16-bit index reaches.
        available = checkFormat == D3DFMT_INDEX16 ||
                    (checkFormat == D3DFMT_INDEX32 && a->caps.MaxVertexIndex > 0xFFFF);
        break;
    default: break;
    }
    PD3D_RETURN(available ? D3D_OK : D3DERR_NOTAVAILABLE);
}

bool CPd3dFactory::MultiSampleUsable(u32 adapter, D3DFORMAT format, D3DMULTISAMPLE_TYPE type,
                                     u32 quality) const {
    const Pd3dAdapterProfile *a = Adapter(adapter);
    if (!a) return false;
    // Settled before the format test, so a format in neither list still passes without
    // multisampling.
    if (type == D3DMULTISAMPLE_NONE) return quality == 0;
    if (!Pd3dHasFormat(a->renderTargetFormats, format) && !Pd3dHasFormat(a->depthFormats, format))
        return false;
    // Quality is a zero-based level: with 4 levels, 0 to 3 pass and 4 fails; with 0 levels, none
    // does. The types below accept quality 0 alone.
    if (type == D3DMULTISAMPLE_NONMASKABLE) return quality < a->nonMaskableQualities;
    for (u32 samples : a->multiSamples)
        if (samples == type) return quality == 0;
    return false;
}

HRESULT CPd3dFactory::CheckDeviceMultiSampleType(u32 adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                                 i32 windowed, D3DMULTISAMPLE_TYPE multiSample,
                                                 u32 *qualityLevels) {
    PD3D_ENTER("IDirect3D9::CheckDeviceMultiSampleType", adapter, type, surfaceFormat, windowed, multiSample,
               qualityLevels);
    // Zeroed early so that a failure reports no levels.
    if (qualityLevels) *qualityLevels = 0;
    const Pd3dAdapterProfile *a = Adapter(adapter);
    if (!a || multiSample > D3DMULTISAMPLE_16_SAMPLES) PD3D_RETURN(D3DERR_INVALIDCALL);
    if (type != D3DDEVTYPE_HAL) PD3D_RETURN(D3DERR_NOTAVAILABLE);
    // Asks about quality 0, the lowest level, and then reports how many levels there are; a
    // quality used later must stay below that number.
    if (!MultiSampleUsable(adapter, surfaceFormat, multiSample, 0)) PD3D_RETURN(D3DERR_NOTAVAILABLE);
    if (qualityLevels)
        *qualityLevels = multiSample == D3DMULTISAMPLE_NONMASKABLE ? a->nonMaskableQualities : 1;
    PD3D_RETURN(D3D_OK);
}

HRESULT CPd3dFactory::CheckDepthStencilMatch(u32 adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                             D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    PD3D_ENTER("IDirect3D9::CheckDepthStencilMatch", adapter, type, adapterFormat, renderTargetFormat,
               depthStencilFormat);
    const Pd3dAdapterProfile *a = Adapter(adapter);
    if (!a || !IsDisplayFormat(adapterFormat)) PD3D_RETURN(D3DERR_INVALIDCALL);
    if (type != D3DDEVTYPE_HAL) PD3D_RETURN(D3DERR_NOTAVAILABLE);
    // The two formats are looked up separately, with no rule about which may be paired. Beyond
    // being a display format, adapterFormat has no effect on the result.
    const bool match = Pd3dHasFormat(a->renderTargetFormats, renderTargetFormat) &&
                       Pd3dHasFormat(a->depthFormats, depthStencilFormat);
    PD3D_RETURN(match ? D3D_OK : D3DERR_NOTAVAILABLE);
}

HRESULT CPd3dFactory::GetDeviceCaps(u32 adapter, D3DDEVTYPE type, D3DCAPS9 *caps) {
    PD3D_ENTER("IDirect3D9::GetDeviceCaps", adapter, type, caps);
    const Pd3dAdapterProfile *a = Adapter(adapter);
    if (!a || !caps) PD3D_RETURN(D3DERR_INVALIDCALL);
    if (type != D3DDEVTYPE_HAL) PD3D_RETURN(D3DERR_NOTAVAILABLE);
    *caps = a->caps;
    // These two fields come from the query and replace what the profile holds.
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = adapter;
    PD3D_RETURN(D3D_OK);
}

// Works on the copy p and stores it in *checked at the very end, so a failed check leaves *checked
// as it was. The copy differs from params just where a default is filled in: a zero
// BackBufferCount becomes 1, and an unknown windowed format becomes the desktop's.
HRESULT CPd3dFactory::CheckPresentParams(u32 adapter, const D3DPRESENT_PARAMETERS &params, HWND focusWindow,
                                         D3DPRESENT_PARAMETERS *checked) const {
    const Pd3dAdapterProfile *a = Adapter(adapter);
    D3DPRESENT_PARAMETERS p = params;
    const u32 knownFlags =
        D3DPRESENTFLAG_LOCKABLE_BACKBUFFER | D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL | 0x4 | 0x10;
    if (!a || (!p.hDeviceWindow && !focusWindow) || (p.Flags & ~knownFlags)) return D3DERR_INVALIDCALL;
    if (!p.BackBufferCount) p.BackBufferCount = 1;
    if (p.BackBufferCount > 3 || p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    // Tested after the default above, so a count of 0 passes as 1.
    if (p.SwapEffect == D3DSWAPEFFECT_COPY && p.BackBufferCount != 1) return D3DERR_INVALIDCALL;
    if (p.Windowed) {
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = a->desktop.format;
        // A window runs at the desktop's refresh rate, so asking for a rate is an error.
        if (p.FullScreen_RefreshRateInHz) return D3DERR_INVALIDCALL;
        if (p.PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT &&
            p.PresentationInterval != D3DPRESENT_INTERVAL_ONE &&
            p.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE)
            return D3DERR_INVALIDCALL;
    } else {
        // Modes are listed by display format, so the back buffer format is translated before the
        // search. Size and format must match one mode exactly; a refresh rate of 0 accepts
        // whichever rate that mode has.
        const D3DFORMAT display = Pd3dDisplayFormatOf(p.BackBufferFormat);
        bool found = false;
        for (const Pd3dMode &mode : a->modes) {
            found |= mode.format == display && mode.width == p.BackBufferWidth &&
                     mode.height == p.BackBufferHeight &&
                     (!p.FullScreen_RefreshRateInHz || mode.refreshRate == p.FullScreen_RefreshRateInHz);
        }
        if (!found) return D3DERR_INVALIDCALL;
        const u32 interval = p.PresentationInterval;
        // A value with one bit set gives 0 for interval & (interval - 1). Intervals ONE and TWO
        // together are 3, and 3 & 2 = 2, so the pair is refused. Default and immediate skip the
        // caps test.
        if (interval != D3DPRESENT_INTERVAL_DEFAULT && interval != D3DPRESENT_INTERVAL_IMMEDIATE &&
            (interval & (interval - 1) || !(interval & a->caps.PresentationIntervals)))
            return D3DERR_INVALIDCALL;
    }
    // The stand-in has no window to measure, so a back buffer of the window's size cannot be made.
    if (!p.BackBufferWidth || !p.BackBufferHeight || p.BackBufferWidth > 16384 || p.BackBufferHeight > 16384)
        return D3DERR_INVALIDCALL;
    if (!Pd3dDisplayFormatOf(p.BackBufferFormat) ||
        !Pd3dHasFormat(a->renderTargetFormats, p.BackBufferFormat))
        return D3DERR_INVALIDCALL;
    if (!MultiSampleUsable(adapter, p.BackBufferFormat, p.MultiSampleType, p.MultiSampleQuality))
        return D3DERR_INVALIDCALL;
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE &&
        (p.SwapEffect != D3DSWAPEFFECT_DISCARD || (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER)))
        return D3DERR_INVALIDCALL;
    if (p.EnableAutoDepthStencil) {
        if (!Pd3dHasFormat(a->depthFormats, p.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
        // The automatic depth surface takes the back buffer's sample type and quality, so both
        // formats must support them.
        if (!MultiSampleUsable(adapter, p.AutoDepthStencilFormat, p.MultiSampleType, p.MultiSampleQuality))
            return D3DERR_INVALIDCALL;
    }
    *checked = p;
    return D3D_OK;
}

HRESULT CPd3dFactory::CreateDevice(u32 adapter, D3DDEVTYPE type, HWND focusWindow, u32 behaviorFlags,
                                   D3DPRESENT_PARAMETERS *params, IDirect3DDevice9 **device) {
    // Nulled first so that a failure leaves no device pointer behind.
    if (device) *device = nullptr;
    PD3D_ENTER("IDirect3D9::CreateDevice", adapter, type, focusWindow, behaviorFlags, params, device);
    const Pd3dAdapterProfile *a = Adapter(adapter);
    if (!a || !params || !device) PD3D_RETURN(D3DERR_INVALIDCALL);
    if (type != D3DDEVTYPE_HAL || !(a->caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION))
        PD3D_RETURN(D3DERR_NOTAVAILABLE);
    const u32 processing =
        behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                         D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one processing mode must be chosen. Software and hardware together are 0x60, and
    // 0x60 & 0x5F = 0x40 is not zero, so the pair fails.
    if (!processing || (processing & (processing - 1))) PD3D_RETURN(D3DERR_INVALIDCALL);
    if ((processing & ~D3DCREATE_SOFTWARE_VERTEXPROCESSING) &&
        !(a->caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    if ((behaviorFlags & D3DCREATE_PUREDEVICE) &&
        (processing != D3DCREATE_HARDWARE_VERTEXPROCESSING || !(a->caps.DevCaps & D3DDEVCAPS_PUREDEVICE)))
        PD3D_RETURN(D3DERR_INVALIDCALL);
    D3DPRESENT_PARAMETERS checked;
    HRESULT result = CheckPresentParams(adapter, *params, focusWindow, &checked);
    if (FAILED(result)) PD3D_RETURN(result);
    auto *made = NEW(CPd3dDevice)(this, adapter, focusWindow, behaviorFlags);
    // The reference is taken before Init so that ReleaseExternal can undo it if Init fails. params
    // and device are written after that point, so the caller sees the filled-in defaults together
    // with an initialized device or not at all.
    made->AddRefExternal();
    result = made->Init(checked);
    if (FAILED(result)) {
        made->ReleaseExternal();
        PD3D_RETURN(result);
    }
    *params = checked;
    *device = made;
    PD3D_RETURN(D3D_OK);
}
