// Asynchronous file objects: one object per open archive file and per open disk file, shared by full
// path. Content is read whole in the background into reference-counted blocks; archive streams are
// decoded (and decompressed) when their content is first taken and compressed on write; disk files are
// written through a queue that can keep the crash-safe rewrite order. The archive manager is bound here
// to the executive's file operations.
//
// One global lock serialises this layer, every archive manager and the path table; any thread may call
// in, and completions arrive on the executive's workers. Waiting for a read, throttling and the
// decompression of a stream (like the compression of one) run outside the lock.
#pragma once

#include "base/core/types.h"
#include "base/rtl/arc/arcmgr.h"
#include "base/rtl/arc/filedefs.h"
#include "base/rtl/array.h"

struct ExeFileObject;
struct ExeArchive;
struct ExeDiskFile;
// The record of one open archive stream: its current content block, shared by everyone who opened it.
struct ArchiveOpenFile;

// The kind of an object; null for a null object or one of the other kind.
ExeArchive *ExeFileObjectGetArchive(ExeFileObject *object);
ExeDiskFile *ExeFileObjectGetDiskFile(ExeFileObject *object);
// Last-write time (100-ns units since 1601) and size of the file as reported when it was opened.
u64 ExeFileObjectGetTime(ExeFileObject *object);
ExeFileObject *ExeArchiveGetObject(ExeArchive *archive);
ExeFileObject *ExeDiskFileGetObject(ExeDiskFile *file);

// Throttle limit while an archive copy runs: bytes of outstanding reads and writes.
constexpr u32 FILE_THROTTLE_COPY_BYTES = 0x4000000; // 64 MiB

// ---- archives ----------------------------------------------------------------------------------------

// The archive of a full path, shared when it is open already (FILE_OPEN_READ is always added). Null with
// FILE_ERROR_IN_USE (open as a disk file, or for writing while it is open without), the object's own
// write-access error, the executive's open error, or FILE_ERROR_ARCHIVE_OPEN when the archive manager
// cannot open or create it: the file holds no archive the repair could recover (it is left unchanged
// unless FILE_OPEN_REPLACE_INVALID asks for a new archive in its place).
ExeArchive *ExeArchiveOpen(const wchar *fullPath, u32 flags, u32 *error, ArchiveOpenProgressProc progress);
// One more reference, dropped with ExeArchiveClose.
void ExeArchiveAddRef(ExeArchive *archive);
// Drops one reference; the last one closes the archive once its outstanding I/O has completed.
void ExeArchiveClose(ExeArchive *archive);
// Without FILE_OPEN_READ or FILE_OPEN_WRITE: whether the stream exists. With FILE_OPEN_READ: finds or
// creates the stream's record, starts reading it and sets *openFile (the caller's reference). With only
// FILE_OPEN_WRITE: true. False when the stream is missing and FILE_OPEN_WRITE is not given.
bool ExeArchiveOpenStream(ExeArchive *archive, u32 fileId, u8 stream, u32 flags, ArchiveOpenFile **openFile);
// True unless the stream's block is being read. A record whose stream was deleted or replaced since it was
// opened keeps the content it had: its reader sees the old stream whole.
bool ExeArchiveIsStreamReady(ExeArchive *archive, ArchiveOpenFile *openFile);
// Locks and returns the decoded content, waiting for the read; a corrupt stream reads as empty (and asks
// a writable archive for a repair). A null record (a stream not yet written) reads as empty. The data is
// followed by two zero bytes not counted in *bytes. Give it back with ExeArchiveReleaseData.
const void *ExeArchiveReadStream(ExeArchive *archive, ArchiveOpenFile *openFile, u32 *bytes);
// Unlocks the block a pointer from ExeArchiveReadStream, ExeDiskFileLockData or ExeFileBlockLockNew
// belongs to.
void ExeArchiveReleaseData(const void *data);
// ExeArchiveWriteStream flags.
constexpr u32 ARCHIVE_WRITE_UNCOMPRESSED = 1;
// Stores new content, compressed unless ARCHIVE_WRITE_UNCOMPRESSED or compression saves fewer than 8
// bytes. *openFile is the caller's record reference: set on the first write.
void ExeArchiveWriteStream(ExeArchive *archive, u32 fileId, u8 stream, const void *data, u32 bytes, u32 flags,
                           ArchiveOpenFile **openFile);
// Drops the caller's record reference (when *openFile is set) and clears it.
void ExeArchiveCloseStream(ExeArchive *archive, ArchiveOpenFile **openFile);
bool ExeArchiveHasStream(ExeArchive *archive, u32 fileId, u8 stream);
bool ExeArchiveLinkFile(ExeArchive *archive, u32 linkFileId, u32 existingFileId);
bool ExeArchiveDeleteFile(ExeArchive *archive, u32 fileId);
bool ExeArchiveGetFileIdRange(ExeArchive *archive, u32 fileId, u32 *lowest, u32 *highest);
void ExeArchiveSetAutoCommit(ExeArchive *archive, bool on);
void ExeArchiveGetFiles(ExeArchive *archive, TArray<ArchiveFileRecord> *records);
// Size and trailer length of a stream's stored bytes; false when it does not exist.
bool ExeArchiveGetStoredSize(ExeArchive *archive, u32 fileId, u8 stream, u32 *storedBytes, u32 *extraBytes);
// Asks the next open of the archive to run the repair (only for an archive open for writing).
void ExeArchiveRequestRepair(ExeArchive *archive);
// What the open of the archive found and did: ARCHIVE_REPORT_* bits.
u32 ExeArchiveGetOpenReport(ExeArchive *archive);
// The error of the archive's last failed commit, 0 when none.
u32 ExeArchiveGetCommitError(ExeArchive *archive);

// Progress of a copy: bytes done of the total; false cancels.
using ArchiveCopyProgressProc = bool (*)(void *user, u64 bytesDone, u64 bytesTotal);
// Copies the stored files that the destination lacks (records: the source's, from ExeArchiveGetFiles).
// Each copied file lands under a temporary id with bit 31 set and takes over its ids once complete.
void ExeArchiveCopyFiles(ExeArchive *source, ExeArchive *destination,
                         const TArray<ArchiveFileRecord> &records, ArchiveCopyProgressProc progress,
                         void *user, bool *canceled);

// ---- disk files --------------------------------------------------------------------------------------

// Opens or shares the disk file of a full path; with FILE_OPEN_READ starts reading it whole. Null with
// FILE_ERROR_IN_USE (open as an archive), the object's write-access error or the executive's open error.
ExeDiskFile *ExeDiskFileOpen(const wchar *fullPath, u32 flags, u32 *error);
// Drops one reference; the last one closes the file once its queued writes have completed.
void ExeDiskFileClose(ExeDiskFile *file);
bool ExeDiskFileIsReady(ExeDiskFile *file);
// Locks the content, waiting for the read; give it back with ExeArchiveReleaseData.
const void *ExeDiskFileLockData(ExeDiskFile *file, u32 *bytes);
// Replaces the content. With safeRewrite a crash leaves the old or the new content readable: a growing
// file gets its new tail first and, after a flush, its head; a shrinking one is cut after the write.
void ExeDiskFileWrite(ExeDiskFile *file, const void *data, u32 bytes, bool safeRewrite);
u64 ExeDiskFileGetTime(ExeDiskFile *file);
// Deletes the disk file: FILE_ERROR_IN_USE while the path is open here, FILE_ERROR_DELETE when the
// system refuses.
bool ExeDiskFileDelete(const wchar *fullPath, u32 *error);

// ---- blocks and the layer --------------------------------------------------------------------------------

// A new locked block of bytes zero bytes (plus the two zero bytes behind them), given back with
// ExeArchiveReleaseData, which frees it.
void *ExeFileBlockLockNew(u32 bytes);
// Waits until every object has closed (its last reference dropped and its I/O completed). For tools and
// tests before they look at the files on disk or exit.
void ExeFileWaitAllClosed();
// The same for the object of one full path.
void ExeFileWaitClosed(const wchar *fullPath);
// Bytes of reads and writes outstanding right now.
u64 ExeFileGetOutstandingBytes();
