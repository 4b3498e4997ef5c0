/*
 * Collects a record describing the machine from CPUID, system calls and small files under /proc
 * and /sys, and derives language and country groups from the locale variables. OsGetSystemInfo
 * builds on OsGetProcessorInfo, which clears the record first; probes that find nothing mostly
 * leave their fields at zero. The sound fields are copied from statics that OsSetSoundInfo fills,
 * so it has to run before a record that should show them. The locale functions come in pairs: one
 * takes a locale name, the other passes it the name from the environment. A static object hands
 * two of those answers to the window code at start-up.
 */
#include "base/os/ossysinfo.h"

#include "base/os/exe/exetime.h"
#include "base/os/oswindow.h"

#include <cpuid.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <x86intrin.h>

namespace {

// Filled once by the sound system; read by every record.
char s_soundText1[24];
char s_soundText2[16];
// Three numbers packed into one by OsSetSoundInfo.
u32 s_soundValues;

// Reads a small file into buf (terminated); false when it cannot be read. No heap.
bool ReadSmallFile(const char *path, char *buf, size_t bytes) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t used = 0;
    // One read may return less than the file holds, so reading goes on until end, error or a full
    // buffer. One byte stays free for the terminator; a longer file is cut, and an empty one
    // counts as unreadable.
    while (used + 1 < bytes) {
        ssize_t n = read(fd, buf + used, bytes - 1 - used);
        if (n <= 0) break;
        used += (size_t)n;
    }
    close(fd);
    buf[used] = 0;
    return used > 0;
}

u32 ReadHexFile(const char *path) {
    char text[32];
    if (!ReadSmallFile(path, text, sizeof(text))) return 0;
    // Base 16 accepts an optional "0x" and stops at the newline: "0x1234\n" gives 4660. A result
    // of 0 also stands for an unreadable file.
    return (u32)strtoul(text, nullptr, 16);
}

void ProbeCpu(OsSystemInfo *info) {
    // The 64-bit processors this program runs on always have CPUID (EFLAGS bit 21 toggles).
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return;
    // CPUID leaf 0 spreads the vendor name over EBX, EDX, ECX in that order. The 12 bytes carry no
    // terminator.
    memcpy(info->vendor, &ebx, 4);
    memcpy(info->vendor + 4, &edx, 4);
    memcpy(info->vendor + 8, &ecx, 4);
    u32 leaf1Edx = 0, leaf1Ecx = 0;
    // eax still holds the highest basic leaf here; the call in the same condition then overwrites
    // it.
    if (eax >= 1 && __get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        // The low 12 bits are family, model and stepping, four bits each: 0x000306A9 gives 0x6A9,
        // family 6, model 10, stepping 9.
        info->signature = (u16)(eax & 0xFFF);
        leaf1Edx = edx;
        leaf1Ecx = ecx;
    }
    bool extended = false;
    u32 extEdx = 0;
    // Leaf 0x80000000 reports the highest extended leaf, so 0x80000001 is read only where it
    // exists.
    if (__get_cpuid(0x80000000, &eax, &ebx, &ecx, &edx) && eax >= 0x80000001 &&
        __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx)) {
        extended = true;
        extEdx = edx;
    }
    info->features = OsSysInfoFeatureBits(info->vendor, leaf1Edx, leaf1Ecx, extended, extEdx);
}

// The processor clock from the kernel's figures; measured against the millisecond clock when it gives none.
u16 ClockMhz() {
    // Static keeps 16 KB off the stack, but the buffer is shared, so calls must not overlap. The
    // first "cpu MHz" line is used, which is that of the first processor listed.
    static char cpuinfo[16384];
    if (ReadSmallFile("/proc/cpuinfo", cpuinfo, sizeof(cpuinfo))) {
        if (const char *line = strstr(cpuinfo, "cpu MHz")) {
            if (const char *colon = strchr(line, ':')) {
                double mhz = strtod(colon + 1, nullptr);
                if (mhz > 0 && mhz < 65536) return (u16)(mhz + 0.5);
            }
        }
    }
    char text[32];
    if (ReadSmallFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", text, sizeof(text))) {
        // The kernel gives this figure in kHz: 3600000 becomes 3600.
        u64 khz = strtoull(text, nullptr, 10);
        if (khz && khz / 1000 < 65536) return (u16)(khz / 1000);
    }
    u32 start = ExeTimeGetMs();
    // Waits for the millisecond clock to step, so the measurement starts at the beginning of a
    // tick and not somewhere inside one.
    while (ExeTimeGetMs() == start) {
    }
    u32 begin = ExeTimeGetMs();
    u64 ticks0 = __rdtsc();
    u32 elapsed;
    // The unsigned difference stays right when the millisecond clock wraps. The loop ends with
    // elapsed at 100 or more, so the division below never meets zero.
    while ((elapsed = ExeTimeGetMs() - begin) < 100) {
    }
    u64 ticks = __rdtsc() - ticks0;
    // Ticks per millisecond divided by 1000 are MHz. The added term is a tenth of a MHz: 299990000
    // ticks in 100 ms become 300000000 / 100000 = 3000.
    u64 mhz = (ticks + 100ull * elapsed) / (1000ull * elapsed);
    return (u16)(mhz < 65536 ? mhz : 0);
}

// A modem (point-to-point) link among the network interfaces sets flag 1.
u32 ConnectionFlags() {
    DIR *dir = opendir("/sys/class/net");
    // Unknown is kept apart from 0, which means the interfaces were listed and none was a modem
    // link.
    if (!dir) return OS_SYSINFO_CONNECTION_UNKNOWN;
    u32 flags = 0;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        char path[320], text[32];
        snprintf(path, sizeof(path), "/sys/class/net/%s/type", entry->d_name);
        // 512: ARPHRD_PPP.
        if (ReadSmallFile(path, text, sizeof(text)) && atoi(text) == 512) flags |= OS_SYSINFO_MODEM;
    }
    closedir(dir);
    return flags;
}

// The kernel's CD-ROM table answers for every optical drive; without a drive the answer is unknown.
u32 OpticalFlags() {
    static char info[4096];
    if (!ReadSmallFile("/proc/sys/dev/cdrom/info", info, sizeof(info))) return OS_SYSINFO_OPTICAL_UNKNOWN;
    const char *names = strstr(info, "drive name:");
    if (!names || !strpbrk(names + 11, "sh")) return OS_SYSINFO_OPTICAL_UNKNOWN;
    const char *dvd = strstr(info, "Can read DVD:");
    if (!dvd) return 0;
    // The line has one column per drive, so a single '1' before the newline is enough: "0 1"
    // reports DVD.
    for (const char *p = dvd + 13; *p && *p != '\n'; ++p) {
        if (*p == '1') return OS_SYSINFO_DVD;
    }
    return 0;
}

void ProbeDisplay(OsSystemInfo *info) {
    info->displayVendor = ReadHexFile("/sys/class/drm/card0/device/vendor");
    info->displayDevice = ReadHexFile("/sys/class/drm/card0/device/device");
    char text[32];
    if (ReadSmallFile("/sys/class/drm/card0/device/mem_info_vram_total", text, sizeof(text)))
        info->videoMemoryMb = OsSysInfoMegabytes(strtoull(text, nullptr, 10));
}

const char *LocaleName() {
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = getenv(name);
        // An empty variable counts as unset, and the first one filled wins. The text belongs to
        // the environment and is not to be freed or kept across changes to it.
        if (value && *value) return value;
    }
    return "";
}

bool LanguageIs(const char *locale, const char *language) {
    size_t n = strlen(language);
    // The name must end right after the language code: "en" matches "en_US.UTF-8" and "en" but not
    // "eng".
    return !strncmp(locale, language, n) &&
           (locale[n] == 0 || locale[n] == '_' || locale[n] == '.' || locale[n] == '@' || locale[n] == '-');
}

// The territory behind '_' (two capitals), or "".
void TerritoryOf(const char *locale, char out[3]) {
    out[0] = 0;
    const char *underscore = strchr(locale, '_');
    // Both characters are tested before copying, so a short name is not read past its end:
    // "zh_TW.UTF-8" gives "TW", "zh_T" gives "".
    if (underscore && underscore[1] && underscore[2]) {
        out[0] = underscore[1];
        out[1] = underscore[2];
        out[2] = 0;
    }
}

void LocaleAnswers(u32 *codePageGroup, u32 *userLanguage) {
    *codePageGroup = OsGetCodePageGroup();
    *userLanguage = OsGetUserLanguage();
}

// The plain-window kit breaks lines and picks fonts by these two answers.
struct SysInfoStartup {
    // Registers the function, not its answers; each call of it looks at the environment again.
    SysInfoStartup() { OsWindowSetLocaleProc(LocaleAnswers); }
} s_startup;

} // namespace

// Works only on the register values passed in, so it gives the same result on any machine. The AMD
// vendor check comes with extended bit 31, and memcmp is used because vendor has no terminator.
u16 OsSysInfoFeatureBits(const char vendor[12], u32 edx, u32 ecx, bool haveExtended, u32 extEdx) {
    u16 bits = 0;
    if (haveExtended && !memcmp(vendor, "AuthenticAMD", 12) && (extEdx & (1u << 31))) bits |= OS_CPU_3DNOW;
    if (edx & (1u << 15)) bits |= OS_CPU_CMOV;
    if (ecx & (1u << 7)) bits |= OS_CPU_ECX7;
    if (edx & (1u << 28)) bits |= OS_CPU_HYPERTHREADING;
    if (edx & (1u << 23)) bits |= OS_CPU_MMX;
    if (edx & (1u << 18)) bits |= OS_CPU_SERIAL;
    if (edx & (1u << 25)) bits |= OS_CPU_SSE;
    if (edx & (1u << 26)) bits |= OS_CPU_SSE2;
    if (ecx & 1u) bits |= OS_CPU_SSE3;
    if (edx & (1u << 4)) bits |= OS_CPU_TSC;
    return bits;
}

u16 OsSysInfoMegabytes(u64 bytes) {
    // Adds half a megabyte before the shift, so it rounds to nearest: 1572864 bytes (1.5 MB) give
    // 2.
    u64 mb = (bytes + 0x80000) >> 20;
    return (u16)mb;
}

void OsGetProcessorInfo(OsSystemInfo *info) {
    // Must come first: the later steps write their fields only on success and rely on zero
    // otherwise.
    memset(info, 0, sizeof(*info));
    info->version = OS_SYSINFO_VERSION;
    info->size = sizeof(OsSystemInfo);
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info->processors = (u8)(processors > 0 ? processors : 1);
    ProbeCpu(info);
    struct utsname uts;
    if (uname(&uts) == 0) {
        unsigned major = 0, minor = 0;
        // Reads the leading numbers of the kernel release: "6.8.0-generic" gives 6 and 8. Numbers
        // that do not parse stay 0.
        sscanf(uts.release, "%u.%u", &major, &minor);
        info->osMajor = (u8)major;
        info->osMinor = (u8)minor;
    }
}

void OsGetSystemInfo(OsSystemInfo *info) {
    // Clears the whole record, so it has to precede every other field; the clock step also needs
    // the features it finds.
    OsGetProcessorInfo(info);
    if (info->features & OS_CPU_TSC) info->clockMhz = ClockMhz();
    struct sysinfo sys;
    // totalram counts units of mem_unit bytes, and the cast makes the product 64-bit before it is
    // formed.
    if (sysinfo(&sys) == 0) info->memoryMb = OsSysInfoMegabytes((u64)sys.totalram * sys.mem_unit);
    info->flags = ConnectionFlags() | OpticalFlags();
    ProbeDisplay(info);
    // The Direct3D 9 back end is the program's own software device, always present.
    info->directXLevel = 0x9020;
    memcpy(info->soundText1, s_soundText1, sizeof(s_soundText1));
    memcpy(info->soundText2, s_soundText2, sizeof(s_soundText2));
    info->soundValues = s_soundValues;
}

void OsSetSoundInfo(const char *text1, const char *text2, u32 first, u32 second, u32 third) {
    snprintf(s_soundText1, sizeof(s_soundText1), "%s", text1 ? text1 : "");
    snprintf(s_soundText2, sizeof(s_soundText2), "%s", text2 ? text2 : "");
    // third takes bits 0-3, first bits 4-15 and second the bits from 16 up, so first must stay
    // below 4096 and third below 16. With 5, 2, 3 the result is 0x20053.
    s_soundValues = (((second << 12) | first) << 4) | third;
}

void OsGetFileVersion(const char *fileName, OsFileVersion *version) {
    version->high = version->low = 0;
}

int OsFileVersionAtLeast(const OsFileVersion *version, u32 major, u32 minor, u32 build, u32 revision) {
    // The major number must be equal, not just reached: 6.0 fails a request for 5.1. Within the
    // same major, 5.2 passes it whatever the build, and only an equal minor lets build and
    // revision decide.
    if ((version->high >> 16) != major) return 0;
    u32 high = (major << 16) | (minor & 0xFFFF);
    if (version->high != high) return version->high > high;
    return version->low >= ((build << 16) | (revision & 0xFFFF));
}

u32 OsCodePageGroupOf(const char *locale) {
    char territory[3];
    TerritoryOf(locale, territory);
    if (LanguageIs(locale, "ko")) return 2;
    if (LanguageIs(locale, "zh")) {
        // Chinese splits by territory: "zh_TW" gives 3, while "zh_CN" and a bare "zh" give 4.
        return (!strcmp(territory, "TW") || !strcmp(territory, "HK") || !strcmp(territory, "MO")) ? 3 : 4;
    }
    if (LanguageIs(locale, "ja")) return 5;
    for (const char *language : {"pl", "cs", "sk", "hu", "sl", "hr", "ro", "sq"}) {
        if (LanguageIs(locale, language)) return 6;
    }
    for (const char *language : {"ru", "uk", "be", "bg", "sr", "mk"}) {
        if (LanguageIs(locale, language)) return 7;
    }
    for (const char *language : {"en", "fr", "de", "it", "es", "ca", "eu", "gl", "pt", "nl",
                                 "da", "sv", "nb", "nn", "no", "fi", "is", "ga", "C",  "POSIX"}) {
        if (LanguageIs(locale, language)) return 1;
    }
    return 0;
}

// Several languages can share a number, as Spanish, Catalan, Basque and Galician do with 5. A
// language without an entry, English among them, gives 0.
u32 OsUserLanguageOf(const char *locale) {
    static const struct {
        const char *language;
        u32 id;
    } table[] = {{"ko", 1}, {"fr", 2}, {"de", 3}, {"it", 4}, {"es", 5}, {"ca", 5},
                 {"eu", 5}, {"gl", 5}, {"ja", 8}, {"pl", 9}, {"ru", 10}};
    for (const auto &entry : table) {
        if (LanguageIs(locale, entry.language)) return entry.id;
    }
    // Unlike OsCodePageGroupOf, Chinese without one of these territories gets no default: a bare
    // "zh" falls through to 0.
    if (LanguageIs(locale, "zh")) {
        char territory[3];
        TerritoryOf(locale, territory);
        if (!strcmp(territory, "CN") || !strcmp(territory, "SG")) return 7;
        if (!strcmp(territory, "TW") || !strcmp(territory, "HK") || !strcmp(territory, "MO")) return 6;
    }
    return 0;
}

// Looks at the territory alone: "fr_CA" gives 0 and "ko_KR" gives 1, but a bare "ko" gives -1.
int OsCountryGroupOf(const char *locale) {
    char territory[3];
    TerritoryOf(locale, territory);
    if (!strcmp(territory, "US") || !strcmp(territory, "CA")) return 0;
    if (!strcmp(territory, "KR")) return 1;
    return -1;
}

u32 OsGetCodePageGroup() {
    return OsCodePageGroupOf(LocaleName());
}

u32 OsGetUserLanguage() {
    return OsUserLanguageOf(LocaleName());
}

int OsGetCountryGroup() {
    return OsCountryGroupOf(LocaleName());
}
