// arctool: looks inside a local archive and changes it by hand.
//   arctool create <archive>
//   arctool put <archive> <file id> <source file> [stream]
//   arctool get <archive> <file id> [stream]        (stored bytes to stdout)
//   arctool link <archive> <new id> <existing id>
//   arctool delete <archive> <file id>
//   arctool list <archive>
//   arctool verify <archive>                         (reads every stream and checks its CRC)
//   arctool repair <archive>
// The archive is bound to the executive's file operations: writes, flushes and markers are queued work
// items whose completions drive the manager's commit.
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exeio.h"
#include "base/os/ospath.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/arcformat.h"
#include "base/rtl/exe/arcmgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Bound {
    ExeFile *file = nullptr;
    ArchiveMgr *mgr = nullptr;
    std::mutex lock; // the manager's one lock: calls and completions
    CExeEvent changed{false};
    std::vector<u8> buffer;  // the active read buffer
    std::vector<u32> queued; // sequences of queued requests, guarded by lock
};

void Notify(ExeFile *, u32 code, ExeFileIoInfo *info, void *user) {
    auto *b = (Bound *)user;
    {
        std::lock_guard<std::mutex> lock(b->lock);
        ArchiveMgrOnIoComplete(b->mgr, code, info->result);
    }
    b->changed.Set();
}

void Flush(void *user) {
    auto *b = (Bound *)user;
    b->queued.push_back(ExeFileFlush(b->file, 1, IO_FILE_DONT_TRUNCATE, 0));
}
bool ReadSync(void *user, u64 offset, void *buffer, u32 bytes) {
    ExeFileRead(((Bound *)user)->file, buffer, offset, bytes, FILE_IO_SYNC, 0);
    return ExeMapLastError() == FILE_SUCCESS;
}
void ReadIntoBuffer(void *user, u64 offset, u32 bytes) {
    auto *b = (Bound *)user;
    b->buffer.assign(bytes, 0);
    if (bytes) ReadSync(user, offset, b->buffer.data(), bytes);
}
void Marker(void *user) {
    auto *b = (Bound *)user;
    b->queued.push_back(ExeFileQueueMarker(b->file, 1, 0));
}
void Write(void *user, u64 offset, const void *data, u32 bytes) {
    auto *b = (Bound *)user;
    b->queued.push_back(ExeFileWrite(b->file, data, offset, bytes, FILE_IO_NOTIFY, 0));
}
bool WriteSync(void *user, u64 offset, const void *data, u32 bytes) {
    ExeFileWrite(((Bound *)user)->file, data, offset, bytes, FILE_IO_SYNC, 0);
    return ExeMapLastError() == FILE_SUCCESS;
}
const ArchiveIoProcs s_procs = {Flush, ReadIntoBuffer, ReadSync, Marker, Write, WriteSync};

bool Open(Bound *b, const char *path, bool writable) {
    wchar wide[MAX_PATH], full[MAX_PATH];
    if (!OsPathFromNarrow(path, wide, MAX_PATH) || !PathFromString(full, wide, MAX_PATH)) {
        fprintf(stderr, "bad path %s\n", path);
        return false;
    }
    u32 error;
    u64 size = 0;
    b->file = ExeFileOpen(full, Notify, &error, writable ? EXE_FILE_OPEN_WRITE : EXE_FILE_OPEN_READ_ONLY, b,
                          &size, nullptr);
    if (!b->file) {
        fprintf(stderr, "cannot open %s (error %u)\n", path, error);
        return false;
    }
    std::lock_guard<std::mutex> lock(b->lock);
    if (!ArchiveMgrOpen(size, writable, s_procs, nullptr, b, &b->mgr)) {
        fprintf(stderr, "%s is not an archive\n", path);
        ExeFileClose(b->file, IO_FILE_DONT_TRUNCATE);
        return false;
    }
    return true;
}

// Waits until every change is durable, then closes; false when a commit failed.
bool Close(Bound *b, bool writable) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(b->lock);
            if (!ArchiveMgrIsBusy(b->mgr) || ArchiveMgrGetCommitError(b->mgr)) break;
        }
        b->changed.Wait(100);
    }
    // Every queued request must have notified before the manager goes; notifications may queue more.
    for (;;) {
        std::vector<u32> waiting;
        {
            std::lock_guard<std::mutex> lock(b->lock);
            waiting.swap(b->queued);
        }
        if (waiting.empty()) break;
        for (u32 sequence : waiting) ExeWaitRequests(b->file, sequence, EXE_WAIT_INFINITE);
    }
    u64 end;
    u32 error;
    {
        std::lock_guard<std::mutex> lock(b->lock);
        error = ArchiveMgrGetCommitError(b->mgr);
        ArchiveMgrClose(b->mgr, &end);
    }
    ExeFileClose(b->file, writable && !error ? end : IO_FILE_DONT_TRUNCATE);
    if (error) fprintf(stderr, "commit failed (error %u)\n", error);
    return !error;
}

std::vector<u8> ReadFile(const char *path) {
    std::vector<u8> data;
    FILE *f = fopen(path, "rb");
    if (!f) return data;
    u8 chunk[65536];
    for (size_t got; (got = fread(chunk, 1, sizeof(chunk), f));) data.insert(data.end(), chunk, chunk + got);
    fclose(f);
    return data;
}

int Usage() {
    fprintf(stderr, "usage: arctool create|put|get|link|delete|list|verify|repair <archive> ...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) return Usage();
    std::string command = argv[1];
    const char *path = argv[2];
    bool writable = command != "get" && command != "list" && command != "verify";
    Bound b;
    if (!Open(&b, path, writable)) return 1;
    int rc = 0;
    std::vector<u8> data;
    if (command == "put" && argc >= 5) {
        data = ReadFile(argv[4]);
        u32 entry;
        std::lock_guard<std::mutex> lock(b.lock);
        ArchiveMgrWriteStream(b.mgr, (u32)strtoul(argv[3], nullptr, 0), argc > 5 ? (u8)atoi(argv[5]) : 0,
                              &entry, data.data(), (u32)data.size(), 0);
    } else if (command == "get" && argc >= 4) {
        std::lock_guard<std::mutex> lock(b.lock);
        u32 entry, crc;
        if (!ArchiveMgrHasStream(b.mgr, (u32)strtoul(argv[3], nullptr, 0), argc > 4 ? (u8)atoi(argv[4]) : 0,
                                 &entry)) {
            fprintf(stderr, "no such stream\n");
            rc = 1;
        } else {
            ArchiveMgrReadStream(b.mgr, entry, &crc);
            fwrite(b.buffer.data(), 1, b.buffer.size(), stdout);
            if (CrcCompute(0, b.buffer.data(), (u32)b.buffer.size()) != crc) {
                fprintf(stderr, "CRC mismatch\n");
                rc = 1;
            }
        }
    } else if (command == "link" && argc >= 5) {
        std::lock_guard<std::mutex> lock(b.lock);
        if (!ArchiveMgrLinkFile(b.mgr, (u32)strtoul(argv[3], nullptr, 0), (u32)strtoul(argv[4], nullptr, 0)))
            rc = 1;
    } else if (command == "delete" && argc >= 4) {
        std::lock_guard<std::mutex> lock(b.lock);
        if (!ArchiveMgrDeleteFile(b.mgr, (u32)strtoul(argv[3], nullptr, 0))) rc = 1;
    } else if (command == "list" || command == "verify") {
        std::lock_guard<std::mutex> lock(b.lock);
        TArray<ArchiveFileRecord> records;
        ArchiveMgrGetFiles(b.mgr, &records);
        for (u32 i = 0; i < records.Count(); ++i) {
            const ArchiveFileRecord &r = records[i];
            if (command == "list") {
                printf("ids %u-%u stream %u offset %llu bytes %u\n", r.lowestFileId, r.highestFileId,
                       r.stream, (unsigned long long)r.offset, r.bytes);
                continue;
            }
            u32 entry, crc, uncompressed;
            ArchiveMgrHasStream(b.mgr, r.lowestFileId, r.stream, &entry);
            ArchiveMgrReadStream(b.mgr, entry, &crc);
            u32 extra, size;
            ArchiveMgrGetStreamInfo(b.mgr, r.lowestFileId, r.stream, &entry, &size, &extra);
            bool sound = CrcCompute(0, b.buffer.data(), (u32)b.buffer.size()) == crc &&
                         ArcTrailerParse(b.buffer.data(), size, extra, &uncompressed) != ARC_STREAM_CORRUPT;
            if (!sound) {
                printf("corrupt: id %u stream %u\n", r.lowestFileId, r.stream);
                rc = 1;
            }
        }
        if (command == "verify" && !rc) printf("%u streams sound\n", records.Count());
    } else if (command == "repair") {
        std::lock_guard<std::mutex> lock(b.lock);
        ArchiveMgrRequestRepair(b.mgr);
    } else if (command != "create") {
        rc = Usage();
    }
    if (!Close(&b, writable)) rc = 1;
    if (command == "repair" && !rc) {
        // The request is on disk: this open runs the repair.
        Bound again;
        if (!Open(&again, path, true) || !Close(&again, true)) rc = 1;
    }
    return rc;
}
