// The file client: fetches content files from the file servers into the local archive. Callers name what
// they want by base id; a task expands its base ids through the dependency list (fcdep.h) into the file
// ids of their current versions, leaves out what the archive holds, requests the rest from the current
// file server in batches (fcsrv.h) and hands every received file to the archive writer (fcarchive.h).
// A task completes when all of its files are stored.
//
// Locks, outermost first: the module lock (re-entrant), the server lock, the archive writer's lock, the
// dependency table's lock. Calls up from the server side and the writer are made without their locks.
#pragma once

#include "base/core/types.h"
#include "net/filecli/fcdep.h"

struct ExeArchive;
struct PropContext;

// Priorities 0..2; 2 is the most urgent.
constexpr u32 FILECLI_NUM_PRIORITY = 3;

// File client states, returned by every progress query.
enum EFileCliState : u32 {
    FILECLI_STATE_LOOKUP = 0,          // looking up file-server names
    FILECLI_STATE_CONNECTING = 1,      // servers known, none selected
    FILECLI_STATE_CONNECTED = 2,       // a current server is selected
    FILECLI_STATE_COMPLETE = 3,        // the asked-for work is done
    FILECLI_STATE_CONNECT_FAILURE = 4, // no server known and no look-up pending
};

// FileCliRequest flags (bits 0-1 are the priority).
constexpr u32 FILECLI_REQUEST_PRIORITY_MASK = 0x3;
constexpr u32 FILECLI_REQUEST_POST_EVENT = 0x10; // post event 0 with the task id at completion
constexpr u32 FILECLI_REQUEST_NO_DEPENDS = 0x20; // fetch the named files without their dependencies
constexpr u32 FILECLI_REQUEST_ALL = 0x40;        // every file of the dependency list

// FileCliSetMode bits.
constexpr u32 FILECLI_MODE_THRESHOLD_MASK = 0x3;    // the writer's priority threshold
constexpr u32 FILECLI_MODE_INTERACTIVE = 1u << 30;  // the writer's interactive flag
constexpr u32 FILECLI_MODE_WINDOW_INDEX = 1u << 31; // the flow-control window index

struct FileCliProgress {
    u32 fileBytes;      // bytes received of the file being received (0 when none)
    u32 fileBytesTotal; // compressed size of the file being received (0 when none)
    u32 downloadIndex;  // files counted as downloaded
    u32 skippedCount;   // files counted as downloaded without being transferred
    u32 bloatIndex;     // files completely handled
    u32 totalFileCount; // file records created
    u32 receivedBytes;  // payload bytes received from file servers since start-up
    u32 busy;           // 1 while a task still has base ids to expand, or the program file id is unknown
};

// On the game's event thread. fullyQualified asks for host names with a trailing dot.
void FileCliStartup(ExeArchive *archive, bool fullyQualified);
void FileCliShutdown();
// Returns the task id (per property context of the calling thread).
u32 FileCliRequest(const u32 *baseIds, u32 count, u32 flags);
u32 FileCliRequestProgram();
void FileCliCancel(u32 taskId);
// taskId 0 means any task.
u32 FileCliGetTaskState(u32 taskId);
u32 FileCliGetProgramFileId(u32 *fileId);
u32 FileCliGetProgress(FileCliProgress *progress);
void FileCliSetMode(u32 mode);
u32 FileCliGetPort();
// The file client's own property context, on which its timers run (null when it is not running).
PropContext *FileCliGetContext();

// Test control: sets the calling thread's task-id counter (the last id handed out).
void FileCliTestSetTaskCounter(u32 counter);

// Entry points of the server side and the archive writer.
void FileCliOnServerChanged(u32 programFileId, u32 dependListFileId, u32 extra);
void FileCliOnServerLost();
// Takes ownership of data (an ALLOC block); false when no file record was found (the data is freed).
bool FileCliOnFileReceived(u32 fileId, u32 crc, u32 outputBytes, u32 compressedBytes, u8 *data);
void FileCliOnFlushReply(u32 fileId);
void FileCliOnFileCorrupt(u32 fileId, u32 baseId);
// 0 or the parse error of the dependency list.
u32 FileCliOnDependListData(u32 baseId, u32 bytes, const void *data);
void FileCliWritesDone(bool fileFinished);
