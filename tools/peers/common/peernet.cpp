/*
 * Runs a loopback TCP listener and its connections on one thread with a poll loop. Each round of
 * Run does the posted work, polls, accepts, reads into the handlers and writes the chunks that are
 * due. Write and Drop only queue chunks in m_outbox, so nothing leaves before the loop flushes it.
 * Listen must succeed before Run; Stop, Post and AcceptedCount may be called from other threads
 * and share m_postLock, while the connections belong to the loop thread.
 */
#include "tools/peers/common/peernet.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tnpeer {

namespace {

constexpr size_t kReadBytes = 4096;

void SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace

uint64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

namespace {
// The handler does no more than set this flag, which is about all a signal handler can portably
// do. Nothing clears it, so a later RunUntilQuit returns at once.
volatile std::sig_atomic_t s_quitSignalled = 0;
void OnQuitSignal(int) {
    s_quitSignalled = 1;
}
} // namespace

void PeerCatchQuitSignals() {
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool PeerQuitSignalled() {
    return s_quitSignalled != 0;
}

PeerConnection::PeerConnection(int fd, std::unique_ptr<PeerHandler> handler)
    : m_fd(fd), m_handler(std::move(handler)) {}

PeerConnection::~PeerConnection() {
    Close();
}

void PeerConnection::Write(const void *data, size_t bytes, uint32_t delayMs) {
    if (m_fd < 0 || !bytes) return;
    auto src = (const uint8_t *)data;
    uint64_t due = NowMs() + delayMs;
    // A write never overtakes an earlier one: with the last chunk due at 1000, a write at 900 with
    // a 50 ms delay is due at 1000, not 950.
    if (due < m_lastDueMs) due = m_lastDueMs;
    if (m_faults.splitWrites) {
        for (size_t k = 0; k < bytes; ++k) {
            m_outbox.push_back({{src[k]}, due, false});
            due += m_faults.splitDelayMs;
        }
    } else {
        m_outbox.push_back({{src, src + bytes}, due, false});
    }
    // After a split write this lies one step past the last byte: three bytes from 1000 with
    // splitDelayMs 10 are due at 1000, 1010 and 1020, and the next write at 1030 or later.
    m_lastDueMs = due;
}

void PeerConnection::Drop() {
    if (m_fd < 0) return;
    m_outbox.push_back({{}, m_lastDueMs, true});
}

bool PeerConnection::WantsWrite(uint64_t now) const {
    return !m_outbox.empty() && m_outbox.front().dueMs <= now;
}

uint64_t PeerConnection::NextDueMs() const {
    return m_outbox.empty() ? UINT64_MAX : m_outbox.front().dueMs;
}

bool PeerConnection::FlushDue(uint64_t now) {
    while (m_fd >= 0 && !m_outbox.empty() && m_outbox.front().dueMs <= now) {
        Chunk &chunk = m_outbox.front();
        if (chunk.drop) {
            // Close clears m_outbox and with it the chunk referred to here, so return at once;
            // calling OnClose is left to Run.
            Close();
            return false;
        }
        ssize_t sent = send(m_fd, chunk.bytes.data(), chunk.bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
            Close();
            return false;
        }
        chunk.bytes.erase(chunk.bytes.begin(), chunk.bytes.begin() + sent);
        if (!chunk.bytes.empty()) return true;
        m_outbox.pop_front();
        // Split writes go one per round, so that the other side has a chance to read each on its own.
        if (m_faults.splitWrites) return true;
    }
    return m_fd >= 0;
}

void PeerConnection::Close() {
    if (m_fd < 0) return;
    shutdown(m_fd, SHUT_RDWR);
    close(m_fd);
    m_fd = -1;
    m_outbox.clear();
}

PeerServer::PeerServer(HandlerFactory factory) : m_factory(std::move(factory)) {
    signal(SIGPIPE, SIG_IGN);
}

PeerServer::~PeerServer() {
    for (auto &conn : m_conns) {
        if (!conn->IsClosed()) {
            conn->Close();
            conn->Handler().OnClose(*conn);
        }
    }
    m_conns.clear();
    if (m_listenFd >= 0) close(m_listenFd);
    if (m_wakeFd >= 0) close(m_wakeFd);
}

bool PeerServer::Listen(std::string *error) {
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_wakeFd < 0 || m_listenFd < 0) {
        if (error) *error = "socket: " + std::to_string(errno);
        return false;
    }
    int one = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t length = sizeof(addr);
    if (bind(m_listenFd, (sockaddr *)&addr, sizeof(addr)) || listen(m_listenFd, 16) ||
        getsockname(m_listenFd, (sockaddr *)&addr, &length)) {
        if (error) *error = "listen: " + std::to_string(errno);
        return false;
    }
    SetNonBlocking(m_listenFd);
    m_port = ntohs(addr.sin_port);
    return true;
}

void PeerServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_postLock);
        // A stop requested while no Run is active stays set and ends the next Run in its first
        // round.
        m_stopRequested = true;
    }
    Wake();
}

void PeerServer::Post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(m_postLock);
        m_posted.push_back(std::move(work));
    }
    Wake();
}

void PeerServer::Wake() {
    uint64_t one = 1;
    // A full eventfd counter refuses the write but is already readable, so poll returns all the
    // same and the failure can be ignored.
    if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof(one)) < 0) {
    }
}

std::vector<PeerConnection *> PeerServer::Connections() {
    std::vector<PeerConnection *> open;
    for (auto &conn : m_conns) {
        // Closed connections stay in m_conns until the server is destroyed, so pointers handed out
        // earlier still point at live objects.
        if (!conn->IsClosed()) open.push_back(conn.get());
    }
    return open;
}

uint32_t PeerServer::AcceptedCount() {
    std::lock_guard<std::mutex> lock(m_postLock);
    return m_accepted;
}

void PeerServer::Accept() {
    for (;;) {
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        m_conns.push_back(std::make_unique<PeerConnection>(fd, m_factory()));
        {
            std::lock_guard<std::mutex> lock(m_postLock);
            ++m_accepted;
        }
        PeerConnection &conn = *m_conns.back();
        conn.Handler().OnConnect(conn);
    }
}

void PeerServer::ReadFrom(PeerConnection &conn) {
    uint8_t buffer[kReadBytes];
    // At most 64 reads per round keep a busy client from starving the others; poll reports what is
    // left in the next round. With splitReads that is 64 bytes a round.
    for (int reads = 0; reads < 64 && !conn.IsClosed(); ++reads) {
        size_t want = conn.m_faults.splitReads ? 1 : sizeof(buffer);
        ssize_t got = recv(conn.m_fd, buffer, want, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0) {
            conn.Close();
            conn.Handler().OnClose(conn);
            return;
        }
        conn.Handler().OnData(conn, buffer, (size_t)got);
    }
}

void PeerServer::RunUntilQuit(uint32_t seconds, const std::function<void()> &between) {
    const uint64_t end = NowMs() + (uint64_t)seconds * 1000;
    while (!PeerQuitSignalled() && (!seconds || NowMs() < end)) {
        Run(200);
        if (between) between();
    }
}

bool PeerServer::Run(uint32_t maxMs, uint32_t maxRounds) {
    uint64_t deadline = NowMs() + maxMs;
    for (uint32_t round = 0; round < maxRounds; ++round) {
        std::vector<std::function<void()>> posted;
        {
            std::lock_guard<std::mutex> lock(m_postLock);
            if (m_stopRequested) {
                m_stopRequested = false;
                return true;
            }
            // Swapped out so that the work runs without the lock and may itself call Post or Stop.
            posted.swap(m_posted);
        }
        for (auto &work : posted) work();

        uint64_t now = NowMs();
        // Tested after the posted work, so even a maxMs of 0 gets that work done once.
        if (now >= deadline) return false;
        uint64_t wakeAt = deadline;
        std::vector<pollfd> fds;
        fds.push_back({m_wakeFd, POLLIN, 0});
        fds.push_back({m_listenFd, POLLIN, 0});
        std::vector<PeerConnection *> polled;
        for (auto &conn : m_conns) {
            if (conn->IsClosed()) continue;
            short events = POLLIN;
            // Asked for only when a chunk is due: an idle socket is nearly always writable, and
            // poll would then return at once instead of waiting.
            if (conn->WantsWrite(now)) events |= POLLOUT;
            wakeAt = std::min(wakeAt, conn->NextDueMs());
            fds.push_back({conn->m_fd, events, 0});
            polled.push_back(conn.get());
        }
        // Sleeps until the deadline or the earliest due chunk: one due in 30 ms with 200 ms left
        // gives a timeout of 30.
        int timeout = wakeAt <= now ? 0 : (int)(wakeAt - now);
        int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) return false;
        if (fds[0].revents & POLLIN) {
            uint64_t value;
            if (read(m_wakeFd, &value, sizeof(value)) < 0) {
            }
        }
        // Connections accepted here are not in polled, so fds[k + 2] still matches polled[k]; they
        // are first polled in the next round.
        if (fds[1].revents & POLLIN) Accept();
        now = NowMs();
        for (size_t k = 0; k < polled.size(); ++k) {
            PeerConnection &conn = *polled[k];
            short revents = fds[k + 2].revents;
            if (!conn.IsClosed() && (revents & (POLLIN | POLLHUP | POLLERR))) ReadFrom(conn);
            // Also reached without POLLOUT, so a reply that ReadFrom has just caused can leave in
            // this round if its due time is not past now.
            if (!conn.IsClosed() && conn.WantsWrite(now) && !conn.FlushDue(now)) conn.Handler().OnClose(conn);
        }
    }
    return false;
}

} // namespace tnpeer
