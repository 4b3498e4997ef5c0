// uicontent: writes the interface's sample content into a folder, one file per archive file id, for
// tnpeer_file --folder and the interface's tests.
//   uicontent OUT_FOLDER
#include "tools/uicontent/uicontent.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: uicontent OUT_FOLDER\n");
        return 2;
    }
    std::error_code code;
    std::filesystem::create_directories(argv[1], code);
    std::string error;
    if (!UiContentWrite(argv[1], &error)) {
        fprintf(stderr, "uicontent: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
