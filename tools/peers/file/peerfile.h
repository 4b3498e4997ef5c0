// A file server of our own for the file client's tests: plain TCP on loopback addresses (one listener per
// address, all at one port), the file-server packet protocol seen from the server's side, and faults a
// test can script per server. It shares no code with the client.
//
// Packets both ways: {u8 sender's sequence, u8 type, u16 length of the whole packet}, little-endian.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tnpeer {

// One file the server offers: its current file id, its base id, the base ids it depends on and its
// decompressed bytes. It is sent as the content holds it: its compressed stream when there is one
// (otherwise stored: compressed size = output size), or, to a request naming an old file id the file has a
// delta against, that delta's compressed stream. The server never compresses; it serves what it was given.
struct FileEntry {
    uint32_t fileId = 0;
    uint32_t baseId = 0;
    std::vector<uint32_t> deps;
    std::vector<uint8_t> data;
    std::vector<uint8_t> compressed;                 // empty: sent stored
    std::map<uint32_t, std::vector<uint8_t>> deltas; // by the old file id they decode against
};

// What one server does wrong or slowly. Each fault but latency, silence and closing happens once per
// server, on the first connection it can happen on.
struct FileServerScript {
    uint32_t latencyMs = 0;       // delay before the server information
    bool silent = false;          // accepts, never answers
    uint32_t closeAfterFiles = 0; // closes once this many files were sent (0: never)
    bool badSequence = false;     // the first file header skips a sequence number
    uint32_t badCrcFileId = 0;    // this file's CRC is sent wrong, the first time only
    bool duplicate = false;       // every file is sent twice
    bool oversize = false;        // a packet of 32773 bytes follows the server information
    uint32_t chunkBytes = 4000;   // payload of a data packet (at most 32768)
    uint32_t holdAfterFiles = 0;  // sends no further file once this many were sent, until Release()
    bool hold = false;            // sends no file at all until Release()
};

struct FilePeerConfig {
    std::vector<FileEntry> files;
    uint32_t dependListFileId = 0; // the file serving base 4097 (built by FilePeerAddDependList)
    uint32_t programFileId = 0;
    uint32_t extra = 0x12345678; // the server information's value the client keeps
    std::vector<std::string> addresses{"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    std::vector<FileServerScript> scripts; // per address; missing ones are well-behaved
    uint16_t port = 0;                     // 0: the system's choice, shared by all addresses
};

// Builds the dependency list of the files (version 0, then {fileId, baseId, deps..., 0} per file) and
// adds it as base 4097 with the given file id.
void FilePeerAddDependList(FilePeerConfig *config, uint32_t fileId);
// Serves the program image (base 4102) under another file id, so that a client whose own program has that
// id sees itself as current; the dependency list is made again.
void FilePeerSetProgramFileId(FilePeerConfig *config, uint32_t fileId);
// Content of a test archive: count plain files from base 8192 up (each depending on the one before it
// every third file), a program image (base 4102) and the dependency list.
void FilePeerGenerate(FilePeerConfig *config, uint32_t count, uint32_t seed);
// Reads a folder of files named by decimal base id; file id = base id + FILE_PEER_FOLDER_VERSION. A file
// BASE.cmp beside BASE is its compressed stream, served in its place: three little-endian words (the magic
// "TNCS", the size and the CRC-32 of the bytes the stream was made from), then the stream. A stream whose
// head does not name BASE's bytes as they are now (BASE was written again after it, or it is no kit stream)
// would decode to other bytes: it is not served, BASE goes stored, and its base id is added to
// *unmatchedStreams when given.
constexpr uint32_t FILE_PEER_FOLDER_VERSION = 0x100000;
constexpr uint32_t FILE_PEER_STREAM_MAGIC = 0x53434E54;
constexpr size_t FILE_PEER_STREAM_HEAD_BYTES = 12;
bool FilePeerLoadFolder(FilePeerConfig *config, const std::string &folder, std::string *error,
                        std::vector<uint32_t> *unmatchedStreams = nullptr);
// The program image's signature, served as a file of its own (base 4103): an Ed25519 signature of the
// image under the local peers' signing key, one with a changed bit, or none at all.
enum class ProgramSignature { Good, Bad, Missing };
// Replaces the signature file by one of the given kind and makes the dependency list again; false with the
// reason when the peer was built without libcrypto.
bool FilePeerSignProgram(FilePeerConfig *config, ProgramSignature kind, std::string *error);
// The local peers' signing key's public half (32 bytes), the client's default program key.
std::vector<uint8_t> FilePeerProgramPublicKey();
// CRC-32 over the data followed by the file id (4 bytes, little-endian), as the client checks it.
uint32_t FilePeerCrc(const std::vector<uint8_t> &data, uint32_t fileId);

// Scripts a fault by name on every server but the last (which stays sound, so that a client can finish):
// "bad-crc" (the first content file's CRC, once), "bad-sequence", "oversize", "duplicate", "silent" and
// "close" (closes after 4 files). False with the reason for an unknown name.
bool FilePeerApplyFault(FilePeerConfig *config, const std::string &name, std::string *error);

struct FilePeerStats {
    uint32_t accepted = 0;
    uint32_t badHellos = 0;
    uint32_t requests = 0; // request packets
    uint32_t requestedFiles = 0;
    std::vector<uint32_t> requestedIds; // every file id requested, in order
    uint32_t deltaRequests = 0;         // entries naming a delta base
    uint32_t filesSent = 0;
    uint32_t compressedSent = 0; // files sent as their whole compressed stream
    uint32_t deltasSent = 0;     // files sent as a delta against the base the request named
    uint32_t dataPackets = 0;    // file data packets sent
    uint32_t flushes = 0;
    uint32_t acks = 0;
    uint32_t keepAlives = 0;                    // each answered with a packet of type 1
    std::vector<uint32_t> windows;              // window sizes announced, in order
    std::map<std::string, uint32_t> acceptedBy; // by address
    // What the client sent wrong: a sequence number that neither repeats nor follows the last one, a packet
    // of a type a client does not send, or one whose length does not fit its type. The first is kept.
    uint32_t badSequences = 0;
    uint32_t badTypes = 0;
    uint32_t badLengths = 0;
    std::string firstFault;
};

// One line on what the client did: "client ok: ..." or "client FAULT: ..." with the first fault; it counts
// the files sent and how many of them went as compressed streams and as deltas.
std::string FilePeerVerdict(const FilePeerStats &stats);

class FilePeer {
public:
    FilePeer() = default;
    ~FilePeer();
    FilePeer(const FilePeer &) = delete;
    FilePeer &operator=(const FilePeer &) = delete;

    // Binds every address at one port and runs the loop on a thread of its own.
    bool Start(FilePeerConfig config, std::string *error);
    void Stop();
    uint16_t Port() const { return m_port; }
    FilePeerStats Stats();
    // Closes every connection of one address (as a server that died) and refuses new ones there.
    void Kill(const std::string &address);
    // Ends every hold of holdAfterFiles.
    void Release();

private:
    // Listens on every address at one port (0: the system's choice, taken from the first address); false
    // with the reason, errno kept, when one fails.
    bool ListenAll(uint16_t port, std::string *error);
    struct Conn;
    FilePeerConfig m_config;
    std::vector<int> m_listeners;
    int m_wake = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock; // guards m_stats and m_killed
    FilePeerStats m_stats;
    std::vector<std::string> m_killed;
    std::atomic<bool> m_released{false};
    std::map<uint32_t, const FileEntry *> m_byFileId;
    // Faults done, per address index: bad sequence, bad CRC, oversize, duplicate.
    std::vector<uint32_t> m_faultsDone;

    void Loop();
};

} // namespace tnpeer
