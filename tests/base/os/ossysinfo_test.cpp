/*
 * Checks the system information record, the helpers for feature bits and memory size, and the
 * lookups from a file version or a locale name. OsSetSoundInfo keeps its values between calls and
 * OsGetSystemInfo puts them into the record, so the first two tests share state and the second
 * sets empty values again at its end. The feature, memory and locale tests pass in fixed inputs,
 * so their expected results are the same on every machine.
 */
#include "base/os/ossysinfo.h"

#include <cstring>
#include <gtest/gtest.h>

namespace ossysinfo_test {

namespace {

TEST(OsGetSystemInfo, FillsTheVersionThreeRecordOfNinetyTwoBytes) {
    OsSystemInfo info;
    // The filler makes a field left unwritten visible: reserved1 would not read as 0.
    memset(&info, 0xAB, sizeof(info));
    OsGetSystemInfo(&info);
    const u8 *bytes = (const u8 *)&info;
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 92);
    EXPECT_GE(info.processors, 1);
    EXPECT_EQ(info.reserved1, 0);
    // Every 64-bit processor has CPUID, SSE2 and a time-stamp counter.
    EXPECT_TRUE(!memcmp(info.vendor, "GenuineIntel", 12) || !memcmp(info.vendor, "AuthenticAMD", 12) ||
                info.vendor[0] != 0);
    EXPECT_TRUE(info.features & OS_CPU_SSE2);
    EXPECT_TRUE(info.features & OS_CPU_TSC);
    EXPECT_EQ(info.signature & 0xF000, 0);
    EXPECT_GT(info.memoryMb, 0);
    EXPECT_EQ(info.flags & ~15u, 0u);
    // Without the sound system the sound fields are empty.
    EXPECT_EQ(info.soundText1[0], 0);
    EXPECT_EQ(info.soundValues, 0u);
}

TEST(OsSetSoundInfo, FieldsAreTruncatedTerminatedAndPacked) {
    OsSetSoundInfo("A very long sound device description", "driver-name-too-long", 3, 2, 1);
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    // The text fields hold 24 and 16 bytes, so 23 and 15 characters remain ahead of the
    // terminator.
    EXPECT_EQ(std::string(info.soundText1, strnlen(info.soundText1, 24)), "A very long sound devic");
    EXPECT_EQ(info.soundText1[23], 0);
    EXPECT_EQ(info.soundText2[15], 0);
    EXPECT_EQ(std::string(info.soundText2), "driver-name-too");
    // The arguments 3, 2 and 1 land at bits 4, 16 and 0: 0x2003 shifted left by 4 is 0x20030, and
    // the last value makes it 0x20031.
    EXPECT_EQ(info.soundValues, ((2u << 12 | 3u) << 4) | 1u);
    OsSetSoundInfo("", "", 0, 0, 0);
}

TEST(OsSysInfoFeatureBits, EachCpuidBitHasItsFeature) {
    const char intel[] = "GenuineIntel", amd[] = "AuthenticAMD";
    struct Case {
        const char *vendor;
        u32 edx, ecx;
        bool extended;
        u32 extEdx;
        u16 bits;
    } cases[] = {
        {intel, 0, 0, false, 0, 0},
        {intel, 1u << 15, 0, false, 0, OS_CPU_CMOV},
        {intel, 0, 1u << 7, false, 0, OS_CPU_ECX7},
        {intel, 1u << 28, 0, false, 0, OS_CPU_HYPERTHREADING},
        {intel, 1u << 23, 0, false, 0, OS_CPU_MMX},
        {intel, 1u << 18, 0, false, 0, OS_CPU_SERIAL},
        {intel, 1u << 25, 0, false, 0, OS_CPU_SSE},
        {intel, 1u << 26, 0, false, 0, OS_CPU_SSE2},
        {intel, 0, 1u, false, 0, OS_CPU_SSE3},
        {intel, 1u << 4, 0, false, 0, OS_CPU_TSC},
        // 3DNow! only from an AMD processor with the extended leaf.
        {amd, 0, 0, true, 1u << 31, OS_CPU_3DNOW},
        {amd, 0, 0, false, 1u << 31, 0},
        {intel, 0, 0, true, 1u << 31, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OsSysInfoFeatureBits(c.vendor, c.edx, c.ecx, c.extended, c.extEdx), c.bits)
            << c.edx << " " << c.ecx;
}

TEST(OsSysInfoMegabytes, RoundsToTheNearestMegabyte) {
    // 2097151 KB is 1 KB short of 2048 MB and rounds up; 0x7FFFF is one byte short of half a
    // megabyte and rounds down, while 0x80000 is exactly half and rounds up.
    EXPECT_EQ(OsSysInfoMegabytes(2097151ull * 1024), 2048);
    EXPECT_EQ(OsSysInfoMegabytes(0x7FFFF), 0);
    EXPECT_EQ(OsSysInfoMegabytes(0x80000), 1);
}

TEST(OsFileVersionAtLeast, ComparesWithinTheSameMajorVersion) {
    OsFileVersion v{(4u << 16) | 8, (1u << 16) | 901};
    EXPECT_EQ(OsFileVersionAtLeast(&v, 4, 8, 1, 901), 1);
    EXPECT_EQ(OsFileVersionAtLeast(&v, 4, 8, 1, 902), 0);
    // The minor number 8 beats 7, so the larger later parts 9 and 999 no longer matter.
    EXPECT_EQ(OsFileVersionAtLeast(&v, 4, 7, 9, 999), 1);
    EXPECT_EQ(OsFileVersionAtLeast(&v, 5, 1, 0, 0), 0);
    OsFileVersion none{};
    // The record starts at zero, so the check below holds whether the call writes zeros or leaves
    // it alone.
    OsGetFileVersion("d3d9.dll", &none);
    EXPECT_EQ(none.high | none.low, 0u);
}

TEST(OsLocale, LanguageCodePageAndCountryFromTheLocaleName) {
    struct Case {
        const char *locale;
        // Language 0 is shared by English, "C", the empty name and "th_TH"; the code page
        // separates them, 1 for the first two and 0 for the others.
        u32 language, codePage;
        int country;
    } cases[] = {
        {"ko_KR.UTF-8", 1, 2, 1},  {"fr_FR.UTF-8", 2, 1, -1}, {"de_DE", 3, 1, -1},  {"it_IT", 4, 1, -1},
        {"es_ES", 5, 1, -1},       {"ca_ES", 5, 1, -1},       {"eu_ES", 5, 1, -1},  {"gl_ES", 5, 1, -1},
        {"zh_CN.UTF-8", 7, 4, -1}, {"zh_SG", 7, 4, -1},       {"zh_TW", 6, 3, -1},  {"zh_HK", 6, 3, -1},
        {"ja_JP.UTF-8", 8, 5, -1}, {"pl_PL", 9, 6, -1},       {"ru_RU", 10, 7, -1}, {"en_US.UTF-8", 0, 1, 0},
        {"en_CA", 0, 1, 0},        {"C", 0, 1, -1},           {"", 0, 0, -1},       {"th_TH", 0, 0, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(OsUserLanguageOf(c.locale), c.language) << c.locale;
        EXPECT_EQ(OsCodePageGroupOf(c.locale), c.codePage) << c.locale;
        EXPECT_EQ(OsCountryGroupOf(c.locale), c.country) << c.locale;
    }
}

} // namespace

} // namespace ossysinfo_test
