// Helpers shared by the tests.
#pragma once

#include "base/rtl/types.h"

#include <cstdlib>
#include <fstream>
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
