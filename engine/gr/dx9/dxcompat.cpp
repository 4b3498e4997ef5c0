/*
 * Turns an adapter's identifier into compatibility flags, two quality levels and a vendor name by
 * linear scans over constant tables. DxCompatClassify drives the rest: the PCI ids become a vendor
 * code and device class, the version word becomes a system code, and these with the driver version
 * select the rules whose flags are OR-ed together. The device class alone picks the quality
 * levels, the vendor code alone the name. These small codes tie the tables together, so
 * renumbering a class in the device table means renumbering it in the rule and quality tables too.
 * No state is kept between calls.
 */
#include "engine/gr/dx9/dxcompat.h"

#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxbind.h"
#include "platform/d3d9/pd3dsys.h"

namespace {

// {PCI vendor id, lowest device id, highest device id, vendor code, device class}, searched in order.
const DxCompatDevice s_devices[] = {
    {0x121A, 0x0003, 0x0004, 1, 1},
    {0x121A, 0x0005, 0x0005, 1, 2},
    {0x121A, 0x0007, 0x0007, 1, 3},
    {0x121A, 0x0009, 0x0009, 1, 4},

    {0x3D3D, 0x0004, 0x0005, 2, 5},
    {0x3D3D, 0x1004, 0x1004, 2, 5},
    {0x3D3D, 0x0007, 0x0007, 2, 6},
    {0x3D3D, 0x0009, 0x0009, 2, 6},
    {0x3D3D, 0x0100, 0x0100, 2, 6},
    {0x3D3D, 0x0301, 0x0301, 2, 6},
    {0x3D3D, 0x3D04, 0x3D07, 2, 6},
    {0x3D3D, 0x000A, 0x000A, 2, 7},

    {0x1002, 0x4742, 0x4750, 3, 8},
    {0x1002, 0x4C47, 0x4C54, 3, 8},
    {0x1002, 0x5041, 0x5058, 3, 9},
    {0x1002, 0x5245, 0x534E, 3, 9},
    {0x1002, 0x4C46, 0x4C46, 3, 9},
    {0x1002, 0x4335, 0x4337, 3, 10},
    {0x1002, 0x4337, 0x4337, 3, 11},
    {0x1002, 0x4C59, 0x4C5A, 3, 11},
    {0x1002, 0x4C57, 0x4C57, 3, 12},
    {0x1002, 0x4237, 0x4237, 3, 13},
    {0x1002, 0x4437, 0x4437, 3, 13},
    {0x1002, 0x5159, 0x515A, 3, 13},
    {0x1002, 0xCAB3, 0xCAB3, 3, 13},
    {0x1002, 0x5144, 0x5144, 3, 14},
    {0x1002, 0x5157, 0x5157, 3, 15},
    {0x1002, 0x4242, 0x4242, 3, 16},
    {0x1002, 0x5148, 0x5155, 3, 16},
    {0x1002, 0x4966, 0x496F, 3, 17},
    {0x1002, 0x4C64, 0x4C64, 3, 17},
    {0x1002, 0x4C66, 0x4C66, 3, 17},
    {0x1002, 0x4C67, 0x4C6F, 3, 17},
    {0x1002, 0x514D, 0x516D, 3, 18},
    {0x1002, 0x5833, 0x5838, 3, 18},
    {0x1002, 0x7834, 0x7834, 3, 18},
    {0x1002, 0x5960, 0x5964, 3, 19},
    {0x1002, 0x5940, 0x5942, 3, 19},
    {0x1002, 0x5D44, 0x5D44, 3, 19},
    {0x1002, 0x5C41, 0x5C41, 3, 19},
    {0x1002, 0x5C43, 0x5C43, 3, 19},
    {0x1002, 0x5C61, 0x5C63, 3, 19},
    {0x1002, 0x4150, 0x4152, 3, 20},
    {0x1002, 0x4E44, 0x4E45, 3, 21},
    {0x1002, 0x4E64, 0x4E65, 3, 21},
    {0x1002, 0x4E50, 0x4E50, 3, 21},
    {0x1002, 0x4148, 0x4148, 3, 22},
    {0x1002, 0x4168, 0x4168, 3, 22},
    {0x1002, 0x4E48, 0x4E49, 3, 22},
    {0x1002, 0x4E4A, 0x4E4B, 3, 22},
    {0x1002, 0x4E68, 0x4E6B, 3, 22},
    {0x1002, 0x5B60, 0x5B60, 3, 23},
    {0x1002, 0x5B70, 0x5B70, 3, 23},
    {0x1002, 0x5B64, 0x5B64, 3, 23},
    {0x1002, 0x5B74, 0x5B74, 3, 23},
    {0x1002, 0x3E50, 0x3E50, 3, 24},
    {0x1002, 0x3E70, 0x3E70, 3, 24},
    {0x1002, 0x3E54, 0x3E54, 3, 24},
    {0x1002, 0x3E74, 0x3E74, 3, 24},
    {0x1002, 0x4A48, 0x4A4E, 3, 25},
    {0x1002, 0x4A68, 0x4A6E, 3, 25},
    {0x1002, 0x5548, 0x5554, 3, 25},
    {0x1002, 0x5568, 0x5568, 3, 25},

    {0x8086, 0x7800, 0x7800, 4, 26},
    {0x8086, 0x7120, 0x712A, 4, 27},
    {0x8086, 0x1132, 0x1132, 4, 28},
    {0x8086, 0x2562, 0x2562, 4, 29},
    {0x8086, 0x2582, 0x2582, 4, 30},
    {0x8086, 0x2782, 0x2782, 4, 30},
    {0x8086, 0x2592, 0x2592, 4, 30},
    {0x8086, 0x2792, 0x2792, 4, 30},
    {0x8086, 0x2772, 0x2772, 4, 31},
    {0x8086, 0x2776, 0x2776, 4, 31},
    {0x8086, 0x27A2, 0x27A2, 4, 31},
    {0x8086, 0x27A6, 0x27A6, 4, 31},
    {0x8086, 0x2972, 0x2973, 4, 31},
    {0x8086, 0x29A2, 0x29A3, 4, 32},
    {0x8086, 0x2A02, 0x2A03, 4, 32},
    {0x8086, 0x2992, 0x2993, 4, 32},

    {0x102B, 0x1000, 0x1001, 5, 33},
    {0x102B, 0x0520, 0x0521, 5, 34},
    {0x102B, 0x0525, 0x0525, 5, 35},
    {0x102B, 0x1525, 0x1525, 5, 36},
    {0x102B, 0x1527, 0x1527, 5, 37},
    {0x102B, 0x2527, 0x2527, 5, 37},

    {0x12D2, 0x0018, 0x0019, 6, 38},

    {0x10DE, 0x0020, 0x0020, 6, 39},
    {0x10DE, 0x0028, 0x002D, 6, 40},
    {0x10DE, 0x00A0, 0x00A0, 6, 40},
    {0x10DE, 0x002E, 0x002F, 6, 40},
    {0x10DE, 0x0100, 0x010F, 6, 41},
    {0x10DE, 0x0110, 0x011F, 6, 42},
    {0x10DE, 0x0150, 0x015F, 6, 42},
    {0x10DE, 0x0170, 0x0173, 6, 42},
    {0x10DE, 0x0174, 0x017C, 6, 45},
    {0x10DE, 0x0180, 0x018F, 6, 42},
    {0x10DE, 0x0200, 0x020F, 6, 43},
    {0x10DE, 0x0250, 0x025F, 6, 44},
    {0x10DE, 0x0280, 0x028F, 6, 44},
    {0x10DE, 0x0300, 0x030F, 6, 46},
    {0x10DE, 0x0310, 0x031F, 6, 46},
    {0x10DE, 0x0321, 0x0324, 6, 47},
    {0x10DE, 0x0330, 0x0338, 6, 46},
    {0x10DE, 0x0341, 0x0343, 6, 46},
    {0x10DE, 0x031A, 0x031B, 6, 48},
    {0x10DE, 0x0324, 0x032C, 6, 48},
    {0x10DE, 0x014F, 0x014F, 6, 49},
    {0x10DE, 0x0221, 0x0221, 6, 49},
    {0x10DE, 0x00F3, 0x00F3, 6, 49},
    {0x10DE, 0x0161, 0x0162, 6, 49},
    {0x10DE, 0x0167, 0x0167, 6, 49},
    {0x10DE, 0x0164, 0x0164, 6, 49},
    {0x10DE, 0x00F1, 0x00F2, 6, 50},
    {0x10DE, 0x0140, 0x0148, 6, 50},
    {0x10DE, 0x0040, 0x004E, 6, 51},
    {0x10DE, 0x00F0, 0x00F0, 6, 51},
    {0x10DE, 0x00F9, 0x00F9, 6, 51},
    {0x10DE, 0x00C0, 0x00C1, 6, 51},
    {0x10DE, 0x00C2, 0x00C2, 6, 51},
    {0x10DE, 0x00C8, 0x00C8, 6, 51},
    {0x10DE, 0x00C9, 0x00C9, 6, 51},
    {0x10DE, 0x0091, 0x0092, 6, 52},
    {0x10DE, 0x0099, 0x0099, 6, 52},

    {0x5333, 0x8A20, 0x8A21, 7, 53},
    {0x5333, 0x8A22, 0x8A23, 7, 54},
    {0x5333, 0x8C10, 0x8C12, 7, 54},
    {0x5333, 0x9102, 0x9102, 7, 55},

    {0x1039, 0x6300, 0x6300, 8, 56},

    // Its range is empty (lowest above highest): the vendor gets its code, no device a class.
    {0x1023, 0x9880, 0x9800, 9, 57},
};

// As the inclusive lower bound, 0 lets every version through, because an unsigned version cannot
// be below it.
constexpr u64 ANY_LOW = 0;
constexpr u64 ANY_HIGH = 0xFFFFFFFFFFFFFFFF; // 65535.65535.65535.65535, exclusive
// Short form for the rule table. The first part lands in the top 16 bits, so a plain integer
// comparison orders versions part by part. V(6, 14, 10, 5664) is 0x0006000E000A1620. Each part
// must stay below 65536, or it would spill into the part above it.
constexpr u64 V(u64 a, u64 b, u64 c, u64 d) {
    return DxDriverVersion(a, b, c, d);
}

// {vendor code, device class, system code, lowest driver version, highest (exclusive), flags}; 0: any.
const DxCompatRule s_rules[] = {
    {3, 8, 0, ANY_LOW, ANY_HIGH, 0x8000},
    {3, 9, 0, ANY_LOW, ANY_HIGH, 0x8000},
    {6, 38, 0, ANY_LOW, ANY_HIGH, 0x20},
    {6, 0, 0, ANY_LOW, V(6, 0, 0, 0), 0x4000},
    {6, 0, 0, V(4, 13, 1, 1240), V(4, 13, 1, 1241), 0x100},
    {6, 0, 0, V(5, 13, 1, 1240), V(5, 13, 1, 1241), 0x100},
    {6, 0, 0, ANY_LOW, V(6, 13, 10, 4072), 0x800000},
    {6, 41, 0, ANY_LOW, ANY_HIGH, 0x200000},
    {6, 42, 0, ANY_LOW, ANY_HIGH, 0x200000},
    {6, 43, 0, ANY_LOW, ANY_HIGH, 0x200000},
    {6, 43, 0, ANY_LOW, ANY_HIGH, 0x400},
    {6, 41, 0, ANY_LOW, ANY_HIGH, 0x1},
    {6, 42, 0, ANY_LOW, ANY_HIGH, 0x1},
    {6, 43, 0, ANY_LOW, ANY_HIGH, 0x1},
    {6, 44, 0, ANY_LOW, ANY_HIGH, 0x1},
    {6, 0, 0, ANY_LOW, ANY_HIGH, 0x1000000},
    {3, 13, 0, ANY_LOW, ANY_HIGH, 0x10},
    {3, 14, 0, ANY_LOW, ANY_HIGH, 0x10},
    {3, 15, 0, ANY_LOW, ANY_HIGH, 0x10},
    {6, 46, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x8},
    {6, 46, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x8},
    {6, 47, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x8},
    {6, 47, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x8},
    {6, 48, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x8},
    {6, 48, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x8},
    {4, 0, 0, ANY_LOW, ANY_HIGH, 0x80},
    {6, 0, DX_OS_WIN98, ANY_LOW, ANY_HIGH, 0x2},
    {6, 0, DX_OS_WINME, ANY_LOW, ANY_HIGH, 0x2},
    {3, 13, 0, V(4, 14, 10, 6094), V(4, 14, 10, 6497), 0x40},
    {3, 13, 0, V(6, 14, 10, 6094), V(6, 14, 10, 6497), 0x40},
    {3, 10, 0, V(4, 14, 10, 6094), V(4, 14, 10, 6497), 0x40},
    {3, 10, 0, V(6, 14, 10, 6094), V(6, 14, 10, 6497), 0x40},
    {4, 27, 0, ANY_LOW, ANY_HIGH, 0x1000},
    {6, 39, 0, ANY_LOW, ANY_HIGH, 0x1000},
    {6, 40, 0, ANY_LOW, ANY_HIGH, 0x1000},
    {6, 0, 0, V(4, 14, 10, 5664), V(4, 14, 10, 5673), 0x200},
    {6, 0, 0, V(6, 14, 10, 5664), V(6, 14, 10, 5673), 0x200},
    {3, 16, 0, ANY_LOW, ANY_HIGH, 0x20000},
    {3, 17, 0, ANY_LOW, ANY_HIGH, 0x20000},
    {3, 18, 0, ANY_LOW, ANY_HIGH, 0x20000},
    {3, 19, 0, ANY_LOW, ANY_HIGH, 0x20000},
    {4, 30, 0, ANY_LOW, ANY_HIGH, 0x4000040},
    {4, 31, 0, ANY_LOW, ANY_HIGH, 0x4000040},
    {4, 32, 0, ANY_LOW, ANY_HIGH, 0x4000040},
    {4, 26, 0, ANY_LOW, ANY_HIGH, 0x8000000},
    {4, 27, 0, ANY_LOW, ANY_HIGH, 0x8000000},
    {4, 28, 0, ANY_LOW, ANY_HIGH, 0x8000000},
    {4, 29, 0, ANY_LOW, ANY_HIGH, 0x8000000},
    {4, 30, 0, ANY_LOW, ANY_HIGH, 0x10000000},
    {4, 31, 0, ANY_LOW, ANY_HIGH, 0x10000000},
    {4, 32, 0, ANY_LOW, ANY_HIGH, 0x10000000},
    {3, 0, DX_OS_WIN95, V(4, 14, 1, 512), ANY_HIGH, 0x10800},
    {3, 0, DX_OS_WIN98, V(4, 14, 1, 512), ANY_HIGH, 0x10800},
    {3, 0, DX_OS_WINME, V(4, 14, 1, 512), ANY_HIGH, 0x10800},
    {0, 0, DX_OS_WIN95, ANY_LOW, ANY_HIGH, 0x10800},
    {0, 0, DX_OS_WIN98, ANY_LOW, ANY_HIGH, 0x10800},
    {0, 0, DX_OS_WINME, ANY_LOW, ANY_HIGH, 0x10800},
    {6, 0, DX_OS_VISTA, ANY_LOW, ANY_HIGH, 0x2000},
    {3, 0, 0, V(4, 14, 10, 0), V(4, 14, 10, 9138), 0x400000},
    {3, 0, 0, V(6, 14, 10, 0), V(6, 14, 10, 6476), 0x400000},
    {6, 0, 0, V(4, 14, 10, 0), V(4, 14, 10, 6176), 0x400000},
    {6, 0, 0, V(6, 14, 10, 0), V(6, 14, 10, 6177), 0x400000},
};

// Quality levels for one device class; DxCompatClassify stores them as the adapter's quality1 and
// quality2.
struct QualityRow {
    u32 deviceClass;
    u32 level1;
    u32 level2;
};

// Classes not listed get 2 and 2; of two rows for one class the later wins.
const QualityRow s_qualities[] = {
    {13, 1, 0}, {14, 1, 0}, {15, 1, 0},

    {16, 1, 1}, {17, 1, 1}, {19, 1, 1}, {20, 1, 1}, {21, 1, 1}, {22, 1, 1}, {23, 1, 1}, {24, 1, 1},
    {30, 1, 1}, {31, 1, 1}, {32, 1, 1}, {43, 1, 1}, {44, 1, 1}, {46, 1, 1}, {49, 1, 1},

    {25, 2, 2}, {50, 2, 2}, {51, 2, 2}, {52, 2, 2},

    {26, 0, 0}, {27, 0, 0}, {28, 0, 0}, {29, 0, 0}, {38, 0, 0}, {39, 0, 0}, {40, 0, 0}, {41, 0, 0},
    {42, 0, 0},

    {45, 0, 1}, {47, 0, 1}, {48, 0, 1},
};

// Keyed by the vendor codes of the device table, not by PCI ids. Codes 1, 7 and 9 occur there but
// have no name here.
const struct {
    u32 code;
    const char *name;
} s_vendorNames[] = {{2, "3dlabs"}, {3, "ati"}, {4, "intel"}, {5, "matrox"}, {6, "nvidia"}, {8, "sis"}};

} // namespace

// The returned pointer refers to the static table itself, so it stays valid for the whole run and
// must not be freed. The count pointer is written unconditionally and may not be null.
const DxCompatDevice *DxCompatGetDevices(u32 *count) {
    *count = arrsize(s_devices);
    return s_devices;
}

// Same contract as DxCompatGetDevices. The order of the rules does not affect the resulting flags,
// since matches are only OR-ed together.
const DxCompatRule *DxCompatGetRules(u32 *count) {
    *count = arrsize(s_rules);
    return s_rules;
}

// The mask drops the high word, so build details there do not matter. The minor version sits in
// the second byte: 0x0A04 is 4.10 and 0x0105 is 5.1. The match is exact, so a new minor version
// needs its own case.
u32 DxCompatOsCode(u32 versionWord) {
    switch (versionWord & 0xFFFF) {
    case 0x0004: return DX_OS_WIN95;
    case 0x0A04: return DX_OS_WIN98;
    case 0x5A04: return DX_OS_WINME;
    case 0x0005: return DX_OS_WIN2000;
    case 0x0105: return DX_OS_WINXP;
    case 0x0006: return DX_OS_VISTA;
    // 6.1 (0x0106), for instance, ends here. DX_OS_OTHER is 0, the value that means any system in
    // a rule, so such a system matches only rules without a system condition, and no rule can
    // single it out.
    default: return DX_OS_OTHER;
    }
}

// Both outputs are cleared first, so the caller may pass uninitialised variables. The first range
// that holds the device decides its class, which makes row order significant where ranges overlap:
// 0x10DE with 0x0324 gets class 47, although a later row also covers it.
void DxCompatFindDevice(u32 vendorId, u32 deviceId, u32 *vendorCode, u32 *deviceClass) {
    *vendorCode = *deviceClass = 0;
    for (const DxCompatDevice &row : s_devices) {
        if (row.vendorId != vendorId) continue;
        *vendorCode = row.vendorCode;
        // Both ends are inclusive. The vendor code was already stored above, so a known vendor
        // with an unlisted device leaves with its code and class 0, and still gets the vendor-wide
        // rules.
        if (deviceId >= row.lowDevice && deviceId <= row.highDevice) {
            *deviceClass = row.deviceClass;
            return;
        }
    }
}

u32 DxCompatRuleFlags(u32 vendorCode, u32 deviceClass, u32 osCode, u64 driverVersion) {
    u32 flags = 0;
    for (const DxCompatRule &rule : s_rules) {
        // An unknown vendor has code 0 and so passes only rules that name no vendor; on Windows 98
        // it gets 0x10800 from them.
        if (rule.vendorCode && rule.vendorCode != vendorCode) continue;
        // Likewise, a device of class 0 is skipped by every rule that names a class.
        if (rule.deviceClass && rule.deviceClass != deviceClass) continue;
        if (rule.osCode && rule.osCode != osCode) continue;
        // The upper bound is exclusive, so a range ending at build 5673 still covers 5672, and the
        // pair 1240 and 1241 covers exactly one build.
        if (driverVersion < rule.lowDriver || driverVersion >= rule.highDriver) continue;
        flags |= rule.flags;
    }
    return flags;
}

// The defaults are written first and a matching row overwrites them. Class 13 gives 1 and 0; class
// 18 and the unknown class 0 have no row and keep 2 and 2.
void DxCompatQualityLevels(u32 deviceClass, u32 *level1, u32 *level2) {
    *level1 = *level2 = 2;
    for (const QualityRow &row : s_qualities) {
        if (row.deviceClass != deviceClass) continue;
        *level1 = row.level1;
        *level2 = row.level2;
    }
}

// The name is a string literal, so the caller neither frees nor modifies it.
const char *DxCompatVendorName(u32 vendorCode) {
    for (const auto &vendor : s_vendorNames)
        if (vendor.code == vendorCode) return vendor.name;
    // Reached for vendor code 0 as well as for codes without a name, so callers have to handle
    // null.
    return nullptr;
}

// Needs adapter->ordinal to be set beforehand, since it selects the adapter to query. The other
// fields used here are overwritten.
void DxCompatClassify(DxAdapter *adapter, IDirect3D9 *d3d) {
    adapter->compatFlags = 0;
    adapter->quality1 = adapter->quality2 = 2;
    D3DADAPTER_IDENTIFIER9 identifier;
    DX_CHECK(d3d->GetAdapterIdentifier(adapter->ordinal, 0, &identifier));
    adapter->deviceId = identifier.DeviceId;
    adapter->vendorId = identifier.VendorId;
    // Left uninitialised because DxCompatFindDevice writes both on every path.
    u32 vendorCode, deviceClass;
    DxCompatFindDevice(identifier.VendorId, identifier.DeviceId, &vendorCode, &deviceClass);
    const u32 osCode = DxCompatOsCode(Pd3dGetVersion());
    // This assigns rather than ORs, so it has to come before the flag added below, which it would
    // otherwise erase.
    adapter->compatFlags = DxCompatRuleFlags(vendorCode, deviceClass, osCode, identifier.DriverVersion);
    // Every adapter takes its clip planes through the projection.
    adapter->compatFlags |= COMPAT_CLIP_PLANES_IN_PROJECTION;
    DxCompatQualityLevels(deviceClass, &adapter->quality1, &adapter->quality2);
    const char *name = DxCompatVendorName(vendorCode);
    u32 length = 0;
    // Widens the name character by character, which suits these plain ASCII names. The bound
    // length + 1 keeps one element free for the terminator, so a longer name would be cut short
    // rather than overrun the array.
    if (name)
        for (; name[length] && length + 1 < arrsize(adapter->vendorName); ++length)
            adapter->vendorName[length] = (wchar)name[length];
    // Runs for a null name too: length is then still 0 and the record holds an empty string.
    adapter->vendorName[length] = 0;
}
