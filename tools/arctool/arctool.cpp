// arctool: looks inside a local archive and changes it by hand, through the program's own file handles.
//   arctool create <archive>
//   arctool put <archive> <file id> <source file> [stream]   (stored compressed when that saves space)
//   arctool get <archive> <file id> [stream]                 (the decoded content to stdout; a stream
//                                                            whose check fails is an error)
//   arctool link <archive> <new id> <existing id>
//   arctool delete <archive> <file id>
//   arctool list <archive>                                   (stored and raw size of every stream)
//   arctool verify <archive>                                 (reads every stream and checks it)
//   arctool repair <archive>
//   arctool copy <source archive> <destination archive>      (takes over the files the destination lacks)
// Every change is committed through the executive's file operations; the tool waits until the archive
// has closed (its last commit durable) before it exits. get, list, verify and the source of copy open the
// archive read only. A file that is no archive is never turned into one (create and put make a new archive
// only of a missing or empty file). Exit codes: 0 done, 1 failed, or content committed earlier was lost
// (an earlier table was taken, files were dropped; verify: any damage found), 2 bad arguments.
#include "base/os/exe/exeio.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "tools/toolargs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

std::u16string WidePath(const char *path) {
    wchar wide[MAX_PATH];
    if (!OsPathFromNarrow(path, wide, MAX_PATH)) return u"";
    return wide;
}

const char *OpenErrorText(u32 error) {
    switch (error) {
    case FILE_ERROR_NOT_FOUND: return "no such file";
    case FILE_ERROR_PATH: return "bad path";
    case FILE_ERROR_ACCESS: return "access denied";
    case FILE_ERROR_SHARING: return "in use";
    case FILE_ERROR_ARCHIVE_OPEN:
        return "not a valid archive, and no table of one could be recovered; the file was left unchanged";
    default: return "cannot open";
    }
}

HArchive Open(const char *path, u32 flags) {
    u32 error = 0;
    std::u16string wide = WidePath(path);
    HArchive archive = ArchiveOpen(wide.c_str(), flags, &error, nullptr);
    if (!archive) fprintf(stderr, "arctool: %s: %s (error %u)\n", path, OpenErrorText(error), error);
    return archive;
}

// Says what the open of the archive found and did, with the log lines it left; true when content that
// had been committed is lost (an earlier table was taken, or files were dropped).
bool ShowOpenReport(const char *path, HArchive archive, bool writable, LogQueue *log) {
    u32 report = ArchiveGetOpenReport(archive);
    if (report & ~ARCHIVE_REPORT_CREATED) {
        u32 severity;
        while (const wchar *message = LogQueueRead(log, &severity)) {
            char text[LOG_TEXT_CHARS * 3];
            OsStrWideToAnsi(text, message, sizeof(text));
            fprintf(stderr, "arctool: %s: log: %s\n", path, text);
        }
    }
    if (report & ARCHIVE_REPORT_ROLLED_BACK)
        fprintf(stderr,
                "arctool: %s: the table of the last commit is damaged; an earlier table was taken, "
                "and the changes committed after it are lost\n",
                path);
    if (report & ARCHIVE_REPORT_FILES_DROPPED)
        fprintf(stderr, "arctool: %s: damaged or unreachable files were dropped\n", path);
    if (report & ARCHIVE_REPORT_REPAIRED)
        fprintf(stderr, "arctool: %s: the archive was damaged and has been repaired%s\n", path,
                writable ? "" : " in memory only (not written)");
    return (report & (ARCHIVE_REPORT_ROLLED_BACK | ARCHIVE_REPORT_FILES_DROPPED)) != 0;
}

// Whether two paths name the same existing file.
bool SameFile(const char *a, const char *b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

ExeArchive *ObjectOf(HArchive archive) {
    return ExeFileObjectGetArchive(FileGetArchiveObject(archive));
}

// The decoded size of a stream, or -1 when it cannot be opened.
long long RawSize(HArchive archive, u32 fileId, u8 stream) {
    HFile file = FileOpenInArchive(archive, fileId, stream, FILE_OPEN_READ, nullptr);
    if (!file) return -1;
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    FileUnlockData(file, data);
    HandleClose(file);
    return bytes;
}

int Put(HArchive archive, u32 fileId, const char *source, u8 stream) {
    u32 error = 0;
    std::u16string wide = WidePath(source);
    HFile in = FileOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_SHARED_READ, &error);
    if (!in) {
        fprintf(stderr, "cannot read %s (error %u)\n", source, error);
        return 1;
    }
    HFile out = FileOpenInArchive(archive, fileId, stream, FILE_OPEN_WRITE, &error);
    if (!out) {
        fprintf(stderr, "cannot write id %u (error %u)\n", fileId, error);
        HandleClose(in);
        return 1;
    }
    u32 bytes = 0;
    const void *data = FileLockData(in, &bytes);
    FileWrite(out, data, bytes);
    FileUnlockData(in, data);
    HandleClose(in);
    HandleClose(out);
    u32 stored = 0, extra = 0;
    ExeArchiveGetStoredSize(ObjectOf(archive), fileId, stream, &stored, &extra);
    printf("id %u stream %u: stored %u bytes%s, raw %u bytes\n", fileId, stream, stored,
           extra ? " (compressed)" : "", bytes);
    return 0;
}

// The log lines since the queue was last read that say a stream is corrupt, printed to stderr; whether
// there were any.
bool ReportCorrupt(LogQueue *log, FILE *out) {
    bool corrupt = false;
    u32 severity;
    while (const wchar *message = LogQueueRead(log, &severity)) {
        char text[LOG_TEXT_CHARS * 3];
        OsStrWideToAnsi(text, message, sizeof(text));
        if (strstr(text, "is corrupt")) {
            fprintf(out, "%s\n", text);
            corrupt = true;
        }
    }
    return corrupt;
}

// A stream whose check fails reads as empty and says so in the log: that is a failure, not empty content.
int Get(HArchive archive, u32 fileId, u8 stream, LogQueue *log) {
    u32 error = 0;
    HFile file = FileOpenInArchive(archive, fileId, stream, FILE_OPEN_READ, &error);
    if (!file) {
        fprintf(stderr, "no such stream (error %u)\n", error);
        return 1;
    }
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    bool corrupt = ReportCorrupt(log, stderr);
    if (!corrupt) fwrite(data, 1, bytes, stdout);
    FileUnlockData(file, data);
    HandleClose(file);
    return corrupt ? 1 : 0;
}

int List(HArchive archive, bool verify, LogQueue *log) {
    TArray<ArchiveFileRecord> records;
    ExeArchiveGetFiles(ObjectOf(archive), &records);
    u64 storedTotal = 0, rawTotal = 0;
    for (u32 i = 0; i < records.Count(); ++i) {
        const ArchiveFileRecord &r = records[i];
        u32 stored = 0, extra = 0;
        ExeArchiveGetStoredSize(ObjectOf(archive), r.lowestFileId, r.stream, &stored, &extra);
        long long raw = RawSize(archive, r.lowestFileId, r.stream);
        storedTotal += stored;
        rawTotal += raw > 0 ? (u64)raw : 0;
        if (!verify) {
            printf("ids %u-%u stream %u offset %llu stored %u%s raw %lld\n", r.lowestFileId, r.highestFileId,
                   r.stream, (unsigned long long)r.offset, stored, extra ? " (compressed)" : "", raw);
        }
    }
    int rc = 0;
    if (verify) {
        // A damaged stream reads as empty and says so in the log.
        if (ReportCorrupt(log, stdout)) rc = 1;
        if (!rc) printf("%u streams sound\n", records.Count());
    }
    printf("%u streams: stored %llu bytes, raw %llu bytes\n", records.Count(),
           (unsigned long long)storedTotal, (unsigned long long)rawTotal);
    return rc;
}

bool CopyProgress(void *, u64 done, u64 total) {
    fprintf(stderr, "\rcopied %llu of %llu bytes", (unsigned long long)done, (unsigned long long)total);
    return true;
}

int Copy(HArchive source, HArchive destination) {
    TArray<ArchiveFileRecord> records;
    ExeArchiveGetFiles(ObjectOf(source), &records);
    bool canceled = false;
    ExeArchiveCopyFiles(ObjectOf(source), ObjectOf(destination), records, CopyProgress, nullptr, &canceled);
    fprintf(stderr, "\n");
    return canceled ? 1 : 0;
}

int Usage() {
    fprintf(stderr, "usage: arctool create <archive>\n"
                    "       arctool put <archive> <file id> <source file> [stream]\n"
                    "       arctool get <archive> <file id> [stream]   (the content to standard output)\n"
                    "       arctool link <archive> <new file id> <existing file id>\n"
                    "       arctool delete <archive> <file id>\n"
                    "       arctool list|verify|repair <archive>\n"
                    "       arctool copy <source archive> <destination archive>\n"
                    "file ids (1-0xFFFFFFFF) and streams (0-255) are decimal or 0x-prefixed hexadecimal\n");
    return 2;
}

// The command's arguments: which of argv[3..] are numbers, and how many arguments it takes.
struct Command {
    const char *name;
    u32 minArgs, maxArgs; // after the archive
    const char *numbers;  // per argument after the archive: 'i' file id, 's' stream, '-' other
};
const Command COMMANDS[] = {
    {"create", 0, 0, ""}, {"put", 2, 3, "i-s"},  {"get", 1, 2, "is"},
    {"link", 2, 2, "ii"}, {"delete", 1, 1, "i"}, {"list", 0, 0, ""},
    {"verify", 0, 0, ""}, {"repair", 0, 0, ""},  {"copy", 1, 1, "-"},
};

// Whether the log says a commit failed since the queue was opened.
bool CommitFailed(LogQueue *log) {
    bool failed = false;
    u32 severity;
    while (const wchar *message = LogQueueRead(log, &severity)) {
        char text[LOG_TEXT_CHARS * 3];
        OsStrWideToAnsi(text, message, sizeof(text));
        if (strstr(text, "Archive commit failed")) failed = true;
    }
    return failed;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) return Usage();
    std::string command = argv[1];
    // Everything is checked before the archive is opened, so that a mistyped command changes nothing.
    const Command *known = nullptr;
    for (const Command &c : COMMANDS)
        if (command == c.name) known = &c;
    u32 args = (u32)argc - 3;
    if (!known || args < known->minArgs || args > known->maxArgs) return Usage();
    u32 numbers[3] = {0, 0, 0};
    for (u32 i = 0; i < args; ++i) {
        char kind = known->numbers[i];
        if (kind == '-') continue;
        bool stream = kind == 's';
        // File id 0 names no file.
        if (!ToolParseNumber(argv[3 + i], stream ? 0 : 1, stream ? 0xFF : 0xFFFFFFFF, &numbers[i])) {
            fprintf(stderr, "arctool: \"%s\" is not a %s\n", argv[3 + i],
                    stream ? "stream (0-255)" : "file id (1-0xFFFFFFFF)");
            return 2;
        }
    }
    if (command == "copy" && SameFile(argv[2], argv[3])) {
        fprintf(stderr, "arctool: %s and %s are the same file\n", argv[2], argv[3]);
        return 2;
    }
    // The archive a command only reads, and the source of a copy, open read only: nothing is written to
    // them, not even a repair.
    bool readOnly = command == "get" || command == "list" || command == "verify" || command == "copy";
    LogQueue *log = LogQueueCreate(0);
    HArchive archive =
        Open(argv[2], readOnly ? FILE_OPEN_READ | FILE_OPEN_SHARED_READ : FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive) {
        LogQueueDestroy(log);
        return 1;
    }
    int rc = 0;
    // A repair is what the repair command asks for; verify fails on any damage it met, the other
    // commands when committed content was lost.
    bool lost = ShowOpenReport(argv[2], archive, !readOnly, log);
    u32 report = ArchiveGetOpenReport(archive);
    if (command == "verify" && (report & ~ARCHIVE_REPORT_CREATED)) rc = 1;
    if (command != "verify" && command != "repair" && lost) rc = 1;
    if (command == "put") {
        rc = Put(archive, numbers[0], argv[4], (u8)numbers[2]) ? 1 : rc;
    } else if (command == "get") {
        rc = Get(archive, numbers[0], (u8)numbers[1], log) ? 1 : rc;
    } else if (command == "link") {
        if (!ExeArchiveLinkFile(ObjectOf(archive), numbers[0], numbers[1])) {
            fprintf(stderr, "arctool: the archive holds no id %u\n", numbers[1]);
            rc = 1;
        }
    } else if (command == "delete") {
        if (!ArchiveDeleteFile(archive, numbers[0])) {
            fprintf(stderr, "arctool: the archive holds no id %u\n", numbers[0]);
            rc = 1;
        }
    } else if (command == "list" || command == "verify") {
        rc = List(archive, command == "verify", log) ? 1 : rc;
    } else if (command == "repair") {
        ExeArchiveRequestRepair(ObjectOf(archive));
    } else if (command == "copy") {
        HArchive destination = Open(argv[3], FILE_OPEN_READ | FILE_OPEN_WRITE);
        if (destination) {
            if (ShowOpenReport(argv[3], destination, true, log)) rc = 1;
            rc = Copy(archive, destination) ? 1 : rc;
            HandleClose(destination);
        } else {
            rc = 1;
        }
    }
    HandleClose(archive);
    ExeFileWaitAllClosed();
    if (command == "repair" && !rc) {
        // The request is on disk: this open runs the repair.
        archive = Open(argv[2], FILE_OPEN_READ | FILE_OPEN_WRITE);
        if (!archive) rc = 1;
        if (archive) {
            ShowOpenReport(argv[2], archive, true, log);
            HandleClose(archive);
        }
        ExeFileWaitAllClosed();
    }
    if (CommitFailed(log)) {
        fprintf(stderr, "commit failed\n");
        rc = 1;
    }
    LogQueueDestroy(log);
    return rc;
}
