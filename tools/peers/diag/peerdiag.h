// Loopback peers of the network diagnostics' tests: an address-echo web server that answers every request
// with the caller's address inside <body>, a listener that takes connections and closes them, and one that
// takes them and stays silent until it is destroyed. Plain
// POSIX sockets on 127.0.0.1 with a port the system picks; no code shared with the client.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class PeerDiagServer {
public:
    enum Mode { ECHO, CLOSE, HOLD };
    explicit PeerDiagServer(Mode mode);
    ~PeerDiagServer();
    PeerDiagServer(const PeerDiagServer &) = delete;
    PeerDiagServer &operator=(const PeerDiagServer &) = delete;

    uint16_t Port() const { return m_port; }
    // Connections accepted so far, and the request lines the echo server read.
    int Accepted() const { return m_accepted; }
    std::string LastRequest();

private:
    void Run();

    Mode m_mode;
    std::vector<int> m_held;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::atomic<int> m_accepted{0};
    std::string m_lastRequest;
    std::atomic<bool> m_requestReady{false};
    std::thread m_thread;
};
