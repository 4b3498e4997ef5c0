/*
 * Drives the asynchronous socket layer through real TCP connections on the loopback interface and
 * checks what it reports. A test opens a Listener, starts a connect with a Conn record as its user
 * value, and then plays the peer itself with blocking calls. The socket layer calls TestNotify on
 * its own thread; that stores the event in the Conn under its mutex and wakes the test, which
 * waits on the condition variable. A Conn must outlive its last notification, so tests wait for
 * the failure or disconnection before leaving scope, and they give up a connected socket with
 * ExeSocketDisconnect only after its disconnection was reported. The later tests add settings, log
 * lines and a test clock through a fixture.
 */
#include "base/os/exe/worker/w9xsocket.h"

#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/os/osreg.h"
#include "base/rtl/log.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace w9xsocket_test {

namespace {

// The same ten seconds in two forms, for the condition variable and for poll. They bound the
// waits, so a notification or byte that does not come fails a test instead of hanging it.
constexpr auto kWait = std::chrono::seconds(10);
constexpr int kWaitMs = 10000;

// ---------------------------------------------------------------------------------------------------
// The test's side of a connection: what one socket's notifications reported.

enum class Consume { All, HalfFirst, None };

// The behaviour fields are set by the test before it connects and are read on the socket thread.
// The result fields are written there under m_mutex. The record's address travels through the
// socket layer as an integer, so a Conn must stay where it is while its connection lives.
struct Conn {
    // Behaviour of the notification procedure.
    u32 m_acceptConnect = 1;
    // Returned from the data notification; 0 makes the socket layer shut the connection down, as
    // m_acceptConnect does at connect.
    u32 m_keepOnData = 1;
    // HalfFirst takes half of the first data call only, rounded down, and everything from the
    // second call on. None leaves all bytes in the socket's receive buffer.
    Consume m_consume = Consume::All;
    const ExeAddr *m_retryAddr = nullptr; // a failed connect connects again to this address, once

    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_failed = 0, m_connected = 0, m_disconnected = 0;
    bool m_failedWithNullSocket = false;
    bool m_slotKept = true; // the user slot held this record at every notification after the connect
    std::string m_threadName;
    ExeSocket *m_socket = nullptr;
    ExeAddr m_peer{};
    u8 m_firstByte = 0;
    // Entries can overlap, because bytes left unconsumed come again: with HalfFirst, "abcdef" may
    // be followed by "defghij", while m_consumed holds "abcdefghij" without repeats.
    std::vector<std::string> m_dataCalls; // the bytes waiting at each data notification
    std::string m_consumed;               // the bytes consumed, in order
    struct SendDone {
        unsigned_ptr userValue;
        const void *data;
        u32 bytes;
    };
    std::vector<SendDone> m_sendDone;

    // The predicate runs with m_mutex held, so it can read the fields directly but must not lock
    // the mutex itself. The result is false when the predicate is still false after the time
    // limit.
    template <typename Pred> bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, kWait, pred);
    }
    bool WaitConnected() {
        return WaitFor([this] { return m_connected > 0; });
    }
    bool WaitDisconnected() {
        return WaitFor([this] { return m_disconnected > 0; });
    }
    bool WaitFailed() {
        return WaitFor([this] { return m_failed > 0; });
    }
    // Compares against everything consumed since the connection began, not just the latest bytes,
    // so a repeated or additional byte makes the wait fail.
    bool WaitConsumed(const std::string &text) {
        return WaitFor([&] { return m_consumed == text; });
    }
};

// Reads the name of the thread that calls it, so it has to run inside the notification to tell
// which thread delivers it.
std::string CurrentThreadName() {
    std::ifstream comm("/proc/thread-self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The return value matters for two codes: the connect and data cases replace the default 1 with
// the answer the test chose, and 0 ends the connection.
u32 TestNotify(ExeSocket *socket, u32 code, void *info, unsigned_ptr *userSlot) {
    Conn *conn;
    // Until the connected case below has filled the user slot, the record can only be found
    // through the user value given to the connect. Later codes bring it in the slot, and their
    // info has another type or is null.
    if (code == EXE_SOCKET_NOTIFY_CONNECT_FAILED || code == EXE_SOCKET_NOTIFY_CONNECTED) {
        conn = (Conn *)((ExeSocketConnectInfo *)info)->userValue;
    } else {
        conn = (Conn *)*userSlot;
    }
    // Held to the end, so a woken test sees the whole event and not half of it. The mutex is not
    // recursive: the retry below connects under this lock and therefore relies on its own
    // notification not arriving from inside that call.
    std::lock_guard<std::mutex> lock(conn->m_mutex);
    conn->m_threadName = CurrentThreadName();
    u32 result = 1;
    switch (code) {
    case EXE_SOCKET_NOTIFY_CONNECT_FAILED: {
        auto *ci = (ExeSocketConnectInfo *)info;
        ++conn->m_failed;
        conn->m_failedWithNullSocket = socket == nullptr;
        conn->m_firstByte = ci->firstByte;
        conn->m_peer = ci->peerAddr;
        // The exchange clears the address before connecting, so a second failure finds null and
        // stops rather than retrying without end.
        if (const ExeAddr *retry = std::exchange(conn->m_retryAddr, nullptr)) {
            // As the network client retries: a new connect from within the notification.
            u32 id;
            ExeSocketConnect(&id, *retry, TestNotify, ci->userValue, nullptr, 0, 0, 0);
        }
        break;
    }
    case EXE_SOCKET_NOTIFY_CONNECTED: {
        auto *ci = (ExeSocketConnectInfo *)info;
        // The slot has to arrive empty; the record stored in it here is how all later
        // notifications of this socket find their Conn.
        EXPECT_EQ(*userSlot, 0u);
        *userSlot = (unsigned_ptr)conn;
        // Counted even when the procedure is about to refuse the connection, so WaitConnected
        // succeeds in that case too.
        ++conn->m_connected;
        conn->m_socket = socket;
        conn->m_peer = ci->peerAddr;
        conn->m_firstByte = ci->firstByte;
        result = conn->m_acceptConnect;
        break;
    }
    case EXE_SOCKET_NOTIFY_DISCONNECTED:
        EXPECT_EQ(info, nullptr);
        ++conn->m_disconnected;
        break;
    case EXE_SOCKET_NOTIFY_DATA: {
        auto *di = (ExeSocketDataInfo *)info;
        // The full waiting data is recorded before the amount to take is chosen, which also makes
        // size() equal 1 during the first call.
        conn->m_dataCalls.emplace_back((const char *)di->data, di->bytes);
        u32 take = di->bytes;
        if (conn->m_consume == Consume::None) take = 0;
        if (conn->m_consume == Consume::HalfFirst && conn->m_dataCalls.size() == 1) take = di->bytes / 2;
        conn->m_consumed.append((const char *)di->data, take);
        // Tells the socket how many bytes from the front are finished with. With 6 waiting and
        // HalfFirst this is 3, and the other 3 are offered again.
        di->consumed = take;
        result = conn->m_keepOnData;
        break;
    }
    case EXE_SOCKET_NOTIFY_SEND_DONE: {
        auto *di = (ExeSocketDataInfo *)info;
        // Keeps the pointer itself and does not copy the bytes, so a test can check that the very
        // block it passed in is reported back.
        conn->m_sendDone.push_back({di->userValue, di->data, di->bytes});
        break;
    }
    default: ADD_FAILURE() << "unexpected code " << code;
    }
    // The connected case has just stored the socket, so this can fail only for later codes, when
    // the record found through the slot belongs to a different socket.
    if (socket && socket != conn->m_socket && code != EXE_SOCKET_NOTIFY_CONNECT_FAILED)
        conn->m_slotKept = false;
    conn->m_cond.notify_all();
    return result;
}

// A second procedure, so that closing "every connect of a procedure" can be told apart.
u32 OtherNotify(ExeSocket *socket, u32 code, void *info, unsigned_ptr *userSlot) {
    // Has its own address, which is what ExeSocketClose selects by. A retry started from inside
    // would be registered under TestNotify, not under this procedure.
    return TestNotify(socket, code, info, userSlot);
}

// ---------------------------------------------------------------------------------------------------
// The peer: plain blocking sockets on 127.0.0.1.

bool WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A time-out gives 0 and an error -1, and both count as not readable. End of stream also makes
    // poll return 1, so the recv that follows has to handle it.
    return poll(&p, 1, kWaitMs) == 1;
}

// Binds to port 0 so that the system picks a free port, then reads the chosen port back into
// m_addr for the connecting side.
struct Listener {
    int m_fd = -1;
    ExeAddr m_addr{};

    // A receive buffer size given here is inherited by the accepted sockets.
    explicit Listener(int backlog = 64, bool listening = true, int recvBufferBytes = 0) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before listen, because accepted sockets take the size over and the window is settled
        // during connection setup. Zero keeps the system's default.
        if (recvBufferBytes)
            setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &recvBufferBytes, sizeof(recvBufferBytes));
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_fd, (sockaddr *)&sin, sizeof(sin)), 0);
        // Without listen the port stays taken by this socket, so no other program can start
        // listening there while a test expects a refusal.
        if (listening) {
            EXPECT_EQ(listen(m_fd, backlog), 0);
        }
        socklen_t len = sizeof(sin);
        getsockname(m_fd, (sockaddr *)&sin, &len);
        m_addr.family = EXE_ADDR_FAMILY_INET;
        // Port and address stay in network byte order, as the connect expects them; PeerText
        // converts the port for display.
        m_addr.port = sin.sin_port;
        m_addr.address = sin.sin_addr.s_addr;
    }
    ~Listener() { close(m_fd); }
    // Gives -1 when no connection arrives in time, so a failed connect does not block the test in
    // accept4.
    int Accept() {
        if (!WaitReadable(m_fd)) return -1;
        return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

// Returns fewer bytes on a time-out, an error or the end of the stream, so callers compare the
// text or its size. It never reads past the requested count, which leaves later bytes for the next
// read.
std::string ReadExactly(int fd, size_t bytes) {
    std::string out;
    char buffer[65536];
    while (out.size() < bytes) {
        if (!WaitReadable(fd)) break;
        ssize_t n = recv(fd, buffer, std::min(sizeof(buffer), bytes - out.size()), 0);
        if (n <= 0) break;
        out.append(buffer, (size_t)n);
    }
    return out;
}

// True when the peer sees the end of the stream (after draining whatever was still sent).
bool PeerSeesEnd(int fd) {
    char buffer[4096];
    for (;;) {
        if (!WaitReadable(fd)) return false;
        // An error such as a connection reset counts as the end too. Only a wait that brings
        // nothing at all gives false, and each piece of data starts a new wait.
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return true;
    }
}

void PeerSend(int fd, const std::string &bytes) {
    // The bytes must fit the system's send buffer in one call, as a short send fails the check.
    // MSG_NOSIGNAL turns a closed connection into an error instead of a signal that would end the
    // test program.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size());
}

// Only starts the connect; the outcome comes through the procedure. Callers pass temporary strings
// as initial data, so the tests rely on those bytes not being needed after ExeSocketConnect
// returns.
u32 Connect(Conn &conn, const ExeAddr &addr, const std::string &initial = "",
            ExeSocketNotifyProc proc = TestNotify, u32 sendBufferBytes = 0) {
    u32 id = 0;
    u32 error =
        ExeSocketConnect(&id, addr, proc, (unsigned_ptr)&conn, initial.empty() ? nullptr : initial.data(),
                         (u32)initial.size(), sendBufferBytes, 0);
    // A connect on a non-blocking socket normally reports EINPROGRESS, so that is as good as 0
    // here. The id must not be 0, since ExeSocketClose takes 0 to mean all connects of a
    // procedure.
    EXPECT_TRUE(error == 0 || error == EINPROGRESS) << error;
    EXPECT_NE(id, 0u);
    return id;
}

// ---------------------------------------------------------------------------------------------------

TEST(W9xSocket, ConnectSendReceiveAndPeerClose) {
    Listener listener;
    Conn conn;
    Connect(conn, listener.m_addr, "HELLO");
    int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(conn.WaitConnected());
    // The initial data goes out once connected.
    EXPECT_EQ(ReadExactly(peer, 5), "HELLO");
    {
        // Later notifications write the name again from the socket thread, and a string must not
        // be read while it is being assigned.
        std::lock_guard<std::mutex> lock(conn.m_mutex);
        EXPECT_EQ(conn.m_threadName, "W9xSock");
    }
    EXPECT_EQ(conn.m_firstByte, 'H');
    EXPECT_EQ(ExeAddrCompare(conn.m_peer, listener.m_addr), 0);
    const u8 zero[16] = {};
    EXPECT_EQ(memcmp(conn.m_peer.zero, zero, 16), 0);

    ExeSocketSetNoDelay(conn.m_socket, false);
    EXPECT_TRUE(ExeSocketSend(conn.m_socket, "abc", 3));
    // A send of no bytes is expected to succeed as well, and the peer's next read still begins
    // with "abc".
    EXPECT_TRUE(ExeSocketSend(conn.m_socket, "", 0));
    EXPECT_EQ(ReadExactly(peer, 3), "abc");

    PeerSend(peer, "xyz");
    EXPECT_TRUE(conn.WaitConsumed("xyz"));

    close(peer);
    ASSERT_TRUE(conn.WaitDisconnected());
    // The socket pointer can still be used after the disconnection was reported: the send just
    // returns false. ExeSocketDisconnect then gives the socket up, so it has to be the last call
    // on it.
    EXPECT_FALSE(ExeSocketSend(conn.m_socket, "late", 4));
    ExeSocketDisconnect(conn.m_socket);
    EXPECT_EQ(conn.m_connected, 1);
    EXPECT_EQ(conn.m_disconnected, 1);
    EXPECT_EQ(conn.m_failed, 0);
    EXPECT_TRUE(conn.m_slotKept);
}

TEST(W9xSocket, PartlyConsumedBytesComeAgainBeforeNewOnes) {
    Listener listener;
    Conn conn;
    conn.m_consume = Consume::HalfFirst;
    Connect(conn, listener.m_addr);
    int peer = listener.Accept();
    ASSERT_TRUE(conn.WaitConnected());

    PeerSend(peer, "abcdef");
    // The second block is sent only after the first call was recorded, so the halved call cannot
    // already contain "ghij".
    ASSERT_TRUE(conn.WaitFor([&] { return !conn.m_dataCalls.empty(); }));
    PeerSend(peer, "ghij");
    ASSERT_TRUE(conn.WaitConsumed("abcdefghij"));
    {
        std::lock_guard<std::mutex> lock(conn.m_mutex);
        ASSERT_GE(conn.m_dataCalls.size(), 2u);
        const std::string &first = conn.m_dataCalls[0];
        // If the first call brought "abcdef", 3 bytes were taken and the rest is "def", so the
        // second call has to start with "def" whether or not "ghij" has joined it.
        std::string rest = first.substr(first.size() / 2);
        EXPECT_EQ(conn.m_dataCalls[1].compare(0, rest.size(), rest), 0) << conn.m_dataCalls[1];
    }
    close(peer);
    ASSERT_TRUE(conn.WaitDisconnected());
    ExeSocketDisconnect(conn.m_socket);
}

TEST(W9xSocket, ProcedureReturningZeroShutsTheSocketDown) {
    struct Case {
        const char *what;
        u32 acceptConnect, keepOnData;
    } cases[] = {{"refused at connect", 0, 1}, {"refused at data", 1, 0}};
    // Both refusals must look alike from outside: the peer sees the stream end and the procedure
    // still gets exactly one disconnection, even if it answered 0 to the connect itself.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Listener listener;
        Conn conn;
        conn.m_acceptConnect = c.acceptConnect;
        conn.m_keepOnData = c.keepOnData;
        Connect(conn, listener.m_addr);
        int peer = listener.Accept();
        ASSERT_TRUE(conn.WaitConnected());
        if (c.acceptConnect) PeerSend(peer, "data");
        EXPECT_TRUE(PeerSeesEnd(peer));
        ASSERT_TRUE(conn.WaitDisconnected());
        ExeSocketDisconnect(conn.m_socket);
        EXPECT_EQ(conn.m_disconnected, 1);
        close(peer);
    }
}

TEST(W9xSocket, RefusedConnectionFailsOnceWithoutSocket) {
    Listener closedPort(0, false); // bound, not listening: the connect is refused
    Conn conn;
    Connect(conn, closedPort.m_addr, "Z0");
    ASSERT_TRUE(conn.WaitFailed());
    EXPECT_TRUE(conn.m_failedWithNullSocket);
    // The first initial byte is reported although it was never sent, whereas the peer address
    // stays all zero on a failure.
    EXPECT_EQ(conn.m_firstByte, 'Z');
    const ExeAddr zero{};
    EXPECT_EQ(memcmp(&conn.m_peer, &zero, sizeof(zero)), 0);
    EXPECT_EQ(conn.m_connected, 0);
    EXPECT_EQ(conn.m_disconnected, 0);
    // A cancel after the failure finds nothing.
    ExeSocketClose(TestNotify, 0);
}

// The count includes the "." and ".." entries and the descriptor opendir itself uses. These are
// the same at every call, so only the difference between two counts means anything.
size_t OpenDescriptors() {
    size_t count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

// A failed connect is reported once its handle is closed: nothing of the attempt is left when its owner
// hears of the failure.
TEST(W9xSocket, FailedConnectHasClosedItsHandleWhenReported) {
    Listener closedPort(0, false);
    {
        // The socket thread and its own descriptor exist before the count.
        Conn first;
        Connect(first, closedPort.m_addr);
        ASSERT_TRUE(first.WaitFailed());
    }
    size_t before = OpenDescriptors();
    // Counting straight after the wait catches a handle closed too late, which would show as one
    // descriptor more than before. Repeating it gives such a race many chances to appear and also
    // reveals a slow leak.
    for (int attempt = 0; attempt < 50; ++attempt) {
        Conn conn;
        Connect(conn, closedPort.m_addr);
        ASSERT_TRUE(conn.WaitFailed());
        EXPECT_EQ(before, OpenDescriptors()) << attempt;
    }
}

TEST(W9xSocket, FailedConnectCanConnectAgainFromItsNotification) {
    Listener closedPort(0, false);
    Listener listener;
    Conn conn;
    conn.m_retryAddr = &listener.m_addr;
    Connect(conn, closedPort.m_addr);
    // The first connect goes to the closed port, so only the retry made inside the notification
    // can arrive at this listener.
    int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(conn.WaitConnected());
    EXPECT_EQ(conn.m_failed, 1);
    close(peer);
    ASSERT_TRUE(conn.WaitDisconnected());
    ExeSocketDisconnect(conn.m_socket);
}

TEST(W9xSocket, CloseEndsEveryPendingConnectOfTheProcedure) {
    // A listener whose accept queue is full drops further connection requests, so those connects stay
    // under way until they are closed.
    Listener listener(0);
    int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = listener.m_addr.port;
    sin.sin_addr.s_addr = listener.m_addr.address;
    // On Linux a backlog of 0 still has room for one finished connection. The filler takes that
    // place and is never accepted, so the queue stays full for the whole test.
    ASSERT_EQ(connect(filler, (sockaddr *)&sin, sizeof(sin)), 0);

    Conn others[3];
    for (Conn &conn : others) Connect(conn, listener.m_addr, "", OtherNotify);
    Conn kept, single;
    Connect(kept, listener.m_addr, "", TestNotify);
    u32 singleId = Connect(single, listener.m_addr, "", TestNotify);

    // An id of 0 selects all pending connects of the procedure, here the three in others. Closing
    // a pending connect is reported to its owner as a failure with a null socket.
    ExeSocketClose(OtherNotify, 0);
    for (Conn &conn : others) {
        ASSERT_TRUE(conn.WaitFailed());
        EXPECT_TRUE(conn.m_failedWithNullSocket);
    }
    // Another procedure's connects are not touched; one id closes only that connect.
    ExeSocketClose(TestNotify, singleId);
    ASSERT_TRUE(single.WaitFailed());
    EXPECT_EQ(kept.m_failed, 0);
    EXPECT_EQ(kept.m_connected, 0);

    ExeSocketClose(TestNotify, 0);
    ASSERT_TRUE(kept.WaitFailed());
    // Exactly one failure each: the second close for TestNotify must not report single again,
    // since its own id had already ended it.
    for (Conn *conn : {&others[0], &others[1], &others[2], &single, &kept}) {
        EXPECT_EQ(conn->m_failed, 1);
        EXPECT_EQ(conn->m_connected, 0);
    }
    close(filler);
}

TEST(W9xSocket, ManySocketsAtOnce) {
    constexpr u32 kCount = 48;
    // The backlog covers all the connections, because the loop below starts every connect before
    // the first accept.
    Listener listener(kCount);
    // Conn objects live behind pointers because the socket layer keeps their addresses, which must
    // survive the vector's growth; the mutex inside makes them immovable anyway.
    std::vector<std::unique_ptr<Conn>> conns;
    for (u32 i = 0; i < kCount; ++i) {
        conns.push_back(std::make_unique<Conn>());
        Connect(*conns.back(), listener.m_addr, std::string((const char *)&i, 4));
    }
    std::vector<int> peers(kCount, -1);
    for (u32 n = 0; n < kCount; ++n) {
        int peer = listener.Accept();
        ASSERT_GE(peer, 0);
        // Connections may be accepted in another order than they were started. The four raw bytes
        // of the index, sent as initial data, tell which Conn this peer belongs to.
        std::string id = ReadExactly(peer, 4);
        ASSERT_EQ(id.size(), 4u);
        u32 i;
        memcpy(&i, id.data(), 4);
        ASSERT_LT(i, kCount);
        peers[i] = peer;
    }
    for (u32 i = 0; i < kCount; ++i) PeerSend(peers[i], "reply-" + std::to_string(i));
    for (u32 i = 0; i < kCount; ++i) {
        ASSERT_TRUE(conns[i]->WaitConsumed("reply-" + std::to_string(i))) << i;
        ASSERT_TRUE(ExeSocketSend(conns[i]->m_socket, "ok", 2));
    }
    for (u32 i = 0; i < kCount; ++i) {
        EXPECT_EQ(ReadExactly(peers[i], 2), "ok");
        close(peers[i]);
    }
    for (auto &conn : conns) {
        ASSERT_TRUE(conn->WaitDisconnected());
        ExeSocketDisconnect(conn->m_socket);
        EXPECT_EQ(conn->m_connected, 1);
        EXPECT_EQ(conn->m_disconnected, 1);
    }
}

// The byte at offset i of the test stream.
char StreamByte(size_t i) {
    // 131 is odd, so the first term takes all 256 values before repeating, and the shift adds 1
    // for each 4096 bytes. Offsets 0 and 4096 give 0 and 1, so a block displaced by 4096 bytes is
    // noticed, which the first term alone would miss.
    return (char)((i * 131 + (i >> 12)) & 0xFF);
}

TEST(W9xSocket, QueuedBytesGoOutInOrderOfTheCalls) {
    Listener listener;
    Conn conn;
    std::string initial(5000, 0);
    for (size_t i = 0; i < initial.size(); ++i) initial[i] = StreamByte(i);
    // A small system send buffer and a peer that does not read yet: most bytes wait in the socket's own
    // buffer and go out as the peer drains.
    Connect(conn, listener.m_addr, initial, TestNotify, 4096);
    int peer = listener.Accept();
    ASSERT_TRUE(conn.WaitConnected());
    size_t total = initial.size();
    std::string chunk;
    for (int n = 0; n < 150; ++n) {
        // Sizes grow from 1000 to 15453 bytes, so block borders fall at changing places in the
        // queue. With the initial 5000 bytes that makes 1238975, and the queue has to accept all
        // of it because each send is asserted.
        chunk.resize(1000 + (size_t)n * 97);
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = StreamByte(total + i);
        ASSERT_TRUE(ExeSocketSend(conn.m_socket, chunk.data(), (u32)chunk.size()));
        total += chunk.size();
    }
    std::string got = ReadExactly(peer, total);
    ASSERT_EQ(got.size(), total);
    // Stops at the first difference; a single lost byte would otherwise produce a failure for
    // nearly every byte after it.
    for (size_t i = 0; i < total; ++i) {
        if (got[i] != StreamByte(i)) {
            ADD_FAILURE() << "first wrong byte at " << i;
            break;
        }
    }
    close(peer);
    ASSERT_TRUE(conn.WaitDisconnected());
    ExeSocketDisconnect(conn.m_socket);
}

TEST(W9xSocket, UndrainedReceiveBufferCountsAsPeerClosing) {
    Listener listener;
    Conn conn;
    conn.m_consume = Consume::None;
    Connect(conn, listener.m_addr);
    int peer = listener.Accept();
    ASSERT_TRUE(conn.WaitConnected());
    // Nothing is consumed, so the 4000 bytes cannot all be taken in: the last call shows 2920
    // waiting and 1080 have no room. The socket layer then ends the connection as if the peer had
    // closed it.
    PeerSend(peer, std::string(4000, 'q'));
    ASSERT_TRUE(conn.WaitDisconnected());
    {
        std::lock_guard<std::mutex> lock(conn.m_mutex);
        ASSERT_FALSE(conn.m_dataCalls.empty());
        EXPECT_EQ(conn.m_dataCalls.back().size(), 2920u);
    }
    ExeSocketDisconnect(conn.m_socket);
    close(peer);
}

TEST(W9xSocket, ShutdownWithNotifyReportsTheDisconnection) {
    Listener listener;
    Conn conn;
    Connect(conn, listener.m_addr);
    int peer = listener.Accept();
    ASSERT_TRUE(conn.WaitConnected());
    // With true as the second argument the local shutdown is reported to the procedure like a
    // disconnection from outside, which is what the wait below depends on.
    ExeSocketShutdown(conn.m_socket, true);
    EXPECT_TRUE(PeerSeesEnd(peer));
    ASSERT_TRUE(conn.WaitDisconnected());
    EXPECT_FALSE(ExeSocketSend(conn.m_socket, "x", 1));
    ExeSocketDisconnect(conn.m_socket);
    EXPECT_EQ(conn.m_disconnected, 1);
    close(peer);
}

TEST(W9xSocket, SendNotifyReportsOnceTheBytesAreTaken) {
    Listener listener;
    Conn conn;
    Connect(conn, listener.m_addr, "", TestNotify, 4096);
    int peer = listener.Accept();
    ASSERT_TRUE(conn.WaitConnected());
    // Both blocks are static, so their bytes and addresses stay valid until the send is reported,
    // and the first report can be compared by pointer.
    static const char kFirst[] = "first";
    static const std::string kBig(1 << 20, 'b');
    ASSERT_TRUE(ExeApiGet().socketSendNotify(conn.m_socket, kFirst, 5, 77));
    ASSERT_TRUE(ExeApiGet().socketSendNotify(conn.m_socket, kBig.data(), (u32)kBig.size(), 78));
    EXPECT_EQ(ReadExactly(peer, 5), "first");
    // The big block mostly waits in the socket's buffer; its notification comes once it has gone out.
    EXPECT_EQ(ReadExactly(peer, kBig.size()).size(), kBig.size());
    // Reports are expected in the order of the sends, so entry 0 belongs to the small block and
    // entry 1 to the big one.
    ASSERT_TRUE(conn.WaitFor([&] { return conn.m_sendDone.size() == 2; }));
    EXPECT_EQ(conn.m_sendDone[0].userValue, 77u);
    EXPECT_EQ(conn.m_sendDone[0].data, kFirst);
    EXPECT_EQ(conn.m_sendDone[0].bytes, 5u);
    EXPECT_EQ(conn.m_sendDone[1].userValue, 78u);
    EXPECT_EQ(conn.m_sendDone[1].bytes, kBig.size());
    close(peer);
    ASSERT_TRUE(conn.WaitDisconnected());
    ExeSocketDisconnect(conn.m_socket);
}

TEST(W9xSocket, ThreadStartsAgainAfterShutdown) {
    Listener listener;
    for (int round = 0; round < 2; ++round) {
        Conn conn;
        Connect(conn, listener.m_addr);
        int peer = listener.Accept();
        ASSERT_TRUE(conn.WaitConnected());
        close(peer);
        ASSERT_TRUE(conn.WaitDisconnected());
        ExeSocketDisconnect(conn.m_socket);
        // Called with the round's socket already given up. The second round passes only if its
        // connect starts the socket thread again.
        ExeSocketThreadShutdown();
    }
}

// ---------------------------------------------------------------------------------------------------
// The send queue's bound and the time-outs. Settings come from the environment or from a user hive of the
// test's own; the time-outs run on the test clock.

constexpr const char *kSettingNames[] = {"TN_SOCKET_SEND_QUEUE_BYTES", "TN_SOCKET_CONNECT_TIMEOUT_MS",
                                         "TN_SOCKET_IDLE_TIMEOUT_MS"};
// Comes to 49200 bytes, the most by which allocated memory may exceed the queued bytes. A third of
// it, 16400, serves below as the limit for a single chunk.
constexpr u32 kChunkSlack = 3 * 16400; // a partly sent head chunk, a partly filled tail and the kept one

std::string PeerText(const ExeAddr &addr) {
    char ip[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &addr.address, ip, sizeof(ip));
    return std::string(ip) + ":" + std::to_string(ntohs(addr.port));
}

ExeSocketSendQueueStats QueueStats(ExeSocket *socket) {
    ExeSocketSendQueueStats stats{};
    ExeSocketTestGetSendQueue(socket, &stats);
    return stats;
}

// A listener whose accept queue is full: further connects stay under way.
struct FullListener {
    // Declared before the filler and so built first; the constructor body needs the port this
    // listener was given.
    Listener m_listener{0};
    int m_filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FullListener() {
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = m_listener.m_addr.port;
        sin.sin_addr.s_addr = m_listener.m_addr.address;
        EXPECT_EQ(connect(m_filler, (sockaddr *)&sin, sizeof(sin)), 0);
    }
    ~FullListener() { close(m_filler); }
};

// Gives a test a user hive in its own temporary directory, an environment free of the socket
// settings and a fresh log queue, and undoes these afterwards so that nothing carries over to the
// next test.
class W9xSocketLimits : public testing::Test {
protected:
    void SetUp() override {
        PrSetHiveFile(PR_ROOT_USER, m_dir.File("user.hive").c_str());
        // The environment outranks the registry, so a value inherited from the shell that started
        // the tests would change the results.
        for (const char *name : kSettingNames) unsetenv(name);
        m_log = LogQueueCreate(0);
    }
    void TearDown() override {
        LogQueueDestroy(m_log);
        for (const char *name : kSettingNames) unsetenv(name);
        PrSetHiveFile(PR_ROOT_USER, nullptr);
        ExeTimeTestClockClear();
    }
    // Whether a line logged since the test began contains the text.
    bool Logged(const std::string &text) {
        u32 severity;
        // Reading empties the queue, so lines are kept in m_lines and a later call can still find
        // text that an earlier call had already read past.
        while (const wchar *line = LogQueueRead(m_log, &severity))
            m_lines.emplace_back(line, line + StrLenW(line));
        for (const std::u16string &line : m_lines) {
            // Each 16-bit unit is cut to one byte, which keeps ASCII text intact, and ASCII is all
            // the tests search for.
            if (std::string(line.begin(), line.end()).find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Counts 16-bit units; wcslen does not fit, as wchar_t has 32 bits on Linux.
    static size_t StrLenW(const wchar *text) {
        size_t n = 0;
        while (text[n]) ++n;
        return n;
    }
    // A null value deletes the entry, so a table case without a registry number does not inherit
    // the one written by the case before it.
    void SetRegistryNumber(const wchar *name, const u32 *value) {
        OsRegKey key = OsRegCreateKey(OS_REG_USER, u"Software\\Kestrova\\Tarnhollow", OS_REG_ALL_ACCESS);
        ASSERT_TRUE(key);
        if (value)
            OsRegSetDword(key, name, *value);
        else
            OsRegDeleteValue(key, name);
        OsRegCloseKey(key);
    }

    TestTempDir m_dir;
    LogQueue *m_log = nullptr;
    std::vector<std::u16string> m_lines;
};

TEST_F(W9xSocketLimits, SendQueueBoundComesFromTheEnvironmentThenTheRegistry) {
    const u32 registryBound = 1 << 20;
    // The last rows cover bad input. "12k" is rejected whole and the registry is used; 4294967296
    // is one more than a u32 can hold, so the default applies; "1" is a valid number but is raised
    // to 16384.
    struct Case {
        const char *what;
        const char *env;
        const u32 *registry;
        u32 expected;
    } cases[] = {
        {"default", nullptr, nullptr, EXE_SOCKET_SEND_QUEUE_DEFAULT_BYTES},
        {"registry", nullptr, &registryBound, registryBound},
        {"environment first", "300000", &registryBound, 300000},
        {"not a number: registry", "12k", &registryBound, registryBound},
        {"too large: default", "4294967296", nullptr, EXE_SOCKET_SEND_QUEUE_DEFAULT_BYTES},
        {"below the least bound", "1", nullptr, 16384},
    };
    Listener listener;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.env)
            setenv("TN_SOCKET_SEND_QUEUE_BYTES", c.env, 1);
        else
            unsetenv("TN_SOCKET_SEND_QUEUE_BYTES");
        SetRegistryNumber(u"SocketSendQueueBytes", c.registry);
        // A new connection for each case, since the test relies on the bound being looked up
        // afresh for a new socket.
        Conn conn;
        Connect(conn, listener.m_addr);
        int peer = listener.Accept();
        ASSERT_TRUE(conn.WaitConnected());
        EXPECT_EQ(QueueStats(conn.m_socket).limitBytes, c.expected);
        close(peer);
        ASSERT_TRUE(conn.WaitDisconnected());
        ExeSocketDisconnect(conn.m_socket);
    }
    EXPECT_TRUE(Logged("W9xSock: TN_SOCKET_SEND_QUEUE_BYTES is not a number: 12k"));
}

TEST_F(W9xSocketLimits, PeerThatNeverReadsHitsTheBoundAndTheConnectionCloses) {
    constexpr u32 kBound = 256 * 1024;
    setenv("TN_SOCKET_SEND_QUEUE_BYTES", std::to_string(kBound).c_str(), 1);
    static const std::string kBlock(16384, 'n');
    for (bool notify : {false, true}) {
        SCOPED_TRACE(notify ? "send with notification" : "send");
        // Small system buffers on both ends, so that the queue fills soon.
        Listener listener(64, true, 4096);
        Conn conn;
        Connect(conn, listener.m_addr, "", TestNotify, 4096);
        int peer = listener.Accept();
        ASSERT_TRUE(conn.WaitConnected());
        u32 accepted = 0;
        bool refused = false;
        // Far more than the bound and every system buffer on the way can hold.
        for (u32 n = 0; n < 400 && !refused; ++n) {
            bool ok = notify
                          ? ExeApiGet().socketSendNotify(conn.m_socket, kBlock.data(), (u32)kBlock.size(), n)
                          : ExeSocketSend(conn.m_socket, kBlock.data(), (u32)kBlock.size());
            if (ok)
                ++accepted;
            else
                refused = true;
        }
        ASSERT_TRUE(refused);
        ExeSocketSendQueueStats stats = QueueStats(conn.m_socket);
        EXPECT_EQ(stats.limitBytes, kBound);
        EXPECT_LE(stats.peakQueuedBytes, kBound);
        // A block is refused only when queued bytes plus 16384 would exceed 262144, so more than
        // 245760 must have been queued. A lower peak would mean the send failed for some other
        // reason.
        EXPECT_GT(stats.peakQueuedBytes, kBound - kBlock.size()); // it was the bound that refused
        EXPECT_LE(stats.peakAllocatedBytes, kBound + kChunkSlack);
        // The queued bytes are dropped at once, and later sends fail.
        EXPECT_EQ(stats.queuedBytes, 0u);
        EXPECT_EQ(stats.allocatedBytes, 0u);
        EXPECT_FALSE(ExeSocketSend(conn.m_socket, "x", 1));

        ASSERT_TRUE(conn.WaitDisconnected());
        EXPECT_TRUE(Logged("W9xSock: send queue to " + PeerText(listener.m_addr) + " full"));
        EXPECT_TRUE(Logged("bound 262144): connection closed"));
        EXPECT_TRUE(PeerSeesEnd(peer));
        if (notify) {
            // Every accepted send was reported once, none of the refused one.
            std::lock_guard<std::mutex> lock(conn.m_mutex);
            // Accepted sends whose bytes were dropped are counted too. The check comes after the
            // disconnection and relies on all send reports having arrived by then.
            ASSERT_EQ(conn.m_sendDone.size(), accepted);
            for (u32 i = 0; i < accepted; ++i) EXPECT_EQ(conn.m_sendDone[i].userValue, i);
        }
        EXPECT_EQ(conn.m_disconnected, 1);
        ExeSocketDisconnect(conn.m_socket);
        close(peer);
    }
}

// Reads what is there now, at most bytes, without waiting.
std::string ReadAvailable(int fd, size_t bytes) {
    // Nothing waiting, the end of the stream and an error all give an empty string, so a caller
    // that expects data must wait for the descriptor first.
    std::string out(bytes, 0);
    ssize_t n = recv(fd, out.data(), bytes, MSG_DONTWAIT);
    out.resize(n > 0 ? (size_t)n : 0);
    return out;
}

TEST_F(W9xSocketLimits, LargeRandomPayloadThroughASlowReaderArrivesWhole) {
    constexpr u32 kBound = 8 << 20;
    setenv("TN_SOCKET_SEND_QUEUE_BYTES", std::to_string(kBound).c_str(), 1);
    // The fixed seed gives the same payload and the same piece sizes on each run, so a failure can
    // be repeated.
    std::mt19937 random(36);
    // The 6 MiB payload is smaller than the 8 MiB bound, so no send can be refused even if the
    // reader took nothing during the whole fill.
    std::string payload(6 << 20, 0);
    for (char &byte : payload) byte = (char)random();

    Listener listener(64, true, 8192);
    Conn conn;
    Connect(conn, listener.m_addr, "", TestNotify, 8192);
    int peer = listener.Accept();
    ASSERT_TRUE(conn.WaitConnected());
    // Pieces from one byte to a few chunks, while the reader takes a little now and then: the queue
    // drains in many partial sends while it fills.
    std::string got;
    for (size_t at = 0; at < payload.size();) {
        size_t piece = std::min(payload.size() - at, (size_t)(random() % 50000 + 1));
        ASSERT_TRUE(ExeSocketSend(conn.m_socket, payload.data() + at, (u32)piece));
        at += piece;
        // About one piece in four is followed by a read of 1 to 3000 bytes, far less than the
        // pieces of up to 50000 bytes, so the queue grows while it also drains.
        if (random() % 4 == 0) got += ReadAvailable(peer, 1 + random() % 3000);
    }
    while (got.size() < payload.size()) {
        ASSERT_TRUE(WaitReadable(peer));
        std::string more = ReadAvailable(peer, 1460);
        ASSERT_FALSE(more.empty());
        got += more;
    }
    ASSERT_EQ(got.size(), payload.size());
    // Gives the offset of the first differing byte, or the full size when all bytes match, so a
    // failure prints one number and not megabytes of random data.
    size_t firstWrong = std::mismatch(got.begin(), got.end(), payload.begin()).first - got.begin();
    EXPECT_EQ(firstWrong, payload.size());

    ExeSocketTestSync(); // the last partial send has been accounted for
    ExeSocketSendQueueStats stats = QueueStats(conn.m_socket);
    EXPECT_EQ(stats.queuedBytes, 0u);
    // Shows that the data really went through the socket's own queue; if the system had absorbed
    // most of it, the test would prove little.
    EXPECT_GT(stats.peakQueuedBytes, 1u << 20);
    EXPECT_LE(stats.peakQueuedBytes, kBound);
    EXPECT_LE(stats.peakAllocatedBytes, stats.peakQueuedBytes + kChunkSlack);
    EXPECT_LE(stats.allocatedBytes, kChunkSlack / 3); // only the kept chunk
    close(peer);
    ASSERT_TRUE(conn.WaitDisconnected());
    ExeSocketDisconnect(conn.m_socket);
}

TEST_F(W9xSocketLimits, ConnectTimesOutOnTheExecutiveClock) {
    setenv("TN_SOCKET_CONNECT_TIMEOUT_MS", "5000", 1);
    FullListener full;
    // Across the signed wrap of the clock.
    ExeTimeTestClockSet(0x7FFFFFFF - 2000);
    Conn conn;
    Connect(conn, full.m_listener.m_addr, "Q");
    // Lets the socket thread catch up before the clock moves; the same call after each advance
    // lets it act on the new time before the result is read.
    ExeSocketTestSync();
    ExeTimeTestClockAdvance(4999);
    ExeSocketTestSync();
    {
        std::lock_guard<std::mutex> lock(conn.m_mutex);
        EXPECT_EQ(conn.m_failed, 0);
    }
    // One more millisecond makes exactly 5000, so the time-out has to strike at the limit itself
    // and not one tick later.
    ExeTimeTestClockAdvance(1);
    ExeSocketTestSync();
    std::lock_guard<std::mutex> lock(conn.m_mutex);
    EXPECT_EQ(conn.m_failed, 1);
    EXPECT_TRUE(conn.m_failedWithNullSocket);
    EXPECT_EQ(conn.m_firstByte, 'Q');
    EXPECT_EQ(conn.m_connected, 0);
    EXPECT_TRUE(
        Logged("W9xSock: connect to " + PeerText(full.m_listener.m_addr) + " timed out after 5000 ms"));
}

TEST_F(W9xSocketLimits, ConnectTimeOutZeroLeavesTheConnectToTheSystem) {
    setenv("TN_SOCKET_CONNECT_TIMEOUT_MS", "0", 1);
    FullListener full;
    ExeTimeTestClockSet(1000);
    Conn conn;
    u32 id = Connect(conn, full.m_listener.m_addr);
    // An hour passes on the test clock only, so the system's own connect time-out, which runs in
    // real time, does not come into play.
    ExeTimeTestClockAdvance(3600 * 1000);
    ExeSocketTestSync();
    {
        std::lock_guard<std::mutex> lock(conn.m_mutex);
        EXPECT_EQ(conn.m_failed, 0);
    }
    // The connect would otherwise stay pending and its record would leave scope. This failure
    // comes from the close, so the log must not mention a time-out.
    ExeSocketClose(TestNotify, id);
    ASSERT_TRUE(conn.WaitFailed());
    EXPECT_FALSE(Logged("timed out"));
}

TEST_F(W9xSocketLimits, IdleConnectionClosesOnTheExecutiveClock) {
    setenv("TN_SOCKET_IDLE_TIMEOUT_MS", "10000", 1);
    // The first advance of 9999 stays below the wrap, with 5001 ms to go, and the second one
    // crosses it.
    ExeTimeTestClockSet(0xFFFFFFFF - 15000); // across the unsigned wrap
    Listener listener;
    Conn conn;
    Connect(conn, listener.m_addr);
    int peer = listener.Accept();
    ASSERT_TRUE(conn.WaitConnected());
    // Syncs first so that the socket thread has handled the latest clock value; without this, the
    // answer could be the state from before the advance.
    auto stillConnected = [&] {
        ExeSocketTestSync();
        std::lock_guard<std::mutex> lock(conn.m_mutex);
        return conn.m_disconnected == 0;
    };
    ExeTimeTestClockAdvance(9999);
    EXPECT_TRUE(stillConnected());
    // A received byte counts as activity...
    PeerSend(peer, "a");
    // The byte must be handled before the clock moves, or its activity would be stamped with the
    // later time. Without the restart it causes, the next advance would bring the idle time to
    // 19998 ms, well over the 10000 limit.
    ASSERT_TRUE(conn.WaitConsumed("a"));
    ExeTimeTestClockAdvance(9999);
    EXPECT_TRUE(stillConnected());
    // ...and so does a byte the system takes.
    ASSERT_TRUE(ExeSocketSend(conn.m_socket, "b", 1));
    // Having the byte at the peer proves the system has taken it, so the idle time starts again
    // before the next advance.
    EXPECT_EQ(ReadExactly(peer, 1), "b");
    ExeTimeTestClockAdvance(9999);
    EXPECT_TRUE(stillConnected());
    ExeTimeTestClockAdvance(1);
    EXPECT_FALSE(stillConnected());
    EXPECT_TRUE(Logged("W9xSock: connection to " + PeerText(listener.m_addr) + " idle for 10000 ms: closed"));
    EXPECT_TRUE(PeerSeesEnd(peer));
    EXPECT_FALSE(ExeSocketSend(conn.m_socket, "c", 1));
    ExeSocketDisconnect(conn.m_socket);
    EXPECT_EQ(conn.m_disconnected, 1);
    close(peer);
}

TEST(W9xSocketDeathTest, FreeingAConnectedSocketIsFatal) {
    TestExpectAssertion(
        [&] {
            Listener listener;
            Conn conn;
            Connect(conn, listener.m_addr);
            int peer = listener.Accept();
            // Data is read only once the socket counts as connected.
            PeerSend(peer, "x");
            // Leaves at once without any assertion text when the setup fails, so a broken
            // connection cannot pass for the expected assertion.
            if (peer < 0 || !conn.WaitConsumed("x")) _exit(2);
            ExeSocketDisconnect(conn.m_socket);
        },
        "IsDisconnected() || !IsConnected()");
}

} // namespace

} // namespace w9xsocket_test
