// File handles: the public file interface. Files of the local archive are named by file id (and a
// one-byte stream number, 0 the main stream); the same calls open ordinary disk files by path. Files are
// handled whole: a file opened for reading is read completely, in the background, and handed out as one
// block; a write replaces the whole content.
//
// Handles are closed with HandleClose (base/rtl/handle.h); a file record goes with its last handle, and
// all its locked blocks must have been given back by then.
#pragma once

#include "base/rtl/arc/filedefs.h"
#include "base/rtl/handle.h"
#include "base/rtl/path.h"

HANDLE_DECLARE(HFile);
HANDLE_DECLARE(HArchive);

// Both handle kinds carry this access key, so either is accepted where a file handle is expected.
constexpr u32 FILE_HANDLE_ACCESS_KEY = 0x66696C65; // 'file'

// Archive paths: a file id (and stream) written as two or three UTF-16 units from 0x100 up, so that
// interfaces taking paths can name archive files. No ordinary path starts with two such characters.
constexpr u32 ARCHIVE_PATH_UNIT_BASE = 0x100;
constexpr u32 ARCHIVE_PATH_UNIT_RANGE = 0xFF00;
// Writes the 2-unit path of stream 0 and its terminator (3 units).
void MakeArchiveFilePath(u32 fileId, wchar path[3]);
// Writes the path of the stream and its terminator (4 units); stream 0 gives the 2-unit form.
void MakeArchiveStreamPath(u32 fileId, u8 stream, wchar path[4]);
// The file id of an archive path (and its stream when stream is not null); 0 for any other string.
u32 ExtractArchiveFileId(const wchar *path, u8 *stream);
// A printable label of a file for messages: "%#08x" of the file id of an archive path, else the path (cut
// to the label's size).
struct FileNameLabel {
    wchar text[MAX_PATH];
};
void FileNameLabelInit(FileNameLabel *label, const wchar *path);

// Opens or creates the archive file at path (not an archive path). Null with error FILE_ERROR_NO_PATH,
// FILE_ERROR_FULL_PATH, FILE_ERROR_ARCHIVE_OPEN or the executive's open error. A missing or empty file
// opened for writing becomes a new archive; a file holding no recoverable archive is left unchanged
// (FILE_ERROR_ARCHIVE_OPEN) unless FILE_OPEN_REPLACE_INVALID is given.
HArchive ArchiveOpen(const wchar *path, u32 flags, u32 *error, ArchiveOpenProgressProc progress);
// What the open of the archive (null: the default one) found and did: ARCHIVE_REPORT_* bits, 0 when it
// loaded as it was. Repairs, roll-backs to an earlier table and dropped files are logged too.
u32 ArchiveGetOpenReport(HArchive archive);
// Makes the archive the default one (null: none). Only from the default property context.
void ArchiveSetDefault(HArchive archive);

// Opening. Without FILE_OPEN_READ or FILE_OPEN_WRITE an archive open only tests that the stream exists;
// with FILE_OPEN_WRITE a missing stream may be opened, and FileWrite creates it. error may be null.
HFile FileOpenById(u32 fileId, u32 flags, u32 *error);
HFile FileOpenInArchive(HArchive archive, u32 fileId, u8 stream, u32 flags, u32 *error);
// An archive path opens that stream in the default archive; any other path opens a disk file.
HFile FileOpen(const wchar *path, u32 flags, u32 *error);

// Whether the background read has completed (always true for a file being written).
bool FileIsReady(HFile file);
// The whole decoded content, followed by two zero bytes not counted in *bytes; waits for the read.
// Give it back with FileUnlockData. A corrupt archive stream reads as empty.
const void *FileLockData(HFile file, u32 *bytes);
// The content as UTF-16 text starting with the mark 0xFEFF; *bytes is its size in bytes. Little-endian
// text is returned as stored, byte-swapped text is swapped, anything else is converted from the system's
// narrow code page into a block of 2n + 2 bytes (zero behind the text). Give it back with FileUnlockData.
const wchar *FileReadText(HFile file, u32 *bytes);
void FileUnlockData(HFile file, const void *data);
// Replaces the content: an archive stream is stored compressed when that saves at least 8 bytes; a disk
// file is rewritten, in the crash-safe order when FILE_OPEN_SAFE_REWRITE was given.
void FileWrite(HFile file, const void *data, u32 bytes);
// Last-write time (100-ns units since 1601) of the archive or disk file, as known when it was opened.
u64 FileGetTime(HFile file);

// The asynchronous object behind a handle (an archive or a disk file), for the archive copy.
struct ExeFileObject;
ExeFileObject *FileGetArchiveObject(HFile file);
ExeFileObject *FileGetArchiveObject(HArchive archive);

// Archive operations; a null archive is the default one.
bool ArchiveHasStream(HArchive archive, u32 fileId, u8 stream);
// ArchiveHasStream for the file id and stream of an archive path.
bool FileExists(HArchive archive, const wchar *path);
// Removes the file id; false when the archive did not hold it.
bool ArchiveDeleteFile(HArchive archive, u32 fileId);
// An archive path removes the file id from the default archive; any other path deletes the disk file.
bool FileDelete(const wchar *path, u32 *error);
// The lowest and highest file id naming the same stored file; false and 0, 0 when the id is not held.
bool ArchiveGetFileIdRange(HArchive archive, u32 fileId, u32 *lowest, u32 *highest);
// Sets auto-commit, committing pending changes.
void ArchiveSetAutoCommit(HArchive archive, bool on);
