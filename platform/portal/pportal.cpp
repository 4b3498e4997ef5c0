/*
 * Talks to a portal peer over one TCP connection in lines of tab-separated fields. A request goes
 * through SendLine, which connects on first use and starts a reader thread; that thread cuts the
 * received bytes into lines with PortalLineReader, and Deliver parses a line and calls the
 * registered callback. The callback for received data therefore runs on the reader thread, and
 * since CloseConnection joins that thread, the functions that use it must not be called from the
 * callback. s_lock guards the socket, the thread handle and the callback. One of the two
 * initialise functions has to run before a request can be sent.
 */
#include "platform/portal/pportal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex s_lock;
int s_fd = -1;
std::thread s_reader;
PortalNotifyProc s_proc;
u32 s_param;
u8 s_userId[16];
u8 s_accountList[16];
sockaddr_in s_peer{};
bool s_initialised;

// Null text gives an empty string. 0xE9 takes two bytes, C3 A9: its high bits, 3, go under C0 and
// its low six bits, 0x29, under 80.
std::string Utf8(const wchar *text) {
    std::string out;
    for (; text && *text; ++text) {
        u32 c = *text;
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | c >> 6);
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xE0 | c >> 12);
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string Wide(const std::string &text) {
    std::u16string out;
    for (size_t k = 0; k < text.size();) {
        u8 c = (u8)text[k];
        if (c < 0x80) {
            out += c;
            k += 1;
        } else if ((c & 0xE0) == 0xC0 && k + 1 < text.size()) {
            out += (char16_t)((c & 0x1F) << 6 | (text[k + 1] & 0x3F));
            k += 2;
        } else if (k + 2 < text.size()) {
            out += (char16_t)((c & 0x0F) << 12 | (text[k + 1] & 0x3F) << 6 | (text[k + 2] & 0x3F));
            k += 3;
        } else {
            break;
        }
    }
    return out;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHex16(const std::string &hex, u8 out[16]) {
    if (hex.size() != 32) return false;
    for (int k = 0; k < 16; ++k) {
        int hi = Hex(hex[2 * k]), lo = Hex(hex[2 * k + 1]);
        if (hi < 0 || lo < 0) return false;
        out[k] = (u8)(hi << 4 | lo);
    }
    return true;
}

// One notification line from the peer; malformed lines are dropped.
void Deliver(const std::string &line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    // A line holds NOTIFY, a code, a status and three details, then fields that depend on the
    // code. Six is the least because fields[1] to fields[5] are read below.
    if (fields.size() < 6 || fields[0] != "NOTIFY") return;
    PortalNotifyRecord record{};
    u32 code = (u32)strtoul(fields[1].c_str(), nullptr, 10);
    record.status = (u16)strtoul(fields[2].c_str(), nullptr, 10);
    for (int k = 0; k < 3; ++k) record.details[k] = (u16)strtoul(fields[3 + k].c_str(), nullptr, 10);
    std::vector<std::u16string> names;
    std::vector<const wchar *> pointers;
    if (code == PORTAL_NOTIFY_GAME_TOKEN) {
        if (fields.size() >= 8) {
            // Parsed into a local first, so the stored id changes only when both hex fields are
            // valid.
            u8 user[16];
            if (ParseHex16(fields[6], user) && ParseHex16(fields[7], record.token)) {
                std::lock_guard<std::mutex> lock(s_lock);
                memcpy(s_userId, user, 16);
            }
        }
    } else if (code == PORTAL_NOTIFY_GAME_ACCOUNTS) {
        for (size_t k = 6; k < fields.size(); ++k) names.push_back(Wide(fields[k]));
        // Runs after the names are complete, because a growing vector moves its strings and would
        // leave earlier pointers dangling. Both vectors sit outside the branch so that the list
        // stays good during the callback.
        for (const std::u16string &name : names) pointers.push_back(name.c_str());
        record.list.names = pointers.data();
        record.list.count = (u32)pointers.size();
        std::lock_guard<std::mutex> lock(s_lock);
        // Keeps just the count, at bytes 8 to 11, with zeros elsewhere: the names die when this
        // function returns.
        memset(s_accountList, 0, sizeof(s_accountList));
        memcpy(s_accountList + 8, &record.list.count, 4);
    } else if (fields.size() >= 7) {
        record.value = (u32)strtoul(fields[6].c_str(), nullptr, 10);
    }
    PortalNotifyProc proc;
    u32 param;
    {
        // The callback is copied under the lock but called without it, so it may itself send a
        // request or register another callback; both take s_lock, which isn't recursive.
        std::lock_guard<std::mutex> lock(s_lock);
        proc = s_proc;
        param = s_param;
    }
    if (proc) proc(code, &record, param);
    memset(&record, 0, sizeof(record));
}

void ReadLoop(int fd) {
    PortalLineReader reader;
    char buffer[4096];
    for (;;) {
        ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) return;
        PortalReceive(&reader, buffer, (size_t)got);
    }
}

void CloseConnection() {
    // The shutdown wakes a reader blocked in recv. The join happens without the lock because
    // Deliver takes it and the two would wait for each other; the socket is closed last, so its
    // number can't be reused while the reader still has it.
    std::thread reader;
    {
        std::lock_guard<std::mutex> lock(s_lock);
        if (s_fd >= 0) shutdown(s_fd, SHUT_RDWR);
        reader.swap(s_reader);
    }
    if (reader.joinable()) reader.join();
    std::lock_guard<std::mutex> lock(s_lock);
    if (s_fd >= 0) close(s_fd);
    s_fd = -1;
}

// Sends a line, connecting to the peer first when needed; non-zero when there is no peer.
u32 SendLine(const std::string &line) {
    // Held from connect to send, so lines from different threads don't mix. The result is 1 before
    // initialisation and 2 when connecting or sending fails.
    std::lock_guard<std::mutex> lock(s_lock);
    if (!s_initialised) return 1;
    if (s_fd < 0) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return 2;
        if (connect(fd, (const sockaddr *)&s_peer, sizeof(s_peer))) {
            close(fd);
            return 2;
        }
        s_fd = fd;
        // s_reader must be empty here, or the assignment ends the program; CloseConnection keeps
        // that true by joining the thread before it sets s_fd to -1.
        s_reader = std::thread(ReadLoop, fd);
    }
    std::string out = line + "\n";
    u32 result = send(s_fd, out.data(), out.size(), MSG_NOSIGNAL) == (ssize_t)out.size() ? 0 : 2;
    // A login line carries the password: no copy stays behind.
    std::fill(out.begin(), out.end(), '\0');
    return result;
}

u32 Init(u32 address, u32 port) {
    CloseConnection();
    std::lock_guard<std::mutex> lock(s_lock);
    s_peer = sockaddr_in{};
    s_peer.sin_family = AF_INET;
    s_peer.sin_port = htons((u16)port);
    s_peer.sin_addr.s_addr = address;
    s_initialised = true;
    return 0;
}

} // namespace

u32 PortalInitialize(u32 port) {
    // The setting: "a.b.c.d" or "a.b.c.d:port" (the port then replaces the one given).
    in_addr address{};
    address.s_addr = htonl(INADDR_LOOPBACK);
    if (const char *setting = getenv("TN_PORTAL_HOST"); setting && *setting) {
        std::string host = setting;
        size_t colon = host.find(':');
        if (colon != std::string::npos) {
            u32 given = (u32)strtoul(host.c_str() + colon + 1, nullptr, 10);
            // Port 0 or one above 65535 leaves the argument in force: ":7000" replaces it,
            // ":70000" doesn't.
            if (given && given < 65536) port = given;
            host.resize(colon);
        }
        if (!inet_aton(host.c_str(), &address)) address.s_addr = htonl(INADDR_LOOPBACK);
    }
    return Init(address.s_addr, port);
}

u32 PortalInitializeWithParams(u32, u32, const void *address24, u32 port, const wchar *) {
    // The address record: u16 family, u16 port, u32 address (both network order). A port in the address
    // names the peer's; the port argument is the library's default.
    u16 addressPort;
    u32 address;
    memcpy(&addressPort, (const u8 *)address24 + 2, 2);
    memcpy(&address, (const u8 *)address24 + 4, 4);
    return Init(address, addressPort ? ntohs(addressPort) : port);
}

void PortalStartCleanup() {
    CloseConnection();
}

void PortalDestroy() {
    // Closing first means the reader has ended before the callback is cleared.
    CloseConnection();
    std::lock_guard<std::mutex> lock(s_lock);
    s_initialised = false;
    s_proc = nullptr;
    memset(s_userId, 0, sizeof(s_userId));
}

void PortalRegisterNotify(PortalNotifyProc proc, u32 param) {
    std::lock_guard<std::mutex> lock(s_lock);
    s_proc = proc;
    s_param = param;
}

u32 PortalLogin(const wchar *email, const wchar *password, const char *language) {
    std::string line = "LOGIN\t" + Utf8(email) + "\t" + Utf8(password) + "\t" + (language ? language : "");
    u32 result = SendLine(line);
    std::fill(line.begin(), line.end(), '\0');
    return result;
}

u32 PortalLoginSecondaryAuth(u32 a, u32 b) {
    return SendLine("AUTH2\t" + std::to_string(a) + "\t" + std::to_string(b));
}

const u8 *PortalGetUserId() {
    return s_userId;
}

u32 PortalListGameAccounts(const wchar *product) {
    return SendLine("LIST\t" + Utf8(product));
}

u32 PortalRequestGameToken(const wchar *product) {
    return SendLine("TOKEN\t" + Utf8(product));
}

void PortalCancelLogin() {
    SendLine("CANCEL");
}

void PortalGetGameAccountList(u8 record[16]) {
    std::lock_guard<std::mutex> lock(s_lock);
    memcpy(record, s_accountList, 16);
}

void PortalLineReader::Feed(const char *data, size_t bytes,
                            const std::function<void(const std::string &line)> &onLine) {
    const char *end = data + bytes;
    while (data < end) {
        const char *newline = (const char *)memchr(data, '\n', (size_t)(end - data));
        const char *stop = newline ? newline : end;
        size_t length = (size_t)(stop - data);
        // A line of exactly PORTAL_LINE_MAX bytes still passes. A longer one is counted once, its
        // memory released, and the rest thrown away up to its newline; the next line is read
        // normally.
        if (!m_skipping && m_pending.size() + length > PORTAL_LINE_MAX) {
            m_pending.clear();
            m_pending.shrink_to_fit();
            m_skipping = true;
            ++m_dropped;
        }
        if (!m_skipping) m_pending.append(data, length);
        // The unfinished line waits in m_pending: "NOT" followed by "IFY" and a newline in the
        // next call gives the one line "NOTIFY".
        if (!newline) return;
        if (!m_skipping) onLine(m_pending);
        m_pending.clear();
        m_skipping = false;
        data = newline + 1;
    }
}

void PortalReceive(PortalLineReader *reader, const char *data, size_t bytes) {
    reader->Feed(data, bytes, Deliver);
}
