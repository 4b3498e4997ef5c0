/*
 * These tests pin down the compatibility tables and the lookups over them. The steps follow the
 * path an adapter takes: vendor and device ids become a vendor code and a device class, the system
 * version word becomes an OS code, and those three with the driver version select rule flags. The
 * class alone also selects two quality levels, and the code alone a vendor name. Most expectations
 * are exact table values, so editing a row can require editing a case here.
 */
#include "engine/gr/dx9/dxcompat.h"

#include <gtest/gtest.h>
#include <string>

namespace dxcompat_test {

namespace {

TEST(DxCompat, TheTablesHaveTheirRows) {
    u32 devices, rules;
    // Checking the first and last vendor as well as the counts catches rows added, dropped or
    // moved at either end.
    const DxCompatDevice *deviceTable = DxCompatGetDevices(&devices);
    DxCompatGetRules(&rules);
    EXPECT_EQ(devices, 129u);
    EXPECT_EQ(rules, 62u);
    EXPECT_EQ(deviceTable[0].vendorId, 0x121Au);
    EXPECT_EQ(deviceTable[devices - 1].vendorId, 0x1023u);
}

TEST(DxCompat, DevicesAreClassifiedByTheFirstMatchingRow) {
    // A known vendor keeps its code even when no range matches, as with 0x10DE/0xFFFF giving 6 and
    // 0; an unknown vendor gives 0 for both.
    struct Case {
        u32 vendor, device, code, deviceClass;
    } cases[] = {
        {0x10DE, 0x0324, 6, 47},                          // 0x0321-0x0324 comes before 0x0324-0x032C
        {0x10DE, 0x0325, 6, 48}, {0x10DE, 0x031A, 6, 46}, // 0x0310-0x031F comes before 0x031A-0x031B
        {0x1002, 0x4337, 3, 10},                          // not 11
        {0x1023, 0x9880, 9, 0},                           // the vendor's only range is empty
        {0x1023, 0x9800, 9, 0},  {0x12D2, 0x0018, 6, 38},
        {0x10DE, 0xFFFF, 6, 0}, // a known vendor's unknown device
        {0xABCD, 0x0001, 0, 0},  {0x8086, 0x2582, 4, 30},
        {0x1039, 0x6300, 8, 56},
    };
    for (const Case &c : cases) {
        // Both outputs start at 99, which no case expects, so a lookup that leaves one unwritten
        // fails even where 0 is the right answer.
        u32 code = 99, deviceClass = 99;
        DxCompatFindDevice(c.vendor, c.device, &code, &deviceClass);
        EXPECT_EQ(code, c.code) << std::hex << c.vendor << " " << c.device;
        EXPECT_EQ(deviceClass, c.deviceClass) << std::hex << c.vendor << " " << c.device;
    }
}

// The low byte is the major version and the next byte the minor: 0x0105 is 5.1, and 0x5A04 is
// 4.90. In 0xC0000A04 the upper half does not affect the result, leaving 4.10.
TEST(DxCompat, SystemVersionWordsMapToCodes) {
    EXPECT_EQ(DxCompatOsCode(0x0004), (u32)DX_OS_WIN95);
    EXPECT_EQ(DxCompatOsCode(0xC0000A04), (u32)DX_OS_WIN98);
    EXPECT_EQ(DxCompatOsCode(0x5A04), (u32)DX_OS_WINME);
    EXPECT_EQ(DxCompatOsCode(0x0005), (u32)DX_OS_WIN2000);
    EXPECT_EQ(DxCompatOsCode(0x0105), (u32)DX_OS_WINXP);
    EXPECT_EQ(DxCompatOsCode(0x0006), (u32)DX_OS_VISTA);
    EXPECT_EQ(DxCompatOsCode(0x0106), (u32)DX_OS_OTHER); // 6.1
    EXPECT_EQ(DxCompatOsCode(0x0205), (u32)DX_OS_OTHER); // 5.2
    EXPECT_EQ(DxCompatOsCode(0), (u32)DX_OS_OTHER);      // Linux
}

TEST(DxCompat, RulesAddTheFlagsOfEveryMatch) {
    const u64 any = DxDriverVersion(6, 14, 10, 7000);
    // Flags are compared whole, so an extra rule fails as surely as a missing one. Nvidia class 47
    // on 98 gives 0x10800 for any vendor on 98, 0x1000000 for the class, and 0x2 more. Driver
    // ranges exclude their upper end: at build 5673 the 0x208 seen at 5664 is gone.
    struct Case {
        const char *what;
        u32 code, deviceClass, os;
        u64 driver;
        u32 flags;
    } cases[] = {
        {"unknown vendor on Linux", 0, 0, DX_OS_OTHER, any, 0},
        {"any vendor on 98", 0, 0, DX_OS_WIN98, any, 0x10800},
        {"nvidia on 98", 6, 47, DX_OS_WIN98, any, 0x1010802},
        {"nvidia class 47, recent", 6, 47, DX_OS_OTHER, any, 0x1000000},
        {"nvidia class 47, haze driver", 6, 47, DX_OS_OTHER, DxDriverVersion(6, 14, 10, 5664), 0x1400208},
        {"upper bound excluded", 6, 47, DX_OS_OTHER, DxDriverVersion(6, 14, 10, 5673), 0x1400000},
        {"below 6", 6, 0, DX_OS_OTHER, DxDriverVersion(5, 13, 1, 1240), 0x1804100},
        {"nvidia 41", 6, 41, DX_OS_OTHER, any, 0x1200001},
        {"nvidia 43", 6, 43, DX_OS_OTHER, any, 0x1200401},
        {"nvidia on Vista", 6, 44, DX_OS_VISTA, any, 0x1002001},
        {"ati 13, old driver", 3, 13, DX_OS_OTHER, DxDriverVersion(6, 14, 10, 6094), 0x400050},
        {"ati 13, upper bound", 3, 13, DX_OS_OTHER, DxDriverVersion(6, 14, 10, 6497), 0x10},
        {"ati on 95 from 4.14.1.512", 3, 0, DX_OS_WIN95, DxDriverVersion(4, 14, 1, 512), 0x10800},
        {"intel 30", 4, 30, DX_OS_OTHER, any, 0x140000C0},
        {"intel 27", 4, 27, DX_OS_OTHER, any, 0x8001080},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DxCompatRuleFlags(c.code, c.deviceClass, c.os, c.driver), c.flags) << c.what;
}

TEST(DxCompat, QualityLevelsAndVendorNames) {
    // The two levels are independent: class 13 gives 1 and 0, class 47 gives 0 and 1.
    struct Case {
        u32 deviceClass, level1, level2;
    } cases[] = {{13, 1, 0}, {21, 1, 1}, {25, 2, 2}, {26, 0, 0}, {47, 0, 1}, {0, 2, 2}, {53, 2, 2}};
    for (const Case &c : cases) {
        u32 level1, level2;
        DxCompatQualityLevels(c.deviceClass, &level1, &level2);
        EXPECT_EQ(level1, c.level1) << c.deviceClass;
        EXPECT_EQ(level2, c.level2) << c.deviceClass;
    }
    EXPECT_STREQ(DxCompatVendorName(2), "3dlabs");
    EXPECT_STREQ(DxCompatVendorName(6), "nvidia");
    EXPECT_STREQ(DxCompatVendorName(8), "sis");
    // A null name does not mean an unrecognised vendor: 0x1023 is classified as code 9 above, yet
    // 9 has no name.
    EXPECT_EQ(DxCompatVendorName(1), nullptr);
    EXPECT_EQ(DxCompatVendorName(7), nullptr);
    EXPECT_EQ(DxCompatVendorName(9), nullptr);
}

} // namespace

} // namespace dxcompat_test
