// The socket thread's send queue: 64 MB handed to ExeSocketSend at once against a loopback reader, in
// sends of one packet and of 64 KiB. Reports the rate from the first send until the reader has taken
// every byte, and the queue's own peak of queued and allocated bytes.
#include "base/os/exe/exeio.h"
#include "base/os/exe/worker/w9xsocket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr u64 kTotalBytes = 64ull << 20;
// Room for all of it, so that the whole 64 MB waits in the queue as the reader drains it.
constexpr u32 kQueueBoundBytes = 80u << 20;

// Accepts one connection and reads until the other side closes.
class Reader {
public:
    Reader() {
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
    ~Reader() {
        m_thread.join();
        close(m_listen);
    }
    const ExeAddr &Addr() const { return m_addr; }
    void WaitRead(u64 total) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [&] { return m_read >= total || m_ended; });
    }

private:
    void Serve() {
        int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        static char buffer[1 << 16];
        for (;;) {
            ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_read += (u64)n;
            m_cond.notify_all();
        }
        close(fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_cond.notify_all();
    }

    int m_listen;
    ExeAddr m_addr{};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    u64 m_read = 0;
    bool m_ended = false;
};

struct Client {
    std::mutex mutex;
    std::condition_variable cond;
    ExeSocket *socket = nullptr;
    bool disconnected = false;

    template <typename Pred> void Wait(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, pred);
    }
};

u32 ClientNotify(ExeSocket *socket, u32 code, void *info, unsigned_ptr *userSlot) {
    Client *client = code <= EXE_SOCKET_NOTIFY_CONNECTED ? (Client *)((ExeSocketConnectInfo *)info)->userValue
                                                         : (Client *)*userSlot;
    std::lock_guard<std::mutex> lock(client->mutex);
    if (code == EXE_SOCKET_NOTIFY_CONNECTED) {
        *userSlot = (unsigned_ptr)client;
        client->socket = socket;
    } else if (code == EXE_SOCKET_NOTIFY_CONNECT_FAILED || code == EXE_SOCKET_NOTIFY_DISCONNECTED) {
        client->disconnected = true;
    }
    client->cond.notify_all();
    return 1;
}

void BM_Queue64MBAgainstReader(benchmark::State &state) {
    setenv("TN_SOCKET_SEND_QUEUE_BYTES", std::to_string(kQueueBoundBytes).c_str(), 1);
    const u32 sendBytes = (u32)state.range(0);
    std::string block(sendBytes, 'q');
    ExeSocketSendQueueStats peak{};
    for (auto _ : state) {
        Reader reader;
        Client client;
        u32 id;
        // The buffer sizes the network client asks for.
        ExeSocketConnect(&id, reader.Addr(), ClientNotify, nullptr, (unsigned_ptr)&client, nullptr, 0,
                         nullptr, nullptr, 0xFFFF, 0xFFFF);
        client.Wait([&] { return client.socket || client.disconnected; });
        if (!client.socket) return state.SkipWithError("connect failed");
        for (u64 sent = 0; sent < kTotalBytes; sent += sendBytes) {
            u32 bytes = (u32)std::min<u64>(sendBytes, kTotalBytes - sent);
            if (!ExeSocketSend(client.socket, block.data(), bytes))
                return state.SkipWithError("send refused");
        }
        reader.WaitRead(kTotalBytes);
        state.PauseTiming();
        ExeSocketSendQueueStats stats;
        ExeSocketTestGetSendQueue(client.socket, &stats);
        peak.peakQueuedBytes = std::max(peak.peakQueuedBytes, stats.peakQueuedBytes);
        peak.peakAllocatedBytes = std::max(peak.peakAllocatedBytes, stats.peakAllocatedBytes);
        ExeSocketShutdown(client.socket, true);
        client.Wait([&] { return client.disconnected; });
        ExeSocketDisconnect(client.socket);
        state.ResumeTiming();
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kTotalBytes));
    state.counters["peak_queued_MB"] = (double)peak.peakQueuedBytes / (1 << 20);
    state.counters["peak_allocated_MB"] = (double)peak.peakAllocatedBytes / (1 << 20);
    unsetenv("TN_SOCKET_SEND_QUEUE_BYTES");
}
BENCHMARK(BM_Queue64MBAgainstReader)
    ->Arg(1460)
    ->Arg(65536)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
