// The executive's file objects in memory, for fuzzers that go through the file layer (base/rtl/file.cpp)
// without disks or worker threads: every archive path opens one archive held in memory, whose streams are
// byte arrays; reads are ready at once; disk files do not exist. The executive's sleep returns at once.
#include "base/os/exe/exeio.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/arc/exefileops.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

struct ExeFileObject {
    u64 time = 0;
};
// Holds the streams by file id and stream number, so one file id can own several entries. The
// embedded object is what ties a generic file object back to this archive.
struct ExeArchive {
    ExeFileObject object;
    u32 refs = 0;
    std::map<std::pair<u32, u8>, std::vector<u8>> streams;
};
struct ArchiveOpenFile {
    std::vector<u8> content; // what the stream held when it was opened
};

namespace {

// The one archive behind every open. It is static, so its streams outlast a close and carry over
// to later opens until they are overwritten or deleted.
ExeArchive s_archive;

// A block handed out by a read: its size, the data and two zero bytes.
void *NewBlock(const void *data, u32 bytes) {
    // For 5 bytes of data this takes 23: a 16-byte header with the size in its first four bytes,
    // the data at offset 16, and zeros at 21 and 22 left by calloc.
    u8 *block = (u8 *)calloc(1, 16 + (size_t)bytes + 2);
    if (!block) abort();
    memcpy(block, &bytes, sizeof(bytes));
    if (bytes) memcpy(block + 16, data, bytes);
    return block + 16;
}

} // namespace

ExeArchive *ExeFileObjectGetArchive(ExeFileObject *object) {
    // Comparing addresses is enough, as s_archive is the only archive; a null object also gives
    // nullptr.
    return object == &s_archive.object ? &s_archive : nullptr;
}
ExeDiskFile *ExeFileObjectGetDiskFile(ExeFileObject *) {
    return nullptr;
}
u64 ExeFileObjectGetTime(ExeFileObject *object) {
    return object ? object->time : 0;
}
ExeFileObject *ExeArchiveGetObject(ExeArchive *archive) {
    return &archive->object;
}
ExeFileObject *ExeDiskFileGetObject(ExeDiskFile *) {
    return nullptr;
}

ExeArchive *ExeArchiveOpen(const wchar *, u32, u32 *error, ArchiveOpenProgressProc) {
    ++s_archive.refs;
    if (error) *error = FILE_SUCCESS;
    return &s_archive;
}
void ExeArchiveAddRef(ExeArchive *archive) {
    ++archive->refs;
}
void ExeArchiveClose(ExeArchive *archive) {
    // Only the count drops; nothing is freed at zero, because the archive is static.
    --archive->refs;
}
bool ExeArchiveOpenStream(ExeArchive *archive, u32 fileId, u8 stream, u32 flags, ArchiveOpenFile **openFile) {
    auto found = archive->streams.find({fileId, stream});
    // With neither read nor write requested this is a pure existence test, and openFile is left
    // untouched.
    if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE))) return found != archive->streams.end();
    if (found == archive->streams.end() && !(flags & FILE_OPEN_WRITE)) return false;
    if (flags & FILE_OPEN_READ) {
        *openFile = new ArchiveOpenFile;
        // The content is copied, so a later write or delete does not change what this handle
        // reads. A missing stream opened for both read and write starts empty.
        if (found != archive->streams.end()) (*openFile)->content = found->second;
    }
    return true;
}
bool ExeArchiveIsStreamReady(ExeArchive *, ArchiveOpenFile *) {
    return true;
}
const void *ExeArchiveReadStream(ExeArchive *, ArchiveOpenFile *openFile, u32 *bytes) {
    *bytes = openFile ? (u32)openFile->content.size() : 0;
    // Each read allocates a new block that the caller must give back through
    // ExeArchiveReleaseData. A null handle yields an empty block, not a null pointer.
    return NewBlock(openFile ? openFile->content.data() : nullptr, *bytes);
}
void ExeArchiveReleaseData(const void *data) {
    // Steps back over the header to the address calloc returned, so data must be a pointer from
    // NewBlock.
    free((u8 *)data - 16);
}
void ExeArchiveWriteStream(ExeArchive *archive, u32 fileId, u8 stream, const void *data, u32 bytes, u32,
                           ArchiveOpenFile **) {
    // Replaces the whole stream, creating it if needed; nothing is appended.
    archive->streams[{fileId, stream}].assign((const u8 *)data, (const u8 *)data + bytes);
}
void ExeArchiveCloseStream(ExeArchive *, ArchiveOpenFile **openFile) {
    delete *openFile;
    *openFile = nullptr;
}
bool ExeArchiveHasStream(ExeArchive *archive, u32 fileId, u8 stream) {
    return archive->streams.count({fileId, stream}) != 0;
}
bool ExeArchiveDeleteFile(ExeArchive *archive, u32 fileId) {
    bool any = false;
    for (auto it = archive->streams.begin(); it != archive->streams.end();) {
        if (it->first.first == fileId) {
            // erase returns the next entry, which keeps the iterator valid while every stream of
            // the file is removed.
            it = archive->streams.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    return any;
}
bool ExeArchiveGetFileIdRange(ExeArchive *, u32, u32 *, u32 *) {
    return false;
}
void ExeArchiveSetAutoCommit(ExeArchive *, bool) {}
u32 ExeArchiveGetOpenReport(ExeArchive *) {
    return 0;
}

ExeDiskFile *ExeDiskFileOpen(const wchar *, u32, u32 *error) {
    if (error) *error = FILE_ERROR_NOT_FOUND;
    return nullptr;
}
void ExeDiskFileClose(ExeDiskFile *) {}
bool ExeDiskFileIsReady(ExeDiskFile *) {
    return true;
}
const void *ExeDiskFileLockData(ExeDiskFile *, u32 *bytes) {
    *bytes = 0;
    return NewBlock(nullptr, 0);
}
void ExeDiskFileWrite(ExeDiskFile *, const void *, u32, bool) {}
bool ExeDiskFileDelete(const wchar *, u32 *error) {
    if (error) *error = FILE_ERROR_NOT_FOUND;
    return false;
}
void *ExeFileBlockLockNew(u32 bytes) {
    return NewBlock(nullptr, bytes);
}

void ExeSleep(u32) {}
