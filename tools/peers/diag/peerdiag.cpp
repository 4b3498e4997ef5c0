/*
 * Answers HTTP requests on a loopback port with a small page that holds the caller's address or,
 * depending on the mode, holds or closes each connection unanswered. The constructor opens the
 * listener and a wake pipe and starts one thread; Run accepts there and serves one connection at a
 * time, and the destructor wakes and joins it. The last request head passes to other threads under
 * s_lock.
 */
#include "tools/peers/diag/peerdiag.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::mutex s_lock;

void Serve(int fd, std::string *request) {
    // Read the request head, then answer with the caller's address.
    std::string head;
    char buffer[1024];
    // Only the head is awaited; a caller that closes before the blank line gets no reply and
    // leaves the last request as it was.
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        head.append(buffer, (size_t)n);
    }
    {
        std::lock_guard<std::mutex> guard(s_lock);
        *request = head;
    }
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    getpeername(fd, (sockaddr *)&peer, &length);
    char address[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &peer.sin_addr, address, sizeof(address));
    const std::string body = std::string("<html><head><title>Address</title></head><body>") + address +
                             "</body></html>";
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < reply.size()) {
        const ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += (size_t)n;
    }
}

} // namespace

PeerDiagServer::PeerDiagServer(Mode mode) : m_mode(mode) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = 0;
    // A failure here or at the pipe leaves the object without a thread.
    if (m_listen < 0 || bind(m_listen, (sockaddr *)&sa, sizeof(sa)) != 0 || listen(m_listen, 16) != 0) return;
    socklen_t length = sizeof(sa);
    getsockname(m_listen, (sockaddr *)&sa, &length);
    m_port = ntohs(sa.sin_port);
    if (pipe2(m_wake, O_CLOEXEC) != 0) return;
    m_thread = std::thread([this] { Run(); });
}

PeerDiagServer::~PeerDiagServer() {
    if (m_wake[1] >= 0) {
        const char stop = 1;
        if (write(m_wake[1], &stop, 1) < 0) {
        }
    }
    // Joined before the descriptors are closed, because Run polls them and adds to m_held until it
    // ends.
    if (m_thread.joinable()) m_thread.join();
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0) close(fd);
    for (int fd : m_held) close(fd);
}

std::string PeerDiagServer::LastRequest() {
    std::lock_guard<std::mutex> guard(s_lock);
    return m_lastRequest;
}

void PeerDiagServer::Run() {
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the listener, so a stop wins over a connection that arrives at the same
        // moment.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++m_accepted;
        if (m_mode == HOLD) {
            // Left open and unanswered until the destructor closes it, so the client sees a
            // connection that never replies.
            m_held.push_back(fd);
            continue;
        }
        if (m_mode == ECHO) Serve(fd, &m_lastRequest);
        close(fd);
    }
}
