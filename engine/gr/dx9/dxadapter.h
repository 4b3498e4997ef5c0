// The display adapters the back end can use: one record per adapter with what the back end and the core
// need before a device exists (capability bits in the core's terms, compatibility flags, ids, shader
// versions, stages, multisampling, quality levels, vendor name, video memory). The list is rebuilt at every
// bind of Direct3D and answers the adapter-information and display-mode commands.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grddi.h"
#include "platform/d3d9/d3d9.h"

struct DxAdapter {
    u32 ordinal;
    u32 compatFlags;
    u32 deviceType; // D3DDEVTYPE_HAL
    u32 caps;       // DX_CAPS_*, the value reported as GR_METRIC_CAPS
    u32 deviceId;
    u32 vendorId;
    u32 clipPlanes;
    u32 vsConstants;                 // vertex-shader constant registers, 96..256; 0 without vertex shaders
    u32 vsInstructionSlots;          // 128 with vertex shaders, else 0
    u32 nonMaskable;                 // multisampling is offered only in its non-maskable form
    const u32 *multisampleQualities; // five quality values by multisample level; null unless non-maskable
    u32 quality1;
    u32 quality2;
    u32 pixelShaderVersion;
    u32 textureStages;
    wchar vendorName[32];
    u32 vertexShaderVersion;
    u32 videoMemory; // bytes
};

// Capability bits.
constexpr u32 DX_CAPS_CUBE_MIP_FILTER = 0x1;
constexpr u32 DX_CAPS_ANISOTROPY_4 = 0x2;
constexpr u32 DX_CAPS_ANISOTROPY_8 = 0x4;
constexpr u32 DX_CAPS_ANISOTROPY_16 = 0x8;
constexpr u32 DX_CAPS_MIP_LINEAR = 0x10;
constexpr u32 DX_CAPS_FULLSCREEN_GAMMA = 0x20;
constexpr u32 DX_CAPS_HARDWARE_DEVICE = 0x40;
constexpr u32 DX_CAPS_HARDWARE_RASTERIZATION = 0x80;
constexpr u32 DX_CAPS_HARDWARE_TNL = 0x100;
constexpr u32 DX_CAPS_MULTISAMPLE_2 = 0x400;
constexpr u32 DX_CAPS_MULTISAMPLE_3 = 0x800;
constexpr u32 DX_CAPS_MULTISAMPLE_4 = 0x1000;
constexpr u32 DX_CAPS_MULTISAMPLE_8 = 0x2000;
constexpr u32 DX_CAPS_ANY_TEXTURE_SIZE = 0x4000;
constexpr u32 DX_CAPS_PIXEL_SHADER_11 = 0x8000;
constexpr u32 DX_CAPS_PIXEL_SHADER_14 = 0x10000;
constexpr u32 DX_CAPS_PIXEL_SHADER_20 = 0x20000;
constexpr u32 DX_CAPS_RENDER_TARGET_TEXTURES = 0x80000;
constexpr u32 DX_CAPS_RENDER_TARGET_ALPHA = 0x100000;
constexpr u32 DX_CAPS_STENCIL = 0x200000;
constexpr u32 DX_CAPS_VERTEX_SHADERS_USED = 0x400000;
constexpr u32 DX_CAPS_VERTEX_SHADER_11 = 0x800000;
constexpr u32 DX_CAPS_ALWAYS = 0x2000000;

// The vertex-shader version taken for vertex shaders run in software.
constexpr u32 DX_SOFTWARE_VERTEX_SHADER_VERSION = 0xFFFE0101;

// Empties the list and probes every adapter of the object (called by each bind).
void DxAdapterEnumerate(IDirect3D9 *d3d);
// Frees the list (the last release of Direct3D).
void DxAdapterFree();
u32 DxAdapterGetCount();
// Copies a record; false for an index at or beyond the count.
bool DxAdapterGetRecord(u32 index, DxAdapter *record);

// Video memory from the DxDiag provider (the display memory text of device "0", in megabytes) and from
// DirectDraw (the local video memory of the 3-D device); 0 when either cannot tell.
u32 DxAdapterVideoMemoryFromDxDiag();
u32 DxAdapterVideoMemoryFromDirectDraw();

// The handlers of DDI_CMD_GET_ADAPTER_INFO and DDI_CMD_GET_DISPLAY_MODE.
u32 DxAdapterInfoHandler(struct DxDeviceContext *context, const DdiCommand *cmd);
u32 DxAdapterDisplayModeHandler(struct DxDeviceContext *context, const DdiCommand *cmd);
// Installs both handlers.
void DxAdapterRegister();
