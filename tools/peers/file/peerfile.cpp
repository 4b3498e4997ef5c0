/*
 * Serves content files over TCP from one thread, with a listener for each configured address, and
 * plays scripted faults on chosen addresses. The free functions fill a FilePeerConfig: content
 * first, then the program image, then the dependency list, which records the ids of the files
 * present when it is built. Start moves the config in, indexes its files by id, opens the
 * listeners and launches Loop, which owns the connections and does their reading and writing.
 * Other threads reach Loop through flags, the kill list and statistics under m_lock, and an
 * eventfd that wakes its poll. Stop joins the thread before the listeners and the eventfd are
 * closed.
 */
#include "tools/peers/file/peerfile.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace tnpeer {

namespace {

constexpr uint8_t PKT_NOTHING = 1; // accepted by the client, no effect
constexpr uint8_t PKT_SERVER_INFO = 2;
constexpr uint8_t PKT_REQUEST = 3;
constexpr uint8_t PKT_FILE_HEADER = 5;
constexpr uint8_t PKT_FILE_DATA = 6;
constexpr uint8_t PKT_ACK = 7;
constexpr uint8_t PKT_KEEP_ALIVE = 8;
constexpr uint8_t PKT_FLUSH = 15;
constexpr uint8_t PKT_WINDOW = 16;
// One type byte and five 32-bit words: 1 + 5 * 4 = 21. Loop checks each of them before it reads
// any packet.
constexpr size_t HELLO_BYTES = 21;
// Caps a script's chunkBytes. With the 4 header bytes the largest data packet is 32772 bytes, one
// less than the packet the oversize fault sends.
constexpr uint32_t MAX_PAYLOAD = 32768;

// Milliseconds of the steady clock, so a change of the wall clock cannot shift when server
// information is due.
uint64_t Now() {
    return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Little-endian read; the caller guarantees four bytes. The top byte is widened to unsigned first,
// because shifting it by 24 as an int could reach the sign bit.
uint32_t Get32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

// Low byte first: 0x1F001 is appended as 01 F0 01 00.
void Put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(v >> (8 * i)));
}

// Returns just the 4 header bytes; the caller must append exactly payloadBytes more. The length
// field counts the header too, so a payload of 16 is written as 20, low byte first. The field has
// 16 bits, which bounds the payload.
std::vector<uint8_t> Packet(uint8_t seq, uint8_t type, size_t payloadBytes) {
    std::vector<uint8_t> p;
    uint32_t length = (uint32_t)(4 + payloadBytes);
    p.push_back(seq);
    p.push_back(type);
    p.push_back((uint8_t)length);
    p.push_back((uint8_t)(length >> 8));
    return p;
}

// The common reflected CRC-32, with its table filled on the first call. Inverting on entry and on
// exit makes calls chain: passing the result for A as crc with data B gives the CRC of A followed
// by B, which FilePeerCrc relies on.
uint32_t Crc32(uint32_t crc, const uint8_t *data, size_t bytes) {
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < bytes; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Adds the flag to those already set. Loop accepts until accept4 fails, so a blocking listener
// would stall the whole thread.
void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

// The checksum runs over the content and then the four id bytes, so equal bytes under another file
// id give another value. Loop passes the full content even when a delta or a compressed stream
// goes over the wire.
uint32_t FilePeerCrc(const std::vector<uint8_t> &data, uint32_t fileId) {
    uint8_t id[4] = {(uint8_t)fileId, (uint8_t)(fileId >> 8), (uint8_t)(fileId >> 16),
                     (uint8_t)(fileId >> 24)};
    return Crc32(Crc32(0, data.data(), data.size()), id, 4);
}

// Builds the file with base id 4097: a zero word, then for each file its file id, base id,
// dependencies and a closing zero. File 0x20003 with base 8195 that needs 8194 becomes 0x20003,
// 8195, 8194, 0. The list's own record comes last. Entries already holding base 4097 are left out
// of the records but stay in the config, so a caller that rebuilds the list removes them first.
void FilePeerAddDependList(FilePeerConfig *config, uint32_t fileId) {
    FileEntry list;
    list.fileId = fileId;
    list.baseId = 4097;
    std::vector<uint8_t> &d = list.data;
    Put32(d, 0);
    for (const FileEntry &f : config->files) {
        if (f.baseId == 4097) continue;
        Put32(d, f.fileId);
        Put32(d, f.baseId);
        for (uint32_t dep : f.deps) Put32(d, dep);
        Put32(d, 0);
    }
    Put32(d, fileId);
    Put32(d, 4097);
    Put32(d, 0);
    config->dependListFileId = fileId;
    config->files.push_back(std::move(list));
}

// The dependency list holds the program's file id, so changing the id means dropping the old list,
// renaming entry 4102 and building the list again. The list keeps its own id, or gets 0x1F001 if
// there was none yet.
void FilePeerSetProgramFileId(FilePeerConfig *config, uint32_t fileId) {
    uint32_t listId = config->dependListFileId;
    std::vector<FileEntry> kept;
    for (FileEntry &f : config->files) {
        if (f.baseId == 4097) continue;
        if (f.baseId == 4102) f.fileId = fileId;
        kept.push_back(std::move(f));
    }
    config->files = std::move(kept);
    config->programFileId = fileId;
    FilePeerAddDependList(config, listId ? listId : 0x1F001);
}

// Content comes from a linear congruential generator, so the same count and seed give the same
// bytes on each run. The lowest seed bit is forced on, so seeds 4 and 5 produce the same content.
// Sizes run from 5 to 3004 bytes, or up to 40004 for each fourth file.
void FilePeerGenerate(FilePeerConfig *config, uint32_t count, uint32_t seed) {
    uint32_t state = seed | 1;
    auto next = [&] {
        state = state * 1103515245 + 12345;
        // The upper half is used because the low bits of such a generator repeat after very short
        // periods.
        return state >> 16;
    };
    for (uint32_t i = 0; i < count; ++i) {
        FileEntry f;
        f.baseId = 8192 + i;
        f.fileId = 0x20000 + i;
        // Gives some files a dependency on their predecessor: i = 3 makes base 8195 depend on
        // 8194, while i = 0 has none to point at.
        if (i && i % 3 == 0) f.deps.push_back(f.baseId - 1);
        // Sizes from a few bytes to past one data packet and past the reassembly limit of one packet.
        uint32_t bytes = 5 + next() % (i % 4 == 3 ? 40000 : 3000);
        for (uint32_t b = 0; b < bytes; ++b) f.data.push_back((uint8_t)next());
        config->files.push_back(std::move(f));
    }
    FileEntry program;
    program.baseId = 4102;
    program.fileId = 0x1F000;
    for (uint32_t b = 0; b < 1000; ++b) program.data.push_back((uint8_t)next());
    config->programFileId = program.fileId;
    config->files.push_back(std::move(program));
    // Comes last, so that the list records the program image as well as the content files.
    FilePeerAddDependList(config, 0x1F001);
}

#ifndef TN_PEER_FILE_SIGNS
// Stands in when TN_PEER_FILE_SIGNS is not defined. Kinds other than Missing fail and write to
// error, which must then not be null.
bool FilePeerSignProgram(FilePeerConfig *, ProgramSignature kind, std::string *error) {
    // Unsigned content has no signature file to leave out.
    if (kind == ProgramSignature::Missing) return true;
    *error = "built without libcrypto: the program image cannot be signed";
    return false;
}

// Empty in this build, as there is no key to sign with.
std::vector<uint8_t> FilePeerProgramPublicKey() {
    return {};
}
#endif

namespace {

// Read whole: a folder holds thousands of content files, and byte-wise reading took seconds. Empty when
// missing or unreadable.
std::vector<uint8_t> ReadWhole(const std::string &path) {
    std::vector<uint8_t> data;
    // Opening at the end makes tellg return the size. A file that cannot be opened gives -1 and
    // skips the read, so missing and zero-length files look the same to the caller.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff bytes = in.tellg();
    if (bytes > 0) {
        data.resize((size_t)bytes);
        in.seekg(0);
        in.read((char *)data.data(), bytes);
        // A short read discards everything, so that a truncated file is not served as a whole one.
        if (!in) data.clear();
    }
    return data;
}

} // namespace

namespace {

// The stream of a kit file BASE.cmp when its head names exactly these bytes, else empty.
std::vector<uint8_t> StreamOf(const std::vector<uint8_t> &file, const std::vector<uint8_t> &data) {
    // The head is three little-endian words: the magic, the size of the plain data and its CRC-32,
    // here without the file id that FilePeerCrc adds. The size test comes first because Get32 does
    // not check bounds.
    if (file.size() < FILE_PEER_STREAM_HEAD_BYTES || Get32(file.data()) != FILE_PEER_STREAM_MAGIC ||
        Get32(file.data() + 4) != data.size() || Get32(file.data() + 8) != Crc32(0, data.data(), data.size()))
        return {};
    return std::vector<uint8_t>(file.begin() + FILE_PEER_STREAM_HEAD_BYTES, file.end());
}

} // namespace

// Loads files whose whole name is a decimal base id and appends them to the config, with the
// dependency list last. Streams that do not match their file are reported through
// unmatchedStreams, if given, and the plain data is served instead. It fails only when the folder
// cannot be opened, leaving the config untouched; error must not be null.
bool FilePeerLoadFolder(FilePeerConfig *config, const std::string &folder, std::string *error,
                        std::vector<uint32_t> *unmatchedStreams) {
    DIR *dir = opendir(folder.c_str());
    if (!dir) {
        *error = "cannot open " + folder;
        return false;
    }
    while (dirent *entry = readdir(dir)) {
        char *end = nullptr;
        unsigned long baseId = strtoul(entry->d_name, &end, 10);
        // Rejects ".", ".." and names such as "8192.cmp", where strtoul stops before the end. The
        // upper bound keeps base ids below FILE_PEER_FOLDER_VERSION and the file ids derived from
        // them above it.
        if (!baseId || *end || baseId >= FILE_PEER_FOLDER_VERSION) continue;
        FileEntry f;
        f.baseId = (uint32_t)baseId;
        f.fileId = (uint32_t)baseId + FILE_PEER_FOLDER_VERSION;
        f.data = ReadWhole(folder + "/" + entry->d_name);
        if (f.data.empty()) continue;
        const std::vector<uint8_t> stream = ReadWhole(folder + "/" + entry->d_name + ".cmp");
        if (!stream.empty()) {
            f.compressed = StreamOf(stream, f.data);
            if (f.compressed.empty() && unmatchedStreams) unmatchedStreams->push_back(f.baseId);
        }
        // A compressed stream no shorter than the file would only cost the client a decode.
        if (f.compressed.size() >= f.data.size()) f.compressed.clear();
        if (f.baseId == 4102) config->programFileId = f.fileId;
        config->files.push_back(std::move(f));
    }
    closedir(dir);
    // Without a program image so far, a 16-byte filler takes its place, so that the server
    // information and the dependency list have an id to name.
    if (!config->programFileId) {
        FileEntry program;
        program.baseId = 4102;
        program.fileId = 0x1F000;
        program.data.assign(16, 0x90);
        config->programFileId = program.fileId;
        config->files.push_back(std::move(program));
    }
    FilePeerAddDependList(config, 0x1F001);
    return true;
}

// Turns a fault name into a script and merges it into those of the addresses. The addresses must
// be set before, since the scripts are sized from them, and for bad-crc the content must be loaded
// too. Calls with different names add up, and an unknown name changes nothing.
bool FilePeerApplyFault(FilePeerConfig *config, const std::string &name, std::string *error) {
    FileServerScript fault;
    if (name == "bad-crc") {
        // The first content file: neither the dependency list nor the program image or its signature.
        for (const FileEntry &f : config->files)
            if (f.baseId >= 8192 && (!fault.badCrcFileId || f.fileId < fault.badCrcFileId))
                fault.badCrcFileId = f.fileId;
        if (!fault.badCrcFileId) {
            *error = "bad-crc: the content has no file to spoil";
            return false;
        }
    } else if (name == "bad-sequence") {
        fault.badSequence = true;
    } else if (name == "oversize") {
        fault.oversize = true;
    } else if (name == "duplicate") {
        fault.duplicate = true;
    } else if (name == "silent") {
        fault.silent = true;
    } else if (name == "close") {
        fault.closeAfterFiles = 4;
    } else {
        *error = "unknown fault " + name + " (bad-crc, bad-sequence, oversize, duplicate, silent, close)";
        return false;
    }
    config->scripts.resize(config->addresses.size());
    // The last address is left without the fault, so a client has a server to turn to: of three
    // addresses the first two misbehave, and with a single one nothing changes. Writing i + 1 <
    // size also copes with an empty list, where size - 1 would wrap.
    for (size_t i = 0; i + 1 < config->scripts.size(); ++i) {
        FileServerScript &script = config->scripts[i];
        if (fault.badCrcFileId) script.badCrcFileId = fault.badCrcFileId;
        script.badSequence |= fault.badSequence;
        script.oversize |= fault.oversize;
        script.duplicate |= fault.duplicate;
        script.silent |= fault.silent;
        if (fault.closeAfterFiles) script.closeAfterFiles = fault.closeAfterFiles;
    }
    return true;
}

// The client is at fault as soon as one sequence, type or length error was counted. Refused hellos
// have a counter of their own and do not affect the verdict. The first fault is appended outside
// the fixed buffer, so it is not cut off.
std::string FilePeerVerdict(const FilePeerStats &stats) {
    char line[256];
    const uint32_t faults = stats.badSequences + stats.badTypes + stats.badLengths;
    snprintf(line, sizeof(line),
             "client %s: %u connections, %u requests, %u files sent in %u data packets (%u as compressed "
             "streams, %u as deltas)",
             faults ? "FAULT" : "ok", stats.accepted, stats.requests, stats.filesSent, stats.dataPackets,
             stats.compressedSent, stats.deltasSent);
    return std::string(line) + (faults ? "; first: " + stats.firstFault : "");
}

// State of one accepted connection, touched only by the Loop thread and therefore without a lock.
// An fd of -1 marks it closed; the object stays in its slot until the end of the pass.
struct FilePeer::Conn {
    int fd = -1;
    std::string address;
    FileServerScript script;
    std::vector<uint8_t> in;
    bool helloDone = false;
    uint64_t infoDue = 0;
    bool infoSent = false;
    std::deque<uint8_t> out;
    // Stamped on outgoing packets; it moves on by one each time the client's own number changes.
    uint8_t seq = 0xF1;
    uint8_t clientSeq = 0xF1;
    // Limit for unacked, 16384 bytes until the client sends a window packet.
    uint32_t window = 0x4000;
    // Data payload bytes sent and not yet acknowledged; packet headers do not count.
    uint32_t unacked = 0;
    struct Wanted {
        uint32_t fileId;
        uint32_t deltaBaseId; // 0: the whole file
    };
    std::deque<Wanted> queue;
    // Null between files. It points into m_config.files, as payload does, so those must stay
    // unchanged while the thread runs.
    const FileEntry *cur = nullptr;
    const std::vector<uint8_t> *payload = nullptr; // the bytes of cur on the wire
    size_t offset = 0;
    bool curHeaderSent = false;
    uint32_t filesSent = 0;
    size_t index = 0; // of the address
    // Stops new file packets; the socket is closed once out has drained, so the last file still
    // reaches the client.
    bool closing = false;

    // Just queues the bytes. Loop writes them when poll reports the socket writable.
    void Send(const std::vector<uint8_t> &bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
};

// A std::thread still joinable at destruction would end the process, so the loop is stopped first.
FilePeer::~FilePeer() {
    Stop();
}

// Must not be called while the peer runs, because assigning over a joinable std::thread ends the
// process. On failure the listeners opened so far are closed again and error, if not null, holds
// the reason.
bool FilePeer::Start(FilePeerConfig config, std::string *error) {
    // Taken by value and moved in: a content folder is tens of megabytes, which a copy would double.
    m_config = std::move(config);
    // One set of bits per address, not per connection, so a one-time fault is not repeated when
    // the client reconnects: 1 bad sequence, 2 bad CRC, 4 oversize, 8 duplicate.
    m_faultsDone.assign(m_config.addresses.size(), 0);
    // A peer started again is a fresh server: no file of its last content, no counts of its last run.
    m_byFileId.clear();
    // Stores pointers into m_config.files, which is why the map is filled after the move. If two
    // files share an id, the later one wins.
    for (const FileEntry &f : m_config.files) m_byFileId[f.fileId] = &f;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stats = FilePeerStats{};
        m_killed.clear();
    }
    // With the system's choice, the port it picks for the first address may be in use on another: then
    // every listener is closed and the system picks again.
    for (int attempt = 0;; ++attempt) {
        std::string failure;
        if (ListenAll(m_config.port, &failure)) break;
        // A fixed port fails at once, as trying again would hit the same conflict. Otherwise an
        // address in use is retried, up to 16 attempts in total. The test depends on ListenAll
        // leaving the failing call's errno in place.
        if (m_config.port || errno != EADDRINUSE || attempt == 15) {
            if (error) *error = failure;
            Stop();
            return false;
        }
    }
    // Created before the thread starts, since Loop polls it from its first pass.
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_stop = false;
    m_thread = std::thread([this] { Loop(); });
    return true;
}

// Opens a listener for each address, all on one port. With port 0 the first bind lets the system
// choose, getsockname reads the choice into m_port, and the later addresses bind to that number.
// Listeners of an earlier attempt are closed first.
bool FilePeer::ListenAll(uint16_t port, std::string *error) {
    for (int fd : m_listeners) close(fd);
    m_listeners.clear();
    m_port = port;
    for (const std::string &address : m_config.addresses) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        // Lets a fixed port be bound again while connections of an earlier run linger in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
        addr.sin_port = htons(m_port);
        socklen_t length = sizeof(addr);
        if (fd < 0 || bind(fd, (sockaddr *)&addr, sizeof(addr)) || listen(fd, 16) ||
            getsockname(fd, (sockaddr *)&addr, &length)) {
            // Saved because building the message and closing the socket may change errno, which
            // Start examines to decide on a retry.
            const int failed = errno;
            *error = "listen on " + address + ": " + strerror(failed);
            if (fd >= 0) close(fd);
            errno = failed;
            return false;
        }
        SetNonBlocking(fd);
        m_port = ntohs(addr.sin_port);
        // Position i here belongs to address i of the config; Loop depends on that for kills,
        // scripts and fault bits.
        m_listeners.push_back(fd);
    }
    return true;
}

// The flag is set before the wake-up, so that the woken loop sees it, and the join comes before
// the closing because Loop still uses these descriptors. A second call finds no thread and nothing
// open, and does nothing.
void FilePeer::Stop() {
    if (m_thread.joinable()) {
        m_stop = true;
        uint64_t one = 1;
        if (write(m_wake, &one, sizeof(one)) < 0) {
        }
        m_thread.join();
    }
    for (int fd : m_listeners)
        if (fd >= 0) close(fd);
    m_listeners.clear();
    if (m_wake >= 0) close(m_wake);
    m_wake = -1;
}

// Returns a copy taken under the lock, so the caller can read it while Loop goes on counting.
FilePeerStats FilePeer::Stats() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stats;
}

// Lifts the hold and holdAfterFiles limits on the connections; the wake-up makes Loop act without
// waiting out its poll timeout.
void FilePeer::Release() {
    m_released = true;
    uint64_t one = 1;
    if (write(m_wake, &one, sizeof(one)) < 0) {
    }
}

// Only queues the address. Loop closes the sockets on its next pass, so they may still be open
// when this returns. The address stays down until the peer is started again.
void FilePeer::Kill(const std::string &address) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_killed.push_back(address);
    }
    uint64_t one = 1;
    if (write(m_wake, &one, sizeof(one)) < 0) {
    }
}

// Each pass applies kills, produces packets, polls, accepts, then writes and reads the
// connections. Closed connections are removed last, because the poll results are matched to them
// by position.
void FilePeer::Loop() {
    std::vector<std::unique_ptr<Conn>> conns;
    auto closeConn = [](Conn &c) {
        if (c.fd >= 0) close(c.fd);
        c.fd = -1;
    };
    while (!m_stop) {
        // Killed addresses: their connections close and their listeners stop accepting.
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (const std::string &address : m_killed) {
                for (auto &c : conns)
                    if (c->address == address) closeConn(*c);
                for (size_t i = 0; i < m_config.addresses.size(); ++i)
                    if (m_config.addresses[i] == address && m_listeners[i] >= 0) {
                        close(m_listeners[i]);
                        // The slot is kept as -1 so that the other listeners keep their indices;
                        // poll ignores negative descriptors.
                        m_listeners[i] = -1;
                    }
            }
            m_killed.clear();
        }
        uint64_t now = Now();
        // Produce: server information when due, then file packets under the window.
        for (auto &cp : conns) {
            Conn &c = *cp;
            // A silent script still accepts the hello, reads requests and answers keep-alives and
            // flushes, but sends neither server information nor files.
            if (c.fd < 0 || !c.helloDone || c.script.silent) continue;
            if (!c.infoSent && now >= c.infoDue) {
                // Seven words, 28 bytes: the extra value, the dependency list's id, the program's
                // id and four zeros.
                std::vector<uint8_t> p = Packet(c.seq, PKT_SERVER_INFO, 28);
                Put32(p, m_config.extra);
                Put32(p, m_config.dependListFileId);
                Put32(p, m_config.programFileId);
                for (int i = 0; i < 3; ++i) Put32(p, 0);
                Put32(p, 0);
                c.Send(p);
                c.infoSent = true;
                if (c.script.oversize && !(m_faultsDone[c.index] & 4)) {
                    m_faultsDone[c.index] |= 4;
                    // Packet would write a length of 4 here, so the length bytes are patched to
                    // 32773 and the buffer is padded to match.
                    std::vector<uint8_t> big = Packet(c.seq, PKT_FILE_DATA, 0);
                    big[2] = (uint8_t)32773;
                    big[3] = (uint8_t)(32773 >> 8);
                    big.resize(32773, 0);
                    c.Send(big);
                }
            }
            if (!c.infoSent || c.closing) continue;
            // The window is tested before a packet, not against its size, so the last one may
            // overshoot: with 16384 and chunks of 4000, a fifth packet still leaves at 16000 and
            // brings unacked to 20000.
            while (c.unacked < c.window) {
                if (!c.cur) {
                    if (c.queue.empty()) break;
                    // Tested between files, so a file already under way is finished even when the
                    // limit is reached.
                    bool held =
                        c.script.hold || (c.script.holdAfterFiles && c.filesSent >= c.script.holdAfterFiles);
                    if (held && !m_released) break;
                    const Conn::Wanted wanted = c.queue.front();
                    c.queue.pop_front();
                    auto found = m_byFileId.find(wanted.fileId);
                    // An id the content does not have is dropped without a reply, and the next
                    // entry is tried.
                    if (found == m_byFileId.end()) continue;
                    c.cur = found->second;
                    // A delta only against the very version the client named; otherwise the whole file.
                    auto delta =
                        wanted.deltaBaseId ? c.cur->deltas.find(wanted.deltaBaseId) : c.cur->deltas.end();
                    c.payload = delta != c.cur->deltas.end() ? &delta->second
                                : c.cur->compressed.empty()  ? &c.cur->data
                                                             : &c.cur->compressed;
                    {
                        std::lock_guard<std::mutex> lock(m_lock);
                        if (delta != c.cur->deltas.end())
                            ++m_stats.deltasSent;
                        else if (!c.cur->compressed.empty())
                            ++m_stats.compressedSent;
                    }
                    c.offset = 0;
                    c.curHeaderSent = false;
                }
                if (!c.curHeaderSent) {
                    uint8_t seq = c.seq;
                    if (c.script.badSequence && !(m_faultsDone[c.index] & 1)) {
                        // Skips one number in this packet alone; c.seq itself is unchanged, so the
                        // packets after it are numbered normally.
                        seq = (uint8_t)(c.seq + 2);
                        m_faultsDone[c.index] |= 1;
                    }
                    uint32_t crc = FilePeerCrc(c.cur->data, c.cur->fileId);
                    if (c.script.badCrcFileId == c.cur->fileId && !(m_faultsDone[c.index] & 2)) {
                        crc ^= 0x5A5A5A5A;
                        m_faultsDone[c.index] |= 2;
                    }
                    // Four words: file id, full size, size on the wire and checksum. The two sizes
                    // are equal when the plain data is sent and may differ for a delta or a
                    // compressed stream.
                    std::vector<uint8_t> p = Packet(seq, PKT_FILE_HEADER, 16);
                    Put32(p, c.cur->fileId);
                    Put32(p, (uint32_t)c.cur->data.size());
                    Put32(p, (uint32_t)c.payload->size());
                    Put32(p, crc);
                    c.Send(p);
                    c.curHeaderSent = true;
                }
                uint32_t chunk = c.script.chunkBytes ? c.script.chunkBytes : 4000;
                if (chunk > MAX_PAYLOAD) chunk = MAX_PAYLOAD;
                const std::vector<uint8_t> &payload = *c.payload;
                size_t left = payload.size() - c.offset;
                // A payload of 10000 bytes goes out as 4000, 4000 and 2000 with the default chunk.
                size_t take = left < chunk ? left : chunk;
                std::vector<uint8_t> p = Packet(c.seq, PKT_FILE_DATA, take);
                p.insert(p.end(), payload.begin() + c.offset, payload.begin() + c.offset + take);
                c.Send(p);
                c.offset += take;
                c.unacked += (uint32_t)take;
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    ++m_stats.dataPackets;
                }
                if (c.offset == payload.size()) {
                    const FileEntry *done = c.cur;
                    c.cur = nullptr;
                    ++c.filesSent;
                    {
                        std::lock_guard<std::mutex> lock(m_lock);
                        ++m_stats.filesSent;
                    }
                    if (c.script.duplicate && !(m_faultsDone[c.index] & 8)) {
                        m_faultsDone[c.index] |= 8;
                        // Put at the front with no delta base, so the same file is sent once more,
                        // whole or compressed, before anything else in the queue.
                        c.queue.push_front({done->fileId, 0});
                    }
                    if (c.script.closeAfterFiles && c.filesSent >= c.script.closeAfterFiles) {
                        c.closing = true;
                        break;
                    }
                }
            }
        }
        // Poll.
        std::vector<pollfd> fds;
        // The order is the wake descriptor, the listeners, then the connections: with two
        // listeners the first connection is at index 3.
        fds.push_back({m_wake, POLLIN, 0});
        for (int fd : m_listeners) fds.push_back({fd, (short)(fd >= 0 ? POLLIN : 0), 0});
        size_t connBase = fds.size();
        // POLLOUT is asked for only while output waits; an idle socket is nearly always writable
        // and would make poll return at once.
        for (auto &c : conns) fds.push_back({c->fd, (short)(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
        // At most 50 ms, less when server information falls due sooner: due in 20 ms means a wait
        // of 20.
        int timeout = 50;
        for (auto &c : conns)
            if (c->fd >= 0 && c->helloDone && !c->infoSent && !c->script.silent)
                timeout = std::min<int64_t>(timeout, c->infoDue > now ? (int64_t)(c->infoDue - now) : 0);
        poll(fds.data(), fds.size(), timeout);
        if (fds[0].revents & POLLIN) {
            uint64_t value;
            // Reading resets the eventfd's counter; left set, it would end each later poll
            // immediately. Several wake-ups collapse into one read.
            if (read(m_wake, &value, sizeof(value)) < 0) {
            }
        }
        for (size_t i = 0; i < m_listeners.size(); ++i) {
            if (m_listeners[i] < 0 || !(fds[1 + i].revents & POLLIN)) continue;
            for (;;) {
                int fd = accept4(m_listeners[i], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;
                int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
                auto c = std::make_unique<Conn>();
                c->fd = fd;
                c->address = m_config.addresses[i];
                c->index = i;
                // There may be fewer scripts than addresses; the rest keep the default script.
                if (i < m_config.scripts.size()) c->script = m_config.scripts[i];
                conns.push_back(std::move(c));
                std::lock_guard<std::mutex> lock(m_lock);
                ++m_stats.accepted;
                ++m_stats.acceptedBy[m_config.addresses[i]];
            }
        }
        // Connections accepted in this pass have no entry in fds yet, so the second bound leaves
        // them for the next one.
        for (size_t k = 0; k < conns.size() && connBase + k < fds.size(); ++k) {
            Conn &c = *conns[k];
            if (c.fd < 0) continue;
            short revents = fds[connBase + k].revents;
            if (revents & POLLOUT) {
                // A deque is not contiguous, so send needs a copy. It may take just part of it,
                // and the remainder stays queued. MSG_NOSIGNAL turns a broken connection into an
                // error instead of a SIGPIPE.
                std::vector<uint8_t> chunk(c.out.begin(), c.out.end());
                ssize_t n = send(c.fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n > 0) c.out.erase(c.out.begin(), c.out.begin() + n);
                if (n < 0 && errno != EAGAIN) closeConn(c);
            }
            if (c.fd >= 0 && c.closing && c.out.empty()) closeConn(c);
            if (c.fd < 0 || !(revents & (POLLIN | POLLHUP | POLLERR))) continue;
            uint8_t buffer[65536];
            ssize_t n = recv(c.fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                if (n == 0 || errno != EAGAIN) closeConn(c);
                continue;
            }
            // TCP keeps no packet boundaries, so bytes collect here until a whole hello or packet
            // has arrived.
            c.in.insert(c.in.end(), buffer, buffer + n);
            if (!c.helloDone) {
                if (c.in.size() < HELLO_BYTES) continue;
                const uint8_t *h = c.in.data();
                bool ok = h[0] == 1 && Get32(h + 1) == 0 && Get32(h + 5) == 0x001000F1 && Get32(h + 9) == 1 &&
                          Get32(h + 13) == 0 && Get32(h + 17) == 0;
                if (!ok) {
                    std::lock_guard<std::mutex> lock(m_lock);
                    ++m_stats.badHellos;
                    closeConn(c);
                    continue;
                }
                // Packets may have come in the same read as the hello; they stay in the buffer and
                // are parsed below.
                c.in.erase(c.in.begin(), c.in.begin() + HELLO_BYTES);
                c.helloDone = true;
                c.infoDue = Now() + c.script.latencyMs;
            }
            size_t pos = 0;
            while (c.in.size() - pos >= 4) {
                const uint8_t *p = c.in.data() + pos;
                uint32_t length = p[2] | p[3] << 8;
                // The length includes the header. A zero would leave pos where it is and repeat
                // the loop forever, so the connection is closed instead.
                if (length < 4) {
                    closeConn(c);
                    break;
                }
                if (c.in.size() - pos < length) break;
                // Held for one packet, covering the counters changed below and inside fault.
                std::lock_guard<std::mutex> lock(m_lock);
                // A client's sequence number repeats or follows its last one; its packets are of five types,
                // each of its own length (a request: whole entries of 8 bytes).
                auto fault = [&](uint32_t *count, const char *what) {
                    // Tested before the counter goes up, so only the very first fault leaves its
                    // text.
                    if (!m_stats.badSequences && !m_stats.badTypes && !m_stats.badLengths) {
                        char text[96];
                        snprintf(text, sizeof(text), "%s (sequence %u, type %u, %u bytes)", what, p[0], p[1],
                                 length);
                        m_stats.firstFault = text;
                    }
                    ++*count;
                };
                // The cast lets the number wrap: after 0xFF comes 0x00.
                if (p[0] != c.clientSeq && p[0] != (uint8_t)(c.clientSeq + 1))
                    fault(&m_stats.badSequences, "a sequence number out of turn");
                static const struct {
                    uint8_t type;
                    uint32_t length;
                } kClientPackets[] = {
                    {PKT_REQUEST, 0}, {PKT_ACK, 8}, {PKT_KEEP_ALIVE, 4}, {PKT_FLUSH, 4}, {PKT_WINDOW, 12}};
                bool known = false;
                for (const auto &k : kClientPackets) {
                    if (k.type != p[1]) continue;
                    known = true;
                    // A table length of 0 marks the request, whose size varies: two entries make 4
                    // + 16 = 20 bytes, while a bare header of 4 does not fit. A misfit is counted,
                    // but the packet is still handled below.
                    const bool fits = k.length ? length == k.length : length > 4 && (length - 4) % 8 == 0;
                    if (!fits) fault(&m_stats.badLengths, "a packet whose length does not fit its type");
                }
                if (!known) fault(&m_stats.badTypes, "a packet of a type no client sends");
                // The client advanced its sequence: a round trip the server answers by advancing its own.
                if (p[0] != c.clientSeq) {
                    // A number out of turn is adopted as well, so one jump counts as one fault and
                    // not again for each packet after it.
                    c.clientSeq = p[0];
                    ++c.seq;
                }
                switch (p[1]) {
                case PKT_REQUEST:
                    ++m_stats.requests;
                    // Each entry is a file id and the file id of the version the client already
                    // has, 0 for none.
                    for (uint32_t at = 4; at + 8 <= length; at += 8) {
                        ++m_stats.requestedFiles;
                        m_stats.requestedIds.push_back(Get32(p + at));
                        if (Get32(p + at + 4)) ++m_stats.deltaRequests;
                        c.queue.push_back({Get32(p + at), Get32(p + at + 4)});
                    }
                    break;
                case PKT_ACK: {
                    ++m_stats.acks;
                    uint32_t bytes = length >= 8 ? Get32(p + 4) : 0;
                    // Stops at zero: acknowledging 5000 with 4000 outstanding would otherwise wrap
                    // to a huge count and block sending.
                    c.unacked = bytes > c.unacked ? 0 : c.unacked - bytes;
                    break;
                }
                case PKT_KEEP_ALIVE: {
                    // Answered, so that a connection with nothing to send stays: the client drops a server
                    // it has not heard from for six minutes, and keeps asking after five.
                    ++m_stats.keepAlives;
                    std::vector<uint8_t> reply = Packet(c.seq, PKT_NOTHING, 4);
                    Put32(reply, 0);
                    c.Send(reply);
                    break;
                }
                case PKT_FLUSH: {
                    ++m_stats.flushes;
                    // Drops the waiting files but not the one under way, which is sent to its end.
                    // The reply names that file, or 0 if there is none.
                    c.queue.clear();
                    std::vector<uint8_t> reply = Packet(c.seq, PKT_FLUSH, 4);
                    Put32(reply, c.cur ? c.cur->fileId : 0);
                    c.Send(reply);
                    break;
                }
                case PKT_WINDOW:
                    if (length >= 12) {
                        // The new limit is the second payload word. It applies from the next pass,
                        // and bytes already outstanding still count against it.
                        c.window = Get32(p + 8);
                        m_stats.windows.push_back(c.window);
                    }
                    break;
                default: break;
                }
                pos += length;
            }
            // Removes the parsed packets in one go and keeps an incomplete one for the next read.
            if (c.fd >= 0) c.in.erase(c.in.begin(), c.in.begin() + pos);
        }
        for (size_t k = 0; k < conns.size();) {
            if (conns[k]->fd < 0)
                conns.erase(conns.begin() + k);
            else
                ++k;
        }
    }
    for (auto &c : conns) closeConn(*c);
}

} // namespace tnpeer
