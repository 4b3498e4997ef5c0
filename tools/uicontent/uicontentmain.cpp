// uicontent: writes the interface's sample content into a folder, one file per archive file id (beside it
// its compressed stream ID.cmp where compression saves bytes), for tnpeer_file --folder and the interface's
// tests. With --fntbuild, the glyph range of the printable ASCII codes of every font row is rendered too
// (DejaVu Sans at the row's extents), each a file of its own, all by one fntbuild process.
// With --archive, only the art and the store's background models are written, into one archive (the
// interface tests' default archive).
// With --streams, the streams of files other writers wrote over are made again (UiContentWriteStreams).
//   uicontent [--fntbuild FNTBUILD] OUT_FOLDER
//   uicontent --archive OUT_FILE
//   uicontent --streams FOLDER
#include "game/const/constfont.h"
#include "tools/uicontent/uicontent.h"

#include <csignal>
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

// Runs fntbuild's ranges command on the list, handed over on its standard input; true when it ended with 0.
bool RunRanges(const std::string &tool, const std::string &list) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (!pid) {
        close(pipeFds[1]);
        dup2(pipeFds[0], 0);
        close(pipeFds[0]);
        int null = open("/dev/null", 1);
        if (null >= 0) dup2(null, 1);
        char *argv[] = {const_cast<char *>(tool.c_str()), const_cast<char *>("ranges"),
                        const_cast<char *>("/dev/stdin"), nullptr};
        execv(tool.c_str(), argv);
        _exit(127);
    }
    close(pipeFds[0]);
    // A tool that ends early refuses the rest of the list with an error, not a signal.
    signal(SIGPIPE, SIG_IGN);
    bool written = true;
    for (size_t at = 0; at < list.size();) {
        const ssize_t put = write(pipeFds[1], list.data() + at, list.size() - at);
        if (put <= 0) {
            written = false;
            break;
        }
        at += (size_t)put;
    }
    close(pipeFds[1]);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && written;
}

// The first glyph range of every font row. A range's last code is its end: the font layer reads the codes
// first <= c < last from the file and refuses a file with more glyphs than that. All rows go to one fntbuild
// process: starting it costs more than rendering a row.
bool WriteFonts(const std::string &fntbuild, const std::string &folder) {
    if (folder.find_first_of("\t\n") != std::string::npos) {
        fprintf(stderr, "uicontent: a folder with a tab or a line break in its name takes no fonts\n");
        return false;
    }
    const ConstGlyphRange &range = ConstFontGetGlyphRanges()[0];
    std::string list;
    std::vector<std::string> written;
    for (u32 id = 0; id < CONST_FONTS; ++id) {
        const ConstFont *font = ConstFontGet(id);
        if (!font->glyphFiles[0] || !font->glyphFiles[0]->fileId) continue;
        const std::string out = folder + "/" + std::to_string(font->glyphFiles[0]->fileId);
        const std::string cell = std::to_string(font->extentX) + "," + std::to_string(font->extentY);
        list += "--size\t" + std::to_string(font->extentY) + "\t--cell\t" + cell + "\t" +
                std::to_string(range.first) + "\t" + std::to_string(range.last) + "\t" + out + "\n";
        written.push_back(out);
    }
    if (list.empty()) return true;
    if (!RunRanges(fntbuild, list)) {
        fprintf(stderr, "uicontent: fntbuild failed for the font rows\n");
        return false;
    }
    // A glyph file may take the id of a file written before it (a manifest's filler): its stream is made
    // again from the glyphs.
    for (const std::string &path : written) {
        std::string error;
        if (!UiContentWriteStream(path, &error)) {
            fprintf(stderr, "uicontent: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && !strcmp(argv[1], "--archive")) {
        std::string error;
        if (UiContentWriteArtArchive(argv[2], &error)) return 0;
        fprintf(stderr, "uicontent: %s\n", error.c_str());
        return 1;
    }
    if (argc == 3 && !strcmp(argv[1], "--streams")) {
        std::string error;
        u32 made = 0;
        if (!UiContentWriteStreams(argv[2], &made, &error)) {
            fprintf(stderr, "uicontent: %s\n", error.c_str());
            return 1;
        }
        printf("uicontent: %u streams made again for files written after them\n", made);
        return 0;
    }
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
        fprintf(stderr, "usage: uicontent [--fntbuild FNTBUILD] OUT_FOLDER | uicontent --archive OUT_FILE | "
                        "uicontent --streams FOLDER\n");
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
