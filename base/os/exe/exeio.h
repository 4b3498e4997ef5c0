// The executive: the operation table, the run loop, idle procedures and the I/O counters.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/os/exe/exeaddr.h"
#include "base/rtl/arc/exefileops.h"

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

// The operation table, filled once at start-up; the public operations below call through it. The file
// and socket slots are filled by the file and socket modules of the executive.
struct ExeApi {
    void (*requestShutdown)();
    int (*run)();
    void (*initialize)();
    void (*destroy)(u32 waitMs);
    void (*sleep)(u32 ms);
    void (*notImplemented)(); // fails the assertion "Not implemented"
    void *(*memAlloc)(u32 bytes);
    void (*memFree)(void *block);
    W9xFile *(*fileOpen)(const wchar *path, ExeFileNotifyProc notifyProc, u32 *error, u32 flags,
                         void *userData, u64 *size, u64 *lastWriteTime);
    W9xFile *(*fileCreate)(const wchar *path, ExeFileNotifyProc notifyProc, u32 *error, u32 access,
                           u32 disposition, u32 shareMode, u32 attributes, void *userData, u64 *size,
                           u64 *lastWriteTime);
    void (*fileClose)(W9xFile *file, u64 size);
    u32 (*fileRead)(W9xFile *file, u64 offset, void *buffer, u32 bytes, u32 flags, unsigned_ptr userData);
    u32 (*fileWrite)(W9xFile *file, u64 offset, const void *buffer, u32 bytes, u32 flags,
                     unsigned_ptr userData);
    u32 (*fileFlush)(W9xFile *file, u64 truncateSize, u32 notify, unsigned_ptr userData);
    bool (*waitRequest)(void *file, u32 sequence, u32 waitMs);
    u32 (*fileQueueMarker)(W9xFile *file, u32 notify, unsigned_ptr userData);
    bool (*fileSetTime)(W9xFile *file, u64 lastWriteTime);
    u32 (*socketConnect)(u32 *connectId, const ExeAddr &addr, ExeSocketNotifyProc notifyProc,
                         unsigned_ptr userValue, const void *initialData, u32 initialBytes,
                         u32 sendBufferBytes, u32 recvBufferBytes);
    void (*socketClose)(ExeSocketNotifyProc notifyProc, u32 connectId);
    bool (*socketSend)(ExeSocket *socket, const void *data, u32 bytes);
    bool (*socketSendNotify)(ExeSocket *socket, const void *data, u32 bytes, unsigned_ptr userValue);
    void (*socketShutdown)(ExeSocket *socket, bool notify);
    void (*socketDisconnect)(ExeSocket *socket);
    void (*socketSetNotifyProc)(); // fails the assertion "SocketSetNotifyProc"
    void (*socketSetNoDelay)(ExeSocket *socket, bool nagle);
};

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
// connect call (EINPROGRESS while the connect is under way).
u32 ExeSocketConnect(u32 *connectId, const ExeAddr &addr, ExeSocketNotifyProc notifyProc,
                     unsigned_ptr userValue, const void *initialData, u32 initialBytes, u32 sendBufferBytes,
                     u32 recvBufferBytes);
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
// The sequences of the file's queued operations that have not completed, at most max of them; returns how
// many there are. Each keeps the file, and with it the system's file and its sharing lock, until
// ExeWaitRequests reports it completed; the last one to complete closes a file already given to
// ExeFileClose. Taken before ExeFileClose, they tell when the file is really closed.
u32 ExeFileGetPendingRequests(W9xFile *file, u32 *sequences, u32 max);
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

// The game's start and stop, which the program entry calls around the run loop. The game registers them
// from main before ProgramMain (GameRegisterWithProgram); unregistered, ProgramMain only runs the
// executive.
struct ProgramGameProcs {
    void (*startup)();  // default: nothing
    void (*shutdown)(); // default: nothing
};
extern TSeam<ProgramGameProcs> g_programGameSeam;
// The program entry: game start, the run loop, game stop. Returns 0.
int ProgramMain();
