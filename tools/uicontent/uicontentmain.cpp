// uicontent: writes the interface's sample content into a folder, one file per archive file id, for
// tnpeer_file --folder and the interface's tests. With --fntbuild, the glyph range of the printable ASCII
// codes of every font row is rendered too (DejaVu Sans at the row's extents), each a file of its own.
//   uicontent [--fntbuild FNTBUILD] OUT_FOLDER
#include "game/const/constfont.h"
#include "tools/uicontent/uicontent.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs fntbuild with the arguments; true when it ended with 0.
bool Run(const std::string &tool, const std::vector<std::string> &args) {
    pid_t pid = fork();
    if (pid < 0) return false;
    if (!pid) {
        std::vector<char *> argv{const_cast<char *>(tool.c_str())};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        int null = open("/dev/null", 1);
        if (null >= 0) dup2(null, 1);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first glyph range of every font row. A range's last code is its end: the font layer reads the codes
// first <= c < last from the file and refuses a file with more glyphs than that.
bool WriteFonts(const std::string &fntbuild, const std::string &folder) {
    const ConstGlyphRange &range = ConstFontGetGlyphRanges()[0];
    for (u32 id = 0; id < CONST_FONTS; ++id) {
        const ConstFont *font = ConstFontGet(id);
        if (!font->glyphFiles[0] || !font->glyphFiles[0]->fileId) continue;
        const std::string out = folder + "/" + std::to_string(font->glyphFiles[0]->fileId);
        const std::string cell = std::to_string(font->extentX) + "," + std::to_string(font->extentY);
        if (!Run(fntbuild, {"range", "--size", std::to_string(font->extentY), "--cell", cell,
                            std::to_string(range.first), std::to_string(range.last), out})) {
            fprintf(stderr, "uicontent: fntbuild failed for font %u\n", id);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::string fntbuild, folder;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--fntbuild") && i + 1 < argc)
            fntbuild = argv[++i];
        else if (folder.empty() && argv[i][0] != '-')
            folder = argv[i];
        else
            folder.clear(), i = argc;
    }
    if (folder.empty()) {
        fprintf(stderr, "usage: uicontent [--fntbuild FNTBUILD] OUT_FOLDER\n");
        return 2;
    }
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    std::string error;
    if (!UiContentWrite(folder, &error)) {
        fprintf(stderr, "uicontent: %s\n", error.c_str());
        return 1;
    }
    if (!fntbuild.empty() && !WriteFonts(fntbuild, folder)) return 1;
    return 0;
}
