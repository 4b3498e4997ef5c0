// Helpers shared by the tests.
#pragma once

#include "base/core/types.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/os/osfolder.h"
#include "base/os/ospath.h"
#include "base/os/osutil.h"
#include "base/rtl/cpu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

// A fresh folder under the system's temporary folder, removed with its contents at the end of the test.
class TestTempDir {
public:
    TestTempDir() {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tn-test-XXXXXX";
        char buffer[4096];
        pattern.copy(buffer, pattern.size());
        buffer[pattern.size()] = 0;
        m_path = mkdtemp(buffer) ? buffer : "";
    }
    ~TestTempDir() {
        if (!m_path.empty()) {
            std::string command = "rm -rf '" + m_path + "'";
            if (system(command.c_str()) != 0) {
            }
        }
    }
    const std::string &Path() const { return m_path; }
    std::string File(const std::string &name) const { return m_path + "/" + name; }
    std::u16string WidePath() const { return std::u16string(m_path.begin(), m_path.end()) + u"/"; }

private:
    std::string m_path;
};

inline std::string TestReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline size_t TestCountOccurrences(const std::string &text, const std::string &what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

// Child processes of tests. A test that needs a real process of its own (one it can kill, for example)
// starts this test executable again with "--tn-child=NAME" as its first argument; main then runs the
// registered procedure instead of the tests and exits with its result. Register at namespace scope:
//   const bool s_registered = TestChildRegister("name", Proc);
using TestChildProc = int (*)(int argc, char **argv);
inline std::map<std::string, TestChildProc> &TestChildTable() {
    static std::map<std::string, TestChildProc> table;
    return table;
}
inline bool TestChildRegister(const char *name, TestChildProc proc) {
    TestChildTable()[name] = proc;
    return true;
}
// Runs the child named by argv[1] when there is one; false when this is no child's command line.
inline bool TestChildRun(int argc, char **argv, int *exitCode) {
    static const std::string prefix = "--tn-child=";
    if (argc < 2 || std::string(argv[1]).compare(0, prefix.size(), prefix)) return false;
    auto found = TestChildTable().find(argv[1] + prefix.size());
    *exitCode = found == TestChildTable().end() ? 125 : found->second(argc, argv);
    return true;
}

// Gives this test process a base folder of its own, where crash reports and the registry stand-in's
// hives go when no test sets one: a folder under the temporary folder, made when first used, instead of
// the executable's, which every process of one test executable would share while ctest runs them side by
// side. Processes this one starts (death tests' children, children of tests) inherit the folder through
// the environment: they run while their parent waits for them, or keep to files of their own. The process
// that named the folder removes it at its end (one that crashes leaves it, with its report). Called by the
// tests' main before anything else.
inline void TestUseOwnBaseFolder() {
    static const char *const VARIABLE = "TN_TEST_BASE_FOLDER";
    static std::string s_folder;
    const char *inherited = getenv(VARIABLE);
    if (inherited && *inherited) {
        s_folder = inherited;
    } else {
        const char *tmp = getenv("TMPDIR");
        char name[64];
        snprintf(name, sizeof(name), "/tn-test-base-%d-%08x/", (int)getpid(),
                 (unsigned)std::random_device()());
        s_folder = std::string(tmp && *tmp ? tmp : "/tmp") + name;
        setenv(VARIABLE, s_folder.c_str(), 1);
        static const pid_t s_owner = getpid();
        // Not in a child forked for a death test, which shares the folder with this process.
        atexit([] {
            std::error_code ignored;
            if (getpid() == s_owner) std::filesystem::remove_all(s_folder, ignored);
        });
    }
    OsBaseFolderTestSetDefault(std::u16string(s_folder.begin(), s_folder.end()).c_str());
}

// The base folder of this process, narrow.
inline std::string TestBaseFolder() {
    wchar folder[MAX_PATH];
    OsGetBaseFolder(MAX_PATH, folder);
    char narrow[MAX_PATH * 3];
    return OsPathToNarrow(folder, narrow, sizeof(narrow)) ? narrow : "";
}

inline u32 TestThreadCount() {
    u32 count = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (dirent *entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

// Runs body in a death-test child and checks that it ended through the fatal-error handler with the given
// assertion text; returns the crash report. The report is written into the child's base folder: the one
// the test chose, or else the process's own (TestUseOwnBaseFolder). While this process has one thread the
// child is forked from it; otherwise the fork could copy a lock another thread holds, so the child runs
// the test again up to this call and leaves the name of its base folder in a note for the parent.
inline std::string TestExpectAssertion(const std::function<void()> &body, const std::string &expression) {
    const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    const std::string folder = TestBaseFolder();
    if (!child) setenv("TN_TEST_ASSERTION_NOTE", (folder + "assertion-child-folder").c_str(), 1);
    const char *notePath = getenv("TN_TEST_ASSERTION_NOTE");
    const std::string note = notePath ? notePath : "";
    if (!child) {
        remove(note.c_str());
        remove((folder + "Kestrova.log").c_str());
    }
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, child || TestThreadCount() > 1 ? "threadsafe" : "fast");
    EXPECT_EXIT(
        {
            std::ofstream(note) << TestBaseFolder();
            // Nobody reads this report in a dialog: starting the dialog's process (this test program once
            // more, headless) cost more than the rest of the child.
            ErrDialogProcessSetTestControl(false);
            body();
        },
        testing::ExitedWithCode(1), "");
    GTEST_FLAG_SET(death_test_style, style);
    if (child) return std::string();
    const std::string childFolder = TestReadFile(note);
    std::string report = TestReadFile(childFolder + "Kestrova.log");
    EXPECT_NE(report.find("Assertion: " + expression + "\r\n"), std::string::npos)
        << "expected \"" << expression << "\" in:\n"
        << report.substr(0, 300);
    // A child that ran the test again made its own temporary folders.
    const char *tmp = getenv("TMPDIR");
    const std::string ownTemp = std::string(tmp && *tmp ? tmp : "/tmp") + "/tn-test-";
    if (childFolder != folder && !childFolder.compare(0, ownTemp.size(), ownTemp)) {
        std::string command = "rm -rf '" + childFolder + "'";
        if (system(command.c_str()) != 0) {
        }
    }
    return report;
}

// A test run on both roads of the routines that have a processor-specific one: the processor's (parameter
// false; the portable one again on processors without the instructions) and the portable one (true).
// Instantiate with INSTANTIATE_TEST_SUITE_P(Roads, Suite, testing::Bool(), CpuRoadName).
class CpuRoadsTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { CpuForcePortable(GetParam()); }
    void TearDown() override { CpuForcePortable(false); }
};

inline std::string CpuRoadName(const testing::TestParamInfo<bool> &info) {
    return info.param ? "Portable" : "Processor";
}
