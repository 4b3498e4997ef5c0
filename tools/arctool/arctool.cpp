// arctool: looks inside a local archive and changes it by hand, through the program's own file handles.
//   arctool create <archive>
//   arctool put <archive> <file id> <source file> [stream]   (stored compressed when that saves space)
//   arctool get <archive> <file id> [stream]                 (the decoded content to stdout)
//   arctool link <archive> <new id> <existing id>
//   arctool delete <archive> <file id>
//   arctool list <archive>                                   (stored and raw size of every stream)
//   arctool verify <archive>                                 (reads every stream and checks it)
//   arctool repair <archive>
//   arctool copy <source archive> <destination archive>      (takes over the files the destination lacks)
// Every change is committed through the executive's file operations; the tool waits until the archive
// has closed (its last commit durable) before it exits.
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/rtl/exe/arcfile.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::u16string WidePath(const char *path) {
    wchar wide[MAX_PATH];
    if (!OsPathFromNarrow(path, wide, MAX_PATH)) return u"";
    return wide;
}

HArchive Open(const char *path, u32 flags) {
    u32 error = 0;
    std::u16string wide = WidePath(path);
    HArchive archive = ArchiveOpen(wide.c_str(), flags, &error, nullptr);
    if (!archive) fprintf(stderr, "cannot open %s (error %u)\n", path, error);
    return archive;
}

ExeArchive *ObjectOf(HArchive archive) {
    return ExeFileObjectGetArchive(FileGetArchiveObject(archive));
}

u32 ParseId(const char *text) {
    return (u32)strtoul(text, nullptr, 0);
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

int Get(HArchive archive, u32 fileId, u8 stream) {
    u32 error = 0;
    HFile file = FileOpenInArchive(archive, fileId, stream, FILE_OPEN_READ, &error);
    if (!file) {
        fprintf(stderr, "no such stream (error %u)\n", error);
        return 1;
    }
    u32 bytes = 0;
    const void *data = FileLockData(file, &bytes);
    fwrite(data, 1, bytes, stdout);
    FileUnlockData(file, data);
    HandleClose(file);
    return 0;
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
        u32 severity;
        while (const wchar *message = LogQueueRead(log, &severity)) {
            char text[LOG_TEXT_CHARS * 3];
            OsStrWideToAnsi(text, message, sizeof(text));
            if (strstr(text, "is corrupt")) {
                printf("%s\n", text);
                rc = 1;
            }
        }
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
    fprintf(stderr, "usage: arctool create|put|get|link|delete|list|verify|repair|copy <archive> ...\n");
    return 2;
}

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
    bool readOnly = command == "get" || command == "list" || command == "verify";
    LogQueue *log = LogQueueCreate(0);
    HArchive archive =
        Open(argv[2], readOnly ? FILE_OPEN_READ | FILE_OPEN_SHARED_READ : FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive) return 1;
    int rc = 0;
    if (command == "put" && argc >= 5) {
        rc = Put(archive, ParseId(argv[3]), argv[4], argc > 5 ? (u8)atoi(argv[5]) : 0);
    } else if (command == "get" && argc >= 4) {
        rc = Get(archive, ParseId(argv[3]), argc > 4 ? (u8)atoi(argv[4]) : 0);
    } else if (command == "link" && argc >= 5) {
        rc = ExeArchiveLinkFile(ObjectOf(archive), ParseId(argv[3]), ParseId(argv[4])) ? 0 : 1;
    } else if (command == "delete" && argc >= 4) {
        rc = ArchiveDeleteFile(archive, ParseId(argv[3])) ? 0 : 1;
    } else if (command == "list" || command == "verify") {
        rc = List(archive, command == "verify", log);
    } else if (command == "repair") {
        ExeArchiveRequestRepair(ObjectOf(archive));
    } else if (command == "copy" && argc >= 4) {
        HArchive destination = Open(argv[3], FILE_OPEN_READ | FILE_OPEN_WRITE);
        if (destination) {
            rc = Copy(archive, destination);
            HandleClose(destination);
        } else {
            rc = 1;
        }
    } else if (command != "create") {
        rc = Usage();
    }
    HandleClose(archive);
    ExeFileWaitAllClosed();
    if (command == "repair" && !rc) {
        // The request is on disk: this open runs the repair.
        archive = Open(argv[2], FILE_OPEN_READ | FILE_OPEN_WRITE);
        if (!archive) rc = 1;
        if (archive) HandleClose(archive);
        ExeFileWaitAllClosed();
    }
    if (CommitFailed(log)) {
        fprintf(stderr, "commit failed\n");
        rc = 1;
    }
    LogQueueDestroy(log);
    return rc;
}
