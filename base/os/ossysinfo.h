// The machine the program runs on, in the fixed 92-byte record the server receives after login and the
// crash report prints, and the three locale questions (code page, language, country).
#pragma once

#include "base/core/types.h"

#include <cstddef>

#pragma pack(push, 1)
struct OsSystemInfo {
    u8 version;      // 3
    u8 reserved0;    // 0
    u16 size;        // 92
    u8 processors;   // low byte of the processor count
    u8 reserved1;    // 0
    u16 features;    // OS_CPU_...
    u16 clockMhz;    // 0 without a time-stamp counter
    u16 signature;   // CPUID leaf 1 EAX & 0xFFF: family, model, stepping
    char vendor[12]; // CPUID leaf 0, not terminated
    u8 osMajor;      // operating-system version
    u8 osMinor;
    u16 memoryMb;      // physical memory, rounded to the nearest MB
    u32 flags;         // OS_SYSINFO_...
    u32 displayDevice; // display adapter 0
    u32 displayDriverBuild;
    u32 displayVendor;
    u16 videoMemoryMb;
    u16 directXLevel; // 0x9020, 0x8161, 0x8120, 0x8020 or 0
    char soundText1[24];
    char soundText2[16];
    u32 soundValues; // ((second << 12) | first) << 4 | third
};
#pragma pack(pop)
static_assert(sizeof(OsSystemInfo) == 92, "the record's size is fixed by the wire");
static_assert(offsetof(OsSystemInfo, vendor) == 12 && offsetof(OsSystemInfo, osMajor) == 24 &&
                  offsetof(OsSystemInfo, flags) == 28 && offsetof(OsSystemInfo, videoMemoryMb) == 44 &&
                  offsetof(OsSystemInfo, soundText1) == 48 && offsetof(OsSystemInfo, soundValues) == 88,
              "field offsets are fixed by the wire");

constexpr u8 OS_SYSINFO_VERSION = 3;

// Processor feature bits.
constexpr u16 OS_CPU_3DNOW = 0x1, OS_CPU_CMOV = 0x2, OS_CPU_ECX7 = 0x4, OS_CPU_HYPERTHREADING = 0x8,
              OS_CPU_MMX = 0x10, OS_CPU_SERIAL = 0x20, OS_CPU_SSE = 0x40, OS_CPU_SSE2 = 0x80,
              OS_CPU_SSE3 = 0x100, OS_CPU_TSC = 0x200;

// Record flags.
constexpr u32 OS_SYSINFO_MODEM = 1, OS_SYSINFO_CONNECTION_UNKNOWN = 2, OS_SYSINFO_DVD = 4,
              OS_SYSINFO_OPTICAL_UNKNOWN = 8;

// Fills the whole record (cleared first). Never allocates from the heap, so the crash report can use it.
void OsGetSystemInfo(OsSystemInfo *info);
// Only the processor and operating-system version fields of the record (the rest cleared): quick, with no
// probe that waits, reads the display or allocates. The crash report gathers them once at start-up.
void OsGetProcessorInfo(OsSystemInfo *info);
// Stored once by the sound system when its device starts; copied into every later record.
void OsSetSoundInfo(const char *text1, const char *text2, u32 first, u32 second, u32 third);

// Pure parts of the record, exposed for tests.
// CPUID results -> feature bits (leaf 1 EDX/ECX, extended leaf EDX when available, and the vendor).
u16 OsSysInfoFeatureBits(const char vendor[12], u32 leaf1Edx, u32 leaf1Ecx, bool haveExtended, u32 extEdx);
// Bytes -> MB, rounded to the nearest MB.
u16 OsSysInfoMegabytes(u64 bytes);

// A file's version as two words; executables here carry no version block, so both are 0.
struct OsFileVersion {
    u32 high, low;
};
void OsGetFileVersion(const char *fileName, OsFileVersion *version);
// 1 when the version is at least major.minor.build.revision with the same major, else 0.
int OsFileVersionAtLeast(const OsFileVersion *version, u32 major, u32 minor, u32 build, u32 revision);

// The system code page's group (1 Western, 2 Korean, 3 Traditional Chinese, 4 Simplified Chinese,
// 5 Japanese, 6 Central European, 7 Cyrillic, 0 any other), from the locale's character set.
u32 OsGetCodePageGroup();
// The program's language id from the user's locale (LC_ALL, LC_MESSAGES, LANG): 1 Korean, 2 French,
// 3 German, 4 Italian, 5 Spanish, 6 Traditional Chinese, 7 Simplified Chinese, 8 Japanese, 9 Polish,
// 10 Russian, 0 any other.
u32 OsGetUserLanguage();
// 0 for the United States and Canada, 1 for Korea, -1 for any other country.
int OsGetCountryGroup();
// The same answers for a given locale name ("ko_KR.UTF-8", "zh_TW", ...), for tests.
u32 OsCodePageGroupOf(const char *locale);
u32 OsUserLanguageOf(const char *locale);
int OsCountryGroupOf(const char *locale);
