// cpsgen FILE: writes the sample content's composite data file (CpsGenSampleData).
// cpsgen --content FOLDER: writes the data file and every part it names into the folder, one file per
// archive file id (CpsGenSampleFiles), beside the interface's sample content.
#include "tools/cpsgen/cpsgen.h"
#include "tools/toolfile.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
    if (argc == 3 && !strcmp(argv[1], "--content")) {
        const std::map<u32, std::vector<u8>> files = CpsGenSampleFiles();
        if (files.empty()) {
            fprintf(stderr, "cpsgen: the sample parts do not build\n");
            return 1;
        }
        size_t total = 0;
        for (const auto &[id, bytes] : files) {
            const std::string path = std::string(argv[2]) + "/" + std::to_string(id);
            if (!ToolWriteFile(path.c_str(), bytes.data(), bytes.size())) {
                fprintf(stderr, "cpsgen: cannot write %s\n", path.c_str());
                return 1;
            }
            total += bytes.size();
        }
        printf("cpsgen: %s: %zu files, %zu bytes\n", argv[2], files.size(), total);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: cpsgen FILE | cpsgen --content FOLDER\n");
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
