// Running the image tools other programs provide (ImageMagick, netpbm, libjpeg-turbo's), for the tests
// that exchange files with them; a test skips when its tool is missing.
#pragma once

#include "base/core/types.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// The first of the paths that can be run, or "".
inline std::string TestToolPath(std::initializer_list<const char *> paths) {
    for (const char *path : paths)
        if (access(path, X_OK) == 0) return path;
    return "";
}

// ImageMagick's programs as Debian installs them.
inline std::string ImageMagick() {
    return TestToolPath(
        {"/usr/bin/convert-im6.q16", "/usr/bin/convert-im6", "/usr/bin/magick", "/usr/bin/convert"});
}

// Runs a command through the shell; "" when it succeeded, else its status and output. With output given,
// the standard output (and error) goes there instead.
inline std::string RunCommand(const std::string &command, std::vector<u8> *output = nullptr) {
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return "popen failed";
    std::string text;
    u8 buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        if (output) {
            output->insert(output->end(), buffer, buffer + n);
        } else {
            text.append((const char *)buffer, n);
        }
    }
    int status = pclose(pipe);
    return status == 0 ? "" : "exit " + std::to_string(status) + ": " + text;
}

inline std::vector<u8> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string &path, const u8 *data, size_t size) {
    std::ofstream(path, std::ios::binary).write((const char *)data, (std::streamsize)size);
}
