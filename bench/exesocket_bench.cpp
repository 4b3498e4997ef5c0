// Round trips and throughput through the executive's socket thread on loopback, each against a plain
// blocking socket doing the same work in the same run.
#include "base/os/exe/exeio.h"
#include "bench/benchpair.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// One round trip carries 64 bytes, small enough that the cost measured is the wake-ups and calls
// and not the copying.
constexpr size_t kMessageBytes = 64;
// One iteration of the receive and send benchmarks is credited with 1 MiB. It is also the size of
// the peer's buffer.
constexpr size_t kBlockBytes = 1 << 20;

// Echo returns what each recv delivered, Sink counts and drops it, and Source sends without
// waiting for a request until the connection ends.
enum class PeerMode { Echo, Sink, Source };

// A loopback peer serving one connection on its own thread with blocking sockets.
class Peer {
public:
    // The port in the zeroed address is 0, so bind picks a free one and getsockname reads it back.
    // The port and address are stored in network byte order, as the kernel returned them. listen
    // runs before the constructor returns, so a client may connect even if the thread has not
    // reached accept yet. The thread starts last, when all members it uses are set.
    explicit Peer(PeerMode mode) : m_mode(mode) {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, (sockaddr *)&sin, sizeof(sin));
        listen(m_listen, 4);
        socklen_t len = sizeof(sin);
        getsockname(m_listen, (sockaddr *)&sin, &len);
        m_addr.family = EXE_ADDR_FAMILY_INET;
        m_addr.port = sin.sin_port;
        m_addr.address = sin.sin_addr.s_addr;
        m_thread = std::thread([this] { Serve(); });
    }
    // The descriptors are closed after the join, since until then Serve may still be using them.
    // m_fd is still -1 if no client ever connected.
    ~Peer() {
        Stop();
        m_thread.join();
        if (m_fd >= 0) close(m_fd);
        close(m_listen);
    }
    const ExeAddr &Addr() const { return m_addr; }
    // Sink mode: waits until the peer has taken this many bytes in all.
    void WaitSunk(u64 total) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The total counts from the start of the connection, not from the last call. A connection
        // that ends early also releases the waiter, so a return does not by itself prove that the
        // bytes arrived.
        m_cond.wait(lock, [&] { return m_sunk >= total || m_ended; });
    }

private:
    // Wakes the serving thread wherever it blocks (accept, or send and recv on a connection the client
    // may have left without closing) so that it ends. Serve publishes its connection before it checks
    // the flag, and this sets the flag before it reads the connection, so one of the two always sees
    // the other.
    void Stop() {
        m_stop = true;
        // Shutting down the listening socket makes a blocked accept4 fail, which sends Serve out
        // through its first return.
        shutdown(m_listen, SHUT_RDWR);
        int fd = m_fd.load();
        if (fd >= 0) shutdown(fd, SHUT_RDWR);
    }

    void Serve() {
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        // Ended is called on this path too, so that a WaitSunk caller is released even when no
        // connection was ever served.
        if (fd < 0) return Ended();
        m_fd = fd;
        int one = 1;
        // Without this, a small echo could be held back until earlier data is acknowledged, and
        // the round trip would measure that delay.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        // Being static, the megabyte stays off the thread's stack. All peers share it, which works
        // because each benchmark has a single peer and joins its thread before returning.
        static char buffer[kBlockBytes];
        if (m_mode == PeerMode::Source) memset(buffer, 's', sizeof(buffer));
        while (!m_stop) {
            ssize_t n;
            if (m_mode == PeerMode::Source) {
                // The send blocks once the socket buffers are full, so the client's reading sets
                // the pace. MSG_NOSIGNAL turns a closed connection into an error return instead of
                // a SIGPIPE that would end the process.
                n = send(fd, buffer, 65536, MSG_NOSIGNAL);
            } else {
                n = recv(fd, buffer, sizeof(buffer), 0);
                // The result of the send replaces n, so a failed echo leaves the loop by the same
                // test as a failed recv.
                if (n > 0 && m_mode == PeerMode::Echo) n = send(fd, buffer, (size_t)n, MSG_NOSIGNAL);
                if (n > 0 && m_mode == PeerMode::Sink) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_sunk += (u64)n;
                    m_cond.notify_all();
                }
            }
            // Zero means that the other side closed in order, a negative value is an error or the
            // effect of Stop. Both end the service.
            if (n <= 0) break;
        }
        // The descriptor stays open until the thread is joined, so that Stop never shuts down a reused
        // number.
        Ended();
    }

    void Ended() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_cond.notify_all();
    }

    PeerMode m_mode;
    int m_listen;
    std::atomic<int> m_fd{-1}; // the served connection
    std::atomic<bool> m_stop{false};
    ExeAddr m_addr{};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Guarded by m_mutex, as is m_ended. It only grows, which lets WaitSunk compare it with a
    // running total.
    u64 m_sunk = 0;
    bool m_ended = false;
};

// The client side through the socket thread: counts consumed bytes and wakes the benchmark thread.
struct Client {
    // Guards the fields below, which ClientNotify writes while the benchmark thread waits on them.
    std::mutex m_mutex;
    std::condition_variable m_cond;
    ExeSocket *m_socket = nullptr;
    bool m_disconnected = false;
    u64 m_received = 0;

    // The predicate runs with m_mutex held, so it may read the fields directly but must not lock
    // the mutex itself.
    template <typename Pred> void Wait(Pred pred) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, pred);
    }
};

u32 ClientNotify(ExeSocket *socket, u32 code, void *info, unsigned_ptr *userSlot) {
    // Up to the connected code, info is the connect record and carries the client passed to
    // ExeSocketConnect. Later codes bring other records, so the client comes from the user slot,
    // which the connected case fills. The test depends on the numeric order of the codes.
    Client *client = code <= EXE_SOCKET_NOTIFY_CONNECTED ? (Client *)((ExeSocketConnectInfo *)info)->userValue
                                                         : (Client *)*userSlot;
    std::lock_guard<std::mutex> lock(client->m_mutex);
    switch (code) {
    // A failed attempt sets the same flag as a lost connection. ExeConnect tells them apart
    // because m_socket is still null.
    case EXE_SOCKET_NOTIFY_CONNECT_FAILED: client->m_disconnected = true; break;
    case EXE_SOCKET_NOTIFY_CONNECTED:
        *userSlot = (unsigned_ptr)client;
        client->m_socket = socket;
        break;
    case EXE_SOCKET_NOTIFY_DISCONNECTED: client->m_disconnected = true; break;
    case EXE_SOCKET_NOTIFY_DATA: {
        auto *data = (ExeSocketDataInfo *)info;
        client->m_received += data->bytes;
        // The bytes are only counted, so the whole piece is reported as consumed at once.
        data->consumed = data->bytes;
        break;
    }
    }
    client->m_cond.notify_all();
    return 1;
}

// Turns the asynchronous connect into a blocking call by waiting for either outcome. The socket
// layer holds the client's address from here on, so the client must stay in place until the
// connection is finished.
bool ExeConnect(Client &client, const Peer &peer) {
    u32 id;
    ExeSocketConnect(&id, peer.Addr(), ClientNotify, (unsigned_ptr)&client, nullptr, 0, 0xFFFF, 0xFFFF);
    client.Wait([&] { return client.m_socket || client.m_disconnected; });
    if (!client.m_socket) return false;
    ExeSocketSetNoDelay(client.m_socket, false);
    return true;
}

// Expects a client for which ExeConnect returned true. It waits for the disconnect notification
// before giving up the socket, so that ClientNotify has recorded the end while the client still
// exists.
void ExeClose(Client &client) {
    ExeSocketShutdown(client.m_socket, true);
    client.Wait([&] { return client.m_disconnected; });
    ExeSocketDisconnect(client.m_socket);
}

int BlockingConnect(const Peer &peer) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    // Port and address are copied without htons or htonl because Peer keeps them in network order
    // already.
    sin.sin_port = peer.Addr().port;
    sin.sin_addr.s_addr = peer.Addr().address;
    // The same buffer sizes the network client asks of the socket thread.
    int bytes = 0xFFFF;
    // The sizes are set before connect because the receive buffer influences the window scale
    // agreed in the handshake.
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
    connect(fd, (sockaddr *)&sin, sizeof(sin));
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

void BM_RoundTrip_SocketThread(benchmark::State &state) {
    Peer peer(PeerMode::Echo);
    Client client;
    if (!ExeConnect(client, peer)) return state.SkipWithError("connect failed");
    char message[kMessageBytes] = {};
    // A running total to match m_received, which is never reset: after the third message it is
    // 192, and the wait ends once 192 bytes have come back, in however many pieces.
    u64 expected = 0;
    for (auto _ : state) {
        ExeSocketSend(client.m_socket, message, sizeof(message));
        expected += sizeof(message);
        client.Wait([&] { return client.m_received >= expected; });
    }
    state.SetItemsProcessed(state.iterations());
    ExeClose(client);
}
// Real time is used because much of the work happens on other threads, which the benchmark
// thread's CPU time would not show.
BENCHMARK(BM_RoundTrip_SocketThread)->UseRealTime();

void BM_RoundTrip_BlockingBaseline(benchmark::State &state) {
    Peer peer(PeerMode::Echo);
    int fd = BlockingConnect(peer);
    char message[kMessageBytes] = {};
    for (auto _ : state) {
        send(fd, message, sizeof(message), MSG_NOSIGNAL);
        // TCP keeps no message boundaries, so the 64 bytes may come back in several reads.
        for (size_t got = 0; got < sizeof(message);) {
            ssize_t n = recv(fd, message + got, sizeof(message) - got, 0);
            if (n <= 0) {
                state.SkipWithError("peer closed");
                close(fd);
                return;
            }
            got += (size_t)n;
        }
    }
    state.SetItemsProcessed(state.iterations());
    close(fd);
}
BENCHMARK(BM_RoundTrip_BlockingBaseline)->UseRealTime();

void BM_Receive_SocketThread(benchmark::State &state) {
    Peer peer(PeerMode::Source);
    Client client;
    if (!ExeConnect(client, peer)) return state.SkipWithError("connect failed");
    u64 target = 0;
    for (auto _ : state) {
        // The peer starts sending once it accepts, so bytes that arrived before the loop or
        // between iterations count towards the next target.
        target += kBlockBytes;
        client.Wait([&] { return client.m_received >= target || client.m_disconnected; });
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBlockBytes);
    ExeClose(client);
}
BENCHMARK(BM_Receive_SocketThread)->UseRealTime();

void BM_Receive_BlockingBaseline(benchmark::State &state) {
    Peer peer(PeerMode::Source);
    int fd = BlockingConnect(peer);
    // The same 2920-byte reads the socket thread makes.
    static char buffer[2920];
    for (auto _ : state) {
        // An iteration ends with the first read that reaches 1 MiB. If every read is full that is
        // the 360th, since 359 reads give 1048280 bytes and 360 give 1051200.
        for (size_t got = 0; got < kBlockBytes;) {
            ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                state.SkipWithError("peer closed");
                close(fd);
                return;
            }
            got += (size_t)n;
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBlockBytes);
    close(fd);
}
BENCHMARK(BM_Receive_BlockingBaseline)->UseRealTime();

void BM_Send_SocketThread(benchmark::State &state) {
    Peer peer(PeerMode::Sink);
    Client client;
    if (!ExeConnect(client, peer)) return state.SkipWithError("connect failed");
    std::string block(kBlockBytes, 'c');
    u64 total = 0;
    for (auto _ : state) {
        ExeSocketSend(client.m_socket, block.data(), (u32)block.size());
        total += block.size();
        // Waiting for the peer's count makes the iteration cover delivery of the block, not just
        // its queuing.
        peer.WaitSunk(total);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBlockBytes);
    ExeClose(client);
}
BENCHMARK(BM_Send_SocketThread)->UseRealTime();

void BM_Send_BlockingBaseline(benchmark::State &state) {
    Peer peer(PeerMode::Sink);
    int fd = BlockingConnect(peer);
    std::string block(kBlockBytes, 'c');
    u64 total = 0;
    for (auto _ : state) {
        for (size_t sent = 0; sent < block.size();) {
            // A send may accept only part of the block, so the next one starts at the first byte
            // not yet taken.
            ssize_t n = send(fd, block.data() + sent, block.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                state.SkipWithError("peer closed");
                close(fd);
                return;
            }
            sent += (size_t)n;
        }
        total += block.size();
        peer.WaitSunk(total);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kBlockBytes);
    close(fd);
}
BENCHMARK(BM_Send_BlockingBaseline)->UseRealTime();

} // namespace

// Each pair names the socket thread's benchmark first and its blocking counterpart second.
BENCH_MAIN_PAIRS({"BM_RoundTrip_SocketThread", "BM_RoundTrip_BlockingBaseline"},
                 {"BM_Receive_SocketThread", "BM_Receive_BlockingBaseline"},
                 {"BM_Send_SocketThread", "BM_Send_BlockingBaseline"})
