// The server side of the file client: finds the file servers through twelve numbered host names in three
// data centres, connects to several, keeps the fastest answering one as the current server and speaks
// the file-server packet protocol with it (batched requests, files in data packets, acknowledgements
// that drive a flow-control window, keep-alives, the flush handshake).
//
// Every packet starts with {u8 sender's sequence, u8 type, u16 length of the whole packet (4..32772)}.
// One server lock, re-entrant; calls up into the file client are made without it.
#pragma once

#include "base/core/types.h"

struct ExeArchive;
struct FileCliProgress;

constexpr u32 FILESRV_DNS_NAMES = 12;
constexpr u32 FILESRV_DATA_CENTRES = 3;
constexpr u32 FILESRV_MAX_PACKET = 32772;
constexpr u32 FILESRV_MAX_INPLACE_PACKET = 1460;
constexpr u32 FILESRV_MAX_FILE_BYTES = 0x3F00000; // 66060288
constexpr u32 FILESRV_MAX_REQUEST_ENTRIES = 16;
constexpr u32 FILESRV_HELLO_BYTES = 21;
// The two ports a server is tried on; settings (TN_FILE_PORT, TN_FILE_PORT_ALT, or the user registry
// values "FilePort", "FilePortAlt") with these defaults.
constexpr u32 FILESRV_DEFAULT_PORT = 6112;
constexpr u32 FILESRV_DEFAULT_PORT_ALT = 80;
constexpr u32 FILESRV_TIMER_MS = 300;
// Archive file id of the profile that keeps the port last used ("File"/"ClientPort").
constexpr u32 FILESRV_PORT_PROFILE_FILE_ID = 1;

// Packet types.
constexpr u8 FILESRV_PKT_HELLO_ACK = 1;
constexpr u8 FILESRV_PKT_SERVER_INFO = 2;
constexpr u8 FILESRV_PKT_REQUEST = 3;
constexpr u8 FILESRV_PKT_FILE_HEADER = 5;
constexpr u8 FILESRV_PKT_FILE_DATA = 6;
constexpr u8 FILESRV_PKT_ACK = 7;
constexpr u8 FILESRV_PKT_KEEP_ALIVE = 8;
constexpr u8 FILESRV_PKT_NOTE = 9;
constexpr u8 FILESRV_PKT_FLUSH = 15;
constexpr u8 FILESRV_PKT_WINDOW = 16;

struct FileSrvRequestEntry {
    u32 fileId;
    u32 deltaBaseId; // 0: the whole file
};

void FileSrvStartup(ExeArchive *archive, bool fullyQualified);
void FileSrvShutdown();
u32 FileSrvGetState();
void FileSrvSendRequest(u32 count, const FileSrvRequestEntry *entries);
void FileSrvSendFlush();
void FileSrvSetWindowIndex(u32 index);
void FileSrvSetRequestsOutstanding(bool outstanding);
void FileSrvDropCurrent();
void FileSrvGetTransfer(FileCliProgress *progress);
u32 FileSrvGetPort();

// Test controls. A server record without a socket: its sends go to the capture procedure, and bytes are
// fed to its receive path as if they had arrived. Returns the record's index.
using FileSrvTestSendProc = void (*)(u32 server, const u8 *data, u32 bytes);
// Starts the server side without look-ups, timer or sockets (FileSrvShutdown stops it), with port as the
// configured port.
void FileSrvTestStart(ExeArchive *archive, u32 port, FileSrvTestSendProc proc);
u32 FileSrvTestAddServer(u32 dataCentre, u32 ipv4, u32 port);
// Feeds bytes to the server's receive path: the bytes consumed, or ~0u when the connection is refused.
u32 FileSrvTestReceive(u32 server, const u8 *data, u32 bytes);
struct FileSrvTestInfo {
    bool ready;
    bool current;
    u8 seqClient;
    u8 seqServer;
    u32 window[2];
    u32 announcedWindow;
    u32 latency;
    u32 port;
};
bool FileSrvTestGetInfo(u32 server, FileSrvTestInfo *info);
// Sets a server's latency and readiness, then runs the selection.
void FileSrvTestSetReady(u32 server, u32 latencyMs, u32 lastAttemptAgoMs);
// Runs the 300-ms timer once on the calling thread.
void FileSrvTestTick();
u32 FileSrvTestPortSaveCountdown();
