/*
 * Finds file servers by name, connects to several of them and keeps the quickest as the current
 * one, over which files are requested and received. Look-ups create server records, attempts give
 * them sockets, and the server's info packet makes a record ready for Select to choose. Incoming
 * bytes go from NotifyProc through Receive and Dispatch to the transfer, and a finished file is
 * handed to the file client. A timer repeats look-ups and attempts while there is no current
 * server, and watches for silence while there is one. One recursive lock guards the shared state;
 * calls into the client run without it, either queued or through Unlocked.
 */
#include "net/filecli/fcsrv.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/exetimer.h"
#include "base/os/osreg.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/profile.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "net/filecli/fcapi.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// Set when the server's info packet has arrived and cleared by Drop; Select considers only records
// that have it.
constexpr u32 FLAG_READY = 1 << 0;
// Asks the next attempt to switch between the main and the alternative port.
constexpr u32 FLAG_OTHER_PORT = 1 << 2;
// The table of look-up names uses centres 0 to 2, so 3 cannot be mistaken for one.
constexpr u32 DC_RESOLVED = 3;
constexpr u32 MAX_ATTEMPTS = 5;
// Counts open connections as well as attempts in progress, whereas MAX_ATTEMPTS limits only the
// attempts.
constexpr u32 MAX_CENTRE_CONNECTIONS = 2;
constexpr u32 WINDOW_MIN = 512;
constexpr u32 WINDOW_MAX = 0x8000;
constexpr u32 WINDOW_START = 0x4000;
// Both directions start here after a connect. The number is one byte and wraps: 15 steps after
// 0xF1 it is 0.
constexpr u8 SEQUENCE_START = 0xF1;
// The port is written some ticks after it changed, so several changes within that time cost one
// write.
constexpr u32 PORT_SAVE_TICKS = 17;
constexpr u32 SOCKET_BUFFER_BYTES = 65535;

// Minimum lengths of the server's packets, by type; 0 for a type without a handler.
constexpr u32 s_minLength[16] = {0, 8, 32, 0, 0, 20, 5, 0, 0, 4, 0, 0, 0, 0, 0, 8};

// One server address, kept from its look-up until shutdown and reused by successive connections.
// It stands in s_servers and in the list of its centre, and may be freed only when connectId and
// sock are both clear, because the socket callbacks hold a pointer to it.
struct FileSrv {
    ExeAddr addr; // the port in it is the one the next attempt uses
    u32 dataCentre;
    u32 flags;
    u32 connectId; // attempt in progress (0 none)
    ExeSocket *sock;
    bool testOnly; // a record of the test controls: sends go to the capture procedure
    // Milliseconds from the start of the attempt to the info packet, so the time to connect is
    // part of it.
    u32 latency;
    u32 attemptStart;
    u32 lastAttempt; // last attempt or disconnection
    u32 unackedBytes;
    // Start of the silence limit in Tick; also set anew when the server is selected or requests
    // become outstanding.
    u32 lastRecv;
    // Moves on a sent keep-alive too, which spaces the keep-alives without hiding the server's
    // silence from lastRecv.
    u32 lastRecvOrKeepAlive;
    u32 infoProgram;
    u32 infoDepend;
    u32 infoExtra;
    u8 seqClient;
    u8 seqServer;
    // Quick and slow round trips in a row; four of one kind change the window.
    u32 fastCount;
    u32 slowCount;
    u32 seqAdvanceTime;
    // The window the server was last told, compared before sending so that an unchanged value
    // costs no packet.
    u32 announcedWindow;
    // One window for each value of s_windowIndex; they adapt separately.
    u32 window[2];
    // Collects a packet too long to be handled in place. msgEnd is its full length, and 0 when no
    // such packet is under way.
    u8 *msgAlloc;
    u32 msgFill;
    u32 msgEnd;
};

// The one file being received. A null buffer means there is none, and received never exceeds
// compressedBytes, the size of the buffer.
struct Transfer {
    FileSrv *server;
    u32 fileId;
    u32 outputBytes;
    u32 compressedBytes;
    u32 crc;
    u8 *buffer;
    u32 received;
};

// Recursive because a socket call made under the lock may report back through NotifyProc on the
// same thread.
std::recursive_mutex s_lock;
thread_local u32 t_lockDepth;
// Calls up into the file client, queued under the lock and run once the outermost holder lets go.
std::vector<std::function<void()>> s_upcalls;

// The data centre of each look-up name; overwritten with DC_RESOLVED once the name has addresses.
constexpr u32 s_dns2dcStart[FILESRV_DNS_NAMES] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};
u32 s_dns2dc[FILESRV_DNS_NAMES];
// One bit per look-up name, set from the start of a look-up until its callback; shutdown waits for
// it to reach 0.
u32 s_lookupsInProgress;
u32 s_lookupCancel[FILESRV_DNS_NAMES];
TArray<FileSrv *> s_servers;
TArray<FileSrv *> s_centres[FILESRV_DATA_CENTRES];
FileSrv *s_currSrv;
bool s_running;
bool s_sockets; // started for real: look-ups and sockets to end at shutdown
bool s_shuttingDown;
bool s_fullyQualified;
u32 s_windowIndex;
bool s_requestsOutstanding;
// Attempts not yet connected or failed.
u32 s_attemptsTotal;
// Includes open connections: a slot is given back on failure or disconnection, not on connecting.
u32 s_attemptsCentre[FILESRV_DATA_CENTRES];
u32 s_lastLookupRound;
bool s_lookupRoundDone;
Transfer s_transfer;
u32 s_receivedBytes;
u32 s_portSaveCountdown;
// The port given to new server records; it follows the port of the server last selected.
u32 s_port = FILESRV_DEFAULT_PORT;
u32 s_portMain = FILESRV_DEFAULT_PORT;
u32 s_portAlt = FILESRV_DEFAULT_PORT_ALT;
ExeArchive *s_archive;
ExeTimerRecord *s_timer;
FileSrvTestSendProc s_testSend;

class SrvLock {
public:
    SrvLock() {
        s_lock.lock();
        ++t_lockDepth;
    }
    // Only the outermost holder takes the queue, and it does so while still locked. The calls run
    // after the unlock, so they may enter this module again or wait for another thread that does.
    ~SrvLock() {
        std::vector<std::function<void()>> calls;
        if (t_lockDepth == 1) calls.swap(s_upcalls);
        --t_lockDepth;
        s_lock.unlock();
        for (auto &call : calls) call();
    }
    // Runs proc without the lock; only the outermost holder may.
    template <typename F> void Unlocked(F proc) {
        // At a greater depth one unlock would leave the recursive mutex held and proc would run
        // under the lock after all.
        ASSERT(t_lockDepth == 1);
        --t_lockDepth;
        s_lock.unlock();
        proc();
        s_lock.lock();
        ++t_lockDepth;
    }
};

u32 Now() {
    return ExeTimeGetMs();
}

// The signed difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it gives 32. It
// holds for spans below 2^31 ms, about 24 days.
i32 Since(u32 then) {
    return (i32)(Now() - then);
}

u32 ReadU32(const u8 *p) {
    u32 value;
    memcpy(&value, p, 4);
    return value;
}

void WriteU32(u8 *p, u32 value) {
    memcpy(p, &value, 4);
}

// The environment wins over the registry, but only with a port from 1 to 65535. A text such as
// "70000" is passed over and the stored value is tried, then the fallback.
u32 ReadPortSetting(const char *env, const wchar *value, u32 fallback) {
    const char *text = getenv(env);
    if (text && *text) {
        long port = strtol(text, nullptr, 10);
        if (port > 0 && port < 65536) return (u32)port;
    }
    u32 stored = 0;
    if (OsRegKey key = OsRegOpenKey(OS_REG_USER, OS_REG_PROGRAM_KEY, OS_REG_READ)) {
        OsRegGetDword(key, value, &stored);
        OsRegCloseKey(key);
    }
    return stored > 0 && stored < 65536 ? stored : fallback;
}

void Send(FileSrv *srv, const u8 *data, u32 bytes) {
    if (srv->testOnly) {
        if (s_testSend) {
            u32 index = 0;
            while (index < s_servers.Count() && s_servers[index] != srv) ++index;
            s_testSend(index, data, bytes);
        }
        return;
    }
    // Without a socket the bytes are dropped silently; the caller is not told.
    if (srv->sock) ExeSocketSend(srv->sock, data, bytes);
}

// The length goes low byte first and includes these 4 bytes.
void PutHeader(u8 *p, u8 sequence, u8 type, u16 length) {
    p[0] = sequence;
    p[1] = type;
    p[2] = (u8)length;
    p[3] = (u8)(length >> 8);
}

void SendWindow(FileSrv *srv, u32 window) {
    u8 packet[12];
    PutHeader(packet, srv->seqClient, FILESRV_PKT_WINDOW, 12);
    WriteU32(packet + 4, 4);
    WriteU32(packet + 8, window);
    srv->announcedWindow = window;
    Send(srv, packet, sizeof(packet));
}

void AnnounceWindow(FileSrv *srv) {
    u32 window = srv->window[s_windowIndex];
    if (window != srv->announcedWindow) SendWindow(srv, window);
}

// Steps only when the server has caught up with the last step, so one round trip at a time is
// measured. The time noted here is what UpdateWindow reads when the server's number follows.
void AdvanceSequence(FileSrv *srv) {
    if (srv->seqClient == srv->seqServer) {
        ++srv->seqClient;
        srv->seqAdvanceTime = Now();
    }
}

// Puts an acknowledgement of the bytes received since the last one at p (8 bytes).
void PutAck(FileSrv *srv, u8 *p) {
    PutHeader(p, srv->seqClient, FILESRV_PKT_ACK, 8);
    WriteU32(p + 4, srv->unackedBytes);
    // The count is cleared as soon as the packet is built, so the caller has to send it or these
    // bytes go unacknowledged.
    srv->unackedBytes = 0;
}

void AbandonTransfer() {
    if (s_transfer.buffer) FREE(s_transfer.buffer);
    s_transfer = Transfer{};
}

// Gives a new connection its starting state, for the sequence numbers, streaks, windows and any
// half-collected packet of the last one must not carry over. With announcedWindow at 0x4000,
// AnnounceWindow sends nothing for index 0 but does send the 512 of index 1.
void ResetConnection(FileSrv *srv) {
    u32 now = Now();
    srv->lastRecv = now;
    srv->lastRecvOrKeepAlive = now;
    srv->seqClient = SEQUENCE_START;
    srv->seqServer = SEQUENCE_START;
    srv->fastCount = 0;
    srv->slowCount = 0;
    srv->unackedBytes = 0;
    srv->seqAdvanceTime = now;
    srv->window[0] = WINDOW_START;
    srv->window[1] = WINDOW_MIN;
    srv->announcedWindow = WINDOW_START;
    srv->msgFill = 0;
    srv->msgEnd = 0;
}

void FreeMsgAlloc(FileSrv *srv) {
    if (srv->msgAlloc) FREE(srv->msgAlloc);
    srv->msgAlloc = nullptr;
    srv->msgFill = 0;
    srv->msgEnd = 0;
}

// Takes the server out of the selection but does not close its socket; callers do that themselves.
// For the current server the unfinished transfer goes too, and the client hears of the loss only
// once the lock is released.
void Drop(FileSrv *srv) {
    srv->flags &= ~FLAG_READY;
    srv->lastAttempt = Now();
    if (srv == s_currSrv) {
        s_currSrv = nullptr;
        AbandonTransfer();
        s_upcalls.push_back([] { FileCliOnServerLost(); });
    }
}

// sock stays set until the disconnect notice clears it, so the record remains in use meanwhile.
void ShutdownSocket(FileSrv *srv) {
    if (srv->sock) ExeSocketShutdown(srv->sock, true);
}

void Select();

// A port that is neither of the two, such as a saved one from other settings, leads to the main
// port.
u32 OtherPort(u32 port) {
    return port == s_portMain ? s_portAlt : s_portMain;
}

u32 NotifyProc(ExeSocket *socket, u32 code, void *info, unsigned_ptr *userSlot);

// At most one new attempt per centre per call.
void AttemptCentre(u32 dc) {
    if (s_currSrv || s_shuttingDown || !s_running) return;
    if (s_attemptsTotal >= MAX_ATTEMPTS) return;
    if (s_attemptsCentre[dc] >= MAX_CENTRE_CONNECTIONS) return;
    TArray<FileSrv *> &list = s_centres[dc];
    // A recent attempt or disconnection anywhere in the centre holds back the next one, which
    // spaces attempts by at least 5 seconds.
    for (u32 i = 0; i < list.Count(); ++i)
        if (Since(list[i]->lastAttempt) < 5000) return;
    for (u32 i = 0; i < list.Count(); ++i) {
        FileSrv *srv = list[i];
        if (srv->connectId || srv->sock || srv->testOnly || Since(srv->lastAttempt) < 10000) continue;
        // The server moves to the end of the list so that the others get their turn: A, B, C
        // becomes B, C, A. The loop does not go on after this change.
        list.DeleteOrdered(i);
        list.Add(srv);
        srv->lastAttempt = Now();
        srv->attemptStart = srv->lastAttempt;
        if (srv->flags & FLAG_OTHER_PORT) {
            srv->flags &= ~FLAG_OTHER_PORT;
            ExeAddrSetPort((u16)OtherPort(ExeAddrGetPort(srv->addr)), &srv->addr);
        }
        ++s_attemptsTotal;
        ++s_attemptsCentre[dc];
        u8 hello[FILESRV_HELLO_BYTES] = {1};
        WriteU32(hello + 5, 0x001000F1);
        WriteU32(hello + 9, ProgramGetId());
        u32 connectId = 0;
        srv->connectId = 1; // marks the attempt before a quick failure can report it
        ExeSocketConnect(&connectId, srv->addr, NotifyProc, (unsigned_ptr)srv, hello, sizeof(hello),
                         SOCKET_BUFFER_BYTES, SOCKET_BUFFER_BYTES);
        // A failure reported during the call has already set connectId to 0; storing the id then
        // would mark a dead attempt as running and keep the record busy for good.
        if (srv->connectId) srv->connectId = connectId;
        return;
    }
}

void AttemptAll() {
    for (u32 dc = 0; dc < FILESRV_DATA_CENTRES; ++dc) AttemptCentre(dc);
}

// Picks the ready server with the lowest latency. A slow one has to wait until the centres are
// settled, and a current one is replaced only for a clear gain. Callers hold the lock and call
// this after changes to readiness.
void Select() {
    if (s_shuttingDown) return;
    for (;;) {
        bool allSettled = true;
        FileSrv *candidate = nullptr;
        for (u32 dc = 0; dc < FILESRV_DATA_CENTRES; ++dc) {
            // n counts the servers of the centre, r the ready ones, and s the ready ones plus
            // those tried or dropped 3 to 10 seconds ago.
            u32 n = s_centres[dc].Count(), r = 0, s = 0;
            for (u32 iSrv = 0; iSrv < s_centres[dc].Count(); ++iSrv) {
                FileSrv *srv = s_centres[dc][iSrv];
                if (srv->flags & FLAG_READY) {
                    ++r;
                    if (!candidate || srv->latency < candidate->latency) candidate = srv;
                } else {
                    i32 ago = Since(srv->lastAttempt);
                    if (ago >= 3001 && ago <= 9999) ++s;
                }
            }
            s += r;
            // One ready server settles a centre, or two counted in s. With 5 servers, r = 0 and s
            // = 2 is enough; with 1 server, s = 1 is; an empty centre is settled at once.
            bool settled = r >= (n < 1 ? n : 1) || s >= (n < 2 ? n : 2);
            allSettled = allSettled && settled;
        }
        if (!candidate || candidate == s_currSrv) return;
        // A latency below 200 ms is good enough to take without waiting for the rest.
        if (candidate->latency >= 200 && !allSettled) return;
        if (s_currSrv) {
            // The 50 ms margin prevents switching back and forth between similar servers. With the
            // current one at 120 ms, a candidate at 70 replaces it and one at 71 does not.
            if (s_currSrv->latency < candidate->latency + 50) return;
            FileSrv *old = s_currSrv;
            ShutdownSocket(old);
            Drop(old);
            // The candidate may have gone meanwhile; the selection starts over then.
            if (!(candidate->flags & FLAG_READY)) continue;
        }
        // Only the chosen connection is kept; the others are told to close and their records stay
        // for later attempts.
        for (u32 i = 0; i < s_servers.Count(); ++i)
            if (s_servers[i] != candidate && s_servers[i]->sock) ExeSocketShutdown(s_servers[i]->sock, true);
        s_currSrv = candidate;
        // The candidate may have been idle since it became ready, so the silence limit starts
        // afresh.
        candidate->lastRecv = Now();
        candidate->lastRecvOrKeepAlive = candidate->lastRecv;
        AnnounceWindow(candidate);
        u32 port = ExeAddrGetPort(candidate->addr);
        if (port != s_port) {
            s_port = port;
            // A countdown already running is not restarted, so frequent changes cannot put off the
            // save; SavePort writes whatever port is in use by then.
            if (!s_portSaveCountdown) s_portSaveCountdown = PORT_SAVE_TICKS;
        }
        // Copied now because the queued call runs after the lock is released, when the record may
        // have changed.
        u32 program = candidate->infoProgram, depend = candidate->infoDepend, extra = candidate->infoExtra;
        s_upcalls.push_back([=] { FileCliOnServerChanged(program, depend, extra); });
        return;
    }
}

// Adapts the window to the time between our sequence step and the server's. For index 0 a round
// trip of up to 10 s is quick and one of 20 s or more is slow; for index 1 the limits are 500 ms
// and 1 s. Anything between clears both streaks.
void UpdateWindow(FileSrv *srv) {
    i32 rtt = Since(srv->seqAdvanceTime);
    i32 target = s_windowIndex ? 500 : 10000;
    u32 &w = srv->window[s_windowIndex];
    bool changed = false;
    if (rtt >= 2 * target) {
        // A slow reading after quick ones only ends their streak and is not itself counted; the
        // branch for quick readings does the same.
        if (srv->fastCount) {
            srv->fastCount = srv->slowCount = 0;
        } else if (++srv->slowCount == 4) {
            w = w / 2 > WINDOW_MIN ? w / 2 : WINDOW_MIN;
            changed = true;
        }
    } else if (rtt <= target) {
        if (srv->slowCount) {
            srv->fastCount = srv->slowCount = 0;
        } else if (++srv->fastCount == 4) {
            // From the start value, four quick round trips give 0x8000, the upper limit; after
            // that the value stays and nothing is sent.
            w = 2 * w < WINDOW_MAX ? 2 * w : WINDOW_MAX;
            changed = true;
        }
    } else {
        srv->fastCount = srv->slowCount = 0;
    }
    if (changed) {
        if (w != srv->announcedWindow) SendWindow(srv, w);
        srv->fastCount = srv->slowCount = 0;
    }
}

// Adds a piece to the current transfer and decides whether to acknowledge. False means a protocol
// error, after which the caller drops the server.
bool OnFileData(SrvLock &lock, FileSrv *srv, const u8 *payload, u32 bytes) {
    if (srv != s_currSrv || !bytes || !s_transfer.buffer) return false;
    // Comparing with what is left, rather than adding first, cannot overflow and keeps the copy
    // inside the buffer.
    if (bytes > s_transfer.compressedBytes - s_transfer.received) return false;
    memcpy(s_transfer.buffer + s_transfer.received, payload, bytes);
    s_transfer.received += bytes;
    srv->unackedBytes += bytes;
    s_receivedBytes += bytes;
    bool complete = s_transfer.received == s_transfer.compressedBytes;
    if (complete) {
        Transfer done = s_transfer;
        // Cleared before the lock is let go, so that a drop on another thread during the call
        // cannot free the buffer the client is reading.
        s_transfer = Transfer{};
        bool found = false;
        lock.Unlocked([&] {
            found = FileCliOnFileReceived(done.fileId, done.crc, done.outputBytes, done.compressedBytes,
                                          done.buffer);
        });
        // Nobody asked for this file: the client never keeps such data.
        if (!found) return false;
    }
    // While more data is expected, the acknowledgement waits for a full window: with 0x4000 and
    // pieces of 1000 bytes, the 17th piece sends one for 17000. After the last file it goes out at
    // once, without a sequence step. The flag is read after the client's call, which may have
    // changed it.
    if (s_requestsOutstanding || !complete) {
        if (srv->unackedBytes < srv->window[s_windowIndex]) return true;
        AdvanceSequence(srv);
    }
    u8 ack[8];
    PutAck(srv, ack);
    Send(srv, ack, sizeof(ack));
    return true;
}

bool Dispatch(SrvLock &lock, FileSrv *srv, const u8 *packet, u32 length) {
    u8 type = packet[1];
    // The table is indexed only after the type is known to be below 16. The minimum length covers
    // the fixed fields read below, so the cases do not check again.
    if (type >= 16 || !s_minLength[type] || length < s_minLength[type]) return false;
    switch (type) {
    case FILESRV_PKT_HELLO_ACK: return true;
    case FILESRV_PKT_SERVER_INFO:
        srv->infoExtra = ReadU32(packet + 4);
        srv->infoDepend = ReadU32(packet + 8);
        srv->infoProgram = ReadU32(packet + 12);
        // A nonzero word at offset 28 takes precedence over the program id at offset 12.
        if (u32 replaced = ReadU32(packet + 28)) srv->infoProgram = replaced;
        srv->flags |= FLAG_READY;
        srv->latency = Since(srv->attemptStart);
        Select();
        return true;
    case FILESRV_PKT_FILE_HEADER: {
        if (srv != s_currSrv) return false;
        // A second header before the first file is complete is a protocol error.
        if (s_transfer.buffer) {
            AbandonTransfer();
            return false;
        }
        u32 outputBytes = ReadU32(packet + 8), compressedBytes = ReadU32(packet + 12);
        // Both sizes are bounded before anything is allocated from them, since they come from the
        // network; refusing 0 also keeps an empty file from becoming a transfer.
        if (outputBytes < 1 || outputBytes > FILESRV_MAX_FILE_BYTES) return false;
        if (compressedBytes < 1 || compressedBytes > FILESRV_MAX_FILE_BYTES) return false;
        s_transfer.server = srv;
        s_transfer.fileId = ReadU32(packet + 4);
        s_transfer.outputBytes = outputBytes;
        s_transfer.compressedBytes = compressedBytes;
        s_transfer.crc = ReadU32(packet + 16);
        s_transfer.buffer = (u8 *)ALLOC(compressedBytes);
        s_transfer.received = 0;
        return true;
    }
    case FILESRV_PKT_FILE_DATA: return OnFileData(lock, srv, packet + 4, length - 4);
    case FILESRV_PKT_NOTE: return srv == s_currSrv;
    case FILESRV_PKT_FLUSH: {
        if (srv != s_currSrv) return false;
        u32 fileId = ReadU32(packet + 4);
        // Called directly, not queued, so the client has handled the reply before the next packet
        // is looked at.
        lock.Unlocked([&] { FileCliOnFlushReply(fileId); });
        return true;
    }
    default: return false;
    }
}

// Consumes packets from the bytes; false on a protocol error.
bool Receive(SrvLock &lock, FileSrv *srv, const u8 *data, u32 bytes, u32 *consumed) {
    // Any bytes count as a sign of life, even an incomplete packet.
    u32 now = Now();
    srv->lastRecv = now;
    srv->lastRecvOrKeepAlive = now;
    u32 pos = 0;
    for (;;) {
        // A long packet is being collected: take what is there, up to its end, and dispatch it
        // when full.
        if (srv->msgEnd) {
            u32 take = bytes - pos < srv->msgEnd - srv->msgFill ? bytes - pos : srv->msgEnd - srv->msgFill;
            memcpy(srv->msgAlloc + srv->msgFill, data + pos, take);
            pos += take;
            srv->msgFill += take;
            if (srv->msgFill < srv->msgEnd) break;
            u32 length = srv->msgEnd;
            // Reset before the dispatch so that the next pass looks for a new header; the buffer
            // is kept for the next long packet.
            srv->msgEnd = 0;
            srv->msgFill = 0;
            if (!Dispatch(lock, srv, srv->msgAlloc, length)) return false;
            continue;
        }
        // Bytes left over here are not counted as consumed and have to be presented again with
        // those that follow.
        if (bytes - pos < 4) break;
        const u8 *header = data + pos;
        u8 sequence = header[0];
        if (sequence != srv->seqServer) {
            // The server's number may stay or rise by one; the cast lets 255 be followed by 0.
            if (sequence != (u8)(srv->seqServer + 1)) return false;
            srv->seqServer = sequence;
            UpdateWindow(srv);
        }
        u32 length = header[2] | (u32)header[3] << 8;
        if (length < 4 || length > FILESRV_MAX_PACKET) return false;
        if (length > FILESRV_MAX_INPLACE_PACKET) {
            if (!srv->msgAlloc) srv->msgAlloc = (u8 *)ALLOC(FILESRV_MAX_PACKET);
            // pos is not advanced, so the next pass copies the header into the buffer as well and
            // Dispatch sees the packet whole.
            srv->msgEnd = length;
            srv->msgFill = 0;
            continue;
        }
        // The header will be read again with the rest. Its sequence number then equals seqServer,
        // so the round trip is not measured twice.
        if (bytes - pos < length) break;
        pos += length;
        if (!Dispatch(lock, srv, header, length)) return false;
    }
    *consumed = pos;
    return true;
}

// The port is ignored: an address found under several names gets one record, whichever port it is
// using now.
FileSrv *FindByAddress(const ExeAddr &addr) {
    for (u32 i = 0; i < s_servers.Count(); ++i)
        if (ExeAddrEqualIp(s_servers[i]->addr, addr)) return s_servers[i];
    return nullptr;
}

FileSrv *CreateServer(const ExeAddr &addr, u32 dc) {
    FileSrv *srv = NEWZERO(FileSrv){};
    srv->addr = addr;
    ExeAddrSetPort((u16)s_port, &srv->addr);
    srv->dataCentre = dc;
    // Just over 10 seconds ago passes both waiting times in AttemptCentre, so a new server can be
    // tried at once, and Select does not count it as already tried.
    srv->lastAttempt = Now() - 10001;
    srv->window[0] = WINDOW_START;
    srv->window[1] = WINDOW_MIN;
    srv->announcedWindow = WINDOW_START;
    s_servers.Add(srv);
    s_centres[dc].Add(srv);
    return srv;
}

void LookupProc(unsigned_ptr key, const wchar *, u32 count, const ExeAddr *addrs) {
    u32 index = (u32)key;
    ASSERTMSG(index < FILESRV_DNS_NAMES, "dnsIndex < arrsize(s_dns2dc)");
    SrvLock lock;
    // Cleared before the early returns, for shutdown waits on this bit even when the result is no
    // longer wanted.
    s_lookupsInProgress &= ~(1u << index);
    s_lookupCancel[index] = 0;
    if (s_shuttingDown || !s_running) return;
    u32 dc = s_dns2dc[index];
    // A name without addresses keeps its centre and is asked again in a later round.
    if (dc == DC_RESOLVED || !count) return;
    for (u32 i = 0; i < count; ++i)
        if (!FindByAddress(addrs[i])) CreateServer(addrs[i], dc);
    s_dns2dc[index] = DC_RESOLVED;
    AttemptCentre(dc);
}

void LookupRound() {
    // The first round after startup runs at once, later ones at least 30 seconds apart.
    if (s_lookupRoundDone && Since(s_lastLookupRound) < 30000) return;
    s_lookupRoundDone = true;
    s_lastLookupRound = Now();
    TArray<u32> indexes;
    for (u32 i = 0; i < FILESRV_DNS_NAMES; ++i)
        if (s_dns2dc[i] != DC_RESOLVED) indexes.Add(i);
    if (!indexes.Count()) return;
    CRandom random(Now());
    // Twice as many random swaps as names mix the order, so the same name is not always asked
    // first.
    for (u32 n = 0; n < 2 * indexes.Count(); ++n) {
        u32 a = random.Next() % indexes.Count(), b = random.Next() % indexes.Count();
        if (a != b) {
            u32 t = indexes[a];
            indexes[a] = indexes[b];
            indexes[b] = t;
        }
    }
    for (u32 i = 0; i < indexes.Count(); ++i) {
        u32 index = indexes[i];
        if (s_lookupsInProgress & (1u << index)) continue;
        // Set before the start, because the callback clears it and may come early.
        s_lookupsInProgress |= 1u << index;
        wchar name[256];
        DnsNameFormat(0, u"File", index + 1, 1, arrsize(name), name, s_fullyQualified ? DNS_NAME_FQDN : 0);
        ExeLookupStart(&s_lookupCancel[index], LookupProc, name, s_port, index);
    }
}

// Socket events for every server. Until the connect succeeds the record comes from the connect
// info; from then on it comes from the socket's user slot, which the connected case fills.
u32 NotifyProc(ExeSocket *socket, u32 code, void *info, unsigned_ptr *userSlot) {
    SrvLock lock;
    switch (code) {
    case EXE_SOCKET_NOTIFY_CONNECT_FAILED: {
        FileSrv *srv = (FileSrv *)((ExeSocketConnectInfo *)info)->userValue;
        srv->connectId = 0;
        --s_attemptsTotal;
        --s_attemptsCentre[srv->dataCentre];
        srv->flags |= FLAG_OTHER_PORT;
        srv->lastAttempt = Now();
        AttemptCentre(srv->dataCentre);
        Select();
        return 1;
    }
    case EXE_SOCKET_NOTIFY_CONNECTED: {
        FileSrv *srv = (FileSrv *)((ExeSocketConnectInfo *)info)->userValue;
        *userSlot = (unsigned_ptr)srv;
        srv->connectId = 0;
        // The centre's count stays up, as the open connection still takes its slot until it
        // disconnects.
        --s_attemptsTotal;
        srv->sock = socket;
        ResetConnection(srv);
        return s_shuttingDown ? 0 : 1;
    }
    case EXE_SOCKET_NOTIFY_DISCONNECTED: {
        FileSrv *srv = (FileSrv *)*userSlot;
        if (srv) {
            srv->sock = nullptr;
            // Tested before Drop clears the ready flag; in the other order every disconnection
            // would switch the port.
            if (!(srv->flags & FLAG_READY)) srv->flags |= FLAG_OTHER_PORT;
            --s_attemptsCentre[srv->dataCentre];
            FreeMsgAlloc(srv);
            Drop(srv);
            AttemptCentre(srv->dataCentre);
            Select();
        }
        ExeSocketDisconnect(socket);
        return 1;
    }
    case EXE_SOCKET_NOTIFY_DATA: {
        FileSrv *srv = (FileSrv *)*userSlot;
        ExeSocketDataInfo *data = (ExeSocketDataInfo *)info;
        u32 consumed = 0;
        if (!srv || !Receive(lock, srv, data->data, data->bytes, &consumed)) {
            if (srv) {
                LogPrintfA(2, "File server: protocol error; connection refused");
                Drop(srv);
                Select();
            }
            // After a protocol error the packet boundaries are lost, so the rest is discarded
            // instead of being offered again.
            data->consumed = data->bytes;
            return 0;
        }
        // May be less than was offered; the unfinished packet at the end stays with the socket.
        data->consumed = consumed;
        return 1;
    }
    default: return 1;
    }
}

void SavePort() {
    if (!s_archive) return;
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, u"File", u"ClientPort", s_port, 0);
    TArray<wchar> text;
    ProfileFormatText(profile, &text);
    HandleClose(profile);
    ArchiveOpenFile *file = nullptr;
    ExeArchiveWriteStream(s_archive, FILESRV_PORT_PROFILE_FILE_ID, 0, text.Ptr(), text.Bytes(), 0, &file);
    ExeArchiveCloseStream(s_archive, &file);
}

// A missing stream, one that cannot be opened and a port outside 1 to 65535 all give the main
// port, so s_portMain has to be set before this is called.
u32 ReadSavedPort(ExeArchive *archive) {
    if (!archive || !ExeArchiveHasStream(archive, FILESRV_PORT_PROFILE_FILE_ID, 0)) return s_portMain;
    ArchiveOpenFile *file = nullptr;
    if (!ExeArchiveOpenStream(archive, FILESRV_PORT_PROFILE_FILE_ID, 0, FILE_OPEN_READ, &file))
        return s_portMain;
    u32 bytes = 0;
    const void *data = ExeArchiveReadStream(archive, file, &bytes);
    HProfile profile = ProfileCreate();
    // The length is passed in 2-byte characters, hence the halving.
    ProfileParseText(profile, (const wchar *)data, bytes / 2);
    u32 port = ProfileGetUnsigned(profile, u"File", u"ClientPort", s_portMain, 0);
    HandleClose(profile);
    ExeArchiveReleaseData(data);
    ExeArchiveCloseStream(archive, &file);
    return port && port < 65536 ? port : s_portMain;
}

void Tick() {
    SrvLock lock;
    if (!s_running || s_shuttingDown) return;
    // Saves on the tick that brings the countdown to 0; a countdown at 0 is idle and is not
    // decremented.
    if (s_portSaveCountdown && !--s_portSaveCountdown) SavePort();
    if (FileSrv *srv = s_currSrv) {
        // After 5 minutes of quiet a keep-alive goes out. lastRecv is left alone, so an idle
        // server that does not answer is dropped a minute later, at 6 minutes.
        if (Since(srv->lastRecvOrKeepAlive) >= 300000) {
            u8 packet[4];
            PutHeader(packet, srv->seqClient, FILESRV_PKT_KEEP_ALIVE, 4);
            Send(srv, packet, sizeof(packet));
            srv->lastRecvOrKeepAlive = Now();
        }
        // With requests waiting, 30 seconds of silence are enough to give the server up.
        if (Since(srv->lastRecv) >= (s_requestsOutstanding ? 30000 : 360000)) {
            LogPrintfA(1, "File server silent; dropped");
            ShutdownSocket(srv);
            Drop(srv);
            Select();
        }
    } else {
        LookupRound();
        AttemptAll();
        Select();
    }
}

s32 TimerProc(void *) {
    Tick();
    return FILESRV_TIMER_MS;
}

} // namespace

void FileSrvStartup(ExeArchive *archive, bool fullyQualified) {
    PropContext *context = FileCliGetContext();
    {
        SrvLock lock;
        ASSERT(!s_running);
        s_portMain = ReadPortSetting("TN_FILE_PORT", u"FilePort", FILESRV_DEFAULT_PORT);
        s_portAlt = ReadPortSetting("TN_FILE_PORT_ALT", u"FilePortAlt", FILESRV_DEFAULT_PORT_ALT);
        s_archive = archive;
        // Comes after the port settings, since the main port is the fallback for the saved one.
        s_port = ReadSavedPort(archive);
        s_fullyQualified = fullyQualified;
        s_running = true;
        s_sockets = true;
        s_shuttingDown = false;
        s_lookupRoundDone = false;
        memcpy(s_dns2dc, s_dns2dcStart, sizeof(s_dns2dc));
        LookupRound();
    }
    // The timer starts last, when the state is complete.
    ExeTimerCreate(&s_timer, TimerProc, FILESRV_TIMER_MS, nullptr, context);
}

void FileSrvShutdown() {
    // Waits for a running tick to end, and must do so without the lock because Tick takes it.
    if (s_timer) ExeTimerDestroy(s_timer, EXE_TIMER_DESTROY_WAIT);
    s_timer = nullptr;
    {
        SrvLock lock;
        // From here on Select and AttemptCentre return early, so closing the sockets does not lead
        // to new connections.
        s_shuttingDown = true;
        for (u32 iSrv = 0; iSrv < s_servers.Count(); ++iSrv) {
            FileSrv *srv = s_servers[iSrv];
            ShutdownSocket(srv);
        }
    }
    if (s_sockets) {
        ExeSocketClose(NotifyProc, 0);
        ExeLookupCancel(LookupProc, 0);
    }
    // Records whose attempt or socket is still alive cannot be freed yet. Each pass frees the
    // finished ones, then releases the lock so that callbacks can finish the others and the
    // look-ups.
    for (;;) {
        {
            SrvLock lock;
            // Runs backwards so that a deletion does not shift the entries still to be visited.
            for (u32 i = s_servers.Count(); i > 0; --i) {
                FileSrv *srv = s_servers[i - 1];
                if (srv->connectId || srv->sock) continue;
                FreeMsgAlloc(srv);
                TArray<FileSrv *> &centre = s_centres[srv->dataCentre];
                for (u32 j = 0; j < centre.Count(); ++j)
                    if (centre[j] == srv) centre.DeleteOrdered(j--);
                s_servers.DeleteOrdered(i - 1);
                delete srv;
            }
            if (!s_servers.Count() && !s_lookupsInProgress) break;
        }
        ExeSleep(10);
    }
    SrvLock lock;
    // Emptied under the lock, so the destructor at the end finds no call to make into the client.
    s_upcalls.clear();
    s_currSrv = nullptr;
    AbandonTransfer();
    s_running = false;
    s_sockets = false;
    s_attemptsTotal = 0;
    for (u32 &count : s_attemptsCentre) count = 0;
    s_windowIndex = 0;
    s_requestsOutstanding = false;
    s_portSaveCountdown = 0;
    s_receivedBytes = 0;
    s_archive = nullptr;
    s_testSend = nullptr;
}

u32 FileSrvGetState() {
    SrvLock lock;
    if (s_currSrv) return FILECLI_STATE_CONNECTED;
    if (s_servers.Count()) return FILECLI_STATE_CONNECTING;
    return s_lookupsInProgress ? FILECLI_STATE_LOOKUP : FILECLI_STATE_CONNECT_FAILURE;
}

void FileSrvSendRequest(u32 count, const FileSrvRequestEntry *entries) {
    ASSERT(count && count <= FILESRV_MAX_REQUEST_ENTRIES);
    SrvLock lock;
    FileSrv *srv = s_currSrv;
    if (!srv) return;
    // Must come before the headers are built, so that the request and the acknowledgement carry
    // the new number and the round trip starts here.
    AdvanceSequence(srv);
    u8 packet[8 + 4 + 8 * FILESRV_MAX_REQUEST_ENTRIES];
    u32 at = 0;
    // A pending acknowledgement travels in front of the request in one send. With 3 entries the
    // request is 4 + 24 = 28 bytes, 36 with the acknowledgement.
    if (srv->unackedBytes) {
        PutAck(srv, packet);
        at = 8;
    }
    PutHeader(packet + at, srv->seqClient, FILESRV_PKT_REQUEST, (u16)(4 + 8 * count));
    for (u32 i = 0; i < count; ++i) {
        WriteU32(packet + at + 4 + 8 * i, entries[i].fileId);
        WriteU32(packet + at + 8 + 8 * i, entries[i].deltaBaseId);
    }
    Send(srv, packet, at + 4 + 8 * count);
}

void FileSrvSendFlush() {
    SrvLock lock;
    if (FileSrv *srv = s_currSrv) {
        u8 packet[4];
        PutHeader(packet, srv->seqClient, FILESRV_PKT_FLUSH, 4);
        Send(srv, packet, sizeof(packet));
    }
}

void FileSrvSetWindowIndex(u32 index) {
    SrvLock lock;
    // Any nonzero index selects the second window, as there are only two.
    s_windowIndex = index ? 1 : 0;
    if (s_currSrv) AnnounceWindow(s_currSrv);
}

void FileSrvSetRequestsOutstanding(bool outstanding) {
    SrvLock lock;
    s_requestsOutstanding = outstanding;
    if (outstanding && s_currSrv) {
        // Without this, a connection quiet for 100 seconds would exceed the 30-second limit on the
        // next tick, before the server could answer.
        s_currSrv->lastRecv = Now();
        s_currSrv->lastRecvOrKeepAlive = s_currSrv->lastRecv;
    }
}

void FileSrvDropCurrent() {
    SrvLock lock;
    if (FileSrv *srv = s_currSrv) {
        ShutdownSocket(srv);
        Drop(srv);
        Select();
    }
}

// The file's figures are compressed bytes, both 0 when nothing is under way; receivedBytes runs on
// across files until shutdown.
void FileSrvGetTransfer(FileCliProgress *progress) {
    SrvLock lock;
    progress->fileBytes = s_transfer.received;
    progress->fileBytesTotal = s_transfer.compressedBytes;
    progress->receivedBytes = s_receivedBytes;
}

u32 FileSrvGetPort() {
    SrvLock lock;
    return s_port;
}

// Starts without timer, look-ups or sockets. s_sockets stays false, so shutdown skips closing
// them.
void FileSrvTestStart(ExeArchive *archive, u32 port, FileSrvTestSendProc proc) {
    SrvLock lock;
    ASSERT(!s_running);
    s_archive = archive;
    s_port = port;
    s_portMain = FILESRV_DEFAULT_PORT;
    s_portAlt = FILESRV_DEFAULT_PORT_ALT;
    s_running = true;
    s_shuttingDown = false;
    s_testSend = proc;
}

// ipv4 is in host byte order. The returned index stays valid until shutdown, the only place that
// removes records.
u32 FileSrvTestAddServer(u32 dataCentre, u32 ipv4, u32 port) {
    ASSERT(dataCentre < FILESRV_DATA_CENTRES);
    SrvLock lock;
    ExeAddr addr{};
    addr.family = EXE_ADDR_FAMILY_INET;
    addr.address = htonl(ipv4);
    FileSrv *srv = CreateServer(addr, dataCentre);
    ExeAddrSetPort((u16)port, &srv->addr);
    srv->testOnly = true;
    srv->attemptStart = Now();
    ResetConnection(srv);
    return s_servers.Count() - 1;
}

// Mirrors the socket's data event, but frees the packet buffer itself because no disconnect event
// follows here. Returns the bytes consumed, or ~0 on a protocol error.
u32 FileSrvTestReceive(u32 server, const u8 *data, u32 bytes) {
    SrvLock lock;
    ASSERT(server < s_servers.Count());
    FileSrv *srv = s_servers[server];
    u32 consumed = 0;
    if (!Receive(lock, srv, data, bytes, &consumed)) {
        Drop(srv);
        FreeMsgAlloc(srv);
        Select();
        return ~0u;
    }
    return consumed;
}

bool FileSrvTestGetInfo(u32 server, FileSrvTestInfo *info) {
    SrvLock lock;
    if (server >= s_servers.Count()) return false;
    FileSrv *srv = s_servers[server];
    info->ready = srv->flags & FLAG_READY;
    info->current = srv == s_currSrv;
    info->seqClient = srv->seqClient;
    info->seqServer = srv->seqServer;
    info->window[0] = srv->window[0];
    info->window[1] = srv->window[1];
    info->announcedWindow = srv->announcedWindow;
    info->latency = srv->latency;
    info->port = ExeAddrGetPort(srv->addr);
    return true;
}

// A latency of ~0 makes the server not ready; the age sets lastAttempt back, which decides whether
// Select counts it as tried.
void FileSrvTestSetReady(u32 server, u32 latencyMs, u32 lastAttemptAgoMs) {
    SrvLock lock;
    ASSERT(server < s_servers.Count());
    FileSrv *srv = s_servers[server];
    srv->latency = latencyMs;
    srv->lastAttempt = Now() - lastAttemptAgoMs;
    if (latencyMs != ~0u)
        srv->flags |= FLAG_READY;
    else
        srv->flags &= ~FLAG_READY;
    Select();
}

void FileSrvTestTick() {
    Tick();
}

u32 FileSrvTestPortSaveCountdown() {
    SrvLock lock;
    return s_portSaveCountdown;
}
