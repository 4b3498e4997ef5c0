// Sockets of the executive: non-blocking TCP connections served by the "W9xSock" thread.
#pragma once

#include "base/os/exe/exeio.h"

// Settings, read at each connect from the environment variable, else the number of that name in the
// user's registry folder "Software\Kestrova\Tarnhollow", else the default:
// - TN_SOCKET_SEND_QUEUE_BYTES / "SocketSendQueueBytes": the bytes that may wait in a connection's send
//   queue (at least 16384); a send past it fails and closes the connection. The connect's initial data
//   is always accepted.
// - TN_SOCKET_CONNECT_TIMEOUT_MS / "SocketConnectTimeoutMs": a connect still under way after this time
//   fails; 0 leaves it to the system.
// - TN_SOCKET_IDLE_TIMEOUT_MS / "SocketIdleTimeoutMs": a connection on which no byte has been received
//   and none taken by the system for this time is closed; 0 never. Bytes that wait in the queue
//   because the peer takes nothing do not count. Longer than every protocol's own keep-alive and
//   silence rules, so that those act first.
constexpr u32 EXE_SOCKET_SEND_QUEUE_DEFAULT_BYTES = 4 << 20;
constexpr u32 EXE_SOCKET_CONNECT_TIMEOUT_DEFAULT_MS = 20000;
constexpr u32 EXE_SOCKET_IDLE_TIMEOUT_DEFAULT_MS = 600000;

// Fills the socket slots of the operation table.
void W9xSocketApiInit(ExeApi *api);

// Test control: wakes the socket thread and returns once it has handled every message posted before and
// every time-out due at the current ExeTimeGetMs. Not from a socket notification.
void ExeSocketTestSync();

// Test control: the send queue's own accounting of one socket.
struct ExeSocketSendQueueStats {
    u32 queuedBytes;
    u32 peakQueuedBytes;
    u64 allocatedBytes; // memory the queue holds
    u64 peakAllocatedBytes;
    u32 limitBytes; // the bound in force for this connection
};
void ExeSocketTestGetSendQueue(ExeSocket *socket, ExeSocketSendQueueStats *stats);
