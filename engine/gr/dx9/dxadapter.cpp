/*
 * Builds a list of usable display adapters by turning raw Direct3D 9 capabilities into the
 * engine's own capability bits. Enumeration probes each ordinal in turn; a probe classifies the
 * adapter for compatibility, takes the video memory figure, derives the bits and appends a record.
 * Adapters that fail the first test get no record, so a list index can differ from a Direct3D
 * ordinal and callers must go through the stored ordinal. The command handlers read this list and
 * answer only while a Direct3D object exists. The memory figure outlives the list, so rebuilding
 * it does not repeat the slow measurement.
 */
#include "engine/gr/dx9/dxadapter.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxtest.h"
#include "platform/d3d9/ddraw.h"
#include "platform/d3d9/dxdiag.h"
#include "platform/d3d9/pd3dsys.h"

#include <cstring>

namespace {

constexpr u32 MB = 1048576;

// Quality values by multisample level when multisampling is only non-maskable.
const u32 s_nonMaskableQualitiesNv[5] = {0, 0, 1, 2, 2};
// The entry for level 3 is filled here too, although Probe never offers level 3 together with this
// table.
const u32 s_nonMaskableQualities[5] = {0, 0, 0, 1, 1};

TArray<DxAdapter> s_adapters;
// Measured once per process; -1 until then.
i64 s_videoMemory = -1;

// The compatibility flags override measurement, and the 16 MB flag wins if both are set.
// DirectDraw is asked only when DxDiag yields 0, and a result of 0 means that neither source could
// tell.
u32 MeasureVideoMemory(u32 compatFlags) {
    if (compatFlags & COMPAT_VIDEO_MEMORY_16MB) return 16 * MB;
    if (compatFlags & COMPAT_VIDEO_MEMORY_64MB) return 64 * MB;
    u32 bytes = DxAdapterVideoMemoryFromDxDiag();
    if (!bytes) bytes = DxAdapterVideoMemoryFromDirectDraw();
    return bytes;
}

// Drops the high word, which marks the shader kind, so versions compare as plain numbers:
// 0xFFFF0104 becomes 0x0104, above 0x0101 and below 0x0200.
u32 ShaderVersion(u32 version) {
    return version & 0xFFFF;
}

void Probe(IDirect3D9 *d3d, u32 ordinal) {
    D3DCAPS9 caps;
    // Without a hardware device that rasterizes, the adapter is left out of the list altogether.
    if (FAILED(d3d->GetDeviceCaps(ordinal, D3DDEVTYPE_HAL, &caps)) ||
        !(caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION))
        return;
    DxAdapter record;
    // Zero is the meaning of "absent" for fields set only conditionally below, such as the shader
    // constants, the instruction slots and the quality table pointer.
    memset(&record, 0, sizeof(record));
    record.ordinal = ordinal;
    record.deviceType = D3DDEVTYPE_HAL;
    record.clipPlanes = caps.MaxUserClipPlanes;
    record.pixelShaderVersion = caps.PixelShaderVersion;
    record.vertexShaderVersion = caps.VertexShaderVersion;
    // A stage needs both a blend stage and a texture sampler, so the smaller limit counts: 8 blend
    // stages with 4 simultaneous textures give 4.
    record.textureStages = caps.MaxTextureBlendStages < caps.MaxSimultaneousTextures
                               ? caps.MaxTextureBlendStages
                               : caps.MaxSimultaneousTextures;
    // Must come before the flags are read on the next line. The vendor id tested further down is
    // not set in this function either, so it also depends on this call.
    DxCompatClassify(&record, d3d);
    const u32 flags = record.compatFlags;

    // Only the first accepted adapter triggers the measurement, with its own flags; later adapters
    // and later enumerations reuse that number. A measured 0 also counts as done and is not
    // retried.
    if (s_videoMemory < 0) s_videoMemory = MeasureVideoMemory(flags);
    record.videoMemory = (u32)s_videoMemory;

    u32 bits = DX_CAPS_ALWAYS | DX_CAPS_HARDWARE_RASTERIZATION;
    // The hardware cursor is made from a colour image: an adapter that cannot show one leaves the cursor to
    // the interface, which draws it itself.
    if (caps.CursorCaps & D3DCURSORCAPS_COLOR) bits |= DX_CAPS_HARDWARE_DEVICE;
    if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) bits |= DX_CAPS_HARDWARE_TNL;
    if (caps.CubeTextureFilterCaps & D3DPTFILTERCAPS_MIPFPOINT) bits |= DX_CAPS_CUBE_MIP_FILTER;
    if ((caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) && !(flags & COMPAT_NO_ANISOTROPY)) {
        // The bits accumulate: a maximum of 8 sets the 4 and 8 bits but not the 16 bit.
        if (caps.MaxAnisotropy > 3) bits |= DX_CAPS_ANISOTROPY_4;
        if (caps.MaxAnisotropy > 7) bits |= DX_CAPS_ANISOTROPY_8;
        if (caps.MaxAnisotropy > 15) bits |= DX_CAPS_ANISOTROPY_16;
    }
    if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR) bits |= DX_CAPS_MIP_LINEAR;
    if (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA) bits |= DX_CAPS_FULLSCREEN_GAMMA;
    // Either conditional support for other sizes or the absence of the power-of-two restriction is
    // enough.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || !(caps.TextureCaps & D3DPTEXTURECAPS_POW2))
        bits |= DX_CAPS_ANY_TEXTURE_SIZE;
    const u32 ps = caps.PixelShaderVersion ? ShaderVersion(caps.PixelShaderVersion) : 0;
    if (ps >= 0x0101) bits |= DX_CAPS_PIXEL_SHADER_11;
    if (ps >= 0x0104) bits |= DX_CAPS_PIXEL_SHADER_14;
    if (ps >= 0x0200) bits |= DX_CAPS_PIXEL_SHADER_20;
    const u32 vs = caps.VertexShaderVersion ? ShaderVersion(caps.VertexShaderVersion) : 0;
    if (vs >= 0x0101) bits |= DX_CAPS_VERTEX_SHADER_11;

    // Vertex shaders in software: version 1.1 is assumed.
    if (flags & COMPAT_SOFTWARE_VERTEX_SHADERS) {
        ASSERTMSG(flags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING,
                  "device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING");
        record.vertexShaderVersion = DX_SOFTWARE_VERTEX_SHADER_VERSION;
        bits |= DX_CAPS_VERTEX_SHADER_11 | DX_CAPS_HARDWARE_TNL;
    }
    // Sampled before COMPAT_NO_PIXEL_SHADERS clears the bit, so that flag alone does not remove
    // vertex shaders; hardware without pixel shader 1.1 does.
    const bool pixelShaders11 = bits & DX_CAPS_PIXEL_SHADER_11;
    if (!pixelShaders11 || (flags & COMPAT_NO_VERTEX_SHADERS)) bits &= ~DX_CAPS_VERTEX_SHADER_11;
    if (flags & COMPAT_NO_PIXEL_SHADERS) bits &= ~DX_CAPS_PIXEL_SHADER_11;
    if (bits & DX_CAPS_VERTEX_SHADER_11) {
        bits |= DX_CAPS_VERTEX_SHADERS_USED;
        record.vsInstructionSlots = 128;
        const u32 constants = caps.MaxVertexShaderConst;
        // Clamped to 96..256: a reported 0, as with software vertex shaders, becomes 96, and 300
        // becomes 256.
        record.vsConstants = constants < 96 ? 96 : constants > 256 ? 256 : constants;
    }

    if (!(flags & COMPAT_NO_MULTISAMPLING)) {
        const struct {
            D3DMULTISAMPLE_TYPE type;
            u32 bit;
        } levels[] = {{D3DMULTISAMPLE_2_SAMPLES, DX_CAPS_MULTISAMPLE_2},
                      {D3DMULTISAMPLE_3_SAMPLES, DX_CAPS_MULTISAMPLE_3},
                      {D3DMULTISAMPLE_4_SAMPLES, DX_CAPS_MULTISAMPLE_4},
                      {D3DMULTISAMPLE_8_SAMPLES, DX_CAPS_MULTISAMPLE_8}};
        for (const auto &level : levels) {
            // The 0 asks about windowed mode, and only the X8R8G8B8 format is tested.
            if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(ordinal, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                          level.type, nullptr)))
                bits |= level.bit;
        }
        const u32 maskable = DX_CAPS_MULTISAMPLE_2 | DX_CAPS_MULTISAMPLE_3 | DX_CAPS_MULTISAMPLE_4;
        u32 qualities = 0;
        // The non-maskable form is tried only when levels 2, 3 and 4 all failed. A supported level
        // 8 does not prevent it.
        if (!(bits & maskable) &&
            SUCCEEDED(d3d->CheckDeviceMultiSampleType(ordinal, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                      D3DMULTISAMPLE_NONMASKABLE, &qualities))) {
            record.nonMaskable = 1;
            bits |= DX_CAPS_MULTISAMPLE_2;
            if (record.vendorId == 0x10DE) {
                // The record points at a static table, so copies of the record may share it and
                // nothing has to free it.
                record.multisampleQualities = s_nonMaskableQualitiesNv;
                if (qualities != 0) bits |= DX_CAPS_MULTISAMPLE_3;
                if (qualities != 0 && qualities != 1) bits |= DX_CAPS_MULTISAMPLE_4;
            } else {
                record.multisampleQualities = s_nonMaskableQualities;
                if (qualities != 0) bits |= DX_CAPS_MULTISAMPLE_4;
            }
        }
    }
    record.caps = bits;
    s_adapters.Add(record);
}

// The DxDiag walk, run under the exception guard; what it got is released afterwards.
struct DxDiagWalk {
    IDxDiagProvider *provider;
    IDxDiagContainer *root;
    IDxDiagContainer *devices;
    IDxDiagContainer *device;
    VARIANT value;
    u32 megabytes;
};

// Stores each interface in the caller's structure as soon as it is obtained, so the caller can
// release whatever was reached even if an exception cuts the walk short. Any early return leaves
// megabytes at 0.
void WalkDxDiag(void *context) {
    auto *walk = (DxDiagWalk *)context;
    if (FAILED(Pd3dCoCreateInstance(CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IDxDiagProvider,
                                    (void **)&walk->provider)))
        return;
    // The third field stays 0 so that DxDiag performs no WHQL signature checks, which can be slow.
    DXDIAG_INIT_PARAMS params = {sizeof(DXDIAG_INIT_PARAMS), DXDIAG_DX9_SDK_VERSION, 0, 0};
    if (FAILED(walk->provider->Initialize(&params))) return;
    if (FAILED(walk->provider->GetRootContainer(&walk->root))) return;
    if (FAILED(walk->root->GetChildContainer(u"DxDiag_DisplayDevices", &walk->devices))) return;
    if (FAILED(walk->devices->GetChildContainer(u"0", &walk->device))) return;
    if (FAILED(walk->device->GetProp(u"szDisplayMemoryEnglish", &walk->value)) || walk->value.vt != VT_BSTR)
        return;
    walk->megabytes = StrToUnsigned(walk->value.bstrVal, nullptr, 0);
}

} // namespace

// Rebuilds from scratch, so indexes held from an earlier enumeration may name another adapter
// afterwards.
void DxAdapterEnumerate(IDirect3D9 *d3d) {
    s_adapters.Truncate(0);
    const u32 count = d3d->GetAdapterCount();
    for (u32 ordinal = 0; ordinal < count; ++ordinal) Probe(d3d, ordinal);
    s_adapters.SetAlloc(s_adapters.Count(), s_adapters.Count());
}

void DxAdapterFree() {
    s_adapters.Clear();
}

u32 DxAdapterGetCount() {
    return s_adapters.Count();
}

// Hands out a copy, which stays usable after the list is rebuilt or freed. On failure the output
// record is left untouched.
bool DxAdapterGetRecord(u32 index, DxAdapter *record) {
    if (index >= s_adapters.Count()) return false;
    *record = s_adapters[index];
    return true;
}

// Runs the walk under the guard, then cleans up in reverse order of acquisition. A text starting
// with 256 gives 268435456 bytes; a failed walk gives 0.
u32 DxAdapterVideoMemoryFromDxDiag() {
    const HRESULT init = Pd3dCoInitialize(nullptr);
    DxDiagWalk walk = {};
    Pd3dVariantInit(&walk.value);
    if (!Pd3dRunGuarded(WalkDxDiag, &walk))
        LogPrintfA(2, "Exception while retrieving local video memory from dxdiag.");
    Pd3dVariantClear(&walk.value);
    if (walk.device) walk.device->Release();
    if (walk.devices) walk.devices->Release();
    if (walk.root) walk.root->Release();
    if (walk.provider) walk.provider->Release();
    // Uninitializes only if initialization succeeded, which includes the case of COM already being
    // initialized on this thread. The interfaces must be gone by then.
    if (SUCCEEDED(init)) Pd3dCoUninitialize();
    return walk.megabytes * MB;
}

u32 DxAdapterVideoMemoryFromDirectDraw() {
    Pd3dModule module = Pd3dLoadLibrary("ddraw.dll");
    if (!module) return 0;
    u32 total = 0;
    auto create = (PFN_DirectDrawCreate)Pd3dGetProcAddress(module, "DirectDrawCreate");
    IDirectDraw *directDraw = nullptr;
    if (create && SUCCEEDED(create(nullptr, &directDraw, nullptr)) && directDraw) {
        IDirectDraw7 *directDraw7 = nullptr;
        if (SUCCEEDED(directDraw->QueryInterface(IID_IDirectDraw7, (void **)&directDraw7)) && directDraw7) {
            DDSCAPS2 caps = {DDSCAPS_LOCALVIDMEM | DDSCAPS_3DDEVICE, 0, 0, 0};
            u32 free = 0;
            // Discards anything a failed query may have written, so the function reports 0 rather
            // than a stray value.
            if (FAILED(directDraw7->GetAvailableVidMem(&caps, &total, &free))) total = 0;
            directDraw7->Release();
        }
        directDraw->Release();
    }
    // Comes last because the code behind the DirectDraw interfaces lives in this module.
    Pd3dFreeLibrary(module);
    return total;
}

u32 DxAdapterInfoHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    auto *info = (const DdiCmdGetAdapterInfo *)cmd;
    IDirect3D9 *d3d = DxDirect3DGet();
    if (!d3d) return DDI_NO_API;
    const u32 index = info->adapter;
    // The command carries a list index; the ordinal Direct3D expects is taken from the record.
    if (index >= s_adapters.Count()) return DDI_NO_DEVICE;
    const DxAdapter &adapter = s_adapters[index];
    D3DADAPTER_IDENTIFIER9 identifier;
    DX_CHECK(d3d->GetAdapterIdentifier(adapter.ordinal, 0, &identifier));
    wchar *name = info->name;
    const u32 capacity = info->nameCapacity;
    // The name is always terminated inside the buffer.
    if (name && capacity) StrFromUtf8(name, identifier.Description, capacity);
    // Each output is optional, and a null pointer skips it.
    u32 *caps = info->outCaps, *videoMemory = info->outVideoMemory;
    if (caps) *caps = adapter.caps;
    if (videoMemory) *videoMemory = adapter.videoMemory;
    return DDI_OK;
}

u32 DxAdapterDisplayModeHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    auto *query = (const DdiCmdGetDisplayMode *)cmd;
    IDirect3D9 *d3d = DxDirect3DGet();
    if (!d3d) return DDI_NO_API;
    const u32 index = query->adapter, modeIndex = query->modeIndex;
    if (index >= s_adapters.Count()) return DDI_NO_DEVICE;
    const u32 ordinal = s_adapters[index].ordinal;
    // Lets a caller list the modes by counting up from 0 until DDI_BAD_INDEX comes back.
    if (modeIndex >= d3d->GetAdapterModeCount(ordinal, D3DFMT_X8R8G8B8)) return DDI_BAD_INDEX;
    D3DDISPLAYMODE mode;
    DX_CHECK(d3d->EnumAdapterModes(ordinal, D3DFMT_X8R8G8B8, modeIndex, &mode));
    const bool trueColor =
        mode.Format == D3DFMT_R8G8B8 || mode.Format == D3DFMT_A8R8G8B8 || mode.Format == D3DFMT_X8R8G8B8;
    u32 *width = query->outWidth, *height = query->outHeight, *bits = query->outColorBits,
        *refresh = query->outRefreshRate;
    if (width) *width = mode.Width;
    if (height) *height = mode.Height;
    // Reports colour bits without alpha or padding, so a 32-bit X8R8G8B8 mode gives 24.
    if (bits) *bits = trueColor ? 24 : 16;
    if (refresh) *refresh = mode.RefreshRate;
    return DDI_OK;
}

void DxAdapterRegister() {
    DxDdiSetHandler(DDI_CMD_GET_ADAPTER_INFO, DxAdapterInfoHandler);
    DxDdiSetHandler(DDI_CMD_GET_DISPLAY_MODE, DxAdapterDisplayModeHandler);
}

// Makes the next probe measure again; records already in the list keep their old figure.
void DxTestResetVideoMemory() {
    s_videoMemory = -1;
}
