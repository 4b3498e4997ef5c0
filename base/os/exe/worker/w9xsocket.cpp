#include "base/os/exe/worker/w9xsocket.h"

#include "base/core/assert.h"
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exeheap.h"
#include "base/os/exe/exethread.h"
#include "base/os/exe/exetime.h"
#include "base/os/osreg.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

// How it works. The "W9xSock" thread owns a message queue with a wake-up descriptor (its "window") and
// waits in poll() on that descriptor and on every socket in the socket table. Readiness is turned into
// the same events a window message would carry: connect (the first writability, an error or a hang-up
// before the connect completed), read, write (only asked for while bytes wait in the send buffer) and
// close. Other threads post messages to the queue: cancel a connect, deliver send notifications, the
// close event of a socket, and the end of the thread. Every event names its socket by window message and
// handle and is looked up in the table again before it is handled, so an event that outlived its socket
// (or a handle number reused by a newer socket) finds nothing.
//
// Bytes a send cannot hand to the system at once wait in the socket's send queue, a list of fixed
// chunks, up to a bound per connection; a send past the bound fails and closes the connection. Before
// each wait the thread ends connects and connections whose time-out has passed on the executive's clock
// and waits no longer than until the next one is due.

namespace {

constexpr u32 SOCKET_RECV_BUFFER_BYTES = 2920;
constexpr u32 SOCKET_SEND_CHUNK_BYTES = 16384;
constexpr u32 SOCKET_SEND_IOVECS = 16; // chunks handed to one sendmsg call
constexpr u32 SOCKET_READS_PER_EVENT = 64;

// Window messages of the socket thread; a socket's own message lies in 0x8000-0xBFFF.
constexpr u32 SOCKET_MSG_QUIT = 0x10;
constexpr u32 SOCKET_MSG_CANCEL_CONNECT = 0x400; // with a connect id
constexpr u32 SOCKET_MSG_SEND_NOTIFY = 0x401;    // with a connect id
constexpr u32 SOCKET_MSG_TEST_SYNC = 0x402;      // with the number of the test's request
constexpr u32 SOCKET_MSG_FIRST = 0x8000;
constexpr u32 SOCKET_MSG_MASK = 0x3FFF;

// Events carried by a socket's own message.
constexpr u32 SOCKET_EVENT_READ = 0x01;
constexpr u32 SOCKET_EVENT_WRITE = 0x02;
constexpr u32 SOCKET_EVENT_CONNECT = 0x10;
constexpr u32 SOCKET_EVENT_CLOSE = 0x20;

// Command codes of a socket's command list.
constexpr u32 SOCKET_CMD_CONNECT = 0;
constexpr u32 SOCKET_CMD_SEND_NOTIFY = 1;

constexpr u32 SOCKET_FLAG_CONNECTED = 1 << 0;
constexpr u32 SOCKET_FLAG_DISCONNECTED = 1 << 1;

struct SocketCommand {
    TLink link;
    u32 code;
    unsigned_ptr userValue;
    u8 firstByte;     // connect: first byte of the initial data, 0 when none
    const void *data; // send notify
    u32 bytes;        // send notify
};

struct SendChunk {
    SendChunk *next;
    u32 begin; // first byte not yet sent
    u32 end;   // first free byte
    u8 data[SOCKET_SEND_CHUNK_BYTES];
};

// Bytes accepted for sending that the system has not taken yet, oldest first. Appending copies into the
// tail chunk's free room and sending takes from the head, so no queued byte is ever moved again. One
// emptied chunk is kept for reuse, so a queue that fills and drains around a chunk boundary does not
// allocate each time.
class SendQueue {
public:
    SendQueue() = default;
    SendQueue(const SendQueue &) = delete;
    SendQueue &operator=(const SendQueue &) = delete;
    ~SendQueue() { Clear(); }

    u32 Bytes() const { return m_bytes; }

    void Append(const u8 *data, u32 bytes) {
        while (bytes) {
            if (!m_tail || m_tail->end == SOCKET_SEND_CHUNK_BYTES) LinkChunk();
            u32 take = SOCKET_SEND_CHUNK_BYTES - m_tail->end;
            if (take > bytes) take = bytes;
            memcpy(m_tail->data + m_tail->end, data, take);
            m_tail->end += take;
            m_bytes += take;
            data += take;
            bytes -= take;
        }
        if (m_bytes > m_peakBytes) m_peakBytes = m_bytes;
    }

    // Points iov at the oldest queued bytes; returns the entries used.
    u32 Gather(iovec *iov, u32 maxEntries) const {
        u32 count = 0;
        for (SendChunk *chunk = m_head; chunk && count < maxEntries; chunk = chunk->next) {
            iov[count].iov_base = chunk->data + chunk->begin;
            iov[count].iov_len = chunk->end - chunk->begin;
            ++count;
        }
        return count;
    }

    // Drops the oldest bytes, which the system has taken.
    void Consume(u32 bytes) {
        ASSERT(bytes <= m_bytes);
        m_bytes -= bytes;
        while (bytes) {
            SendChunk *chunk = m_head;
            u32 take = chunk->end - chunk->begin;
            if (take > bytes) take = bytes;
            chunk->begin += take;
            bytes -= take;
            if (chunk->begin == chunk->end) UnlinkHead();
        }
    }

    // Frees every chunk, the kept one too.
    void Clear() {
        while (m_head) UnlinkHead();
        m_bytes = 0;
        FreeChunk(m_spare);
        m_spare = nullptr;
    }

    void GetStats(ExeSocketSendQueueStats *stats) const {
        stats->queuedBytes = m_bytes;
        stats->peakQueuedBytes = m_peakBytes;
        stats->allocatedBytes = m_allocated;
        stats->peakAllocatedBytes = m_peakAllocated;
    }

private:
    void LinkChunk() {
        SendChunk *chunk = m_spare;
        m_spare = nullptr;
        if (!chunk) {
            chunk = (SendChunk *)ALLOC(sizeof(SendChunk));
            m_allocated += sizeof(SendChunk);
            if (m_allocated > m_peakAllocated) m_peakAllocated = m_allocated;
        }
        chunk->next = nullptr;
        chunk->begin = chunk->end = 0;
        (m_tail ? m_tail->next : m_head) = chunk;
        m_tail = chunk;
    }

    void UnlinkHead() {
        SendChunk *chunk = m_head;
        m_head = chunk->next;
        if (!m_head) m_tail = nullptr;
        if (m_spare) {
            FreeChunk(chunk);
        } else {
            m_spare = chunk;
        }
    }

    void FreeChunk(SendChunk *chunk) {
        if (!chunk) return;
        m_allocated -= sizeof(SendChunk);
        FREE(chunk);
    }

    SendChunk *m_head = nullptr;
    SendChunk *m_tail = nullptr;
    SendChunk *m_spare = nullptr;
    u32 m_bytes = 0;
    u32 m_peakBytes = 0;
    u64 m_allocated = 0; // chunk memory held, the kept chunk included
    u64 m_peakAllocated = 0;
};

// The socket settings: the environment, else a number of the user's registry folder, else the default.

struct SocketSetting {
    const char *env;
    const wchar *value;
    u32 fallback;
    u32 minimum;
};

const SocketSetting s_sendQueueSetting{"TN_SOCKET_SEND_QUEUE_BYTES", u"SocketSendQueueBytes",
                                       EXE_SOCKET_SEND_QUEUE_DEFAULT_BYTES, SOCKET_SEND_CHUNK_BYTES};
const SocketSetting s_connectTimeoutSetting{"TN_SOCKET_CONNECT_TIMEOUT_MS", u"SocketConnectTimeoutMs",
                                            EXE_SOCKET_CONNECT_TIMEOUT_DEFAULT_MS, 0};
const SocketSetting s_idleTimeoutSetting{"TN_SOCKET_IDLE_TIMEOUT_MS", u"SocketIdleTimeoutMs",
                                         EXE_SOCKET_IDLE_TIMEOUT_DEFAULT_MS, 0};

// A variable that is not a decimal number of 32 bits is logged and passed over.
bool ReadSettingEnv(const SocketSetting &setting, u32 *value) {
    const char *env = getenv(setting.env);
    if (!env || !*env) return false;
    char *end;
    errno = 0;
    unsigned long long number = strtoull(env, &end, 10);
    if (*env < '0' || *env > '9' || *end || errno || number > 0xFFFFFFFF) {
        LogPrintfA(2, "W9xSock: %s is not a number: %s", setting.env, env);
        return false;
    }
    *value = (u32)number;
    return true;
}

u32 ReadSetting(const SocketSetting &setting) {
    u32 value = setting.fallback;
    if (!ReadSettingEnv(setting, &value)) {
        if (OsRegKey key = OsRegOpenKey(OS_REG_USER, OS_REG_PROGRAM_KEY, OS_REG_READ)) {
            if (!OsRegGetDword(key, setting.value, &value)) value = setting.fallback;
            OsRegCloseKey(key);
        }
    }
    return value < setting.minimum ? setting.minimum : value;
}

} // namespace

struct ExeSocket {
    // Guards the command list, the send queue and sendClosed.
    std::mutex m_lock;
    TListDeclare<SocketCommand, offsetof(SocketCommand, link)> m_commands;
    SendQueue m_sendQueue;                  // accepted bytes the system has not taken yet
    bool m_sendClosed = false;              // the queue overflowed: every later send fails
    std::atomic<bool> m_sendPending{false}; // the send queue is not empty
    u32 m_message;
    ExeSocketNotifyProc m_notifyProc;
    u32 m_connectId;
    int m_fd;
    // The settings in force for this connection, and where it goes (for the log).
    u32 m_sendQueueLimit;
    u32 m_connectTimeoutMs; // 0: the system's own
    u32 m_idleTimeoutMs;    // 0: none
    u32 m_connectStartMs;
    ExeAddr m_peerAddr;
    // The last time (ExeTimeGetMs) a byte was received or taken by the system.
    std::atomic<u32> m_lastActivityMs{0};
    // Set only on the socket thread; read anywhere.
    std::atomic<u32> m_flags{0};
    // Owned by the socket thread.
    u32 m_received = 0;
    unsigned_ptr m_userSlot = 0;
    u8 m_recvBuffer[SOCKET_RECV_BUFFER_BYTES];

    bool IsConnected() const { return (m_flags.load() & SOCKET_FLAG_CONNECTED) != 0; }
    bool IsDisconnected() const { return (m_flags.load() & SOCKET_FLAG_DISCONNECTED) != 0; }
    void AssertNew() const { ASSERT(!IsConnected() && !IsDisconnected()); }
    void AssertReleasable() const { ASSERT(IsDisconnected() || !IsConnected()); }
};

namespace {

struct SocketEntry {
    u32 connectId;
    int fd;
    u32 message;
    ExeSocket *socket;
    ExeSocketNotifyProc notifyProc;
};

struct SocketMsg {
    u32 message;
    u32 param; // connect id, or the socket handle for a socket's own message
    u32 event;
};

struct SocketWindow {
    int wakeFd = -1;
    std::mutex queueLock; // guards the queue; taken last
    std::deque<SocketMsg> queue;
};

// The socket lock guards the socket table, s_window, the socket thread's handle, s_readyEvent, the two
// counters and the test's synchronisation counters. Order: the socket lock, then a socket's own lock,
// then a queue lock. It is never held while a notification runs.
std::mutex s_socketLock;
TArray<SocketEntry> *s_table;
SocketWindow *s_window;
ThreadHandle *s_socketThread;
CExeEvent *s_readyEvent;
u32 s_connectIdCounter;
u32 s_messageCounter;
u32 s_testSyncRequested;
u32 s_testSyncServed;
std::condition_variable s_testSyncChanged;

TArray<SocketEntry> &Table() {
    if (!s_table) s_table = NEW(TArray<SocketEntry>);
    return *s_table;
}

void WakeLocked() {
    if (!s_window) return;
    u64 one = 1;
    ssize_t written = write(s_window->wakeFd, &one, sizeof(one));
    (void)written; // a counter that is already non-zero still wakes the thread
}

// Caller holds the socket lock. A message for a window that no longer exists is dropped.
void PostLocked(u32 message, u32 param, u32 event) {
    if (!s_window) return;
    {
        std::lock_guard<std::mutex> lock(s_window->queueLock);
        s_window->queue.push_back({message, param, event});
    }
    WakeLocked();
}

void Post(u32 message, u32 param, u32 event) {
    std::lock_guard<std::mutex> lock(s_socketLock);
    PostLocked(message, param, event);
}

void PostCloseEvent(ExeSocket *socket) {
    Post(socket->m_message, (u32)socket->m_fd, SOCKET_EVENT_CLOSE);
}

// Caller holds the socket lock.
void RemoveEntryLocked(ExeSocket *socket) {
    TArray<SocketEntry> &table = Table();
    for (u32 i = 0; i < table.Count(); ++i) {
        if (table[i].socket == socket) {
            table.DeleteUnordered(i);
            return;
        }
    }
}

ExeSocket *FindById(u32 connectId) {
    std::lock_guard<std::mutex> lock(s_socketLock);
    TArray<SocketEntry> &table = Table();
    for (u32 i = 0; i < table.Count(); ++i) {
        if (table[i].connectId == connectId) return table[i].socket;
    }
    return nullptr;
}

ExeSocket *FindByMessage(u32 message, int fd) {
    std::lock_guard<std::mutex> lock(s_socketLock);
    TArray<SocketEntry> &table = Table();
    ExeSocket *object = nullptr;
    for (u32 i = 0; i < table.Count() && !object; ++i) {
        if (table[i].message == message && table[i].fd == fd) object = table[i].socket;
    }
    ASSERT(!object || !object->IsDisconnected());
    return object;
}

u32 Notify(ExeSocket *socket, u32 code, void *info) {
    return socket->m_notifyProc(code == EXE_SOCKET_NOTIFY_CONNECT_FAILED ? nullptr : socket, code, info,
                                &socket->m_userSlot);
}

void ShutdownHandle(ExeSocket *socket) {
    if (socket->m_fd >= 0) shutdown(socket->m_fd, SHUT_RDWR);
}

void Stamp(ExeSocket *socket) {
    socket->m_lastActivityMs = ExeTimeGetMs();
}

// Sends what it can of data now; the rest is for the caller to queue. Caller holds the socket's lock.
u32 SendNow(ExeSocket *socket, const void *data, u32 bytes) {
    if (!socket->IsConnected() || socket->m_sendQueue.Bytes() || !bytes || socket->m_fd < 0) return 0;
    ssize_t sent = send(socket->m_fd, data, bytes, MSG_NOSIGNAL);
    if (sent <= 0) return 0;
    Stamp(socket);
    return (u32)sent;
}

// Queues bytes behind those already queued; true when the queue was empty, so the socket thread must
// start asking for writability. Caller holds the socket's lock.
bool QueueBytes(ExeSocket *socket, const void *data, u32 bytes) {
    if (!bytes) return false;
    bool wasEmpty = !socket->m_sendQueue.Bytes();
    socket->m_sendQueue.Append((const u8 *)data, bytes);
    socket->m_sendPending = true;
    return wasEmpty;
}

// Whether bytes more fit under the connection's bound. Caller holds the socket's lock.
bool QueueFits(ExeSocket *socket, u32 bytes) {
    return (u64)socket->m_sendQueue.Bytes() + bytes <= socket->m_sendQueueLimit;
}

void FormatPeer(const ExeSocket *socket, char *text, u32 chars) {
    char ip[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &socket->m_peerAddr.address, ip, sizeof(ip));
    snprintf(text, chars, "%s:%u", ip, (unsigned)ntohs(socket->m_peerAddr.port));
}

// A send that does not fit: the queued bytes are dropped and every later send fails. Caller holds the
// socket's lock; the caller closes the connection after leaving it.
void SendOverflow(ExeSocket *socket, u32 bytes) {
    char peer[32];
    FormatPeer(socket, peer, sizeof(peer));
    LogPrintfA(2, "W9xSock: send queue to %s full (%u bytes waiting, %u more, bound %u): connection closed",
               peer, socket->m_sendQueue.Bytes(), bytes, socket->m_sendQueueLimit);
    socket->m_sendClosed = true;
    socket->m_sendQueue.Clear();
    socket->m_sendPending = false;
}

// Frees the record and closes its handle.
void SocketRelease(ExeSocket *socket) {
    {
        std::lock_guard<std::mutex> lock(s_socketLock);
        socket->AssertReleasable();
        RemoveEntryLocked(socket);
    }
    if (socket->m_fd >= 0) close(socket->m_fd);
    socket->m_fd = -1;
    socket->m_commands.DeleteAll();
    socket->m_sendQueue.Clear();
    delete socket;
}

void ConnectComplete(ExeSocket *socket);

// Delivers the send notifications of a connected socket. Unless all is set they wait until the send
// queue has drained, so that code 5 means the bytes were taken by the system.
void DeliverSendNotifications(ExeSocket *socket, bool all) {
    if (!socket->IsConnected() || socket->IsDisconnected()) return;
    for (;;) {
        SocketCommand *command;
        {
            std::lock_guard<std::mutex> lock(socket->m_lock);
            if (!all && socket->m_sendQueue.Bytes()) return;
            command = socket->m_commands.Head();
            if (!command) return;
            socket->m_commands.Unlink(command);
        }
        ASSERTMSG(command->code == SOCKET_CMD_SEND_NOTIFY,
                  "No valid case for switch variable 'command->code'");
        ExeSocketDataInfo info{command->userValue, 0, (u8 *)command->data, command->bytes, 0};
        if (!Notify(socket, EXE_SOCKET_NOTIFY_SEND_DONE, &info)) ShutdownHandle(socket);
        delete command;
    }
}

// Reports the disconnection once; the owner may free the socket from then on, so nothing here touches it
// after the notification.
void Disconnect(ExeSocket *socket) {
    if (!socket->IsConnected()) {
        ConnectComplete(socket);
        return;
    }
    if (socket->IsDisconnected()) return;
    DeliverSendNotifications(socket, true);
    {
        std::lock_guard<std::mutex> lock(s_socketLock);
        RemoveEntryLocked(socket);
    }
    socket->m_flags.fetch_or(SOCKET_FLAG_DISCONNECTED);
    Notify(socket, EXE_SOCKET_NOTIFY_DISCONNECTED, nullptr);
}

// Completes the connect once: notifies connected or failed. A failed socket is freed.
void ConnectComplete(ExeSocket *socket) {
    SocketCommand *command;
    {
        std::lock_guard<std::mutex> lock(socket->m_lock);
        command = socket->m_commands.Head();
        if (!command || command->code != SOCKET_CMD_CONNECT) return;
        socket->m_commands.Unlink(command);
    }

    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(socket->m_fd, SOL_SOCKET, SO_ERROR, &error, &length)) error = errno;
    sockaddr_in peer{};
    length = sizeof(peer);
    if (getpeername(socket->m_fd, (sockaddr *)&peer, &length)) {
        // Also the answer for a connect that is still under way when it is cancelled.
        if (errno == ENOTCONN || !error) error = errno;
    }

    ExeSocketConnectInfo info{};
    info.userValue = command->userValue;
    info.firstByte = command->firstByte;
    if (!error) {
        info.peerAddr.family = EXE_ADDR_FAMILY_INET;
        info.peerAddr.port = peer.sin_port;
        info.peerAddr.address = peer.sin_addr.s_addr;
    }
    delete command;
    if (error) {
        // Reported once the record and its handle are gone: nothing of the attempt is left when its owner
        // hears of the failure.
        ExeSocketNotifyProc notifyProc = socket->m_notifyProc;
        unsigned_ptr userSlot = socket->m_userSlot;
        SocketRelease(socket);
        notifyProc(nullptr, EXE_SOCKET_NOTIFY_CONNECT_FAILED, &info, &userSlot);
        return;
    }
    Stamp(socket);
    u32 keep = Notify(socket, EXE_SOCKET_NOTIFY_CONNECTED, &info);
    socket->m_flags.fetch_or(SOCKET_FLAG_CONNECTED);
    if (!keep) {
        ShutdownHandle(socket);
        PostCloseEvent(socket);
        Disconnect(socket);
    }
}

void HandleRead(ExeSocket *socket) {
    // Readiness is level-triggered: after a bounded number of reads the rest waits for the next round, so
    // a peer that never pauses cannot starve the other sockets and the thread's messages.
    for (u32 reads = 0;; ++reads) {
        if (reads == SOCKET_READS_PER_EVENT) return;
        u32 room = SOCKET_RECV_BUFFER_BYTES - socket->m_received;
        // A full buffer the owner does not drain counts as the peer closing.
        ssize_t got = room ? recv(socket->m_fd, socket->m_recvBuffer + socket->m_received, room, 0) : 0;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0) break;
        Stamp(socket);
        socket->m_received += (u32)got;
        ExeSocketDataInfo info{0, 0, socket->m_recvBuffer, socket->m_received, 0};
        u32 keep = Notify(socket, EXE_SOCKET_NOTIFY_DATA, &info);
        if (info.consumed >= socket->m_received) {
            socket->m_received = 0;
        } else if (info.consumed) {
            socket->m_received -= info.consumed;
            memmove(socket->m_recvBuffer, socket->m_recvBuffer + info.consumed, socket->m_received);
        }
        if (!keep) {
            ShutdownHandle(socket);
            return;
        }
    }
    ShutdownHandle(socket);
    PostCloseEvent(socket);
    Disconnect(socket);
}

void HandleWrite(ExeSocket *socket) {
    if (!socket->IsConnected() || socket->IsDisconnected()) return;
    bool failed = false;
    bool drained;
    {
        std::lock_guard<std::mutex> lock(socket->m_lock);
        if (socket->m_sendQueue.Bytes()) {
            iovec iov[SOCKET_SEND_IOVECS];
            msghdr header{};
            header.msg_iov = iov;
            header.msg_iovlen = socket->m_sendQueue.Gather(iov, SOCKET_SEND_IOVECS);
            ssize_t sent = sendmsg(socket->m_fd, &header, MSG_NOSIGNAL);
            if (sent < 0) {
                failed = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            } else if (sent) {
                socket->m_sendQueue.Consume((u32)sent);
                Stamp(socket);
            }
        }
        socket->m_sendPending = socket->m_sendQueue.Bytes() != 0;
        drained = !socket->m_sendQueue.Bytes() && socket->m_commands.Head();
    }
    if (failed) {
        ShutdownHandle(socket);
        PostCloseEvent(socket);
        Disconnect(socket);
        return;
    }
    if (drained) DeliverSendNotifications(socket, false);
}

void Dispatch(const SocketMsg &msg) {
    if (msg.message == SOCKET_MSG_CANCEL_CONNECT) {
        if (ExeSocket *socket = FindById(msg.param)) ConnectComplete(socket);
        return;
    }
    if (msg.message == SOCKET_MSG_SEND_NOTIFY) {
        if (ExeSocket *socket = FindById(msg.param)) DeliverSendNotifications(socket, false);
        return;
    }
    ExeSocket *socket = FindByMessage(msg.message, (int)msg.param);
    if (!socket) return;
    switch (msg.event) {
    case SOCKET_EVENT_READ: HandleRead(socket); break;
    case SOCKET_EVENT_WRITE: HandleWrite(socket); break;
    case SOCKET_EVENT_CONNECT: ConnectComplete(socket); break;
    case SOCKET_EVENT_CLOSE: Disconnect(socket); break;
    }
}

struct PollKey {
    u32 message;
    int fd;
    bool connected;
};

struct Expired {
    u32 connectId; // a connect that timed out
    u32 message;   // else an idle connection, by window message and handle
    int fd;
    u32 ms; // the time-out
};

// Ends the connects and the connections whose time-out has passed; returns the ms until the next one is
// due, -1 when none is pending (a timeout for poll). A connect still under way fails as if cancelled; an
// idle connection is shut down and reported disconnected.
int ExpireTimeouts(TArray<Expired> &expired) {
    u32 now = ExeTimeGetMs();
    s32 wait = -1;
    auto due = [&](u32 since, u32 timeoutMs) {
        s32 left = (s32)(since + timeoutMs - now);
        if (left > 0 && (wait < 0 || left < wait)) wait = left;
        return left <= 0;
    };
    expired.Truncate(0);
    {
        std::lock_guard<std::mutex> lock(s_socketLock);
        TArray<SocketEntry> &table = Table();
        for (u32 i = 0; i < table.Count(); ++i) {
            const ExeSocket *socket = table[i].socket;
            if (!socket->IsConnected()) {
                if (socket->m_connectTimeoutMs && due(socket->m_connectStartMs, socket->m_connectTimeoutMs))
                    expired.Add({table[i].connectId, 0, -1, socket->m_connectTimeoutMs});
            } else if (socket->m_idleTimeoutMs && !socket->IsDisconnected() &&
                       due(socket->m_lastActivityMs.load(), socket->m_idleTimeoutMs)) {
                expired.Add({0, table[i].message, table[i].fd, socket->m_idleTimeoutMs});
            }
        }
    }
    char peer[32];
    for (u32 i = 0; i < expired.Count(); ++i) {
        const Expired &item = expired[i];
        if (item.connectId) {
            ExeSocket *socket = FindById(item.connectId);
            if (!socket || socket->IsConnected()) continue;
            sockaddr_in address;
            socklen_t length = sizeof(address);
            if (socket->m_fd >= 0 && !getpeername(socket->m_fd, (sockaddr *)&address, &length)) {
                ConnectComplete(socket); // it connected just in time
                continue;
            }
            FormatPeer(socket, peer, sizeof(peer));
            LogPrintfA(2, "W9xSock: connect to %s timed out after %u ms", peer, item.ms);
            ConnectComplete(socket);
            continue;
        }
        ExeSocket *socket = FindByMessage(item.message, item.fd);
        if (!socket) continue;
        FormatPeer(socket, peer, sizeof(peer));
        LogPrintfA(2, "W9xSock: connection to %s idle for %u ms: closed", peer, item.ms);
        ShutdownHandle(socket);
        PostCloseEvent(socket);
        Disconnect(socket);
    }
    // A connect that failed here may have started another one with an earlier due time.
    return expired.Count() ? 0 : wait;
}

u32 SocketThreadMain(ThreadRecord *) {
    auto *window = NEW(SocketWindow);
    window->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (window->wakeFd < 0) ExeFatalError("eventfd %#x", (unsigned)errno);
    {
        std::lock_guard<std::mutex> lock(s_socketLock);
        ASSERT(!s_window);
        s_window = window;
        s_readyEvent->Set();
    }

    TArray<pollfd> fds;
    TArray<PollKey> keys;
    TArray<Expired> expired;
    std::deque<SocketMsg> messages;
    for (bool quit = false; !quit;) {
        {
            std::lock_guard<std::mutex> lock(window->queueLock);
            messages.swap(window->queue);
        }
        bool testSync = false;
        u32 testSyncSeen = 0;
        for (; !messages.empty() && !quit; messages.pop_front()) {
            const SocketMsg &msg = messages.front();
            if (msg.message == SOCKET_MSG_QUIT) {
                quit = true;
            } else if (msg.message == SOCKET_MSG_TEST_SYNC) {
                testSync = true;
                testSyncSeen = msg.param;
            } else {
                Dispatch(msg);
            }
        }
        messages.clear();
        if (quit) break;
        int timeoutMs = ExpireTimeouts(expired);
        if (testSync) {
            std::lock_guard<std::mutex> lock(s_socketLock);
            s_testSyncServed = testSyncSeen;
            s_testSyncChanged.notify_all();
        }

        fds.Truncate(0);
        keys.Truncate(0);
        fds.Add({window->wakeFd, POLLIN, 0});
        keys.Add({0, -1, false});
        {
            std::lock_guard<std::mutex> lock(s_socketLock);
            TArray<SocketEntry> &table = Table();
            for (u32 i = 0; i < table.Count(); ++i) {
                const SocketEntry &entry = table[i];
                if (entry.fd < 0) continue;
                bool connected = entry.socket->IsConnected();
                short events =
                    connected ? (short)(POLLIN | (entry.socket->m_sendPending ? POLLOUT : 0)) : POLLOUT;
                fds.Add({entry.fd, events, 0});
                keys.Add({entry.message, entry.fd, connected});
            }
        }
        if (poll(fds.Ptr(), fds.Count(), timeoutMs) < 0) continue; // interrupted: look again

        if (fds[0].revents) {
            u64 count;
            ssize_t got = read(window->wakeFd, &count, sizeof(count));
            (void)got; // the counter is only a wake-up; the queue holds the messages
        }
        for (u32 i = 1; i < fds.Count(); ++i) {
            short revents = fds[i].revents;
            if (!revents || (revents & POLLNVAL)) continue;
            const PollKey &key = keys[i];
            if (!key.connected) {
                Dispatch({key.message, (u32)key.fd, SOCKET_EVENT_CONNECT});
                continue;
            }
            if (revents & (POLLIN | POLLERR | POLLHUP))
                Dispatch({key.message, (u32)key.fd, SOCKET_EVENT_READ});
            if (revents & POLLOUT) Dispatch({key.message, (u32)key.fd, SOCKET_EVENT_WRITE});
        }
    }

    {
        std::lock_guard<std::mutex> lock(s_socketLock);
        if (s_window == window) s_window = nullptr;
        s_testSyncChanged.notify_all();
    }
    close(window->wakeFd);
    delete window;
    return 0;
}

// Starts the socket thread when needed and waits until it takes messages.
void SocketThreadEnsure() {
    std::unique_lock<std::mutex> lock(s_socketLock);
    if (!s_window && !s_socketThread) {
        ASSERT(!s_readyEvent);
        s_readyEvent = NEW(CExeEvent)(true);
        s_socketThread = ThreadCreate(SocketThreadMain, nullptr, u"W9xSock");
    }
    if (!s_window) {
        CExeEvent *ready = s_readyEvent;
        lock.unlock();
        ready->Wait(EXE_WAIT_INFINITE);
    }
}

u32 W9xSocketConnect(u32 *connectId, const ExeAddr &addr, ExeSocketNotifyProc notifyProc,
                     unsigned_ptr userValue, const void *initialData, u32 initialBytes, u32 sendBufferBytes,
                     u32 recvBufferBytes) {
    ASSERT(connectId);
    ASSERT(notifyProc);
    SocketThreadEnsure();

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    u32 error = fd < 0 ? (u32)errno : 0;
    if (fd >= 0 && sendBufferBytes) setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof(int));
    if (fd >= 0 && recvBufferBytes) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &recvBufferBytes, sizeof(int));

    auto *socket = NEW(ExeSocket);
    socket->m_notifyProc = notifyProc;
    socket->m_fd = fd;
    socket->m_sendQueueLimit = ReadSetting(s_sendQueueSetting);
    socket->m_connectTimeoutMs = ReadSetting(s_connectTimeoutSetting);
    socket->m_idleTimeoutMs = ReadSetting(s_idleTimeoutSetting);
    socket->m_connectStartMs = ExeTimeGetMs();
    socket->m_peerAddr = addr;
    {
        std::lock_guard<std::mutex> lock(s_socketLock);
        if (!++s_connectIdCounter) s_connectIdCounter = 1;
        socket->m_connectId = s_connectIdCounter;
        socket->m_message = (s_messageCounter++ & SOCKET_MSG_MASK) | SOCKET_MSG_FIRST;
    }
    *connectId = socket->m_connectId;

    socket->AssertNew();
    auto *command = NEW(SocketCommand){};
    command->code = SOCKET_CMD_CONNECT;
    command->userValue = userValue;
    command->firstByte = initialData && initialBytes ? *(const u8 *)initialData : 0;
    socket->m_commands.LinkTail(command);
    if (initialData) QueueBytes(socket, initialData, initialBytes);

    // The connect starts before the socket joins the table, so the socket thread never sees a socket that
    // is not connecting yet.
    if (fd >= 0) {
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = addr.port;
        sin.sin_addr.s_addr = addr.address;
        error = connect(fd, (const sockaddr *)&sin, sizeof(sin)) ? (u32)errno : 0;
    }
    std::lock_guard<std::mutex> lock(s_socketLock);
    Table().Add({socket->m_connectId, fd, socket->m_message, socket, notifyProc});
    // A connect that failed at once still completes through the socket thread.
    if (error && error != EINPROGRESS)
        PostLocked(socket->m_message, (u32)fd, SOCKET_EVENT_CONNECT);
    else
        WakeLocked();
    return error;
}

void W9xSocketClose(ExeSocketNotifyProc notifyProc, u32 connectId) {
    std::lock_guard<std::mutex> lock(s_socketLock);
    if (connectId) {
        PostLocked(SOCKET_MSG_CANCEL_CONNECT, connectId, 0);
        return;
    }
    TArray<SocketEntry> &table = Table();
    for (u32 i = 0; i < table.Count(); ++i) {
        if (table[i].notifyProc == notifyProc) PostLocked(SOCKET_MSG_CANCEL_CONNECT, table[i].connectId, 0);
    }
}

// After a send that did not fit: the connection goes down and its disconnection is reported.
void CloseAfterOverflow(ExeSocket *socket) {
    ShutdownHandle(socket);
    PostCloseEvent(socket);
}

bool W9xSocketSend(ExeSocket *socket, const void *data, u32 bytes) {
    if (socket->IsDisconnected()) return false;
    bool wake = false, overflow;
    {
        std::lock_guard<std::mutex> lock(socket->m_lock);
        if (socket->m_sendClosed) return false;
        u32 sent = SendNow(socket, data, bytes);
        overflow = !QueueFits(socket, bytes - sent);
        if (overflow)
            SendOverflow(socket, bytes - sent);
        else
            wake = QueueBytes(socket, (const u8 *)data + sent, bytes - sent);
    }
    if (overflow) {
        CloseAfterOverflow(socket);
        return false;
    }
    if (wake) {
        std::lock_guard<std::mutex> lock(s_socketLock);
        WakeLocked();
    }
    return true;
}

bool W9xSocketSendNotify(ExeSocket *socket, const void *data, u32 bytes, unsigned_ptr userValue) {
    if (socket->IsDisconnected()) return false;
    auto *command = NEW(SocketCommand){};
    command->code = SOCKET_CMD_SEND_NOTIFY;
    command->userValue = userValue;
    command->data = data;
    command->bytes = bytes;
    bool wake = false, sentAll = false, closed, overflow = false;
    {
        std::lock_guard<std::mutex> lock(socket->m_lock);
        closed = socket->m_sendClosed;
        u32 sent = closed ? 0 : SendNow(socket, data, bytes);
        overflow = !closed && !QueueFits(socket, bytes - sent);
        if (overflow) {
            SendOverflow(socket, bytes - sent);
        } else if (!closed) {
            wake = QueueBytes(socket, (const u8 *)data + sent, bytes - sent);
            socket->m_commands.LinkTail(command);
            sentAll = !socket->m_sendQueue.Bytes();
        }
    }
    if (closed || overflow) {
        delete command;
        if (overflow) CloseAfterOverflow(socket);
        return false;
    }
    std::lock_guard<std::mutex> lock(s_socketLock);
    if (wake) WakeLocked();
    // Bytes still queued are reported once the socket thread has sent them.
    if (sentAll) PostLocked(SOCKET_MSG_SEND_NOTIFY, socket->m_connectId, 0);
    return true;
}

void W9xSocketShutdown(ExeSocket *socket, bool notify) {
    if (socket->m_fd < 0) return;
    shutdown(socket->m_fd, SHUT_RDWR);
    if (notify) PostCloseEvent(socket);
}

void W9xSocketSetNoDelay(ExeSocket *socket, bool nagle) {
    int noDelay = nagle ? 0 : 1;
    if (socket->m_fd >= 0) setsockopt(socket->m_fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
}

} // namespace

void W9xSocketApiInit(ExeApi *api) {
    api->socketConnect = W9xSocketConnect;
    api->socketClose = W9xSocketClose;
    api->socketSend = W9xSocketSend;
    api->socketSendNotify = W9xSocketSendNotify;
    api->socketShutdown = W9xSocketShutdown;
    api->socketDisconnect = SocketRelease;
    api->socketSetNoDelay = W9xSocketSetNoDelay;
}

void ExeSocketTestSync() {
    std::unique_lock<std::mutex> lock(s_socketLock);
    if (!s_window) return;
    u32 target = ++s_testSyncRequested;
    PostLocked(SOCKET_MSG_TEST_SYNC, target, 0);
    s_testSyncChanged.wait(lock, [&] { return (s32)(s_testSyncServed - target) >= 0 || !s_window; });
}

void ExeSocketTestGetSendQueue(ExeSocket *socket, ExeSocketSendQueueStats *stats) {
    std::lock_guard<std::mutex> lock(socket->m_lock);
    socket->m_sendQueue.GetStats(stats);
    stats->limitBytes = socket->m_sendQueueLimit;
}

void ExeSocketThreadShutdown() {
    std::unique_lock<std::mutex> lock(s_socketLock);
    PostLocked(SOCKET_MSG_QUIT, 0, 0);
    s_window = nullptr;
    if (s_socketThread) {
        ThreadHandle *thread = s_socketThread;
        s_socketThread = nullptr;
        lock.unlock();
        ThreadWaitAndClose(thread);
        lock.lock();
    }
    delete s_readyEvent;
    s_readyEvent = nullptr;
}
