// The network half of the test peers: a listener on the loopback address, a bounded poll loop over the
// accepted connections, and writes that can be cut at every byte, delayed or followed by a drop.
//
// The peers are test tools of their own: they share no header or source with the client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tnpeer {

// Milliseconds of a monotonic clock.
uint64_t NowMs();

// The peers run by hand end in order on SIGINT or SIGTERM: PeerCatchQuitSignals installs the handlers, and
// PeerQuitSignalled tells whether one arrived.
void PeerCatchQuitSignals();
bool PeerQuitSignalled();

class PeerConnection;

// What a connection does with its bytes. Runs on the loop's thread.
class PeerHandler {
public:
    virtual ~PeerHandler() = default;
    virtual void OnConnect(PeerConnection &conn) {}
    virtual void OnData(PeerConnection &conn, const uint8_t *data, size_t bytes) = 0;
    virtual void OnClose(PeerConnection &conn) {}
};

// How a connection writes: each byte in a send of its own (with splitDelayMs between them), after a
// delay, and reads: one byte per read.
struct PeerFaults {
    bool splitWrites = false;
    uint32_t splitDelayMs = 0;
    bool splitReads = false;
};

class PeerConnection {
public:
    PeerConnection(int fd, std::unique_ptr<PeerHandler> handler);
    ~PeerConnection();
    PeerConnection(const PeerConnection &) = delete;
    PeerConnection &operator=(const PeerConnection &) = delete;

    // Queues bytes behind those already queued, due delayMs from now at the earliest.
    void Write(const void *data, size_t bytes, uint32_t delayMs = 0);
    // Closes the connection once everything queued before has been written.
    void Drop();
    PeerFaults &Faults() { return m_faults; }
    bool IsClosed() const { return m_fd < 0; }
    PeerHandler &Handler() { return *m_handler; }

private:
    friend class PeerServer;
    struct Chunk {
        std::vector<uint8_t> bytes;
        uint64_t dueMs;
        bool drop;
    };
    int m_fd;
    std::unique_ptr<PeerHandler> m_handler;
    PeerFaults m_faults;
    std::deque<Chunk> m_outbox;
    uint64_t m_lastDueMs = 0;

    bool WantsWrite(uint64_t now) const;
    uint64_t NextDueMs() const;
    // Writes what is due; false when the connection ended.
    bool FlushDue(uint64_t now);
    void Close();
};

// A listener on 127.0.0.1 with a port of the system's choice, and the poll loop of its connections.
class PeerServer {
public:
    using HandlerFactory = std::function<std::unique_ptr<PeerHandler>()>;

    explicit PeerServer(HandlerFactory factory);
    ~PeerServer();
    PeerServer(const PeerServer &) = delete;
    PeerServer &operator=(const PeerServer &) = delete;

    // Opens the listener; false with a reason on failure.
    bool Listen(std::string *error);
    uint16_t Port() const { return m_port; }
    // Runs the loop until Stop(), or maxMs have passed, or the loop has run maxRounds rounds. Returns
    // true when it was stopped, false when a bound ended it.
    bool Run(uint32_t maxMs, uint32_t maxRounds = 1000000);
    // From any thread: ends Run at its next round.
    void Stop();
    // The loop of a peer run by hand: rounds of at most 200 ms with between() after each, until a quit
    // signal (PeerCatchQuitSignals) or, when seconds is not 0, until that time is up.
    void RunUntilQuit(uint32_t seconds, const std::function<void()> &between = {});
    // From any thread: runs work on the loop's thread at its next round.
    void Post(std::function<void()> work);
    // Loop thread only: every connection accepted so far that has not been closed.
    std::vector<PeerConnection *> Connections();
    // How many connections were accepted (any thread).
    uint32_t AcceptedCount();

private:
    HandlerFactory m_factory;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    uint16_t m_port = 0;
    std::mutex m_postLock; // guards m_posted, m_stopRequested and m_accepted
    std::vector<std::function<void()>> m_posted;
    bool m_stopRequested = false;
    uint32_t m_accepted = 0;
    std::vector<std::unique_ptr<PeerConnection>> m_conns;

    void Wake();
    void Accept();
    void ReadFrom(PeerConnection &conn);
};

} // namespace tnpeer
