// amattool: writes an AMAT material file from its text description (shaders as d3dasm listings), or dumps
// and checks one.
//
//   amattool build DESCRIPTION OUTPUT
//   amattool dump FILE
#include "tools/amattool/amatbuild.h"
#include "tools/toolfile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Usage() {
    fprintf(stderr, "usage: amattool build DESCRIPTION OUTPUT\n       amattool dump FILE\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) return Usage();
    const bool build = strcmp(argv[1], "build") == 0;
    if ((build && argc != 4) || (!build && (strcmp(argv[1], "dump") != 0 || argc != 3))) return Usage();
    std::string input, error;
    if (!ToolReadFile(argv[2], &input)) {
        fprintf(stderr, "amattool: cannot read %s\n", argv[2]);
        return 1;
    }
    if (build) {
        std::vector<u8> bytes;
        if (!AmatBuild(input, &bytes, &error)) {
            fprintf(stderr, "amattool: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        if (!ToolWriteFile(argv[3], bytes.data(), bytes.size())) {
            fprintf(stderr, "amattool: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    std::string text;
    const bool ok = AmatDump((const u8 *)input.data(), input.size(), &text, &error);
    fputs(text.c_str(), stdout);
    if (!ok) {
        fprintf(stderr, "amattool: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
