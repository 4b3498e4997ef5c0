// The socket thread's send queue: 64 MB handed to ExeSocketSend at once, in sends of one packet and of
// 64 KiB, then read by a loopback reader, so that the queue drains in many partial sends. Reports the
// rate from the first send until the reader has every byte, and the queue's own peaks of queued and
// allocated bytes.
#include "base/os/exe/exeio.h"
#include "base/os/exe/worker/w9xsocket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr u64 kTotalBytes = 64ull << 20;
// Room for all of it: the whole 64 MB waits in the queue before the reader starts.
constexpr u32 kQueueBoundBytes = 80u << 20;

// What the notifications report of the one connection.
struct Connection {
    std::atomic<ExeSocket *> socket{nullptr};
    std::atomic<bool> ended{false};
};

u32 ConnectionNotify(ExeSocket *socket, u32 code, void *info, unsigned_ptr *userSlot) {
    if (code == EXE_SOCKET_NOTIFY_CONNECTED) *userSlot = ((ExeSocketConnectInfo *)info)->userValue;
    auto *connection = code == EXE_SOCKET_NOTIFY_CONNECT_FAILED
                           ? (Connection *)((ExeSocketConnectInfo *)info)->userValue
                           : (Connection *)*userSlot;
    if (code == EXE_SOCKET_NOTIFY_CONNECTED) {
        connection->socket = socket;
        connection->socket.notify_all();
    } else if (code == EXE_SOCKET_NOTIFY_CONNECT_FAILED || code == EXE_SOCKET_NOTIFY_DISCONNECTED) {
        connection->ended = true;
        connection->ended.notify_all();
    }
    return 1;
}

void BM_Queue64MBThenRead(benchmark::State &state) {
    setenv("TN_SOCKET_SEND_QUEUE_BYTES", std::to_string(kQueueBoundBytes).c_str(), 1);
    const u32 sendBytes = (u32)state.range(0);
    const std::string block(sendBytes, 'q');
    std::vector<char> readBuffer(1 << 16);
    u32 peakQueued = 0;
    u64 peakAllocated = 0;

    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t localBytes = sizeof(local);
    if (bind(listener, (sockaddr *)&local, sizeof(local)) || listen(listener, 1) ||
        getsockname(listener, (sockaddr *)&local, &localBytes)) {
        close(listener);
        return state.SkipWithError("no loopback listener");
    }
    ExeAddr addr{EXE_ADDR_FAMILY_INET, local.sin_port, local.sin_addr.s_addr, {}, {}};

    for (auto _ : state) {
        Connection connection;
        u32 id;
        // The buffer sizes the network client asks for.
        ExeSocketConnect(&id, addr, ConnectionNotify, (unsigned_ptr)&connection, nullptr, 0, 0xFFFF, 0xFFFF);
        int reader = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        connection.socket.wait(nullptr);
        ExeSocket *socket = connection.socket;
        for (u64 queued = 0; queued < kTotalBytes; queued += sendBytes) {
            u32 bytes = (u32)std::min<u64>(sendBytes, kTotalBytes - queued);
            if (!ExeSocketSend(socket, block.data(), bytes)) return state.SkipWithError("send refused");
        }
        for (u64 read = 0; read < kTotalBytes;) {
            ssize_t got = recv(reader, readBuffer.data(), readBuffer.size(), 0);
            if (got <= 0) return state.SkipWithError("reader cut off");
            read += (u64)got;
        }

        state.PauseTiming();
        ExeSocketSendQueueStats stats;
        ExeSocketTestGetSendQueue(socket, &stats);
        peakQueued = std::max(peakQueued, stats.peakQueuedBytes);
        peakAllocated = std::max(peakAllocated, stats.peakAllocatedBytes);
        ExeSocketShutdown(socket, true);
        connection.ended.wait(false);
        ExeSocketDisconnect(socket);
        close(reader);
        state.ResumeTiming();
    }
    close(listener);
    unsetenv("TN_SOCKET_SEND_QUEUE_BYTES");
    state.SetBytesProcessed((int64_t)(state.iterations() * kTotalBytes));
    state.counters["peak_queued_MB"] = (double)peakQueued / (1 << 20);
    state.counters["peak_allocated_MB"] = (double)peakAllocated / (1 << 20);
}
BENCHMARK(BM_Queue64MBThenRead)
    ->Arg(1460)
    ->Arg(65536)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
