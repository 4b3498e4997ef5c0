/*
 * Exercises the smaller operating-system services: time conversion, identity, file permissions,
 * processor precision, breakpoint handling, the base folder and the application title. Times are
 * 64-bit counts of 100-nanosecond units from the start of 1601, and OsTimeDesc gives their
 * calendar fields. The precision and the title outlive a test, so the tests that change them
 * restore them. The base folder can't be changed once chosen, so its separation between processes
 * is checked by starting this executable again as a child.
 */
#include "base/os/exe/errdump/edreport.h"
#include "base/os/ospath.h"
#include "base/os/osutil.h"
#include "base/rtl/str.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sys/stat.h>

namespace osutil_test {

namespace {

// The low 16 bits of packed count days from 1 January 1900 and the high 16 bits count minutes into
// that day. Day 59 is thus 1 March, since January and February 1900 have 59 days together, and
// minute 1439 is 23:59.
struct DayMinuteCase {
    u32 packed;
    OsTimeDesc expect;
};

TEST(OsTime, DayMinuteDatesStartAt1900) {
    const DayMinuteCase cases[] = {
        {0, {1900, 1, 1, 1, 0, 0, 0}},                    // a Monday
        {1 | (60u << 16), {1900, 1, 2, 2, 1, 0, 0}},      // day 1, minute 60
        {59 | (1439u << 16), {1900, 3, 1, 4, 23, 59, 0}}, // 1900 is not a leap year
        {36524 | (30u << 16), {2000, 1, 1, 6, 0, 30, 0}},
    };
    for (const DayMinuteCase &c : cases) {
        SCOPED_TRACE(c.packed);
        OsTimeDesc desc;
        OsTimeToDesc(OsTimeFromDayMinute(c.packed), &desc);
        EXPECT_EQ(desc.year, c.expect.year);
        EXPECT_EQ(desc.month, c.expect.month);
        EXPECT_EQ(desc.day, c.expect.day);
        EXPECT_EQ(desc.weekday, c.expect.weekday);
        EXPECT_EQ(desc.hour, c.expect.hour);
        EXPECT_EQ(desc.minute, c.expect.minute);
        EXPECT_EQ(desc.second, c.expect.second);
    }
    // From the start of 1601 to the start of 1900 is 109207 days; times 86400 seconds and 10000000
    // units a second, that gives this count.
    EXPECT_EQ(OsTimeFromDayMinute(0), 94354848000000000ull);
}

TEST(OsTime, DatesRoundTripAndInvalidDatesGiveZero) {
    // The weekday passed in is 0, though the date is a Thursday: it plays no part in the
    // conversion and is worked out afresh on the way back.
    OsTimeDesc leap{2024, 2, 29, 0, 13, 14, 15};
    u64 time = OsTimeFromDesc(&leap);
    ASSERT_NE(time, 0u);
    OsTimeDesc back;
    OsTimeToDesc(time, &back);
    EXPECT_EQ(back.year, 2024u);
    EXPECT_EQ(back.month, 2u);
    EXPECT_EQ(back.day, 29u);
    EXPECT_EQ(back.weekday, 4u); // a Thursday
    EXPECT_EQ(back.second, 15u);
    // 2001-01-01 00:00 UTC, the program's calendar epoch.
    OsTimeDesc epoch{2001, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(OsTimeFromDesc(&epoch), 12622780800ull * 10000000ull);
    // The four fail for a 29 February outside a leap year, a year before 1601, a month 13 and an
    // hour 24.
    const OsTimeDesc bad[] = {{2023, 2, 29, 0, 0, 0, 0},
                              {1600, 12, 31, 0, 0, 0, 0},
                              {2020, 13, 1, 0, 0, 0, 0},
                              {2020, 1, 1, 0, 24, 0, 0}};
    for (const OsTimeDesc &d : bad) EXPECT_EQ(OsTimeFromDesc(&d), 0u);
    OsTimeToDesc(0x8000000000000000ull, &back);
    EXPECT_EQ(back.year, 0u);
}

TEST(OsTime, ClockFormatBitsFromTheTimePicture) {
    // The value 1 marks a 24-hour clock, 2 a 12-hour clock and 4 a two-digit hour: "hh" with "tt"
    // gives 2 + 4 = 6, and a picture without an hour gives 0.
    const struct {
        const char *picture;
        u32 bits;
    } cases[] = {{"HH:mm:ss", 5}, {"H:mm:ss", 1}, {"h:mm:ss tt", 2}, {"hh:mm:ss tt", 6}, {"mm:ss", 0}};
    for (auto &c : cases) EXPECT_EQ(OsTimeClockFormatOf(c.picture), c.bits) << c.picture;
    char picture[80];
    OsTimePictureFromFormat("%I:%M:%S %p", picture, sizeof(picture));
    EXPECT_STREQ(picture, "hh:mm:ss tt");
    OsTimePictureFromFormat("%r", picture, sizeof(picture));
    EXPECT_STREQ(picture, "hh:mm:ss tt");
    OsTimePictureFromFormat("%T", picture, sizeof(picture));
    EXPECT_STREQ(picture, "HH:mm:ss");
}

TEST(OsTime, PerformanceCounterConversions) {
    u64 f = OsTimeGetPerfFrequency();
    EXPECT_EQ(OsTimePerfToMilliseconds(f * 3), 3000u);
    EXPECT_EQ(OsTimePerfToMicroseconds(f / 2), 500000u);
    u64 a = OsTimeGetPerfCounter(), b = OsTimeGetPerfCounter();
    EXPECT_LE(a, b);
}

TEST(OsIdentity, GuidsAreVersionFourAndDiffer) {
    u8 a[16], b[16];
    ASSERT_EQ(OsCreateGuid(a), 1);
    ASSERT_EQ(OsCreateGuid(b), 1);
    EXPECT_NE(memcmp(a, b, 16), 0);
    // GUID bytes 6 and 7 form a 16-bit field stored low byte first, so the version sits in the
    // upper half of byte 7.
    EXPECT_EQ(a[7] >> 4, 4);
    EXPECT_EQ(a[8] & 0xC0, 0x80);
}

TEST(OsIdentity, ComputerAndUserNames) {
    wchar name[64];
    OsGetComputerName(arrsize(name), name);
    EXPECT_LE(StrLen(name), 15u);
    wchar small[4];
    OsGetUserName(arrsize(small), small);
    EXPECT_LE(StrLen(small), 3u);
}

TEST(OsFiles, EveryoneMayReadButOnlyTheOwnerWrites) {
    TestTempDir dir;
    std::string data = dir.File("data"), program = dir.File("program");
    for (auto &[path, mode] : {std::pair{data, 0600}, std::pair{program, 0700}}) {
        FILE *f = fopen(path.c_str(), "w");
        fclose(f);
        // The mode fopen gives depends on the umask, so it is set exactly. Read access is then
        // added for everyone, and execute access only where the owner has it.
        chmod(path.c_str(), (mode_t)mode);
        OsFileAllowEveryone(std::u16string(path.begin(), path.end()).c_str());
    }
    struct stat st;
    stat(data.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    stat(program.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(OsProcessor, PrecisionIsSetOnlyWhereItDiffers) {
    u32 original = OsFpuGetPrecision();
    EXPECT_EQ(OsFpuSetPrecision(0x000), original);
    EXPECT_EQ(OsFpuGetPrecision(), 0x000u);
    EXPECT_EQ(OsFpuSetPrecision(original), 0x000u);
    EXPECT_EQ(OsFpuGetPrecision(), original);
}

TEST(OsProcessor, StrayBreakpointsAreSteppedOver) {
    // The byte after 0xCC decides: 0x90 lets execution go on one byte further, from 100 to 101,
    // while 0xC3 or a second 0xCC sends the exception to the handler with the instruction pointer
    // unchanged.
    static const u8 stray[2] = {0xCC, 0x90}, deliberate[2] = {0xCC, 0xC3}, twice[2] = {0xCC, 0xCC};
    const struct {
        u32 code;
        const void *address;
        i32 result;
        u64 ipAfter;
    } cases[] = {
        {OS_EXCEPTION_BREAKPOINT, stray, OS_EXCEPTION_CONTINUE_EXECUTION, 101},
        {OS_EXCEPTION_BREAKPOINT, deliberate, OS_EXCEPTION_EXECUTE_HANDLER, 100},
        {OS_EXCEPTION_BREAKPOINT, twice, OS_EXCEPTION_EXECUTE_HANDLER, 100},
        {OS_EXCEPTION_BREAKPOINT, nullptr, OS_EXCEPTION_CONTINUE_EXECUTION, 101}, // unreadable
        {0xC0000005, stray, OS_EXCEPTION_EXECUTE_HANDLER, 100},
    };
    for (auto &c : cases) {
        u64 ip = 100;
        OsExceptionInfo info{c.code, c.address, &ip};
        EXPECT_EQ(OsExceptionSkipBreakpoint(&info), c.result);
        EXPECT_EQ(ip, c.ipAfter);
    }
}

TEST(OsFolders, BaseFolderIsSetOnlyOnce) {
    wchar before[MAX_PATH], after[MAX_PATH];
    OsGetBaseFolder(MAX_PATH, before);
    // An empty folder must stop the test here, as the next line would index before the start of
    // the buffer.
    ASSERT_NE(before[0], 0);
    EXPECT_EQ(before[StrLen(before) - 1], u'/');
    OsSetBaseFolder(u"/tmp/tn-never-used-base/");
    OsGetBaseFolder(MAX_PATH, after);
    EXPECT_EQ(StrCmp(before, after), 0);
    // Once chosen, the fatal-error handler reads it without the lock, cut to its buffer.
    wchar peeked[MAX_PATH], cut[4];
    ASSERT_TRUE(OsPeekBaseFolder(MAX_PATH, peeked));
    EXPECT_EQ(StrCmp(peeked, before), 0);
    // Four elements take three characters and the terminator, and a cut result still counts as
    // success.
    ASSERT_TRUE(OsPeekBaseFolder(arrsize(cut), cut));
    EXPECT_EQ(StrCmp(cut, before, 3), 0);
    EXPECT_EQ(cut[3], 0);
}

// Prints the base folder of a fresh process of this test executable.
int PrintBaseFolder(int, char **) {
    printf("%s", TestBaseFolder().c_str());
    return 0;
}
// The initialiser runs the registration before main, so the name is known when a child process is
// started with it.
const bool s_printBaseFolderRegistered = TestChildRegister("print-base-folder", PrintBaseFolder);

// The processes of one test executable that ctest runs side by side write their crash reports and
// settings into base folders of their own, also when a test reads the folder before any test sets one:
// two such processes (started as ctest starts them, without this one's environment) and this one have
// three different folders, none of them the executable's.
TEST(OsFolders, EachTestProcessHasABaseFolderOfItsOwn) {
    wchar exe[MAX_PATH];
    PathGetExecutable(exe, MAX_PATH);
    char narrow[MAX_PATH * 3];
    ASSERT_TRUE(OsPathToNarrow(exe, narrow, sizeof(narrow)));
    const std::string command =
        std::string("env -u TN_TEST_BASE_FOLDER '") + narrow + "' --tn-child=print-base-folder";
    // A set drops duplicates, so a size of 3 at the end proves that all the folders differ.
    std::set<std::string> folders = {TestBaseFolder()};
    for (int i = 0; i < 2; ++i) {
        FILE *child = popen(command.c_str(), "r");
        ASSERT_TRUE(child);
        char folder[MAX_PATH * 3] = {};
        // One byte of the zeroed buffer is held back, so the text is terminated even when the read
        // fills the rest.
        size_t bytes = fread(folder, 1, sizeof(folder) - 1, child);
        EXPECT_EQ(pclose(child), 0);
        ASSERT_GT(bytes, 0u);
        folders.insert(folder);
    }
    *strrchr(narrow, '/') = 0;
    EXPECT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders.count(std::string(narrow) + "/"), 0u);
}

TEST(OsApp, TitleValueReachesTheCrashReportFlags) {
    EXPECT_STREQ(OsGetAppTitle(), "The application");
    for (u32 value : {0u, 7u}) {
        OsSetAppTitle("Tarnhollow", value);
        ErrReport *report = ErrReportAlloc();
        ASSERT_TRUE(report);
        ErrWriteAppSystemSections(report);
        // The report shows whether the value is non-zero, not the value itself: 7 comes out as
        // 0x1.
        EXPECT_NE(strstr(report->text, value ? "Flags: 0x1\r\n" : "Flags: 0\r\n"), nullptr);
        ErrReportFree(report);
    }
    EXPECT_STREQ(OsGetAppTitle(), "Tarnhollow");
    EXPECT_EQ(OsGetAppValue(), 7u);
    OsSetAppTitle("The application", 0);
}

} // namespace

} // namespace osutil_test
