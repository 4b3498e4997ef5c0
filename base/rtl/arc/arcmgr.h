// The archive manager: the in-memory model of one open local archive and the operations on it. It does
// no I/O of its own: every read and write goes through the I/O procedures given at open, and completed
// asynchronous I/O comes back through ArchiveMgrOnIoComplete. Not safe for concurrent use: the caller
// serialises every call, completions included, with one lock.
#pragma once

#include "base/core/types.h"
#include "base/rtl/arc/filedefs.h"
#include "base/rtl/array.h"

struct ArchiveMgr;

// Completion codes, the executive's operation types.
constexpr u32 ARCHIVE_IO_FLUSH = 0;
constexpr u32 ARCHIVE_IO_READ = 1;
constexpr u32 ARCHIVE_IO_MARKER = 2;
constexpr u32 ARCHIVE_IO_WRITE = 3;

// An asynchronous write may keep its data pointer until its completion; the manager keeps the bytes of
// its own tables alive that long. Every call of write and flush must be answered by exactly one
// ArchiveMgrOnIoComplete with its code, in any order: a commit flushes only once every write issued before
// has been reported, and calls itself durable only once the marker and every write and flush issued
// before have been.
struct ArchiveIoProcs {
    void (*flush)(void *user); // completes with ARCHIVE_IO_FLUSH
    // Reads into the buffer given to ArchiveMgrReadStream.
    void (*readIntoBuffer)(void *user, u64 offset, void *buffer, u32 bytes);
    bool (*readSync)(void *user, u64 offset, void *buffer, u32 bytes); // false on a failed read
    void (*queueMarker)(void *user); // completes with ARCHIVE_IO_MARKER after everything queued before
    void (*write)(void *user, u64 offset, const void *data, u32 bytes); // completes with ARCHIVE_IO_WRITE
    bool (*writeSync)(void *user, u64 offset, const void *data, u32 bytes);
};

// Progress of a repair: numerator of denominator.
using ArchiveProgressProc = void (*)(void *user, u32 numerator, u32 denominator);

// Loads, checks and if needed repairs the archive (a read-only one in memory only). A writable empty file
// becomes a new archive; a file that holds no archive nor any table of one fails the open and is left
// unchanged, unless create asks to replace it by a new empty archive. For a read-only archive the flush,
// marker and write procedures may be null. 0 and null on failure.
u32 ArchiveMgrOpen(u64 fileSize, bool writable, bool create, const ArchiveIoProcs &procs,
                   ArchiveProgressProc progress, void *user, ArchiveMgr **archive);
// What the open found and did: ARCHIVE_REPORT_* bits (filedefs.h), 0 when the archive loaded as it was.
u32 ArchiveMgrGetOpenReport(ArchiveMgr *archive);
// Frees everything without committing; *end is the length the file needs. Every write and flush issued
// must have been answered first.
void ArchiveMgrClose(ArchiveMgr *archive, u64 *end);
bool ArchiveMgrHasStream(ArchiveMgr *archive, u32 fileId, u8 stream, u32 *entryIndex);
bool ArchiveMgrGetStreamInfo(ArchiveMgr *archive, u32 fileId, u8 stream, u32 *entryIndex, u32 *size,
                             u32 *extraBytes);
// Starts the read of the entry's stored bytes into buffer (an empty entry reads offset all ones, 0 bytes);
// *crc is the CRC they must have.
void ArchiveMgrReadStream(ArchiveMgr *archive, u32 entryIndex, void *buffer, u32 *crc);
// Stores the bytes as the stream's new content; data must stay valid until its write completes.
void ArchiveMgrWriteStream(ArchiveMgr *archive, u32 fileId, u8 stream, u32 *entryIndex, const void *data,
                           u32 size, u32 extraBytes);
bool ArchiveMgrLinkFile(ArchiveMgr *archive, u32 linkFileId, u32 existingFileId);
bool ArchiveMgrDeleteFile(ArchiveMgr *archive, u32 fileId);
bool ArchiveMgrGetFileIdRange(ArchiveMgr *archive, u32 fileId, u32 *lowest, u32 *highest);
// One stream of a stored file as ArchiveMgrGetFiles lists it.
struct ArchiveFileRecord {
    u64 offset;
    u32 bytes; // stored size plus the trailer length: a byte count for progress
    u8 stream;
    u8 mark; // 0
    u16 reserved;
    u32 lowestFileId;
    u32 highestFileId;
};
static_assert(sizeof(ArchiveFileRecord) == 24, "a listed stream is 24 bytes");
// Appends every stream of every stored file: files in index order, streams in chain order.
void ArchiveMgrGetFiles(ArchiveMgr *archive, TArray<ArchiveFileRecord> *records);
void ArchiveMgrSetAutoCommit(ArchiveMgr *archive, bool on);
void ArchiveMgrRequestRepair(ArchiveMgr *archive);
// result is the operation's file error code (0 success). A failed write or flush of a commit leaves the
// header on the previous table; the changes stay pending, ArchiveMgrGetCommitError reports it, and no
// later commit runs until the archive is opened again.
void ArchiveMgrOnIoComplete(ArchiveMgr *archive, u32 code, u32 result);
// The error of the last commit that failed since the last one that succeeded; 0 when none.
u32 ArchiveMgrGetCommitError(ArchiveMgr *archive);
// The file-id index's shape, for tests and the developer tool: buckets, nodes in its pool (spares included)
// and nodes in use.
void ArchiveMgrGetIndexStats(ArchiveMgr *archive, u32 *buckets, u32 *poolNodes, u32 *usedNodes);
// True while changes are not yet durable (dirty or a commit running) or a write or flush issued has not
// been answered (the header write that marks the archive clean again follows the commit's completion).
bool ArchiveMgrIsBusy(ArchiveMgr *archive);
