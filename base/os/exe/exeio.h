// The executive: the operation table, the run loop, idle procedures and the I/O counters.
#pragma once

#include "base/os/exe/exeaddr.h"
#include "base/rtl/types.h"

// An idle procedure gets the worker's time in ms and the worker number (1 or 2) and returns the ms until
// it wants to run again: 0 at once, 0xFFFFFFFF no wish.
using ExeIdleProc = u32 (*)(u32 timeMs, u32 worker);
constexpr u32 EXE_IDLE_NO_WISH = 0xFFFFFFFF;

// I/O performance counters.
constexpr u32 NUM_IOPERF_COUNTERS = 17;
constexpr u32 EXE_IOPERF_THREADS_RUNNING = 1;
constexpr u32 EXE_IOPERF_THREADS_STARTED = 2;
constexpr u32 EXE_IOPERF_LOOKUPS_PENDING = 14;
constexpr u32 EXE_IOPERF_LOOKUPS_STARTED = 15;

// Sockets. A socket is the record of one connection attempt; its owner learns of it through the
// notification procedure, which runs on the "W9xSock" thread, one notification at a time.
struct ExeSocket;

// Notification codes.
constexpr u32 EXE_SOCKET_NOTIFY_CONNECT_FAILED = 0; // socket null, info ExeSocketConnectInfo
constexpr u32 EXE_SOCKET_NOTIFY_CONNECTED = 1;      // info ExeSocketConnectInfo (peer address filled)
constexpr u32 EXE_SOCKET_NOTIFY_DISCONNECTED = 2;   // info null
constexpr u32 EXE_SOCKET_NOTIFY_DATA = 4;           // info ExeSocketDataInfo: set consumed
constexpr u32 EXE_SOCKET_NOTIFY_SEND_DONE = 5;      // info ExeSocketDataInfo: the bytes of a send notify

struct ExeSocketConnectInfo {
    unsigned_ptr userValue; // the connect's user value
    u32 reserved;           // 0
    ExeAddr localAddr;      // always zero
    ExeAddr peerAddr;       // zero when the connect failed
    u8 firstByte;           // first byte of the initial data, 0 when there was none
};

struct ExeSocketDataInfo {
    unsigned_ptr userValue; // the send's user value (code 5), 0 for received data
    u32 reserved;           // 0
    u8 *data;               // received bytes may be changed in place (deciphered)
    u32 bytes;              // for code 4 all bytes waiting, older ones first
    u32 consumed;           // code 4: the procedure sets how many leading bytes it used
};

// Returns non-zero to go on; 0 after codes 1, 4 and 5 shuts the socket down in both directions (after
// code 1 the disconnection follows at once). The user slot is the owner's own value for this socket,
// initially 0.
using ExeSocketNotifyProc = u32 (*)(ExeSocket *socket, u32 code, void *info, unsigned_ptr *userSlot);

// Files. An executive file is one open disk file; its reads, writes, flushes and markers either run at
// once on the calling thread or are queued as work items and performed by the workers one at a time, in
// queue order.
struct W9xFile;

// File error codes (ExeMapLastError and the error out of an open).
constexpr u32 FILE_SUCCESS = 0;
constexpr u32 FILE_ERROR_NOT_FOUND = 2; // also a path that is not a regular file
constexpr u32 FILE_ERROR_PATH = 3;      // path or network; every unexpected error too
constexpr u32 FILE_ERROR_ACCESS = 4;    // access denied or already exists
constexpr u32 FILE_ERROR_SHARING = 5;   // held elsewhere; also the preset error of a read-only open

// Open flags. EXE_FILE_OPEN_WRITE and EXE_FILE_OPEN_READ_ONLY exclude each other.
constexpr u32 EXE_FILE_OPEN_WRITE = 1;
constexpr u32 EXE_FILE_OPEN_MUST_EXIST = 4;
constexpr u32 EXE_FILE_OPEN_READ_ONLY = 8;

// Flags of ExeFileRead and ExeFileWrite.
constexpr u32 FILE_IO_NOTIFY = 1; // call the notification procedure once performed
constexpr u32 FILE_IO_SYNC = 2;   // perform at once on the calling thread: no queue, no lock, no notification

// A flush or close that leaves the length alone.
constexpr u64 IO_FILE_DONT_TRUNCATE = ~(u64)0;

// Operation types, which are also the notification codes.
constexpr u32 NOTIFY_FILE_FLUSH = 0;
constexpr u32 NOTIFY_FILE_READ = 1;
constexpr u32 NOTIFY_FILE_MARKER = 2;
constexpr u32 NOTIFY_FILE_WRITE = 3;

// What a notification sees of its operation.
struct ExeFileIoInfo {
    unsigned_ptr userData; // the caller's value given with the operation
    u32 sequence;          // the value the queueing call returned
    u32 result;            // file error code: a failed read, write or flush is reported here
    u64 offset;            // read and write
    void *buffer;          // read and write
    u32 bytes;             // read and write: bytes asked for
    u32 transferred;       // read and write: bytes performed (a read zero-fills the rest of the buffer)
    u64 truncateSize;      // flush: the new length, or IO_FILE_DONT_TRUNCATE
};

// Runs on a worker thread outside every lock of the executive; it must not block. Two notifications of
// one file may run at the same time on the two workers.
using ExeFileNotifyProc = void (*)(W9xFile *file, u32 code, ExeFileIoInfo *info, void *userData);

// The operation table. Slots without a public wrapper are filled but have no caller; the file and
// socket slots are filled by the file and socket modules of the executive.
struct ExeApi {
    void (*requestShutdown)();    // 0
    int (*run)();                 // 1
    void (*initialize)();         // 2
    void (*destroy)(u32 waitMs);  // 3
    void (*sleep)(u32 ms);        // 4
    void (*notImplemented)();     // 5
    void *(*memAlloc)(u32 bytes); // 6
    void (*memFree)(void *block); // 7
    W9xFile *(*fileOpen)(const wchar *path, ExeFileNotifyProc notifyProc, u32 *error, u32 flags,
                         void *userData, u64 *size, u64 *lastWriteTime); // 8
    W9xFile *(*fileCreate)(const wchar *path, ExeFileNotifyProc notifyProc, u32 *error, u32 access,
                           u32 disposition, u32 shareMode, u32 attributes, void *userData, u64 *size,
                           u64 *lastWriteTime); // 9
    void (*fileClose)(W9xFile *file, u64 size); // 10
    u32 (*fileRead)(W9xFile *file, u64 offset, void *buffer, u32 bytes, u32 flags,
                    unsigned_ptr userData); // 11
    u32 (*fileWrite)(W9xFile *file, u64 offset, const void *buffer, u32 bytes, u32 flags,
                     unsigned_ptr userData);                                              // 12
    u32 (*fileFlush)(W9xFile *file, u64 truncateSize, u32 notify, unsigned_ptr userData); // 13
    u32 (*returnOne)();                                                                   // 14
    bool (*waitRequest)(void *file, u32 sequence, u32 waitMs);                            // 15
    u32 (*fileQueueMarker)(W9xFile *file, u32 notify, unsigned_ptr userData);             // 16
    bool (*fileSetTime)(W9xFile *file, u64 lastWriteTime);                                // 17
    // 18
    u32 (*socketConnect)(u32 *connectId, const ExeAddr &addr, ExeSocketNotifyProc notifyProc, void *unused,
                         unsigned_ptr userValue, const void *initialData, u32 initialBytes, void *unused2,
                         void *unused3, u32 sendBufferBytes, u32 recvBufferBytes);
    void (*socketClose)(ExeSocketNotifyProc notifyProc, u32 connectId);                               // 19
    bool (*socketSend)(ExeSocket *socket, const void *data, u32 bytes);                               // 20
    bool (*socketSendNotify)(ExeSocket *socket, const void *data, u32 bytes, unsigned_ptr userValue); // 21
    void (*socketShutdown)(ExeSocket *socket, bool notify);                                           // 22
    void (*socketDisconnect)(ExeSocket *socket);                                                      // 23
    void (*socketSetNotifyProc)();                                                                    // 24
    void (*doNothing25)();                                                                            // 25
    void (*socketSetNoDelay)(ExeSocket *socket, bool nagle);                                          // 26
    u32 (*returnZero)();                                                                              // 27
    void (*doNothing28)();                                                                            // 28
    void (*doNothing29)();                                                                            // 29
};
static_assert(sizeof(ExeApi) == 30 * sizeof(void *), "the operation table has 30 slots");

ExeApi &ExeApiGet();

void ExeEnsureStarted();
// Called once by ProgramMain: the main thread waits here until shutdown is requested.
void ExeRun();
void ExeRequestShutdown();
void ExeSleep(u32 ms);
// Waits for a queued work item; true once it has completed.
bool ExeWaitRequests(void *file, u32 sequence, u32 waitMs);
u32 ExeIoPerfGet(u32 id);
void ExeIoPerfAdd(u32 id, u32 delta);
void ExeIdleProcAdd(ExeIdleProc proc);
void ExeIdleProcRemove(ExeIdleProc proc);
// Opens a TCP connection (starting the executive first). The connect id (never 0) goes to *connectId;
// exactly one of the notifications "connect failed" or "connected" follows. The initial data is sent first
// once connected. Buffer sizes of 0 keep the system's defaults. Returns 0 or the system error of the
// connect call (EINPROGRESS while the connect is under way). The arguments named unused are not used.
u32 ExeSocketConnect(u32 *connectId, const ExeAddr &addr, ExeSocketNotifyProc notifyProc, void *unused,
                     unsigned_ptr userValue, const void *initialData, u32 initialBytes, void *unused2,
                     void *unused3, u32 sendBufferBytes, u32 recvBufferBytes);
// Ends the pending connect with this id (it completes at once, normally as failed); with id 0 every
// pending connect of the notification procedure. Connected sockets are not affected.
void ExeSocketClose(ExeSocketNotifyProc notifyProc, u32 connectId);
// Sends or queues the bytes behind those already queued, from any thread; false once disconnected, and
// when they would take the send queue past its bound (the connection is then closed; w9xsocket.h).
bool ExeSocketSend(ExeSocket *socket, const void *data, u32 bytes);
// Shuts both directions down; with notify the disconnection is reported.
void ExeSocketShutdown(ExeSocket *socket, bool notify);
// Frees the socket: allowed once the disconnection was notified (or within the connect notification
// before the connect completed).
void ExeSocketDisconnect(ExeSocket *socket);
// Sets TCP_NODELAY to !nagle.
void ExeSocketSetNoDelay(ExeSocket *socket, bool nagle);
// At stop of the executive: ends the socket thread (a later connect starts it again).
void ExeSocketThreadShutdown();

// Opens a disk file (starting the executive first). The path must be full and normalised. Without
// EXE_FILE_OPEN_READ_ONLY the file is opened for reading and writing, held by nobody else, created when
// missing unless EXE_FILE_OPEN_MUST_EXIST is given (or EXE_FILE_OPEN_WRITE is not); when that fails and
// EXE_FILE_OPEN_WRITE was not asked for, it is opened for reading (others may read too). *error is
// FILE_SUCCESS with write access; with a file held read only it is FILE_ERROR_SHARING or the reason write
// access failed. Null on failure. size and lastWriteTime (file time) may be null.
W9xFile *ExeFileOpen(const wchar *path, ExeFileNotifyProc notifyProc, u32 *error, u32 flags, void *userData,
                     u64 *size, u64 *lastWriteTime);
// Sets the length unless size is IO_FILE_DONT_TRUNCATE, then drops the caller's reference; queued
// operations still run and the last reference closes the file.
void ExeFileClose(W9xFile *file, u64 size);
// Queue a read or write and return its sequence (for ExeWaitRequests), or perform it at once with
// FILE_IO_SYNC and return 0; after a synchronous call ExeMapLastError() tells FILE_SUCCESS or the failure.
u32 ExeFileRead(W9xFile *file, void *buffer, u64 offset, u32 bytes, u32 flags, unsigned_ptr userData);
u32 ExeFileWrite(W9xFile *file, const void *buffer, u64 offset, u32 bytes, u32 flags, unsigned_ptr userData);
// Queues a flush, first setting the length unless truncateSize is IO_FILE_DONT_TRUNCATE.
u32 ExeFileFlush(W9xFile *file, u32 notify, u64 truncateSize, unsigned_ptr userData);
// Its notification arrives after every operation queued earlier on the same file has been performed.
u32 ExeFileQueueMarker(W9xFile *file, u32 notify, unsigned_ptr userData);
bool ExeFileDelete(const wchar *path);
// The calling thread's last system error as a file error code; unexpected errors are logged.
u32 ExeMapLastError();

[[noreturn]] void ExeFatalError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Stops the workers once no work item is pending or running (the operation table's destroy).
void ExeStop(u32 waitMs);
// At exit: stop, then the timer, lookup and thread-list shutdowns.
void ExeShutdownAtExit();

// Whether the calling thread may block: false on a worker while it runs work items.
bool ExeCanWait();

// The game's start and stop, which the program entry calls (registered by the game at start-up).
using ProgramGameProc = void (*)();
void ProgramSetGameProcs(ProgramGameProc startup, ProgramGameProc shutdown);
// The program entry: game start, the run loop, game stop. Returns 0.
int ProgramMain();
