// mdltool: looks inside model files, bloats them and combines character parts.
//   mdltool dump FILE                                 the file's type and every chunk with every field (exit
//                                                     1 when something does not parse)
//   mdltool dump --archive ARC --id ID [--stream N]   the same for a stream of an archive file (stream 0,
//                                                     the shipped file, by default)
//   mdltool bloat --archive ARC --id ID FILE          stores FILE as the shipped stream of ID and bloats it
//                                                     into its streams (exit 1 when a chunk failed; the log
//                                                     names it)
//   mdltool combine --skeleton SKEL PART...          the parts combined for SKEL's skeleton: each part's
//                                                     class flags, the result's geosets (material, track,
//                                                     vertices, triangles per detail level, groups) and
//                                                     materials (exit 1 when a file does not load)
#include "base/os/exe/exeio.h"
#include "base/rtl/arc/arcfile.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlformat.h"
#include "tools/mdltool/mdlcombine.h"
#include "tools/mdltool/mdldump.h"
#include "tools/toolargs.h"
#include "tools/toolfile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns the command line into one of three jobs. combine walks its own arguments and hands them to
// MdlToolCombine, while dump and bloat share Parse, which fills an Args that main then checks
// against the forms each command allows. A plain dump reads a file from disk; the archive forms
// get their archive from OpenArchive and end with CloseArchive. A command line that fits no form
// exits with 2, and for dump and bloat a failed job exits with 1.
int Usage() {
    fprintf(stderr, "usage: mdltool dump FILE\n"
                    "       mdltool dump --archive ARC --id ID [--stream N]\n"
                    "       mdltool bloat --archive ARC --id ID FILE\n"
                    "       mdltool combine --skeleton SKEL PART...\n");
    return 2;
}

void PrintLog(u32 severity, const wchar *text) {
    // Only the low byte of severity is shown, so 0x102 prints as 2. Log lines go to stderr and
    // stay out of the dump on stdout.
    char narrow[1024];
    StrToUtf8(narrow, text, sizeof(narrow));
    fprintf(stderr, "mdltool: log %u: %s\n", severity & 0xFF, narrow);
}

// A null string or an id of 0 means not given. streamGiven is needed because an explicit --stream
// 0 leaves the same number as the default.
struct Args {
    const char *archive = nullptr, *file = nullptr;
    u32 id = 0, stream = MDL_STREAM_SHIPPED;
    bool streamGiven = false;
};

// Checks each argument alone; main decides which combinations are allowed. An option that lacks
// its value or has a bad number falls through to the last branch and fails, as does a second plain
// argument.
bool Parse(int argc, char **argv, Args *args) {
    for (int i = 2; i < argc; ++i) {
        const char *arg = argv[i], *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcmp(arg, "--archive") && value) {
            args->archive = value, ++i;
        } else if (!strcmp(arg, "--id") && value && ToolParseNumber(value, 1, 0xFE010000, &args->id)) {
            ++i;
        } else if (!strcmp(arg, "--stream") && value && ToolParseNumber(value, 0, 255, &args->stream)) {
            args->streamGiven = true, ++i;
        } else if (arg[0] != '-' && !args->file) {
            args->file = arg;
        } else {
            return false;
        }
    }
    return true;
}

// Null when the path does not convert or the archive does not open, so callers return before they
// reach CloseArchive.
HArchive OpenArchive(const char *path, bool write) {
    wchar wide[MAX_PATH];
    if (!OsPathFromNarrow(path, wide, MAX_PATH)) return nullptr;
    u32 error = 0;
    HArchive archive = ArchiveOpen(wide, FILE_OPEN_READ | (write ? FILE_OPEN_WRITE : 0), &error, nullptr);
    if (!archive) fprintf(stderr, "mdltool: cannot open %s (error %u)\n", path, error);
    return archive;
}

void CloseArchive(HArchive archive) {
    // The default is cleared first so that it does not go on naming a closed archive. Callers
    // close their stream handles before this.
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    ExeFileWaitAllClosed();
}

int DumpStream(const Args &args) {
    HArchive archive = OpenArchive(args.archive, false);
    if (!archive) return 1;
    // Stays 1 unless the dump succeeds, which covers a missing stream, a failed open and an empty
    // stream alike.
    int result = 1;
    if (!ArchiveHasStream(archive, args.id, (u8)args.stream)) {
        fprintf(stderr, "mdltool: %s has no stream %u of file %#x\n", args.archive, args.stream, args.id);
    } else if (HFile file = FileOpenInArchive(archive, args.id, (u8)args.stream, FILE_OPEN_READ, nullptr)) {
        u32 bytes = 0;
        const void *data = FileLockData(file, &bytes);
        if (data) {
            // The dump runs between lock and unlock because it reads the locked bytes directly.
            result = MdlDump((const u8 *)data, bytes, stdout) ? 0 : 1;
            FileUnlockData(file, data);
        } else {
            fprintf(stderr, "mdltool: stream %u of file %#x is empty\n", args.stream, args.id);
        }
        HandleClose(file);
    }
    CloseArchive(archive);
    return result;
}

int Bloat(const Args &args) {
    std::string bytes;
    // Read before the archive is opened for writing, so an unreadable FILE leaves the archive
    // untouched.
    if (!ToolReadFile(args.file, &bytes)) {
        fprintf(stderr, "mdltool: cannot read %s\n", args.file);
        return 1;
    }
    HArchive archive = OpenArchive(args.archive, true);
    if (!archive) return 1;
    HFile shipped = FileOpenInArchive(archive, args.id, MDL_STREAM_SHIPPED, FILE_OPEN_WRITE, nullptr);
    if (!shipped) {
        fprintf(stderr, "mdltool: cannot write file %#x of %s\n", args.id, args.archive);
        CloseArchive(archive);
        return 1;
    }
    FileWrite(shipped, bytes.data(), (u32)bytes.size());
    HandleClose(shipped);
    // MdlBloatFile gets an id but no archive, so the archive is made the default first.
    // CloseArchive takes that back.
    ArchiveSetDefault(archive);
    const bool ok = MdlBloatFile(args.id, (u32)bytes.size(), bytes.data(), nullptr);
    for (u8 stream : {MDL_STREAM_UI_IMAGE, MDL_STREAM_MODEL, MDL_STREAM_COLLISION, MDL_STREAM_UI_IMAGE2})
        if (ArchiveHasStream(archive, args.id, stream)) printf("stream %u written\n", stream);
    CloseArchive(archive);
    if (!ok) fprintf(stderr, "mdltool: a chunk of %s did not bloat\n", args.file);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) return Usage();
    LogSinkAdd(PrintLog);
    // Handled before Parse, which would refuse a second part as an extra file.
    if (!strcmp(argv[1], "combine")) {
        const char *skeleton = nullptr;
        std::vector<const char *> parts;
        for (int i = 2; i < argc; ++i) {
            // A second --skeleton, or one with nothing after it, fails this test and ends in Usage
            // because it starts with a dash.
            if (!strcmp(argv[i], "--skeleton") && i + 1 < argc && !skeleton)
                skeleton = argv[++i];
            else if (argv[i][0] != '-')
                parts.push_back(argv[i]);
            else
                return Usage();
        }
        if (!skeleton || parts.empty()) return Usage();
        return MdlToolCombine(skeleton, parts);
    }
    Args args;
    if (!Parse(argc, argv, &args)) return Usage();
    if (!strcmp(argv[1], "dump")) {
        // A plain file has no id or streams, so even --stream 0 is refused here.
        if (!args.archive && args.file && !args.id && !args.streamGiven) {
            std::string bytes;
            if (!ToolReadFile(args.file, &bytes)) {
                fprintf(stderr, "mdltool: cannot read %s\n", args.file);
                return 1;
            }
            return MdlDump((const u8 *)bytes.data(), (u32)bytes.size(), stdout) ? 0 : 1;
        }
        if (args.archive && args.id && !args.file) return DumpStream(args);
        return Usage();
    }
    // bloat stores to the shipped stream whatever happens, so a --stream option is refused rather
    // than ignored.
    if (!strcmp(argv[1], "bloat") && args.archive && args.id && args.file && !args.streamGiven)
        return Bloat(args);
    return Usage();
}
