// A small program for the self-update tests: it finishes a pending update as the program does at every
// start, logs what it did to the file named by TN_PATCH_LOG, and with "-write <image file>" installs that
// image when it differs from its own file. An image made by the tests is this program's bytes followed by
// a version marker, which the program reports.
#include "base/os/install/ospatch.h"
#include "base/os/ospath.h"
#include "base/rtl/str.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string ReadWhole(const char *path) {
    std::string bytes;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char chunk[65536];
    for (ssize_t n; (n = read(fd, chunk, sizeof(chunk))) > 0;) bytes.append(chunk, (size_t)n);
    close(fd);
    return bytes;
}

void Log(const std::string &line) {
    const char *log = getenv("TN_PATCH_LOG");
    if (!log) return;
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) {
    }
    close(fd);
}

std::string OwnPath() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n < 0) return "";
    path[n] = 0;
    return path;
}

std::string Version(const std::string &bytes) {
    static const char marker[] = "TNVERSION";
    size_t at = bytes.rfind(marker);
    if (at == std::string::npos || bytes.size() - at > 16) return "1";
    return bytes.substr(at + sizeof(marker) - 1);
}

} // namespace

int main(int argc, char **argv) {
    std::string self = OwnPath();
    std::string name = self.substr(self.rfind('/') + 1);
    int result = OsPatchFinish();
    std::string line = "finish " + name + " " + std::to_string(result);
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    Log(line);
    if (result == 0) return 0;
    std::string own = ReadWhole(self.c_str());
    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], "-write") != 0) continue;
        std::string image = ReadWhole(argv[i + 1]);
        if (!image.empty() && image != own) {
            Log("install");
            OsPatchInstall(image.data(), (u32)image.size(), nullptr, 1);
            return 0;
        }
    }
    Log("run version " + Version(own));
    return 0;
}
