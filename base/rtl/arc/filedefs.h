// Constants shared by the file handles (base/rtl/file.h) and the file objects below them: open flags,
// error codes, the temporary-id bit and the progress procedure of a long archive open.
#pragma once

#include "base/core/types.h"

// Bit 31 of a file id belongs to the temporary ids of an archive copy.
constexpr u32 FILE_ID_TEMP_BIT = 0x80000000;

// Open flags. A file of an archive may ask for read and write only as far as the archive was opened
// with them.
constexpr u32 FILE_OPEN_READ = 1;         // read the content
constexpr u32 FILE_OPEN_WRITE = 2;        // allow writing
constexpr u32 FILE_OPEN_SAFE_REWRITE = 4; // disk files: rewrite so that a crash leaves old or new content
constexpr u32 FILE_OPEN_SHARED_READ = 8;  // open the file on disk for reading only, shared with readers
// Archives opened for writing: a file that holds no archive, nor any table the repair could recover, is
// replaced by a new empty archive (its content is lost). Without it such an open fails and changes nothing.
constexpr u32 FILE_OPEN_REPLACE_INVALID = 16;

// Error codes of the error out-arguments. Other values are the executive's open errors (exefileops.h).
constexpr u32 FILE_ERROR_NO_PATH = 1;      // no path given, an archive path where none may be, or no archive
constexpr u32 FILE_ERROR_NO_STREAM = 2;    // the archive has no such file or stream, or its operation failed
constexpr u32 FILE_ERROR_FULL_PATH = 3;    // the path cannot be made a full path
constexpr u32 FILE_ERROR_DELETE = 4;       // the deletion of a disk file failed
constexpr u32 FILE_ERROR_IN_USE = 5;       // open here at the moment, or open as the other kind of object
constexpr u32 FILE_ERROR_ARCHIVE_OPEN = 6; // the archive could not be opened or created

// Progress of a long archive open (a repair): numerator of denominator.
using ArchiveOpenProgressProc = void (*)(u32 numerator, u32 denominator);

// What opening an archive found and did (ArchiveGetOpenReport); 0 when it loaded as it was. Each is logged
// as well.
constexpr u32 ARCHIVE_REPORT_CREATED = 1;  // a new empty archive was made: the file was empty, or replaced
constexpr u32 ARCHIVE_REPORT_REPAIRED = 2; // damage was found and repaired (in memory only when read-only)
// The table the header names was damaged and an earlier one was taken: what was committed after it is lost.
constexpr u32 ARCHIVE_REPORT_ROLLED_BACK = 4;
// Stored files or file ids were dropped: damaged content, or ids and files the table and directory
// disagree on.
constexpr u32 ARCHIVE_REPORT_FILES_DROPPED = 8;
