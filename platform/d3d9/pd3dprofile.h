// Adapter profiles: what the software device says about the machine. A profile names the system's
// version word and one or more display adapters, each with its ids, driver version, capabilities, the
// formats it takes as textures, render targets and depth buffers, its multisampling, display modes and
// video memory.
//
// The profile in use is the one the test control set, else the one $TN_D3D9_PROFILE names: a built-in
// name or the path of a profile file. Unset, the built-in "soft" is used. A faulty file is not used: its
// first fault is reported by Pd3dGetProfileError (file and line) and "soft" stands in.
//
// Profile files hold "key = value" lines; lines whose first character is '#' are comments. Keys before the
// first "[adapter]" line may describe the machine ("base" picks the built-in profile the file starts from,
// "soft" by default, and must come first; "os_version"). Each "[adapter]" line starts the next adapter from
// the base's first adapter; the other keys describe the current adapter (a first one when no "[adapter]"
// line came yet). A file without adapter keys describes the base's adapters. Numbers are decimal or
// 0x-hexadecimal; lists are separated by spaces or commas.
//   description, driver, device_name                     texts
//   vendor_id, device_id, subsys_id, revision            numbers
//   driver_version                                        a.b.c.d
//   vertex_shader, pixel_shader                           "none", "major.minor" or the version word
//   dev_caps, caps2, cursor_caps, texture_caps, texture_filter_caps, cube_texture_filter_caps,
//   presentation_intervals
//   max_texture_width, max_texture_height, max_anisotropy, max_texture_blend_stages,
//   max_simultaneous_textures, max_user_clip_planes, max_vertex_shader_const, max_streams,
//   max_stream_stride, max_primitive_count, max_vertex_index, simultaneous_render_targets   numbers
//   hardware_rasterization, hardware_transform_and_light  yes or no (the device-capability bits)
//   texture_formats, render_target_formats, depth_formats format names (A8R8G8B8 or D3DFMT_A8R8G8B8)
//   multisample                                           sample counts 2..16 offered, or "none"
//   nonmaskable_quality                                   quality levels of non-maskable multisampling
//   modes                                                 WIDTHxHEIGHTxBITS@HZ ... (bits 32 or 16)
//   desktop_mode                                          WIDTHxHEIGHTxBITS@HZ
//   video_memory                                          bytes, or "N MB"
//   dxdiag_display_memory                                 the DxDiag text, or "none" for no such property
#pragma once

#include "platform/d3d9/d3d9types.h"

#include <string>
#include <vector>

struct Pd3dMode {
    u32 width;
    u32 height;
    u32 refreshRate;
    D3DFORMAT format;
};

struct Pd3dAdapterProfile {
    std::string description;
    std::string driver;
    std::string deviceName;
    u32 vendorId = 0;
    u32 deviceId = 0;
    u32 subSysId = 0;
    u32 revision = 0;
    u64 driverVersion = 0;
    D3DCAPS9 caps = {}; // DeviceType and AdapterOrdinal are filled when answered
    std::vector<D3DFORMAT> textureFormats;
    std::vector<D3DFORMAT> renderTargetFormats;
    std::vector<D3DFORMAT> depthFormats;
    std::vector<u32> multiSamples; // sample counts offered as maskable multisampling
    u32 nonMaskableQualities = 0;  // 0: no non-maskable multisampling
    std::vector<Pd3dMode> modes;   // in the order the runtime lists them
    Pd3dMode desktop = {};
    u64 videoMemory = 0; // bytes
    bool hasDxDiagText = true;
    std::string dxDiagText; // empty: "<video memory in MB>.0 MB"
};

struct Pd3dProfile {
    std::string name;
    u32 osVersion = 0;
    std::vector<Pd3dAdapterProfile> adapters;
};

// The built-in profiles: "soft" (the software device: vertex shaders 1.1, pixel shaders 1.4, 8 stages,
// textures of any size, render-target textures, a colour hardware cursor, 256 MB), "nvidia", "ati", "intel"
// and "trident" (adapters of those vendors), "nohwrast" (an adapter without hardware rasterization),
// "nocursor" (the software device without a hardware cursor), "nonmaskable" (only non-maskable
// multisampling) and "win98" (the software device on that system).
const std::vector<std::string> &Pd3dProfileBuiltInNames();
bool Pd3dProfileBuiltIn(const std::string &name, Pd3dProfile *profile);
// Reads profile text. On a fault returns false with "<fileName>:<line>: <what>" in *error.
bool Pd3dProfileParse(const std::string &text, const std::string &fileName, Pd3dProfile *profile,
                      std::string *error);
// A built-in name or a file path; on failure *profile is "soft" and *error says why.
bool Pd3dProfileLoad(const std::string &nameOrPath, Pd3dProfile *profile, std::string *error);
// The profile in use (see above); reads $TN_D3D9_PROFILE again on every call unless the test control
// set one.
Pd3dProfile Pd3dProfileCurrent();

// Format names as profile files and the call log write them ("A8R8G8B8", "DXT1"); null when unknown.
const char *Pd3dFormatName(D3DFORMAT format);
bool Pd3dFormatFromName(const std::string &name, D3DFORMAT *format);
