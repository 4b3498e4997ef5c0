/*
 * Gives disk files and streams inside archives one handle type, backed by a reference-counted
 * record that holds either an archive or a disk file. Paths decide the route: a path made of two
 * or three special units encodes an archive file id and stream, and other paths go to the disk.
 * Archive calls take their own reference to the given or default archive for their duration, so a
 * close elsewhere cannot end it midway. Content is handed out as locked blocks that the caller
 * gives back through the same handle before the handle goes away. The default archive is a shared
 * pointer guarded by one mutex.
 */
#include "base/rtl/file.h"

#include "base/core/assert.h"
#include "base/core/seam.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/arc/arcformat.h"
#include "base/rtl/arc/exefileops.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtlos.h"
#include "base/rtl/str.h"

#include <atomic>
#include <mutex>

namespace {

// The object behind an HFile or HArchive.
class FileRecord : public CRefObject {
public:
    ~FileRecord() override;

    // Exactly one of m_archive and m_standalone is set once an open function has filled the
    // record; the content functions choose their route by m_standalone.
    ExeArchive *m_archive = nullptr;     // the archive (held by this record), or null
    ExeDiskFile *m_standalone = nullptr; // the disk file (held by this record), or null
    u32 m_fileId = 0;                    // 0 for an HArchive and for a disk file
    u8 m_stream = 0;
    // The access the handle was opened with. For an archive it also limits what its files may be
    // opened for.
    u32 m_flags = 0;
    ArchiveOpenFile *m_openFile = nullptr; // set while this record holds the stream's open reference
    std::atomic<u32> m_lockCount{0};       // blocks handed out and not yet given back
};

// The default archive: a record of an HArchive, not referenced by this pointer; its close clears it.
std::mutex s_defaultLock;
// Read and changed only under s_defaultLock, because the record's destructor may run while another
// caller looks the default up.
FileRecord *s_default = nullptr;

FileRecord::~FileRecord() {
    // Each FileLockData must have been matched by a FileUnlockData before the last reference goes.
    ASSERT(!m_lockCount);
    {
        std::lock_guard<std::mutex> guard(s_defaultLock);
        // This comes before the archive is closed below: an ArchiveRef holding the lock either
        // finds this record with its archive still referenced, or finds no default at all.
        if (s_default == this) {
            ASSERT(PropIsDefault());
            s_default = nullptr;
        }
    }
    if (m_archive) {
        // The stream's open reference is given back first, while this record still keeps the
        // archive alive.
        ExeArchiveCloseStream(m_archive, &m_openFile);
        ExeArchiveClose(m_archive);
    }
    if (m_standalone) ExeDiskFileClose(m_standalone);
}

void SetError(u32 *error, u32 value) {
    if (error) *error = value;
}

// HFile and HArchive handles are created with the same key and the same record class, so this
// serves both.
FileRecord *RecordOf(const void *handle) {
    return (FileRecord *)HandleGetObject(handle, FILE_HANDLE_ACCESS_KEY);
}

// The archive an operation works on, with a reference of its own for the duration: the given one, or
// the default one when archive is null. Null when there is none.
class ArchiveRef {
public:
    explicit ArchiveRef(HArchive archive) {
        if (archive) {
            FileRecord *rec = RecordOf(archive);
            // A file's handle also has m_archive set; the zero id is what tells a real archive
            // handle apart.
            ASSERT(rec->m_archive && !rec->m_fileId);
            m_archive = rec->m_archive;
            m_flags = rec->m_flags;
            ExeArchiveAddRef(m_archive);
            return;
        }
        // The reference must be taken inside the lock. Once it is, closing the default handle
        // drops only that record's reference and the operation can finish.
        std::lock_guard<std::mutex> guard(s_defaultLock);
        if (!s_default) return;
        m_archive = s_default->m_archive;
        m_flags = s_default->m_flags;
        ExeArchiveAddRef(m_archive);
    }
    ~ArchiveRef() {
        if (m_archive) ExeArchiveClose(m_archive);
    }
    ExeArchive *Get() const { return m_archive; }
    u32 Flags() const { return m_flags; }

private:
    ExeArchive *m_archive = nullptr;
    u32 m_flags = 0;
};

HFile CreateFileHandle(FileRecord *rec) {
    return (HFile)HandleCreate(rec, "HFile", FILE_HANDLE_ACCESS_KEY, nullptr, nullptr);
}

} // namespace

// ---- archive paths ---------------------------------------------------------------------------------------

namespace {

// The two id units; false (and nothing written) for ids from 0xFE010001 up, which have no path.
bool MakeIdUnits(u32 fileId, wchar *path) {
    ASSERT(fileId);
    // The id less one is split like a two-digit number, low digit first, each digit offset by the
    // base. Id 1 gives base, base; id ARCHIVE_PATH_UNIT_RANGE + 1 gives base, base + 1.
    u32 high = (fileId - 1) / ARCHIVE_PATH_UNIT_RANGE + ARCHIVE_PATH_UNIT_BASE;
    if (high > 0xFFFF) return false;
    path[0] = (wchar)((fileId - 1) % ARCHIVE_PATH_UNIT_RANGE + ARCHIVE_PATH_UNIT_BASE);
    path[1] = (wchar)high;
    return true;
}

} // namespace

// An id without a path gets an empty one: it opens nothing rather than another id's file.
void MakeArchiveFilePath(u32 fileId, wchar path[3]) {
    if (!MakeIdUnits(fileId, path)) {
        path[0] = 0;
        return;
    }
    path[2] = 0;
}

void MakeArchiveStreamPath(u32 fileId, u8 stream, wchar path[4]) {
    if (!MakeIdUnits(fileId, path)) {
        path[0] = 0;
        return;
    }
    // Stream 0 adds no third unit, so its path equals the one from MakeArchiveFilePath; stream 3
    // adds base + 3.
    path[2] = stream ? (wchar)(ARCHIVE_PATH_UNIT_BASE + stream) : 0;
    path[3] = 0;
}

// Reverses the path makers and returns 0 for anything that is not an archive path, null included.
// The stream, when asked for, is written in both cases, so callers may leave it uninitialised.
u32 ExtractArchiveFileId(const wchar *path, u8 *stream) {
    if (stream) *stream = 0;
    // The tests run left to right and stop at a terminator, so a string shorter than two units is
    // not read past its end.
    if (!path || path[0] < ARCHIVE_PATH_UNIT_BASE || path[1] < ARCHIVE_PATH_UNIT_BASE) return 0;
    // A third unit is optional, but nothing may follow it. path[3] is read only when path[2] is
    // not the terminator.
    if (path[2] && (path[2] < ARCHIVE_PATH_UNIT_BASE || path[3])) return 0;
    u32 fileId =
        (path[0] - ARCHIVE_PATH_UNIT_BASE) + (path[1] - ARCHIVE_PATH_UNIT_BASE) * ARCHIVE_PATH_UNIT_RANGE + 1;
    if (fileId == FILE_ID_UNUSED) return 0;
    if (stream) *stream = (u8)(path[2] & 0xFF);
    return fileId;
}

void FileNameLabelInit(FileNameLabel *label, const wchar *path) {
    // An archive path is shown as its id in hexadecimal, without the stream; by the usual printf
    // rules id 26 becomes 0x00001a.
    if (u32 fileId = ExtractArchiveFileId(path, nullptr)) {
        StrPrintf(label->text, MAX_PATH, u"%#08x", fileId);
        return;
    }
    StrCopy(label->text, path ? path : u"", MAX_PATH);
}

// ---- archives --------------------------------------------------------------------------------------------

HArchive ArchiveOpen(const wchar *path, u32 flags, u32 *error, ArchiveOpenProgressProc progress) {
    if (!path || !path[0]) {
        SetError(error, FILE_ERROR_NO_PATH);
        return nullptr;
    }
    ASSERT(!ExtractArchiveFileId(path, 0));
    wchar full[MAX_PATH];
    if (!g_rtlOsSeam.Get()->pathFromString(full, path, MAX_PATH)) {
        SetError(error, FILE_ERROR_FULL_PATH);
        return nullptr;
    }
    // The result goes through a local because the caller's error pointer may be null.
    u32 openError = FILE_SUCCESS;
    ExeArchive *archive = ExeArchiveOpen(full, flags, &openError, progress);
    if (!archive) {
        SetError(error, openError);
        return nullptr;
    }
    auto *rec = NEW(FileRecord);
    // The record takes over the reference that the open returned, so none is added here.
    rec->m_archive = archive;
    // An archive can always be read.
    rec->m_flags = flags | FILE_OPEN_READ;
    SetError(error, FILE_SUCCESS);
    return (HArchive)HandleCreate(rec, "HArchive", FILE_HANDLE_ACCESS_KEY, nullptr, nullptr);
}

void ArchiveSetDefault(HArchive archive) {
    ASSERT(PropIsDefault());
    FileRecord *rec = archive ? RecordOf(archive) : nullptr;
    // Only a handle from ArchiveOpen qualifies, not a file opened within an archive.
    if (rec) ASSERT(rec->m_archive && !rec->m_fileId);
    std::lock_guard<std::mutex> guard(s_defaultLock);
    // No reference is taken, so the caller must keep the handle open for as long as it should be
    // the default. Null clears the default.
    s_default = rec;
}

// ---- opening ---------------------------------------------------------------------------------------------

HFile FileOpenInArchive(HArchive archive, u32 fileId, u8 stream, u32 flags, u32 *error) {
    ASSERT(fileId);
    ArchiveRef source(archive);
    if (!source.Get()) {
        SetError(error, FILE_ERROR_NO_PATH);
        return nullptr;
    }
    // The requested read and write bits must be a subset of the archive's. Asking to write in an
    // archive opened only for reading leaves the write bit over and asserts.
    ASSERTMSG(!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source.Flags()),
              "!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source.m_flags)");
    ArchiveOpenFile *openFile = nullptr;
    if (!ExeArchiveOpenStream(source.Get(), fileId, stream, flags, &openFile)) {
        SetError(error, FILE_ERROR_NO_STREAM);
        return nullptr;
    }
    auto *rec = NEW(FileRecord);
    rec->m_archive = source.Get();
    // The record needs a reference of its own, since the one in source is dropped when this
    // function returns.
    ExeArchiveAddRef(rec->m_archive);
    rec->m_fileId = fileId;
    rec->m_stream = stream;
    rec->m_flags = flags;
    rec->m_openFile = openFile;
    SetError(error, FILE_SUCCESS);
    return CreateFileHandle(rec);
}

HFile FileOpenById(u32 fileId, u32 flags, u32 *error) {
    return FileOpenInArchive(nullptr, fileId, 0, flags, error);
}

HFile FileOpen(const wchar *path, u32 flags, u32 *error) {
    ASSERT(path);
    u8 stream;
    // Archive paths carry no archive, so they are looked up in the default one.
    if (u32 fileId = ExtractArchiveFileId(path, &stream))
        return FileOpenInArchive(nullptr, fileId, stream, flags, error);
    wchar full[MAX_PATH];
    if (!g_rtlOsSeam.Get()->pathFromString(full, path, MAX_PATH)) {
        SetError(error, FILE_ERROR_FULL_PATH);
        return nullptr;
    }
    u32 openError = FILE_SUCCESS;
    ExeDiskFile *disk = ExeDiskFileOpen(full, flags, &openError);
    if (!disk) {
        SetError(error, openError);
        return nullptr;
    }
    auto *rec = NEW(FileRecord);
    rec->m_standalone = disk;
    rec->m_flags = flags;
    SetError(error, FILE_SUCCESS);
    return CreateFileHandle(rec);
}

// ---- content ---------------------------------------------------------------------------------------------

bool FileIsReady(HFile file) {
    FileRecord *rec = RecordOf(file);
    ASSERTMSG(rec->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    if (rec->m_standalone) return ExeDiskFileIsReady(rec->m_standalone);
    return ExeArchiveIsStreamReady(rec->m_archive, rec->m_openFile);
}

const void *FileLockData(HFile file, u32 *bytes) {
    FileRecord *rec = RecordOf(file);
    ASSERTMSG(rec->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
    const void *data = rec->m_standalone ? ExeDiskFileLockData(rec->m_standalone, bytes)
                                         : ExeArchiveReadStream(rec->m_archive, rec->m_openFile, bytes);
    // Counted per call, not per block: locking the same content twice needs two unlocks.
    ++rec->m_lockCount;
    return data;
}

// Returns the content as UTF-16 in native order with its byte-order mark first, and counts that
// mark in bytes. The block is locked like one from FileLockData and goes back through
// FileUnlockData.
const wchar *FileReadText(HFile file, u32 *bytes) {
    u32 n = 0;
    const u8 *data = (const u8 *)FileLockData(file, &n);
    // Already in the wanted form: the content block itself is handed out, still locked.
    if (n >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        *bytes = n;
        return (const wchar *)data;
    }
    u8 *text;
    if (n >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        // Zero-filled, so an odd last byte reads as 0 rather than as whatever the heap held.
        text = (u8 *)ExeFileBlockLockNew(n);
        // Swaps each pair, mark included: FE FF 00 41 becomes FF FE 41 00. The bound i + 1 < n
        // keeps an odd last byte from being paired with one past the content.
        for (u32 i = 0; i + 1 < n; i += 2) {
            text[i] = data[i + 1];
            text[i + 1] = data[i];
        }
        *bytes = n;
    } else {
        // Zero-filled: the conversion may yield fewer than n characters, and the whole 2n + 2 bytes are
        // handed out. The content ends at n (a stream stored plainly with a trailer is followed by the
        // trailer, not by zeros), so it is converted from a terminated copy when needed.
        text = (u8 *)ExeFileBlockLockNew(2 * n + 2);
        wchar *units = (wchar *)text;
        // The mark takes the first unit, so three narrow characters that convert one to one give 2
        // * 3 + 2 = 8 bytes, and empty content gives 2.
        units[0] = 0xFEFF;
        const char *narrow = (const char *)data;
        char *copy = nullptr;
        // Reads one byte past the content, so the block must be readable there. A zero means the
        // content is already terminated and the copy can be spared.
        if (data[n]) {
            copy = (char *)ALLOC(n + 1);
            MemCopy(copy, data, n);
            copy[n] = 0;
            narrow = copy;
        }
        // Up to n characters and the terminator, which lands in the block's two trailing zero bytes.
        g_rtlOsSeam.Get()->ansiToWide(units + 1, narrow, n + 1);
        if (copy) FREE(copy);
        *bytes = 2 * n + 2;
    }
    // The new block takes the content's place in the lock count.
    ExeArchiveReleaseData(data);
    return (const wchar *)text;
}

void FileUnlockData(HFile file, const void *data) {
    FileRecord *rec = RecordOf(file);
    const void *buffer = data;
    ASSERT(buffer);
    ASSERT(rec->m_lockCount);
    // Blocks from the disk, from an archive and from FileReadText are released by the same call;
    // the handle matters only for the count.
    ExeArchiveReleaseData(buffer);
    --rec->m_lockCount;
}

void FileWrite(HFile file, const void *data, u32 bytes) {
    FileRecord *rec = RecordOf(file);
    ASSERTMSG(rec->m_flags & FILE_OPEN_WRITE, "m_flags & FILE_OPEN_WRITE");
    const void *buffer = data;
    // A null buffer is accepted only for a write of zero bytes.
    ASSERTMSG(buffer || !bytes, "buffer");
    if (rec->m_standalone) {
        ExeDiskFileWrite(rec->m_standalone, buffer, bytes, (rec->m_flags & FILE_OPEN_SAFE_REWRITE) != 0);
        return;
    }
    // Rejects an archive handle cast to a file: its record has no id to write to.
    ASSERT(rec->m_fileId);
    // The open reference is passed by address, so the call can replace it, and the destructor
    // closes whatever it holds by then.
    ExeArchiveWriteStream(rec->m_archive, rec->m_fileId, rec->m_stream, buffer, bytes, 0, &rec->m_openFile);
}

u64 FileGetTime(HFile file) {
    FileRecord *rec = RecordOf(file);
    // A stream has no time of its own here: files in the same archive report the time of the
    // archive's object.
    return ExeFileObjectGetTime(rec->m_standalone ? ExeDiskFileGetObject(rec->m_standalone)
                                                  : ExeArchiveGetObject(rec->m_archive));
}

ExeFileObject *FileGetArchiveObject(HFile file) {
    FileRecord *rec = RecordOf(file);
    return rec->m_standalone ? ExeDiskFileGetObject(rec->m_standalone) : ExeArchiveGetObject(rec->m_archive);
}

ExeFileObject *FileGetArchiveObject(HArchive archive) {
    // The cast works because both handle types lead to a FileRecord, and an archive's record has
    // no disk file.
    return FileGetArchiveObject((HFile)archive);
}

// ---- archive operations ---------------------------------------------------------------------------------

bool ArchiveHasStream(HArchive archive, u32 fileId, u8 stream) {
    ArchiveRef source(archive);
    return source.Get() && fileId && ExeArchiveHasStream(source.Get(), fileId, stream);
}

bool FileExists(HArchive archive, const wchar *path) {
    u8 stream;
    u32 fileId = ExtractArchiveFileId(path, &stream);
    // A path that is not an archive path gives false without a look at the disk.
    return fileId && ArchiveHasStream(archive, fileId, stream);
}

bool ArchiveDeleteFile(HArchive archive, u32 fileId) {
    ArchiveRef source(archive);
    return source.Get() && fileId && ExeArchiveDeleteFile(source.Get(), fileId);
}

bool FileDelete(const wchar *path, u32 *error) {
    ASSERT(path);
    // Deletion goes by id alone, so a stream unit in the path is ignored.
    if (u32 fileId = ExtractArchiveFileId(path, nullptr)) {
        ArchiveRef source(nullptr);
        if (!source.Get()) {
            SetError(error, FILE_ERROR_NO_PATH);
            return false;
        }
        if (!ExeArchiveDeleteFile(source.Get(), fileId)) {
            SetError(error, FILE_ERROR_NO_STREAM);
            return false;
        }
        SetError(error, FILE_SUCCESS);
        return true;
    }
    wchar full[MAX_PATH];
    if (!g_rtlOsSeam.Get()->pathFromString(full, path, MAX_PATH)) {
        SetError(error, FILE_ERROR_FULL_PATH);
        return false;
    }
    u32 deleteError = FILE_SUCCESS;
    bool deleted = ExeDiskFileDelete(full, &deleteError);
    SetError(error, deleteError);
    return deleted;
}

// Both outputs must be non-null; they are zeroed first, so they hold 0 when there is no archive or
// the id is 0.
bool ArchiveGetFileIdRange(HArchive archive, u32 fileId, u32 *lowest, u32 *highest) {
    *lowest = *highest = 0;
    ArchiveRef source(archive);
    if (!source.Get() || !fileId) return false;
    return ExeArchiveGetFileIdRange(source.Get(), fileId, lowest, highest);
}

u32 ArchiveGetOpenReport(HArchive archive) {
    ArchiveRef source(archive);
    // Without an archive the result is 0, which a caller cannot tell from a report of 0.
    return source.Get() ? ExeArchiveGetOpenReport(source.Get()) : 0;
}

void ArchiveSetAutoCommit(HArchive archive, bool on) {
    ArchiveRef source(archive);
    if (source.Get()) ExeArchiveSetAutoCommit(source.Get(), on);
}
