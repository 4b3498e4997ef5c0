// Driver compatibility rules: each display adapter is classified by its PCI vendor and device id, the
// operating system and the driver version; the rules yield compatibility flags that switch features off
// for known-bad combinations, two recommended quality levels and the vendor's short name. The rules are
// data: tables searched in order.
#pragma once

#include "base/core/types.h"
#include "platform/d3d9/d3d9.h"

struct DxAdapter;

// Compatibility flags (the adapter record's flags word).
constexpr u32 COMPAT_CLIP_PLANES_IN_PROJECTION = 0x1; // user clip planes go through the projection
constexpr u32 COMPAT_SETCURSOR_ANSWERED = 0x2;        // the window answers WM_SETCURSOR itself
constexpr u32 COMPAT_RENDER_TARGET_16_NEEDS_16 = 0x4; // 16-bit render targets only on 16-bit back buffers
constexpr u32 COMPAT_NO_HAZE_HEIGHT = 0x8;            // the haze height ramp is ignored
constexpr u32 COMPAT_NO_ANISOTROPY = 0x10;            // anisotropic filtering is not reported
constexpr u32 COMPAT_NOTED_20 = 0x20;                 // shown in the device report only
constexpr u32 COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40;
constexpr u32 COMPAT_NOTED_80 = 0x80;       // shown in the device report only
constexpr u32 COMPAT_NO_LOCK_HINTS = 0x100; // buffers locked without discard or no-overwrite
constexpr u32 COMPAT_NO_MULTISAMPLING = 0x200;
constexpr u32 COMPAT_NO_BUMP_MAPPING = 0x400;
constexpr u32 COMPAT_NO_PIXEL_SHADERS = 0x800;
constexpr u32 COMPAT_NO_RENDER_TARGET_TEXTURES = 0x1000;
constexpr u32 COMPAT_RESET_ENDS_SCENE_ONLY = 0x2000;
constexpr u32 COMPAT_WINDOWED_DEPTH_D16 = 0x4000;
constexpr u32 COMPAT_NO_32BIT_TEXTURE_FORMATS = 0x8000;
constexpr u32 COMPAT_NO_VERTEX_SHADERS = 0x10000;
constexpr u32 COMPAT_SOFTWARE_SKINNING = 0x20000;
constexpr u32 COMPAT_NO_WINDOWED_MODE = 0x40000;
constexpr u32 COMPAT_CLEAR_ALWAYS_COLOR = 0x80000;
constexpr u32 COMPAT_AVOID_DXT1 = 0x200000;
constexpr u32 COMPAT_OUTDATED_DRIVER = 0x400000;
constexpr u32 COMPAT_RENDER_TARGET_ALWAYS_DEPTH = 0x800000;
constexpr u32 COMPAT_NOTED_1000000 = 0x1000000; // shown in the device report only
constexpr u32 COMPAT_SOFTWARE_VERTEX_SHADERS = 0x4000000;
constexpr u32 COMPAT_VIDEO_MEMORY_16MB = 0x8000000;
constexpr u32 COMPAT_VIDEO_MEMORY_64MB = 0x10000000;

// Operating-system codes.
enum : u32 {
    DX_OS_OTHER,
    DX_OS_WIN95,
    DX_OS_WIN98,
    DX_OS_WINME,
    DX_OS_WIN2000,
    DX_OS_WINXP,
    DX_OS_VISTA,
};

// Driver versions a.b.c.d as the runtime's 64-bit DriverVersion holds them.
constexpr u64 DxDriverVersion(u64 a, u64 b, u64 c, u64 d) {
    return (a << 48) | (b << 32) | (c << 16) | d;
}

struct DxCompatDevice {
    u32 vendorId;
    u32 lowDevice;
    u32 highDevice;
    u32 vendorCode;
    u32 deviceClass;
};

// A rule matches when vendor code, class and system are equal or 0 (any) and the driver version lies in
// [lowDriver, highDriver).
struct DxCompatRule {
    u32 vendorCode;
    u32 deviceClass;
    u32 osCode;
    u64 lowDriver;
    u64 highDriver;
    u32 flags;
};

const DxCompatDevice *DxCompatGetDevices(u32 *count);
const DxCompatRule *DxCompatGetRules(u32 *count);

// The code of the system from the low word of its version word (major in the low byte).
u32 DxCompatOsCode(u32 versionWord);
// Vendor code (0 for an unknown vendor) and device class (0 for an unknown device).
void DxCompatFindDevice(u32 vendorId, u32 deviceId, u32 *vendorCode, u32 *deviceClass);
// The flags of every matching rule.
u32 DxCompatRuleFlags(u32 vendorCode, u32 deviceClass, u32 osCode, u64 driverVersion);
void DxCompatQualityLevels(u32 deviceClass, u32 *level1, u32 *level2);
// The vendor's short name, or null.
const char *DxCompatVendorName(u32 vendorCode);
// Fills the record's compatibility flags, ids, quality levels and vendor name from the adapter's
// identifier and the system's version word.
void DxCompatClassify(DxAdapter *adapter, IDirect3D9 *d3d);
