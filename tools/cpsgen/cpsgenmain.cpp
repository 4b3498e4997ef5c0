// cpsgen FILE: writes the sample content's composite data file (CpsGenSampleData).
#include "tools/cpsgen/cpsgen.h"
#include "tools/toolfile.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: cpsgen FILE\n");
        return 2;
    }
    const std::vector<u8> bytes = CpsGenDataBytes(CpsGenSampleData());
    if (!ToolWriteFile(argv[1], bytes.data(), bytes.size())) {
        fprintf(stderr, "cpsgen: cannot write %s\n", argv[1]);
        return 1;
    }
    printf("cpsgen: %s: %zu bytes\n", argv[1], bytes.size());
    return 0;
}
