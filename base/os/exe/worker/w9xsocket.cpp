#include "base/os/exe/worker/w9xsocket.h"

#include "base/core/assert.h"
#include "base/os/exe/exeevent.h"
#include "base/os/exe/exethread.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

// How it works. The "W9xSock" thread owns a message queue with a wake-up descriptor (its "window") and
// waits in poll() on that descriptor and on every socket in the socket table. Readiness is turned into
// the same events a window message would carry: connect (the first writability, an error or a hang-up
// before the connect completed), read, write (only asked for while bytes wait in the send buffer) and
// close. Other threads post messages to the queue: cancel a connect, deliver send notifications, the
// close event of a socket, and the end of the thread. Every event names its socket by window message and
// handle and is looked up in the table again before it is handled, so an event that outlived its socket
// (or a handle number reused by a newer socket) finds nothing.

namespace {

constexpr u32 SOCKET_RECV_BUFFER_BYTES = 2920;
constexpr u32 SOCKET_SEND_GROWTH = 256;
constexpr u32 SOCKET_READS_PER_EVENT = 64;

// Window messages of the socket thread; a socket's own message lies in 0x8000-0xBFFF.
constexpr u32 SOCKET_MSG_QUIT = 0x10;
constexpr u32 SOCKET_MSG_CANCEL_CONNECT = 0x400; // with a connect id
constexpr u32 SOCKET_MSG_SEND_NOTIFY = 0x401;    // with a connect id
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

} // namespace

struct ExeSocket {
    // Guards the command list and the send buffer.
    std::mutex lock;
    TListDeclare<SocketCommand, offsetof(SocketCommand, link)> commands;
    TArray<u8> sendBuffer{SOCKET_SEND_GROWTH}; // accepted bytes the system has not taken yet
    std::atomic<bool> sendPending{false};      // the send buffer is not empty
    u32 message;
    ExeSocketNotifyProc notifyProc;
    u32 connectId;
    int fd;
    // Set only on the socket thread; read anywhere.
    std::atomic<u32> flags{0};
    // Owned by the socket thread.
    u32 received = 0;
    unsigned_ptr userSlot = 0;
    u8 recvBuffer[SOCKET_RECV_BUFFER_BYTES];

    bool IsConnected() const { return (flags.load() & SOCKET_FLAG_CONNECTED) != 0; }
    bool IsDisconnected() const { return (flags.load() & SOCKET_FLAG_DISCONNECTED) != 0; }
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

// The socket lock guards the socket table, s_window, the socket thread's handle, s_readyEvent and the two
// counters. Order: the socket lock, then a socket's own lock, then a queue lock. It is never held while a
// notification runs.
std::mutex s_socketLock;
TArray<SocketEntry> *s_table;
SocketWindow *s_window;
ThreadHandle *s_socketThread;
CExeEvent *s_readyEvent;
u32 s_connectIdCounter;
u32 s_messageCounter;

TArray<SocketEntry> &Table() {
    if (!s_table) s_table = new TArray<SocketEntry>;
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
    Post(socket->message, (u32)socket->fd, SOCKET_EVENT_CLOSE);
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
    return socket->notifyProc(code == EXE_SOCKET_NOTIFY_CONNECT_FAILED ? nullptr : socket, code, info,
                              &socket->userSlot);
}

void ShutdownHandle(ExeSocket *socket) {
    if (socket->fd >= 0) shutdown(socket->fd, SHUT_RDWR);
}

// Sends what it can of data now; the rest is for the caller to queue. Caller holds the socket's lock.
u32 SendNow(ExeSocket *socket, const void *data, u32 bytes) {
    if (!socket->IsConnected() || socket->sendBuffer.Count() || !bytes || socket->fd < 0) return 0;
    ssize_t sent = send(socket->fd, data, bytes, MSG_NOSIGNAL);
    return sent > 0 ? (u32)sent : 0;
}

// Queues bytes behind those already queued; true when the buffer was empty, so the socket thread must
// start asking for writability. Caller holds the socket's lock.
bool QueueBytes(ExeSocket *socket, const void *data, u32 bytes) {
    if (!bytes) return false;
    bool wasEmpty = !socket->sendBuffer.Count();
    socket->sendBuffer.AddCount((const u8 *)data, bytes);
    socket->sendPending = true;
    return wasEmpty;
}

// Frees the record and closes its handle.
void SocketRelease(ExeSocket *socket) {
    {
        std::lock_guard<std::mutex> lock(s_socketLock);
        socket->AssertReleasable();
        RemoveEntryLocked(socket);
    }
    if (socket->fd >= 0) close(socket->fd);
    socket->fd = -1;
    socket->commands.DeleteAll();
    socket->sendBuffer.Clear();
    delete socket;
}

void ConnectComplete(ExeSocket *socket);

// Delivers the send notifications of a connected socket. Unless all is set they wait until the send
// buffer has drained, so that code 5 means the bytes were taken by the system.
void DeliverSendNotifications(ExeSocket *socket, bool all) {
    if (!socket->IsConnected() || socket->IsDisconnected()) return;
    for (;;) {
        SocketCommand *command;
        {
            std::lock_guard<std::mutex> lock(socket->lock);
            if (!all && socket->sendBuffer.Count()) return;
            command = socket->commands.Head();
            if (!command) return;
            socket->commands.Unlink(command);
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
    socket->flags.fetch_or(SOCKET_FLAG_DISCONNECTED);
    Notify(socket, EXE_SOCKET_NOTIFY_DISCONNECTED, nullptr);
}

// Completes the connect once: notifies connected or failed. A failed socket is freed.
void ConnectComplete(ExeSocket *socket) {
    SocketCommand *command;
    {
        std::lock_guard<std::mutex> lock(socket->lock);
        command = socket->commands.Head();
        if (!command || command->code != SOCKET_CMD_CONNECT) return;
        socket->commands.Unlink(command);
    }

    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(socket->fd, SOL_SOCKET, SO_ERROR, &error, &length)) error = errno;
    sockaddr_in peer{};
    length = sizeof(peer);
    if (getpeername(socket->fd, (sockaddr *)&peer, &length)) {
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
        ExeSocketNotifyProc notifyProc = socket->notifyProc;
        unsigned_ptr userSlot = socket->userSlot;
        SocketRelease(socket);
        notifyProc(nullptr, EXE_SOCKET_NOTIFY_CONNECT_FAILED, &info, &userSlot);
        return;
    }
    u32 keep = Notify(socket, EXE_SOCKET_NOTIFY_CONNECTED, &info);
    socket->flags.fetch_or(SOCKET_FLAG_CONNECTED);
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
        u32 room = SOCKET_RECV_BUFFER_BYTES - socket->received;
        // A full buffer the owner does not drain counts as the peer closing.
        ssize_t got = room ? recv(socket->fd, socket->recvBuffer + socket->received, room, 0) : 0;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0) break;
        socket->received += (u32)got;
        ExeSocketDataInfo info{0, 0, socket->recvBuffer, socket->received, 0};
        u32 keep = Notify(socket, EXE_SOCKET_NOTIFY_DATA, &info);
        if (info.consumed >= socket->received) {
            socket->received = 0;
        } else if (info.consumed) {
            socket->received -= info.consumed;
            memmove(socket->recvBuffer, socket->recvBuffer + info.consumed, socket->received);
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
        std::lock_guard<std::mutex> lock(socket->lock);
        u32 count = socket->sendBuffer.Count();
        if (count) {
            ssize_t sent = send(socket->fd, socket->sendBuffer.Ptr(), count, MSG_NOSIGNAL);
            if (sent < 0) {
                failed = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
                sent = 0;
            }
            if ((u32)sent == count) {
                socket->sendBuffer.Truncate(0);
            } else if (sent) {
                socket->sendBuffer.Move(0, (u32)sent, count - (u32)sent);
                socket->sendBuffer.Truncate(count - (u32)sent);
            }
        }
        socket->sendPending = socket->sendBuffer.Count() != 0;
        drained = !socket->sendBuffer.Count() && socket->commands.Head();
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

u32 SocketThreadMain(ThreadRecord *) {
    auto *window = new SocketWindow;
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
    std::deque<SocketMsg> messages;
    for (bool quit = false; !quit;) {
        {
            std::lock_guard<std::mutex> lock(window->queueLock);
            messages.swap(window->queue);
        }
        for (; !messages.empty() && !quit; messages.pop_front()) {
            if (messages.front().message == SOCKET_MSG_QUIT)
                quit = true;
            else
                Dispatch(messages.front());
        }
        messages.clear();
        if (quit) break;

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
                    connected ? (short)(POLLIN | (entry.socket->sendPending ? POLLOUT : 0)) : POLLOUT;
                fds.Add({entry.fd, events, 0});
                keys.Add({entry.message, entry.fd, connected});
            }
        }
        if (poll(fds.Ptr(), fds.Count(), -1) < 0) continue; // interrupted: look again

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
        s_readyEvent = new CExeEvent(true);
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

    auto *socket = new ExeSocket;
    socket->notifyProc = notifyProc;
    socket->fd = fd;
    {
        std::lock_guard<std::mutex> lock(s_socketLock);
        if (!++s_connectIdCounter) s_connectIdCounter = 1;
        socket->connectId = s_connectIdCounter;
        socket->message = (s_messageCounter++ & SOCKET_MSG_MASK) | SOCKET_MSG_FIRST;
    }
    *connectId = socket->connectId;

    socket->AssertNew();
    auto *command = new SocketCommand{};
    command->code = SOCKET_CMD_CONNECT;
    command->userValue = userValue;
    command->firstByte = initialData && initialBytes ? *(const u8 *)initialData : 0;
    socket->commands.LinkTail(command);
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
    Table().Add({socket->connectId, fd, socket->message, socket, notifyProc});
    // A connect that failed at once still completes through the socket thread.
    if (error && error != EINPROGRESS)
        PostLocked(socket->message, (u32)fd, SOCKET_EVENT_CONNECT);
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

bool W9xSocketSend(ExeSocket *socket, const void *data, u32 bytes) {
    if (socket->IsDisconnected()) return false;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(socket->lock);
        u32 sent = SendNow(socket, data, bytes);
        wake = QueueBytes(socket, (const u8 *)data + sent, bytes - sent);
    }
    if (wake) {
        std::lock_guard<std::mutex> lock(s_socketLock);
        WakeLocked();
    }
    return true;
}

bool W9xSocketSendNotify(ExeSocket *socket, const void *data, u32 bytes, unsigned_ptr userValue) {
    if (socket->IsDisconnected()) return false;
    auto *command = new SocketCommand{};
    command->code = SOCKET_CMD_SEND_NOTIFY;
    command->userValue = userValue;
    command->data = data;
    command->bytes = bytes;
    bool wake, sentAll;
    {
        std::lock_guard<std::mutex> lock(socket->lock);
        u32 sent = SendNow(socket, data, bytes);
        wake = QueueBytes(socket, (const u8 *)data + sent, bytes - sent);
        socket->commands.LinkTail(command);
        sentAll = !socket->sendBuffer.Count();
    }
    std::lock_guard<std::mutex> lock(s_socketLock);
    if (wake) WakeLocked();
    // Bytes still queued are reported once the socket thread has sent them.
    if (sentAll) PostLocked(SOCKET_MSG_SEND_NOTIFY, socket->connectId, 0);
    return true;
}

void W9xSocketShutdown(ExeSocket *socket, bool notify) {
    if (socket->fd < 0) return;
    shutdown(socket->fd, SHUT_RDWR);
    if (notify) PostCloseEvent(socket);
}

void W9xSocketSetNoDelay(ExeSocket *socket, bool nagle) {
    int noDelay = nagle ? 0 : 1;
    if (socket->fd >= 0) setsockopt(socket->fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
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
