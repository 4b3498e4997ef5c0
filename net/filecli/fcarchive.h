// The file client's archive writer: decides whether the archive holds the wanted version of a file,
// keeps a pending-write record for each file to fetch, and stores received files: decompressed (against
// the saved old version for a delta), CRC-checked, expanded by type (fcbloat.h), written as stream 0 of
// the file id with the base id linked to it. Writes run on a background timer; files whose expansion
// needs the game's event thread go to a second queue the event thread pumps. Files below the priority
// threshold and every file pending at quit are parked in stream 255 and resumed on a later run.
//
// Archive conventions: id | 0x80000000 is the saved space that keeps old versions as delta bases; a
// parked file is its data padded to a multiple of 4 and a 12-byte trailer {crc, outputBytes,
// compressedBytes}.
#pragma once

#include "base/core/types.h"

struct ExeArchive;
struct PropContext;
class CFcDepEmitted;

constexpr u32 FC_SAVED_BIT = 0x80000000;
constexpr u8 FC_STREAM_PARKED = 255;
// The program file's check, beside its image in stream 0: {u32 bytes, u32 CRC-32 of the image}, written
// once the image matched the CRC the server sent. The self-update starts an image only when it matches.
constexpr u8 FC_STREAM_PROGRAM_CHECK = 1;
struct FcProgramCheck {
    u32 bytes;
    u32 crc;
};
constexpr u32 FC_PARKED_TRAILER_BYTES = 12;

// On the game thread at file-client start-up: remembers its event context and registers the quit handler.
void FcArchiveRegister();
// The background timer runs on context.
void FcArchiveStart(ExeArchive *archive, PropContext *context);
void FcArchiveStop();
// True when the archive holds the file. Otherwise a pending record exists afterwards; *deltaBaseId is
// the file id the server may diff against (0 none) and *held tells whether the writer holds the data.
bool FcArchiveCheck(CFcDepEmitted *scratch, u32 priority, u32 fileId, u32 baseId, u32 *deltaBaseId,
                    bool *held);
// Takes ownership of data (an ALLOC block).
void FcArchiveAddData(u32 fileId, u32 deltaBaseId, u32 crc, u32 outputBytes, u32 compressedBytes, u8 *data);
void FcArchiveSetMode(u32 threshold, bool interactive);
void FcArchiveDemoteAll();
// The obsolete-version pass after a dependency list was loaded.
void FcArchiveApplyDependList();
// On the game thread: processes the event-thread queue once; true when a file finished.
bool FcArchivePump();

// Whether a parked copy (stream 255's bytes) is valid, and its fields.
bool FcArchiveParkedValid(u32 bytes, const void *data, u32 *crc, u32 *outputBytes, u32 *compressedBytes);
// Test control: pending records and how many of them hold data in memory.
u32 FcArchiveTestPendingCount();
